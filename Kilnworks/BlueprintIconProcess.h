#pragma once
// The pictures of blueprints for the editors' lists: one 94 x 94 PNG per ".blueprint" file of the
// built-in data roots (or of one content), "<root>/Gui/BlueprintIcons/<file name>.png", where the
// root is the content's folder or the file's own data key. Each blueprint is read by the game's
// blueprint reader and drawn through a shape group of its own in the world scene, seen from above
// a front corner at a distance set by its box's diagonal, over the icons' grey. A blueprint that
// does not read, or has no box, is named in an error line, counted as failed and gets no icon; the
// others go on. The old icons are deleted first unless icons on disk are to be kept. Main thread.
#include "Kilnworks/ContentProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IconGenerator;
class ShapeGridData;
class ShapeManager;
class TransformManager;
class UgcBase;
struct BlueprintVisuals;
namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend

class BlueprintIconProcess : public IContentProcess {
public:
  static constexpr const char* kFolderName = "/Gui/BlueprintIcons/";

  BlueprintIconProcess();
  ~BlueprintIconProcess() override;
  BlueprintIconProcess(const BlueprintIconProcess&) = delete;
  BlueprintIconProcess& operator=(const BlueprintIconProcess&) = delete;

  // An empty path: the built-in data; otherwise the user content of that folder (false when none
  // is registered there).
  bool init(const std::string& sPath) override;
  void process(const std::string& sArgument) override;
  void finish() override;

  // The icon of a blueprint file: the root's icon folder and the file's name without its folders
  // and extension; empty when the path lies under no data key and no content is given.
  static std::string iconPathOf(const std::string& sBlueprintPath, const std::string& sContentRoot);

private:
  void renderBlueprint(const std::string& sPath);
  bool buildScene(const BlueprintVisuals& visuals);
  void clearScene();

  std::shared_ptr<UgcBase> m_pContent;
  std::unique_ptr<IconGenerator> m_pIconGenerator;
  std::unique_ptr<ShapeManager> m_pShapes;
  std::unique_ptr<TransformManager> m_pTransforms;
  std::unique_ptr<rend::DynamicShapeGroup> m_pShapeGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pShapeRenderSystem;
  bool m_bRenderSystemListed = false;
  std::vector<uint32_t> m_vecBodies;
  std::vector<uint32_t> m_vecTransformIds;
  bool m_bDontOverwrite = false;
};
