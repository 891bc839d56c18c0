/*
 * Maps material names to ids read from a JSON file, and finds the material of the ground at a
 * world position through a lookup function set from outside. Construction publishes the global
 * pointer and then loads the file; a file that cannot be used adds no names, and an unknown name
 * gives id 0. Until a ground lookup is set, ground queries answer the default material.
 */
#include "shape/MaterialIdManager.h"

#include "body/TerrainProxies.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "shape/ShapeDataFiles.h"

#include <json/value.h>

#include <cmath>

MaterialIdManager* g_rigworkMaterialIdManager = nullptr;

MaterialIdManager::MaterialIdManager() : MaterialIdManager("$GAME_DATA/Objects/Database/material_ids.json") {}

MaterialIdManager::MaterialIdManager(const std::string& sPath) {
  RW_ASSERT(g_rigworkMaterialIdManager == nullptr);
  g_rigworkMaterialIdManager = this;
  loadMaterialIds(sPath);
}

MaterialIdManager::~MaterialIdManager() {
  if (g_rigworkMaterialIdManager == this) g_rigworkMaterialIdManager = nullptr;
}

// Adds to the table without clearing it: a name met again, in a later element or a later load,
// takes the newer id.
void MaterialIdManager::loadMaterialIds(const std::string& sPath) {
  Json::Value doc;
  if (!shapefiles::loadJson(sPath, doc)) return;
  if (!doc.isObject() || !doc["idList"].isArray()) {
    RW_LOG_ERROR("Material id file '", sPath, "': idList must be an array");
    return;
  }
  const Json::Value& list = doc["idList"];
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& element = list[i];
    if (!element.isObject()) {
      RW_LOG_ERROR("Material id file '", sPath, "': idList[", i, "] must be an object; it is skipped");
      continue;
    }
    for (const std::string& sName : element.getMemberNames()) {
      const Json::Value& v = element[sName];
      double d;
      if (v.isNumeric())
        d = v.asDouble();
      else if (v.isBool())
        d = v.asBool() ? 1.0 : 0.0;
      else if (v.isNull())
        d = 0.0;
      else {
        RW_LOG_ERROR("Material id file '", sPath, "': idList[", i, "].", sName,
                     " must be a number; it is skipped");
        continue;
      }
      // NaN fails both comparisons of the clamp below and would reach the integer conversion,
      // which is undefined for it.
      if (std::isnan(d)) d = 0.0;
      const double dClamped = d < -2147483648.0 ? -2147483648.0 : (d > 2147483647.0 ? 2147483647.0 : d);
      // Truncates towards zero: 3.7 gives 3 and -2.5 gives -2.
      const int32_t iId = int32_t(dClamped);
      // Ids are whole numbers: a fraction or a value beyond 32 bits is taken as the integer it
      // truncates or clamps to, and said so.
      if (dClamped != d)
        RW_LOG_WARNING("Material id file '", sPath, "': idList[", i, "].", sName, " is ", d,
                       ", beyond the 32-bit range; taken as ", iId);
      else if (double(iId) != d)
        RW_LOG_WARNING("Material id file '", sPath, "': idList[", i, "].", sName, " is ", d,
                       ", not a whole number; taken as ", iId);
      // A negative id wraps when stored: -1 becomes 4294967295.
      m_mapMaterialIds[sName] = uint32_t(iId);
    }
  }
  if (m_mapMaterialIds.find("Default") == m_mapMaterialIds.end())
    RW_LOG_ERROR("Material id file '", sPath,
                 "': idList names no \"Default\" material; the default material id is 0");
}

uint32_t MaterialIdManager::getMaterialId(const std::string& sName) const {
  auto it = m_mapMaterialIds.find(sName);
  return it == m_mapMaterialIds.end() ? 0 : it->second;
}

// Searches the whole table in name order, so of several names with the same id the alphabetically
// first is returned.
std::string MaterialIdManager::getMaterialName(uint32_t uId) const {
  for (const auto& [sName, uMaterialId] : m_mapMaterialIds)
    if (uMaterialId == uId) return sName;
  return "";
}

uint32_t MaterialIdManager::getGroundMaterialId(const Vec3& position, uint16_t uWorldId) const {
  const int32_t x = int32_t(std::round(position.x)); // halves away from zero
  const int32_t y = int32_t(std::round(position.y));
  // Floor keeps negative positions in the right cell: x = -1 gives cell -1, where integer division
  // would give 0.
  const int32_t iCellX = int32_t(std::floor(double(x) / CellSize));
  const int32_t iCellY = int32_t(std::floor(double(y) / CellSize));
  const GroundQuery query = m_fnGroundLookup ? m_fnGroundLookup(uWorldId, iCellX, iCellY) : GroundQuery();
  // A missing world or unloaded cell gives the default material, whereas a loaded cell without a
  // surface grid gives 0.
  if (!query.m_bWorldHasTerrain || !query.m_bCellLoaded) return getDefaultMaterialId();
  if (!query.m_pSurface) return 0;
  // The remainder of a negative number is negative in C++, so the cell size is added and the
  // remainder taken again: -1 becomes 63, the last column of cell -1, and 70 becomes 6.
  const int32_t lx = ((x % CellSize) + CellSize) % CellSize;
  const int32_t ly = ((y % CellSize) + CellSize) % CellSize;
  if (!(lx >= 0 && lx < CellSize && ly >= 0 && ly < CellSize))
    RW_ASSERT_TEXT("x >= 0 && x < CellSize && y >= 0 && y < CellSize");
  return query.m_pSurface->m_arrIds[lx][ly];
}

std::shared_ptr<TerrainAssetPhysicsProxy> MaterialIdManager::findAssetMaterial(const Uuid& assetUuid) const {
  auto it = m_mapAssetProxies.find(assetUuid);
  return it == m_mapAssetProxies.end() ? nullptr : it->second;
}

// Without a record the proxy keeps the material id and mass it was constructed with.
std::shared_ptr<TerrainAssetPhysicsProxy>
MaterialIdManager::createAssetProxy(const Uuid& assetUuid, const TerrainAssetMaterialRecord* pRecord) {
  std::shared_ptr<TerrainAssetPhysicsProxy> pProxy = RW_NEW_SHARED(TerrainAssetPhysicsProxy);
  if (!pProxy) return nullptr;
  pProxy->m_arrAssetId = assetUuid.m_arrBytes;
  if (pRecord) {
    pProxy->m_iMaterialId = int32_t(pRecord->m_uMaterialId);
    pProxy->m_fMass = pRecord->m_fMass;
  }
  return pProxy;
}
