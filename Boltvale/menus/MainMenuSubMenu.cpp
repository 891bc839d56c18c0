/*
 * Gives the sub-menus their common panel, back button and open state, and implements the edit box
 * and saved game helpers they use. initialize() creates the panel, then calls the derived build()
 * to fill it; shutdown() calls clear() before the panel goes. Leaving a menu runs through back(),
 * which by default asks the root window to open its main panel, and that in turn closes this menu.
 * The two helpers own no widgets: bind() looks them up under a parent and unbind() forgets them.
 */
#include "Boltvale/menus/MainMenuSubMenu.h"

#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/options/KeyBindings.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "network/GameInfo.h"

#include <MyGUI.h>

#include <cmath>

MainMenuSubMenu::MainMenuSubMenu(MenuState* pMenuState) : m_pMenuState(pMenuState) {}

// clear() cannot be reached from here, as it is pure virtual and the derived part is already
// destroyed. The owner must therefore call shutdown() before deleting a sub-menu, as
// MainMenuRootGui does.
MainMenuSubMenu::~MainMenuSubMenu() {
  m_pBackButton.reset();
  m_pMenuState = nullptr;
}

void MainMenuSubMenu::initialize() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "MainMenu");
  // Centres the GUI area in the view: a view 1920 wide with a GUI 1600 wide puts the left edge at
  // 160.
  m_pMainPanel->setCoord((view.width - gui.getGuiWidth()) / 2, (view.height - gui.getGuiHeight()) / 2,
                         gui.getGuiWidth(), gui.getGuiHeight());
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Common/MenuBackButton.layout", m_pMainPanel);
  if (MyGUI::Widget* pBack = GuiHelpersCommon::findWidget(m_pMainPanel, "Back")) {
    pBack->eventMouseButtonClick += MyGUI::newDelegate(this, &MainMenuSubMenu::onBackClicked);
    m_pBackButton = makeCompoundButton(__FILE__, __LINE__, pBack);
  }
  // Runs once m_pMainPanel exists, so the derived menu can put its content in it, and before the
  // visibility is set.
  build();
  // An open() made while there was no panel only set the flag; it takes effect here.
  m_pMainPanel->setVisible(m_bOpenFlag);
}

void MainMenuSubMenu::shutdown() {
  // The derived menu lets go of its content first, while the panel is still there.
  clear();
  m_pBackButton.reset();
  GuiBase::shutdown();
}

bool MainMenuSubMenu::open() {
  m_bOpenFlag = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  return true;
}

bool MainMenuSubMenu::close() {
  m_bOpenFlag = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  return true;
}

// Returns true only for the key and modifiers bound to Cancel, so that other events remain for
// other handlers.
bool MainMenuSubMenu::onKeyEvent(const InputEvent& event) {
  if (g_rigworkKeyBindings == nullptr || event.eKind != InputEventKind::Key) return false;
  if (g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) !=
      KeyBindings::kActionCancel)
    return false;
  back();
  return true;
}

// Virtual, so an override changes both the back button and the Cancel key.
void MainMenuSubMenu::back() {
  if (m_pMenuState != nullptr && m_pMenuState->getRootGui() != nullptr) m_pMenuState->getRootGui()->open();
}

void MainMenuSubMenu::onBackClicked(MyGUI::Widget* /*pSender*/) { back(); }

// ---- FancyEditBox ------------------------------------------------------------------------------

void FancyEditBox::bind(MyGUI::Widget* pParent) {
  if (pParent == nullptr) return;
  m_pPlaceholder = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pParent, "DefaultText");
  m_pEdit = GuiHelpersCommon::findWidget<MyGUI::EditBox>(pParent, "EditText");
  if (m_pEdit == nullptr) return;
  // The delegates keep a plain pointer to this helper, so it must neither move nor be destroyed
  // while the edit box can still send events.
  m_pEdit->eventEditTextChange += MyGUI::newDelegate(this, &FancyEditBox::onTextChanged);
  m_pEdit->eventKeySetFocus += MyGUI::newDelegate(this, &FancyEditBox::onKeySetFocus);
  m_pEdit->eventKeyLostFocus += MyGUI::newDelegate(this, &FancyEditBox::onKeyLostFocus);
}

// Also drops onChanged, which has to be set again after the next bind(). The handlers compare the
// sender with m_pEdit, so an event arriving after this does nothing.
void FancyEditBox::unbind() {
  m_pPlaceholder = nullptr;
  m_pEdit = nullptr;
  onChanged = nullptr;
}

void FancyEditBox::setText(const std::string& sText) {
  if (m_pEdit == nullptr) return;
  m_pEdit->setCaption(MyGUI::UString(sText));
  GuiHelpersCommon::rewrapEditText(m_pEdit);
  if (m_pPlaceholder != nullptr) m_pPlaceholder->setVisible(m_pEdit->getCaption().empty());
}

// Returns the text without MyGUI's colour tags. An unbound box gives an empty string, just like an
// empty one.
std::string FancyEditBox::getText() const {
  return m_pEdit != nullptr ? m_pEdit->getOnlyText().asUTF8() : std::string();
}

void FancyEditBox::clear() {
  if (m_pEdit != nullptr) m_pEdit->setCaption("");
  if (m_pPlaceholder != nullptr) m_pPlaceholder->setVisible(true);
}

void FancyEditBox::onKeySetFocus(MyGUI::Widget* pSender, MyGUI::Widget* /*pOld*/) {
  if (pSender == m_pEdit && m_pPlaceholder != nullptr) m_pPlaceholder->setVisible(false);
}

void FancyEditBox::onKeyLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* /*pNew*/) {
  if (pSender == m_pEdit && m_pPlaceholder != nullptr)
    m_pPlaceholder->setVisible(m_pEdit->getCaption().empty());
}

void FancyEditBox::onTextChanged(MyGUI::EditBox* pSender) {
  if (pSender != m_pEdit) return;
  // Rewrapped first, so the listener sees the box in its final state.
  GuiHelpersCommon::rewrapEditText(m_pEdit);
  if (onChanged) onChanged(*this);
}

// ---- SaveInfoPanel -----------------------------------------------------------------------------

void SaveInfoPanel::bind(MyGUI::Widget* pPanel) {
  // Labels the panel lacks stay null, and setVisible() and fill() skip them.
  if (pPanel == nullptr) return;
  m_pName = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pPanel, "GameName");
  m_pPlayTime = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pPanel, "GamePlayTime");
  m_pTime = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pPanel, "GameTime");
  m_pDate = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pPanel, "GameDate");
}

void SaveInfoPanel::unbind() { m_pName = m_pPlayTime = m_pTime = m_pDate = nullptr; }

void SaveInfoPanel::setVisible(bool bVisible) {
  for (MyGUI::TextBox* p : {m_pName, m_pPlayTime, m_pTime, m_pDate})
    if (p != nullptr) p->setVisible(bVisible);
}

// Pads 0 to 9 only: 7 gives "07", 12 gives "12" and -3 stays "-3".
std::string SaveInfoPanel::twoDigits(int iValue) {
  return iValue >= 0 && iValue < 10 ? "0" + std::to_string(iValue) : std::to_string(iValue);
}

// Counts 40 ticks to the second. For 3750000 ticks that is 93750 s: 1 day leaves 7350 s, 2 hours
// leave 150 s, so the text shows 1 day, 2 hours and "02" minutes. Days are left out when zero,
// hours are not.
std::string SaveInfoPanel::formatPlayTime(uint32_t uGameTick) {
  const uint64_t uSeconds = uint64_t(std::floor(float(uGameTick) * 0.025f));
  const uint64_t uDays = uSeconds / 86400;
  uint64_t uRest = uSeconds - uDays * 86400;
  const uint64_t uHours = uRest / 3600;
  uRest -= uHours * 3600;
  uint64_t uMinutes = uRest / 60;
  // A game played for 1 to 59 seconds shows one minute instead of none: 400 ticks are 10 s and
  // give "01". Past the first hour, leftover seconds are simply dropped.
  if (uDays == 0 && uHours == 0 && uMinutes == 0 && uRest > 0) uMinutes = 1;
  std::string sText;
  if (uDays > 0) sText = std::to_string(uDays) + "#{TIME_DAY_SHORT} ";
  sText += std::to_string(uHours) + "#{TIME_HOUR_SHORT} " + twoDigits(int(uMinutes)) + "#{TIME_MINUTE_SHORT}";
  return sText;
}

// Year and month are printed as given, so the std::tm must already be converted from the C
// library's years since 1900 and months from 0. Hour 9 and minute 5 give "09:05".
void SaveInfoPanel::fill(const std::string& sName, const std::tm& localTime, const GameInfo& info) {
  if (m_pName != nullptr)
    m_pName->setCaption(MyGUI::UString(GuiHelpersCommon::fitTextWithEllipsis(sName, m_pName)));
  if (m_pTime != nullptr)
    m_pTime->setCaption(twoDigits(localTime.tm_hour) + ":" + twoDigits(localTime.tm_min));
  if (m_pDate != nullptr)
    m_pDate->setCaption(std::to_string(localTime.tm_year) + "-" + twoDigits(localTime.tm_mon) + "-" +
                        twoDigits(localTime.tm_mday));
  // formatPlayTime() returns its units as #{...} tags, so this caption needs the replacing call.
  if (m_pPlayTime != nullptr) m_pPlayTime->setCaptionWithReplacing(formatPlayTime(info.m_uGameTick));
}
