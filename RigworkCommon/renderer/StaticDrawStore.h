#pragma once
// The draw records of a static culling group's instance slots and the sub-mesh bounds beside them,
// each in one array: a slot holds one span of them, its levels of detail one after another, handed
// out when the slot is shaped for a renderable and given back when it is freed. The owners of the
// instances write colours, parameters and flags into the records in place, and the culling reads
// the same records, so no copy can go stale. Render thread only, like the group.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "renderer/Renderable.h"

#include <cstdint>
#include <span>
#include <vector>

// One per sub-mesh of every level of detail of an instance.
struct StaticDrawRecord {
  const Renderable::SubMesh* pSubMesh = nullptr;
  Vec4 arrRows[3]{}; // world matrix rows: rotation-scale x, y, z and translation
  float arrInverse[9] = {};
  uint32_t uColor = 0;
  uint16_t arrParams[3] = {}; // pose weights, 65535 for 1
  uint8_t uFlag = 0;
  uint8_t uWritten = 0;
  uint8_t uUvFrame = 0;
};

struct StaticSubMeshBounds {
  Aabb box;
  Vec4 sphere{0.0f}; // centre and negated radius
  uint64_t uPassMask = 0;
  uint32_t uSortKey = 0;
  StaticDrawRecord* pDraw = nullptr;
  // The draw's sub-mesh, kept here so that the culling need not reach into the draw record.
  const Renderable::SubMesh* pSubMesh = nullptr;
};

class StaticDrawStore {
public:
  // Where a slot's records lie: uCount of them from uFirst, in room for uRoom; its levels' starts
  // (from uFirst) at uFirstLevel in the level list, uLevels + 1 of them (the last is uCount), in
  // room for uLevelRoom.
  struct Span {
    uint32_t uFirst = 0;
    uint32_t uCount = 0;
    uint32_t uRoom = 0;
    uint32_t uFirstLevel = 0;
    uint32_t uLevels = 0;
    uint32_t uLevelRoom = 0;
  };

  // The slots the store has spans for (free ones hold none).
  uint32_t slotCount() const { return uint32_t(m_vecSpans.size()); }
  void resizeSlots(uint32_t uSlots) { m_vecSpans.resize(uSlots); }
  // Gives every span back, keeping the storage.
  void clear();

  // Shapes the slot's span to the renderable's levels and sub-meshes. With bKeep the records the
  // slot already has at a level and sub-mesh that are still there keep what their owner wrote;
  // every other record starts blank. Records that do not fit the slot's room are placed at the
  // end. True when that moved the records of other slots too (the store grew): then every
  // pointer to a record (the bounds' pDraw) is made again and copies of them are out of date.
  bool shape(uint32_t uSlot, const Renderable& renderable, bool bKeep);
  // The slot's records are given back: its room is taken by the next shape of the same slot, or
  // closed up by compact.
  void release(uint32_t uSlot);

  uint32_t levelCount(uint32_t uSlot) const { return uSlot < slotCount() ? m_vecSpans[uSlot].uLevels : 0; }
  // A level's records and bounds (none past the slot's levels).
  std::span<StaticDrawRecord> level(uint32_t uSlot, uint32_t uLod) {
    return inLevel(m_vecRecords, uSlot, uLod);
  }
  std::span<const StaticDrawRecord> level(uint32_t uSlot, uint32_t uLod) const {
    return const_cast<StaticDrawStore*>(this)->level(uSlot, uLod);
  }
  std::span<StaticSubMeshBounds> levelBounds(uint32_t uSlot, uint32_t uLod) {
    return inLevel(m_vecBounds, uSlot, uLod);
  }
  std::span<const StaticSubMeshBounds> levelBounds(uint32_t uSlot, uint32_t uLod) const {
    return const_cast<StaticDrawStore*>(this)->levelBounds(uSlot, uLod);
  }
  // Every record of the slot, level after level, and their bounds.
  std::span<StaticDrawRecord> records(uint32_t uSlot) {
    if (uSlot >= slotCount()) return {};
    return std::span<StaticDrawRecord>(m_vecRecords.data() + m_vecSpans[uSlot].uFirst,
                                       m_vecSpans[uSlot].uCount);
  }
  std::span<const StaticSubMeshBounds> bounds(uint32_t uSlot) const {
    if (uSlot >= slotCount()) return {};
    return std::span<const StaticSubMeshBounds>(m_vecBounds.data() + m_vecSpans[uSlot].uFirst,
                                                m_vecSpans[uSlot].uCount);
  }
  // The starts of the slot's levels from its first record, with the end after the last.
  std::span<const uint32_t> levelStarts(uint32_t uSlot) const {
    if (levelCount(uSlot) == 0) return {};
    const Span& span = m_vecSpans[uSlot];
    return std::span<const uint32_t>(m_vecLevels.data() + span.uFirstLevel, span.uLevels + 1);
  }

  // Records in use, and records held (in use, and room of freed or shrunk spans).
  size_t liveRecords() const { return m_uLiveRecords; }
  size_t heldRecords() const { return m_vecRecords.size(); }
  // Free room worth closing up: more than a quarter of what is held, past a small floor.
  bool worthCompacting() const;
  // Lays the live spans out again in slot order with no room between them; every record keeps
  // what was written in it, at a new place (the bounds' pointers made again, copies of them out of
  // date).
  void compact();

private:
  template <typename T> std::span<T> inLevel(std::vector<T>& vec, uint32_t uSlot, uint32_t uLod) {
    if (uLod >= levelCount(uSlot)) return {};
    const Span& span = m_vecSpans[uSlot];
    const uint32_t uBegin = m_vecLevels[span.uFirstLevel + uLod];
    return std::span<T>(vec.data() + span.uFirst + uBegin, m_vecLevels[span.uFirstLevel + uLod + 1] - uBegin);
  }
  void repoint();

  std::vector<Span> m_vecSpans;
  std::vector<StaticDrawRecord> m_vecRecords;
  std::vector<StaticSubMeshBounds> m_vecBounds;
  std::vector<uint32_t> m_vecLevels;
  size_t m_uLiveRecords = 0;
  size_t m_uLiveLevels = 0;
};
