/*
 * Lays rows out top to bottom inside one client widget and scrolls by moving that client within
 * its parent, so the offset is 0 at the top and negative further down. A row that changes size
 * pushes the next row, and the push runs down the chain until the last row sets the client's
 * height and the scroll limits are worked out again. Wheel, scroll bar and direct calls all end in
 * the same offset. Rows can be added once attach has been given a parent.
 */
#include "gui/VerticalStackBox.h"

#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {
// Rows are given in units of a 720-line GUI: at 1080 lines the factor is 1.5, so a 40-unit row
// becomes 60 pixels. Without a manager the factor is 1.
float guiScale720() {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) / 720.0f
                                              : 1.0f;
}
int32_t guiHeight() {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getGuiHeight() : 720;
}
} // namespace

VerticalStackBox::VerticalStackBox(int32_t iItemWidth, int32_t iItemHeight, bool bShowSeparators,
                                   int32_t iSeparatorLeft, int32_t iSeparatorRight, std::string sItemSkin)
    : m_iItemWidth(iItemWidth), m_iItemHeight(iItemHeight), m_sItemSkin(std::move(sItemSkin)),
      m_bShowSeparators(bShowSeparators), m_iSeparatorLeft(iSeparatorLeft),
      m_iSeparatorRight(iSeparatorRight), m_iScrollStep(iItemHeight) {}

VerticalStackBox::~VerticalStackBox() = default;

// The client starts with height 0 and grows as rows come in. With a null parent the box stays
// detached: addItem then returns null and update does nothing.
void VerticalStackBox::attach(MyGUI::Widget* pParent, MyGUI::ScrollBar* pScrollBar) {
  m_vecRows.clear();
  m_pParent = pParent;
  m_pScrollBar = pScrollBar;
  m_iClientY = 0;
  m_iMaxScroll = 0;
  m_pClient = nullptr;
  if (m_pParent == nullptr) return;
  m_pParent->eventChangeCoord += MyGUI::newDelegate(this, &VerticalStackBox::onParentCoordChanged);
  m_pClient = m_pParent->createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, m_pParent->getWidth(), 0), MyGUI::Align::Left | MyGUI::Align::Top);
  m_pClient->eventMouseWheel += MyGUI::newDelegate(this, &VerticalStackBox::onClientWheel);
  if (m_pScrollBar != nullptr)
    m_pScrollBar->eventScrollChangePosition += MyGUI::newDelegate(this, &VerticalStackBox::onScrollChanged);
}

MyGUI::Widget* VerticalStackBox::addItem() {
  if (m_pClient == nullptr) return nullptr;
  const float x = guiScale720();
  // Starts at the bottom of the row above as it stands now, so rows that were resized after being
  // added are allowed for.
  const int32_t iTop = m_vecRows.empty() ? 0 : m_vecRows.back()->getBottom();
  MyGUI::Widget* pRow = m_pClient->createWidget<MyGUI::Widget>(
      m_sItemSkin,
      MyGUI::IntCoord(0, iTop, int32_t(float(m_iItemWidth) * x), int32_t(float(m_iItemHeight) * x)),
      MyGUI::Align::Left | MyGUI::Align::Top);
  // The line lies along the top of the new row, so the first row has none. Width 200 with margins
  // 10 and 20 gives 170 units; its thickness stays one pixel at any scale.
  if (!m_vecRows.empty() && m_bShowSeparators) {
    const int32_t iWidth = std::max(m_iItemWidth - m_iSeparatorRight - m_iSeparatorLeft, 0);
    MyGUI::Widget* pLine = pRow->createWidget<MyGUI::Widget>(
        "WhiteSkin", MyGUI::IntCoord(int32_t(float(m_iSeparatorLeft) * x), 0, int32_t(float(iWidth) * x), 1),
        MyGUI::Align::Left | MyGUI::Align::Top);
    pLine->setColour(
        MyGUI::Colour(m_separatorColour.r, m_separatorColour.g, m_separatorColour.b, m_separatorColour.a));
    pLine->setNeedMouseFocus(false);
  }
  // The row's index is stored before the coordinate delegate is added, because onRowCoordChanged
  // finds the following row through it.
  pRow->setUserData(MyGUI::Any(size_t(m_vecRows.size())));
  pRow->eventChangeCoord += MyGUI::newDelegate(this, &VerticalStackBox::onRowCoordChanged);
  pRow->eventMouseWheel += MyGUI::newDelegate(this, &VerticalStackBox::onRowWheel);
  m_pClient->setSize(m_pClient->getWidth(), pRow->getBottom());
  m_vecRows.push_back(pRow);
  update();
  return pRow;
}

// Moving the next row raises its own coordinate event, so one call here shifts all rows below, one
// after the other. The last row has no follower and resizes the client instead.
void VerticalStackBox::onRowCoordChanged(MyGUI::Widget* pSender) {
  const size_t* pIndex = pSender->getUserData<size_t>(false);
  if (pIndex == nullptr || *pIndex >= m_vecRows.size()) return;
  if (*pIndex + 1 < m_vecRows.size()) {
    MyGUI::Widget* pNext = m_vecRows[*pIndex + 1];
    pNext->setPosition(pNext->getLeft(), pSender->getBottom());
  } else if (m_pClient != nullptr) {
    m_pClient->setSize(m_pClient->getWidth(), pSender->getBottom());
    update();
  }
}

void VerticalStackBox::onParentCoordChanged(MyGUI::Widget* /*pSender*/) { update(); }

void VerticalStackBox::scrollByWheel(int32_t iDelta) {
  if (m_iMaxScroll <= 0) {
    m_iClientY = 0;
  } else {
    // The step scales against 1080 lines, the rows against 720: with an item height of 60 in a
    // 1080-line GUI a row is 90 pixels tall and a wheel step moves 60.
    const int32_t iStep = int32_t(float(m_iScrollStep) * float(guiHeight()) / 1080.0f);
    m_iClientY += iDelta > 0 ? iStep : -iStep;
    m_iClientY = std::clamp(m_iClientY, -m_iMaxScroll, 0);
  }
  if (m_pClient != nullptr) m_pClient->setPosition(0, m_iClientY);
  if (m_pScrollBar != nullptr) m_pScrollBar->setScrollPosition(size_t(-m_iClientY));
}

// The inner max keeps the lower bound from rising above 0, as std::clamp needs ordered bounds.
void VerticalStackBox::setScrollOffset(int32_t iY) {
  m_iClientY = std::clamp(iY, -std::max(m_iMaxScroll, 0), 0);
  if (m_pClient != nullptr) m_pClient->setPosition(0, m_iClientY);
  if (m_pScrollBar != nullptr) m_pScrollBar->setScrollPosition(size_t(-m_iClientY));
}

void VerticalStackBox::onClientWheel(MyGUI::Widget* /*pSender*/, int iDelta) {
  if (onWheel)
    onWheel(iDelta);
  else
    scrollByWheel(iDelta);
}

// Rows cover the client and receive the wheel themselves, so they pass it on to the same handling.
void VerticalStackBox::onRowWheel(MyGUI::Widget* pSender, int iDelta) { onClientWheel(pSender, iDelta); }

void VerticalStackBox::onScrollChanged(MyGUI::ScrollBar* /*pSender*/, size_t uPosition) {
  // Bar events are ignored while the parent is hidden, which keeps the column's offset as it was.
  if (m_pParent == nullptr || !m_pParent->getVisible()) return;
  m_iClientY = -int32_t(uPosition);
  if (m_pClient != nullptr) m_pClient->setPosition(0, m_iClientY);
}

void VerticalStackBox::update() {
  if (m_pClient == nullptr || m_pParent == nullptr) return;
  if (m_pClient->getHeight() > m_pParent->getHeight()) {
    m_iMaxScroll = m_pClient->getHeight() - m_pParent->getHeight();
    m_iScrollPages = m_iScrollStep > 0 ? (m_iMaxScroll + m_iScrollStep - 1) / m_iScrollStep : 0;
  } else {
    m_iMaxScroll = 0;
    m_iScrollPages = 0;
  }
  if (m_pParent->getVisible() && m_pScrollBar != nullptr) {
    // Positions run from 0 to range minus 1, hence the extra one: a client of 500 in a parent of
    // 300 scrolls by up to 200 and needs a range of 201.
    m_pScrollBar->setScrollRange(size_t(m_iMaxScroll + 1));
    m_pScrollBar->setScrollPage(size_t(std::max(m_iScrollStep, 1)));
    m_pScrollBar->setScrollViewPage(size_t(std::max(m_pParent->getWidth(), 1)));
    if (m_pClient->getHeight() > 0)
      m_pScrollBar->setTrackSize(int32_t(float(m_pParent->getHeight()) * float(m_pScrollBar->getLineSize()) /
                                         float(m_pClient->getHeight())));
    m_pScrollBar->setScrollPosition(size_t(-m_pClient->getTop()));
  }
  // Pulls the column back when content shrank or the parent grew: at offset -200 with a new limit
  // of 120 it moves to -120.
  if (m_iMaxScroll < -m_iClientY) {
    m_iClientY = -m_iMaxScroll;
    m_pClient->setPosition(0, m_iClientY);
  }
}

void VerticalStackBox::getContentSize(int32_t& iWidth, int32_t& iHeight) const {
  iWidth = m_pClient != nullptr ? m_pClient->getWidth() : 0;
  iHeight = m_pClient != nullptr ? m_pClient->getHeight() : 0;
}
