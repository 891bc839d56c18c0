/*
 * Builds a collapsed line inside the host widget and a separate root panel with the rows, then
 * swaps the visibility of the two as the user opens and closes it. Choices made by click or by
 * setSelectedItem pass through the radio group, whose callback onItemSelected records the item,
 * copies its text into both captions and calls the owner's callback. Without a host or a GUI
 * manager no panel is made, and the null m_pPanel turns addItem, expand and collapse into no-ops.
 */
#include "gui/DropDown.h"

#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/RadioButtonSet.h"
#include "gui/VerticalStackBox.h"

#include <MyGUI.h>

#include <algorithm>

namespace {
// Pixels per 720-line unit: the factor is 1/720, so a GUI 1080 high gives 1.5 and a panel width of
// 200 becomes 300 pixels.
float scale720() {
  return g_rigworkGuiSystemManager != nullptr
             ? float(g_rigworkGuiSystemManager->getGuiHeight()) * 0.0013888889f
             : 1.0f;
}
} // namespace

DropDown::DropDown(MyGUI::Widget* pHost, int32_t iPanelWidth, int32_t iPanelHeight, size_t uMaxVisibleItems,
                   OnSelect onSelect)
    : m_pHost(pHost), m_uMaxVisibleItems(uMaxVisibleItems), m_onSelect(std::move(onSelect)) {
  const float s = scale720();
  // The list and the group exist before the early return below, so settle() and setSelectedItem
  // can use them even when no panel was made.
  m_pList = std::make_unique<VerticalStackBox>(iPanelWidth, 26, true, 8, 8, "PanelEmpty");
  m_iListWidth = int32_t(float(iPanelWidth) * s);
  m_iListHeight = 0;
  m_pButtonGroup = std::make_shared<RadioButtonSet>(std::vector<MyGUI::Button*>{},
                                                    [this](MyGUI::Button* pItem) { onItemSelected(pItem); });
  if (m_pHost == nullptr || g_rigworkGuiSystemManager == nullptr) return;
  // A root widget on its own layer rather than a child of the host, so the host's parents do not
  // clip the open list. Its position therefore has to be copied from the host by hand.
  m_pPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, int32_t(float(iPanelWidth) * s), int32_t(float(iPanelHeight) * s)),
      MyGUI::Align::Left | MyGUI::Align::Top, "Overlapped", "DropDown");
  g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Options/DropDown_Options_Collapsed.layout",
                                        m_pHost);
  for (const char* szName : {"Expand", "SelectedValue"})
    if (MyGUI::Widget* pWidget = m_pHost->findWidget(szName))
      pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &DropDown::onExpandClicked);
  if (MyGUI::Widget* pValue = m_pHost->findWidget("SelectedValue"))
    pValue->eventMouseWheel += MyGUI::newDelegate(this, &DropDown::onHostWheel);
  m_pHost->eventMouseWheel += MyGUI::newDelegate(this, &DropDown::onHostWheel);

  g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Options/DropDown_Options_Expanded.layout",
                                        m_pPanel);
  m_pPanel->eventKeyLostFocus += MyGUI::newDelegate(this, &DropDown::onLostKeyFocus);
  m_pPanel->eventKeyButtonPressed += MyGUI::newDelegate(this, &DropDown::onKeyPressed);
  m_pPanelButton = GuiHelpersCommon::findWidget(m_pPanel, "Expand");
  if (m_pPanelButton != nullptr) {
    m_pPanelButton->eventMouseButtonClick += MyGUI::newDelegate(this, &DropDown::onCollapseClicked);
    m_pPanelButton->eventKeyLostFocus += MyGUI::newDelegate(this, &DropDown::onLostKeyFocus);
    m_pPanelButton->eventKeyButtonPressed += MyGUI::newDelegate(this, &DropDown::onKeyPressed);
    // Lets a click move the key focus onto the button, which onLostKeyFocus accepts as still
    // inside the drop-down.
    m_pPanelButton->setNeedKeyFocus(true);
  }
  m_pList->attach(GuiHelpersCommon::findWidget(m_pPanel, "Items"), nullptr);
  // The size of the still empty list is the baseline from which addItem measures how much the
  // first row adds.
  m_pList->getContentSize(m_iListWidth, m_iListHeight);
  m_pPanel->setPosition(m_pHost->getAbsolutePosition());
  m_pPanel->setVisible(false);
}

DropDown::~DropDown() {
  // The compound buttons point at item widgets inside the panel, so they are released before the
  // panel takes those widgets down.
  m_vecItemButtons.clear();
  // The widget manager may already be gone when the GUI shuts down first; its widgets went with it
  // and there is nothing to destroy.
  if (m_pPanel != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    GuiHelpersCommon::releaseFocusInside(m_pPanel);
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pPanel);
  }
}

// Loads the item layout into a new list row, wires its events and registers it with the group.
// Null means that the panel, the row or the layout was not available, and no item was recorded.
MyGUI::Widget* DropDown::addItem(const std::string& sText, const MyGUI::Any& data) {
  if (m_pPanel == nullptr || g_rigworkGuiSystemManager == nullptr) return nullptr;
  MyGUI::Widget* pRow = m_pList->addItem();
  if (pRow == nullptr) return nullptr;
  const std::vector<MyGUI::Widget*> vecRoots = g_rigworkGuiSystemManager->loadLayout(
      "$GAME_DATA/Gui/Layouts/Options/DropDown_Options_Item.layout", pRow);
  if (vecRoots.empty()) return nullptr;
  MyGUI::Widget* pItem = vecRoots.front();
  // Tags in the text are replaced here, so the caption can differ from sText. This is why
  // setSelectedItem replaces the tags in its argument before it compares.
  if (MyGUI::Widget* pValue = pItem->findWidget("Value"))
    if (auto* pText = pValue->castType<MyGUI::TextBox>(false)) pText->setCaptionWithReplacing(sText);
  pItem->eventMouseButtonClick += MyGUI::newDelegate(this, &DropDown::onCollapseClicked);
  pItem->eventMouseWheel += MyGUI::newDelegate(this, &DropDown::onItemWheel);
  pItem->eventKeyLostFocus += MyGUI::newDelegate(this, &DropDown::onLostKeyFocus);
  pItem->eventKeyButtonPressed += MyGUI::newDelegate(this, &DropDown::onKeyPressed);
  pItem->setNeedKeyFocus(true);
  if (auto pButton = makeCompoundButton(__FILE__, __LINE__, pItem)) m_vecItemButtons.push_back(pButton);
  m_vecItems.push_back(pItem);
  // Stored before settle(), because settling can select this item and call m_onSelect, which may
  // ask getSelectedData() for it at once.
  m_mapItemData[pItem] = data;
  if (auto* pButton = pItem->castType<MyGUI::Button>(false)) {
    m_pButtonGroup->addButton(pButton);
    settle();
  }
  // Up to the visible limit, each ancestor of the list grows by what the new row added: a content
  // height going from 40 to 70 makes them all 30 taller. Later rows leave the panel as it is and
  // are reached by scrolling.
  if (m_vecItems.size() <= m_uMaxVisibleItems) {
    int32_t iWidth = 0, iHeight = 0;
    m_pList->getContentSize(iWidth, iHeight);
    const int32_t iGrowth = iHeight - m_iListHeight;
    for (MyGUI::Widget* p = m_pList->getParent(); p != nullptr; p = p->getParent())
      p->setSize(p->getWidth(), p->getHeight() + iGrowth);
    m_iListWidth = iWidth;
    m_iListHeight = iHeight;
  }
  return pItem;
}

// The first selected item stays, the others are cleared; with none, the first item's click
// selects it. A changed selection reaches onItemSelected through the group.
void DropDown::settle() { m_pButtonGroup->update(); }

// The radio group's callback. m_pSelected is set before m_onSelect runs, so the owner's callback
// already reads the new item from the getters.
void DropDown::onItemSelected(MyGUI::Button* pItem) {
  if (pItem == nullptr) return;
  m_pSelected = pItem;
  std::string sText;
  if (MyGUI::Widget* pValue = pItem->findWidget("Value"))
    if (auto* pTextBox = pValue->castType<MyGUI::TextBox>(false)) sText = pTextBox->getCaption().asUTF8();
  // The host and the panel layouts both show the chosen text, so both captions are kept equal
  // whichever one is visible.
  for (MyGUI::Widget* pRoot : {m_pHost, m_pPanel})
    if (MyGUI::Widget* pShown = pRoot != nullptr ? pRoot->findWidget("SelectedValue") : nullptr)
      if (auto* pTextBox = pShown->castType<MyGUI::TextBox>(false)) pTextBox->setCaption(sText);
  if (m_onSelect) m_onSelect(sText);
}

void DropDown::setSelectedItem(const std::string& sText) {
  const std::string sWanted = MyGUI::LanguageManager::getInstance().replaceTags(sText).asUTF8();
  MyGUI::Widget* pMatch = nullptr;
  for (size_t u = 0; u < m_vecItems.size(); ++u) {
    MyGUI::Widget* pItem = m_vecItems[u];
    std::string sShown;
    if (MyGUI::Widget* pValue = pItem->findWidget("Value"))
      if (auto* pTextBox = pValue->castType<MyGUI::TextBox>(false)) sShown = pTextBox->getCaption().asUTF8();
    // With duplicate texts the first match wins, and the later ones are cleared like any other
    // item.
    const bool bMatch = sShown == sWanted && pMatch == nullptr;
    if (auto* pButton = pItem->castType<MyGUI::Button>(false)) pButton->setStateSelected(bMatch);
    if (u < m_vecItemButtons.size()) m_vecItemButtons[u]->syncChildren();
    if (bMatch) pMatch = pItem;
  }
  if (pMatch != nullptr && pMatch->getParent() != nullptr && m_pList->getParent() != nullptr) {
    MyGUI::Widget* pRow = pMatch->getParent();
    // Centres the row, held between -getMaxScroll() and 0. With a view 200 high, a row 40 high at
    // top 300 and a maximum scroll of 400, the offset is 80 - 300 = -220; a row at top 0 would
    // give 80 and is held at 0.
    const int32_t iY =
        std::min(0, std::max(-m_pList->getMaxScroll(),
                             (m_pList->getParent()->getHeight() - pRow->getHeight()) / 2 - pRow->getTop()));
    m_pList->setScrollOffset(iY);
  }
  // The loop above changed button states directly; the group now picks up the result and reports a
  // changed selection.
  settle();
}

void DropDown::expand() {
  if (m_pPanel == nullptr) return;
  m_pHost->setVisible(false);
  m_pPanel->setVisible(true);
  // Taken anew at each opening, since the host may have moved with its window or a scrolled
  // parent.
  m_pPanel->setPosition(m_pHost->getAbsolutePosition());
  MyGUI::LayerManager::getInstance().upLayerItem(m_pPanel);
  // With the key focus on the panel, Escape reaches onKeyPressed and a click elsewhere reaches
  // onLostKeyFocus.
  MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pPanel);
}

// Repeated calls leave the same state, so a click, a lost focus and Escape may each call it for
// one closing.
void DropDown::collapse() {
  if (m_pPanel == nullptr) return;
  m_pPanel->setVisible(false);
  m_pHost->setVisible(true);
}

bool DropDown::isExpanded() const { return m_pPanel != nullptr && m_pPanel->getVisible(); }

const MyGUI::Any* DropDown::getSelectedData() const {
  // Before the first selection m_pSelected is null, which is no key of the map, so the result is
  // null.
  const auto it = m_mapItemData.find(m_pSelected);
  return it == m_mapItemData.end() ? nullptr : &it->second;
}

std::string DropDown::getSelectedText() const {
  if (m_pSelected == nullptr) return {};
  if (MyGUI::Widget* pValue = m_pSelected->findWidget("Value"))
    if (auto* pTextBox = pValue->castType<MyGUI::TextBox>(false)) return pTextBox->getCaption().asUTF8();
  return {};
}

void DropDown::onExpandClicked(MyGUI::Widget* /*pSender*/) { expand(); }

// Shared by the panel's button and the items: a click on an item closes the list, while the
// selection itself arrives through the group.
void DropDown::onCollapseClicked(MyGUI::Widget* /*pSender*/) { collapse(); }

// Focus moving to an item or to the panel's button stays inside the drop-down and keeps it open;
// without this the list would close as soon as an item took the focus.
void DropDown::onLostKeyFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* pNew) {
  if (std::find(m_vecItems.begin(), m_vecItems.end(), pNew) != m_vecItems.end()) return;
  if (pNew != m_pPanelButton) collapse();
}

void DropDown::onKeyPressed(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key, unsigned int /*uChar*/) {
  if (key != MyGUI::KeyCode::Escape) return;
  collapse();
  MyGUI::InputManager::getInstance().resetKeyFocusWidget();
}

void DropDown::onHostWheel(MyGUI::Widget* pSender, int iDelta) {
  // A scrolling window around the drop-down still scrolls.
  if (pSender == nullptr) return;
  MyGUI::Widget* pParent = m_pHost != nullptr ? m_pHost->getParent() : nullptr;
  if (pParent != nullptr) pParent->_riseMouseWheel(iDelta);
}

// Hands the wheel from the item, which covers its row, to the row widget that contains it.
void DropDown::onItemWheel(MyGUI::Widget* pSender, int iDelta) {
  if (pSender != nullptr && pSender->getParent() != nullptr) pSender->getParent()->_riseMouseWheel(iDelta);
}
