// The widgets of the view's rows: each kept under a key made from its row and its kind, so a rebuild
// gives a row that still exists the widget it had, with a fresh record and look.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "core/dd/DynamicData.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI.h>
#include <xxhash.h>

namespace {
// Supplies the widgets the layout asks for and routes their pointer events. Each add function gets
// its widget from getRowWidget, which looks it up by kind and m_uCurrentKey or runs the factory,
// so m_uCurrentKey must name the row before the call. Factories set what lasts for the widget's
// life, such as focus flags and delegates; text, colours and the record are written again on each
// pass. The record in the user data carries the rectangle and the click closures, and
// onRowReleased reads the closures back from there.
const MyGUI::Colour kNoColour(0.0f, 0.0f, 0.0f, 0.0f);

// Leaves both click closures empty, so a reused widget drops those of the last pass unless the
// caller sets new ones.
DynamicDataView::WidgetUserData recordFor(const DynamicDataView::RowRect& rect, uint64_t uKey) {
  DynamicDataView::WidgetUserData data;
  data.rect = rect.rect;
  data.relRect = rect.relRect;
  data.key = uKey;
  return data;
}
} // namespace

// The variant is the seed of the hash, so one kind name gives separate keys: "Label" with 0 and
// "Label" with 1 are two widgets that can stand in the same row.
uint64_t DynamicDataView::kindHash(std::string_view kind, uint64_t uVariant) {
  return XXH3_64bits_withSeed(kind.data(), kind.size(), uVariant);
}

// Finds or makes the one widget for this kind in the current row. Asking twice for the same kind
// under the same m_uCurrentKey returns the same widget, and the second caller overwrites the
// record of the first.
MyGUI::Widget* DynamicDataView::getRowWidget(uint64_t uKindHash,
                                             const std::function<MyGUI::Widget*()>& fnFactory,
                                             bool bReattach) {
  const uint64_t uWidgetKey = DynamicData::chainHash(uKindHash, m_uCurrentKey);
  MyGUI::Widget* pWidget = nullptr;
  const auto it = m_mapRowWidgets.find(uWidgetKey);
  if (it == m_mapRowWidgets.end()) {
    ++m_uWidgetsCreated;
    pWidget = fnFactory();
    m_mapRowWidgets.emplace(uWidgetKey, pWidget);
  } else {
    ++m_uWidgetsReused;
    pWidget = it->second;
    // Detaching and attaching again moves a kept widget to the end of the panel's children, behind
    // those made earlier in this pass. A new widget lands there anyway.
    if (bReattach) {
      pWidget->detachFromWidget();
      pWidget->attachToWidget(m_pContentPanel);
    }
  }
  // New and reused boxes are both listed, in the order the pass asks for them. The false argument
  // makes the cast give null for other widget types instead of throwing.
  if (auto* pBox = pWidget->castType<AdvanceEditBox>(false)) m_vecEditBoxes.push_back(pBox);
  // Marks the widget as used in this pass; a key missing from this set leaves its widget to the
  // sweep that follows.
  m_setSeenKeys.insert(uWidgetKey);
  return pWidget;
}

// Used for backgrounds, lines and diff markers. Without mouse focus it lets the pointer through to
// the row widgets.
MyGUI::Widget* DynamicDataView::makePlainWidget() {
  MyGUI::Widget* pWidget = m_pContentPanel->createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(), MyGUI::Align::Left | MyGUI::Align::Top, "");
  pWidget->setNeedMouseFocus(false);
  pWidget->setNeedKeyFocus(false);
  return pWidget;
}

// Makes an area that takes the mouse while drawn fully transparent. The delegates are added here
// because they stay with the widget when it is reused; adding them in addSelectArea or
// addClickArea would attach them again on every pass.
MyGUI::Widget* DynamicDataView::makeClickWidget(bool bSelectArea) {
  MyGUI::Widget* pWidget = m_pContentPanel->createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(), MyGUI::Align::Left | MyGUI::Align::Top, "");
  pWidget->setNeedMouseFocus(true);
  pWidget->setNeedKeyFocus(false);
  pWidget->setNeedToolTip(true);
  pWidget->setAlpha(0.0f);
  pWidget->setColour(kNoColour);
  // Select areas leave their look to restyleRow, while click areas switch straight between the
  // hover colour and nothing.
  if (bSelectArea) {
    pWidget->eventMouseSetFocus += MyGUI::newDelegate(this, &DynamicDataView::onRowSetFocus);
    pWidget->eventMouseLostFocus += MyGUI::newDelegate(this, &DynamicDataView::onRowLostFocus);
  } else {
    pWidget->eventMouseSetFocus += MyGUI::newDelegate(this, &DynamicDataView::onClickAreaSetFocus);
    pWidget->eventMouseLostFocus += MyGUI::newDelegate(this, &DynamicDataView::onClickAreaLostFocus);
  }
  pWidget->eventMouseButtonReleased += MyGUI::newDelegate(this, &DynamicDataView::onRowReleased);
  pWidget->eventToolTip += MyGUI::newDelegate(this, &DynamicDataView::onRowToolTip);
  hookWidget(pWidget);
  return pWidget;
}

// Besides the widget, this registers the row itself, which addClickArea does not do.
MyGUI::Widget* DynamicDataView::addSelectArea(const RowRect& rect, std::function<void()> fnClick,
                                              std::function<void(int, int)> fnContextClick) {
  static const uint64_t s_uKind = kindHash("SelectArea");
  MyGUI::Widget* pWidget = getRowWidget(
      s_uKind, [this] { return makeClickWidget(true); }, false);
  WidgetUserData data = recordFor(rect, m_uCurrentKey);
  data.onClick = std::move(fnClick);
  data.onContextClick = std::move(fnContextClick);
  pWidget->setUserData(data);
  restyleRow(pWidget, false);
  m_vecRows.push_back(pWidget);
  // The tree layout also adds slots for rows it only measures, so an index into m_vecRowSlots need
  // not match one into m_vecRows.
  m_vecRowSlots.push_back({m_uCurrentKey, rect});
  return pWidget;
}

// For a clickable spot inside a row: it has its own hover look and is not entered in the row
// lists, so range selection does not count it as a row.
MyGUI::Widget* DynamicDataView::addClickArea(const RowRect& rect, std::function<void()> fnClick,
                                             std::function<void(int, int)> fnContextClick) {
  static const uint64_t s_uKind = kindHash("ClickArea");
  MyGUI::Widget* pWidget = getRowWidget(
      s_uKind, [this] { return makeClickWidget(false); }, false);
  WidgetUserData data = recordFor(rect, m_uCurrentKey);
  data.onClick = std::move(fnClick);
  data.onContextClick = std::move(fnContextClick);
  pWidget->setUserData(data);
  return pWidget;
}

MyGUI::Widget* DynamicDataView::addImage(const RowRect& rect, const std::string& sTexture,
                                         const MyGUI::Colour& colour) {
  static const uint64_t s_uKind = kindHash("ImageBox");
  MyGUI::Widget* pWidget = getRowWidget(
      s_uKind,
      [this] {
        auto* pImage = m_pContentPanel->createWidget<MyGUI::ImageBox>(
            "WhiteSkin", MyGUI::IntCoord(), MyGUI::Align::Left | MyGUI::Align::Top, "");
        pImage->setNeedMouseFocus(false);
        pImage->setNeedKeyFocus(false);
        return static_cast<MyGUI::Widget*>(pImage);
      },
      false);
  pWidget->setUserData(recordFor(rect, m_uCurrentKey));
  pWidget->setColour(colour);
  // A path the data roots refuse (a template's icon may name anything) shows no picture.
  std::string sPath = sTexture;
  // Works on a copy because the call takes the path by reference and may rewrite it.
  if (!DirectoryManager::resolveContentPath(sPath, m_contentUuid)) sPath.clear();
  auto* pImage = pWidget->castType<MyGUI::ImageBox>();
  // A reused box may still show an earlier picture. Comparing names avoids setting the same
  // texture on every rebuild, and an empty path differs from the old name, so the old picture is
  // taken away.
  if (pImage->_getTextureName() != sPath) pImage->setImageTexture(sPath);
  return pWidget;
}

// Gives back the box without setting a texture; a reused one still has its earlier content, so the
// caller has to set it each time.
TextureBox* DynamicDataView::addTextureBox(const RowRect& rect) {
  static const uint64_t s_uKind = kindHash("TextureBox");
  MyGUI::Widget* pWidget = getRowWidget(
      s_uKind,
      [this] {
        MyGUI::Widget* pBox = m_pContentPanel->createWidgetT("TextureBox", "TextureBox", MyGUI::IntCoord(),
                                                             MyGUI::Align::Left | MyGUI::Align::Top, "");
        pBox->setNeedMouseFocus(false);
        pBox->setNeedKeyFocus(false);
        return pBox;
      },
      false);
  pWidget->setUserData(recordFor(rect, m_uCurrentKey));
  return pWidget->castType<TextureBox>();
}

// The alignment is part of the kind, so a left and a right label can share a row key without
// replacing each other.
MyGUI::Widget* DynamicDataView::addLabel(const RowRect& rect, const std::string& sText, bool bAlignLeft,
                                         const MyGUI::Colour& colour) {
  MyGUI::Widget* pWidget = getRowWidget(
      kindHash("Label", bAlignLeft ? 1 : 0),
      [this] {
        auto* pText = m_pContentPanel->createWidget<MyGUI::TextBox>(
            "TextBox", MyGUI::IntCoord(), MyGUI::Align::Left | MyGUI::Align::Top, "");
        pText->setNeedMouseFocus(false);
        pText->setNeedKeyFocus(false);
        return static_cast<MyGUI::Widget*>(pText);
      },
      false);
  pWidget->setUserData(recordFor(rect, m_uCurrentKey));
  auto* pText = pWidget->castType<MyGUI::TextBox>();
  pText->setCaption(sText);
  pText->setTextColour(colour);
  pText->setTextAlign(bAlignLeft ? MyGUI::Align::Left | MyGUI::Align::VCenter
                                 : MyGUI::Align::Right | MyGUI::Align::VCenter);
  pText->setFontName(style->labelFont);
  return pWidget;
}

AdvanceEditBox* DynamicDataView::addEditableLabel(const RowRect& rect, const std::string& sText,
                                                  bool bAlignLeft, const MyGUI::Colour& colour) {
  MyGUI::Widget* pWidget = getRowWidget(
      kindHash("EditableLabel", bAlignLeft ? 1 : 0),
      [this] {
        auto* pBox = m_pContentPanel
                         ->createWidgetT("AdvanceEditBox", "EditorEditBox", MyGUI::IntCoord(),
                                         MyGUI::Align::Left | MyGUI::Align::Top, "")
                         ->castType<AdvanceEditBox>();
        pBox->setNeedToolTip(true);
        // Without mouse focus the box does not catch clicks, which reach the select area over the
        // same row instead.
        pBox->setNeedMouseFocus(false);
        pBox->setNeedKeyFocus(false);
        pBox->mTabStop = false;
        pBox->eventValueChanged += MyGUI::newDelegate(this, &DynamicDataView::onEditBoxValueChanged);
        pBox->eventToolTip += MyGUI::newDelegate(this, &DynamicDataView::onRowToolTip);
        return static_cast<MyGUI::Widget*>(pBox);
      },
      false);
  WidgetUserData data = recordFor(rect, m_uCurrentKey);
  // The record's key is that of the row, so this flag is what marks the box as holding the name.
  data.isKeyLabel = 1;
  pWidget->setUserData(data);
  auto* pBox = pWidget->castType<AdvanceEditBox>();
  pBox->setString(sText);
  pBox->setTextColour(colour);
  pBox->mShowBackground = false;
  pBox->setColours(style->editBoxColour, style->editBoxEditingColour, style->editBoxBarColour,
                   style->editBoxHoveredColour);
  pBox->setFontName(style->labelFont);
  pBox->setTextAlign(bAlignLeft ? MyGUI::Align::Left | MyGUI::Align::VCenter
                                : MyGUI::Align::Right | MyGUI::Align::VCenter);
  pBox->mTabStop = false;
  // Lets the name box be found by row key; a later pass overwrites the entry.
  m_mapNameEditors[m_uCurrentKey] = pBox;
  return pBox;
}

// Marks a row whose value differs from the saved document. It has to run after the row is laid
// out, since its lower edge comes from the cursor, and with m_uCurrentKey equal to uRowKey, since
// the widget is looked up by the former and its record carries the latter.
void DynamicDataView::addDiffMarker(uint64_t uRowKey, const RowStart& start) {
  if (m_pSavedData == nullptr || m_pData == nullptr) return;
  const DynamicData::Value& saved = m_pSavedData->m_root.findByPath(uRowKey);
  const DynamicData::Value& current = m_pData->m_root.findByPath(uRowKey);
  // Equal hashes mean no marker. A path that is null in the saved document counts as added, even
  // if the current value is null too.
  if (!saved.isNull() && saved.hash(0) == current.hash(0)) return;
  const MyGUI::Colour& colour = saved.isNull() ? style->diffAddedColour : style->diffChangedColour;
  static const uint64_t s_uKind = kindHash("DiffMarker");
  MyGUI::Widget* pWidget = getRowWidget(
      s_uKind, [this] { return makePlainWidget(); }, false);
  RowRect rect;
  // Spans from the row's start to the cursor's bottom: start 40, cursor at 60 with height 20 gives
  // 40 to 80.
  rect.rect = {0, start.y, style->diffMarkerWidth, m_cursor.y + m_cursor.height};
  rect.relRect = {0.0f, start.relY, 0.0f, m_cursor.relY + m_cursor.relHeight};
  pWidget->setUserData(recordFor(rect, uRowKey));
  pWidget->setColour(colour);
}

// ---- pointer input on row widgets

void DynamicDataView::onRowSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* /*pOld*/) {
  restyleRow(pSender, true);
}

void DynamicDataView::onRowLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* /*pNew*/) {
  restyleRow(pSender, false);
}

void DynamicDataView::onClickAreaSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* /*pOld*/) {
  pSender->setAlpha(style->hoveredAlpha);
  pSender->setColour(style->hoveredColour);
}

// Restores the transparent state that makeClickWidget set up.
void DynamicDataView::onClickAreaLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* /*pNew*/) {
  pSender->setAlpha(0.0f);
  pSender->setColour(kNoColour);
}

void DynamicDataView::onRowReleased(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button) {
  // Copied: a handler may rebuild the rows and replace the sender's record.
  const WidgetUserData* pData = pSender->getUserData<WidgetUserData>(false);
  // A widget without a record gives null here instead of throwing, and the click is ignored.
  if (pData == nullptr) return;
  if (button == MyGUI::MouseButton::Left) {
    const std::function<void()> fnClick = pData->onClick;
    if (fnClick) fnClick();
  } else if (button == MyGUI::MouseButton::Right) {
    // The pointer position is passed on so that a menu can open there.
    const std::function<void(int, int)> fnContext = pData->onContextClick;
    if (fnContext) fnContext(iX, iY);
  }
}

// Name boxes are hooked to this in addEditableLabel. Edit boxes and check boxes both end in
// commitEdit, which receives only the widget.
void DynamicDataView::onEditBoxValueChanged(AdvanceEditBox* pBox) { commitEdit(pBox); }

void DynamicDataView::onEditBoxTab(AdvanceEditBox* pBox, bool bBackwards) {
  focusNextEditBox(pBox, bBackwards);
}

void DynamicDataView::onCheckBoxChanged(EditorCheckBox* pBox) { commitEdit(pBox); }
