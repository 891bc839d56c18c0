#pragma once
// The move, rotate and scale gizmo of the tile editor: three models of its own (translation arrows
// and planes, rotation rings, scale handles) drawn at the selection through the render scene, its
// handles picked by the mouse ray against small collision meshes of their own (triangles in the
// gizmo's model space, one list per handle), the hovered handle lit by swapping its texture, and,
// while a handle is dragged, the ray turned into a delta transform that the owner applies to every
// selected entity's start transform.
//
// Handles: 0-2 translation arrows along X, Y, Z; 3-5 translation planes with that normal; 6-8
// rotation rings about the axis; 9-11 scale handles along the axis; 13 none (anything 12 or more
// gives the identity). Modes: 0 translation, 1 rotation, 2 scale. Sub-mesh k of a mode's model is
// its k-th handle; a model may have more sub-meshes after them (the centre), which never light.
//
// A drag, as the owner runs it: pickHandle on the press; on a hit set activeHandle, pickPoint,
// dragStarted and startTransforms; update each frame of the drag. The first update of a drag
// fixes dragStart, so every delta is measured from where the mouse first met the drag plane.
// Main thread only.
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BillboardBatch;
class TextureResource;
namespace rend {
class Renderable;
}

class TransformTool {
public:
  static constexpr uint8_t kHandleCount = 12;
  static constexpr uint8_t kNoHandle = 13;

  static constexpr const char* kTexturePath = "$GAME_DATA/Plotsmith/t_gui_gizmo_dif.tga";
  static constexpr const char* kHoveredTexturePath = "$GAME_DATA/Plotsmith/t_gui_gizmo_hoovered_dif.tga";
  // Per mode: the model, and the collision mesh whose sub-meshes are the mode's handles in order.
  static constexpr const char* kModelPaths[3] = {"$GAME_DATA/Plotsmith/gui_gizmo_translate.rend",
                                                 "$GAME_DATA/Plotsmith/gui_gizmo_rotation.rend",
                                                 "$GAME_DATA/Plotsmith/gui_gizmo_scale.rend"};
  static constexpr const char* kCollisionPaths[3] = {"$GAME_DATA/Plotsmith/gui_gizmo_translate_col.fbx",
                                                     "$GAME_DATA/Plotsmith/gui_gizmo_rotation_col.fbx",
                                                     "$GAME_DATA/Plotsmith/gui_gizmo_scale_col.fbx"};
  // The render queues of the rotation gizmo's centre billboard: the overlay drawn over the scene,
  // as the models are.
  static constexpr uint64_t kBillboardQueues = 0x10000000000ull;

  // Reads the collision meshes (through the resource manager, or straight from the files in a
  // program without one). With a renderer it also loads the two textures, the three models (each
  // with one instance, listed in its scene) and the centre billboard's batch, all hidden.
  TransformTool();
  ~TransformTool();
  TransformTool(const TransformTool&) = delete;
  TransformTool& operator=(const TransformTool&) = delete;

  // Places the gizmo at the target: its size is 0.2 x the camera distance while
  // constantScreenSize, else 1; its rotation the target's when bUseRotation, else none.
  void setTransform(const Vec3& vCameraPosition, const Transform& target, bool bUseRotation);
  // Makes one mode's gizmo visible (0 translation, 1 rotation, 2 scale); others are ignored.
  void show(int iMode);
  void hideAll();
  bool isShown(int iMode) const { return iMode >= 0 && iMode < 3 && m_arrShown[size_t(iMode)]; }

  // The handle under the ray among those of the (visible) mode: the nearest hit, the lower handle
  // on a tie. A ring counts only on its half nearer to the camera. A hit behind the ray's start
  // does not count.
  bool pickHandle(const Mat4& mView, const Vec3& vRayFrom, const Vec3& vRayTo, int iMode, uint8_t& uHandle,
                  Vec3& vHitPoint);
  // Lights the handle pickHandle gives (its sub-mesh takes the hovered texture, every other
  // handle's the normal one) and returns it, or kNoHandle.
  uint8_t updateHover(const Mat4& mView, const Vec3& vRayFrom, const Vec3& vRayTo, int iMode);
  uint8_t getHoveredHandle() const { return m_uHovered; }

  // The delta of the active handle for the current mouse ray, against the last start transform.
  // A ray parallel to the drag plane meets it nowhere: the identity, and the drag start waits.
  Transform update(const Vec3& vCameraPosition, const Vec3& vRayFrom, const Vec3& vRayTo, bool bLocalAxes,
                   bool bSnap, bool bSnapRotationTo90);

  // The selection's transforms when the drag started; the last is the reference of every delta.
  std::vector<Transform> startTransforms;
  TextureResource* m_pTexture = nullptr;
  TextureResource* m_pHooveredTexture = nullptr;
  float gizmoScale = 1.0f;
  Transform transform;
  // Per handle, its collision triangles in the gizmo's model space, nine floats each.
  std::array<std::vector<float>, kHandleCount> handleTriangles;
  // The translation, rotation and scale models; null without a renderer or when one fails to load.
  std::array<std::shared_ptr<rend::Renderable>, 3> renderables;
  // The rotation gizmo's centre mark; null without a renderer.
  std::unique_ptr<BillboardBatch> billboards;
  Vec3 pickPoint{0.0f};
  Vec3 dragStart{0.0f};
  bool dragStarted = false;
  bool constantScreenSize = true;
  uint8_t activeHandle = kNoHandle;

  // The two lines of a ring drag (centre to the current hit, centre to the drag start), valid while
  // bShown is set; the tool also sets them in the debug drawer as "Entities::Arrow0" and
  // "Entities::Arrow1".
  struct RingLines {
    bool bShown = false;
    Vec3 vCentre{0.0f};
    Vec3 vHit{0.0f};
    Vec3 vStart{0.0f};
  };
  const RingLines& getRingLines() const { return m_ringLines; }

private:
  bool rayHitsTriangles(uint8_t uHandle, const Vec3& vFrom, const Vec3& vDirection, float& fT, Vec3& vHit);
  void loadHandleTriangles();
  void loadModels();
  // The centre billboard of the rotation gizmo at the gizmo's place and size.
  void placeBillboard();

  std::array<bool, 3> m_arrShown{};
  uint8_t m_uHovered = kNoHandle;
  RingLines m_ringLines;
};
