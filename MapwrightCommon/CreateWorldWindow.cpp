/*
 * Fills a window supplied by the layout with one button per offered size and turns a click into a
 * new world. The constructor builds the buttons from sizes(); a click runs chooseSize, which calls
 * startWorld directly or from the yes answer of a pop-up. The window and mask are not deleted
 * here, only hooked into, and the destructor takes the hooks out again, so this object must go
 * before its widgets do.
 */
#include "MapwrightCommon/CreateWorldWindow.h"

#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "gui/PopUpManager.h"

#include <MYGUI/MyGUI_ImageBox.h>
#include <MYGUI/MyGUI_RenderManager.h>

namespace mw {

namespace {

// Distance from one button's top to the next: 40 for the button and 10 for the gap.
constexpr int32_t kButtonStep = 50;

// A new world of that size in the running editor.
void startWorld(int32_t iCells) {
  // The editor is looked up when the call runs, not when the question was posted, so a late answer
  // finds no stale pointer.
  if (Mapwright* pEditor = Mapwright::Get()) pEditor->setWorldSize(iCells);
}

// A root widget has no parent; the whole view stands in for it.
MyGUI::IntSize parentSize(const MyGUI::Widget& widget) {
  const MyGUI::Widget* pParent = widget.getParent();
  return pParent != nullptr ? pParent->getSize() : MyGUI::RenderManager::getInstance().getViewSize();
}

} // namespace

const std::vector<std::pair<const char*, int32_t>>& CreateWorldWindow::sizes() {
  static const std::vector<std::pair<const char*, int32_t>> s_vecSizes = {
      {"2 x 2", 2},    {"4 x 4", 4},    {"8 x 8", 8},    {"12 x 12", 12},
      {"16 x 16", 16}, {"20 x 20", 20}, {"24 x 24", 24}, {"32 x 32", 32}};
  return s_vecSizes;
}

CreateWorldWindow::CreateWorldWindow(EditorWindow* pWindow, MyGUI::Widget* pMask)
    : MapwrightWindow(pWindow, pMask) {
  // Without a window no buttons are made and setVisible does nothing.
  if (m_pWindow == nullptr) return;
  m_pWindow->setInheritsAlpha(false);
  if (m_pMask != nullptr) {
    const MyGUI::IntSize parent = parentSize(*m_pMask);
    m_pMask->setColour(MyGUI::Colour::Black);
    m_pMask->setAlpha(0.3f);
    m_pMask->setCoord(0, 0, parent.width, parent.height);
  }
  const EditorStyle* pStyle = EditorStyle::getDefault();
  MyGUI::Widget* pClient = m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
  int32_t i = 0;
  for (const auto& [szCaption, iCells] : sizes()) {
    auto* pButton = pClient->createWidget<EditorButton>("EditorButton",
                                                        MyGUI::IntCoord(20, 20 + kButtonStep * i, 160, 40),
                                                        MyGUI::Align::Left | MyGUI::Align::Top);
    if (pButton->mText != nullptr) pButton->mText->setFontName(pStyle->labelFont);
    pButton->setText(szCaption);
    // The init capture copies the size, since a structured binding cannot be captured by name
    // before C++20.
    pButton->onClick = [this, iEdge = iCells] { chooseSize(iEdge); };
    m_vecButtons.push_back(pButton);
    ++i;
  }
  // Eight sizes give 50 * 8 + 60 = 460; the last button ends at 20 + 350 + 40 = 410 in the client
  // area.
  m_pWindow->setSize(m_pWindow->getWidth(), kButtonStep * int32_t(m_vecButtons.size()) + 60);
  m_pWindow->mClosable = true;
  if (m_pWindow->getCloseButton() != nullptr) m_pWindow->getCloseButton()->setVisible(true);
  m_pWindow->mCollapsible = false;
  m_pWindow->setMovable(false);
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &CreateWorldWindow::onClose);
}

CreateWorldWindow::~CreateWorldWindow() {
  if (m_pWindow != nullptr)
    m_pWindow->eventCloseRequested -= MyGUI::newDelegate(this, &CreateWorldWindow::onClose);
  // The buttons' callbacks point here; the widgets may outlive this object.
  for (EditorButton* pButton : m_vecButtons)
    pButton->onClick = nullptr;
}

void CreateWorldWindow::setVisible(bool bShow) {
  if (m_pWindow == nullptr) return;
  const MyGUI::IntSize parent = parentSize(*m_pWindow);
  const int32_t iWidth = m_pWindow->getWidth();
  const int32_t iHeight = m_pWindow->getHeight();
  // A 200 x 460 window in a 1920 x 1080 parent lands at x = 960 - 100 = 860 and y = 360 - 153 =
  // 207. It is worked out at each call, so a parent resized since the last one is followed.
  m_pWindow->setPosition(parent.width / 2 - iWidth / 2, parent.height / 3 - iHeight / 3);
  m_pWindow->setVisible(bShow);
  if (m_pMask != nullptr) m_pMask->setVisible(bShow);
}

void CreateWorldWindow::chooseSize(int32_t iCells) {
  const Mapwright* pEditor = Mapwright::Get();
  const EditorWorld* pWorld = pEditor != nullptr ? pEditor->getEditorWorld() : nullptr;
  if (pWorld != nullptr && pWorld->hasUnsavedChanges() && g_rigworkPopUpManager != nullptr) {
    // The callback holds only the size, not this object, so the answer does not depend on the
    // window still existing. A no leaves the open world as it is.
    g_rigworkPopUpManager->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}", "You have unsaved changes, would you like to discard changes?",
        [iCells] { startWorld(iCells); }, [] {});
  } else {
    startWorld(iCells);
  }
  setVisible(false);
}

// Closing starts no world; window and mask are hidden together, so the dimming does not stay
// behind.
void CreateWorldWindow::onClose(EditorWindow*) {
  if (m_pWindow != nullptr) m_pWindow->setVisible(false);
  if (m_pMask != nullptr) m_pMask->setVisible(false);
}

} // namespace mw
