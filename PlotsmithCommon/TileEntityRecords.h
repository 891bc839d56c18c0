#pragma once
// The entity sections of the open tile's cells, written and read through the entity manager and
// its kinds' byte records: each section holds the records of its kind whose entities stand in the
// cell, and a section is read back only when the editor has that kind (else the tile is refused
// whole). Assets go to the asset list of their size level (the diagonal of their scaled box),
// harvestables to the harvestable or kinematic list of their definition's size level; the voxel
// terrain voxelised so far goes to the voxel terrain section of the cell its chunks start in (without
// any, the one the file held, kept as it was).
//
// prepareSave places every saved entity in its cell and list once, so that each cell task writes
// its own entities without going through the others. Writers run on the tile's cell tasks and only
// read entity state; everything else on the main thread (prepareSave's placing on the scheduler's
// workers as well, reading only).
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/Tile.h"
#include "terrain/VoxelTerrainWorld.h"

namespace plotsmith {

class Entities;
class PrefabEntityType;

class TileEntityRecords final : public TileEntitySections {
public:
  explicit TileEntityRecords(Entities& entities) : m_pEntities(&entities) {}

  void prepareSave(bool bExport, const Aabb& area) override;
  uint32_t writeSection(TileSection eSection, uint32_t uLevel, const Aabb& box, const Vec3& vOrigin,
                        uint32_t uImageFlags, std::vector<uint8_t>& out) const override;
  size_t sectionSizeHint(TileSection eSection, uint32_t uLevel, const Aabb& box) const override;
  bool canRead(TileSection eSection) const override;
  bool checkSection(TileSection eSection, const uint8_t* pBytes, size_t uSize, uint32_t uCount,
                    uint32_t uVersion, std::string& sError) const override;
  bool readSection(TileSection eSection, uint32_t uLevel, const uint8_t* pBytes, size_t uSize,
                   uint32_t uCount, const Vec3& vOrigin, uint32_t uVersion, size_t& uRead,
                   std::string& sError) override;
  // The nodes of every cell are made: repeated connection ids get new ones.
  void finishLoad(bool bSelectMade) override;
  void clearForReload() override;
  // Unchanged entities are kept: the reuse index is built from every saved entity. The selection
  // is emptied (a state read back selects only what it made anew, when asked to).
  void beginReload(uint32_t uVersion) override;

  // The next reload makes every saved entity anew instead of keeping the unchanged ones (the
  // definitions they were made from changed).
  bool m_bRecreateAll = false;
  // The file the records come from, for the record readers' lines.
  std::string m_sSource;

private:
  Entities* m_pEntities;
  // The saved entities of each record kind, listed by prepareSave for the cell tasks.
  std::vector<std::vector<Entity>> m_vecByKind;
  // The decal pictures' uuids, taken by prepareSave for the cell tasks, which only read it.
  DecalDirectory m_decals;
  // The decal kind's directory (an empty one without the kind).
  DecalDirectory decalDirectory() const;
  // The asset kind's definitions by name, for the records of old tiles (none without the kind).
  std::function<Uuid(const std::string&)> assetNames() const;
  // The voxel terrain section of the cell box: one record per chunk whose corner lies in it
  // (its x and y within the cell, its z, then its 4096 voxel bytes); "Skipped voxel terrain" when
  // the tile has none.
  // Without any, the cell's voxel terrain as the tile file held it (Entities::m_mapKeptVoxelTerrain).
  uint32_t writeVoxelTerrain(const Aabb& box, const Vec3& vOrigin, std::vector<uint8_t>& out) const;
  // One chunk's record: its place (three int32) and its 16^3 voxel bytes.
  static constexpr uint64_t kVoxelChunkRecordSize = 12 + 4096;
  std::vector<terrain::CellVoxelChunk> m_vecVoxelChunks;
  // An export: the contents of the prefabs not kept as references are listed with the top-level
  // entities, each with the tags of the prefabs around it (and the manager's own inherited tags);
  // with bBlueprintsMerged their blueprints are left out (they are in a static blueprint).
  void flattenPrefab(const PrefabEntityType& prefabs, uint32_t uId, TagSet tags, size_t uDepth,
                     bool bBlueprintsMerged);
  // An export of a top-level prefab that asks for it (flags bit 0, not kept as a reference): the
  // blueprints inside it, at any depth but inside references, as one inline blueprint at the
  // identity placement, each in its world place and the static bodies merged into one. True when
  // it was made (the prefab has blueprints and they export).
  bool makeStaticBlueprint(const PrefabEntityType& prefabs, uint32_t uId);
  // A static blueprint is written in the blueprints section of the cell its pivot stands in, after
  // the top-level blueprints and before the flattened ones; no entity is made for it, so an export
  // leaves the tile as it was.
  struct StaticBlueprint {
    EntityCreateArgs args;
    Vec3 vPivot{0.0f};
  };
  std::vector<StaticBlueprint> m_vecStaticBlueprints;
  size_t m_uTopLevelBlueprints = 0;
  bool m_bExport = false;
  // The tile's cells together; a point outside is tested where it is nearest to them.
  Aabb m_area = NullAabb;
  Vec3 keptInArea(const Vec3& vAt) const;
  std::unordered_map<uint32_t, TagSet> m_mapExportTags;
  // Where each listed entity is tested against a cell box (its origin; the pivot of blueprints,
  // prefabs and an export's assets) and the list of its section it goes to (an asset's size level;
  // a harvestable's size level, plus 4 when kinematic), found once per image; and, per record kind,
  // the listed entities of each cell of the tile by that point, so that a cell task visits its own
  // entities only.
  // For assets and harvestables also the kind's instance record, from which the cell tasks write
  // the record straight (null: through the kind's creation arguments).
  struct Place {
    Vec3 vTest{0.0f};
    uint32_t uList = 0;
    const void* pInstance = nullptr;
  };
  std::vector<std::vector<Place>> m_vecPlaces;
  std::vector<std::unordered_map<int64_t, std::vector<uint32_t>>> m_vecCells;
  void placeEntities();
  // The indices of the kind's listed entities whose point is in the box and, unless bAnyList, whose
  // list is uList, in list order.
  std::vector<uint32_t> entitiesIn(RecordKind eKind, const Aabb& box, uint32_t uList, bool bAnyList) const;
  // The blueprints section: the top-level blueprints, the static blueprints, the flattened ones.
  uint32_t writeBlueprints(const std::vector<uint32_t>& vecIndices, const Aabb& box,
                           const RecordWriteOptions& options, std::vector<uint8_t>& out) const;
  // The records the tile's check read, by their bytes, for the read of the same bytes (decals,
  // whose pictures are looked up when they are read, are read again); emptied when a load ends.
  struct Checked {
    std::vector<EntityCreateArgs> vecArgs;
    size_t uRead = 0;
    size_t uSize = 0;
    uint32_t uCount = 0;
    uint32_t uVersion = 0;
  };
  mutable std::unordered_map<const uint8_t*, Checked> m_mapChecked;
  // The checked records of the bytes moved to the cell's origin; false when there are none.
  bool takeChecked(const uint8_t* pBytes, size_t uSize, uint32_t uCount, uint32_t uVersion,
                   const Vec3& vOrigin, std::vector<EntityCreateArgs>& vecArgs, size_t& uRead);
  // The asset or harvestable records of the listed entities (indices into the kind's list), each
  // written from its instance record; an entity the short way cannot write (no instance, more than
  // 255 colours or tags, parameters) goes through writeRecords, with the same bytes.
  uint32_t writeDirect(RecordKind eKind, const std::vector<uint32_t>& vecIndices,
                       const RecordWriteOptions& options, std::vector<uint8_t>& out) const;
  // The records of the section's entities in the box (writeSection without the kept records).
  uint32_t writeEntities(TileSection eSection, uint32_t uLevel, const Aabb& box, const Vec3& vOrigin,
                         uint32_t uImageFlags, std::vector<uint8_t>& out) const;
  // The entity manager's kept records read from this section of the cell at vOrigin, written back.
  uint32_t writeKeptRecords(TileSection eSection, uint32_t uLevel, const Vec3& vOrigin, uint32_t uImageFlags,
                            std::vector<uint8_t>& out) const;
  // The records (indices in the section, ascending) no entity could be made from, read again from
  // the bytes and kept by the entity manager.
  void keepRefused(TileSection eSection, uint32_t uLevel, RecordKind eKind, const uint8_t* pBytes,
                   size_t uSize, uint32_t uCount, const RecordReadContext& context,
                   const std::vector<size_t>& vecRefused);
  // The byte records of the entities with the tile's inherited tags, decal names and node links.
  uint32_t writeRecords(RecordKind eKind, const std::vector<Entity>& vecEntities, RecordWriteOptions options,
                        std::vector<uint8_t>& out) const;
};

} // namespace plotsmith
