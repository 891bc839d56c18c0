/*
 * Keeps which action each key, mouse button and wheel direction triggers, with one set of maps for
 * the character and a parallel set for a seated player. Lookups go from modifiers and input code
 * to an action number, where 0 means unbound. The bind methods change the character maps and
 * mirror the change to the seated action that corresponds, if there is one. load reads a JSON file
 * keyed by action name, fills gaps left by older versions and forces Esc; save writes the same
 * form back. The glyph methods turn a binding into text for the interface.
 */
#include "Boltvale/options/KeyBindings.h"

#include <algorithm>

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/input/InputEvent.h"
#include "core/input/KeyCodes.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"

#include <json/json.h>

#include <filesystem>
#include <system_error>

// Set by the constructor and cleared by the destructor, so it is null whenever no instance exists.
KeyBindings* g_rigworkKeyBindings = nullptr;

namespace fs = std::filesystem;

namespace {

// Indexed by identifier - 1.
const char* const kActionNames[] = {
    "Attack",
    "Create",
    "Use",
    "Tinker",
    "Cancel",
    "Forward",
    "Backward",
    "StrafeLeft",
    "StrafeRight",
    "Jump",
    "Crawl",
    "Sprint",
    "NextCreateRotation",
    "PreviousCreateRotation",
    "MenuItem0",
    "MenuItem1",
    "MenuItem2",
    "MenuItem3",
    "MenuItem4",
    "MenuItem5",
    "MenuItem6",
    "MenuItem7",
    "MenuItem8",
    "MenuItem9",
    "NextMenuItem",
    "PreviousMenuItem",
    "Camera",
    "ZoomIn",
    "ZoomOut",
    "Chat",
    "Inventory",
    "Logbook",
    "Handbook",
    "ForceBuild",
    "LiftUp",
    "LiftDown",
    "HideGui",
    "Stuck",
    "SelectHotbar1",
    "SelectHotbar2",
    "SelectHotbar3",
    "NextHotbar",
    "PreviousHotbar",
    "Reset",
    "Reload",
};
// Same rule as kActionNames: position plus 1 is the identifier, so the order must match
// SeatedAction. These strings are also the member names in the saved file; renaming one would
// orphan the bindings players have stored under it.
const char* const kSeatedActionNames[] = {
    "R_Left",  "R_Right", "R_Forward", "R_Backward", "R_Item0",  "R_Item1",  "R_Item2",
    "R_Item3", "R_Item4", "R_Item5",   "R_Item6",    "R_Item7",  "R_Item8",  "R_Item9",
    "R_Use",   "R_Jump",  "R_Exit",    "R_Attack",   "R_Create", "R_ZoomIn", "R_ZoomOut",
};
constexpr int kActionCount = int(std::size(kActionNames));
constexpr int kSeatedActionCount = int(std::size(kSeatedActionNames));

// Numbering starts at 1 because 0 means no action. The order must match kActionNames entry by
// entry: MenuItem0 is 15 here and sits at index 14 there. The saved file holds names, not these
// numbers.
enum Action {
  Attack = 1,
  Create,
  Use,
  Tinker,
  Cancel,
  Forward,
  Backward,
  StrafeLeft,
  StrafeRight,
  Jump,
  Crawl,
  Sprint,
  NextCreateRotation,
  PreviousCreateRotation,
  MenuItem0,
  MenuItem1,
  MenuItem2,
  MenuItem3,
  MenuItem4,
  MenuItem5,
  MenuItem6,
  MenuItem7,
  MenuItem8,
  MenuItem9,
  NextMenuItem,
  PreviousMenuItem,
  Camera,
  ZoomIn,
  ZoomOut,
  Chat,
  Inventory,
  Logbook,
  Handbook,
  ForceBuild,
  LiftUp,
  LiftDown,
  HideGui,
  Stuck,
  SelectHotbar1,
  SelectHotbar2,
  SelectHotbar3,
  NextHotbar,
  PreviousHotbar,
  Reset,
  Reload,
};
// Ties the constants published by the class to this enum, so inserting an action in the middle
// stops the build instead of silently shifting what other code asks for.
static_assert(Forward == KeyBindings::kActionForward && Sprint == KeyBindings::kActionSprint &&
              PreviousCreateRotation == KeyBindings::kActionPreviousCreateRotation &&
              MenuItem0 == KeyBindings::kActionMenuItem0 &&
              PreviousMenuItem == KeyBindings::kActionPreviousMenuItem &&
              ZoomOut == KeyBindings::kActionZoomOut && ForceBuild == KeyBindings::kActionForceBuild &&
              Stuck == KeyBindings::kActionStuck && Reload == KeyBindings::kActionReload);
static_assert(LiftUp == KeyBindings::kActionLiftUp && LiftDown == KeyBindings::kActionLiftDown);
static_assert(Cancel == KeyBindings::kActionCancel && Chat == KeyBindings::kActionChat &&
              SelectHotbar1 == KeyBindings::kActionSelectHotbar1 &&
              NextHotbar == KeyBindings::kActionNextHotbar &&
              PreviousHotbar == KeyBindings::kActionPreviousHotbar &&
              Handbook == KeyBindings::kActionHandbook && HideGui == KeyBindings::kActionHideGui);
// MenuItem0 to MenuItem9 are mapped onto R_Item0 to R_Item9 by adding an offset, so those ten have
// to stay consecutive in both enums.
enum SeatedAction {
  R_Left = 1,
  R_Right,
  R_Forward,
  R_Backward,
  R_Item0,
  R_Item1,
  R_Item2,
  R_Item3,
  R_Item4,
  R_Item5,
  R_Item6,
  R_Item7,
  R_Item8,
  R_Item9,
  R_Use,
  R_Jump,
  R_Exit,
  R_Attack,
  R_Create,
  R_ZoomIn,
  R_ZoomOut,
};

// Uses find instead of the index operator, so that asking about an unbound input adds no empty
// entries. Returns 0 when either level is missing.
int lookup(const KeyBindings::InputBinds& binds, int iModifiers, int iCode) {
  auto set = binds.find(iModifiers);
  if (set == binds.end()) return 0;
  auto it = set->second.find(iCode);
  return it == set->second.end() ? 0 : it->second;
}

// Tells whether the input has an entry for exactly these modifiers, with no fallback. upgrade uses
// it to leave taken keys alone.
bool holds(const KeyBindings::InputBinds& binds, int iModifiers, int iCode) {
  auto set = binds.find(iModifiers);
  return set != binds.end() && set->second.count(iCode) != 0;
}

int lookup(const KeyBindings::ScrollBinds& binds, int iModifiers) {
  auto it = binds.find(iModifiers);
  return it == binds.end() ? 0 : it->second;
}

// Action 0 erases, so that an unbound input falls back like one never bound.
void assign(KeyBindings::InputBinds& binds, int iModifiers, int iCode, int iAction) {
  if (iAction != 0) {
    binds[iModifiers][iCode] = iAction;
    return;
  }
  auto set = binds.find(iModifiers);
  if (set == binds.end()) return;
  set->second.erase(iCode);
  // A modifier set that has lost its last input is removed too, so no empty sets pile up.
  if (set->second.empty()) binds.erase(set);
}

void assign(KeyBindings::ScrollBinds& binds, int iModifiers, int iAction) {
  if (iAction != 0)
    binds[iModifiers] = iAction;
  else
    binds.erase(iModifiers);
}

// Tries the exact modifiers first and then none at all, so Shift+W still walks forward when only W
// is bound. Partial combinations are not tried: with the defaults, Shift+Alt+1 skips the Alt+1
// binding and ends at plain 1, MenuItem0. bExact switches the second attempt off.
template <typename Lookup> int withFallback(int iModifiers, bool bExact, Lookup find) {
  const int iAction = find(iModifiers);
  if (iAction != 0 || iModifiers == 0 || bExact) return iAction;
  return find(0);
}

// Appends to the array under the action's name, so an action with several inputs keeps them all.
// Modifiers are written only when held: Shift+Q becomes an object with Shift true and K 81.
void appendBinding(Json::Value& binds, const std::string& sName, int iModifiers, const char* szInput,
                   int iCode) {
  Json::Value binding(Json::objectValue);
  if (iModifiers & InputModifier::Shift) binding["Shift"] = true;
  if (iModifiers & InputModifier::Control) binding["Ctrl"] = true;
  if (iModifiers & InputModifier::Alt) binding["Alt"] = true;
  binding[szInput] = iCode;
  binds[sName].append(binding);
}

} // namespace

// Only one instance may exist at a time, because it registers itself in the global pointer. An
// empty path is allowed and makes getFilePath use the global one.
KeyBindings::KeyBindings(std::string sFilePath) : m_sFilePath(std::move(sFilePath)) {
  RW_ASSERT(g_rigworkKeyBindings == nullptr);
  g_rigworkKeyBindings = this;
  // Index i gets identifier i + 1, which keeps 0 free for unbound.
  for (int i = 0; i < kActionCount; ++i)
    m_mapActionIds[kActionNames[i]] = i + 1;
  for (int i = 0; i < kSeatedActionCount; ++i)
    m_mapSeatedActionIds[kSeatedActionNames[i]] = i + 1;
  // Gives the seated counterpart of a character action. The pair of zeros matters: unbinding an
  // input with action 0 then also erases it from the seated maps. Actions missing here, such as
  // Reload, have no seated counterpart.
  m_mapSeatedActionOf = {
      {0, 0},
      {StrafeLeft, R_Left},
      {StrafeRight, R_Right},
      {Forward, R_Forward},
      {Backward, R_Backward},
      {Use, R_Use},
      {Jump, R_Jump},
      {Cancel, R_Exit},
      {Attack, R_Attack},
      {Create, R_Create},
      {ZoomIn, R_ZoomIn},
      {ZoomOut, R_ZoomOut},
  };
  // MenuItem0 is 15 and R_Item0 is 5, so i = 9 maps 24 to 14.
  for (int i = 0; i < 10; ++i)
    m_mapSeatedActionOf[MenuItem0 + i] = R_Item0 + i;
}

KeyBindings::~KeyBindings() {
  // The check keeps a different registered instance from being cleared.
  if (g_rigworkKeyBindings == this) g_rigworkKeyBindings = nullptr;
}

const std::string& KeyBindings::getFilePath() const {
  return m_sFilePath.empty() ? g_sKeybindsFile : m_sFilePath;
}

// Gives an empty string for 0 or a number out of range; save uses that to skip such entries.
std::string KeyBindings::getActionName(int iAction) const {
  return iAction >= 1 && iAction <= kActionCount ? kActionNames[iAction - 1] : "";
}

std::string KeyBindings::getSeatedActionName(int iAction) const {
  return iAction >= 1 && iAction <= kSeatedActionCount ? kSeatedActionNames[iAction - 1] : "";
}

// Returns 0 if neither the exact modifiers nor, unless bExact is set, the bare key is bound.
int KeyBindings::getKeyAction(int iKey, int iModifiers, bool bExact) const {
  return withFallback(iModifiers, bExact, [&](int m) { return lookup(m_mapKeyBinds, m, iKey); });
}

int KeyBindings::getMouseButtonAction(int iButton, int iModifiers, bool bExact) const {
  return withFallback(iModifiers, bExact, [&](int m) { return lookup(m_mapMouseButtonBinds, m, iButton); });
}

int KeyBindings::getScrollAction(int iDirection, int iModifiers, bool bExact) const {
  // Only the sign of the direction counts, and 0 means the wheel did not move.
  if (iDirection == 0) return 0;
  const ScrollBinds& binds = iDirection > 0 ? m_mapScrollUpBinds : m_mapScrollDownBinds;
  return withFallback(iModifiers, bExact, [&](int m) { return lookup(binds, m); });
}

// The seated lookups always permit the fallback to no modifiers.
int KeyBindings::getSeatedKeyAction(int iKey, int iModifiers) const {
  return withFallback(iModifiers, false, [&](int m) { return lookup(m_mapSeatedKeyBinds, m, iKey); });
}

int KeyBindings::getSeatedMouseButtonAction(int iButton, int iModifiers) const {
  return withFallback(iModifiers, false,
                      [&](int m) { return lookup(m_mapSeatedMouseButtonBinds, m, iButton); });
}

int KeyBindings::getSeatedScrollAction(int iDirection, int iModifiers) const {
  if (iDirection == 0) return 0;
  const ScrollBinds& binds = iDirection > 0 ? m_mapSeatedScrollUpBinds : m_mapSeatedScrollDownBinds;
  return withFallback(iModifiers, false, [&](int m) { return lookup(binds, m); });
}

// Binding an input replaces whatever it did before; action 0 unbinds it. Other inputs of the same
// action stay bound. When the action has no seated counterpart, the seated map is left as it was:
// putting Reload on E changes E on foot but keeps its seated action.
void KeyBindings::bindKey(int iAction, int iModifiers, int iKey) {
  assign(m_mapKeyBinds, iModifiers, iKey, iAction);
  auto it = m_mapSeatedActionOf.find(iAction);
  if (it != m_mapSeatedActionOf.end()) assign(m_mapSeatedKeyBinds, iModifiers, iKey, it->second);
}

void KeyBindings::bindMouseButton(int iAction, int iModifiers, int iButton) {
  assign(m_mapMouseButtonBinds, iModifiers, iButton, iAction);
  auto it = m_mapSeatedActionOf.find(iAction);
  if (it != m_mapSeatedActionOf.end()) assign(m_mapSeatedMouseButtonBinds, iModifiers, iButton, it->second);
}

void KeyBindings::bindScroll(int iAction, int iModifiers, int iDirection) {
  // Anything not above 0 counts as down, so a direction of 0 has to be filtered out beforehand, as
  // applyCharacterBinding does.
  const bool bUp = iDirection > 0;
  assign(bUp ? m_mapScrollUpBinds : m_mapScrollDownBinds, iModifiers, iAction);
  auto it = m_mapSeatedActionOf.find(iAction);
  if (it != m_mapSeatedActionOf.end())
    assign(bUp ? m_mapSeatedScrollUpBinds : m_mapSeatedScrollDownBinds, iModifiers, it->second);
}

// Lists an action's character bindings: keys first, then mouse buttons, then the wheel. The
// position in this list is the index makeBindingGlyphText takes, so changing the order changes
// which binding is displayed. With the defaults, ZoomIn lists X first and Alt with wheel up
// second.
std::vector<KeyBindings::BoundInput> KeyBindings::listBindings(int iAction) const {
  std::vector<BoundInput> vecOut;
  if (iAction == 0) return vecOut;
  for (const auto& [pBinds, eKind] : {std::pair{&m_mapKeyBinds, BoundInput::Kind::Key},
                                      std::pair{&m_mapMouseButtonBinds, BoundInput::Kind::MouseButton}}) {
    for (const auto& [iModifiers, inputs] : *pBinds) {
      std::vector<int> vecCodes;
      for (const auto& [iCode, iBound] : inputs)
        if (iBound == iAction) vecCodes.push_back(iCode);
      // Sorting gives the codes within one modifier set a fixed order whatever order the map
      // yields.
      std::sort(vecCodes.begin(), vecCodes.end());
      for (int iCode : vecCodes)
        vecOut.push_back({eKind, iModifiers, iCode});
    }
  }
  // Asks for the first wheel binding, the second and so on until one is not found. The counter
  // starts from 0 on each round because findScrollBinding counts from the beginning again.
  for (int iWanted = 0;; ++iWanted) {
    int iModifiers = 0, iDirection = 0, iCounter = 0;
    if (!findScrollBinding(iAction, iModifiers, iDirection, iCounter, iWanted)) break;
    vecOut.push_back({BoundInput::Kind::Scroll, iModifiers, iDirection});
  }
  return vecOut;
}

// Codes are Windows virtual keys, not characters: digits and capital letters match ASCII, but 0x61
// is Num 1 and not a lowercase a. An unlisted code still gets a usable text, such as Key 255.
std::string KeyBindings::getKeyName(int iKey) {
  if ((iKey >= '0' && iKey <= '9') || (iKey >= 'A' && iKey <= 'Z')) return std::string(1, char(iKey));
  // F1 to F24 are consecutive: 0x74 - 0x70 + 1 gives F5.
  if (iKey >= 0x70 && iKey <= 0x87) return "F" + std::to_string(iKey - 0x70 + 1);
  if (iKey >= 0x60 && iKey <= 0x69) return "Num " + std::to_string(iKey - 0x60);
  switch (iKey) {
  case 0x08:
    return "Backspace";
  case 0x09:
    return "Tab";
  case 0x0D:
    return "Enter";
  case 0x10:
    return "Shift";
  case 0x11:
    return "Ctrl";
  case 0x12:
    return "Alt";
  case 0x13:
    return "Pause";
  case 0x14:
    return "Caps Lock";
  case 0x1B:
    return "Esc";
  case 0x20:
    return "Space";
  case 0x21:
    return "Page Up";
  case 0x22:
    return "Page Down";
  case 0x23:
    return "End";
  case 0x24:
    return "Home";
  case 0x25:
    return "Left";
  case 0x26:
    return "Up";
  case 0x27:
    return "Right";
  case 0x28:
    return "Down";
  case 0x2D:
    return "Insert";
  case 0x2E:
    return "Delete";
  case 0x6A:
    return "Num *";
  case 0x6B:
    return "Num +";
  case 0x6D:
    return "Num -";
  case 0x6E:
    return "Num .";
  case 0x6F:
    return "Num /";
  // From here on the names are those of the US layout; other layouts can print different
  // characters on these keys.
  case 0xBA:
    return ";";
  case 0xBB:
    return "=";
  case 0xBC:
    return ",";
  case 0xBD:
    return "-";
  case 0xBE:
    return ".";
  case 0xBF:
    return "/";
  case 0xC0:
    return "`";
  case 0xDB:
    return "[";
  case 0xDC:
    return "\\";
  case 0xDD:
    return "]";
  case 0xDE:
    return "'";
  default:
    return "Key " + std::to_string(iKey);
  }
}

// Codes start at 0 but the shown numbers start at 1, so code 3 reads Mouse 4.
std::string KeyBindings::getMouseButtonName(int iButton) {
  switch (iButton) {
  case 0:
    return "Left Mouse";
  case 1:
    return "Right Mouse";
  case 2:
    return "Middle Mouse";
  default:
    return "Mouse " + std::to_string(iButton + 1);
  }
}

namespace {

std::string glyphImage(const char* szImage) {
  return std::string("<img bg='gui_keybinds_bg' spacing='0'>") + szImage + "</img>";
}

std::string glyphBadge(const std::string& sText, int iSpacing) {
  return "<p textShadow='false' bg='gui_keybinds_bg_orange' color='#66440C' spacing='" +
         std::to_string(iSpacing) + "'>" + sText + "</p>";
}

// The rich form: modifier badges, then the input as a key image or an orange key cap.
std::string richGlyphText(const KeyBindings::BoundInput* pInput) {
  static const char* const kNotBound =
      "<p textShadow='false' spacing='9' color='#66440C' "
      "bg='gui_keybinds_bg_orange'>#{MENU_OPTIONS_CONTROLS_BINDING_NOT_SET}</p>";
  if (pInput == nullptr) return kNotBound;
  std::string sText;
  // Bits 2, 4 and 1 stand for Ctrl, Alt and Shift. The badges appear in that fixed order, each
  // followed by a plus sign.
  if (pInput->iModifiers & 2) sText += glyphBadge("CTRL", 7) + "<p>#FFFFFF+</p>";
  if (pInput->iModifiers & 4) sText += glyphBadge("ALT", 7) + "<p>#FFFFFF+</p>";
  if (pInput->iModifiers & 1) sText += glyphBadge("SHIFT", 7) + "<p>#FFFFFF+</p>";
  switch (pInput->eKind) {
  case KeyBindings::BoundInput::Kind::Key:
    switch (pInput->iCode) {
    case 0x20:
      return sText + glyphImage("icon_keybinds_space.png");
    case 0x25:
      return sText + glyphImage("icon_keybinds_arrow_left.png");
    case 0x26:
      return sText + glyphImage("icon_keybinds_arrow_up.png");
    case 0x27:
      return sText + glyphImage("icon_keybinds_arrow_right.png");
    case 0x28:
      return sText + glyphImage("icon_keybinds_arrow_down.png");
    // Keys without a picture of their own show their name on an orange cap.
    default:
      return sText + glyphBadge(KeyBindings::getKeyName(pInput->iCode), 9);
    }
  case KeyBindings::BoundInput::Kind::MouseButton:
    switch (pInput->iCode) {
    case 0:
      return sText + glyphImage("icon_keybinds_leftmouse_button.png");
    case 1:
      // Two blanks before the spacing: the text scripts compare against.
      return sText + "<img bg='gui_keybinds_bg'  spacing='0'>icon_keybinds_rightmouse_button.png</img>";
    case 2:
      return sText + glyphImage("icon_keybinds_middlemouse_button.png");
    case 3:
      return sText + glyphImage("icon_keybinds_backwardmouse_button.png");
    case 4:
      return sText + glyphImage("icon_keybinds_forwardmouse_button.png");
    default:
      return sText +
             "<p textShadow='false' spacing='9' color='#66440C' bg='gui_keybinds_bg_orange'>"
             "#{MENU_OPTOINS_CONTROLS_BINDING_MOUSE_BUTTON} " +
             std::to_string(pInput->iCode + 1) + "</p>";
    }
  case KeyBindings::BoundInput::Kind::Scroll:
    return sText +
           glyphImage(pInput->iCode > 0 ? "icon_keybinds_scroll_up.png" : "icon_keybinds_scroll_down.png");
  }
  return sText;
}

} // namespace

// Slot 0 is labelled by the key of MenuItem0. Without bindings, or for a slot above 9, the text
// comes from arithmetic instead: slot 0 gives 1 and slot 9 gives (9 + 1) % 10 = 0, which matches
// the default keys.
std::string hotbarSlotKeyText(uint32_t uSlot) {
  if (g_rigworkKeyBindings == nullptr || uSlot > 9) return std::to_string((uSlot + 1) % 10);
  return g_rigworkKeyBindings->makeBindingGlyphText(KeyBindings::kActionMenuItem0 + int(uSlot), 0, false);
}

// iIndex counts through the result of listBindings. A negative index or one past the end shows the
// not-bound text, so callers may ask for a second binding without checking that there is one.
std::string KeyBindings::makeBindingGlyphText(int iAction, int iIndex, bool bImages) const {
  const std::vector<BoundInput> vecInputs = listBindings(iAction);
  const bool bBound = iIndex >= 0 && size_t(iIndex) < vecInputs.size();
  if (bImages) return richGlyphText(bBound ? &vecInputs[size_t(iIndex)] : nullptr);
  if (!bBound) return "#{MENU_OPTIONS_CONTROLS_NOT_BOUND}";
  const BoundInput& input = vecInputs[size_t(iIndex)];
  std::string sText;
  if (input.iModifiers & 2) sText += "Ctrl + ";
  if (input.iModifiers & 4) sText += "Alt + ";
  if (input.iModifiers & 1) sText += "Shift + ";
  switch (input.eKind) {
  case BoundInput::Kind::Key:
    sText += getKeyName(input.iCode);
    break;
  case BoundInput::Kind::MouseButton:
    sText += getMouseButtonName(input.iCode);
    break;
  case BoundInput::Kind::Scroll:
    sText += input.iCode > 0 ? "Wheel Up" : "Wheel Down";
    break;
  }
  return sText;
}

// Wheel-up bindings are counted before wheel-down ones. iCounter is carried in and out: it grows
// by one for each match passed over, and the wanted index is compared with it. iModifiers and
// iDirection are written only on success.
bool KeyBindings::findScrollBinding(int iAction, int& iModifiers, int& iDirection, int& iCounter,
                                    int iWantedIndex) const {
  for (const auto& [pBinds, iSlotDirection] :
       {std::pair{&m_mapScrollUpBinds, 1}, std::pair{&m_mapScrollDownBinds, -1}}) {
    for (const auto& [iSetModifiers, iSlotAction] : *pBinds) {
      if (iSlotAction != iAction) continue;
      if (iCounter == iWantedIndex) {
        iModifiers = iSetModifiers;
        iDirection = iSlotDirection;
        return true;
      }
      ++iCounter;
    }
  }
  return false;
}

void KeyBindings::clearAll() {
  m_mapKeyBinds.clear();
  m_mapMouseButtonBinds.clear();
  m_mapScrollUpBinds.clear();
  m_mapScrollDownBinds.clear();
  m_mapSeatedKeyBinds.clear();
  m_mapSeatedMouseButtonBinds.clear();
  m_mapSeatedScrollUpBinds.clear();
  m_mapSeatedScrollDownBinds.clear();
}

// Replaces everything, seated maps included. The entries are written with assign and not with
// bindKey, so nothing is mirrored and the seated defaults need their own list below. For example,
// X zooms on foot but has no seated default.
void KeyBindings::setDefaults() {
  clearAll();
  auto key = [&](int iModifiers, int iKey, int iAction) { assign(m_mapKeyBinds, iModifiers, iKey, iAction); };
  auto button = [&](int iButton, int iAction) { assign(m_mapMouseButtonBinds, 0, iButton, iAction); };

  button(MouseButton::Left, Create);
  button(MouseButton::Right, Attack);
  button(MouseButton::Middle, Camera);
  assign(m_mapScrollUpBinds, InputModifier::Alt, ZoomIn);
  assign(m_mapScrollUpBinds, InputModifier::Shift, PreviousCreateRotation);
  assign(m_mapScrollUpBinds, 0, PreviousMenuItem);
  assign(m_mapScrollDownBinds, InputModifier::Alt, ZoomOut);
  assign(m_mapScrollDownBinds, InputModifier::Shift, NextCreateRotation);
  assign(m_mapScrollDownBinds, 0, NextMenuItem);

  key(0, 'E', Use);
  key(0, VirtualKey::Escape, Cancel);
  key(0, 'U', Tinker);
  key(0, 'W', Forward);
  key(0, 'S', Backward);
  key(0, 'A', StrafeLeft);
  key(0, 'D', StrafeRight);
  // Shift and Control are bound as keys without modifiers. If a lookup arrives with the modifier
  // itself already set, the fallback still finds these entries.
  key(0, VirtualKey::Shift, Sprint);
  key(0, VirtualKey::Control, Crawl);
  key(0, ' ', Jump);
  key(0, 'Q', NextCreateRotation);
  key(InputModifier::Shift, 'Q', PreviousCreateRotation);
  key(0, VirtualKey::Down, LiftDown);
  key(0, VirtualKey::Up, LiftUp);
  key(0, 'V', Camera);
  key(0, 'X', ZoomIn);
  key(0, 'C', ZoomOut);
  key(0, VirtualKey::Return, Chat);
  key(0, 'I', Inventory);
  key(0, 'B', Inventory);
  key(0, 'L', Logbook);
  key(0, 'H', Handbook);
  key(0, 'F', ForceBuild);
  // Keys 1 to 9 take MenuItem0 to MenuItem8; 0 follows separately as the tenth, because its
  // character code comes before that of 1.
  for (int i = 0; i < 9; ++i)
    key(0, '1' + i, MenuItem0 + i);
  key(0, '0', MenuItem9);
  key(0, 'K', Stuck);
  key(InputModifier::Alt, 'Z', HideGui);
  key(0, VirtualKey::F1, SelectHotbar1);
  key(0, VirtualKey::F2, SelectHotbar2);
  key(0, VirtualKey::F3, SelectHotbar3);
  key(InputModifier::Alt, '1', SelectHotbar1);
  key(InputModifier::Alt, '2', SelectHotbar2);
  key(InputModifier::Alt, '3', SelectHotbar3);
  key(InputModifier::Alt, 'Q', NextHotbar);
  key(InputModifier::Shift | InputModifier::Alt, 'Q', PreviousHotbar);
  key(0, VirtualKey::F5, Reset);
  key(0, 'R', Reload);

  assign(m_mapSeatedMouseButtonBinds, 0, MouseButton::Left, R_Create);
  assign(m_mapSeatedMouseButtonBinds, 0, MouseButton::Right, R_Attack);
  // Alt and Shift get entries of their own, so they go on zooming even if the plain wheel is
  // rebound.
  for (int iModifiers : {int(InputModifier::Alt), int(InputModifier::Shift), 0}) {
    assign(m_mapSeatedScrollUpBinds, iModifiers, R_ZoomIn);
    assign(m_mapSeatedScrollDownBinds, iModifiers, R_ZoomOut);
  }
  auto seated = [&](int iKey, int iAction) { assign(m_mapSeatedKeyBinds, 0, iKey, iAction); };
  seated('W', R_Forward);
  seated('S', R_Backward);
  seated('A', R_Left);
  seated('D', R_Right);
  seated('E', R_Use);
  seated(' ', R_Jump);
  seated(VirtualKey::Escape, R_Exit);
  for (int i = 0; i < 9; ++i)
    seated('1' + i, R_Item0 + i);
  seated('0', R_Item9);
}

// Collects all eight maps into one object of arrays keyed by action name, then replaces the file.
// Returns false, with the reason logged, when there is no path, the backup fails or the write
// fails.
bool KeyBindings::save() {
  Json::Value binds(Json::objectValue);
  auto writeInputs = [&](const InputBinds& container, const char* szInput, bool bSeated) {
    for (const auto& [iModifiers, inputs] : container)
      for (const auto& [iCode, iAction] : inputs) {
        const std::string sName = bSeated ? getSeatedActionName(iAction) : getActionName(iAction);
        if (!sName.empty()) appendBinding(binds, sName, iModifiers, szInput, iCode);
      }
  };
  // The wheel direction is stored as 1 or -1 under MS, since the maps themselves are split by
  // direction and do not hold it.
  auto writeScroll = [&](const ScrollBinds& container, int iDirection, bool bSeated) {
    for (const auto& [iModifiers, iAction] : container) {
      const std::string sName = bSeated ? getSeatedActionName(iAction) : getActionName(iAction);
      if (!sName.empty()) appendBinding(binds, sName, iModifiers, "MS", iDirection);
    }
  };
  writeInputs(m_mapKeyBinds, "K", false);
  writeInputs(m_mapMouseButtonBinds, "MB", false);
  writeScroll(m_mapScrollUpBinds, 1, false);
  writeScroll(m_mapScrollDownBinds, -1, false);
  writeInputs(m_mapSeatedKeyBinds, "K", true);
  writeInputs(m_mapSeatedMouseButtonBinds, "MB", true);
  writeScroll(m_mapSeatedScrollUpBinds, 1, true);
  writeScroll(m_mapSeatedScrollDownBinds, -1, true);

  Json::Value root(Json::objectValue);
  root["KeyBinds"] = binds;
  root["Version"] = kFileVersion;

  if (getFilePath().empty()) {
    RW_LOG_ERROR("No key-binding file to save to");
    return false;
  }
  std::error_code error;
  // The file on disk could not be read earlier, so its contents are not in memory and saving would
  // destroy them. It is copied to a .bak file first, and if that fails the save is given up. An
  // earlier .bak is overwritten.
  if (m_bFileUnparsable) {
    fs::copy_file(fs::u8path(getFilePath()), fs::u8path(getFilePath() + ".bak"),
                  fs::copy_options::overwrite_existing, error);
    if (error) {
      RW_LOG_ERROR("Failed to keep a copy of the unreadable key-binding file as '", getFilePath(),
                   ".bak': ", error.message());
      return false;
    }
  }
  // Written whole or not at all, so that a failed write never leaves the file cut short.
  const FileUtil::ReplaceResult written =
      FileUtil::replaceFile(getFilePath(), Json::StyledWriter().write(root));
  switch (written.eStep) {
  case FileUtil::ReplaceStep::Done:
    break;
  case FileUtil::ReplaceStep::Open:
    RW_LOG_ERROR("Failed to open '", getFilePath(), "' for writing");
    return false;
  case FileUtil::ReplaceStep::Write:
    RW_LOG_ERROR("Failed to write '", getFilePath(), "'");
    return false;
  case FileUtil::ReplaceStep::Replace:
    RW_LOG_ERROR("Failed to replace '", getFilePath(), "': ", written.sReason);
    return false;
  }
  // The file is readable again, so the next save must not replace the .bak copy with it.
  m_bFileUnparsable = false;
  return true;
}

// The new path stays in effect even when loading fails, so a later save goes there.
bool KeyBindings::load(const std::string& sFilePath) {
  m_sFilePath = sFilePath;
  return load();
}

// Without a path, or when the text is empty, it returns false and leaves the present bindings
// untouched. Once there is text, the old bindings are cleared before parsing, so a later failure
// leaves none at all; the defaults are not restored here.
bool KeyBindings::load() {
  if (getFilePath().empty()) return false;
  const std::string sText = readFileToString(getFilePath());
  if (sText.empty()) return false;
  clearAll();
  Json::Value root;
  std::string sErrors;
  if (!parseJsonText(sText, root, sErrors)) {
    RW_LOG_ERROR("Failed to parse ", getFilePath(), ":\n", sErrors);
    // Makes the next save keep a copy of this file before overwriting it.
    m_bFileUnparsable = true;
    return false;
  }
  try {
    readDocument(root);
  } catch (const Json::Exception& exception) {
    RW_LOG_ERROR("Failed to read ", getFilePath(), ": ", exception.what());
    // The exception may come after some actions were already bound, so the half-read result is
    // thrown away.
    clearAll();
    m_bFileUnparsable = true;
    return false;
  }
  m_bFileUnparsable = false;
  return true;
}

void KeyBindings::readDocument(const Json::Value& root) {
  // A document of the wrong shape throws from the JSON library; load turns that into failure.
  const Json::Value& binds = root["KeyBinds"];
  if (!binds.isObject()) throw Json::LogicError("\"KeyBinds\" is not an object");

  // Character actions are read in identifier order, and a later one takes over an input that an
  // earlier one claimed: if Attack and Use both list E, Use gets it. Each binding is also mirrored
  // to the seated maps at this point.
  for (int iAction = 1; iAction <= kActionCount; ++iAction) {
    const std::string sName = kActionNames[iAction - 1];
    const Json::Value& list = binds[sName];
    if (!list.isArray()) continue;
    for (const Json::Value& element : list) {
      Binding binding;
      if (parseBinding(element, binding)) applyCharacterBinding(iAction, sName, binding);
    }
  }
  // Must follow the character pass. A seated action with its own list first loses the inputs
  // mirrored to it and then gets only what its list says; one without a list keeps the mirrored
  // inputs.
  for (int iAction = 1; iAction <= kSeatedActionCount; ++iAction) {
    const std::string sName = kSeatedActionNames[iAction - 1];
    const Json::Value& list = binds[sName];
    if (!list.isArray()) continue;
    unbindSeatedAction(iAction);
    for (const Json::Value& element : list) {
      Binding binding;
      if (parseBinding(element, binding)) applySeatedBinding(iAction, sName, binding);
    }
  }

  const Json::Value& version = root["Version"];
  // A missing version reads as -1, which lets all the steps in upgrade run.
  const int iVersion = version.isNull() ? -1 : jsonAsIntClamped(version, -1);
  if (!version.isNull() && !version.isNumeric()) throw Json::LogicError("\"Version\" is not a number");
  // Runs after both lists are read, because upgrade fills only inputs that are still free.
  if (iVersion < kFileVersion) upgrade(iVersion);

  // Esc always cancels, whatever the file said.
  assign(m_mapKeyBinds, 0, VirtualKey::Escape, Cancel);
  // Comes last so that neither the file nor upgrade can take Esc away from leaving the seat.
  assign(m_mapSeatedKeyBinds, 0, VirtualKey::Escape, R_Exit);
}

// Reads one binding such as K 81 with Shift true. Returns false if it names no input, and throws
// if the element is not an object. Should several inputs be present, the last one visited wins.
bool KeyBindings::parseBinding(const Json::Value& object, Binding& out) const {
  if (!object.isObject()) throw Json::LogicError("a key binding is not an object");
  out = Binding();
  for (const std::string& sMember : object.getMemberNames()) {
    const Json::Value& value = object[sMember];
    if ((sMember == "MB" || sMember == "K" || sMember == "MS") && value.isIntegral() && !value.isBool()) {
      out.eKind = sMember == "MB"  ? InputKind::MouseButton
                  : sMember == "K" ? InputKind::Key
                                   : InputKind::Scroll;
      out.iCode = jsonAsIntClamped(value);
    } else if ((sMember == "Alt" || sMember == "Ctrl" || sMember == "Shift") && value.isBool()) {
      // A modifier set to false is valid and simply adds nothing.
      if (value.asBool())
        out.iModifiers |= sMember == "Alt"    ? InputModifier::Alt
                          : sMember == "Ctrl" ? InputModifier::Control
                                              : InputModifier::Shift;
    } else {
      // An unknown member, or a known one of the wrong type, is logged and skipped while the rest
      // of the binding still counts.
      RW_LOG_ERROR("Unknown input type in key binding configuration:", sMember);
    }
  }
  return out.eKind != InputKind::None;
}

void KeyBindings::applyCharacterBinding(int iAction, const std::string& sName, const Binding& binding) {
  switch (binding.eKind) {
  case InputKind::Key:
    bindKey(iAction, binding.iModifiers, binding.iCode);
    break;
  case InputKind::MouseButton:
    bindMouseButton(iAction, binding.iModifiers, binding.iCode);
    break;
  case InputKind::Scroll:
    // Direction 0 is neither up nor down; bindScroll would take it as down.
    if (binding.iCode == 0)
      RW_LOG_WARNING("Wierd mouse scroll bind:", sName);
    else
      bindScroll(iAction, binding.iModifiers, binding.iCode);
    break;
  case InputKind::None:
    break;
  }
}

// Writes straight to the seated maps, so nothing flows back to the character's bindings.
void KeyBindings::applySeatedBinding(int iAction, const std::string& sName, const Binding& binding) {
  switch (binding.eKind) {
  case InputKind::Key:
    assign(m_mapSeatedKeyBinds, binding.iModifiers, binding.iCode, iAction);
    break;
  case InputKind::MouseButton:
    assign(m_mapSeatedMouseButtonBinds, binding.iModifiers, binding.iCode, iAction);
    break;
  case InputKind::Scroll:
    if (binding.iCode == 0)
      RW_LOG_WARNING("Wierd mouse scroll bind:", sName);
    else
      assign(binding.iCode > 0 ? m_mapSeatedScrollUpBinds : m_mapSeatedScrollDownBinds, binding.iModifiers,
             iAction);
    break;
  case InputKind::None:
    break;
  }
}

// Removes the action from all seated inputs, whatever their modifiers.
void KeyBindings::unbindSeatedAction(int iAction) {
  for (InputBinds* pBinds : {&m_mapSeatedKeyBinds, &m_mapSeatedMouseButtonBinds}) {
    for (auto set = pBinds->begin(); set != pBinds->end();) {
      std::erase_if(set->second, [&](const auto& entry) { return entry.second == iAction; });
      // erase returns the next set, so the loop must not advance a second time after removing an
      // emptied one.
      set = set->second.empty() ? pBinds->erase(set) : std::next(set);
    }
  }
  for (ScrollBinds* pBinds : {&m_mapSeatedScrollUpBinds, &m_mapSeatedScrollDownBinds})
    std::erase_if(*pBinds, [&](const auto& entry) { return entry.second == iAction; });
}

// Adds the default bindings introduced since the file's version. An input the player already uses
// is never taken over: if F5 is bound, Reset is not added there.
void KeyBindings::upgrade(int iFromVersion) {
  auto freeKey = [&](int iModifiers, int iKey, int iAction) {
    if (!holds(m_mapKeyBinds, iModifiers, iKey)) assign(m_mapKeyBinds, iModifiers, iKey, iAction);
  };
  auto freeScroll = [&](ScrollBinds& binds, int iModifiers, int iAction) {
    if (!binds.count(iModifiers)) assign(binds, iModifiers, iAction);
  };
  // A step runs when its number is at or above the file's version: version 3 skips steps 0 to 2
  // and runs 3 to 6.
  auto step = [&](int iStep) { return iStep >= iFromVersion; };
  if (step(0)) {
    freeKey(InputModifier::Alt, '1', SelectHotbar1);
    freeKey(InputModifier::Alt, '2', SelectHotbar2);
    freeKey(InputModifier::Alt, '3', SelectHotbar3);
    freeKey(InputModifier::Alt, 'Q', NextHotbar);
    freeKey(InputModifier::Shift | InputModifier::Alt, 'Q', PreviousHotbar);
  }
  if (step(1)) freeKey(0, VirtualKey::F5, Reset);
  if (step(2)) {
    freeKey(0, VirtualKey::F1, SelectHotbar1);
    freeKey(0, VirtualKey::F2, SelectHotbar2);
    freeKey(0, VirtualKey::F3, SelectHotbar3);
  }
  if (step(3)) {
    // Each modifier is tested by itself, so a player's own Shift+wheel binding stays while Alt and
    // the plain wheel are filled in.
    for (int iModifiers : {int(InputModifier::Alt), int(InputModifier::Shift), 0}) {
      freeScroll(m_mapSeatedScrollUpBinds, iModifiers, R_ZoomIn);
      freeScroll(m_mapSeatedScrollDownBinds, iModifiers, R_ZoomOut);
    }
  }
  if (step(4)) {
    freeKey(0, 'L', Logbook);
    freeKey(0, 'F', ForceBuild);
    freeKey(0, 'U', Tinker);
  }
  if (step(5)) freeKey(0, VirtualKey::Escape, Cancel);
  if (step(6)) freeKey(0, 'R', Reload);
}
