// The ship breaking apart after a lost run: its ten triangles fly off as
// shards, each tumbling about its own centroid. The ship and its shadow both
// move their vertices through here, so the shadow follows the shards.
// Declares the two uniforms the ship pass sets on both programs.

uniform vec3 uShardCentroid[10];
uniform float uDeathSeconds;

mat3 ship_shard_rotation(vec3 axis, float a) {
  float s = sin(a), c = cos(a);
  vec3 k = axis;
  return mat3(c + k.x * k.x * (1.0 - c), k.y * k.x * (1.0 - c) + k.z * s, k.z * k.x * (1.0 - c) - k.y * s,
              k.x * k.y * (1.0 - c) - k.z * s, c + k.y * k.y * (1.0 - c), k.z * k.y * (1.0 - c) + k.x * s,
              k.x * k.z * (1.0 - c) + k.y * s, k.y * k.z * (1.0 - c) - k.x * s, c + k.z * k.z * (1.0 - c));
}

// The shard (hull triangle) a vertex belongs to: the mesh gives every
// triangle three vertices of its own.
int ship_shard_of_vertex(int vertex_id) { return clamp(vertex_id / 3, 0, 9); }

// Moves a hull-space vertex `p` and its normal `n` of shard `shard` to where
// the shard is `uDeathSeconds` after the break; before it they stay put.
void ship_shard_displace(int shard, inout vec3 p, inout vec3 n) {
  float t = max(uDeathSeconds, 0.0);
  if (t <= 0.0) return;
  vec3 c = uShardCentroid[shard];
  float cl = length(c);
  vec3 out_dir = cl > 1e-4 ? c / cl : vec3(0.0, 1.0, 0.0);
  out_dir = normalize(out_dir + vec3(0.0, 0.6, 0.0));
  float fs = float(shard);
  vec3 axis = normalize(vec3(sin(fs * 1.7 + 0.3), cos(fs * 2.3), sin(fs * 0.9 + 1.1)) + vec3(1e-3));
  mat3 r = ship_shard_rotation(axis, t * (4.0 + fs * 0.7));
  float travel = 3.2 * t - 0.6 * t * t;
  p = c + r * (p - c) + out_dir * travel;
  n = r * n;
}
