/*
 * Shows the edited curve as a line with one handle per node and turns mouse, key, menu and row
 * input into changes of the node list that Sparkbench hands out. The list is fetched anew through
 * editedGraph() for each action, and the selected node's index lives in Sparkbench, not here. Once
 * a frame update() adds missing handles, places them, rebuilds the curve's points from the same
 * nodes and refills the rows. An edit that can reorder the list sorts it and then looks the node
 * up by its exact time and value, so that handle and selection follow it.
 */
#include "Sparkbench/GraphEditor.h"

#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "Sparkbench/ParticleValueForms.h"
#include "Sparkbench/Sparkbench.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <MyGUI_PolygonalSkin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

// Static, so a copied curve outlives the editor it came from; null until the first copy.
std::unique_ptr<std::vector<GraphNode>> GraphEditor::s_pClipboard;
CurvePresets GraphEditor::s_presets;

namespace {

constexpr int32_t kEndSize = 24;
constexpr int32_t kMiddleSize = 18;
constexpr float kHandleGrey = 0.585625f;
constexpr int kGridCell = 32;
const MyGUI::Colour kGridBack(34 / 255.0f, 36 / 255.0f, 40 / 255.0f, 1.0f);
const MyGUI::Colour kGridLine(74 / 255.0f, 78 / 255.0f, 86 / 255.0f, 1.0f);

// Returns null, after logging the caller's line, when there is no memory for the object itself, so
// the result needs a check. An exception from T's constructor still passes through, such as a
// vector copy that cannot get its elements.
template <class T, class... Args> T* allocate(int iLine, Args&&... args) {
  T* pObject = new (std::nothrow) T(std::forward<Args>(args)...);
  if (pObject == nullptr)
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(T), ", 46, ", __FILE__, ", ", iLine, ")");
  return pObject;
}

// Null without a Sparkbench or while no graph is edited. A non-null result therefore also proves
// that g_sparkbench is set, which layoutHandles() and nodeRows() rely on.
std::vector<GraphNode>* editedGraph() { return g_sparkbench ? g_sparkbench->getEditedGraph() : nullptr; }

void notifyEdited() {
  if (g_sparkbench) g_sparkbench->notifyEdited();
}

// A text box or a part of one (a value box's overlay takes the click that starts its typing).
bool isInTextBox(MyGUI::Widget* pWidget) {
  // Starts at the widget itself and climbs through its parents. castType(false) answers null for
  // another type instead of throwing, and a null widget simply gives false.
  for (; pWidget != nullptr; pWidget = pWidget->getParent())
    if (pWidget->castType<MyGUI::EditBox>(false) != nullptr) return true;
  return false;
}

void setPendingFocus(MyGUI::Widget* pWidget) {
  if (g_rigworkGuiSystemManager) g_rigworkGuiSystemManager->setPendingKeyFocus(pWidget, false);
}

// A number of a preset element, -1 when it is missing or not a number.
float presetNumber(const Json::Value& element, const char* szKey) {
  // The -1 lies outside 0..1, so the one range check in readGraphPreset() also drops elements with
  // a missing or non-numeric field.
  if (!element.isObject()) return -1.0f;
  const Json::Value& value = element[szKey];
  return value.isNumeric() ? value.asFloat() : -1.0f;
}

// NaN fails both comparisons and so counts as outside.
bool inUnit(float f) { return f >= 0.0f && f <= 1.0f; }

} // namespace

void sortGraph(std::vector<GraphNode>& vecNodes) {
  // std::sort is not stable: nodes of equal time may change places. An index taken before the sort
  // says nothing afterwards, which is why callers look their node up again.
  std::sort(vecNodes.begin(), vecNodes.end(),
            [](const GraphNode& a, const GraphNode& b) { return a.fTime < b.fTime; });
}

int32_t findGraphNode(const std::vector<GraphNode>& vecNodes, float fTime, float fValue) {
  // Exact float comparison works here because callers pass copies of stored values, not recomputed
  // ones. Of two identical nodes the first is returned.
  for (size_t i = 0; i < vecNodes.size(); ++i)
    if (vecNodes[i].fTime == fTime && vecNodes[i].fValue == fValue) return int32_t(i);
  return -1;
}

std::vector<GraphNode> readGraphPreset(const Json::Value& preset) {
  return CurvePresets::readNodes<GraphNode>(preset,
                                            [](const Json::Value& element) -> std::optional<GraphNode> {
                                              const float fTime = presetNumber(element, "time");
                                              const float fValue = presetNumber(element, "value");
                                              if (!inUnit(fTime) || !inUnit(fValue)) return std::nullopt;
                                              return GraphNode{fTime, fValue};
                                            });
}

// ---- node handles

GraphEditor::NodeHandle::NodeHandle(GraphEditor& editor) : m_editor(editor) {
  // A child of the window, not of the holder, so its position has to include the holder's offset.
  // The sizes given here last only until layoutHandles() places the handle.
  m_pOuter = editor.m_pWindow->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(0, 0, 18, 18),
                                                           MyGUI::Align::Left | MyGUI::Align::Top);
  m_pInner = m_pOuter->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(2, 2, 14, 14),
                                                   MyGUI::Align::Left | MyGUI::Align::Top);
  m_pInner->setColour(MyGUI::Colour(kHandleGrey, kHandleGrey, kHandleGrey, 1.0f));
  // The square lets the mouse through to the outline, which has the handlers; otherwise a press on
  // the middle of the handle would not reach them.
  m_pInner->setNeedMouseFocus(false);
  m_pInner->setNeedKeyFocus(false);
  // Backspace and the clipboard keys arrive only at a widget that may hold the key focus.
  m_pOuter->setNeedKeyFocus(true);
  m_pOuter->eventMouseButtonPressed += MyGUI::newDelegate(this, &NodeHandle::onPressed);
  m_pOuter->eventMouseDrag += MyGUI::newDelegate(this, &NodeHandle::onDrag);
  m_pOuter->eventKeyButtonPressed += MyGUI::newDelegate(this, &NodeHandle::onKeyPressed);
}

GraphEditor::NodeHandle::~NodeHandle() {
  GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  // A focus request still waiting for this widget is withdrawn first, or the GUI manager would be
  // left with a pointer to a destroyed widget.
  if (pGui != nullptr && pGui->getPendingKeyFocus() == m_pOuter) pGui->setPendingKeyFocus(nullptr, false);
  if (MyGUI::WidgetManager::getInstancePtr() == nullptr) return;
  // The child goes before its parent: destroying the outline first would take the square with it
  // and leave m_pInner dangling.
  MyGUI::WidgetManager::getInstance().destroyWidget(m_pInner);
  MyGUI::WidgetManager::getInstance().destroyWidget(m_pOuter);
}

void GraphEditor::NodeHandle::onPressed(MyGUI::Widget*, int iX, int iY, MyGUI::MouseButton button) {
  // The list is unknown until layoutHandles() has run once for this handle.
  if (m_pNodes == nullptr) return;
  setPendingFocus(m_pOuter);
  // Selected before the menu opens, because "Delete Node" deletes whichever node is selected and
  // not the handle's own.
  m_editor.selectNode(m_iIndex);
  if (g_sparkbench) g_sparkbench->requestRebuild();
  if (button == MyGUI::MouseButton::Right) {
    EditorMenu::Item root;
    GraphEditor* pEditor = &m_editor;
    root.addChild(EditorMenu::Item("Delete Node", [pEditor] { pEditor->deleteSelectedNode(); }));
    EditorContextMenu::getInstance()->show(iX, iY, root, m_pOuter);
  }
}

void GraphEditor::NodeHandle::onDrag(MyGUI::Widget*, int iX, int iY, MyGUI::MouseButton button) {
  if (button != MyGUI::MouseButton::Left || m_pNodes == nullptr) return;
  std::vector<GraphNode>& vecNodes = *m_pNodes;
  if (m_iIndex < 0 || size_t(m_iIndex) >= vecNodes.size()) return;
  const MyGUI::IntCoord holder = m_editor.m_pHolder->getAbsoluteCoord();
  GraphNode& node = vecNodes[size_t(m_iIndex)];
  // The first and last node keep their time and move only in value. For a middle node, a holder at
  // left 100 with width 400 and the mouse at 200 give time 0.25. Vertically the axis is flipped:
  // top 50, height 200 and the mouse at 100 give 1 - 0.25 = 0.75. The max() guards against
  // division by zero in a collapsed holder.
  const bool bEnd = m_iIndex == 0 || size_t(m_iIndex) + 1 == vecNodes.size();
  if (!bEnd)
    node.fTime = std::clamp(float(iX - holder.left) / float(std::max(holder.width, 1)), 0.01f, 0.99f);
  node.fValue = 1.0f - std::clamp(float(iY - holder.top) / float(std::max(holder.height, 1)), 0.0f, 1.0f);
  // A copy, since `node` refers to a place in the vector and after the sort may name a different
  // node.
  const GraphNode stored = node;
  sortGraph(vecNodes);
  const int32_t i = findGraphNode(vecNodes, stored.fTime, stored.fValue);
  // The handle under the mouse must stay with its node. When node 1 is dragged past node 2, this
  // handle takes slot and index 2 and the other one takes 1, so the next drag event still moves
  // the same node.
  if (i >= 0 && i != m_iIndex) {
    m_editor.swapHandles(i, m_iIndex);
    m_editor.selectNode(i);
  }
  notifyEdited();
}

void GraphEditor::NodeHandle::onKeyPressed(MyGUI::Widget*, MyGUI::KeyCode key, MyGUI::Char) {
  if (key == MyGUI::KeyCode::Backspace) {
    m_editor.deleteSelectedNode();
    return;
  }
  m_editor.handleClipboardKey(key);
}

// ---- the editor

GraphEditor::GraphEditor(EditorWindow* pWindow, EditorCallbacks callbacks) : m_pWindow(pWindow) {
  MyGUI::Widget* pHolder = pWindow->findWidget("GraphHolder");
  // A missing widget is reported by name here; one of the wrong type makes the castType() below
  // throw.
  if (pHolder == nullptr) MYGUI_EXCEPT("GraphEditor: the window has no widget 'GraphHolder'");
  m_pHolder = pHolder->castType<MyGUI::Widget>();
  m_pHolder->eventChangeCoord += MyGUI::newDelegate(this, &GraphEditor::onHolderMoved);
  m_pWindow->mCollapsible = false;
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &GraphEditor::onWindowClosed);
  const MyGUI::IntCoord area(0, 0, m_pHolder->getWidth(), m_pHolder->getHeight());
  // The background and its lines are created before the curve widget, so the curve is drawn over
  // them. They ignore the mouse, and the curve widget on top covers the whole holder and receives
  // presses and double clicks.
  m_pGridBack = m_pHolder->createWidget<MyGUI::Widget>("WhiteSkin", area, MyGUI::Align::Stretch);
  m_pGridBack->setColour(kGridBack);
  m_pGridBack->setNeedMouseFocus(false);
  layoutGrid();
  m_pCurveWidget = m_pHolder->createWidget<MyGUI::Widget>("PolygonalSkin", area, MyGUI::Align::Stretch);
  m_pCurveWidget->eventMouseButtonDoubleClick += MyGUI::newDelegate(this, &GraphEditor::onAreaDoubleClick);
  m_pCurveWidget->eventMouseButtonPressed += MyGUI::newDelegate(this, &GraphEditor::onAreaPressed);
  m_pCurveWidget->setColour(MyGUI::Colour(1.0f, 0.5f, 0.0f, 1.0f));
  // The skin's main part has to be a PolygonalSkin, or this cast throws. The pointer belongs to
  // the curve widget and is valid only as long as that widget.
  m_pCurveSkin = m_pCurveWidget->getSubWidgetMain()->castType<MyGUI::PolygonalSkin>();
  m_pCurveSkin->setWidth(6.0f);
  m_pCurveSkin->setStroke(0);
  MyGUI::Widget* pList = pWindow->findWidget("NodeList");
  if (pList == nullptr) MYGUI_EXCEPT("GraphEditor: the window has no widget 'NodeList'");
  m_pNodeList.reset(WidgetLayout::create(pList->castType<MyGUI::ScrollView>(), std::move(callbacks)));
  if (m_pNodeList) m_pNodeList->hashLabels = true;
  // Both the window and its client widget are listened to, so that the clipboard keys work
  // whichever of them has the focus; the handles have their own key handler.
  m_pWindow->eventKeyButtonPressed += MyGUI::newDelegate(this, &GraphEditor::onKeyPressed);
  if (MyGUI::Widget* pClient = m_pWindow->getClientWidget())
    pClient->eventKeyButtonPressed += MyGUI::newDelegate(this, &GraphEditor::onKeyPressed);
  loadPresets();
}

GraphEditor::~GraphEditor() {
  m_vecHandles.clear();
  m_pNodeList.reset();
}

// Only stores the choice in Sparkbench; layoutHandles() and nodeRows() read it back at the next
// update. The index is not checked here, so the readers have to cope with one outside the list.
void GraphEditor::selectNode(int32_t iIndex) {
  if (g_sparkbench == nullptr) return;
  g_sparkbench->setGraphTarget(1);
  g_sparkbench->setGraphNodeIndex(iIndex);
  // A graph node and an effect's gradient are not edited at once.
  if (g_sparkbench->getGradientTarget() == 2) {
    g_sparkbench->setGradientTarget(0);
    // The colour target is reset only together with that gradient; a colour being picked for
    // something else stays.
    if (g_sparkbench->getColorTarget() == 3) g_sparkbench->setColorTarget(0);
  }
  if (MyGUI::LayerManager::getInstancePtr() != nullptr)
    MyGUI::LayerManager::getInstance().upLayerItem(m_pWindow);
}

// Swaps both the slots and the stored indices, which keeps the rule that a handle's m_iIndex
// equals its place in m_vecHandles. An index outside the handles leaves everything as it was.
void GraphEditor::swapHandles(int32_t iFirst, int32_t iSecond) {
  if (iFirst < 0 || iSecond < 0 || size_t(std::max(iFirst, iSecond)) >= m_vecHandles.size()) return;
  std::swap(m_vecHandles[size_t(iFirst)]->m_iIndex, m_vecHandles[size_t(iSecond)]->m_iIndex);
  std::swap(m_vecHandles[size_t(iFirst)], m_vecHandles[size_t(iSecond)]);
}

void GraphEditor::update() {
  if (m_bMenuPending) {
    m_bMenuPending = false;
    buildMenuBar();
  }
  std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes == nullptr) {
    // The handles are kept while the window is hidden and used again for the next graph.
    if (m_pWindow->getVisible()) m_pWindow->setVisible(false);
    return;
  }
  if (!m_pWindow->getVisible()) m_pWindow->setVisible(true);
  // Handles are only added, never removed, here: after a 6-node curve, a 4-node one leaves two
  // that layoutHandles() hides. If an allocation fails, this frame's layout is skipped and the
  // next update tries again.
  while (m_vecHandles.size() < pNodes->size()) {
    NodeHandle* pHandle = allocate<NodeHandle>(__LINE__, *this);
    if (pHandle == nullptr) return;
    m_vecHandles.emplace_back(pHandle);
  }
  // Has to come before setPoints(), because it is what fills m_vecPoints.
  layoutHandles(*pNodes);
  m_pCurveSkin->setPoints(m_vecPoints);
  nodeRows(*pNodes);
  layoutGrid();
}

// The grid is drawn with the same white texture as the curve and before it: the toolkit draws one
// texture's widgets together, so a grid picture loaded later would cover the curve.
void GraphEditor::layoutGrid() {
  // The line widgets form a pool that is handed out from the start on each call. A 100 x 64 holder
  // takes vertical lines at 0, 32, 64 and 96 and horizontal ones at 0 and 32, six in all; shrunk
  // to 64 x 64 it needs four, and the last two are hidden for later use.
  const int iWidth = m_pHolder->getWidth(), iHeight = m_pHolder->getHeight();
  size_t uLine = 0;
  auto line = [&](const MyGUI::IntCoord& coord) {
    if (uLine == m_vecGridLines.size()) {
      MyGUI::Widget* pLine =
          m_pGridBack->createWidget<MyGUI::Widget>("WhiteSkin", coord, MyGUI::Align::Default);
      pLine->setColour(kGridLine);
      pLine->setNeedMouseFocus(false);
      m_vecGridLines.push_back(pLine);
    }
    MyGUI::Widget* pLine = m_vecGridLines[uLine++];
    // This runs every frame, so a line that has not moved is left alone.
    if (pLine->getCoord() != coord) pLine->setCoord(coord);
    pLine->setVisible(true);
  };
  for (int x = 0; x < iWidth; x += kGridCell)
    line(MyGUI::IntCoord(x, 0, 1, iHeight));
  for (int y = 0; y < iHeight; y += kGridCell)
    line(MyGUI::IntCoord(0, y, iWidth, 1));
  for (size_t i = uLine; i < m_vecGridLines.size(); ++i)
    m_vecGridLines[i]->setVisible(false);
}

void GraphEditor::layoutHandles(std::vector<GraphNode>& vecNodes) {
  MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  // A box that has the keys, or was clicked and takes them at the next frame, keeps them: the
  // selected handle taking the focus back would end the typing of "X" or "Y" before it began.
  MyGUI::Widget* pPending =
      g_rigworkGuiSystemManager ? g_rigworkGuiSystemManager->getPendingKeyFocus() : nullptr;
  const bool bEditFocused = isInTextBox(input.getKeyFocusWidget()) || isInTextBox(pPending);
  // Relative to the parent, as the handles' own coordinates are; onDrag() needs the absolute ones
  // because the mouse position is absolute.
  const MyGUI::IntCoord holder = m_pHolder->getCoord();
  const int32_t iSelected = g_sparkbench->getGraphNodeIndex();
  m_vecPoints.clear();
  for (size_t i = 0; i < m_vecHandles.size(); ++i) {
    NodeHandle& handle = *m_vecHandles[i];
    if (i >= vecNodes.size()) {
      handle.m_pOuter->setVisible(false);
      continue;
    }
    handle.m_pOuter->setVisible(true);
    // Set again each frame, since another list may be edited by now. The same goes for the index,
    // as nodes may have been added or deleted.
    handle.m_pNodes = &vecNodes;
    handle.m_iIndex = int32_t(i);
    const bool bEnd = i == 0 || i + 1 == vecNodes.size();
    handle.m_iSize = bEnd ? kEndSize : kMiddleSize;
    const GraphNode& node = vecNodes[i];
    // Centres the handle on its node. With a holder at (10, 20) of 400 x 200, a middle node of
    // size 18 at time 0.5 and value 0.75 gets left 10 + (200 - 9) = 201 and top 20 - (-50 + 9) =
    // 61, so its centre is at (210, 70).
    const int32_t iLeft =
        holder.left + int32_t(float(holder.width) * node.fTime - float(handle.m_iSize) * 0.5f);
    const int32_t iTop =
        holder.top - int32_t((node.fValue - 1.0f) * float(holder.height) + float(handle.m_iSize) * 0.5f);
    handle.m_pOuter->setCoord(iLeft, iTop, handle.m_iSize, handle.m_iSize);
    const int32_t iInner = handle.m_iSize - 2 * handle.m_iBorder;
    handle.m_pInner->setCoord(handle.m_iBorder, handle.m_iBorder, iInner, iInner);
    const bool bSelected = int32_t(i) == iSelected;
    handle.m_pOuter->setColour(bSelected ? MyGUI::Colour(1.0f, 0.5f, 0.0f, 1.0f) : MyGUI::Colour::White);
    // Smaller depths are drawn on top: middle handles lie over the end ones, and a selected middle
    // handle lies over its neighbours, so it can still be grabbed where nodes crowd.
    handle.m_pOuter->setDepth(bEnd ? 0 : (bSelected ? -100 : -1));
    // Relative to the holder, without its offset, because the curve widget fills the holder. Value
    // 1 is at the top, y = 0.
    m_vecPoints.emplace_back(float(holder.width) * node.fTime, (1.0f - node.fValue) * float(holder.height));
    if (!bEditFocused && m_pWindow->hasKeyFocus() && bSelected) setPendingFocus(handle.m_pOuter);
  }
}

void GraphEditor::nodeRows(std::vector<GraphNode>& vecNodes) {
  WidgetLayout* pList = m_pNodeList.get();
  if (pList == nullptr) return;
  pList->begin();
  const int32_t iSelected = g_sparkbench->getGraphNodeIndex();
  if (iSelected >= 0 && size_t(iSelected) < vecNodes.size()) {
    GraphNode& node = vecNodes[size_t(iSelected)];
    // Middle nodes stay off the ends' times. For an end node both limits are the same, which pins
    // the first to 0 and the last to 1.
    float fLow = 0.01f, fHigh = 0.99f;
    if (iSelected == 0)
      fLow = fHigh = 0.0f;
    else if (size_t(iSelected) + 1 == vecNodes.size())
      fLow = fHigh = 1.0f;
    // The rows get pointers into the vector, which adding or erasing nodes can invalidate; they
    // are handed out afresh on every update.
    pList->floatField("X", &node.fTime, fLow, fHigh, {false, 0.5f}, true,
                      [this](float) { resortAfterEdit(); });
    pList->floatField("Y", &node.fValue, 0.0f, 1.0f, {}, false, [this](float) { resortAfterEdit(); });
  }
  pList->end();
}

void GraphEditor::onHolderMoved(MyGUI::Widget*) {
  if (g_sparkbench) g_sparkbench->requestRebuild();
}

void GraphEditor::onAreaPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button) {
  const MyGUI::IntCoord area = pSender->getAbsoluteCoord();
  // Kept as fractions of the area because the double click event carries no position, and the
  // menu's "Add" runs later. They are not limited here; addNode() does that.
  m_fPressTime = float(iX - area.left) / float(std::max(area.width, 1));
  m_fPressValue = 1.0f - float(iY - area.top) / float(std::max(area.height, 1));
  if (button != MyGUI::MouseButton::Right) return;
  EditorMenu::Item root;
  root.addChild(EditorMenu::Item("Add", [this] { addNode(m_fPressTime, m_fPressValue); }));
  root.addChild(EditorMenu::Item("Delete Selected Node", [this] { deleteSelectedNode(); }));
  EditorContextMenu::getInstance()->show(iX, iY, root, pSender);
}

void GraphEditor::onAreaDoubleClick(MyGUI::Widget*) {
  const std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes != nullptr && pNodes->size() < size_t(kMaxNodes)) addNode(m_fPressTime, m_fPressValue);
}

void GraphEditor::addNode(float fTime, float fValue) {
  std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes == nullptr || pNodes->size() >= size_t(kMaxNodes)) return;
  // A new node always falls between the end times: a time of 1.2 becomes 0.99. The clamped copy is
  // also what findGraphNode() searches for, so it matches exactly.
  const GraphNode node{std::clamp(fTime, 0.01f, 0.99f), std::clamp(fValue, 0.0f, 1.0f)};
  pNodes->push_back(node);
  sortGraph(*pNodes);
  const int32_t i = findGraphNode(*pNodes, node.fTime, node.fValue);
  if (i >= 0) selectNode(i);
  notifyEdited();
}

void GraphEditor::deleteSelectedNode() {
  std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes == nullptr || pNodes->empty() || g_sparkbench == nullptr) return;
  const int32_t c = g_sparkbench->getGraphNodeIndex();
  // Only middle nodes go: of four nodes, 1 and 2 can be deleted. The stored index stays, so after
  // deleting 1 it names the node that moved up into its place, and it is still inside the shorter
  // list.
  if (c > 0 && size_t(c) + 1 < pNodes->size()) pNodes->erase(pNodes->begin() + c);
  notifyEdited();
  // With the focus back on the window, layoutHandles() can pass it to the handle that is now
  // selected.
  if (MyGUI::InputManager::getInstancePtr() != nullptr)
    MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pWindow);
}

void GraphEditor::resortAfterEdit() {
  std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes == nullptr || g_sparkbench == nullptr) return;
  const int32_t iSelected = g_sparkbench->getGraphNodeIndex();
  if (iSelected < 0 || size_t(iSelected) >= pNodes->size()) return;
  // The row has already written the new number into the list; this copy identifies the node once
  // the sort has moved it.
  const GraphNode node = (*pNodes)[size_t(iSelected)];
  sortGraph(*pNodes);
  const int32_t i = findGraphNode(*pNodes, node.fTime, node.fValue);
  if (i >= 0 && i != iSelected) {
    swapHandles(i, iSelected);
    selectNode(i);
  }
}

void GraphEditor::copyGraph() {
  const std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes == nullptr) return;
  // A full copy, so later edits do not reach the clipboard. If the vector object cannot be
  // allocated, the previous clipboard stays.
  if (auto* pCopy = allocate<std::vector<GraphNode>>(__LINE__, *pNodes)) s_pClipboard.reset(pCopy);
}

void GraphEditor::pasteGraph() {
  std::vector<GraphNode>* pNodes = editedGraph();
  if (pNodes == nullptr || !s_pClipboard) return;
  *pNodes = *s_pClipboard;
  notifyEdited();
}

void GraphEditor::handleClipboardKey(MyGUI::KeyCode key) {
  // Shared by the handles and the window: without Ctrl, or with no graph being edited, the key is
  // ignored.
  if (editedGraph() == nullptr || !MyGUI::InputManager::getInstance().isControlPressed()) return;
  if (key == MyGUI::KeyCode::C)
    copyGraph();
  else if (key == MyGUI::KeyCode::V)
    pasteGraph();
}

void GraphEditor::onKeyPressed(MyGUI::Widget*, MyGUI::KeyCode key, MyGUI::Char) { handleClipboardKey(key); }

// Does not hide the window itself; it drops the graph target and the selected effect, and update()
// hides the window once no graph is edited.
void GraphEditor::onWindowClosed(EditorWindow*) {
  if (g_sparkbench == nullptr) return;
  g_sparkbench->setGraphTarget(0);
  g_sparkbench->setGraphNodeIndex(0);
  g_sparkbench->setSelectedEffect(0);
  if (MyGUI::LayerManager::getInstancePtr() != nullptr)
    MyGUI::LayerManager::getInstance().upLayerItem(m_pWindow);
  g_sparkbench->requestRebuild();
}

void GraphEditor::buildMenuBar() {
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item file("File");
  // The presets were loaded in the constructor, so they are there when the first update builds
  // this menu. The entries call back into this editor later and need it alive.
  s_presets.addLoadMenu(file, "Load Graph", [this](const Json::Value& preset) { applyPreset(preset); });
  root.addChild(file);
  EditorMenu::Item edit("Edit");
  edit.addChild(EditorMenu::Item("Copy Graph", [this] { copyGraph(); }));
  // Pasting without a clipboard still counts as an edit.
  edit.addChild(EditorMenu::Item("Paste Graph", [this] {
    std::vector<GraphNode>* pNodes = editedGraph();
    if (pNodes != nullptr && s_pClipboard) *pNodes = *s_pClipboard;
    notifyEdited();
  }));
  root.addChild(edit);
  if (EditorMenu* pBar = m_pWindow->getMenuBar()) pBar->setItems(root);
}

void GraphEditor::loadPresets() { s_presets.load(kPresetFolder, "graph"); }

void GraphEditor::applyPreset(const Json::Value& preset) {
  // The edited list may be null here and is handed on as it is; the edit is reported only if
  // apply() returns true.
  if (CurvePresets::apply(readGraphPreset(preset), editedGraph(), &sortGraph)) notifyEdited();
}
