#pragma once
// What the tile editor's menus and tool bar show for the editor's state, free of widgets: the
// enabled entries and check marks of the menu bar, the tool bar's active buttons and the undo
// menu's entries, and the texts of the document bar.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plotsmith {

class Plotsmith;

struct MenuState {
  bool bSaveEnabled = false;
  bool bDeleteTileEnabled = false;
  bool bShowGridEnabled = false;
  bool bShowGridChecked = false;
  bool bRandomRotation = false;
  // "View/Asset", "View/Harvestable", "View/Blueprint", "View/Prefab", "View/Node", "View/Decal".
  std::array<bool, 6> arrKindChecked{};
  bool bSnap = false;
  bool bOriginMode = false;
  int32_t iGizmoMode = 0;
  int32_t iToolMode = 4;
  size_t uHistoryCount = 0;
  size_t uCurrent = 0;
  bool bUndoEnabled = false;
  bool bRedoEnabled = false;
  bool bResetHistoryEnabled = false;
  bool bBackEnabled = false;
};

MenuState computeMenuState(const Plotsmith& core);

// The tool bar's tool buttons: id, icon file, tool tip, hotkey id and tool mode.
struct ToolButton {
  const char* szId;
  const char* szIcon;
  const char* szTip;
  int32_t iHotkey;
  int32_t iMode;
};
extern const std::array<ToolButton, 5> kToolButtons;

// n > 1 MiB: whole MiB and "mb"; n > 1 KiB: whole KiB and "kb"; otherwise n and "b".
std::string formatByteSize(uint64_t uBytes);
// The part of the path after its last "/" (backslashes read as "/"); the whole path without one.
std::string getFileName(const std::string& sPath);

} // namespace plotsmith
