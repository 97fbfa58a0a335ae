#version 450 core
// Rock, gold and ice: told apart by the shape of their light as much as by
// colour. Rock is matte, gold a dark ore with metallic veins and sharp
// highlights, ice bright with a cool rim. Wounds and heat cracks glow in the
// material's hot colour; a hit flashes the body over its shading; a shield
// shows as a rim of blue light.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "body_shading.glsl"

layout(binding = 11) uniform sampler2D uRock0;
layout(binding = 12) uniform sampler2D uRock1;
layout(binding = 13) uniform sampler2D uRock2;

in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vObjPos;
flat in vec4 vLook;
flat in vec3 vMaterialHeatSeed;
in float vCut;
flat in vec4 vWounds[4];
flat in vec4 vWoundDepths;
flat in vec4 vWoundFresh;

layout(location = 0) out vec4 oColor;

const vec3 kHotRock = vec3(3.8, 1.6, 0.3);
const vec3 kHotGold = vec3(4.5, 3.2, 0.2);
const vec3 kHotIce = vec3(0.6, 2.6, 3.2);

// Each material wears its own image: cratered stone, ore-veined host rock,
// ice crust. Were the image picked by tint, a third of the plain rocks would
// show gold veins and a third an ice crust, and read as the wrong target.
vec3 rock_sample(vec2 uv, int material) {
  if (material == 1) return texture(uRock1, uv).rgb;
  if (material == 2) return texture(uRock2, uv).rgb;
  return texture(uRock0, uv).rgb;
}

// Triplanar lookup in the body's own frame, so the texture turns with it.
vec3 rock_texture(vec3 p, vec3 n, int material, float seed) {
  vec3 w = pow(abs(n), vec3(4.0));
  w /= max(w.x + w.y + w.z, 1e-4);
  vec3 q = p * 0.9 + seed * 7.0;
  return rock_sample(q.yz, material) * w.x + rock_sample(q.zx, material) * w.y + rock_sample(q.xy, material) * w.z;
}

// The tint is a colour variant within the material: neutral, warmer, cooler.
vec3 tint_shade(int tint) {
  if (tint == 1) return vec3(1.04, 1.0, 0.95);
  if (tint == 2) return vec3(0.96, 0.99, 1.05);
  return vec3(1.0);
}

void main() {
  int material = int(vMaterialHeatSeed.x + 0.5);
  float heat = clamp(vMaterialHeatSeed.y, 0.0, 1.0);
  float seed = vMaterialHeatSeed.z;
  int tint = int(vLook.x + 0.5);
  float flash = clamp(vLook.z, 0.0, 1.0);
  float shield = clamp(vLook.w, 0.0, 1.0);
  float cut = clamp(vCut, 0.0, 1.0);

  vec3 n = body_safe_normalize(vNormal, vec3(0.0, 1.0, 0.0));
  vec3 obj_n = body_safe_normalize(vObjPos, n);

  // Wounds, per pixel: a molten core with a glowing lip, inside a halo of
  // scorched rock; fresh wounds burn brighter.
  float wound_glow = 0.0;
  float wound_scorch = 0.0;
  if (cut < 0.5) {
    for (int k = 0; k < 4; ++k) {
      vec4 w = vWounds[k];
      if (w.w <= 0.0) continue;
      float ang = acos(clamp(dot(obj_n, w.xyz), -1.0, 1.0));
      float t = ang / w.w;  // 0 at the centre, 1 at the rim
      float fresh = clamp(vWoundFresh[k], 0.0, 1.0);
      float deep = clamp(vWoundDepths[k] / 0.1, 0.3, 1.5);
      float core = 1.0 - smoothstep(0.15, 0.85, t);
      // Squared by hand: GLSL leaves pow() of a negative base undefined.
      float lip_off = (t - 0.85) / 0.12;
      float lip = exp(-lip_off * lip_off);
      wound_scorch = max(wound_scorch, 1.0 - smoothstep(0.8, 1.5, t));
      wound_glow = max(wound_glow, (core * (0.5 + 0.5 * deep) + 0.5 * lip) * (1.0 + 1.5 * fresh));
    }
  }

  vec3 v = body_safe_normalize(frame.eye - vWorldPos, n);
  vec3 l = frame.sun_dir;
  float ndl = max(dot(n, l), 0.0);
  float ndv = clamp(dot(n, v), 0.0, 1.0);
  vec3 h = body_safe_normalize(l + v, n);
  float ndh = max(dot(n, h), 0.0);
  float shadow = sun_shadow(vWorldPos, n);
  vec3 sun = body_sun_color() * shadow;
  vec3 ambient = body_ambient(vWorldPos, n);

  vec3 tex = rock_texture(vObjPos, obj_n, material, seed);
  vec3 shade = tint_shade(tint);
  float lum = dot(tex, vec3(0.299, 0.587, 0.114));
  float grain = body_noise(vObjPos * 5.0 + seed * 13.0);

  vec3 color;
  vec3 hot;
  if (material == 1) {
    // Gold: dark host rock with veins of metal that throw sharp highlights.
    hot = kHotGold;
    float vein = smoothstep(0.42, 0.62, body_noise(vObjPos * 3.2 + seed * 5.0) * 0.75 + lum * 0.45);
    vec3 host = tex * vec3(0.30, 0.26, 0.22) * shade;
    vec3 metal = vec3(1.0, 0.72, 0.28);
    vec3 diffuse = host * (1.0 - vein) + metal * 0.12 * vein;
    float spec_metal = pow(ndh, 120.0) * 5.0 + pow(ndh, 24.0) * 0.25;
    vec3 fres = mix(metal, vec3(1.0), pow(1.0 - ndv, 5.0));
    color = diffuse * (sun * ndl + ambient) + vein * fres * sun * spec_metal * step(0.0, dot(n, l));
    // Out of the sun the metal mirrors the planet, the horizon's ring and
    // space, the ore around it more dimly: never a black silhouette, and its
    // reflections are sharp where a rock's light is soft. Only their
    // brightness: the blue of the planet and space would turn it grey-green.
    float env = dot(body_environment(vWorldPos, reflect(-v, n)), vec3(0.2126, 0.7152, 0.0722));
    color += fres * env * (vein * 2.4 + (1.0 - vein) * 1.0) * (0.6 + 0.4 * lum);
    color += host * pow(ndh, 20.0) * sun * 0.1;
  } else if (material == 2) {
    // Ice: bright, lit round its edges, with a cool rim and a clear glint.
    hot = kHotIce;
    vec3 albedo = mix(vec3(0.55, 0.72, 0.85), vec3(0.85, 0.93, 1.0), lum) * (0.85 + 0.3 * grain) *
                  mix(vec3(1.0), shade, 0.5);
    float wrap = clamp((dot(n, l) + 0.35) / 1.35, 0.0, 1.0);
    color = albedo * (sun * wrap * 0.32 + ambient * 1.1);
    // The rim stays under the bloom threshold: a lit surface, not a light.
    color += vec3(0.3, 0.6, 1.0) * pow(1.0 - ndv, 4.0) * 0.45;
    color += vec3(1.0) * pow(ndh, 60.0) * 2.0 * sun * step(0.0, dot(n, l));
    color += vec3(0.05, 0.14, 0.2) * (1.0 - ndv);  // light scattered inside
  } else {
    // Rock: matte, its texture carrying the detail.
    hot = kHotRock;
    vec3 albedo = tex * vec3(0.62, 0.56, 0.5) * shade * (0.85 + 0.3 * grain);
    color = albedo * (sun * ndl + ambient);
    color += albedo * pow(ndh, 8.0) * 0.05 * sun;
  }
  color += body_point_lights(vWorldPos, n, v, material == 2 ? vec3(0.7, 0.85, 0.95) : (material == 1 ? vec3(0.6, 0.45, 0.25) : vec3(0.45)), material == 0 ? 8.0 : 60.0, material == 0 ? 0.05 : 0.6);

  // Cut faces show the inside: darker, with faint embers in the fracture.
  if (cut > 0.5) {
    float ember = smoothstep(0.6, 0.9, body_noise(vObjPos * 9.0 + seed * 3.0));
    color = color * 0.6 + hot * (0.015 + 0.06 * ember);
  }

  // Wounds: the scorched bowl darkens, the core glows with broken veins.
  color *= 1.0 - 0.7 * wound_scorch;
  float veins = 0.45 + 0.55 * smoothstep(0.3, 0.7, body_noise(vObjPos * 14.0 + seed * 9.0));
  color += hot * 0.22 * wound_glow * veins;

  // Heat: cracks over the whole body that brighten as it heats up.
  if (heat > 0.0) {
    float c = abs(body_noise(vObjPos * 4.0 + seed * 11.0) - 0.5) * 2.0;
    float crack = 1.0 - smoothstep(0.0, 0.035 + 0.045 * heat, c);
    float pulse = 0.85 + 0.15 * sin(frame.time * 9.0 + seed * 40.0);
    color *= 1.0 - 0.35 * heat;  // scorched
    color += hot * crack * heat * pulse * 0.45;
    color += hot * 0.015 * heat;
  }

  // Shield: a blue rim brightest at the silhouette.
  color += vec3(0.35, 1.0, 2.4) * shield * (0.12 + pow(1.0 - ndv, 2.5) * 1.4);

  // Hit flash: light from the viewer over the body's own shading, brightest
  // where the body faces the camera and on the light parts of its texture,
  // so it keeps its shape and detail instead of turning into a white disc.
  float flash_light = (0.2 + 0.8 * ndv * ndv) * (0.5 + lum);
  color = color * (1.0 + 0.8 * flash) + vec3(1.0, 0.93, 0.82) * flash * 0.35 * flash_light;

  oColor = body_output(color, vWorldPos);
}
