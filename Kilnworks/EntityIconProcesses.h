#pragma once
// The small pictures of terrain assets, harvestables (and kinematics) and path nodes that the tile
// editor's lists show: one 94 x 94 PNG per item in its icon folder ("<root>/Gui/AssetIcons/
// <uuid>.png", "HarvestableIcons/<uuid>.png", "NodeIcons/<name>Icon.png"). Each item is placed alone at the
// origin through its tile editor kind, seen from above a front corner through a square orthographic frame
// fitted to its points, rendered at 752 x 752 over the icons' grey and scaled down, and removed again. The
// old icons of a folder are deleted first, unless icons on disk are to be kept. An item that cannot be placed
// or drawn is named in an error line and counted as failed. Main thread.
#include "Kilnworks/ContentProcess.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IconGenerator;
class ShapeManager;
class UgcBase;
class Transform;
namespace plotsmith {
class AssetEntityType;
class HarvestableEntityType;
class NodeEntityType;
class VoxelMeshEntityType;
} // namespace plotsmith
namespace rend {
class Renderable;
class RenderScene;
} // namespace rend

namespace entityicons {

inline constexpr uint32_t kIconSize = 94;
inline constexpr uint32_t kSupersampling = 8;
inline constexpr float kNearPlane = 0.01f;
// The icons' background: the editor lists' grey.
inline constexpr std::array<float, 4> kBackground = {0.23137255f, 0.23921569f, 0.27058825f, 1.0f};
// Far planes: twice the eye's distance for assets and harvestables (7500) and for nodes (1500).
inline constexpr float kFarPlaneFar = 15000.0f;
inline constexpr float kFarPlaneNear = 3000.0f;

// Every item stands at the origin turned a quarter about +x.
Quat itemRotation();
// The camera from 7500 (assets, harvestables) or 1500 units out, looking along +x +y and down.
Mat4 itemView(bool bFar);
// The square frame around the points (x, y, z triples in world units) seen through the model and
// the view: the longer side of their view-space extent plus 5 % of it on each side.
Mat4 framingProjection(const std::vector<float>& vecPoints, const Mat4& model, const Mat4& view, float fNear,
                       float fFar);
// The eight corners of a box as points.
std::vector<float> boxCorners(const Vec3& vMin, const Vec3& vMax);
// Deletes the regular files directly in an icon folder (a "$" data path); sub-folders stay. A
// text that is no valid data path deletes nothing; a file that cannot be removed is logged.
void clearIconFolder(const std::string& sFolder);
// Renders the icon until two pictures in a row are the same (at most a few times: a new scene's
// meshes, textures and shaders may still be settling in its first frames) and leaves the last in
// the file; false when nothing could be drawn or written. What a scene submits anew for every frame
// (decals) is submitted by fnBeforeEachRender.
bool renderSettledIcon(IconGenerator& generator, const std::string& sPath, const Mat4& view,
                       const Mat4& projection, float fNear, float fFar,
                       const std::function<void()>& fnBeforeEachRender = {});
// The folders a built-in run covers: each built-in root followed by the folder name.
std::vector<std::string> builtInFolders(const std::string& sFolderName);
// Deletes the old icons of a run, unless icons on disk are kept: with a content, its folder (its
// data key + the folder name) when that is a valid data path that exists; else the built-in
// roots' folders.
void clearRunIcons(const UgcBase* pContent, const std::string& sFolderName, bool bDontOverwrite);

// True when every pixel of the picture file is the same colour (false for one that does not load).
bool isBlankPicture(const std::string& sPath);

// The icons of whole boxes (blueprints, prefabs, voxel meshes' extents): the camera stands above
// the box's front corner at half its diagonal G out to each side and 1.4 G up, looking at its
// centre through a square of 2 G plus 5 % on each side, so that a flat box and a tall one of one
// diagonal get the same scale.
inline constexpr float kBoxNearPlane = 0.1f;
inline constexpr float kBoxFarPlane = 15000.0f;
struct BoxCamera {
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
};
BoxCamera boxCamera(const Vec3& vMin, const Vec3& vMax);
// Draws what the scene holds seen by the box's camera, once the queued loads are in, until it
// settles; false (the icon named in an error line) when it could not be drawn or written.
bool drawBoxIcon(IconGenerator& generator, const std::string& sIcon, const Vec3& vMin, const Vec3& vMax,
                 const std::function<void()>& fnBeforeEachRender = {});
// A model drawn in the passes of the world's models at a place, in one colour (a colour word, red
// in its top byte), while this lives: the tile editor draws nodes and voxel meshes through
// see-through passes of its own, which do not give the same picture twice.
class ShownModel {
public:
  ShownModel(const std::string& sRenderable, const Transform& transform, uint32_t uColour);
  ~ShownModel();
  ShownModel(const ShownModel&) = delete;
  ShownModel& operator=(const ShownModel&) = delete;
  bool isShown() const { return m_pList != nullptr; }

private:
  std::shared_ptr<rend::Renderable> m_pRenderable;
  rend::RenderScene* m_pList = nullptr;
};
// A colour of floats (red, green, blue, alpha from 0 to 1) as a colour word.
uint32_t colourWord(const std::array<float, 4>& colour);

// The shape database the processes place shapes through: null when the program has one; else a
// new one holding the built-in shape sets, which the caller keeps for its run.
std::unique_ptr<ShapeManager> makeShapeDatabaseIfNone();

} // namespace entityicons

// What the asset, harvestable and node processes share: the content they work on (or the built-in
// data) and the icon generator.
class EntityIconProcess : public IContentProcess {
public:
  EntityIconProcess();
  ~EntityIconProcess() override;
  // An empty path: the built-in data; otherwise the user content of that folder (false when none
  // is registered there).
  bool init(const std::string& sPath) override;
  void finish() override;

protected:
  virtual void createKind() = 0;
  virtual void destroyKind() = 0;
  // Draws one icon; false (named in an error line, counted) when it could not be written.
  bool drawIcon(const std::string& sPath, const Mat4& view, const Mat4& projection, float fFar);
  // The icon folder of the content (its folder + the folder name), or the built-in ones, cleared
  // unless icons on disk are kept.
  void clearOldIcons(const std::string& sContentFolder, const std::string& sFolderName);
  // After a content's run: progress frames until the impostor cache of its newly loaded models is
  // complete (bounded: an impostor that never finishes is named as a failure after kImpostorFrames).
  void waitForImpostors(const std::string& sTitle);
  static constexpr uint64_t kImpostorFrames = 20000;

  std::shared_ptr<UgcBase> m_pContent;
  std::unique_ptr<IconGenerator> m_pIconGenerator;
  bool m_bDontOverwrite = false;
};

class AssetIconProcess : public EntityIconProcess {
public:
  AssetIconProcess();
  ~AssetIconProcess() override;
  void process(const std::string& sArgument) override;
  plotsmith::AssetEntityType* getKind() const { return m_pKind.get(); }

private:
  void createKind() override;
  void destroyKind() override;
  std::unique_ptr<plotsmith::AssetEntityType> m_pKind;
};

class HarvestableIconProcess : public EntityIconProcess {
public:
  HarvestableIconProcess();
  ~HarvestableIconProcess() override;
  void process(const std::string& sArgument) override;

private:
  void createKind() override;
  void destroyKind() override;
  std::unique_ptr<plotsmith::HarvestableEntityType> m_pKind;
};

class NodeIconProcess : public EntityIconProcess {
public:
  NodeIconProcess();
  ~NodeIconProcess() override;
  void process(const std::string& sArgument) override;

private:
  void createKind() override;
  void destroyKind() override;
  std::unique_ptr<plotsmith::NodeEntityType> m_pKind;
};

// The voxel meshes' pictures: one per mesh of the built-in voxel mesh library, "<root>/Gui/
// VoxelMeshIcons/<uuid>.png", each mesh placed alone at the origin through the tile editor's kind
// and drawn in its kind's colour (blue adding, red cutting away), framed by the corners of its
// box. Every run deletes the old icons of the three built-in roots first and draws every icon
// again, whatever icons on disk are to be kept. Main thread.
class VoxelMeshProcess : public IContentProcess {
public:
  static constexpr const char* kFolderName = "/Gui/VoxelMeshIcons/";

  VoxelMeshProcess();
  ~VoxelMeshProcess() override;
  // The path is not used: voxel meshes come from the built-in data only.
  bool init(const std::string& sPath) override;
  void process(const std::string& sArgument) override;
  void finish() override;
  plotsmith::VoxelMeshEntityType* getKind() const { return m_pKind.get(); }

private:
  std::unique_ptr<IconGenerator> m_pIconGenerator;
  std::unique_ptr<plotsmith::VoxelMeshEntityType> m_pKind;
};
