#pragma once
// The editors' tool tips. EditorToolTip is one process-wide text box (with a texture box for
// previews) that the menus, property rows and data views show next to the pointer; callers hide
// its two widgets themselves. LayoutToolTip is a tool tip built from the common tool-tip layout,
// owned by the panel that makes it. Main thread only.
#include <MyGUI_Types.h>

#include <string>

struct EditorStyle;
class TextureBox;

namespace MyGUI {
class TextBox;
class Widget;
} // namespace MyGUI

class EditorToolTip {
public:
  // The one tool tip, made on the first call; null (logged) when it cannot be allocated, and the
  // next call tries again.
  static EditorToolTip* get();
  static EditorToolTip* create();
  // Destroys both widgets and the tool tip; nothing when there is none.
  static void destroy();

  // Shows the text above the point (x, y), kept inside the view.
  void show(int iX, int iY, const std::string& sText);

  TextureBox* mTextureBox = nullptr;
  MyGUI::TextBox* mTextBox = nullptr;

  EditorToolTip();
  ~EditorToolTip();
  EditorToolTip(const EditorToolTip&) = delete;
  EditorToolTip& operator=(const EditorToolTip&) = delete;

private:
  const EditorStyle* mStyle;
};

class LayoutToolTip {
public:
  // Inside the parent at the given size, or across the screen on the tool-tip layer without one.
  LayoutToolTip(MyGUI::Widget* pParent, const MyGUI::IntSize& size);
  // Its widgets go with it (unless the GUI went first).
  ~LayoutToolTip();
  LayoutToolTip(const LayoutToolTip&) = delete;
  LayoutToolTip& operator=(const LayoutToolTip&) = delete;

  // Shows the (tag-replaced) text just below and right of the point, or hides the tool tip and
  // keeps its text.
  void update(bool bVisible, const std::string& sText, const MyGUI::IntPoint& position);

  MyGUI::Widget* mRoot = nullptr;
  MyGUI::TextBox* mText = nullptr;
};
