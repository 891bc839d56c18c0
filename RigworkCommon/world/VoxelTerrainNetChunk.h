#pragma once
// The networked object of one 16 m voxel chunk (kind 12): it carries the chunk's voxels between
// the host, the clients and the save. Its create record and save row hold the world id, the
// chunk coordinates and the voxels as a chunk state record (terrain/VoxelChunkState.h); its state
// is the state record alone. Voxels come only from the host (or the save): the host never reads a
// state from a client. Main thread.
#include "network/NetObj.h"
#include "terrain/VoxelTerrainWorld.h"

#include <cstdint>
#include <memory>
#include <vector>

class VoxelTerrainNetChunk : public NetObj {
public:
  // A chunk made on the host for a slot of a voxel world.
  VoxelTerrainNetChunk(uint32_t uId, uint16_t uWorldId, const terrain::Vec3i& coordinates);
  // A chunk whose create record is about to be read.
  explicit VoxelTerrainNetChunk(uint32_t uId) : NetObj(uId) {}

  uint8_t getType() const override { return NetObjType::VoxelTerrainCell; }
  bool isPersistent() const override { return true; }
  // Columns: world id, cell y and x of the chunk (80 bits).
  void writeDatabaseKeys(BitStream& stream) const override;
  // World id, x, y, z, then the state record.
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  // False (refused, logged) for a cut record, coordinates a voxel world cannot hold or a state
  // record that is malformed.
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  void writeState(BitStream& stream, bool bToDatabase) const override;
  // A malformed state is logged and changes nothing.
  void readState(BitStream& stream, bool bFromDatabase) override;

  // The cell of the chunk: floor(coordinate * 16 / 64) on x and y.
  terrain::IntPos getCell() const { return terrain::VoxelTerrainWorld::cellOfChunk(m_coordinates); }
  // The voxels: the slot's while attached, else the chunk's own (zeros when it has none).
  const uint8_t* getVoxels() const;
  // Joins the slot of a voxel world; the chunk's own voxels (if any) are handed to the caller.
  terrain::VoxelTerrainWorld::ChunkBuffer takeVoxels() { return std::move(m_pChunkAtUnload); }
  void setChunk(terrain::VoxelTerrainWorld* pWorld, uint32_t uChunkIndex);
  // Leaves its slot, keeping the voxels it had there.
  void detach(terrain::VoxelTerrainWorld::ChunkBuffer pVoxels);
  bool isAttached() const { return m_uChunkIndex != terrain::InvalidChunkIndex; }
  bool isFromDatabase() const { return m_bFromDatabase; }

  terrain::Vec3i m_coordinates{0, 0, 0};
  terrain::VoxelTerrainWorld* m_pVoxelWorld = nullptr;
  uint32_t m_uChunkIndex = terrain::InvalidChunkIndex;

private:
  // The state record's bytes, its size bounded; false (logged) when cut or too large.
  bool readRecord(BitStream& stream, std::vector<uint8_t>& vecRecord) const;

  terrain::VoxelTerrainWorld::ChunkBuffer m_pChunkAtUnload;
  bool m_bFromDatabase = false;
};
