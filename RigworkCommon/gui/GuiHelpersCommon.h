#pragma once
// Small helpers every window builds on: typed widget lookups that log instead of throwing, scroll
// bars for edit and item boxes, fitted and wrapped texts, time texts, item icons and their tool
// tip, widget positions for GUI effects, texture refresh and focus release. Main thread only.
//
// Every lookup failure is one error line naming the widget (and the parent or the type) and a null
// result that the caller skips.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MyGUI {
class Widget;
class TextBox;
class EditBox;
class ItemBox;
class ImageBox;
class ScrollBar;
struct ToolTipInfo;
} // namespace MyGUI

namespace GuiHelpersCommon {

// Whether the widget is of the toolkit class of that type name or one derived from it.
bool isOfType(const MyGUI::Widget* pWidget, const std::string& sTypeName);

// The named widget below the parent (the parent itself included), or null after an error line.
MyGUI::Widget* findWidget(MyGUI::Widget* pParent, const std::string& sName);
// As findWidget; a found widget is hidden before it is returned.
MyGUI::Widget* findAndHideWidget(MyGUI::Widget* pParent, const std::string& sName);
// The typed lookup's body: null after the line of its case (null parent, not found, wrong type).
MyGUI::Widget* findTypedWidget(MyGUI::Widget* pParent, const std::string& sName,
                               const std::string& sTypeName);

// The named widget as a T (T's derived classes pass), or null after an error line.
template <typename T> T* findWidget(MyGUI::Widget* pParent, const std::string& sName) {
  return static_cast<T*>(findTypedWidget(pParent, sName, T::getClassTypeName()));
}

// Sets the bar from an edit box's text or an item box's content; nothing when either is null.
void updateScrollBar(MyGUI::Widget* pWidget, MyGUI::ScrollBar* pScrollBar);
// The item-box case after moving the bar to 0; the bar shows only when something can scroll.
void resetItemBoxScrollBar(MyGUI::ItemBox* pItemBox, MyGUI::ScrollBar* pScrollBar);
// Every list refill: the bar back to 0, its range fitted to the items.
void updateItemBoxScrollBar(MyGUI::ItemBox* pItemBox, MyGUI::ScrollBar* pScrollBar);
// The size of all items laid out in the box (width, height).
void getItemBoxContentSize(MyGUI::ItemBox* pItemBox, int32_t& iWidth, int32_t& iHeight);
// The same arithmetic on plain numbers (per line from the client extent, at least one).
void computeItemBoxContentSize(size_t uCount, int32_t iItemWidth, int32_t iItemHeight, int32_t iClientWidth,
                               int32_t iClientHeight, bool bVertical, int32_t& iWidth, int32_t& iHeight);
void setItemBoxCount(MyGUI::ItemBox* pItemBox, size_t uCount, const std::string& sData);
// Whether a widget is the box itself or one of its cells (a child of its client area); iIndex the
// cell's item, -1 for the box or a cell past the items. Null box: false.
bool isItemBoxOrCell(MyGUI::ItemBox* pItemBox, const MyGUI::Widget* pWidget, int32_t& iIndex);
// The item of the cell a widget stands in (the widget or an ancestor), ITEM_NONE outside the box.
size_t itemBoxCellAbove(MyGUI::ItemBox* pItemBox, MyGUI::Widget* pWidget);

// Sets the caption (with tag replacing) and widens or narrows the box by as much as its text grew
// or shrank, never below iMinWidth and, when iMaxWidth is above 0, never above it; the height
// stays. A null box is an assertion.
void setCaptionFitWidth(MyGUI::TextBox* pTextBox, const std::string& sCaption, int32_t iMinWidth,
                        int32_t iMaxWidth);
// A hotbar cell's key caption: fitted between 26 and 100 pixels at a GUI height of 1080 (scaled
// with the height) and centred across the cell.
void setHotbarBindingCaption(MyGUI::Widget* pCell, MyGUI::TextBox* pTextBox, const std::string& sCaption);

// Breaks the caption into lines that fit the client width, at blanks where it can.
void wrapCaptionToWidth(MyGUI::TextBox* pText);
void rewrapEditText(MyGUI::EditBox* pEdit);
// The longest prefix of the text that fits, followed by "...", or the whole text; the widget's
// caption is left as it was.
std::string fitTextWithEllipsis(const std::string& sText, MyGUI::TextBox* pText);
// Widens each button to its child text and moves the following ones along.
void fitRowToTexts(const std::vector<MyGUI::Widget*>& vecButtons, const std::string& sTextName);

// How long ago a moment was, with language tags ("2 #{TIME_MINUTES}"); now defaults to the clock.
std::string formatTimeSince(int64_t iThen, int64_t iNow = -1);
// The local time of day as "hh:mm:ss".
std::string formatClock(int64_t iMoment);

// The cursor kind for a widget, from the system manager's cursor table.
uint8_t getCursorKindForWidget(const MyGUI::Widget* pWidget, bool bCaptured);
// The cursor kind at the mouse: of the widget under it now (a window that opened or moved under a
// still mouse counts), or of the widget holding it while the mouse is captured (a dragged handle
// keeps its grab when the mouse leaves it). 0 before the toolkit exists.
uint8_t getCursorKindUnderMouse();
// Sets the system manager's cursor from the widget under the mouse, when its kind changed.
void updateMouseCursor();

// Where item icons come from: the content flags of an item (shape or tool) and the uuid of the
// content that defined it, the icon set of a workshop content, an item's shown title, and the GUI
// texture of the picture the program draws of an item (shown when the item's icon set is not a
// loaded resource; empty when it draws none). The program fills these at start-up; without them
// items have no icon and no title.
struct ItemIconSource {
  std::function<bool(const Uuid& itemUuid, uint32_t& uContentFlags, Uuid& contentUuid)> fnFindItem;
  std::function<std::string(const Uuid& contentUuid)> fnContentIconSet;
  std::function<std::string(const Uuid& itemUuid)> fnItemTitle;
  std::function<std::string(const Uuid& itemUuid)> fnItemTexture;
};
void setItemIconSource(ItemIconSource source);
const ItemIconSource& getItemIconSource();
// The icon set resource of a content flag word; empty without a flag.
std::string getIconSetForFlags(uint32_t uContentFlags, const Uuid& contentUuid);
void setItemIcon(MyGUI::ImageBox* pImage, const Uuid& itemUuid);
// The icon set (an atlas the content tool made) that holds the item's picture, read on the first
// ask; empty when the item's data has no atlas or its atlas has no picture of the item.
std::string findItemAtlas(const Uuid& itemUuid);
// Shows the item's atlas picture in the image box; false, with the box's atlas picture cleared, when
// there is none (the caller then shows a texture of its own).
bool showAtlasIcon(MyGUI::ImageBox* pImage, const Uuid& itemUuid);
void showItemToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);

void refreshGuiTexture(const std::string& sName);
// Takes the key focus and the mouse capture from the widget and everything below it.
void releaseFocusInside(MyGUI::Widget* pWidget);
bool isWidgetOrDescendant(const MyGUI::Widget* pWidget, const MyGUI::Widget* pCandidate);

// The 3D point where a GUI effect for a widget is placed.
Vec3 getWidgetEffectPosition(int32_t iLeft, int32_t iTop, int32_t iWidth, int32_t iHeight);
// Maps the unit square of normalised device coordinates onto the widget's rectangle.
Mat4 getWidgetViewportMatrix(int32_t iLeft, int32_t iTop, int32_t iWidth, int32_t iHeight, float fViewWidth,
                             float fViewHeight);

} // namespace GuiHelpersCommon
