/*
 * Collects the stateless work that windows share: finding typed widgets, sizing scroll bars and
 * text, choosing item icons and cursors, and converting widget rectangles for effects and
 * viewports. Text fitting measures by putting trial captions into the real widget, so captions
 * change while it runs. Item data comes through one set of functions installed from outside;
 * icons, atlas tests and tooltips depend on it and cope with functions that are not set. The GUI
 * system manager is reached through a global that may be null.
 */
#include "gui/GuiHelpersCommon.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"
#include "gui/GuiSystemManager.h"
#include "gui/ToolTipGui.h"

#include <MyGUI.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>

namespace GuiHelpersCommon {

namespace {
// Its functions may be empty until a source is installed, so each one is tested before it is
// called.
ItemIconSource s_itemIconSource;

// The widget names with a cursor of their own (and the empty name, the default).
const std::unordered_map<std::string, uint8_t>& cursorNames() {
  static const std::unordered_map<std::string, uint8_t> s_map = {
      {"", 0},
      {"ResizeLeft", 7},
      {"ResizeRight", 7},
      {"ResizeBottom", 8},
      {"ResizeLeftTop", 9},
      {"ResizeRightBottom", 9},
      {"ResizeRightTop", 10},
      {"ResizeLeftBottom", 10},
  };
  return s_map;
}
} // namespace

// The listed types also accept derived classes: an edit box passes as a text box. Other type names
// have to match the widget's own type exactly.
bool isOfType(const MyGUI::Widget* pWidget, const std::string& sTypeName) {
  if (pWidget == nullptr) return false;
  // The toolkit's type test walks the class's ancestry; compare by type name at each step.
  if (sTypeName == MyGUI::Widget::getClassTypeName()) return true;
  if (sTypeName == MyGUI::Button::getClassTypeName()) return pWidget->isType<MyGUI::Button>();
  if (sTypeName == MyGUI::TextBox::getClassTypeName()) return pWidget->isType<MyGUI::TextBox>();
  if (sTypeName == MyGUI::EditBox::getClassTypeName()) return pWidget->isType<MyGUI::EditBox>();
  if (sTypeName == MyGUI::ImageBox::getClassTypeName()) return pWidget->isType<MyGUI::ImageBox>();
  if (sTypeName == MyGUI::ItemBox::getClassTypeName()) return pWidget->isType<MyGUI::ItemBox>();
  if (sTypeName == MyGUI::ScrollBar::getClassTypeName()) return pWidget->isType<MyGUI::ScrollBar>();
  if (sTypeName == MyGUI::ProgressBar::getClassTypeName()) return pWidget->isType<MyGUI::ProgressBar>();
  if (sTypeName == MyGUI::Canvas::getClassTypeName()) return pWidget->isType<MyGUI::Canvas>();
  if (sTypeName == MyGUI::ScrollView::getClassTypeName()) return pWidget->isType<MyGUI::ScrollView>();
  return pWidget->getTypeName() == sTypeName;
}

// Logs the reason for a miss and returns null, so callers need only test the pointer.
MyGUI::Widget* findWidget(MyGUI::Widget* pParent, const std::string& sName) {
  if (pParent == nullptr) {
    RW_LOG_ERROR("Could not find widget named '", sName, "' parent was nullptr");
    return nullptr;
  }
  MyGUI::Widget* pWidget = pParent->findWidget(sName);
  if (pWidget == nullptr) {
    RW_LOG_ERROR("Could not find widget named '", sName, "' in '", pParent->getName(), "'");
    return nullptr;
  }
  return pWidget;
}

MyGUI::Widget* findAndHideWidget(MyGUI::Widget* pParent, const std::string& sName) {
  MyGUI::Widget* pWidget = findWidget(pParent, sName);
  if (pWidget != nullptr) pWidget->setVisible(false);
  return pWidget;
}

// Here null means one of three things, told apart only in the log: no parent, no widget of the
// name, or a widget of another type. A result that is not null can be cast to the requested type.
MyGUI::Widget* findTypedWidget(MyGUI::Widget* pParent, const std::string& sName,
                               const std::string& sTypeName) {
  if (pParent == nullptr) {
    RW_LOG_ERROR("Could not find widget named '", sName, "' parent was nullptr");
    return nullptr;
  }
  MyGUI::Widget* pWidget = pParent->findWidget(sName);
  if (pWidget == nullptr) {
    RW_LOG_ERROR("Could not find widget named '", sName, "' in '", pParent->getName(), "'");
    return nullptr;
  }
  if (!isOfType(pWidget, sTypeName)) {
    RW_LOG_ERROR("Could not cast widget '", sName, "' to type '", sTypeName, "'");
    return nullptr;
  }
  return pWidget;
}

// Ten items of 50 by 40 in a vertical box 180 wide: 180 / 50 gives 3 per line, 10 items need 4
// lines, so the content is 150 by 160. A horizontal box fills columns instead and grows in width.
void computeItemBoxContentSize(size_t uCount, int32_t iItemWidth, int32_t iItemHeight, int32_t iClientWidth,
                               int32_t iClientHeight, bool bVertical, int32_t& iWidth, int32_t& iHeight) {
  // A box without an item size lays out nothing.
  if (iItemWidth <= 0 || iItemHeight <= 0) {
    iWidth = iHeight = 0;
    return;
  }
  int32_t iPerLine = bVertical ? iClientWidth / iItemWidth : iClientHeight / iItemHeight;
  // A cell larger than the client area would give 0 per line and a division by zero below.
  if (iPerLine < 1) iPerLine = 1;
  const int32_t iLines = int32_t(uCount / size_t(iPerLine)) + (uCount % size_t(iPerLine) != 0 ? 1 : 0);
  if (bVertical) {
    iWidth = iPerLine * iItemWidth;
    iHeight = iLines * iItemHeight;
  } else {
    iWidth = iLines * iItemWidth;
    iHeight = iPerLine * iItemHeight;
  }
}

namespace {
// Asks the box's own coordinate delegate for the cell size. Without a handler the coordinate stays
// zero, and the content size then comes out as 0 by 0.
MyGUI::IntCoord itemCoordOf(MyGUI::ItemBox* pBox) {
  MyGUI::IntCoord coord;
  bool bDrag = false;
  pBox->requestCoordItem(pBox, coord, bDrag);
  return coord;
}
} // namespace

void getItemBoxContentSize(MyGUI::ItemBox* pItemBox, int32_t& iWidth, int32_t& iHeight) {
  iWidth = iHeight = 0;
  if (pItemBox == nullptr) return;
  const MyGUI::IntCoord item = itemCoordOf(pItemBox);
  const MyGUI::IntCoord client = pItemBox->getClientCoord();
  computeItemBoxContentSize(pItemBox->getItemCount(), item.width, item.height, client.width, client.height,
                            pItemBox->getVerticalAlignment(), iWidth, iHeight);
}

namespace {
// With 160 pixels of content and 100 visible the range is 61, so positions run from 0 to 60. A bar
// line of 200 gives a track of 100 * 200 / 160 = 125.
void setBarFromItemBox(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pBar, bool bReset) {
  const MyGUI::IntCoord client = pBox->getClientCoord();
  int32_t iContentWidth = 0, iContentHeight = 0;
  getItemBoxContentSize(pBox, iContentWidth, iContentHeight);
  const int32_t iVisible = client.height, iContent = iContentHeight;
  const int32_t iPage = itemCoordOf(pBox).height, iView = client.width;
  if (bReset) pBar->setScrollPosition(0);
  // Pages are held at 1 or more, also when the cell size is unknown.
  pBar->setScrollPage(size_t(std::max(iPage, 1)));
  pBar->setScrollWheelPage(size_t(std::max(iPage, 1)));
  pBar->setScrollViewPage(size_t(std::max(iView, iPage)));
  pBar->setScrollRange(size_t((iVisible < iContent ? iContent - iVisible : 0) + 1));
  // A bar with nothing to scroll stops taking the mouse. Its visibility changes only on a reset.
  pBar->setNeedMouseFocus(iVisible < iContent);
  if (bReset) pBar->setVisible(iVisible < iContent);
  if (iContent > 0) {
    const int32_t iTrack = int32_t(float(iVisible) * float(pBar->getLineSize()) / float(iContent));
    // On a reset, a track that rounds down to 0 is not applied and the old size stays.
    if (!bReset || iTrack > 0) pBar->setTrackSize(iTrack);
  }
}
} // namespace

// Compares exact type names, so classes derived from ItemBox or EditBox do not count as such here.
// For other widgets all measures stay 0: the range becomes 1, the bar ignores the mouse and its
// track is left alone.
void updateScrollBar(MyGUI::Widget* pWidget, MyGUI::ScrollBar* pScrollBar) {
  if (pWidget == nullptr || pScrollBar == nullptr) return;
  if (pWidget->getTypeName() == MyGUI::ItemBox::getClassTypeName()) {
    setBarFromItemBox(static_cast<MyGUI::ItemBox*>(pWidget), pScrollBar, false);
    return;
  }
  int32_t iVisible = 0, iContent = 0, iPage = 0, iView = 0;
  if (pWidget->getTypeName() == MyGUI::EditBox::getClassTypeName()) {
    auto* pEdit = static_cast<MyGUI::EditBox*>(pWidget);
    iVisible = pEdit->getTextRegion().height;
    iContent = pEdit->getTextSize().height;
    // One step of the bar is one line of text.
    iPage = pEdit->getFontHeight();
    iView = pEdit->getTextRegion().width;
  }
  pScrollBar->setScrollPage(size_t(std::max(iPage, 1)));
  pScrollBar->setScrollWheelPage(size_t(std::max(iPage, 1)));
  pScrollBar->setScrollViewPage(size_t(std::max(std::max(iView, iPage), 1)));
  pScrollBar->setScrollRange(size_t((iVisible < iContent ? iContent - iVisible : 0) + 1));
  pScrollBar->setNeedMouseFocus(iVisible < iContent);
  // Guards the division for an empty content.
  if (iContent > 0)
    pScrollBar->setTrackSize(int32_t(float(iVisible) * float(pScrollBar->getLineSize()) / float(iContent)));
}

// Scrolls to the top and also shows or hides the bar to suit the content. updateItemBoxScrollBar
// scrolls to the top too but leaves the visibility as it was.
void resetItemBoxScrollBar(MyGUI::ItemBox* pItemBox, MyGUI::ScrollBar* pScrollBar) {
  if (pItemBox == nullptr || pScrollBar == nullptr) return;
  setBarFromItemBox(pItemBox, pScrollBar, true);
}

void updateItemBoxScrollBar(MyGUI::ItemBox* pItemBox, MyGUI::ScrollBar* pScrollBar) {
  if (pItemBox == nullptr || pScrollBar == nullptr) return;
  pScrollBar->setScrollPosition(0);
  setBarFromItemBox(pItemBox, pScrollBar, false);
}

// Items already held keep their data; sData goes to the new ones. An unchanged count does nothing,
// not even a redraw.
void setItemBoxCount(MyGUI::ItemBox* pItemBox, size_t uCount, const std::string& sData) {
  if (pItemBox == nullptr) return;
  const size_t uHeld = pItemBox->getItemCount();
  for (size_t u = uHeld; u < uCount; ++u) {
    pItemBox->addItem(sData);
    // Redraws after the first and the last added item only. Going from 3 to 6 redraws after items
    // 3 and 5, not after 4.
    if (u == uHeld || u + 1 == uCount) pItemBox->redrawAllItems();
  }
  for (size_t u = uHeld; u > uCount; --u) {
    // Removes from the back, so the indices of the remaining items do not shift.
    pItemBox->removeItemAt(u - 1);
    if (u - 1 == uCount) pItemBox->redrawAllItems();
  }
}

// True with index -1 means the box itself, or a cell that stands for no item at present. A widget
// deeper inside a cell gives false; itemBoxCellAbove handles that case.
bool isItemBoxOrCell(MyGUI::ItemBox* pItemBox, const MyGUI::Widget* pWidget, int32_t& iIndex) {
  iIndex = -1;
  if (pItemBox == nullptr || pWidget == nullptr) return false;
  if (pWidget == pItemBox) return true;
  if (pWidget->getParent() != pItemBox->getClientWidget()) return false;
  const size_t uIndex = pItemBox->getIndexByWidget(const_cast<MyGUI::Widget*>(pWidget));
  // ITEM_NONE is the largest size_t, so it fails this test as well and becomes -1.
  iIndex = uIndex < pItemBox->getItemCount() ? int32_t(uIndex) : -1;
  return true;
}

// Climbs from the widget until its parent is the box's client widget, so a label or icon inside a
// cell finds the cell's index.
size_t itemBoxCellAbove(MyGUI::ItemBox* pItemBox, MyGUI::Widget* pWidget) {
  if (pItemBox == nullptr) return MyGUI::ITEM_NONE;
  for (MyGUI::Widget* p = pWidget; p != nullptr; p = p->getParent())
    if (p->getParent() == pItemBox->getClientWidget()) return pItemBox->getIndexByWidget(p);
  return MyGUI::ITEM_NONE;
}

// Adds one character at a time and measures the line in the widget itself. If four characters fit,
// "ab cd" overflows at "d", is cut at the blank and becomes "ab" and "cd" on two lines. A word
// without a blank is cut before the character that overflowed.
void wrapCaptionToWidth(MyGUI::TextBox* pText) {
  if (pText == nullptr) return;
  const int32_t iClientWidth = pText->getClientCoord().width;
  const MyGUI::UString caption = pText->getCaption();
  // A caption that already fits is returned to the caller untouched, before any trial text is set.
  if (pText->getTextSize().width < iClientWidth) return;
  MyGUI::UString result, line;
  size_t uLastBlank = MyGUI::UString::npos;
  for (size_t u = 0; u < caption.size(); ++u) {
    const auto c = caption[u];
    line.push_back(c);
    if (c == ' ') uLastBlank = line.size() - 1;
    pText->setCaption(line);
    // A single character is kept even if it is too wide; otherwise an empty line would be put in
    // front of it.
    if (pText->getTextSize().width < iClientWidth || line.size() == 1) continue;
    if (uLastBlank != MyGUI::UString::npos) {
      // The blank at the cut is dropped, as the line break takes its place.
      result.append(line.substr(0, uLastBlank));
      line = line.substr(uLastBlank + 1);
    } else {
      result.append(line.substr(0, line.size() - 1));
      line = line.substr(line.size() - 1);
    }
    result.push_back('\n');
    uLastBlank = MyGUI::UString::npos;
    for (size_t v = 0; v < line.size(); ++v)
      if (line[v] == ' ') uLastBlank = v;
  }
  // The last line has not overflowed and so was not added in the loop.
  result.append(line);
  pText->setCaption(result);
}

void rewrapEditText(MyGUI::EditBox* pEdit) {
  if (pEdit == nullptr || !pEdit->getEditMultiLine()) return;
  if (pEdit->getTextSize().width > pEdit->getClientCoord().width) wrapCaptionToWidth(pEdit);
}

// Keeps the space around the text: a box of 100 with a text of 60 that becomes 90 grows to 130. A
// maximum of 0 or less means no upper limit, and the maximum wins over the minimum because it is
// applied last.
void setCaptionFitWidth(MyGUI::TextBox* pTextBox, const std::string& sCaption, int32_t iMinWidth,
                        int32_t iMaxWidth) {
  if (pTextBox == nullptr) {
    RW_ASSERT_TEXT("pTextBox");
    return;
  }
  const MyGUI::IntSize size = pTextBox->getSize();
  // Has to be measured before the caption changes, since the difference between the two widths
  // drives the new size.
  const int32_t iOldText = pTextBox->getTextSize().width;
  pTextBox->setCaptionWithReplacing(sCaption);
  const int32_t iNewText = pTextBox->getTextSize().width;
  int32_t iWidth = std::max(size.width + iNewText - iOldText, iMinWidth);
  if (iMaxWidth > 0) iWidth = std::min(iWidth, iMaxWidth);
  pTextBox->setSize(iWidth, size.height);
}

// The limits scale with the GUI height: about 26 to 100 pixels at 1080. Without a system manager
// both are 0, which leaves the width without an upper limit.
void setHotbarBindingCaption(MyGUI::Widget* pCell, MyGUI::TextBox* pTextBox, const std::string& sCaption) {
  if (pCell == nullptr || pTextBox == nullptr) return;
  const int32_t iGuiHeight =
      g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getGuiHeight() : 0;
  setCaptionFitWidth(pTextBox, sCaption, int32_t(float(iGuiHeight) * 0.024074074f),
                     int32_t(float(iGuiHeight) * 0.09259259f));
  // Centres the text box in the cell, which needs the width set just above.
  pTextBox->setPosition(pCell->getWidth() / 2 - pTextBox->getWidth() / 2, pTextBox->getTop());
}

// Uses the widget as a ruler and puts its caption back at the end. The caller has to set the
// returned text itself. Without a widget the text comes back unshortened.
std::string fitTextWithEllipsis(const std::string& sTextIn, MyGUI::TextBox* pText) {
  if (pText == nullptr) return sTextIn;
  // Copies: the text may be the widget's own caption, which the measuring below replaces.
  const std::string sText = sTextIn;
  const std::string sRemembered = pText->getCaption().asUTF8();
  pText->setCaption(MyGUI::UString(sText));
  const int32_t iRegion = pText->getTextRegion().width;
  std::string sResult = sText;
  if (pText->getTextSize().width > iRegion) {
    pText->setCaption(MyGUI::UString("..."));
    const int32_t iEllipsis = pText->getTextSize().width;
    // Prefixes end between whole UTF-8 characters (never before a continuation byte).
    size_t uFits = 0;
    for (size_t uEnd = 1; uEnd <= sText.size(); ++uEnd) {
      // The top two bits 10 mark a continuation byte. For a two-byte character the prefix ending
      // after its first byte is skipped, so no half character is measured or returned.
      if (uEnd < sText.size() && (uint8_t(sText[uEnd]) & 0xC0u) == 0x80u) continue;
      pText->setCaption(MyGUI::UString(sText.substr(0, uEnd)));
      if (pText->getTextSize().width + iEllipsis > iRegion) break;
      uFits = uEnd;
    }
    // If not even the first character fits beside the dots, the result is the dots alone.
    sResult = sText.substr(0, uFits) + "...";
  }
  pText->setCaption(MyGUI::UString(sRemembered));
  return sResult;
}

// Each button changes by as much as its text area does, and the changes add up for those after it.
// If the first grows by 10 and the second by 5, the second moves by 10 and a third by 15. The
// vector must therefore be in order from left to right. A null entry is passed over.
void fitRowToTexts(const std::vector<MyGUI::Widget*>& vecButtons, const std::string& sTextName) {
  int32_t iShift = 0;
  for (MyGUI::Widget* pButton : vecButtons) {
    if (pButton == nullptr) continue;
    auto* pText = findWidget<MyGUI::TextBox>(pButton, sTextName);
    if (pText == nullptr) continue;
    const int32_t iTextWidth = pText->getTextSize().width;
    const int32_t iOld = pText->getWidth();
    pText->setSize(iTextWidth, pText->getHeight());
    const int32_t iNewWidth = pButton->getWidth() + iTextWidth - iOld;
    if (iNewWidth <= 0) RW_ASSERT_TEXT("coord.width + iTextWidth - iTextAreaStartWidth > 0");
    pButton->setCoord(pButton->getLeft() + iShift, pButton->getTop(), iNewWidth, pButton->getHeight());
    iShift += iTextWidth - iOld;
  }
}

// A negative iNow means the current time. The result holds language tags, so it has to be shown
// with a call that replaces them, such as setCaptionWithReplacing. A moment in the future reads as
// one minute.
std::string formatTimeSince(int64_t iThen, int64_t iNow) {
  if (iNow < 0) iNow = int64_t(std::time(nullptr));
  if (iThen > iNow) return "1 #{TIME_MINUTE}";
  const double dSeconds = double(iNow - iThen);
  const int64_t iHours = int64_t(dSeconds / 3600.0);
  auto count = [](int64_t iCount, const char* szOne, const char* szMany) {
    return iCount == 1 ? std::string(szOne) : std::to_string(iCount) + " " + szMany;
  };
  // The largest unit that fits wins, with a year of 8760 hours and a month of 720. 45 days are
  // 1080 hours and read as one month; 360 days are still 12 months, because 8640 hours make no
  // full year.
  if (const int64_t iYears = iHours / 8760; iYears >= 1)
    return count(iYears, "1 #{TIME_YEAR}", "#{TIME_YEARS}");
  if (const int64_t iMonths = iHours / 720; iMonths >= 1)
    return count(iMonths, "1 #{TIME_MONTH}", "#{TIME_MONTHS}");
  // One full day reads as yesterday: 90000 seconds are 25 hours, which gives 1 day.
  if (const int64_t iDays = int64_t(dSeconds / 86400.0); iDays >= 1)
    return count(iDays, "#{TIME_YESTERDAY}", "#{TIME_DAYS}");
  if (iHours >= 1) return count(iHours, "1 #{TIME_HOUR}", "#{TIME_HOURS}");
  const int64_t iMinutes = int64_t(dSeconds / 60.0);
  // Anything below two minutes, zero included, reads as one minute.
  return iMinutes <= 1 ? std::string("1 #{TIME_MINUTE}") : std::to_string(iMinutes) + " #{TIME_MINUTES}";
}

std::string formatClock(int64_t iMoment) {
  const std::time_t t = std::time_t(iMoment);
  std::tm local{};
  // Local time of the machine. localtime_r fills our own struct instead of the shared one that
  // localtime returns.
  localtime_r(&t, &local);
  char szText[16];
  std::snprintf(szText, sizeof(szText), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return szText;
}

// Draggable parts are tested before the name table and change with the capture: 1 while held, 2
// while merely under the mouse. Names that are not in the table get the default, 0.
uint8_t getCursorKindForWidget(const MyGUI::Widget* pWidget, bool bCaptured) {
  if (pWidget == nullptr) return 0;
  const std::string& sName = pWidget->getName();
  if (sName == "Track" || sName == "Handle" || pWidget->getUserString("Draggable") == "Yes")
    return bCaptured ? 1 : 2;
  const auto it = cursorNames().find(sName);
  return it == cursorNames().end() ? 0 : it->second;
}

uint8_t getCursorKindUnderMouse() {
  MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr();
  MyGUI::LayerManager* pLayers = MyGUI::LayerManager::getInstancePtr();
  if (pInput == nullptr || pLayers == nullptr) return 0;
  const bool bCaptured = pInput->isCaptureMouse();
  const MyGUI::IntPoint& at = pInput->getMousePosition();
  // During a drag the pointer may leave the widget, so the captured widget decides and not the one
  // under the pointer.
  const MyGUI::Widget* pWidget =
      bCaptured ? pInput->getMouseFocusWidget() : pLayers->getWidgetFromPoint(at.left, at.top);
  return getCursorKindForWidget(pWidget, bCaptured);
}

// The cursor is set only when its kind changes, so this can run often at little cost. The kind is
// stored first, and the next call compares against it.
void updateMouseCursor() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  const uint8_t uKind = getCursorKindUnderMouse();
  if (uKind != g_rigworkGuiSystemManager->getCursorKind()) {
    g_rigworkGuiSystemManager->setCursorKind(uKind);
    g_rigworkGuiSystemManager->setCursor();
  }
}

void setItemIconSource(ItemIconSource source) { s_itemIconSource = std::move(source); }
const ItemIconSource& getItemIconSource() { return s_itemIconSource; }

// The lowest set bit among those tested wins: flags 0x05 give the set of 0x01. Flag 0x20 depends
// on the content's uuid, and its set may come back empty if no function is installed. Flags with
// none of these bits, 0 included, trip the assertion.
std::string getIconSetForFlags(uint32_t uContentFlags, const Uuid& contentUuid) {
  if (uContentFlags & 0x01) return "ItemIconsSet0";
  if (uContentFlags & 0x02) return "ItemIconsSetChallenge0";
  if (uContentFlags & 0x04) return "ItemIconsSetSurvival0";
  if (uContentFlags & 0x08) return "ItemIconsSetFuture0";
  if (uContentFlags & 0x10) return "ItemIconsSetTest0";
  if (uContentFlags & 0x20)
    return s_itemIconSource.fnContentIconSet ? s_itemIconSource.fnContentIconSet(contentUuid) : std::string();
  RW_ASSERT_TEXT("!\"Unimplemented\"");
  return {};
}

// A nil uuid clears the resource and needs no item lookup. An unknown item is logged and also ends
// with an empty resource, but it can still get a texture of its own below.
void setItemIcon(MyGUI::ImageBox* pImage, const Uuid& itemUuid) {
  if (pImage == nullptr) return;
  std::string sResource;
  if (!itemUuid.isNil()) {
    uint32_t uFlags = 0;
    Uuid contentUuid;
    if (s_itemIconSource.fnFindItem && s_itemIconSource.fnFindItem(itemUuid, uFlags, contentUuid))
      sResource = getIconSetForFlags(uFlags, contentUuid);
    else
      RW_LOG_ERROR("Failed to find icon set for uuid {", itemUuid.toString(), "}");
  }
  pImage->setItemResource(sResource);
  pImage->setItemGroup("ItemIcons");
  pImage->setItemName(itemUuid.toString());
  // The single texture is a fallback for an item whose icon set is not loaded. It has to come
  // after the item fields, which would otherwise decide what the image shows.
  if (itemUuid.isNil() || !s_itemIconSource.fnItemTexture ||
      (!sResource.empty() && MyGUI::ResourceManager::getInstance().isExist(sResource)))
    return;
  const std::string sTexture = s_itemIconSource.fnItemTexture(itemUuid);
  if (!sTexture.empty()) pImage->setImageTexture(sTexture);
}

// Names the set only if it is loaded and really holds a picture for the item, whereas setItemIcon
// checks only that the set exists. Flags of 0 are turned away first, since getIconSetForFlags
// would assert on them.
std::string findItemAtlas(const Uuid& itemUuid) {
  uint32_t uFlags = 0;
  Uuid contentUuid;
  if (itemUuid.isNil() || !s_itemIconSource.fnFindItem ||
      MyGUI::ResourceManager::getInstancePtr() == nullptr ||
      !s_itemIconSource.fnFindItem(itemUuid, uFlags, contentUuid) || uFlags == 0)
    return {};
  const std::string sSet = getIconSetForFlags(uFlags, contentUuid);
  auto* pSet = sSet.empty() ? nullptr
                            : dynamic_cast<MyGUI::ResourceImageSet*>(
                                  MyGUI::ResourceManager::getInstance().getByName(sSet, false));
  // An item missing from the set comes back with an empty texture name.
  if (pSet == nullptr || pSet->getIndexInfo("ItemIcons", itemUuid.toString()).texture.empty()) return {};
  return sSet;
}

// On false the image shows no atlas icon. The resource is cleared only if one was set, so a
// texture put there directly stays.
bool showAtlasIcon(MyGUI::ImageBox* pImage, const Uuid& itemUuid) {
  if (pImage == nullptr) return false;
  const std::string sSet = findItemAtlas(itemUuid);
  if (sSet.empty()) {
    if (pImage->getItemResource() != nullptr) pImage->setItemResource("");
    return false;
  }
  pImage->setItemResource(sSet);
  pImage->setItemGroup("ItemIcons");
  pImage->setItemName(itemUuid.toString());
  return true;
}

// Works for item boxes whose items carry a JSON object with an itemId. The title comes from the
// icon source; without that function the text is empty.
void showItemToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info) {
  auto* pBox = pSender != nullptr ? pSender->castType<MyGUI::ItemBox>(false) : nullptr;
  if (pBox == nullptr) return;
  std::string sText;
  MyGUI::IntPoint point = info.point;
  if (info.index != MyGUI::ITEM_NONE && info.index < pBox->getItemCount()) {
    Uuid itemUuid;
    const Json::Value* pData = pBox->getItemDataAt<Json::Value>(info.index, false);
    bool bParsed = false;
    if (pData != nullptr && pData->isObject()) {
      // A key that is absent reads as a null value and not as an error, so a missing or non-string
      // id takes the nil uuid text.
      const Json::Value& id = (*pData)["itemId"];
      bParsed =
          Uuid::tryParse(id.isString() ? id.asString() : "00000000-0000-0000-0000-000000000000", itemUuid);
    }
    if (!bParsed) {
      UTILS::logText("ShowItemToolTip failed. No itemId found in itembox data.", UTILS::LogColour::Warning,
                     UTILS::LogFlag::Default);
      return;
    }
    sText = s_itemIconSource.fnItemTitle ? s_itemIconSource.fnItemTitle(itemUuid) : std::string();
    if (MyGUI::Widget* pItem = pBox->getWidgetByIndex(info.index)) {
      const MyGUI::IntCoord coord = pItem->getAbsoluteCoord();
      // Anchors the tip at the middle of the cell's top edge: a cell at 100, 200 with a width of
      // 50 gives 125, 200. Without a cell widget the event's own point is used.
      point = MyGUI::IntPoint(coord.left + coord.width / 2, coord.top);
    }
  }
  // An empty text only holds back a request to show; other kinds pass on, so a visible tip can
  // still be hidden.
  if (info.type != MyGUI::ToolTipInfo::Show || !sText.empty())
    if (g_rigworkToolTipGui != nullptr)
      g_rigworkToolTipGui->show(info.type, sText, point.left, point.top, 1, 1);
}

// The system manager gets the first try. Only if it cannot reload the texture is the renderer's
// copy destroyed, so that the next request by name has to load it again.
void refreshGuiTexture(const std::string& sName) {
  if (g_rigworkGuiSystemManager == nullptr || g_rigworkGuiSystemManager->reloadTexture(sName)) return;
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  if (pRender == nullptr) return;
  if (MyGUI::ITexture* pTexture = pRender->getTexture(sName)) {
    RW_LOG_WARNING("GUI: '", sName, "' could not be refreshed by the system manager");
    pRender->destroyTexture(pTexture);
    MyGUI::texture_utility::getTextureSize("", false);
  }
}

// A widget counts as its own descendant here. The walk goes up from the candidate, so its cost is
// the depth and not the size of the tree.
bool isWidgetOrDescendant(const MyGUI::Widget* pWidget, const MyGUI::Widget* pCandidate) {
  if (pWidget == nullptr || pCandidate == nullptr) return false;
  for (const MyGUI::Widget* p = pCandidate; p != nullptr; p = p->getParent())
    if (p == pWidget) return true;
  return false;
}

// Key focus and mouse focus are tested separately, because they can lie in different windows and
// the one outside this tree has to stay.
void releaseFocusInside(MyGUI::Widget* pWidget) {
  if (pWidget == nullptr || MyGUI::InputManager::getInstancePtr() == nullptr) return;
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  if (isWidgetOrDescendant(pWidget, input.getKeyFocusWidget())) input.resetKeyFocusWidget();
  if (isWidgetOrDescendant(pWidget, input.getMouseFocusWidget())) input.resetMouseCaptureWidget();
}

// The GUI height spans 9 units and the vertical axis is flipped, since widgets count downwards.
// With both heights at 1080, a rectangle at 100, 200 of 50 by 40 has its centre at 125, 220 and
// lands at about x 1.04, z 7.17. The fixed heights serve only while the manager or the renderer
// does not exist.
Vec3 getWidgetEffectPosition(int32_t iLeft, int32_t iTop, int32_t iWidth, int32_t iHeight) {
  const float fGuiHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
  const float f = 9.0f / fGuiHeight;
  float fViewHeight = 720.0f;
  if (MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr())
    fViewHeight = float(pRender->getViewSize().height);
  return Vec3((float(iLeft) + float(iWidth) / 2.0f) * f, 0.0f,
              (fViewHeight - (float(iTop) + float(iHeight) / 2.0f)) * f);
}

// Shrinks the full clip space, -1 to 1, onto the widget's rectangle. In a view of 1000 by 500, a
// rectangle at 0, 0 of 500 by 250 gives a scale of 0.5 and a shift of -0.5, 0.5: the upper left
// quarter. The view size must not be 0.
Mat4 getWidgetViewportMatrix(int32_t iLeft, int32_t iTop, int32_t iWidth, int32_t iHeight, float fViewWidth,
                             float fViewHeight) {
  const float fTx = (float(iLeft) + float(iWidth) / 2.0f - fViewWidth / 2.0f) * 2.0f / fViewWidth;
  const float fTy =
      (fViewHeight - float(iTop + iHeight) + float(iHeight) / 2.0f - fViewHeight / 2.0f) * 2.0f / fViewHeight;
  Mat4 m(1.0f);
  m[0][0] = float(iWidth) / fViewWidth;
  m[1][1] = float(iHeight) / fViewHeight;
  // The fourth column holds the shift, applied after the scale.
  m[3][0] = fTx;
  m[3][1] = fTy;
  return m;
}

} // namespace GuiHelpersCommon
