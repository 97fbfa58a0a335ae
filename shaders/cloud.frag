#version 450 core
// Clouds over the planet, from the cloud-cover cube map. Lit by the sun with
// a soft wrap past the terminator (light scatters through them) and a warm
// tint where the sun sets; thicker towards the limb, where the eye looks
// through more of the layer. The night side keeps a trace of sky light so
// the clouds still dim the city lights beneath them. Alpha-blended, both
// faces drawn: the far half is dropped while the camera is outside.
// #include "common/frame.glsl"
// #include "common/lights.glsl"

in vec3 vWorldPos;
in vec3 vWorldNormal;
in vec3 vPlanetDir;

uniform samplerCube uClouds;

out vec4 oColor;

// The clouds drift slowly eastwards over the ground (radians per second).
const float kDrift = 0.004;

void main() {
  const vec3 to_eye = frame.eye - vWorldPos;
  if (dot(frame.eye, frame.eye) > dot(vWorldPos, vWorldPos) && dot(vWorldPos, to_eye) < 0.0) discard;

  const float a = frame.time * kDrift;
  const float ca = cos(a), sa = sin(a);
  const vec3 d = vPlanetDir;
  const vec3 dir = vec3(ca * d.x + sa * d.z, d.y, -sa * d.x + ca * d.z);
  const float cover = texture(uClouds, dir).r;
  if (cover < 0.004) discard;

  const vec3 n = normalize(vWorldNormal);
  const vec3 v = normalize(to_eye);
  const float ndl = dot(n, frame.sun_dir);
  const float facing = max(abs(dot(n, v)), 0.12);
  // Optical depth grows as 1 / cos towards the limb.
  const float alpha = 1.0 - pow(1.0 - clamp(cover * 0.92, 0.0, 0.999), 1.0 / facing);

  const float wrap = clamp((ndl + 0.25) / 1.25, 0.0, 1.0);
  const float sunset = smoothstep(-0.15, 0.1, ndl) * (1.0 - smoothstep(0.1, 0.45, ndl));
  vec3 sun_tint = mix(vec3(1.0, 0.98, 0.95), vec3(1.0, 0.62, 0.38), sunset);
  // Below the sun's light; unlit, the clouds show their own white.
  vec3 c = lighting_unlit() ? vec3(0.9) : sun_tint * (wrap * wrap * 0.9) + vec3(0.010, 0.013, 0.02);
  if (any(isnan(c)) || isnan(alpha)) discard;
  oColor = vec4(c, clamp(alpha, 0.0, 1.0));
}
