/*
 * Turns a cell's terrain placements into creation records, then hands the finished records to the
 * creation manager in a separate step. Building sorts the placements into ones imported alone and
 * ones merged into a single record, and fills the zone tree only when something was merged.
 * Applying must come before the split checks, because it fills the body list they walk. The
 * controller entries stay in the records after applying, so interactables can still be collected
 * then.
 */
#include "request/CellCreationImport.h"

#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "network/UniqueIdProvider.h"
#include "request/BlueprintVisuals.h"
#include "terrain/ITerrainGenerator.h"

#include <json/value.h>

#include <limits>

namespace {

CellCreationDesc descOf(const terrain::TerrainCreation& placement) {
  CellCreationDesc desc;
  desc.sPathOrJson = placement.pathOrJson;
  desc.pos = placement.pos;
  desc.rot = placement.rot;
  desc.uFlags = placement.flags;
  desc.vecTags = placement.tags;
  // Keys are narrowed to 32 bits; if two become equal, the one visited later wins.
  for (const auto& [iKey, uColor] : placement.changeColor)
    desc.mapChangeColor[uint32_t(iKey)] = uColor;
  desc.iZoneIndex = placement.zoneIndex;
  desc.iSortingIndex = placement.sortingIndex;
  return desc;
}

// One ordinary placement, imported alone: invalid joint positions are taken as they are.
MergedCellCreation importAlone(const terrain::TerrainCreation& placement, const Vec3& corner,
                               uint16_t uWorldId, IUniqueIdProvider& ids) {
  MergedCellCreation record;
  CreationImporter importer(uWorldId, placement.flags, ids, ImportExtraFlag::IgnoreJointPlacement);
  importer.importFromFile(placement.pathOrJson, corner + placement.pos, placement.rot, record.import);
  // Block grids are prepared only for a successful import; a failed record is still returned, with
  // its result code for the later steps to check.
  if (record.import.resultCode == CreationImport::ResultCode::OK) prepareImportBlockGrids(record.import);
  // A set, so a repeated tag counts once. The tag "ab" hashes to 97 * 101 + 98 = 9895.
  std::set<int64_t> setTags;
  for (const std::string& sTag : placement.tags)
    setTags.insert(CreationUtil::hashTag(sTag));
  // A controller without a host shape gets no entry, as the entry needs that shape's uuid. The
  // zone is 0 because placements with another zone index take the merged path.
  for (const std::shared_ptr<ControllerBase>& pController : record.import.vecControllers)
    if (const std::shared_ptr<ChildShape>& pHost = pController->getHostShape())
      record.vecControllerEntries.push_back({pController, pHost->getUuid(), setTags, 0});
  return record;
}

} // namespace

uint32_t lightReductionChanceOf(const Json::Value& terrainParameters) {
  // Looking up a name in a JSON array or number is an error in jsoncpp, so anything but an object
  // stops here.
  if (!terrainParameters.isObject()) return 0;
  const Json::Value& value = terrainParameters["lightReductionChance"];
  if (!value.isNumeric()) return 0;
  if (value.isUInt64()) return value.asUInt64() > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value.asUInt64());
  // Only negative integers get here, and they wrap: -1 becomes 4294967295, which the caller caps
  // to 100, while -4294967295 becomes 1.
  if (value.isInt64()) return uint32_t(uint64_t(value.asInt64()));
  // A fraction or a number past 64 bits.
  const double d = value.asDouble();
  // NaN is the one value unequal to itself; it must go before the integer casts, which are
  // undefined for it.
  if (!(d == d)) return 0;
  if (d >= 4294967295.0) return 0xFFFFFFFFu;
  // The lower bound keeps the cast within the signed 64-bit range. Fractions are cut towards zero:
  // 37.9 gives 37 and -0.5 gives 0.
  return d <= -9.2e18 ? 0u : uint32_t(uint64_t(int64_t(d)));
}

std::unique_ptr<CellCreationRecords>
buildCellCreations(const std::vector<terrain::TerrainCreation>& vecPlacements, int32_t iX, int32_t iY,
                   uint16_t uWorldId, const Json::Value& terrainParameters, bool bInitFlag,
                   IUniqueIdProvider& ids) {
  auto pOut = std::make_unique<CellCreationRecords>();
  // Cells are 64 metres wide, so cell (-2, 1) has its corner at (-128, 64, 0).
  const Vec3 corner(float(iX) * 64.0f, float(iY) * 64.0f, 0.0f);
  std::vector<CellCreationDesc> vecMerged;
  for (const terrain::TerrainCreation& placement : vecPlacements) {
    // A zone index other than 0 is enough to merge, even without the flag.
    if ((placement.flags & terrain::CreationFlag::MergeCreation) || placement.zoneIndex != 0) {
      vecMerged.push_back(descOf(placement));
      continue;
    }
    pOut->m_vecRecords.push_back(importAlone(placement, corner, uWorldId, ids));
  }
  if (!vecMerged.empty()) {
    // A percentage: values past what a signed chance holds count as always.
    const uint32_t uChance = lightReductionChanceOf(terrainParameters);
    if (!pOut->m_zoneTree.vecZones.empty()) RW_ASSERT_TEXT("m_zoneTree.vecZones.empty()");
    // The merged descriptors keep positions relative to the cell, so the corner is passed
    // separately.
    pOut->m_vecRecords.push_back(CreationUtil::createFromJson(
        uWorldId, vecMerged, pOut->m_zoneTree, corner, int32_t(std::min<uint32_t>(uChance, 100u)), ids));
    pOut->m_bHasZones = bInitFlag && !pOut->m_zoneTree.vecZones.empty();
    // Set even when the merge left no zones, unlike the flag above.
    pOut->m_bZoneBuilt = true;
  }
  return pOut;
}

void CellCreationRecords::apply() {
  for (MergedCellCreation& record : m_vecRecords) {
    CreationImport& import = record.import;
    if (import.resultCode != CreationImport::ResultCode::OK) {
      RW_LOG_COLOUR(5, UTILS::LogFlag::Default, "Failed creation Code: ", int32_t(import.resultCode));
      continue;
    }
    addImportedCreation(import);
    // The bodies must be copied before the import's lists are cleared below.
    m_vecCreatedBodies.insert(m_vecCreatedBodies.end(), import.vecBodies.begin(), import.vecBodies.end());
    // The objects are the creation manager's now.
    import.vecBodies.clear();
    import.vecBodyPhysicProxies.clear();
    import.vecChildShapes.clear();
    import.vecJoints.clear();
    import.vecShapeGroups.clear();
  }
}

void CellCreationRecords::queueSplitChecks() {
  if (!g_rigworkCreationManager) return;
  for (const std::shared_ptr<RigidBody>& pBody : m_vecCreatedBodies)
    if (!pBody->wantsDestroyOrUnload()) g_rigworkCreationManager->queueBodySplit(pBody, false);
}

void CellCreationRecords::collectInteractables(std::vector<CellInteractable>& vecOut) const {
  for (const MergedCellCreation& record : m_vecRecords) {
    if (record.import.resultCode != CreationImport::ResultCode::OK) continue;
    for (const CreationControllerEntry& entry : record.vecControllerEntries)
      if (entry.pController) vecOut.push_back({entry.pController->getId(), entry.uuid, entry.setTagHashes});
  }
}

void registerCellCreationServices() {
  CellCreationServices services;
  services.fnBuild = [](terrain::ITerrainGenerator& generator,
                        const std::vector<terrain::TerrainCreation>& vecPlacements, int32_t iX, int32_t iY,
                        uint16_t uWorldId) -> std::unique_ptr<CellCreations> {
    // The provider is looked up at each build, not at registration; without one the result is
    // null.
    if (!g_rigworkUniqueIdProvider) return nullptr;
    return buildCellCreations(vecPlacements, iX, iY, uWorldId, generator.getTerrainParameters(),
                              generator.getInitFlag() != 0, *g_rigworkUniqueIdProvider);
  };
  setCellCreationServices(services);
}
