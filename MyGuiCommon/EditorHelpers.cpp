/*
 * Converts identifiers, paths and numbers for the editors, fits widgets and captions to their
 * contents, and finds dynamic data members by hash. The functions keep no state between calls and
 * stand alone, except that memberPathKey for a value hands its object to the overload for a
 * container. Those that take a widget accept null and return early.
 */
#include "MyGuiCommon/EditorHelpers.h"

#include "MyGuiCommon/TextureSubSkin.h"
#include "core/Uuid.h"
#include "core/dd/DynamicData.h"
#include "ugc/ContentPaths.h"

#include <MyGUI_FontManager.h>
#include <MyGUI_TextBox.h>
#include <MyGUI_Widget.h>

#include <algorithm>
#include <cmath>
#include <limits>

std::string toEditedContentPath(const std::string& sDataPath, const Uuid& editedContent) {
  return makeContentDataPath(sDataPath,
                             editedContent.isNil() ? std::string() : "$CONTENT_" + editedContent.toString());
}

std::string toDisplayName(const std::string& sIdentifier) {
  std::string sOut;
  sOut.reserve(sIdentifier.size() + 4);
  auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto upper = [](char c) { return char(c - 'a' + 'A'); };
  // A digit as the character before the first: neither a blank nor a small letter.
  char cPrevious = '0';
  for (size_t i = 0; i < sIdentifier.size(); ++i) {
    // The rules look at the characters as written (only "_" read as a blank), not as changed.
    const char cRead = sIdentifier[i] == '_' ? ' ' : sIdentifier[i];
    char c = cRead;
    if (i == 0 && isLower(c)) c = upper(c);
    if (isLower(cPrevious) && isUpper(c)) sOut.push_back(' ');
    if (cPrevious == ' ' && isLower(c)) c = upper(c);
    sOut.push_back(c);
    // Keeping the character as written matters for "aB": the first letter is output as "A", but
    // the small "a" remembered here still puts a blank before "B", giving "A B".
    cPrevious = cRead;
  }
  return sOut;
}

void fitWidgetToChildren(MyGUI::Widget* pWidget) {
  if (pWidget == nullptr) return;
  // Starting from 0 keeps the size from going negative when children lie wholly left of or above
  // the origin.
  int iRight = 0, iBottom = 0;
  for (size_t i = 0; i < pWidget->getChildCount(); ++i) {
    const MyGUI::IntCoord& coord = pWidget->getChildAt(i)->getCoord();
    iRight = std::max(iRight, coord.right());
    iBottom = std::max(iBottom, coord.bottom());
  }
  pWidget->setSize(iRight, iBottom);
}

double roundToDecimals(double fValue, uint32_t uPlaces) {
  const double fScale = std::pow(10.0, double(uPlaces));
  if (!(fScale > std::numeric_limits<double>::epsilon())) return fValue;
  // Flooring sends negatives down: with one place, 1.25 becomes 12.5, 12, then 1.2, while -1.25
  // becomes -12.5, -13, then -1.3.
  const double fProduct = std::floor(fValue * fScale);
  // Outside the signed 64-bit range (and for non-finite values) the product is left whole.
  if (!(fProduct >= -9223372036854775808.0 && fProduct < 9223372036854775808.0)) return fProduct / fScale;
  // The range test above must come before this cast, since converting NaN or a value too large for
  // int64_t is undefined; its negated form makes NaN return early too.
  return double(int64_t(fProduct)) / fScale;
}

void setWidgetTexture(MyGUI::Widget* pWidget, TextureResource* pTexture, int32_t iSlice, bool bAlternateBlend,
                      float fLeft, float fTop, float fRight, float fBottom) {
  if (pWidget == nullptr) return;
  // The cast gives null both for a widget without a main sub-skin and for one of another type.
  auto* pSubSkin = dynamic_cast<TextureSubSkin*>(pWidget->getSubWidgetMain());
  if (pSubSkin == nullptr) return;
  pSubSkin->mTexture = pTexture;
  pSubSkin->mSlice = iSlice;
  pSubSkin->mAlternateBlend = bAlternateBlend;
  pSubSkin->setUVSet(MyGUI::FloatRect(fLeft, fTop, fRight, fBottom));
}

namespace DynamicData {

const Value& findMemberByHash(const Value& value, uint64_t uKeyHash) {
  const Object* pObject = value.tag() == ValueTag::Object ? value.getObject() : nullptr;
  if (pObject == nullptr) return Value::sharedNull();
  for (size_t i = 0; i < pObject->size(); ++i)
    if (pObject->keyAt(i) == uKeyHash) return pObject->at(i);
  return Value::sharedNull();
}

uint64_t memberPathKey(const Container& container, const char* szName) {
  const std::string_view name = szName != nullptr ? std::string_view(szName) : std::string_view();
  // A null or empty name counts as key 0, which is still chained with the container's hash below.
  const uint64_t uKey = name.empty() ? 0 : nameHash(name);
  return chainHash(uKey, container.m_uPathHash);
}

uint64_t memberPathKey(const Value& value, const char* szName) {
  const Object* pObject = value.tag() == ValueTag::Object ? value.getObject() : nullptr;
  if (pObject == nullptr) return ~uint64_t(0);
  return memberPathKey(*pObject, szName);
}

} // namespace DynamicData

bool fitCaptionToBox(MyGUI::TextBox* pText, int iFullHeight) {
  if (pText == nullptr || !pText->getVisible()) return true;
  MyGUI::IFont* pFont = MyGUI::FontManager::getInstance().getByName(pText->getFontName());
  const int iFull = iFullHeight > 0 ? iFullHeight : pFont != nullptr ? pFont->getDefaultHeight() : 0;
  if (iFull <= 0) return true;
  // The full height has to be back in place before measuring, or a caption shrunk by an earlier
  // call could never grow again.
  if (pText->getFontHeight() != iFull) pText->setFontHeight(iFull);
  const int iRegion = pText->getTextRegion().width;
  // The text is measured again after each step. With a full height of 30 the loop tries 29 down to
  // 20, as 20 * 3 still reaches 60 and 19 * 3 does not.
  for (int iHeight = iFull - 1;
       iRegion > 0 && pText->getTextSize().width > iRegion && iHeight * 3 >= iFull * 2; --iHeight)
    pText->setFontHeight(iHeight);
  return pText->getTextSize().width <= iRegion;
}
