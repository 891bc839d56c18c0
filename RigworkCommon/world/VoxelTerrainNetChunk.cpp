#include "world/VoxelTerrainNetChunk.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "network/NetObjUtil.h"
#include "terrain/VoxelChunkState.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// The most an LZ4 block of one chunk can take (LZ4's bound for 4913 bytes).
constexpr uint32_t kMaxCompressedBytes =
    uint32_t(terrain::kVoxelChunkBytes + terrain::kVoxelChunkBytes / 255 + 16);
// Chunk coordinates a voxel world can hold (it keeps them as 16-bit values).
constexpr int32_t kMaxCoordinate = 0x7FFF;

const uint8_t* zeroVoxels() {
  static const std::array<uint8_t, terrain::kVoxelChunkBytes> s_arr{};
  return s_arr.data();
}

void writeRecord(BitStream& stream, const uint8_t* pVoxels) {
  std::vector<uint8_t> vecRecord;
  if (!terrain::writeVoxelChunkState(pVoxels, vecRecord)) return;
  stream.WriteBytes(vecRecord.data(), uint32_t(vecRecord.size()));
}

} // namespace

VoxelTerrainNetChunk::VoxelTerrainNetChunk(uint32_t uId, uint16_t uWorldId, const terrain::Vec3i& coordinates)
    : NetObj(uId), m_coordinates(coordinates) {
  m_uWorldId = uWorldId;
}

const uint8_t* VoxelTerrainNetChunk::getVoxels() const {
  if (isAttached() && m_pVoxelWorld) {
    if (const uint8_t* p = m_pVoxelWorld->getChunkData(m_uChunkIndex)) return p;
  }
  return m_pChunkAtUnload ? m_pChunkAtUnload.get() : zeroVoxels();
}

void VoxelTerrainNetChunk::setChunk(terrain::VoxelTerrainWorld* pWorld, uint32_t uChunkIndex) {
  // An object that gave up its chunk at unload is not attached again; the world's chunk is read
  // from now on, the old buffer only kept.
  if (m_pChunkAtUnload) RW_ASSERT_TEXT("m_pChunkAtUnload == nullptr");
  m_pVoxelWorld = pWorld;
  m_uChunkIndex = uChunkIndex;
}

void VoxelTerrainNetChunk::detach(terrain::VoxelTerrainWorld::ChunkBuffer pVoxels) {
  if (pVoxels) m_pChunkAtUnload = std::move(pVoxels);
  m_pVoxelWorld = nullptr;
  m_uChunkIndex = terrain::InvalidChunkIndex;
}

void VoxelTerrainNetChunk::writeDatabaseKeys(BitStream& stream) const {
  const terrain::IntPos cell = getCell();
  writeChunkKey(stream, NetObjUtil::CellKey{m_uWorldId, cell.x, cell.y});
}

void VoxelTerrainNetChunk::writeDatabaseData(BitStream& stream, bool) const {
  stream.Write(m_uWorldId);
  stream.Write(m_coordinates.x);
  stream.Write(m_coordinates.y);
  stream.Write(m_coordinates.z);
  writeRecord(stream, getVoxels());
}

bool VoxelTerrainNetChunk::readRecord(BitStream& stream, std::vector<uint8_t>& vecRecord) const {
  vecRecord.assign(4, 0);
  if (!stream.ReadBytes(vecRecord.data(), 4)) {
    RW_LOG_ERROR("Voxel terrain chunk ", getId(), ": state record is cut");
    return false;
  }
  const uint32_t uSize = uint32_t(vecRecord[0]) << 24 | uint32_t(vecRecord[1]) << 16 |
                         uint32_t(vecRecord[2]) << 8 | vecRecord[3];
  if (uSize == 0 || uSize > kMaxCompressedBytes || uSize > stream.GetNumberOfUnreadBits() / 8) {
    RW_LOG_ERROR("Voxel terrain chunk ", getId(), ": state record claims ", uSize, " bytes");
    return false;
  }
  vecRecord.resize(4 + size_t(uSize));
  return stream.ReadBytes(vecRecord.data() + 4, uSize);
}

bool VoxelTerrainNetChunk::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  uint16_t uWorldId = 0;
  terrain::Vec3i coordinates(0);
  if (!stream.Read(uWorldId) || !stream.Read(coordinates.x) || !stream.Read(coordinates.y) ||
      !stream.Read(coordinates.z)) {
    RW_LOG_ERROR("Voxel terrain chunk ", getId(), ": create record is cut");
    return false;
  }
  for (int i = 0; i < 3; ++i)
    if (coordinates[i] < -kMaxCoordinate || coordinates[i] > kMaxCoordinate) {
      RW_LOG_ERROR("Voxel terrain chunk ", getId(), ": coordinate ", coordinates[i], " out of range");
      return false;
    }
  std::vector<uint8_t> vecRecord;
  if (!readRecord(stream, vecRecord)) return false;
  auto pVoxels = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
  if (!terrain::readVoxelChunkState(vecRecord.data(), vecRecord.size(), pVoxels.get())) return false;
  m_uWorldId = uWorldId;
  m_coordinates = coordinates;
  m_pChunkAtUnload = std::move(pVoxels);
  m_bFromDatabase = bFromDatabase;
  return true;
}

void VoxelTerrainNetChunk::writeState(BitStream& stream, bool) const {
  // A state has a source: the attached chunk, or the buffer it left at unload. Without either the
  // object sends zeros, which the receiver would take for dug-out ground.
  if (m_uChunkIndex == terrain::InvalidChunkIndex && m_pChunkAtUnload == nullptr)
    RW_ASSERT_TEXT("m_uChunkIndex != InvalidChunkIndex || m_pChunkAtUnload != nullptr");
  writeRecord(stream, getVoxels());
}

void VoxelTerrainNetChunk::readState(BitStream& stream, bool) {
  std::vector<uint8_t> vecRecord;
  if (!readRecord(stream, vecRecord)) return;
  if (isAttached() && m_pVoxelWorld) {
    // Through the world, which refreshes the borders around the slot.
    if (!m_pVoxelWorld->applyChunkState(m_uChunkIndex, vecRecord.data(), vecRecord.size(), true, false))
      return;
  } else {
    auto pVoxels = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
    if (!terrain::readVoxelChunkState(vecRecord.data(), vecRecord.size(), pVoxels.get())) return;
    m_pChunkAtUnload = std::move(pVoxels);
  }
  bumpRevision();
}
