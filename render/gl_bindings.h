#pragma once
// Every fixed GL binding point and texture/image unit of the renderer, in one
// place. The core binds the shared buffers and scene textures once at start-up
// and never again; a pass relies on them without binding anything itself.
// Shaders write the same numbers in their layout qualifiers (shaders/common/).
//
// GL-free on purpose: GL-free helpers and headless tests name the units too.

#include <cstdint>

namespace zelvo::binding {

// ---- uniform buffers --------------------------------------------------------
inline constexpr std::uint32_t kFrameUniforms = 0;  // FrameUniforms, 448 bytes, std140

// ---- shader-storage buffers ---------------------------------------------------
// 0-3 are not fixed: the GPU assembly steps (asteroids, particles) bind their
// own buffers there right before each dispatch and leave them bound.
inline constexpr std::uint32_t kAssemblyFirst = 0;
inline constexpr std::uint32_t kAssemblyLast = 3;
inline constexpr std::uint32_t kLights = 4;             // 32-byte light records
inline constexpr std::uint32_t kClusters = 5;           // 8-byte record per cluster
inline constexpr std::uint32_t kClusterLightLists = 6;  // 256 u32 light indices per cluster
inline constexpr std::uint32_t kLightSpheres = 8;       // vec4 view-space centre + radius
inline constexpr std::uint32_t kClusterStats = 9;       // ClusterStats, 16 bytes

// ---- texture units: scene textures, bound once by the core ------------------
inline constexpr std::uint32_t kUnitAlbedo = 0;          // planet albedo cubemap
inline constexpr std::uint32_t kUnitClouds = 1;          // cloud cover cubemap
inline constexpr std::uint32_t kUnitSpecMask = 2;        // open-water mask cubemap
inline constexpr std::uint32_t kUnitNormal = 3;          // planet normal cubemap
inline constexpr std::uint32_t kUnitNightLights = 4;     // night albedo cubemap
inline constexpr std::uint32_t kUnitSkyCube = 5;         // baked sky cubemap (sky pass)
inline constexpr std::uint32_t kUnitTextAtlas = 6;       // rebound by the text renderer per draw
inline constexpr std::uint32_t kUnitVegetation = 9;      // vegetation cubemap
inline constexpr std::uint32_t kUnitWaterMaterial = 10;  // water material cubemap
inline constexpr std::uint32_t kUnitRock0 = 11;          // asteroid rock textures 0..2
inline constexpr std::uint32_t kUnitRock1 = 12;
inline constexpr std::uint32_t kUnitRock2 = 13;
inline constexpr std::uint32_t kUnitShadowMap = 24;  // sun shadow map with depth comparison

// ---- texture units: post-processing, bound by each step as it runs ----------
inline constexpr std::uint32_t kUnitPostSource = 14;      // the step's source image
inline constexpr std::uint32_t kUnitPostBloom = 15;       // bloom level 0
inline constexpr std::uint32_t kUnitPostDepth = 16;       // resolved depth read as depth
inline constexpr std::uint32_t kUnitPostAoWorking = 17;   // ao_working / denoise input
inline constexpr std::uint32_t kUnitPostAoFinal = 18;     // ao_final
inline constexpr std::uint32_t kUnitPostDepthMips = 19;   // gtao depth mips
inline constexpr std::uint32_t kUnitPostAoEdges = 20;     // ao_edges
inline constexpr std::uint32_t kUnitPostStencil = 21;     // resolved depth read as stencil
inline constexpr std::uint32_t kUnitPostShimmerCopy = 22; // shimmer copy
inline constexpr std::uint32_t kUnitPostSceneBlur = 23;   // scene blur level 0
inline constexpr std::uint32_t kUnitPostShadowRaw = 25;   // shadow map through a point sampler

// ---- image units --------------------------------------------------------------
// 0-4: ambient occlusion compute passes (depth mips, working AO, edges).
inline constexpr std::uint32_t kImageAoFirst = 0;
inline constexpr std::uint32_t kImageAoLast = 4;

}  // namespace zelvo::binding
