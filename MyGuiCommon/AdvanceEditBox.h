#pragma once
// The editors' value field: an edit box holding one typed value (text, uuid, double, 32-bit
// integer or unsigned 64-bit integer, the numbers optionally with a range) shown as prefix, the
// formatted value and suffix. It is edited by typing (the keyboard focus switches it into an edit
// mode that shows the bare value; Enter commits it, any other way of leaving discards it), by
// dragging across a ranged box (the pointer's place maps onto the range, drawn as a fill bar) and
// by the wheel (Ctrl and Alt change the step). A box with choices offers them in the shared
// context menu under it and steps through them with Shift and the wheel. A transparent overlay
// takes the pointer while the box is not being edited. Layouts make it by the type name
// "AdvanceEditBox" (skin "EditorEditBox" with "Background" and "BackgroundFill"). Main thread.
#include "core/Uuid.h"

#include <MyGUI_EditBox.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MyGUI {
class ImageBox;
}

class AdvanceEditBox : public MyGUI::EditBox {
  MYGUI_RTTI_DERIVED(AdvanceEditBox)

public:
  enum Kind : int32_t {
    Kind_Text = 0,
    Kind_Uuid = 1,
    Kind_Double = 2,
    Kind_DoubleRange = 3,
    Kind_Int = 4,
    Kind_IntRange = 5,
    Kind_U64 = 6,
    Kind_U64Range = 7,
  };
  using ChoicesProvider = std::function<std::vector<std::string>()>;
  // The entry of a choice list that draws a separator.
  static constexpr const char* kSeparator = "#seperator#";

  AdvanceEditBox();

  // Tab pressed while editing (backwards: Ctrl held); the owner moves the focus.
  MyGUI::delegates::CMultiDelegate2<AdvanceEditBox*, bool> eventTab;
  // The value changed through the box (commit, wheel, drag end, choice).
  MyGUI::delegates::CMultiDelegate1<AdvanceEditBox*> eventValueChanged;
  // Enter released while editing a single-line box.
  MyGUI::delegates::CMultiDelegate1<AdvanceEditBox*> eventEnter;
  // A key released on the overlay that the box did not handle.
  MyGUI::delegates::CMultiDelegate2<AdvanceEditBox*, MyGUI::KeyCode> eventKeyReleased;

  // Setters: an unchanged value (as each one defines it) changes nothing; otherwise the value is
  // stored and shown, which ends an edit in progress without committing it.
  void setString(const std::string& sText);
  void setDouble(double fValue);
  void setDoubleRange(double fValue, double fLow, double fHigh);
  void setInt(int32_t iValue, int32_t iLow, int32_t iHigh);
  void setIntRange(int32_t iValue, int32_t iRangeLow, int32_t iRangeHigh, int32_t iLow, int32_t iHigh);
  void setU64(uint64_t uValue);
  void setU64Range(uint64_t uValue, uint64_t uLow, uint64_t uHigh);
  // The uuid kind has no setter of its own: owners write mUuid and mKind, then call redisplay.
  void redisplay() { setEditing(false, false); }
  void setColours(const MyGUI::Colour& normal, const MyGUI::Colour& editing, const MyGUI::Colour& bar,
                  const MyGUI::Colour& hovered);
  // With a provider: the choices arrow shows and a click offers the list (and, when editable,
  // still starts typing). Without one the arrow hides and the choices are gone.
  void setChoices(ChoicesProvider fnChoices, bool bEditable);
  void setPathMode(bool bOn);
  // The content whose files the box's paths may point into: a committed path inside its folder is
  // kept in its "$CONTENT_DATA/..." form. The nil uuid (the default): no content is edited.
  void setPathContent(const Uuid& content) { mPathContent = content; }
  void setEditing(bool bEditing, bool bCommit);
  // The value as text (no prefix or suffix); "" for an unknown kind.
  std::string getValueText() const;
  // Commits a text as typed: parsed by the kind, clamped, rounded; eventValueChanged when the
  // value changed. False (nothing changes) when it does not parse or equals the value.
  bool setValueFromText(const std::string& sText);

  void setTextAlign(MyGUI::Align align) override;
  void setCoord(const MyGUI::IntCoord& coord) override;
  using MyGUI::EditBox::setCoord;

  // The pointer's input as the overlay receives it (the GUI's events call these).
  void onWheel(int iDelta);
  void onDrag(int iPointerX);
  void onClick();
  void endDrag();

  bool isEditing() const { return mEditing; }
  bool isHovered() const { return mHovered; }
  MyGUI::Widget* getOverlay() const { return mOverlay; }
  MyGUI::Widget* getBackground() const { return mBackground; }
  MyGUI::Widget* getFill() const { return mFill; }
  MyGUI::ImageBox* getChoicesArrow() const { return mChoicesArrow; }
  bool hasChoices() const { return static_cast<bool>(mChoices); }
  // What a click on the arrow would offer; none without a provider.
  std::vector<std::string> getChoices() const { return mChoices ? mChoices() : std::vector<std::string>{}; }

  int32_t mKind = Kind_Text;
  int32_t mDoubleFormat = 0;
  bool mTabStop = true;
  int32_t mPrecision = 2;
  MyGUI::Align mTextAlign = MyGUI::Align::Left | MyGUI::Align::VCenter;
  int32_t mDecimals = 2;
  std::string mSuffix;
  std::string mPrefix;
  MyGUI::Colour mNormalColour = MyGUI::Colour::White;
  MyGUI::Colour mHoveredColour = MyGUI::Colour::White;
  MyGUI::Colour mEditingColour = MyGUI::Colour::White;
  MyGUI::Colour mTint = MyGUI::Colour::White;
  MyGUI::Colour mBarColour = MyGUI::Colour::White;
  bool mShowBackground = true;
  bool mPathMode = false;
  bool mPathStrict = false;
  Uuid mPathContent;
  std::string mText;
  Uuid mUuid;
  double mDoubleDragStart = 0.0, mDouble = 0.0, mDoubleRangeMin = 0.0, mDoubleRangeMax = 0.0;
  double mDoubleLow = -1.7976931348623157e308, mDoubleHigh = 1.7976931348623157e308;
  int32_t mIntDragStart = 0, mInt = 0, mIntRangeMin = 0, mIntRangeMax = 0;
  int32_t mIntLow = -2147483647 - 1, mIntHigh = 2147483647;
  uint64_t mU64DragStart = 0, mU64 = 0, mU64RangeMin = 0, mU64RangeMax = 0;
  uint64_t mU64Low = 0, mU64High = UINT64_MAX;
  bool mPowerOfTwo = false;
  bool mChoicesEditable = false;

  // Text of a double in a format (0: "%f" trimmed, 1: fixed with the precision and the point,
  // trimmed, 2: fixed untrimmed; another gives "invalid format" after an assertion report).
  static std::string formatDouble(double fValue, int32_t iFormat, int32_t iPrecision);
  // The longest prefix of the text that reads as the kind's number; false when none does.
  static bool parseDouble(const std::string& sText, double& fOut);
  static bool parseInt(const std::string& sText, int32_t& iOut);
  static bool parseU64(const std::string& sText, uint64_t& uOut);
  static double powerOfTwo(double fValue);
  static int32_t powerOfTwo(int32_t iValue);
  static uint64_t powerOfTwo(uint64_t uValue);

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

private:
  void updateCaption();
  void updateBar();
  void updateColours();
  bool isRanged() const {
    return mKind == Kind_DoubleRange || mKind == Kind_IntRange || mKind == Kind_U64Range;
  }
  bool valueDiffersFromDragStart() const;
  void onKeyFocusChanged(MyGUI::Widget* pFocus);
  void onBoxKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  void onBoxKeyReleased(MyGUI::Widget* pSender, MyGUI::KeyCode key);
  void onSelectAccept(MyGUI::EditBox* pSender);
  void onOverlayReleased(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onOverlayDrag(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onOverlayHover(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onOverlayLeave(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onOverlayKeyReleased(MyGUI::Widget* pSender, MyGUI::KeyCode key);
  void onOverlayWheel(MyGUI::Widget* pSender, int iDelta);

  MyGUI::Widget* mOverlay = nullptr;
  MyGUI::Widget* mBackground = nullptr;
  MyGUI::Widget* mFill = nullptr;
  MyGUI::ImageBox* mChoicesArrow = nullptr;
  bool mEditing = false;
  bool mDragging = false;
  bool mAccepted = false;
  bool mHovered = false;
  ChoicesProvider mChoices;
};

// Registers the widget type with the toolkit's factory (once the GUI exists).
void registerAdvanceEditBox();
