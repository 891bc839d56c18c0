#pragma once
// Drives the real program's window as a player does: every pointer move, button and key goes into
// SDL's event queue of the game window, through the window layer, the input manager and the GUI.
// Widgets are found by name among those a player can see, and clicked in their middle.
#include <MyGUI.h>
#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menu_driver {

inline void push(SDL_Event event) {
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The offscreen window never gets the focus on its own; a player's window has it.
inline void focus() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(event);
}

inline void moveTo(int iX, int iY) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = iX;
  motion.motion.y = iY;
  motion.motion.xrel = 1;
  motion.motion.yrel = 1;
  motion.motion.state = 0;
  push(motion);
}

inline void button(int iX, int iY, bool bDown, uint8_t uButton = SDL_BUTTON_LEFT) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = uButton;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = iX;
  event.button.y = iY;
  push(event);
}

inline void click(int iX, int iY) {
  moveTo(iX, iY);
  button(iX, iY, true);
  button(iX, iY, false);
}

inline void key(SDL_Scancode eScancode, SDL_Keycode iSym, bool bDown, uint16_t uMod = KMOD_NONE) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eScancode;
  event.key.keysym.sym = iSym;
  event.key.keysym.mod = uMod;
  push(event);
}

inline void tap(SDL_Scancode eScancode, SDL_Keycode iSym) {
  key(eScancode, iSym, true);
  key(eScancode, iSym, false);
}

// Types the text as a keyboard would: each character's key goes down, its text follows, the key
// goes up. Letters, digits and blanks.
inline void type(const std::string& sText) {
  for (const char c : sText) {
    const char lower = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    SDL_Scancode eScancode = SDL_SCANCODE_SPACE;
    if (lower >= 'a' && lower <= 'z') eScancode = SDL_Scancode(SDL_SCANCODE_A + (lower - 'a'));
    if (lower >= '1' && lower <= '9') eScancode = SDL_Scancode(SDL_SCANCODE_1 + (lower - '1'));
    if (lower == '0') eScancode = SDL_SCANCODE_0;
    const bool bShift = c >= 'A' && c <= 'Z';
    key(eScancode, SDL_Keycode(lower), true, bShift ? KMOD_LSHIFT : KMOD_NONE);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = c;
    push(text);
    key(eScancode, SDL_Keycode(lower), false, bShift ? KMOD_LSHIFT : KMOD_NONE);
  }
}

// Calls fn for every shown widget under pRoot (itself included), or under every root when pRoot is
// null, parents before their children; fn answers false to stop the walk, and so does the walk.
template <class Fn> bool forEachShown(MyGUI::Widget* pRoot, Fn&& fn) {
  std::vector<MyGUI::Widget*> vecStack;
  if (pRoot != nullptr) {
    vecStack.push_back(pRoot);
  } else {
    MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
    while (roots.next())
      vecStack.push_back(roots.current());
  }
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    if (!pWidget->getVisible()) continue;
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
    if (!fn(pWidget)) return false;
  }
  return true;
}

// Every widget of that name a player can see, from the roots down.
inline std::vector<MyGUI::Widget*> findVisible(const std::string& sName) {
  std::vector<MyGUI::Widget*> vecOut;
  forEachShown(nullptr, [&](MyGUI::Widget* pWidget) {
    if (pWidget->getName() == sName && pWidget->getInheritedVisible()) vecOut.push_back(pWidget);
    return true;
  });
  return vecOut;
}

inline MyGUI::Widget* visible(const std::string& sName) {
  const std::vector<MyGUI::Widget*> vecFound = findVisible(sName);
  return vecFound.empty() ? nullptr : vecFound.front();
}

inline MyGUI::IntPoint middle(const MyGUI::Widget* pWidget) {
  const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
  return {coord.left + coord.width / 2, coord.top + coord.height / 2};
}

// Clicks the middle of the visible widget of that name; false when none shows.
inline bool clickWidget(const std::string& sName) {
  MyGUI::Widget* pWidget = visible(sName);
  if (pWidget == nullptr) return false;
  const MyGUI::IntPoint point = middle(pWidget);
  click(point.left, point.top);
  return true;
}

inline std::string caption(MyGUI::Widget* pWidget) {
  const auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr;
  return pText != nullptr ? pText->getCaption().asUTF8() : std::string();
}

// How a shown one-line text is cut, empty when it fits: a text wider than its box shows cut off at
// both ends (centred) or one. Texts that wrap are left out.
inline std::string cutText(MyGUI::Widget* pWidget) {
  auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr;
  if (pText == nullptr || pText->getCaption().empty()) return {};
  auto* pEdit = pWidget->castType<MyGUI::EditBox>(false);
  if (pEdit != nullptr && (pEdit->getEditWordWrap() || pEdit->getEditMultiLine())) return {};
  if (pText->getTextSize().width <= pText->getTextRegion().width + 1) return {};
  return "'" + pWidget->getName() + "' cuts its text '" + pText->getCaption().asUTF8() + "' (" +
         std::to_string(pText->getTextSize().width) + " px in " +
         std::to_string(pText->getTextRegion().width) + ")";
}

// Every cut text shown under the widget (itself included).
inline std::vector<std::string> cutTexts(MyGUI::Widget* pRoot) {
  std::vector<std::string> vecCut;
  if (pRoot == nullptr) return vecCut;
  forEachShown(pRoot, [&](MyGUI::Widget* pWidget) {
    if (std::string sCut = cutText(pWidget); !sCut.empty()) vecCut.push_back(std::move(sCut));
    return true;
  });
  return vecCut;
}

} // namespace menu_driver
