/*
 * Edits the gradient that g_sparkbench names as the edited one, with a strip that shows it and one
 * handle below the strip for each node. Every update fetches the list again, hides the window when
 * there is none, makes missing handles, lays them out and redraws the strip. Dragging, adding,
 * deleting, pasting and presets change that same list in place and then call notifyEdited. The
 * selection is held by g_sparkbench as a colour target and a node index, so the handles and the
 * colour picker work from the same state.
 */
#include "Sparkbench/GradientEditor.h"

#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "Sparkbench/ParticleValueForms.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

// Static, so a gradient copied in one editor can be pasted in another and outlasts the editor it
// came from.
std::unique_ptr<std::vector<GradientNode>> GradientEditor::s_pClipboard;
CurvePresets GradientEditor::s_presets;

namespace {

constexpr int32_t kEndSize = 24;
constexpr int32_t kMiddleSize = 18;

// Gives null after an error line when the object's own memory cannot be had, so callers test the
// result. The nothrow form does not cover what the constructor allocates itself.
template <class T, class... Args> T* allocate(int iLine, Args&&... args) {
  T* pObject = new (std::nothrow) T(std::forward<Args>(args)...);
  if (pObject == nullptr)
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(T), ", 46, ", __FILE__, ", ", iLine, ")");
  return pObject;
}

std::vector<GradientNode>* editedGradient() {
  return g_sparkbench ? g_sparkbench->getEditedGradient() : nullptr;
}

void notifyEdited() {
  if (g_sparkbench) g_sparkbench->notifyEdited();
}

void setPendingFocus(MyGUI::Widget* pWidget) {
  if (g_rigworkGuiSystemManager) g_rigworkGuiSystemManager->setPendingKeyFocus(pWidget, false);
}

// Takes null because pickerWindow gives null while there is no interface, picker or window.
void raise(MyGUI::Widget* pWindow) {
  if (pWindow != nullptr && MyGUI::LayerManager::getInstancePtr() != nullptr)
    MyGUI::LayerManager::getInstance().upLayerItem(pWindow);
}

MyGUI::Widget* pickerWindow() {
  SparkbenchInterface* pInterface = g_sparkbench ? g_sparkbench->getInterface() : nullptr;
  ColorPicker* pPicker = pInterface ? pInterface->getColorPicker() : nullptr;
  return pPicker ? pPicker->getWindow() : nullptr;
}

} // namespace

// Needs nodes sorted by time. Up to the first node its colour holds; past the last one, or with no
// nodes, the result is transparent black.
Color evaluateGradient(const std::vector<GradientNode>& vecNodes, float t) {
  for (size_t i = 0; i < vecNodes.size(); ++i) {
    if (!(vecNodes[i].fTime >= t)) continue;
    if (i == 0) return vecNodes[i].color;
    const GradientNode& p = vecNodes[i - 1];
    const Color& c = vecNodes[i].color;
    // The previous node was passed over because its time is below t, so the divisor is above zero
    // even when nodes share a time. With nodes at 0.2 and 0.6 and t = 0.3, f is 0.25: three
    // quarters of the earlier colour and one quarter of the later.
    const float f = (t - p.fTime) / (vecNodes[i].fTime - p.fTime);
    return Color((1.0f - f) * p.color.r + f * c.r, (1.0f - f) * p.color.g + f * c.g,
                 (1.0f - f) * p.color.b + f * c.b, (1.0f - f) * p.color.a + f * c.a);
  }
  return Color(0.0f, 0.0f, 0.0f, 0.0f);
}

// Finds a node again after a sort has moved it. The exact float comparison works because callers
// pass the very values they stored; of identical nodes the first is returned.
int32_t findGradientNode(const std::vector<GradientNode>& vecNodes, float fTime, const Color& colour) {
  for (size_t i = 0; i < vecNodes.size(); ++i) {
    const GradientNode& n = vecNodes[i];
    if (n.fTime == fTime && n.color.r == colour.r && n.color.g == colour.g && n.color.b == colour.b &&
        n.color.a == colour.a)
      return int32_t(i);
  }
  return -1;
}

// The order of nodes with equal times is not fixed, which is why callers look a node up by its
// colour as well as its time.
void sortGradient(std::vector<GradientNode>& vecNodes) {
  std::sort(vecNodes.begin(), vecNodes.end(),
            [](const GradientNode& a, const GradientNode& b) { return a.fTime < b.fTime; });
}

std::vector<GradientNode> readGradientPreset(const Json::Value& preset) {
  return CurvePresets::readNodes<GradientNode>(
      preset, [](const Json::Value& element) -> std::optional<GradientNode> {
        if (!element.isObject() || !element.isMember("color")) return std::nullopt;
        const Json::Value& time = element["time"];
        // A missing or non-numeric time becomes -1 and so fails the range test below, which drops
        // the element instead of placing it at 0.
        const float fTime = time.isNumeric() ? time.asFloat() : -1.0f;
        if (!(fTime >= 0.0f && fTime <= 1.0f)) return std::nullopt;
        return GradientNode{fTime, ParticleForms::readColor(element, "color", Color(1.0f, 1.0f, 1.0f, 1.0f))};
      });
}

// ---- node handles

GradientEditor::NodeHandle::NodeHandle(GradientEditor& editor, int32_t iStripLeft, int32_t iStripBottom,
                                       int32_t iStripWidth)
    : m_editor(editor), m_iStripLeft(iStripLeft), m_iStripBottom(iStripBottom), m_iStripWidth(iStripWidth) {
  m_pOuter = editor.m_pWindow->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(0, 0, 18, 18),
                                                           MyGUI::Align::Left | MyGUI::Align::Top);
  m_pInner = m_pOuter->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(2, 2, 14, 14),
                                                   MyGUI::Align::Left | MyGUI::Align::Top);
  // The inner square covers most of the handle; without mouse focus it lets presses and drags
  // reach the outer widget, where the delegates are.
  m_pInner->setNeedMouseFocus(false);
  m_pInner->setNeedKeyFocus(false);
  m_pOuter->setNeedKeyFocus(true);
  m_pOuter->eventMouseButtonPressed += MyGUI::newDelegate(this, &NodeHandle::onPressed);
  m_pOuter->eventMouseDrag += MyGUI::newDelegate(this, &NodeHandle::onDrag);
  m_pOuter->eventKeyButtonPressed += MyGUI::newDelegate(this, &NodeHandle::onKeyPressed);
}

GradientEditor::NodeHandle::~NodeHandle() {
  GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  // A pending focus request must not outlive the widget it names.
  if (pGui != nullptr && pGui->getPendingKeyFocus() == m_pOuter) pGui->setPendingKeyFocus(nullptr, false);
  if (MyGUI::WidgetManager::getInstancePtr() == nullptr) return;
  // The child goes first: destroying the outer widget would destroy it too and leave m_pInner
  // dangling.
  MyGUI::WidgetManager::getInstance().destroyWidget(m_pInner);
  MyGUI::WidgetManager::getInstance().destroyWidget(m_pOuter);
}

// Ties the handle to a node for the events that follow: onPressed and onDrag do nothing until
// m_pNodes is set here, and later use this list and index.
void GradientEditor::NodeHandle::layout(std::vector<GradientNode>& vecNodes, int32_t iIndex, bool bSelected) {
  m_pNodes = &vecNodes;
  m_iIndex = iIndex;
  const bool bEnd = iIndex == 0 || iIndex + 1 == int32_t(vecNodes.size());
  m_iSize = bEnd ? kEndSize : kMiddleSize;
  int32_t iDepth = bEnd ? 0 : -1;
  const GradientNode& node = vecNodes[size_t(iIndex)];
  // Centres the handle on the node's time. With a strip at 10 of width 200, a middle node at 0.5
  // gets 100 + 10 - 9 = 101 as its left edge.
  const int32_t iLeft =
      int32_t(float(m_iStripWidth) * node.fTime + float(m_iStripLeft) - float(m_iSize) * 0.5f);
  m_pOuter->setCoord(iLeft, m_iStripBottom, m_iSize, m_iSize);
  const int32_t iInner = m_iSize - 2 * m_iBorder;
  m_pInner->setCoord(m_iBorder, m_iBorder, iInner, iInner);
  m_pInner->setColour(MyGUI::Colour(node.color.r, node.color.g, node.color.b, node.color.a));
  m_pInner->setAlpha(node.color.a);
  m_pOuter->setColour(bSelected ? MyGUI::Colour(1.0f, 0.5f, 0.0f, 1.0f) : MyGUI::Colour::White);
  // Handles can overlap, so a selected middle one gets a depth of its own, far from the 0 of the
  // ends and the -1 of the other middle ones.
  if (bSelected && !bEnd) iDepth = -100;
  m_pOuter->setDepth(iDepth);
}

void GradientEditor::NodeHandle::onPressed(MyGUI::Widget*, int iX, int iY, MyGUI::MouseButton button) {
  if (m_pNodes == nullptr) return;
  setPendingFocus(m_pOuter);
  m_editor.selectForPicker(m_iIndex);
  if (g_sparkbench) g_sparkbench->requestRebuild();
  if (button == MyGUI::MouseButton::Right) {
    EditorMenu::Item root;
    // The entry captures the editor, not this handle, and deletes whichever node is selected when
    // it is clicked; for an end node deleteSelectedNode erases nothing.
    GradientEditor* pEditor = &m_editor;
    root.addChild(EditorMenu::Item("Delete Node", [pEditor] { pEditor->deleteSelectedNode(); }));
    EditorContextMenu::getInstance()->show(iX, iY, root, m_pOuter);
  }
}

void GradientEditor::NodeHandle::onDrag(MyGUI::Widget*, int iX, int, MyGUI::MouseButton button) {
  if (button != MyGUI::MouseButton::Left || m_pNodes == nullptr || m_pNodes->empty()) return;
  std::vector<GradientNode>& vecNodes = *m_pNodes;
  // The first and last nodes keep their times.
  if (m_iIndex <= 0 || m_iIndex + 1 >= int32_t(vecNodes.size())) return;
  // Turns the mouse position into a time along the strip: with the window at 300, the strip at 10
  // and 200 wide, iX = 360 gives 50 / 200 = 0.25. The lower bound on the width avoids a division
  // by zero.
  const float t = std::clamp(float(iX - m_editor.m_pWindow->getAbsoluteLeft() - m_iStripLeft) /
                                 float(std::max(m_iStripWidth, 1)),
                             0.01f, 0.99f);
  vecNodes[size_t(m_iIndex)].fTime = t;
  // Copied before the sort, after which m_iIndex may name a different node.
  const Color colour = vecNodes[size_t(m_iIndex)].color;
  sortGradient(vecNodes);
  const int32_t i = findGradientNode(vecNodes, t, colour);
  if (i >= 0 && i != m_iIndex && size_t(i) < m_editor.m_vecHandles.size()) {
    std::vector<std::unique_ptr<NodeHandle>>& vecHandles = m_editor.m_vecHandles;
    const int32_t iOld = m_iIndex;
    // Indices and slots are both swapped, so the handle in slot k still has index k and the
    // dragged widget stays with its node. A handle dragged from 1 past 2 ends in slot 2 with index
    // 2; the next update lays out every handle afresh.
    std::swap(vecHandles[size_t(i)]->m_iIndex, vecHandles[size_t(iOld)]->m_iIndex);
    std::swap(vecHandles[size_t(i)], vecHandles[size_t(iOld)]);
    setPendingFocus(m_pOuter);
    m_editor.selectForPicker(i);
  }
  notifyEdited();
}

void GradientEditor::NodeHandle::onKeyPressed(MyGUI::Widget*, MyGUI::KeyCode key, MyGUI::Char) {
  if (key == MyGUI::KeyCode::Backspace) {
    m_editor.deleteSelectedNode();
    return;
  }
  // The handle has the key focus after a press, so it passes the copy and paste keys on to the
  // editor itself.
  m_editor.handleClipboardKey(key);
}

// ---- the editor

GradientEditor::GradientEditor(EditorWindow* pWindow) : m_pWindow(pWindow) {
  MyGUI::Widget* pBox = pWindow->findWidget("GradientImage");
  if (pBox == nullptr) MYGUI_EXCEPT("GradientEditor: the window has no widget 'GradientImage'");
  m_pStripBox = pBox->castType<MyGUI::ImageBox>();
  m_pImage.reset(allocate<ColorPicker::GradientImage>(__LINE__, m_pStripBox, "GradientImage"));
  // The image reads the stops through this pointer, so update can refill the vector in place and
  // then call fill.
  if (m_pImage) m_pImage->mStops = &m_vecStops;
  m_pStripBox->eventMouseButtonDoubleClick += MyGUI::newDelegate(this, &GradientEditor::onStripDoubleClick);
  m_pStripBox->eventMouseButtonPressed += MyGUI::newDelegate(this, &GradientEditor::onStripPressed);
  m_pWindow->mCollapsible = false;
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &GradientEditor::onWindowClosed);
  m_pWindow->eventKeyButtonPressed += MyGUI::newDelegate(this, &GradientEditor::onKeyPressed);
  if (MyGUI::Widget* pClient = m_pWindow->getClientWidget())
    pClient->eventKeyButtonPressed += MyGUI::newDelegate(this, &GradientEditor::onKeyPressed);
  loadPresets();
}

GradientEditor::~GradientEditor() {
  // Handles refer back to this editor and its window, and the image points at m_vecStops, so both
  // go while those still exist.
  m_vecHandles.clear();
  m_pImage.reset();
}

void GradientEditor::selectForPicker(int32_t iIndex) {
  if (g_sparkbench == nullptr) return;
  // Target 3 is the value update tests before it marks a handle as selected, so it is set together
  // with the index.
  g_sparkbench->setColorTarget(3);
  g_sparkbench->setGradientNodeIndex(iIndex);
  raise(pickerWindow());
}

void GradientEditor::update() {
  if (m_bMenuPending) {
    m_bMenuPending = false;
    buildMenuBar();
  }
  std::vector<GradientNode>* pNodes = editedGradient();
  m_pWindow->setVisible(pNodes != nullptr);
  if (pNodes == nullptr) return;
  const MyGUI::IntCoord strip = m_pStripBox->getCoord();
  // Handles are only added, never removed, while the editor lives; surplus ones are hidden below
  // and used again when the list grows. After a failed allocation the next update tries again.
  while (m_vecHandles.size() < pNodes->size()) {
    NodeHandle* pHandle =
        allocate<NodeHandle>(__LINE__, *this, strip.left, strip.top + strip.height, strip.width);
    if (pHandle == nullptr) return;
    m_vecHandles.emplace_back(pHandle);
  }
  const float* pPicked = g_sparkbench->getEditedColor();
  const int32_t iSelected = g_sparkbench->getGradientNodeIndex();
  for (size_t i = 0; i < m_vecHandles.size(); ++i) {
    NodeHandle& handle = *m_vecHandles[i];
    if (i >= pNodes->size()) {
      handle.m_pOuter->setVisible(false);
      continue;
    }
    handle.m_pOuter->setVisible(true);
    // Compares addresses, not colours: the handle is selected when the picker's pointer is this
    // very node's colour, so two nodes of equal colour are not confused.
    const bool bSelected = g_sparkbench->getColorTarget() == 3 && pPicked == &(*pNodes)[i].color.r;
    handle.layout(*pNodes, int32_t(i), bSelected);
    // When the window itself has the key focus it is handed to the selected node's handle, so that
    // Backspace reaches it.
    if (m_pWindow->hasKeyFocus() && int32_t(i) == iSelected) setPendingFocus(handle.m_pOuter);
  }
  m_vecStops.clear();
  for (const GradientNode& node : *pNodes)
    m_vecStops.push_back({node.fTime, node.color.r, node.color.g, node.color.b, node.color.a});
  if (m_pImage) m_pImage->fill();
}

void GradientEditor::onStripPressed(MyGUI::Widget*, int iX, int, MyGUI::MouseButton) {
  // The double click event carries no position, so the press before it leaves the time here: 50
  // pixels into a strip of 200 gives 0.25.
  m_fPressTime = float(iX - m_pStripBox->getAbsoluteLeft()) / float(m_pStripBox->getWidth());
}

void GradientEditor::onStripDoubleClick(MyGUI::Widget*) { addNodeAtPress(); }

void GradientEditor::addNodeAtPress() {
  std::vector<GradientNode>* pNodes = editedGradient();
  if (pNodes == nullptr || pNodes->size() >= size_t(kMaxNodes)) return;
  const float t = std::clamp(m_fPressTime, 0.01f, 0.99f);
  // Evaluated before the node is added, so that between two nodes the new one takes the colour
  // already shown there and the gradient looks the same.
  const GradientNode node{t, evaluateGradient(*pNodes, t)};
  pNodes->push_back(node);
  sortGradient(*pNodes);
  const int32_t i = findGradientNode(*pNodes, node.fTime, node.color);
  if (i >= 0) selectForPicker(i);
  notifyEdited();
}

void GradientEditor::deleteSelectedNode() {
  std::vector<GradientNode>* pNodes = editedGradient();
  if (pNodes == nullptr || pNodes->empty() || g_sparkbench == nullptr) return;
  const int32_t a = g_sparkbench->getGradientNodeIndex();
  // Only nodes between the ends are erased, so the first and last remain. The index is not changed
  // here: with four nodes and index 1, it then names the former third node.
  if (a > 0 && a + 1 < int32_t(pNodes->size())) pNodes->erase(pNodes->begin() + a);
  notifyEdited();
  // Focus returns to the window, from where the next update passes it to the handle at the
  // selected index.
  if (MyGUI::InputManager::getInstancePtr() != nullptr)
    MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pWindow);
}

void GradientEditor::copyGradient() {
  const std::vector<GradientNode>* pNodes = editedGradient();
  if (pNodes == nullptr) return;
  // The old clipboard is replaced only once the copy exists, so a failed allocation leaves it as
  // it was.
  if (auto* pCopy = allocate<std::vector<GradientNode>>(__LINE__, *pNodes)) s_pClipboard.reset(pCopy);
}

void GradientEditor::pasteGradient() {
  std::vector<GradientNode>* pNodes = editedGradient();
  if (pNodes == nullptr || !s_pClipboard) return;
  *pNodes = *s_pClipboard;
  notifyEdited();
}

void GradientEditor::handleClipboardKey(MyGUI::KeyCode key) {
  if (editedGradient() == nullptr || !MyGUI::InputManager::getInstance().isControlPressed()) return;
  if (key == MyGUI::KeyCode::C)
    copyGradient();
  else if (key == MyGUI::KeyCode::V)
    pasteGradient();
}

void GradientEditor::onKeyPressed(MyGUI::Widget*, MyGUI::KeyCode key, MyGUI::Char) {
  handleClipboardKey(key);
}

void GradientEditor::onWindowClosed(EditorWindow*) {
  if (g_sparkbench == nullptr) return;
  g_sparkbench->setGradientTarget(0);
  g_sparkbench->setSelectedEffect(-1);
  // Target 3 is left standing; any other colour target is cleared with the gradient. The window is
  // not hidden here, as update does that once no gradient is edited.
  if (g_sparkbench->getColorTarget() != 3) g_sparkbench->setColorTarget(0);
  raise(m_pWindow);
  g_sparkbench->requestRebuild();
}

void GradientEditor::buildMenuBar() {
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item file("File");
  // The entry calls applyPreset on this editor, which looks up the edited gradient at the click,
  // not when the menu is built.
  s_presets.addLoadMenu(file, "Load Gradient", [this](const Json::Value& preset) { applyPreset(preset); });
  root.addChild(file);
  EditorMenu::Item edit("Edit");
  edit.addChild(EditorMenu::Item("Copy Gradient", [this] { copyGradient(); }));
  edit.addChild(EditorMenu::Item("Paste Gradient", [this] { pasteGradient(); }));
  root.addChild(edit);
  if (EditorMenu* pBar = m_pWindow->getMenuBar()) pBar->setItems(root);
}

// Runs for each editor made; as the presets are shared and keyed by file name, loading again
// replaces entries and adds no duplicates.
void GradientEditor::loadPresets() { s_presets.load(kPresetFolder, "gradient"); }

void GradientEditor::applyPreset(const Json::Value& preset) {
  // With no edited gradient or fewer than two readable nodes nothing changes, and no edit is
  // reported.
  if (CurvePresets::apply(readGradientPreset(preset), editedGradient(), &sortGradient)) notifyEdited();
}
