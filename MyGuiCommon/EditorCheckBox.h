#pragma once
// The square on/off box of the editors' property rows and data views. Any mouse button released
// over it toggles it and raises eventChanged; the owner sets the state without an event. Its
// colours follow the pointer and come from the owner. Layouts name it "EditorCheckBox"; its skin
// gives a "Background" and a "BackgroundFill" child. Main thread only.
#include <MyGUI_Colour.h>
#include <MyGUI_Widget.h>

namespace MyGUI {
class ImageBox;
}

class EditorCheckBox : public MyGUI::Widget {
  MYGUI_RTTI_DERIVED(EditorCheckBox)

public:
  using EventHandle_EditorCheckBox = MyGUI::delegates::CMultiDelegate1<EditorCheckBox*>;

  // Raised after a toggle by the pointer.
  EventHandle_EditorCheckBox eventChanged;

  // No event.
  void setChecked(bool bChecked);
  bool getChecked() const { return mChecked; }
  void setColours(const MyGUI::Colour& normal, const MyGUI::Colour& fill, const MyGUI::Colour& hovered);
  void updateColours();
  // The square is the smaller side, at the box's left edge.
  void setCoord(const MyGUI::IntCoord& coord) override;
  using MyGUI::Widget::setCoord;

  MyGUI::Widget* getBackground() const { return mBackground; }
  MyGUI::Widget* getFill() const { return mFill; }
  MyGUI::ImageBox* getTick() const { return mTick; }
  int getSquareSize() const { return mSize; }

  MyGUI::Colour mNormalColour = MyGUI::Colour::White;
  MyGUI::Colour mFillColour = MyGUI::Colour::White;
  MyGUI::Colour mHoveredColour = MyGUI::Colour::White;
  MyGUI::Colour mTint = MyGUI::Colour::White;

protected:
  void initialiseOverride() override;
  void shutdownOverride() override {}

private:
  void onRelease(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onHoverOn(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onHoverOff(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void showState();

  MyGUI::Widget* mBackground = nullptr;
  MyGUI::Widget* mFill = nullptr;
  MyGUI::ImageBox* mTick = nullptr;
  bool mChecked = false;
  bool mHovered = false;
  int mSize = 32;
};

void registerEditorCheckBox();
