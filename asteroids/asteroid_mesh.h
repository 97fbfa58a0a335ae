#pragma once
// Procedural rock meshes: the shape table, the displaced whole mesh of a shape
// and the three capped pieces a shape can be cut into.
//
// Every asteroid mesh is unshared (each triangle owns its three vertices, the
// indices count 0, 1, 2, ...). The first texture component is the cut flag: 0 on
// the rock surface, 1 on the band and cap faces that close a cut piece; the
// second is the icosphere corner coordinate, carried through unchanged.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "asteroids/asteroid_pool.h"
#include "render/mesh_data.h"

namespace zelvo {

// Rows 0-5 rock, 6-11 gold, 12-17 ice; the shape byte of a body or lobe indexes it.
inline constexpr std::size_t kAsteroidShapeCount = 18;
extern const std::array<AsteroidShapeParams, kAsteroidShapeCount> kAsteroidShapes;

// Whole displaced mesh of one shape, scaled so the farthest vertex lies at 1,
// with normals welded across coincident corners. Texture coordinates are the
// icosphere's own.
SphereMeshData make_asteroid_mesh(const AsteroidShapeParams& params, int subdivisions);

// Piece 1..3 gives one capped piece of the shape cut under `variant` (clamped to
// 3); any other piece gives the whole mesh with the cut flag cleared.
SphereMeshData make_asteroid_piece_mesh(const AsteroidShapeParams& params, int subdivisions,
                                        unsigned char piece, unsigned char variant);

// The same from the whole mesh of the shape (make_asteroid_mesh), so a caller
// that cuts every piece of a shape displaces its surface once.
SphereMeshData make_asteroid_piece_mesh_from_whole(const SphereMeshData& whole, unsigned char piece,
                                                   unsigned char variant);

namespace detail {

// Four ways to cut a rock into three pieces: the axis each piece sits around.
// Axes are close to, but not exactly, unit length and are used as stored.
inline constexpr std::size_t kAsteroidCutVariantCount = 4;
extern const std::array<std::array<glm::vec3, 3>, kAsteroidCutVariantCount> kAsteroidChunkAxisVariants;

float asteroid_hash(glm::vec3 p);
float asteroid_value_noise(glm::vec3 p);
glm::vec3 displaced_pos(const AsteroidShapeParams& params, glm::vec3 dir);

// Triangulates a simple polygon (either winding). Empty when it has fewer than
// three points or no ear can be found within 3·n² steps.
std::vector<std::array<std::int32_t, 3>> ear_clip_polygon(const std::vector<glm::vec2>& polygon);

}  // namespace detail
}  // namespace zelvo
