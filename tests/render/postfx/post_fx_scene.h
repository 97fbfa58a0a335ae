/*
 * Ray-casts a fixed set of spheres on the CPU and drives a PostFx object through one frame with
 * the result. Constructing SyntheticScene fills the sphere list and rasterises it into a colour
 * array and a packed depth-stencil array. The upload step copies both into textures behind a
 * framebuffer, and blit_into copies that framebuffer into the target the chain starts from.
 * run_frame_chain then runs the passes with the same scene's matrices and wave, so the order is
 * construct, upload, blit, run, and the blit is repeated before each further run.
 */
#pragma once
// A synthetic HDR scene for the post-processing pictures and benchmark:
// planet with night lights and an atmosphere rim, a starry sky, rocks (two
// of them touching), a gold and an ice body, the ship (stencil 3), an enemy
// (stencil 2), a line of hot shots and one shockwave, ray-cast on the CPU
// and copied into the multisampled target with its depth and marks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "render/gl.h"
#include "render/postfx/post_fx.h"
#include "render/postfx/post_fx_impl.h"

namespace zelvo::test {


struct SceneSphere {
  glm::vec3 centre;
  float radius;
  glm::vec3 albedo;
  glm::vec3 emissive;
  int stencil;
};

struct SyntheticScene {
  int width;
  int height;

  // Members initialise in declaration order: width and height must stay above proj, and proj and
  // view above view_proj, because each initialiser reads the earlier ones.
  glm::mat4 proj = glm::perspective(glm::radians(50.0f), static_cast<float>(width) / static_cast<float>(height), 0.05f, 100.0f);
  glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 3.4f, 2.6f), glm::vec3(0.0f, 1.2f, -0.9f),
                               glm::vec3(0.0f, 1.0f, 0.0f));
  glm::mat4 view_proj = proj * view;
  // Must equal the first lookAt argument above. Rays start here while depth goes through
  // view_proj, so changing only one would make the depth disagree with the picture.
  glm::vec3 eye{0.0f, 3.4f, 2.6f};
  glm::vec3 sun = glm::normalize(glm::vec3(-0.6f, 0.55f, 0.45f));
  std::vector<SceneSphere> spheres;
  std::vector<float> colour;          // RGBA float, bottom row first
  std::vector<std::uint32_t> depth;   // 24-bit depth << 8 | stencil
  Shockwave wave;

  explicit SyntheticScene(int w = 1280, int h = 720) : width(w), height(h) {
    // The planet must stay first and centred on the origin: rasterise recognises it as spheres[0],
    // and the glow code there repeats its radius of 1.6.
    spheres.push_back({{0, 0, 0}, 1.6f, {0.16f, 0.32f, 0.55f}, {0, 0, 0}, 0});          // planet
    spheres.push_back({{0.05f, 2.48f, 0.0f}, 0.07f, {0.7f, 0.75f, 0.8f}, {0.05f, 0.2f, 0.35f}, 3});  // ship
    spheres.push_back({{-0.9f, 2.2f, -0.7f}, 0.16f, {0.35f, 0.32f, 0.3f}, {0, 0, 0}, 0});  // rock
    spheres.push_back({{-0.62f, 2.15f, -0.78f}, 0.1f, {0.35f, 0.32f, 0.3f}, {0, 0, 0}, 0});  // touching rock
    spheres.push_back({{0.9f, 2.0f, -1.2f}, 0.2f, {0.9f, 0.7f, 0.2f}, {0, 0, 0}, 0});     // gold
    spheres.push_back({{0.5f, 2.3f, -2.2f}, 0.12f, {0.5f, 0.8f, 1.0f}, {0.2f, 0.6f, 0.8f}, 0});  // ice
    spheres.push_back({{-0.3f, 2.45f, -1.6f}, 0.09f, {0.6f, 0.1f, 0.5f}, {3.5f, 0.4f, 2.8f}, 2});  // enemy
    for (int i = 0; i < 6; ++i) {  // shots in a line ahead of the ship
      const float t = static_cast<float>(i);
      spheres.push_back({{0.05f, 2.48f - 0.01f * t, -0.3f - 0.22f * t}, 0.018f, {0, 0, 0},
                         {6.0f, 9.0f, 14.0f}, 0});
    }
    // The wave is centred on the gold sphere, and an age of 0.25 out of 0.8 puts it about 31%
    // through its life.
    wave.position = {0.9f, 2.0f, -1.2f};
    wave.start_radius = 0.1f;
    wave.end_radius = 0.9f;
    wave.age = 0.25f;
    wave.lifetime = 0.8f;
    wave.strength = 1.0f;
    // Runs last because it reads the sphere list; spheres changed later show up only after another
    // call.
    rasterise();
  }

  glm::vec3 sky(glm::vec3 dir, int x, int y) const {
    const float up = std::clamp(dir.y * 0.5f + 0.5f, 0.0f, 1.0f);
    glm::vec3 c = glm::mix(glm::vec3(0.004f, 0.005f, 0.012f), glm::vec3(0.012f, 0.01f, 0.03f), up);
    // A faint nebula band.
    const float band = std::exp(-std::pow((dir.x + dir.y * 0.6f) * 3.0f, 2.0f));
    c += glm::vec3(0.03f, 0.012f, 0.04f) * band;
    // Stars come from an integer hash of the pixel coordinates, not of the ray, so the same size
    // gives the same stars on each run. Unsigned arithmetic makes the wrap-around well defined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Three of 1024 hash values make a star, about 2700 at 1280x720 before spheres cover some. The
    // top four bits, 0 to 15, set its brightness from 0.6 to 3.6.
    if ((h & 1023u) < 3u) c += glm::vec3(0.6f + static_cast<float>(h >> 28) * 0.2f);
    return c;
  }

  // Maps clip depth from -1..1 to the 0..1 range of the depth buffer; the point must lie in front
  // of the camera so that w is positive.
  float window_depth(glm::vec3 p) const {
    const glm::vec4 c = view_proj * glm::vec4(p, 1.0f);
    return c.z / c.w * 0.5f + 0.5f;
  }

  void rasterise() {
    colour.assign(static_cast<std::size_t>(width * height * 4), 0.0f);
    // Depth 0xFFFFFF with stencil 0: pixels whose ray hits nothing keep the far-plane value.
    depth.assign(static_cast<std::size_t>(width * height), 0xFFFFFF00u);
    const glm::mat4 inv = glm::inverse(view_proj);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Samples at the pixel centre with y = 0 as the bottom row; at width 1280, x = 0 gives
        // about -0.9992.
        const glm::vec2 ndc{(static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f,
                            (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f};
        // A point on the far plane taken back to world space; it needs the divide by w before the
        // eye is subtracted.
        glm::vec4 far = inv * glm::vec4(ndc, 1.0f, 1.0f);
        const glm::vec3 dir = glm::normalize(glm::vec3(far) / far.w - eye);
        float best = 1e30f;
        const SceneSphere* hit = nullptr;
        for (const SceneSphere& s : spheres) {
          const glm::vec3 oc = eye - s.centre;
          const float b = glm::dot(oc, dir);
          // With dir of unit length the quadratic reduces to t = -b ± sqrt(disc), and a negative
          // disc means the ray misses.
          const float disc = b * b - (glm::dot(oc, oc) - s.radius * s.radius);
          if (disc < 0.0f) continue;
          // Only the nearer root is tried, so a sphere around the eye would be skipped.
          const float t = -b - std::sqrt(disc);
          if (t > 0.0f && t < best) {
            best = t;
            hit = &s;
          }
        }
        glm::vec3 c;
        const std::size_t i = static_cast<std::size_t>(y * width + x);
        if (hit == nullptr) {
          c = sky(dir, x, y);
          // Atmosphere glow just outside the planet's limb.
          const float closest = glm::length(eye + dir * std::max(-glm::dot(eye, dir), 0.0f));
          if (closest > 1.6f) {
            // Fades quickly: 0.1 outside the surface the factor is exp(-2.8), about 0.06.
            const float glow = std::exp(-(closest - 1.6f) * 28.0f);
            c += glm::vec3(0.15f, 0.35f, 0.9f) * glow * 0.9f;
          }
        } else {
          const glm::vec3 p = eye + dir * best;
          const glm::vec3 n = glm::normalize(p - hit->centre);
          const float lambert = std::max(glm::dot(n, sun), 0.0f);
          c = hit->albedo * (lambert * 2.2f + 0.03f) + hit->emissive;
          if (hit == &spheres[0]) {
            // Night lights past the terminator and a bright rim.
            const float night = std::clamp(-glm::dot(n, sun) * 4.0f, 0.0f, 1.0f);
            const float cells = std::sin(p.x * 40.0f) * std::sin(p.z * 37.0f) * std::sin(p.y * 29.0f);
            if (cells > 0.85f) c += glm::vec3(1.6f, 1.0f, 0.45f) * night;
            const float rim = std::pow(1.0f - std::max(glm::dot(n, -dir), 0.0f), 3.0f);
            c += glm::vec3(0.2f, 0.45f, 1.0f) * rim * (0.3f + lambert);
          } else {
            const glm::vec3 h = glm::normalize(sun - dir);
            c += glm::vec3(std::pow(std::max(glm::dot(n, h), 0.0f), 40.0f)) * 0.8f;
          }
          // Scales by 2^24 - 1, so depth 1.0 becomes 0xFFFFFF and fits the upper 24 bits after the
          // shift, leaving the low byte for the stencil mark.
          const auto d24 = static_cast<std::uint32_t>(
              std::clamp(window_depth(p), 0.0f, 1.0f) * 16777215.0f);
          depth[i] = (d24 << 8) | static_cast<std::uint32_t>(hit->stencil);
        }
        colour[i * 4 + 0] = c.r;
        colour[i * 4 + 1] = c.g;
        colour[i * 4 + 2] = c.b;
        colour[i * 4 + 3] = 1.0f;
      }
    }
  }

  // The picture with its depth and marks in a single-sample framebuffer;
  // blit_into copies it into the multisampled target (every sample alike).
  struct Upload {
    GlTexture colour{GL_TEXTURE_2D};
    GlTexture depth{GL_TEXTURE_2D};
    GlFramebuffer fbo;
    int width = 0;
    int height = 0;

    // A blit into a multisampled target needs equal rectangles, and depth and stencil need
    // GL_NEAREST and matching formats. The target's framebuffer must already exist.
    void blit_into(PostFx& fx) const {
      glBlitNamedFramebuffer(fbo.id, fx.impl().hdr_ms_fbo->id, 0, 0, width, height, 0, 0, width,
                             height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                             GL_NEAREST);
    }
  };

  // Needs a current GL context. The caller owns the result and can blit it many times, since
  // blitting only reads it.
  std::unique_ptr<Upload> upload() const {
    auto up = std::make_unique<Upload>();
    up->width = width;
    up->height = height;
    glTextureStorage2D(up->colour.id, 1, GL_RGBA16F, width, height);
    glTextureSubImage2D(up->colour.id, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, colour.data());
    glTextureStorage2D(up->depth.id, 1, GL_DEPTH24_STENCIL8, width, height);
    // This packed type reads depth from the high 24 bits and stencil from the low 8, the layout
    // rasterise writes.
    glTextureSubImage2D(up->depth.id, 0, 0, 0, width, height, GL_DEPTH_STENCIL,
                        GL_UNSIGNED_INT_24_8, depth.data());
    glNamedFramebufferTexture(up->fbo.id, GL_COLOR_ATTACHMENT0, up->colour.id, 0);
    glNamedFramebufferTexture(up->fbo.id, GL_DEPTH_STENCIL_ATTACHMENT, up->depth.id, 0);
    return up;
  }
};

// The frame's post-processing order with the frame's values.
inline void run_frame_chain(PostFx& fx, const SyntheticScene& s, bool ao, int bloom, int tonemap,
                            bool refraction = true) {
  if (ao) {
    fx.resolve_depth();
    fx.run_xegtao(frame_ao_params(s.proj));
    fx.apply_ssao_multiply();
  }
  fx.resolve_hdr();
  PostFx::ShieldRefractionParams shield = frame_shield_refraction(s.view_proj);
  if (!refraction) shield.intensity = 0.0f;
  fx.apply_shield_refraction(shield);
  const std::vector<Shockwave> waves = {s.wave};
  // The first column of the inverse view matrix is the camera's right axis in world space.
  const glm::vec3 right = glm::vec3(glm::inverse(s.view)[0]);
  fx.apply_shockwave_shimmer(waves, glm::mat4(1.0f), s.view_proj, right, 3.0f);
  if (bloom > 0) {
    fx.run_bloom(1.05f, 0.5f, bloom == 2 ? 5 : 3);
  } else {
    fx.clear_bloom_target();
  }
  fx.composite_to_presented(bloom > 0 ? 0.4f : 0.0f, {}, tonemap);
  fx.apply_fxaa_to_presented();
  // Depth is resolved once on either path: before the ambient occlusion when it runs, otherwise
  // here, ahead of the outline.
  if (!ao) fx.resolve_depth();
  fx.apply_outline(1, {0.05f, 0.06f, 0.1f, 0.92f}, 1);
}

}  // namespace zelvo::test
