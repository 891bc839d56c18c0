#pragma once
// What stands still in one 32 m x 32 m terrain cell and is culled together: placed asset instances
// and ground clutter, each kept in slots that are reused last freed first, and the map of the
// render scene that hands groups out by id (at most 8192). Render thread only; nothing here locks,
// and nothing may change a group while the culling reads it.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "renderer/NodeBuffer.h"
#include "renderer/Renderable.h"
#include "renderer/StaticDrawStore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class MeshResource;
class Transform;

// The compact record of a placed instance the culling reads (80 bytes).
struct StaticInstanceRecord {
  // The instance's tint in bits 31-8, low byte 0; written when the instance is shown.
  uint32_t uTint = 0;
  // Half floats: row 0 x, row 0 y, row 1 x, row 1 y, row 1 z, row 0 z, row 2 x, y, z, row 2 translation.
  uint16_t arrMatrix[10] = {};
  float fTranslationX = 0.0f;
  float fTranslationY = 0.0f;
  // The upper 3 x 3 of the inverse world matrix, column by column.
  float arrInverse[9] = {};
  float arrCentre[3] = {};
};
static_assert(sizeof(StaticInstanceRecord) == 80);

// The key a queue's static draws are sorted by: the sub-mesh's 32-bit sort field (its material's
// id) shifted into the high half, its 16-bit one (the low bits of its own id) in the low half, so
// that the draws of one material follow each other and, within it, those of one sub-mesh. Only the
// material id's low 16 bits stay in the key.
inline uint32_t staticSortKey(uint32_t uMaterialSort, uint16_t uSubMeshSort) {
  return (uMaterialSort << 16) | uSubMeshSort;
}
inline uint32_t staticSortKey(const Renderable::SubMesh& subMesh) {
  return staticSortKey(subMesh.m_uMaterialId, uint16_t(subMesh.getId() & 0xFFFFu));
}

struct StaticCullSphere {
  Vec4 sphere{0.0f}; // centre and radius
  const Renderable* pLodSelection = nullptr;
};

// The per-instance vertex record of ground clutter (20 bytes).
struct ClutterInstance {
  float fX = 0.0f;
  float fY = 0.0f;
  uint16_t arrNormal[3] = {};
  uint16_t uHeight = 0;
  // Low byte: the clutter kind; bits 31-8 those of the ground colour.
  uint32_t uKindColor = 0;
};
static_assert(sizeof(ClutterInstance) == 20);

// A live clutter slot's kind and record, sorted by kind when the group's clutter is rebuilt.
struct ClutterSortEntry {
  uint32_t uType = 0;
  const ClutterInstance* pData = nullptr;
};
// Consecutive records of one clutter kind, or of one far picture, in a group's rebuilt lists.
struct ClutterTypeRun {
  uint32_t uType = 0; // the kind, or the far picture's index
  // Where the run's group stands in the list a culling job gathers it from (0 in the group's own
  // lists), so that the job's runs of one kind keep the order of their groups.
  uint32_t uOrder = 0;
  const ClutterInstance* pStart = nullptr;
  uint32_t uCount = 0;
};
static_assert(sizeof(ClutterSortEntry) == 16 && sizeof(ClutterTypeRun) == 24);

class StaticCullingGroupMap;

class StaticCullingGroup {
public:
  struct InstanceSlots {
    uint32_t uCount = 0; // live slots
    uint32_t uSecondCount = 0;
    std::vector<uint32_t> vecFree;
    std::vector<uint32_t> vecUsed; // bit i of word i / 32
    std::vector<Aabb> vecAabb;
    std::vector<Vec4> vecSphere; // centre and negated radius
    std::vector<StaticCullSphere> vecCullSphere;
    std::vector<uint64_t> vecPassMask;
    std::vector<StaticInstanceRecord> vecRecord;
    // Every slot's draw records and sub-mesh bounds, level by level, in one store: what the
    // owners write in place is what the culling reads.
    StaticDrawStore draws;
    Aabb bounds;
    // The live slots in slot order (vecPackedOrder), and their sub-mesh bounds copied in that
    // order into one array, level by level, so that the culling reads them in order without the
    // store's free room or the spans placed out of order since its last compaction. The slot at place p has
    // the levels vecPackedLevels[p] up to vecPackedLevels[p + 1]; level k's sub-meshes start at
    // vecPackedBounds[vecPackedLevel[k]] and end where the next level's start. Rebuilt with the bounds by the
    // scene's update, and in step with the slots only until their next change.
    std::vector<uint32_t> vecPackedOrder;
    std::vector<uint32_t> vecPackedLevels;
    std::vector<uint32_t> vecPackedLevel;
    std::vector<StaticSubMeshBounds> vecPackedBounds;
    // Per kChunkSlots places of the packed order from its start: a sphere holding the spheres of
    // the chunk's slots (centre, negated radius), rebuilt with it, so that a culling job passes
    // over a chunk none of whose instances it can see, and takes one wholly in sight without
    // their own tests.
    static constexpr uint32_t kChunkSlots = 64;
    std::vector<Vec4> vecChunkSphere;
    // The queues of every live slot, gathered with the bounds by the scene's update.
    uint64_t uMask = 0;
    bool bChanged = false;
    // What changed since the scene's last update: the live slots set again where they were
    // (moved, or given their renderable afresh; a slot may be listed more than once), and whether
    // the whole group must be packed again (a slot taken or freed, or more slots set again than
    // the group has). With only slots set again, the update copies just their bounds into the
    // packed lists and makes their chunks' spheres again, so that dragging one instance of a large
    // group does not copy the whole group every frame.
    std::vector<uint32_t> vecSetAgain;
    bool bPackWhole = false;
  };
  struct ClutterSlots {
    uint32_t uCount = 0; // live slots
    std::vector<uint32_t> vecFree;
    std::vector<uint32_t> vecUsed;
    std::vector<Aabb> vecAabb;
    std::vector<uint32_t> vecKind;
    std::vector<ClutterInstance> vecInstance;
    uint32_t arrCounters[4] = {};
    // Rebuilt from the live slots by the scene's update whenever bChanged is set, with the bounds:
    // Flag_Clutter when any slot is live, Flag_FarClutter when some kind of them has a far picture;
    // the live records sorted by kind (nearData, one typeRun per kind) and, of the kinds with a
    // picture, once more with the picture's index in their kind byte (farData, one farRun per kind,
    // by picture index). The runs point into the data until the next rebuild.
    enum Flag : uint32_t { Flag_Clutter = 2, Flag_FarClutter = 4 };
    uint32_t uFlags = 0;
    rend::NodeBuffer<ClutterSortEntry> sortEntries;
    rend::NodeBuffer<ClutterTypeRun> typeRuns;
    rend::NodeBuffer<ClutterInstance> nearData;
    rend::NodeBuffer<ClutterTypeRun> farRuns;
    rend::NodeBuffer<ClutterInstance> farData;
    Aabb bounds;
    bool bChanged = false;
  };
  // A clutter item of a tile: its group and slot (-1 while in none).
  struct ClutterItem {
    uint32_t uGroupId = 0;
    int32_t iSlot = -1;
  };

  // The id of the group of a world position: the 32 m cell, y in the high 16 bits, x in the low.
  static uint32_t groupIdAt(float fX, float fY);

  // Empties both slot tables (keeping their storage) and their bounds; the id and owner stay.
  void clear();
  bool isEmpty() const { return m_instance.uCount == 0 && m_clutter.uCount == 0; }

  uint32_t allocateInstance(const Renderable& renderable, Transform& transform);
  // Fills every record of a live slot from the renderable and where it stands now (bIsNew false:
  // moved, so the bounds it had are reported changed too).
  void setInstance(uint32_t uSlot, const Renderable& renderable, Transform& transform, bool bIsNew);
  void freeInstance(uint32_t uSlot);
  bool isInstanceUsed(uint32_t uSlot) const { return isUsed(m_instance.vecUsed, uSlot); }

  // A clutter slot at a ground point: the mesh's box scaled by 0.25 across and by a quarter of the
  // kind's height upwards.
  uint32_t allocateClutter(const MeshResource* pMesh, uint32_t uKind, const Vec3& position,
                           const Vec3& normal, uint32_t uColor, float fHeight);
  // Frees the slots of the items in whatever groups of the map they are, and empties the list.
  static void freeClutter(StaticCullingGroupMap& map, std::vector<ClutterItem>& vecItems);
  bool isClutterUsed(uint32_t uSlot) const { return isUsed(m_clutter.vecUsed, uSlot); }

  uint32_t getId() const { return m_uId; }
  StaticCullingGroupMap* getOwner() const { return m_pOwner; }

  InstanceSlots m_instance;
  ClutterSlots m_clutter;

private:
  friend class StaticCullingGroupMap;
  static bool isUsed(const std::vector<uint32_t>& vecUsed, uint32_t uSlot) {
    return uSlot / 32 < vecUsed.size() && (vecUsed[uSlot / 32] >> (uSlot % 32) & 1u) != 0;
  }
  void reportChangedBounds(const Vec4& sphere);

  uint32_t m_uId = 0;
  StaticCullingGroupMap* m_pOwner = nullptr;
};

// The render scene's groups in one array of slots: a slot freed by compaction keeps its storage for
// the next group handed out.
class StaticCullingGroupMap {
public:
  static constexpr uint32_t kMaxGroups = 8192;

  // The group with the id, made from the next free slot when there is none; null (logged) when all
  // 8192 are in use.
  StaticCullingGroup* getOrCreate(uint32_t uId);
  StaticCullingGroup* find(uint32_t uId) const;
  // Groups holding neither instances nor clutter are cleared and moved behind the ones in use.
  void compact();
  uint32_t getGroupCount() const { return m_uCount; }
  StaticCullingGroup* getGroup(uint32_t uIndex) const {
    return uIndex < m_uCount ? m_vecGroups[uIndex].get() : nullptr;
  }

  // The spheres (centre, negated radius) of instance bounds that changed since the scene last took
  // them.
  std::vector<Vec4>& getChangedBounds() { return m_vecChangedBounds; }

private:
  std::vector<std::unique_ptr<StaticCullingGroup>> m_vecGroups;
  uint32_t m_uCount = 0;
  std::map<uint32_t, uint32_t> m_mapIdToIndex;
  std::vector<Vec4> m_vecChangedBounds;
};
