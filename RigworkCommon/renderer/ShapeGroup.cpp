/*
 * Shape instances stay densely packed by swapping on removal, while bodies keep their slot index
 * until removed and a free list recycles the slots.
 */
#include "renderer/ShapeGroup.h"

#include "core/Assert.h"

#include <bit>

namespace rend {

uint32_t ShapeInstanceCollection::add(uint32_t uFlags) {
  ShapeInstance instance;
  instance.uCollectionFlags = uFlags;
  m_vecInstances.push_back(std::move(instance));
  return uint32_t(m_vecInstances.size() - 1);
}

// The last instance fills the gap, so its index changes; returns that instance's shape id, or 0
// when nothing moved.
uint64_t ShapeInstanceCollection::remove(uint32_t uIndex) {
  if (uIndex >= m_vecInstances.size()) return 0;
  if (uIndex + 1 != m_vecInstances.size()) m_vecInstances[uIndex] = std::move(m_vecInstances.back());
  m_vecInstances.pop_back();
  return uIndex < m_vecInstances.size() ? m_vecInstances[uIndex].uShapeId : 0;
}

BodyCollection::~BodyCollection() = default;

int32_t BodyCollection::add() {
  uint32_t uIndex;
  if (!m_vecFree.empty()) {
    uIndex = m_vecFree.back();
    m_vecFree.pop_back();
  } else {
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
  // For 8 this asks for bit_ceil(9) = 16, so adding bodies singly seldom reallocates.
  if (m_vecSlots.capacity() < uCount) resize(std::bit_ceil(uCount + 1));
}

void BodyCollection::resize(uint32_t uCapacity) { m_vecSlots.reserve(uCapacity); }

void BodyCollection::remove(uint32_t uIndex) {
  // A second removal must stop here, or the index would be freed twice and two bodies would share
  // it.
  if (uIndex >= m_vecSlots.size() || !(m_vecSlots[uIndex].uState & kStateUsed)) return;
  Slot& s = m_vecSlots[uIndex];
  s.uState = 0;
  s.pGrid.reset();
  // The slot's next body gets a different generation; 125 wraps to 0, within a render id's 7 bits.
  s.uGeneration = s.uGeneration >= 125 ? 0 : uint8_t(s.uGeneration + 1);
  m_vecFree.push_back(uIndex);
}

} // namespace rend
