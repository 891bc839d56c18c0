#pragma once
// The icons of every block, part and tool of one data root (or one content), packed into that
// root's item icon atlas: "<root>/Gui/<name>.png" and ".xml", the image set the game's item grids
// and hotbar show ("ItemIconsSet0" and its variants, group "ItemIcons", one index per uuid text).
// Each icon is drawn into a 3072 x 3072 target and scaled down to 96 x 96; with the high-resolution
// option a 4096 x 4096 target gives 1024 x 1024 pictures kept under "$CACHE_DATA/IconExport/"
// (no atlas). Each item's scene is captured by the next progress frame, so items go one a frame.
// An item whose mesh does not load gets the placeholder the shape renderer draws for it, an error
// line naming it, and counts as a failure. Main thread.
#include "Kilnworks/ContentProcess.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;
class IconCaptureCanvas;
class KilnworksToolManager;
class ShapeGridData;
class ShapeManager;
class SkinnedModel;
class TransformManager;
namespace MyGUI {
class Canvas;
}
namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend

class ShapeIconProcess : public IContentProcess {
public:
  static constexpr int32_t kIconSize = 96;
  static constexpr int32_t kCanvasSize = 3072;
  static constexpr int32_t kHighResIconSize = 1024;
  static constexpr int32_t kHighResCanvasSize = 4096;
  static constexpr const char* kCanvasName = "TargetCanvas";
  static constexpr const char* kExportFolder = "$CACHE_DATA/IconExport";
  // The first cell of a block's icon: 2 x 2 x 2 cells centred on the origin, where the fixed frame
  // of blocks and slants looks.
  static constexpr Vec3i kBlockCell{-1, -1, -1};

  ShapeIconProcess();
  ~ShapeIconProcess() override;
  ShapeIconProcess(const ShapeIconProcess&) = delete;
  ShapeIconProcess& operator=(const ShapeIconProcess&) = delete;

  // The target: "$GAME_DATA", "$CHALLENGE_DATA", "$SURVIVAL_DATA" or a content folder.
  bool init(const std::string& sTargetDirectory) override;
  // sName: the atlas's file name ("IconMap", "IconMapChallenge", "IconMapSurvival").
  void process(const std::string& sName) override;
  void finish() override;

  // The options of the run (taken from the application object when there is one).
  void setHighResolution(bool bHighRes) { m_bHighRes = bHighRes; }
  void setDontOverwrite(bool bDontOverwrite) { m_bDontOverwrite = bDontOverwrite; }

  // The root flag of a target's data key: 1 game, 2 challenge, 4 survival, 32 a content; 0 for any
  // other.
  static uint32_t rootFlagOf(const std::string& sKey);
  // The icon set (GUI resource) of a root flag; empty for a flag without one.
  static std::string iconSetOf(uint32_t uRootFlag);
  // The camera: from above, looking along +x +y and down through the origin, z up.
  static Mat4 iconView();
  // The frame of blocks and slants (a square of 2 x 0.4690416).
  static Mat4 blockProjection();

  // Sets up one item's scene and camera as the process draws it (benchmarks draw it themselves).
  void prepareSubject(const Uuid& item) {
    setupIconScene(item);
    loadSubjectTextures(item);
  }
  const Mat4& getView() const { return m_view; }
  const std::vector<Uuid>& getItems() const { return m_vecItems; }
  const std::string& getIconSet() const { return m_sIconSet; }
  const std::string& getTargetDirectory() const { return m_sTargetDirectory; }
  const Mat4& getProjection() const { return m_projection; }

private:
  bool selectTarget(const std::string& sTargetDirectory);
  bool installContent(const Uuid& contentUuid);
  void collectItems(uint32_t uShapeRootFlag, const Uuid& contentUuid);
  void createCanvas();
  std::vector<std::string> renderIcons(const std::string& sName);
  std::string iconPathOf(const Uuid& item) const;
  void setupIconScene(const Uuid& item);
  void clearScene();
  void loadSubjectTextures(const Uuid& item);
  void createShapeGroup();
  void destroyShapeGroup();
  void setupBlock(const Uuid& item);
  void setupPart(const Uuid& item, bool bSlant);
  void setupKit(const Uuid& item);
  void setupTool(const Uuid& item, Mat4& model);
  uint32_t addBody();
  void reportPlaceholder(const Uuid& item, const std::string& sWhat);

  std::unique_ptr<IconCaptureCanvas> m_pCaptureCanvas;
  MyGUI::Canvas* m_pCanvas = nullptr;
  std::unique_ptr<TransformManager> m_pTransforms;
  std::shared_ptr<ShapeManager> m_pShapes;
  std::shared_ptr<KilnworksToolManager> m_pTools;
  std::string m_sIconSet;
  Mat4 m_projection = Mat4::identity;
  Mat4 m_view = Mat4::identity;
  std::shared_ptr<AnimatedMesh> m_pToolMesh;
  std::unique_ptr<SkinnedModel> m_pToolModel;
  std::string m_sTargetDirectory;
  std::vector<Uuid> m_vecItems;
  std::unique_ptr<rend::DynamicShapeGroup> m_pShapeGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pShapeRenderSystem;
  bool m_bRenderSystemListed = false;
  std::vector<uint32_t> m_vecBodies;
  uint32_t m_uTransformIndex = 0;
  std::shared_ptr<ShapeGridData> m_pBlockGrid;
  std::vector<Uuid> m_vecSubjectParts; // the parts the subject shows (their textures load first)
  Uuid m_subjectSlant;                 // a slant subject (its own textures load first too)
  bool m_bHighRes = false;
  bool m_bDontOverwrite = false;
};
