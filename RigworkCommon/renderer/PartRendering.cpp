/*
 * Keeps the parts of a body in parallel arrays, where one index names the same part in each, and
 * hands out the buffers that a frame's bone matrices are written to. An entry is added, bound to
 * its part renderable and then given a transform, in that order, because the transform needs the
 * bounds of the bound renderable. Removal moves the last entry into the gap, so that entry's index
 * changes. Skeletons live apart in slots that stay put, linked both ways with their entry. Bone
 * buffers are taken from a pool that starts over each frame.
 */
#include "renderer/PartRendering.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/Aabb.h"
#include "core/memory/MemoryManager.h"
#include "platform/gpu/GpuTypes.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRendering.h"
#include "renderer/dx11/d3d11_device.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace rend {

namespace {

// Our part meshes are modelled in metres, so their bounds are taken at scale 1.
constexpr float kPartMeshScale = 1.0f;

// The smallest power of two with room for two more: 0 gives 2, 2 gives 4, and 4 gives 8 because 6
// rounds up.
uint32_t growCapacity(uint32_t uCount) { return std::bit_ceil(uCount + 2); }

} // namespace

// Opposite directions add up to 5, such as 2 for -x and 3 for +x. Rounding absorbs the small
// errors of a rotation, so (0.9999, 0.0001, 0) still gives 3.
uint32_t axisDirectionCode(const Vec3& axis) {
  const int x = int(std::round(axis.x)), y = int(std::round(axis.y)), z = int(std::round(axis.z));
  if (x == 0 && y == 0 && z == -1) return 0;
  if (x == 0 && y == -1 && z == 0) return 1;
  if (x == -1 && y == 0 && z == 0) return 2;
  if (x == 1 && y == 0 && z == 0) return 3;
  if (x == 0 && y == 1 && z == 0) return 4;
  if (x == 0 && y == 0 && z == 1) return 5;
  RW_ASSERT_TEXT("false && \"Invalid axis\"");
  return 0;
}

// The matrix columns are the rotated axes. Two of them settle the rotation, since y is the cross
// product of z and x. The identity has x at code 3 and z at code 5, which gives 3 | (5 << 4) =
// 0x53.
uint16_t rotationCode(const Quat& rotation) {
  const glm::mat3 m = glm::mat3_cast(rotation);
  return uint16_t(axisDirectionCode(m[0]) | (axisDirectionCode(m[2]) << 4));
}

// 1.3 m becomes 10.4 and is stored as 10, -1.3 m as -10. The clamp comes before the cast because
// converting a float outside the int16_t range is undefined; positions therefore stop at -4096 m
// and 4095.875 m.
std::array<int16_t, 3> packPosition(const Vec3& position) {
  std::array<int16_t, 3> arr{};
  for (int a = 0; a < 3; ++a)
    arr[size_t(a)] = int16_t(std::clamp(std::trunc(position[a] * 8.0f), -32768.0f, 32767.0f));
  return arr;
}

PartCollection::~PartCollection() { freeAnimatedParts(); }

// Resizes the per-entry arrays together so that one index stays valid in each. The fill values are
// those of an unbound entry. A new per-entry array also has to be handled in add, remove and swap.
void PartCollection::setCapacity(uint32_t n) {
  m_vecShapeIds.resize(n, 0xFFFFFFFFull);
  m_vecPartRenderables.resize(n, nullptr);
  m_vecAnimatedIndices.resize(n, kNone);
  m_vecSubMeshMasks.resize(n, {~0u, ~0u, ~0u, ~0u});
  m_vecSpheres.resize(n, Vec4(0.0f));
  m_vecBoxes.resize(n, {});
  m_vecRenderables.resize(n, nullptr);
  m_vecInstances.resize(n, PartInstance{});
  m_vecBoneBufferNumbers.resize(n, kNoBoneBuffer);
  m_vecKindFlags.resize(n, 0);
  m_vecTransformIndices.resize(n, 0);
  m_uCapacity = n;
  m_uCount = std::min(m_uCount, n);
}

uint32_t PartCollection::add(uint8_t uKindFlags) {
  if (m_uCount >= kLimit) {
    RW_ASSERT_TEXT("false && \"Part limit reached!\"");
    return kNone;
  }
  if (m_uCapacity < m_uCount + 1) setCapacity(growCapacity(m_uCount));
  const uint32_t i = m_uCount;
  // The slot may still hold the values of an entry removed earlier, since remove just lowers the
  // count, so each field is set again.
  m_vecShapeIds[i] = 0xFFFFFFFFull;
  m_vecPartRenderables[i] = nullptr;
  m_vecAnimatedIndices[i] = kNone;
  m_vecSubMeshMasks[i] = {~0u, ~0u, ~0u, ~0u};
  m_vecSpheres[i] = Vec4(0.0f);
  m_vecBoxes[i] = {};
  m_vecRenderables[i] = nullptr;
  m_vecInstances[i] = PartInstance{};
  m_vecBoneBufferNumbers[i] = kNoBoneBuffer;
  m_vecKindFlags[i] = uKindFlags;
  m_vecTransformIndices[i] = 0;
  ++m_uCount;
  return i;
}

// Puts the slot on the free stack instead of erasing it, as erasing would shift the slots other
// entries refer to. Callers reset the entry's own index.
void PartCollection::freeAnimatedPart(uint32_t uSlot) {
  if (uSlot >= m_vecAnimatedParts.size() || !m_vecAnimatedParts[uSlot]) {
    RW_ASSERT_TEXT("!\"Invalid index\"");
    return;
  }
  delete m_vecAnimatedParts[uSlot];
  m_vecAnimatedParts[uSlot] = nullptr;
  m_vecFreeAnimatedSlots.push_back(uSlot);
}

// Walks the entries below the count, which is why clear calls it before setting the count to 0.
void PartCollection::freeAnimatedParts() {
  for (uint32_t i = 0; i < m_uCount; ++i) {
    if (m_vecAnimatedIndices[i] != kNone) freeAnimatedPart(m_vecAnimatedIndices[i]);
    m_vecAnimatedIndices[i] = kNone;
  }
}

// With four entries, removing index 1 puts entry 3 there and leaves three, so whoever kept index 3
// has to use 1 from then on.
void PartCollection::remove(uint32_t uIndex) {
  if (m_uCount == 0) {
    RW_ASSERT_TEXT("m_uCount > 0");
    return;
  }
  if (uIndex >= m_uCount) return;
  const uint32_t uLast = m_uCount - 1;
  if (m_vecAnimatedIndices[uIndex] != kNone) {
    freeAnimatedPart(m_vecAnimatedIndices[uIndex]);
    m_vecAnimatedIndices[uIndex] = kNone;
  }
  m_vecShapeIds[uIndex] = m_vecShapeIds[uLast];
  m_vecPartRenderables[uIndex] = m_vecPartRenderables[uLast];
  // The moved skeleton keeps its slot and just learns its new entry. Clearing the old index leaves
  // a single entry referring to the slot.
  if (uIndex != uLast) {
    const uint32_t uSlot = m_vecAnimatedIndices[uLast];
    if (uSlot != kNone && uSlot < m_vecAnimatedParts.size() && m_vecAnimatedParts[uSlot])
      m_vecAnimatedParts[uSlot]->uEntry = uIndex;
    m_vecAnimatedIndices[uIndex] = uSlot;
    m_vecAnimatedIndices[uLast] = kNone;
  }
  m_vecSubMeshMasks[uIndex] = m_vecSubMeshMasks[uLast];
  m_vecSpheres[uIndex] = m_vecSpheres[uLast];
  m_vecBoxes[uIndex] = m_vecBoxes[uLast];
  m_vecRenderables[uIndex] = m_vecRenderables[uLast];
  m_vecInstances[uIndex] = m_vecInstances[uLast];
  m_vecBoneBufferNumbers[uIndex] = m_vecBoneBufferNumbers[uLast];
  m_vecKindFlags[uIndex] = m_vecKindFlags[uLast];
  m_vecTransformIndices[uIndex] = m_vecTransformIndices[uLast];
  --m_uCount;
  m_uChanged = 1;
}

// Stores plain pointers to the part renderable and its renderable, so both have to outlive the
// entry. Each call with a skeleton takes a slot without looking at one the entry already has,
// hence the single binding per entry.
void PartCollection::setRenderable(uint32_t uIndex, uint64_t uShapeId, PartRenderable* pPartRenderable,
                                   float fSize) {
  if (uIndex >= m_uCount || !pPartRenderable || !pPartRenderable->m_pRenderable) return;
  if (pPartRenderable->m_pRenderable->m_vecLods.empty()) {
    RW_ASSERT_TEXT("!pPartRenderable->m_pRenderable->m_vecLods.empty()");
    return;
  }
  m_vecShapeIds[uIndex] = uShapeId;
  m_vecPartRenderables[uIndex] = pPartRenderable;
  m_vecRenderables[uIndex] = pPartRenderable->m_pRenderable.get();
  m_vecSpheres[uIndex].w = fSize;
  for (uint16_t& uWeight : m_vecInstances[uIndex].arrPoseWeights)
    uWeight = 0;
  if (!pPartRenderable->m_pSkeleton) return;
  uint32_t uSlot;
  if (!m_vecFreeAnimatedSlots.empty()) {
    uSlot = m_vecFreeAnimatedSlots.back();
    m_vecFreeAnimatedSlots.pop_back();
  } else {
    uSlot = uint32_t(m_vecAnimatedParts.size());
    if (m_vecAnimatedParts.capacity() < uSlot + 1) m_vecAnimatedParts.reserve(growCapacity(uSlot));
    m_vecAnimatedParts.push_back(nullptr);
  }
  AnimatedPart* pPart = RW_NEW(AnimatedPart);
  // Without memory the slot goes back on the stack; the entry stays bound, but getSkeleton gives
  // null for it.
  if (!pPart) {
    m_vecFreeAnimatedSlots.push_back(uSlot);
    return;
  }
  pPart->pSkeleton = std::make_unique<Skeleton>();
  pPart->pSkeleton->setSkeletonResource(*pPartRenderable->m_pSkeleton);
  if (pPartRenderable->m_pAnimations)
    pPart->pSkeleton->setAnimationCollection(*pPartRenderable->m_pAnimations);
  for (size_t a = 0; a < pPart->pSkeleton->getAnimationCount(); ++a)
    pPart->pSkeleton->getAnimations()[a].bActive = false;
  pPart->pSkeleton->evaluatePose();
  pPart->uEntry = uIndex;
  pPart->uBoneCount = uint32_t(pPart->pSkeleton->getBoneCount());
  m_vecAnimatedParts[uSlot] = pPart;
  m_vecAnimatedIndices[uIndex] = uSlot;
}

void PartCollection::setTransform(uint32_t uIndex, uint32_t uTransformIndex, const Vec3& position,
                                  const Quat& rotation, uint32_t uColor) {
  if (uIndex >= m_uCount) return;
  const PartRenderable* pPartRenderable = m_vecPartRenderables[uIndex];
  if (!pPartRenderable) {
    RW_ASSERT_TEXT("pPartRenderable");
    return;
  }
  const glm::mat4 matrix = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation) *
                           glm::scale(glm::mat4(1.0f), Vec3(kPartMeshScale));
  const Aabb box = Aabb::transform(pPartRenderable->bounds, matrix);
  std::array<float, 6>& stored = m_vecBoxes[uIndex];
  stored = {box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z};
  const Vec3 centre = (box.m_min + box.m_max) * 0.5f;
  m_vecSpheres[uIndex].x = centre.x;
  m_vecSpheres[uIndex].y = centre.y;
  m_vecSpheres[uIndex].z = centre.z;
  PartInstance& instance = m_vecInstances[uIndex];
  const std::array<int16_t, 3> packed = packPosition(position);
  std::copy(packed.begin(), packed.end(), instance.arrPosition);
  instance.uRotation = rotationCode(rotation);
  // The instance carries the low ten bits, so index 1030 is stored as 6; m_vecTransformIndices
  // keeps the full value.
  instance.uTransformIndex = uint16_t(uTransformIndex & 0x3FF);
  // The colour's own alpha is dropped and the glow multiplier set to 255: 0xFF332211 becomes
  // 0x112233FF.
  instance.uColor = gpuColourOf(uColor) | 0xFFu;
  m_vecTransformIndices[uIndex] = uTransformIndex;
  m_uChanged = 1;
}

// updateAnimations evaluates the pose afterwards, so several animations can be set before it runs
// once. The result compares the stored time before and after, so a change of bActive alone gives
// false.
bool PartCollection::setAnimTime(uint32_t uIndex, const std::string& sAnimation, float fTime, bool bActive) {
  Skeleton* pSkeleton = uIndex < m_uCount ? getSkeleton(uIndex) : nullptr;
  if (!pSkeleton) {
    RW_LOG_ERROR_ONCE("Attempt to set anim time on part instance which dosen't have a skeleton");
    return false;
  }
  SkeletonAnimation* pState = pSkeleton->getAnimation(SkeletonResource::hashName(sAnimation), false);
  if (!pState) return false;
  pState->bActive = bActive;
  const float fBefore = pState->fTime;
  // For an animation with tracks the time is a fraction of its duration: 0.5 with a duration of 4
  // sets 2. One without tracks takes the value as it is.
  const float fScaled = pState->animation.m_mapTracks.empty() ? fTime : fTime * pState->getDuration();
  pState->setTime(fScaled);
  return pState->fTime != fBefore;
}

void PartCollection::updateAnimations(uint32_t uIndex) {
  Skeleton* pSkeleton = uIndex < m_uCount ? getSkeleton(uIndex) : nullptr;
  if (!pSkeleton) {
    RW_LOG_ERROR("Attempt to update animations on part instance which dosen't have a skeleton");
    return;
  }
  pSkeleton->evaluatePose();
}

SkeletonAnimation* PartCollection::getAnimation(uint32_t uIndex, const std::string& sAnimation) {
  Skeleton* pSkeleton = uIndex < m_uCount ? getSkeleton(uIndex) : nullptr;
  if (!pSkeleton) {
    RW_LOG_ERROR("Attempt to get animation on part instance which dosen't have a skeleton");
    return nullptr;
  }
  return pSkeleton->getAnimation(SkeletonResource::hashName(sAnimation), false);
}

Skeleton* PartCollection::getSkeleton(uint32_t uIndex) {
  if (uIndex >= m_uCount) return nullptr;
  const uint32_t uSlot = m_vecAnimatedIndices[uIndex];
  if (uSlot == kNone || uSlot >= m_vecAnimatedParts.size() || !m_vecAnimatedParts[uSlot]) return nullptr;
  return m_vecAnimatedParts[uSlot]->pSkeleton.get();
}

// Searches each lod, since a sub-mesh can have a different place in each. Hiding the one at place
// 1 turns 0xFFFFFFFF into 0xFFFFFFFD.
void PartCollection::showSubMesh(uint32_t uIndex, uint32_t uNameHash, bool bShow) {
  if (uIndex >= m_uCount || !m_vecPartRenderables[uIndex]) return;
  const PartRenderable& part = *m_vecPartRenderables[uIndex];
  for (uint32_t uLod = 0; uLod < PartRenderable::kMaxLods; ++uLod) {
    const std::vector<uint32_t>& vecIds = part.arrSubMeshIds[uLod];
    // The mask has 32 bits, so a sub-mesh from place 32 on can't be switched.
    for (uint32_t j = 0; j < vecIds.size() && j < 32; ++j) {
      if (vecIds[j] != uNameHash) continue;
      if (bShow)
        m_vecSubMeshMasks[uIndex][uLod] |= 1u << j;
      else
        m_vecSubMeshMasks[uIndex][uLod] &= ~(1u << j);
    }
  }
}

// Exchanges whole arrays, so the skeletons stay where they are and entry and slot numbers still
// match on each side.
void PartCollection::swap(PartCollection& other) noexcept {
  std::swap(m_uCount, other.m_uCount);
  std::swap(m_uCapacity, other.m_uCapacity);
  m_vecShapeIds.swap(other.m_vecShapeIds);
  m_vecPartRenderables.swap(other.m_vecPartRenderables);
  m_vecAnimatedIndices.swap(other.m_vecAnimatedIndices);
  m_vecSubMeshMasks.swap(other.m_vecSubMeshMasks);
  m_vecSpheres.swap(other.m_vecSpheres);
  m_vecBoxes.swap(other.m_vecBoxes);
  m_vecRenderables.swap(other.m_vecRenderables);
  m_vecInstances.swap(other.m_vecInstances);
  m_vecBoneBufferNumbers.swap(other.m_vecBoneBufferNumbers);
  m_vecKindFlags.swap(other.m_vecKindFlags);
  m_vecTransformIndices.swap(other.m_vecTransformIndices);
  m_vecAnimatedParts.swap(other.m_vecAnimatedParts);
  m_vecFreeAnimatedSlots.swap(other.m_vecFreeAnimatedSlots);
  std::swap(m_uChanged, other.m_uChanged);
}

BoneBuffer::~BoneBuffer() { destroy(); }

void BoneBuffer::destroy() {
  unmapCurrent();
  if (g_rigworkResourceManager)
    for (BufferResource* pBuffer : m_vecPool)
      g_rigworkResourceManager->destroyBuffer(pBuffer);
  m_vecPool.clear();
  m_vecFrameBuffers.clear();
}

// The full count makes the frame's first reserve take buffer 0 even for one matrix. The pool is
// kept, so a frame that needs no more buffers than earlier ones creates none.
void BoneBuffer::resetForFrame() {
  unmapCurrent();
  m_vecFrameBuffers.clear();
  m_uCurrentNumber = 0;
  m_uCount = kMatrices;
}

// Has to run after the last matrix is written and before the draws, since Direct3D 11 can't draw
// from a buffer that is still mapped. A second call does nothing.
void BoneBuffer::unmapCurrent() {
  if (m_pCurrent && m_pMapped && m_pCurrent->getBuffer()) m_pCurrent->getBuffer()->unmap();
  m_pCurrent = nullptr;
  m_pMapped = nullptr;
}

// The comparison is strict: at a count of 1000, 23 more matrices stay in the buffer and 24 take
// the next. One call's matrices are thus not split over two buffers. n must not exceed 1024, as a
// fresh buffer isn't checked against it.
void BoneBuffer::reserve(uint32_t n) {
  if (m_uCount + n < kMatrices) return;
  unmapCurrent();
  const uint32_t uNumber = uint32_t(m_vecFrameBuffers.size());
  if (uNumber >= m_vecPool.size()) {
    BufferResource* pBuffer = g_rigworkResourceManager
                                  ? g_rigworkResourceManager->createBuffer(
                                        nullptr, kMatrices * 64, 64, resource::BufferType_Constant,
                                        "CB_BONES", resource::BufferUsage_Dynamic)
                                  : nullptr;
    if (!pBuffer) return;
    m_vecPool.push_back(pBuffer);
  }
  m_pCurrent = m_vecPool[uNumber];
  m_uCurrentNumber = uNumber;
  m_vecFrameBuffers.push_back(m_pCurrent);
  m_uCount = 0;
  void* pData = nullptr;
  uint32_t uPitch = 0;
  // WriteDiscard hands out fresh memory, so earlier draws still in flight keep their matrices. If
  // mapping fails, the buffer still counts as taken and getWritePointer gives null.
  if (m_pCurrent->getBuffer() &&
      m_pCurrent->getBuffer()->map(&pData, &uPitch, uint32_t(gpu::MapType::WriteDiscard)) == DeviceResult::Ok)
    m_pMapped = static_cast<float*>(pData);
}

} // namespace rend
