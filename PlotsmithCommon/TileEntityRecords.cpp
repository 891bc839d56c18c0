#include "PlotsmithCommon/TileEntityRecords.h"

#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/BlueprintExport.h"
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "platform/concurrency/Parallel.h"
#include "terrain/TerrainRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plotsmith {

namespace {

constexpr size_t kRecordKinds = size_t(RecordKind::VoxelMesh) + 1;
// A prefab whose flags have bit 1 stays a reference to its file in an export.
constexpr uint32_t kPrefabKeptAsReference = 0x2;
// One whose flags have bit 0 has its blueprints exported as one static blueprint.
constexpr uint32_t kPrefabStaticBlueprint = 0x1;
// The static blueprint: in world places, static bodies merged, no file.
constexpr uint32_t kStaticBlueprintExport = BlueprintExportFlags::ApplyTransform |
                                            BlueprintExportFlags::MergeStaticBodies |
                                            BlueprintExportFlags::NoFile;

// The blueprints of a prefab's contents, depth first, not descending into references.
void collectPrefabBlueprints(const PrefabEntityType& prefabs, const PrefabInstance& instance, size_t uDepth,
                             std::vector<Entity>& vecOut) {
  if (uDepth > kMaxPrefabDepth) return;
  for (const Entity& child : instance.children) {
    if (child.type == nullptr) continue;
    if (child.type->getTypeId() == EntityTypeId_Blueprint) {
      vecOut.push_back(child);
    } else if (child.type == &prefabs) {
      const PrefabInstance* pChild = prefabs.find(child.id);
      if (pChild != nullptr && (pChild->flags & kPrefabKeptAsReference) == 0)
        collectPrefabBlueprints(prefabs, *pChild, uDepth + 1, vecOut);
    }
  }
}

// The cell of the tile's 64-unit grid a point stands in; false for a point on no cell.
bool cellKeyOf(float fX, float fY, int64_t& iKey) {
  if (!std::isfinite(fX) || !std::isfinite(fY)) return false;
  const float fCellX = std::floor(fX / 64.0f), fCellY = std::floor(fY / 64.0f);
  if (std::abs(fCellX) > 1e9f || std::abs(fCellY) > 1e9f) return false;
  iKey = (int64_t(fCellX) << 32) ^ int64_t(uint32_t(int32_t(fCellY)));
  return true;
}

// The cell of a box that is exactly one cell of the grid in x and y (the tile writer's cell boxes).
bool cellKeyOfBox(const Aabb& box, int64_t& iKey) {
  if (box.m_uState != Aabb::Finite || box.m_max.x - box.m_min.x != 64.0f ||
      box.m_max.y - box.m_min.y != 64.0f || std::floor(box.m_min.x / 64.0f) != box.m_min.x / 64.0f ||
      std::floor(box.m_min.y / 64.0f) != box.m_min.y / 64.0f)
    return false;
  return cellKeyOf(box.m_min.x, box.m_min.y, iKey);
}

bool inside(const Aabb& box, const Vec3& p) {
  return box.m_uState != Aabb::Finite || (p.x >= box.m_min.x && p.x < box.m_max.x && p.y >= box.m_min.y &&
                                          p.y < box.m_max.y && p.z >= box.m_min.z && p.z < box.m_max.z);
}

// The record kind a section holds; false for the sections these records do not fill.
bool sectionKind(TileSection eSection, uint32_t uLevel, RecordKind& eKind) {
  switch (eSection) {
  case TileSection::Assets:
    eKind = RecordKind::Asset;
    return uLevel < 4;
  case TileSection::Blueprints:
    eKind = RecordKind::Blueprint;
    return true;
  case TileSection::Nodes:
    eKind = RecordKind::Node;
    return true;
  case TileSection::Prefabs:
    eKind = RecordKind::Prefab;
    return true;
  case TileSection::Decals:
    eKind = RecordKind::Decal;
    return true;
  case TileSection::Harvestables:
  case TileSection::Kinematics:
    eKind = RecordKind::Harvestable;
    return uLevel < 4;
  case TileSection::VoxelMeshes:
    eKind = RecordKind::VoxelMesh;
    return true;
  case TileSection::VoxelTerrain:
    return false;
  }
  return false;
}

EntityTypeId typeOf(RecordKind eKind) {
  switch (eKind) {
  case RecordKind::Asset:
    return EntityTypeId_Asset;
  case RecordKind::Harvestable:
    return EntityTypeId_Harvestable;
  case RecordKind::Blueprint:
    return EntityTypeId_Blueprint;
  case RecordKind::Node:
    return EntityTypeId_Node;
  case RecordKind::Prefab:
    return EntityTypeId_Prefab;
  case RecordKind::Decal:
    return EntityTypeId_Decal;
  case RecordKind::VoxelMesh:
    return EntityTypeId_VoxelMesh;
  }
  return EntityTypeId_COUNT;
}

// Copies the fields of one record into room made for it at once.
class RecordCursor {
public:
  RecordCursor(std::vector<uint8_t>& out, size_t uSize) {
    const size_t uAt = out.size();
    out.resize(uAt + uSize);
    m_p = out.data() + uAt;
  }
  void bytes(const void* p, size_t u) {
    std::memcpy(m_p, p, u);
    m_p += u;
  }
  template <typename T> void value(const T& v) { bytes(&v, sizeof(T)); }
  void u8(size_t u) { *m_p++ = uint8_t(u); }
  // Position less the origin, rotation (x, y, z, w), scale.
  void transform(const Transform& t, const Vec3& vOrigin) {
    const Vec3 vAt = t.getPosition() - vOrigin;
    const Quat q = t.getRotation();
    const Vec3 vScale = t.getScale();
    const float arr[10] = {vAt.x, vAt.y, vAt.z, q.x, q.y, q.z, q.w, vScale.x, vScale.y, vScale.z};
    bytes(arr, sizeof(arr));
  }
  void shortText(const std::string& s) {
    const size_t uLength = std::min<size_t>(s.size(), 255);
    u8(uLength);
    bytes(s.data(), uLength);
  }

private:
  uint8_t* m_p = nullptr;
};

// Calls fn for each tag of the union of the two sets in their shared order, once each.
template <typename F> void forEachTag(const TagSet& own, const TagSet* pInherited, F&& fn) {
  if (pInherited == nullptr) {
    for (const std::string& sTag : own)
      fn(sTag);
    return;
  }
  auto a = own.begin(), b = pInherited->begin();
  while (a != own.end() || b != pInherited->end()) {
    if (b == pInherited->end() || (a != own.end() && *a < *b)) {
      fn(*a++);
    } else if (a == own.end() || *b < *a) {
      fn(*b++);
    } else {
      fn(*a++);
      ++b;
    }
  }
}

// The room a tag set takes (count byte, then each tag's length byte and bytes) and its tag count.
size_t tagSetSize(const TagSet& own, const TagSet* pInherited, size_t& uTags) {
  size_t uSize = 1;
  uTags = 0;
  forEachTag(own, pInherited, [&](const std::string& sTag) {
    ++uTags;
    uSize += 1 + std::min<size_t>(sTag.size(), 255);
  });
  return uSize;
}

// An asset record of the entity's instance, as the tile's record writer lays it out; false (nothing
// written) for one that needs the cut warnings of the general writer.
bool appendAssetRecord(std::vector<uint8_t>& out, const AssetEntityType::EditorAssetInstance& instance,
                       const TagSet* pInherited, const Vec3& vOrigin) {
  size_t uTags = 0;
  size_t uSize = 40 + 16 + 1 + tagSetSize(instance.tags, pInherited, uTags);
  if (uTags > 255 || instance.colorMap.size() > 255) return false;
  for (const auto& [sName, uColor] : instance.colorMap)
    uSize += 1 + std::min<size_t>(sName.size(), 255) + sizeof(uColor);
  RecordCursor cursor(out, uSize);
  cursor.transform(instance.transform, vOrigin);
  cursor.bytes(instance.uuid.m_arrBytes.data(), 16);
  cursor.u8(instance.colorMap.size());
  for (const auto& [sName, uColor] : instance.colorMap) {
    cursor.shortText(sName);
    cursor.value(uColor);
  }
  cursor.u8(uTags);
  forEachTag(instance.tags, pInherited, [&](const std::string& sTag) { cursor.shortText(sTag); });
  return true;
}

// A harvestable (or kinematic) record of the entity's instance; false for one with parameters or
// more than 255 tags, which the general writer writes.
bool appendHarvestableRecord(std::vector<uint8_t>& out,
                             const HarvestableEntityType::HarvestableInstance& instance,
                             const TagSet* pInherited, const Vec3& vOrigin) {
  if (!instance.params.empty() || !instance.pDesc) return false;
  size_t uTags = 0;
  const size_t uSize = 40 + 16 + 4 + 4 + tagSetSize(instance.tags, pInherited, uTags);
  if (uTags > 255) return false;
  RecordCursor cursor(out, uSize);
  cursor.transform(instance.transform, vOrigin);
  cursor.bytes(instance.pDesc->uuid.m_arrBytes.data(), 16);
  cursor.value(terrain::swapColorOrder(instance.uColor));
  cursor.value(uint32_t(0)); // no parameter block
  cursor.u8(uTags);
  forEachTag(instance.tags, pInherited, [&](const std::string& sTag) { cursor.shortText(sTag); });
  return true;
}

} // namespace

DecalDirectory TileEntityRecords::decalDirectory() const {
  const auto* pDecals = dynamic_cast<const DecalEntityType*>(m_pEntities->getKind(EntityTypeId_Decal));
  return pDecals != nullptr ? pDecals->getDirectory() : DecalDirectory();
}

// An entity dragged past the tile's edge is written with the cell nearest to it (at its own
// place, relative to that cell's origin) rather than with no cell at all, which would drop it from
// the file and from every undo image. The far sides are open: the last point below them.
Vec3 TileEntityRecords::keptInArea(const Vec3& vAt) const {
  if (m_area.m_uState != Aabb::Finite) return vAt;
  Vec3 vKept = vAt;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(vKept[i])) continue;
    vKept[i] = std::clamp(vKept[i], m_area.m_min[i], std::nextafter(m_area.m_max[i], m_area.m_min[i]));
  }
  return vKept;
}

void TileEntityRecords::prepareSave(bool bExport, const Aabb& area) {
  m_area = area;
  m_decals = decalDirectory();
  // Inline blueprints are written with the text their switches give now.
  if (const auto* pBlueprints =
          dynamic_cast<const BlueprintEntityType*>(m_pEntities->getKind(EntityTypeId_Blueprint)))
    pBlueprints->refreshInlineTexts();
  // Cell offsets and the tile's connection ids, which the cell tasks only read.
  if (auto* pNodes = dynamic_cast<NodeEntityType*>(m_pEntities->getKind(EntityTypeId_Node)))
    pNodes->updateConnectionCells();
  // The voxel terrain as voxelised so far, which the cell tasks only read.
  const auto* pVoxels =
      dynamic_cast<const VoxelMeshEntityType*>(m_pEntities->getKind(EntityTypeId_VoxelMesh));
  m_vecVoxelChunks = pVoxels != nullptr ? pVoxels->getVoxelChunks() : std::vector<terrain::CellVoxelChunk>();
  // The entities listed by kind, chunk by chunk side by side, the chunks joined in order.
  const std::vector<Entity>& vecAll = m_pEntities->getEntities();
  constexpr int64_t kChunk = 4096;
  std::vector<std::vector<std::vector<Entity>>> vecChunks(
      size_t((int64_t(vecAll.size()) + kChunk - 1) / kChunk));
  concurrency::parallelForChunked(0, int64_t(vecAll.size()), kChunk, [&](int64_t iBegin, int64_t iEnd) {
    std::vector<std::vector<Entity>>& vecKinds = vecChunks[size_t(iBegin / kChunk)];
    vecKinds.assign(kRecordKinds, {});
    for (size_t u = size_t(iBegin); u < size_t(iEnd); ++u) {
      RecordKind eKind;
      if (vecAll[u].type && recordKindOf(vecAll[u].type->getTypeId(), eKind))
        vecKinds[size_t(eKind)].push_back(vecAll[u]);
    }
  });
  m_vecByKind.assign(kRecordKinds, {});
  for (size_t k = 0; k < kRecordKinds; ++k) {
    size_t uTotal = 0;
    for (const auto& vecKinds : vecChunks)
      uTotal += vecKinds[k].size();
    m_vecByKind[k].reserve(uTotal);
    for (const auto& vecKinds : vecChunks)
      m_vecByKind[k].insert(m_vecByKind[k].end(), vecKinds[k].begin(), vecKinds[k].end());
  }
  m_uTopLevelBlueprints = m_vecByKind[size_t(RecordKind::Blueprint)].size();
  m_vecStaticBlueprints.clear();
  m_bExport = bExport;
  m_mapExportTags.clear();
  // The game reads an export without prefab files: the contents of every prefab not kept as a
  // reference go into the cells' own sections, carrying the tags of the prefabs around them.
  const auto* pPrefabs = dynamic_cast<const PrefabEntityType*>(m_pEntities->getKind(EntityTypeId_Prefab));
  if (bExport) m_mapExportTags = m_pEntities->getInheritedTagMap();
  if (bExport && pPrefabs != nullptr)
    for (const Entity& entity : m_pEntities->getEntities())
      if (entity.type == pPrefabs)
        flattenPrefab(*pPrefabs, entity.id, TagSet(), 0, makeStaticBlueprint(*pPrefabs, entity.id));
  placeEntities();
}

void TileEntityRecords::placeEntities() {
  const auto* pAssets = dynamic_cast<const AssetEntityType*>(m_pEntities->getKind(EntityTypeId_Asset));
  const auto* pHarvestables =
      dynamic_cast<const HarvestableEntityType*>(m_pEntities->getKind(EntityTypeId_Harvestable));
  m_vecPlaces.assign(m_vecByKind.size(), {});
  m_vecCells.assign(m_vecByKind.size(), {});
  constexpr int64_t kChunk = 2048;
  for (size_t k = 0; k < m_vecByKind.size(); ++k) {
    const RecordKind eKind = RecordKind(k);
    const bool bByPivot = eKind == RecordKind::Blueprint || eKind == RecordKind::Prefab ||
                          (eKind == RecordKind::Asset && m_bExport);
    const std::vector<Entity>& vecEntities = m_vecByKind[k];
    std::vector<Place>& vecPlaces = m_vecPlaces[k];
    vecPlaces.resize(vecEntities.size());
    // Each chunk lists its entities by cell on its own; the chunks' lists are joined in chunk order
    // below, so a cell's entities stay in list order.
    using CellLists = std::unordered_map<int64_t, std::vector<uint32_t>>;
    std::vector<CellLists> vecChunkCells(size_t((int64_t(vecEntities.size()) + kChunk - 1) / kChunk));
    // The kinds are only read here, as the cell tasks read them.
    concurrency::parallelForChunked(
        0, int64_t(vecEntities.size()), kChunk, [&](int64_t iBegin, int64_t iEnd) {
          CellLists& cells = vecChunkCells[size_t(iBegin / kChunk)];
          Uuid lastUuid;
          Aabb lastBounds;
          bool bBoundsFound = false;
          for (size_t u = size_t(iBegin); u < size_t(iEnd); ++u) {
            const Entity& entity = vecEntities[u];
            if (entity.type == nullptr) continue;
            Place& place = vecPlaces[u];
            const AssetEntityType::EditorAssetInstance* pAsset =
                eKind == RecordKind::Asset && entity.type == pAssets ? pAssets->getAssetInstance(entity.id)
                                                                     : nullptr;
            const HarvestableEntityType::HarvestableInstance* pHarvestable =
                eKind == RecordKind::Harvestable && entity.type == pHarvestables
                    ? pHarvestables->getHarvestableInstance(entity.id)
                    : nullptr;
            if (pAsset != nullptr && !bByPivot) {
              place.vTest = pAsset->transform.getPosition();
            } else if (pHarvestable != nullptr) {
              place.vTest = pHarvestable->transform.getPosition();
            } else {
              place.vTest = (bByPivot ? entity.type->getPivotWorldTransform(entity.id)
                                      : entity.type->getTransform(entity.id))
                                .getPosition();
            }
            if (pAsset != nullptr) {
              // Neighbours in the list are often of one asset: its box is looked up once for them.
              if (!bBoundsFound || pAsset->uuid != lastUuid) {
                lastUuid = pAsset->uuid;
                bBoundsFound = pAssets->getAssetBounds(lastUuid, lastBounds);
              }
              place.uList = bBoundsFound
                                ? AssetEntityType::sizeLevelOf(lastBounds, pAsset->transform.getScale())
                                : pAssets->getSizeLevel(*pAsset);
              place.pInstance = pAsset;
            } else if (eKind == RecordKind::Asset && pAssets != nullptr) {
              place.uList = pAssets->getSizeLevel(entity.id);
            }
            if (pHarvestable != nullptr) {
              place.uList = pHarvestable->pDesc->uSize + (pHarvestable->pDesc->bKinematic ? 4 : 0);
              place.pInstance = pHarvestable;
            } else if (eKind == RecordKind::Harvestable && pHarvestables != nullptr) {
              place.uList =
                  pHarvestables->getSizeLevel(entity.id) + (pHarvestables->isKinematic(entity.id) ? 4 : 0);
            }
            place.vTest = keptInArea(place.vTest);
            int64_t iKey = 0;
            if (cellKeyOf(place.vTest.x, place.vTest.y, iKey)) cells[iKey].push_back(uint32_t(u));
          }
        });
    if (vecChunkCells.size() == 1) {
      m_vecCells[k] = std::move(vecChunkCells.front());
      continue;
    }
    for (CellLists& cells : vecChunkCells)
      for (auto& [iKey, vecIn] : cells) {
        std::vector<uint32_t>& vecAll = m_vecCells[k][iKey];
        vecAll.insert(vecAll.end(), vecIn.begin(), vecIn.end());
      }
  }
}

std::vector<uint32_t> TileEntityRecords::entitiesIn(RecordKind eKind, const Aabb& box, uint32_t uList,
                                                    bool bAnyList) const {
  std::vector<uint32_t> vecOut;
  const std::vector<Place>& vecPlaces = m_vecPlaces[size_t(eKind)];
  const auto take = [&](uint32_t u) {
    const Place& place = vecPlaces[u];
    if ((bAnyList || place.uList == uList) && inside(box, place.vTest)) vecOut.push_back(u);
  };
  int64_t iKey = 0;
  if (cellKeyOfBox(box, iKey)) {
    const auto it = m_vecCells[size_t(eKind)].find(iKey);
    if (it != m_vecCells[size_t(eKind)].end())
      for (uint32_t u : it->second)
        take(u);
  } else {
    for (uint32_t u = 0; u < uint32_t(vecPlaces.size()); ++u)
      take(u);
  }
  return vecOut;
}

bool TileEntityRecords::makeStaticBlueprint(const PrefabEntityType& prefabs, uint32_t uId) {
  const PrefabInstance* pInstance = prefabs.find(uId);
  if (pInstance == nullptr || (pInstance->flags & kPrefabKeptAsReference) != 0 ||
      (pInstance->flags & kPrefabStaticBlueprint) == 0)
    return false;
  std::vector<Entity> vecBlueprints;
  collectPrefabBlueprints(prefabs, *pInstance, 0, vecBlueprints);
  std::string sText;
  // Blueprints that do not export (logged) are written one by one instead.
  if (vecBlueprints.empty() ||
      !exportEntityBlueprints(sText, vecBlueprints, std::string(), kStaticBlueprintExport))
    return false;
  StaticBlueprint made;
  made.args = EntityCreateArgs::makeBlueprint(Transform(), "?JB:" + sText, 0, {});
  if (const auto* pText = made.args.payloadAs<EntityCreateArgs::Blueprint>())
    BlueprintEntityType::measureInlinePivot(pText->pathOrJson, made.vPivot);
  m_vecStaticBlueprints.push_back(std::move(made));
  return true;
}

void TileEntityRecords::flattenPrefab(const PrefabEntityType& prefabs, uint32_t uId, TagSet tags,
                                      size_t uDepth, bool bBlueprintsMerged) {
  const PrefabInstance* pInstance = prefabs.find(uId);
  if (pInstance == nullptr || (pInstance->flags & kPrefabKeptAsReference) != 0 || uDepth > kMaxPrefabDepth)
    return;
  tags.insert(pInstance->tags.begin(), pInstance->tags.end());
  for (const Entity& child : pInstance->children) {
    if (child.type == nullptr) continue;
    m_mapExportTags[child.id] = tags;
    if (child.type == &prefabs) {
      // A reference inside a flattened prefab is written as a prefab record of its own cell.
      const PrefabInstance* pChild = prefabs.find(child.id);
      if (pChild != nullptr && (pChild->flags & kPrefabKeptAsReference) != 0)
        m_vecByKind[size_t(RecordKind::Prefab)].push_back(child);
      else
        flattenPrefab(prefabs, child.id, tags, uDepth + 1, bBlueprintsMerged);
      continue;
    }
    if (bBlueprintsMerged && child.type->getTypeId() == EntityTypeId_Blueprint) continue;
    RecordKind eKind;
    if (recordKindOf(child.type->getTypeId(), eKind)) m_vecByKind[size_t(eKind)].push_back(child);
  }
}

uint32_t TileEntityRecords::writeSection(TileSection eSection, uint32_t uLevel, const Aabb& box,
                                         const Vec3& vOrigin, uint32_t uImageFlags,
                                         std::vector<uint8_t>& out) const {
  if (eSection == TileSection::VoxelTerrain) return writeVoxelTerrain(box, vOrigin, out);
  const uint32_t uCount = writeEntities(eSection, uLevel, box, vOrigin, uImageFlags, out);
  return uCount + writeKeptRecords(eSection, uLevel, vOrigin, uImageFlags, out);
}

uint32_t TileEntityRecords::writeKeptRecords(TileSection eSection, uint32_t uLevel, const Vec3& vOrigin,
                                             uint32_t uImageFlags, std::vector<uint8_t>& out) const {
  RecordKind eKind;
  if (m_pEntities->m_vecKeptRecords.empty() || !sectionKind(eSection, uLevel, eKind)) return 0;
  std::vector<EntityCreateArgs> vecIn;
  uint32_t uCount = 0;
  for (const Entities::KeptRecord& kept : m_pEntities->m_vecKeptRecords) {
    if (kept.uSection != uint32_t(eSection) || kept.uLevel != uLevel || kept.vCellOrigin != vOrigin) continue;
    if (kept.vecBytes.empty()) {
      vecIn.push_back(kept.args);
      continue;
    }
    out.insert(out.end(), kept.vecBytes.begin(), kept.vecBytes.end());
    ++uCount;
  }
  if (vecIn.empty()) return uCount;
  RecordWriteOptions options;
  options.vOrigin = vOrigin;
  options.bExportOnly = (uImageFlags & ImageFlag::Export) != 0;
  options.bOnlyExistingTargets = (uImageFlags & ImageFlag::Saving) != 0;
  options.pDecals = &m_decals;
  return uCount + writeByteRecords(eKind, out, vecIn, options);
}

void TileEntityRecords::keepRefused(TileSection eSection, uint32_t uLevel, RecordKind eKind,
                                    const uint8_t* pBytes, size_t uSize, uint32_t uCount,
                                    const RecordReadContext& context, const std::vector<size_t>& vecRefused) {
  // A node section is written whole with its own tag table, so records cannot be added to it.
  if (vecRefused.empty() || eKind == RecordKind::Node) return;
  // The records as the file holds them (a kind may have taken what it needed out of the
  // arguments), one by one so that each one's bytes are known: a record of the layout this editor
  // writes goes back byte for byte.
  std::vector<EntityCreateArgs> vecRead;
  std::vector<std::pair<size_t, size_t>> vecSpans;
  size_t uOffset = 0;
  for (uint32_t u = 0; u < uCount; ++u) {
    const size_t uStart = uOffset;
    if (!readByteRecords(eKind, vecRead, pBytes, uSize, uOffset, 1, context)) return;
    if (vecRead.size() > vecSpans.size()) vecSpans.emplace_back(uStart, uOffset);
  }
  const bool bSameLayout = context.uVersion == kRecordVersion;
  for (size_t u : vecRefused) {
    if (u >= vecRead.size()) continue;
    std::vector<uint8_t> vecBytes;
    if (bSameLayout) vecBytes.assign(pBytes + vecSpans[u].first, pBytes + vecSpans[u].second);
    m_pEntities->m_vecKeptRecords.push_back(Entities::KeptRecord{uint32_t(eSection), uLevel, context.vOrigin,
                                                                 std::move(vecRead[u]), std::move(vecBytes)});
  }
  RW_LOG_WARNING(m_sSource, ": ", vecRefused.size(), " ", recordKindName(eKind),
                 " records could not be made (their content is not installed); they are kept and saved "
                 "with the tile as they were");
}

uint32_t TileEntityRecords::writeEntities(TileSection eSection, uint32_t uLevel, const Aabb& box,
                                          const Vec3& vOrigin, uint32_t uImageFlags,
                                          std::vector<uint8_t>& out) const {
  RecordKind eKind;
  if (!sectionKind(eSection, uLevel, eKind) || size_t(eKind) >= m_vecByKind.size()) return 0;
  const std::vector<Entity>& vecEntities = m_vecByKind[size_t(eKind)];
  const bool bStatic = eKind == RecordKind::Blueprint && !m_vecStaticBlueprints.empty();
  if (vecEntities.empty() && !bStatic) return 0;
  RecordWriteOptions options;
  options.vOrigin = vOrigin;
  options.bExportOnly = (uImageFlags & ImageFlag::Export) != 0;
  options.bOnlyExistingTargets = (uImageFlags & ImageFlag::Saving) != 0;
  // Assets are listed by the size of their box, harvestables by their definition's size level,
  // kinematics apart from the others; an export puts an asset in the cell its box's centre stands
  // in, a save in the one of its origin (placeEntities).
  const bool bLeveled = eSection == TileSection::Assets || eSection == TileSection::Harvestables ||
                        eSection == TileSection::Kinematics;
  const uint32_t uList = uLevel + (eSection == TileSection::Kinematics ? 4 : 0);
  const std::vector<uint32_t> vecIndices = entitiesIn(eKind, box, uList, !bLeveled);
  if (bStatic) return writeBlueprints(vecIndices, box, options, out);
  if (vecIndices.empty()) return 0;
  if (eKind == RecordKind::Asset || eKind == RecordKind::Harvestable)
    return writeDirect(eKind, vecIndices, options, out);
  std::vector<Entity> vecIn;
  vecIn.reserve(vecIndices.size());
  for (uint32_t u : vecIndices)
    vecIn.push_back(vecEntities[u]);
  return writeRecords(eKind, vecIn, options, out);
}

uint32_t TileEntityRecords::writeBlueprints(const std::vector<uint32_t>& vecIndices, const Aabb& box,
                                            const RecordWriteOptions& options,
                                            std::vector<uint8_t>& out) const {
  const std::vector<Entity>& vecAll = m_vecByKind[size_t(RecordKind::Blueprint)];
  std::vector<Entity> vecTop, vecFlattened;
  for (uint32_t u : vecIndices)
    (u < m_uTopLevelBlueprints ? vecTop : vecFlattened).push_back(vecAll[u]);
  uint32_t uCount = vecTop.empty() ? 0 : writeRecords(RecordKind::Blueprint, vecTop, options, out);
  std::vector<EntityCreateArgs> vecStatic;
  for (const StaticBlueprint& made : m_vecStaticBlueprints)
    if (inside(box, keptInArea(made.vPivot))) vecStatic.push_back(made.args);
  if (!vecStatic.empty()) uCount += writeByteRecords(RecordKind::Blueprint, out, vecStatic, options);
  if (!vecFlattened.empty()) uCount += writeRecords(RecordKind::Blueprint, vecFlattened, options, out);
  return uCount;
}

uint32_t TileEntityRecords::writeVoxelTerrain(const Aabb& box, const Vec3& vOrigin,
                                              std::vector<uint8_t>& out) const {
  if (m_vecVoxelChunks.empty() && !m_pEntities->m_bVoxelMeshesMade) {
    // The voxel terrain the file held, which this editor did not make again (none of its voxel
    // meshes could be made), goes back as it was.
    const auto it = m_pEntities->m_mapKeptVoxelTerrain.find({vOrigin.x, vOrigin.y});
    if (it != m_pEntities->m_mapKeptVoxelTerrain.end()) {
      out.insert(out.end(), it->second.second.begin(), it->second.second.end());
      return it->second.first;
    }
  }
  if (m_vecVoxelChunks.empty()) {
    RW_LOG(UTILS::LogFlag::Default, "Skipped voxel terrain");
    return 0;
  }
  uint32_t uCount = 0;
  for (const terrain::CellVoxelChunk& chunk : m_vecVoxelChunks) {
    const Vec3 vCorner(16.0f * float(chunk.x), 16.0f * float(chunk.y), 16.0f * float(chunk.z));
    if (box.m_uState == Aabb::Finite &&
        !(vCorner.x >= box.m_min.x && vCorner.x < box.m_max.x && vCorner.y >= box.m_min.y &&
          vCorner.y < box.m_max.y && vCorner.z >= box.m_min.z && vCorner.z < box.m_max.z))
      continue;
    // The chunk's place within its cell (remainders keep the sign of the chunk coordinate), then
    // its voxels.
    const int32_t arrPlace[3] = {chunk.x % 4, chunk.y % 4, chunk.z};
    const size_t uAt = out.size();
    out.resize(uAt + sizeof(arrPlace) + chunk.voxels.size());
    std::memcpy(out.data() + uAt, arrPlace, sizeof(arrPlace));
    std::memcpy(out.data() + uAt + sizeof(arrPlace), chunk.voxels.data(), chunk.voxels.size());
    ++uCount;
  }
  return uCount;
}

uint32_t TileEntityRecords::writeDirect(RecordKind eKind, const std::vector<uint32_t>& vecIndices,
                                        const RecordWriteOptions& options, std::vector<uint8_t>& out) const {
  const std::unordered_map<uint32_t, TagSet>& mapInherited =
      m_bExport ? m_mapExportTags : m_pEntities->getInheritedTagMap();
  const std::vector<Entity>& vecEntities = m_vecByKind[size_t(eKind)];
  const std::vector<Place>& vecPlaces = m_vecPlaces[size_t(eKind)];
  // Most records of a cell are of one size: room for all of them at once, grown as needed.
  out.reserve(out.size() + vecIndices.size() * 64);
  uint32_t uCount = 0;
  std::vector<Entity> vecOne(1);
  for (uint32_t u : vecIndices) {
    const Entity& entity = vecEntities[u];
    const void* pInstance = vecPlaces[u].pInstance;
    const auto it = mapInherited.find(entity.id);
    const TagSet* pInherited = it != mapInherited.end() ? &it->second : nullptr;
    const bool bWritten =
        pInstance != nullptr &&
        (eKind == RecordKind::Asset
             ? appendAssetRecord(out, *static_cast<const AssetEntityType::EditorAssetInstance*>(pInstance),
                                 pInherited, options.vOrigin)
             : appendHarvestableRecord(
                   out, *static_cast<const HarvestableEntityType::HarvestableInstance*>(pInstance),
                   pInherited, options.vOrigin));
    if (bWritten) {
      ++uCount;
      continue;
    }
    vecOne[0] = entity;
    uCount += writeRecords(eKind, vecOne, options, out);
  }
  return uCount;
}

uint32_t TileEntityRecords::writeRecords(RecordKind eKind, const std::vector<Entity>& vecEntities,
                                         RecordWriteOptions options, std::vector<uint8_t>& out) const {
  options.pInheritedTags = m_bExport ? &m_mapExportTags : &m_pEntities->getInheritedTagMap();
  options.pDecals = &m_decals;
  // A saved node keeps only its links to nodes that are still in the tile (by connection id).
  // A kind of its own (tools, tests) numbers its nodes' links by entity id.
  const EntityTypeI* pKind = m_pEntities->getKind(EntityTypeId_Node);
  const auto* pNodes = dynamic_cast<const NodeEntityType*>(pKind);
  ConnectionTargetScope targets([pKind, pNodes](uint32_t uId) {
    return pNodes != nullptr ? pNodes->isTileConnectionId(uId) : pKind != nullptr && pKind->exists(uId);
  });
  return writeByteRecords(eKind, out, vecEntities, options);
}

size_t TileEntityRecords::sectionSizeHint(TileSection eSection, uint32_t uLevel, const Aabb& box) const {
  RecordKind eKind;
  if (!sectionKind(eSection, uLevel, eKind) || size_t(eKind) >= m_vecPlaces.size()) return 0;
  // The cell's entities of the kind, whatever their list.
  int64_t iKey = 0;
  if (!cellKeyOfBox(box, iKey)) return m_vecPlaces[size_t(eKind)].size();
  const auto it = m_vecCells[size_t(eKind)].find(iKey);
  return it != m_vecCells[size_t(eKind)].end() ? it->second.size() : 0;
}

std::function<Uuid(const std::string&)> TileEntityRecords::assetNames() const {
  const auto* pAssets = dynamic_cast<const AssetEntityType*>(m_pEntities->getKind(EntityTypeId_Asset));
  if (pAssets == nullptr) return {};
  return [pAssets](const std::string& sName) { return pAssets->findAssetByName(sName); };
}

bool TileEntityRecords::canRead(TileSection eSection) const {
  if (eSection == TileSection::VoxelTerrain) return true;
  RecordKind eKind;
  return sectionKind(eSection, 0, eKind) && m_pEntities->getKind(typeOf(eKind)) != nullptr;
}

bool TileEntityRecords::checkSection(TileSection eSection, const uint8_t* pBytes, size_t uSize,
                                     uint32_t uCount, uint32_t uVersion, std::string& sError) const {
  if (eSection == TileSection::VoxelTerrain) {
    if (uint64_t(uCount) * kVoxelChunkRecordSize != uSize) {
      sError = "the voxel terrain holds " + std::to_string(uSize) + " bytes, not " + std::to_string(uCount) +
               " chunks of " + std::to_string(kVoxelChunkRecordSize);
      return false;
    }
    return true;
  }
  RecordKind eKind;
  if (!sectionKind(eSection, 0, eKind)) {
    sError = "no entity kind in the editor takes these records";
    return false;
  }
  RecordReadContext context;
  context.sSource = m_sSource;
  context.uVersion = uVersion;
  context.sContentKey = DirectoryManager::findKeyForPath(m_sSource);
  context.assetNamed = assetNames();
  // The check reads the records' shape only: which picture a decal names is looked up when it is
  // read.
  DecalDirectory anyDecal;
  anyDecal.indexOf = [](const Uuid&) { return int64_t(0); };
  context.pDecals = &anyDecal;
  Checked checked;
  if (!readByteRecords(eKind, checked.vecArgs, pBytes, uSize, checked.uRead, uCount, context)) {
    sError = std::string("the ") + recordKindName(eKind) + " records are malformed";
    return false;
  }
  // What was read is kept for the read of the same bytes, but for decals.
  if (eKind != RecordKind::Decal) {
    checked.uSize = uSize;
    checked.uCount = uCount;
    checked.uVersion = uVersion;
    m_mapChecked[pBytes] = std::move(checked);
  }
  return true;
}

bool TileEntityRecords::takeChecked(const uint8_t* pBytes, size_t uSize, uint32_t uCount, uint32_t uVersion,
                                    const Vec3& vOrigin, std::vector<EntityCreateArgs>& vecArgs,
                                    size_t& uRead) {
  const auto it = m_mapChecked.find(pBytes);
  if (it == m_mapChecked.end()) return false;
  Checked checked = std::move(it->second);
  m_mapChecked.erase(it);
  if (checked.uSize != uSize || checked.uCount != uCount || checked.uVersion != uVersion) return false;
  // Read at the cell's corner (0, 0, 0): the same sums as reading them at the cell's origin.
  for (EntityCreateArgs& args : checked.vecArgs)
    args.transform = Transform(args.transform.getPosition() + vOrigin, args.transform.getRotation(),
                               args.transform.getScale());
  vecArgs = std::move(checked.vecArgs);
  uRead = checked.uRead;
  return true;
}

bool TileEntityRecords::readSection(TileSection eSection, uint32_t uLevel, const uint8_t* pBytes,
                                    size_t uSize, uint32_t uCount, const Vec3& vOrigin, uint32_t uVersion,
                                    size_t& uRead, std::string& sError) {
  if (eSection == TileSection::VoxelTerrain) {
    // Kept as the file holds it (checked whole): the voxel meshes make it again only when their
    // content is installed and they are voxelised.
    m_pEntities->m_mapKeptVoxelTerrain[{vOrigin.x, vOrigin.y}] = {
        uCount, std::vector<uint8_t>(pBytes, pBytes + uSize)};
    uRead = uSize;
    return true;
  }
  RecordKind eKind;
  if (!sectionKind(eSection, 0, eKind) || m_pEntities->getKind(typeOf(eKind)) == nullptr) {
    sError = "no entity kind in the editor takes these records";
    return false;
  }
  (void)uLevel;
  RecordReadContext context;
  context.sSource = m_sSource;
  context.vOrigin = vOrigin;
  context.uVersion = uVersion;
  context.sContentKey = DirectoryManager::findKeyForPath(m_sSource);
  context.assetNamed = assetNames();
  const DecalDirectory decals = decalDirectory();
  context.pDecals = &decals;
  std::vector<EntityCreateArgs> vecArgs;
  size_t uOffset = 0;
  if (takeChecked(pBytes, uSize, uCount, uVersion, vOrigin, vecArgs, uOffset)) {
    // Read once, by the tile's check.
  } else if (!readByteRecords(eKind, vecArgs, pBytes, uSize, uOffset, uCount, context)) {
    sError = std::string("the ") + recordKindName(eKind) + " records are malformed";
    return false;
  }
  uRead = uOffset;
  std::vector<size_t> vecRefused;
  if (eKind == RecordKind::Prefab) {
    // A prefab record names its file only: its contents are read from it here, with the file on
    // the stack so a prefab that holds itself stops there.
    m_pEntities->loadPrefabRecordContents(vecArgs, m_pEntities->openTilePrefabStack(), true);
    // A file that is not a prefab (or is damaged, or missing) gives arguments of no kind; it was
    // reported, and the record is kept.
    std::vector<size_t> vecRecordOf;
    std::vector<EntityCreateArgs> vecTaken;
    for (size_t u = 0; u < vecArgs.size(); ++u) {
      if (vecArgs[u].eTypeId >= EntityTypeId_COUNT) {
        vecRefused.push_back(u);
        continue;
      }
      vecRecordOf.push_back(u);
      vecTaken.push_back(std::move(vecArgs[u]));
    }
    std::vector<size_t> vecNotMade;
    m_pEntities->createEntities(vecTaken, &vecNotMade);
    for (size_t u : vecNotMade)
      vecRefused.push_back(vecRecordOf[u]);
    std::sort(vecRefused.begin(), vecRefused.end());
  } else {
    m_pEntities->createEntities(vecArgs, &vecRefused);
  }
  // Voxel meshes made here are voxelised into the voxel terrain again: the file's own is not kept.
  if (eKind == RecordKind::VoxelMesh && vecRefused.size() < vecArgs.size())
    m_pEntities->m_bVoxelMeshesMade = true;
  keepRefused(eSection, uLevel, eKind, pBytes, uSize, uCount, context, vecRefused);
  return true;
}

void TileEntityRecords::finishLoad(bool bSelectMade) {
  m_mapChecked.clear();
  // The entities still indexed are not in the state read back.
  m_pEntities->completeReload(bSelectMade);
  if (auto* pNodes = dynamic_cast<NodeEntityType*>(m_pEntities->getKind(EntityTypeId_Node))) {
    pNodes->fixDuplicateConnectionIds();
    pNodes->refresh();
  }
}

void TileEntityRecords::beginReload(uint32_t uVersion) {
  // The state read back holds its own kept records.
  m_pEntities->m_vecKeptRecords.clear();
  m_pEntities->clearSelection();
  if (m_bRecreateAll) {
    clearForReload();
    m_pEntities->completeReload(false);
    return;
  }
  // The records are written as an undo image writes them (no box, the origin at 0, no export).
  m_decals = decalDirectory();
  if (auto* pNodes = dynamic_cast<NodeEntityType*>(m_pEntities->getKind(EntityTypeId_Node)))
    pNodes->updateConnectionCells();
  m_pEntities->buildReuseIndex(
      DirectoryManager::findKeyForPath(m_sSource), uVersion,
      [this](RecordKind eKind, const std::vector<Entity>& vecEntities, std::vector<uint8_t>& out) {
        return writeRecords(eKind, vecEntities, RecordWriteOptions(), out);
      });
}

void TileEntityRecords::clearForReload() {
  m_pEntities->m_vecKeptRecords.clear();
  const std::vector<Entity> vecEntities = m_pEntities->getEntities();
  for (const Entity& entity : vecEntities) {
    RecordKind eKind;
    if (entity.type && recordKindOf(entity.type->getTypeId(), eKind))
      m_pEntities->destroyEntity(entity, false);
  }
}

} // namespace plotsmith
