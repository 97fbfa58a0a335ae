#pragma once
// GL-free builders of the game's procedural shapes besides the icosphere: the
// latitude/longitude sphere, the enemy body solids and the CPU side of the
// corner cube and the ship. Results are part of the renderer's contract
// (vertex order, winding, texture coordinates), so they are exact.

#include "render/mesh_data.h"

namespace zelvo {

// Unit sphere of (stacks + 1) x (slices + 1) shared vertices, ring 0 at the
// north pole (+Y), the seam column repeated with u = 1. Its triangles wind
// clockwise seen from outside.
SphereMeshData make_uv_sphere(int stacks, int slices);

// Flat-shaded regular octahedron, counter-clockwise seen from outside.
SphereMeshData make_octahedron(float radius);

// Flat-shaded dodecahedron, the dual of the icosahedron, each pentagon fanned
// into three triangles. Pentagon windings differ (those of icosahedron
// vertices 0, 3, 9 and 11 are counter-clockwise seen from outside, the rest
// clockwise): draw it with culling off.
SphereMeshData make_dodecahedron(float radius);

namespace detail {

// The player ship: 10 triangles x 3 corners x (x, y, z), counter-clockwise
// seen from outside the hull. The ship pass uploads their centroids too.
inline constexpr float kShipTris[90] = {
    0.0f,  0.08f,  -1.4f, 0.0f,  0.18f,  0.0f,  1.1f,  0.0f,   0.7f,   // 0
    0.0f,  0.18f,  0.0f,  0.0f,  0.12f,  0.4f,  1.1f,  0.0f,   0.7f,   // 1
    0.0f,  0.08f,  -1.4f, -1.1f, 0.0f,   0.7f,  0.0f,  0.18f,  0.0f,   // 2
    0.0f,  0.18f,  0.0f,  -1.1f, 0.0f,   0.7f,  0.0f,  0.12f,  0.4f,   // 3
    0.0f,  -0.04f, -1.4f, 1.1f,  0.0f,   0.7f,  0.0f,  -0.04f, 0.4f,   // 4
    0.0f,  -0.04f, -1.4f, 0.0f,  -0.04f, 0.4f,  -1.1f, 0.0f,   0.7f,   // 5
    0.0f,  0.08f,  -1.4f, 1.1f,  0.0f,   0.7f,  0.0f,  -0.04f, -1.4f,  // 6
    1.1f,  0.0f,   0.7f,  0.0f,  0.12f,  0.4f,  0.0f,  -0.04f, 0.4f,   // 7
    0.0f,  0.12f,  0.4f,  -1.1f, 0.0f,   0.7f,  0.0f,  -0.04f, 0.4f,   // 8
    -1.1f, 0.0f,   0.7f,  0.0f,  0.08f,  -1.4f, 0.0f,  -0.04f, -1.4f,  // 9
};

// A cube of half-edge `size` stood on its corner (the (1, 1, 1) diagonal
// along +Z): 24 vertices, 36 indices, counter-clockwise outward.
SphereMeshData make_corner_cube_data(float size);

// The ship hull from kShipTris: 30 vertices, 30 indices.
SphereMeshData make_ship_data();

}  // namespace detail

}  // namespace zelvo
