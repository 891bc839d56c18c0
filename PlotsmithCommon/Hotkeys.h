#pragma once
// The tile editor's hotkey table: each hotkey id names a key and the modifier set held with it
// (1 Shift, 2 Ctrl, 4 Alt). A key event of the editor's view that matches one triggers it for the
// rest of that frame, so that a tap whose press and release fall between two frames still counts;
// the state ends the frame. Menu captions spell the binding as a grey "(ctrl+O)". Main thread.
#include "MyGuiCommon/EditorHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plotsmith {

class Hotkeys : public HotkeyManager {
public:
  enum Id : uint32_t {
    OpenDataFile = 1,
    SaveDataFile = 2,
    ToggleSettings = 3,
    Undo = 4,
    Redo = 5,
    OpenTile = 6,
    SaveTile = 7,
    EntityTool = 8,
    GroundHeightTool = 9, // then the material, colour and clutter tools
  };

  // The editor's bindings: Ctrl+O, Ctrl+S, Ctrl+T; Ctrl+Z and Ctrl+Shift+Z undo and redo the tile;
  // Ctrl+Shift+O and Ctrl+Shift+S open and save it; Ctrl+0 the entity tool, Ctrl+1 to Ctrl+4 the
  // ground tools (height, material, colour, clutter).
  Hotkeys();

  // Replaces or adds a binding (virtual key, modifier set).
  void bind(uint32_t uHotkey, int32_t iVirtualKey, int32_t iModifiers);
  // A key went down with the modifiers held: the hotkey bound to exactly that is triggered.
  void onKeyPressed(int32_t iVirtualKey, int32_t iModifiers);
  // Triggered hotkeys stay triggered until the end of the frame.
  void endFrame() { m_vecTriggered.clear(); }

  bool isTriggered(uint32_t uHotkey) const override;
  std::string getBindingText(uint32_t uHotkey) const override;

  Hotkey get(uint32_t uHotkey) const { return Hotkey{uHotkey, this}; }

private:
  struct Binding {
    uint32_t uHotkey;
    int32_t iVirtualKey;
    int32_t iModifiers;
  };
  std::vector<Binding> m_vecBindings;
  std::vector<uint32_t> m_vecTriggered;
};

} // namespace plotsmith
