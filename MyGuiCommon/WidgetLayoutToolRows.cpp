// The particle editor's rows of the property layout: ranges, integer pairs, arrow headers, name
// tables, gradient bars, the graph button and file paths with their browse.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <limits>

namespace {

// Each row call looks up its cached row by id, makes the widgets only the first time, then on each
// pass rebinds the value and click handlers, refreshes the widgets, places them at the cursor and
// moves the cursor down. The number rows hand this work to numericRow and the graph row to button,
// supplying only what differs. Clicks arrive between passes through the handlers stored on the
// row. A file row goes further: its browse button opens a dialog whose answer comes later, is
// matched to the row again, turned into a data path and written to the bound string before the
// host is notified.
constexpr const char* kArrowOpenIcon = "$GAME_DATA/Gui/Editor/ed_icon_arrowup.png";
constexpr const char* kArrowClosedIcon = "$GAME_DATA/Gui/Editor/ed_icon_arrowdown.png";
constexpr float kLargest = std::numeric_limits<float>::max();

// "Renderable (*.rend)" as the dialog's filter: the description and the pattern between the
// parentheses.
DialogUtil::Filter filterOf(const std::string& sFilter) {
  // For "Renderable (*.rend)" the parentheses are at 11 and 18, so the pattern is the 6 characters
  // from 12, "*.rend". The search takes the first "(" and the last ")", so everything between the
  // outermost pair becomes one pattern.
  const size_t uOpen = sFilter.find('(');
  const size_t uClose = sFilter.rfind(')');
  // Without a usable pair the whole text is the description and the pattern "*" accepts every
  // file.
  if (uOpen == std::string::npos || uClose == std::string::npos || uClose < uOpen) return {{sFilter, "*"}};
  return {{sFilter, sFilter.substr(uOpen + 1, uClose - uOpen - 1)}};
}

} // namespace

// pValueAndDelta must point at two consecutive floats: box 0 shows the value and box 1 the delta.
// Both get the same lower bound, fMin, and no practical upper bound.
void WidgetLayout::rangeField(const std::string& sLabel, float* pValueAndDelta, float fMin,
                              LayoutOptions options, std::function<void(float)> fnChanged) {
  numericRow(sLabel, pValueAndDelta, true, 2, options, false,
             [pValueAndDelta, fMin](AdvanceEditBox* pBox, int i) {
               // The box is rewritten only when it holds another kind of value or a different
               // number. A float widens to double exactly, so an unchanged value compares equal
               // and a refresh leaves text being typed alone. When the bound number did change,
               // the new one replaces the text and editing ends.
               if (pBox->mKind != AdvanceEditBox::Kind_Double || pBox->mDouble != double(pValueAndDelta[i])) {
                 pBox->setDouble(double(pValueAndDelta[i]));
                 pBox->setEditing(false, false);
               }
               // The limits are set on every pass, outside the test above, so a changed fMin
               // reaches a box whose number stayed the same.
               pBox->mDoubleLow = fMin;
               pBox->mDoubleHigh = kLargest;
             },
             std::move(fnChanged), {});
}

// Binds two consecutive integers. The update lambda gives setInt the value together with its
// limits on each pass, and the empty argument is the float callback, which an integer row has no
// use for.
void WidgetLayout::int2Field(const std::string& sLabel, int32_t* pValues, int32_t iMin, int32_t iMax,
                             LayoutOptions options, std::function<void(int)> fnChanged) {
  numericRow(
      sLabel, pValues, false, 2, options, false,
      [pValues, iMin, iMax](AdvanceEditBox* pBox, int i) { pBox->setInt(pValues[i], iMin, iMax); }, {},
      std::move(fnChanged));
}

void WidgetLayout::int3Field(const std::string& sLabel, int32_t* pValues, int32_t iMin, int32_t iMax,
                             LayoutOptions options, std::function<void(int)> fnChanged) {
  numericRow(
      sLabel, pValues, false, 3, options, false,
      [pValues, iMin, iMax](AdvanceEditBox* pBox, int i) { pBox->setInt(pValues[i], iMin, iMax); }, {},
      std::move(fnChanged));
}

// The arrow and the returned flag both read *pExpanded as it stands in this pass. A click changes
// it later, so the content rows appear or vanish when the host describes the panel again.
bool WidgetLayout::arrowFoldout(const std::string& sLabel, bool* pExpanded,
                                const ButtonOptions& buttonOptions) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, buttonOptions.idKey != nullptr ? buttonOptions.idKey : pExpanded),
                          bCreated);
  if (bCreated) {
    row.widgets["main"] = createEditorButton();
    row.widgets["background"] = createBackground();
  }
  row.value = pExpanded;
  // The flag flips before onChanged runs, so the host sees the new state. The handler keeps its
  // own copy of the click callback, because buttonOptions is only a reference to the caller's
  // object, and it is replaced on every pass to follow the current pExpanded.
  row.onClick = [this, pExpanded, fnClick = buttonOptions.onClick] {
    *pExpanded = !*pExpanded;
    if (callbacks.onChanged) callbacks.onChanged();
    if (fnClick) fnClick();
  };
  row.onSecondaryClick = buttonOptions.onSecondaryClick;
  // This row moves y itself instead of calling advance. With the default spacing the steps written
  // here add 12 + 28 + 6 = 46 for a closed header, and 6 more when it is open.
  y += foldoutTopPadding;
  const int w = rowWidth(buttonOptions.options);
  auto* pButton = row.get("main")->castType<EditorButton>();
  MyGUI::Widget* pBackground = row.get("background");
  pBackground->setVisible(buttonOptions.selected);
  pBackground->setColour(style->selectedColour);
  pBackground->setAlpha(style->selectedAlpha);
  pButton->mSelected = buttonOptions.selected;
  place(pButton, MyGUI::IntCoord(x, y, w, rowHeight));
  pButton->setText(sLabel);
  // The arrow at the right end, clear of the caption.
  pButton->mIconPosition = MyGUI::IntPoint(std::max(w - rowHeight, 0), 0);
  pButton->setIcon(*pExpanded ? kArrowOpenIcon : kArrowClosedIcon);
  pButton->mTint = takeTint();
  pButton->updateColours();
  // The background reaches 2 pixels past the button on each side, so a selected header shows a
  // coloured frame around it.
  place(pBackground, MyGUI::IntCoord(x - 2, y - 2, w + 4, rowHeight + 4));
  takeToolTip(row);
  y += rowHeight + spacing;
  newLine();
  if (*pExpanded) y += foldoutOpenPadding;
  y += spacing + 2;
  return *pExpanded;
}

void WidgetLayout::gradientField(const void* pKey, const std::string& sTexture, bool bFullWidth,
                                 std::function<void()> fnClick, LayoutOptions options, bool bSelected) {
  static const std::string s_sGradient = "Gradient";
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&s_sGradient, pKey), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    row.widgets["bg"] = createButton();
    MyGUI::ImageBox* pChecker = createImageBox();
    pChecker->setImageTexture("checkerboard.png");
    pChecker->addItem(MyGUI::IntCoord(0, 0, 1, 1));
    pChecker->setItemSelect(0);
    // The checkerboard and the image lie over the button; without mouse focus they let the click
    // through to "bg", the widget that routes it to the row.
    pChecker->setNeedMouseFocus(false);
    row.widgets["checker"] = pChecker;
    MyGUI::ImageBox* pImage = createImageBox();
    pImage->setNeedMouseFocus(false);
    row.widgets["image"] = pImage;
  }
  row.onClick = std::move(fnClick);
  row.value = const_cast<void*>(pKey);
  auto* pImage = row.get("image")->castType<MyGUI::ImageBox>();
  auto* pChecker = row.get("checker")->castType<MyGUI::ImageBox>();
  MyGUI::Widget* pBackground = row.get("bg");
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  // When no such texture is loaded, the image keeps what it showed before. Otherwise the texture
  // is set only if its name changed, and the rectangle cuts one pixel off each edge: a 256 wide
  // strip shows 1 to 255.
  if (MyGUI::ITexture* pTexture = MyGUI::RenderManager::getInstance().getTexture(sTexture)) {
    if (pImage->_getTextureName() != sTexture) pImage->setImageTexture(sTexture);
    pImage->setImageRect(MyGUI::IntRect(1, 1, pTexture->getWidth() - 1, pTexture->getHeight() - 1));
  }
  pBackground->setColour(bSelected ? style->selectedColour : MyGUI::Colour::White);
  pText->setCaption(s_sGradient);
  const int w = rowWidth(options);
  // The label column takes 30 percent. For w = 200 the label is 60 wide, the background 140 and
  // the inner bar 136, which leaves a 2 pixel border where the selection colour shows.
  const int L = bFullWidth ? 0 : int(float(w) * 0.3f);
  pText->setVisible(!bFullWidth);
  if (!bFullWidth) place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  place(pBackground, MyGUI::IntCoord(x + L, y, w - L, rowHeight));
  const MyGUI::IntCoord inner(x + L + 2, y + 2, std::max(w - L - 4, 1), rowHeight - 4);
  pChecker->setItem(0, MyGUI::IntCoord(0, 0, inner.width, inner.height));
  place(pChecker, inner);
  place(pImage, inner);
  advance(w, rowHeight, false);
}

// Under the layout's id rules, pKey tells several graph buttons apart only when label ids are off
// and no nextId is set.
void WidgetLayout::graphButton(const void* pKey, std::function<void()> fnClick, LayoutOptions options,
                               bool bSelected) {
  ButtonOptions buttonOptions;
  buttonOptions.idKey = pKey;
  buttonOptions.onClick = std::move(fnClick);
  buttonOptions.options = options;
  buttonOptions.selected = bSelected;
  button("Graph", buttonOptions);
}

void WidgetLayout::fileField(const std::string& sLabel, const std::string& sTitle, const std::string& sFilter,
                             std::string* pPath, LayoutOptions options) {
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sLabel, pPath), bCreated);
  if (bCreated) {
    row.widgets["text"] = createLabel();
    AdvanceEditBox* pBox = createEditBox();
    pBox->setString(*pPath);
    row.widgets["edit"] = pBox;
    row.kind = RowKind::String;
    EditorButton* pButton = createEditorButton();
    pButton->setText("...");
    // The browse replaces the row's click routing: the button opens the dialog.
    pButton->eventMouseButtonClick.clear();
    pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &WidgetLayout::onBrowseClicked);
    // The title and filter travel as user strings on the button, where onBrowseClicked reads them
    // back. They are written only at creation, so later passes with other texts do not change
    // them.
    pButton->setUserString("DialogTitle", sTitle);
    pButton->setUserString("DialogFilter", sFilter);
    row.widgets["button"] = pButton;
  }
  row.value = pPath;
  auto* pText = row.get("text")->castType<MyGUI::TextBox>();
  auto* pBox = row.get("edit")->castType<AdvanceEditBox>();
  pText->setCaption(sLabel);
  pText->setTextColour(takeTint());
  focusOrder.push_back(pBox);
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  // The bound path is copied into the box only while the user is not on it: with the mouse over
  // it, the key focus in it or an edit open, a refresh would overwrite the text being worked on.
  if (input.getMouseFocusWidget() != pBox && input.getKeyFocusWidget() != pBox && !pBox->isEditing())
    pBox->setString(*pPath);
  takeToolTip(row);
  const int w = rowWidth(options);
  const int L = int(float(w) * 0.3f);
  place(pText, MyGUI::IntCoord(x, y, L, rowHeight));
  // For w = 200 and the default spacing of 4, the label takes 60, the box 200 - 4 - 60 - 24 = 112
  // and the button the last 24. The lower bound of 1 keeps the box width positive in a narrow
  // panel.
  place(pBox, MyGUI::IntCoord(x + L, y, std::max(w - spacing - L - 24, 1), rowHeight));
  place(row.get("button"), MyGUI::IntCoord(x + w - 24, y, 24, rowHeight));
  advance(w, rowHeight, false);
}

void WidgetLayout::textureView(const std::string& sDisplayId, TextureResource* pTexture,
                               LayoutOptions options) {
  // Returning before findOrCreate leaves an earlier row of this id unmarked, so end removes it.
  if (pTexture == nullptr) return;
  bool bCreated = false;
  Row& row = findOrCreate(rowId(&sDisplayId, nullptr), bCreated);
  if (bCreated) row.widgets["tbox"] = createTextureBox();
  row.value = pTexture;
  takeToolTip(row);
  const int w = rowWidth(options);
  const int L = int(float(w) * 0.3f);
  const int H = 4 * rowHeight;
  // The square is limited by the space beside the label column. With rows of 24, w = 200 gives
  // min(96, 140) = 96, while w = 100 gives min(96, 70) = 70, and the cursor then advances by that
  // smaller side.
  const int iSide = std::max(std::min(H, w - L), 1);
  const MyGUI::IntCoord coord(x + L, y, iSide, iSide);
  place(row.get("tbox"), coord);
  setWidgetTexture(row.get("tbox"), pTexture, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);
  advance(w, iSide, false);
}

void WidgetLayout::onBrowseClicked(MyGUI::Widget* pSender) {
  Row* pRow = findRow(pSender);
  if (pRow == nullptr || pRow->value == nullptr) return;
  // The dialog would open under a window that covers the whole screen.
  if (callbacks.isFullScreen && callbacks.isFullScreen()) {
    RW_LOG_WARNING("The file dialog does not open while the window is full screen");
    return;
  }
  auto* pPath = static_cast<std::string*>(pRow->value);
  // A Row does not store its own id, so the id is found by comparing addresses with the entries of
  // the map.
  const uint64_t uId = [&] {
    for (const auto& [uRowId, row] : rows)
      if (&row == pRow) return uRowId;
    return uint64_t(0);
  }();
  // The dialog answers after this pass: the row is looked up again then, as its bound path may be
  // gone with the row.
  DialogUtil::openFileDialog(pSender->getUserString("DialogTitle"),
                             filterOf(pSender->getUserString("DialogFilter")),
                             [this, uId, pPath](const std::string& sChosen) {
                               Row* pNow = findRow(uId);
                               // pPath is compared but not dereferenced until the row is found and
                               // still bound to the same string. If the row was dropped or now
                               // edits another path, the answer is ignored.
                               if (pNow == nullptr || pNow->value != pPath) return;
                               applyBrowsedFile(pPath, sChosen);
                             });
}

// The bound string changes only once the path is accepted, and before onChanged, so the refresh
// the host asks for reads the new value. The box itself is not touched here.
void WidgetLayout::applyBrowsedFile(std::string* pPath, const std::string& sChosen) {
  std::string sDataPath = dataDirectoryPathOf(sChosen);
  if (sDataPath.empty()) {
    const std::string sText = "Can't open file " + sChosen + " the file is not in a data directory.";
    if (showWarning)
      showWarning("Can't open file", sText);
    else
      RW_LOG_WARNING(sText);
    return;
  }
  const std::string sContentKey = callbacks.getContentKey ? callbacks.getContentKey() : std::string();
  // A file inside the host's own content is stored through the placeholder; a file of any other
  // root keeps its own key.
  if (!sContentKey.empty() && DirectoryManager::findKeyForPath(sDataPath) == sContentKey)
    sDataPath = DirectoryManager::toContentDataPath(sDataPath);
  *pPath = sDataPath;
  if (callbacks.onChanged) callbacks.onChanged();
}

std::string dataDirectoryPathOf(const std::string& sChosen) {
  std::string sPath = sChosen;
  std::replace(sPath.begin(), sPath.end(), '\\', '/');
  const std::string sDataPath = DirectoryManager::replacePathWithKey(sPath, false);
  // Text that still does not start with a "$" key after the replacement belongs to no data folder.
  if (sDataPath.empty() || sDataPath[0] != '$') return {};
  // The key is checked a second time from the full path. For "$GAME_DATA/Gui/a.png" the part
  // before the first slash, "$GAME_DATA", must equal the key found for the expanded path, so a
  // chosen text that merely begins with "$" is not accepted on its spelling alone.
  const std::string sKey = DirectoryManager::findKeyForPath(DirectoryManager::getFullPath(sPath));
  if (sKey.empty() || sKey != sDataPath.substr(0, sDataPath.find('/'))) return {};
  return sDataPath;
}
