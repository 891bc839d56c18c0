/*
 * Builds the rows of the display page, fills the drop-downs and turns the player's choices into
 * stored settings. Language, vehicle camera, frame rate limit and brightness are written as soon
 * as they change, while display mode and resolution wait for the Apply button. Applying stores and
 * applies the new pair, remembers the old one and shows an overlay; tick then counts down until
 * onAcceptYes keeps the change or revertDisplay puts the old pair back. Restoring the defaults
 * runs through the same confirmation. initialize must come before open, since it creates the items
 * that open selects from, and shutdown releases them.
 */
#include "Boltvale/options/DisplayOptionsMenu.h"

#include "Boltvale/options/OptionsItems.h"
#include "core/GameSettings.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

// A drop-down item carries an index into this table, so table order is list order. "Disabled" has
// to stay first: applyDefaults selects front(), and its 0 is also the cap that open assumes when
// there is no settings object. The texts serve as keys for selectItem, so they must differ from
// one another.
const std::vector<FrameRateLimit> g_vecFrameRateLimits = {
    {"Disabled", 0.0f}, {"25", 25.0f},   {"30", 30.0f},   {"60", 60.0f},   {"80", 80.0f},   {"90", 90.0f},
    {"120", 120.0f},    {"144", 144.0f}, {"165", 165.0f}, {"200", 200.0f}, {"240", 240.0f}, {"300", 300.0f}};

DisplayOptionsMenu::DisplayOptionsMenu() {
  // Ten labels in steps of 5: i = 0 gives "45" and i = 9 gives 45 + 45 = "90".
  for (int i = 0; i < 10; ++i)
    m_vecFovTexts.push_back(std::to_string(int(std::lround(45.0 + 5.0 * i))));
  namespace fs = std::filesystem;
  // Each folder below Language is one selectable language, and its name is what gets stored under
  // "Language". If the path can't be opened, the error code is set instead of an exception being
  // thrown, the loop sees no entries and the list stays empty.
  const fs::path folder = fs::u8path(DirectoryManager::resolvePath("$GAME_DATA/Gui/Language"));
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_directory(error)) continue;
    const std::u8string sU8 = entry.path().filename().u8string();
    // u8string holds char8_t units, which don't convert to std::string, so they are copied one by
    // one and the name stays UTF-8.
    std::string sName(sU8.begin(), sU8.end());
    std::replace(sName.begin(), sName.end(), '\\', '/');
    m_vecLanguages.push_back(sName);
  }
  // Keyed by the plain text of getResolution. A resolution that is not in the map gets an empty
  // label.
  m_mapResolutionLabels = {
      {"1280x720", "720p"}, {"1920x1080", "1080p"}, {"2560x1440", "1440p"}, {"3840x2160", "4K"}};
}

DisplayOptionsMenu::~DisplayOptionsMenu() = default;

// The row's callback holds this menu and the handler by value and forwards to it, so it must not
// fire after the menu is gone. The handler has to cast the value to the exact type that addItem
// was given.
std::shared_ptr<OptionsItemDropDown>
DisplayOptionsMenu::makeDropDown(const char* szLabel,
                                 void (DisplayOptionsMenu::*handler)(const std::string&, const MyGUI::Any&)) {
  return MemoryManager::allocateShared<OptionsItemDropDown>(
      __FILE__, __LINE__, addLeftRow(), szLabel, "",
      OptionsItemDropDown::Callback([this, handler](const std::string& sKey, const MyGUI::Any& value) {
        (this->*handler)(sKey, value);
      }));
}

void DisplayOptionsMenu::initialize(MyGUI::Widget* pParent) {
  OptionsSubMenuBase::initialize(pParent);
  createAcceptOverlay();
  m_pApplyButton = findWindowWidget("Apply");
  if (m_pApplyButton != nullptr)
    m_pApplyButton->eventMouseButtonClick += MyGUI::newDelegate(this, &DisplayOptionsMenu::onApplyClicked);
  // keep() takes the rows this class doesn't touch again by name. The drop-downs get members of
  // their own because they are filled, selected and collapsed later.
  keep(MemoryManager::allocateShared<OptionsItemSlider>(__FILE__, __LINE__, addLeftRow(),
                                                        "#{MENU_OPTIONS_DISPLAY_FOV}", "FOV", m_vecFovTexts,
                                                        OptionsItemSlider::IndexCallback()));
  m_pDisplayModeRow =
      makeDropDown("#{MENU_OPTIONS_DISPLAY_DISPLAY_MODE}", &DisplayOptionsMenu::onDisplaySelectionChanged);
  m_pVehicleCameraModeRow = makeDropDown("#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE}",
                                         &DisplayOptionsMenu::onVehicleCameraModeChanged);
  m_pResolutionRow =
      makeDropDown("#{MENU_OPTIONS_DISPLAY_RESOLUTION}", &DisplayOptionsMenu::onDisplaySelectionChanged);
  keep(MemoryManager::allocateShared<OptionsItemOnOff>(__FILE__, __LINE__, addLeftRow(),
                                                       "#{MENU_OPTIONS_DISPLAY_VERTICAL_SYNCHRONIZATION}",
                                                       "VerticalSync", OptionsItemOnOff::Callback()));
  m_pFrameRateRow =
      makeDropDown("#{MENU_OPTIONS_DISPLAY_FRAME_RATE_LIMIT}", &DisplayOptionsMenu::onFrameRateChanged);
  keep(MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, addLeftRow(), "#{MENU_OPTIONS_DISPLAY_BRIGHTNESS}", "Brightness", -1.0f, 1.0f,
      uint64_t(201), OptionsItemSlider::NumberCallback([](float fValue) {
        if (g_rigworkGameSettings == nullptr) return;
        g_rigworkGameSettings->setFloat("Brightness", fValue);
        g_rigworkGameSettings->markDirty(GameSettings::Group_Display);
      })));
  m_pLanguageRow = makeDropDown("#{MENU_OPTIONS_DISPLAY_LANGUAGE}", &DisplayOptionsMenu::onLanguageChanged);

  // The item text is what selectStoredValues selects by, and the enum is the value that
  // updateApplyButton and onApplyClicked read back.
  for (DisplayMode eMode : {DisplayMode::Fullscreen, DisplayMode::Windowed, DisplayMode::BorderlessWindow})
    if (m_pDisplayModeRow != nullptr)
      m_pDisplayModeRow->addItem(getDisplayModeName(eMode), MyGUI::Any(eMode), "");
  for (EVehicleCameraMode eMode :
       {EVehicleCameraMode::Free, EVehicleCameraMode::Follow, EVehicleCameraMode::StrictFollow})
    if (m_pVehicleCameraModeRow != nullptr)
      m_pVehicleCameraModeRow->addItem(getVehicleCameraModeName(eMode), MyGUI::Any(eMode), "");
  // The value is a size_t because onLanguageChanged casts to size_t. castType with false returns
  // null for another type, so changing the type here alone would make the handler ignore the
  // choice. The frame rate items below follow the same rule.
  for (size_t u = 0; u < m_vecLanguages.size(); ++u)
    if (m_pLanguageRow != nullptr) m_pLanguageRow->addItem(m_vecLanguages[u], MyGUI::Any(u), "");
  for (size_t u = 0; u < g_vecFrameRateLimits.size(); ++u)
    if (m_pFrameRateRow != nullptr)
      m_pFrameRateRow->addItem(g_vecFrameRateLimits[u].szText, MyGUI::Any(u), "");
  // Here the index is an int32_t, matching the casts in updateApplyButton and onApplyClicked. The
  // label is looked up by getResolution, not by the displayed name: "1920x1080" finds "1080p", but
  // the desktop's entry with its default marker would miss the map.
  if (g_rigworkDisplayOptions != nullptr && m_pResolutionRow != nullptr)
    for (size_t u = 0; u < g_rigworkDisplayOptions->getResolutionCount(); ++u) {
      const auto it = m_mapResolutionLabels.find(g_rigworkDisplayOptions->getResolution(int32_t(u)));
      m_pResolutionRow->addItem(g_rigworkDisplayOptions->getResolutionName(int32_t(u)),
                                MyGUI::Any(int32_t(u)),
                                it != m_mapResolutionLabels.end() ? it->second : std::string());
    }
  updateLayout();
}

// Builds the confirmation once and leaves it hidden. Without a created GUI the pointer stays null,
// which the other methods allow for: the countdown and the revert still run, only with nothing on
// screen.
void DisplayOptionsMenu::createAcceptOverlay() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pAcceptOverlay = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Bottom, "Info", "ApplyDisplay");
  gui.loadLayout("$GAME_DATA/Gui/Layouts/PopUp/PopUp_YN.layout", m_pAcceptOverlay);
  m_pAcceptOverlay->setCoord(0, 0, view.width, view.height);
  m_pAcceptOverlay->setColour(MyGUI::Colour::Black);
  m_pAcceptOverlay->setAlpha(0.7f);
  MyGUI::Widget* pPanel = m_pAcceptOverlay->findWidget("BackPanel");
  if (MyGUI::Widget* pMessage = m_pAcceptOverlay->findWidget("Message"))
    m_pAcceptMessage = pMessage->castType<MyGUI::TextBox>(false);
  if (MyGUI::Widget* pTitle = m_pAcceptOverlay->findWidget("Title"))
    if (auto* pText = pTitle->castType<MyGUI::TextBox>(false))
      pText->setCaptionWithReplacing("#{MENU_YN_TITLE_ARE_YOU_SURE}");
  if (MyGUI::Widget* pYes = m_pAcceptOverlay->findWidget("Yes"))
    pYes->eventMouseButtonClick += MyGUI::newDelegate(this, &DisplayOptionsMenu::onAcceptYes);
  // Answering No and letting the countdown run out end in the same method.
  if (MyGUI::Widget* pNo = m_pAcceptOverlay->findWidget("No"))
    pNo->eventMouseButtonClick += MyGUI::newDelegate(this, &DisplayOptionsMenu::revertDisplay);
  if (pPanel != nullptr) {
    // Centres the panel: one 600 wide in a view 1920 wide starts at (1920 - 600) / 2 = 660. It
    // must not inherit alpha, or it would be as see-through as the 0.7 backdrop.
    pPanel->setPosition((view.width - pPanel->getWidth()) / 2, (view.height - pPanel->getHeight()) / 2);
    pPanel->setInheritsAlpha(false);
  }
  m_pAcceptOverlay->setVisible(false);
}

void DisplayOptionsMenu::shutdown() {
  m_vecRows.clear();
  m_pDisplayModeRow.reset();
  m_pVehicleCameraModeRow.reset();
  m_pResolutionRow.reset();
  m_pLanguageRow.reset();
  m_pFrameRateRow.reset();
  // The overlay was created directly through Gui, so it is destroyed here, unless MyGUI's widget
  // manager is already gone. Its children go with it, which is why the message pointer is cleared
  // too.
  if (m_pAcceptOverlay != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pAcceptOverlay);
  m_pAcceptOverlay = nullptr;
  m_pAcceptMessage = nullptr;
  m_pApplyButton = nullptr;
}

// Selects by item text, so each text must come from the same function that initialize used,
// including the default marker in the resolution name. The frame rate row is not covered; open and
// applyDefaults select it themselves.
void DisplayOptionsMenu::selectStoredValues() {
  std::string sLanguage;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getText("Language", sLanguage);
  if (m_pDisplayModeRow != nullptr) m_pDisplayModeRow->selectItem(getDisplayModeName(getDisplayMode()));
  if (m_pVehicleCameraModeRow != nullptr)
    m_pVehicleCameraModeRow->selectItem(getCurrentVehicleCameraModeName());
  if (m_pResolutionRow != nullptr && g_rigworkDisplayOptions != nullptr)
    m_pResolutionRow->selectItem(
        g_rigworkDisplayOptions->getResolutionName(g_rigworkDisplayOptions->m_iCurrentResolution));
  if (m_pLanguageRow != nullptr) m_pLanguageRow->selectItem(sLanguage);
}

void DisplayOptionsMenu::open() {
  selectStoredValues();
  // The exact float comparison below works because onFrameRateChanged stores values straight from
  // the table. A stored cap of 75 would match no entry and leave the row's selection as it was.
  float fCap = 0.0f;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getFloat("FrameRateCap", fCap);
  if (m_pFrameRateRow != nullptr)
    for (const FrameRateLimit& limit : g_vecFrameRateLimits)
      if (limit.fValue == fCap) {
        m_pFrameRateRow->selectItem(limit.szText);
        break;
      }
  OptionsSubMenuBase::open();
  if (m_pAcceptOverlay != nullptr) m_pAcceptOverlay->setVisible(m_bAcceptPending);
  // During a trial the stored mode and resolution are the unconfirmed ones. Reopening the page
  // must not record them as accepted, so the pair is refreshed only when nothing is pending.
  if (!m_bAcceptPending) {
    m_eAcceptedDisplayMode = getDisplayMode();
    m_iAcceptedResolution =
        g_rigworkDisplayOptions != nullptr ? g_rigworkDisplayOptions->m_iCurrentResolution : -1;
  }
  updateApplyButton();
}

// Leaves a pending confirmation alone: the flag and the countdown keep their values, and open
// shows the overlay again if the question is still unanswered.
void DisplayOptionsMenu::close() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
  if (m_pApplyButton != nullptr) m_pApplyButton->setEnabled(false);
}

void DisplayOptionsMenu::onScrolled() {
  for (const auto& pRow :
       {m_pDisplayModeRow, m_pVehicleCameraModeRow, m_pResolutionRow, m_pLanguageRow, m_pFrameRateRow})
    if (pRow != nullptr) pRow->collapse();
}

// Apply is disabled only when both selections equal the accepted pair. With index 3 accepted,
// picking 5 enables the button and picking 3 again disables it, provided the mode also matches. A
// missing selection counts as different.
void DisplayOptionsMenu::updateApplyButton() {
  if (m_pApplyButton == nullptr) return;
  const MyGUI::Any* pMode = m_pDisplayModeRow != nullptr ? m_pDisplayModeRow->getSelectedValue() : nullptr;
  const MyGUI::Any* pResolution =
      m_pResolutionRow != nullptr ? m_pResolutionRow->getSelectedValue() : nullptr;
  const DisplayMode* pModeValue = pMode != nullptr ? pMode->castType<DisplayMode>(false) : nullptr;
  const int32_t* pResolutionValue = pResolution != nullptr ? pResolution->castType<int32_t>(false) : nullptr;
  const bool bSame = pModeValue != nullptr && pResolutionValue != nullptr &&
                     *pModeValue == m_eAcceptedDisplayMode && *pResolutionValue == m_iAcceptedResolution;
  m_pApplyButton->setEnabled(!bSame);
}

void DisplayOptionsMenu::onDisplaySelectionChanged(const std::string& /*sKey*/, const MyGUI::Any& /*value*/) {
  updateApplyButton();
}

void DisplayOptionsMenu::onVehicleCameraModeChanged(const std::string& /*sKey*/, const MyGUI::Any& value) {
  if (const EVehicleCameraMode* pMode = value.castType<EVehicleCameraMode>(false))
    if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setInt("VehicleCameraMode", int32_t(*pMode));
}

void DisplayOptionsMenu::onLanguageChanged(const std::string& /*sKey*/, const MyGUI::Any& value) {
  const size_t* pIndex = value.castType<size_t>(false);
  // The value is a position in m_vecLanguages, so it is checked against the list before the folder
  // name is read.
  if (pIndex == nullptr || *pIndex >= m_vecLanguages.size() || g_rigworkGameSettings == nullptr) return;
  g_rigworkGameSettings->setText("Language", m_vecLanguages[*pIndex]);
  g_rigworkGameSettings->markDirty(GameSettings::Group_Display);
}

void DisplayOptionsMenu::onFrameRateChanged(const std::string& /*sKey*/, const MyGUI::Any& value) {
  const size_t* pIndex = value.castType<size_t>(false);
  if (pIndex == nullptr || *pIndex >= g_vecFrameRateLimits.size() || g_rigworkGameSettings == nullptr) return;
  // The number is stored, not the index: "144" stores 144.0 and "Disabled" stores 0.0.
  g_rigworkGameSettings->setFloat("FrameRateCap", g_vecFrameRateLimits[*pIndex].fValue);
  g_rigworkGameSettings->markDirty(GameSettings::Group_Display);
}

void DisplayOptionsMenu::onApplyClicked(MyGUI::Widget* /*pSender*/) {
  if (!isShown() || g_rigworkDisplayOptions == nullptr) return;
  m_bAcceptPending = true;
  if (m_pAcceptOverlay != nullptr) m_pAcceptOverlay->setVisible(true);
  m_fAcceptCountdown = 16.0f;
  // The pair to return to has to be read before setDisplayMode and setResolution replace it.
  m_ePreviousDisplayMode = getDisplayMode();
  m_iPreviousResolution = g_rigworkDisplayOptions->m_iCurrentResolution;
  const MyGUI::Any* pMode = m_pDisplayModeRow != nullptr ? m_pDisplayModeRow->getSelectedValue() : nullptr;
  const MyGUI::Any* pResolution =
      m_pResolutionRow != nullptr ? m_pResolutionRow->getSelectedValue() : nullptr;
  // A row without a usable selection leaves its half of the pair unchanged. Both halves are set
  // before applySettings, so they take effect together.
  if (const DisplayMode* p = pMode != nullptr ? pMode->castType<DisplayMode>(false) : nullptr)
    setDisplayMode(*p);
  if (const int32_t* p = pResolution != nullptr ? pResolution->castType<int32_t>(false) : nullptr)
    g_rigworkDisplayOptions->setResolution(*p);
  g_rigworkDisplayOptions->applySettings(true);
}

void DisplayOptionsMenu::tick(float fDt) {
  // A frame of half a second or more is not counted, so a long stall, such as one during a mode
  // switch, does not use up the time to answer. Written as a negated comparison, the test also
  // skips a NaN.
  if (!m_bAcceptPending || !(fDt < 0.5f)) return;
  m_fAcceptCountdown -= fDt;
  if (m_fAcceptCountdown <= 0.0f) {
    revertDisplay(nullptr);
    return;
  }
  // The cast cuts off the fraction: after one frame of 0.016 s the countdown is 15.984 and shows
  // 15, and during the last second it shows 0.
  if (m_pAcceptMessage != nullptr)
    m_pAcceptMessage->setCaptionWithReplacing("#{MENU_YN_MESSAGE_ACCEPT_DISPLAY}\n" +
                                              std::to_string(int32_t(m_fAcceptCountdown)));
}

// The new pair is already stored and applied, so accepting only ends the trial and makes that pair
// the one Apply compares against.
void DisplayOptionsMenu::onAcceptYes(MyGUI::Widget* /*pSender*/) {
  m_bAcceptPending = false;
  m_eAcceptedDisplayMode = getDisplayMode();
  m_iAcceptedResolution =
      g_rigworkDisplayOptions != nullptr ? g_rigworkDisplayOptions->m_iCurrentResolution : -1;
  if (m_pAcceptOverlay != nullptr) m_pAcceptOverlay->setVisible(false);
}

// Reached from the No button and from tick, which passes null; the sender is not used. The
// accepted pair needs no change, because a trial never writes to it.
void DisplayOptionsMenu::revertDisplay(MyGUI::Widget* /*pSender*/) {
  m_bAcceptPending = false;
  if (m_pAcceptOverlay != nullptr) m_pAcceptOverlay->setVisible(false);
  setDisplayMode(m_ePreviousDisplayMode);
  if (g_rigworkDisplayOptions != nullptr) {
    g_rigworkDisplayOptions->setResolution(m_iPreviousResolution);
    g_rigworkDisplayOptions->applySettings(true);
  }
}

void DisplayOptionsMenu::restoreDefaults(MyGUI::Widget* /*pSender*/) {
  if (g_rigworkPopUpManager == nullptr) return;
  // Nothing is reset until the player confirms; the last argument means that declining runs no
  // callback of this page.
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_MESSAGE_RESTORE_TITLE_1}\n#{MENU_YN_MESSAGE_RESTORE_TITLE_2}",
      "#{MENU_YN_MESSAGE_RESTORE_DISPLAY}", [this] { applyDefaults(); }, nullptr);
}

void DisplayOptionsMenu::applyDefaults() {
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setDefaults(GameSettings::Group_Display);
  m_bAcceptPending = true;
  if (m_pAcceptOverlay != nullptr) m_pAcceptOverlay->setVisible(true);
  m_fAcceptCountdown = 16.0f;
  m_ePreviousDisplayMode = getDisplayMode();
  m_iPreviousResolution =
      g_rigworkDisplayOptions != nullptr ? g_rigworkDisplayOptions->m_iCurrentResolution : -1;
  // The default mode is stored before the rows are refreshed, so that they show it. The frame rate
  // row is selected separately because selectStoredValues leaves it out, and applySettings comes
  // last to act on the stored result.
  if (g_rigworkDisplayOptions != nullptr) g_rigworkDisplayOptions->selectDefaultMode();
  refreshRows();
  selectStoredValues();
  if (m_pFrameRateRow != nullptr) m_pFrameRateRow->selectItem(g_vecFrameRateLimits.front().szText);
  if (g_rigworkDisplayOptions != nullptr) g_rigworkDisplayOptions->applySettings(true);
}
