// An item's icon: a box of its extent in its own colour, the top face lit, the fronts darker, the
// ground clear.
#include "Boltvale/items/ItemIcons.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace item_icons_test {

namespace {

std::array<int, 4> texel(const std::vector<uint8_t>& vec, uint32_t x, uint32_t y) {
  const uint8_t* p = &vec[(size_t(y) * ItemIcons::kSize + x) * 4];
  return {p[2], p[1], p[0], p[3]}; // stored blue, green, red, alpha
}

TEST(ItemIcons, ABoxShowsItsColourOnTopDarkerFrontsAndAClearGround) {
  struct Case {
    const char* szName;
    uint32_t uColor; // red in the low byte
    int32_t iX, iY, iZ;
  };
  const std::vector<Case> vecCases = {
      {"a red cube", 0xFF2525D0u, 1, 1, 1},
      {"a yellow flat part", 0xFF13DBE2u, 3, 3, 1},
      {"a tall grey part", 0xFF7F7F7Fu, 1, 1, 4},
      {"an extent past the limits is clamped", 0xFF00FF00u, 1000, 0, -3},
  };
  for (const Case& c : vecCases) {
    const std::vector<uint8_t> vec = ItemIcons::drawBox(c.uColor, c.iX, c.iY, c.iZ);
    ASSERT_EQ(vec.size(), size_t(ItemIcons::kSize) * ItemIcons::kSize * 4) << c.szName;
    const int r = int(c.uColor & 0xFF), g = int((c.uColor >> 8) & 0xFF), b = int((c.uColor >> 16) & 0xFF);
    // The top face holds the colour itself; each front is a darker shade; the corners stay clear.
    size_t uTop = 0, uDarker = 0, uClear = 0, uOther = 0;
    for (uint32_t y = 0; y < ItemIcons::kSize; ++y)
      for (uint32_t x = 0; x < ItemIcons::kSize; ++x) {
        const std::array<int, 4> t = texel(vec, x, y);
        if (t[3] == 0)
          ++uClear;
        else if (t[0] == r && t[1] == g && t[2] == b)
          ++uTop;
        else if (t[0] <= r && t[1] <= g && t[2] <= b)
          ++uDarker;
        else
          ++uOther;
      }
    EXPECT_GT(uTop, 40u) << c.szName;
    EXPECT_GT(uDarker, 40u) << c.szName;
    EXPECT_GT(uClear, 200u) << c.szName;
    EXPECT_EQ(uOther, 0u) << c.szName;
    EXPECT_EQ(texel(vec, 0, 0)[3], 0) << c.szName;
    EXPECT_EQ(texel(vec, ItemIcons::kSize - 1, ItemIcons::kSize - 1)[3], 0) << c.szName;
  }
  // The box fills the picture but for its margin: the middle column runs from near the top to
  // near the bottom.
  const std::vector<uint8_t> cube = ItemIcons::drawBox(0xFFFFFFFFu, 1, 1, 1);
  EXPECT_EQ(texel(cube, ItemIcons::kSize / 2, 6)[3], 255);
  EXPECT_EQ(texel(cube, ItemIcons::kSize / 2, ItemIcons::kSize - 6)[3], 255);
  EXPECT_EQ(texel(cube, ItemIcons::kSize / 2, 1)[3], 0);
}

} // namespace

} // namespace item_icons_test
