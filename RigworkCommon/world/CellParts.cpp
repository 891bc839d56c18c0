/*
 * Turns the generator's placements for a cell into world-space nodes, tagged volumes, asset
 * collision objects and harvestables. Placements come with positions local to their cell, and each
 * builder adds 64 m per cell index in x and y. Harvestables are made and kept by the adding step,
 * then passed on by a separate hand-over, both through the same registered services. The services
 * are plain globals without a lock, so they must be set before cells are built.
 */
#include "world/CellParts.h"

#include "body/AssetPhysics.h"
#include "terrain/ITerrainGenerator.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>

namespace {

// Atomic because cells on different worker tasks draw ids from it at the same time.
std::atomic<int32_t> s_iNextProbeId{0};
CellHarvestableServices s_harvestableServices;

// v turned by q: v + 2 (w (q x v) + q x (q x v)).
Vec3 rotate(const Quat& q, const Vec3& v) {
  // The formula holds for unit quaternions; any other length would scale the result as well.
  const Vec3 u(q.x, q.y, q.z);
  const Vec3 t = glm::cross(u, v);
  return v + 2.0f * (q.w * t + glm::cross(u, t));
}

// The box spanned by p - r and p + r, r half the node's scale turned by its rotation (not its
// turned full extent).
void spanBox(const terrain::TerrainNode& node, Vec3& min, Vec3& max) {
  // Turning can make components of r negative, hence the min and max by component. Scale (2, 4, 2)
  // turned 90 degrees about z gives r = (-2, 1, 1) and a box reaching 2, 1 and 1 either side of
  // the position.
  const Vec3 r = rotate(node.rot, node.scale * 0.5f);
  min = glm::min(node.pos - r, node.pos + r);
  max = glm::max(node.pos - r, node.pos + r);
}

// The binary search needs the tags in ascending order; build sorts them before its first call.
bool hasTag(const std::vector<std::string>& vecSorted, const char* szTag) {
  return std::binary_search(vecSorted.begin(), vecSorted.end(), std::string(szTag));
}

} // namespace

// The reflection manager takes id 0 for an empty slot: the first probe is 1.
int32_t CellNodes::nextReflectionProbeId() { return s_iNextProbeId.fetch_add(1) + 1; }

std::vector<size_t> CellNodes::selectByTag(const std::vector<terrain::TerrainNode>& vecNodes,
                                           const std::string& sTag) {
  std::vector<size_t> vecOut;
  for (size_t i = 0; i < vecNodes.size(); ++i)
    if (std::find(vecNodes[i].tags.begin(), vecNodes[i].tags.end(), sTag) != vecNodes[i].tags.end())
      vecOut.push_back(i);
  return vecOut;
}

std::vector<size_t> CellNodes::selectByTags(const std::vector<terrain::TerrainNode>& vecNodes,
                                            const std::vector<std::string>& vecTags) {
  std::vector<std::string> vecRequired, vecExcluded;
  for (const std::string& sTag : vecTags) {
    if (!sTag.empty() && sTag[0] == '~')
      vecExcluded.push_back(sTag.substr(1));
    else
      vecRequired.push_back(sTag);
  }
  // std::includes needs both ranges sorted. It also counts repeats, which is why a tag named twice
  // must be carried twice.
  std::sort(vecRequired.begin(), vecRequired.end());
  std::vector<size_t> vecOut;
  for (size_t i = 0; i < vecNodes.size(); ++i) {
    // A sorted copy, since the caller's nodes are const and may hold their tags in any order.
    std::vector<std::string> vecHas = vecNodes[i].tags;
    std::sort(vecHas.begin(), vecHas.end());
    const bool bExcluded = std::any_of(vecExcluded.begin(), vecExcluded.end(), [&](const std::string& sTag) {
      return std::binary_search(vecHas.begin(), vecHas.end(), sTag);
    });
    // With no required tags std::includes is true, so exclusions alone still select nodes.
    if (!bExcluded && std::includes(vecHas.begin(), vecHas.end(), vecRequired.begin(), vecRequired.end()))
      vecOut.push_back(i);
  }
  return vecOut;
}

void CellNodes::build(terrain::ITerrainGenerator& generator, int32_t iCellX, int32_t iCellY) {
  const std::vector<terrain::TerrainNode>& vecSource = generator.getNodesForCell(iCellX, iCellY);
  vecNodes.reserve(vecNodes.size() + vecSource.size());
  for (const terrain::TerrainNode& source : vecSource) {
    // A copy, because the generator's own list stays local to the cell and must not be shifted.
    terrain::TerrainNode node = source;
    // In cell (2, -1) a node at local (10, 5) lands at (138, -59); the height is left as it is.
    node.pos.x += 64.0f * float(iCellX);
    node.pos.y += 64.0f * float(iCellY);
    // Must come before the hasTag calls below. The stored node keeps the sorted order too.
    std::sort(node.tags.begin(), node.tags.end());
    if (hasTag(node.tags, "REFLECTION"))
      vecReflectionProbes.push_back({node.pos, 2.0f * rotate(node.rot, node.scale), nextReflectionProbeId()});
    if (hasTag(node.tags, "ZONE_PORTAL")) vecZonePortals.push_back({node.pos, node.scale, node.rot});
    // The tags are tested independently, so a node with two of them adds a volume to both lists.
    // iKind keeps its default in all three; the list tells the liquids apart.
    const std::pair<const char*, std::vector<LiquidVolume>*> arrLiquids[] = {
        {"WATER", &vecWaterVolumes}, {"CHEMICALS", &vecChemicalVolumes}, {"OIL", &vecOilVolumes}};
    for (const auto& [szTag, pList] : arrLiquids)
      if (hasTag(node.tags, szTag)) {
        LiquidVolume volume;
        spanBox(node, volume.min, volume.max);
        pList->push_back(volume);
      }
    const char* arrBoxes[] = {"TBOX0", "TBOX1", "TBOX2", "TBOX3"};
    for (int32_t i = 0; i < 4; ++i)
      if (hasTag(node.tags, arrBoxes[i])) {
        NumberedBox box;
        spanBox(node, box.min, box.max);
        box.iNumber = i;
        vecNumberedBoxes.push_back(box);
      }
    // Moved last, as the steps above still read the node.
    vecNodes.push_back(std::move(node));
  }
}

// Constructor and destructor are defined here, where AssetPhysicsInstance is complete; the header
// only declares it, and unique_ptr needs the full type to delete it.
CellAssets::CellAssets() = default;
CellAssets::~CellAssets() = default;

void CellAssets::build(terrain::ITerrainGenerator& generator, int32_t iCellX, int32_t iCellY,
                       terrain::AssetPhysics* pAssetPhysics) {
  // A rebuild starts afresh and destroys the earlier instances, so they must be out of any physics
  // world by then. CellNodes::build, by contrast, appends.
  vecInstances.clear();
  const float fCornerX = 64.0f * float(iCellX), fCornerY = 64.0f * float(iCellY);
  // Without asset physics the loop never runs and the cell ends with no instances.
  for (uint32_t uLevel = 0; uLevel < 4 && pAssetPhysics; ++uLevel) {
    const std::vector<terrain::TerrainAsset>& vecPlacements =
        generator.getAssetsForCell(iCellX, iCellY, uLevel);
    vecInstances.reserve(vecInstances.size() + vecPlacements.size());
    for (const terrain::TerrainAsset& placement : vecPlacements) {
      std::unique_ptr<AssetPhysicsInstance> pInstance = pAssetPhysics->createBodies(
          placement.uuid, btVector3(fCornerX + placement.pos.x, fCornerY + placement.pos.y, placement.pos.z),
          btQuaternion(placement.rot.x, placement.rot.y, placement.rot.z, placement.rot.w),
          btVector3(placement.scale.x, placement.scale.y, placement.scale.z),
          btVector3(placement.slopeNormal.x, placement.slopeNormal.y, placement.slopeNormal.z));
      if (pInstance) vecInstances.push_back(std::move(pInstance));
    }
  }
  // Returns the room reserved for placements that gave no instance.
  vecInstances.shrink_to_fit();
}

void setCellHarvestableServices(CellHarvestableServices services) {
  s_harvestableServices = std::move(services);
}
const CellHarvestableServices& getCellHarvestableServices() { return s_harvestableServices; }

namespace {
CellScriptObjectServices s_scriptObjectServices;
}

void setCellScriptObjectServices(CellScriptObjectServices services) {
  s_scriptObjectServices = std::move(services);
}

const CellScriptObjectServices& getCellScriptObjectServices() { return s_scriptObjectServices; }

void CellHarvestables::add(terrain::ITerrainGenerator& generator, int32_t iCellX, int32_t iCellY,
                           uint32_t uSizeClass, uint16_t uWorldId, bool bKinematic) {
  const std::vector<terrain::TerrainHarvestable>& vecPlacements =
      bKinematic ? generator.getKinematicsForCell(iCellX, iCellY, uSizeClass)
                 : generator.getHarvestablesForCell(iCellX, iCellY, uSizeClass);
  const CellHarvestableServices& services = s_harvestableServices;
  // Without a factory nothing can be made, and the list stays as it was.
  if (!services.fnCreate) return;
  m_vecHarvestables.reserve(m_vecHarvestables.size() + vecPlacements.size());
  for (const terrain::TerrainHarvestable& placement : vecPlacements) {
    const Vec3 position(64.0f * float(iCellX) + placement.pos.x, 64.0f * float(iCellY) + placement.pos.y,
                        placement.pos.z);
    std::shared_ptr<Harvestable> pHarvestable = services.fnCreate(uWorldId, placement, position, bKinematic);
    // Skipping null here lets handOver and the readers of the list rely on every entry being an
    // object.
    if (!pHarvestable) continue;
    // Red in the top byte down to alpha in the lowest.
    const uint32_t uWord = placement.color;
    // 0xFF8000FF gives red 1, green 128 / 255 = about 0.5, blue 0 and alpha 1.
    const Color colour{float(uWord >> 24) / 255.0f, float((uWord >> 16) & 0xFF) / 255.0f,
                       float((uWord >> 8) & 0xFF) / 255.0f, float(uWord & 0xFF) / 255.0f};
    // Done while pHarvestable still holds the object; the next line moves it into the list.
    if (services.fnApplyPlacement) services.fnApplyPlacement(*pHarvestable, colour, placement.params.get());
    m_vecHarvestables.push_back(std::move(pHarvestable));
  }
}

// Each pointer is moved out, so the cell keeps no share of what it handed over. Without fnAdd the
// clear drops the cell's references instead. A second call finds an empty list and does nothing.
void CellHarvestables::handOver() {
  const CellHarvestableServices& services = s_harvestableServices;
  for (std::shared_ptr<Harvestable>& pHarvestable : m_vecHarvestables)
    if (services.fnAdd) services.fnAdd(std::move(pHarvestable));
  m_vecHarvestables.clear();
}
