#pragma once
// The small editor widgets: a button coloured from the editor style by its hover, press and
// selection (with an optional icon), a thin scroll bar over an item box, and a box that shows an
// engine texture. Layouts name them "EditorButton", "EditorScrollBar" and "TextureBox". Main thread
// only.
#include <MyGUI_Button.h>
#include <MyGUI_Colour.h>
#include <MyGUI_Widget.h>

#include <functional>
#include <string>

struct EditorStyle;

namespace MyGUI {
class ImageBox;
class ItemBox;
class TextBox;
} // namespace MyGUI

class EditorButton : public MyGUI::Button {
  MYGUI_RTTI_DERIVED(EditorButton)

public:
  using EventHandle_EditorButton = MyGUI::delegates::CMultiDelegate1<EditorButton*>;

  EditorButton();

  // Left-button release; right-button release.
  EventHandle_EditorButton eventButtonClicked;
  EventHandle_EditorButton eventButtonRightClicked;

  void setFontHeight(int iHeight) override;
  void setCoord(const MyGUI::IntCoord& coord) override;
  using MyGUI::Button::setCoord;
  void setText(const std::string& sText);
  // An icon over the button, made on the first call.
  void setIcon(const std::string& sTexture);
  void updateColours();
  void layout();

  MyGUI::Widget* mBackground = nullptr;
  MyGUI::TextBox* mText = nullptr;
  MyGUI::ImageBox* mIcon = nullptr;
  MyGUI::Colour mIconColour = MyGUI::Colour::White;
  MyGUI::Colour mIconPressedColour = MyGUI::Colour::White;
  MyGUI::Colour mIconHoverColour = MyGUI::Colour::White;
  // Multiplies the style's background colours.
  MyGUI::Colour mTint = MyGUI::Colour::White;
  MyGUI::IntPoint mIconPosition{0, 0};
  const EditorStyle* mStyle;
  std::function<void()> onClick;
  std::function<void()> onRightClick;
  bool mHover = false;
  bool mPressed = false;
  bool mSelected = false;
  int mHeight = 32;
  int mWidth = 32;

protected:
  void initialiseOverride() override;

private:
  void onPress(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onRelease(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onHoverOn(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onHoverOff(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
};

// Not the toolkit's scroll bar: a thumb beside an item box that follows the box's view offset and
// drags it.
class EditorScrollBar : public MyGUI::Widget {
  MYGUI_RTTI_DERIVED(EditorScrollBar)

public:
  EditorScrollBar();
  // Places the thumb for the current scroll, or hides it when the content fits.
  void updateThumb();

  // Set by the owner.
  MyGUI::ItemBox* mItemBox = nullptr;
  // The content offset: 0 or negative.
  int mScroll = 0;
  int mPressOffset = 0;
  int mLastViewOffset = 0;
  int mLastWidth = 0;
  int mLastHeight = 0;
  const EditorStyle* mStyle;

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

private:
  void onPress(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onDrag(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onHoverOn(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onHoverOff(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onFrame(float fDt);
};

// A box whose skin shows an engine texture.
class TextureBox : public MyGUI::Widget {
  MYGUI_RTTI_DERIVED(TextureBox)
};

// The three widget types, made known to the toolkit's factory once.
void registerEditorWidgets();
