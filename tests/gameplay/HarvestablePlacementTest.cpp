// A placed harvestable: the slope normal packed for its records and the scale only a kinematic
// one may take.
#include "core/io/BitStream.h"
#include "gameplay/Harvestable.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace harvestable_placement_test {

namespace {

// Checks how a harvestable's slope or scale gets from its constructor into its database record and
// back. A slope is normalised, and x and y are kept as rounded 16-bit fractions of 32767, while a
// normal that is too short, not a number or without an upward z packs to 0, 0. Static harvestables
// write that pair and kinematic ones write their three scale floats, so a reader has to know which
// kind it is before it reads.
TEST(HarvestablePlacement, TheSlopeNormalPacksItsXAndYOnly) {
  struct Case {
    const char* szName;
    Vec3 normal;
    int16_t x, y;
  };
  const Case arrCases[] = {
      {"straight up", {0, 0, 1}, 0, 0},
      {"45 degrees towards +x, not normalised", {2, 0, 2}, 23170, 0},
      {"towards -y", {0, -0.6f, 0.8f}, 0, -19660},
      {"downwards", {0.3f, 0, -1}, 0, 0},
      {"level", {1, 0, 0}, 0, 0},
      {"too short", {0, 0, 1e-6f}, 0, 0},
      {"not a number", {NAN, 0, 1}, 0, 0},
  };
  for (const Case& c : arrCases) {
    const std::array<int16_t, 2> packed = Harvestable::packSlopeNormal(c.normal);
    EXPECT_EQ(packed[0], c.x) << c.szName;
    EXPECT_EQ(packed[1], c.y) << c.szName;
  }
  Harvestable tilted(7, 1, Uuid(), Vec3(1, 2, 3), Quat(1, 0, 0, 0), Vec3(Harvestable::kSubdivideRatio),
                     Vec3(1, 0, 1), false);
  // Only x and y are stored, so z is rebuilt from unit length: 23170 / 32767 gives about 0.7071
  // for x, which leaves about 0.7071 for z. The tolerance covers the 16-bit rounding.
  EXPECT_NEAR(tilted.getSlopeNormal().x, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(tilted.getSlopeNormal().z, std::sqrt(0.5f), 1e-4f);
  EXPECT_EQ(tilted.m_vInitialPosition, Vec3(1, 2, 3));
}

TEST(HarvestablePlacement, OnlyAKinematicOneTakesAScaleAndItsRecordCarriesIt) {
  LogCapture console(LogCapture::Asserts::Apart);
  Harvestable kinematic(7, 1, Uuid(), Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(2, 2, 2), Vec3(1, 0, 1), true);
  EXPECT_TRUE(console.asserts().empty());
  EXPECT_EQ(kinematic.getSlopeNormal(), Vec3(0, 0, 1)); // kinematics keep no slope
  BitStream kinematicRecord;
  kinematic.writeDatabaseData(kinematicRecord, false);

  Harvestable wrong(8, 1, Uuid(), Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(1, 1, 1), Vec3(0, 0, 1), false);
  // The assert is captured and does not stop the constructor, so the object can still write its
  // record below. The size check must end the test on failure because the next line indexes the
  // first entry.
  ASSERT_EQ(console.asserts().size(), 1u);
  EXPECT_NE(console.asserts()[0].find("m_bKinematic || vScale"), std::string::npos);
  BitStream staticRecord;
  wrong.writeDatabaseData(staticRecord, true);
  // World, uuid, position and rotation, then a scale of three floats or a slope of two shorts.
  EXPECT_EQ(staticRecord.GetNumberOfBitsUsed(), (2 + 16 + 12 + 16 + 4) * 8u);
  EXPECT_EQ(kinematicRecord.GetNumberOfBitsUsed(), (2 + 2 + 12 + 16 + 12) * 8u);
}

TEST(HarvestablePlacement, TheCreationRecordCarriesTheSlopeOfAStaticOneAndTheScaleOfAKinematicOne) {
  LogCapture console(LogCapture::Asserts::Apart); // no harvestable manager: no definition on reading
  struct Case {
    const char* szName;
    bool bKinematic, bToDatabase;
    Vec3 scale, slope;
    std::array<int16_t, 2> packed; // what the reader must hold
  };
  const Case arrCases[] = {
      // x and y differ, so a reader swapping them fails.
      {"static, saved",
       false,
       true,
       Vec3(Harvestable::kSubdivideRatio),
       Vec3(0.6f, -0.48f, 0.64f),
       {19660, -15728}},
      {"static, sent", false, false, Vec3(Harvestable::kSubdivideRatio), Vec3(0, 0.6f, 0.8f), {0, 19660}},
      {"static on level ground", false, true, Vec3(Harvestable::kSubdivideRatio), Vec3(0, 0, 1), {0, 0}},
      {"kinematic, sent", true, false, Vec3(2, 3, 4), Vec3(0.6f, 0, 0.8f), {0, 0}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const Harvestable placed(5, 2, Uuid(), Vec3(1, 2, 3), Quat(1, 0, 0, 0), c.scale, c.slope, c.bKinematic);
    EXPECT_EQ(placed.m_slopeNormal, c.packed);
    BitStream record;
    placed.writeDatabaseData(record, c.bToDatabase);
    // The record holds no kinematic flag, so the reader gets it here; with the wrong one it would
    // take the four slope bytes for twelve of scale, or the reverse.
    Harvestable read(5u, c.bKinematic);
    ASSERT_TRUE(read.readDatabaseData(record, c.bToDatabase));
    EXPECT_EQ(read.m_slopeNormal, c.packed);
    // A static record carries no scale, so the reader stays at 1 and does not get the
    // kSubdivideRatio it was placed with.
    EXPECT_EQ(read.m_vScale, c.bKinematic ? c.scale : Vec3(1.0f));
    EXPECT_EQ(read.m_vPosition, Vec3(1, 2, 3));
    // Nothing left over shows that writer and reader agree on the length in both the saved and the
    // sent form.
    EXPECT_EQ(record.GetNumberOfUnreadBits(), 0u);
  }
}

} // namespace

} // namespace harvestable_placement_test
