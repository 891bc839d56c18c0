#pragma once
// A scrolling box of rich text: a small tag language turned into paragraphs of words, links and
// pictures. Each paragraph ("<p ...>" ... "</p>", attributes align= and float= of "left", "center"
// or "right") is a wrap panel in the skin's stack panel, which sits in the skin's scroll view panel;
// each word is a text box of its own (blanks are the paragraph's gaps, never drawn). Styles
// "<b>", "<i>", "<s>", "<u>", "<h1>"-"<h3>", "<color value='#rrggbb'>", links "<url value='...'>"
// (one text box, underlined on hover, eventUrlClick on a click), pictures "<img width= height=>"
// (a texture file when the name has a ".", else an image set), "<br/>" (a blank line between
// paragraphs) and "<t/>" (a tab gap). Style switches are flags, not counters, and stay set across
// appendText calls; text outside a paragraph is not shown. Registered as "HyperTextBox"; the tile
// editor's help uses the skin "PlotsmithHyperTextBox". Main thread only.
#include <MyGUI_Colour.h>
#include <MyGUI_EventPair.h>
#include <MyGUI_Widget.h>

#include <string>

namespace MyGUI {

class ScrollViewPanel;
class StackPanel;
class WrapPanel;

class HyperTextBox : public Widget {
  MYGUI_RTTI_DERIVED(HyperTextBox)

public:
  // (box, link target) when a link or a linked picture is clicked.
  delegates::CMultiDelegate2<HyperTextBox*, const std::string&> eventUrlClick;

  // Parses the text and appends its paragraphs to the document.
  void appendText(const std::string& sText);
  // The whole document anew: the old paragraphs go, the text is appended, the open paragraph is
  // closed, the stack takes the line gap and the scroll view lays it out.
  void setDocument(const std::string& sText);

  StackPanel* getStackPanel() const { return mStackPanel; }
  ScrollViewPanel* getScrollViewPanel() const { return mScrollViewPanel; }
  const IntSize& getSpacer() const { return mSpacer; }
  unsigned int getDefaultFontHeight() const { return mDefaultFontHeight; }

  // Fonts, settable before a document is shown (the properties of the same names set them too).
  void setDefaultFont(const std::string& sFont);
  std::string mHeader1Font = "Default", mHeader2Font = "Default", mHeader3Font = "Default";
  std::string mBoldFont = "Default", mItalicFont = "Default", mBoldItalicFont = "Default";

protected:
  void initialiseOverride() override;
  void setPropertyOverride(const std::string& sKey, const std::string& sValue) override;

private:
  void processTag(const std::string& sTag);
  void addContent(const std::string& sRun);
  WrapPanel* newParagraph(Align align);
  void onLinkClick(Widget* pSender);
  void onLinkSetFocus(Widget* pSender, Widget* pOld);
  void onLinkLostFocus(Widget* pSender, Widget* pNew);

  bool mBold = false, mItalic = false, mStrike = false, mUnderline = false;
  bool mImageMode = false;
  bool mHeader1 = false, mHeader2 = false, mHeader3 = false;
  bool mHasColour = false;
  bool mHasUrl = false;
  bool mFontShadow = false;
  Colour mColour;
  int mImageWidth = 0, mImageHeight = 0;
  IntSize mSpacer;
  std::string mTextSkin = "TextBox";
  std::string mParagraphSkin = "Default";
  std::string mImageSkin = "ImageBox";
  std::string mLineSkin = "WhiteSkin";
  std::string mUrl;
  std::string mLinkPointer = "link";
  std::string mDefaultFont = "Default";
  StackPanel* mStackPanel = nullptr;
  ScrollViewPanel* mScrollViewPanel = nullptr;
  WrapPanel* mParagraph = nullptr;
  unsigned int mDefaultFontHeight = 0;
};

} // namespace MyGUI

// The widget type, made known to the toolkit's factory once (the GUI additions call it).
void registerHyperTextBox();
