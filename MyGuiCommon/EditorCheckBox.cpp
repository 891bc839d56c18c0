/*
 * Toggles a boolean when a mouse button is released and mirrors it in child widgets taken from the
 * skin. Initialisation finds those parts, creates the tick inside the background and hooks the
 * widget's own mouse events; after that mChecked drives visibility through showState, mHovered
 * drives colour through updateColours, and setCoord keeps the parts square. Either skin part may
 * be missing, so each use of a part tests its pointer first.
 */
#include "MyGuiCommon/EditorCheckBox.h"

#include <MyGUI.h>

#include <algorithm>

namespace {
MyGUI::Colour multiplied(const MyGUI::Colour& a, const MyGUI::Colour& b) {
  return {a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha};
}
} // namespace

void EditorCheckBox::initialiseOverride() {
  MyGUI::Widget::initialiseOverride();
  MyGUI::VectorWidgetPtr vecBackground = getSkinWidgetsByName("Background");
  if (!vecBackground.empty()) mBackground = vecBackground.front();
  MyGUI::VectorWidgetPtr vecFill = getSkinWidgetsByName("BackgroundFill");
  if (!vecFill.empty()) mFill = vecFill.front();
  // The skin's parts would take the pointer from the box itself.
  if (mBackground != nullptr) mBackground->setNeedMouseFocus(false);
  if (mFill != nullptr) mFill->setNeedMouseFocus(false);
  if (mBackground != nullptr) {
    // The 100 x 100 here is provisional: the setCoord call at the end of this method gives the
    // tick its real size.
    mTick = mBackground->createWidget<MyGUI::ImageBox>("WhiteSkin", MyGUI::IntCoord(0, 0, 100, 100),
                                                       MyGUI::Align::Stretch);
    mTick->setImageTexture("$GAME_DATA/Gui/Editor/ed_icon_check.png");
    mTick->setNeedMouseFocus(false);
    mTick->setNeedKeyFocus(false);
  }
  eventMouseButtonReleased += MyGUI::newDelegate(this, &EditorCheckBox::onRelease);
  eventMouseSetFocus += MyGUI::newDelegate(this, &EditorCheckBox::onHoverOn);
  eventMouseLostFocus += MyGUI::newDelegate(this, &EditorCheckBox::onHoverOff);
  setCoord(getCoord());
}

void EditorCheckBox::onRelease(MyGUI::Widget* /*pSender*/, int /*iX*/, int /*iY*/,
                               MyGUI::MouseButton /*button*/) {
  mChecked = !mChecked;
  // Listeners run with mChecked already flipped, so getChecked gives them the new value.
  eventChanged(this);
  showState();
}

void EditorCheckBox::onHoverOn(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  mHovered = true;
  updateColours();
}

void EditorCheckBox::onHoverOff(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  mHovered = false;
  updateColours();
}

void EditorCheckBox::showState() {
  if (mFill != nullptr) mFill->setVisible(mChecked);
  if (mTick != nullptr) mTick->setVisible(mChecked);
}

void EditorCheckBox::setChecked(bool bChecked) {
  mChecked = bChecked;
  showState();
}

void EditorCheckBox::setColours(const MyGUI::Colour& normal, const MyGUI::Colour& fill,
                                const MyGUI::Colour& hovered) {
  mNormalColour = normal;
  mFillColour = fill;
  mHoveredColour = hovered;
  updateColours();
  if (mFill != nullptr) mFill->setColour(mFillColour);
}

// The public colour fields take effect only here, so code that writes one directly, such as mTint,
// must call this afterwards.
void EditorCheckBox::updateColours() {
  if (mBackground == nullptr) return;
  const MyGUI::Colour& state = mHovered ? mHoveredColour : mNormalColour;
  mBackground->setColour(multiplied(state, mTint));
  if (mFill != nullptr) mFill->setColour(multiplied(state, mFillColour));
}

void EditorCheckBox::setCoord(const MyGUI::IntCoord& coord) {
  MyGUI::Widget::setCoord(coord);
  mSize = std::min(coord.width, coord.height);
  // The background goes first: the tick is its child with Stretch alignment, so resizing the
  // parent later would change the tick again.
  if (mBackground != nullptr) mBackground->setCoord(0, 0, mSize, mSize);
  if (mTick != nullptr) mTick->setCoord(0, 0, mSize, mSize);
  // The fill is a sibling in the skin: it keeps to the square too, a little inside its edge.
  const int iInset = std::min(3, mSize / 4);
  // A square of 32 gets an inset of 3 and a fill of 26; one of 8 gets 2 and 4.
  if (mFill != nullptr) mFill->setCoord(iInset, iInset, mSize - 2 * iInset, mSize - 2 * iInset);
}

void registerEditorCheckBox() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // The test lets this function be called more than once without registering the type twice.
  if (!factories.isFactoryExist(sWidgets, EditorCheckBox::getClassTypeName()))
    factories.registerFactory<EditorCheckBox>(sWidgets);
}
