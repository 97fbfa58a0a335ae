#pragma once
// Every asteroid field operation the simulation calls: spawning, motion, the
// hit pass, breakage and area kills, and the debris emitters.

#include <cstddef>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_breakage.h"
#include "asteroids/asteroid_chunks.h"
#include "asteroids/asteroid_pool.h"
#include "asteroids/debris.h"
#include "asteroids/hits.h"
#include "asteroids/motion.h"
#include "asteroids/spawning.h"
#include "sim/effects.h"
#include "sim/records.h"

