#pragma once
// The editor's icons ("gizmos"): camera-facing pictures drawn at entities that have no model of
// their own, and shown in the editor's lists. "$GAME_DATA/Plotsmith/gizmos.json" lists them
// ({"gizmos": [{"name", "path"}]}); an entry counts when both are non-empty, and takes the next
// index from 1. Index 0 is the default icon "$GAME_DATA/Gui/Editor/ed_gizmo_ring.png", under name
// hash 0. Kinds ask for their icon by the hash of their kind name ("decal", "prefab", ...); the
// icon index is the position of its texture in loadGizmoPaths(). Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plotsmith {

// One table read from one file; a missing or malformed file gives the default icon alone.
class GizmoTable {
public:
  explicit GizmoTable(const std::string& sPath);

  // The index of the hash; an unknown one logs "Gizmo hash <hash> not found" once and gives 0.
  int32_t getByHash(uint64_t uHash) const;
  // The path of the index; an unknown one logs "Gizmo <index> not found" once and gives the
  // default icon's path.
  std::string getPath(int32_t iIndex) const;

private:
  std::unordered_map<uint64_t, int32_t> m_mapHashToIndex;
  std::unordered_map<int32_t, std::string> m_mapIndexToPath;
};

class Gizmo {
public:
  static constexpr const char* kDefaultPath = "$GAME_DATA/Gui/Editor/ed_gizmo_ring.png";
  static constexpr const char* kTablePath = "$GAME_DATA/Plotsmith/gizmos.json";

  // h := h x 101 + c over the name's bytes taken as signed, in wrapping 64-bit arithmetic from 0.
  static constexpr uint64_t hashName(std::string_view name) {
    uint64_t h = 0;
    for (char c : name)
      h = h * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
    return h;
  }

  // The process's table, read from kTablePath at the first lookup and kept.
  static int32_t getGizmoByHash(uint64_t uHash);
  static std::string getGizmoPath(int32_t iIndex);
  // The file read afresh: the default icon's path, then the counting entries' paths in order.
  static std::vector<std::string> loadGizmoPaths(const std::string& sPath = kTablePath);
};

} // namespace plotsmith
