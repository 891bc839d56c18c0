#pragma once
// The presets of the gradient and the graph editor, one loader for both: the JSON objects of the
// editor's folder whose "type" names its kind, by file name; a preset's "nodes" (an array, or an
// object's members) read element by element in file order; the "Load ..." menu entry that applies
// one, and the rule that a preset of fewer than two nodes changes nothing.
#include "MyGuiCommon/EditorMenu.h"

#include <json/value.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CurvePresets {
public:
  // Adds every ".json" file of the folder that parses as an object whose "type" is szType; other
  // files are passed over.
  void load(const std::string& sFolder, const char* szType);
  const std::map<std::string, Json::Value>& get() const { return m_mapPresets; }
  // A child sLabel of the menu item with one entry per preset, each calling fnApply with its preset;
  // nothing without presets.
  void addLoadMenu(EditorMenu::Item& parent, const std::string& sLabel,
                   const std::function<void(const Json::Value&)>& fnApply) const;

  // The nodes fnRead makes of the preset's elements (none of an element it refuses), in file order;
  // none when the preset is not an object or its "nodes" neither an array nor an object.
  template <class Node>
  static std::vector<Node> readNodes(const Json::Value& preset,
                                     const std::function<std::optional<Node>(const Json::Value&)>& fnRead) {
    std::vector<Node> vecNodes;
    if (!preset.isObject()) return vecNodes;
    const Json::Value& nodes = preset["nodes"];
    if (!nodes.isArray() && !nodes.isObject()) return vecNodes;
    for (const Json::Value& element : nodes)
      if (std::optional<Node> node = fnRead(element)) vecNodes.push_back(*node);
    return vecNodes;
  }
  // The read nodes replace the edited list, then sorted, when there is a list and at least two were
  // read; true then.
  template <class Node>
  static bool apply(std::vector<Node> vecRead, std::vector<Node>* pNodes,
                    void (*fnSort)(std::vector<Node>&)) {
    if (vecRead.size() < 2 || pNodes == nullptr) return false;
    *pNodes = std::move(vecRead);
    fnSort(*pNodes);
    return true;
  }

private:
  std::map<std::string, Json::Value> m_mapPresets;
};
