/*
 * Builds a scrolling column of editor rows that the caller describes anew at each refresh: begin,
 * one call per row from top to bottom, then end. A row lives on between refreshes under a 64-bit
 * id, so its widgets are made once and afterwards only refilled and moved; end destroys the rows
 * that were not described again. The row calls share a pen and a few values meant for one row,
 * such as the next id, tint and tool tip. Widget events look up their row by the sender and run
 * the callbacks stored there. Rows keep plain pointers to the caller's values and write through
 * them between refreshes, so those values must stay alive as long as their rows.
 */
#include "MyGuiCommon/WidgetLayout.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/dd/DynamicData.h"
#include "effect/ParamValue.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <new>

namespace {

constexpr const char* kExpandedIcon = "$GAME_DATA/Gui/Editor/ed_icon_expandfield.png";
constexpr const char* kCollapsedIcon = "$GAME_DATA/Gui/Editor/ed_icon_closefield.png";

// The seed goes into every hash, so the same label or key gives different ids under different
// seeds.
uint64_t hashBytes(const void* pData, size_t uSize, uint64_t uSeed) {
  return XXH3_64bits_withSeed(pData, uSize, uSeed);
}

} // namespace

// An empty answer means that the widget is not in this row. The row lookup and the tool tips test
// for just that, so no role may have an empty name.
std::string WidgetLayout::Row::roleOf(const MyGUI::Widget* pWidget) const {
  for (const auto& [sRole, pOwn] : widgets)
    if (pOwn == pWidget) return sRole;
  return {};
}

// Null for a role the row lacks; onEditAccept relies on this to tell a combo box from the other
// rows.
MyGUI::Widget* WidgetLayout::Row::get(const std::string& sRole) const {
  const auto found = widgets.find(sRole);
  return found != widgets.end() ? found->second : nullptr;
}

// The first width and height are only a start: begin replaces them with the view's client area.
WidgetLayout::WidgetLayout(MyGUI::ScrollView* pView, EditorCallbacks callbacksIn)
    : view(pView), callbacks(std::move(callbacksIn)), style(EditorStyle::getDefault()),
      width(pView->getWidth() - 24), height(pView->getHeight() - 12) {
  view->eventChangeCoord += MyGUI::newDelegate(this, &WidgetLayout::onViewChangeCoord);
}

WidgetLayout::~WidgetLayout() {
  // The rows' widgets going hide a tool tip shown over one: that must not reach an owner's tool
  // tip, which may already be gone with the owner.
  showToolTip = nullptr;
  // The view may already be gone with its window; the rows' widgets went with it.
  if (view == nullptr || MyGUI::WidgetManager::getInstancePtr() == nullptr) return;
  for (auto& [uId, row] : rows)
    for (auto& [sRole, pWidget] : row.widgets)
      MyGUI::WidgetManager::getInstance().destroyWidget(pWidget);
  rows.clear();
  view->eventChangeCoord -= MyGUI::newDelegate(this, &WidgetLayout::onViewChangeCoord);
}

// The caller owns the returned layout. A failed allocation is logged and answered with null
// instead of an exception.
WidgetLayout* WidgetLayout::create(MyGUI::ScrollView* pView, EditorCallbacks callbacks) {
  WidgetLayout* pLayout = new (std::nothrow) WidgetLayout(pView, std::move(callbacks));
  if (pLayout == nullptr)
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(WidgetLayout), ", WidgetLayout, ", __LINE__,
                 ")");
  return pLayout;
}

// For when the view's widgets are already gone: the pointers are dropped and nothing is destroyed.
// The null view then makes the destructor skip its own clean-up.
void WidgetLayout::forgetWidgets() {
  rows.clear();
  focusOrder.clear();
  view = nullptr;
}

void WidgetLayout::begin() {
  const MyGUI::IntCoord viewCoord = view->getViewCoord();
  width = viewCoord.width;
  height = viewCoord.height;
  x = margin;
  y = 0;
  // An id set before the refresh but not used by a row is dropped here.
  nextId = 0;
  focusOrder.clear();
  // First half of the sweep: findOrCreate sets the flag again for each row described, and end
  // removes the rows where it is still off.
  for (auto& [uId, row] : rows)
    row.used = false;
}

namespace {

// A button's caption first gives up the skin's margins beside it (its text box then spans the
// whole button), then its size.
void fitButtonCaption(EditorButton& button) {
  MyGUI::TextBox* pText = button.mText;
  if (pText == nullptr || pText->getCaption().empty()) return;
  const MyGUI::IntCoord whole(0, 0, button.getWidth(), button.getHeight());
  fitCaptionToBox(pText);
  // With a button 100 wide and a text region of 92, the margins are 8. A text too wide for 92 gets
  // a box from -4 with a width of 108, whose region is the whole 100. The box goes back only when
  // the text fits 92 again, so a text of 95 keeps the wide box and does not flip between the two
  // at each refresh.
  const int iMargins = pText->getWidth() - pText->getTextRegion().width;
  if (pText->getTextSize().width > pText->getTextRegion().width && iMargins > 0)
    pText->setCoord(-iMargins / 2, 0, whole.width + iMargins, whole.height);
  else if (pText->getCoord() != whole && pText->getTextSize().width <= whole.width - iMargins)
    pText->setCoord(whole);
  // The box may have changed its width, so the caption is fitted to the new one.
  fitCaptionToBox(pText);
}

} // namespace

void WidgetLayout::end() {
  // The ids are collected first, because erasing a row inside the loop would invalidate the
  // iterator that the loop stands on.
  std::vector<uint64_t> vecGone;
  for (auto& [uId, row] : rows) {
    if (row.used) {
      if (auto found = row.widgets.find("text"); found != row.widgets.end())
        fitCaptionToBox(found->second->castType<MyGUI::TextBox>(false));
      // Check boxes and colour swatches use the role "button" too. The cast with false answers
      // null for them, and only real editor buttons get the caption treatment.
      if (auto found = row.widgets.find("button"); found != row.widgets.end())
        if (auto* pButton = found->second->castType<EditorButton>(false)) fitButtonCaption(*pButton);
      continue;
    }
    for (auto& [sRole, pWidget] : row.widgets)
      MyGUI::WidgetManager::getInstance().destroyWidget(pWidget);
    row.widgets.clear();
    vecGone.push_back(uId);
  }
  for (const uint64_t uId : vecGone)
    rows.erase(uId);
  // The canvas is never lower than the view, even when the rows fill only part of it.
  view->setCanvasSize(width, std::max(y, height));
  // The size this layout was made for; onViewChangeCoord compares against it to tell a resize from
  // other changes.
  canvasWidth = view->getWidth();
  canvasHeight = view->getHeight();
}

// Sources of the id, in order: one set by the caller for this row, the label's text when labels
// are hashed, and the address of the key. The id must come out the same at each refresh, or the
// row is destroyed and made anew, losing an edit in progress.
uint64_t WidgetLayout::rowId(const std::string* pLabel, const void* pKey) {
  if (nextId != 0) {
    const uint64_t uId = nextId;
    // The preset id serves one row only.
    nextId = 0;
    return uId;
  }
  if (hashLabels && pLabel != nullptr) {
    // An empty label gives the bare seed, so rows with empty labels are told apart only by ids set
    // beforehand.
    if (pLabel->empty()) return idSeed;
    return hashBytes(pLabel->data(), pLabel->size(), idSeed);
  }
  // This hashes the pointer itself, not what it points to. A changed value keeps its row, while a
  // value that moved in memory gets a new one.
  if (pKey != nullptr) return hashBytes(&pKey, sizeof(pKey), idSeed);
  RW_ASSERT_TEXT("id");
  const uint32_t uZero = 0;
  return hashBytes(&uZero, sizeof(uZero), idSeed);
}

// The flag tells the caller to make the widgets, which happens only on the first description. An
// id used twice in one refresh yields the same row both times, and its widgets end up where the
// second call puts them.
WidgetLayout::Row& WidgetLayout::findOrCreate(uint64_t uId, bool& bCreated) {
  auto found = rows.find(uId);
  bCreated = found == rows.end();
  if (bCreated) found = rows.emplace(uId, Row{}).first;
  found->second.used = true;
  return found->second;
}

// Searches all rows and their roles. That is done per event and not per refresh, so no map from
// widgets back to rows has to be kept in step.
WidgetLayout::Row* WidgetLayout::findRow(const MyGUI::Widget* pWidget) {
  for (auto& [uId, row] : rows)
    if (!row.roleOf(pWidget).empty()) return &row;
  return nullptr;
}

WidgetLayout::Row* WidgetLayout::findRow(uint64_t uId) {
  const auto found = rows.find(uId);
  return found != rows.end() ? &found->second : nullptr;
}

int WidgetLayout::rowWidth(const LayoutOptions& options) const {
  // A relative size is a share of what is left of the line, not of the view: with a width of 400
  // and the pen at 100, 0.5 gives 150. An absolute size is taken in pixels as it is.
  return options.absolute ? int(options.size) : int(float(width - x) * options.size);
}

void WidgetLayout::newLine() { x = indent + margin; }

// On the same line only x moves, so a row 100 wide with a spacing of 4 puts the next one 104
// further right. When the line ends, y grows by the height of its last row alone, whatever the
// heights of those before it.
void WidgetLayout::advance(int iWidth, int iHeight, bool bSameLine) {
  if (bSameLine) {
    x += iWidth + spacing;
    return;
  }
  y += iHeight + spacing;
  newLine();
}

MyGUI::Colour WidgetLayout::takeTint() {
  const MyGUI::Colour tint =
      nextColourSet ? MyGUI::Colour(nextColour[0], nextColour[1], nextColour[2], 1.0f) : MyGUI::Colour::White;
  // The tint holds for one row. A kind of row that does not take it leaves it for the next one
  // that does.
  nextColourSet = false;
  return tint;
}

// Replaces the row's text at each refresh, so a row described without a tool tip loses its old
// one. The clear is needed because a moved-from string may still hold text.
void WidgetLayout::takeToolTip(Row& row) {
  row.toolTip = std::move(nextToolTip);
  nextToolTip.clear();
}

void WidgetLayout::place(MyGUI::Widget* pWidget, const MyGUI::IntCoord& coord) {
  // Setting equal coordinates again is avoided, so an unchanged layout triggers no work or events
  // in the widgets.
  if (pWidget != nullptr && pWidget->getCoord() != coord) pWidget->setCoord(coord);
}

// Subscribes the layout itself and not the row; the handlers find the row from the sender. It must
// run once per widget, hence the calls from the factories only.
void WidgetLayout::hook(MyGUI::Widget* pWidget, bool bClick, bool bWheel, bool bToolTip) {
  if (bClick) pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &WidgetLayout::onWidgetClick);
  if (bWheel) pWidget->eventMouseWheel += MyGUI::newDelegate(this, &WidgetLayout::onWidgetMouseWheel);
  if (bToolTip) {
    pWidget->setNeedToolTip(true);
    pWidget->eventToolTip += MyGUI::newDelegate(this, &WidgetLayout::onWidgetToolTip);
  }
}

// ---- factories

MyGUI::TextBox* WidgetLayout::createLabel() {
  auto* pText = view->createWidget<MyGUI::TextBox>("BVTextBox_Small_NoBackground",
                                                   MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default);
  pText->setFontName(style->labelFont);
  // The wheel is hooked on labels as well, so that the view scrolls while the pointer rests on a
  // row's widgets.
  hook(pText, false, true, true);
  return pText;
}

AdvanceEditBox* WidgetLayout::createEditBox() {
  auto* pBox = view->createWidgetT("AdvanceEditBox", "EditorEditBox", MyGUI::IntCoord(0, 0, 0, 0),
                                   MyGUI::Align::Default)
                   ->castType<AdvanceEditBox>();
  pBox->setColours(style->editBoxColour, style->editBoxEditingColour, style->editBoxBarColour,
                   style->editBoxHoveredColour);
  pBox->setTextColour(style->editTextColour);
  pBox->eventKeyLostFocus += MyGUI::newDelegate(this, &WidgetLayout::onEditKeyLostFocus);
  // Gaining the key focus counts as the row's click, which is how a field's focus callback is run.
  // A lambda cannot be compared with another, so the layout's address serves as the delegate's id.
  pBox->eventKeySetFocus += MyGUI::newDelegate(
      std::function<void(MyGUI::Widget*, MyGUI::Widget*)>(
          [this](MyGUI::Widget* pSender, MyGUI::Widget* /*pOld*/) { onWidgetClick(pSender); }),
      int64_t(reinterpret_cast<intptr_t>(this)));
  pBox->eventValueChanged += MyGUI::newDelegate(this, &WidgetLayout::onEditAccept);
  pBox->eventTab += MyGUI::newDelegate(this, &WidgetLayout::onEditTab);
  hook(pBox, false, true, true);
  // The box's overlay takes the pointer while it is not edited: its tool tips are the row's too.
  if (MyGUI::Widget* pOverlay = pBox->getOverlay()) {
    pOverlay->setNeedToolTip(true);
    // The overlay has no role in the row, so the box is passed as the sender; looking up the
    // overlay itself would find nothing.
    pOverlay->eventToolTip +=
        MyGUI::newDelegate(std::function<void(MyGUI::Widget*, const MyGUI::ToolTipInfo&)>(
                               [this, pBox](MyGUI::Widget* /*pSender*/, const MyGUI::ToolTipInfo& info) {
                                 onWidgetToolTip(pBox, info);
                               }),
                           int64_t(reinterpret_cast<intptr_t>(this)));
  }
  return pBox;
}

MyGUI::Widget* WidgetLayout::createButton() {
  auto* pButton =
      view->createWidget<MyGUI::Button>("BVWhiteButton", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default);
  pButton->setNeedKeyFocus(false);
  hook(pButton, true, true, true);
  return pButton;
}

MyGUI::ImageBox* WidgetLayout::createImageBox() {
  auto* pImage =
      view->createWidget<MyGUI::ImageBox>("ImageBox", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default);
  pImage->setNeedKeyFocus(false);
  hook(pImage, true, true, true);
  return pImage;
}

MyGUI::Widget* WidgetLayout::createBackground() {
  auto* pWidget =
      view->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default);
  // The backdrop takes no pointer, so it can overlap a button or tile without catching its clicks.
  pWidget->setNeedMouseFocus(false);
  pWidget->setNeedKeyFocus(false);
  return pWidget;
}

MyGUI::Widget* WidgetLayout::createLine() {
  auto* pWidget =
      view->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default);
  hook(pWidget, false, true, false);
  return pWidget;
}

TextureBox* WidgetLayout::createTextureBox() {
  auto* pBox =
      view->createWidgetT("TextureBox", "TextureBox", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default)
          ->castType<TextureBox>();
  pBox->setNeedKeyFocus(false);
  hook(pBox, true, false, true);
  return pBox;
}

EditorCheckBox* WidgetLayout::createCheckBox() {
  auto* pBox = view->createWidgetT("EditorCheckBox", "EditorCheckBox", MyGUI::IntCoord(0, 0, 0, 0),
                                   MyGUI::Align::Default)
                   ->castType<EditorCheckBox>();
  pBox->setColours(style->editBoxColour, style->checkFillColour, style->editBoxHoveredColour);
  pBox->setNeedKeyFocus(false);
  // The value flips on the release event. The hook below therefore leaves the click out, as a
  // second route to the same handler would flip it back.
  pBox->eventMouseButtonReleased += MyGUI::newDelegate(
      std::function<void(MyGUI::Widget*, int, int, MyGUI::MouseButton)>(
          [this](MyGUI::Widget* pSender, int, int, MyGUI::MouseButton) { onWidgetClick(pSender); }),
      int64_t(reinterpret_cast<intptr_t>(this)));
  hook(pBox, false, true, true);
  return pBox;
}

EditorButton* WidgetLayout::createEditorButton() {
  auto* pButton =
      view->createWidgetT("EditorButton", "EditorButton", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default)
          ->castType<EditorButton>();
  pButton->mStyle = style;
  if (pButton->mText != nullptr) pButton->mText->setFontName(style->buttonFont);
  pButton->setNeedKeyFocus(false);
  pButton->eventButtonClicked += MyGUI::newDelegate(
      std::function<void(EditorButton*)>([this](EditorButton* pSender) { onWidgetClick(pSender); }),
      int64_t(reinterpret_cast<intptr_t>(this)));
  pButton->eventButtonRightClicked += MyGUI::newDelegate(
      std::function<void(EditorButton*)>([this](EditorButton* pSender) { onWidgetSecondaryClick(pSender); }),
      int64_t(reinterpret_cast<intptr_t>(this)));
  // The button reports left and right clicks through its own events, so the plain click is not
  // hooked a second time.
  hook(pButton, false, true, false);
  return pButton;
}

// ---- routing

void WidgetLayout::onWidgetClick(MyGUI::Widget* pSender) {
  // A sender whose row is gone, or whose row has no callback, is ignored.
  Row* pRow = findRow(pSender);
  if (pRow != nullptr && pRow->onClick) pRow->onClick();
}

void WidgetLayout::onWidgetSecondaryClick(MyGUI::Widget* pSender) {
  Row* pRow = findRow(pSender);
  if (pRow != nullptr && pRow->onSecondaryClick) pRow->onSecondaryClick();
}

void WidgetLayout::onWidgetMouseWheel(MyGUI::Widget* /*pSender*/, int iDelta) {
  // The view scrolls as if the wheel had turned over its own client.
  if (MyGUI::Widget* pClient = view->getClientWidget()) pClient->_riseMouseWheel(iDelta);
}

void WidgetLayout::onWidgetToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info) {
  for (auto& [uId, row] : rows) {
    // Only a row with a tool tip that also owns the sender goes on.
    if (row.toolTip.empty() || row.roleOf(pSender).empty()) continue;
    // A host that set its own function gets both showing and hiding through it. Otherwise the
    // editor's shared tool tip is used, and it may not exist, so it is tested each time.
    if (showToolTip) {
      showToolTip(info.type != MyGUI::ToolTipInfo::Hide, row.toolTip, info.point);
    } else if (info.type == MyGUI::ToolTipInfo::Hide) {
      if (EditorToolTip* pToolTip = EditorToolTip::get()) {
        if (pToolTip->mTextBox != nullptr) pToolTip->mTextBox->setVisible(false);
        if (pToolTip->mTextureBox != nullptr)
          static_cast<MyGUI::Widget*>(pToolTip->mTextureBox)->setVisible(false);
      }
    } else if (EditorToolTip* pToolTip = EditorToolTip::get()) {
      pToolTip->show(info.point.left, info.point.top, row.toolTip);
    }
  }
}

void WidgetLayout::onEditKeyLostFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  // While a box was focused or edited, refreshes left its content alone. The refresh asked for
  // here lets it show the stored value again.
  if (callbacks.onRefresh) callbacks.onRefresh();
}

// Stores an accepted edit in the caller's value. The row's kind says what type the value pointer
// has, so a row's value and kind must always agree.
void WidgetLayout::onEditAccept(AdvanceEditBox* pSender) {
  Row* pRow = findRow(pSender);
  if (pRow == nullptr) return;
  // A combo box's drop-down runs its selection logic in place of the stores below.
  if (pRow->get("dropDown") == pSender) {
    onComboAccept(pSender);
    return;
  }
  const std::string sRole = pRow->roleOf(pSender);
  switch (pRow->kind) {
  case RowKind::None:
    RW_ASSERT_TEXT("false && \"No Edit Type Set\"");
    return;
  case RowKind::String:
    *static_cast<std::string*>(pRow->value) = pSender->getValueText();
    break;
  case RowKind::FloatVector:
  case RowKind::IntVector: {
    // The role gives the component: "edit2" writes element 1 of the caller's array. Another role
    // stores nothing, but the change callbacks at the end still run.
    int iComponent = -1;
    if (sRole == "edit1") iComponent = 0;
    if (sRole == "edit2") iComponent = 1;
    if (sRole == "edit3") iComponent = 2;
    if (iComponent < 0) break;
    if (pRow->kind == RowKind::FloatVector) {
      // The box works in double and the caller's value is a float, so the number is rounded here;
      // the callback gets the rounded one.
      const float fValue = float(pSender->mDouble);
      static_cast<float*>(pRow->value)[iComponent] = fValue;
      if (pRow->onFloatChanged) pRow->onFloatChanged(fValue);
    } else {
      const bool bInt =
          pSender->mKind == AdvanceEditBox::Kind_Int || pSender->mKind == AdvanceEditBox::Kind_IntRange;
      // A box that is in neither of the two integer kinds yields 0.
      const int iValue = bInt ? pSender->mInt : 0;
      static_cast<int32_t*>(pRow->value)[iComponent] = iValue;
      if (pRow->onIntChanged) pRow->onIntChanged(iValue);
    }
    break;
  }
  case RowKind::Param: {
    // The value is emptied first, so whatever type it held before gives way to the typed text.
    auto* pParam = static_cast<ParamValue*>(pRow->value);
    *pParam = ParamValue();
    const std::string sText = pSender->getValueText();
    pParam->setString(sText.data(), sText.size());
    break;
  }
  }
  // The row's own callback comes before the layout-wide one, so the latter already sees what the
  // former did. Number rows have run their typed callback even earlier.
  if (pRow->onChanged) pRow->onChanged();
  if (callbacks.onChanged) callbacks.onChanged();
}

void WidgetLayout::onComboAccept(AdvanceEditBox* pSender) {
  Row* pRow = findRow(pSender);
  if (pRow == nullptr) return;
  // The combo row's callback does the storing itself, since only it knows the list of items.
  if (pRow->onChanged) pRow->onChanged();
  if (callbacks.onChanged) callbacks.onChanged();
}

void WidgetLayout::onEditTab(AdvanceEditBox* pSender, bool bBackward) {
  const int64_t n = int64_t(focusOrder.size());
  // Nothing to move to (also keeps the walk's modulus away from zero).
  if (n == 0) return;
  bool bSeen = false;
  // One pass finds the sender and runs on around the end. With three boxes and the sender last,
  // the forward walk visits 0, 1, 2, then 0 and 1: 2 * 3 - 1 = 5 steps are enough from any start.
  // Backward the order is 0, 2, 1, 0, 2.
  for (int64_t k = 0; k <= 2 * n - 2; ++k) {
    const int64_t i = bBackward ? (2 * n - k) % n : k % n;
    MyGUI::Widget* pWidget = focusOrder[size_t(i)];
    if (!bSeen) {
      bSeen = pWidget == pSender;
      continue;
    }
    // Disabled widgets are stepped over. The first enabled one ends the walk, whether or not it
    // can take the focus.
    if (pWidget == nullptr || !pWidget->getEnabled()) continue;
    auto* pBox = pWidget->castType<AdvanceEditBox>(false);
    if (pBox != nullptr && !pBox->isEditing() && g_rigworkGuiSystemManager != nullptr) {
      // The focus is left as a request with the GUI system and not switched here, in the middle of
      // the old box's own event.
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = pBox;
      g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
    }
    return;
  }
}

void WidgetLayout::onViewChangeCoord(MyGUI::Widget* /*pSender*/) {
  // The event also comes for a mere move. Only a size other than the one recorded by end asks for
  // a refresh.
  if ((view->getWidth() != canvasWidth || view->getHeight() != canvasHeight) && callbacks.onRefresh)
    callbacks.onRefresh();
}

// ---- rows

void WidgetLayout::label(const std::string& sText, LayoutOptions options) {
  bool bCreated = false;
  // When labels are not hashed, the id comes from the string's address. The caller's string must
  // then stay in one place between refreshes for the label to keep its widget.
  Row& row = findOrCreate(rowId(&sText, &sText), bCreated);
  if (bCreated) row.widgets["text"] = createLabel();
  row.value = const_cast<std::string*>(&sText);
  const int w = rowWidth(options);
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  pText->setCaption(sText);
  place(pText, MyGUI::IntCoord(x, y, w, rowHeight));
  advance(w, rowHeight, false);
}

void WidgetLayout::button(const std::string& sLabel, const void* pIdKey, std::function<void()> fnClick,
                          LayoutOptions options, bool bSelected, bool bSameLine) {
  ButtonOptions buttonOptions;
  buttonOptions.idKey = pIdKey;
  buttonOptions.onClick = std::move(fnClick);
  buttonOptions.options = options;
  buttonOptions.selected = bSelected;
  buttonOptions.sameLine = bSameLine;
  button(sLabel, buttonOptions);
}

// Works for text and icon buttons alike; the label still serves for the id when an icon is shown.
void WidgetLayout::button(const std::string& sLabel, const ButtonOptions& buttonOptions) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, buttonOptions.idKey), bCreated);
  if (bCreated) {
    row.widgets["button"] = createEditorButton();
    row.widgets["background"] = createBackground();
  }
  // Both callbacks are replaced at each refresh, so a click runs what the caller passed last.
  row.onClick = buttonOptions.onClick;
  row.onSecondaryClick = buttonOptions.onSecondaryClick;
  const int w = rowWidth(buttonOptions.options);
  auto* pButton = row.get("button")->castType<EditorButton>();
  MyGUI::Widget* pBackground = row.get("background");
  place(pButton, MyGUI::IntCoord(x, y, w, rowHeight));
  pBackground->setVisible(buttonOptions.selected);
  pBackground->setColour(style->selectedColour);
  pBackground->setAlpha(style->selectedAlpha);
  // The backdrop sticks out by 2 pixels on each side: a button at 10 with a width of 100 gets one
  // from 8 with a width of 104, seen as a frame when selected.
  place(pBackground, MyGUI::IntCoord(x - 2, y - 2, w + 4, rowHeight + 4));
  pButton->mSelected = buttonOptions.selected;
  if (!buttonOptions.icon.empty())
    pButton->setIcon(buttonOptions.icon);
  else
    pButton->setText(sLabel);
  // The tint and the selected flag must be set before the colours are worked out from them.
  pButton->mTint = takeTint();
  pButton->updateColours();
  takeToolTip(row);
  advance(w, rowHeight, buttonOptions.sameLine);
}

// The two callbacks are stored only when the row is made; those passed on later refreshes are
// ignored. What they capture has to stay valid as long as the row lives. The value pointer, in
// contrast, is bound anew each time.
void WidgetLayout::textField(const std::string& sLabel, std::string* pValue, LayoutOptions options,
                             bool bSameLine, std::function<void()> fnChanged, std::function<void()> fnFocus) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pValue), bCreated);
  if (bCreated) {
    AdvanceEditBox* pBox = createEditBox();
    pBox->setString(*pValue);
    row.widgets["edit"] = pBox;
    row.widgets["text"] = createLabel();
    row.kind = RowKind::String;
    row.onChanged = std::move(fnChanged);
    row.onClick = std::move(fnFocus);
  }
  row.value = pValue;
  auto* pBox = row.get("edit")->castType<AdvanceEditBox>();
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  // The list is cleared by begin and filled in the order of the calls, so Tab follows the rows as
  // described.
  focusOrder.push_back(pBox);
  pText->setCaption(sLabel);
  const MyGUI::Colour tint = takeTint();
  pText->setTextColour(tint);
  pBox->mTint = tint;
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  // A box under the pointer, with the key focus or being edited keeps its text, so that a refresh
  // does not overwrite what the user is typing.
  if (input.getMouseFocusWidget() != pBox && input.getKeyFocusWidget() != pBox && !pBox->isEditing())
    pBox->setString(*pValue);
  const int w = rowWidth(options);
  // The label takes three tenths of the row and the box the rest: 200 pixels split into 60 and
  // 140.
  const int L = int(float(w) * 0.3f);
  place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  place(pBox, MyGUI::IntCoord(x + L, y, w - L, rowHeight));
  advance(w, rowHeight, bSameLine);
}

// Like a text field, but for a value that may hold other types. Its callbacks too are kept from
// the first description only.
void WidgetLayout::paramField(const std::string& sLabel, ParamValue* pValue, LayoutOptions options,
                              std::function<void()> fnChanged, std::function<void()> fnFocus) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pValue), bCreated);
  if (bCreated) {
    AdvanceEditBox* pBox = createEditBox();
    pBox->setString(pValue->isString() ? pValue->toString() : std::string());
    row.widgets["edit"] = pBox;
    row.widgets["text"] = createLabel();
    row.kind = RowKind::Param;
    row.onChanged = std::move(fnChanged);
    row.onClick = std::move(fnFocus);
  }
  row.value = pValue;
  auto* pBox = row.get("edit")->castType<AdvanceEditBox>();
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  focusOrder.push_back(pBox);
  pText->setCaption(sLabel);
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  // A value that is no string leaves the box as it is, and drawing the row does not convert it.
  // Only an accepted edit turns it into a string.
  if (pValue->isString() && input.getMouseFocusWidget() != pBox && input.getKeyFocusWidget() != pBox &&
      !pBox->isEditing())
    pBox->setString(pValue->toString());
  const int w = rowWidth(options);
  const int L = int(float(w) * 0.3f);
  place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  place(pBox, MyGUI::IntCoord(x + L, y, w - L, rowHeight));
  advance(w, rowHeight, false);
}

// Returns the current state, so that the caller describes the rows inside only when it is open. On
// closing, those rows are not described any more and end destroys them.
bool WidgetLayout::foldout(const std::string& sLabel, bool* pExpanded, LayoutOptions options) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pExpanded), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    row.widgets["button"] = createEditorButton();
    MyGUI::Widget* pLine = createLine();
    pLine->setColour(MyGUI::Colour(0.585625f, 0.585625f, 0.585625f, 1.0f));
    row.widgets["line"] = pLine;
  }
  row.value = pExpanded;
  // Only the flag changes on a click. The rows inside appear or go at the next refresh, which is
  // up to the layout's change callback.
  row.onClick = [this, pExpanded] {
    *pExpanded = !*pExpanded;
    if (callbacks.onChanged) callbacks.onChanged();
  };
  const int w = rowWidth(options);
  y += foldoutTopPadding;
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  pText->setCaption(sLabel);
  place(pText, MyGUI::IntCoord(x + 4, y, w, rowHeight));
  auto* pButton = row.get("button")->castType<EditorButton>();
  pButton->setIcon(*pExpanded ? kExpandedIcon : kCollapsedIcon);
  // The button is 24 wide and ends 4 pixels before the row's right edge: in a row of 200 at 0 it
  // runs from 172 to 196.
  place(pButton, MyGUI::IntCoord(x + w - 28, y, 24, rowHeight));
  y += rowHeight + spacing;
  newLine();
  // The rule lies under the header row and is inset by 4 pixels at both ends.
  place(row.get("line"), MyGUI::IntCoord(x + 4, y, w - 8, 2));
  // The open padding is added only when rows are to follow inside.
  y += spacing + 2 + (*pExpanded ? foldoutOpenPadding : 0);
  newLine();
  return *pExpanded;
}

bool WidgetLayout::checkBox(const std::string& sLabel, bool* pValue, std::function<void(bool)> fnChanged,
                            LayoutOptions options, bool bSameLine) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pValue), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    row.widgets["button"] = createCheckBox();
  }
  row.value = pValue;
  // The value is flipped first, then the layout-wide callback runs, then the row's own with the
  // new state. For accepted edits the order of the callbacks is the other way round.
  row.onClick = [this, pValue, fnChanged = std::move(fnChanged)] {
    *pValue = !*pValue;
    if (callbacks.onChanged) callbacks.onChanged();
    if (fnChanged) fnChanged(*pValue);
  };
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  auto* pBox = row.get("button")->castType<EditorCheckBox>();
  pBox->setChecked(*pValue);
  pText->setCaption(sLabel);
  const int w = rowWidth(options);
  // The box is a square at the right end: with a row height of 24, a row of 200 leaves 176 to the
  // label.
  place(pText, MyGUI::IntCoord(x, y, w - rowHeight, rowHeight));
  place(pBox, MyGUI::IntCoord(x + w - rowHeight, y, rowHeight, rowHeight));
  const MyGUI::Colour tint = takeTint();
  pText->setTextColour(tint);
  pBox->mTint = tint;
  pBox->updateColours();
  takeToolTip(row);
  advance(w, rowHeight, bSameLine);
  // The state as it stands now; a later click reaches the caller through the callbacks, not
  // through this result.
  return *pValue;
}

void WidgetLayout::comboBox(const std::string& sLabel, int32_t* pSelected,
                            const std::vector<ComboItem>& vecItems, LayoutOptions options, bool bSameLine,
                            std::function<void(int32_t)> fnChanged) {
  // Without items there is no first one to fall back on. No row is described, so the pen stays
  // where it is and end destroys an earlier row under this id.
  if (vecItems.empty()) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " ComboBox Empty");
    return;
  }
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pSelected), bCreated);
  if (bCreated) {
    AdvanceEditBox* pDropDown = createEditBox();
    pDropDown->setString("");
    row.widgets["dropDown"] = pDropDown;
    row.widgets["text"] = createLabel();
    row.kind = RowKind::IntVector;
  }
  auto* pDropDown = row.get("dropDown")->castType<AdvanceEditBox>();
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  // Items are matched by value here, but by text when the user accepts a choice.
  const auto match = std::find_if(vecItems.begin(), vecItems.end(),
                                  [pSelected](const ComboItem& item) { return item.value == *pSelected; });
  if (match != vecItems.end()) {
    pDropDown->setString(match->text);
  } else {
    // A value that no item has is replaced by the first item's, in the caller's variable too. The
    // layout-wide callback can therefore run in the middle of a refresh.
    pDropDown->setString(vecItems.front().text);
    *pSelected = vecItems.front().value;
    if (callbacks.onChanged) callbacks.onChanged();
  }
  const MyGUI::Colour tint = takeTint();
  pText->setTextColour(tint);
  pDropDown->mTint = tint;
  pDropDown->setColours(style->editBoxColour, style->editBoxEditingColour, style->editBoxBarColour,
                        style->editBoxHoveredColour);
  takeToolTip(row);
  row.value = pSelected;
  // The accept comes between refreshes, when the caller's list may be gone: only the copy is read.
  row.onChanged = [vecCopy = vecItems, pDropDown, pSelected, fnChanged] {
    // The drop-down belongs to the same row as this callback and goes with it, so the pointer
    // holds. Where two items share a text, the first one is chosen.
    const std::string sText = pDropDown->getValueText();
    const auto chosen = std::find_if(vecCopy.begin(), vecCopy.end(),
                                     [&sText](const ComboItem& item) { return item.text == sText; });
    if (chosen != vecCopy.end()) {
      *pSelected = chosen->value;
      if (fnChanged) fnChanged(chosen->value);
      return;
    }
    // A typed text that is not in the list puts the box and the value back to the first item, and
    // this is reported like a choice.
    pDropDown->setString(vecCopy.front().text);
    *pSelected = vecCopy.front().value;
    if (fnChanged) fnChanged(vecCopy.front().value);
  };
  std::vector<std::string> vecTexts;
  vecTexts.reserve(vecItems.size());
  for (const ComboItem& item : vecItems)
    vecTexts.push_back(item.text);
  // The function owns its copy of the texts, so the list can open at any time after this call.
  pDropDown->setChoices([vecTexts] { return vecTexts; }, false);
  pText->setCaption(sLabel);
  const int w = rowWidth(options);
  const int L = int(float(w) * 0.3f);
  place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  place(pDropDown, MyGUI::IntCoord(x + L, y, w - L, rowHeight));
  advance(w, rowHeight, bSameLine);
}

namespace {

constexpr const char* kCheckerboard = "checkerboard.png";
// The key of the colour-pick button's row: its address is the same in every layout.
constexpr char kPickColourId[] = "PICK_COLOR_ID";

// Leaves the box with exactly one item, selected. fitChecker depends on it, as it resizes item 0.
MyGUI::ImageBox* showChecker(MyGUI::ImageBox* pChecker) {
  pChecker->setImageTexture(kCheckerboard);
  pChecker->deleteAllItems();
  pChecker->addItem(MyGUI::IntCoord(0, 0, 1, 1));
  pChecker->setItemSelect(0);
  return pChecker;
}

// The checker's one item spans the swatch in texels, so its squares keep their size.
void fitChecker(MyGUI::ImageBox* pChecker, int iWidth, int iHeight) {
  // At least one texel each way, as a narrow row could make the swatch's width zero or negative.
  pChecker->setItem(0, MyGUI::IntCoord(0, 0, std::max(iWidth, 1), std::max(iHeight, 1)));
}

} // namespace

// The colour pointer must lead to four floats: red, green, blue and alpha.
void WidgetLayout::colourField(const std::string& sLabel, float* pColour, std::function<void()> fnClick,
                               LayoutOptions options, bool bSelected) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pColour), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    // Made from back to front, as later children are drawn over earlier ones: frame, checker, then
    // the colour itself.
    row.widgets["bg"] = createLine();
    row.widgets["checker"] = showChecker(createImageBox());
    row.widgets["button"] = createButton();
  }
  row.onClick = std::move(fnClick);
  row.value = pColour;
  MyGUI::Widget* pButton = row.get("button");
  pButton->setColour(MyGUI::Colour(pColour[0], pColour[1], pColour[2]));
  // The alpha is applied to the widget and not the colour, so the checker shows through: at 0.25
  // three quarters of what is seen comes from the checker. Values outside 0 to 1 are clamped for
  // the display only.
  pButton->setAlpha(std::clamp(pColour[3], 0.0f, 1.0f));
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  pText->setCaption(sLabel);
  const int w = rowWidth(options);
  const int L = int(float(w) * 0.3f);
  place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  MyGUI::Widget* pBackground = row.get("bg");
  place(pBackground, MyGUI::IntCoord(x + L, y, w - L, rowHeight));
  auto* pChecker = row.get("checker")->castType<MyGUI::ImageBox>();
  fitChecker(pChecker, w - L - 4, rowHeight - 4);
  // The swatch lies 2 pixels inside the background on every side, so the background's colour shows
  // as a frame and marks the selection.
  const MyGUI::IntCoord swatch(x + L + 2, y + 2, w - L - 4, rowHeight - 4);
  place(pChecker, swatch);
  place(pButton, swatch);
  const MyGUI::Colour tint = takeTint();
  pBackground->setColour(bSelected ? style->selectedColour : tint);
  pText->setTextColour(tint);
  takeToolTip(row);
  advance(w, rowHeight, false);
}

void WidgetLayout::colourPickButton(const std::string& sIcon, std::function<void()> fnClick,
                                    LayoutOptions options, bool bSelected) {
  bool bCreated = false;
  // The id depends on nothing but the seed, so without a preset id there is one such button per
  // seed.
  Row& row = findOrCreate(rowId(nullptr, kPickColourId), bCreated);
  if (bCreated) {
    MyGUI::TextBox* pText = createLabel();
    pText->setCaption("");
    pText->setVisible(false);
    row.widgets["text"] = pText;
    row.widgets["bg"] = createLine();
    row.widgets["checker"] = showChecker(createImageBox());
    row.widgets["image"] = createImageBox();
  }
  row.onClick = std::move(fnClick);
  row.value = const_cast<char*>(kPickColourId);
  auto* pImage = row.get("image")->castType<MyGUI::ImageBox>();
  // The icon's one-pixel border is cut off; an icon the GUI cannot load shows nothing.
  if (pImage->_getTextureName() != sIcon) {
    // The texture is set only when the icon's name changes, not at each refresh.
    pImage->setImageTexture(sIcon);
    // An icon of 32 by 32 is shown from (1, 1) with a size of 30 by 30; the lower bound of 1 keeps
    // a tiny image from getting an empty region.
    if (MyGUI::ITexture* pTexture = MyGUI::RenderManager::getInstance().getTexture(sIcon))
      pImage->setImageCoord(MyGUI::IntCoord(1, 1, std::max(pTexture->getWidth() - 2, 1),
                                            std::max(pTexture->getHeight() - 2, 1)));
  }
  const int w = rowWidth(options);
  place(row.get("bg"), MyGUI::IntCoord(x, y, w, rowHeight));
  row.get("bg")->setColour(bSelected ? style->selectedColour : MyGUI::Colour::White);
  auto* pChecker = row.get("checker")->castType<MyGUI::ImageBox>();
  fitChecker(pChecker, w - 4, rowHeight - 4);
  place(pChecker, MyGUI::IntCoord(x + 2, y + 2, w - 4, rowHeight - 4));
  place(pImage, MyGUI::IntCoord(x + 2, y + 2, w - 4, rowHeight - 4));
  // The pen only moves right, so the next row always lands beside this button.
  x += w + spacing;
}

DynamicDataView* WidgetLayout::createDynamicDataView() {
  MyGUI::Widget* pWidget = view->createWidgetT(DynamicDataView::getClassTypeName(), "PanelEmpty",
                                               MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default);
  // Null both when the widget could not be made and when it is of another type.
  return pWidget ? pWidget->castType<DynamicDataView>(false) : nullptr;
}

DynamicDataView* WidgetLayout::dynamicDataView(DynamicData::Document* pDocument,
                                               const DynamicData::Document* pSaved,
                                               std::function<void()> fnChanged, LayoutOptions options) {
  // Taken once and kept, since asking uses up a preset id and the event below needs the same one.
  const uint64_t uId = rowId(nullptr, pDocument);
  bool bCreated = false;
  Row& row = findOrCreate(uId, bCreated);
  if (bCreated) {
    DynamicDataView* pCreated = createDynamicDataView();
    row.widgets["view"] = pCreated;
    if (pCreated) {
      // Looked up by id: the row's callback follows the latest description.
      pCreated->eventDataChanged +=
          MyGUI::newDelegate(std::function<void(DynamicDataView*)>([this, uId](DynamicDataView*) {
                               Row* pRow = findRow(uId);
                               // The callback is copied before it runs: it may cause a refresh
                               // that replaces or removes the row's own, which must not happen to
                               // a function while it is running.
                               const std::function<void()> fnRow =
                                   pRow ? pRow->onChanged : std::function<void()>();
                               if (fnRow) fnRow();
                               if (callbacks.onChanged) callbacks.onChanged();
                             }),
                             int64_t(reinterpret_cast<intptr_t>(this)));
    }
  }
  row.value = pDocument;
  row.onChanged = std::move(fnChanged);
  MyGUI::Widget* pWidget = row.get("view");
  DynamicDataView* pDataView = pWidget ? pWidget->castType<DynamicDataView>(false) : nullptr;
  if (pDataView == nullptr) {
    RW_ASSERT_TEXT("pDynamicDataView");
  } else {
    // The data view gets the rest of the visible height: with 600 in all and the pen at 150 it is
    // 450 high, and with the pen past the bottom it is 0.
    place(pDataView, MyGUI::IntCoord(x, y, rowWidth(options), std::max(height - y, 0)));
    pDataView->setData(pDocument, pSaved, DynamicData::rootHash(), Uuid());
  }
  // The view fills the layout down to the bottom, so anything described after it starts below the
  // visible area.
  y = height + spacing;
  newLine();
  return pDataView;
}

void WidgetLayout::separator(const void* pKey, LayoutOptions options) {
  bool bCreated = false;
  // The key serves only as an identity. Its address must be the same at each refresh and differ
  // from that of the other rows.
  Row& row = findOrCreate(rowId(nullptr, pKey), bCreated);
  if (bCreated) row.widgets["line"] = createLine();
  row.value = const_cast<void*>(pKey);
  const int w = rowWidth(options);
  place(row.get("line"), MyGUI::IntCoord(x + 4, y, w - 8, 2));
  y += spacing + 2;
  newLine();
}

void WidgetLayout::sectionHeader(const void* pKey, const std::string& sText, LayoutOptions options) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(nullptr, pKey), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    row.widgets["line"] = createLine();
  }
  row.value = const_cast<void*>(pKey);
  const int w = rowWidth(options);
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  pText->setCaption(sText);
  place(pText, MyGUI::IntCoord(x + 4, y, w - 8, rowHeight));
  place(row.get("line"), MyGUI::IntCoord(x + 4, y + rowHeight + 2, w - 8, 2));
  // The rule ends 4 pixels under the text row, so the 10 added here leave 6 pixels of air below it
  // besides the usual spacing.
  y += rowHeight + spacing + 10;
  newLine();
}

void WidgetLayout::textureTile(const void* pKey, bool* pSelected, TextureResource* pTexture, int32_t iSlice,
                               std::function<void()> fnClick, LayoutOptions options, bool bSameLine) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(nullptr, pKey), bCreated);
  if (bCreated) {
    // The highlight and the selection are made before the tile and so lie behind it. The tile is
    // inset by 2 pixels, which leaves them visible as its frame.
    MyGUI::Widget* pHighlight = createBackground();
    MyGUI::Widget* pSelection = createBackground();
    pHighlight->setVisible(false);
    pSelection->setVisible(false);
    pHighlight->setAlpha(style->hoveredAlpha);
    TextureBox* pTile = createTextureBox();
    row.widgets["tboxHighlight"] = pHighlight;
    row.widgets["tboxSelection"] = pSelection;
    row.widgets["tbox"] = pTile;
    const int64_t iOwner = int64_t(reinterpret_cast<intptr_t>(this));
    pTile->eventMouseSetFocus += MyGUI::newDelegate(
        std::function<void(MyGUI::Widget*, MyGUI::Widget*)>(
            [pHighlight](MyGUI::Widget*, MyGUI::Widget*) { pHighlight->setVisible(true); }),
        iOwner);
    // The flag is read through the row: the caller may bind another one on a later refresh.
    Row* pRow = &row;
    pTile->eventMouseLostFocus +=
        MyGUI::newDelegate(std::function<void(MyGUI::Widget*, MyGUI::Widget*)>(
                               [pHighlight, pSelection, pRow](MyGUI::Widget*, MyGUI::Widget*) {
                                 pHighlight->setVisible(false);
                                 pSelection->setVisible(*static_cast<bool*>(pRow->value));
                               }),
                           iOwner);
    // The frame shows as soon as the left button goes down, before the caller's flag has changed.
    // Release and leaving the tile both go back to the flag, so a press that selects nothing
    // leaves no mark.
    pTile->eventMouseButtonPressed +=
        MyGUI::newDelegate(std::function<void(MyGUI::Widget*, int, int, MyGUI::MouseButton)>(
                               [pSelection](MyGUI::Widget*, int, int, MyGUI::MouseButton button) {
                                 if (button == MyGUI::MouseButton::Left) pSelection->setVisible(true);
                               }),
                           iOwner);
    pTile->eventMouseButtonReleased +=
        MyGUI::newDelegate(std::function<void(MyGUI::Widget*, int, int, MyGUI::MouseButton)>(
                               [pSelection, pRow](MyGUI::Widget*, int, int, MyGUI::MouseButton) {
                                 pSelection->setVisible(*static_cast<bool*>(pRow->value));
                               }),
                           iOwner);
  }
  // The flag is not changed here; selecting is the business of the caller's callback.
  row.onClick = [this, fnClick = std::move(fnClick)] {
    if (callbacks.onChanged) callbacks.onChanged();
    if (fnClick) fnClick();
  };
  row.value = pSelected;
  takeToolTip(row);
  MyGUI::Widget* pSelection = row.get("tboxSelection");
  // The flag is also read by the tile's events between refreshes, so it has to outlive this call.
  pSelection->setVisible(*pSelected);
  const int w = rowWidth(options);
  const int H = 2 * rowHeight;
  MyGUI::Widget* pTile = row.get("tbox");
  place(pTile, MyGUI::IntCoord(x + 2, y + 2, w - 4, H - 4));
  place(pSelection, MyGUI::IntCoord(x, y, w, H));
  place(row.get("tboxHighlight"), MyGUI::IntCoord(x, y, w, H));
  setWidgetTexture(pTile, pTexture, iSlice, false, 0.0f, 0.0f, 1.0f, 1.0f);
  advance(w, H, bSameLine);
}

// Shared by all the number fields: it makes and places one to three boxes, and the caller's
// function fills each of them with its value and limits. That function runs only during this call
// and is not stored, while the change callback is replaced at each refresh.
void WidgetLayout::numericRow(const std::string& sLabel, void* pValues, bool bFloat, int iCount,
                              LayoutOptions options, bool bSameLine,
                              const std::function<void(AdvanceEditBox*, int)>& fnUpdateBox,
                              std::function<void(float)> fnFloat, std::function<void(int)> fnInt) {
  static const char* const s_arrNames[3] = {"edit1", "edit2", "edit3"};
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pValues), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    // The number of boxes is fixed here, when the row is made.
    for (int i = 0; i < iCount; ++i) {
      AdvanceEditBox* pBox = createEditBox();
      if (bFloat) {
        pBox->mDecimals = 3;
        pBox->mDoubleFormat = 1;
        pBox->mPrecision = 3;
        pBox->setEditing(false, false);
      }
      row.widgets[s_arrNames[i]] = pBox;
    }
    row.kind = bFloat ? RowKind::FloatVector : RowKind::IntVector;
  }
  row.value = pValues;
  if (bFloat)
    row.onFloatChanged = std::move(fnFloat);
  else
    row.onIntChanged = std::move(fnInt);
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  pText->setCaption(sLabel);
  const MyGUI::Colour tint = takeTint();
  pText->setTextColour(tint);
  takeToolTip(row);
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  const int w = rowWidth(options);
  const int L = int(float(w) * 0.3f);
  place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  // Whole pixels only: a row of 310 has a label of 93, which leaves 217 and gives 72 per box.
  // Three float boxes then start at 93, 165 and 237, with widths of 68, 68 and 72.
  const int iBoxWidth = (w - L) / iCount;
  for (int i = 0; i < iCount; ++i) {
    MyGUI::Widget* pWidget = row.get(s_arrNames[i]);
    if (pWidget == nullptr) continue; // a row keeps the boxes it was made with
    auto* pBox = pWidget->castType<AdvanceEditBox>();
    focusOrder.push_back(pBox);
    pBox->mTint = tint;
    pBox->setColours(style->editBoxColour, style->editBoxEditingColour, style->editBoxBarColour,
                     style->editBoxHoveredColour);
    // The overlay is tested as well, because it is what the pointer hits while the box is not
    // edited. A box in use keeps both its number and its old limits until a later refresh.
    if (input.getMouseFocusWidget() != pBox && input.getMouseFocusWidget() != pBox->getOverlay() &&
        input.getKeyFocusWidget() != pBox && !pBox->isEditing())
      fnUpdateBox(pBox, i);
    // Three number boxes keep 4 pixels apart: every box but the last gives them up.
    const int iWidth = bFloat && iCount == 3 && i + 1 < iCount ? iBoxWidth - 4 : iBoxWidth;
    place(pBox, MyGUI::IntCoord(x + L + i * iBoxWidth, y, iWidth, rowHeight));
    // A number too wide for its box is drawn smaller rather than scrolled, which would hide its
    // leading digits.
    if (!pBox->isEditing()) fitCaptionToBox(pBox);
  }
  advance(w, rowHeight, bSameLine);
}

namespace {

// A float box is rewritten only when it does not already show that value.
void showDouble(AdvanceEditBox* pBox, double fValue, double fLow, double fHigh) {
  // The caller's value is a float widened to double. A box holding 0.1 differs from the stored
  // 0.10000000149, so it is rewritten once after an edit and then left alone.
  if (pBox->mKind != AdvanceEditBox::Kind_Double || pBox->mDouble != fValue) {
    pBox->setDouble(fValue);
    pBox->setEditing(false, false);
  }
  // Set outside the test, so that new limits take effect even when the number stays the same.
  pBox->mDoubleLow = fLow;
  pBox->mDoubleHigh = fHigh;
}

} // namespace

void WidgetLayout::floatField(const std::string& sLabel, float* pValue, float fMin, float fMax,
                              LayoutOptions options, bool bSameLine, std::function<void(float)> fnChanged) {
  numericRow(
      sLabel, pValue, true, 1, options, bSameLine,
      [pValue, fMin, fMax](AdvanceEditBox* pBox, int) { showDouble(pBox, double(*pValue), fMin, fMax); },
      std::move(fnChanged), {});
}

void WidgetLayout::float3Field(const std::string& sLabel, float* pValues, float fMin, LayoutOptions options,
                               bool bSameLine, std::function<void(float)> fnChanged) {
  numericRow(sLabel, pValues, true, 3, options, bSameLine,
             [pValues, fMin](AdvanceEditBox* pBox, int i) {
               // Only the lower limit comes from the caller; the upper one is fixed here and
               // shared by the three boxes.
               showDouble(pBox, double(pValues[i]), fMin, 3.4028234663852886e38);
             },
             std::move(fnChanged), {});
}

void WidgetLayout::float2Field(const std::string& sLabel, float* pValues, LayoutOptions options,
                               bool bSameLine, std::function<void(float)> fnChanged) {
  numericRow(sLabel, pValues, true, 2, options, bSameLine,
             [pValues](AdvanceEditBox* pBox, int i) { showDouble(pBox, double(pValues[i]), 0.0, 1.0); },
             std::move(fnChanged), {});
}

void WidgetLayout::rangedFloatField(const std::string& sLabel, float* pValue, float fRangeMin,
                                    float fRangeMax, float fMin, float fMax, LayoutOptions options,
                                    bool bSameLine, std::function<void(float)> fnChanged) {
  numericRow(sLabel, pValue, true, 1, options, bSameLine,
             [pValue, fRangeMin, fRangeMax, fMin, fMax](AdvanceEditBox* pBox, int) {
               // The range is compared along with the value, since either may change between
               // refreshes without the other.
               if (pBox->mKind != AdvanceEditBox::Kind_DoubleRange || pBox->mDouble != double(*pValue) ||
                   pBox->mDoubleRangeMin != double(fRangeMin) || pBox->mDoubleRangeMax != double(fRangeMax)) {
                 // A new range alone is not taken by the box: leave the kind first.
                 pBox->mKind = AdvanceEditBox::Kind_Double;
                 pBox->setDoubleRange(double(*pValue), fRangeMin, fRangeMax);
                 pBox->setEditing(false, false);
               }
               // These limits are separate from the range above and are set at each update,
               // whether or not the box was rewritten.
               pBox->mDoubleLow = fMin;
               pBox->mDoubleHigh = fMax;
             },
             std::move(fnChanged), {});
}

// Unlike the float fields, an integer box is set at each update without comparing first. Here only
// the last limit is the caller's.
void WidgetLayout::intField(const std::string& sLabel, int32_t* pValue, int32_t iMax, LayoutOptions options,
                            bool bSameLine, std::function<void(int)> fnChanged) {
  numericRow(
      sLabel, pValue, false, 1, options, bSameLine,
      [pValue, iMax](AdvanceEditBox* pBox, int) { pBox->setIntRange(*pValue, 0, 100, 0, iMax); }, {},
      std::move(fnChanged));
}

// This overload takes both limits from the caller and gives the box no range.
void WidgetLayout::intField(const std::string& sLabel, int32_t* pValue, int32_t iMin, int32_t iMax,
                            LayoutOptions options, bool bSameLine, std::function<void(int)> fnChanged) {
  numericRow(
      sLabel, pValue, false, 1, options, bSameLine,
      [pValue, iMin, iMax](AdvanceEditBox* pBox, int) { pBox->setInt(*pValue, iMin, iMax); }, {},
      std::move(fnChanged));
}
