#pragma once
// The base of every floating editor window: a toolkit window with a close button in its caption,
// closing by key (Escape, Control+W), collapsing by a double click on the caption, docking to a
// screen edge by Alt and an arrow key, a highlight on the caption while the keyboard focus is
// inside, an optional menu bar, and its position and size kept on the screen. Every window is in
// one process-wide registry that gives it an id; the main loop updates them all once a frame. The
// window never closes itself: a close request fires eventCloseRequested at the next update and its
// owner decides. Layouts make it by the type name "EditorWindow". Main thread only.
#include <MyGUI_Window.h>

#include <cstdint>
#include <vector>

struct EditorStyle;
class EditorMenu;

namespace MyGUI {
class ImageBox;
}

class EditorWindow : public MyGUI::Window {
  MYGUI_RTTI_DERIVED(EditorWindow)

public:
  using EventHandle_EditorWindow = MyGUI::delegates::CMultiDelegate1<EditorWindow*>;

  // Joins the registry with the next id.
  EditorWindow();
  // Leaves the registry if it never went through the toolkit's shutdown.
  ~EditorWindow() override;
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Fired by update when a close was asked for.
  EventHandle_EditorWindow eventCloseRequested;
  // Fired after every change of the keyboard focus anywhere in the GUI.
  EventHandle_EditorWindow eventKeyFocusChanged;

  // The menu bar along the top of the client area, made on the first call.
  EditorMenu* getMenuBar();

  // Once a frame: a pending close request fires eventCloseRequested and is cleared.
  virtual void update();
  // Escape, or W with Control held, asks for a close (when closable). Subclasses add their own
  // shortcuts and call this.
  virtual void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key);
  // Alt with an arrow key docks the window to that screen edge.
  virtual void onDockKey(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  // Tracks whether the new keyboard focus lies inside this window.
  virtual void ownsWidget(MyGUI::Widget* pFocus);

  void onCloseButtonClick(MyGUI::Widget* pSender);
  void onCaptionDoubleClick(MyGUI::Widget* pSender);
  // Pulls the current coordinates onto the screen.
  void fitToScreen();

  // Kept on the screen (below the top margin), never below the minimum size.
  void setPosition(const MyGUI::IntPoint& point) override;
  void setSize(const MyGUI::IntSize& size) override;
  void setCoord(const MyGUI::IntCoord& coord) override;
  using MyGUI::Window::setCoord;
  using MyGUI::Window::setPosition;
  using MyGUI::Window::setSize;

  int64_t getId() const { return mId; }
  bool hasKeyFocus() const { return mHasKeyFocus; }
  MyGUI::ImageBox* getCloseButton() const { return mCloseButton; }
  MyGUI::Widget* getFocusHighlight() const { return mFocusHighlight; }
  MyGUI::Widget* getCaptionWidgetFound() const { return mCaption; }

  static EditorWindow* findById(int64_t iId);
  static const std::vector<EditorWindow*>& getOpenWindows() { return s_windows; }
  // The per-frame update of every registered window, the last registered first. A window that an
  // update shuts down is skipped; one that an update opens waits for the next frame.
  static void updateAll(float fDt);
  // Registers the type with the toolkit's factory (the GUI additions call it once).
  static void registerFactory();

  // Public flags the owner sets after creation. Clearing mClosable leaves the button shown.
  bool mCloseRequested = false;
  bool mClosable = true;
  bool mCollapsible = true;

  // Pixels at the top of the screen no window may cover (an editor program's own tool bar).
  static int s_topMargin;
  // The window that most recently gained the keyboard focus (0 before any).
  static int64_t s_focusedWindowId;

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

private:
  void leaveRegistry();
  MyGUI::IntSize viewSize() const;

  MyGUI::ImageBox* mCloseButton = nullptr;
  bool mHasKeyFocus = false;
  int mExpandedHeight = 32;
  EditorMenu* mMenuBar = nullptr;
  MyGUI::Widget* mFocusHighlight = nullptr;
  MyGUI::Widget* mCaption = nullptr;
  int64_t mId;
  const EditorStyle* mStyle;

  static std::vector<EditorWindow*> s_windows;
  static int64_t s_nextId;
};
