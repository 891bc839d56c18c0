#pragma once
// A rectangle of the target, in pixels (left, top, right, bottom), that a draw is clipped to while
// it is enabled.
#include <cstdint>

namespace rend {

struct ScissorRecord {
  bool bEnabled = false;
  int32_t iLeft = 0, iTop = 0, iRight = 0, iBottom = 0;
};

} // namespace rend
