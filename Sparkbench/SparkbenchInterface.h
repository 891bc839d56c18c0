#pragma once
// The particle editor's screen: the layout "Sparkbench.layout" with the menu bar strip (the File and
// Editor menus, the file and history bar), the system panel (the system's settings and its emitter
// list) and the selected emitter's panel, both immediate-mode property layouts bound in place to
// the document's records. A member of the application object, built once in its set-up and rebuilt
// at the start of a frame after a change (never inside a callback). Main thread only.
#include "MyGuiCommon/EditorMenu.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ColorPicker;
class GradientEditor;
class GraphEditor;
class TransformTool;
class EditorWindow;
class GuiEffectWindow;
class ParticleEffectEditor;
class Sparkbench;
class TextureResource;
class WidgetLayout;
struct EmitterData;
struct SystemData;
struct GradientNode;
namespace MyGUI {
class ITexture;
class Widget;
} // namespace MyGUI

// One texel of a gradient strip at t (0..1), bytes blue, green, red, alpha: the colour of the first
// node whose time is at least t, blended from the node before it unless it is the first; clear
// black past the last node.
std::array<uint8_t, 4> gradientTexel(const std::vector<GradientNode>& vecNodes, float t);
// Fills every row of the texture with the gradient's texels across its width.
void fillGradientTexture(MyGUI::ITexture* pTexture, const std::vector<GradientNode>& vecNodes);

// The "Shape Rotation" numbers of a turned gizmo: the negated Euler angles of its rotation matrix,
// in degrees (a gizmo bound to angles a stands at eulerToQuat(-a)).
Vec3 gizmoAnglesOf(const Quat& q);

// The panel sections' fold flags, by index (2 is not a section).
enum SparkbenchFold : size_t {
  Fold_System = 0,
  Fold_Emitter = 1,
  Fold_Editor = 3,
  Fold_EngineParameters = 4,
  Fold_Particle = 5,
  Fold_Material = 6,
  Fold_Emission = 7,
  Fold_Shape = 8,
  Fold_Collision = 9,
  Fold_Velocity = 10,
  Fold_Variation = 11,
  Fold_Count = 12
};

class SparkbenchInterface {
public:
  static constexpr const char* kLayoutFile = "Sparkbench.layout";
  static constexpr const char* kStartGradientTexture = "RandomStartGradient";

  SparkbenchInterface();
  ~SparkbenchInterface();
  SparkbenchInterface(const SparkbenchInterface&) = delete;
  SparkbenchInterface& operator=(const SparkbenchInterface&) = delete;

  // Loads the layout and finds its widgets; false (logged) when the layout or one of its named
  // widgets is missing, and the interface then stays empty.
  bool build(Sparkbench& app);
  // The menus' check marks, the file bar and both panels for the current system (null for none).
  void rebuild(SystemData* pSystem);
  void destroy();
  // Once a frame: the colour picker follows its colour.
  void update();
  // The colour picker edits that target (see Sparkbench::getColorTarget) and comes to the front.
  void pickColour(int32_t iTarget);
  // The gradient editor edits the selected emitter's start colours and comes to the front.
  void editStartGradient();
  // The effect rows' openers: the gradient editor on the gradient, the graph editor on the graph of
  // the selected emitter's effect with that guid (its first node selected).
  void editEffectGradient(int32_t iEffectGuid);
  void editEffectGraph(int32_t iEffectGuid);
  bool isBuilt() const { return m_pEmitterList != nullptr; }

  // ---- the viewport gizmo (SparkbenchGizmo.cpp)
  enum class GizmoRow { ShapePosition, ShapeRotation, Gravity };
  // The row's id: the shape rows' depend on the shape kind, so another kind is another row.
  static uint64_t gizmoRowId(GizmoRow eRow, int32_t iShape, const std::string* pLabel, const float* pVector);
  // The button of a gizmo row: pressed (bClicked) it binds the gizmo to the row's three numbers or,
  // when bound to this row already, lets go; refreshed (not clicked) it follows the numbers.
  void attachGizmo(GizmoRow eRow, float* pVector, const Vec3& origin, uint64_t uRowId, bool bClicked);
  // Once a frame before the camera moves: places the gizmo, picks and drags its handles and writes
  // the result into the bound numbers as an edit; true while a handle is under the mouse or held.
  bool updateGizmo();
  float* getGizmoTarget() const { return m_pGizmoTarget; }
  uint64_t getGizmoRowId() const { return m_uGizmoRowId; }
  uint8_t getGizmoMode() const { return m_uGizmoMode; }
  const Transform& getGizmoTransform() const { return m_gizmoTransform; }
  TransformTool* getTransformTool() const { return m_pTransformTool.get(); }

  // The left bar's entry tree with its check marks for the application's state.
  EditorMenu::Item leftMenuTree();
  // The file and history bar's entry tree: empty without a system.
  EditorMenu::Item fileBarTree(const SystemData* pSystem) const;
  // " (U)" or " (U/U+R)".
  static std::string historyCaption(uint64_t uUndo, uint64_t uRedo);
  // The text after a path's last "/" (the whole path without one).
  static std::string fileNameOf(const std::string& sPath);

  std::array<bool, Fold_Count>& getFoldStates() { return m_arrFoldStates; }
  WidgetLayout* getEmitterList() const { return m_pEmitterList.get(); }
  WidgetLayout* getPropertiesList() const { return m_pPropertiesList.get(); }
  EditorWindow* getSystemWindow() const { return m_pSystemWindow; }
  EditorWindow* getEmitterWindow() const { return m_pEmitterWindow; }
  ColorPicker* getColorPicker() const { return m_pColorPicker.get(); }
  GradientEditor* getGradientEditor() const { return m_pGradientEditor.get(); }
  GraphEditor* getGraphEditor() const { return m_pGraphEditor.get(); }
  EditorMenu* getLeftMenuBar() const { return m_pLeftMenuBar; }
  EditorMenu* getRightMenuBar() const { return m_pRightMenuBar; }
  int32_t getMenuBarHeight() const { return m_iMenuBarHeight; }
  ParticleEffectEditor* getEffectEditor() const { return m_pEffectEditor.get(); }
  GuiEffectWindow* getGuiEffectWindow() const { return m_pGuiEffectWindow.get(); }

private:
  // ---- panels (SparkbenchPanels.cpp)
  void systemPanel(SystemData* pSystem);
  void addEmitterRow(EmitterData& emitter);
  void showEmitterMenu(int32_t iGuid);
  void emitterPanel(SystemData& system, EmitterData& emitter);
  void editorSection(EmitterData& emitter);
  void particleSection(EmitterData& emitter);
  void materialSection(EmitterData& emitter);
  // The texture a preview row shows for a file row's path (in its stored form), loaded once and
  // kept while a row of this rebuild shows it; null for a path that names no file of a data folder.
  TextureResource* previewTexture(const std::string& sPath);
  // After a rebuild: the textures no preview row showed are let go (all of them with bAll).
  void releasePreviewTextures(bool bAll);
  void colourRows(EmitterData& emitter, bool bTilesShown);
  void emissionSection(EmitterData& emitter);
  void velocitySection(EmitterData& emitter);
  void variationSection(EmitterData& emitter);
  void shapeSection(EmitterData& emitter);
  void collisionSection(EmitterData& emitter);
  // A section header whose right click opens the section's Copy and Paste menu.
  bool sectionFoldout(const char* szLabel, size_t uFold, std::function<void()> fnMenu);
  void updateFileBar(SystemData* pSystem);
  // A vector row of the emitter panel with its gizmo button.
  void gizmoRow(GizmoRow eRow, EmitterData& emitter, float* pVector);
  // After a rebuild: a gizmo whose row was not built again is let go.
  void releaseGizmoIfRowGone();
  void releaseGizmo();

  Sparkbench* m_pApp = nullptr;
  std::vector<MyGUI::Widget*> m_vecRootWidgets;
  EditorWindow* m_pSystemWindow = nullptr;
  EditorWindow* m_pEmitterWindow = nullptr;
  std::unique_ptr<WidgetLayout> m_pEmitterList;
  std::unique_ptr<WidgetLayout> m_pPropertiesList;
  std::array<bool, Fold_Count> m_arrFoldStates{true, true, false, true, true, true,
                                               true, true, true,  true, true, true};
  EditorWindow* m_pColorWindow = nullptr;
  std::unique_ptr<ColorPicker> m_pColorPicker;
  std::unique_ptr<GradientEditor> m_pGradientEditor;
  std::unique_ptr<GraphEditor> m_pGraphEditor;
  EditorMenu* m_pLeftMenuBar = nullptr;
  EditorMenu* m_pRightMenuBar = nullptr;
  int32_t m_iMenuBarHeight = 0;
  MyGUI::ITexture* m_pStartGradient = nullptr; // 32 x 4, the selected emitter's start colours
  std::map<std::string, TextureResource*> m_mapPreviewTextures; // by stored path
  std::set<std::string> m_setPreviewsShown;                     // in this rebuild
  std::unique_ptr<ParticleEffectEditor> m_pEffectEditor;
  std::unique_ptr<GuiEffectWindow> m_pGuiEffectWindow;
  std::unique_ptr<TransformTool> m_pTransformTool;
  uint8_t m_uGizmoMode = 0; // 0 translate, 1 rotate, 2 scale
  Transform m_gizmoTransform;
  int32_t m_iGizmoChangeCount = 0;
  float* m_pGizmoTarget = nullptr;     // three numbers of the document; null: no gizmo
  bool m_bGizmoTargetIsOffset = false; // the target is an offset from the gizmo's place (gravity)
  uint64_t m_uGizmoRowId = 0;
};
