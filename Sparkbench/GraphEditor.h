#pragma once
// The value-over-time editor of the particle editor: the window "GraphEditor" of the screen's
// layout shows the edited curve (the selected effect's graph, Sparkbench::getEditedGraph; times and
// values 0..1) as an orange line over a grid of 32-pixel cells with one draggable handle per node, and under
// it the selected node's "X" (time) and "Y" (value) rows. A double click or the right button's "Add" adds a
// node, dragging a handle moves its node (the end nodes only up and down), Backspace or "Delete Node" deletes
// a middle node; the menu bar loads presets from "$SPARKBENCH_DATA/Graphs/" and copies and pastes whole
// curves through one clipboard of the run. Every change is reported with Sparkbench::notifyEdited. One per
// screen, main thread only.
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/CurvePresets.h"

#include <MyGUI_KeyCode.h>
#include <MyGUI_Types.h>
#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EditorWindow;
struct GraphNode;
namespace MyGUI {
class ImageBox;
class PolygonalSkin;
class Widget;
struct MouseButton;
} // namespace MyGUI

// By time alone.
void sortGraph(std::vector<GraphNode>& vecNodes);
// Index of the first node with exactly that time and value, or -1.
int32_t findGraphNode(const std::vector<GraphNode>& vecNodes, float fTime, float fValue);
// The nodes of a preset's "nodes" (array or object) whose "time" and "value" both lie in 0..1, in
// file order.
std::vector<GraphNode> readGraphPreset(const Json::Value& preset);

class GraphEditor {
public:
  static constexpr int32_t kMaxNodes = 32;
  static constexpr const char* kPresetFolder = "$SPARKBENCH_DATA/Graphs/";

  // One node's handle: an outline that takes the mouse and keys around a grey square, placed in
  // the window's client area over the curve.
  class NodeHandle {
  public:
    explicit NodeHandle(GraphEditor& editor);
    ~NodeHandle();
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;
    void onPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
    void onDrag(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
    void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);

    GraphEditor& m_editor;
    MyGUI::Widget* m_pOuter = nullptr;
    MyGUI::Widget* m_pInner = nullptr;
    std::vector<GraphNode>* m_pNodes = nullptr;
    int32_t m_iSize = 18;
    int32_t m_iIndex = 0;
    int32_t m_iBorder = 2;
  };

  // Builds on the window: a missing or mistyped "GraphHolder" or "NodeList" is the toolkit's cast
  // error. The node list's rows use the callbacks.
  GraphEditor(EditorWindow* pWindow, EditorCallbacks callbacks);
  ~GraphEditor();
  GraphEditor(const GraphEditor&) = delete;
  GraphEditor& operator=(const GraphEditor&) = delete;

  // Once a frame: the menu bar on the first call, the window shown while a graph is edited, the
  // handles, the curve and the node rows for it.
  void update();
  void addNode(float fTime, float fValue);
  void deleteSelectedNode();
  // After the "X" or "Y" row changed: the list sorted again, the selection following its node.
  void resortAfterEdit();
  void applyPreset(const Json::Value& preset);
  void loadPresets();
  void buildMenuBar();
  void copyGraph();
  void pasteGraph();

  void onAreaPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onAreaDoubleClick(MyGUI::Widget* pSender);
  void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  void onWindowClosed(EditorWindow* pWindow);
  void onHolderMoved(MyGUI::Widget* pSender);

  EditorWindow* getWindow() const { return m_pWindow; }
  MyGUI::Widget* getHolder() const { return m_pHolder; }
  MyGUI::Widget* getCurveWidget() const { return m_pCurveWidget; }
  WidgetLayout* getNodeList() const { return m_pNodeList.get(); }
  const std::vector<std::unique_ptr<NodeHandle>>& getHandles() const { return m_vecHandles; }
  const std::vector<MyGUI::FloatPoint>& getCurvePoints() const { return m_vecPoints; }
  static const std::map<std::string, Json::Value>& getPresets() { return s_presets.get(); }
  static const std::vector<GraphNode>* getClipboard() { return s_pClipboard.get(); }

private:
  void selectNode(int32_t iIndex);
  void swapHandles(int32_t iFirst, int32_t iSecond);
  void handleClipboardKey(MyGUI::KeyCode key);
  void layoutHandles(std::vector<GraphNode>& vecNodes);
  void nodeRows(std::vector<GraphNode>& vecNodes);
  void layoutGrid();

  EditorWindow* m_pWindow;
  MyGUI::Widget* m_pHolder = nullptr;
  MyGUI::Widget* m_pCurveWidget = nullptr;
  MyGUI::PolygonalSkin* m_pCurveSkin = nullptr;
  MyGUI::Widget* m_pGridBack = nullptr;
  std::vector<MyGUI::Widget*> m_vecGridLines; // children of m_pGridBack, one a cell edge
  std::unique_ptr<WidgetLayout> m_pNodeList;
  std::vector<std::unique_ptr<NodeHandle>> m_vecHandles;
  std::vector<MyGUI::FloatPoint> m_vecPoints;
  float m_fPressTime = 0.0f;
  float m_fPressValue = 0.0f;
  bool m_bMenuPending = true;

  static std::unique_ptr<std::vector<GraphNode>> s_pClipboard;
  static CurvePresets s_presets;
};
