#include "render/passes/shell_params.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

namespace zelvo::shells {
namespace {

void expect_vec3_near(const glm::vec3& got, const glm::vec3& want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6f) << what << " component " << k;
}

TEST(ShellParams, ShieldTintClampsDangerAndBlendsColour) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float danger;
    glm::vec3 color;
    float clamped;
  } cases[] = {
      {-0.5f, {0.35f, 0.85f, 1.0f}, 0.0f},
      {0.0f, {0.35f, 0.85f, 1.0f}, 0.0f},
      {0.5f, {0.675f, 0.55f, 0.65f}, 0.5f},
      {1.0f, {1.0f, 0.25f, 0.3f}, 1.0f},
      {2.0f, {1.0f, 0.25f, 0.3f}, 1.0f},
      {inf, {1.0f, 0.25f, 0.3f}, 1.0f},
      {-inf, {0.35f, 0.85f, 1.0f}, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), {0.35f, 0.85f, 1.0f}, 0.0f},
  };
  for (const auto& c : cases) {
    const ShieldTint t = shield_tint(c.danger);
    expect_vec3_near(t.color, c.color, "colour");
    EXPECT_EQ(t.danger, c.clamped) << "danger " << c.danger;
  }
}

TEST(ShellParams, CellCountStaysInsideTheShaderArrays) {
  const struct {
    std::int32_t in, out;
  } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {24, 24}, {25, 24}, {std::numeric_limits<std::int32_t>::max(), 24}};
  for (const auto& c : cases) EXPECT_EQ(clamp_cell_count(c.in), c.out) << c.in;
}

TEST(ShellParams, TiltedShellPutsThePoleWhereThePlanetHasIt) {
  // With no turn the planet's north pole leans 23.5 degrees towards -X; a
  // shell of scale k carries it out to radius k, and its normals stay unit.
  const ShellTransform t = tilted_shell(glm::mat4(1.0f), 2.18f);
  const glm::vec4 pole = t.model * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
  expect_vec3_near(glm::vec3(pole), 2.18f * glm::vec3(-std::sin(kAxialTilt), std::cos(kAxialTilt), 0.0f), "pole");
  const glm::vec3 n = t.normal * glm::vec3(0.0f, 1.0f, 0.0f);
  expect_vec3_near(glm::normalize(n), glm::vec3(pole) / 2.18f, "normal");

  // A turned world turns the shell with it; the normal matrix undoes the scale.
  const glm::mat4 world = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(1.0f, 0.0f, 0.0f));
  const ShellTransform turned = tilted_shell(world, 1.6038401f);
  const glm::vec4 p = turned.model * glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  expect_vec3_near(glm::vec3(p), glm::vec3(world * glm::vec4(0.0f, 0.0f, 1.6038401f, 1.0f)), "turned");
  EXPECT_NEAR(glm::length(turned.normal * glm::vec3(0.3f, 0.4f, 0.5f)) * 1.6038401f,
              glm::length(glm::vec3(0.3f, 0.4f, 0.5f)), 1e-5f);
}

}  // namespace
}  // namespace zelvo::shells
