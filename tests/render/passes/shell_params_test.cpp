/*
 * Checks that shield danger and shell cell counts are brought into range before use, including
 * negative, huge, infinite and NaN input.
 */
#include "render/passes/shell_params.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zelvo::shells {
namespace {

void expect_vec3_near(const glm::vec3& got, const glm::vec3& want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6f) << what << " component " << k;
}

// Colour is a linear blend by the clamped danger: at 0.5, red is 0.35 + 0.5 * (1.0 - 0.35) =
// 0.675. NaN must land on 0, since it would otherwise spread into every colour component.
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

// 24 is the largest count let through; negative counts become 0.
TEST(ShellParams, CellCountStaysInsideTheShaderArrays) {
  const struct {
    std::int32_t in, out;
  } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {24, 24}, {25, 24}, {std::numeric_limits<std::int32_t>::max(), 24}};
  for (const auto& c : cases) EXPECT_EQ(clamp_cell_count(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zelvo::shells
