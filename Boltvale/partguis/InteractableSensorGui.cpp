/*
 * Turns clicks, key presses and slider moves into named reports on the attached interface, and
 * displays the states, ranges and figures that come back through the setters. The colour travels
 * as a packed integer: setData unpacks it into m_currentColor, tick paints the swatch from that,
 * and a palette click packs the chosen colour for the report. m_bUpgrade remembers whether the
 * upgrade part is shown, which separates first figures from later ones. initialize finds the
 * widgets and binds the handlers; the other methods test for null, so a layout lacking a part
 * loses only that part.
 */
#include "Boltvale/partguis/InteractableSensorGui.h"

#include "Boltvale/items/ShapeGridGui.h"
#include "Boltvale/items/UpgradePanel.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/Slider.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {

// Compared with the virtual key of the event, so the arrows step the slider whatever actions they
// are bound to.
constexpr int kKeyLeft = 0x25, kKeyRight = 0x27;
// Serves both the swatch in the colour holder and each entry of the palette list.
constexpr const char* kColorItem = "$GAME_DATA/Gui/Layouts/Common/ColorItem.layout";

// The palette as #rrggbb values, in list order.
constexpr uint32_t kPaletteRgb[InteractableSensorGui::kPaletteSize] = {
    0xeeeeee, 0xf5f071, 0xcbf66f, 0x68ff88, 0x7eeded, 0x7f7f7f, 0xe2db13, 0xa0ea00, 0x19e753, 0x2ce6e6,
    0x4a4a4a, 0x817c00, 0x577d07, 0x0e8031, 0x118787, 0x222222, 0x323000, 0x375000, 0x064023, 0x0a4444,
    0x4c6fe3, 0xae79f0, 0xee7bf0, 0xf06767, 0xeeaf5c, 0x0a3ee2, 0x7514ed, 0xcf11d2, 0xd02525, 0xdf7f00,
    0x0f2e91, 0x500aa6, 0x720a74, 0x7c0000, 0x673b00, 0x0a1d5a, 0x35086c, 0x520653, 0x560202, 0x472800};

constexpr std::array<uint32_t, InteractableSensorGui::kPaletteSize> packedPalette() {
  std::array<uint32_t, InteractableSensorGui::kPaletteSize> arr{};
  for (size_t i = 0; i < arr.size(); ++i) {
    const uint32_t rgb = kPaletteRgb[i];
    // Swaps red and blue and adds full alpha, so that the lowest byte is red as in packColor:
    // 0xf5f071 becomes 0xff71f0f5.
    arr[i] = 0xff000000u | ((rgb & 0xffu) << 16) | (rgb & 0xff00u) | ((rgb >> 16) & 0xffu);
  }
  return arr;
}

bool isKeyPress(const InputEvent& event) {
  return event.eKind == InputEventKind::Key && event.key.iReleased == 0;
}

// With bOpaque the stored alpha is ignored for drawing, so a colour with zero alpha still shows.
MyGUI::Colour myguiColour(const Color& c, bool bOpaque) {
  return MyGUI::Colour(c.r, c.g, c.b, bOpaque ? 1.0f : c.a);
}

// The reports of the buttons the player clicks.
const std::pair<const char*, const char*> kReports[] = {
    {"ModeButton", "ModeIncrease"}, {"ModeSwitch", "ModeDecrease"}, {"SoundOn", "SoundIncrease"},
    {"SoundOff", "SoundDecrease"},  {"ColorOn", "ColorIncrease"},   {"ColorOff", "ColorDecrease"},
    {"Upgrade", "Upgrade"}};

} // namespace

const std::array<uint32_t, InteractableSensorGui::kPaletteSize> InteractableSensorGui::kPalette =
    packedPalette();

uint32_t InteractableSensorGui::packColor(const Color& c) {
  // Clamping comes before the conversion, so that no channel spills into its neighbour's bits: 1.2
  // gives 255, -0.1 gives 0 and 0.5 gives 127.
  const auto channel = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16 | channel(c.a) << 24;
}

Color InteractableSensorGui::unpackColor(uint64_t uPacked) {
  // Values beyond 32 bits saturate at 0xffffffff instead of losing their upper bits, so they come
  // out as opaque white.
  const uint32_t u = uint32_t(std::min<uint64_t>(uPacked, 0xffffffffu));
  // Maps a byte to 0 to 1: 255 comes to 1.0 and 128 to about 0.502.
  constexpr float kScale = 0.003921569f;
  return Color(float(u & 0xffu) * kScale, float((u >> 8) & 0xffu) * kScale, float((u >> 16) & 0xffu) * kScale,
               float((u >> 24) & 0xffu) * kScale);
}

// Null before the window is built, for an unknown name and for a widget that is not a button, so
// callers must test the result.
MyGUI::Button* InteractableSensorGui::getButton(const std::string& sName) const {
  MyGUI::Widget* p = m_pMainPanel != nullptr ? m_pMainPanel->findWidget(sName) : nullptr;
  return p != nullptr ? p->castType<MyGUI::Button>(false) : nullptr;
}

void InteractableSensorGui::initialize() {
  // A second call must stop here, or the handlers below would be bound again.
  if (m_pMainPanel != nullptr) return;
  if (!buildFrame("EngineGui", "Interactable_Sensor.layout", "MainPanel")) return;
  m_pContentPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "ContentPanel");
  if (m_pContentPanel != nullptr) {
    m_pUpgradeBackground = GuiHelpersCommon::findWidget(m_pContentPanel, "UpgradeBackground");
    m_pUpgradeContainer = GuiHelpersCommon::findWidget(m_pContentPanel, "UpgradeContainer");
    m_pNoUpgradeBackground = GuiHelpersCommon::findWidget(m_pContentPanel, "NoUpgradeBackground");
    if (m_pNoUpgradeBackground != nullptr) m_pNoUpgradeBackground->setVisible(false);
    if (MyGUI::Widget* pUpgrade = m_pContentPanel->findWidget("Upgrade"))
      pUpgrade->eventMouseButtonClick += MyGUI::newDelegate(this, &InteractableSensorGui::onButtonClicked);
    m_pColorHolder = GuiHelpersCommon::findWidget(m_pContentPanel, "ColorHolder");
    if (m_pColorHolder != nullptr) {
      if (g_rigworkGuiSystemManager != nullptr)
        g_rigworkGuiSystemManager->loadLayout(kColorItem, m_pColorHolder);
      m_pSwatch = m_pColorHolder->findWidget("Color");
      // The layout's children would otherwise take the mouse, and the click handler sits on the
      // holder itself.
      for (size_t u = 0; u < m_pColorHolder->getChildCount(); ++u)
        m_pColorHolder->getChildAt(u)->setNeedMouseFocus(false);
      m_pColorHolder->eventMouseButtonClick +=
          MyGUI::newDelegate(this, &InteractableSensorGui::onButtonClicked);
    }
    m_pRangeSlider = makeHorizontalSlider(GuiHelpersCommon::findWidget(m_pContentPanel, "RangeSlider"),
                                          "Interactable_Piston_HorizontalSlider_Indexed.layout");
    // The callback captures this, so shutdown has to clear it before the window goes.
    if (m_pRangeSlider) m_pRangeSlider->onPositionChanged = [this](uint64_t uStep) { onRangeChanged(uStep); };
    for (const auto& [szButton, szReport] : kReports) {
      // Already bound above as a plain widget; the table lists it only so that onButtonClicked
      // finds its report.
      if (std::string(szButton) == "Upgrade") continue;
      if (auto* pButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pContentPanel, szButton))
        pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &InteractableSensorGui::onButtonClicked);
    }
    m_pColorModeText = GuiHelpersCommon::findWidget(m_pContentPanel, "ColorModeText");
  }
  m_pColorPicker = GuiHelpersCommon::findWidget(m_pMainPanel, "ColorSelectPanel");
  if (m_pColorPicker != nullptr) {
    m_pColorList = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pColorPicker, "ColorList");
    if (m_pColorList != nullptr) {
      // The three request delegates are set before the first addItem, because the list relies on
      // them to size, build and draw its items.
      m_pColorList->requestCoordItem = MyGUI::newDelegate(this, &InteractableSensorGui::onColorCoord);
      m_pColorList->requestCreateWidgetItem = MyGUI::newDelegate(this, &InteractableSensorGui::onColorCreate);
      m_pColorList->requestDrawItem = MyGUI::newDelegate(this, &InteractableSensorGui::onColorDraw);
      m_pColorList->eventMouseItemActivate +=
          MyGUI::newDelegate(this, &InteractableSensorGui::onColorItemActivate);
      // Items are stored as Color, and the drawing and click handlers must read them back as that
      // same type.
      for (uint32_t uPacked : kPalette)
        m_pColorList->addItem(MyGUI::Any(unpackColor(uPacked)));
    }
    m_pColorPicker->setVisible(false);
  }
  m_pMainPanel->setVisible(false);
}

void InteractableSensorGui::shutdown() {
  // The slider is held by shared pointer and could outlive this reset if another holder exists, so
  // its callback is cut first.
  if (m_pRangeSlider) m_pRangeSlider->onPositionChanged = nullptr;
  m_pRangeSlider.reset();
  m_pContentPanel = m_pUpgradeBackground = m_pUpgradeContainer = m_pNoUpgradeBackground = nullptr;
  m_pColorHolder = m_pSwatch = m_pColorModeText = m_pColorPicker = nullptr;
  m_pColorList = nullptr;
  InteractableGuiBase::shutdown();
}

bool InteractableSensorGui::close() {
  // Cleared so that the first figures after reopening count as first and play no upgrade effect.
  m_bUpgrade = false;
  if (m_pColorPicker != nullptr) m_pColorPicker->setVisible(false);
  return InteractableGuiBase::close();
}

// Repaints the swatch from m_currentColor on every tick, so code that changes the colour need not
// touch the swatch. It is drawn opaque.
void InteractableSensorGui::tick(float) {
  if (m_pColorHolder != nullptr && m_pSwatch != nullptr)
    m_pSwatch->setColour(myguiColour(m_currentColor, true));
}

// The step counts from zero; 0 is also the answer without a slider.
uint32_t InteractableSensorGui::getStep() const {
  return m_pRangeSlider ? uint32_t(m_pRangeSlider->getValue()) : 0;
}

// The reported step counts from zero, while setSliderPosition takes positions that count from one.
void InteractableSensorGui::onRangeChanged(uint64_t uStep) {
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireSliderCallback("Range", int32_t(uStep));
}

bool InteractableSensorGui::onKeyEvent(const InputEvent& event) {
  // Releases and events other than keys are left to the base class; everything below deals with
  // presses.
  if (!isKeyPress(event)) return InteractableGuiBase::onKeyEvent(event);
  const int iAction = keyAction(event);
  const int iKey = event.key.iVirtualKey;
  const bool bLeft = iAction == KeyBindings::kActionStrafeLeft || iKey == kKeyLeft;
  const bool bRight = iAction == KeyBindings::kActionStrafeRight || iKey == kKeyRight;
  if (bLeft || bRight) {
    // A left or right press is consumed even without a slider or at the end of the range, so it
    // never reaches the base class.
    if (!m_pRangeSlider) return true;
    const uint64_t uStep = m_pRangeSlider->getValue();
    // The limit is exclusive: with a limit of 4 the steps are 0 to 3, and a right press at 3
    // changes and reports nothing. The step is unsigned, so left must stop at 0 before
    // subtracting.
    if (bLeft && uStep > 0) {
      m_pRangeSlider->setPosition(uStep - 1);
      // Reads the value back from the slider, so that the report carries the step it actually
      // holds.
      onRangeChanged(m_pRangeSlider->getValue());
    } else if (bRight && uStep + 1 < m_pRangeSlider->getRangeLimit()) {
      m_pRangeSlider->setPosition(uStep + 1);
      onRangeChanged(m_pRangeSlider->getValue());
    }
    return true;
  }
  if (iAction == KeyBindings::kActionUse) {
    close();
    return true;
  }
  return InteractableGuiBase::onKeyEvent(event);
}

void InteractableSensorGui::onButtonClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  // The holder has no entry in the report table: its click only opens or closes the palette and
  // tells the driver nothing.
  if (pSender == m_pColorHolder) {
    if (m_pColorPicker != nullptr) {
      m_pColorPicker->setVisible(!m_pColorPicker->getVisible());
      // setData does not redraw a hidden palette, so the selection mark is brought up to date on
      // opening.
      if (m_pColorPicker->getVisible()) redrawPalette();
    }
    return;
  }
  // Matches by widget name, so a click on "SoundOff" reports "SoundDecrease". The buttons'
  // selected state is not changed here; setButtonState does that.
  for (const auto& [szButton, szReport] : kReports)
    if (pSender->getName() == szButton) {
      if (m_pGuiInterface != nullptr) m_pGuiInterface->fireButtonCallback(szReport);
      return;
    }
}

void InteractableSensorGui::onColorItemActivate(MyGUI::ItemBox*, size_t uIndex) {
  // Rejects an activation that hit no item, as well as an index past the end.
  if (m_pColorList == nullptr || uIndex == MyGUI::ITEM_NONE || uIndex >= m_pColorList->getItemCount()) return;
  // The choice takes effect locally at once, ahead of any answer from the driver; the report then
  // carries it in packed form.
  m_currentColor = *m_pColorList->getItemDataAt<Color>(uIndex);
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridButtonCallback("ColorGrid", "", 0,
                                            Json::Value(Json::UInt(packColor(m_currentColor))));
  // All items are redrawn, since the old choice must lose its mark as the new one gains it.
  redrawPalette();
  if (m_pColorPicker != nullptr) m_pColorPicker->setVisible(false);
}

void InteractableSensorGui::redrawPalette() {
  if (m_pColorList != nullptr) m_pColorList->redrawAllItems();
}

void InteractableSensorGui::onColorCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
  // Squares scale with the screen height: 1080 gives 50 pixels, 2160 gives 100 and 720 gives 33.
  const int32_t iSide = int32_t(std::lround(fHeight * 0.046296295f));
  coord = MyGUI::IntCoord(0, 0, iSide, iSide);
}

void InteractableSensorGui::onColorCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kColorItem, pItem);
  // As with the holder, the children must not take the mouse, so that clicks reach the list item.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void InteractableSensorGui::onColorDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                        const MyGUI::IBDrawItemInfo& info) {
  // With false, data of another type yields null instead of an exception, and the item is left
  // undrawn.
  const Color* pColour = pSender->getItemDataAt<Color>(info.index, false);
  if (pColour == nullptr) return;
  if (MyGUI::Widget* pSwatch = pItem->findWidget("Color")) pSwatch->setColour(myguiColour(*pColour, true));
  // Exact comparison works because palette entries and driver colours come out of the same
  // unpackColor: equal packed values give equal floats. A colour outside the palette marks no
  // entry.
  if (MyGUI::Widget* p = pItem->findWidget("Background"))
    if (auto* pButton = p->castType<MyGUI::Button>(false))
      pButton->setStateSelected(pColour->r == m_currentColor.r && pColour->g == m_currentColor.g &&
                                pColour->b == m_currentColor.b && pColour->a == m_currentColor.a);
}

void InteractableSensorGui::setButtonState(const std::string& sName, bool bSelected) {
  // The two buttons of a pair are set as opposites, so one call updates both.
  const auto pair = [&](const char* szOn, const char* szOff) {
    if (MyGUI::Button* p = getButton(szOn)) p->setStateSelected(bSelected);
    if (MyGUI::Button* p = getButton(szOff)) p->setStateSelected(!bSelected);
  };
  if (sName == "Mode") {
    pair("ModeButton", "ModeSwitch");
  } else if (sName == "Sound") {
    pair("SoundOn", "SoundOff");
  } else if (sName == "Color") {
    pair("ColorOn", "ColorOff");
    if (m_pColorHolder != nullptr) m_pColorHolder->setVisible(bSelected);
    // The palette is opened through the holder, so it closes along with it when colour mode ends.
    if (!bSelected && m_pColorPicker != nullptr) m_pColorPicker->setVisible(false);
  }
}

void InteractableSensorGui::setVisible(const std::string& sName, bool bVisible) {
  if (sName == "Upgrade") {
    // Read before showUpgrade overwrites it: the effect belongs to the change from shown to
    // hidden, not to a repeated false.
    const bool bWas = m_bUpgrade;
    showUpgrade(bVisible);
    // The last level reached.
    if (bWas && !bVisible && m_pContentPanel != nullptr)
      UpgradePanel::playEffect(m_pContentPanel->findWidget("Icon"), "Gui - UpgradeIcon");
  } else if (sName == "ColorGrid") {
    for (const char* szName : {"ColorOff", "ColorOn"})
      if (MyGUI::Widget* p = getButton(szName)) p->setVisible(bVisible);
    if (m_pColorModeText != nullptr) m_pColorModeText->setVisible(bVisible);
    // Making the colour controls visible does not by itself bring up the swatch; that also needs
    // colour mode on, read from the selected state of "ColorOn".
    const MyGUI::Button* pOn = getButton("ColorOn");
    if (m_pColorHolder != nullptr)
      m_pColorHolder->setVisible(bVisible && pOn != nullptr && pOn->getStateSelected());
    if (!bVisible && m_pColorPicker != nullptr) m_pColorPicker->setVisible(false);
  }
}

// The flag is set even where widgets are missing, so the tests for a finished upgrade do not
// depend on the layout. The two backgrounds are shown as opposites.
void InteractableSensorGui::showUpgrade(bool bShown) {
  m_bUpgrade = bShown;
  if (m_pUpgradeBackground != nullptr) m_pUpgradeBackground->setVisible(bShown);
  if (m_pUpgradeContainer != nullptr) m_pUpgradeContainer->setVisible(bShown);
  if (m_pNoUpgradeBackground != nullptr) m_pNoUpgradeBackground->setVisible(!bShown);
}

void InteractableSensorGui::setIconImage(const std::string& sName, const Uuid& uuid) {
  MyGUI::Widget* p = m_pContentPanel != nullptr ? m_pContentPanel->findWidget(sName) : nullptr;
  auto* pImage = p != nullptr ? p->castType<MyGUI::ImageBox>(false) : nullptr;
  if (pImage == nullptr) return;
  // A nil uuid, an unset icon source or an empty answer from it all end in an empty name, which
  // hides the image rather than leaving the previous icon in view.
  const std::string sIcon =
      !uuid.isNil() && ShapeGridGui::iconSource() ? ShapeGridGui::iconSource()(uuid) : "";
  if (!sIcon.empty()) pImage->setImageTexture(sIcon);
  pImage->setVisible(!sIcon.empty());
}

void InteractableSensorGui::setSliderRange(const std::string& sName, int32_t iRange) {
  // Ranges below 2 are ignored and the slider keeps its former range.
  if (m_pRangeSlider && sName == "Range" && iRange >= 2) m_pRangeSlider->setRange(uint64_t(iRange), true);
}

void InteractableSensorGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  if (!m_pRangeSlider || sName != "Range") return;
  // Positions count from one and steps from zero: with a range of 10, position 1 gives step 0, 10
  // gives 9, and both 0 and 15 are pulled to the nearest end. Widening to 64 bits first keeps the
  // subtraction from overflowing at the lowest int32_t.
  m_pRangeSlider->setPosition(
      uint64_t(std::clamp<int64_t>(int64_t(iPosition) - 1, 0, int64_t(m_pRangeSlider->getRange()) - 1)));
}

void InteractableSensorGui::setSliderRangeLimit(const std::string& sName, int32_t iLimit) {
  // At least 1, so that step 0 stays within the limit; a negative value would turn into a huge one
  // in the unsigned conversion.
  if (m_pRangeSlider && sName == "Range") m_pRangeSlider->setRangeLimit(uint64_t(std::max(iLimit, 1)));
}

void InteractableSensorGui::setData(const std::string& sName, const Json::Value& data) {
  if (sName == "ColorGrid") {
    // Accepts integers and fractional numbers: 3.7 becomes 3, while negative or non-numeric data
    // becomes 0. Oversized values end at 0xffffffff, either through the cap here or in
    // unpackColor.
    const uint64_t uPacked = data.isUInt64() ? data.asUInt64()
                             : data.isNumeric() && data.asDouble() > 0.0
                                 ? uint64_t(std::min(data.asDouble(), 4294967295.0))
                                 : 0;
    m_currentColor = unpackColor(uPacked);
    // A hidden palette can wait, since opening it redraws every item.
    if (m_pColorPicker != nullptr && m_pColorPicker->getVisible()) redrawPalette();
  } else if (sName == "Upgrade") {
    const UpgradePanel::Figures figures = UpgradePanel::readFigures(data);
    if (m_pContentPanel != nullptr) {
      if (MyGUI::Widget* pUpgrade = m_pContentPanel->findWidget("Upgrade"))
        pUpgrade->setEnabled(figures.affordable());
      if (MyGUI::Widget* p = m_pContentPanel->findWidget("UpgradeCost"))
        if (auto* pText = p->castType<MyGUI::TextBox>(false))
          pText->setCaption(UpgradePanel::costText(figures));
    }
    // Must be read before showUpgrade(true) sets the flag; otherwise the first figures would
    // already play the effects.
    const bool bWas = m_bUpgrade;
    showUpgrade(true);
    // A second record while open: the upgrade went through.
    if (bWas && m_pContentPanel != nullptr) {
      UpgradePanel::playEffect(m_pContentPanel->findWidget("Icon"), "Gui - UpgradeIcon");
      UpgradePanel::playEffect(m_pContentPanel->findWidget("Upgrade"), "Gui - Upgrade");
    }
  } else if (sName == "UpgradeInfo") {
    const std::string sText = UpgradePanel::infoText(data, true);
    MyGUI::Widget* p = m_pContentPanel != nullptr ? m_pContentPanel->findWidget("UpgradeInfo") : nullptr;
    if (auto* pEdit = p != nullptr ? p->castType<MyGUI::EditBox>(false) : nullptr)
      pEdit->setCaptionWithReplacing(sText);
  }
}
