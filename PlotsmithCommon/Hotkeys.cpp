/*
 * Turns constant tables of keys and modifier sets into bindings, then matches them against the
 * frame's input to run editor actions. Actions are attached later by id, and a binding without one
 * never fires from the update, though it can still be queried. Key presses come from two sources,
 * the queue filled by window events and the input manager's key states, and either is enough. Both
 * must be supplied before the update, and the queue is cleared after it, or the same presses would
 * fire again next frame.
 */
#include "PlotsmithCommon/Hotkeys.h"

#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "platform/window/KeyNames.h"

#include <algorithm>
#include <cctype>

namespace plotsmith {

namespace {

// Single bits, so a set is their OR: Ctrl with Shift is 3. Masking with 7 keeps just these three.
constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4;

// One table entry. The id becomes the map key, so it must be unique within its table; wheel rows
// leave uKey at 0 and it is not read.
struct Row {
  int32_t iId;
  uint32_t uKey;
  uint32_t uModifiers;
};

// The editor's key bindings.
constexpr Row kKeyRows[] = {
    {Hotkeys::FocusSelection, 0x46, 0},
    {Hotkeys::FocusLastSelected, 0x46, kShift},
    {Hotkeys::DeleteSelection, 0x2E, 0},
    {Hotkeys::NewTile, 0x4E, kCtrl},
    {Hotkeys::Save, 0x53, kCtrl},
    {Hotkeys::SaveAs, 0x53, kCtrl | kShift},
    {Hotkeys::Open, 0x4F, kCtrl},
    {Hotkeys::PlaceCharacter, 0x20, 0},
    {Hotkeys::Translate, 0x51, 0},
    {Hotkeys::Rotate, 0x57, 0},
    {Hotkeys::Scale, 0x45, 0},
    {Hotkeys::EntityTool, 0x31, 0},
    {Hotkeys::GroundHeightTool, 0x32, 0},
    {Hotkeys::GroundMaterialTool, 0x33, 0},
    {Hotkeys::GroundColourTool, 0x34, 0},
    {Hotkeys::ClutterTool, 0x35, 0},
    {Hotkeys::ToggleInfoBox, 0x49, 0},
    {Hotkeys::MoveGrid, 0x47, 0},
    {Hotkeys::ToggleGrid, 0x47, kShift},
    {Hotkeys::ToggleSnap, 0x53, 0},
    {Hotkeys::TransformAroundOrigin, 0x58, 0},
    {Hotkeys::Connect, 0x43, 0},
    {Hotkeys::MoveToGrid, 0x47, kCtrl},
    {Hotkeys::MoveToGridHeight, 0x47, kCtrl | kShift},
    {Hotkeys::MoveGridToSelection, 0x47, kCtrl | kShift | kAlt},
    {Hotkeys::MoveToGround, 0x48, kCtrl},
    {Hotkeys::MoveToGroundAndRotate, 0x48, kCtrl | kShift},
    {Hotkeys::Copy, 0x43, kCtrl},
    {Hotkeys::Paste, 0x56, kCtrl},
    {Hotkeys::Replace, 0x56, kCtrl | kShift},
    {Hotkeys::PasteTransform, 0x54, kCtrl},
    {Hotkeys::PastePosition, 0x51, kCtrl},
    {Hotkeys::PasteRotation, 0x57, kCtrl},
    {Hotkeys::PasteScale, 0x45, kCtrl},
    {Hotkeys::ResetTransform, 0x52, kCtrl},
    {Hotkeys::RoundTransform, 0x52, kCtrl | kShift},
    {Hotkeys::RandomRotation, 0x55, 0},
    {Hotkeys::RandomYaw, 0x55, kShift},
    {Hotkeys::RandomOnPlane, 0x55, kShift | kAlt},
    {Hotkeys::RandomInSphere, 0x55, kCtrl | kShift | kAlt},
    {Hotkeys::CenterSelection, 0x43, kShift},
    {Hotkeys::ToggleOutliner, 0x4F, kShift},
    {Hotkeys::ToggleVoxelMeshes, 0x48, 0},
};

// Rows may share a modifier set: with no modifier held, one wheel movement reaches the three rows
// with 0, and their actions and gates decide which respond.
constexpr Row kWheelRows[] = {
    {Hotkeys::WheelMoveCamera, 0, 0},
    {Hotkeys::WheelFlySpeed, 0, 0},
    {Hotkeys::WheelBrushStrength, 0, kCtrl},
    {Hotkeys::WheelBrushSize, 0, 0},
};

} // namespace

Hotkeys::Hotkeys() {
  for (const Row& row : kKeyRows) {
    HotkeyBinding binding;
    binding.m_uKey = row.uKey;
    binding.m_uModifiers = row.uModifiers;
    m_mapBindings.emplace(row.iId, std::move(binding));
  }
  for (const Row& row : kWheelRows) {
    HotkeyWheelBinding binding;
    binding.m_uModifiers = row.uModifiers;
    m_mapWheelBindings.emplace(row.iId, std::move(binding));
  }
}

// Replaces any earlier action of the id. An empty function leaves the binding in the table but
// silent.
void Hotkeys::setAction(int32_t iId, std::function<void()> fnAction, bool bNeedsNoKeyFocus) {
  const auto it = m_mapBindings.find(iId);
  if (it == m_mapBindings.end()) return;
  it->second.m_fnAction = std::move(fnAction);
  it->second.m_bNeedsViewInput = true;
  it->second.m_bNeedsNoKeyFocus = bNeedsNoKeyFocus;
}

void Hotkeys::setWheelAction(int32_t iId, std::function<void(int32_t, int32_t)> fnAction,
                             bool bNeedsNoKeyFocus) {
  const auto it = m_mapWheelBindings.find(iId);
  if (it == m_mapWheelBindings.end()) return;
  it->second.m_fnAction = std::move(fnAction);
  it->second.m_bNeedsViewInput = true;
  it->second.m_bNeedsNoKeyFocus = bNeedsNoKeyFocus;
}

void Hotkeys::onKeyPressed(int32_t iVirtualKey, int32_t iModifiers) {
  if (iVirtualKey < 0 || iVirtualKey >= InputManager::kKeyCount) return;
  // Modifiers are stored as they were at the press, so letting go of Ctrl before the update still
  // matches. Other bits are dropped because the match is exact: 10 becomes 2.
  m_vecPressed.push_back({uint32_t(iVirtualKey), uint32_t(iModifiers) & 7u});
}

uint32_t Hotkeys::currentModifiers() const {
  if (m_pInput == nullptr) return 0;
  return (m_pInput->isKeyDown(VirtualKey::Shift) ? kShift : 0) |
         (m_pInput->isKeyDown(VirtualKey::Control) ? kCtrl : 0) |
         (m_pInput->isKeyDown(VirtualKey::Menu) ? kAlt : 0);
}

// The sign is flipped: an m_iDz of -120 gives 120. Without an input manager there is no movement.
int32_t Hotkeys::wheelDelta() const { return m_pInput != nullptr ? -m_pInput->m_iDz : 0; }

bool Hotkeys::pressedThisFrame(const HotkeyBinding& binding) const {
  // keyPressed passes on whatever key it is given, so the range is checked before getKeyState is
  // asked.
  if (binding.m_uKey >= uint32_t(InputManager::kKeyCount)) return false;
  // Equality, not a bit test, keeps the five rows of key 0x47 apart: with Ctrl and Shift held (3),
  // the plain, Shift and Ctrl rows do not match.
  for (const Press& press : m_vecPressed)
    if (press.uKey == binding.m_uKey && press.uModifiers == binding.m_uModifiers) return true;
  return m_pInput != nullptr && m_pInput->getKeyState(int(binding.m_uKey)) == InputManager::State_Pressed &&
         currentModifiers() == binding.m_uModifiers;
}

bool Hotkeys::isTriggered(int32_t iId, bool bViewInput, bool bNoKeyFocus) const {
  const auto it = m_mapBindings.find(iId);
  if (it == m_mapBindings.end()) return false;
  const HotkeyBinding& binding = it->second;
  return pressedThisFrame(binding) &&
         gatesHold(binding.m_bNeedsViewInput, binding.m_bNeedsNoKeyFocus, bViewInput, bNoKeyFocus);
}

void Hotkeys::update(bool bViewInput, bool bNoKeyFocus) {
  // Decided before any action runs, so that an action that changes the focus or the table does
  // not change what else fires this frame.
  std::vector<const std::function<void()>*> vecFire;
  // The pointers stay valid while actions run, since std::map does not move its nodes when entries
  // are changed or added.
  for (const auto& [iId, binding] : m_mapBindings)
    if (binding.m_fnAction && isTriggered(iId, bViewInput, bNoKeyFocus))
      vecFire.push_back(&binding.m_fnAction);
  for (const std::function<void()>* pAction : vecFire)
    (*pAction)();
  const int32_t iDelta = wheelDelta();
  // Also guards the reads below: a non-zero delta means m_pInput is set.
  if (iDelta == 0) return;
  // The wheel's modifiers as the window reported them with the movement, else the keys held now.
  const uint32_t uModifiers = m_pInput->m_lastWheel.iDelta != 0
                                  ? uint32_t(m_pInput->m_lastWheel.iModifiers) & 7u
                                  : currentModifiers();
  // The division drops part notches, so a delta of 60 passes 0 and 60, and -180 passes -1 and
  // -180; the raw value lets an action follow finer movement.
  for (const auto& [iId, binding] : m_mapWheelBindings)
    if (binding.m_uModifiers == uModifiers && binding.m_fnAction &&
        gatesHold(binding.m_bNeedsViewInput, binding.m_bNeedsNoKeyFocus, bViewInput, bNoKeyFocus))
      binding.m_fnAction(iDelta / 120, iDelta);
}

std::string Hotkeys::getHotkeyText(int32_t iId) const {
  const auto it = m_mapBindings.find(iId);
  if (it == m_mapBindings.end()) return {};
  const HotkeyBinding& binding = it->second;
  std::string sText = "#BBBBBB(";
  if (binding.m_uModifiers & kCtrl) sText += "ctrl+";
  if (binding.m_uModifiers & kShift) sText += "shift+";
  if (binding.m_uModifiers & kAlt) sText += "alt+";
  std::string sName = platform::getVirtualKeyName(int32_t(binding.m_uKey));
  // The unsigned char parameter matters, because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(sName.begin(), sName.end(), sName.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return sText + sName + ")";
}

} // namespace plotsmith
