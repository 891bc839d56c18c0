/*
 * Registers two named option sources as functions that collect the names when called, not at
 * registration. A manager created later is therefore still picked up, and names added to it appear
 * the next time the source is asked.
 */
#include "PlotsmithCommon/ShapeOptionSources.h"

#include "MyGuiCommon/DynamicDataEdit.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"

#include <string>
#include <vector>

namespace plotsmith {

namespace {

// Keeps the map's own iteration order and does not sort, so the names come out in order only if
// Map is an ordered map.
template <typename Map> std::vector<std::string> keysOf(const Map& map) {
  std::vector<std::string> vecNames;
  vecNames.reserve(map.size());
  for (const auto& entry : map)
    vecNames.push_back(entry.first);
  return vecNames;
}

} // namespace

void registerShapeOptionSources() {
  DynamicDataEdit::registerOptionSource("physicsMaterial", [] {
    return g_rigworkMaterialIdManager ? keysOf(g_rigworkMaterialIdManager->m_mapMaterialIds)
                                      : std::vector<std::string>{};
  });
  DynamicDataEdit::registerOptionSource("rotationSet", [] {
    return g_rigworkShapeManager ? keysOf(g_rigworkShapeManager->m_rotationNameMap)
                                 : std::vector<std::string>{};
  });
}

bool hasShapeOptionSources() {
  return DynamicDataEdit::hasOptionSource("physicsMaterial") &&
         DynamicDataEdit::hasOptionSource("rotationSet");
}

} // namespace plotsmith
