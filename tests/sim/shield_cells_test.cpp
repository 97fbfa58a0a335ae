/*
 * Drives a shield cell history with chosen times and orientations and checks the packet that
 * update returns. An update finds the cell under the ship from the orientation matrix, stamps it
 * in last_visit with the current time, then gathers the recently visited cells, newest first, into
 * a fixed-size packet. Expected cells come from a separate brute-force search over the cell
 * directions. Some tests write last_visit by hand before calling update, which works because the
 * packet is built from those stamps.
 */
#include "sim/shield_cells.h"

#include <cmath>
#include <cstddef>
#include <set>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <gtest/gtest.h>

#include "render/mesh_data.h"

namespace zelvo {
namespace {

// Rotation about Z with cosine 0.917 and sine 0.399, about 23.5 degrees, written out by columns.
// It maps a stored cell direction toward world space before the treadmill turn is applied; its
// transpose goes the other way.
const glm::mat3 kTilt{glm::vec3(0.9170601f, 0.3987491f, 0.0f), glm::vec3(-0.3987491f, 0.9170601f, 0.0f),
                      glm::vec3(0.0f, 0.0f, 1.0f)};

glm::vec3 cell_dir(const ShieldCellHistory& h, int i) {
  const auto k = static_cast<std::size_t>(i);
  return {h.cell_x[k], h.cell_y[k], h.cell_z[k]};
}

// The cell whose direction is closest to `probe` (first of equals).
int cell_under(const ShieldCellHistory& h, glm::vec3 probe) {
  int best_i = 0;
  float best = -1.0f;
  for (int i = 0; i < kShieldCellCount; ++i) {
    const float d = glm::dot(cell_dir(h, i), probe);
    if (d > best) {
      best = d;
      best_i = i;
    }
  }
  return best_i;
}

// A treadmill that turns the world about X by `angle`: the ship passes over
// new cells as the angle grows.
glm::mat4 turned(float angle) { return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1.0f, 0.0f, 0.0f)); }

TEST(ShieldCells, CellsAreTheIcosphereTrianglesInFaceOrder) {
  const ShieldCellHistory h;
  ASSERT_EQ(h.cell_x.size(), 1280u);
  ASSERT_EQ(h.last_visit.size(), 1280u);
  EXPECT_TRUE(h.recent.empty());
  const SphereMeshData mesh = make_icosphere(1.0f, 3);
  // A stride of 97 samples 14 cells, from 0 to 1261. Cell k owns vertices 3k to 3k + 2, so its
  // direction is the normalised sum of those corners.
  for (int k = 0; k < kShieldCellCount; k += 97) {
    const auto base = static_cast<std::size_t>(3 * k);
    const glm::vec3 sum = mesh.vertices[base].position + mesh.vertices[base + 1].position +
                          mesh.vertices[base + 2].position;
    EXPECT_NEAR(glm::distance(cell_dir(h, k), glm::normalize(sum)), 0.0f, 1e-6f) << k;
    EXPECT_EQ(h.last_visit[static_cast<std::size_t>(k)], -1e9f);
  }
}

TEST(ShieldCells, FirstUpdateHoldsOnlyTheCellUnderTheShip) {
  ShieldCellHistory h;
  const ActiveCellsPacket p = h.update(10.0f, glm::mat4(1.0f));
  ASSERT_EQ(p.count, 1);
  // Identity orientation: the probe is T^T (0, 1, 0).
  const int expected = cell_under(h, glm::vec3(0.3987491f, 0.9170601f, 0.0f));
  EXPECT_EQ(p.ids[0], expected);
  EXPECT_EQ(p.cells[0], glm::vec4(cell_dir(h, expected), 10.0f));
  const glm::vec3 world = kTilt * cell_dir(h, expected);
  EXPECT_NEAR(glm::distance(glm::vec3(p.cells_world[0]), world), 0.0f, 1e-6f);
  EXPECT_EQ(p.cells_world[0].w, 10.0f);
  EXPECT_EQ(h.last_visit[static_cast<std::size_t>(expected)], 10.0f);
  // Entries past count are zero.
  for (int k = 1; k < kActiveCellCap; ++k) {
    EXPECT_EQ(p.ids[k], 0);
    EXPECT_EQ(p.cells[k], glm::vec4(0.0f));
    EXPECT_EQ(p.cells_world[k], glm::vec4(0.0f));
  }
}

TEST(ShieldCells, ShipStandingStillKeepsOneCellAtTheCurrentTime) {
  ShieldCellHistory h;
  for (int i = 0; i < 5; ++i) {
    const ActiveCellsPacket p = h.update(1.0f + 0.5f * static_cast<float>(i), glm::mat4(1.0f));
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.cells[0].w, 1.0f + 0.5f * static_cast<float>(i));
  }
}

TEST(ShieldCells, FlyingLeavesATrailMostRecentFirstThatFadesAfterTwoAndAHalfSeconds) {
  ShieldCellHistory h;
  std::set<int> seen;
  float now = 0.0f;
  ActiveCellsPacket p{};
  // 0.05 rad per frame crosses a cell every frame or two.
  for (int i = 0; i < 8; ++i) {
    now = 0.1f * static_cast<float>(i);
    p = h.update(now, turned(0.05f * static_cast<float>(i)));
    seen.insert(p.ids[0]);
  }
  ASSERT_GE(seen.size(), 3u);
  // The eight frames span 0.7 s, less than the 2.5 s window, so no cell visited on the way has
  // expired yet.
  EXPECT_EQ(p.count, static_cast<int>(seen.size()));
  EXPECT_EQ(p.cells[0].w, now);
  for (int k = 1; k < p.count; ++k) {
    EXPECT_GT(p.cells[k - 1].w, p.cells[k].w);
  }
  // Stand still: the older cells drop out once their time is no longer above now - 2.5.
  const float last_old = p.cells[1].w;
  // Same angle as the last frame, so the update refreshes the cell already under the ship instead
  // of adding one.
  const glm::mat4 still = turned(0.05f * 7.0f);
  // The window now opens at last_old + 0.001, just past the second-newest stamp, so that cell and
  // the older ones drop out together.
  p = h.update(last_old + 2.501f, still);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.cells[0].w, last_old + 2.501f);
}

TEST(ShieldCells, CellVisitedExactlyTwoAndAHalfSecondsAgoIsGone) {
  ShieldCellHistory h;
  h.last_visit[100] = 1.5f;  // now - 2.5
  // Entry 0 is the ship's own cell at 4.0. Cell 101 is newer than the limit by 0.0001 and
  // survives, while cell 100 sits exactly on it and is dropped.
  h.last_visit[101] = 1.5001f;
  const ActiveCellsPacket p = h.update(4.0f, glm::mat4(1.0f));
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.ids[1], 101);
}

TEST(ShieldCells, OnlyTheTwentyFourMostRecentAreSent) {
  ShieldCellHistory h;
  for (int i = 0; i < 40; ++i) {
    // Stamps run from 5.00 to 5.39, inside the window that opens at 3.5. With the ship's cell that
    // makes 41 candidates for 24 slots, so the packet ends at cell 1017.
    h.last_visit[static_cast<std::size_t>(1000 + i)] = 5.0f + 0.01f * static_cast<float>(i);
  }
  const ActiveCellsPacket p = h.update(6.0f, glm::mat4(1.0f));
  ASSERT_EQ(p.count, 24);
  EXPECT_EQ(p.cells[0].w, 6.0f);
  for (int k = 1; k < 24; ++k) {
    EXPECT_EQ(p.ids[k], 1039 - (k - 1));  // newest first
  }
}

TEST(ShieldCells, EqualTimesComeInCellOrder) {
  ShieldCellHistory h;
  // The cells are stamped out of order to show that ties sort by ascending cell index.
  for (const int cell : {900, 30, 500, 31}) h.last_visit[static_cast<std::size_t>(cell)] = 2.0f;
  const ActiveCellsPacket p = h.update(3.0f, glm::mat4(1.0f));
  ASSERT_EQ(p.count, 5);
  EXPECT_EQ(p.ids[1], 30);
  EXPECT_EQ(p.ids[2], 31);
  EXPECT_EQ(p.ids[3], 500);
  EXPECT_EQ(p.ids[4], 900);
}

TEST(ShieldCells, WorldDirectionsFollowTheTreadmill) {
  ShieldCellHistory h;
  const glm::mat4 r = turned(0.7f);
  const ActiveCellsPacket p = h.update(1.0f, r);
  ASSERT_EQ(p.count, 1);
  const glm::mat3 w = glm::mat3(r) * kTilt;
  EXPECT_NEAR(glm::distance(glm::vec3(p.cells_world[0]), w * glm::vec3(p.cells[0])), 0.0f, 1e-6f);
  // The cell under the ship points up in render space, where the ship sits.
  EXPECT_GT(p.cells_world[0].y, 0.99f);
}

TEST(ShieldCells, PacketLayoutIsWhatTheShadersRead) {
  // That is 868 bytes with no padding. Offsets 100 and 484 are not multiples of 16, so the vec4
  // arrays must keep 4-byte alignment; a more strictly aligned vector type would shift them.
  EXPECT_EQ(sizeof(ActiveCellsPacket), 4u + 24u * 4u + 24u * 16u + 24u * 16u);
  EXPECT_EQ(offsetof(ActiveCellsPacket, ids), 4u);
  EXPECT_EQ(offsetof(ActiveCellsPacket, cells), 100u);
  EXPECT_EQ(offsetof(ActiveCellsPacket, cells_world), 484u);
}

}  // namespace
}  // namespace zelvo
