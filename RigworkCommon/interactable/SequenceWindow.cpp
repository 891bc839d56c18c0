// The sequence window: its speed slider and loop button, the grid of one row per linked bearing
// and piston, and how it follows edits made here, settings of other players and received state.
#include "body/Joint.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {

// A grid cell or id read as a number clamped to the 32-bit range and cut to an integer.
int32_t clampedInt(const Json::Value& value, int32_t iDefault) {
  // Anything but a true number yields the default, and booleans are turned away explicitly.
  if (!value.isNumeric() || value.isBool()) return iDefault;
  const double d = value.asDouble();
  // Clamping would pass a value that is not a number straight through, and converting it to an
  // integer is undefined.
  if (std::isnan(d)) return iDefault;
  // The bounds are applied while the value is still a double: 3000000000 becomes 2147483647, and
  // 2.9 is cut to 2.
  return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

// When this is true and the in-game window is not the open one, g_rigworkPartGui must exist. The
// functions below use it without a null test on that ground.
bool SequenceController::isWindowOpen() const {
  return m_partWindow.isOpen() || (g_rigworkPartGui && g_rigworkPartGui->isWindowOpen(getId()));
}

// This inverts onSpeedSlider: 5.0 s is position 0, 2.5 s is 5 and 1.0 s is 8. Times between two
// positions round down to the lower one (2.4 s is also 5), and times outside the range take the
// nearest end.
uint32_t SequenceController::speedSliderPosition(float fTimePerFrame) {
  const float fPosition = (4.0f - (fTimePerFrame - 1.0f)) * 2.0f;
  return std::isfinite(fPosition) ? uint32_t(std::clamp(fPosition, 0.0f, 8.0f)) : 0u;
}

bool SequenceController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (PartWindow::isAvailable()) {
    const uint32_t uId = getId();
    GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openSequenceGui, uId);
    if (pWindow == nullptr) return false;
    if (m_pHostShape) pWindow->setIconImage("Icon", m_pHostShape->getUuid());
    // The callbacks are bound to the controller's id, not to this object, and receive the
    // controller as an argument when they run.
    pWindow->setGridItemChangedCallback(
        "SequenceGrid",
        PartWindow::bind<SequenceController>(uId, [](SequenceController& c, int32_t, const Json::Value& row) {
          c.onSequenceGridChanged(row);
        }));
    // Nine steps are the positions 0 to 8. The range is set before showSpeedAndLoop places the
    // slider in it.
    pWindow->setSliderRange("SpeedSlider", 9);
    pWindow->setSliderRangeLimit("SpeedSlider", 9);
    pWindow->setSliderCallback(
        "SpeedSlider", PartWindow::bind<SequenceController>(uId, [](SequenceController& c, int32_t i) {
          // The position is bounded while still signed; cast first, -1 would become a huge number
          // and end up at the fast end.
          c.onSpeedSlider(uint32_t(std::clamp<int32_t>(i, 0, 8)));
        }));
    pWindow->setButtonCallback(
        "Loop", PartWindow::bind<SequenceController>(uId, [](SequenceController& c) { c.onLoopButton(); }));
    showSpeedAndLoop();
    refreshSequenceGrid();
    return true;
  }
  // Without the in-game GUI the part GUI shows the same window. If that is absent or does not
  // open, the interaction reports failure and no widget is touched.
  if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("InteractableSequenceGui", getId())) return false;
  PartGui& gui = *g_rigworkPartGui;
  gui.setWidget(getId(), "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  refreshSequenceGrid();
  gui.setWidget(getId(), "SpeedSlider", "range", 9u);
  gui.setWidget(getId(), "SpeedSlider", "rangeLimit", 9u);
  showSpeedAndLoop();
  return true;
}

// The values come from m_settings, not from the running sequence, so an edit that has not been
// sent yet is already visible.
void SequenceController::showSpeedAndLoop() const {
  if (GuiInterface* pWindow = m_partWindow.get()) {
    pWindow->setSliderPosition("SpeedSlider", int32_t(speedSliderPosition(m_settings.fTimePerFrame)));
    pWindow->setButtonState("Loop", m_settings.uPlayMode == 2);
    return;
  }
  if (!isWindowOpen()) return;
  g_rigworkPartGui->setWidget(getId(), "SpeedSlider", "position",
                              speedSliderPosition(m_settings.fTimePerFrame));
  g_rigworkPartGui->setWidget(getId(), "Loop", "state", m_settings.uPlayMode == 2);
}

// Each edit restarts the wait, so dragging the slider over several positions leads to one send
// after it rests. hasSettingsChanged needs both the flag and a wait that has run out.
void SequenceController::markEdited() {
  m_fGuiRefreshDelay = 0.1f;
  m_bSettingsPending = true;
}

void SequenceController::onSpeedSlider(uint32_t uPosition) {
  // Positions 0 to 8 are 5.0 to 1.0 s per frame.
  m_settings.fTimePerFrame = 5.0f - float(std::min<uint32_t>(uPosition, 8)) * 0.5f;
  markEdited();
}

void SequenceController::onLoopButton() {
  // Mode 0 becomes the looping mode 2; every other mode goes back to 0.
  m_settings.uPlayMode = m_settings.uPlayMode == 0 ? 2 : 0;
  markEdited();
}

void SequenceController::onSequenceGridChanged(const Json::Value& row) {
  // Looking up a name in a value that is neither an object nor null is an error in JsonCpp. A
  // malformed row therefore reads as null fields, giving id -1, no values and no type.
  const Json::Value& id = row.isObject() ? row["id"] : Json::Value::nullSingleton();
  const int32_t iId = clampedInt(id, -1);
  const Json::Value& type = row.isObject() ? row["type"] : Json::Value::nullSingleton();
  const Json::Value& sequence = row.isObject() ? row["sequence"] : Json::Value::nullSingleton();
  std::vector<int32_t> vecValues;
  if (sequence.isArray())
    for (Json::ArrayIndex i = 0; i < sequence.size() && i < SequenceSettings::kMaxRowValues; ++i)
      vecValues.push_back(clampedInt(sequence[i], 0));
  const std::string sType = type.isString() ? type.asString() : std::string();
  // The new values replace the whole row, so cells missing from the edit are not kept from the old
  // one.
  if (sType == "bearing")
    m_settings.mapBearingRows[iId] = std::move(vecValues);
  else if (sType == "piston")
    m_settings.mapPistonRows[iId] = std::move(vecValues);
  markEdited();
}

void SequenceController::updateVisuals(float fDt) {
  // No wait is running, which is the usual case, so the controls are left alone.
  if (!(m_fGuiRefreshDelay > 0.0f)) return;
  // The wait stops at exactly zero, which the comparison below relies on: 0.1 less a frame of
  // 0.016 leaves 0.084, and the last frame never goes negative. A frame time that is not finite
  // ends the wait at once.
  m_fGuiRefreshDelay = std::isfinite(fDt) ? std::max(m_fGuiRefreshDelay - fDt, 0.0f) : 0.0f;
  // This runs once per wait, because the next call returns at the top.
  if (m_fGuiRefreshDelay == 0.0f) showSpeedAndLoop();
}

namespace {

// One row of the window's grid: the linked thing's kind, its settings row and its id.
template <class Row> Json::Value gridRow(const char* szType, const Row& settings, uint32_t uId) {
  Json::Value row(Json::objectValue);
  row["type"] = szType;
  // The array is created explicitly so that a link without values still shows an empty list rather
  // than null.
  row["sequence"] = Json::Value(Json::arrayValue);
  for (int32_t iValue : settings)
    row["sequence"].append(iValue);
  // The id is written as signed, matching the keys of the settings rows, so an edited row comes
  // back under the same key.
  row["id"] = int32_t(uId);
  return row;
}

} // namespace

// The row is derived from the entry's frames, so the grid shows what the sequence plays, not rows
// still waiting in m_settings.
Json::Value SequenceController::jointGridRow(uint32_t uJointId) const {
  return gridRow("bearing", getJointSettingsRow(uJointId), uJointId);
}

Json::Value SequenceController::controllerGridRow(uint32_t uControllerId) const {
  Json::Value row = gridRow("piston", getControllerSettingsRow(uControllerId), uControllerId);
  for (const std::shared_ptr<ControllerBase>& pChild : m_listChildControllers)
    if (pChild->getId() == uControllerId && pChild->getControllerType() == ControllerType_SurvivalPiston) {
      // Only survival pistons carry a range limit, looked up by the part of their host joint; a
      // piston without one asks with a default Uuid.
      std::shared_ptr<Joint> pJoint = pChild->getHostJoint();
      row["rangeLimit"] = survivalPistonRangeLimit(pJoint ? pJoint->getUuid() : Uuid());
    }
  return row;
}

// The in-game window takes precedence, and the part GUI is addressed only when that one is closed.
void SequenceController::showGridRow(int32_t iIndex, const Json::Value& row) const {
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setGridItem("SequenceGrid", iIndex, row);
  else if (g_rigworkPartGui && g_rigworkPartGui->isWindowOpen(getId()))
    g_rigworkPartGui->setGridItem(getId(), "SequenceGrid", uint32_t(iIndex), row);
}

void SequenceController::refreshSequenceGrid() const {
  const int32_t n = std::clamp<int32_t>(m_iMaxConnections, 0, int32_t(ControllerBase::kMaxLinks));
  if (GuiInterface* pWindow = m_partWindow.get()) {
    pWindow->setGridSize("SequenceGrid", n);
    // Every cell is emptied first, so a removed link or one that moved up leaves no stale row
    // behind.
    for (int32_t i = 0; i < n; ++i)
      pWindow->setGridItem("SequenceGrid", i, Json::Value());
    // Entries not numbered yet (-1) or numbered past the grid are left out, which keeps the
    // indices passed to the window in range.
    for (const auto& [uJointId, entry] : m_mapJointEntries)
      if (entry.iIndex >= 0 && entry.iIndex < n)
        pWindow->setGridItem("SequenceGrid", entry.iIndex, jointGridRow(uJointId));
    for (const auto& [uControllerId, entry] : m_mapControllerEntries)
      if (entry.iIndex >= 0 && entry.iIndex < n)
        pWindow->setGridItem("SequenceGrid", entry.iIndex, controllerGridRow(uControllerId));
    return;
  }
  if (!isWindowOpen()) return;
  PartGui& gui = *g_rigworkPartGui;
  // The part GUI gets the same sequence: size, empty cells, then the links at their indices.
  gui.setGridSize(getId(), "SequenceGrid", uint32_t(n));
  for (int32_t i = 0; i < n; ++i)
    gui.setGridItem(getId(), "SequenceGrid", uint32_t(i), Json::Value());
  for (const auto& [uJointId, entry] : m_mapJointEntries)
    if (entry.iIndex >= 0 && entry.iIndex < n)
      gui.setGridItem(getId(), "SequenceGrid", uint32_t(entry.iIndex), jointGridRow(uJointId));
  for (const auto& [uControllerId, entry] : m_mapControllerEntries)
    if (entry.iIndex >= 0 && entry.iIndex < n)
      gui.setGridItem(getId(), "SequenceGrid", uint32_t(entry.iIndex), controllerGridRow(uControllerId));
}

void SequenceController::refreshWindowAfterSettings(float fOldTimePerFrame, uint64_t uSender) const {
  // The player who sent the settings already sees them, and while an edit here is waiting a
  // refresh would overwrite what is being changed.
  if (!isWindowOpen() || uSender == g_localUserId || m_fGuiRefreshDelay != 0.0f) return;
  refreshSequenceGrid();
  if (m_partWindow.isOpen()) {
    showSpeedAndLoop();
    return;
  }
  // The slider moves only if the time really changed, while the loop button is set each time.
  if (m_settings.fTimePerFrame != fOldTimePerFrame)
    g_rigworkPartGui->setWidget(getId(), "SpeedSlider", "position",
                                speedSliderPosition(m_settings.fTimePerFrame));
  g_rigworkPartGui->setWidget(getId(), "Loop", "state", m_settings.uPlayMode == 2);
}
