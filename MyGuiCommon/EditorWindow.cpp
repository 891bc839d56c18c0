/*
 * Runs the editor windows: a registry of live windows, closing, docking by keyboard, collapsing
 * and keeping them on the screen. A window enters s_windows in its constructor and leaves at
 * shutdown. The close button and the close keys merely raise mCloseRequested; updateAll, called
 * from the frame loop, reaches update, which fires eventCloseRequested outside the input event
 * that asked for it. The overridden setPosition, setSize and setCoord limit what is asked for by
 * the view, the minimum size or s_topMargin before passing it to the toolkit.
 */
#include "MyGuiCommon/EditorWindow.h"

#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>

#include <algorithm>

std::vector<EditorWindow*> EditorWindow::s_windows;
// Ids count up from 1 and are not reused, so the starting 0 of s_focusedWindowId matches no
// window.
int64_t EditorWindow::s_nextId = 1;
// ownsWidget writes this when a window gains the focus but not when it loses it, so the id may
// belong to a window that has gone; findById then returns null.
int64_t EditorWindow::s_focusedWindowId = 0;
// A window asked to sit higher than this is placed here instead.
int EditorWindow::s_topMargin = 0;

namespace {
constexpr int kCollapsedHeight = 32;
const char* const kCloseIcon = "$GAME_DATA/Gui/Editor/ed_icon_close.png";

bool modifierDown(int iVirtualKey) {
  // Without an input manager a modifier counts as not held.
  return g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(iVirtualKey);
}
} // namespace

EditorWindow::EditorWindow() : mId(s_nextId++), mStyle(EditorStyle::getDefault()) {
  s_windows.push_back(this);
  setMinSize(100, 32);
}

EditorWindow::~EditorWindow() { leaveRegistry(); }

// Runs from shutdownOverride and again from the destructor; the second call finds nothing and
// returns.
void EditorWindow::leaveRegistry() {
  auto it = std::find(s_windows.begin(), s_windows.end(), this);
  if (it == s_windows.end()) return;
  // Swapped with the last: the others' order does not matter to anyone but the frame loop.
  if (it != s_windows.end() - 1) std::iter_swap(it, s_windows.end() - 1);
  s_windows.pop_back();
}

MyGUI::IntSize EditorWindow::viewSize() const {
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  // Without a renderer the window's own size stands in for the view.
  return pRender != nullptr ? pRender->getViewSize() : MyGUI::IntSize(getWidth(), getHeight());
}

void EditorWindow::initialiseOverride() {
  const MyGUI::IntSize size = getSize();
  const int iButton = mStyle->closeButtonSize;
  const int iMargin = mStyle->closeButtonMargin;
  // A skin child, so that it sits in the caption rather than in the client area.
  mCloseButton =
      _createSkinWidget(MyGUI::WidgetStyle::Child, MyGUI::ImageBox::getClassTypeName(), "WhiteButton",
                        MyGUI::IntCoord(size.width - iButton - iMargin, iMargin, iButton, iButton),
                        MyGUI::Align::Right | MyGUI::Align::Top, "", "CloseButton")
          ->castType<MyGUI::ImageBox>();
  mCloseButton->setImageTexture(kCloseIcon);
  mCloseButton->eventMouseButtonClick += MyGUI::newDelegate(this, &EditorWindow::onCloseButtonClick);

  setColour(mStyle->windowColour);
  // The window's colour reaches its skin children; the button keeps its icon's own.
  mCloseButton->setColour(MyGUI::Colour::White);
  MyGUI::Window::initialiseOverride();

  // The caption is one of the skin's own children (or below one).
  MyGUI::VectorWidgetPtr vecCaptions = getSkinWidgetsByName("Caption");
  if (!vecCaptions.empty()) mCaption = vecCaptions.front();
  if (mCaption != nullptr) {
    // Key events go to the focused widget alone, so the same two key handlers are attached to the
    // caption, the client area and the window itself.
    mCaption->eventMouseButtonDoubleClick += MyGUI::newDelegate(this, &EditorWindow::onCaptionDoubleClick);
    mCaption->eventKeyButtonReleased += MyGUI::newDelegate(this, &EditorWindow::onKeyPressed);
    mCaption->eventKeyButtonPressed += MyGUI::newDelegate(this, &EditorWindow::onDockKey);
    mCaption->setNeedKeyFocus(true);
    mCaption->setUserString("Draggable", "Yes");
    // Relative coordinates and Stretch keep the highlight over the whole caption at any width.
    mFocusHighlight = mCaption->createWidgetReal<MyGUI::Widget>(
        "WhiteSkin", MyGUI::FloatCoord(0.0f, 0.0f, 1.0f, 1.0f), MyGUI::Align::Stretch);
    mFocusHighlight->setNeedKeyFocus(false);
    // Otherwise the highlight would take the drags and double clicks meant for the caption.
    mFocusHighlight->setNeedMouseFocus(false);
    mFocusHighlight->setVisible(false);
    mFocusHighlight->setAlpha(mStyle->captionHighlightAlpha);
    mFocusHighlight->setColour(mStyle->captionHighlightColour);
  }
  if (MyGUI::Widget* pClient = getClientWidget()) {
    pClient->setNeedKeyFocus(true);
    pClient->setColour(mStyle->clientColour);
    pClient->eventKeyButtonReleased += MyGUI::newDelegate(this, &EditorWindow::onKeyPressed);
    pClient->eventKeyButtonPressed += MyGUI::newDelegate(this, &EditorWindow::onDockKey);
  }
  setNeedKeyFocus(true);
  eventKeyButtonReleased += MyGUI::newDelegate(this, &EditorWindow::onKeyPressed);
  eventKeyButtonPressed += MyGUI::newDelegate(this, &EditorWindow::onDockKey);
  // Gives the first double click a height to restore even if the window starts out at the
  // collapsed height.
  mExpandedHeight = getHeight();
  // This event belongs to the whole toolkit, so the window also hears of focus changes elsewhere;
  // shutdownOverride has to undo it.
  MyGUI::InputManager::getInstance().eventChangeKeyFocus +=
      MyGUI::newDelegate(this, &EditorWindow::ownsWidget);
  fitToScreen();
}

void EditorWindow::shutdownOverride() {
  leaveRegistry();
  if (MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr())
    pInput->eventChangeKeyFocus -= MyGUI::newDelegate(this, &EditorWindow::ownsWidget);
  // The menu bar is a child widget and goes down with the window, so the pointer must not outlive
  // this call.
  mMenuBar = nullptr;
  MyGUI::Window::shutdownOverride();
}

// Made on the first request, in the client area or, where the skin has none, in the window itself.
// HStretch then lets it follow the width.
EditorMenu* EditorWindow::getMenuBar() {
  if (mMenuBar != nullptr) return mMenuBar;
  MyGUI::Widget* pClient = getClientWidget() != nullptr ? getClientWidget() : this;
  mMenuBar = pClient
                 ->createWidgetT(EditorMenu::getClassTypeName(), "PanelEmpty",
                                 MyGUI::IntCoord(0, 0, pClient->getWidth(), mStyle->menuBarHeight),
                                 MyGUI::Align::HStretch | MyGUI::Align::Top, "MenuBar")
                 ->castType<EditorMenu>(false);
  return mMenuBar;
}

void EditorWindow::update() {
  if (!mCloseRequested) return;
  eventCloseRequested(this);
  // Cleared after the event, so a request raised by a handler is dropped with this one. The window
  // object must still exist when the handlers return.
  mCloseRequested = false;
}

// Attached to the key release, whatever its name says. Ctrl therefore has to be still held when W
// comes up; letting go of Ctrl first closes nothing.
void EditorWindow::onKeyPressed(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key) {
  if (!mClosable) return;
  if (key == MyGUI::KeyCode::Escape || (key == MyGUI::KeyCode::W && modifierDown(VirtualKey::Control)))
    mCloseRequested = true;
}

void EditorWindow::onDockKey(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char /*character*/) {
  // Docking needs Alt held with the arrow key. The moves below use the overridden setCoord, so its
  // limits apply: in a view 1920 wide, a window 400 wide docks right at left 1520.
  if (pSender == nullptr || !modifierDown(VirtualKey::Menu)) return;
  const MyGUI::IntCoord coord = getCoord();
  const MyGUI::IntSize view = viewSize();
  if (key == MyGUI::KeyCode::ArrowLeft)
    setCoord(MyGUI::IntCoord(0, coord.top, coord.width, coord.height));
  else if (key == MyGUI::KeyCode::ArrowRight)
    setCoord(MyGUI::IntCoord(view.width - coord.width, coord.top, coord.width, coord.height));
  else if (key == MyGUI::KeyCode::ArrowUp)
    setCoord(MyGUI::IntCoord(coord.left, s_topMargin, coord.width, coord.height));
  else if (key == MyGUI::KeyCode::ArrowDown)
    setCoord(MyGUI::IntCoord(coord.left, view.height - coord.height, coord.width, coord.height));
}

// Not a query but the handler for focus changes: it works out whether the newly focused widget
// lies in this window and updates mHasKeyFocus and the highlight. A null widget means that nothing
// has the focus.
void EditorWindow::ownsWidget(MyGUI::Widget* pFocus) {
  const bool bHadFocus = mHasKeyFocus;
  bool bOwned = false;
  if (pFocus != nullptr) {
    bOwned = GuiHelpersCommon::isWidgetOrDescendant(mCaption, pFocus) ||
             GuiHelpersCommon::isWidgetOrDescendant(this, pFocus) ||
             GuiHelpersCommon::isWidgetOrDescendant(getClientWidget(), pFocus);
  }
  mHasKeyFocus = bOwned;
  if (mFocusHighlight != nullptr) mFocusHighlight->setVisible(mHasKeyFocus);
  if (!bHadFocus && mHasKeyFocus) s_focusedWindowId = mId;
  // Fires on each focus change in the toolkit, even when this window's own state stayed the same.
  eventKeyFocusChanged(this);
}

void EditorWindow::onCloseButtonClick(MyGUI::Widget* pSender) {
  if (pSender == mCloseButton && mClosable) mCloseRequested = true;
}

void EditorWindow::onCaptionDoubleClick(MyGUI::Widget* /*pSender*/) {
  if (!mCollapsible) return;
  // Not below the minimum height, since setSize would raise it again and the equality test at the
  // next double click would fail: a minimum of 50 collapses to 50, not 32.
  const int iCollapsed = std::max(getMinSize().height, kCollapsedHeight);
  if (getHeight() == iCollapsed) {
    // setSize may cut the old height if the window was moved while collapsed: 400 restored at top
    // 900 in a view 1080 high becomes 180.
    setSize(MyGUI::IntSize(getWidth(), mExpandedHeight));
  } else {
    mExpandedHeight = getHeight();
    setSize(MyGUI::IntSize(getWidth(), iCollapsed));
  }
}

void EditorWindow::fitToScreen() {
  const MyGUI::IntSize view = viewSize();
  const MyGUI::IntSize minSize = getMinSize();
  const MyGUI::IntCoord coord = getCoord();
  // The position is settled first and the size is then cut to the room left there. In a view 1000
  // wide, a window 300 wide at 900 moves to 700 and keeps its width, while one 1200 wide goes to 0
  // and shrinks to 1000.
  const int iX = coord.left < 1 ? 0 : std::max(std::min(coord.left, view.width - coord.width), 0);
  const int iY =
      std::min(std::max(coord.top, s_topMargin), std::max(view.height - coord.height, s_topMargin));
  const int iWidth = std::max(std::min(view.width - iX, coord.width), minSize.width);
  const int iHeight = std::max(std::min(view.height - iY, coord.height), minSize.height);
  // The base version is called on purpose: the override limits the size by the position before the
  // move, and left 900 in that view would cut the width of 300 to 100.
  MyGUI::Window::setCoord(MyGUI::IntCoord(iX, iY, iWidth, iHeight));
}

void EditorWindow::setPosition(const MyGUI::IntPoint& point) {
  const MyGUI::IntSize view = viewSize();
  // Moves the window without resizing it: with a view of 1000 and a width of 300, a left of 850
  // becomes 700.
  const int iX = point.left > 0 ? std::min(point.left, view.width - getWidth()) : 0;
  const int iY = point.top > s_topMargin ? std::min(point.top, view.height - getHeight()) : s_topMargin;
  MyGUI::Window::setPosition(MyGUI::IntPoint(iX, iY));
}

void EditorWindow::setSize(const MyGUI::IntSize& size) {
  const MyGUI::IntSize view = viewSize();
  const MyGUI::IntSize minSize = getMinSize();
  // The minimum is applied last and wins over the view: at left 950 of 1000 a request for 300 is
  // cut to 50, then raised to a minimum of 100.
  const int iWidth = std::max(std::min(size.width, view.width - getLeft()), minSize.width);
  const int iHeight = std::max(std::min(size.height, view.height - getTop()), minSize.height);
  MyGUI::Window::setSize(MyGUI::IntSize(iWidth, iHeight));
}

void EditorWindow::setCoord(const MyGUI::IntCoord& coord) {
  const MyGUI::IntSize view = viewSize();
  const MyGUI::IntSize minSize = getMinSize();
  const int iOldLeft = getLeft();
  const int iOldTop = getTop();
  MyGUI::IntCoord out = coord;
  out.top = std::max(coord.top, s_topMargin);
  // What the top limit cuts off comes out of the height, so the bottom edge stays put: with a
  // margin of 0, top -10 and height 200 become 0 and 190. The left edge below works the same way.
  out.height -= out.top - coord.top;
  if (coord.left < 0) {
    out.width += coord.left;
    out.left = 0;
  }
  out.width = std::max(std::min(out.width, view.width - iOldLeft), minSize.width);
  out.height = std::max(std::min(out.height, view.height - iOldTop), minSize.height);
  MyGUI::Window::setCoord(out);
}

EditorWindow* EditorWindow::findById(int64_t iId) {
  for (EditorWindow* pWindow : s_windows)
    if (pWindow->mId == iId) return pWindow;
  return nullptr;
}

void EditorWindow::updateAll(float /*fDt*/) {
  // Close handlers may destroy or create windows during the loop, so it walks a copy and looks
  // each pointer up in the live list before using it. A window created meanwhile waits for the
  // next call.
  const std::vector<EditorWindow*> vecWindows = s_windows;
  for (auto it = vecWindows.rbegin(); it != vecWindows.rend(); ++it)
    if (std::find(s_windows.begin(), s_windows.end(), *it) != s_windows.end()) (*it)->update();
}

void EditorWindow::registerFactory() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // Skips a type that is already registered, so calling this again does no harm.
  if (!factories.isFactoryExist(sWidgets, getClassTypeName()))
    factories.registerFactory<EditorWindow>(sWidgets);
}
