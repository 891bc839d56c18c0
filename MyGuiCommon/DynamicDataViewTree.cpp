// The tree layout of the view's rows: a header row (icon, name, element count) for each object and
// array, a background under the node, its leaf rows (name and value), then its nested nodes, and a
// line from the header down to the end of the children. Also the labels and colours of names, the
// order of object members and the clicks on header and leaf rows.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorStyle.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using DynamicData::Container;
using DynamicData::Value;
using DynamicData::ValueTag;

namespace {

// Lays the document out in one recursive walk: addContainerNode places a node's header, then its
// leaves through addMemberRow, then its nested nodes through addContainerMember, which calls it
// again. The steps share m_cursor, which each line moves down, and m_uCurrentKey, which must name
// the row before a widget is requested. Positions are pixels plus a fraction of the client size.
// Rows outside the live band move the cursor just as built ones do but get no widgets. Clicks
// change the selection and the collapse states, and a changed collapse state marks the view dirty.
const Value& metaMember(const DynamicTemplate::Meta* pMeta, const char* szName) {
  if (pMeta == nullptr) return Value::sharedNull();
  return pMeta->find(DynamicData::nameHash(szName));
}

// Missing meta, a missing member and a value of another type all count as false.
bool metaBool(const DynamicTemplate::Meta* pMeta, const char* szName) {
  const Value& value = metaMember(pMeta, szName);
  return value.tag() == ValueTag::Bool && value.getBool();
}

// The tag alone is not enough: a value can be tagged as object or array and hold no container, and
// callers go on to dereference it.
bool isContainerValue(const Value& value) {
  return (value.tag() == ValueTag::Object || value.tag() == ValueTag::Array) && value.hasContainer();
}

// A uint as it is, a non-negative int, float or double cut to an integer; otherwise the fallback.
uint32_t unsignedOr(const Value& value, uint32_t uFallback) {
  switch (value.tag()) {
  case ValueTag::Uint:
    return value.getUint();
  case ValueTag::Int:
    return value.getInt() >= 0 ? uint32_t(value.getInt()) : uFallback;
  case ValueTag::Float:
    // A NaN fails this comparison as well and gives the fallback.
    return value.getFloat() >= 0.0f ? uint32_t(value.getFloat()) : uFallback;
  case ValueTag::Double:
    return value.getDouble() >= 0.0 ? uint32_t(value.getDouble()) : uFallback;
  default:
    return uFallback;
  }
}

// Arrays and objects with free keys list their elements; their headers count them.
bool isListed(const Container& node) { return node.isArray() || node.isMap(); }

// The steady clock does not jump when the system time is set, so the double click interval stays
// reliable.
int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Meta keys whose names the templates choose: the member holding a node's icon path and whether a
// header shows its element count.
constexpr const char* kIconMemberKey = "iconMember";
constexpr const char* kShowCountKey = "showCount";

} // namespace

// Builds the count with a colour code in front, as MyGUI captions read it. A maximum of 0 means no
// limit: 3 elements give "(3)", and with a maximum of 8 "(3/8)". The text for oversized nodes is
// fixed, so it has to be kept in step with kMaxShownElements.
std::string formatCountText(size_t uCount, uint32_t uMax) {
  if (uCount > DynamicDataView::kMaxShownElements) return "#fd1e1e (10000+)";
  if (uMax == 0) return "#cccccc (" + std::to_string(uCount) + ")";
  return "#cccccc (" + std::to_string(uCount) + "/" + std::to_string(uMax) + ")";
}

// Null stands for no document, no template or no entry. metaMember and metaBool accept null, so
// callers need no check of their own.
const DynamicTemplate::Meta* DynamicDataView::findMeta(uint64_t uTemplatePath) const {
  if (m_pData == nullptr || m_pData->m_pTemplate == nullptr) return nullptr;
  return m_pData->m_pTemplate->findMeta(uTemplatePath);
}

// Moves down by the height of the line before, then opens a new one. With y 100 and height 20,
// startLine(24, 2) gives y 122 and height 24. The new height is added to y only by the next call,
// so the bottom of the content is always y plus height.
void DynamicDataView::startLine(int32_t iHeight, int32_t iSpacing) {
  m_cursor.y += m_cursor.height + iSpacing;
  m_cursor.relY += m_cursor.relHeight;
  m_cursor.x = m_cursor.lineIndent;
  m_cursor.relX = m_cursor.relLineIndent;
  m_cursor.height = iHeight;
  m_cursor.relHeight = 0.0f;
}

// Tries the sources in order: the icon in the meta, the member the meta names, the view's default
// member, then a built-in picture for the kind of node.
std::string DynamicDataView::nodeIconPath(const Container& node, const DynamicTemplate::Meta* pMeta) const {
  const Value& icon = metaMember(pMeta, "icon");
  if (icon.isString()) return std::string(icon.getString());
  const Value& iconMember = metaMember(pMeta, kIconMemberKey);
  if (iconMember.isString() && node.isObject()) {
    const Value& path =
        static_cast<const DynamicData::Object&>(node).find(DynamicData::nameHash(iconMember.getString()));
    if (path.isString()) return std::string(path.getString());
  }
  if (!defaultIconMember.empty() && node.isObject()) {
    const Value& path =
        static_cast<const DynamicData::Object&>(node).find(DynamicData::nameHash(defaultIconMember));
    // An empty string here falls through to the built-in picture, whereas the member named by the
    // meta is taken even when empty.
    if (path.isString() && !path.getString().empty()) return std::string(path.getString());
  }
  // Maps are objects too, so they have to be tested first to get their own icon.
  if (node.isMap()) return "$GAME_DATA/Gui/Editor/ed_icon_colorid.png";
  if (node.isObject()) return "$GAME_DATA/Gui/Editor/ed_icon_object.png";
  return "$GAME_DATA/Gui/Editor/ed_icon_array.png";
}

// A true showCount gives a plain object a count as well. With the label "Items", 3 elements and a
// maxSize of 8, the caption is "Items", the colour code and "(3/8)".
std::string DynamicDataView::headerCaption(const Container& node, const DynamicTemplate::Meta* pMeta,
                                           const std::string& sLabel) const {
  if (pMeta != nullptr) {
    const Value& count = metaMember(pMeta, kShowCountKey);
    const bool bCountIsBool = count.tag() == ValueTag::Bool;
    if ((bCountIsBool && count.getBool()) || (!bCountIsBool && isListed(node)))
      return sLabel + formatCountText(node.size(), unsignedOr(metaMember(pMeta, "maxSize"), 0));
  }
  if (isListed(node)) return sLabel + formatCountText(node.size(), 0);
  return sLabel;
}

// The header line of a node: icon, caption and select area, or only their place far from the view.
void DynamicDataView::addNodeHeader(Container& node, const DynamicTemplate::Meta* pMeta,
                                    const std::string& sLabel, Container* pHolder, bool bEditable,
                                    const RowStart& nodeStart, int32_t iNodeTop) {
  const uint64_t uKey = node.m_uPathHash;
  // Judges the header's own span only; children can be in view while their header is not.
  const bool bHeaderLive = isSpanLive(
      uKey, iNodeTop, iNodeTop + style->headerTopPadding + style->rowHeight + style->headerBottomPadding);

  startLine(style->rowHeight, 0);
  m_cursor.y += style->headerTopPadding;
  RowRect iconRect;
  // Centres the icon on the row: with a row height of 20 and an icon of 16 it starts 2 pixels
  // below the top of the row.
  const int32_t iIconTop = m_cursor.y + style->rowHeight / 2 - style->nodeIconSize / 2;
  iconRect.rect = {m_cursor.lineIndent, iIconTop, m_cursor.lineIndent + style->nodeIconSize,
                   iIconTop + style->nodeIconSize};
  iconRect.relRect = {m_cursor.relLineIndent, m_cursor.relY, m_cursor.relLineIndent, m_cursor.relY};
  m_cursor.x = m_cursor.lineIndent + style->nodeIconSize;
  const MyGUI::Colour nameColour = getNameColour(node.m_uTemplatePathHash, bEditable);
  if (bHeaderLive) addImage(iconRect, nodeIconPath(node, pMeta), nameColour);
  m_cursor.x += style->nodeIconGap;

  RowRect nameRect;
  nameRect.rect = {m_cursor.x, m_cursor.y, 0, m_cursor.y + m_cursor.height};
  nameRect.relRect = {m_cursor.relX, m_cursor.relY, 1.0f, m_cursor.relY + m_cursor.relHeight};
  if (bHeaderLive) {
    const std::string sCaption = headerCaption(node, pMeta, sLabel);
    // Only a member of an object has a name to edit. Array elements and the root, which has no
    // holder, get a plain label.
    if (pHolder != nullptr && pHolder->isObject())
      addEditableLabel(nameRect, sCaption, true, nameColour);
    else
      addLabel(nameRect, sCaption, true, nameColour);
  }
  m_cursor.y += style->headerBottomPadding;

  RowRect selectRect;
  // Starts at the node's start rather than at the caption, so the paddings above and below the
  // text can be clicked too.
  selectRect.rect = {0, nodeStart.y, 0, m_cursor.y + m_cursor.height};
  selectRect.relRect = {0.0f, nodeStart.relY, 1.0f, m_cursor.relY + m_cursor.relHeight};
  if (!bHeaderLive) {
    // The slot is kept without a widget, so a Shift range can still run across rows that are out
    // of view.
    m_vecRowSlots.push_back({uKey, selectRect});
    m_vecUnbuiltRects.push_back(selectRect);
  } else {
    addSelectArea(
        selectRect, [this, uKey, pHolder] { onHeaderClick(uKey, pHolder); },
        [this, uKey](int iX, int iY) {
          // A right click on a header selects the node before the menu opens; leaf rows open the
          // menu and leave the selection alone.
          select(uKey, false, true);
          showContextMenu(iX, iY, uKey);
        });
    if (m_pSavedData != nullptr) {
      m_uCurrentKey = uKey;
      addDiffMarker(uKey, nodeStart);
    }
  }
}

// The line below an open node's icon down to the end of its children.
void DynamicDataView::addNodeLine(uint64_t uKey, const RowStart& nodeStart, int32_t iNodeIndent) {
  RowRect lineRect;
  const int32_t iLineLeft = iNodeIndent + style->nodeIconSize / 2;
  lineRect.rect = {iLineLeft, nodeStart.y + style->headerTopPadding + style->rowHeight, iLineLeft + 1,
                   m_cursor.y + m_cursor.height};
  lineRect.relRect = {0.0f, nodeStart.relY, 0.0f, m_cursor.relY + m_cursor.relHeight};
  if (!isSpanLive(uKey, contentTop(lineRect), contentBottom(lineRect))) {
    m_vecUnbuiltRects.push_back(lineRect);
    return;
  }
  // The children have moved m_uCurrentKey on, so it is set back; otherwise the line would be kept
  // under the key of the last child.
  m_uCurrentKey = uKey;
  static const uint64_t s_uKind = kindHash("Line");
  // Reattached because child backgrounds may have been created after a kept line, which would then
  // lie beneath them.
  MyGUI::Widget* pLine = getRowWidget(
      s_uKind, [this] { return makePlainWidget(); }, true);
  pLine->setColour(style->baseColour);
  pLine->setAlpha(style->lineAlpha);
  WidgetUserData data;
  data.rect = lineRect.rect;
  data.relRect = lineRect.relRect;
  data.key = uKey;
  pLine->setUserData(data);
}

// The order of the steps matters: the background is requested first so that it lies beneath, and
// the line comes last because its length is known only after the children. Cursor indents changed
// on the way are restored before returning.
void DynamicDataView::addContainerNode(Container& node, const std::string& sLabel, int32_t iDepth,
                                       Container* pHolder, bool bEditable) {
  const uint64_t uKey = node.m_uPathHash;
  m_uCurrentKey = uKey;
  const DynamicTemplate::Meta* pMeta = findMeta(node.m_uTemplatePathHash);

  MyGUI::Colour background = MyGUI::Colour::Black;
  // The colours repeat with depth: with three of them, depth 4 uses index 1. A colour in the meta
  // replaces this choice.
  if (!style->backgroundColours.empty())
    background = style->backgroundColours[size_t(iDepth) % style->backgroundColours.size()];
  const Value& colour = metaMember(pMeta, "color");
  if (colour.isString()) background = MyGUI::Colour::parse(std::string(colour.getString()));
  // Passed down to all descendants; a node can switch it on, but a false value below does not
  // switch it off.
  if (metaBool(pMeta, "editable")) bEditable = true;

  // The background goes under everything of the node, so it is made before the header and children;
  // whether the node meets the live band is known only after them, so the span of the last build
  // decides, and a pass that guessed wrong asks for another.
  const RowStart nodeStart = rowStart();
  // Turns the mixed position into pixels: y 10 and relY 0.5 in a client height of 301 give 10 +
  // 150 = 160.
  const int32_t iNodeTop = nodeStart.y + int32_t(std::floor(float(m_clientSize.height) * nodeStart.relY));
  const auto itSpan = m_mapNodeSpans.find(uKey);
  // A node not laid out before has no stored span, so only its top edge is tested.
  const bool bBackgroundGuess = itSpan != m_mapNodeSpans.end()
                                    ? isSpanLive(uKey, itSpan->second.first, itSpan->second.second)
                                    : isSpanLive(uKey, iNodeTop, iNodeTop);
  MyGUI::Widget* pBackground = nullptr;
  const Value& backgroundFlag = metaMember(pMeta, "background");
  // Only an explicit false turns the background off; a missing flag or one of another type keeps
  // it.
  const bool bWantsBackground = !(backgroundFlag.tag() == ValueTag::Bool && !backgroundFlag.getBool());
  if (bWantsBackground && bBackgroundGuess) {
    static const uint64_t s_uKind = kindHash("Background");
    pBackground = getRowWidget(
        s_uKind, [this] { return makePlainWidget(); }, false);
    pBackground->setColour(background);
  }

  const auto found = m_mapCollapsed.find(uKey);
  const bool bNew = found == m_mapCollapsed.end();
  // This reference is still read after entries for the children are added below, so the map has to
  // keep its elements in place on insertion.
  CollapseState& state = bNew ? m_mapCollapsed[uKey] : found->second;
  // Applied on every pass, so a double click cannot keep such a node open. startCollapsed below
  // counts only the first time a node is met, and the user's choice holds after that.
  if (metaBool(pMeta, "forceCollapsed")) state.collapsed = true;
  if (bNew) {
    if (metaBool(pMeta, "startCollapsed")) state.collapsed = true;
    // A large node starts with its nested nodes closed. This creates their entries early, so they
    // are no longer new when the walk reaches them and their own first-time rules are skipped.
    if (node.size() > kCollapseChildrenAbove) {
      for (size_t i = 0; i < node.size(); ++i)
        if (isContainerValue(node.at(i)))
          m_mapCollapsed[node.at(i).getContainer()->m_uPathHash].collapsed = true;
    }
  }
  // Repeated on every pass, so an oversized node never builds its rows and shows only its header.
  if (node.size() > kMaxShownElements) state.collapsed = true;
  const bool bCollapsed = state.collapsed;

  // A plain object at the root gets a header only if the template's default for it is an object
  // with more than one member.
  bool bHeader = iDepth > 0 || node.isArray() || node.isMap();
  if (!bHeader && m_pData->m_pTemplate != nullptr) {
    const Value& def = m_pData->m_pTemplate->getDefault(node.m_uTemplatePathHash);
    bHeader = def.tag() == ValueTag::Object && def.hasContainer() && def.getContainer()->size() > 1;
  }
  const int32_t iNodeIndent = m_cursor.lineIndent;
  if (bHeader) addNodeHeader(node, pMeta, sLabel, pHolder, bEditable, nodeStart, iNodeTop);

  if (!bCollapsed) {
    std::vector<size_t> vecOrder;
    if (node.isObject()) {
      sortMembers(static_cast<const DynamicData::Object&>(node), vecOrder);
    } else {
      vecOrder.resize(node.size());
      for (size_t i = 0; i < node.size(); ++i)
        vecOrder[i] = i;
    }
    const int32_t iChildIndent = style->nodeIconSize + style->nodeIconGap;
    m_cursor.y += style->childrenTopPadding;
    m_cursor.lineIndent += iChildIndent;
    // Two runs over the same order: addMemberRow skips containers and addContainerMember skips
    // everything else. This puts all leaves above the nested nodes, whatever order the members are
    // in.
    for (size_t uIndex : vecOrder)
      addMemberRow(node, uIndex, bEditable);
    // The indent goes back first, so nested nodes start from this node's own indent, not from that
    // of its leaves.
    m_cursor.lineIndent -= iChildIndent;
    for (size_t uIndex : vecOrder)
      addContainerMember(node, iDepth, bHeader, uIndex, bEditable);
    m_cursor.y += style->childrenBottomPadding;
  }

  RowRect nodeRect;
  nodeRect.rect = {0, nodeStart.y, 0, m_cursor.y + m_cursor.height};
  nodeRect.relRect = {0.0f, nodeStart.relY, 1.0f, m_cursor.relY + m_cursor.relHeight};
  const int32_t iNodeBottom = contentBottom(nodeRect);
  // Stored on every pass, live or not, as the guess for the next one.
  m_mapNodeSpans[uKey] = {iNodeTop, iNodeBottom};
  const bool bNodeLive = isSpanLive(uKey, iNodeTop, iNodeBottom);
  // A background made now would lie above the rows already built, so it is left out and another
  // pass is requested.
  if (bWantsBackground && bNodeLive && pBackground == nullptr) m_bSpanMissed = true;
  if (pBackground != nullptr && !bNodeLive) {
    // Given back: the sweep after this pass destroys it.
    static const uint64_t s_uBackgroundKind = kindHash("Background");
    // Rebuilds the key that getRowWidget used; m_uCurrentKey cannot serve here, as it may name a
    // descendant by now.
    m_setSeenKeys.erase(DynamicData::chainHash(s_uBackgroundKind, uKey));
    pBackground->setUserData(MyGUI::Any::Null);
    pBackground = nullptr;
  }
  if (pBackground != nullptr) {
    WidgetUserData data;
    data.rect = nodeRect.rect;
    data.relRect = nodeRect.relRect;
    data.key = uKey;
    pBackground->setUserData(data);
  } else {
    m_vecUnbuiltRects.push_back(nodeRect);
  }

  if (bHeader && !bCollapsed) addNodeLine(uKey, nodeStart, iNodeIndent);
}

// Indents a nested node further only when its parent shows a header, so the children of a root
// without one stay at the left. The name comes from the parent, which holds the key or index.
void DynamicDataView::addContainerMember(Container& node, int32_t iDepth, bool bHeaderShown, size_t uIndex,
                                         bool bEditable) {
  Value& value = node.at(uIndex);
  if (!isContainerValue(value)) return;
  if (node.isObject() && !isMemberVisible(static_cast<const DynamicData::Object&>(node),
                                          static_cast<const DynamicData::Object&>(node).keyAt(uIndex)))
    return;
  if (bHeaderShown) m_cursor.lineIndent += style->extraIndent;
  addContainerNode(*value.getContainer(), getMemberName(node, uIndex, bEditable), iDepth + 1, &node,
                   bEditable);
  if (bHeaderShown) m_cursor.lineIndent -= style->extraIndent;
}

void DynamicDataView::addMemberRow(Container& node, size_t uIndex, bool bEditable) {
  const Value& value = node.at(uIndex);
  // Goes by the tag alone, so an object or array without a container gets no row here and none
  // from addContainerMember.
  if (value.tag() == ValueTag::Object || value.tag() == ValueTag::Array) return;
  const uint64_t uKey = node.childPathHash(uIndex);
  if (node.isObject() && !isMemberVisible(static_cast<const DynamicData::Object&>(node),
                                          static_cast<const DynamicData::Object&>(node).keyAt(uIndex)))
    return;
  const RowStart start = rowStart();
  const uint64_t uTemplatePath = node.childTemplateHash(uIndex);
  const DynamicTemplate::Meta* pMeta = findMeta(uTemplatePath);
  const Value& type = metaMember(pMeta, "type");
  const std::string sType = type.isString() ? std::string(type.getString()) : std::string();
  const int32_t iHeight = (sType == "filepath" || sType == "texture" || sType == "renderable")
                              ? style->fileRowHeight
                              : style->rowHeight;

  int32_t iSpan = iHeight;
  const bool bVector =
      value.tag() == ValueTag::Vec2 || value.tag() == ValueTag::Vec3 || value.tag() == ValueTag::Vec4;
  const bool bPathRow = pMeta != nullptr && (sType == "texture" || sType == "filepath" ||
                                             sType == "renderable" || sType == "mesh");
  // A vector takes further rows: with a row height of 20, a Vec3 adds two and spans 60. The
  // arithmetic relies on the three vector tags being consecutive. The span has to match the height
  // the built value field takes, or the rows below would shift when this one comes into view.
  if (bVector && !bPathRow)
    iSpan += int32_t(size_t(value.tag()) - size_t(ValueTag::Vec2) + 1) * style->rowHeight;
  // Includes the top margin because startLine adds the same amount before the row.
  const int32_t iRowTop =
      start.y + style->scrollMarginTop + int32_t(std::floor(float(m_clientSize.height) * start.relY));
  const bool bLive = isSpanLive(uKey, iRowTop, iRowTop + iSpan);

  m_uCurrentKey = uKey;
  startLine(iHeight, style->scrollMarginTop);
  RowRect nameRect;
  nameRect.rect = {m_cursor.x, m_cursor.y, 0, m_cursor.y + m_cursor.height};
  nameRect.relRect = {m_cursor.relX, m_cursor.relY, style->nameColumnFraction,
                      m_cursor.relY + m_cursor.relHeight};
  // The value column starts at the fraction where the name column ends, so the two meet at any
  // width.
  m_cursor.relX = style->nameColumnFraction;
  m_cursor.x = 0;
  if (!bLive) {
    // Laid out as a place only: the cursor moves as the widgets would have moved it.
    m_vecRowSlots.push_back({uKey, nameRect});
    m_vecUnbuiltRects.push_back(nameRect);
    RowRect valueRect;
    valueRect.rect = {style->valueLeftInset, m_cursor.y, -style->valueRightInset, m_cursor.y + iSpan};
    valueRect.relRect = {m_cursor.relX, m_cursor.relY, 1.0f, m_cursor.relY + m_cursor.relHeight};
    m_vecUnbuiltRects.push_back(valueRect);
    m_cursor.relX = 1.0f;
    m_cursor.x = 0;
    // Adds only the extra rows, since the next startLine adds the line height itself. For a span
    // of 60 and a height of 20, y moves by 40 here.
    m_cursor.y += iSpan - iHeight;
    m_cursor.y += style->scrollMarginBottom;
    return;
  }

  const std::string sName = getMemberName(node, uIndex, bEditable);
  const MyGUI::Colour colour = getNameColour(uTemplatePath, bEditable);
  MyGUI::Widget* pName = node.isObject() ? addEditableLabel(nameRect, sName, false, colour)
                                         : addLabel(nameRect, sName, false, colour);
  // Written after the label is added, because adding it replaces the whole record.
  pName->getUserData<WidgetUserData>()->nameFontHeight = pName->castType<MyGUI::TextBox>()->getFontHeight();
  addSelectArea(
      nameRect, [this, uKey] { onRowClick(uKey); },
      [this, uKey](int iX, int iY) { showContextMenu(iX, iY, uKey); });

  RowRect valueRect;
  valueRect.rect = {m_cursor.x + style->valueLeftInset, m_cursor.y, -style->valueRightInset,
                    m_cursor.y + m_cursor.height};
  valueRect.relRect = {m_cursor.relX, m_cursor.relY, 1.0f, m_cursor.relY + m_cursor.relHeight};
  m_cursor.relX = 1.0f;
  m_cursor.x = 0;
  addValueField(valueRect, value, uKey, pMeta);
  m_cursor.y += style->scrollMarginBottom;
  if (m_pSavedData != nullptr) {
    // Set again because the value field may have left another key here, and the marker's widget is
    // looked up by it.
    m_uCurrentKey = uKey;
    addDiffMarker(uKey, start);
  }
}

// Returns indexes in display order and leaves the object as it is. Members without an order get
// the largest value and come last: orders 2, none and 1 are shown as 1, 2, none. Equal orders go
// by the stored name, not by the label on screen, and the names are fetched once before sorting.
void DynamicDataView::sortMembers(const DynamicData::Object& object, std::vector<size_t>& vecOut) const {
  struct Entry {
    uint32_t uOrder;
    std::string sName;
    size_t uIndex;
  };
  std::vector<Entry> vecEntries;
  vecEntries.reserve(object.size());
  for (size_t i = 0; i < object.size(); ++i) {
    const DynamicTemplate::Meta* pMeta = findMeta(object.childTemplateHash(i));
    vecEntries.push_back(
        {unsignedOr(metaMember(pMeta, "order"), 4294967295u), DynamicData::getName(object.keyAt(i)), i});
  }
  std::stable_sort(vecEntries.begin(), vecEntries.end(), [](const Entry& a, const Entry& b) {
    if (a.uOrder != b.uOrder) return a.uOrder < b.uOrder;
    return a.sName < b.sName;
  });
  vecOut.clear();
  for (const Entry& entry : vecEntries)
    vecOut.push_back(entry.uIndex);
}

std::string DynamicDataView::getMemberName(const Container& container, size_t uIndex, bool bEditable) const {
  if (container.isObject()) {
    const auto& object = static_cast<const DynamicData::Object&>(container);
    const Value& label = metaMember(findMeta(object.childTemplateHash(uIndex)), "label");
    if (label.isString()) return std::string(label.getString());
    const std::string sName = DynamicData::getName(object.keyAt(uIndex));
    // The stored name is shown unchanged for map keys, for objects with meta and for editable
    // nodes; the reworked display name is left for the rest.
    if (object.isMap() || findMeta(object.m_uTemplatePathHash) != nullptr || bEditable) return sName;
    return toDisplayName(sName);
  }
  if (!container.isArray()) return {};
  const DynamicTemplate::Meta* pArrayMeta = findMeta(container.m_uTemplatePathHash);
  if (pArrayMeta == nullptr) return std::to_string(uIndex);

  // Joins prefix, index, value and suffix. The prefix "Slot ", index 2 and the value "Axe" give
  // "Slot 2. Axe"; with noIndexLabel the separator stays empty too and the result is "Slot Axe".
  std::string sText = metaMember(pArrayMeta, "valuePrefix").asString("");
  std::string sSeparator;
  if (!metaBool(pArrayMeta, "noIndexLabel")) {
    sText += std::to_string(uIndex);
    sSeparator = ". ";
  }
  const Value& valueAsLabel = metaMember(pArrayMeta, "valueAsLabel");
  const Value& element = container.at(uIndex);
  const Value& valueLabels = metaMember(pArrayMeta, "valueLabels");
  if (!valueAsLabel.isNull() && element.tag() == ValueTag::Object && element.hasContainer()) {
    const DynamicData::Object& elementObject = *element.getObject();
    const Value* pFound = nullptr;
    auto lookUp = [&](std::string_view name) {
      const uint64_t uHash = g_rigworkDynamicDataManager != nullptr
                                 ? g_rigworkDynamicDataManager->registerName(name)
                                 : DynamicData::nameHash(name);
      const Value& member = elementObject.find(uHash);
      // Asks contains because a null result from find does not tell a missing member from one that
      // holds null; the latter counts as found.
      if (elementObject.contains(uHash)) pFound = &member;
    };
    if (valueAsLabel.isString()) {
      lookUp(valueAsLabel.getString());
    } else if (valueAsLabel.tag() == ValueTag::Array && valueAsLabel.hasContainer()) {
      const Container& names = *valueAsLabel.getContainer();
      // Stops at the first listed name the element has, so earlier names take precedence.
      for (size_t i = 0; i < names.size() && pFound == nullptr; ++i)
        if (names.at(i).isString()) lookUp(names.at(i).getString());
    }
    if (pFound != nullptr) {
      const Value* pShown = pFound;
      // For a member that is a filled array, its first element stands for the whole.
      if (pFound->tag() == ValueTag::Array && pFound->hasContainer() && !pFound->getContainer()->empty())
        pShown = &pFound->getContainer()->at(0);
      sText += sSeparator + (pShown->isString() ? std::string(pShown->getString()) : pShown->toString());
    }
  } else if (valueLabels.tag() == ValueTag::Array && valueLabels.hasContainer() &&
             valueLabels.getContainer()->size() > uIndex) {
    // Labels are matched to elements by position, and elements past the end of the list get none.
    // The label follows directly, without a separator.
    sText += valueLabels.getContainer()->at(uIndex).asString("");
  }
  sText += metaMember(pArrayMeta, "valueSuffix").asString("");
  return sText;
}

// The first match decides: deprecated wins over editable, and editable over unknown. A member is
// unknown if the template has neither meta nor a default for it; without a template nothing is
// marked.
MyGUI::Colour DynamicDataView::getNameColour(uint64_t uTemplatePath, bool bEditable) const {
  if (m_pData == nullptr || m_pData->m_pTemplate == nullptr) return style->nameColour;
  const DynamicTemplate::Meta* pMeta = findMeta(uTemplatePath);
  if (metaBool(pMeta, "deprecated")) return style->deprecatedNameColour;
  if (bEditable) return style->editableNameColour;
  if (pMeta == nullptr && m_pData->m_pTemplate->getDefault(uTemplatePath).isNull())
    return style->unknownMemberNameColour;
  return style->nameColour;
}

// Clears the selection of everything below the container but not of the container itself. The set
// and the vector must hold the same keys: a key erased from the set is taken to be in the vector,
// and the result of the search is not checked.
void DynamicDataView::deselectDescendants(const Container& container) {
  for (size_t i = 0; i < container.size(); ++i) {
    const Value& element = container.at(i);
    if (isContainerValue(element)) deselectDescendants(*element.getContainer());
    const uint64_t uKey = container.childPathHash(i);
    if (m_setSelection.erase(uKey) != 0)
      m_vecSelection.erase(std::find(m_vecSelection.begin(), m_vecSelection.end(), uKey));
  }
  m_bRestyle = true;
}

// A plain click makes this row the only selection, while Ctrl adds the row or takes it out.
void DynamicDataView::onRowClick(uint64_t uKey) {
  if (!MyGUI::InputManager::getInstance().isControlPressed()) {
    select(uKey, false, true);
  } else if (isSelected(uKey)) {
    deselect(uKey, true);
  } else {
    select(uKey, true, true);
  }
}

void DynamicDataView::onHeaderClick(uint64_t uKey, Container* /*pHolder*/) {
  int64_t now = steadyNowNs();
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  const bool bCtrl = input.isControlPressed();
  CollapseState& state = m_mapCollapsed[uKey];
  // Shift selects every row between the anchor and this one, in either direction. If one of them
  // has no slot, the click is handled as an ordinary one. The anchor does not move, so a further
  // Shift click stretches the range from the same row.
  if (input.isShiftPressed() && !bCtrl && uKey != m_uRangeAnchorKey) {
    const int32_t iFrom = rowIndexOf(m_uRangeAnchorKey), iTo = rowIndexOf(uKey);
    if (iFrom >= 0 && iTo >= 0) {
      m_vecSelection.clear();
      m_setSelection.clear();
      for (int32_t i = std::min(iFrom, iTo); i <= std::max(iFrom, iTo); ++i) {
        const uint64_t uRowKey = m_vecRowSlots[size_t(i)].key;
        if (m_setSelection.insert(uRowKey).second) m_vecSelection.push_back(uRowKey);
      }
      m_bRestyle = true;
      eventSelectionChanged(this);
      return;
    }
  }
  m_uRangeAnchorKey = uKey;
  // Only a second click on the same header within the interval counts as a double click.
  if (uKey == m_uLastClickKey && now - m_lastClickTime < kDoubleClickNs) {
    if (bCtrl) {
      const Value& node = m_pData != nullptr ? m_pData->m_root.findByPath(uKey) : Value::sharedNull();
      if (isContainerValue(node)) {
        const Container& container = *node.getContainer();
        bool bFirst = true, bCommon = false;
        for (size_t i = 0; i < container.size(); ++i) {
          const Value& element = container.at(i);
          if (!isContainerValue(element)) continue;
          deselectDescendants(container);
          CollapseState& child = m_mapCollapsed[element.getContainer()->m_uPathHash];
          if (bFirst) {
            // The first nested node decides for all of them: if it is open, all close, even when
            // others were closed already, and the next double click with Ctrl opens them all.
            bCommon = !child.collapsed;
            bFirst = false;
          }
          child.collapsed = bCommon;
        }
      }
    } else {
      state.collapsed = !state.collapsed;
      select(uKey, false, true);
    }
    m_bDirty = true;
    // Moves the stored time back so that a quick third click is not taken for another double
    // click. With an interval of 300, a second click at 1000 is stored as 700, and a third at 1100
    // is 400 away and counts as single.
    now -= kDoubleClickNs;
  } else {
    m_uLastClickKey = uKey;
    onRowClick(uKey);
  }
  m_lastClickTime = now;
}
