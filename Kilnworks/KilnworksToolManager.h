#pragma once
// The tool manager the shape icon and cache processes install, so that the engine's item and tool
// code finds one: all of the shared tool logic and tool-set loading, but no client tool
// implementations (it registers no factories). Only one exists at a time: construction makes it
// the engine's tool-manager instance, destruction clears that. Main thread.
#include "gameplay/ToolManagerBase.h"

#include <memory>
#include <vector>

class AnimatedMesh;

class KilnworksToolManager : public ToolManagerBase {
public:
  KilnworksToolManager() = default;
  ~KilnworksToolManager() override = default;
  using ToolManagerBase::loadToolSets;

  // Icon queries (KilnworksToolIcons.cpp). The tools that get an icon: those of the tool sets of a
  // data-root flag (1 game, 2 challenge, 4 survival), in the manager's order, but for those whose
  // "autoTool" is the boolean true.
  std::vector<Uuid> getIconToolUuids(uint32_t uRootFlag) const;
  // The tool's "previewRenderable" loaded as a model of the preview scene (its bind pose); empty
  // for a uuid that is no tool, names no model or whose model does not load (logged).
  std::shared_ptr<AnimatedMesh> createPreviewRenderable(const Uuid& uuid) const;
  // The lod-0 mesh positions of that model in grid units (a quarter of a metre), x, y, z after each
  // other; empty when unknown or unreadable.
  std::vector<float> getPreviewPoints(const Uuid& uuid) const;
  // The icon's turn of the tool: its "previewRotation" (nine numbers, a 3 x 3 matrix by rows) when
  // it has at least nine and they form a rotation, else the icons' default turn, whose matrix
  // columns are (-1, 0, 0), (0, 0, 1), (0, 1, 0).
  Quat getIconPreviewRotation(const Uuid& uuid) const;
  static Quat defaultIconRotation();
};
