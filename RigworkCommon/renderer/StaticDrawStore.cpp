/*
 * Packs the record and bounds lists of many slots into shared arrays, addressed by index spans.
 * Records and bounds run in parallel, so one index serves both, and level starts count from a
 * slot's first record. Shaping lays a slot out, releasing leaves its room in place and compacting
 * drops unused room. Whenever the record array is reallocated or replaced, the bounds' pointers
 * must be made again before use.
 */
#include "renderer/StaticDrawStore.h"

#include <algorithm>

void StaticDrawStore::clear() {
  m_vecSpans.clear();
  m_vecRecords.clear();
  m_vecBounds.clear();
  m_vecLevels.clear();
  m_uLiveRecords = 0;
  m_uLiveLevels = 0;
}

bool StaticDrawStore::shape(uint32_t uSlot, const Renderable& renderable, bool bKeep) {
  if (uSlot >= slotCount()) resizeSlots(uSlot + 1);
  const uint32_t uLevels = uint32_t(renderable.m_vecLods.size());
  uint32_t uCount = 0;
  for (const Renderable::Lod& lod : renderable.m_vecLods)
    uCount += uint32_t(lod.m_vecSubMeshes.size());
  Span span = m_vecSpans[uSlot];
  if (bKeep && span.uLevels == uLevels && span.uCount == uCount) {
    // Equal totals are not enough: levels of 3 and 2 sub-meshes start at 0, 3, 5, but levels of 2
    // and 3 at 0, 2, 5.
    bool bSame = true;
    for (uint32_t l = 0; l < uLevels && bSame; ++l)
      bSame = m_vecLevels[span.uFirstLevel + l + 1] - m_vecLevels[span.uFirstLevel + l] ==
              renderable.m_vecLods[l].m_vecSubMeshes.size();
    if (bSame) return false;
  }
  // What the owner wrote, kept by level and sub-mesh while the records are laid out again.
  std::vector<StaticDrawRecord> vecOld;
  // Stays empty when nothing is kept, so that the test for an old record below fails throughout.
  std::vector<uint32_t> vecOldStarts;
  if (bKeep && span.uLevels > 0) {
    vecOld.assign(m_vecRecords.begin() + span.uFirst, m_vecRecords.begin() + span.uFirst + span.uCount);
    vecOldStarts.assign(m_vecLevels.begin() + span.uFirstLevel,
                        m_vecLevels.begin() + span.uFirstLevel + span.uLevels + 1);
  }
  bool bGrew = false;
  // The outgrown room is abandoned and counts as free until compact.
  if (uCount > span.uRoom) {
    const StaticDrawRecord* pBefore = m_vecRecords.data();
    span.uFirst = uint32_t(m_vecRecords.size());
    span.uRoom = uCount;
    m_vecRecords.resize(m_vecRecords.size() + uCount);
    m_vecBounds.resize(m_vecRecords.size());
    bGrew = m_vecRecords.data() != pBefore;
  }
  // Checked apart from the records: one level of 4 sub-meshes reshaped into two of 2 still fits 4
  // records, but needs 3 starts instead of 2.
  if (uLevels + 1 > span.uLevelRoom) {
    span.uFirstLevel = uint32_t(m_vecLevels.size());
    span.uLevelRoom = uLevels + 1;
    m_vecLevels.resize(m_vecLevels.size() + uLevels + 1);
  }
  m_uLiveRecords = m_uLiveRecords + uCount - span.uCount;
  m_uLiveLevels = m_uLiveLevels + uLevels - span.uLevels;
  span.uCount = uCount;
  span.uLevels = uLevels;
  m_vecSpans[uSlot] = span;

  uint32_t uAt = 0;
  for (uint32_t l = 0; l < uLevels; ++l) {
    m_vecLevels[span.uFirstLevel + l] = uAt;
    const uint32_t uSubs = uint32_t(renderable.m_vecLods[l].m_vecSubMeshes.size());
    for (uint32_t s = 0; s < uSubs; ++s) {
      StaticDrawRecord& draw = m_vecRecords[span.uFirst + uAt + s];
      draw = StaticDrawRecord{};
      if (l + 1 < vecOldStarts.size() && s < vecOldStarts[l + 1] - vecOldStarts[l])
        draw = vecOld[vecOldStarts[l] + s];
      // Blanked even where the record is kept; only pDraw is set here, the rest is the caller's to
      // fill.
      m_vecBounds[span.uFirst + uAt + s] = StaticSubMeshBounds{};
      m_vecBounds[span.uFirst + uAt + s].pDraw = &draw;
    }
    uAt += uSubs;
  }
  m_vecLevels[span.uFirstLevel + uLevels] = uAt;
  if (bGrew) repoint();
  return true;
}

// Releasing a slot twice is harmless, as the second call subtracts zero.
void StaticDrawStore::release(uint32_t uSlot) {
  if (uSlot >= slotCount()) return;
  Span& span = m_vecSpans[uSlot];
  m_uLiveRecords -= span.uCount;
  m_uLiveLevels -= span.uLevels;
  span.uCount = 0;
  span.uLevels = 0;
}

// With 700 of 1000 records live, 300 are free and 1200 exceeds 1000: true. With 1600 of 2000, 400
// free give 1600: false.
bool StaticDrawStore::worthCompacting() const {
  const size_t uFree = m_vecRecords.size() - m_uLiveRecords;
  return uFree > 256 && uFree * 4 > m_vecRecords.size();
}

void StaticDrawStore::compact() {
  std::vector<StaticDrawRecord> vecRecords;
  std::vector<StaticSubMeshBounds> vecBounds;
  std::vector<uint32_t> vecLevels;
  vecRecords.reserve(m_uLiveRecords);
  vecBounds.reserve(m_uLiveRecords);
  vecLevels.reserve(m_uLiveLevels + m_vecSpans.size());
  for (Span& span : m_vecSpans) {
    // A slot without levels keeps this blank span and loses its room, so its next shape appends.
    Span next;
    if (span.uLevels > 0) {
      next.uFirst = uint32_t(vecRecords.size());
      next.uCount = next.uRoom = span.uCount;
      next.uFirstLevel = uint32_t(vecLevels.size());
      next.uLevels = span.uLevels;
      next.uLevelRoom = span.uLevels + 1;
      vecRecords.insert(vecRecords.end(), m_vecRecords.begin() + span.uFirst,
                        m_vecRecords.begin() + span.uFirst + span.uCount);
      vecBounds.insert(vecBounds.end(), m_vecBounds.begin() + span.uFirst,
                       m_vecBounds.begin() + span.uFirst + span.uCount);
      vecLevels.insert(vecLevels.end(), m_vecLevels.begin() + span.uFirstLevel,
                       m_vecLevels.begin() + span.uFirstLevel + span.uLevels + 1);
    }
    span = next;
  }
  m_vecRecords.swap(vecRecords);
  m_vecBounds.swap(vecBounds);
  m_vecLevels.swap(vecLevels);
  // The copied bounds still point into the old array, which is freed on return.
  repoint();
}

void StaticDrawStore::repoint() {
  for (size_t i = 0; i < m_vecRecords.size(); ++i)
    m_vecBounds[i].pDraw = &m_vecRecords[i];
}
