/*
 * Lays out one line of tagged text from left to right and sizes the widget to fit it. setLineText
 * clears the old children and the pen, addText splits the text, processTag opens and closes
 * background boxes, and addElement places a text or picture at mPenX and moves it on. Open boxes
 * lie on the mBackgrounds stack, whose top supplies shadow, spacing and colour. The line height is
 * read before any element is made, since placing depends on it.
 */
#include "MyGuiCommon/HyperTextLine.h"

#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <sstream>

namespace MyGUI {

namespace {

// True at once for a stream with nothing left; a line break counts as something other than a blank
// here.
bool restIsBlank(std::istringstream& stream) {
  char c = 0;
  while (stream.get(c))
    if (c != ' ' && c != '\t') return false;
  return true;
}

// An integer, 0 when the text is not one (or anything but blanks follows it).
int parseInteger(const std::string& sValue) {
  std::istringstream stream(sValue);
  int iValue = 0;
  if (!(stream >> iValue) || !restIsBlank(stream)) return 0;
  return iValue;
}

// The toolkit's stream form of a colour ("r g b [a]"); the default colour when it does not read.
Colour parseStreamColour(const std::string& sValue) {
  // A colour followed by other text is dropped whole, not kept as far as it was read.
  std::istringstream stream(sValue);
  Colour colour;
  if (!(stream >> colour) || !restIsBlank(stream)) return Colour();
  return colour;
}

// Any other spelling, "TRUE" or "yes" for example, reads as false.
bool parseFlag(const std::string& sValue) { return sValue == "True" || sValue == "true" || sValue == "1"; }

bool startsWith(const std::string& s, const char* szPrefix) { return s.rfind(szPrefix, 0) == 0; }

std::vector<std::string> splitTokens(const std::string& sText) {
  std::vector<std::string> vecTokens;
  std::string sToken;
  for (const char c : sText) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!sToken.empty()) vecTokens.push_back(std::move(sToken));
      // A moved-from string has an unspecified content, so it must be cleared before the next
      // token is gathered.
      sToken.clear();
    } else {
      sToken += c;
    }
  }
  if (!sToken.empty()) vecTokens.push_back(std::move(sToken));
  return vecTokens;
}

// The value of name="value" (any quote: the characters right after "=" and at the end are
// dropped) when the token is that attribute and long enough.
bool attributeValue(const std::string& sToken, const std::string& sName, std::string& sValue) {
  // The shortest token that passes is the name, "=" and two quotes, with an empty value. For
  // bg="Box" the name has 2 characters and the token 8, so 3 characters are taken from index 4:
  // Box.
  if (!startsWith(sToken, (sName + "=").c_str()) || sToken.size() < sName.size() + 3) return false;
  sValue = sToken.substr(sName.size() + 2, sToken.size() - sName.size() - 3);
  return true;
}

} // namespace

// Units are pixels at a height of 720 and grow with the GUI height, cut down to whole pixels: 5
// units at 1080 are 7.5, so 7. The view height steps in when the manager gives none, and with
// neither the spacing is 0.
int HyperTextLine::scaledSpacing(int iUnits) const {
  int iHeight = 0;
  if (g_rigworkGuiSystemManager != nullptr) iHeight = g_rigworkGuiSystemManager->getGuiHeight();
  if (iHeight <= 0 && RenderManager::getInstancePtr() != nullptr)
    iHeight = RenderManager::getInstance().getViewSize().height;
  return int(float(iHeight) * (1.0f / 720.0f) * float(iUnits));
}

// These values are read while elements are made, so a change shows in elements built afterwards
// and does not restyle the ones already there.
void HyperTextLine::setPropertyOverride(const std::string& sKey, const std::string& sValue) {
  if (sKey == "FontName") {
    mFontName = sValue;
  } else if (sKey == "TextColour") {
    mTextColour = parseStreamColour(sValue);
  } else if (sKey == "TextShadow") {
    mTextShadow = parseFlag(sValue);
  } else if (sKey == "TextShadowColour") {
    mTextShadowColour = parseStreamColour(sValue);
  } else if (sKey == "FontHeight") {
    mFontHeight = parseInteger(sValue);
  } else {
    Base::setPropertyOverride(sKey, sValue);
    return;
  }
  eventChangeProperty(this, sKey, sValue);
}

void HyperTextLine::setLineText(const std::string& sText) {
  // The same text again keeps the widgets and just restores the size, which makes repeated calls
  // cheap.
  if (sText != mShownText) {
    while (getChildCount() != 0)
      Gui::getInstance().destroyWidget(getChildAt(0));
    // The stack points at widgets destroyed just above, so it must be emptied before anything is
    // added.
    mBackgrounds = {};
    mPenX = 0;
    mLineHeight = getHeight();
    addText(sText);
    mShownText = sText;
  }
  // The pen has stopped after the last element and its spacing, so its position is the width of
  // the line; an empty text gives width 0.
  setSize(mPenX, mLineHeight);
}

void HyperTextLine::addText(const std::string& sText) {
  if (sText.empty()) return;
  // Text that does not begin with "<" becomes a single element, and a tag further on in it is not
  // parsed.
  if (sText[0] != '<') {
    addElement(sText);
    return;
  }
  bool bTagEnded = false;
  size_t uRunStart = 0, uAt = 0;
  while ((uAt = sText.find('<', uAt)) != std::string::npos) {
    // Added before the tag is processed, so the run still gets the style of the box it stands in.
    if (bTagEnded) addElement(sText.substr(uRunStart, uAt - uRunStart));
    const size_t uEnd = sText.find('>', uAt);
    // A "<" that never closes ends what is shown.
    if (uEnd == std::string::npos) break;
    processTag(sText.substr(uAt, uEnd - uAt + 1));
    bTagEnded = true;
    uRunStart = uAt = uEnd + 1;
  }
  // The innermost box still open gets its real width here; until closeBackground runs it has the
  // provisional 1000.
  if (!mBackgrounds.empty()) closeBackground();
}

void HyperTextLine::processTag(const std::string& sTag) {
  const bool bImage = startsWith(sTag, "<img");
  if (bImage || startsWith(sTag, "<p")) {
    // A "<p" resets these too, so its text is not taken for a picture name.
    mImageWidth = mImageHeight = 0;
    mImageMode = bImage;
    std::string sSkin;
    // Starts from the line's own settings, not those of an enclosing box; the attributes then
    // override them one by one.
    BackgroundState state{nullptr, mTextShadow, mSpacing, mTextColour};
    const size_t uName = bImage ? 4 : 2;
    const std::string sAttributes = sTag.substr(uName, sTag.size() - uName - 1);
    for (const std::string& sToken : splitTokens(sAttributes)) {
      std::string sValue;
      if (attributeValue(sToken, "width", sValue))
        mImageWidth = parseInteger(sValue);
      else if (attributeValue(sToken, "height", sValue))
        mImageHeight = parseInteger(sValue);
      else if (attributeValue(sToken, "bg", sValue))
        sSkin = sValue;
      else if (attributeValue(sToken, "textShadow", sValue))
        state.shadow = parseFlag(sValue);
      else if (attributeValue(sToken, "spacing", sValue))
        state.spacing = parseInteger(sValue);
      else if (attributeValue(sToken, "color", sValue))
        state.colour = Colour::parse(sValue);
    }
    // Without a bg no state is pushed, so textShadow, spacing and color take effect only along
    // with a bg. Width and height are already stored for the picture.
    if (sSkin.empty()) return;
    state.widget =
        createWidget<Widget>(sSkin, IntCoord(mPenX, 0, 1000, mImageHeight), Align::Left | Align::Top);
    state.widget->setNeedMouseFocus(false);
    mBackgrounds.push(state);
    // Padding inside the left edge; closeBackground adds the same amount on the right. Both use
    // the line's own spacing, not the one given in the tag.
    mPenX += scaledSpacing(mSpacing);
    return;
  }
  if (sTag == "</img>" || sTag == "</p>") {
    if (!mBackgrounds.empty()) closeBackground();
    if (sTag == "</img>") mImageMode = false;
  }
}

// The stack must not be empty, which both callers check. A box at 10 with the pen at 90 after the
// padding becomes 80 wide.
void HyperTextLine::closeBackground() {
  mPenX += scaledSpacing(mSpacing);
  Widget* pBox = mBackgrounds.top().widget;
  pBox->setSize(mPenX - pBox->getLeft(), mLineHeight);
  mBackgrounds.pop();
}

void HyperTextLine::addElement(const std::string& sRun) {
  // An empty run shows nothing and takes no room.
  if (sRun.empty()) return;
  const bool bOpen = !mBackgrounds.empty();
  const bool bShadow = bOpen ? mBackgrounds.top().shadow : mTextShadow;
  const int iSpacing = scaledSpacing(bOpen ? mBackgrounds.top().spacing : mSpacing);
  const Colour colour = bOpen ? mBackgrounds.top().colour : mTextColour;
  if (mImageMode) {
    // Either side at 0 sends both to be looked up, first in an image set, then in a texture file
    // that the GUI manager finds. If neither exists the given numbers stay.
    if (mImageWidth == 0 || mImageHeight == 0) {
      bool bFound = false;
      IResource* pResource = ResourceManager::getInstance().getByName(sRun, false);
      if (auto* pSet = pResource != nullptr ? pResource->castType<ResourceImageSet>(false) : nullptr) {
        const IntSize size = pSet->getIndexInfo(size_t(0), size_t(0)).size;
        mImageWidth = size.width;
        mImageHeight = size.height;
      } else if (g_rigworkGuiSystemManager != nullptr &&
                 (g_rigworkGuiSystemManager->resolveGuiFilePath(sRun, bFound), bFound)) {
        const IntSize& size = texture_utility::getTextureSize(sRun);
        mImageWidth = size.width;
        mImageHeight = size.height;
      }
    }
    mPenX += iSpacing;
    // Centres a lower picture: 24 in a line of 40 starts at 20 - 12 = 8. A higher one starts at
    // the top.
    const int iTop = mImageHeight < mLineHeight ? mLineHeight / 2 - mImageHeight / 2 : 0;
    // Made as a child of the line even when a box is open, so the pen position is used unchanged,
    // unlike for text below.
    auto* pImage = createWidget<ImageBox>("ImageBox", IntCoord(mPenX, iTop, mImageWidth, mImageHeight),
                                          Align::Left | Align::Top);
    pImage->setNeedMouseFocus(false);
    if (sRun.find('.') != std::string::npos)
      pImage->setImageTexture(sRun);
    else
      pImage->setItemResource(sRun);
    pImage->setColour(colour);
    mPenX += pImage->getWidth() + iSpacing;
    return;
  }
  mPenX += iSpacing;
  Widget* pParent = bOpen ? mBackgrounds.top().widget : static_cast<Widget*>(this);
  // Text is a child of the open box and needs coordinates relative to it: pen 50 in a box at 30
  // gives 20.
  const int iParentLeft = bOpen ? pParent->getLeft() : 0;
  auto* pText = pParent->createWidget<TextBox>("TextBox", IntCoord(mPenX - iParentLeft, 0, 1000, mLineHeight),
                                               Align::Left | Align::Top);
  pText->setNeedMouseFocus(false);
  pText->setCaptionWithReplacing(sRun);
  pText->setFontName(mFontName);
  pText->setTextShadow(bShadow);
  pText->setTextShadowColour(mTextShadowColour);
  pText->setTextAlign(Align::Center);
  pText->setTextColour(colour);
  // Measured after caption and font are set, as both decide the size. The 1000 given at creation
  // is provisional and gives way to the measured width.
  const IntSize textSize = pText->getTextSize();
  pText->setSize(textSize.width, std::max(textSize.height, mLineHeight));
  // Spacing is added before and after each element, so two neighbours with the same style stand
  // two spacings apart.
  mPenX += textSize.width + iSpacing;
}

} // namespace MyGUI

void registerHyperTextLine() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // A repeated call finds the factory in place and does nothing.
  if (!factories.isFactoryExist(sWidgets, MyGUI::HyperTextLine::getClassTypeName()))
    factories.registerFactory<MyGUI::HyperTextLine>(sWidgets);
}
