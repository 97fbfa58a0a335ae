/*
 * Keeps one settings object, built on first use, and reads it afresh at each lookup, so an edit
 * reaches the next shot.
 */
#include "sim/records.h"

namespace zelvo {

WeaponGravityConfig& weapon_gravity_config() {
  static WeaponGravityConfig cfg;
  return cfg;
}

float gravity_hold_for(WeaponType weapon) {
  const WeaponGravityConfig& cfg = weapon_gravity_config();
  switch (weapon) {
    case WeaponType::Orbital:
      return cfg.orbital;
    case WeaponType::Beam:
      return cfg.beam;
    case WeaponType::Shock:
      return cfg.shock;
  }
  return 0.0f;
}

}  // namespace zelvo
