#pragma once
// One scene of the renderer (the world, the first-person view, previews, the GUI): the renderables
// shown in it, the shape render systems registered with it and the static culling groups of its
// terrain cells. Each frame the scene is `collect`ed once (the render systems gather their frame
// data, every renderable refreshes its flags and instance bounds, the groups publish their bounds),
// then its culling jobs run in parallel (`cullJobs`), each filling its own render queue set, and the
// light pass may ask it cone questions (`gatherPickables`, `pick`).
//
// The scene references its renderables and systems; their owners remove them before destroying
// them. It takes no locks: nothing is added or removed while collect or the culling run.
// Render thread; the culling and the per-renderable updates fan out to worker threads.
#include "renderer/CullingJob.h"
#include "renderer/PartRendering.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/StaticGroupCulling.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TerrainSurfaceRenderSystem;

namespace rend {

// The voxel terrain's side of a scene, implemented by the world layer and stored in the scene's
// voxel terrain slot (`RenderScene::getVoxelTerrainSlot`), which never owns it: its owner empties
// the slot before the object dies. `update` runs once a frame in the scene's collect, on the render
// thread, before the render systems; `cull` runs in every culling job of the scene at once, each
// with its own set (an implementation keeps what it writes per set).
class VoxelTerrainRenderObject {
public:
  virtual ~VoxelTerrainRenderObject() = default;
  // The bounded share of pending chunk work that a frame does.
  virtual void update() = 0;
  // The chunk draws the job sees into the voxel terrain lists of the set's buckets of the mask.
  virtual void cull(const CullingJob& job, RenderQueueSet& set, uint64_t uQueueMask) = 0;
};

class RenderScene {
public:
  RenderScene();
  ~RenderScene();
  RenderScene(const RenderScene&) = delete;
  RenderScene& operator=(const RenderScene&) = delete;

  // Renderables (reported, but added, when not valid). Listed once: a second add changes nothing.
  void addRenderable(Renderable* pRenderable);
  void removeRenderable(Renderable* pRenderable);
  bool contains(const Renderable* pRenderable) const;
  const std::vector<Renderable*>& getRenderables() const { return m_vecRenderables; }

  // Shape render systems, listed once by their registered flag. False (nothing changes) for a null,
  // an already registered or (on removal) an unregistered system.
  bool addRenderSystem(ShapeRenderSystem* pSystem);
  bool removeRenderSystem(ShapeRenderSystem* pSystem);
  const std::vector<ShapeRenderSystem*>& getRenderSystems() const { return m_vecRenderSystems; }

  // The static culling groups of the scene's terrain cells, handed out by id.
  StaticCullingGroupMap& getStaticCullingGroups() { return m_staticGroups; }
  StaticCullingGroup* getOrCreateStaticCullingGroup(uint32_t uId) { return m_staticGroups.getOrCreate(uId); }
  StaticCullingGroup* findStaticCullingGroup(uint32_t uId) { return m_staticGroups.find(uId); }

  // Once a frame: the render systems gather their frame data (and the block meshes they ask for are
  // built), every renderable refreshes its flags and instance bounds, the groups publish theirs.
  void collect();
  // Culls count jobs in parallel; job i fills sets[i]. A single job runs on the calling thread, and
  // so do all of them while the scene's culling takes less time than waking the workers costs
  // (judged by the previous frame's: `isCullingSerial`); the sets come out the same either way.
  void cullJobs(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t uCount);
  // Whether the next `cullJobs` runs on the calling thread alone.
  bool isCullingSerial() const { return m_bSerialCulling; }
  // Culls one job into its set (its tasks in parallel, or on the calling thread as above).
  void cullJob(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t i);

  // The renderables a cone may hit: visible, valid, pickable character renderables of the mask.
  void gatherPickables(uint64_t uMask);
  const std::vector<Renderable*>& getPickables() const { return m_vecPickables; }

  // The level of detail of an instance: mode 1 the last, mode 2 the first, mode 0 by the screen
  // size its sphere covers in the frustum (-1 when it is too small to draw).
  static int32_t chooseRenderableLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre,
                                     float fRadius, const Frustum& lodFrustum);
  // The same from the values it reads of the renderable: its level count, smallest visible size
  // and minimum view sizes.
  static int32_t chooseLod(uint32_t uMode, uint32_t uLodCount, float fSmallestVisibleSize,
                           const float* pThresholds, uint32_t uThresholdCount, const Vec3& centre,
                           float fRadius, const Frustum& lodFrustum);
  static int32_t selectLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre, float fRadius,
                           const Frustum& lodFrustum) {
    return chooseRenderableLod(uMode, renderable, centre, fRadius, lodFrustum);
  }
  // Appends one draw item and one sort entry per queue of the mask.
  static void addDrawItem(uint32_t uKind, RenderQueueSet& set, const Renderable& renderable,
                          const RenderableSubMesh& subMesh, uint32_t uInstance, uint64_t uMask,
                          uint64_t uKey);

  // Spheres (centre, negated radius) of static geometry that moved or went this frame; the light
  // manager reads them, the frame empties the list.
  std::vector<Vec4>& getChangedRegions() { return m_vecChangedRegions; }
  // The last collect's counts, for tests and statistics.
  uint32_t getValidRenderableCount() const { return m_uValidRenderables; }

  // What the static group culling finds for job 0 (the main view) of the last culling, as runs of
  // level-0 records per queue: culled at the first ask after that culling, as the frame draws from
  // its jobs' own sets and only an inspector reads this.
  const StaticGroupCulling::Result& getStaticGroupResult();
  // The frame's bone matrices of the systems' animated parts (filled by collect).
  const BoneBuffer& getBoneBuffer() const { return m_boneBuffer; }
  // How many block cells the systems' last update listed for meshing.
  size_t getLastCellRebuildCount() const { return m_uLastCellRebuilds; }
  // The ground surface whose tiles every job collects (none: no ground).
  void setTerrainSurface(const TerrainSurfaceRenderSystem* pSurface) { m_pTerrainSurface = pSurface; }
  // The slot of the voxel terrain's render object, made empty on first use; the voxel terrain
  // stores its object in it. Every job whose mask meets the voxel queues (1, 5 and 12) culls it.
  VoxelTerrainRenderObject*& getVoxelTerrainSlot();
  static constexpr uint64_t kVoxelTerrainQueues = 0x1022;
  // The edited ground of a tile editor (made on first use): its owner fills the buffers, textures
  // and pipelines and empties the record before they go; every job of the scene draws it while the
  // record holds an index buffer.
  EditorTerrainSurface& getEditorSurfaceRecord();
  void clearEditorSurfaceRecord();
  const EditorTerrainSurface* findEditorSurfaceRecord() const { return m_pEditorSurface.get(); }

private:
  void updateRenderable(Renderable& renderable);
  void listCullRecords();
  void cullRenderables(const CullingJob& job, RenderQueueSet& set) const;
  void cullInstance(const CullingJob& job, RenderQueueSet& set, Renderable& renderable, uint32_t uInstance,
                    uint64_t uMask, int32_t iLod) const;
  void cullRenderSystems(const CullingJob& job, RenderQueueSet& set);
  void cullStaticGroups(const CullingJob& job, RenderQueueSet& set) const;
  void cullVoxelTerrain(const CullingJob& job, RenderQueueSet& set) const;

  std::vector<Renderable*> m_vecRenderables;
  // What the culling jobs walk, listed by collect: per instance of a renderable whose instances are
  // culled, its record (its sphere: centre and negated radius; masks, renderable, instance and what
  // choosing its level of detail needs), read in order, so that a job reads no renderable for
  // the spheres it keeps; and per
  // instance, level and sub-mesh one entry (the sub-mesh's bounds of the instance, its masks and
  // key), the entries of one instance side by side. A renderable with more levels or sub-meshes
  // than a record holds is culled from the renderable itself (kFromRenderable). Valid while the
  // list of renderables is as collect saw it (its revision).
  static constexpr uint32_t kRecordLods = 4;
  static constexpr uint16_t kFromRenderable = 0xFFFF;
  struct InstanceCullRecord {
    Vec4 sphere;
    uint64_t uPassMask;
    Renderable* pRenderable;
    uint32_t uInstance;
    uint32_t uFlags;
    uint32_t uFirstEntry;
    float fSmallestVisibleSize;
    std::array<uint16_t, kRecordLods + 1> arrLodEntries; // level i: entries [i], [i + 1] after the first
    uint8_t uLodCount;
    uint8_t uThresholdCount; // of the renderable's minimum view sizes, at most kRecordLods
    std::array<float, kRecordLods - 1> arrThresholds; // the first three of them
  };
  struct SubMeshCullEntry {
    Vec3 boxMin;
    float fNegRadius;
    Vec3 boxMax;
    Vec3 centre;
    uint64_t uKeyHigh;  // the sort key's material and sub-mesh id bits (the distance bits clear)
    uint64_t uPassMask; // 0: the sub-mesh has no bounds of the instance
    const RenderableSubMesh* pSubMesh;
  };
  void listCulledRenderable(Renderable& renderable, uint32_t uFirstRecord, uint32_t uFirstEntry);
  // Culls jobs uFirst .. uFirst + uCount - 1, in parallel or on this thread as the last culling's
  // time says, and times this one for the next.
  void cullTimed(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t uFirst, uint32_t uCount);
  void cullOne(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t i);
  std::vector<InstanceCullRecord> m_vecCullRecords;
  std::vector<SubMeshCullEntry> m_vecCullEntries;
  std::vector<std::array<uint32_t, 3>> m_vecCulledRenderables; // index, first record, first entry
  std::vector<Renderable*> m_vecWholeRenderables;
  uint32_t m_uListRevision = 0;
  uint32_t m_uCollectedRevision = ~0u;
  std::vector<ShapeRenderSystem*> m_vecRenderSystems;
  std::vector<Renderable*> m_vecPickables;
  StaticCullingGroupMap m_staticGroups;
  StaticGroupCulling m_staticCulling;
  StaticGroupCulling::Result m_staticResult;
  // The main view's frustum and queues of the last culling, while its result is not made yet.
  Frustum m_staticResultFrustum;
  uint64_t m_uStaticResultMask = 0;
  bool m_bStaticResultPending = false;
  std::vector<Vec4> m_vecChangedRegions;
  BoneBuffer m_boneBuffer;
  std::vector<CellRebuildRecord> m_vecCellRebuild;
  size_t m_uLastCellRebuilds = 0;
  const TerrainSurfaceRenderSystem* m_pTerrainSurface = nullptr;
  std::unique_ptr<VoxelTerrainRenderObject*> m_pVoxelTerrainSlot;
  std::unique_ptr<EditorTerrainSurface> m_pEditorSurface;
  uint32_t m_uValidRenderables = 0;
  bool m_bSerialCulling = false;
};

} // namespace rend
