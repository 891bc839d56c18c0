/*
 * Fills a MyGUI item box with rows on demand: the box calls back for the row size, for the widgets
 * of a new row and for the drawing of a row. setup has to come before rows are added, because
 * without a box the calls do nothing. The selection is kept here as an index and not in the box,
 * so select and clearSelection redraw the rows to show it. Wheel and scroll bar both end in the
 * view offset of the box, which is zero or negative.
 */
#include "Boltvale/menus/ItemListBox.h"

#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

namespace {
// Row sizes are given for a GUI 1080 high. A height of 1440 gives 1440 / 1080 = 1.33, so a row of
// 90 becomes 120 pixels; without a GUI manager the factor is 1.
float guiScale1080() {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) / 1080.0f
                                              : 1.0f;
}
MyGUI::Widget* child(MyGUI::Widget* pItem, const char* szName) {
  return pItem != nullptr ? pItem->findWidget(szName) : nullptr;
}
} // namespace

// Does not call release. The owner has to do that first, because the request delegates of the box
// hold the address of this object.
ItemListBox::~ItemListBox() = default;

// Run this once per box: the request delegates are replaced, but the event handlers are added to
// those already there.
void ItemListBox::setup(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll, const std::string& sItemLayout,
                        int32_t iItemWidth, int32_t iItemHeight) {
  // Layout and sizes are stored before the delegates are set, because the resize below leads to
  // onRequestCoord, which reads them.
  m_pBox = pBox;
  m_pScroll = pScroll;
  m_sItemLayout = sItemLayout;
  m_iItemWidth = iItemWidth;
  m_iItemHeight = iItemHeight;
  m_iSelected = -1;
  if (m_pBox != nullptr) {
    m_pBox->requestCoordItem = MyGUI::newDelegate(this, &ItemListBox::onRequestCoord);
    m_pBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &ItemListBox::onRequestCreate);
    m_pBox->requestDrawItem = MyGUI::newDelegate(this, &ItemListBox::onRequestDraw);
    m_pBox->eventNotifyItem += MyGUI::newDelegate(this, &ItemListBox::onNotify);
    if (MyGUI::Widget* pClient = m_pBox->getClientWidget())
      pClient->eventMouseWheel += MyGUI::newDelegate(this, &ItemListBox::onWheel);
    m_pBox->eventMouseWheel += MyGUI::newDelegate(this, &ItemListBox::onWheel);
    // A resize asks the box for the item size again.
    m_pBox->setSize(m_pBox->getSize());
  }
  if (m_pScroll != nullptr) {
    m_pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &ItemListBox::onScroll);
    const float fHeight =
        g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
    // The shortest handle follows the GUI height, about 50 pixels at 1080, so it can still be
    // grabbed in a very long list.
    m_pScroll->setMinTrackSize(int(fHeight * 0.046296295f));
  }
}

// Call it while the box still exists, or after the whole GUI is gone. Without a widget manager the
// box pointer is no longer followed, only dropped.
void ItemListBox::release() {
  if (m_pBox != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pBox->requestCoordItem.clear();
    m_pBox->requestCreateWidgetItem.clear();
    m_pBox->requestDrawItem.clear();
  }
  m_pBox = nullptr;
  m_pScroll = nullptr;
  // Dropping the functions also lets go of whatever they captured from the owner.
  onSelected = nullptr;
  onActivated = nullptr;
  m_iSelected = -1;
}

// When adding many rows, pass bRedraw as false and call redraw once at the end, which saves a full
// redraw per row.
void ItemListBox::addItem(const ItemData& data, bool bRedraw) {
  if (m_pBox == nullptr) return;
  m_pBox->addItem(data);
  if (bRedraw) m_pBox->redrawAllItems();
}

void ItemListBox::clearItems() {
  // Reset before the box is checked, so no index into the old rows survives. With m_iPressed at
  // -1, a release after a press on a removed row activates nothing.
  m_iSelected = -1;
  m_iPressed = -1;
  if (m_pBox == nullptr) return;
  m_pBox->removeAllItems();
  m_pBox->redrawAllItems();
  m_pBox->setViewOffset(MyGUI::IntPoint(0, 0));
}

void ItemListBox::redraw() {
  if (m_pBox != nullptr) m_pBox->redrawAllItems();
}

size_t ItemListBox::getItemCount() const { return m_pBox != nullptr ? m_pBox->getItemCount() : 0; }

const ItemListBox::ItemData* ItemListBox::getItemData(size_t uIndex) const {
  if (m_pBox == nullptr || uIndex >= m_pBox->getItemCount()) return nullptr;
  // The false asks for null instead of an exception when the row holds data of another type.
  return m_pBox->getItemDataAt<ItemData>(uIndex, false);
}

const ItemListBox::ItemData* ItemListBox::getSelectedData() const {
  // The check for -1 comes before the cast, which would turn it into a huge index.
  return m_iSelected < 0 ? nullptr : getItemData(size_t(m_iSelected));
}

MyGUI::Widget* ItemListBox::getItemWidget(size_t uIndex) const {
  return m_pBox != nullptr && uIndex < m_pBox->getItemCount() ? m_pBox->getWidgetByIndex(uIndex) : nullptr;
}

// Refused rows leave the old selection in place and call nothing. Selecting the row that is
// already selected calls onSelected again.
void ItemListBox::select(size_t uIndex) {
  if (m_pBox == nullptr || uIndex >= m_pBox->getItemCount()) return;
  const ItemData* pData = getItemData(uIndex);
  if (pData != nullptr && pData->bLockShown) return;
  m_iSelected = int32_t(uIndex);
  m_pBox->redrawAllItems();
  // Called last, when the index and the drawing are already up to date, so the function may read
  // the selection or change the list.
  if (onSelected) onSelected(pData);
}

void ItemListBox::clearSelection() {
  m_iSelected = -1;
  if (m_pBox != nullptr) m_pBox->redrawAllItems();
}

void ItemListBox::setVisible(bool bVisible) {
  if (m_pBox != nullptr) m_pBox->setVisible(bVisible);
  if (m_pScroll != nullptr) m_pScroll->setVisible(bVisible);
}

void ItemListBox::updateScrollBar() {
  GuiHelpersCommon::updateItemBoxScrollBar(m_pBox, m_pScroll);
  // The bar shows only while the rows need more room than the box has.
  if (m_pBox == nullptr || m_pScroll == nullptr) return;
  int32_t iWidth = 0, iHeight = 0;
  GuiHelpersCommon::getItemBoxContentSize(m_pBox, iWidth, iHeight);
  // Set after the helper has run, so this decides. Content 900 high in a box 600 high shows the
  // bar; content of exactly 600 hides it.
  m_pScroll->setVisible(iHeight > m_pBox->getHeight());
}

void ItemListBox::onRequestCoord(MyGUI::ItemBox* /*pSender*/, MyGUI::IntCoord& coord, bool /*bDrag*/) {
  const float s = guiScale1080();
  coord.set(0, 0, int(float(m_iItemWidth) * s), int(float(m_iItemHeight) * s));
}

void ItemListBox::onRequestCreate(MyGUI::ItemBox* /*pSender*/, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(m_sItemLayout, pItem);
  pItem->eventMouseWheel += MyGUI::newDelegate(this, &ItemListBox::onWheel);
  // Presses on the row's own widgets reach the box as presses on the row.
  std::vector<MyGUI::Widget*> vecStack{pItem};
  // Walks the whole widget tree of the row with its own stack. Every widget gets the wheel
  // handler, so scrolling works wherever the pointer is on the row.
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    if (pWidget != pItem) {
      pWidget->setNeedMouseFocus(pWidget->getName() == "Background");
      pWidget->eventMouseWheel += MyGUI::newDelegate(this, &ItemListBox::onWheel);
    }
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
  if (MyGUI::Widget* pBackground = child(pItem, "Background")) {
    // The background stands for the row: the box gets its presses.
    pBackground->setNeedMouseFocus(false);
  }
}

// Widgets are found by name, and one that the layout lacks is skipped, so different layouts can
// share this code. The box may reuse a row widget for another index, so each state is set both
// ways, not only switched on.
void ItemListBox::onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                const MyGUI::IBDrawItemInfo& info) {
  const ItemData* pData = pSender->getItemDataAt<ItemData>(info.index, false);
  if (pData == nullptr) return;
  // With no selection m_iSelected is -1, which matches no row.
  const bool bSelected = int32_t(info.index) == m_iSelected;
  if (auto* pBackground =
          child(pItem, "Background") ? child(pItem, "Background")->castType<MyGUI::Button>(false) : nullptr)
    pBackground->setStateSelected(bSelected);
  if (auto* pTitle =
          child(pItem, "Title") ? child(pItem, "Title")->castType<MyGUI::TextBox>(false) : nullptr) {
    // A tag is translated before the text is shortened, because the ellipsis has to fit the final
    // text, not the tag.
    const std::string sTitle = pData->bTitleIsTag
                                   ? MyGUI::LanguageManager::getInstance().replaceTags(pData->sTitle).asUTF8()
                                   : pData->sTitle;
    pTitle->setCaption(MyGUI::UString(GuiHelpersCommon::fitTextWithEllipsis(sTitle, pTitle)));
    pTitle->setTextColour(bSelected ? MyGUI::Colour(1.0f, 0.83f, 0.29f) : MyGUI::Colour(0.94f, 0.95f, 0.96f));
  }
  if (auto* pSubtitle =
          child(pItem, "Subtitle") ? child(pItem, "Subtitle")->castType<MyGUI::TextBox>(false) : nullptr) {
    pSubtitle->setCaptionWithReplacing(pData->sSubtitle);
    pSubtitle->setTextColour(bSelected ? MyGUI::Colour(0.9f, 0.86f, 0.74f)
                                       : MyGUI::Colour(0.62f, 0.65f, 0.7f));
  }
  if (auto* pImage =
          child(pItem, "Image") ? child(pItem, "Image")->castType<MyGUI::ImageBox>(false) : nullptr) {
    // The name of the last image is kept on the widget itself, so a redraw that only changes the
    // selection does not set the same texture again.
    if (pImage->getUserString("lastLoadedImage") != pData->sImage) {
      pImage->setUserString("lastLoadedImage", pData->sImage);
      pImage->setImageTexture(pData->sImage);
    }
    pImage->setVisible(!pData->sImage.empty());
  }
  if (MyGUI::Widget* pLock = child(pItem, "Lock")) pLock->setVisible(pData->bLocked);
  if (MyGUI::Widget* pDone = child(pItem, "CompletedIcon")) pDone->setVisible(pData->bCompleted);
  if (auto* pCounter =
          child(pItem, "Counter") ? child(pItem, "Counter")->castType<MyGUI::TextBox>(false) : nullptr)
    pCounter->setCaption(std::to_string(pData->uCompleted) + " / " + std::to_string(pData->uLevelCount));
}

void ItemListBox::onNotify(MyGUI::ItemBox* /*pSender*/, const MyGUI::IBNotifyItemData& info) {
  if (info.index == MyGUI::ITEM_NONE || info.id != MyGUI::MouseButton::Left) return;
  if (info.notify == MyGUI::IBNotifyItemData::MousePressed) {
    // Stored even if select refuses the row. Press locked row 3 while row 1 is selected: on
    // release 3 differs from 1, so nothing is activated.
    m_iPressed = int32_t(info.index);
    select(info.index);
  } else if (info.notify == MyGUI::IBNotifyItemData::MouseReleased) {
    // Press and release must both be on the selected row. One click on a free row therefore
    // selects it and then activates it.
    if (int32_t(info.index) == m_iSelected && m_iPressed == m_iSelected && onActivated)
      onActivated(getSelectedData());
    m_iPressed = -1;
  }
}

// Moves box and bar together. With content 900 high and a client area of 600 the limit is 300, so
// a request for 350 gives a view offset of -300.
void ItemListBox::scrollTo(int32_t iPosition) {
  if (m_pBox == nullptr) return;
  int32_t iWidth = 0, iHeight = 0;
  GuiHelpersCommon::getItemBoxContentSize(m_pBox, iWidth, iHeight);
  // Never below 0, because std::clamp needs an upper bound that is not under the lower one.
  const int32_t iMax = std::max(iHeight - m_pBox->getClientCoord().height, 0);
  iPosition = std::clamp(iPosition, 0, iMax);
  m_pBox->setViewOffset(MyGUI::IntPoint(0, -iPosition));
  if (m_pScroll != nullptr) m_pScroll->setScrollPosition(size_t(iPosition));
}

void ItemListBox::onWheel(MyGUI::Widget* /*pSender*/, int iDelta) {
  if (m_pBox == nullptr) return;
  const int32_t iStep = int32_t(float(m_iItemHeight) * guiScale1080());
  // One wheel step moves by one row height. At offset -90 with rows of 90 pixels, a positive delta
  // gives 90 - 90 = 0, the top of the list.
  scrollTo(-m_pBox->getViewOffset().top + (iDelta > 0 ? -iStep : iStep));
}

void ItemListBox::onScroll(MyGUI::ScrollBar* /*pSender*/, size_t uPosition) {
  // The position comes from the bar, so only the box has to follow.
  if (m_pBox != nullptr) m_pBox->setViewOffset(MyGUI::IntPoint(0, -int32_t(uPosition)));
}
