#pragma once
// Part rendering: the parts and joints of a body drawn as instances of their part renderables.
// `PartCollection` is the per-body structure of arrays (24-byte GPU instance, culling sphere and
// box, per-lod sub-mesh visibility, the skeleton of animated parts); `BoneBuffer` holds the bone
// matrices of every animated part of a frame in a few 64 KiB buffers.
//
// Collections change on the main thread only; the render systems read them from parallel culling
// tasks after the frame's updates.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BufferResource;
class Skeleton;
struct PartRenderable;
struct SkeletonAnimation;

namespace rend {

class Renderable;

// The 24-byte instance of a part, per-instance vertex data in slot 1.
struct PartInstance {
  int16_t arrPosition[3] = {};  // eighths of a metre in the body's space, truncated toward zero
  uint16_t uRotation = 0;       // bits 0-3 the code of the rotated x axis, 4-7 of the rotated z axis
  uint32_t uColor = 0;          // red 24-31, green 16-23, blue 8-15, glow multiplier 0-7
  uint16_t uTransformIndex = 0; // low 10 bits of the body's transform index
  uint16_t uFirstBone = 0;
  uint16_t arrPoseWeights[3] = {}; // weight x 65535
  uint16_t uUvFrame = 0;
};
static_assert(sizeof(PartInstance) == 24);

// The direction code of a unit axis: 0 -z, 1 -y, 2 -x, 3 +x, 4 +y, 5 +z. The components are
// rounded to the nearest integer (halves away from zero); a vector that does not round to a unit
// axis asserts and gives 0.
uint32_t axisDirectionCode(const Vec3& axis);
// Bits 0-3 the code of the rotated x axis, bits 4-7 that of the rotated z axis.
uint16_t rotationCode(const Quat& rotation);
// A shape colour as its definition and the blueprints hold it (red, green, blue, alpha bytes in
// memory order: red in bits 0-7) as GPU records want it: red in bits 24-31, green 16-23, blue 8-15,
// the low byte left 0.
inline uint32_t gpuColourOf(uint32_t uColor) {
  return ((uColor & 0xFFu) << 24) | (((uColor >> 8) & 0xFFu) << 16) | (((uColor >> 16) & 0xFFu) << 8);
}
// Position times 8, truncated toward zero, per axis.
std::array<int16_t, 3> packPosition(const Vec3& position);

// One animated part: its entry, the bone count of its skeleton and the skeleton.
struct AnimatedPart {
  uint32_t uEntry = 0;
  uint32_t uBoneCount = 0;
  std::unique_ptr<Skeleton> pSkeleton;
};

class PartCollection {
public:
  static constexpr uint32_t kLimit = 0x3FFFF;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint8_t kNoBoneBuffer = 255;

  PartCollection() = default;
  ~PartCollection();
  PartCollection(const PartCollection&) = delete;
  PartCollection& operator=(const PartCollection&) = delete;

  // A new entry with the kind flags; kNone at the limit (asserted), the collection unchanged.
  uint32_t add(uint8_t uKindFlags);
  // Moves the last entry into the index.
  void remove(uint32_t uIndex);
  // Binds the part renderable once, before the first transform; an animated renderable gets its
  // skeleton here. The size value becomes the sphere's fourth value.
  void setRenderable(uint32_t uIndex, uint64_t uShapeId, PartRenderable* pPartRenderable, float fSize);
  void setTransform(uint32_t uIndex, uint32_t uTransformIndex, const Vec3& position, const Quat& rotation,
                    uint32_t uColor);
  // True when the animation's time changed.
  bool setAnimTime(uint32_t uIndex, const std::string& sAnimation, float fTime, bool bActive);
  void updateAnimations(uint32_t uIndex);
  SkeletonAnimation* getAnimation(uint32_t uIndex, const std::string& sAnimation);
  Skeleton* getSkeleton(uint32_t uIndex);
  void showSubMesh(uint32_t uIndex, uint32_t uNameHash, bool bShow);
  void setCapacity(uint32_t n);
  void swap(PartCollection& other) noexcept;
  // Frees every animated part (a freed body slot).
  void freeAnimatedParts();
  void clear() {
    freeAnimatedParts();
    m_uCount = 0;
  }

  uint32_t m_uCount = 0;
  uint32_t m_uCapacity = 0;
  std::vector<uint64_t> m_vecShapeIds;
  std::vector<PartRenderable*> m_vecPartRenderables;
  std::vector<uint32_t> m_vecAnimatedIndices;
  std::vector<std::array<uint32_t, 4>> m_vecSubMeshMasks;
  std::vector<Vec4> m_vecSpheres; // centre, size value (minus the radius)
  std::vector<std::array<float, 6>> m_vecBoxes;
  std::vector<const Renderable*> m_vecRenderables;
  std::vector<PartInstance> m_vecInstances;
  std::vector<uint8_t> m_vecBoneBufferNumbers;
  std::vector<uint8_t> m_vecKindFlags;
  std::vector<uint32_t> m_vecTransformIndices;
  // Animated parts: null for a free slot, with a stack of free slots.
  std::vector<AnimatedPart*> m_vecAnimatedParts;
  std::vector<uint32_t> m_vecFreeAnimatedSlots;
  uint8_t m_uChanged = 0;

private:
  void freeAnimatedPart(uint32_t uSlot);
};

// The bone matrices of one frame's animated parts: "CB_BONES" buffers of 1024 matrices, taken in
// turn as they fill; a part's draws bind the buffer of its number at vertex constant slot 4.
class BoneBuffer {
public:
  static constexpr uint32_t kMatrices = 1024;

  BoneBuffer() = default;
  ~BoneBuffer();
  BoneBuffer(const BoneBuffer&) = delete;
  BoneBuffer& operator=(const BoneBuffer&) = delete;

  // The frame start: no current buffer, count full, empty list.
  void resetForFrame();
  // Makes sure n matrices fit into the current buffer, taking the next one when they do not.
  void reserve(uint32_t n);
  void unmapCurrent();
  // Where the next matrix goes (null when no buffer could be mapped).
  float* getWritePointer() const { return m_pMapped ? m_pMapped + size_t(m_uCount) * 16 : nullptr; }
  void advance(uint32_t n) { m_uCount += n; }
  uint32_t getCurrentNumber() const { return m_uCurrentNumber; }
  uint32_t getCount() const { return m_uCount; }
  // The buffer of a number this frame; null for one not taken.
  BufferResource* getFrameBuffer(uint32_t uNumber) const {
    return uNumber < m_vecFrameBuffers.size() ? m_vecFrameBuffers[uNumber] : nullptr;
  }
  size_t getFrameBufferCount() const { return m_vecFrameBuffers.size(); }
  size_t getPoolSize() const { return m_vecPool.size(); }
  // Gives the pool's buffers back to the resource manager.
  void destroy();

private:
  std::vector<BufferResource*> m_vecPool;
  std::vector<BufferResource*> m_vecFrameBuffers;
  BufferResource* m_pCurrent = nullptr;
  uint32_t m_uCurrentNumber = 0;
  uint32_t m_uCount = kMatrices;
  float* m_pMapped = nullptr;
};

} // namespace rend
