#pragma once
// The mapping from physical inputs (keys, mouse buttons, wheel steps, each under a set of held
// modifiers) to the game's actions, persisted in keybinds.json. Two vocabularies: character
// actions and seated actions (used while the player sits in a seat). Main thread only.
//
// Input codes: keys are virtual-key codes, mouse buttons 0 left, 1 right, 2 middle, 3 and 4 the
// side buttons; a wheel step is a signed direction, positive away from the user. Modifier sets:
// 1 Shift, 2 Ctrl, 4 Alt. Action 0 means no action everywhere.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}

class KeyBindings {
public:
  static constexpr int kFileVersion = 7;
  static constexpr int kActionAttack = 1;
  static constexpr int kActionCreate = 2;
  static constexpr int kActionUse = 3;
  static constexpr int kActionTinker = 4;
  static constexpr int kActionCancel = 5;
  static constexpr int kActionForward = 6;
  static constexpr int kActionBackward = 7;
  static constexpr int kActionStrafeLeft = 8;
  static constexpr int kActionStrafeRight = 9;
  static constexpr int kActionJump = 10;
  static constexpr int kActionCrawl = 11;
  static constexpr int kActionSprint = 12;
  static constexpr int kActionNextCreateRotation = 13;
  static constexpr int kActionPreviousCreateRotation = 14;
  static constexpr int kActionMenuItem0 = 15;
  static constexpr int kActionNextMenuItem = 25;
  static constexpr int kActionPreviousMenuItem = 26;
  static constexpr int kActionZoomIn = 28;
  static constexpr int kActionZoomOut = 29;
  static constexpr int kActionChat = 30;
  static constexpr int kActionInventory = 31;
  static constexpr int kActionLogbook = 32;
  static constexpr int kActionHandbook = 33;
  static constexpr int kActionForceBuild = 34;
  static constexpr int kActionLiftUp = 35;
  static constexpr int kActionLiftDown = 36;
  static constexpr int kActionHideGui = 37;
  static constexpr int kActionStuck = 38;
  static constexpr int kActionSelectHotbar1 = 39;
  static constexpr int kActionNextHotbar = 42;
  static constexpr int kActionPreviousHotbar = 43;
  static constexpr int kActionReset = 44;
  static constexpr int kActionReload = 45;

  // Modifier set -> (input code -> action).
  using InputBinds = std::map<int, std::unordered_map<int, int>>;
  // Modifier set -> action of one wheel direction.
  using ScrollBinds = std::map<int, int>;

  // sFilePath is the key-binding file; without one, g_sKeybindsFile as set up at start-up (the
  // user directory + "/keybinds.json").
  explicit KeyBindings(std::string sFilePath = {});
  ~KeyBindings();
  KeyBindings(const KeyBindings&) = delete;
  KeyBindings& operator=(const KeyBindings&) = delete;

  // A held modifier set without a binding of its own falls back to the binding without
  // modifiers (unless bExact), never to a partial combination.
  int getKeyAction(int iKey, int iModifiers, bool bExact = false) const;
  int getMouseButtonAction(int iButton, int iModifiers, bool bExact = false) const;
  int getScrollAction(int iDirection, int iModifiers, bool bExact = false) const;
  int getSeatedKeyAction(int iKey, int iModifiers) const;
  int getSeatedMouseButtonAction(int iButton, int iModifiers) const;
  int getSeatedScrollAction(int iDirection, int iModifiers) const;

  // Binding a character action also binds its seated counterpart to the same input; action 0
  // unbinds both.
  void bindKey(int iAction, int iModifiers, int iKey);
  void bindMouseButton(int iAction, int iModifiers, int iButton);
  void bindScroll(int iAction, int iModifiers, int iDirection);

  // The wanted index-th wheel binding of an action, continuing a count the caller advanced over
  // the action's key and button bindings: up slots in ascending modifier order, then down slots.
  bool findScrollBinding(int iAction, int& iModifiers, int& iDirection, int& iCounter,
                         int iWantedIndex) const;

  // One input bound to an action: a key, a mouse button or a wheel direction under a modifier set.
  struct BoundInput {
    enum class Kind { Key, MouseButton, Scroll } eKind = Kind::Key;
    int iModifiers = 0;
    int iCode = 0; // key code, button, or wheel direction (1 up, -1 down)
  };
  // The action's inputs in binding order: keys, then buttons (modifier sets ascending, codes
  // ascending within a set), then wheel slots as findScrollBinding counts them.
  std::vector<BoundInput> listBindings(int iAction) const;
  // The text of the action's binding number iIndex: "Ctrl + ", "Alt + ", "Shift + " and the
  // input's name; "#{MENU_OPTIONS_CONTROLS_NOT_BOUND}" when it has no such binding. With images,
  // the rich text of hint lines: modifiers as orange badges, Space, the arrows, the mouse buttons
  // and the wheel as key images ("<img ...>icon_keybinds_*.png</img>"), other keys as orange caps.
  std::string makeBindingGlyphText(int iAction, int iIndex, bool bImages) const;
  static std::string getKeyName(int iKey);
  static std::string getMouseButtonName(int iButton);
  // Replaces every binding by the default table.
  void setDefaults();
  // False when there is no path, the file is missing or empty (bindings untouched), or the file
  // is malformed (bindings cleared; the caller installs the defaults).
  bool load();
  bool load(const std::string& sFilePath);
  // False (logged) when the file cannot be written.
  bool save();

  const std::string& getFilePath() const;
  // Names of the actions as the file stores them; empty for unknown identifiers.
  std::string getActionName(int iAction) const;
  std::string getSeatedActionName(int iAction) const;

  std::unordered_map<std::string, int> m_mapActionIds;
  std::unordered_map<std::string, int> m_mapSeatedActionIds;
  std::map<int, int> m_mapSeatedActionOf;

  InputBinds m_mapKeyBinds;
  InputBinds m_mapMouseButtonBinds;
  ScrollBinds m_mapScrollUpBinds;
  ScrollBinds m_mapScrollDownBinds;
  InputBinds m_mapSeatedKeyBinds;
  InputBinds m_mapSeatedMouseButtonBinds;
  ScrollBinds m_mapSeatedScrollUpBinds;
  ScrollBinds m_mapSeatedScrollDownBinds;

private:
  enum class InputKind { None, Key, MouseButton, Scroll };
  struct Binding {
    InputKind eKind = InputKind::None;
    int iCode = 0;
    int iModifiers = 0;
  };

  void clearAll();
  bool parseBinding(const Json::Value& object, Binding& out) const;
  void applyCharacterBinding(int iAction, const std::string& sName, const Binding& binding);
  void applySeatedBinding(int iAction, const std::string& sName, const Binding& binding);
  void unbindSeatedAction(int iAction);
  void upgrade(int iFromVersion);
  void readDocument(const Json::Value& root);

  std::string m_sFilePath;
  bool m_bFileUnparsable = false;
};

extern KeyBindings* g_rigworkKeyBindings;

// The caption of a hotbar slot (0 to 9): the first input bound to its "MenuItem" action, as the
// controls menu writes it; the slot's digit while no key bindings are loaded.
std::string hotbarSlotKeyText(uint32_t uSlot);
