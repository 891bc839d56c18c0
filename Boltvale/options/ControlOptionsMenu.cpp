/*
 * Lets the player assign inputs to actions: the page makes the rows, and the overlay captures an
 * input for the action and slot that show recorded. Mouse buttons and wheel steps reach the
 * overlay through its own widget events, while keys come through the page's onKeyEvent and
 * onKeyReleased; all of them end in bind. There the input is written to the shared key bindings,
 * at once or, when a listed action holds it, after a yes. The overlay's m_bChanged gathers these
 * changes until close writes them.
 */
#include "Boltvale/options/ControlOptionsMenu.h"

#include "Boltvale/options/KeyBindings.h"
#include "core/input/InputManager.h"
#include "core/memory/MemoryManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

#include <cctype>

// ---- SetBindingPopup ---------------------------------------------------------------------------

SetBindingPopup* SetBindingPopup::create() { return RW_NEW(SetBindingPopup); }

// The deleter of the page's shared pointer, the counterpart of create.
void SetBindingPopup::destroy(SetBindingPopup* pPopup) { delete pPopup; }

// Leaves the overlay hidden until show. Without a created GUI m_pRoot stays null, which show, hide
// and isVisible check for.
void SetBindingPopup::build() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Overlapped", "SetBinding");
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Options/PopUp_ControlOptionsSetBinding.layout", m_pRoot);
  // The root was made at the GUI's offset and size; stretched over the whole view it also catches
  // clicks in the margins around the GUI.
  m_pRoot->setCoord(0, 0, view.width, view.height);
  m_pRoot->setColour(MyGUI::Colour::Black);
  m_pRoot->setAlpha(0.3f);
  m_pRoot->eventMouseButtonPressed += MyGUI::newDelegate(this, &SetBindingPopup::onMouseButtonPressed);
  m_pRoot->eventMouseWheel += MyGUI::newDelegate(this, &SetBindingPopup::onMouseWheel);
  MyGUI::Widget* pPanel = m_pRoot->findWidget("MainPanel");
  if (pPanel != nullptr) {
    pPanel->setPosition(view.width / 2 - pPanel->getWidth() / 2, view.height / 2 - pPanel->getHeight() / 2);
    // The dimming is the overlay's; the panel draws at full strength and lets clicks through.
    pPanel->setInheritsAlpha(false);
    pPanel->setNeedMouseFocus(false);
  }
  m_pActionName = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pRoot, "ActionName");
  m_pLeft = GuiHelpersCommon::findWidget(m_pRoot, "Left");
  m_pRight = GuiHelpersCommon::findWidget(m_pRoot, "Right");
  m_pNameContainer = GuiHelpersCommon::findWidget(m_pRoot, "NameContainer");
  // The hint's parts are packed left to right without gaps and then centred. Widths of 50, 30 and
  // 60 put them at 0, 50 and 80 and make the container 140 wide, which starts at 130 in a panel of
  // 400.
  if (MyGUI::Widget* pEsc = m_pRoot->findWidget("EscContainer")) {
    MyGUI::Widget* pPrevious = nullptr;
    for (const char* szName : {"Press", "Esc", "Cancel"}) {
      MyGUI::Widget* pWidget = pEsc->findWidget(szName);
      if (pWidget == nullptr) continue;
      // With false, castType gives null instead of throwing when the widget is no text box. The
      // Esc part keeps its layout width, the other two take that of their text.
      auto* pText = pWidget->castType<MyGUI::TextBox>(false);
      if (pText != nullptr && std::string(szName) != "Esc")
        pWidget->setSize(pText->getTextSize().width, pWidget->getHeight());
      pWidget->setPosition(pPrevious != nullptr ? pPrevious->getRight() : 0, pWidget->getTop());
      pPrevious = pWidget;
    }
    if (pPrevious != nullptr) pEsc->setSize(pPrevious->getRight(), pEsc->getHeight());
    if (pPanel != nullptr) pEsc->setPosition((pPanel->getWidth() - pEsc->getWidth()) / 2, pEsc->getTop());
  }
  m_pRoot->setVisible(false);
}

// MyGUI may already be gone at shutdown, hence the instance check. The children go with the root,
// so the pointers to them are cleared too, and a second call does nothing.
void SetBindingPopup::destroyWidgets() {
  if (m_pRoot != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pRoot);
  m_pRoot = nullptr;
  m_pNameContainer = m_pLeft = m_pRight = nullptr;
  m_pActionName = nullptr;
}

// A later row for the same action replaces the earlier one. This map is how bind tells a listed
// action, whose input needs a question, from an unlisted one.
void SetBindingPopup::registerRow(const std::shared_ptr<OptionsItemBinding>& pRow) {
  if (pRow != nullptr) m_mapRows[pRow->getAction()] = pRow;
}

std::string SetBindingPopup::rowLabel(uint32_t uAction) const {
  const auto it = m_mapRows.find(int32_t(uAction));
  return it != m_mapRows.end() ? it->second->getName() : std::string();
}

// Action and slot are recorded before the widget check, so the bind methods have their target even
// when no overlay was built.
void SetBindingPopup::show(uint32_t uAction, uint32_t uSlot) {
  m_uAction = uAction;
  m_uSlot = uSlot;
  if (m_pRoot == nullptr) return;
  if (m_pActionName != nullptr) {
    std::string sName = rowLabel(uAction);
    // Changes ASCII letters only; the bytes of other UTF-8 characters lie outside a to z and stay
    // whole.
    for (char& c : sName)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    m_pActionName->setCaption(sName);
    m_pActionName->setSize(m_pActionName->getTextSize().width, m_pActionName->getHeight());
  }
  MyGUI::Widget* pPrevious = nullptr;
  // The caption's width differs between actions, so the three parts are placed anew on each show,
  // every one starting where the previous one ends.
  for (MyGUI::Widget* pWidget : {m_pLeft, static_cast<MyGUI::Widget*>(m_pActionName), m_pRight}) {
    if (pWidget == nullptr) continue;
    pWidget->setPosition(pPrevious != nullptr ? pPrevious->getRight() : 0, pWidget->getTop());
    pPrevious = pWidget;
  }
  if (m_pNameContainer != nullptr && pPrevious != nullptr) {
    m_pNameContainer->setSize(pPrevious->getRight(), m_pNameContainer->getHeight());
    if (MyGUI::Widget* pPanel = m_pNameContainer->getParent())
      m_pNameContainer->setPosition((pPanel->getWidth() - m_pNameContainer->getWidth()) / 2,
                                    m_pNameContainer->getTop());
  }
  m_pRoot->setVisible(true);
  MyGUI::LayerManager::getInstance().upLayerItem(m_pRoot);
}

void SetBindingPopup::hide() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
}

bool SetBindingPopup::isVisible() const { return m_pRoot != nullptr && m_pRoot->getVisible(); }

// The input manager's record is preferred to MyGUI's button because it carries the modifiers as
// well; without a manager the button counts as unmodified.
void SetBindingPopup::onMouseButtonPressed(MyGUI::Widget* /*pSender*/, int /*iX*/, int /*iY*/,
                                           MyGUI::MouseButton eButton) {
  int32_t iButton = int32_t(eButton.getValue());
  int32_t iModifiers = 0;
  if (g_rigworkInputManager != nullptr) {
    iButton = g_rigworkInputManager->m_lastButton.iButton;
    iModifiers = g_rigworkInputManager->m_lastButton.iModifiers;
  }
  bindMouseButton(iButton, iModifiers);
  hide();
}

void SetBindingPopup::onMouseWheel(MyGUI::Widget* /*pSender*/, int iDelta) {
  int32_t iModifiers = 0;
  if (g_rigworkInputManager != nullptr) {
    iDelta = g_rigworkInputManager->m_lastWheel.iDelta;
    iModifiers = g_rigworkInputManager->m_lastWheel.iModifiers;
  }
  bindScroll(iDelta, iModifiers);
  hide();
}

void SetBindingPopup::bindKey(const KeyEventData& key) {
  bind(InputKind::Key, key.iVirtualKey, key.iModifiers);
}
void SetBindingPopup::bindMouseButton(int32_t iButton, int32_t iModifiers) {
  bind(InputKind::MouseButton, iButton, iModifiers);
}
void SetBindingPopup::bindScroll(int32_t iDelta, int32_t iModifiers) {
  bind(InputKind::Scroll, iDelta, iModifiers);
}

// The caller must have checked g_rigworkKeyBindings. Note the order of the arguments: the table
// takes modifiers before the code, this method the code before modifiers.
void SetBindingPopup::applyBinding(InputKind eKind, uint32_t uAction, int32_t iCode, int32_t iModifiers) {
  KeyBindings& bindings = *g_rigworkKeyBindings;
  switch (eKind) {
  case InputKind::Key:
    bindings.bindKey(int(uAction), iModifiers, iCode);
    break;
  case InputKind::MouseButton:
    bindings.bindMouseButton(int(uAction), iModifiers, iCode);
    break;
  case InputKind::Scroll:
    bindings.bindScroll(int(uAction), iModifiers, iCode);
    break;
  }
}

void SetBindingPopup::refreshRow(uint32_t uAction) {
  const auto it = m_mapRows.find(int32_t(uAction));
  if (it != m_mapRows.end()) it->second->refresh();
}

// An input leads to one action, so writing a new action over it takes it from the old one. The
// present owner decides the path: none binds at once, one without a row is overridden, and one
// with a row brings up the question. Action 0 stands for no action, so nothing is bound while
// m_uAction is 0.
void SetBindingPopup::bind(InputKind eKind, int32_t iCode, int32_t iModifiers) {
  if (g_rigworkKeyBindings == nullptr || m_uAction == 0) return;
  KeyBindings& bindings = *g_rigworkKeyBindings;
  int32_t iCurrent = 0;
  if (eKind == InputKind::Key) {
    // Using find on both levels keeps the lookup from adding empty entries for combinations that
    // nobody uses. A missing entry leaves iCurrent at 0, the same as an unbound input.
    const auto itSet = bindings.m_mapKeyBinds.find(iModifiers);
    if (itSet != bindings.m_mapKeyBinds.end())
      if (const auto itKey = itSet->second.find(iCode); itKey != itSet->second.end())
        iCurrent = itKey->second;
  } else if (eKind == InputKind::MouseButton) {
    iCurrent = bindings.getMouseButtonAction(iCode, iModifiers, true);
  } else {
    iCurrent = bindings.getScrollAction(iCode, iModifiers, true);
  }
  const uint32_t uAction = m_uAction;
  const uint32_t uSlot = m_uSlot;
  if (iCurrent == 0) {
    // The old input must go before the new one is written, because a slot is a position in a list
    // that the new binding can shift. With a mouse button in slot 0, a key written first would
    // become slot 0 itself and be the one removed.
    removeBindingAt(uAction, uSlot);
    applyBinding(eKind, uAction, iCode, iModifiers);
    refreshRow(uAction);
    m_bChanged = true;
    return;
  }
  if (m_mapRows.find(iCurrent) == m_mapRows.end()) {
    // The input of an action the page does not list is taken without asking; the change is
    // written with the others, so that it outlives the program.
    applyBinding(eKind, uAction, iCode, iModifiers);
    refreshRow(uAction);
    m_bChanged = true;
    return;
  }
  if (g_rigworkPopUpManager == nullptr) return;
  // The colour codes inside the text highlight the other action's label and then switch to the
  // colour of the rest.
  const std::string sMessage = "#{MENU_OPTIONS_CONTROLS_BIND_CONFLICT_PART_1}\n#ffd046" +
                               rowLabel(uint32_t(iCurrent)) +
                               "#909292\n#{MENU_OPTIONS_CONTROLS_BIND_CONFLICT_PART_2}";
  // The answer comes after this method has returned, when show may have set another action, so the
  // callback works on copies. A no leaves all bindings as they were.
  g_rigworkPopUpManager->postYesNo(
      "#{WARNING}", sMessage,
      [this, eKind, iCode, iModifiers, iCurrent, uAction, uSlot] {
        // The input may be the one this very slot already holds. Removed first and then written it
        // stays bound; in the other order it would end up unbound.
        removeBindingAt(uAction, uSlot);
        applyBinding(eKind, uAction, iCode, iModifiers);
        // Both rows are redrawn, since the other action has just lost the input.
        refreshRow(uint32_t(iCurrent));
        refreshRow(uAction);
        m_bChanged = true;
      },
      nullptr);
}

// With two keys and one mouse button bound, slot 2 is the button. A slot past the end is an empty
// one, with nothing to remove. Writing action 0 over an input is what frees it.
void SetBindingPopup::removeBindingAt(uint32_t uAction, uint32_t uSlot) {
  if (g_rigworkKeyBindings == nullptr) return;
  KeyBindings& bindings = *g_rigworkKeyBindings;
  const std::vector<KeyBindings::BoundInput> vecInputs = bindings.listBindings(int(uAction));
  if (uSlot >= vecInputs.size()) return;
  const KeyBindings::BoundInput& input = vecInputs[uSlot];
  switch (input.eKind) {
  case KeyBindings::BoundInput::Kind::Key:
    bindings.bindKey(0, input.iModifiers, input.iCode);
    break;
  case KeyBindings::BoundInput::Kind::MouseButton:
    bindings.bindMouseButton(0, input.iModifiers, input.iCode);
    break;
  case KeyBindings::BoundInput::Kind::Scroll:
    bindings.bindScroll(0, input.iModifiers, input.iCode);
    break;
  }
}

// ---- ControlOptionsMenu ------------------------------------------------------------------------

ControlOptionsMenu::ControlOptionsMenu() : m_pPopup(SetBindingPopup::create(), &SetBindingPopup::destroy) {
  // addBindingRows skips an action that is missing here, so a new rebindable action needs a label
  // as well as a place in one of initialize's lists. Action 5 has a label but no row.
  m_mapActionLabels = {
      {6, "#{MENU_OPTIONS_CONTROLS_MOVE_FORWARD}"},
      {7, "#{MENU_OPTIONS_CONTROLS_MOVE_BACKWARD}"},
      {8, "#{MENU_OPTIONS_CONTROLS_STRAFE_LEFT}"},
      {9, "#{MENU_OPTIONS_CONTROLS_STRAFE_RIGHT}"},
      {10, "#{MENU_OPTIONS_CONTROLS_JUMP}"},
      {11, "#{MENU_OPTIONS_CONTROLS_CRAWL}"},
      {12, "#{MENU_OPTIONS_CONTROLS_SPRINT}"},
      {3, "#{MENU_OPTIONS_CONTROLS_USE}"},
      {4, "#{MENU_OPTIONS_CONTROLS_TINKER}"},
      {31, "#{MENU_OPTIONS_CONTROLS_INVENTORY}"},
      {2, "#{MENU_OPTIONS_CONTROLS_PRIMARY}"},
      {1, "#{MENU_OPTIONS_CONTROLS_SECONDARY}"},
      {13, "#{MENU_OPTIONS_CONTROLS_ROTATION_NEXT}"},
      {14, "#{MENU_OPTIONS_CONTROLS_ROTATION_PREVIOUS}"},
      {35, "#{MENU_OPTIONS_CONTROLS_LIFT_UP}"},
      {36, "#{MENU_OPTIONS_CONTROLS_LIFT_DOWN}"},
      {25, "#{MENU_OPTIONS_CONTROLS_HOTBAR_NEXT}"},
      {26, "#{MENU_OPTIONS_CONTROLS_HOTBAR_PREVIOUS}"},
      {42, "#{MENU_OPTIONS_CONTROLS_HOTBAR_NEXT_PAGE}"},
      {43, "#{MENU_OPTIONS_CONTROLS_HOTBAR_PREVIOUS_PAGE}"},
      {44, "#{MENU_OPTIONS_CONTROLS_RESET}"},
      {28, "#{MENU_OPTIONS_CONTROLS_ZOOM_IN}"},
      {29, "#{MENU_OPTIONS_CONTROLS_ZOOM_OUT}"},
      {30, "#{MENU_OPTIONS_CONTROLS_CHAT}"},
      {33, "#{MENU_OPTIONS_CONTROLS_HANDBOOK}"},
      {32, "#{MENU_OPTIONS_CONTROLS_LOGBOOK}"},
      {34, "#{MENU_OPTIONS_CONTROLS_FORCE_BUILD}"},
      {5, "#{MENU_OPTIONS_CONTROLS_CANCEL}"},
      {45, "#{MENU_OPTIONS_CONTROLS_RELOAD}"},
  };
  // Actions 15 to 24 get the item labels 1 to 10, and actions 39 to 41 below get the select labels
  // 1 to 3.
  for (int32_t i = 0; i < 10; ++i)
    m_mapActionLabels[15 + i] = "#{MENU_OPTIONS_CONTROLS_HOTBAR_ITEM_" + std::to_string(i + 1) + "}";
  for (int32_t i = 0; i < 3; ++i)
    m_mapActionLabels[39 + i] = "#{MENU_OPTIONS_CONTROLS_HOTBAR_SELECT_" + std::to_string(i + 1) + "}";
}

// The row list belongs to the base class, whose members outlive this class's own. Clearing it here
// drops the page's hold on the rows while the pop-up still exists.
ControlOptionsMenu::~ControlOptionsMenu() { m_vecRows.clear(); }

std::shared_ptr<OptionsItemBase> ControlOptionsMenu::createCategoryRow(MyGUI::Widget* pRow,
                                                                       const std::string& sToken) {
  return MemoryManager::allocateShared<OptionsItemBase>(__FILE__, __LINE__, pRow, sToken);
}

std::shared_ptr<OptionsItemOnOff> ControlOptionsMenu::createInvertYRow(MyGUI::Widget* pRow) {
  return MemoryManager::allocateShared<OptionsItemOnOff>(__FILE__, __LINE__, pRow,
                                                         "#{MENU_OPTIONS_CONTROLS_INVERTED_Y_AXIS}",
                                                         "InvYAxisState", OptionsItemOnOff::Callback());
}

// The 191 positions leave 190 steps between 0.1 and 2.0, which makes each step 0.01.
std::shared_ptr<OptionsItemSlider> ControlOptionsMenu::createMouseSpeedRow(MyGUI::Widget* pRow) {
  return MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, pRow, "#{MENU_OPTIONS_CONTROLS_AIM_SENSITIVITY}", "MouseSpeed", 0.1f, 2.0f,
      uint64_t(191), OptionsItemSlider::NumberCallback());
}

// The row gets the pop-up as a weak pointer because the pop-up's map holds the row strongly;
// strong pointers both ways would keep the two alive forever.
std::shared_ptr<OptionsItemBinding>
ControlOptionsMenu::createBindingRow(MyGUI::Widget* pRow, const std::string& sLabel, int32_t iAction) {
  return MemoryManager::allocateShared<OptionsItemBinding>(__FILE__, __LINE__, pRow, sLabel, iAction,
                                                           std::weak_ptr<BindingCaptureListener>(m_pPopup));
}

// The label is looked up before a row widget is added, so an unknown action leaves no empty row
// behind. Rows appear in the order of the list.
void ControlOptionsMenu::addBindingRows(bool bLeft, std::initializer_list<int32_t> actions) {
  for (int32_t iAction : actions) {
    const auto it = m_mapActionLabels.find(iAction);
    if (it == m_mapActionLabels.end()) continue;
    auto pRow = keep(createBindingRow(bLeft ? addLeftRow() : addRightRow(), it->second, iAction));
    if (m_pPopup != nullptr) m_pPopup->registerRow(pRow);
  }
}

// The order of the calls is the order of the rows in each column, with a header ahead of its
// group. The layout is updated once all rows exist, and the page stays hidden until it is opened.
void ControlOptionsMenu::initialize(MyGUI::Widget* pParent) {
  OptionsSubMenuBase::initialize(pParent);
  keep(createCategoryRow(addLeftRow(), "#{MENU_OPTIONS_CONTROLS_CATEGORY_MOVEMENT}"));
  keep(createInvertYRow(addLeftRow()));
  keep(createMouseSpeedRow(addLeftRow()));
  addBindingRows(true, {6, 7, 8, 9, 10, 11, 12});
  keep(createCategoryRow(addLeftRow(), "#{MENU_OPTIONS_CONTROLS_CATEGORY_HOTBAR}"));
  addBindingRows(true, {25, 26, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  keep(createCategoryRow(addRightRow(), "#{MENU_OPTIONS_CONTROLS_CATEGORY_GAMEPLAY}"));
  addBindingRows(false, {2, 1, 3, 4, 31, 32, 13, 14, 35, 36, 34, 45});
  keep(createCategoryRow(addRightRow(), "#{MENU_OPTIONS_CONTROLS_CATEGORY_MISC}"));
  addBindingRows(false, {44, 28, 29, 30, 33});
  keep(createCategoryRow(addRightRow(), "#{GAME_MODE_MENU_CREATIVE}"));
  addBindingRows(false, {42, 43, 39, 40, 41});
  updateLayout();
  if (m_pPopup != nullptr) m_pPopup->build();
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
}

// Only the pop-up's widgets are destroyed here; the object itself lives on with the page, and its
// null root then reads as not visible.
void ControlOptionsMenu::shutdown() {
  m_vecRows.clear();
  if (m_pPopup != nullptr) m_pPopup->destroyWidgets();
}

// The flag lives in the pop-up, which sets it on each change, and is cleared after the write so
// that the next close without changes writes nothing.
void ControlOptionsMenu::saveIfChanged() {
  if (m_pPopup == nullptr || !m_pPopup->m_bChanged || g_rigworkKeyBindings == nullptr) return;
  g_rigworkKeyBindings->save();
  m_pPopup->m_bChanged = false;
}

void ControlOptionsMenu::close() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
  saveIfChanged();
  if (m_pPopup != nullptr && m_pPopup->isVisible()) m_pPopup->hide();
}

// While the overlay is open it consumes every key, and while it is closed the key is reported as
// not handled. A key bound to the cancel action closes the overlay and so cannot be captured here.
bool ControlOptionsMenu::onKeyEvent(const InputEvent& event) {
  if (m_pPopup == nullptr || !m_pPopup->isVisible()) return false;
  if (g_rigworkKeyBindings != nullptr &&
      g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) ==
          KeyBindings::kActionCancel) {
    m_pPopup->hide();
    return true;
  }
  // Recorded on press but bound on release, so a combination can be built up: each further press
  // replaces the record, and the last one counts, with the modifiers it came with.
  m_pPopup->m_recordedKey = event.key;
  return true;
}

bool ControlOptionsMenu::onKeyReleased(const InputEvent& /*event*/) {
  if (m_pPopup == nullptr || !m_pPopup->isVisible()) return false;
  KeyEventData key = m_pPopup->m_recordedKey;
  // No press was recorded since the last bind, as when the key that was down while the overlay
  // opened is let go. The release is consumed and the overlay keeps waiting.
  if (key.iVirtualKey == 0) return true;
  // A modifier key bound on its own goes without its own modifier.
  if (key.iVirtualKey == 16) key.iModifiers &= ~1;
  // Key 17 recorded with modifiers 3 is bound with 1: its own bit 2 goes, and another modifier
  // held with it stays.
  if (key.iVirtualKey == 17) key.iModifiers &= ~2;
  if (key.iVirtualKey == 18) key.iModifiers &= ~4;
  m_pPopup->bindKey(key);
  // Cleared so that a later release without a new press does not bind this key again.
  m_pPopup->m_recordedKey = KeyEventData{};
  m_pPopup->hide();
  return true;
}

void ControlOptionsMenu::restoreDefaults(MyGUI::Widget* /*pSender*/) {
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_MESSAGE_RESTORE_TITLE_1}\n#{MENU_YN_MESSAGE_RESTORE_TITLE_2}",
      "#{MENU_YN_MESSAGE_RESTORE_CONTROLS}", [this] { applyDefaults(); }, nullptr);
}

// Takes effect on the shared bindings at once; the rows are refreshed afterwards because they
// still show the replaced inputs.
void ControlOptionsMenu::applyDefaults() {
  if (g_rigworkKeyBindings != nullptr) g_rigworkKeyBindings->setDefaults();
  refreshRows();
  // The restored table is written when the page closes, so that it outlives the program.
  if (m_pPopup != nullptr) m_pPopup->m_bChanged = true;
}
