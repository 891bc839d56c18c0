#pragma once
// One skinned object made of several renderables that share a skeleton: a character's body and
// garments, first-person arms with the held tool, a preview. Each renderable sits in a numbered
// part slot; slot 0 is the base, whose skeleton the others merge into. The mesh owns the skeleton
// and the animation collection merged from every part; each update evaluates the skeleton (when
// something changed or a part was seen) and writes each part's skinning matrices ("CB_BONES") and
// colour block ("CB_COLOR"), on the GPU when a resource manager runs, always in the part's CPU copy.
//
// Threads: one at a time, the client frame of its owner (which also creates and writes the GPU
// buffers). Not locked.
#include "Resources/Skeleton.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimationCollection;
class BufferResource;
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
class SkeletonResource;

class AnimatedMesh {
public:
  static constexpr uint32_t kMaxPartBones = 512;

  // What one part slot is loaded from: the renderable, and the skeleton and animations of its first
  // level of detail's mesh (both may be missing; the mesh resource outlives the part).
  struct PartSource {
    std::shared_ptr<Renderable> pRenderable;
    const SkeletonResource* pSkeleton = nullptr;
    const AnimationCollection* pAnimations = nullptr;
  };
  // How a renderable path becomes a part's source (by default: the ".rend" file through the
  // renderable loader and its first level's mesh through the resource manager). Empty renderable:
  // the load failed.
  using PartLoader = std::function<PartSource(const std::string& sPath, uint64_t uFlags)>;
  static void setPartLoader(PartLoader fnLoader);

  struct Part {
    bool bVisible = true;
    PartSource source;
    // Colour 0 to 2 (four floats each) then four int32 parameters: the "CB_COLOR" block.
    std::array<float, 12> arrColors{};
    std::array<int32_t, 4> arrParameters{};
    std::array<float, 12> arrUploadedColors{};
    std::array<int32_t, 4> arrUploadedParameters{};
    BufferResource* pGpuBoneBuffer = nullptr;
    BufferResource* pGpuColorBuffer = nullptr;
    std::vector<Mat4> vecBoneMatrices; // the "CB_BONES" block: the part's mesh bones in order
    std::vector<uint32_t> vecBoneIndices;
    std::vector<Skeleton::BoneBinding> vecBindings;
    uint32_t uBoneCount = 0;
    bool bEnabled = true;
    bool bBound = false;
    Aabb bounds; // of the animated bone positions, in model space
  };

  explicit AnimatedMesh(uint8_t uScene = 0);
  ~AnimatedMesh();
  AnimatedMesh(const AnimatedMesh&) = delete;
  AnimatedMesh& operator=(const AnimatedMesh&) = delete;

  // Slot 0 from a path: false when it does not load, has no level of detail or no skeleton.
  // bStrip shows the part in the mesh's scene without the stand-in body and the hair a hat hides
  // (see stripPart).
  bool setBaseRenderable(const std::string& sPath, uint64_t uFlags, bool bRebuild, bool bStrip = false);
  // A further part into an empty slot: false (logged) for a used slot or a failed load.
  bool addRenderable(uint32_t uSlot, const std::string& sPath, uint64_t uFlags, bool bRebuild,
                     bool bStrip = false);
  // A part drawn on its own (a garment's preview): it goes into the mesh's scene, and its finest
  // level of detail loses the sub-meshes of the stand-in body ("default_body_" in the material
  // name) and of hair worn under a hat ("Hathair_mat"). A renderable without any level of detail
  // is reported.
  void stripPart(Renderable& renderable) const;
  // A part from its source directly (slot 0 makes the base). False when the renderable is missing.
  bool setPart(uint32_t uSlot, const PartSource& source);
  bool removeRenderable(uint32_t uSlot, bool bRebuild);
  void setRenderableEnabled(uint32_t uSlot, bool bEnabled);
  void setVisible(bool bVisible) { m_bVisible = bVisible; }
  void setRenderableVisible(uint32_t uSlot, bool bVisible);
  bool isVisible() const { return m_bVisible; }
  // Red, green and blue of colour 0 (alpha kept); colours 1 and 2; the first parameter.
  void setRenderableColor(uint32_t uSlot, const Vec4& color);
  void setRenderableColors(uint32_t uSlot, const Vec4& color1, const Vec4& color2);
  void setRenderableParameter(uint32_t uSlot, int32_t iParameter);

  // The base skeleton, then every enabled part's merged in slot order; the animations of every
  // part merged into a new collection (a lower slot's tracks win) and bound to the skeleton.
  void rebuildSkeleton();
  SkeletonAnimation* getAnimation(const std::string& sName, bool bCreate);
  bool hasAnimation(const std::string& sName) const;
  // Once a frame after the owner set the states: evaluation and upload, when the parts changed, the
  // pose was rebuilt, or a part was seen (bSeen: the owner's culling mark).
  void update(bool bSeen = true);
  void updateParts();

  void setTransform(const Transform& transform) { m_worldTransform = transform; }
  const Transform& getTransform() const { return m_worldTransform; }
  // The bone's world position; the mesh's position for an unknown bone, the origin without a
  // skeleton.
  Vec3 getBoneWorldPosition(uint32_t uNameHash) const;
  Quat getBoneWorldRotation(uint32_t uNameHash) const;

  Skeleton* getSkeleton() { return m_pSkeleton.get(); }
  const Skeleton* getSkeleton() const { return m_pSkeleton.get(); }
  const Part* getPart(uint32_t uSlot) const;
  const std::map<uint32_t, Part>& getParts() const { return m_mapParts; }
  bool isPoseDirty() const { return m_bPoseDirty; }

private:
  void releasePart(Part& part);

  bool m_bVisible = false;
  bool m_bPartsDirty = false;
  bool m_bPoseDirty = false;
  uint8_t m_uScene = 0;
  std::map<uint32_t, Part> m_mapParts;
  const SkeletonResource* m_pBaseSkeleton = nullptr;
  std::unique_ptr<Skeleton> m_pSkeleton;
  std::unique_ptr<AnimationCollection> m_pCollection;
  Transform m_worldTransform;
};
