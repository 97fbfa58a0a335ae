#version 450 core
// The planet from orbit: biome colours and forests by day, oceans with depth,
// sediment and a sun glint that follows the wind, relief from the normal map,
// city lights on the night side, the sun's shadow, the point lights of the
// scene, and a glow under the shield cells the ship passed over lately.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "common/planet_varyings.glsl"
// #include "planet_channels.glsl"

uniform samplerCube uAlbedo;
uniform samplerCube uSpecMask;
uniform samplerCube uNormalMap;
uniform samplerCube uNightAlbedo;
uniform samplerCube uVegetation;
uniform samplerCube uWaterMaterial;
uniform mat3 uNormalMat;
uniform int uActiveCount;
uniform vec4 uActiveCells[24];  // planet-frame direction, visit time

layout(location = 0) out vec4 fragColor;

const vec3 kSediment = vec3(0.32, 0.26, 0.16);
const vec3 kDeepTint = vec3(0.35, 0.55, 0.85);
const vec3 kAmbient = vec3(0.010, 0.014, 0.026);
const vec3 kRimColor = vec3(0.30, 0.55, 1.00);
const vec3 kCellGlow = vec3(0.008, 0.03, 0.05);
const float kCellLife = 2.5;
const float kCityGain = 3.2;

// Glow of the recently visited shield cells under this point.
float cell_glow(vec3 dir) {
  int count = clamp(uActiveCount, 0, 24);
  float glow = 0.0;
  for (int i = 0; i < count; ++i) {
    vec4 cell = uActiveCells[i];
    float len = length(cell.xyz);
    if (len < 1e-4) continue;
    float fade = clamp(1.0 - (frame.time - cell.w) / kCellLife, 0.0, 1.0);
    float d = dot(dir, cell.xyz / len);
    glow += fade * fade * smoothstep(0.9982, 0.9994, d);
  }
  return min(glow, 1.0);
}

void main() {
  vec3 dir = normalize(planet_io.planet_dir);
  vec3 n_geo = normalize(planet_io.world_normal);
  vec3 view_dir = normalize(frame.eye - planet_io.world_pos);

  vec3 albedo = texture(uAlbedo, dir).rgb;
  float water = clamp(texture(uSpecMask, dir).r, 0.0, 1.0);
  vec4 wmat = texture(uWaterMaterial, dir);
  float vegetation = clamp(texture(uVegetation, dir).r, 0.0, 1.0);
  vec3 n_planet = planet_decode_normal(texture(uNormalMap, dir).rg, dir);
  vec4 night = texture(uNightAlbedo, dir);

  // Relief on land only, a touch exaggerated so mountains read from orbit.
  vec3 n_map = normalize(uNormalMat * n_planet);
  vec3 n = normalize(mix(n_geo, n_map, 1.0 - water));
  if (dot(n, n_geo) < 0.05) n = n_geo;

  // Land: forests are darker and a little cooler than open ground.
  vec3 land = albedo * mix(vec3(1.0), vec3(0.72, 0.86, 0.70), vegetation * 0.45);
  // Water: deep water darker and bluer, coastal water muddier. The albedo
  // already holds the pack ice and the open-water mask leaves it out, so ice
  // is not whitened a second time (that washed the floes into a soft haze).
  float depth = wmat[PLANET_WATER_DEPTH];
  float turbidity = wmat[PLANET_WATER_TURBIDITY];
  float roughness = wmat[PLANET_WATER_ROUGHNESS];
  float sea_ice = wmat[PLANET_WATER_SEA_ICE];
  vec3 sea = albedo * mix(vec3(1.0), kDeepTint * 0.7, depth * 0.6);
  sea = mix(sea, kSediment, turbidity * 0.35);
  vec3 base = mix(land, sea, water);

  float shadow = sun_shadow(planet_io.world_pos, n_geo);
  float ndl_geo = dot(n_geo, frame.sun_dir);
  // The terminator: a soft band instead of a hard edge where the sun sets.
  float day = smoothstep(-0.08, 0.18, ndl_geo);

  float open_water = water * (1.0 - sea_ice);
  // The sun's glint on open water: sharp on calm seas, spread by wind, and
  // held to a few times the sun so it sparkles instead of flooding the bloom.
  float shininess = mix(2200.0, 350.0, clamp(roughness, 0.0, 1.0));
  vec3 half_dir = normalize(frame.sun_dir + view_dir);
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, view_dir), 0.0), 5.0);
  float glint_peak = pow(max(dot(n, half_dir), 0.0), shininess) * (0.6 + 2.4 * fresnel);
  vec3 glint = lighting_uses_sun() ? kSunColor * (3.0 * glint_peak * open_water * day) : vec3(0.0);
  // Wrap the diffuse slightly so the terminator keeps some colour.
  float wrap = clamp((dot(n, frame.sun_dir) + 0.15) / 1.15, 0.0, 1.0);
  vec3 sun_diffuse = lighting_uses_sun() ? kSunColor * frame.sun_w * wrap * day : vec3(0.0);

  LightSum points = clustered_point_lights(gl_FragCoord.xy, planet_io.world_pos, n, view_dir,
                                           open_water > 0.01 ? 64.0 : 8.0);

  // Unlit, the flat white light of 1 shows the ground's albedo.
  vec3 ambient = lighting_unlit() ? vec3(1.0) : kAmbient;
  vec3 lit = base * (ambient + sun_diffuse * shadow + points.diffuse) + glint * shadow +
             points.specular * (0.2 + open_water);

  // City lights where the sun has set, kept off the oceans.
  float dusk = 1.0 - smoothstep(-0.25, 0.05, ndl_geo);
  lit += night.rgb * night.a * (1.0 - water) * dusk * kCityGain;

  // A thin bright limb on the day side; the haze pass adds the atmosphere.
  float rim = pow(1.0 - max(dot(n_geo, view_dir), 0.0), 4.0);
  if (lighting_uses_sun()) lit += kRimColor * rim * 0.35 * smoothstep(-0.2, 0.4, ndl_geo);

  // The ship's recent ground track: a faint cool tint, the shield shows the rest.
  float track = cell_glow(dir);
  lit = lit * (1.0 + 0.12 * track) + kCellGlow * track;

  lit = apply_cluster_debug(lit, gl_FragCoord.xy, planet_io.world_pos);
  // Never hand the bloom chain a NaN or an infinity.
  lit = clamp(lit, vec3(0.0), vec3(64.0));
  if (any(isnan(lit))) lit = vec3(0.0);
  fragColor = vec4(lit, 1.0);
}
