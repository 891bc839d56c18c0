/*
 * Keeps a button's colours and a scroll thumb in step with the mouse and with an item box. The
 * button's hover and left-button handlers set flags and end in updateColours, which derives the
 * whole look from those flags, mSelected and the tint. The scroll bar is driven from two sides,
 * its own drags and a check of the box at each frame start. Both lead to updateThumb, which clamps
 * mScroll, places the thumb and records the state that the next frame compares against.
 */
#include "MyGuiCommon/EditorWidgets.h"

#include "MyGuiCommon/EditorStyle.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>

#include <algorithm>

namespace {
// Multiplies channel by channel, alpha included, so a white tint leaves the colour as it is.
MyGUI::Colour tinted(const MyGUI::Colour& colour, const MyGUI::Colour& tint) {
  return {colour.red * tint.red, colour.green * tint.green, colour.blue * tint.blue,
          colour.alpha * tint.alpha};
}

template <typename T> void registerWidget() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // The check makes a repeated registration of the same type harmless.
  if (!factories.isFactoryExist(sWidgets, T::getClassTypeName())) factories.registerFactory<T>(sWidgets);
}
} // namespace

EditorButton::EditorButton() : mStyle(EditorStyle::getDefault()) {}

void EditorButton::initialiseOverride() {
  MyGUI::Button::initialiseOverride();
  // Both skin parts are optional: a missing one leaves its pointer null, and the methods below
  // test for that.
  MyGUI::VectorWidgetPtr vecBackground = getSkinWidgetsByName("Background");
  if (!vecBackground.empty()) mBackground = vecBackground.front();
  MyGUI::VectorWidgetPtr vecText = getSkinWidgetsByName("Text");
  if (!vecText.empty()) mText = vecText.front()->castType<MyGUI::TextBox>(false);
  // The skin's parts would take the pointer from the button itself.
  if (mBackground != nullptr) mBackground->setNeedMouseFocus(false);
  if (mText != nullptr) mText->setNeedMouseFocus(false);
  eventMouseButtonReleased += MyGUI::newDelegate(this, &EditorButton::onRelease);
  eventMouseButtonPressed += MyGUI::newDelegate(this, &EditorButton::onPress);
  eventMouseSetFocus += MyGUI::newDelegate(this, &EditorButton::onHoverOn);
  eventMouseLostFocus += MyGUI::newDelegate(this, &EditorButton::onHoverOff);
  if (mText != nullptr) mText->setFontName(mStyle->labelFont);
  // Gives the button its resting look now rather than at the first mouse event.
  updateColours();
}

void EditorButton::onPress(MyGUI::Widget* /*pSender*/, int /*iX*/, int /*iY*/, MyGUI::MouseButton button) {
  if (button != MyGUI::MouseButton::Left) return;
  mPressed = true;
  updateColours();
}

void EditorButton::onRelease(MyGUI::Widget* /*pSender*/, int /*iX*/, int /*iY*/, MyGUI::MouseButton button) {
  if (button == MyGUI::MouseButton::Left) {
    // The event comes before onClick here, while a right click runs them the other way round.
    // mPressed is still true during both, and the members are used afterwards, so the button
    // object has to outlive its callbacks.
    eventButtonClicked(this);
    if (onClick) onClick();
    mPressed = false;
    updateColours();
  } else if (button == MyGUI::MouseButton::Right) {
    // The press stays: only the left button presses the button.
    if (onRightClick) onRightClick();
    eventButtonRightClicked(this);
  }
}

void EditorButton::onHoverOn(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  mHover = true;
  updateColours();
}

void EditorButton::onHoverOff(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  mHover = false;
  // Leaving also drops the press, so the button is not drawn pressed after the pointer has gone.
  mPressed = false;
  updateColours();
}

void EditorButton::setFontHeight(int iHeight) {
  if (mText != nullptr) mText->setFontHeight(iHeight);
}

void EditorButton::setCoord(const MyGUI::IntCoord& coord) {
  // Stored first because layout reads mWidth and mHeight, not the widget's own size.
  mWidth = coord.width;
  mHeight = coord.height;
  MyGUI::Widget::setCoord(coord);
  layout();
}

void EditorButton::setText(const std::string& sText) {
  if (mText != nullptr) mText->setCaption(sText);
}

void EditorButton::setIcon(const std::string& sTexture) {
  if (mIcon == nullptr) {
    mIcon = createWidget<MyGUI::ImageBox>("WhiteSkin", MyGUI::IntCoord(0, 0, 100, 100), MyGUI::Align::Right);
    mIcon->setNeedKeyFocus(false);
    // Clicks on the icon have to reach the button beneath it.
    mIcon->setNeedMouseFocus(false);
  }
  mIcon->setImageTexture(sTexture);
  layout();
  updateColours();
}

void EditorButton::updateColours() {
  MyGUI::Colour colour = mStyle->menuButtonColour;
  float fAlpha = 1.0f;
  // The first match wins: pressed or hovered while selected, then hovered, then selected, then
  // plain. A hovered, selected button therefore gets alpha 0.35, while plain and merely hovered
  // ones stay at 1.
  if (mPressed || (mHover && mSelected)) {
    colour = mStyle->hoveredSelectedColour;
    fAlpha = mStyle->hoveredSelectedAlpha;
  } else if (mHover) {
    colour = mStyle->menuButtonHoverColour;
  } else if (mSelected) {
    colour = mStyle->selectedColour;
    fAlpha = mStyle->selectedAlpha;
  }
  // Without a Background part the button itself takes the colour and the alpha.
  MyGUI::Widget* pBackground = mBackground != nullptr ? mBackground : this;
  pBackground->setColour(tinted(colour, mTint));
  pBackground->setAlpha(fAlpha);
  if (mIcon != nullptr)
    mIcon->setColour(mPressed ? mIconPressedColour : mHover ? mIconHoverColour : mIconColour);
}

void EditorButton::layout() {
  if (mBackground != nullptr) mBackground->setCoord(0, 0, mWidth, mHeight);
  // The icon is a square on the shorter side: a button of 120 by 30 gets a 30 by 30 icon at
  // mIconPosition.
  const int iSide = std::min(mWidth, mHeight);
  if (mIcon != nullptr) mIcon->setCoord(mIconPosition.left, mIconPosition.top, iSide, iSide);
}

// ---------------------------------------------------------------------------------------------

EditorScrollBar::EditorScrollBar() : mStyle(EditorStyle::getDefault()) {}

void EditorScrollBar::initialiseOverride() {
  MyGUI::Widget::initialiseOverride();
  setAlpha(mStyle->thumbAlpha);
  eventMouseLostFocus += MyGUI::newDelegate(this, &EditorScrollBar::onHoverOff);
  eventMouseSetFocus += MyGUI::newDelegate(this, &EditorScrollBar::onHoverOn);
  eventMouseButtonPressed += MyGUI::newDelegate(this, &EditorScrollBar::onPress);
  eventMouseDrag += MyGUI::newDelegate(this, &EditorScrollBar::onDrag);
  // Checking at each frame start lets the thumb follow scrolling and resizing that did not come
  // through this bar.
  MyGUI::Gui::getInstance().eventFrameStart += MyGUI::newDelegate(this, &EditorScrollBar::onFrame);
}

void EditorScrollBar::shutdownOverride() {
  // The Gui would otherwise keep calling a destroyed widget. A new delegate on the same object and
  // method compares equal to the one that was added.
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr())
    pGui->eventFrameStart -= MyGUI::newDelegate(this, &EditorScrollBar::onFrame);
  MyGUI::Widget::shutdownOverride();
}

void EditorScrollBar::onHoverOn(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  if (getVisible()) setAlpha(mStyle->thumbHoverAlpha);
}

void EditorScrollBar::onHoverOff(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  if (getVisible()) setAlpha(mStyle->thumbAlpha);
}

void EditorScrollBar::onPress(MyGUI::Widget* /*pSender*/, int /*iX*/, int iY, MyGUI::MouseButton /*button*/) {
  // The distance from the pointer up to the thumb's top, so that the grabbed spot stays under the
  // pointer: top 200 pressed at 215 gives -15, and a drag to 300 asks for top 285.
  if (getVisible()) mPressOffset = getAbsoluteTop() - iY;
}

void EditorScrollBar::onDrag(MyGUI::Widget* /*pSender*/, int /*iX*/, int iY, MyGUI::MouseButton /*button*/) {
  if (!getVisible() || mItemBox == nullptr) return;
  int32_t iContentWidth = 0;
  int32_t iContent = 0;
  GuiHelpersCommon::getItemBoxContentSize(mItemBox, iContentWidth, iContent);
  const int iView = mItemBox->getClientCoord().height;
  const int iMargin = mStyle->thumbEndMargin;
  // The wanted thumb top, measured from the upper end of its track.
  const int iPos = std::max(iY + mPressOffset - iMargin - mItemBox->getAbsoluteTop(), 0);
  const float fFraction =
      std::clamp(float(iPos) / float(std::max(iView - iMargin - getHeight(), 1)), 0.0f, 1.0f);
  // With a view of 400, content of 1000 and a thumb of 156 the travel is 240, so iPos 120 gives
  // the fraction 0.5 and mScroll -300.
  mScroll = int(float(iView - iContent) * fFraction);
  updateThumb();
  mItemBox->setViewOffset(MyGUI::IntPoint(0, -mScroll));
  // updateThumb has just recorded the offset from before this drag. Replacing it keeps onFrame
  // from taking the bar's own move for an outside one.
  mLastViewOffset = -mScroll;
}

void EditorScrollBar::onFrame(float /*fDt*/) {
  if (mItemBox == nullptr) return;
  // The content size is not compared, so adding or removing items moves the thumb only if the
  // offset or box size changes too, or updateThumb is called.
  if (mItemBox->getViewOffset().top != mLastViewOffset || mItemBox->getWidth() != mLastWidth ||
      mItemBox->getHeight() != mLastHeight) {
    mScroll = -mItemBox->getViewOffset().top;
    updateThumb();
  }
}

void EditorScrollBar::updateThumb() {
  if (mItemBox == nullptr) {
    setVisible(false);
    return;
  }
  int32_t iContentWidth = 0;
  int32_t iContent = 0;
  GuiHelpersCommon::getItemBoxContentSize(mItemBox, iContentWidth, iContent);
  const int iView = mItemBox->getClientCoord().height;
  const int iMargin = mStyle->thumbEndMargin;
  if (iView < iContent) {
    setVisible(true);
    // The lower bound is negative in this branch, which keeps the clamp's range valid.
    mScroll = std::clamp(mScroll, iView - iContent, 0);
    // The visible share of the track: view 400 of content 1000 gives 0.4 * 392, or 156. Content of
    // 8000 would give 19 and is raised to the minimum of 40.
    const int iLength =
        std::max(int(float(iView) / float(std::max(iContent, 1)) * float(iView - 2 * iMargin)),
                 mStyle->thumbMinHeight);
    const int iDivisor = iView - iContent != 0 ? iView - iContent : 1;
    // Scroll and divisor are both zero or negative, so the quotient runs from 0 to 1: -300 / -600
    // puts a thumb of 156 half of the free 236 down, at 118.
    const int iTop = mItemBox->getTop() + iMargin +
                     int(float(mScroll) / float(iDivisor) * float(iView - 2 * iMargin - iLength));
    // Left and top are the box's position within its parent, so the bar has to be a child of that
    // same parent.
    setCoord(mItemBox->getLeft() + mItemBox->getWidth(), iTop, mStyle->thumbWidth, iLength);
  } else {
    mScroll = 0;
    setVisible(false);
  }
  // Recorded for a hidden thumb too, or onFrame would run this again on each frame.
  mLastViewOffset = mItemBox->getViewOffset().top;
  mLastWidth = mItemBox->getWidth();
  mLastHeight = mItemBox->getHeight();
}

// Call this after the toolkit has started and before a layout or createWidgetT names one of the
// types, as the EditorToolTip constructor does with TextureBox.
void registerEditorWidgets() {
  registerWidget<EditorButton>();
  registerWidget<EditorScrollBar>();
  registerWidget<TextureBox>();
}
