/*
 * Deciphers one tile from its true entering state, so no plane ever counts as flipped: split, then
 * planes 0 to 7 in order, then join.
 */
#include "core/kernel/bitplane_tile.h"

namespace cod::bitplane {

uint8_t decipher_tile(const TileStages& stages, const uint8_t* in, uint8_t* out,
                      const uint8_t* keys, uint8_t state) {
  TilePlanes planes;
  stages.split(in, keys, planes);
  uint8_t after = 0;
  for (int k = 0; k < kPlanes; ++k) {
    after |= uint8_t(stages.plane(planes, k, false, (state >> k & 1) != 0) << k);
  }
  stages.join(planes, in, keys, 0, out);
  return after;
}

}  // namespace cod::bitplane
