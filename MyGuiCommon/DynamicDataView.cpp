/*
 * Keeps the rows of one document in step with its data, and handles their scrolling, selection and
 * keys. The owner hands the document in through setData, which compares hashes and at most sets a
 * dirty flag; the frame start then rebuilds, placing rows and destroying widgets the new pass did
 * not use. Scrolling changes m_contentOffset and goes through updateScroll, which clamps it and
 * asks for another build once the view leaves the band that has widgets. Event handlers leave
 * rebuilding and restyling to the frame start through flags, so a widget is not destroyed while it
 * is still reporting an event.
 */
#include "MyGuiCommon/DynamicDataView.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorStyle.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace {
// The tag alone is not enough: callers go on to use getContainer(), so a value tagged as object or
// array but holding no container counts as a leaf.
bool isContainer(const DynamicData::Value& value) {
  return (value.tag() == DynamicData::ValueTag::Object || value.tag() == DynamicData::ValueTag::Array) &&
         value.hasContainer();
}
} // namespace

DynamicDataView::DynamicDataView() : m_uRootKey(DynamicData::rootHash()), style(EditorStyle::getDefault()) {}

DynamicDataView::~DynamicDataView() = default;

void DynamicDataView::initialiseOverride() {
  MyGUI::Widget::initialiseOverride();
  setNeedKeyFocus(true);
  m_pClient = this;
  // The first skin part named "Client" becomes the client; a skin without one leaves the view
  // itself in that role.
  for (MyGUI::Widget* pChild : getSkinWidgetsByName("Client")) {
    m_pClient = pChild;
    break;
  }
  const MyGUI::IntCoord clientCoord(0, 0, m_pClient->getWidth(), m_pClient->getHeight());
  m_pContentPanel = m_pClient->createWidget<MyGUI::Widget>("PanelEmpty", clientCoord,
                                                           MyGUI::Align::Left | MyGUI::Align::Top, "");
  // The panel takes the mouse so that wheel turns over places no row widget covers still reach the
  // handler hooked below.
  m_pContentPanel->setNeedMouseFocus(true);
  m_pScrollThumb = m_pClient->createWidget<MyGUI::Widget>("WhiteSkin", clientCoord,
                                                          MyGUI::Align::Left | MyGUI::Align::Top, "");
  m_pScrollThumb->setAlpha(style->thumbAlpha);
  m_pScrollThumb->eventMouseLostFocus += MyGUI::newDelegate(this, &DynamicDataView::onThumbLostFocus);
  m_pScrollThumb->eventMouseSetFocus += MyGUI::newDelegate(this, &DynamicDataView::onThumbSetFocus);
  m_pScrollThumb->eventMouseButtonPressed += MyGUI::newDelegate(this, &DynamicDataView::onThumbPressed);
  m_pScrollThumb->eventMouseDrag += MyGUI::newDelegate(this, &DynamicDataView::onThumbDrag);
  hookWidget(m_pScrollThumb);
  hookWidget(m_pClient);
  hookWidget(m_pContentPanel);
  // Rows pass the key focus up to the view; when the skin gives a client of its own, the view
  // itself must hear the keys too.
  if (m_pClient != this) hookWidget(this);
  // Paired with the removal in shutdownOverride; the delegate holds a bare pointer to this view.
  MyGUI::Gui::getInstance().eventFrameStart += MyGUI::newDelegate(this, &DynamicDataView::onFrameStart);
  rebuild();
}

void DynamicDataView::shutdownOverride() {
  MyGUI::Widget::shutdownOverride();
  eventViewShutdown(this);
  // The GUI may already be gone at shutdown, hence the pointer form, which answers null instead of
  // failing. A new delegate with the same object and method compares equal to the one added, so it
  // removes that one.
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr())
    pGui->eventFrameStart -= MyGUI::newDelegate(this, &DynamicDataView::onFrameStart);
  // Previews are given back before the map is cleared, since the map is what leads to the widgets
  // holding them.
  for (const auto& [uKey, pWidget] : m_mapRowWidgets)
    releasePreview(pWidget);
  m_mapRowWidgets.clear();
  m_vecRows.clear();
  m_vecRowSlots.clear();
  m_vecUnbuiltRects.clear();
  m_vecEditBoxes.clear();
  m_mapNameEditors.clear();
  m_mapVectorEditGroups.clear();
}

void DynamicDataView::onFrameStart(float /*fTime*/) {
  if (m_bDirty || m_bRebandDue) {
    // Cleared before the rebuild, so a change marked while the rows are being built is kept for
    // the next frame.
    m_bDirty = false;
    rebuild();
  }
  // Restyling comes after the rebuild because the rebuild refills m_vecRows and may destroy
  // widgets the old list pointed to.
  if (m_bRestyle) {
    m_bRestyle = false;
    MyGUI::Widget* pHovered = MyGUI::InputManager::getInstance().getMouseFocusWidget();
    for (MyGUI::Widget* pRow : m_vecRows)
      restyleRow(pRow, pRow == pHovered);
  }
}

// ---- the document

uint64_t DynamicDataView::changeHash(const DynamicData::Document* pSavedData) const {
  // Each step feeds the hash so far into the next as its seed, so the result depends on package,
  // root key, template, saved state and data together. The template enters by address: another
  // template object changes the hash even where its contents are equal.
  uint64_t h =
      XXH3_64bits_withSeed(m_contentUuid.m_arrBytes.data(), m_contentUuid.m_arrBytes.size(), m_uRootKey);
  const DynamicDataTemplateRecord* pTemplate = m_pData != nullptr ? m_pData->m_pTemplate : nullptr;
  h = DynamicData::chainHash(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pTemplate)), h);
  if (pSavedData != nullptr) h = pSavedData->m_root.hash(h);
  if (m_pData != nullptr) h = m_pData->m_root.hash(h);
  return h;
}

void DynamicDataView::setData(DynamicData::Document* pData, const DynamicData::Document* pSavedData,
                              uint64_t uRootKey, const Uuid& contentUuid) {
  // Collapse states and selection are stored by path key, and the same key may name something else
  // under another document, root or package, so both are dropped. No selection event is raised for
  // this.
  if (pData != m_pData || uRootKey != m_uRootKey || contentUuid != m_contentUuid) {
    m_mapCollapsed.clear();
    m_setSelection.clear();
    m_vecSelection.clear();
    m_bDirty = true;
  } else if (pData != nullptr && changeHash(m_pSavedData) != m_uBuiltHash) {
    m_bDirty = true;
  }
  m_pData = pData;
  m_pSavedData = pSavedData;
  m_uRootKey = uRootKey;
  m_contentUuid = contentUuid;
}

void DynamicDataView::rebuild() {
  // A pass that met a node whose background it left out on an old span, or whose scroll position was
  // clamped out of the band it built for, runs again with what it learnt.
  m_bRebuilding = true;
  // Three passes at most, so a layout that keeps missing cannot hold up the frame. While
  // m_bRebuilding is set, updateScroll does not ask for another build; this loop makes that check
  // itself.
  for (int iPass = 0; iPass < 3; ++iPass) {
    buildPass();
    if (!m_bSpanMissed && liveBandCoversView()) break;
  }
  m_bRebuilding = false;
  m_bRebandDue = false;
}

void DynamicDataView::buildPass() {
  m_clientSize = m_pClient != nullptr ? m_pClient->getSize() : getSize();
  m_cursor = LayoutCursor();
  m_uCurrentKey = 0;
  // The offset is zero or negative, so its negation is the first visible content line. With offset
  // -500 and a client 300 high, the view starts at 500 and the live band runs from 200 to 1100.
  const int32_t iViewTop = -m_contentOffset.top;
  m_iLiveTop = iViewTop - m_clientSize.height;
  m_iLiveBottom = iViewTop + 2 * m_clientSize.height;
  m_bSpanMissed = false;
  // The row holding key focus keeps its widgets wherever it is, so an edit in progress survives.
  m_uFocusKey = kNoKey;
  // Climbs from the focused widget, which may lie deep inside a row widget, to the ancestor that
  // is a direct child of the content panel, since that one carries the row's record. Focus
  // elsewhere leaves kNoKey.
  for (MyGUI::Widget* pFocus = MyGUI::InputManager::getInstance().getKeyFocusWidget(); pFocus != nullptr;
       pFocus = pFocus->getParent()) {
    if (pFocus->getParent() != m_pContentPanel || m_pContentPanel == nullptr) continue;
    if (const WidgetUserData* pData = pFocus->getUserData<WidgetUserData>(false)) m_uFocusKey = pData->key;
    break;
  }
  // These lists describe one pass and start empty. The widgets stay in m_mapRowWidgets for reuse,
  // and m_mapNodeSpans is left alone so that a pass can draw on what an earlier one measured.
  m_vecRowSlots.clear();
  m_vecUnbuiltRects.clear();
  m_vecRows.clear();
  m_mapVectorEditGroups.clear();
  m_mapNameEditors.clear();
  m_vecEditBoxes.clear();
  m_setSeenKeys.clear();
  if (!style->backgroundColours.empty()) setColour(style->backgroundColours.front());

  // Stays 0 when no document is attached.
  m_uBuiltHash = 0;
  if (m_pData != nullptr) {
    m_cursor.lineIndent += style->indent;
    DynamicData::Value& shown = m_pData->m_root.findByPath(m_uRootKey);
    if (isContainer(shown)) {
      // A holder exists when the shown root is a node inside the document; its label is then its
      // member name. The document root has no holder and takes the template's name, or "Root"
      // where there is none.
      DynamicData::Container* pHolder = m_pData->m_root.findContainerOf(m_uRootKey);
      const bool bNoTemplate = m_pData->m_pTemplate == nullptr;
      std::string sLabel = "Root";
      if (pHolder != nullptr)
        sLabel = getMemberName(*pHolder, pHolder->indexOfChildPath(m_uRootKey), bNoTemplate);
      else if (!bNoTemplate && !m_pData->m_pTemplate->name().empty())
        sLabel = toDisplayName(m_pData->m_pTemplate->name());
      addContainerNode(*shown.getContainer(), sLabel, 0, pHolder, bNoTemplate);
    }
    m_cursor.lineIndent -= style->indent;
    // setData compares later hashes with this one; as long as they agree, the rows are left as
    // they are.
    m_uBuiltHash = changeHash(m_pSavedData);
  }

  MyGUI::WidgetManager& widgets = MyGUI::WidgetManager::getInstance();
  // Sweeps out the widgets whose key this pass did not meet. The preview is released first because
  // that needs the widget alive, and erase supplies the next iterator because the current one
  // becomes invalid.
  for (auto it = m_mapRowWidgets.begin(); it != m_mapRowWidgets.end();) {
    if (m_setSeenKeys.count(it->first) != 0) {
      ++it;
      continue;
    }
    releasePreview(it->second);
    widgets.destroyWidget(it->second);
    it = m_mapRowWidgets.erase(it);
  }

  // Above the rows.
  m_pScrollThumb->detachFromWidget();
  m_pScrollThumb->attachToWidget(m_pClient);
  // Placement ends in updateScroll, which may clamp the offset when the document got shorter;
  // rebuild then checks whether the band still covers the view.
  layoutRows(m_clientSize.width, m_clientSize.height);
}

// ---- placement and scrolling

void DynamicDataView::layoutRows(int32_t iWidth, int32_t iHeight) {
  if (m_pContentPanel == nullptr) return;
  const float fW = float(iWidth), fH = float(iHeight);
  int32_t iRight = 0, iBottom = 0;
  const size_t uCount = m_pContentPanel->getChildCount();
  for (size_t i = 0; i < uCount; ++i) {
    MyGUI::Widget* pChild = m_pContentPanel->getChildAt(i);
    const WidgetUserData* pData = pChild->getUserData<WidgetUserData>(false);
    // Children without a record are not placed and do not count towards the content size.
    if (pData == nullptr) continue;
    // An edge is the client size times its proportional part plus its pixel part. In a client 400
    // wide, a left edge of 0.5 and 4 falls at 204, and a right edge of 1.0 and -10 at 390, giving
    // a width of 186.
    const float l = fW * pData->relRect.left + float(pData->rect.left);
    const float t = fH * pData->relRect.top + float(pData->rect.top);
    const float r = fW * pData->relRect.right + float(pData->rect.right);
    const float b = fH * pData->relRect.bottom + float(pData->rect.bottom);
    const MyGUI::IntCoord coord(int(std::floor(l)), int(std::floor(t)), int(std::floor(r - l)),
                                int(std::floor(b - t)));
    pChild->setCoord(coord);
    // Has to follow setCoord, since the name is fitted to the width it has just been given.
    if (pData->nameFontHeight > 0) fitNameToColumn(pChild, pData->nameFontHeight);
    iRight = std::max(iRight, coord.right());
    iBottom = std::max(iBottom, coord.bottom());
  }
  // Rows without widgets still count towards the extent; otherwise the panel would shrink to the
  // built band and the rest of the document could not be scrolled to.
  for (const RowRect& rect : m_vecUnbuiltRects) {
    const float l = fW * rect.relRect.left + float(rect.rect.left);
    const float t = fH * rect.relRect.top + float(rect.rect.top);
    const float r = fW * rect.relRect.right + float(rect.rect.right);
    const float b = fH * rect.relRect.bottom + float(rect.rect.bottom);
    iRight = std::max(iRight, int(std::floor(l)) + int(std::floor(r - l)));
    iBottom = std::max(iBottom, int(std::floor(t)) + int(std::floor(b - t)));
  }
  m_pContentPanel->setSize(std::max(iRight, 0), std::max(iBottom, 0));
  updateScroll();
}

// Member names stand right-aligned against their values. A name too wide for the column is drawn
// smaller first; one that is too wide even then is aligned left and shown from its first letter,
// so that the end is what is cut (cutting the start leaves "ditor" of "showInEditor").
void DynamicDataView::fitNameToColumn(MyGUI::Widget* pName, int32_t iFontHeight) {
  // The cast answers null for a widget of another kind instead of raising an error.
  auto* pText = pName->castType<MyGUI::TextBox>(false);
  if (pText == nullptr) return;
  const bool bFits = fitCaptionToBox(pText, iFontHeight);
  const MyGUI::Align align = (bFits ? MyGUI::Align::Right : MyGUI::Align::Left) | MyGUI::Align::VCenter;
  // AdvanceEditBox keeps an alignment of its own, so it is compared and set through that class. In
  // both branches the alignment is set only when it differs.
  if (auto* pBox = pName->castType<AdvanceEditBox>(false)) {
    if (pBox->mTextAlign != align) pBox->setTextAlign(align);
    if (!bFits) pBox->setHScrollPosition(0);
  } else if (pText->getTextAlign() != align) {
    pText->setTextAlign(align);
  }
}

void DynamicDataView::updateScroll() {
  if (m_pContentPanel == nullptr) return;
  const int32_t iContent = m_pContentPanel->getHeight();
  const int32_t iClientW = m_pClient->getWidth(), iClientH = m_pClient->getHeight();
  if (iContent > iClientH) {
    // The lowest offset still leaves one row height of content at the top of the view. With
    // content 1000 high and rows of 20 it is -980.
    const int32_t iLowest = style->rowHeight - iContent;
    m_contentOffset.top = std::max(std::min(m_contentOffset.top, 0), iLowest);
    m_pScrollThumb->setVisible(true);
    // The thumb's height is to the track as the client is to the content. With a client of 300,
    // content of 1000 and end margins of 5, the track is 290 and the thumb 87, unless the minimum
    // is larger. The 64-bit products keep long documents from overflowing.
    const int32_t iTrack = iClientH - 2 * style->thumbEndMargin;
    const int32_t iThumbH =
        std::max(style->thumbMinHeight, int32_t(int64_t(iTrack) * iClientH / std::max(iContent, 1)));
    // Offset and divisor are both negative, so the quotient runs from 0 to 1 down the track: with
    // the numbers above and rows of 20, offset -490 puts the thumb at 5 + 101 = 106. The
    // substitute 1 avoids dividing by zero when the content is exactly one row high.
    const int32_t iDivisor = iLowest != 0 ? iLowest : 1;
    const int32_t iThumbTop =
        style->thumbEndMargin + int32_t(int64_t(iTrack - iThumbH) * m_contentOffset.top / iDivisor);
    m_pScrollThumb->setCoord(iClientW - style->thumbRightMargin - style->thumbWidth, iThumbTop,
                             style->thumbWidth, iThumbH);
  } else {
    // Content that fits is shown from its top, whatever the offset was before.
    m_contentOffset.top = 0;
    m_pScrollThumb->setVisible(false);
  }
  m_pContentPanel->setPosition(m_contentOffset);
  // Rows that scrolled into view get their widgets at the next frame start, before anything is drawn;
  // building them here could destroy the widget whose event is being handled.
  if (!m_bRebuilding && m_pData != nullptr && !liveBandCoversView()) m_bRebandDue = true;
}

bool DynamicDataView::liveBandCoversView() const {
  // With no document there is nothing to build, so the band counts as covering and no further pass
  // is asked for.
  if (m_pData == nullptr || m_pClient == nullptr) return true;
  // A band built at offset -500 for a client 300 high spans 200 to 1100, so it serves view tops
  // from 200 to 800: a full screen of scrolling either way before rows must be built again.
  const int32_t iViewTop = -m_contentOffset.top;
  return iViewTop >= m_iLiveTop && iViewTop + m_pClient->getHeight() <= m_iLiveBottom;
}

bool DynamicDataView::isSpanLive(uint64_t uKey, int32_t iTop, int32_t iBottom) const {
  // The focused and the pinned row are live wherever they lie. Both members hold kNoKey when
  // unset, so that key is excluded first; otherwise it would match them.
  if (uKey != kNoKey && (uKey == m_uFocusKey || uKey == m_uPinnedKey)) return true;
  // Touching the band's edge is enough.
  return iBottom >= m_iLiveTop && iTop <= m_iLiveBottom;
}

int32_t DynamicDataView::contentTop(const RowRect& rect) const {
  // Rounds down as layoutRows does, so tests against the band use the line the row is placed on.
  return int32_t(std::floor(float(m_clientSize.height) * rect.relRect.top + float(rect.rect.top)));
}

int32_t DynamicDataView::contentBottom(const RowRect& rect) const {
  return int32_t(std::floor(float(m_clientSize.height) * rect.relRect.bottom + float(rect.rect.bottom)));
}

MyGUI::IntCoord DynamicDataView::slotCoord(const RowSlot& slot) const {
  // The same arithmetic as in layoutRows, which gives a row without widgets the coordinate it
  // would have if it were built.
  const float fW = float(m_clientSize.width), fH = float(m_clientSize.height);
  const RowRect& r = slot.rect;
  const float l = fW * r.relRect.left + float(r.rect.left), t = fH * r.relRect.top + float(r.rect.top);
  const float rt = fW * r.relRect.right + float(r.rect.right),
              b = fH * r.relRect.bottom + float(r.rect.bottom);
  return MyGUI::IntCoord(int(std::floor(l)), int(std::floor(t)), int(std::floor(rt - l)),
                         int(std::floor(b - t)));
}

void DynamicDataView::setSize(const MyGUI::IntSize& size) {
  MyGUI::Widget::setSize(size);
  // The base call comes first so that the client has its new size by now. m_pClient is null until
  // initialiseOverride has run, and a size may be set before that.
  if (m_pClient != nullptr) layoutRows(m_pClient->getWidth(), m_pClient->getHeight());
}

void DynamicDataView::setCoord(const MyGUI::IntCoord& coord) {
  // Read before the base call changes the size. A mere move needs no new layout, because rows are
  // placed relative to the client.
  const bool bResized = coord.size() != getSize();
  MyGUI::Widget::setCoord(coord);
  if (bResized && m_pClient != nullptr) layoutRows(m_pClient->getWidth(), m_pClient->getHeight());
}

void DynamicDataView::onMouseWheel(MyGUI::Widget* /*pSender*/, int iRel) {
  // Only the direction of the turn counts, not its amount, and zero counts as downwards. With rows
  // of 20 and wheelLines 3, one event moves the content by 60.
  const float fStep = float(iRel <= 0 ? -style->rowHeight : style->rowHeight) * style->wheelLines;
  m_contentOffset.top += int32_t(fStep);
  updateScroll();
}

void DynamicDataView::onThumbPressed(MyGUI::Widget* /*pSender*/, int /*iX*/, int iY,
                                     MyGUI::MouseButton /*button*/) {
  // The distance from the pointer up to the thumb's top, zero or negative. Pressing at 215 on a
  // thumb whose top is at 210 stores -5, so the thumb does not jump to the pointer when the drag
  // begins.
  m_iThumbDragOffset = m_pScrollThumb->getAbsoluteTop() - iY;
}

void DynamicDataView::onThumbDrag(MyGUI::Widget* /*pSender*/, int /*iX*/, int iY,
                                  MyGUI::MouseButton /*button*/) {
  // The top the thumb should have, measured from the start of its track. The stored press offset
  // is added back to the pointer position.
  const int32_t t = m_iThumbDragOffset + iY - style->thumbEndMargin - m_pClient->getAbsoluteTop();
  const int32_t iTrack = m_pClient->getHeight() - style->thumbEndMargin - m_pScrollThumb->getHeight();
  const float f = std::clamp(float(std::max(t, 0)) / float(std::max(iTrack, 1)), 0.0f, 1.0f);
  // The fraction 0 to 1 is mapped onto the range updateScroll allows: rows of 20 and content 1000
  // high give -490 at one half. updateScroll then places the thumb from this offset.
  m_contentOffset.top = int32_t(float(style->rowHeight - m_pContentPanel->getHeight()) * f);
  updateScroll();
}

void DynamicDataView::onThumbSetFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  m_pScrollThumb->setAlpha(style->thumbHoverAlpha);
}

void DynamicDataView::onThumbLostFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  m_pScrollThumb->setAlpha(style->thumbAlpha);
}

void DynamicDataView::scrollIntoView(const MyGUI::IntCoord& row) {
  // A row that is partly visible leaves the offset alone. For a row below a client 300 high, with
  // top 400, height 20 and a bottom margin of 10, the offset becomes -130, which shows the row
  // from 270 to 290.
  const int32_t y = m_contentOffset.top;
  if (row.top + row.height + y < 0)
    m_contentOffset.top = style->scrollMarginTop - row.top;
  else if (row.top + y > m_pClient->getHeight())
    m_contentOffset.top = m_pClient->getHeight() - style->scrollMarginBottom - row.height - row.top;
  updateScroll();
}

// ---- selection and expansion

void DynamicDataView::select(uint64_t uKey, bool bAdditive, bool bNotify) {
  if (bAdditive && isSelected(uKey)) return;
  if (!bAdditive) {
    // Selecting the sole selected key again still notifies on request, but there is nothing to
    // restyle.
    if (m_vecSelection.size() == 1 && m_vecSelection.front() == uKey) {
      if (bNotify) eventSelectionChanged(this);
      return;
    }
    m_vecSelection.clear();
    m_setSelection.clear();
  }
  // The insertion into the set guards the vector against duplicates. The vector keeps the order of
  // selection, whose first key is the primary one.
  if (m_setSelection.insert(uKey).second) m_vecSelection.push_back(uKey);
  m_bRestyle = true;
  if (bNotify) eventSelectionChanged(this);
}

void DynamicDataView::deselect(uint64_t uKey, bool bNotify) {
  // This test also ensures that find below succeeds; erasing at the end iterator would be
  // undefined. When the primary key goes, the next one in order takes its place.
  if (!isSelected(uKey)) return;
  m_vecSelection.erase(std::find(m_vecSelection.begin(), m_vecSelection.end(), uKey));
  m_setSelection.erase(uKey);
  if (bNotify) eventSelectionChanged(this);
  m_bRestyle = true;
}

bool DynamicDataView::isSelected(uint64_t uKey) const { return m_setSelection.count(uKey) != 0; }

uint64_t DynamicDataView::neighbourKey(uint64_t uKey) const {
  if (m_pData == nullptr) return kNoKey;
  const DynamicData::Container* pHolder = m_pData->m_root.findContainerOf(uKey);
  if (pHolder == nullptr) return kNoKey;
  // An only child hands the selection to its holder. This also guarantees a second member for the
  // index step at the end.
  if (pHolder->size() < 2) return pHolder->m_uPathHash;
  // An array answers the same key, so the selection stays at that place in the list.
  if (pHolder->isArray()) return uKey;
  const size_t uIndex = pHolder->indexOfChildPath(uKey);
  if (uIndex == DynamicData::kInvalidIndex) return kNoKey;
  // The next member, or the previous one for the last: of members a, b, c, removing b gives c and
  // removing c gives b.
  return pHolder->childPathHash(uIndex + 1 < pHolder->size() ? uIndex + 1 : uIndex - 1);
}

void DynamicDataView::expandOrCollapseSelected(bool bCollapse) {
  if (m_pData == nullptr || m_vecSelection.empty()) return;
  const uint64_t uKey = m_vecSelection.front();
  const DynamicData::Value& value = m_pData->m_root.findByPath(uKey);
  if (value.isNull()) return;
  const DynamicData::Container* pHolder = m_pData->m_root.findContainerOf(uKey);
  // A leaf has nothing to fold: Left goes to its holder and Right does nothing.
  if (!isContainer(value)) {
    if (bCollapse && pHolder != nullptr) select(pHolder->m_uPathHash, false, true);
    return;
  }
  // A node without an entry gets one here, which starts out expanded.
  CollapseState& state = m_mapCollapsed[uKey];
  if (bCollapse) {
    // Left on a node that is already collapsed climbs to its holder, so repeated presses walk up
    // the tree.
    if (state.collapsed) {
      if (pHolder != nullptr) select(pHolder->m_uPathHash, false, true);
    } else {
      state.collapsed = true;
      m_bDirty = true;
    }
  } else if (!state.collapsed) {
    // Right on a node that is already expanded steps into it; an empty one keeps the selection.
    const DynamicData::Container* pNode = value.getContainer();
    if (!pNode->empty()) select(pNode->childPathHash(0), false, true);
  } else {
    state.collapsed = false;
    m_bDirty = true;
  }
}

// ---- keys

void DynamicDataView::onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character) {
  // An edit box keeps its own keys: neither the tree commands nor eventViewKeyPressed see them.
  if (pSender != nullptr && pSender->isType<MyGUI::EditBox>()) return;
  using K = MyGUI::KeyCode;
  const bool bUp = key == K::ArrowUp || key == K::Numpad8;
  const bool bDown = key == K::ArrowDown || key == K::Numpad2;
  // With Control held, whatever is not used here, Delete and the horizontal arrows included, falls
  // through to eventViewKeyPressed. So do the vertical arrows and D when nothing is selected.
  if (MyGUI::InputManager::getInstance().isControlPressed()) {
    if ((bUp || bDown) && !m_vecSelection.empty()) {
      moveElement(m_vecSelection.front(), bUp);
      return;
    }
    if (key == K::D && !m_vecSelection.empty()) {
      uint64_t uNewKey = 0;
      duplicate(m_vecSelection.front(), &uNewKey);
      return;
    }
  } else if (key == K::Delete || key == K::Decimal) {
    // Without Control, Delete and the arrows are used up even when there is no selection to act
    // on.
    deleteSelected();
    return;
  } else if (bUp || bDown) {
    if (!m_vecSelection.empty()) moveSelectionByRow(bDown);
    return;
  } else if (key == K::ArrowLeft || key == K::Numpad4 || key == K::ArrowRight || key == K::Numpad6) {
    expandOrCollapseSelected(key == K::ArrowLeft || key == K::Numpad4);
    return;
  }
  eventViewKeyPressed(this, key, character);
}

void DynamicDataView::onKeyReleased(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key) {
  // Unlike presses, releases are passed on from edit boxes too.
  eventViewKeyReleased(this, key);
}

void DynamicDataView::deleteSelected() {
  if (m_pData == nullptr || m_vecSelection.empty()) return;
  const uint64_t uKey = m_vecSelection.front();
  // Asked before the removal, because it looks the node up in its holder. If the removal is
  // refused, selection and rows stay as they were. Only the primary key is removed, even when
  // several are selected.
  const uint64_t uNeighbour = neighbourKey(uKey);
  if (!m_pData->removeByPath(uKey, false)) return;
  select(uNeighbour, false, true);
  m_bDirty = true;
  eventDataChanged(this);
}

void DynamicDataView::moveSelectionByRow(bool bDown) {
  // Over every row, built or not: the next row may lie past the built band.
  const size_t n = m_vecRowSlots.size();
  // Without rows (a selection left from a removed node) there is nothing to step over.
  if (n == 0) return;
  const uint64_t uPrimary = m_vecSelection.front();
  bool bMet = false;
  // Walks the rows in a circle until the primary one is met, then takes the row after it. With
  // four rows the order is 0, 1, 2, 3, 0 downwards and 0, 3, 2, 1, 0 upwards, so both ends wrap
  // round. The second lap is needed when the primary row is met last. A primary key without a row
  // moves nothing.
  for (size_t uStep = 0; uStep < 2 * n - 1; ++uStep) {
    const size_t k = bDown ? uStep % n : (2 * n - uStep) % n;
    const RowSlot& slot = m_vecRowSlots[k];
    if (bMet) {
      // Worked out before select, whose event runs the owner's code and could change the slots
      // this reference points into.
      const MyGUI::IntCoord coord = slotCoord(slot);
      select(slot.key, false, true);
      scrollIntoView(coord);
      return;
    }
    if (slot.key == uPrimary) bMet = true;
  }
}

// ---- rows

void DynamicDataView::restyleRow(MyGUI::Widget* pRow, bool bHovered) {
  // A row without a record counts as not selected.
  const WidgetUserData* pData = pRow->getUserData<WidgetUserData>(false);
  const bool bSelected = pData != nullptr && isSelected(pData->key);
  if (bHovered && bSelected) {
    pRow->setAlpha(style->hoveredSelectedAlpha);
    pRow->setColour(style->hoveredSelectedColour);
  } else if (bHovered) {
    pRow->setAlpha(style->hoveredAlpha);
    pRow->setColour(style->hoveredColour);
  } else if (bSelected) {
    pRow->setAlpha(style->selectedAlpha);
    pRow->setColour(style->selectedColour);
  } else {
    pRow->setAlpha(0.0f);
    pRow->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 0.0f));
  }
}

int32_t DynamicDataView::rowIndexOf(uint64_t uKey) const {
  // The index counts m_vecRowSlots, so a row that has no widgets now has one as well.
  for (size_t i = 0; i < m_vecRowSlots.size(); ++i)
    if (m_vecRowSlots[i].key == uKey) return int32_t(i);
  return -1;
}

void DynamicDataView::focusEditor(uint64_t uKey) {
  const auto it = m_mapNameEditors.find(uKey);
  // Nothing happens for a key without a name box, or for a box that is already being edited, whose
  // focus must not be taken anew.
  if (it == m_mapNameEditors.end() || it->second->isEditing() || g_rigworkGuiSystemManager == nullptr) return;
  // The focus is not set here but left with the GUI system manager as a pending request; a pending
  // release is cancelled with it.
  g_rigworkGuiSystemManager->m_pPendingKeyFocus = it->second;
  g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
}

void DynamicDataView::hookWidget(MyGUI::Widget* pWidget) {
  // MyGUI refuses the same delegate twice on one event, so a widget may be hooked once only. That
  // is why initialiseOverride hooks the view separately only when it is not its own client.
  pWidget->eventMouseWheel += MyGUI::newDelegate(this, &DynamicDataView::onMouseWheel);
  pWidget->eventKeyButtonReleased += MyGUI::newDelegate(this, &DynamicDataView::onKeyReleased);
  pWidget->eventKeyButtonPressed += MyGUI::newDelegate(this, &DynamicDataView::onKeyPressed);
}

void DynamicDataView::hookEditBox(AdvanceEditBox* pBox) { hookWidget(pBox); }

void registerDynamicDataView() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  // The factory is looked up under the toolkit's widget category; if the type is already
  // registered there, a further call does nothing.
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  if (!factories.isFactoryExist(sWidgets, DynamicDataView::getClassTypeName()))
    factories.registerFactory<DynamicDataView>(sWidgets);
}
