/*
 * Reads the icon list into two maps, from name hash to index and from index to path, and answers
 * lookups from one shared table. A single reader decides which entries count for both the table
 * and the plain path list, so index n in the table is position n in the list. Lookups that find
 * nothing fall back to the default icon.
 */
#include "PlotsmithCommon/Gizmo.h"

#include "core/Log.h"
#include "core/Util.h"

#include <json/value.h>

#include <memory>

namespace plotsmith {

namespace {

// The counting entries of the file in order: (name, path), both non-empty.
std::vector<std::pair<std::string, std::string>> readEntries(const std::string& sPath) {
  std::vector<std::pair<std::string, std::string>> vecEntries;
  Json::Value root;
  if (!loadJsonFile(sPath, root) || !root.isObject()) return vecEntries;
  const Json::Value& gizmos = root["gizmos"];
  if (!gizmos.isArray() && !gizmos.isObject()) return vecEntries;
  for (const Json::Value& entry : gizmos) {
    if (!entry.isObject()) continue;
    const Json::Value& name = entry["name"];
    const Json::Value& path = entry["path"];
    if (!name.isString() || !path.isString()) continue;
    if (name.asString().empty() || path.asString().empty()) continue;
    vecEntries.emplace_back(name.asString(), path.asString());
  }
  return vecEntries;
}

} // namespace

GizmoTable::GizmoTable(const std::string& sPath) {
  int32_t iNext = 1;
  for (const auto& [sName, sIconPath] : readEntries(sPath)) {
    const uint64_t uHash = Gizmo::hashName(sName);
    if (m_mapHashToIndex.count(uHash) != 0)
      RW_LOG_WARNING("Gizmo ", sName, " listed again: the later entry wins");
    // A repeated name still uses up an index. With "decal" listed first and third, its hash ends
    // at 3 while index 1 keeps its own path, so later positions do not shift.
    m_mapHashToIndex[uHash] = iNext;
    m_mapIndexToPath[iNext] = sIconPath;
    ++iNext;
  }
  // Written after the loop so that the default holds hash 0 whatever the file lists; index 0 is
  // free because counting starts at 1.
  m_mapIndexToPath[0] = Gizmo::kDefaultPath;
  m_mapHashToIndex[0] = 0;
}

int32_t GizmoTable::getByHash(uint64_t uHash) const {
  const auto it = m_mapHashToIndex.find(uHash);
  if (it != m_mapHashToIndex.end()) return it->second;
  RW_LOG_ERROR_ONCE("Gizmo hash ", uHash, " not found");
  return 0;
}

std::string GizmoTable::getPath(int32_t iIndex) const {
  const auto it = m_mapIndexToPath.find(iIndex);
  if (it != m_mapIndexToPath.end()) return it->second;
  RW_LOG_ERROR_ONCE("Gizmo ", iIndex, " not found");
  return Gizmo::kDefaultPath;
}

namespace {
const GizmoTable& processTable() {
  static const GizmoTable table(Gizmo::kTablePath);
  return table;
}
} // namespace

int32_t Gizmo::getGizmoByHash(uint64_t uHash) { return processTable().getByHash(uHash); }

std::string Gizmo::getGizmoPath(int32_t iIndex) { return processTable().getPath(iIndex); }

std::vector<std::string> Gizmo::loadGizmoPaths(const std::string& sPath) {
  std::vector<std::string> vecPaths{kDefaultPath};
  for (auto& entry : readEntries(sPath))
    vecPaths.push_back(std::move(entry.second));
  return vecPaths;
}

} // namespace plotsmith
