#pragma once
// CPU-side mesh records shared by the renderer and the asteroid field. GL-free:
// the asteroid mesh builders and the shield cells use them without a context.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zelvo {

// One mesh vertex as the vertex buffers upload it: 32 bytes, no padding.
struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec2 uv{0.0f};
};
static_assert(sizeof(Vertex) == 32, "Vertex is uploaded byte for byte");
static_assert(offsetof(Vertex, position) == 0);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, uv) == 24);

// A mesh under construction: a triangle list, three indices per triangle.
struct SphereMeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Subdivided regular icosahedron, flat-shaded and unshared: every triangle has
// three vertices of its own and indices run 0, 1, 2, ... Triangle k is face k
// of the final face list, wound counter-clockwise seen from outside, with
// corner texture coordinates (1, 0), (0, 1), (0, 0). The shield cells number
// their cells by this triangle order, so the order is a contract.
// A subdivision count below 1 gives the plain icosahedron.
SphereMeshData make_icosphere(float radius, int subdivisions);

namespace detail {
// The unit icosahedron both the icosphere and the dodecahedron start from.
inline constexpr float kIcoA = 0.5257311f;
inline constexpr float kIcoB = 0.8506508f;
inline constexpr glm::vec3 kIcosahedronVertices[12] = {
    {-kIcoA, kIcoB, 0.0f}, {kIcoA, kIcoB, 0.0f},  {-kIcoA, -kIcoB, 0.0f}, {kIcoA, -kIcoB, 0.0f},
    {0.0f, -kIcoA, kIcoB}, {0.0f, kIcoA, kIcoB},  {0.0f, -kIcoA, -kIcoB}, {0.0f, kIcoA, -kIcoB},
    {kIcoB, 0.0f, -kIcoA}, {kIcoB, 0.0f, kIcoA},  {-kIcoB, 0.0f, -kIcoA}, {-kIcoB, 0.0f, kIcoA},
};
inline constexpr std::uint32_t kIcosahedronFaces[20][3] = {
    {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
    {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
    {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1},
};
}  // namespace detail

}  // namespace zelvo
