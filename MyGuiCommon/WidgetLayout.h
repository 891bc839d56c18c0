#pragma once
// The editors' property rows: an immediate-mode panel over a scroll view. The host describes the
// whole panel on every refresh (begin, one row call per row from top to bottom, end); the layout
// keeps each row's widgets between refreshes by a 64-bit row id (from the label text, the bound
// value's address or an explicit id), so a row described again keeps its widgets, their focus and
// an edit in progress, and a row left out loses them at end. Rows write user edits straight into
// the caller's bound values and call the host's callbacks. Main thread only.
#include <MyGUI_Colour.h>
#include <MyGUI_Types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class AdvanceEditBox;
class DynamicDataView;
class EditorButton;
class EditorCheckBox;
class ParamValue;
class TextureBox;
class TextureResource;
struct EditorStyle;

namespace DynamicData {
class Document;
}
namespace MyGUI {
class ImageBox;
class ScrollView;
class TextBox;
class Widget;
struct ToolTipInfo;
} // namespace MyGUI

// What an editor host hands its panels, by value. The property rows call onChanged after the user
// changed a bound value and onRefresh when the panel should be described again; the other three
// are the host's own.
struct EditorCallbacks {
  std::function<void*()> getMainWindow;
  // Sets the host's modified flag and time and asks for a refresh.
  std::function<void()> onChanged;
  std::function<void()> onRefresh;
  std::function<void(bool)> onChangedWithFlag;
  std::function<void*()> getViewState;
  // The key ("$CONTENT_<local id>") of the content the host works on, empty (or unset) for none: a
  // file browsed inside that content is kept through its placeholder "$CONTENT_DATA", as the
  // content's own files name each other wherever it is installed.
  std::function<std::string()> getContentKey;
  // Whether the host's window shows full screen (unset: never), where a file row's browse opens no
  // dialog.
  std::function<bool()> isFullScreen;
};

// The data path ("$KEY/...") of a chosen file (a full path or a data path, "\\" read as "/"), or the
// empty text when it lies in no data folder (its key must be the root the full path is under).
std::string dataDirectoryPathOf(const std::string& sChosen);

// A row's width: size pixels when absolute, else that share of what is left of the line.
struct LayoutOptions {
  bool absolute = false;
  float size = 1.0f;
};

class WidgetLayout {
public:
  enum class RowKind : int32_t { None = 0, String = 1, FloatVector = 2, IntVector = 3, Param = 4 };

  struct Row {
    std::unordered_map<std::string, MyGUI::Widget*> widgets;
    std::function<void()> onClick;
    std::function<void()> onSecondaryClick;
    std::function<void()> onChanged;
    std::function<void(float)> onFloatChanged;
    std::function<void(int)> onIntChanged;
    std::string toolTip;
    void* value = nullptr;
    bool used = true;
    RowKind kind = RowKind::None;

    // The role name of the widget, or "" when it is not one of the row's.
    std::string roleOf(const MyGUI::Widget* pWidget) const;
    MyGUI::Widget* get(const std::string& sRole) const;
  };

  struct ButtonOptions {
    const void* idKey = nullptr;
    std::function<void()> onClick;
    std::function<void()> onSecondaryClick;
    std::string icon; // empty: a text button
    LayoutOptions options;
    bool selected = false;
    bool sameLine = false;
  };

  struct ComboItem {
    std::string text;
    int32_t value = 0;
  };

  // Made through create, which logs an allocation failure and gives null.
  WidgetLayout(MyGUI::ScrollView* pView, EditorCallbacks callbacks);
  ~WidgetLayout();
  WidgetLayout(const WidgetLayout&) = delete;
  WidgetLayout& operator=(const WidgetLayout&) = delete;
  static WidgetLayout* create(MyGUI::ScrollView* pView, EditorCallbacks callbacks);

  // For a view the GUI destroyed: the rows are dropped without touching their widgets.
  void forgetWidgets();

  void begin();
  // Removes the rows not described since begin and sizes the canvas.
  void end();

  // Row kinds. Labels are shown as given (callers localise them).
  void label(const std::string& sText, LayoutOptions options = {});
  void button(const std::string& sLabel, const void* pIdKey, std::function<void()> fnClick,
              LayoutOptions options = {}, bool bSelected = false, bool bSameLine = false);
  void button(const std::string& sLabel, const ButtonOptions& buttonOptions);
  // Takes the one-shot tint on its label and its box, as the number rows do.
  void textField(const std::string& sLabel, std::string* pValue, LayoutOptions options = {},
                 bool bSameLine = false, std::function<void()> fnChanged = {},
                 std::function<void()> fnFocus = {});
  void paramField(const std::string& sLabel, ParamValue* pValue, LayoutOptions options = {},
                  std::function<void()> fnChanged = {}, std::function<void()> fnFocus = {});
  // Returns the expanded flag: the caller describes the content rows only when it is set.
  bool foldout(const std::string& sLabel, bool* pExpanded, LayoutOptions options = {});
  bool checkBox(const std::string& sLabel, bool* pValue, std::function<void(bool)> fnChanged = {},
                LayoutOptions options = {}, bool bSameLine = false);
  void comboBox(const std::string& sLabel, int32_t* pSelected, const std::vector<ComboItem>& vecItems,
                LayoutOptions options = {}, bool bSameLine = false,
                std::function<void(int32_t)> fnChanged = {});
  // A swatch of the bound colour (four floats red, green, blue, alpha) over a checkerboard, so a
  // translucent colour shows it through; a click runs fnClick (a host opens its picker there).
  void colourField(const std::string& sLabel, float* pColour, std::function<void()> fnClick,
                   LayoutOptions options = {}, bool bSelected = false);
  // The picker's tool button: an icon over a checkerboard. One per layout unless nextId is set;
  // it always stays on the line.
  void colourPickButton(const std::string& sIcon, std::function<void()> fnClick, LayoutOptions options = {},
                        bool bSelected = false);
  void separator(const void* pKey, LayoutOptions options = {});
  void sectionHeader(const void* pKey, const std::string& sText, LayoutOptions options = {});
  void textureTile(const void* pKey, bool* pSelected, TextureResource* pTexture, int32_t iSlice,
                   std::function<void()> fnClick, LayoutOptions options = {}, bool bSameLine = false);
  // The numeric rows: one label and one to three typed boxes bound to the caller's numbers.
  void floatField(const std::string& sLabel, float* pValue, float fMin, float fMax,
                  LayoutOptions options = {}, bool bSameLine = false,
                  std::function<void(float)> fnChanged = {});
  void float3Field(const std::string& sLabel, float* pValues, float fMin, LayoutOptions options = {},
                   bool bSameLine = false, std::function<void(float)> fnChanged = {});
  void float2Field(const std::string& sLabel, float* pValues, LayoutOptions options = {},
                   bool bSameLine = false, std::function<void(float)> fnChanged = {});
  // A slider over [fRangeMin, fRangeMax], typed values clamped to [fMin, fMax].
  void rangedFloatField(const std::string& sLabel, float* pValue, float fRangeMin, float fRangeMax,
                        float fMin, float fMax, LayoutOptions options = {}, bool bSameLine = false,
                        std::function<void(float)> fnChanged = {});
  // Integers over the slider 0..100 clamped to [0, iMax].
  void intField(const std::string& sLabel, int32_t* pValue, int32_t iMax, LayoutOptions options = {},
                bool bSameLine = false, std::function<void(int)> fnChanged = {});
  void intField(const std::string& sLabel, int32_t* pValue, int32_t iMin, int32_t iMax,
                LayoutOptions options = {}, bool bSameLine = false, std::function<void(int)> fnChanged = {});

  // ---- the particle editor's rows (WidgetLayoutToolRows.cpp)
  // Two numbers bound to a range (its value and its delta), each at least fMin.
  void rangeField(const std::string& sLabel, float* pValueAndDelta, float fMin, LayoutOptions options = {},
                  std::function<void(float)> fnChanged = {});
  void int2Field(const std::string& sLabel, int32_t* pValues, int32_t iMin, int32_t iMax,
                 LayoutOptions options = {}, std::function<void(int)> fnChanged = {});
  void int3Field(const std::string& sLabel, int32_t* pValues, int32_t iMin, int32_t iMax,
                 LayoutOptions options = {}, std::function<void(int)> fnChanged = {});
  // A section header with an arrow: a click toggles *pExpanded (an edit: the open state is the
  // document's), then runs the options' click; a right click runs the options' secondary click.
  bool arrowFoldout(const std::string& sLabel, bool* pExpanded, const ButtonOptions& buttonOptions);
  // The drop-down of a name-to-value table, in the table's (name) order.
  template <typename Table>
  void enumField(const std::string& sLabel, int32_t* pValue, const Table& table, LayoutOptions options = {},
                 std::function<void(int32_t)> fnChanged = {}) {
    std::vector<ComboItem> vecItems;
    for (const auto& [sName, iValue] : table)
      vecItems.push_back({std::string(sName), int32_t(iValue)});
    comboBox(sLabel, pValue, vecItems, options, false, std::move(fnChanged));
  }
  // A bar showing the named texture (a gradient strip) over a checkerboard; a click runs fnClick.
  // With label ids every bar is the row "Gradient": give each of several bars its own nextId.
  void gradientField(const void* pKey, const std::string& sTexture, bool bFullWidth,
                     std::function<void()> fnClick, LayoutOptions options = {}, bool bSelected = false);
  // A preview of a texture under the label column's right, its side four rows high, identified by
  // its display id (each preview of a panel has its own); no texture, no row.
  void textureView(const std::string& sDisplayId, TextureResource* pTexture, LayoutOptions options = {});
  // The "Graph" button of an effect.
  void graphButton(const void* pKey, std::function<void()> fnClick, LayoutOptions options = {},
                   bool bSelected = false);
  // A path box with a "..." button that browses for a file (title and filter fixed when the row
  // is made); a chosen file is stored as its data path, or refused with a warning unless it lies
  // in a data folder.
  void fileField(const std::string& sLabel, const std::string& sTitle, const std::string& sFilter,
                 std::string* pPath, LayoutOptions options = {});
  void onBrowseClicked(MyGUI::Widget* pSender);
  // The browse's outcome for a full path: its data path stored (and the edit hook run), or the
  // warning shown and the path kept.
  void applyBrowsedFile(std::string* pPath, const std::string& sChosen);
  // Whether a row of that id was described in the current pass or is still cached.
  bool hasRow(uint64_t uId) const { return rows.count(uId) != 0; }
  // Shows a refusal to the user (caption, text); without one the refusal is logged.
  std::function<void(const std::string&, const std::string&)> showWarning;

  // A data view of the document (its root shown), compared with the saved document, taking the
  // rest of the visible height; fnChanged runs when the view changed the document, then the host's
  // onChanged. The view, or null (reported) when the row's widget is of another type.
  DynamicDataView* dynamicDataView(DynamicData::Document* pDocument, const DynamicData::Document* pSaved,
                                   std::function<void()> fnChanged, LayoutOptions options = {});

  // The widget factories: children of the view's client at 0, 0, 0, 0, hooked to the routing.
  MyGUI::TextBox* createLabel();
  AdvanceEditBox* createEditBox();
  MyGUI::Widget* createButton();
  MyGUI::ImageBox* createImageBox();
  MyGUI::Widget* createBackground();
  MyGUI::Widget* createLine();
  TextureBox* createTextureBox();
  EditorCheckBox* createCheckBox();
  EditorButton* createEditorButton();
  DynamicDataView* createDynamicDataView();

  // Routing of the widgets' events to their rows.
  void onWidgetClick(MyGUI::Widget* pSender);
  void onWidgetSecondaryClick(MyGUI::Widget* pSender);
  void onWidgetMouseWheel(MyGUI::Widget* pSender, int iDelta);
  void onWidgetToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);
  void onEditKeyLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onEditAccept(AdvanceEditBox* pSender);
  void onComboAccept(AdvanceEditBox* pSender);
  void onEditTab(AdvanceEditBox* pSender, bool bBackward);
  void onViewChangeCoord(MyGUI::Widget* pSender);

  // The row that owns the widget, or null.
  Row* findRow(const MyGUI::Widget* pWidget);
  Row* findRow(uint64_t uId);
  const std::unordered_map<uint64_t, Row>& getRows() const { return rows; }
  const std::vector<MyGUI::Widget*>& getFocusOrder() const { return focusOrder; }
  MyGUI::ScrollView* getView() const { return view; }
  int getCursorX() const { return x; }
  int getCursorY() const { return y; }
  int getWidth() const { return width; }

  // The id rules: an explicit nextId, else the label (with hashLabels), else the key's address.
  uint64_t rowId(const std::string* pLabel, const void* pKey);

  int spacing = 4;
  int margin = 4;
  int rowHeight = 24;
  int indent = 0;
  bool hashLabels = true;
  uint64_t nextId = 0;
  bool nextColourSet = false;
  float nextColour[3] = {0.0f, 0.0f, 0.0f};
  std::string nextToolTip;
  // Where the rows' tool tips show (bShow false hides it): the editor tool tip when not set.
  std::function<void(bool bShow, const std::string& sText, const MyGUI::IntPoint& point)> showToolTip;
  int foldoutTopPadding = 12;
  int foldoutOpenPadding = 6;
  uint64_t idSeed = 0;

private:
  // Finds the row or makes it (bCreated tells which); marks it used.
  Row& findOrCreate(uint64_t uId, bool& bCreated);
  int rowWidth(const LayoutOptions& options) const;
  void advance(int iWidth, int iHeight, bool bSameLine);
  void newLine();
  // Takes the one-shot tint (white without one) and clears it.
  MyGUI::Colour takeTint();
  void takeToolTip(Row& row);
  static void place(MyGUI::Widget* pWidget, const MyGUI::IntCoord& coord);
  void hook(MyGUI::Widget* pWidget, bool bClick, bool bWheel, bool bToolTip);
  void numericRow(const std::string& sLabel, void* pValues, bool bFloat, int iCount, LayoutOptions options,
                  bool bSameLine, const std::function<void(AdvanceEditBox*, int)>& fnUpdateBox,
                  std::function<void(float)> fnFloat, std::function<void(int)> fnInt);

  MyGUI::ScrollView* view;
  EditorCallbacks callbacks;
  const EditorStyle* style;
  int width;
  int height;
  int x = 0;
  int y = 0;
  int canvasWidth = 0;
  int canvasHeight = 0;
  std::vector<MyGUI::Widget*> focusOrder;
  std::unordered_map<uint64_t, Row> rows;
};
