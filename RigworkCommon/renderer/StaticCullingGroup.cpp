/*
 * Keeps the static instances and clutter of one map cell in slot tables, and the cells themselves
 * in a pooled map. A slot number stays the same from allocation to free; freed slots are handed
 * out again, and a bit list tells which are in use. Placing, moving or freeing an instance reports
 * its bounding spheres to the owning map and raises the flags that tell what has to be packed
 * again. Cells are found by an id made from their position, and compact returns empty ones to the
 * pool.
 */
#include "renderer/StaticCullingGroup.h"

#include "Resources/MeshResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/Transform.h"

#include <glm/gtc/packing.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <span>

namespace {

// Takes the last freed slot, or grows every per-slot list of the table by one.
template <typename Slots, typename GrowFn> uint32_t takeSlot(Slots& slots, GrowFn&& grow) {
  // The length of vecAabb is the number of slots ever made, and the range checks elsewhere rely on
  // it, so the other per-slot lists grow with it. A reused slot still holds its former values,
  // which the caller must overwrite.
  uint32_t uSlot = 0;
  if (!slots.vecFree.empty()) {
    uSlot = slots.vecFree.back();
    slots.vecFree.pop_back();
  } else {
    uSlot = uint32_t(slots.vecAabb.size());
    slots.vecAabb.resize(uSlot + 1);
    grow(uSlot + 1);
    // One word per 32 slots, with a spare at times: slot 31 asks for 2 words and slot 32 also for
    // 2.
    slots.vecUsed.resize(((uSlot + 1) >> 5) + 1, 0u);
  }
  slots.vecUsed[uSlot / 32] |= 1u << (uSlot % 32);
  return uSlot;
}

Aabb transformBox(const Aabb& box, const glm::mat4& m) {
  if (box.m_uState != Aabb::Finite) return box;
  Aabb out;
  // The bits of i pick the corner: 5 takes the maximum x, the minimum y and the maximum z. All
  // eight are needed, because after a rotation any of them can be the outermost one.
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner(i & 1 ? box.m_max.x : box.m_min.x, i & 2 ? box.m_max.y : box.m_min.y,
                      i & 4 ? box.m_max.z : box.m_min.z);
    const Vec3 p = Vec3(m * Vec4(corner, 1.0f));
    out.merge(Aabb::fromMinMax(p, p));
  }
  return out;
}

// Centre and radius (half the diagonal) of a box; an empty or infinite box gives the origin and 0.
Vec4 sphereOf(const Aabb& box) {
  if (box.m_uState != Aabb::Finite) return Vec4(0.0f);
  // A box from (0, 0, 0) to (2, 2, 1) has a diagonal of 3, so its centre is (1, 1, 0.5) and its
  // radius 1.5.
  const Vec3 extent = box.m_max - box.m_min;
  const Vec3 centre = box.m_min + glm::abs(extent) * 0.5f;
  return Vec4(centre, glm::length(extent) * 0.5f);
}

void writeRows(const glm::mat4& m, const glm::mat4& inverse, Vec4 (&rows)[3], float (&arrInverse)[9]) {
  // GLM indexes the column first, so these are the matrix's rows with the translation in w. The
  // inverse is stored column by column; read as rows it is the inverse transpose, the form that
  // carries normals.
  for (int r = 0; r < 3; ++r)
    rows[r] = Vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      arrInverse[c * 3 + r] = inverse[c][r];
}

uint16_t half(float f) { return glm::packHalf1x16(f); }

} // namespace

uint32_t StaticCullingGroup::groupIdAt(float fX, float fY) {
  // Cells are 32 units wide. floor keeps negative positions out of cell 0: x = -1 and y = 70 give
  // the cells -1 and 2, and the id 0x0002FFFF. The mask stops a negative x from overwriting the y
  // half.
  const int32_t iCellX = int32_t(std::floor(fX * 0.03125f));
  const int32_t iCellY = int32_t(std::floor(fY * 0.03125f));
  return (uint32_t(iCellY) << 16) | (uint32_t(iCellX) & 0xFFFFu);
}

void StaticCullingGroup::clear() {
  // The map uses group objects again for other cells, so a list left out here would carry the
  // former cell's contents over. The id and the owner are not touched; getOrCreate sets them.
  m_instance.uCount = 0;
  m_instance.uSecondCount = 0;
  m_instance.vecFree.clear();
  m_instance.vecUsed.clear();
  m_instance.vecAabb.clear();
  m_instance.vecSphere.clear();
  m_instance.vecCullSphere.clear();
  m_instance.vecPassMask.clear();
  m_instance.vecRecord.clear();
  m_instance.draws.clear();
  m_instance.vecPackedOrder.clear();
  m_instance.vecPackedLevels.clear();
  m_instance.vecPackedLevel.clear();
  m_instance.vecPackedBounds.clear();
  m_instance.bounds = NullAabb;
  m_instance.uMask = 0;
  m_instance.bChanged = false;
  m_instance.vecSetAgain.clear();
  m_instance.bPackWhole = false;

  m_clutter.uCount = 0;
  m_clutter.vecFree.clear();
  m_clutter.vecUsed.clear();
  m_clutter.vecAabb.clear();
  m_clutter.vecKind.clear();
  m_clutter.vecInstance.clear();
  for (uint32_t& uCounter : m_clutter.arrCounters)
    uCounter = 0;
  m_clutter.uFlags = 0;
  m_clutter.sortEntries.clear();
  m_clutter.typeRuns.clear();
  m_clutter.nearData.clear();
  m_clutter.farRuns.clear();
  m_clutter.farData.clear();
  m_clutter.bounds = NullAabb;
  m_clutter.bChanged = false;
}

void StaticCullingGroup::reportChangedBounds(const Vec4& sphere) {
  // A group that no map has adopted reports nothing.
  if (m_pOwner) m_pOwner->getChangedBounds().push_back(sphere);
}

uint32_t StaticCullingGroup::allocateInstance(const Renderable& renderable, Transform& transform) {
  InstanceSlots& slots = m_instance;
  const uint32_t uSlot = takeSlot(slots, [&slots](size_t n) {
    slots.vecSphere.resize(n, Vec4(0.0f));
    slots.vecCullSphere.resize(n);
    slots.vecPassMask.resize(n, 0);
    slots.vecRecord.resize(n);
    slots.draws.resizeSlots(uint32_t(n));
  });
  // A freed slot comes back blank: its owner writes a tint, colours and pose only where it has
  // them, and must not show the former instance's.
  slots.vecRecord[uSlot] = StaticInstanceRecord{};
  // The slot needs its levels laid out before setInstance, which writes into them.
  slots.draws.shape(uSlot, renderable, false);
  setInstance(uSlot, renderable, transform, true);
  // A new slot changes the packed lists as a whole, so updating single slots is not enough.
  slots.bPackWhole = true;
  ++slots.uCount;
  return uSlot;
}

void StaticCullingGroup::setInstance(uint32_t uSlot, const Renderable& renderable, Transform& transform,
                                     bool bIsNew) {
  InstanceSlots& slots = m_instance;
  if (uSlot >= slots.vecAabb.size()) {
    RW_ASSERT_TEXT("uIndex < m_instance.vecAabb.size()");
    return;
  }
  // The matrix has to be invertible, so a scale of zero on an axis is not allowed.
  const glm::mat4 m = transform.getMatrix();
  const glm::mat4 inverse = glm::inverse(m);
  Vec4 arrRows[3];
  float arrInverse[9];
  writeRows(m, inverse, arrRows, arrInverse);

  // Moved, the records keep what their owner wrote; given another renderable, the records of
  // levels and sub-meshes it has too keep it, and the packed lists are made again.
  if (slots.draws.shape(uSlot, renderable, true)) slots.bPackWhole = true;
  Aabb box;
  for (uint32_t uLod = 0; uLod < uint32_t(renderable.m_vecLods.size()); ++uLod) {
    const Renderable::Lod& lod = renderable.m_vecLods[uLod];
    const std::span<StaticDrawRecord> level = slots.draws.level(uSlot, uLod);
    const std::span<StaticSubMeshBounds> levelBounds = slots.draws.levelBounds(uSlot, uLod);
    for (size_t uSub = 0; uSub < lod.m_vecSubMeshes.size(); ++uSub) {
      StaticDrawRecord& draw = level[uSub];
      StaticSubMeshBounds& bounds = levelBounds[uSub];
      // A level lists one box per sub-mesh; one it does not list has no extent.
      const Aabb local = lod.m_vecSubMeshes[uSub].m_bounds;
      bounds.box = transformBox(local, m);
      const Vec4 sphere = sphereOf(bounds.box);
      bounds.sphere = Vec4(Vec3(sphere), -sphere.w);
      // Each sub-mesh is drawn in its own material's queues only: a mesh decal over a surface must
      // not be drawn in the surface's G-buffer queue, nor the surface in the decal's queue.
      bounds.uPassMask = lod.m_vecSubMeshes[uSub].m_uPassMask;
      bounds.uSortKey = staticSortKey(lod.m_vecSubMeshes[uSub]);
      // The records point into the renderable's own sub-mesh lists, and the cull sphere below
      // keeps the renderable's address. It must therefore outlive the slot, and its lists must not
      // be reallocated while the slot is used.
      bounds.pSubMesh = &lod.m_vecSubMeshes[uSub];
      draw.pSubMesh = &lod.m_vecSubMeshes[uSub];
      for (int r = 0; r < 3; ++r)
        draw.arrRows[r] = arrRows[r];
      std::copy(std::begin(arrInverse), std::end(arrInverse), draw.arrInverse);
      draw.uWritten = 0;
      box.merge(bounds.box);
    }
  }
  slots.vecAabb[uSlot] = box;
  // The old sphere has to be reported before it is overwritten, so that both the place the
  // instance left and the one it reached count as changed. A new instance has no former place.
  if (!bIsNew) reportChangedBounds(slots.vecSphere[uSlot]);
  const Vec4 sphere = sphereOf(box);
  slots.vecSphere[uSlot] = Vec4(Vec3(sphere), -sphere.w);
  reportChangedBounds(slots.vecSphere[uSlot]);
  // This copy keeps the radius positive, while vecSphere holds it negated.
  slots.vecCullSphere[uSlot] = StaticCullSphere{sphere, &renderable};

  StaticInstanceRecord& record = slots.vecRecord[uSlot];
  // Nine rotation and scale entries and the z translation, in the record's own order and not row
  // by row. The x and y translations stay full floats below, because halves get coarse far out: at
  // 1000 they step by 0.5, so 1000.3 would become 1000.5.
  const float arrEntries[10] = {arrRows[0].x, arrRows[0].y, arrRows[1].x, arrRows[1].y, arrRows[1].z,
                                arrRows[0].z, arrRows[2].x, arrRows[2].y, arrRows[2].z, arrRows[2].w};
  for (int i = 0; i < 10; ++i)
    record.arrMatrix[i] = half(arrEntries[i]);
  record.fTranslationX = arrRows[0].w;
  record.fTranslationY = arrRows[1].w;
  std::copy(std::begin(arrInverse), std::end(arrInverse), record.arrInverse);
  record.arrCentre[0] = sphere.x;
  record.arrCentre[1] = sphere.y;
  record.arrCentre[2] = sphere.z;
  slots.vecPassMask[uSlot] = renderable.m_uPassMask;
  // Moved slots are listed so that they can be packed again one by one. A slot moved repeatedly is
  // listed repeatedly, so once the list is longer than the table it is dropped and the whole table
  // is packed instead.
  if (!bIsNew && !slots.bPackWhole) {
    slots.vecSetAgain.push_back(uSlot);
    if (slots.vecSetAgain.size() > slots.vecAabb.size()) {
      slots.vecSetAgain.clear();
      slots.bPackWhole = true;
    }
  }
  slots.bChanged = true;
}

void StaticCullingGroup::freeInstance(uint32_t uSlot) {
  InstanceSlots& slots = m_instance;
  if (uSlot >= slots.vecAabb.size()) {
    RW_ASSERT_TEXT("uIndex < m_instance.vecAabb.size()");
    return;
  }
  // A second free would put the slot on the free list twice, and two later instances would then
  // share it.
  if (!isUsed(slots.vecUsed, uSlot)) {
    RW_LOG_ERROR("Double freed static instance! ");
    return;
  }
  reportChangedBounds(slots.vecSphere[uSlot]);
  slots.vecUsed[uSlot / 32] &= ~(1u << (uSlot % 32));
  slots.vecFree.push_back(uSlot);
  slots.draws.release(uSlot);
  --slots.uCount;
  slots.bPackWhole = true;
  slots.bChanged = true;
}

uint32_t StaticCullingGroup::allocateClutter(const MeshResource* pMesh, uint32_t uKind, const Vec3& position,
                                             const Vec3& normal, uint32_t uColor, float fHeight) {
  ClutterSlots& slots = m_clutter;
  const uint32_t uSlot = takeSlot(slots, [&slots](size_t n) {
    slots.vecKind.resize(n, 0);
    slots.vecInstance.resize(n);
  });
  // The boxes of the sub-meshes are merged into one. Without a mesh or finite boxes the slot keeps
  // the merged box as it is, without scaling or moving it.
  Aabb meshBox;
  if (pMesh)
    for (const Aabb& subMeshBox : pMesh->m_vecSubMeshBounds)
      meshBox.merge(subMeshBox);
  if (meshBox.m_uState == Aabb::Finite) {
    // Meshes are drawn at a quarter of their size, with fHeight as a further factor in z: at
    // height 2 a mesh top of 1 lies 0.5 above the position.
    const float h = fHeight * 0.25f;
    slots.vecAabb[uSlot] =
        Aabb::fromMinMax(Vec3(meshBox.m_min.x * 0.25f + position.x, meshBox.m_min.y * 0.25f + position.y,
                              meshBox.m_min.z * h + position.z),
                         Vec3(meshBox.m_max.x * 0.25f + position.x, meshBox.m_max.y * 0.25f + position.y,
                              meshBox.m_max.z * h + position.z));
  } else {
    slots.vecAabb[uSlot] = meshBox;
  }
  ClutterInstance& instance = slots.vecInstance[uSlot];
  instance.fX = position.x;
  instance.fY = position.y;
  instance.arrNormal[0] = half(normal.x);
  instance.arrNormal[1] = half(normal.y);
  instance.arrNormal[2] = half(normal.z);
  // This is the z of the position. The fHeight argument goes into the box only.
  instance.uHeight = half(position.z);
  // The kind replaces the low byte of the colour: 0x112233FF with kind 5 becomes 0x11223305. A
  // kind above 255 is cut here but kept whole in vecKind.
  instance.uKindColor = (uColor & 0xFFFFFF00u) | (uKind & 0xFFu);
  slots.vecKind[uSlot] = uKind;
  ++slots.uCount;
  slots.bChanged = true;
  return uSlot;
}

void StaticCullingGroup::freeClutter(StaticCullingGroupMap& map, std::vector<ClutterItem>& vecItems) {
  for (const ClutterItem& item : vecItems) {
    // Items that have no slot, or whose group is no longer in the map, are passed over. The list
    // is emptied at the end, so calling this again with it frees nothing twice.
    if (item.iSlot == -1) continue;
    StaticCullingGroup* pGroup = map.find(item.uGroupId);
    if (!pGroup) continue;
    ClutterSlots& slots = pGroup->m_clutter;
    const uint32_t uSlot = uint32_t(item.iSlot);
    if (uSlot >= slots.vecAabb.size()) {
      RW_ASSERT_TEXT("uIndex < m_clutter.vecAabb.size()");
      continue;
    }
    if (!isUsed(slots.vecUsed, uSlot)) {
      RW_LOG_ERROR("Double freed clutter! ");
      continue;
    }
    slots.vecUsed[uSlot / 32] &= ~(1u << (uSlot % 32));
    slots.vecFree.push_back(uSlot);
    --slots.uCount;
    slots.bChanged = true;
  }
  vecItems.clear();
}

StaticCullingGroup* StaticCullingGroupMap::find(uint32_t uId) const {
  auto it = m_mapIdToIndex.find(uId);
  return it == m_mapIdToIndex.end() ? nullptr : m_vecGroups[it->second].get();
}

StaticCullingGroup* StaticCullingGroupMap::getOrCreate(uint32_t uId) {
  if (StaticCullingGroup* pGroup = find(uId)) return pGroup;
  // The caller has to handle null when the limit is reached.
  if (m_uCount >= kMaxGroups) {
    RW_LOG_ERROR("No static culling group is left for group ", uId, " (", kMaxGroups, " in use)");
    return nullptr;
  }
  // Groups from m_uCount on are spares left by compact, and a new one is made only when none is
  // left. They are held by pointer, so growing the list does not move groups already handed out.
  if (m_uCount == m_vecGroups.size()) m_vecGroups.push_back(std::make_unique<StaticCullingGroup>());
  StaticCullingGroup& group = *m_vecGroups[m_uCount];
  group.clear();
  group.m_uId = uId;
  group.m_pOwner = this;
  m_mapIdToIndex[uId] = m_uCount;
  ++m_uCount;
  return &group;
}

void StaticCullingGroupMap::compact() {
  // Walking backwards means the group swapped into the gap has already been looked at. With A
  // empty, B filled and C empty, C is dropped first, B stays, and then A changes places with B,
  // leaving B at index 0 and a count of 1.
  for (uint32_t i = m_uCount; i-- > 0;) {
    if (!m_vecGroups[i]->isEmpty()) continue;
    m_vecGroups[i]->clear();
    std::swap(m_vecGroups[i], m_vecGroups[m_uCount - 1]);
    --m_uCount;
  }
  // The swaps changed indices, so the whole lookup is rebuilt. Pointers to groups that were
  // emptied must not be kept, since those objects may be given to other cells.
  m_mapIdToIndex.clear();
  for (uint32_t i = 0; i < m_uCount; ++i)
    m_mapIdToIndex[m_vecGroups[i]->getId()] = i;
}
