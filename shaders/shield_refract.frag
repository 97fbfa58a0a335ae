#version 450 core
// The planet's shield as a thin glass shell: where the view ray crosses the
// shield sphere in front of the scene surface, the picture behind it is
// nudged along the shell's screen-space normal and softened, most on the
// slanted part of the shell towards its rim. The push fades to nothing at
// the exact silhouette (so the outline of the sphere never shows as a seam)
// and where a surface touches the shell (`uEdgeSoftWorld`).
in vec2 vUv;

uniform sampler2D uSharp;    // copy of the resolved scene
uniform sampler2D uBlurred;  // three summed levels of the scene blur chain
uniform sampler2D uDepth;
uniform mat4 uInvVP;
uniform float uShieldRadius;
uniform float uEdgeSoftWorld;
uniform float uSilhouetteAA;
uniform float uIntensity;

layout(location = 0) out vec4 oColor;

vec3 unproject(vec2 ndc, float z) {
  vec4 p = uInvVP * vec4(ndc, z, 1.0);
  return p.xyz / p.w;
}

void main() {
  vec4 sharp = texture(uSharp, vUv);
  oColor = sharp;
  vec2 ndc = vUv * 2.0 - 1.0;
  vec3 near_point = unproject(ndc, -1.0);
  vec3 dir = unproject(ndc, 1.0) - near_point;
  float ray_len = length(dir);
  dir /= max(ray_len, 1e-6);

  // Ray against the sphere about the origin. Rays that miss it use their
  // closest approach, where the facing term reaches 0 just as it does at the
  // silhouette, so the term is smooth across the whole screen and its
  // screen-space gradient (taken before any pixel leaves) points inward.
  float radius = max(uShieldRadius, 1e-6);
  float b = dot(near_point, dir);
  float c = dot(near_point, near_point) - radius * radius;
  float disc = b * b - c;
  float root = sqrt(max(disc, 0.0));
  float t_hit = -b - root;
  if (t_hit < 0.0) t_hit = -b + root;  // camera inside the shield
  vec3 hit = near_point + dir * t_hit;
  float facing = clamp(abs(dot(hit / radius, dir)), 0.0, 1.0);
  vec2 inward = vec2(dFdx(facing), dFdy(facing));

  if (!(ray_len > 1e-6) || !(uShieldRadius > 0.0) || disc <= 0.0 || t_hit < 0.0) return;

  float depth = texelFetch(uDepth, ivec2(gl_FragCoord.xy), 0).r;
  float t_scene = depth >= 1.0 ? 1e9 : distance(unproject(ndc, depth * 2.0 - 1.0), near_point);
  float mask = smoothstep(0.0, max(uEdgeSoftWorld, 1e-5), t_scene - t_hit);
  // Grazing rays: root / radius goes to 0 at the silhouette.
  mask *= smoothstep(0.0, max(uSilhouetteAA, 1e-5) * 8.0, root / radius);
  float len = length(inward);
  if (mask <= 0.0 || !(len > 1e-7)) return;
  // The shell's normal seen on screen points away from the sphere's centre,
  // the way facing falls.
  vec2 screen_n = -inward / len;

  // Zero facing-on and at the silhouette, largest on the slanted shell.
  float slant = facing * (1.0 - facing) * (1.0 - facing) * 6.75;

  ivec2 size = textureSize(uSharp, 0);
  float push_px = 14.0 * uIntensity * slant;
  // Whole-pixel shifts: a bilinear resample would smear every star behind
  // the shield into a 2x2 blob; the stars must stay single sharp points.
  ivec2 src = clamp(ivec2(gl_FragCoord.xy) - ivec2(round(screen_n * push_px)), ivec2(0), size - 1);
  vec2 uv = (vec2(src) + 0.5) / vec2(size);

  vec3 refracted = texelFetch(uSharp, src, 0).rgb;
  vec3 frosted = texture(uBlurred, uv).rgb / 3.0;
  vec3 seen = mix(refracted, frosted, clamp(uIntensity * slant * 0.35, 0.0, 1.0));
  // A faint cool sheen on the slanted shell reads as its surface.
  seen += vec3(0.2, 0.45, 0.8) * slant * uIntensity * 0.04;
  oColor = vec4(mix(sharp.rgb, seen, mask), sharp.a);
}
