#pragma once
// What a person would see wrong in the shown widgets, read from the GUI's own widget tree rather
// than from pixels: a one-line text wider than its box, a text shortened to end in "...", a text
// its parents clip, a text in a colour without alpha, and two sibling texts or two sibling controls
// (buttons and the fields typed into) drawn over each other. Each fault
// names the window (the widget's root) and the widget's path from it.
#include "MenuDriver.h"

#include <MyGUI.h>

#include <algorithm>
#include <string>
#include <vector>

namespace layout_check {

// The widget's names from its root down ("Root/Panel/Label"); unnamed widgets show as their type.
inline std::string pathOf(MyGUI::Widget* pWidget) {
  std::string sPath;
  for (MyGUI::Widget* p = pWidget; p != nullptr; p = p->getParent()) {
    const std::string sName = p->getName().empty() ? "<" + p->getTypeName() + ">" : p->getName();
    sPath = sPath.empty() ? sName : sName + "/" + sPath;
  }
  return sPath;
}

inline MyGUI::IntCoord intersect(const MyGUI::IntCoord& a, const MyGUI::IntCoord& b) {
  const int iLeft = std::max(a.left, b.left), iTop = std::max(a.top, b.top);
  const int iRight = std::min(a.right(), b.right()), iBottom = std::min(a.bottom(), b.bottom());
  return {iLeft, iTop, std::max(0, iRight - iLeft), std::max(0, iBottom - iTop)};
}

// Where the text of a text box is drawn on the screen, unclipped: its size placed in its region
// by its alignment. Empty for a widget without a text.
inline MyGUI::IntCoord textRect(MyGUI::Widget* pWidget) {
  auto* pText = pWidget->castType<MyGUI::TextBox>(false);
  if (pText == nullptr || pText->getCaption().empty()) return {};
  const MyGUI::IntCoord region = pText->getTextRegion();
  const MyGUI::IntSize size = pText->getTextSize();
  const MyGUI::Align align = pText->getTextAlign();
  const MyGUI::IntPoint origin = pWidget->getAbsolutePosition();
  int iLeft = region.left, iTop = region.top;
  if (align.isRight())
    iLeft = region.right() - size.width;
  else if (align.isHCenter())
    iLeft = region.left + (region.width - size.width) / 2;
  if (align.isBottom())
    iTop = region.bottom() - size.height;
  else if (align.isVCenter())
    iTop = region.top + (region.height - size.height) / 2;
  return {origin.left + iLeft, origin.top + iTop, size.width, size.height};
}

inline bool wraps(MyGUI::Widget* pWidget) {
  auto* pEdit = pWidget->castType<MyGUI::EditBox>(false);
  return pEdit != nullptr && (pEdit->getEditWordWrap() || pEdit->getEditMultiLine());
}

// The part of the screen the widget's parents let it draw on.
inline MyGUI::IntCoord shownArea(MyGUI::Widget* pWidget) {
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  MyGUI::IntCoord area(0, 0, view.width, view.height);
  for (MyGUI::Widget* p = pWidget->getParent(); p != nullptr; p = p->getParent())
    area = intersect(area, p->getAbsoluteCoord());
  return area;
}

// Whether the widget lies in content that scrolls: below a parent whose child on the way down is
// larger than the parent itself (a list scrolled part way shows its edge rows cut by design).
inline bool inScrolledContent(MyGUI::Widget* pWidget) {
  for (MyGUI::Widget* p = pWidget; p->getParent() != nullptr; p = p->getParent()) {
    const MyGUI::IntSize content = p->getSize(), view = p->getParent()->getSize();
    if (content.width > view.width || content.height > view.height) return true;
  }
  return false;
}

inline bool contains(const MyGUI::IntCoord& outer, const MyGUI::IntCoord& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// How the widget's text is cut short, empty when a person reads it whole.
inline std::string cutText(MyGUI::Widget* pWidget) {
  auto* pText = pWidget->castType<MyGUI::TextBox>(false);
  if (pText == nullptr || pText->getCaption().empty() || wraps(pWidget)) return {};
  const std::string sCaption = pText->getCaption().asUTF8();
  const std::string sWhere = "'" + pathOf(pWidget) + "' ('" + sCaption + "')";
  const int iRegion = pText->getTextRegion().width, iText = pText->getTextSize().width;
  if (iText > iRegion + 1)
    return sWhere + " is wider than its box: " + std::to_string(iText) + " px in " + std::to_string(iRegion);
  // A text shortened to fit ends in "..." and fills its box; a text that ends so by itself
  // ("Loading...") leaves room.
  if (sCaption.size() > 3 && sCaption.compare(sCaption.size() - 3, 3, "...") == 0 && iText * 10 > iRegion * 8)
    return sWhere + " was shortened to fit its box of " + std::to_string(iRegion) + " px";
  const MyGUI::IntCoord text = textRect(pWidget);
  const MyGUI::IntCoord shown = intersect(text, shownArea(pWidget));
  if (shown.width <= 0 || shown.height <= 0) return {};
  // (An edit box's skin colours its text by state.)
  if (pText->getTextColour().alpha <= 0.0f && pWidget->getAlpha() > 0.0f &&
      pWidget->castType<MyGUI::EditBox>(false) == nullptr)
    return sWhere + " is drawn in a colour without alpha: it cannot be seen";
  if (inScrolledContent(pWidget)) return {};
  if (shown.width + 1 < text.width || shown.height + 2 < text.height)
    return sWhere + " at " + text.print() + " is clipped by its parents to " + shown.print();
  return {};
}

// How the window runs past the edges of the screen, empty when it lies on it whole: what lies
// beyond the edge cannot be seen nor reached.
inline std::string pastScreen(MyGUI::Widget* pWindow) {
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const MyGUI::IntCoord window = pWindow->getAbsoluteCoord();
  if (contains(MyGUI::IntCoord(0, 0, view.width, view.height), window)) return {};
  return "'" + pathOf(pWindow) + "' at " + window.print() + " runs past the screen of " + view.print();
}

// Whether the widget is a field the player types into: a one-line edit box, or a panel that an
// edit box fills (a name box with its placeholder text over it).
inline bool isField(MyGUI::Widget* pWidget) {
  if (pWidget->castType<MyGUI::EditBox>(false) != nullptr) return !wraps(pWidget);
  for (size_t u = 0; u < pWidget->getChildCount(); ++u) {
    MyGUI::Widget* pChild = pWidget->getChildAt(u);
    if (pChild->castType<MyGUI::EditBox>(false) != nullptr && !wraps(pChild) &&
        pChild->getSize() == pWidget->getSize())
      return true;
  }
  return false;
}

// The controls a person clicks: buttons and fields.
inline bool isControl(MyGUI::Widget* pWidget) {
  return pWidget->castType<MyGUI::Button>(false) != nullptr || isField(pWidget);
}

// The rectangle a widget occupies for the overlap check: a text's drawn text, a button's or a
// field's box; empty for anything else (panels, pictures and backgrounds lie under texts and
// buttons by design).
inline MyGUI::IntCoord solidRect(MyGUI::Widget* pWidget) {
  if (!pWidget->getInheritedVisible() || pWidget->getAlpha() <= 0.0f) return {};
  MyGUI::IntCoord rect;
  if (isControl(pWidget))
    rect = pWidget->getAbsoluteCoord();
  else if (!wraps(pWidget) && pWidget->castType<MyGUI::EditBox>(false) == nullptr)
    rect = textRect(pWidget);
  return intersect(rect, shownArea(pWidget));
}

// Every fault under the root (itself included), each line starting with the page's name.
inline std::vector<std::string> faults(const std::string& sPage, MyGUI::Widget* pRoot) {
  std::vector<std::string> vecFaults;
  menu_driver::forEachShown(pRoot, [&](MyGUI::Widget* pWidget) {
    if (!pWidget->getInheritedVisible()) return true;
    if (std::string sCut = cutText(pWidget); !sCut.empty()) vecFaults.push_back(sPage + ": " + sCut);
    std::vector<std::pair<MyGUI::Widget*, MyGUI::IntCoord>> vecSolid;
    for (size_t u = 0; u < pWidget->getChildCount(); ++u) {
      MyGUI::Widget* pChild = pWidget->getChildAt(u);
      const MyGUI::IntCoord rect = solidRect(pChild);
      if (rect.width <= 0 || rect.height <= 0) continue;
      const bool bControl = isControl(pChild);
      for (const auto& [pOther, other] : vecSolid) {
        if (isControl(pOther) != bControl) continue;
        const MyGUI::IntCoord both = intersect(rect, other);
        if (both.width <= 1 || both.height <= 1) continue;
        // A button set into another (a drop-down's arrow in its value box) is a fault only where
        // it covers the outer one's text.
        const bool bInside = contains(other, rect), bAround = contains(rect, other);
        if (bInside || bAround) {
          const MyGUI::IntCoord text = textRect(bInside ? pOther : pChild);
          const MyGUI::IntCoord covered = intersect(text, bInside ? rect : other);
          if (covered.width <= 1 || covered.height <= 1) continue;
        }
        vecFaults.push_back(sPage + ": '" + pathOf(pChild) + "' at " + rect.print() + " is drawn over '" +
                            pathOf(pOther) + "' at " + other.print());
      }
      vecSolid.push_back({pChild, rect});
    }
    return true;
  });
  return vecFaults;
}

// The faults of everything shown on the screen.
inline std::vector<std::string> faultsOnScreen(const std::string& sPage) {
  std::vector<std::string> vecFaults;
  MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
  while (roots.next())
    for (std::string& s : faults(sPage, roots.current()))
      vecFaults.push_back(std::move(s));
  return vecFaults;
}

} // namespace layout_check
