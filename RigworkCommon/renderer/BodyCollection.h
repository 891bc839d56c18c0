#pragma once
// The body slots of a shape group: a table addressed by slot index with a generation per slot (so
// that render ids of removed bodies are recognised) and parallel per-body arrays that grow
// together. `BodyCollection` holds what every group needs; `DynamicBodyCollection` adds the bounds
// and the part, block and slant collections a `DynamicShapeGroup` draws from.
//
// At most 16383 slots; freed slots are reused last in, first out. Main thread; the render systems
// read the arrays while collecting.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "renderer/BlockRendering.h"
#include "renderer/PartRendering.h"
#include "renderer/SlantRendering.h"

#include <cstdint>
#include <memory>
#include <vector>

class ShapeGridData;

namespace rend {

class BodyCollection {
public:
  static constexpr uint32_t kMaxSlots = 16383;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // Slot flags.
  // kFlagBoundsDirty: the local bounds changed since the world bounds were last made from them.
  // kFlagBoundsKept: the world bounds were made from the current local bounds with the matrix kept
  // beside them (a dynamic collection's); any write of the flags that drops it only costs a remake.
  static constexpr uint32_t kFlagUsed = 0x1, kFlagMoving = 0x2, kFlagDrawn = 0x4, kFlagBoundsDirty = 0x8,
                            kFlagBoundsKept = 0x10;

  BodyCollection() = default;
  virtual ~BodyCollection() = default;
  BodyCollection(const BodyCollection&) = delete;
  BodyCollection& operator=(const BodyCollection&) = delete;

  // A slot (the last freed first, else a new one with generation 0); kNone at the limit
  // (asserted), the collection unchanged. Its flags and transform index are 0, its grid released.
  virtual uint32_t add();
  // Room for n slots: the capacity becomes the smallest power of two above n.
  virtual void reserve(uint32_t n);
  virtual void setCapacity(uint32_t n);
  // Frees an in-use slot: its generation advances (126 becomes 0); nothing for a free slot.
  virtual void remove(uint32_t uIndex);

  // Index below the high-water mark and generation equal to the slot's.
  bool isValid(uint32_t uBodyId) const {
    const uint32_t uIndex = uBodyId & 0x7FFFFFu;
    return uIndex < m_uCount && ((uBodyId >> 23) & 0x7Fu) == m_vecGenerations[uIndex];
  }

  uint32_t m_uCount = 0; // slots ever handed out
  uint32_t m_uCapacity = 0;
  std::vector<uint32_t> m_vecFreeIndices;
  std::vector<uint8_t> m_vecGenerations;
  std::vector<uint32_t> m_vecFlags;
  std::vector<uint32_t> m_vecTransformIndices;
  std::vector<std::shared_ptr<ShapeGridData>> m_vecShapeGrids;
};

class DynamicBodyCollection : public BodyCollection {
public:
  // A slot with empty local bounds, zero world bounds and empty collections.
  uint32_t add() override;
  void setCapacity(uint32_t n) override;
  // Frees the slot's animated parts and empties its collections.
  void remove(uint32_t uIndex) override;

  std::vector<Aabb> m_vecLocalAabbs;
  std::vector<Vec4> m_vecWorldSpheres; // centre, minus half the world box's diagonal
  std::vector<std::array<Vec3, 2>> m_vecWorldBounds;
  // The matrix the world bounds were made with, valid while the slot's kFlagBoundsKept is set.
  std::vector<Mat4> m_vecBoundsMatrices;
  std::vector<std::unique_ptr<PartCollection>> m_vecPartCollections;
  std::vector<std::unique_ptr<BlockCollection>> m_vecBlockCollections;
  std::vector<std::unique_ptr<SlantCollection>> m_vecSlantCollections;
};

} // namespace rend
