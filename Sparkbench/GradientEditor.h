#pragma once
// The colour-over-time editor of the particle editor: the window "GradientEditor" of the screen's
// layout shows the edited gradient (the selected emitter's start colours, or the selected effect's
// gradient; Sparkbench::getEditedGradient) as a strip over a checkerboard with one handle per node
// under it. A double click on the strip adds a node that keeps the strip's look, dragging a middle
// handle moves its node in time, pressing a handle makes its node the colour picker's colour, the
// right button or Backspace deletes a middle node; the menu bar loads presets from
// "$SPARKBENCH_DATA/Gradients/" and copies and pastes whole gradients through one clipboard of the
// run. Every change is reported with Sparkbench::notifyEdited. One per screen, main thread only.
#include "MyGuiCommon/ColorPicker.h"
#include "Sparkbench/CurvePresets.h"
#include "core/math/MathTypes.h"

#include <MyGUI_KeyCode.h>
#include <MyGUI_Types.h>

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EditorWindow;
struct GradientNode;
namespace MyGUI {
class ImageBox;
class Widget;
struct MouseButton;
} // namespace MyGUI

// The colour of the gradient at t: the first node (in list order) whose time is at least t, blended
// with the node before it; the first node's colour before it, clear black after the last.
Color evaluateGradient(const std::vector<GradientNode>& vecNodes, float t);
// Index of the first node with exactly that time and colour, or -1.
int32_t findGradientNode(const std::vector<GradientNode>& vecNodes, float fTime, const Color& colour);
// By time alone.
void sortGradient(std::vector<GradientNode>& vecNodes);
// The nodes of a preset's "nodes" (array or object): elements with "color" whose "time" lies in
// 0..1, in file order.
std::vector<GradientNode> readGradientPreset(const Json::Value& preset);

class GradientEditor {
public:
  static constexpr int32_t kMaxNodes = 32;
  static constexpr const char* kPresetFolder = "$SPARKBENCH_DATA/Gradients/";

  // One node's handle under the strip: an outline that takes the mouse and keys around a swatch
  // of the node's colour. It keeps the strip's place from its creation.
  class NodeHandle {
  public:
    NodeHandle(GradientEditor& editor, int32_t iStripLeft, int32_t iStripBottom, int32_t iStripWidth);
    ~NodeHandle();
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;
    // Places the handle under node iIndex of the list and colours it.
    void layout(std::vector<GradientNode>& vecNodes, int32_t iIndex, bool bSelected);
    void onPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
    void onDrag(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
    void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);

    GradientEditor& m_editor;
    MyGUI::Widget* m_pOuter = nullptr;
    MyGUI::Widget* m_pInner = nullptr;
    std::vector<GradientNode>* m_pNodes = nullptr;
    int32_t m_iStripLeft, m_iStripBottom, m_iStripWidth;
    int32_t m_iSize = 18;
    int32_t m_iIndex = 0;
    int32_t m_iBorder = 2;
  };

  // Builds on the window: a missing or mistyped "GradientImage" is the toolkit's cast error.
  explicit GradientEditor(EditorWindow* pWindow);
  ~GradientEditor();
  GradientEditor(const GradientEditor&) = delete;
  GradientEditor& operator=(const GradientEditor&) = delete;

  // Once a frame: the menu bar on the first call, the window shown while a gradient is edited, the
  // handles and the strip for it.
  void update();
  void addNodeAtPress();
  void deleteSelectedNode();
  void applyPreset(const Json::Value& preset);
  void loadPresets();
  void buildMenuBar();
  void copyGradient();
  void pasteGradient();

  void onStripPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onStripDoubleClick(MyGUI::Widget* pSender);
  void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  void onWindowClosed(EditorWindow* pWindow);

  EditorWindow* getWindow() const { return m_pWindow; }
  MyGUI::ImageBox* getStrip() const { return m_pStripBox; }
  const std::vector<std::unique_ptr<NodeHandle>>& getHandles() const { return m_vecHandles; }
  float getPressTime() const { return m_fPressTime; }
  static const std::map<std::string, Json::Value>& getPresets() { return s_presets.get(); }
  static const std::vector<GradientNode>* getClipboard() { return s_pClipboard.get(); }

private:
  // The node the colour picker edits from now on.
  void selectForPicker(int32_t iIndex);
  void handleClipboardKey(MyGUI::KeyCode key);

  EditorWindow* m_pWindow;
  MyGUI::ImageBox* m_pStripBox = nullptr;
  std::unique_ptr<ColorPicker::GradientImage> m_pImage;
  std::vector<ColorPicker::Stop> m_vecStops;
  std::vector<std::unique_ptr<NodeHandle>> m_vecHandles;
  float m_fPressTime = 0.0f;
  bool m_bMenuPending = true;

  static std::unique_ptr<std::vector<GradientNode>> s_pClipboard;
  static CurvePresets s_presets;
};
