#pragma once
// The tile editor's keyboard and wheel shortcuts: each id names a key (a virtual-key code) and the
// exact modifier set held with it (1 Shift, 2 Ctrl, 4 Alt), or the wheel with a modifier set, the
// input it needs (the 3D view has the input: gate A; no widget holds the key focus: gate B) and
// the editor action it runs. Once a frame update fires every binding whose key went down this
// frame with exactly its modifiers and whose gates hold, in ascending id order, then the wheel
// bindings with the frame's wheel movement. Menus spell a binding as a grey "(ctrl+shift+s)".
// Main thread.
#include "MyGuiCommon/EditorHelpers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class InputManager;

namespace plotsmith {

struct HotkeyBinding {
  uint32_t m_uKey = 0;       // virtual-key code
  uint32_t m_uModifiers = 0; // 1 shift, 2 control, 4 alt; matched exactly
  bool m_bNeedsViewInput = true;
  bool m_bNeedsNoKeyFocus = true;
  std::function<void()> m_fnAction;
};

struct HotkeyWheelBinding {
  uint32_t m_uModifiers = 0;
  bool m_bNeedsViewInput = true;
  bool m_bNeedsNoKeyFocus = true;
  // (whole notches, rounded toward zero; the raw delta, 120 a notch, positive away from the user)
  std::function<void(int32_t, int32_t)> m_fnAction;
};

class Hotkeys : public HotkeyManager {
public:
  // The ids of the editor's bindings (keys and wheel share one id space).
  enum Id : int32_t {
    FocusSelection = 0,
    FocusLastSelected = 1,
    WheelMoveCamera = 2,
    WheelFlySpeed = 3,
    WheelBrushStrength = 4,
    WheelBrushSize = 5,
    DeleteSelection = 6,
    NewTile = 8,
    Save = 9,
    SaveAs = 10,
    Open = 11,
    PlaceCharacter = 13,
    Translate = 14,
    Rotate = 15,
    Scale = 16,
    EntityTool = 17,
    GroundHeightTool = 18,
    GroundMaterialTool = 19,
    GroundColourTool = 20,
    ClutterTool = 21,
    ToggleInfoBox = 28,
    MoveGrid = 31,
    ToggleGrid = 32,
    ToggleSnap = 33,
    TransformAroundOrigin = 34,
    Connect = 40,
    MoveToGrid = 41,
    MoveToGridHeight = 42,
    MoveGridToSelection = 43,
    MoveToGround = 44,
    MoveToGroundAndRotate = 45,
    Copy = 46,
    Paste = 47,
    Replace = 48,
    PasteTransform = 49,
    PastePosition = 50,
    PasteRotation = 51,
    PasteScale = 52,
    ResetTransform = 53,
    RoundTransform = 54,
    RandomRotation = 55,
    RandomYaw = 56,
    RandomOnPlane = 57,
    RandomInSphere = 58,
    CenterSelection = 59,
    ToggleOutliner = 61,
    ToggleVoxelMeshes = 62,
  };

  // The whole table, every binding with both gates and no action.
  Hotkeys();

  // Gives an existing key binding its action: it then needs the view's input, and no key focus
  // when bNeedsNoKeyFocus. An id without a key binding is ignored.
  void setAction(int32_t iId, std::function<void()> fnAction, bool bNeedsNoKeyFocus);
  void setWheelAction(int32_t iId, std::function<void(int32_t, int32_t)> fnAction, bool bNeedsNoKeyFocus);

  // The frame's input: key presses reported by the window's key events (a tap that goes down and
  // up between two frames still counts for this frame) and the input manager's key states, wheel
  // movement and modifier keys. Both hold until endFrame.
  void onKeyPressed(int32_t iVirtualKey, int32_t iModifiers);
  void setInput(const InputManager* pInput) { m_pInput = pInput; }
  void endFrame() { m_vecPressed.clear(); }

  // Whether the key binding's key went down this frame with exactly its modifiers and its gates
  // hold; the action is not run. False for an id without a key binding.
  bool isTriggered(int32_t iId, bool bViewInput, bool bNoKeyFocus) const;
  // Fires the actions of this frame (key bindings, then wheel bindings, each in ascending id order).
  void update(bool bViewInput, bool bNoKeyFocus);
  // "#BBBBBB(" + "ctrl+" + "shift+" + "alt+" (those held) + the key's name in lower case + ")";
  // empty for an id without a key binding.
  std::string getHotkeyText(int32_t iId) const;

  // For menus: pressed this frame with its modifiers, whatever the gates.
  bool isTriggered(uint32_t uHotkey) const override { return isTriggered(int32_t(uHotkey), true, true); }
  std::string getBindingText(uint32_t uHotkey) const override { return getHotkeyText(int32_t(uHotkey)); }
  Hotkey get(uint32_t uHotkey) const { return Hotkey{uHotkey, this}; }

  const std::map<int32_t, HotkeyBinding>& getBindings() const { return m_mapBindings; }
  const std::map<int32_t, HotkeyWheelBinding>& getWheelBindings() const { return m_mapWheelBindings; }
  // Whether the key went down this frame with exactly the modifier set.
  bool keyPressed(uint32_t uKey, uint32_t uModifiers) const {
    HotkeyBinding binding;
    binding.m_uKey = uKey;
    binding.m_uModifiers = uModifiers;
    return pressedThisFrame(binding);
  }
  // The modifier set held now (1 shift, 2 control, 4 alt).
  uint32_t currentModifiers() const;
  // The frame's wheel movement (120 a notch).
  int32_t wheelDelta() const;

private:
  bool pressedThisFrame(const HotkeyBinding& binding) const;
  static bool gatesHold(bool bNeedsView, bool bNeedsNoFocus, bool bViewInput, bool bNoKeyFocus) {
    return (!bNeedsView || bViewInput) && (!bNeedsNoFocus || bNoKeyFocus);
  }

  std::map<int32_t, HotkeyBinding> m_mapBindings;
  std::map<int32_t, HotkeyWheelBinding> m_mapWheelBindings;
  struct Press {
    uint32_t uKey;
    uint32_t uModifiers;
  };
  std::vector<Press> m_vecPressed;
  const InputManager* m_pInput = nullptr;
};

} // namespace plotsmith
