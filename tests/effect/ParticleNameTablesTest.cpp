// The name tables of particle system files: each table's size and numbers, the files' own spellings,
// exact matching and the number a name that is not in a table gives.
#include "effect/ParticleNameTables.h"

#include <gtest/gtest.h>

#include <string>

namespace particle_name_tables_test {

namespace {

// Each row names a table, its full size and one entry. A table with several rows has its size
// checked again each time, so adding or removing a name means changing the size in all of its
// rows.
TEST(ParticleNameTables, EachTableHoldsItsNamesWithTheirNumbers) {
  namespace P = ParticleNames;
  struct Case {
    const P::Table* pTable;
    size_t uSize;
    const char* szName;
    int32_t iNumber;
  } arrCases[] = {
      {&P::kEmitterShape, 8, "cylinder", 7},
      {&P::kEmitterShape, 8, "hemisphere", 6},
      {&P::kSubEmitTrigger, 2, "birth", 1},
      {&P::kBlendMode, 6, "addative", 0},
      {&P::kBlendMode, 6, "blend_add", 5},
      {&P::kBillboardType, 3, "axial_self", 1},
      {&P::kMeshType, 3, "camera_faceing", 2},
      {&P::kQuality, 3, "high", 2},
      {&P::kParticleKind, 3, "debris", 2},
      {&P::kCollision, 3, "bounce", 2},
      {&P::kEmissionMode, 3, "loop", 2},
      {&P::kBillboardOrigin, 9, "right_center", 8},
      {&P::kBillboardOrigin, 9, "bottom_left", 2},
      {&P::kScaleAxis, 4, "uniform-scale", 3},
      {&P::kAxis, 4, "z", 2},
      {&P::kStartColor, 2, "random", 1},
      {&P::kDirectionType, 3, "constant", 2},
      {&P::kTextureAnimMode, 3, "random_still_frame", 2},
      {&P::kTextureAnimLayout, 3, "column", 2},
  };
  for (const Case& c : arrCases) {
    EXPECT_EQ(c.pTable->size(), c.uSize) << c.szName;
    // No row expects -1, so a name dropped from its table comes back as -1 and fails instead of
    // passing by chance.
    EXPECT_EQ(P::lookup(*c.pTable, c.szName, -1), c.iNumber) << c.szName;
  }
}

TEST(ParticleNameTables, NamesMatchExactlyAndAMissGivesTheReadersNumber) {
  namespace P = ParticleNames;
  // Only the capital A differs from "addative", which has number 0. A lookup that ignored case
  // would return 0 here instead of the fallback 1.
  EXPECT_EQ(P::lookup(P::kBlendMode, "Addative", 1), 1) << "a blend name not in the table is alpha blend";
  EXPECT_EQ(P::lookup(P::kBlendMode, "additive", 1), 1);
  EXPECT_EQ(P::lookup(P::kScaleAxis, "uniform", 3), 3) << "the scale axis has no plain \"uniform\"";
  // "uniform-scale" is number 3 in kScaleAxis but is not an axis name, so the caller's -7 comes
  // back unchanged, negative or not.
  EXPECT_EQ(P::lookup(P::kAxis, "uniform-scale", -7), -7);
  EXPECT_EQ(P::lookup(P::kQuality, "", 1), 1);
}

} // namespace

} // namespace particle_name_tables_test
