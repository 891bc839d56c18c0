/*
 * Hands out body slots by index and keeps the parallel per-body arrays the same length. Growth
 * runs through the virtual setCapacity, so add in the base class also sizes the derived arrays
 * before the new index is used. A slot comes back from add with flags 0, and remove ignores it
 * until its owner has set kFlagUsed.
 */
#include "renderer/BodyCollection.h"

#include "core/Assert.h"
#include "core/ShapeGridData.h"

#include <algorithm>
#include <bit>

namespace rend {

uint32_t BodyCollection::add() {
  uint32_t uIndex;
  if (!m_vecFreeIndices.empty()) {
    uIndex = m_vecFreeIndices.back();
    m_vecFreeIndices.pop_back();
  } else {
    if (m_uCount >= kMaxSlots) {
      RW_ASSERT_TEXT("false && \"Body limit reached!\"");
      return kNone;
    }
    // Capacities run 2, 4, 8: the third add asks for 3 slots, more than 2, and gets bit_ceil(4) =
    // 4.
    reserve(m_uCount + 1);
    uIndex = m_uCount++;
    m_vecGenerations[uIndex] = 0;
  }
  m_vecFlags[uIndex] = 0;
  m_vecTransformIndices[uIndex] = 0;
  m_vecShapeGrids[uIndex].reset();
  return uIndex;
}

void BodyCollection::reserve(uint32_t n) {
  if (n > m_uCapacity) setCapacity(std::bit_ceil(n + 1));
}

void BodyCollection::setCapacity(uint32_t n) {
  m_vecGenerations.resize(n, 0);
  m_vecFlags.resize(n, 0);
  m_vecTransformIndices.resize(n, 0);
  m_vecShapeGrids.resize(n);
  m_uCapacity = n;
}

void BodyCollection::remove(uint32_t uIndex) {
  if (uIndex >= m_uCount || !(m_vecFlags[uIndex] & kFlagUsed)) return;
  // Generations run 0 to 125, within the 7 bits isValid compares.
  m_vecGenerations[uIndex] = uint8_t(m_vecGenerations[uIndex] + 1 >= 126 ? 0 : m_vecGenerations[uIndex] + 1);
  m_vecFlags[uIndex] = 0;
  m_vecTransformIndices[uIndex] = 0;
  m_vecShapeGrids[uIndex].reset();
  m_vecFreeIndices.push_back(uIndex);
}

uint32_t DynamicBodyCollection::add() {
  const uint32_t uIndex = BodyCollection::add();
  if (uIndex == kNone) return uIndex;
  // The kept bounds matrix is not reset: the cleared flags already mark it as not valid.
  m_vecLocalAabbs[uIndex] = Aabb();
  m_vecWorldSpheres[uIndex] = Vec4(0.0f);
  m_vecWorldBounds[uIndex] = {Vec3(0.0f), Vec3(0.0f)};
  m_vecPartCollections[uIndex]->clear();
  m_vecBlockCollections[uIndex]->m_uCount = 0;
  m_vecSlantCollections[uIndex]->m_uCount = 0;
  return uIndex;
}

void DynamicBodyCollection::setCapacity(uint32_t n) {
  m_vecLocalAabbs.resize(n);
  m_vecWorldSpheres.resize(n, Vec4(0.0f));
  m_vecWorldBounds.resize(n, {Vec3(0.0f), Vec3(0.0f)});
  m_vecBoundsMatrices.resize(n, Mat4(1.0f));
  const size_t uOld = m_vecPartCollections.size();
  m_vecPartCollections.resize(n);
  m_vecBlockCollections.resize(n);
  m_vecSlantCollections.resize(n);
  for (size_t i = uOld; i < n; ++i) {
    m_vecPartCollections[i] = std::make_unique<PartCollection>();
    m_vecBlockCollections[i] = std::make_unique<BlockCollection>();
    m_vecSlantCollections[i] = std::make_unique<SlantCollection>();
  }
  // The base goes last, so m_uCapacity rises only once the derived arrays have that length.
  BodyCollection::setCapacity(n);
}

void DynamicBodyCollection::remove(uint32_t uIndex) {
  if (uIndex >= m_uCount || !(m_vecFlags[uIndex] & kFlagUsed)) return;
  m_vecPartCollections[uIndex]->clear();
  m_vecBlockCollections[uIndex]->m_uCount = 0;
  m_vecSlantCollections[uIndex]->m_uCount = 0;
  BodyCollection::remove(uIndex);
}

} // namespace rend
