/*
 * Drives the editable ground and its clutter through EditedTile, which joins the surface, the
 * clutter, a picking world and a record of changes. A stroke alters heights, colours or material
 * weights at once and leaves the surface dirty; update() clears that mark, so the ray pick is made
 * after it. Clutter is written to a byte section and read back under another kind list, which
 * shows that the uuid and not the index names a kind. Each test sets up its own tile in cells of
 * 64 m a side.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "EditedTile.h"
#include "support/LogCapture.h"

namespace ground_surface_test {

using namespace plotsmith;

namespace {

const Uuid kKind3 = Uuid::fromString("30000000-0000-4000-8000-000000000003");
const Uuid kKind7 = Uuid::fromString("70000000-0000-4000-8000-000000000007");

// The position in this list is the kind number that clutter samples store. One digit is appended
// to eleven zeros to fill the uuid's last group of twelve, so the loop must stay below ten. Places
// 3 and 7 then get uuids that can be told apart in the section.
std::vector<Uuid> eightKinds() {
  std::vector<Uuid> vec;
  for (int i = 0; i < 8; ++i)
    vec.push_back(Uuid::fromString("00000000-0000-4000-8000-00000000000" + std::to_string(i)));
  vec[3] = kKind3;
  vec[7] = kKind7;
  return vec;
}

TEST(EditorGround, ASingleCellHasTheGridsOfOneCell) {
  EditedTile edited;
  edited.setUp(1, 1);
  const EditorTerrainSurface& s = edited.surface;
  // 64 m at 2 m a vertex is 32 quads and so 33 vertices; texels 1 m apart make 65. The 32 x 32
  // quads need 6 indices each, 6144 in all, and the 1089 vertices take 20 bytes each.
  EXPECT_EQ(s.getVerticesX(), 33);
  EXPECT_EQ(s.getTexelsY(), 65);
  EXPECT_EQ(s.getIndexCount(), 6144u);
  EXPECT_EQ(s.getVertexBufferBytes(), 21780u);
  EXPECT_TRUE(edited.changes.uChangeMask & EditChange::GroundSurface);
  std::vector<uint8_t> mip;
  // Level 3 keeps every eighth point, 32 / 8 + 1 = 5 vertices and 64 / 8 + 1 = 9 texels a side, at
  // 8 bytes each. The next call appends to the same buffer, so the sizes add up: level 0 brings
  // (33 x 33 + 65 x 65) x 8 = 42512 bytes more.
  s.writeMip(mip, 0, 0, 3);
  EXPECT_EQ(mip.size(), (5u * 5 + 9 * 9) * 8);
  s.writeMip(mip, 0, 0, 0);
  EXPECT_EQ(mip.size(), (5u * 5 + 9 * 9) * 8 + 42512);
  EXPECT_EQ(EditorTerrainSurface::shadeValue(0, 0), 126);
  EXPECT_EQ(EditorTerrainSurface::shadeValue(0, 7), 163);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      ASSERT_GE(EditorTerrainSurface::shadeValue(r, c), 36);
      ASSERT_LE(EditorTerrainSurface::shadeValue(r, c), 199);
    }
}

// The rebuild splits each quad along its flatter diagonal, turns the normals with the slope and
// puts a heightfield in the picking world that a ray from above meets at the ground's height.
TEST(EditorGround, RebuildSplitsQuadsTurnsNormalsAndPicksTheGround) {
  EditedTile edited;
  edited.setUp(1, 1);
  edited.surface.rebuild();
  const std::vector<uint32_t>& idx = edited.surface.getIndices();
  // Flat: the diagonal TR-BL (equal differences choose it).
  EXPECT_EQ(std::vector<uint32_t>(idx.begin(), idx.begin() + 6),
            (std::vector<uint32_t>{33, 1, 0, 33, 34, 1}));
  // The hill stands on vertex (10, 10) and falls off over 12 m, or six vertices. The two normals
  // read below are 4 m east and 4 m south of the top, well inside the slope.
  edited.surface.adjustHeight(10.0f, {20.0f, 20.0f, 12.0f, 1.0f, nullptr});
  edited.surface.update();
  EXPECT_FALSE(edited.surface.isDirty());
  EXPECT_GT(edited.surface.vertexAt(12, 10).fNormalX, 0.1f) << "the slope east of the hill faces east";
  EXPECT_LT(edited.surface.vertexAt(10, 8).fNormalY, -0.1f) << "the slope south of the hill faces south";
  Vec3 vHit;
  Vec4 vNormal;
  ASSERT_TRUE(
      edited.collision.pickRay(vHit, vNormal, Vec3(20.0f, 20.0f, 500.0f), Vec3(20.0f, 20.0f, -500.0f), {}));
  EXPECT_NEAR(vHit.z, edited.surface.getHeight(20.0f, 20.0f), 0.01f);
  EXPECT_GT(vHit.z, 5.0f);
}

// One brush with its own starting ground. The prepare step runs before the change count is read,
// so the count has to rise through the brush step itself.
struct BrushCase {
  const char* szName;
  std::function<void(EditorTerrainSurface&)> prepare;
  std::function<void(EditorTerrainSurface&)> brush;
  std::function<void(const EditorTerrainSurface&)> check;
};

// The brushes on a one-cell ground (vertices 2 m apart, texels 1 m apart).
TEST(EditorGround, Brushes) {
  // The lambdas hold this brush by reference, so it has to outlive the table. A null brush in a
  // stroke gives the linear falloff instead.
  const SolidBrush solid;
  const std::vector<BrushCase> vecCases = {
      {"raise leaves locked edges", [](EditorTerrainSurface&) {},
       [&](EditorTerrainSurface& s) {
         s.adjustHeight(4.0f, {0.0f, 0.0f, 10.0f, 1.0f, &solid});
       },
       [](const EditorTerrainSurface& s) {
         EXPECT_EQ(s.heightAt(0, 0), 0.0f);
         // Vertex (3, 0) is 6 m from the centre, inside the 10 m circle, so it is the edge lock
         // that keeps it at 0. Vertex (6, 1) lies at (12, 2), about 12.2 m away, and is out of
         // reach.
         EXPECT_EQ(s.heightAt(3, 0), 0.0f);
         EXPECT_EQ(s.heightAt(1, 1), 4.0f);
         EXPECT_EQ(s.vertexAt(1, 1).fHeight, 4.0f);
         EXPECT_EQ(s.heightAt(6, 1), 0.0f) << "outside the circle";
       }},
      {"raise with unlocked edges", [](EditorTerrainSurface& s) { s.m_bLockEdges = false; },
       [&](EditorTerrainSurface& s) {
         s.adjustHeight(4.0f, {0.0f, 0.0f, 10.0f, 0.5f, &solid});
       },
       [](const EditorTerrainSurface& s) { EXPECT_EQ(s.heightAt(0, 0), 2.0f); }},
      {"lower stops at -95", [](EditorTerrainSurface&) {},
       [&](EditorTerrainSurface& s) {
         s.adjustHeight(-1000.0f, {32.0f, 32.0f, 6.0f, 1.0f, &solid});
       },
       [](const EditorTerrainSurface& s) { EXPECT_EQ(s.heightAt(16, 16), -95.0f); }},
      {"linear falloff", [](EditorTerrainSurface&) {},
       [](EditorTerrainSurface& s) {
         s.adjustHeight(8.0f, {32.0f, 32.0f, 8.0f, 1.0f, nullptr});
       },
       [](const EditorTerrainSurface& s) {
         EXPECT_FLOAT_EQ(s.heightAt(16, 16), 8.0f);
         // Vertex 18 is at 36 m, 4 m from the centre of an 8 m stroke, so it gets half of 8.
         // Vertex 20 is right on the rim and gets nothing.
         EXPECT_FLOAT_EQ(s.heightAt(18, 16), 4.0f);
         EXPECT_FLOAT_EQ(s.heightAt(20, 16), 0.0f);
       }},
      {"colour paint reaches locked edges", [](EditorTerrainSurface&) {},
       [&](EditorTerrainSurface& s) {
         s.paintColor({1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 6.0f, 0.5f, &solid});
       },
       [](const EditorTerrainSurface& s) {
         EXPECT_FLOAT_EQ(s.colorAt(0, 0).g, 0.5f);
         EXPECT_FLOAT_EQ(s.colorAt(0, 0).r, 1.0f);
         EXPECT_EQ(s.colorWordAt(0, 0) & 0xFFu, 255u);
         // Half a stroke of red over white leaves green at 0.5, and 127.5 is cut to 127 in the
         // packed word. Red sits in the lowest byte and green in the next.
         EXPECT_EQ(s.colorWordAt(0, 0) >> 8 & 0xFFu, 127u);
         EXPECT_EQ(s.colorWordAt(5, 5), 0xFFFFFFFFu);
       }},
      {"material paint saturates",
       [](EditorTerrainSurface& s) {
         s.paintMaterial(6, false, {10.0f, 10.0f, 3.0f, 0.5f, nullptr});
       },
       [&](EditorTerrainSurface& s) {
         // The strokes add up: 0.5 + 3 x 0.3 = 1.4, which is held at full weight, 255, and does
         // not wrap round.
         for (int i = 0; i < 3; ++i)
           s.paintMaterial(6, false, {10.0f, 10.0f, 3.0f, 0.3f, &solid});
       },
       [](const EditorTerrainSurface& s) {
         // Material 6 is the third weight of the second texel, since the first texel holds
         // materials 0 to 3.
         EXPECT_EQ(s.texelB(10, 10).arrWeights[2], 255);
         EXPECT_EQ(s.texelA(10, 10).arrWeights[2], 0) << "material 2 is another";
       }},
      {"material erase stops at 0",
       [&](EditorTerrainSurface& s) {
         s.paintMaterial(1, false, {10.0f, 10.0f, 3.0f, 0.4f, &solid});
       },
       [&](EditorTerrainSurface& s) {
         s.paintMaterial(1, true, {10.0f, 10.0f, 3.0f, 0.3f, &solid});
         s.paintMaterial(1, true, {10.0f, 10.0f, 3.0f, 0.3f, &solid});
         // Material 9 is past the eight weights of the two texels. Its stroke must not land on a
         // lower material, which the zeros checked below show for 0 and 1.
         s.paintMaterial(9, false, {10.0f, 10.0f, 3.0f, 1.0f, &solid});
       },
       [](const EditorTerrainSurface& s) {
         EXPECT_EQ(s.texelA(10, 10).arrWeights[1], 0);
         EXPECT_EQ(s.texelA(10, 10).arrWeights[0], 0);
       }},
      {"smooth pulls a spike to its old neighbourhood",
       [&](EditorTerrainSurface& s) {
         // A radius of 0.5 m is less than the 2 m between vertices, so only vertex (16, 16) is
         // raised.
         s.adjustHeight(9.0f, {32.0f, 32.0f, 0.5f, 1.0f, &solid});
       },
       [&](EditorTerrainSurface& s) {
         // 2.5 m takes in the centre and its four direct neighbours at 2 m, but not the diagonal
         // ones at 2.83 m.
         s.smooth({32.0f, 32.0f, 2.5f, 1.0f, &solid});
       },
       [](const EditorTerrainSurface& s) {
         EXPECT_LT(s.heightAt(16, 16), 9.0f);
         EXPECT_GT(s.heightAt(16, 16), 0.0f);
         EXPECT_GT(s.heightAt(17, 16), 0.0f) << "blended from the spike as it was before the stroke";
         EXPECT_EQ(s.heightAt(16, 16), s.vertexAt(16, 16).fHeight);
       }},
      {"flatten takes the centre's height",
       [&](EditorTerrainSurface& s) {
         s.adjustHeight(6.0f, {32.0f, 32.0f, 20.0f, 1.0f, nullptr});
       },
       [&](EditorTerrainSurface& s) {
         s.flatten({32.0f, 32.0f, 8.0f, 1.0f, &solid});
       },
       [](const EditorTerrainSurface& s) {
         // Vertex 19 is 6 m out and stood at 6 x (1 - 6 / 20) = 4.2 before the stroke. The centre
         // drops below 6 as well, so the common level is lower than the old peak.
         EXPECT_NEAR(s.heightAt(19, 16), s.heightAt(16, 16), 0.3f);
         EXPECT_LT(s.heightAt(16, 16), 6.0f);
       }},
  };
  for (const BrushCase& c : vecCases) {
    SCOPED_TRACE(c.szName);
    EditedTile edited;
    edited.setUp(1, 1);
    c.prepare(edited.surface);
    const uint64_t uBefore = edited.surface.getChangeCount();
    c.brush(edited.surface);
    EXPECT_GT(edited.surface.getChangeCount(), uBefore);
    EXPECT_TRUE(edited.surface.isDirty());
    c.check(edited.surface);
  }
}

TEST(EditorGround, AStrokeOutsideTheTileChangesNothingButCounts) {
  EditedTile edited;
  edited.setUp(1, 1);
  edited.surface.update();
  // The set-up leaves its own marks in the record; clearing them means that the snapshot request
  // seen below comes from the stroke.
  edited.changes = {};
  const uint64_t uBefore = edited.surface.getChangeCount();
  edited.surface.adjustHeight(5.0f, {-500.0f, -500.0f, 10.0f, 1.0f, nullptr});
  EXPECT_EQ(edited.surface.getChangeCount(), uBefore + 1);
  EXPECT_TRUE(edited.surface.isDirty());
  EXPECT_TRUE(edited.changes.bUndoSnapshotRequested);
  for (int r = 0; r < 33; ++r)
    for (int c = 0; c < 33; ++c)
      ASSERT_EQ(edited.surface.heightAt(c, r), 0.0f);
}

// Clutter painted with two kinds is stored with their uuids and read back in a program whose list
// holds them at other indices.
TEST(EditorClutter, SectionsCarryTheKindsByUuid) {
  EditedTile edited(eightKinds());
  edited.setUp(1, 1);
  edited.clutter.paint({3, 7}, {32.0f, 32.0f, 20.0f, 1.0f, nullptr}, false);
  EXPECT_TRUE(edited.changes.uChangeMask & EditChange::Clutter);
  std::vector<uint8_t> section;
  edited.clutter.writeCell(section, 0, 0);
  // One byte counts the kinds, each kind takes an index byte and a 16-byte uuid, and 128 x 128
  // samples follow, one for each half metre. With two kinds the entries start at 1 and 18 and the
  // samples at 35.
  ASSERT_EQ(section.size(), 1u + 2 * 17 + 16384);
  EXPECT_EQ(section[0], 2);
  EXPECT_EQ(section[1], 3);
  EXPECT_EQ(Uuid::fromBytes(&section[2]), kKind3);
  EXPECT_EQ(section[18], 7);
  EXPECT_EQ(Uuid::fromBytes(&section[19]), kKind7);
  const size_t uThrees = size_t(std::count(section.begin() + 35, section.end(), 3));
  const size_t uSevens = size_t(std::count(section.begin() + 35, section.end(), 7));
  EXPECT_GT(uThrees, 100u);
  EXPECT_GT(uSevens, 100u);

  // The same two uuids at other places: on reading, sample 3 has to become 5 and sample 7 become
  // 2, while 255, the empty sample, stays as it is.
  std::vector<Uuid> other(6);
  other[5] = kKind3;
  other[2] = kKind7;
  EditedTile reading(other);
  reading.setUp(1, 1);
  ASSERT_TRUE(reading.clutter.readCell(section.data(), section.size(), 0, 0, 13));
  size_t uFives = 0, uTwos = 0;
  for (int j = 0; j < 128; ++j)
    for (int i = 0; i < 128; ++i) {
      const uint8_t u = reading.clutter.getSample(i, j);
      uFives += u == 5;
      uTwos += u == 2;
      ASSERT_TRUE(u == 5 || u == 2 || u == 255);
    }
  EXPECT_EQ(uFives, uThrees);
  EXPECT_EQ(uTwos, uSevens);

  // Unknown kinds become kind 0, with the report.
  EditedTile unknown(std::vector<Uuid>(1));
  unknown.setUp(1, 1);
  LogCapture log(LogCapture::Asserts::Apart);
  ASSERT_TRUE(unknown.clutter.readCell(section.data(), section.size(), 0, 0, 13));
  EXPECT_TRUE(log.asserted("Uuid dosen't exist in the clutter manager, defaulting to 0."));
  // Kind 0 is a painted sample, not an empty one, so the clutter is kept under the fallback kind.
  EXPECT_EQ(unknown.clutter.getSample(64, 64), 0);

  // A version 1 section is the samples alone, copied as they are.
  std::vector<uint8_t> old(16384, 9);
  // With no uuids to look up, 9 is kept even though this list has only six kinds.
  ASSERT_TRUE(reading.clutter.readCell(old.data(), old.size(), 0, 0, 1));
  EXPECT_EQ(reading.clutter.getSample(100, 3), 9);
}

TEST(EditorClutter, PaintingOddsEraseAndClamping) {
  EditedTile edited(eightKinds());
  edited.setUp(2, 1);
  edited.clutter.paint({4}, {20.0f, 20.0f, 6.0f, 0.0f, nullptr}, false);
  edited.clutter.paint({}, {20.0f, 20.0f, 6.0f, 1.0f, nullptr}, false);
  EXPECT_EQ(edited.clutter.getSample(40, 40), 255) << "strength 0 and no candidates paint nothing";
  const SolidBrush solid;
  // The centre is 3 m outside the tile, yet sample (0, 20), at (0.25, 10.25), is about 3.3 m from
  // it and within the 6 m radius.
  edited.clutter.paint({4}, {-3.0f, 10.0f, 6.0f, 1.0f, &solid}, false);
  EXPECT_EQ(edited.clutter.getSample(0, 20), 4) << "full weight paints every sample inside the tile";
  edited.clutter.paint({1}, {-3.0f, 10.0f, 6.0f, 1.0f, &solid}, true);
  EXPECT_EQ(edited.clutter.getSample(0, 20), 4) << "erasing touches only the candidates";
  edited.clutter.paint({4}, {-3.0f, 10.0f, 6.0f, 1.0f, &solid}, true);
  EXPECT_EQ(edited.clutter.getSample(0, 20), 255);
  // About half the samples under a half-strength stroke.
  edited.clutter.paint({2}, {96.0f, 32.0f, 20.0f, 0.5f, &solid}, false);
  int iPainted = 0, iInside = 0;
  for (int gy = 0; gy < 128; ++gy)
    for (int gx = 128; gx < 256; ++gx) {
      // Samples sit in the middle of their half-metre squares, so gx = 192 is at 96.25 m. The
      // columns from 128 on belong to the second cell, whose middle is the stroke's centre.
      const float fDx = 0.5f * float(gx) + 0.25f - 96.0f, fDy = 0.5f * float(gy) + 0.25f - 32.0f;
      if (fDx * fDx + fDy * fDy > 400.0f) continue;
      ++iInside;
      iPainted += edited.clutter.getSample(gx, gy) == 2;
    }
  // About 5000 samples lie in the circle, so chance moves the share by well under 0.01 and a
  // tolerance of 0.05 leaves ample room.
  EXPECT_NEAR(double(iPainted) / iInside, 0.5, 0.05);
  // A load hands every cell again: a 4 x 4 tile in one update, a 16 x 16 one in four.
  EditedTile big(eightKinds());
  big.setUp(16, 16);
  size_t uCalls = 0;
  // An empty batch means that no cell is waiting. The 256 cells come in four batches, and the
  // empty one that ends the loop is not counted.
  while (!big.clutter.update().empty())
    ++uCalls;
  EXPECT_EQ(uCalls, 4u);
}

} // namespace

} // namespace ground_surface_test
