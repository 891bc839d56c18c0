/*
 * Checks the starting values of terrain records, what a copied record still shares with its
 * source, and how colours turn into 32-bit words and back. The packing tests build on each other:
 * one pins which byte holds which channel, the next how a single float becomes a byte, and the
 * last unpacks a word and packs it again to show that nothing is lost.
 */
#include <bit>
#include <gtest/gtest.h>

#include "core/io/BitStream.h"
#include "support/CaseNames.h"
#include "terrain/TerrainRecords.h"

namespace terrain_records_test {

using namespace terrain;

namespace {

TEST(TerrainRecords, DefaultsOfEveryRecord) {
  const TerrainAsset asset;
  EXPECT_TRUE(asset.uuid.isNil());
  EXPECT_EQ(asset.scale, Vec3(0.25f, 0.25f, 0.25f));
  EXPECT_EQ(asset.slopeNormal, Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(asset.rot.w, 1.0f);
  EXPECT_EQ(asset.rot.x, 0.0f);

  const TerrainHarvestable harvestable;
  EXPECT_EQ(harvestable.color, 0xFFFFFFFFu);
  EXPECT_EQ(harvestable.scale, Vec3(0.25f, 0.25f, 0.25f));
  EXPECT_EQ(harvestable.params, nullptr);

  EXPECT_EQ(TerrainNode{}.scale, Vec3(1.0f, 1.0f, 1.0f));
  const TerrainDecal decal;
  EXPECT_EQ(decal.scale, Vec3(1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(decal.decalId.isNil());
  EXPECT_EQ(decal.color, 0u);
  EXPECT_EQ(decal.layer, 0);

  const TerrainCreation creation;
  EXPECT_EQ(creation.flags, 0u);
  EXPECT_EQ(creation.zoneIndex, 0);
  EXPECT_EQ(creation.sortingIndex, 0);
  EXPECT_EQ(TerrainPrefab{}.scale, Vec3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(CreationFlag::Permissions, 0xFFu);
}

TEST(TerrainRecords, CopiesShareTheParameterStream) {
  TerrainHarvestable a;
  a.params = std::make_shared<BitStream>();
  a.tags = {"tree"};
  // The copy gets its own tag list but only another pointer to the stream, so a write through
  // b.params would also reach a, while the extra tag stays in b.
  TerrainHarvestable b = a;
  EXPECT_EQ(b.params.get(), a.params.get());
  b.tags.push_back("big");
  EXPECT_EQ(a.tags.size(), 1u);
}

TEST(ColorPacking, RedHalfAlphaInBothOrders) {
  // RGBA puts red in the lowest byte and alpha in the highest, ABGR the reverse; 0.5 * 255 = 127.5
  // is cut to 127 = 0x7F.
  EXPECT_EQ(packColorRGBA(1.0f, 0.0f, 0.0f, 0.5f), 0x7F0000FFu);
  EXPECT_EQ(packColorABGR(1.0f, 0.0f, 0.0f, 0.5f), 0xFF00007Fu);
  EXPECT_EQ(packColorRGBA(0.0f, 1.0f, 0.0f, 0.0f), 0x0000FF00u);
  EXPECT_EQ(packColorABGR(0.0f, 0.0f, 1.0f, 0.0f), 0x0000FF00u);
}

struct ChannelCase {
  float fValue;
  uint8_t uExpected;
};

class ChannelPacking : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelPacking, TruncatesAndKeepsTheLowByteWithoutClamping) {
  EXPECT_EQ(packColorChannel(GetParam().fValue), GetParam().uExpected);
}

// 1.5 gives 382 = 0x17E, whose low byte is 0x7E; the last case is a NaN, which must give 0.
INSTANTIATE_TEST_SUITE_P(Values, ChannelPacking,
                         testing::Values(ChannelCase{0.0f, 0}, ChannelCase{1.0f, 255}, ChannelCase{0.5f, 127},
                                         ChannelCase{0.999f, 254}, ChannelCase{1.5f, 0x7E}, // 382
                                         ChannelCase{-1.0f, 0x01},                          // -255 wraps
                                         ChannelCase{std::bit_cast<float>(0x7FC00000u), 0}),
                         namedBy([](const ChannelCase& c) { return "Value " + numberName(c.fValue); }));

TEST(ColorPacking, UnpackMultipliesByTheNearestFloatToAFifth) {
  const Color c = unpackColorRGBA(0x7F0000FFu);
  // The bit pattern is the float nearest 1/255; spelling it out keeps the comparison exact.
  EXPECT_EQ(c.r, 255.0f * std::bit_cast<float>(0x3B808081u));
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.a, 127.0f * std::bit_cast<float>(0x3B808081u));
  const Color d = unpackColorABGR(0xFF00007Fu);
  EXPECT_EQ(d.r, c.r);
  EXPECT_EQ(d.a, c.a);
  // Packing truncates, so this holds only while 127 times that factor times 255 does not drop
  // below 127.
  EXPECT_EQ(packColorRGBA(c.r, c.g, c.b, c.a), 0x7F0000FFu);
}

} // namespace

} // namespace terrain_records_test
