/*
 * Runs the control windows of engines, lights, logic gates, timers and pistons. Each initialize
 * loads a layout, looks up the widgets and ties their events to the window; shutdown cuts those
 * ties before the base class takes the frame down. Scripts reach the widgets by name through the
 * setters, and what the player does goes back through m_pGuiInterface under the same kind of name.
 * The engine and piston windows hold several panels for the same settings, so a value is written
 * to the sliders of all of them, and changing panels keeps it.
 */
#include "Boltvale/partguis/InteractablePartGuis.h"

#include "Boltvale/items/UpgradePanel.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <json/value.h>

#include <algorithm>
#include <cstdio>

namespace {

// Windows virtual-key codes of the arrow keys, compared with the event's iVirtualKey.
constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// The fuel slot's cell: 111 pixels at a GUI 1080 high.
constexpr int32_t kFuelCell720 = 74;
constexpr const char* kFuelSlotLayout =
    "$GAME_DATA/Gui/Layouts/Interactable/Interactable_Engine_FuelItemSlot.layout";

bool isKeyPress(const InputEvent& event) {
  return event.eKind == InputEventKind::Key && event.key.iReleased == 0;
}

// Does nothing for null or for a widget that is no text box, so callers can pass the result of
// findWidget straight in. Tags of the form #{NAME} are replaced by their translated text.
void setCaption(MyGUI::Widget* pWidget, const std::string& sText) {
  if (auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr)
    pText->setCaptionWithReplacing(sText);
}

// The first "Icon" under a widget when it is a picture: where the upgrade icon effect plays.
MyGUI::Widget* iconPicture(MyGUI::Widget* pUnder) {
  MyGUI::Widget* pIcon = pUnder != nullptr ? pUnder->findWidget("Icon") : nullptr;
  return pIcon != nullptr && pIcon->castType<MyGUI::ImageBox>(false) != nullptr ? pIcon : nullptr;
}

// Positions and ranges from a caller are kept within what a slider can show.
uint64_t clampValue(const Slider& slider, int32_t iValue) {
  // Steps run from 0 to range - 1: with a range of 10, 12 becomes 9 and -3 becomes 0. The range
  // must be at least 1, as std::clamp needs its upper bound not to lie below the lower one.
  return uint64_t(std::clamp<int64_t>(iValue, 0, int64_t(slider.getRange()) - 1));
}

// A slider needs at least two steps; a smaller range, zero and negative ones included, is logged
// and the old range stays.
void applyRange(Slider& slider, int32_t iRange) {
  if (iRange < 2) {
    RW_LOG_ERROR("A part window's slider range of ", iRange, " is refused");
    return;
  }
  slider.setRange(uint64_t(iRange), true);
  // The limit goes back to the full range, so a script that wants a lower limit must set it after
  // the range.
  slider.setRangeLimit(uint64_t(iRange));
}

} // namespace

// ---- engine ----

void InteractableEngineGui::initialize() {
  if (!buildFrame("EngineGui", "Interactable_Engine.layout", "MainPanelUpgrade")) return;
  m_vecLayouts.clear();
  // The order of kPanelNames fixes the meaning of an index in m_vecLayouts: selectLayout works the
  // index out as a number.
  for (const char* szPanel : kPanelNames) {
    EngineGuiLayout layout;
    layout.pPanel = m_pMainPanel->findWidget(szPanel);
    if (layout.pPanel == nullptr) {
      RW_LOG_ERROR("The engine window has no panel '", szPanel, "'");
      // An empty entry holds the place, so that the panels after it keep their index.
      m_vecLayouts.push_back(layout);
      continue;
    }
    auto find = [&](const char* szName) { return layout.pPanel->findWidget(szName); };
    if (MyGUI::Widget* p = find("Upgrade")) {
      layout.pUpgrade = p->castType<MyGUI::Button>(false);
      bindButtonPressed(p);
    }
    if (MyGUI::Widget* p = find("UpgradeCost")) layout.pUpgradeCost = p->castType<MyGUI::TextBox>(false);
    if (MyGUI::Widget* p = find("UpgradeInfo")) layout.pUpgradeInfo = p->castType<MyGUI::EditBox>(false);
    if (MyGUI::Widget* p = find("FuelGrid")) layout.pFuelSlot = p->castType<MyGUI::ItemBox>(false);
    if (layout.pFuelSlot != nullptr) {
      // Each panel with a fuel slot gets a grid of its own. The callbacks are set before attach,
      // so that the first cell already has its handlers.
      layout.pFuelGrid = std::make_shared<ShapeGridGui>(kFuelCell720, kFuelSlotLayout);
      layout.pFuelGrid->m_bShowCount = true;
      layout.pFuelGrid->m_fnCreateItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell) {
        onCellCreated(pBox, pCell);
      };
      layout.pFuelGrid->m_fnDrawItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell,
                                              const MyGUI::IBDrawItemInfo& info) {
        onDrawFuelCell(pBox, pCell, info);
      };
      layout.pFuelGrid->attach(layout.pFuelSlot, nullptr, false);
      // One empty entry gives the slot its cell before a container is known.
      layout.pFuelGrid->setItems({ItemData()});
    }
    if (MyGUI::Widget* p = find("FuelContainer")) layout.pFuelPicture = p->castType<MyGUI::ImageBox>(false);
    if (MyGUI::Widget* pHost = find("Setting")) {
      layout.pSlider = makeVerticalSlider(pHost, "Interactable_Engine_VerticalSlider.layout");
      // Every panel's slider reports to onSliderMoved, which brings the others into line.
      if (layout.pSlider)
        layout.pSlider->onPositionChanged = [this](uint64_t uValue) { onSliderMoved(uValue); };
    }
    m_vecLayouts.push_back(std::move(layout));
  }
  for (const EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pPanel != nullptr)
      layout.pPanel->setPosition(0, (m_pMainPanel->getHeight() - layout.pPanel->getHeight()) / 2);
  buildHotbar();
  m_pMainPanel->setVisible(false);
}

// Lets go of everything that points at widgets before the widgets are destroyed. The slider
// callbacks hold this and the slider objects are shared, so they are emptied and not merely
// dropped.
void InteractableEngineGui::shutdown() {
  endDrag();
  m_dragIcon.destroy();
  for (EngineGuiLayout& layout : m_vecLayouts) {
    if (layout.pSlider) layout.pSlider->onPositionChanged = nullptr;
    if (layout.pFuelGrid) layout.pFuelGrid->detach();
  }
  m_vecLayouts.clear();
  m_hotbarGrid.detach();
  // The hotbar root is not a child of the main panel, so the base class's shutdown does not reach
  // it. When MyGUI has already gone, the pointer is just cleared.
  if (m_pHotbarRoot != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pHotbarRoot);
  m_pHotbarRoot = nullptr;
  m_pHotbarBox = nullptr;
  InteractableGuiBase::shutdown();
}

// The base class opens first, because selectLayout shows nothing while the main panel is hidden.
// What a script set before the opening takes effect here.
bool InteractableEngineGui::open() {
  if (!InteractableGuiBase::open()) return false;
  selectLayout();
  return true;
}

// Forgets upgrade, fuel and picture, so that the next engine starts with the plain panel and has
// to be described anew.
bool InteractableEngineGui::close() {
  endDrag();
  if (m_pHotbarRoot != nullptr) m_pHotbarRoot->setVisible(false);
  m_bUpgrade = m_bFuel = m_bFuelPicture = false;
  m_uCurrentLayout = 0;
  return InteractableGuiBase::close();
}

void InteractableEngineGui::selectLayout() {
  // Two flags make the index: 0 neither, 1 upgrade, 2 fuel, 3 both. An engine with fuel and an
  // upgrade gives 2 * 1 + 1 = 3. It is stored even while the window is hidden, since
  // getSettingValue and boxOf rely on it.
  m_uCurrentLayout = 2u * uint32_t(m_bFuel) + uint32_t(m_bUpgrade);
  if (m_pMainPanel == nullptr || !m_pMainPanel->getVisible()) return;
  for (size_t u = 0; u < m_vecLayouts.size(); ++u) {
    const EngineGuiLayout& layout = m_vecLayouts[u];
    if (layout.pPanel != nullptr) layout.pPanel->setVisible(u == m_uCurrentLayout);
    if (layout.pFuelPicture != nullptr) layout.pFuelPicture->setVisible(m_bFuelPicture);
  }
  // The hotbar copy shows with the fuel panels and hides with the others.
  if (m_pHotbarRoot != nullptr) m_pHotbarRoot->setVisible(m_bFuel);
}

// 0 can be the lowest step as well as a panel without a slider.
uint32_t InteractableEngineGui::getSettingValue() const {
  if (m_uCurrentLayout >= m_vecLayouts.size() || !m_vecLayouts[m_uCurrentLayout].pSlider) return 0;
  return uint32_t(m_vecLayouts[m_uCurrentLayout].pSlider->getValue());
}

void InteractableEngineGui::onSliderMoved(uint64_t uValue) {
  // Every panel shows the same step, whichever of them the player moved.
  for (EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pSlider && layout.pSlider->getValue() != uValue && uValue < layout.pSlider->getRange())
      layout.pSlider->setPosition(uValue);
  // The script hears of a move once, after the other panels' sliders have been set.
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireSliderCallback("Setting", int32_t(uValue));
}

// Left, down, backward and strafe left lower the setting; right, up, forward and strafe right
// raise it. The window keeps these keys to itself, releases included, so they do not go on even
// when the slider cannot move.
bool InteractableEngineGui::onKeyEvent(const InputEvent& event) {
  const int iAction = keyAction(event);
  const int iKey = event.eKind == InputEventKind::Key ? event.key.iVirtualKey : 0;
  const bool bDown = iKey == kKeyLeft || iKey == kKeyDown || iAction == KeyBindings::kActionBackward ||
                     iAction == KeyBindings::kActionStrafeLeft;
  const bool bUp = iKey == kKeyUp || iKey == kKeyRight || iAction == KeyBindings::kActionStrafeRight ||
                   iAction == KeyBindings::kActionForward;
  if (!bDown && !bUp) return InteractableGuiBase::onKeyEvent(event);
  if (!isKeyPress(event) || m_uCurrentLayout >= m_vecLayouts.size()) return true;
  VerticalSlider* pCurrent = m_vecLayouts[m_uCurrentLayout].pSlider.get();
  if (pCurrent == nullptr) return true;
  const uint64_t c = pCurrent->getValue();
  // At either end nothing is moved or reported: with a range of 13 the last step is 12, as 12 + 1
  // reaches the range.
  if (bDown && c == 0) return true;
  if (bUp && c + 1 >= pCurrent->getRange()) return true;
  // Subtracting from 0 would wrap around; the return above for step 0 prevents it.
  const uint64_t uNext = bDown ? c - 1 : c + 1;
  for (EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pSlider && uNext < layout.pSlider->getRange()) layout.pSlider->setPosition(uNext);
  // The range limit may have held the slider back: the step it shows is the one reported.
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireSliderCallback("Setting", int32_t(pCurrent->getValue()));
  return true;
}

void InteractableEngineGui::setVisible(const std::string& sName, bool bVisible) {
  if (sName == "Upgrade") {
    // The old index is kept because selectLayout overwrites it.
    const uint32_t uBefore = m_uCurrentLayout;
    m_bUpgrade = bVisible;
    selectLayout();
    // 1 and 3 are the panels with an upgrade. Going from 3 to 2, say, means the last upgrade was
    // bought, and the effect plays on the panel that has just appeared. After close the index is
    // 0, so a new engine without upgrades plays nothing.
    if (!bVisible && (uBefore == 1 || uBefore == 3) && m_uCurrentLayout < m_vecLayouts.size())
      UpgradePanel::playEffect(iconPicture(m_vecLayouts[m_uCurrentLayout].pPanel), "Gui - UpgradeIcon");
  } else if (sName == "FuelContainer") {
    // Kept apart from m_bFuel: the picture shows when a script asks for it, whether or not a
    // container is set.
    m_bFuelPicture = bVisible;
    showFuelPictures();
  }
  GuiBase::setVisible(sName, bVisible);
}

// Writes to each panel that has a widget of this name, so the text is there whichever panel shows
// next.
void InteractableEngineGui::setText(const std::string& sName, const std::string& sText) {
  for (const EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pPanel != nullptr) setCaption(layout.pPanel->findWidget(sName), sText);
}

void InteractableEngineGui::setSliderRange(const std::string& sName, int32_t iRange) {
  if (sName != "Setting") return;
  // The range goes to the sliders of hidden panels too; otherwise a change of panel would bring up
  // an old scale.
  for (EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pSlider) applyRange(*layout.pSlider, iRange);
}

void InteractableEngineGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  if (sName != "Setting") return;
  for (EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pSlider) layout.pSlider->setPosition(clampValue(*layout.pSlider, iPosition));
}

void InteractableEngineGui::setSliderRangeLimit(const std::string& sName, int32_t iLimit) {
  if (sName != "Setting") return;
  // At least 1, which leaves step 0 reachable. It also keeps a negative number from turning into a
  // huge unsigned one: -5 becomes 1.
  for (EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pSlider) layout.pSlider->setRangeLimit(uint64_t(std::max(iLimit, 1)));
}

void InteractableEngineGui::setData(const std::string& sName, const Json::Value& data) {
  // Script data of any shape: the panel helper reads what is no number as 0.
  if (sName == "Upgrade") {
    const UpgradePanel::Figures figures = UpgradePanel::readFigures(data);
    for (const EngineGuiLayout& layout : m_vecLayouts) {
      if (layout.pUpgrade != nullptr) layout.pUpgrade->setEnabled(figures.affordable());
      if (layout.pUpgradeCost != nullptr) layout.pUpgradeCost->setCaption(UpgradePanel::costText(figures));
    }
    // Read before the flag is set. The first figures after an opening find it false and play no
    // effect.
    const bool bWasUpgrade = m_bUpgrade;
    // Figures alone bring up the upgrade panel; no separate setVisible call is needed.
    m_bUpgrade = true;
    selectLayout();
    // Figures that arrive while the upgrade panel is up announce a bought upgrade.
    if (bWasUpgrade && m_uCurrentLayout < m_vecLayouts.size()) {
      const EngineGuiLayout& current = m_vecLayouts[m_uCurrentLayout];
      UpgradePanel::playEffect(current.pUpgrade, "Gui - Upgrade");
      UpgradePanel::playEffect(iconPicture(current.pPanel), "Gui - UpgradeIcon");
    }
  } else if (sName == "UpgradeInfo") {
    const std::string sText = UpgradePanel::infoText(data, true);
    for (const EngineGuiLayout& layout : m_vecLayouts)
      if (layout.pUpgradeInfo != nullptr) layout.pUpgradeInfo->setCaptionWithReplacing(sText);
  }
}

// ---- light ----

void InteractableLightGui::initialize() {
  if (!buildFrame("LightGui", "Interactable_Light.layout", "MainPanel")) return;
  MyGUI::Widget* pValue = m_pMainPanel->findWidget("Value");
  m_pValue = pValue != nullptr ? pValue->castType<MyGUI::ImageBox>(false) : nullptr;
  // The window works on without the picture; later uses test the pointer.
  if (m_pValue == nullptr) RW_LOG_ERROR("The light window's layout has no picture 'Value'");
  m_pSlider = makeHorizontalSlider(GuiHelpersCommon::findWidget(m_pMainPanel, "Slider"),
                                   "Interactable_Piston_HorizontalSlider_Indexed.layout");
  if (m_pSlider) m_pSlider->onPositionChanged = [this](uint64_t uStep) { onStep(uStep); };
  m_pMainPanel->setVisible(false);
}

// The callback is emptied before the reference is dropped, as another holder could keep the slider
// alive.
void InteractableLightGui::shutdown() {
  if (m_pSlider) m_pSlider->onPositionChanged = nullptr;
  m_pSlider.reset();
  m_pValue = nullptr;
  InteractableGuiBase::shutdown();
}

uint32_t InteractableLightGui::getStep() const { return m_pSlider ? uint32_t(m_pSlider->getValue()) : 0; }

// Reports the player's step, counted from 0, and shows the picture item named after it: step 3
// selects the item "3".
void InteractableLightGui::onStep(uint64_t uStep) {
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireSliderCallback("Slider", int32_t(uStep));
  m_sValueItem = std::to_string(uStep);
  if (m_pValue != nullptr) m_pValue->setItemName(m_sValueItem);
}

bool InteractableLightGui::onKeyEvent(const InputEvent& event) {
  const int iAction = keyAction(event);
  const int iKey = event.eKind == InputEventKind::Key ? event.key.iVirtualKey : 0;
  const bool bLeft = iAction == KeyBindings::kActionStrafeLeft || iKey == kKeyLeft;
  const bool bRight = iAction == KeyBindings::kActionStrafeRight || iKey == kKeyRight;
  // Releases go on to the base class here, unlike in the engine window, which swallows them.
  if (!isKeyPress(event) || (!bLeft && !bRight)) return InteractableGuiBase::onKeyEvent(event);
  if (!m_pSlider) return true;
  const uint64_t s = m_pSlider->getValue();
  if (bLeft && s == 0) return true;
  // Stops at the limit, not at the range: with a limit of 5 the highest step reached by key is 4.
  if (bRight && s + 1 >= m_pSlider->getRangeLimit()) return true;
  m_pSlider->setPosition(bLeft ? s - 1 : s + 1);
  // Reads the step back from the slider, so that what is reported is what it shows.
  onStep(m_pSlider->getValue());
  return true;
}

// Changes the range and leaves the limit alone; a range below 2 is ignored.
void InteractableLightGui::setSliderRange(const std::string& sName, int32_t iRange) {
  if (m_pSlider && sName == "Slider" && iRange >= 2) m_pSlider->setRange(uint64_t(iRange), true);
}

void InteractableLightGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  if (!m_pSlider || sName != "Slider") return;
  // Scripts count positions from 1 here and the slider from 0: 5 becomes step 4, and 0 becomes -1,
  // which is clamped to step 0.
  const uint64_t uStep = clampValue(*m_pSlider, iPosition - 1);
  m_pSlider->setPosition(uStep);
  // The picture is set directly and not through onStep, which would report the script's own change
  // back to it.
  m_sValueItem = std::to_string(uStep);
  if (m_pValue != nullptr) m_pValue->setItemName(m_sValueItem);
}

void InteractableLightGui::setSliderRangeLimit(const std::string& sName, int32_t iLimit) {
  if (m_pSlider && sName == "Slider") m_pSlider->setRangeLimit(uint64_t(std::max(iLimit, 1)));
}

// ---- logic gate ----

namespace {
// A mode's description and its three lamps: the output with no input on, with one on and with both
// on.
struct LogicMode {
  const char* szDescription;
  const char* arrLamps[3];
};
// The rows must stand in the order of kModes, because onModeChanged picks a row by the button's
// index.
constexpr LogicMode kLogicModes[6] = {
    {"#{CONTROLLER_LOGIC_DESCRIPTION_AND}", {"off", "off", "on"}},
    {"#{CONTROLLER_LOGIC_DESCRIPTION_OR}", {"off", "on", "on"}},
    {"#{CONTROLLER_LOGIC_DESCRIPTION_XOR}", {"off", "on", "off"}},
    {"#{CONTROLLER_LOGIC_DESCRIPTION_NAND}", {"on", "on", "off"}},
    {"#{CONTROLLER_LOGIC_DESCRIPTION_NOR}", {"on", "off", "off"}},
    {"#{CONTROLLER_LOGIC_DESCRIPTION_XNOR}", {"on", "off", "on"}},
};
const MyGUI::Colour kSelectedTint(143 / 255.0f, 235 / 255.0f, 249 / 255.0f, 1.0f);
const MyGUI::Colour kHoverTint(1.0f, 208 / 255.0f, 70 / 255.0f, 1.0f);
const MyGUI::Colour kLampOn(1.0f, 208 / 255.0f, 70 / 255.0f, 1.0f);
const MyGUI::Colour kLampOff(0.23f, 0.23f, 0.25f, 1.0f);
} // namespace

void InteractableLogicGui::initialize() {
  if (!buildFrame("LogicGui", "Interactable_LogicGate.layout", "MainPanel")) return;
  m_vecButtons.clear();
  for (const char* szMode : kModes) {
    MyGUI::Button* pButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szMode);
    // A missing button is stored as null, so that the index still matches the row in kLogicModes.
    m_vecButtons.push_back(pButton);
    if (pButton != nullptr)
      pButton->eventRootMouseChangeFocus += MyGUI::newDelegate(this, &InteractableLogicGui::tintIcon);
  }
  // The radio set gets only the buttons that exist; m_vecButtons keeps the gaps.
  std::vector<MyGUI::Button*> vecPresent;
  std::copy_if(m_vecButtons.begin(), m_vecButtons.end(), std::back_inserter(vecPresent),
               [](MyGUI::Button* p) { return p != nullptr; });
  m_pModes = std::make_shared<RadioButtonSet>(vecPresent, [this](MyGUI::Button* p) { onModeChanged(p); });
  m_pModes->update();
  m_pMainPanel->setVisible(false);
}

void InteractableLogicGui::shutdown() {
  // The set goes first: its callback holds this, and it was made from the buttons cleared next.
  m_pModes.reset();
  m_vecButtons.clear();
  InteractableGuiBase::shutdown();
}

// The button's widget name is the mode's name, the same string scripts get and pass in. Empty when
// nothing is selected.
std::string InteractableLogicGui::getSelectedMode() const {
  MyGUI::Button* pSelected = m_pModes ? m_pModes->getSelected() : nullptr;
  return pSelected != nullptr ? pSelected->getName() : std::string();
}

void InteractableLogicGui::tintIcon(MyGUI::Widget* pButton, bool bFocus) {
  MyGUI::Widget* pIcon = pButton != nullptr ? pButton->findWidget("LogicIcon") : nullptr;
  if (pIcon == nullptr) return;
  auto* pAsButton = pButton->castType<MyGUI::Button>(false);
  const bool bSelected = pAsButton != nullptr && pAsButton->getStateSelected();
  // Selection comes before hovering: a selected icon keeps its tint when the pointer enters or
  // leaves.
  pIcon->setColour(bSelected ? kSelectedTint : bFocus ? kHoverTint : MyGUI::Colour::White);
}

// Redraws the icons, the description and the lamps for the new mode, then tells the script.
void InteractableLogicGui::onModeChanged(MyGUI::Button* pSelected) {
  size_t uMode = 0;
  for (size_t u = 0; u < m_vecButtons.size(); ++u) {
    if (m_vecButtons[u] == nullptr) continue;
    tintIcon(m_vecButtons[u], m_vecButtons[u] == pSelected);
    if (m_vecButtons[u] == pSelected) uMode = u;
  }
  // With nothing selected uMode is still 0, so the first row shows, but the callback at the end is
  // left out. The third button gives row 2, XOR, with the lamps off, on, off.
  const LogicMode& mode = kLogicModes[uMode];
  if (MyGUI::Widget* pText = m_pMainPanel->findWidget("DescriptionText"))
    setCaption(pText, mode.szDescription);
  static const char* const kLampNames[3] = {"Lamp00", "Lamp01", "Lamp11"};
  for (size_t u = 0; u < 3; ++u) {
    m_arrLamps[u] = mode.arrLamps[u];
    MyGUI::Widget* pLamp = m_pMainPanel->findWidget(kLampNames[u]);
    if (pLamp == nullptr) continue;
    if (auto* pImage = pLamp->castType<MyGUI::ImageBox>(false)) pImage->setItemName(m_arrLamps[u]);
    // No lamp pictures ship: the lamp's colour shows its word.
    pLamp->setColour(m_arrLamps[u] == "on" ? kLampOn : kLampOff);
  }
  if (m_pGuiInterface != nullptr && pSelected != nullptr)
    m_pGuiInterface->fireButtonCallback(pSelected->getName());
}

void InteractableLogicGui::setButtonState(const std::string& sName, bool bSelected) {
  // A call with false changes nothing: a selection is moved by naming the new mode, not by
  // clearing the old one.
  if (!bSelected || !m_pModes) return;
  for (MyGUI::Button* pButton : m_vecButtons) {
    if (pButton == nullptr) continue;
    if (pButton->getName() != sName) {
      pButton->setStateSelected(false);
      continue;
    }
    pButton->setStateSelected(true);
    break;
  }
  // The states were set on the buttons directly, so the set has to be told to look at them again.
  m_pModes->update();
}

// ---- timer ----

void InteractableTimerGui::timeTexts(uint32_t uSeconds, uint32_t uTicks, std::string& sSeconds,
                                     std::string& sMilliseconds, uint32_t& uTotal) {
  // A tick is 25 ms, so 40 make a second: 3 seconds and 7 ticks give a total of 127 and the texts
  // "03" and "175". The total is taken before the carry below, which would otherwise count 40
  // ticks twice.
  uTotal = uTicks + 40u * uSeconds;
  uint32_t uMs = 25u * uTicks;
  // A tick slider at 40 would show 1000 ms; it is carried over instead, so 3 seconds and 40 ticks
  // read "04" and "000" with a total of 160.
  if (uMs == 1000) {
    ++uSeconds;
    uMs = 0;
  }
  char arrText[16];
  std::snprintf(arrText, sizeof(arrText), "%02u", uSeconds);
  sSeconds = arrText;
  std::snprintf(arrText, sizeof(arrText), "%03u", uMs);
  sMilliseconds = arrText;
}

// sHost names both the widget that holds the slider and the callback the script receives.
void InteractableTimerGui::setUpSlider(std::shared_ptr<VerticalSlider>& pSlider, const std::string& sHost) {
  pSlider = makeVerticalSlider(GuiHelpersCommon::findWidget(m_pMainPanel, sHost),
                               "Interactable_Engine_VerticalSlider.layout");
  if (!pSlider) return;
  // Only multiples of ten get a number; the other ticks have an empty label.
  pSlider->labelText = [](uint64_t v) { return v % 10 == 0 ? std::to_string(v) : std::string(); };
  pSlider->tickSize = [](uint64_t v, MyGUI::IntSize size) {
    // Tens are drawn full size, the fives between them at two thirds, the rest at one third. The
    // height is kept at 1 or more, since a tick 2 high would shrink to 0.68 and be cut to 0.
    const float f = v % 10 == 0 ? 1.0f : v % 5 == 0 ? 0.67f : 0.34f;
    return MyGUI::IntSize(int(float(size.width) * f), std::max(1, int(float(size.height) * f)));
  };
  // sHost is captured by value, because the callback outlives the reference passed in.
  pSlider->onPositionChanged = [this, sHost](uint64_t uValue) {
    if (m_pGuiInterface == nullptr) return;
    m_pGuiInterface->fireSliderCallback(sHost, int32_t(uValue));
    writeTexts();
  };
}

void InteractableTimerGui::initialize() {
  if (!buildFrame("Timer", "Interactable_Timer.layout", "MainPanel")) return;
  setUpSlider(m_pTicksSlider, "Ticks");
  setUpSlider(m_pSecondsSlider, "Seconds");
  m_pSecondsText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "SecondsText");
  m_pMillisecondsText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "MillisecondsText");
  m_pTicksText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "TicksText");
  m_pMainPanel->setVisible(false);
}

void InteractableTimerGui::shutdown() {
  // Going through the addresses resets the members themselves, not copies of them.
  for (auto* p : {&m_pTicksSlider, &m_pSecondsSlider}) {
    if (*p) (*p)->onPositionChanged = nullptr;
    p->reset();
  }
  m_pSecondsText = m_pMillisecondsText = m_pTicksText = nullptr;
  InteractableGuiBase::shutdown();
}

// Any other name gives null, which makes the setters below ignore it.
VerticalSlider* InteractableTimerGui::getSlider(const std::string& sName) const {
  if (sName == "Ticks") return m_pTicksSlider.get();
  if (sName == "Seconds") return m_pSecondsSlider.get();
  return nullptr;
}

void InteractableTimerGui::writeTexts() {
  std::string sSeconds, sMilliseconds;
  uint32_t uTotal = 0;
  // A slider that is missing counts as 0, so the texts can still be written.
  timeTexts(m_pSecondsSlider ? uint32_t(m_pSecondsSlider->getValue()) : 0,
            m_pTicksSlider ? uint32_t(m_pTicksSlider->getValue()) : 0, sSeconds, sMilliseconds, uTotal);
  if (m_pSecondsText != nullptr) m_pSecondsText->setCaption(sSeconds);
  if (m_pMillisecondsText != nullptr) m_pMillisecondsText->setCaption(sMilliseconds);
  // MyGUI takes #rrggbb inside a caption as a change of colour: the total stands out and the word
  // after it is grey.
  if (m_pTicksText != nullptr)
    m_pTicksText->setCaptionWithReplacing("#ffd046" + std::to_string(uTotal) +
                                          "#979797 #{CONTROLLER_TIMER_TICKS}");
}

void InteractableTimerGui::setSliderRange(const std::string& sName, int32_t iRange) {
  if (VerticalSlider* p = getSlider(sName)) applyRange(*p, iRange);
}

void InteractableTimerGui::setSliderRangeLimit(const std::string& sName, int32_t iLimit) {
  if (VerticalSlider* p = getSlider(sName)) p->setRangeLimit(uint64_t(std::max(iLimit, 1)));
}

void InteractableTimerGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  if (VerticalSlider* p = getSlider(sName)) p->setPosition(clampValue(*p, iPosition));
  // Written here as well, because the slider's callback leaves the texts alone when there is no
  // GUI interface.
  writeTexts();
}

// ---- piston ----

void InteractablePistonGui::initialize() {
  if (!buildFrame("PistonGui", "Interactable_Piston.layout", "MainPanelUpgrade")) return;
  m_pUpgradePanel = m_pMainPanel->findWidget("MainPanelUpgrade");
  m_pPlainPanel = m_pMainPanel->findWidget("MainPanelNoUpgrade");
  // Both panels are centred in height on their own, as they may differ in size.
  for (MyGUI::Widget* pPanel : {m_pUpgradePanel, m_pPlainPanel})
    if (pPanel != nullptr) pPanel->setPosition(0, (m_pMainPanel->getHeight() - pPanel->getHeight()) / 2);
  if (m_pUpgradePanel != nullptr) {
    if (MyGUI::Widget* p = m_pUpgradePanel->findWidget("Upgrade")) {
      m_pUpgrade = p->castType<MyGUI::Button>(false);
      bindButtonPressed(p);
    }
    if (MyGUI::Widget* p = m_pUpgradePanel->findWidget("UpgradeCost"))
      m_pUpgradeCost = p->castType<MyGUI::TextBox>(false);
    if (MyGUI::Widget* p = m_pUpgradePanel->findWidget("UpgradeInfo"))
      m_pUpgradeInfo = p->castType<MyGUI::EditBox>(false);
  }
  // The index holds two facts: its low bit tells range (0) from speed (1), and 2 is added for the
  // panel without upgrades. Thus 0 and 2 are the range sliders, 1 and 3 the speed sliders.
  // slidersNamed and getSlider count on this order.
  const char* const arrHosts[4] = {"RangeSlider", "SpeedSlider", "RangeSlider", "SpeedSlider"};
  for (size_t u = 0; u < 4; ++u) {
    MyGUI::Widget* pPanel = u < 2 ? m_pUpgradePanel : m_pPlainPanel;
    const std::string sHost = arrHosts[u];
    m_arrSliders[u] =
        makeHorizontalSlider(pPanel != nullptr ? GuiHelpersCommon::findWidget(pPanel, sHost) : nullptr,
                             sHost == "RangeSlider" ? "Interactable_Piston_HorizontalSlider_Indexed.layout"
                                                    : "Interactable_Piston_HorizontalSlider_Speed.layout");
    // A missing panel or host leaves a null place, which the loops over m_arrSliders skip.
    if (!m_arrSliders[u]) continue;
    // u ^ 2 switches the panel and keeps the kind: 1 becomes 3 and 3 becomes 1. The twin is left
    // alone when the value lies outside its range.
    m_arrSliders[u]->onPositionChanged = [this, u, sHost](uint64_t uValue) {
      // The twin on the other panel follows.
      if (auto& pTwin = m_arrSliders[u ^ 2]; pTwin && uValue < pTwin->getRange()) pTwin->setPosition(uValue);
      if (m_pGuiInterface != nullptr) m_pGuiInterface->fireSliderCallback(sHost, int32_t(uValue));
    };
  }
  m_pMainPanel->setVisible(false);
}

void InteractablePistonGui::shutdown() {
  for (auto& p : m_arrSliders) {
    if (p) p->onPositionChanged = nullptr;
    p.reset();
  }
  m_pUpgradePanel = m_pPlainPanel = nullptr;
  m_pUpgrade = nullptr;
  m_pUpgradeCost = nullptr;
  m_pUpgradeInfo = nullptr;
  InteractableGuiBase::shutdown();
}

bool InteractablePistonGui::close() {
  // Cleared so that the first figures for the next piston are not taken for a bought upgrade.
  m_bUpgradeable = false;
  return InteractableGuiBase::close();
}

std::vector<HorizontalSlider*> InteractablePistonGui::slidersNamed(const std::string& sName) const {
  std::vector<HorizontalSlider*> vec;
  // Starts at the slider on the upgrade panel and steps by 2 to its twin: "SpeedSlider" gives 1
  // and 3. Another name starts at 4, so the list is empty and the setters do nothing.
  const size_t uFirst = sName == "RangeSlider" ? 0 : sName == "SpeedSlider" ? 1 : 4;
  for (size_t u = uFirst; u < 4; u += 2)
    if (m_arrSliders[u]) vec.push_back(m_arrSliders[u].get());
  return vec;
}

HorizontalSlider* InteractablePistonGui::getSlider(const std::string& sName, bool bUpgradePanel) const {
  // Speed on the plain panel gives 1 + 2 = 3. The index stays within the array for an unknown name
  // too; the test below then returns null.
  const size_t u = (sName == "RangeSlider" ? 0 : 1) + (bUpgradePanel ? 0 : 2);
  return sName == "RangeSlider" || sName == "SpeedSlider" ? m_arrSliders[u].get() : nullptr;
}

// "Upgrade" swaps the two panels. The name of a slider shows or hides its host on both panels, so
// the choice survives a swap.
void InteractablePistonGui::setVisible(const std::string& sName, bool bVisible) {
  if (sName == "Upgrade") {
    const bool bWasUpgradeable = m_bUpgradeable;
    m_bUpgradeable = bVisible;
    if (m_pUpgradePanel != nullptr) m_pUpgradePanel->setVisible(bVisible);
    if (m_pPlainPanel != nullptr) m_pPlainPanel->setVisible(!bVisible);
    // The upgrade panel giving way: the last upgrade has just been bought.
    if (bWasUpgradeable && !bVisible && m_pPlainPanel != nullptr && m_pPlainPanel->getVisible())
      UpgradePanel::playEffect(iconPicture(m_pPlainPanel), "Gui - UpgradeIcon");
    return;
  }
  for (HorizontalSlider* p : slidersNamed(sName))
    if (p->getHost() != nullptr) p->getHost()->setVisible(bVisible);
}

void InteractablePistonGui::setSliderRange(const std::string& sName, int32_t iRange) {
  for (HorizontalSlider* p : slidersNamed(sName))
    applyRange(*p, iRange);
}

void InteractablePistonGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  for (HorizontalSlider* p : slidersNamed(sName))
    p->setPosition(clampValue(*p, iPosition));
}

void InteractablePistonGui::setSliderRangeLimit(const std::string& sName, int32_t iLimit) {
  for (HorizontalSlider* p : slidersNamed(sName))
    p->setRangeLimit(uint64_t(std::max(iLimit, 1)));
}

void InteractablePistonGui::setData(const std::string& sName, const Json::Value& data) {
  // Script data of any shape: the panel helper reads what is no number as 0.
  if (sName == "Upgrade") {
    const UpgradePanel::Figures figures = UpgradePanel::readFigures(data);
    if (m_pUpgrade != nullptr) m_pUpgrade->setEnabled(figures.affordable());
    if (m_pUpgradeCost != nullptr) m_pUpgradeCost->setCaption(UpgradePanel::costText(figures));
    // Must be read before setVisible, which sets the flag.
    const bool bWasUpgradeable = m_bUpgradeable;
    setVisible("Upgrade", true);
    // Figures that arrive while the upgrade panel is up announce a bought upgrade.
    if (bWasUpgradeable) {
      UpgradePanel::playEffect(iconPicture(m_pMainPanel), "Gui - UpgradeIcon");
      UpgradePanel::playEffect(m_pUpgrade, "Gui - Upgrade");
    }
  } else if (sName == "UpgradeInfo") {
    // This window shows a text amount as it is, in the label's colour.
    if (m_pUpgradeInfo != nullptr)
      m_pUpgradeInfo->setCaptionWithReplacing(UpgradePanel::infoText(data, false));
  }
}
