/*
 * Builds a tree of widgets from tagged text. appendText cuts the string into tags and the runs
 * between them; processTag turns a tag into a flag, a stored value or a new paragraph, and
 * addContent reads that state to make the widgets of a run inside mParagraph. The panels come from
 * the skin in initialiseOverride, which has to run first: with no stack panel newParagraph gives
 * null and nothing is shown. setDocument wraps this in a clear before and a layout after. Links
 * carry their target as a user string, which the click handler hands to eventUrlClick.
 */
#include "MyGuiCommon/HyperTextBox.h"

#include "MyGuiCommon/LayoutPanels.h"

#include <MyGUI_FactoryManager.h>
#include <MyGUI_FontManager.h>
#include <MyGUI_Gui.h>
#include <MyGUI_IFont.h>
#include <MyGUI_ImageBox.h>
#include <MyGUI_ResourceImageSet.h>
#include <MyGUI_ResourceManager.h>
#include <MyGUI_TextBox.h>
#include <MyGUI_WidgetManager.h>

#include <sstream>
#include <vector>

namespace MyGUI {

namespace {

// Gives 0 for a font the manager does not find, so a blank line measured with it has no height.
unsigned int fontHeight(const std::string& sFont) {
  IFont* pFont = FontManager::getInstance().getByName(sFont);
  return pFont != nullptr ? unsigned(pFont->getDefaultHeight()) : 0u;
}

// Line breaks count as blanks here, so a run spread over several source lines still splits into
// plain words.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only blanks or tabs may follow what was read.
bool restIsBlank(std::istringstream& stream) {
  // get does not skip blanks as >> does, so each leftover character is looked at; a stream already
  // at its end passes.
  char c = 0;
  while (stream.get(c))
    if (c != ' ' && c != '\t') return false;
  return true;
}

// "12" and "12 " give 12, while "12px", an empty text or a number too large for an int gives 0,
// which addContent takes as no size given.
int parseInt(const std::string& sValue) {
  std::istringstream stream(sValue);
  int iValue = 0;
  if (!(stream >> iValue) || !restIsBlank(stream)) return 0;
  return iValue;
}

// Several blanks in a row make no empty token. Quotes mean nothing here, so an attribute value
// must not contain a blank.
std::vector<std::string> tokens(const std::string& sText) {
  std::vector<std::string> vecTokens;
  std::string sToken;
  for (char c : sText) {
    if (isBlank(c)) {
      if (!sToken.empty()) vecTokens.push_back(sToken);
      sToken.clear();
    } else {
      sToken += c;
    }
  }
  if (!sToken.empty()) vecTokens.push_back(sToken);
  return vecTokens;
}

// name="value" (one quoting character on each side); false when the token is some other attribute
// or too short to hold a value.
bool attributeValue(const std::string& sToken, const std::string& sName, std::string& sValue) {
  // With align="left" the prefix is 6 characters and the token 12, so the value is the 4
  // characters from index 7: left. The quoting characters are dropped unseen, whatever they are,
  // and sValue stays untouched on false.
  const std::string sPrefix = sName + "=";
  if (sToken.compare(0, sPrefix.size(), sPrefix) != 0) return false;
  if (sToken.size() < sPrefix.size() + 2) return false;
  sValue = sToken.substr(sPrefix.size() + 1, sToken.size() - sPrefix.size() - 2);
  return true;
}

// The attribute text of a tag: after the matched name, before the final ">".
std::string attributeText(const std::string& sTag, size_t uNameLength) {
  // The size check keeps the subtraction below from wrapping around. "<p>" with a name length of 2
  // gives an empty text, "<p align='left'>" gives " align='left'".
  if (sTag.size() < uNameLength + 1) return {};
  return sTag.substr(uNameLength, sTag.size() - uNameLength - 1);
}

// Any other word falls back to left. The vertical part is Top in each case, so an align attribute
// also replaces the Bottom that newParagraph sets.
Align alignOf(const std::string& sValue) {
  if (sValue == "center") return Align::HCenter | Align::Top;
  if (sValue == "right") return Align::Right | Align::Top;
  return Align::Left | Align::Top;
}

// rfind from position 0 can match at the very start only, so the rest of the text is not searched.
bool startsWith(const std::string& sText, const char* szPrefix) { return sText.rfind(szPrefix, 0) == 0; }

} // namespace

void HyperTextBox::initialiseOverride() {
  Base::initialiseOverride();
  assignWidget(mScrollViewPanel, "ScrollViewPanel");
  assignWidget(mStackPanel, "StackPanel");
  // A skin that gives the scroll view alone gets its stack made inside it, as its content.
  if (mStackPanel == nullptr && mScrollViewPanel != nullptr)
    mStackPanel =
        mScrollViewPanel->createWidget<StackPanel>("Default", IntCoord(), Align::Default, "StackPanel");
  // The skin's user strings replace the member defaults one by one; a string the skin lacks leaves
  // its default in place.
  if (isUserString("TextSkin")) mTextSkin = getUserString("TextSkin");
  if (isUserString("ImageSkin")) mImageSkin = getUserString("ImageSkin");
  if (isUserString("ParagraphSkin")) mParagraphSkin = getUserString("ParagraphSkin");
  if (isUserString("LineSkin")) mLineSkin = getUserString("LineSkin");
  if (isUserString("LinkPointer")) mLinkPointer = getUserString("LinkPointer");
  // Measured here so that a box whose DefaultFont is never set still has a height for its blank
  // lines.
  mDefaultFontHeight = fontHeight(mDefaultFont);
}

// Name and height change together, because "<br/>" uses the stored height and does not look the
// font up again.
void HyperTextBox::setDefaultFont(const std::string& sFont) {
  mDefaultFont = sFont;
  mDefaultFontHeight = fontHeight(sFont);
}

// Keys handled here end in eventChangeProperty; any other key goes to Base, and the early return
// keeps this method from raising the event for it.
void HyperTextBox::setPropertyOverride(const std::string& sKey, const std::string& sValue) {
  if (sKey == "Spacer") {
    std::istringstream stream(sValue);
    int iX = 0, iY = 0;
    // "4 6" makes a gap of 4 between words and 6 between lines. Both numbers are needed: "4" or "4
    // 6 x" gives no gap at all.
    mSpacer = (stream >> iX >> iY) && restIsBlank(stream) ? IntSize(iX, iY) : IntSize();
  } else if (sKey == "DefaultFont") {
    setDefaultFont(sValue);
  } else if (sKey == "BoldFont") {
    mBoldFont = sValue;
  } else if (sKey == "ItalicFont") {
    mItalicFont = sValue;
  } else if (sKey == "BoldItalicFont") {
    mBoldItalicFont = sValue;
  } else if (sKey == "Header1Font") {
    mHeader1Font = sValue;
  } else if (sKey == "Header2Font") {
    mHeader2Font = sValue;
  } else if (sKey == "Header3Font") {
    mHeader3Font = sValue;
  } else if (sKey == "FontShadow") {
    mFontShadow = sValue == "True" || sValue == "true" || sValue == "1";
  } else {
    Base::setPropertyOverride(sKey, sValue);
    return;
  }
  eventChangeProperty(this, sKey, sValue);
}

void HyperTextBox::setDocument(const std::string& sText) {
  // Destroying a child shortens the list, so the first one is taken until none is left.
  if (mStackPanel != nullptr)
    while (mStackPanel->getChildCount() != 0)
      Gui::getInstance().destroyWidget(mStackPanel->getChildAt(0));
  appendText(sText);
  // Without this, a document that lacks its last "</p>" would let a later appendText go on writing
  // into that paragraph.
  mParagraph = nullptr;
  // The stack takes the spacer's height here and not in setPropertyOverride, so a changed Spacer
  // reaches the stack with the next setDocument.
  if (mStackPanel != nullptr) mStackPanel->setSpacing(mSpacer.height);
  if (mScrollViewPanel != nullptr) mScrollViewPanel->updateContent();
}

// A run is added when the next "<" ends it. In "<p>Hi <b>all</b></p>" the tag "<b>" at index 6
// sends out "Hi " from index 3, "</b>" sends out "all", and "</p>" follows at once, so there is no
// run between them.
void HyperTextBox::appendText(const std::string& sText) {
  size_t uRunStart = std::string::npos; // where the text after the last tag begins
  size_t u = 0;
  while ((u = sText.find('<', u)) != std::string::npos) {
    // The run goes out before its closing tag is processed, so it gets the styles that were in
    // force while it was read.
    if (uRunStart != std::string::npos && mParagraph != nullptr && u > uRunStart)
      addContent(sText.substr(uRunStart, u - uRunStart));
    const size_t uEnd = sText.find('>', u);
    // A "<" without its ">": nothing after it is a tag, and nothing after it is shown.
    if (uEnd == std::string::npos) return;
    processTag(sText.substr(u, uEnd - u + 1));
    u = uRunStart = uEnd + 1;
  }
}

// The align argument places the paragraph in the stack; the content align set below places the
// words in it, with words of different heights standing on a common bottom edge.
WrapPanel* HyperTextBox::newParagraph(Align align) {
  if (mStackPanel == nullptr) return nullptr;
  auto* pParagraph = mStackPanel->createWidget<WrapPanel>(mParagraphSkin, IntCoord(0, 0, 0, 0), align);
  pParagraph->setContentAlign(Align::Left | Align::Bottom);
  pParagraph->setSpacing(mSpacer.width, mSpacer.height);
  return pParagraph;
}

// Tags without attributes must match to the letter, while those with attributes match by their
// beginning. A tag that fits no branch is ignored.
void HyperTextBox::processTag(const std::string& sTag) {
  if (sTag == "<h1>")
    mHeader1 = true;
  else if (sTag == "</h1>")
    mHeader1 = false;
  else if (sTag == "<h2>")
    mHeader2 = true;
  else if (sTag == "</h2>")
    mHeader2 = false;
  else if (sTag == "<h3>")
    mHeader3 = true;
  else if (sTag == "</h3>")
    mHeader3 = false;
  else if (sTag == "<b>")
    mBold = true;
  else if (sTag == "</b>")
    mBold = false;
  else if (sTag == "<i>")
    mItalic = true;
  else if (sTag == "</i>")
    mItalic = false;
  else if (sTag == "<s>")
    mStrike = true;
  else if (sTag == "</s>")
    mStrike = false;
  else if (sTag == "<u>")
    mUnderline = true;
  else if (sTag == "</u>")
    mUnderline = false;
  else if (startsWith(sTag, "<color")) {
    mHasColour = true;
    // Black stands when the tag has no value attribute, so the colour of an earlier tag does not
    // come back.
    mColour = Colour::Black;
    std::string sValue;
    for (const std::string& sToken : tokens(attributeText(sTag, 6)))
      if (attributeValue(sToken, "value", sValue)) mColour = Colour::parse(sValue);
  } else if (sTag == "</color>") {
    mHasColour = false;
  } else if (startsWith(sTag, "<url")) {
    mHasUrl = true;
    // Cleared first, so a link without a value gets an empty target and not that of the link
    // before it.
    mUrl.clear();
    std::string sValue;
    for (const std::string& sToken : tokens(attributeText(sTag, 4)))
      if (attributeValue(sToken, "value", sValue)) mUrl = sValue;
  } else if (sTag == "</url>") {
    mHasUrl = false;
  } else if (startsWith(sTag, "<p")) {
    // A "<p" inside an open paragraph starts a sibling in the stack; the earlier one stays as it
    // is and takes no more content.
    mParagraph = newParagraph(Align::Bottom);
    if (mParagraph == nullptr) return;
    std::string sValue;
    for (const std::string& sToken : tokens(attributeText(sTag, 2))) {
      if (attributeValue(sToken, "align", sValue)) {
        mParagraph->setContentAlign(alignOf(sValue));
      } else if (attributeValue(sToken, "float", sValue)) {
        mParagraph->setFloat(true);
        mParagraph->setFloatAlign(alignOf(sValue));
      }
    }
  } else if (sTag == "</p>") {
    mParagraph = nullptr;
  } else if (startsWith(sTag, "<img")) {
    // Reset for each picture, so one without a size does not inherit the last one's.
    mImageWidth = mImageHeight = 0;
    mImageMode = true;
    std::string sValue;
    for (const std::string& sToken : tokens(attributeText(sTag, 4))) {
      if (attributeValue(sToken, "width", sValue))
        mImageWidth = parseInt(sValue);
      else if (attributeValue(sToken, "height", sValue))
        mImageHeight = parseInt(sValue);
    }
  } else if (sTag == "</img>") {
    mImageMode = false;
  } else if (sTag == "<br/>") {
    // Inside a paragraph the tag does nothing. Outside, the blank paragraph is not kept in
    // mParagraph, so text after it is still outside; its child of zero width and one default font
    // height gives it its height.
    if (mParagraph != nullptr) return;
    WrapPanel* pBlank = newParagraph(Align::Left | Align::Top);
    if (pBlank != nullptr)
      pBlank->createWidget<Widget>("Default", IntCoord(0, 0, 0, int(mDefaultFontHeight)), Align::Default);
  } else if (sTag == "<t/>") {
    // The gap is an empty widget four word gaps wide: 20 for a spacer width of 5.
    if (mParagraph != nullptr)
      mParagraph->createWidget<Widget>("Default", IntCoord(0, 0, 4 * mSpacer.width, 0), Align::Default);
  }
}

void HyperTextBox::addContent(const std::string& sRun) {
  if (mParagraph == nullptr) return;
  if (mImageMode) {
    int iWidth = mImageWidth, iHeight = mImageHeight;
    ResourceImageSet* pSet = nullptr;
    // castType with false gives null for a resource of another type, where it would otherwise
    // throw.
    if (IResource* pResource = ResourceManager::getInstance().getByName(sRun))
      pSet = pResource->castType<ResourceImageSet>(false);
    // One missing side is enough to take both from the set, so width="32" alone is overridden by
    // the set's size.
    if ((iWidth == 0 || iHeight == 0) && pSet != nullptr) {
      const IntSize size = pSet->getIndexInfo(0, 0).size;
      iWidth = size.width;
      iHeight = size.height;
    }
    auto* pImage =
        mParagraph->createWidget<ImageBox>(mImageSkin, IntCoord(0, 0, iWidth, iHeight), Align::Default);
    if (sRun.find('.') != std::string::npos)
      pImage->setImageTexture(sRun);
    else
      pImage->setItemResource(sRun);
    // A linked picture shares the click handler with text links but has no underline and no focus
    // handlers.
    if (mHasUrl) {
      pImage->setPointer(mLinkPointer);
      pImage->eventMouseButtonClick += newDelegate(this, &HyperTextBox::onLinkClick);
      pImage->setUserString("URL", mUrl);
    }
    return;
  }
  // The whole run becomes one box, so a link does not wrap between its words. Bold and italic
  // choose its font; heading, colour, strike and underline flags are not applied.
  if (mHasUrl) {
    auto* pLink = mParagraph->createWidget<TextBox>(mTextSkin, IntCoord(0, 0, 16, 16), Align::Default);
    pLink->setCaption(sRun);
    pLink->setPointer(mLinkPointer);
    if (mBold && mItalic)
      pLink->setFontName(mBoldItalicFont);
    else if (mBold)
      pLink->setFontName(mBoldFont);
    else if (mItalic)
      pLink->setFontName(mItalicFont);
    Widget* pUnderline =
        pLink->createWidget<Widget>(mLineSkin, IntCoord(0, 15, 16, 1), Align::HStretch | Align::Bottom);
    pUnderline->setColour(Colour::Black);
    // If the line took the mouse, the link would lose focus as the pointer reached it, and the
    // line would hide again.
    pUnderline->setNeedMouseFocus(false);
    pUnderline->setVisible(false);
    pLink->eventMouseSetFocus += newDelegate(this, &HyperTextBox::onLinkSetFocus);
    pLink->eventMouseLostFocus += newDelegate(this, &HyperTextBox::onLinkLostFocus);
    pLink->eventMouseButtonClick += newDelegate(this, &HyperTextBox::onLinkClick);
    pLink->setUserString("URL", mUrl);
    return;
  }
  // Bold and italic win over headings, so a bold word inside "<h1>" uses the bold font and not the
  // heading font.
  const std::string& sFont = mBold && mItalic ? mBoldItalicFont
                             : mBold          ? mBoldFont
                             : mItalic        ? mItalicFont
                             : mHeader1       ? mHeader1Font
                             : mHeader2       ? mHeader2Font
                             : mHeader3       ? mHeader3Font
                                              : mDefaultFont;
  const Colour lineColour = mHasColour ? mColour : Colour::Black;
  for (const std::string& sWord : tokens(sRun)) {
    // 16 by 16 is a starting size. The lines below are placed against it, row 15 being its last,
    // and their stretch and edge alignment carry them along when the box is resized.
    auto* pWord = mParagraph->createWidget<TextBox>(mTextSkin, IntCoord(0, 0, 16, 16), Align::Default);
    pWord->setCaption(sWord);
    pWord->setFontName(sFont);
    pWord->setTextShadow(mFontShadow);
    if (mHasColour) pWord->setTextColour(mColour);
    if (mStrike) {
      Widget* pLine =
          pWord->createWidget<Widget>(mLineSkin, IntCoord(0, 0, 16, 1), Align::HStretch | Align::VCenter);
      pLine->setColour(lineColour);
      pLine->setNeedMouseFocus(false);
    }
    if (mUnderline) {
      Widget* pLine =
          pWord->createWidget<Widget>(mLineSkin, IntCoord(0, 15, 16, 1), Align::HStretch | Align::Bottom);
      pLine->setColour(lineColour);
      pLine->setNeedMouseFocus(false);
    }
  }
}

void HyperTextBox::onLinkClick(Widget* pSender) { eventUrlClick(this, pSender->getUserString("URL")); }

void HyperTextBox::onLinkSetFocus(Widget* pSender, Widget* /*pOld*/) {
  // The underline is the link's first child, made in addContent; a widget added to the link before
  // it would be shown and hidden in its place.
  if (pSender->getChildCount() != 0) pSender->getChildAt(0)->setVisible(true);
}

void HyperTextBox::onLinkLostFocus(Widget* pSender, Widget* /*pNew*/) {
  if (pSender->getChildCount() != 0) pSender->getChildAt(0)->setVisible(false);
}

} // namespace MyGUI

void registerHyperTextBox() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // The check lets the function be called again without registering the type twice.
  if (!factories.isFactoryExist(sWidgets, MyGUI::HyperTextBox::getClassTypeName()))
    factories.registerFactory<MyGUI::HyperTextBox>(sWidgets);
}
