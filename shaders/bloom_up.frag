#version 450 core
// 3x3 tent up-sample of the level below; blending adds it onto this level.
in vec2 vUv;

uniform sampler2D uSrc;
uniform vec2 uTexel;  // one texel of the (smaller) source level

layout(location = 0) out vec4 oColor;

void main() {
  vec2 o = uTexel;
  vec3 s = texture(uSrc, vUv).rgb * 4.0;
  s += (texture(uSrc, vUv + vec2(-o.x, 0.0)).rgb + texture(uSrc, vUv + vec2(o.x, 0.0)).rgb +
        texture(uSrc, vUv + vec2(0.0, -o.y)).rgb + texture(uSrc, vUv + vec2(0.0, o.y)).rgb) * 2.0;
  s += texture(uSrc, vUv + vec2(-o.x, -o.y)).rgb + texture(uSrc, vUv + vec2(o.x, -o.y)).rgb +
       texture(uSrc, vUv + vec2(-o.x, o.y)).rgb + texture(uSrc, vUv + vec2(o.x, o.y)).rgb;
  oColor = vec4(max(s / 16.0, vec3(0.0)), 1.0);
}
