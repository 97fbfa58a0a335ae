#version 450 core
// Heat-haze ring of each selected shockwave: the picture inside a thin band
// around the ring's current radius is pushed outward, most at the start of
// the ring's life and fading to nothing as it ends.
in vec2 vUv;

uniform sampler2D uSource;  // undistorted copy of the resolved scene
uniform int uCount;
uniform float uTime;
uniform vec4 uShockwaves[8];  // centre uv, screen radius, age / lifetime

layout(location = 0) out vec4 oColor;

void main() {
  vec2 size = vec2(textureSize(uSource, 0));
  // Radii are in horizontal texture units; measure distances in them too.
  float y_scale = size.y / size.x;
  vec2 offset = vec2(0.0);
  int count = clamp(uCount, 0, 8);
  for (int i = 0; i < count; ++i) {
    vec4 w = uShockwaves[i];
    vec2 d = vUv - w.xy;
    d.y *= y_scale;
    float dist = length(d);
    float radius = w.z;
    float band = max(radius * 0.22, 2.0 / size.x);
    float x = (dist - radius) / band;
    if (abs(x) >= 1.0 || dist < 1e-6) continue;
    // Smooth S-shaped push across the band: no seam where it starts or ends.
    float profile = sin(x * 3.14159265) * (1.0 - x * x);
    float life = clamp(w.w, 0.0, 1.0);
    float fade = (1.0 - life) * (1.0 - life) * smoothstep(0.0, 0.08, life);
    float ripple = 0.85 + 0.15 * sin(uTime * 23.0 + dist * 180.0);
    float amount = profile * fade * ripple * min(band * 0.6, 10.0 / size.x);
    vec2 dir = d / dist;
    dir.y /= y_scale;
    offset -= dir * amount;
  }
  vec2 uv = clamp(vUv + offset, vec2(0.5) / size, vec2(1.0) - vec2(0.5) / size);
  oColor = texture(uSource, uv);
}
