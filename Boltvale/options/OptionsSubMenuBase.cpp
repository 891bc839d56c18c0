/*
 * Lays out two columns of rows inside a container and slides that container behind a fixed
 * viewport. updateLayout measures the columns and derives m_iOverflow, the number of pixels that
 * do not fit; the wheel and the scroll bar then both go through moveTo, which keeps the position
 * in range. m_iScrollOffset is the container's top and is zero or negative, while the scroll bar
 * counts the same distance upwards from zero. updateLayout has to run after the rows change,
 * because open and the scrolling use the overflow it left behind.
 */
#include "Boltvale/options/OptionsSubMenuBase.h"

#include "Boltvale/options/OptionsItems.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

OptionsSubMenuBase::OptionsSubMenuBase()
    : m_leftColumn(456, 40, true, 0, 4, "PanelEmpty"), m_rightColumn(456, 40, true, 0, 4, "PanelEmpty") {
  const Color separator(65.0f / 255.0f, 65.0f / 255.0f, 65.0f / 255.0f, 1.0f);
  m_leftColumn.setSeparatorColour(separator);
  m_rightColumn.setSeparatorColour(separator);
  // The callbacks hold this object's address, which stays valid because the columns are its
  // members and the class cannot be copied.
  m_leftColumn.onWheel = [this](int32_t iDelta) { scrollByWheel(iDelta); };
  m_rightColumn.onWheel = [this](int32_t iDelta) { scrollByWheel(iDelta); };
}

OptionsSubMenuBase::~OptionsSubMenuBase() { m_vecRows.clear(); }

// Factor from the 720-high design size to the real GUI: 1.5 at a height of 1080, and 1 without a
// GUI manager.
float OptionsSubMenuBase::scale() const {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) / 720.0f
                                              : 1.0f;
}

// Widgets the layout lacks leave null pointers, which the other methods check. A derived page
// calls this before adding rows, since the columns are attached to their stacks here.
void OptionsSubMenuBase::initialize(MyGUI::Widget* pParent) {
  m_pParent = pParent;
  if (g_rigworkGuiSystemManager == nullptr || pParent == nullptr) return;
  const std::vector<MyGUI::Widget*> vecRoots =
      g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Options/Options_SubMenu.layout", pParent);
  m_pRoot = vecRoots.empty() ? nullptr : vecRoots.front();
  if (m_pRoot == nullptr) return;
  m_pHostPanel = m_pRoot->findWidget("ContainerHostPanel");
  m_pContainer = m_pRoot->findWidget("Container");
  m_pLeftStack = m_pRoot->findWidget("LeftStack");
  m_pRightStack = m_pRoot->findWidget("RightStack");
  MyGUI::Widget* pScroll = m_pRoot->findWidget("Scroll");
  // With false, castType gives null for a widget of another type instead of throwing.
  m_pScroll = pScroll != nullptr ? pScroll->castType<MyGUI::ScrollBar>(false) : nullptr;
  m_leftColumn.attach(m_pLeftStack, nullptr);
  m_rightColumn.attach(m_pRightStack, nullptr);
  for (MyGUI::Widget* p : {m_pContainer, m_pLeftStack, m_pRightStack})
    if (p != nullptr) p->eventMouseWheel += MyGUI::newDelegate(this, &OptionsSubMenuBase::onContainerWheel);
  if (m_pScroll != nullptr)
    m_pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &OptionsSubMenuBase::onScrollPosition);
  m_pRoot->setVisible(false);
}

void OptionsSubMenuBase::shutdown() { m_vecRows.clear(); }

void OptionsSubMenuBase::refreshRows() {
  for (const std::shared_ptr<OptionsItemBase>& pRow : m_vecRows)
    pRow->refresh();
}

// Rows are refreshed while the page is still hidden, so it appears with current values. The bar's
// visibility is decided here from the last computed overflow; updateLayout does not change it.
void OptionsSubMenuBase::open() {
  refreshRows();
  if (m_pScroll != nullptr) m_pScroll->setVisible(m_iOverflow > 0);
  if (m_pRoot != nullptr) m_pRoot->setVisible(true);
}

void OptionsSubMenuBase::close() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
}

bool OptionsSubMenuBase::isShown() const { return m_pRoot != nullptr && m_pRoot->getVisible(); }

// Searches from the parent of the page host, one level above this page, so it reaches widgets that
// belong to the window.
MyGUI::Widget* OptionsSubMenuBase::findWindowWidget(const char* szName) const {
  MyGUI::Widget* pWindow = m_pParent != nullptr ? m_pParent->getParent() : nullptr;
  return pWindow != nullptr ? pWindow->findWidget(szName) : nullptr;
}

// The taller column sets the content height. Columns of 600 and 900 in a viewport of 500 give a
// container of 900 and an overflow of 400.
void OptionsSubMenuBase::updateLayout() {
  if (m_pContainer == nullptr) return;
  int32_t iLeftWidth = 0, iLeftHeight = 0, iRightWidth = 0, iRightHeight = 0;
  m_leftColumn.getContentSize(iLeftWidth, iLeftHeight);
  m_rightColumn.getContentSize(iRightWidth, iRightHeight);
  if (m_pLeftStack != nullptr) m_pLeftStack->setSize(m_pLeftStack->getWidth(), iLeftHeight);
  if (m_pRightStack != nullptr) m_pRightStack->setSize(m_pRightStack->getWidth(), iRightHeight);
  const int32_t iHeight = std::max(iLeftHeight, iRightHeight);
  m_pContainer->setSize(m_pContainer->getWidth(), iHeight);
  const int32_t iViewport = m_pHostPanel != nullptr ? m_pHostPanel->getHeight() : iHeight;
  m_iOverflow = std::max(0, iHeight - iViewport);
  const int32_t iStep = int32_t(float(m_iRowHeight) * scale());
  if (m_pHostPanel != nullptr && m_pScroll != nullptr && m_pHostPanel->getVisible()) {
    // Bar positions run from 0 to range - 1, so an overflow of 400 needs a range of 401 for the
    // last pixel to be reachable.
    m_pScroll->setScrollRange(size_t(m_iOverflow + 1));
    m_pScroll->setScrollPage(size_t(std::max(iStep, 1)));
    m_pScroll->setScrollWheelPage(size_t(std::max(iStep, 1)));
    m_pScroll->setScrollViewPage(size_t(std::max(m_pHostPanel->getWidth(), 1)));
    // The thumb takes the share of the track that the viewport takes of the content: 500 of 900 on
    // a 450-pixel track gives 250. The test avoids dividing by zero on an empty page.
    if (iHeight > 0)
      m_pScroll->setTrackSize(int32_t(float(iViewport) * float(m_pScroll->getLineSize()) / float(iHeight)));
    m_pScroll->setScrollPosition(size_t(std::max(0, -m_pContainer->getTop())));
  }
  // The content shrank below the scrolled position. At offset -400 with a new overflow of 150, the
  // container moves back to -150; otherwise the position is kept.
  if (-m_iScrollOffset > m_iOverflow) {
    moveTo(-m_iOverflow);
    onScrolled();
  }
}

// The one place that changes the offset. The clamp needs a non-negative m_iOverflow, which
// updateLayout ensures.
void OptionsSubMenuBase::moveTo(int32_t iOffset) {
  m_iScrollOffset = std::clamp(iOffset, -m_iOverflow, 0);
  if (m_pContainer != nullptr) m_pContainer->setPosition(m_pContainer->getLeft(), m_iScrollOffset);
}

// The sign of the delta picks the direction and its size is ignored. With a step of 60, going down
// from -380 at an overflow of 400 stops at -400. The bar is then set to the clamped result, and
// onScrolled runs even if nothing moved.
void OptionsSubMenuBase::scrollByWheel(int32_t iDelta) {
  if (m_iOverflow == 0) {
    moveTo(0);
  } else {
    const int32_t iStep = int32_t(float(m_iRowHeight) * scale());
    moveTo(m_iScrollOffset + (iDelta > 0 ? iStep : -iStep));
  }
  if (m_pScroll != nullptr) m_pScroll->setScrollPosition(size_t(-m_iScrollOffset));
  onScrolled();
}

void OptionsSubMenuBase::onContainerWheel(MyGUI::Widget* /*pSender*/, int iDelta) { scrollByWheel(iDelta); }

void OptionsSubMenuBase::onScrollPosition(MyGUI::ScrollBar* /*pSender*/, size_t uPosition) {
  // Bar position 120 becomes offset -120.
  moveTo(-int32_t(uPosition));
  onScrolled();
}
