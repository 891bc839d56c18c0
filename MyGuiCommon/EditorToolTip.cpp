/*
 * Sizes and places tool tips from the measured size of their text. For the shared tip, get builds
 * the object on demand, and show sets the caption first because the box is sized from it. The
 * layout tip loads its widgets once, in its constructor, and update then refits text, panel and
 * background to the new caption. Both kinds start hidden and let the mouse through, and both check
 * that the toolkit still exists before destroying their widgets.
 */
#include "MyGuiCommon/EditorToolTip.h"

#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "core/memory/MemoryManager.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

namespace {
// Filled by get and cleared by destroy.
EditorToolTip* s_pToolTip = nullptr;
// Space around the text, both ways.
constexpr int kInnerMargin = 12;
} // namespace

EditorToolTip* EditorToolTip::get() {
  if (s_pToolTip == nullptr) s_pToolTip = create();
  return s_pToolTip;
}

// Hands back a new tip without storing it in s_pToolTip, so destroy does not reach a tip made by
// calling this directly.
EditorToolTip* EditorToolTip::create() {
  return MemoryManager::allocateSingle<EditorToolTip>("MyGuiCommon/EditorToolTip", __LINE__);
}

void EditorToolTip::destroy() {
  if (s_pToolTip == nullptr) return;
  delete s_pToolTip;
  // Without this reset the next get would return the deleted tip instead of building a new one.
  s_pToolTip = nullptr;
}

EditorToolTip::EditorToolTip() : mStyle(EditorStyle::getDefault()) {
  MyGUI::Gui& gui = MyGUI::Gui::getInstance();
  // The 100 by 100 size is provisional, and show does not touch this box: whoever previews a
  // texture sizes and shows it.
  mTextureBox =
      gui.createWidgetT(TextureBox::getClassTypeName(), "TextureBox", MyGUI::IntCoord(0, 0, 100, 100),
                        MyGUI::Align::Left | MyGUI::Align::Top, "ToolTip", "TextureToolTip")
          ->castType<TextureBox>();
  mTextureBox->setVisible(false);
  mTextBox = gui.createWidget<MyGUI::TextBox>("WhiteButton", MyGUI::IntCoord(0, 0, 100, 100),
                                              MyGUI::Align::Left | MyGUI::Align::Top, "ToolTip");
  mTextBox->setTextAlign(MyGUI::Align::Left | MyGUI::Align::VCenter);
  mTextBox->setFontName(mStyle->labelFont);
  mTextBox->setTextColour(mStyle->menuTextColour);
  mTextBox->setColour(mStyle->menuBackgroundColour);
  // A tip that took the mouse focus would steal the hover from the widget it describes.
  mTextBox->setNeedMouseFocus(false);
  mTextBox->setVisible(false);
}

EditorToolTip::~EditorToolTip() {
  // The manager pointer is null once the toolkit has shut down, and the widgets went with it.
  if (MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr()) {
    pWidgets->destroyWidget(mTextureBox);
    pWidgets->destroyWidget(mTextBox);
  }
}

void EditorToolTip::show(int iX, int iY, const std::string& sText) {
  mTextBox->setCaption(sText);
  const MyGUI::IntSize text = mTextBox->getTextSize();
  // The margin is the total per axis, not per side: a text of 80 by 16 gives a box of 92 by 28.
  const int iWidth = text.width + kInnerMargin;
  const int iHeight = text.height + kInnerMargin;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // In a view 1920 wide, a box 200 wide asked for at 1900 moves left to 1720.
  const int iLeft = iX > 0 ? std::min(iX, view.width - iWidth) : 0;
  // The box's bottom edge sits on iY. Near the top there is no room above: iY 20 with height 28
  // would give -8, so the box starts at 0.
  const int iTop = iY - iHeight > 0 ? std::min(iY - iHeight, view.height - iHeight) : 0;
  mTextBox->setCoord(iLeft, iTop, iWidth, iHeight);
  mTextBox->setVisible(true);
}

// ---------------------------------------------------------------------------------------------

LayoutToolTip::LayoutToolTip(MyGUI::Widget* pParent, const MyGUI::IntSize& size) {
  if (pParent != nullptr) {
    mRoot = pParent->createWidget<MyGUI::Widget>("PanelEmpty", MyGUI::IntCoord(MyGUI::IntPoint(0, 0), size),
                                                 MyGUI::Align::Default, "Info");
  } else {
    MyGUI::IntCoord screen(0, 0, size.width, size.height);
    // Without a parent the given size counts only when there is no GUI system manager; otherwise
    // the root covers the GUI area.
    if (g_rigworkGuiSystemManager != nullptr)
      screen = MyGUI::IntCoord(
          g_rigworkGuiSystemManager->getGuiOffsetX(), g_rigworkGuiSystemManager->getGuiOffsetY(),
          g_rigworkGuiSystemManager->getGuiWidth(), g_rigworkGuiSystemManager->getGuiHeight());
    mRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>("PanelEmpty", screen, MyGUI::Align::Default,
                                                                  "ToolTipWidget", "Info");
  }
  mRoot->setNeedMouseFocus(false);
  MyGUI::LayoutManager::getInstance().loadLayout("$GAME_DATA/Gui/Layouts/Common/ToolTip.layout", "", mRoot);
  if (MyGUI::Widget* pBackground = mRoot->findWidget("Background")) mRoot->setSize(pBackground->getSize());
  // The non-throwing cast leaves mText null when "Text" is no text box, and update then changes
  // nothing but the visibility.
  if (MyGUI::Widget* pText = mRoot->findWidget("Text")) mText = pText->castType<MyGUI::TextBox>(false);
  mRoot->setVisible(false);
}

LayoutToolTip::~LayoutToolTip() {
  if (mRoot != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(mRoot);
}

void LayoutToolTip::update(bool bVisible, const std::string& sText, const MyGUI::IntPoint& position) {
  mRoot->setVisible(bVisible);
  if (!bVisible || mText == nullptr) return;
  mText->setCaptionWithReplacing(sText);
  const MyGUI::IntSize size = mText->getTextSize();
  // The text fills the panel, which fits it: the layout's place for it (from the middle of a panel
  // of the layout's size) would leave it outside the fitted panel, drawn nowhere.
  mText->setCoord(MyGUI::IntCoord(MyGUI::IntPoint(0, 0), size));
  mRoot->setSize(size);
  if (MyGUI::Widget* pBackground = mRoot->findWidget("Background")) pBackground->setSize(size);
  // The point is in the coordinates of the root's parent, if it has one: (100, 100) puts the tip
  // at (120, 124). Nothing here clamps it to the view.
  mRoot->setPosition(position.left + 20, position.top + 24);
}
