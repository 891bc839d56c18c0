#pragma once
// The data editors' tree view: one dynamic data document shown as an editable tree of rows, one row
// per member or array element, indented by depth, with a name on the left and a value editor of the
// value's kind on the right (typed edit boxes, check boxes, one box per vector component, file path
// rows with an icon). Every widget of a row is a child of the content panel that carries a
// WidgetUserData record (where it goes, which row it belongs to, what a click does) and is kept
// across rebuilds under a key made from its row's path key and its kind, so a rebuild after an edit
// does not recreate unchanged rows. The owner attaches the document every frame (setData); the view
// rebuilds at the next frame start only when the document's change hash moved or an operation
// marked it dirty. Selection, expansion, keyboard navigation, the wheel and a thumb scroll the rows.
// Layouts make it by the type name "DynamicDataView". Main thread only.
#include "core/Uuid.h"

#include <MyGUI_Colour.h>
#include <MyGUI_Types.h>
#include <MyGUI_Widget.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class AdvanceEditBox;
class EditorCheckBox;
class TextureBox;
struct EditorStyle;

namespace DynamicData {
class Array;
class Container;
class Document;
class Object;
class Value;
} // namespace DynamicData
namespace DynamicTemplate {
class Meta;
}
namespace MyGUI {
struct ToolTipInfo;
}

class DynamicDataView : public MyGUI::Widget {
  MYGUI_RTTI_DERIVED(DynamicDataView)

public:
  // A widget's edges: a pixel part and a part proportional to the content panel's client size.
  struct PixelEdges {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
  };
  struct RelativeEdges {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
  };
  struct RowRect {
    PixelEdges rect;
    RelativeEdges relRect;
  };

  // The record every row widget carries as its user data.
  struct WidgetUserData {
    PixelEdges rect;
    RelativeEdges relRect;
    std::function<void()> onClick;
    std::function<void()> onSecond;
    std::function<void(int, int)> onContextClick;
    // Run after a value edited in this widget was committed.
    std::function<void()> onRefresh;
    // The row's path key; 0 where the widget belongs to none.
    uint64_t key = 0;
    // 1 for the member-name label, whose commit renames the member.
    uint64_t isKeyLabel = 0;
    // For a member row's name: the font height it was given, from which it is fitted to the name
    // column whenever it is placed (fitNameToColumn); 0 for every other widget.
    int32_t nameFontHeight = 0;
  };

  // Where the next widget of the tree goes while the rows are built; every position has a pixel
  // and a proportional part, as the widgets' edges do.
  struct LayoutCursor {
    int32_t x = 0;
    int32_t y = 0;
    float relX = 0.0f;
    float relY = 0.0f;
    int32_t height = 0;
    float relHeight = 0.0f;
    int32_t lineIndent = 0;
    float relLineIndent = 0.0f;
  };
  // The top of a row or node in both parts, where its difference marker starts.
  struct RowStart {
    int32_t y = 0;
    float relY = 0.0f;
  };

  // Where one row's select area goes, whether or not the row has widgets now.
  struct RowSlot {
    uint64_t key = 0;
    RowRect rect;
  };

  struct CollapseState {
    bool collapsed = false;
  };
  // The component boxes of one vector row, x to w.
  struct VectorEditGroup {
    std::vector<AdvanceEditBox*> vecEditBoxes;
  };

  using EventHandle_View = MyGUI::delegates::CMultiDelegate1<DynamicDataView*>;
  using EventHandle_ViewKeyReleased = MyGUI::delegates::CMultiDelegate2<DynamicDataView*, MyGUI::KeyCode>;
  using EventHandle_ViewKeyPressed =
      MyGUI::delegates::CMultiDelegate3<DynamicDataView*, MyGUI::KeyCode, MyGUI::Char>;

  // The key no node has: the neighbour of a key that is not found.
  static constexpr uint64_t kNoKey = ~uint64_t(0);
  // Nodes with more elements than this are always collapsed and counted as "10000+".
  static constexpr size_t kMaxShownElements = 10000;
  // The children of a node with more elements than this start collapsed.
  static constexpr size_t kCollapseChildrenAbove = 5;
  // Two header clicks closer than this are a double click.
  static constexpr int64_t kDoubleClickNs = 1500000000;

  DynamicDataView();
  ~DynamicDataView() override;
  DynamicDataView(const DynamicDataView&) = delete;
  DynamicDataView& operator=(const DynamicDataView&) = delete;

  // A key released while the view or one of its hooked widgets had the key focus.
  EventHandle_ViewKeyReleased eventViewKeyReleased;
  // A key press the view did not use.
  EventHandle_ViewKeyPressed eventViewKeyPressed;
  // The view changed the document (always with a rebuild at the next frame).
  EventHandle_View eventDataChanged;
  // The selection changed through a call that asked for notice.
  EventHandle_View eventSelectionChanged;
  EventHandle_View eventViewShutdown;

  MyGUI::IntSize m_clientSize;
  LayoutCursor m_cursor;
  uint64_t m_uCurrentKey = 0;
  // y is the scroll position, never above 0.
  MyGUI::IntPoint m_contentOffset;
  MyGUI::Widget* m_pClient = nullptr;
  MyGUI::Widget* m_pContentPanel = nullptr;
  MyGUI::Widget* m_pScrollThumb = nullptr;
  // Neither document is owned; the owner keeps them alive while attached.
  DynamicData::Document* m_pData = nullptr;
  // The last saved state: the reference of "Restore [Saved]" and of the difference markers.
  const DynamicData::Document* m_pSavedData = nullptr;
  uint64_t m_uRootKey;
  // The content package of the edited file ("$CONTENT_DATA" paths).
  Uuid m_contentUuid;
  const EditorStyle* style;
  std::unordered_map<uint64_t, CollapseState> m_mapCollapsed;
  std::unordered_map<uint64_t, AdvanceEditBox*> m_mapNameEditors;
  std::unordered_map<uint64_t, VectorEditGroup> m_mapVectorEditGroups;
  std::unordered_map<uint64_t, MyGUI::Widget*> m_mapRowWidgets;
  // Tab order of the current rows.
  std::vector<AdvanceEditBox*> m_vecEditBoxes;
  std::unordered_set<uint64_t> m_setSeenKeys;
  // The first selected key is the primary one the keyboard works on; both always hold the same keys.
  std::vector<uint64_t> m_vecSelection;
  std::unordered_set<uint64_t> m_setSelection;
  // The select areas of all rows, top to bottom.
  std::vector<MyGUI::Widget*> m_vecRows;
  int32_t m_iThumbDragOffset = 0;
  bool m_bDirty = false;
  bool m_bRestyle = false;
  uint64_t m_uBuiltHash = 0;
  // Steady clock, nanoseconds.
  int64_t m_lastClickTime = 0;
  uint64_t m_uLastClickKey = 0;
  uint64_t m_uRangeAnchorKey = 0;
  // Owner hooks: asked first for a value's choices; "Open File"; a context menu of the owner's own.
  std::function<std::vector<std::string>(uint64_t)> optionsProvider;
  std::function<void(const std::string&)> openFileHandler;
  std::function<void(int, int, uint64_t)> contextMenuHandler;
  // For objects whose template names no icon: the member holding the path of the picture their
  // header shows (empty: the plain object icon).
  std::string defaultIconMember;

  // Row widgets made and reused over the view's lifetime.
  uint64_t m_uWidgetsCreated = 0;
  uint64_t m_uWidgetsReused = 0;

  // Only rows that meet the live band (the visible client area and a screen above and below it) get
  // widgets; the others are laid out as places only, so a long document costs widgets for a few
  // screens. Every row's select area is in m_vecRowSlots in visual order; m_vecRows holds the built ones.
  std::vector<RowSlot> m_vecRowSlots;
  std::vector<RowRect> m_vecUnbuiltRects;
  std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> m_mapNodeSpans;
  int32_t m_iLiveTop = 0;
  int32_t m_iLiveBottom = 0;
  uint64_t m_uPinnedKey = kNoKey;
  uint64_t m_uFocusKey = kNoKey;
  bool m_bRebandDue = false;
  bool m_bRebuilding = false;
  bool m_bSpanMissed = false;

  bool isSpanLive(uint64_t uKey, int32_t iTop, int32_t iBottom) const;
  bool liveBandCoversView() const;
  int32_t contentTop(const RowRect& rect) const;
  int32_t contentBottom(const RowRect& rect) const;
  MyGUI::IntCoord slotCoord(const RowSlot& slot) const;

  // Attaches a document (with its reference and the node shown as the root); call it every frame
  // or whenever the document may have changed. Another document, root or package forgets the
  // expansion and the selection.
  void setData(DynamicData::Document* pData, const DynamicData::Document* pSavedData, uint64_t uRootKey,
               const Uuid& contentUuid);
  // Builds all rows now (the frame start does it when the view is dirty).
  void rebuild();
  // The chain of hashes that says whether the rows show the attached document as it is.
  uint64_t changeHash(const DynamicData::Document* pSavedData) const;

  void select(uint64_t uKey, bool bAdditive, bool bNotify);
  void deselect(uint64_t uKey, bool bNotify);
  bool isSelected(uint64_t uKey) const;
  // The key to select once the node is removed; kNoKey without a document or for a missing key.
  uint64_t neighbourKey(uint64_t uKey) const;
  // Left and Right on the primary selection.
  void expandOrCollapseSelected(bool bCollapse);
  // The row's coordinate in content coordinates.
  void scrollIntoView(const MyGUI::IntCoord& row);
  // Asks for the key focus of the row's member-name box, unless it is editing already.
  void focusEditor(uint64_t uKey);
  // The view's wheel and key handlers on a row widget, an edit box.
  void hookWidget(MyGUI::Widget* pWidget);
  void hookEditBox(AdvanceEditBox* pBox);
  void restyleRow(MyGUI::Widget* pRow, bool bHovered);
  // The row's index in m_vecRows, -1 when it has none.
  int32_t rowIndexOf(uint64_t uKey) const;

  // Places every row widget by its record for a client of this size, sizes the content panel to
  // them and updates the scroll.
  void layoutRows(int32_t iWidth, int32_t iHeight);
  static void fitNameToColumn(MyGUI::Widget* pName, int32_t iFontHeight);
  void updateScroll();
  void setSize(const MyGUI::IntSize& size) override;
  void setCoord(const MyGUI::IntCoord& coord) override;
  using MyGUI::Widget::setCoord;
  using MyGUI::Widget::setSize;

  // Row widgets.

  // The hash of a widget kind ("SelectArea", "Label", ...) with its variant.
  static uint64_t kindHash(std::string_view kind, uint64_t uVariant = 0);
  // The current row's widget of a kind: from the cache, else made by the factory. Reattaching
  // moves a reused widget to the top of the drawing order.
  MyGUI::Widget* getRowWidget(uint64_t uKindHash, const std::function<MyGUI::Widget*()>& fnFactory,
                              bool bReattach);
  MyGUI::Widget* addSelectArea(const RowRect& rect, std::function<void()> fnClick,
                               std::function<void(int, int)> fnContextClick);
  MyGUI::Widget* addClickArea(const RowRect& rect, std::function<void()> fnClick,
                              std::function<void(int, int)> fnContextClick);
  MyGUI::Widget* addImage(const RowRect& rect, const std::string& sTexture, const MyGUI::Colour& colour);
  TextureBox* addTextureBox(const RowRect& rect);
  MyGUI::Widget* addLabel(const RowRect& rect, const std::string& sText, bool bAlignLeft,
                          const MyGUI::Colour& colour);
  AdvanceEditBox* addEditableLabel(const RowRect& rect, const std::string& sText, bool bAlignLeft,
                                   const MyGUI::Colour& colour);
  // The bar at the left edge beside a row that differs from the saved document.
  void addDiffMarker(uint64_t uRowKey, const RowStart& rowStart);

  // Value fields.

  // The value editor of a leaf row, chosen by the value's kind and the member's meta object.
  void addValueField(const RowRect& rect, const DynamicData::Value& value, uint64_t uKey,
                     const DynamicTemplate::Meta* pMeta);
  // Shows the texture the path value names in the row's preview box.
  void previewTexture(TextureBox* pBox, uint64_t uKey);

  // Tree rows.

  // The whole node: header, background, leaf rows, nested nodes and tree line. Depth 0 is the
  // shown root; without a holder it is the document root.
  void addContainerNode(DynamicData::Container& node, const std::string& sLabel, int32_t iDepth,
                        DynamicData::Container* pHolder, bool bEditable);
  void addNodeHeader(DynamicData::Container& node, const DynamicTemplate::Meta* pMeta,
                     const std::string& sLabel, DynamicData::Container* pHolder, bool bEditable,
                     const RowStart& nodeStart, int32_t iNodeTop);
  void addNodeLine(uint64_t uKey, const RowStart& nodeStart, int32_t iNodeIndent);
  void addContainerMember(DynamicData::Container& node, int32_t iDepth, bool bHeaderShown, size_t uIndex,
                          bool bEditable);
  void addMemberRow(DynamicData::Container& node, size_t uIndex, bool bEditable);
  // Member indices in display order: by "order", then by name.
  void sortMembers(const DynamicData::Object& object, std::vector<size_t>& vecOut) const;
  std::string getMemberName(const DynamicData::Container& container, size_t uIndex, bool bEditable) const;
  MyGUI::Colour getNameColour(uint64_t uTemplatePath, bool bEditable) const;
  void deselectDescendants(const DynamicData::Container& container);
  void onRowClick(uint64_t uKey);
  void onHeaderClick(uint64_t uKey, DynamicData::Container* pHolder);

  MyGUI::Widget* getClient() const { return m_pClient; }
  MyGUI::Widget* getContentPanel() const { return m_pContentPanel; }
  MyGUI::Widget* getScrollThumb() const { return m_pScrollThumb; }

  // Editing the document (defined with the commit, edit and menu code)
  void commitEdit(MyGUI::Widget* pWidget);
  void focusNextEditBox(AdvanceEditBox* pCurrent, bool bBackwards);
  std::vector<std::string> valueOptions(uint64_t uKey);
  bool isMemberVisible(const DynamicData::Object& object, uint64_t uMemberKey) const;
  void onRowToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);
  void showContextMenu(int iX, int iY, uint64_t uKey);
  void chooseFile(uint64_t uKey);
  bool duplicate(uint64_t uKey, uint64_t* pNewKey);
  bool moveElement(uint64_t uKey, bool bUp);

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

private:
  void onFrameStart(float fTime);
  void onMouseWheel(MyGUI::Widget* pSender, int iRel);
  void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  void onKeyReleased(MyGUI::Widget* pSender, MyGUI::KeyCode key);
  void onThumbPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onThumbDrag(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onThumbSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onThumbLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onRowSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onRowLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onClickAreaSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onClickAreaLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onRowReleased(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onEditBoxValueChanged(AdvanceEditBox* pBox);
  void onEditBoxTab(AdvanceEditBox* pBox, bool bBackwards);
  void onCheckBoxChanged(EditorCheckBox* pBox);
  void moveSelectionByRow(bool bDown);
  void buildPass();
  void deleteSelected();

  // A "WhiteSkin" widget on the content panel that takes neither mouse nor key focus: lines,
  // backgrounds and difference markers.
  MyGUI::Widget* makePlainWidget();
  MyGUI::Widget* makeClickWidget(bool bSelectArea);
  AdvanceEditBox* makeValueBox(uint64_t uKindHash);
  void startLine(int32_t iHeight, int32_t iSpacing);
  RowStart rowStart() const { return {m_cursor.y + m_cursor.height, m_cursor.relY + m_cursor.relHeight}; }
  void addFilePathRow(RowRect rect, const DynamicData::Value& value, uint64_t uKey,
                      const DynamicTemplate::Meta& meta);
  // Gives back the file texture a preview box holds.
  void releasePreview(MyGUI::Widget* pWidget);
  void addVectorBoxes(RowRect rect, const DynamicData::Value& value, uint64_t uKey, size_t uCount,
                      bool bColour);
  std::string headerCaption(const DynamicData::Container& node, const DynamicTemplate::Meta* pMeta,
                            const std::string& sLabel) const;
  std::string nodeIconPath(const DynamicData::Container& node, const DynamicTemplate::Meta* pMeta) const;
  const DynamicTemplate::Meta* findMeta(uint64_t uTemplatePath) const;

public:
  // Tree edit operations: each answers whether it changed the document, which then rebuilds and
  // raises eventDataChanged; a refused one changes nothing and raises nothing.
  bool deleteNode(uint64_t uKey);
  bool copyToClipboard(uint64_t uKey);
  bool paste(uint64_t uKey, bool bReplace);
  // The kind is a DynamicData::ValueTag.
  bool addNewValue(uint64_t uKey, uint8_t uKind);
  bool addTemplateMember(uint64_t uKey, uint64_t uMember);
  bool addFromTemplate(uint64_t uKey, bool bUseDefault, size_t uPreset);
  bool restoreDefault(uint64_t uKey);
  bool restoreSaved(uint64_t uKey);
  bool runAction(uint64_t uKey, uint64_t uAction);
  // Marks the rows for rebuilding and raises eventDataChanged.
  void notifyDataChanged();

private:
  void commitMemberName(AdvanceEditBox& box, uint64_t uKey);
};

// The element count of a header: grey "(n)" or "(n/max)", red "(10000+)" above 10000.
std::string formatCountText(size_t uCount, uint32_t uMax);

// Makes the widget type known to the toolkit's factory (once the GUI exists).
void registerDynamicDataView();
