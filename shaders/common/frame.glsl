// The per-frame uniform block at binding 0, byte for byte the C++
// FrameUniforms (render/frame_view.h), written once per frame. Read it as
// frame.<field>. Render space: planet centre at the origin, radius 1.6.
layout(std140, binding = 0) uniform FrameUniforms {
  mat4 view_proj;          // proj * view
  mat4 view;
  mat4 proj;               // near 0.05, far 100, clip depth -1..1
  mat4 inv_sky_view_proj;  // inverse(proj * rotation part of view)
  vec3 eye;                // camera position
  float time;              // scene time in seconds
  vec3 sun_dir;            // unit, towards the sun
  float sun_w;             // sun intensity (2.5)
  vec3 cam_right;          // camera right axis
  float pad0;
  vec3 cam_up;             // camera up axis
  int light_count;         // lights in the light buffer, 0..256
  vec2 viewport_size;      // letterbox size in window pixels
  int lighting_mode;       // 0 sun, 1 full, 2 unlit (common/lights.glsl)
  int cluster_debug;       // 0 off, 1 tiles, 2 slices, 3 hash, 4 heatmap
  vec2 render_size;        // off-screen render target size in pixels
  float slice_scale;       // slice = ln(view depth) * slice_scale + slice_bias
  float slice_bias;
  vec3 cluster_dims;       // 40, 23, 24
  float pad1;
  mat4 light_view_proj;    // the sun's texel-snapped orthographic view-projection
  vec2 shadow_params;      // x constant depth bias, y slope-scaled bias
  float shadow_texel;      // one shadow-map texel in uv (1/2048)
  float shadow_quality;    // 0 off, 1 low (one tap), 2 high (filtered)
} frame;

// Positive distance in front of the camera of a render-space position.
float frame_view_depth(vec3 world_pos) {
  return -(frame.view * vec4(world_pos, 1.0)).z;
}
