/*
 * Helpers behind the portal shape group's records: a position range test, the instance and body
 * slot containers, the skinning buffer and level-of-detail choice. Both containers hand out plain
 * indices, but instance removal moves the last entry into the hole, while a body slot keeps its
 * index and waits on a free list.
 */
#include "world/PortalShapeTypes.h"

#include "Resources/Material.h"
#include "core/Assert.h"
#include "renderer/Frustum.h"
#include "renderer/Renderable.h"

#include <algorithm>
#include <bit>

namespace zoned {

bool inShapeRange(const Vec3& p) {
  for (int i = 0; i < 3; ++i) {
    const float f = p[i] * 8.0f;
    // Written as a negated test so that NaN fails too, and made before the cast, which is
    // undefined for values an int cannot hold. 4095.9 gives 32767.2 and passes; 4096 gives 32768
    // and fails.
    if (!(f > -32769.0f && f < 32768.0f)) return false;
    const int32_t iEighths = int32_t(f);
    if (iEighths < -32768 || iEighths > 32767) return false;
  }
  return true;
}
uint32_t ShapeInstanceCollection::add(uint32_t uFlags) {
  ShapeInstance instance;
  instance.uCollectionFlags = uFlags;
  m_vecInstances.push_back(std::move(instance));
  return uint32_t(m_vecInstances.size() - 1);
}
uint64_t ShapeInstanceCollection::remove(uint32_t uIndex) {
  if (uIndex >= m_vecInstances.size()) return 0;
  if (uIndex + 1 != m_vecInstances.size()) m_vecInstances[uIndex] = std::move(m_vecInstances.back());
  m_vecInstances.pop_back();
  // 0 means nothing moved: the index was out of range or named the last instance.
  return uIndex < m_vecInstances.size() ? m_vecInstances[uIndex].uShapeId : 0;
}
uint32_t SkinningBuffer::reserve(uint32_t uMatrices) {
  const uint32_t uOffset = uint32_t(m_vecMatrices.size());
  // Growing may reallocate, so pointers from at() do not survive a later reserve; offsets hold
  // until reset.
  m_vecMatrices.resize(m_vecMatrices.size() + uMatrices, Mat4(1.0f));
  return uOffset;
}
int32_t selectPartLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre, float fNegRadius,
                      const Frustum& view) {
  const int32_t iLast = int32_t(renderable.m_vecLods.size()) - 1;
  if (iLast < 0) return -1;
  if (uMode == 2) return iLast;
  // Each level halves the size on screen it is drawn at: level 0 while the sphere's radius is at
  // least a tenth of its distance.
  const float fDistance = glm::length(centre - view.cameraPosition);
  const float fRadius = -fNegRadius;
  int32_t iLevel = 0;
  // Radius 1 at distance 30: 1 < 3 and 1 < 1.5 pass, 1 < 0.75 fails, so level 2.
  for (float fRatio = 0.1f; iLevel < 4 && fRadius < fRatio * fDistance; fRatio *= 0.5f)
    ++iLevel;
  if (uMode == 1) ++iLevel;
  return std::min(iLevel, iLast);
}
uint64_t subMeshQueueMask(const Renderable& renderable, uint32_t uLod, uint32_t uSubMesh) {
  if (uLod >= renderable.m_vecLods.size()) return 0;
  const Renderable::Lod& lod = renderable.m_vecLods[uLod];
  if (uSubMesh >= lod.m_vecSubMeshes.size() || !lod.m_vecSubMeshes[uSubMesh].m_pMaterial) return 0;
  return lod.m_vecSubMeshes[uSubMesh].m_pMaterial->uRenderQueueMask;
}
BodyCollection::~BodyCollection() = default;

int32_t BodyCollection::add() {
  uint32_t uIndex;
  if (!m_vecFree.empty()) {
    uIndex = m_vecFree.back();
    m_vecFree.pop_back();
  } else {
    // A size of 16383 is refused, which keeps the highest index at 16382.
    if (int32_t(m_vecSlots.size()) > kMaxSlot) {
      RW_ASSERT_TEXT("false && \"Body limit reached!\"");
      return -1;
    }
    uIndex = uint32_t(m_vecSlots.size());
    reserve(uIndex + 1);
    m_vecSlots.emplace_back();
  }
  Slot& s = m_vecSlots[uIndex];
  s.uState = kStateUsed;
  s.uTransformIndex = 0;
  s.pGrid.reset();
  return int32_t(uIndex);
}

void BodyCollection::reserve(uint32_t uCount) {
  // Capacity grows in powers of two: a request for 5 reserves 8.
  if (m_vecSlots.capacity() < uCount) resize(std::bit_ceil(uCount + 1));
}

void BodyCollection::resize(uint32_t uCapacity) { m_vecSlots.reserve(uCapacity); }

void BodyCollection::remove(uint32_t uIndex) {
  // The state test keeps a second removal from putting the index on the free list twice.
  if (uIndex >= m_vecSlots.size() || !(m_vecSlots[uIndex].uState & kStateUsed)) return;
  Slot& s = m_vecSlots[uIndex];
  s.uState = 0;
  s.pGrid.reset();
  // Generations run 0 to 125 and wrap; add leaves the value alone, so a reused slot differs from
  // its previous use.
  s.uGeneration = s.uGeneration >= 125 ? 0 : uint8_t(s.uGeneration + 1);
  m_vecFree.push_back(uIndex);
}

} // namespace zoned
