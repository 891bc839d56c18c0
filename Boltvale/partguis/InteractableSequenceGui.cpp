/*
 * Shows controller channels as a list of rows, each holding a nested strip of step cells, and
 * turns sideways mouse drags on a cell into edits of that channel's JSON record. The outer item
 * box keeps the current records; drawing a row copies its sequence into per-step records, and the
 * cells draw from those. A press snapshots one step record, each move computes new values from
 * that snapshot and writes them to the outer box, and the release reports the channel through
 * m_pGuiInterface. In the other direction the owner calls setGridSize before setGridItem, and
 * setSliderRange before setSliderRangeLimit. initialize binds widgets and handlers, and shutdown
 * unbinds them before the base class shuts down.
 */
#include "Boltvale/partguis/InteractableSequenceGui.h"

#include "Boltvale/items/UpgradePanel.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Util.h"
#include "core/input/InputManager.h"
#include "effect/AudioManager.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kKeyShift = 16;
constexpr const char* kLayoutFolder = "$GAME_DATA/Gui/Layouts/Interactable/";
// Bearing steps are clamped to both signs of this, so -360 to 360 degrees.
constexpr int32_t kMaxAngle = 360;
// Highest piston value when a channel gives no usable "rangeLimit". Drawing and dragging both fall
// back to it, so the slider and the drag clamp agree on the end of travel.
constexpr uint32_t kDefaultRangeLimit = 15;

bool isKeyEvent(const InputEvent& event, int iKey) {
  return event.eKind == InputEventKind::Key && event.key.iVirtualKey == iKey;
}

// The record a list item carries (null for an item without one).
const Json::Value& recordOf(MyGUI::ItemBox* pBox, size_t uIndex) {
  // The false argument makes a type mismatch or an item without data come back as null instead of
  // raising an error. The result refers to data held by the item box, so copy it before replacing
  // or removing that item.
  const Json::Value* p = pBox != nullptr && uIndex < pBox->getItemCount()
                             ? pBox->getItemDataAt<Json::Value>(uIndex, false)
                             : nullptr;
  return p != nullptr ? *p : Json::Value::nullSingleton();
}

// Brings an item box to a count of items, new ones carrying null records.
void setItemCount(MyGUI::ItemBox* pBox, size_t uCount) {
  // Items are removed from the end, so the records at lower indexes stay as they are when the list
  // shrinks.
  if (pBox == nullptr) return;
  while (pBox->getItemCount() > uCount)
    pBox->removeItemAt(pBox->getItemCount() - 1);
  while (pBox->getItemCount() < uCount)
    pBox->addItem(Json::Value());
}

// Passes null through, so lookups can be nested without a check at each level: one missing widget
// makes the whole chain null.
MyGUI::Widget* child(MyGUI::Widget* pParent, const char* szName) {
  return pParent != nullptr ? pParent->findWidget(szName) : nullptr;
}

void show(MyGUI::Widget* pWidget, bool bVisible) {
  if (pWidget != nullptr) pWidget->setVisible(bVisible);
}

// Takes the item's wrapper widget out of focus handling. With mouse focus off, its children would
// stop being picked as well; setInheritsPick keeps them reachable, which the step cells need for
// their press and drag events.
void noFocus(MyGUI::Widget* pItem) {
  pItem->setNeedKeyFocus(false);
  pItem->setNeedMouseFocus(false);
  pItem->setInheritsPick(true);
}

} // namespace

std::string InteractableSequenceGui::indexText(size_t uIndex) {
  // The printed number is one above the index, so padding stops at 9: index 8 gives "09" and index
  // 9 gives "10".
  return (uIndex < 9 ? "0" : "") + std::to_string(uIndex + 1);
}

// Sign is dropped here, since the caller picks the "+" or "-" picture group: 45 and -45 both give
// 12.5 and so frame 13, and 0 gives frame 0. Widening to 64 bits first lets the lowest int32 value
// be negated without overflow.
int32_t InteractableSequenceGui::rotationFrame(int32_t iAngle) {
  const float f = float(std::abs(int64_t(iAngle))) * 0.2777778f;
  return int32_t(std::ceil(f));
}

int32_t InteractableSequenceGui::guiHeight() const {
  // Without a GUI manager the sizes are computed as for a 1080-line GUI.
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getGuiHeight() : 1080;
}

// If the frame can't be built, the widget pointers stay null, and the other methods test for that.
// A widget that is absent from the layout just switches off its own feature.
void InteractableSequenceGui::initialize() {
  if (!buildFrame("SequenceGui", "Interactable_Controller.layout", "MainPanel")) return;
  m_pSequenceGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "SequenceGrid");
  if (m_pSequenceGrid != nullptr) {
    // The three requests work as a set: the box asks for an item's size, then for its widgets to
    // be created, then for them to be filled from the record each time the item is drawn.
    m_pSequenceGrid->requestCoordItem = MyGUI::newDelegate(this, &InteractableSequenceGui::onRequestRowCoord);
    m_pSequenceGrid->requestCreateWidgetItem =
        MyGUI::newDelegate(this, &InteractableSequenceGui::onRequestCreateRow);
    m_pSequenceGrid->requestDrawItem = MyGUI::newDelegate(this, &InteractableSequenceGui::onRequestDrawRow);
    if (MyGUI::Widget* pClient = m_pSequenceGrid->getClientWidget())
      pClient->eventMouseWheel += MyGUI::newDelegate(this, &InteractableSequenceGui::onListWheel);
    // The keys stay the window's (Use and Cancel close it): the lists never take the key focus.
    m_pSequenceGrid->setNeedKeyFocus(false);
    // A resize asks the box for its item size again.
    m_pSequenceGrid->setSize(m_pSequenceGrid->getSize());
  }
  m_pSequenceScroll = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "SequenceScroll");
  if (m_pSequenceScroll != nullptr)
    m_pSequenceScroll->eventScrollChangePosition +=
        MyGUI::newDelegate(this, &InteractableSequenceGui::onScroll);
  m_pSpeedSlider = makeHorizontalSlider(GuiHelpersCommon::findWidget(m_pMainPanel, "SpeedSlider"),
                                        "Interactable_Piston_HorizontalSlider_Speed.layout");
  if (m_pSpeedSlider)
    m_pSpeedSlider->onPositionChanged = [this](uint64_t uValue) {
      if (m_pGuiInterface != nullptr) m_pGuiInterface->fireSliderCallback("SpeedSlider", int32_t(uValue));
    };
  m_pLoopWidget = GuiHelpersCommon::findWidget(m_pMainPanel, "Loop");
  if (m_pLoopWidget != nullptr) {
    m_pLoopButton = makeCompoundButton(__FILE__, __LINE__, m_pLoopWidget);
    m_pLoopWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &InteractableSequenceGui::onLoopClicked);
  }
  m_pUpgradePanel = GuiHelpersCommon::findWidget(m_pMainPanel, "UpgradePanel");
  if (m_pUpgradePanel != nullptr) {
    m_pUpgradeButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pUpgradePanel, "Upgrade");
    if (m_pUpgradeButton != nullptr) bindButtonPressed(m_pUpgradeButton);
    m_pUpgradeCost = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pUpgradePanel, "UpgradeCost");
    m_pUpgradeInfo = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pUpgradePanel, "UpgradeInfo");
  }
  // Pixels of mouse travel per drag step, scaled from the GUI height at this moment: 25 at 1080
  // lines. The minimum of 1 matters because dragStep divides by it.
  m_iDragStepPixels = std::max(int32_t(float(guiHeight()) * 0.023148147f), 1);
  // Stays hidden until open shows it.
  m_pMainPanel->setVisible(false);
}

// The map is keyed by raw widget pointers, so it has to be emptied before those widgets go away;
// an old key could otherwise match a new widget at the same address.
void InteractableSequenceGui::clearStepSliders() {
  for (auto& [pWidget, pSlider] : m_mapStepSliders)
    if (pSlider) pSlider->onPositionChanged = nullptr;
  m_mapStepSliders.clear();
}

// Handlers are unbound while the pointers are still valid, then the pointers are nulled, and the
// base class runs last. Reversing this would mean reaching through the widgets after the base
// class has shut down.
void InteractableSequenceGui::shutdown() {
  clearStepSliders();
  if (m_pSequenceGrid != nullptr) {
    m_pSequenceGrid->requestCoordItem.clear();
    m_pSequenceGrid->requestCreateWidgetItem.clear();
    m_pSequenceGrid->requestDrawItem.clear();
  }
  if (m_pSpeedSlider) m_pSpeedSlider->onPositionChanged = nullptr;
  m_pSpeedSlider.reset();
  m_pLoopButton.reset();
  m_pSequenceGrid = nullptr;
  m_pSequenceScroll = nullptr;
  m_pUpgradePanel = m_pLoopWidget = nullptr;
  m_pUpgradeButton = nullptr;
  m_pUpgradeCost = nullptr;
  m_pUpgradeInfo = nullptr;
  InteractableGuiBase::shutdown();
}

bool InteractableSequenceGui::open() {
  // The refusal comes before any state is touched, so a failed open leaves the window as it was.
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  m_bOpenWithoutPanel = true;
  // Shift may have gone down before the window opened, in which case no key event for it arrives
  // here; reading the key directly gives the right step size from the first drag.
  m_bFineAdjust = g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(kKeyShift);
  return true;
}

// Closing in mid-drag ends the drag without reporting the channel; that happens in releaseStep
// alone. Clearing the upgrade flag keeps the first figures of the next opening from being taken
// for a finished upgrade.
bool InteractableSequenceGui::close() {
  m_bDragging = false;
  m_bUpgradeShown = false;
  return InteractableGuiBase::close();
}

// Changes the size of a drag step, and during a drag also makes the present values and mouse
// position the new starting point. Without that, a bearing dragged 3 steps (+45 degrees) would
// jump to +3 when Shift goes down, because dragStep multiplies the whole travel by the current
// step size.
void InteractableSequenceGui::setFineAdjust(bool bFine) {
  m_bFineAdjust = bFine;
  if (!m_bDragging) return;
  // The values reached stay; further travel counts from here with the new step size.
  const size_t uChannel = size_t(jsonAsIntClamped(m_dragStep["sequenceIndex"]));
  // Taken from the outer grid, which holds the values reached so far; the snapshot in m_dragStep
  // still has those from the press.
  m_dragStep["storedSequence"] = recordOf(m_pSequenceGrid, uChannel)["sequence"];
  const MyGUI::IntPoint mouse = MyGUI::InputManager::getInstance().getMousePosition();
  m_iPressX = mouse.left;
  m_iPressY = mouse.top;
  // The count restarts with the new origin, so the next move is compared against zero steps.
  m_iAppliedSteps = 0;
}

bool InteractableSequenceGui::onKeyEvent(const InputEvent& event) {
  if (isKeyEvent(event, kKeyShift)) {
    setFineAdjust(event.key.iReleased == 0);
    return true;
  }
  return InteractableGuiBase::onKeyEvent(event);
}

bool InteractableSequenceGui::onKeyReleased(const InputEvent& event) {
  if (isKeyEvent(event, kKeyShift)) setFineAdjust(false);
  // Each key release is reported as handled and isn't passed to the base class.
  return true;
}

// For "Upgrade", going from shown to hidden while the window is open plays the icon effect; hiding
// it when it was not shown plays nothing. The name still goes on to the base class afterwards.
void InteractableSequenceGui::setVisible(const std::string& sName, bool bVisible) {
  if (sName == "Upgrade") {
    const bool bWasShown = m_bUpgradeShown;
    m_bUpgradeShown = bVisible;
    show(m_pUpgradeButton, bVisible);
    if (bWasShown && !bVisible) UpgradePanel::playEffect(child(m_pMainPanel, "Icon"), "Gui - UpgradeIcon");
  }
  GuiBase::setVisible(sName, bVisible);
}

// Sets the button from the owner's side and fires no callback, unlike onLoopClicked. syncChildren
// has to follow the state change so that the compound button's parts match it.
void InteractableSequenceGui::setButtonState(const std::string&, bool bSelected) {
  if (auto* pButton = m_pLoopWidget != nullptr ? m_pLoopWidget->castType<MyGUI::Button>(false) : nullptr)
    pButton->setStateSelected(bSelected);
  if (m_pLoopButton) m_pLoopButton->syncChildren();
}

// The button flips itself first, then the owner is told. The callback carries the widget's name
// and not the new state.
void InteractableSequenceGui::onLoopClicked(MyGUI::Widget* pSender) {
  if (auto* pButton = pSender != nullptr ? pSender->castType<MyGUI::Button>(false) : nullptr)
    pButton->setStateSelected(!pButton->getStateSelected());
  if (m_pLoopButton) m_pLoopButton->syncChildren();
  if (m_pGuiInterface != nullptr && pSender != nullptr)
    m_pGuiInterface->fireButtonCallback(pSender->getName());
}

void InteractableSequenceGui::setIconImage(const std::string& sName, const Uuid& uuid) {
  if (sName == "Icon") {
    if (auto* pIcon = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pMainPanel, "Icon"))
      GuiHelpersCommon::setItemIcon(pIcon, uuid);
    return;
  }
  GuiBase::setIconImage(sName, uuid);
}

// Also sets the limit to the full range, so a lower limit has to be set after this call or it is
// lost. Ranges below 1 are ignored.
void InteractableSequenceGui::setSliderRange(const std::string& sName, int32_t iRange) {
  if (sName != "SpeedSlider" || !m_pSpeedSlider || iRange < 1) return;
  m_pSpeedSlider->setRange(uint64_t(iRange), true);
  m_pSpeedSlider->setRangeLimit(uint64_t(iRange));
}

void InteractableSequenceGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  if (sName != "SpeedSlider" || !m_pSpeedSlider) return;
  // Positions run from 0 to range - 1: with a range of 10, a position of 12 becomes 9. The inner
  // max keeps the upper bound at 0 for an empty range, as clamp needs ordered bounds.
  m_pSpeedSlider->setPosition(uint64_t(
      std::clamp<int64_t>(iPosition, 0, std::max<int64_t>(int64_t(m_pSpeedSlider->getRange()) - 1, 0))));
}

void InteractableSequenceGui::setSliderRangeLimit(const std::string& sName, int32_t iLimit) {
  if (sName != "SpeedSlider" || !m_pSpeedSlider || iLimit < 1) return;
  m_pSpeedSlider->setRangeLimit(uint64_t(iLimit));
}

// A negative count is treated as 0. Added rows carry null records and draw as unused until
// setGridItem fills them.
void InteractableSequenceGui::setGridSize(const std::string& sGrid, int32_t iCount) {
  if (sGrid != "SequenceGrid" || m_pSequenceGrid == nullptr) return;
  setItemCount(m_pSequenceGrid, size_t(std::max(iCount, 0)));
  GuiHelpersCommon::updateScrollBar(m_pSequenceGrid, m_pSequenceScroll);
  // The step cells make new sliders when they are drawn again.
  for (auto& [pWidget, pSlider] : m_mapStepSliders)
    if (pSlider) pSlider->onPositionChanged = nullptr;
  // Has to come before the redraw, since drawing a piston cell puts its slider into this map;
  // clearing afterwards would drop the new ones.
  m_mapStepSliders.clear();
  m_pSequenceGrid->redrawAllItems();
}

// Indexes outside the present list are ignored, so the size must be set first. Redrawing the row
// refills its nested step grid from the new record.
void InteractableSequenceGui::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  if (sGrid != "SequenceGrid" || m_pSequenceGrid == nullptr) return;
  if (iIndex < 0 || size_t(iIndex) >= m_pSequenceGrid->getItemCount()) return;
  m_pSequenceGrid->setItemDataAt(size_t(iIndex), item);
  m_pSequenceGrid->redrawItemAt(size_t(iIndex));
}

void InteractableSequenceGui::setData(const std::string& sName, const Json::Value& data) {
  if (sName == "Upgrade") {
    const UpgradePanel::Figures figures = UpgradePanel::readFigures(data);
    if (m_pUpgradeCost != nullptr) m_pUpgradeCost->setCaption(UpgradePanel::costText(figures));
    if (m_pUpgradeButton != nullptr) m_pUpgradeButton->setEnabled(figures.affordable());
    show(m_pUpgradePanel, true);
    // The old flag is kept aside because it separates the first figures after opening, which play
    // no effect, from later ones.
    const bool bWasShown = m_bUpgradeShown;
    m_bUpgradeShown = true;
    if (bWasShown) {
      // New figures while the window stays open: the upgrade went through.
      UpgradePanel::playEffect(child(m_pMainPanel, "Icon"), "Gui - UpgradeIcon");
      UpgradePanel::playEffect(m_pUpgradeButton, "Gui - Upgrade");
    }
    return;
  }
  if (sName == "UpgradeInfo") {
    // This window shows text amounts as they come, without the gain colour.
    const std::string sText = UpgradePanel::infoText(data, false);
    if (m_pUpgradeInfo != nullptr) m_pUpgradeInfo->setCaptionWithReplacing(sText);
  }
}

size_t InteractableSequenceGui::getChannelCount() const {
  return m_pSequenceGrid != nullptr ? m_pSequenceGrid->getItemCount() : 0;
}

Json::Value InteractableSequenceGui::getChannel(size_t uIndex) const {
  return recordOf(m_pSequenceGrid, uIndex);
}

// Also null for a row scrolled out of view, because an ItemBox has widgets for visible items and
// not for the whole list.
MyGUI::Widget* InteractableSequenceGui::getRow(size_t uIndex) const {
  return m_pSequenceGrid != nullptr && uIndex < m_pSequenceGrid->getItemCount()
             ? m_pSequenceGrid->getWidgetByIndex(uIndex)
             : nullptr;
}

// Returns the cell's inner "MainPanel", the widget that carries the mouse handlers and that
// pressStep accepts as its starting point.
MyGUI::Widget* InteractableSequenceGui::getStepCell(size_t uChannel, size_t uStep) const {
  auto* pSteps = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(
      child(child(getRow(uChannel), "SequencePanel"), "Used"), "SequenceGrid");
  if (pSteps == nullptr || uStep >= pSteps->getItemCount()) return nullptr;
  return child(pSteps->getWidgetByIndex(uStep), "MainPanel");
}

// ---- the channel list ----

void InteractableSequenceGui::onRequestRowCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  // Both sides scale with the GUI height, so rows keep their proportions on wide screens: 1645 by
  // 110 pixels at 1080 lines.
  const float fHeight = float(guiHeight());
  coord = MyGUI::IntCoord(0, 0, int(fHeight * 1.5231482f), int(fHeight * 0.10185185f));
}

// Builds one row with its own nested item box. The nested box is bound to the step handlers here,
// so its cells can be created as soon as fillStepGrid gives it items.
void InteractableSequenceGui::onRequestCreateRow(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(
      std::string(kLayoutFolder) + "Interactable_Controller_ListItem.layout", pItem);
  noFocus(pItem);
  auto* pSteps = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(pItem, "SequenceGrid");
  if (pSteps == nullptr) return;
  pSteps->requestCoordItem = MyGUI::newDelegate(this, &InteractableSequenceGui::onRequestStepCoord);
  pSteps->requestCreateWidgetItem = MyGUI::newDelegate(this, &InteractableSequenceGui::onRequestCreateStep);
  pSteps->requestDrawItem = MyGUI::newDelegate(this, &InteractableSequenceGui::onRequestDrawStep);
  // The nested box lies over the outer list, so the wheel is bound here too and scrolls the
  // channel list, not the strip of steps.
  if (MyGUI::Widget* pClient = pSteps->getClientWidget())
    pClient->eventMouseWheel += MyGUI::newDelegate(this, &InteractableSequenceGui::onListWheel);
  pSteps->setNeedKeyFocus(false);
  pSteps->setSize(pSteps->getSize());
}

void InteractableSequenceGui::onRequestDrawRow(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                               const MyGUI::IBDrawItemInfo& info) {
  const Json::Value& record = recordOf(pSender, info.index);
  MyGUI::Widget* pIndex = child(pItem, "Index");
  MyGUI::Widget* pSequence = child(pItem, "SequencePanel");
  MyGUI::Widget* pLocked = child(pItem, "LockedSequencePanel");
  // The presence of "level" is what locks a row, whatever its value. A locked row returns early
  // and leaves its step grid unfilled.
  const bool bLocked = record.isObject() && record.isMember("level");
  show(child(pItem, "LockIcon"), bLocked);
  show(pLocked, bLocked);
  show(pIndex, !bLocked);
  show(pSequence, !bLocked);
  if (bLocked) {
    if (auto* pText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pLocked, "UnlockText"))
      pText->setCaptionWithReplacing("#{CONTROLLER_SEQUENCE_UNLOCK} " +
                                     std::to_string(jsonAsIntClamped(record["level"])));
    return;
  }
  if (auto* pText = pIndex != nullptr ? pIndex->castType<MyGUI::TextBox>(false) : nullptr)
    pText->setCaption(indexText(info.index));
  // A null "sequence" counts as used with no steps yet, while a record without that key shows the
  // unused panel.
  const bool bUsed = record.isObject() && record.isMember("sequence") &&
                     (record["sequence"].isNull() || record["sequence"].isArray());
  MyGUI::Widget* pUsed = child(pSequence, "Used");
  show(pUsed, bUsed);
  show(child(pSequence, "Unused"), !bUsed);
  if (bUsed)
    fillStepGrid(GuiHelpersCommon::findWidget<MyGUI::ItemBox>(pUsed, "SequenceGrid"), info.index, record);
}

// Gives every step a self-contained record: its type, channel index, step index and a copy of the
// full sequence. A press can then copy one record and have all the starting values a drag needs.
// For a sequence [2, 5], the second cell gets stepIndex 1 and storedSequence [2, 5].
void InteractableSequenceGui::fillStepGrid(MyGUI::ItemBox* pSteps, size_t uChannel,
                                           const Json::Value& record) {
  if (pSteps == nullptr) return;
  const Json::Value& sequence = record["sequence"];
  const size_t n = sequence.isArray() ? sequence.size() : 0;
  if (pSteps->getItemCount() != n) setItemCount(pSteps, n);
  const Json::Value& type = record["type"];
  const Json::Value& limit = record["rangeLimit"];
  for (size_t i = 0; i < n; ++i) {
    Json::Value step(Json::objectValue);
    step["type"] = type.isString() ? type.asString() : std::string();
    // A limit that isn't an unsigned integer is left out, and drawing then falls back to the
    // default limit.
    if (limit.isUInt()) step["rangeLimit"] = limit;
    step["sequenceIndex"] = Json::UInt(uChannel);
    step["stepIndex"] = Json::UInt(i);
    step["storedSequence"] = sequence;
    pSteps->setItemDataAt(i, step);
  }
  pSteps->redrawAllItems();
}

void InteractableSequenceGui::onListWheel(MyGUI::Widget*, int iDelta) {
  if (m_pSequenceScroll == nullptr) return;
  // The size of iDelta is ignored, only its sign counts: each event moves by 110 pixels at 1080
  // lines, the height of one row. A positive delta lowers the position and so scrolls up.
  const int32_t iStep = int32_t(float(guiHeight()) * 0.0009259259f * float(iDelta > 0 ? 110 : -110));
  const int64_t iRange = int64_t(m_pSequenceScroll->getScrollRange());
  int64_t iPosition = int64_t(m_pSequenceScroll->getScrollPosition()) - iStep;
  // The lower bound is applied last, so an empty range, whose upper bound is -1, still ends at 0.
  iPosition = std::max<int64_t>(std::min<int64_t>(iPosition, iRange - 1), 0);
  m_pSequenceScroll->setScrollPosition(size_t(iPosition));
  // Called by hand because MyGUI raises the change event for moves made on the bar itself, not for
  // setScrollPosition.
  onScroll(m_pSequenceScroll, size_t(iPosition));
}

void InteractableSequenceGui::onScroll(MyGUI::ScrollBar*, size_t uPosition) {
  // The offset moves the content, hence the minus sign: a scroll position of 220 shifts the rows
  // up by 220 pixels.
  if (m_pSequenceGrid != nullptr) m_pSequenceGrid->setViewOffset(MyGUI::IntPoint(0, -int(uPosition)));
}

// ---- the step cells ----

void InteractableSequenceGui::onRequestStepCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight = float(guiHeight());
  coord = MyGUI::IntCoord(0, 0, int(fHeight * 0.13333333f), int(fHeight * 0.09259259f));
}

void InteractableSequenceGui::onRequestCreateStep(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(
      std::string(kLayoutFolder) + "Interactable_Controller_StepItem.layout", pItem);
  noFocus(pItem);
  MyGUI::Widget* pPanel = child(pItem, "MainPanel");
  if (pPanel == nullptr) return;
  // The handlers sit on the inner panel because noFocus has taken the wrapper out of mouse
  // handling. The wheel is bound as well, since the panel under the pointer receives it in place
  // of the list.
  pPanel->eventMouseButtonPressed += MyGUI::newDelegate(this, &InteractableSequenceGui::onStepPressed);
  pPanel->eventMouseDrag += MyGUI::newDelegate(this, &InteractableSequenceGui::onStepDragged);
  pPanel->eventMouseButtonReleased += MyGUI::newDelegate(this, &InteractableSequenceGui::onStepReleased);
  pPanel->eventMouseWheel += MyGUI::newDelegate(this, &InteractableSequenceGui::onListWheel);
  pPanel->eventMouseSetFocus += MyGUI::newDelegate(this, &InteractableSequenceGui::onStepFocus);
  pPanel->eventMouseLostFocus += MyGUI::newDelegate(this, &InteractableSequenceGui::onStepFocusLost);
}

// Draws one cell by hiding all children of its panel and showing the one named like the step's
// type. Hiding first clears what an earlier record left behind when the cell is reused; a type
// with no matching child leaves the cell blank.
void InteractableSequenceGui::onRequestDrawStep(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                                const MyGUI::IBDrawItemInfo& info) {
  const Json::Value& step = recordOf(pSender, info.index);
  if (!step.isObject()) return;
  const Json::Value& stored = step["storedSequence"];
  const Json::ArrayIndex uStep = Json::ArrayIndex(jsonAsIntClamped(step["stepIndex"]));
  const int32_t v =
      jsonAsIntClamped(stored.isArray() && uStep < stored.size() ? stored[uStep] : Json::Value());
  const std::string sType = step["type"].isString() ? step["type"].asString() : std::string();
  MyGUI::Widget* pPanel = child(pItem, "MainPanel");
  if (pPanel == nullptr) return;
  for (size_t u = 0; u < pPanel->getChildCount(); ++u)
    pPanel->getChildAt(u)->setVisible(false);
  MyGUI::Widget* pType = nullptr;
  for (size_t u = 0; u < pPanel->getChildCount() && !sType.empty(); ++u)
    if (pPanel->getChildAt(u)->getName() == sType) pType = pPanel->getChildAt(u);
  if (pType == nullptr) return;
  std::string sSign;
  if (sType == "bearing") {
    // Zero counts as not positive: it uses the "-" group and colour, has no sign in the caption
    // and shows the extra "Zero" widget. For 45 the caption is "+45"; for -45 the minus comes from
    // the number itself.
    const bool bPositive = v > 0;
    sSign = bPositive ? "+" : "";
    if (auto* pRotation = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(pItem, "Rotation")) {
      pRotation->setItemResource("SequenceRotation");
      pRotation->setItemGroup(bPositive ? "+" : "-");
      pRotation->setItemName(std::to_string(rotationFrame(v)));
      pRotation->setColour(bPositive ? MyGUI::Colour::parse("#c4f42b") : MyGUI::Colour::parse("#ff5a4a"));
    }
    show(child(pType, "Zero"), v == 0);
  } else if (sType == "piston") {
    // The slider is made at the first draw and found again by its widget on later ones. If
    // creation fails, the entry stays null and the next draw tries again.
    std::shared_ptr<HorizontalSlider>& pSlider = m_mapStepSliders[pType];
    if (!pSlider) {
      pSlider = makeHorizontalSlider(pType, "Interactable_Controller_HorizontalSlider.layout");
      if (pSlider) {
        pSlider->setRange(16, true);
        // Only a drag of the cell changes a piston step: the slider itself takes no input.
        pSlider->disableInput();
      }
    }
    const Json::Value& limit = step["rangeLimit"];
    const uint64_t uLimit = limit.isUInt() ? limit.asUInt() : kDefaultRangeLimit;
    if (pSlider) {
      // The limit is the highest value, while the slider takes a number of positions, hence the +
      // 1: a limit of 15 gives the 16 positions 0 to 15.
      pSlider->setRangeLimit(uLimit + 1 <= 0xffffffffu ? uLimit + 1 : 0);
      // Clamps the slider's picture alone; the caption below still shows the record's value as it
      // is.
      pSlider->setPosition(uint64_t(std::clamp<int64_t>(v, 0, int64_t(pSlider->getRange()) - 1)));
    }
  }
  pType->setVisible(true);
  if (auto* pValue = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pType, "Value"))
    pValue->setCaption(sSign + std::to_string(v));
}

// Starts a drag and copies the pressed step's record. The old record is cleared first, so if the
// grid can't be found from the pressed widget, m_dragStep stays null and dragStep does nothing.
void InteractableSequenceGui::pressStep(MyGUI::Widget* pCellPanel, int32_t iX, int32_t iY) {
  m_bDragging = true;
  m_iPressX = iX;
  m_iPressY = iY;
  m_iAppliedSteps = 0;
  m_dragStep = Json::Value();
  // The cell is the widget whose parent is the step grid's client; the grid is its grandparent.
  MyGUI::Widget* pCell = pCellPanel;
  while (pCell != nullptr && (pCell->getParent() == nullptr || pCell->getParent()->getName() != "Client"))
    pCell = pCell->getParent();
  if (pCell == nullptr || pCell->getParent()->getParent() == nullptr) return;
  auto* pSteps = pCell->getParent()->getParent()->castType<MyGUI::ItemBox>(false);
  if (pSteps == nullptr) return;
  const size_t uIndex = pSteps->getIndexByWidget(pCell);
  // A copy and not a reference, because each drag step redraws the row and replaces the step
  // records in the grid. An index not found in the grid yields a null record.
  m_dragStep = recordOf(pSteps, uIndex);
}

// Computes values from the snapshot plus the whole travel since the press, never from the last
// result. Overshoot past a limit therefore leaves no trace: a bearing at 345 dragged 2 steps stops
// at 360, and returning to the start gives 345 again.
void InteractableSequenceGui::dragStep(int32_t iX) {
  if (!m_bDragging || !m_dragStep.isObject()) return;
  // Division drops the fraction toward zero, so at 25 pixels per step a travel of 60 gives 2, -30
  // gives -1, and anything from -24 to 24 gives 0.
  const int32_t e = (iX - m_iPressX) / m_iDragStepPixels;
  if (e == m_iAppliedSteps) return;
  const size_t r = size_t(jsonAsIntClamped(m_dragStep["sequenceIndex"]));
  const Json::ArrayIndex i = Json::ArrayIndex(jsonAsIntClamped(m_dragStep["stepIndex"]));
  const std::string t = m_dragStep["type"].isString() ? m_dragStep["type"].asString() : std::string();
  const Json::Value& stored = m_dragStep["storedSequence"];
  auto storedAt = [&](Json::ArrayIndex j) {
    return int64_t(jsonAsIntClamped(stored.isArray() && j < stored.size() ? stored[j] : Json::Value()));
  };
  bool bChanged = false;
  if ((t == "bearing" || t == "piston") && r < getChannelCount()) {
    // A working copy of the channel's current record; only sequence values are changed, so its
    // other keys go back into the grid untouched.
    Json::Value record = recordOf(m_pSequenceGrid, r);
    if (record.isObject() && record["sequence"].isArray() && i < record["sequence"].size()) {
      Json::Value& sequence = record["sequence"];
      if (t == "bearing") {
        const int32_t u = int32_t(
            std::clamp<int64_t>(storedAt(i) + int64_t(e) * (m_bFineAdjust ? 1 : 15), -kMaxAngle, kMaxAngle));
        bChanged = jsonAsIntClamped(sequence[i]) != u;
        sequence[i] = u;
      } else {
        const Json::Value& limitValue = record["rangeLimit"];
        const int64_t iLimit = limitValue.isNull() ? kDefaultRangeLimit : jsonAsIntClamped(limitValue);
        // Without Shift the drag also moves the later steps, each from its own stored value. With
        // [2, 5, 14], a limit of 15 and step 1 dragged by 3, the result is [2, 8, 15]; back at 1
        // step it is [2, 6, 15]. The size check above guarantees a non-empty sequence, so size() -
        // 1 can't wrap.
        const Json::ArrayIndex last = m_bFineAdjust ? i : sequence.size() - 1;
        for (Json::ArrayIndex j = i; j <= last; ++j) {
          // The bound of at least 0 keeps the clamp range ordered even for a negative limit.
          const int32_t u = int32_t(std::clamp<int64_t>(storedAt(j) + e, 0, std::max<int64_t>(iLimit, 0)));
          bChanged = bChanged || jsonAsIntClamped(sequence[j]) != u;
          sequence[j] = u;
        }
      }
      // The record must be stored before the redraw, which reads it back and rebuilds the row's
      // step records.
      m_pSequenceGrid->setItemDataAt(r, record);
      m_pSequenceGrid->redrawItemAt(r);
    }
  }
  // Remembered even when clamping left the values alone, so small mouse moves within the same step
  // do no further work. The sound below depends on a real change and stays silent at a limit.
  m_iAppliedSteps = e;
  if (bChanged && g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->playEvent("SequenceController change rotation", 0xffff);
}

// Ends the drag and sends the owner the full record from the outer grid. Nothing is reported while
// the drag runs, but a plain click without movement is reported too.
void InteractableSequenceGui::releaseStep() {
  m_bDragging = false;
  // A press on a list may have given it the key focus; the keys stay the window's.
  if (MyGUI::InputManager::getInstancePtr() != nullptr)
    MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  if (!m_dragStep.isObject()) return;
  const int32_t r = jsonAsIntClamped(m_dragStep["sequenceIndex"]);
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridItemChangedCallback("SequenceGrid", r, recordOf(m_pSequenceGrid, size_t(r)));
}

void InteractableSequenceGui::onStepPressed(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton) {
  pressStep(pSender, iLeft, iTop);
}

void InteractableSequenceGui::onStepDragged(MyGUI::Widget*, int iLeft, int, MyGUI::MouseButton) {
  dragStep(iLeft);
}

void InteractableSequenceGui::onStepReleased(MyGUI::Widget*, int, int, MyGUI::MouseButton) { releaseStep(); }

// The cell's panel receives the pointer, so its focus events are passed on to the parts inside;
// they can then react as if the pointer were on them. onStepFocusLost must cover the same names,
// or a part would keep its focused look.
void InteractableSequenceGui::onStepFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOther) {
  for (const char* szName : {"Handle", "CircleBackground"})
    if (MyGUI::Widget* p = child(pSender, szName)) p->_riseMouseSetFocus(pOther);
}

void InteractableSequenceGui::onStepFocusLost(MyGUI::Widget* pSender, MyGUI::Widget* pOther) {
  for (const char* szName : {"Handle", "CircleBackground"})
    if (MyGUI::Widget* p = child(pSender, szName)) p->_riseMouseLostFocus(pOther);
}
