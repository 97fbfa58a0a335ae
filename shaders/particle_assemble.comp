#version 450 core
// #include "common/frame.glsl"

// Sorts the frame's packed particles into two instance lists: debris chips
// (drawn alpha blended) and everything that glows (drawn additively), in ring
// order, and counts each list into the instance count of its indirect draw
// command.
//
// A list record is two vec4:
//   0: render-space position, radius in world units (already shaped by age)
//   1: colour (HDR, already faded), and an integer-valued code
//      kind + 8 * (streak x + 1024 * streak y), the streak being the screen
//      motion of the last moment in NDC, quantised to 10 bits per axis.
// Integer-valued floats below 2^24 are exact, so no bit casting is needed.

layout(local_size_x = 64) in;

struct PackedParticle {
  vec4 position_life;
  vec4 velocity_max_life;
  vec4 color_size;
  vec4 extra_flags;  // extra, second flag, first flag, 0
};

layout(std430, binding = 0) readonly buffer Packed { PackedParticle packed_particles[]; };
layout(std430, binding = 1) writeonly buffer ListA { vec4 list_a[]; };
layout(std430, binding = 2) writeonly buffer ListB { vec4 list_b[]; };
layout(std430, binding = 3) buffer Commands { uint commands[8]; };

uniform mat4 uTreadmill;
uniform uint uParticleCount;

const uint kListCapacity = 1024u;
const uint kSpark = 0u;
const uint kChip = 1u;
const uint kFlare = 2u;
const uint kMarker = 3u;
const uint kGlow = 4u;     // a large soft spark: enemy glows, hot flashes
const uint kDust = 5u;     // a slow puff that swells as it fades
const float kStreakRange = 0.25;  // NDC

uint quantise_streak(float v) {
  float q = clamp(v / kStreakRange, -1.0, 1.0) * 511.0 + 512.0;
  return uint(clamp(floor(q + 0.5), 0.0, 1023.0));
}

const uint kNoList = 0u;
const uint kListA = 1u;
const uint kListB = 2u;

bool finite4(vec4 v) { return !any(isnan(v)) && !any(isinf(v)); }

// The list record j goes to, decided from its input alone, so every
// invocation that asks gets the same answer. Spent and non-finite records
// (one NaN would spread through the bloom chain) go nowhere.
uint list_of(uint j) {
  // The input holds 1024 records whatever count is claimed.
  if (j >= uParticleCount || j >= kListCapacity) return kNoList;
  PackedParticle p = packed_particles[j];
  if (!(p.position_life.w > 0.0)) return kNoList;
  if (!finite4(p.position_life) || !finite4(p.velocity_max_life) || !finite4(p.color_size) ||
      !finite4(p.extra_flags)) {
    return kNoList;
  }
  return abs(p.extra_flags.y - 1.0) < 0.5 ? kListA : kListB;
}

// Slots follow the ring's order, not the order the atomics happen to run in:
// list A is alpha blended, and the same scene must give the same picture.
shared uint s_before_a[64];
shared uint s_before_b[64];
shared uint s_list[64];
shared uint s_base_a;
shared uint s_base_b;

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint lid = gl_LocalInvocationID.x;

  // Members of each list in all earlier work groups, counted together.
  uint before_a = 0u;
  uint before_b = 0u;
  for (uint j = lid; j < gl_WorkGroupID.x * 64u; j += 64u) {
    uint l = list_of(j);
    before_a += l == kListA ? 1u : 0u;
    before_b += l == kListB ? 1u : 0u;
  }
  s_before_a[lid] = before_a;
  s_before_b[lid] = before_b;
  uint mine = list_of(i);
  s_list[lid] = mine;
  barrier();
  if (lid == 0u) {
    uint sum_a = 0u;
    uint sum_b = 0u;
    for (uint k = 0u; k < 64u; ++k) {
      sum_a += s_before_a[k];
      sum_b += s_before_b[k];
    }
    s_base_a = sum_a;
    s_base_b = sum_b;
  }
  barrier();
  if (mine == kNoList) return;
  uint rank = 0u;
  for (uint k = 0u; k < lid; ++k) rank += s_list[k] == mine ? 1u : 0u;
  uint slot = (mine == kListA ? s_base_a : s_base_b) + rank;

  PackedParticle p = packed_particles[i];
  float life = p.position_life.w;
  float t = clamp(life / max(p.velocity_max_life.w, 1e-6), 0.0, 1.0);  // 1 new, 0 gone
  float age = 1.0 - t;
  float flag_b = p.extra_flags.y;
  float flag_a = p.extra_flags.z;

  uint kind = kSpark;
  if (mine == kListA) kind = kChip;
  else if (abs(flag_a - 1.0) < 0.5) kind = kMarker;
  else if (abs(flag_b - 2.0) < 0.5) kind = kFlare;
  else if (p.extra_flags.x >= 0.15) kind = kDust;
  else if (p.color_size.w > 0.09) kind = kGlow;

  float size = max(p.color_size.w, 0.0);
  vec3 color = max(p.color_size.rgb, vec3(0.0));
  float brightness = 1.0;
  float streak_seconds = 0.0;
  if (kind == kSpark) {
    // Thin, long and hot: a spark is mostly its streak.
    size *= 0.32 * mix(0.4, 1.0, t);
    brightness = 1.8 * sqrt(t);
    streak_seconds = 0.08 + max(p.extra_flags.x, 0.0);
  } else if (kind == kChip) {
    // Chips are alpha blended: they shrink away rather than dim.
    size *= mix(0.4, 1.0, t) * smoothstep(0.0, 0.2, t);
    streak_seconds = 0.03;
  } else if (kind == kGlow) {
    size *= mix(0.5, 1.0, t);
    brightness = 0.4 * t * t;
  } else if (kind == kDust) {
    size *= 1.0 + (1.0 + 4.0 * p.extra_flags.x) * age;
    brightness = 0.22 * t * smoothstep(0.0, 0.1, age);
  } else if (kind == kFlare) {
    size *= mix(0.7, 1.35, age);
    brightness = 1.3 * smoothstep(0.0, 0.12, age) * t;
  } else {
    size *= mix(0.85, 1.15, age);
    brightness = 1.2 * smoothstep(0.0, 0.2, age) * smoothstep(0.0, 0.35, t);
  }

  vec3 position = (uTreadmill * vec4(p.position_life.xyz, 1.0)).xyz;
  vec3 velocity = mat3(uTreadmill) * p.velocity_max_life.xyz;

  vec2 streak = vec2(0.0);
  vec4 head = frame.view_proj * vec4(position, 1.0);
  vec4 tail = frame.view_proj * vec4(position - velocity * streak_seconds, 1.0);
  if (streak_seconds > 0.0 && head.w > 1e-3 && tail.w > 1e-3) {
    streak = head.xy / head.w - tail.xy / tail.w;
  }
  uint code = kind + 8u * (quantise_streak(streak.x) + 1024u * quantise_streak(streak.y));

  vec4 record0 = vec4(position, size);
  vec4 record1 = vec4(color * brightness, float(code));
  if (!finite4(record0) || !finite4(record1)) {
    // Finite input that overflowed: keep the slot, draw nothing there.
    record0 = vec4(0.0);
    record1 = vec4(0.0);
  }

  // The counts are sums, the same whatever order the atomics run in. A list
  // never counts past its end, and a record beyond it is dropped.
  uint command = mine == kListA ? 1u : 5u;
  if (atomicAdd(commands[command], 1u) >= kListCapacity) atomicMin(commands[command], kListCapacity);
  if (slot >= kListCapacity) return;
  if (mine == kListA) {
    list_a[2u * slot] = record0;
    list_a[2u * slot + 1u] = record1;
  } else {
    list_b[2u * slot] = record0;
    list_b[2u * slot + 1u] = record1;
  }
}
