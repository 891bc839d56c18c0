/*
 * Fills a map of JSON presets keyed by file name and turns it into menu entries; load has to run
 * before addLoadMenu, as a built menu gains no later presets.
 */
#include "Sparkbench/CurvePresets.h"

#include "core/Util.h"
#include "core/io/FileUtil.h"
#include "ugc/UgcContentKinds.h"

void CurvePresets::load(const std::string& sFolder, const char* szType) {
  for (const std::string& sPath : listFilesWithSuffix(sFolder, ".json")) {
    Json::Value root;
    if (!loadJsonFile(sPath, root) || !root.isObject() || !root.isMember("type")) continue;
    if (root["type"] != Json::Value(szType)) continue;
    m_mapPresets[FileUtil::getFileNameWithoutExtension(sPath)] = root;
  }
}

void CurvePresets::addLoadMenu(EditorMenu::Item& parent, const std::string& sLabel,
                               const std::function<void(const Json::Value&)>& fnApply) const {
  if (m_mapPresets.empty()) return;
  EditorMenu::Item load(sLabel);
  for (const auto& [sName, preset] : m_mapPresets) {
    // The entry owns this copy, so a later load that replaces the map's element leaves a built
    // menu working.
    const Json::Value value = preset;
    load.addChild(EditorMenu::Item(sName, [fnApply, value] { fnApply(value); }));
  }
  parent.addChild(load);
}
