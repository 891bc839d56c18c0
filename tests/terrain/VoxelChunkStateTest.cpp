// The voxel chunk state record: round trip, bad records refused, and states only from the host.
#include <cstring>
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "terrain/VoxelChunkState.h"
#include "terrain/VoxelTerrainWorld.h"

namespace voxel_chunk_state_test {

using namespace terrain;

namespace {

// Fills the low six bits from i * 7 and the top two from the number of the 17 x 17 layer, so both
// parts of the byte vary. For i = 300, 2100 % 64 is 52 and 300 / 289 is 1, which gives 52 | 64 =
// 116.
std::vector<uint8_t> pattern() {
  std::vector<uint8_t> v(kVoxelChunkBytes);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = uint8_t((i * 7) % 64 | ((i / 289) % 4) << 6);
  return v;
}

TEST(VoxelChunkState, RoundTripsAChunk) {
  const std::vector<uint8_t> vecVoxels = pattern();
  std::vector<uint8_t> vecRecord;
  ASSERT_TRUE(writeVoxelChunkState(vecVoxels.data(), vecRecord));
  std::vector<uint8_t> vecOut(kVoxelChunkBytes, 0);
  ASSERT_TRUE(readVoxelChunkState(vecRecord.data(), vecRecord.size(), vecOut.data()));
  EXPECT_EQ(vecOut, vecVoxels);
}

TEST(VoxelChunkState, BadRecordsAreRefusedAndLeaveTheChunk) {
  LogCapture log(LogCapture::Asserts::Apart);
  std::vector<uint8_t> vecRecord;
  ASSERT_TRUE(writeVoxelChunkState(pattern().data(), vecRecord));
  struct Case {
    const char* szName;
    std::vector<uint8_t> vecBytes;
  };
  std::vector<Case> cases;
  // A record opens with a four-byte block size, high byte first, so three bytes end inside it.
  cases.push_back({"cut", {vecRecord.begin(), vecRecord.begin() + 3}});
  cases.push_back({"short block", {vecRecord.begin(), vecRecord.end() - 1}});
  std::vector<uint8_t> vecHuge = vecRecord;
  vecHuge[0] = 0x7F;
  cases.push_back({"huge size", vecHuge});
  std::vector<uint8_t> vecNegative = vecRecord;
  // With the top bit set the signed size is negative, while the 0x7F above keeps it positive but
  // far beyond the bytes present.
  vecNegative[0] = 0xFF;
  cases.push_back({"negative size", vecNegative});
  std::vector<uint8_t> vecCorrupt = vecRecord;
  // Starting at 4 keeps the size valid, so only the contents of the block can cause the refusal.
  for (size_t i = 4; i < vecCorrupt.size(); ++i)
    vecCorrupt[i] = 0xFF;
  cases.push_back({"corrupt block", vecCorrupt});
  for (const Case& c : cases) {
    // The output is filled with 9 beforehand, so a reader that wrote part of a chunk before
    // refusing it would be noticed.
    std::vector<uint8_t> vecOut(kVoxelChunkBytes, 9);
    EXPECT_FALSE(readVoxelChunkState(c.vecBytes.data(), c.vecBytes.size(), vecOut.data())) << c.szName;
    EXPECT_EQ(vecOut, std::vector<uint8_t>(kVoxelChunkBytes, 9)) << c.szName;
  }
  EXPECT_EQ(log.errorCount(), cases.size());
}

TEST(VoxelChunkState, OnlyTheHostsStatesChangeTheTerrain) {
  LogCapture log(LogCapture::Asserts::Apart);
  VoxelTerrainWorldDesc desc;
  desc.vMax = Vec3f(256.0f);
  VoxelTerrainWorld world(desc);
  const uint32_t uIndex = world.addChunk(true, false, Vec3i(1, 1, 1), nullptr);
  std::vector<uint8_t> vecRecord;
  ASSERT_TRUE(writeVoxelChunkState(pattern().data(), vecRecord));
  EXPECT_FALSE(world.applyChunkState(uIndex, vecRecord.data(), vecRecord.size(), false, true));
  // Byte 5 of the pattern is 35, so 0 here means that the refused state was not copied in.
  EXPECT_EQ(world.getChunkData(uIndex)[5], 0);
  EXPECT_TRUE(log.contains("from a client"));
  EXPECT_TRUE(world.applyChunkState(uIndex, vecRecord.data(), vecRecord.size(), true, true));
  EXPECT_EQ(std::memcmp(world.getChunkData(uIndex), pattern().data(), kVoxelChunkBytes), 0);
  EXPECT_NE(world.getFlags(uIndex) & VoxelTerrainChunkFlags::NetDirty, 0);
  // A state written after the unload hand-over carries the handed-over voxels.
  VoxelTerrainWorld::ChunkBuffer pHandedOver;
  // The sink receives ownership of the buffer and must move it out to keep the voxels; it has to
  // be set before the unload that triggers it.
  world.m_unloadSink = [&](uint32_t u, VoxelTerrainWorld::ChunkBuffer p) {
    if (u == uIndex) pHandedOver = std::move(p);
  };
  world.unloadCell(VoxelTerrainWorld::cellOfChunk(Vec3i(1, 1, 1)));
  world.update();
  ASSERT_TRUE(pHandedOver);
  std::vector<uint8_t> vecAfter;
  ASSERT_TRUE(writeVoxelChunkState(pHandedOver.get(), vecAfter));
  EXPECT_EQ(vecAfter, vecRecord);
}

} // namespace

} // namespace voxel_chunk_state_test
