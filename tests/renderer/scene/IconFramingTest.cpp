// The framing of tile and world pictures: the eight occluders cover exactly the eight neighbours
// of the pictured square (together with it a 3 x 3 block, no two overlapping), the whole square
// lies inside the picture while most of its neighbours' ground lies outside, the picture's size
// and target follow the small flag, and the orthographic depth runs from 1 at the near plane to 0
// at the far one.
#include "renderer/IconGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace icon_framing_test {

namespace {

// A world point to normalised device coordinates (orthographic: no divide is needed, but w is 1).
Vec3 toDevice(const IconGenerator::Framing& framing, const Vec3& point) {
  const Vec4 clip = framing.projection * framing.view * Vec4(point, 1.0f);
  return Vec3(clip) / clip.w;
}

struct Rect {
  float x0, y0, x1, y1;
};

float overlap(const Rect& a, const Rect& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0),
              h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

TEST(IconFramingTest, OccludersCoverTheNeighboursAndTheSquareFillsThePicture) {
  struct Row {
    const char* szName;
    bool bWorld;
    uint32_t a, b;
    bool bSmall;
    float fWidth, fHeight;
    Rect area;   // the pictured square on the ground
    float fSide; // occluder scale x (y follows the area)
    float fZ;    // occluder height
  };
  const Row rows[] = {
      {"tile 1 x 1 small", false, 1, 1, true, 220.0f, 150.0f, {0, 0, 64, 64}, 64.0f, 0.0f},
      {"tile 1 x 1", false, 1, 1, false, 1920.0f, 1080.0f, {0, 0, 64, 64}, 64.0f, 0.0f},
      {"tile 2 x 1 frames by its longer side",
       false,
       2,
       1,
       false,
       1920.0f,
       1080.0f,
       {0, 0, 128, 64},
       128.0f,
       0.0f},
      {"tile 3 x 3 small", false, 3, 3, true, 220.0f, 150.0f, {0, 0, 192, 192}, 192.0f, 0.0f},
      {"world 4 x 2 small", true, 4, 2, true, 310.0f, 310.0f, {-128, -128, 128, 128}, 256.0f, 1.0f},
      {"world 2 x 2", true, 2, 2, false, 1920.0f, 1080.0f, {-64, -64, 64, 64}, 128.0f, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const IconGenerator::Framing framing = row.bWorld ? IconGenerator::worldFraming(row.a, row.b, row.bSmall)
                                                      : IconGenerator::tileFraming(row.a, row.b, row.bSmall);
    EXPECT_EQ(framing.fWidth, row.fWidth);
    EXPECT_EQ(framing.fHeight, row.fHeight);
    const float fW = row.area.x1 - row.area.x0, fH = row.area.y1 - row.area.y0;
    EXPECT_EQ(framing.vOccluderScale, Vec3(row.fSide, fH, 1.0f));

    // The square and its eight occluders tile the 3 x 3 block around it, none overlapping another.
    std::array<Rect, 9> arrRects{};
    arrRects[8] = row.area;
    for (size_t i = 0; i < 8; ++i) {
      const Vec3& p = framing.arrOccluders[i];
      EXPECT_EQ(p.z, row.fZ) << i;
      arrRects[i] = {p.x, p.y, p.x + framing.vOccluderScale.x, p.y + framing.vOccluderScale.y};
    }
    float fArea = 0.0f;
    for (size_t i = 0; i < 9; ++i) {
      fArea += (arrRects[i].x1 - arrRects[i].x0) * (arrRects[i].y1 - arrRects[i].y0);
      EXPECT_GE(arrRects[i].x0, row.area.x0 - fW) << i;
      EXPECT_LE(arrRects[i].x1, row.area.x1 + fW) << i;
      EXPECT_GE(arrRects[i].y0, row.area.y0 - fH) << i;
      EXPECT_LE(arrRects[i].y1, row.area.y1 + fH) << i;
      for (size_t j = i + 1; j < 9; ++j)
        EXPECT_EQ(overlap(arrRects[i], arrRects[j]), 0.0f) << i << " and " << j;
    }
    EXPECT_FLOAT_EQ(fArea, 9.0f * fW * fH);

    // Every corner of the square is in the picture and in front of the far plane.
    for (const Vec3& corner : {Vec3(row.area.x0, row.area.y0, 0), Vec3(row.area.x1, row.area.y0, 0),
                               Vec3(row.area.x0, row.area.y1, 0), Vec3(row.area.x1, row.area.y1, 0)}) {
      const Vec3 d = toDevice(framing, corner);
      EXPECT_LE(std::abs(d.x), 1.0f) << corner.x << ", " << corner.y;
      EXPECT_LE(std::abs(d.y), 1.0f) << corner.x << ", " << corner.y;
      EXPECT_GT(d.z, 0.0f);
      EXPECT_LT(d.z, 1.0f);
    }
    // The far corners of the block lie outside it: only the square and its edge of neighbours show.
    for (const Vec3& corner :
         {Vec3(row.area.x0 - fW, row.area.y0 - fH, 0), Vec3(row.area.x1 + fW, row.area.y1 + fH, 0),
          Vec3(row.area.x1 + fW, row.area.y0 - fH, 0), Vec3(row.area.x0 - fW, row.area.y1 + fH, 0)}) {
      const Vec3 d = toDevice(framing, corner);
      EXPECT_GT(std::max(std::abs(d.x), std::abs(d.y)), 1.0f) << corner.x << ", " << corner.y;
    }
    // Looking down: the square's middle is nearer the camera than a point below the ground there.
    const Vec3 vMiddle((row.area.x0 + row.area.x1) / 2, (row.area.y0 + row.area.y1) / 2, 0.0f);
    EXPECT_GT(toDevice(framing, vMiddle).z, toDevice(framing, vMiddle - Vec3(0, 0, 10)).z);
  }
}

TEST(IconFramingTest, DepthIsOneAtTheNearPlaneAndZeroAtTheFarPlane) {
  for (const IconGenerator::Framing& framing :
       {IconGenerator::tileFraming(1, 1, true), IconGenerator::worldFraming(3, 3, false)}) {
    const auto depthAt = [&](float fViewZ) {
      const Vec4 clip = framing.projection * Vec4(0.0f, 0.0f, fViewZ, 1.0f);
      return clip.z / clip.w;
    };
    EXPECT_NEAR(depthAt(-IconGenerator::kNear), 1.0f, 1e-5f);
    EXPECT_NEAR(depthAt(-framing.fFar), 0.0f, 1e-5f);
    EXPECT_GT(framing.fFar, 100.0f);
  }
}

TEST(IconFramingTest, TilesAndWorldsClearToTheirOwnColoursAndKeepTheirQueues) {
  const IconGenerator::Framing tile = IconGenerator::tileFraming(1, 1, false);
  const IconGenerator::Framing world = IconGenerator::worldFraming(1, 1, false);
  EXPECT_EQ(tile.uRenderFlags, 0xffffffbffdffff63ull);
  EXPECT_EQ(world.uRenderFlags, 0xffffff8001ffff63ull);
  // Both keep the depth pre-pass queue the occluders draw in.
  EXPECT_NE(tile.uRenderFlags & 32u, 0u);
  EXPECT_NE(world.uRenderFlags & 32u, 0u);
  EXPECT_EQ(tile.clearColour[3], 1.0f);
  // A world picture is transparent around the world.
  EXPECT_EQ(world.clearColour[3], 0.0f);
}

} // namespace

} // namespace icon_framing_test
