// Zoned worlds' shape groups and their drawing: ids that carry slot, generation and zone and are
// refused once stale, shapes kept per zone with removal that keeps the index map true, openings
// rebuilt from the blocks on a zone's faces, and the views that walk through them.
#include "world/PortalShapeGroup.h"
#include "world/PortalShapeRenderSystem.h"
#include "world/World.h"

#include "Resources/Material.h"
#include "core/ShapeGridData.h"
#include "renderer/BlockRendering.h"
#include "renderer/CullingJob.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/FrameSettings.h"
#include "renderer/LightManager.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"
#include "support/QueueSetMarks.h"
#include "support/TestShapeRendering.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace portal_shape_group_test {

namespace {

Zone box(Vec3i min, Vec3i max) {
  Zone zone;
  zone.min = min;
  zone.max = max;
  return zone;
}

// Zone 1 a 4 m cube at the origin, zone 2 the 4 x 12 x 4 m box beside it along +x, zone 3 far out
// at -4096 m.
ZoneTree makeTree() {
  ZoneTree tree;
  tree.vecZones = {Zone{}, box({0, 0, 0}, {16, 16, 16}), box({16, 0, 0}, {32, 48, 16}),
                   box({-16400, -16, -16}, {-16000, 16, 16})};
  return tree;
}

rend::PartDesc shapeAt(const Vec3& position, bool bSlant = false) {
  rend::PartDesc description;
  description.uuid = Uuid::fromString("0b5d3c3e-2f7a-4c61-9d1e-5a6b7c8d9e0f");
  description.position = position;
  description.uKindFlags = bSlant ? rend::PartDesc::kFlagSlant : 0;
  return description;
}

class PortalShapeGroupTest : public ::testing::Test {
protected:
  PortalShapeGroupTest() {
    m_group.m_fnRenderable = [](const rend::PartDesc&, bool) { return std::make_shared<Renderable>(); };
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  ZoneTree m_tree = makeTree();
  PortalShapeGroup m_group;
};

TEST_F(PortalShapeGroupTest, ShapesAreRefusedWithTheirReason) {
  const uint32_t uBody = m_group.addBody(0);
  EXPECT_EQ(uBody >> 30, 1u); // the group kind in the top bits
  EXPECT_EQ(m_group.addShape(shapeAt(Vec3(1.0f)), uBody), PortalShapeGroup::kInvalidShape);
  EXPECT_TRUE(m_log.contains("No zone tree attached for this portal shape group"));
  m_group.setZones(&m_tree);
  struct Case {
    Vec3 position;
    const char* szMessage; // null: accepted
  };
  const Case arrCases[] = {
      {Vec3(1.0f, 1.0f, 1.0f), nullptr},
      {Vec3(-4096.0f, 0.5f, 0.5f), nullptr}, // the lowest position still held in 16 bits
      {Vec3(4096.0f, 0.5f, 0.5f), "Shape positioned outside acceptable range {"},
      {Vec3(100.0f, 1.0f, 1.0f), "Shape positioned outside of zone tree {"},
  };
  for (const Case& c : arrCases) {
    m_log.clear();
    const uint64_t uId = m_group.addShape(shapeAt(c.position), uBody);
    if (!c.szMessage) {
      EXPECT_NE(uId, PortalShapeGroup::kInvalidShape) << c.position.x;
      EXPECT_EQ(uId & 0xFFFFFFFFu, uBody);
    } else {
      EXPECT_EQ(uId, PortalShapeGroup::kInvalidShape) << c.position.x;
      EXPECT_TRUE(m_log.contains(c.szMessage)) << c.szMessage;
    }
  }
  // A stale body id (its slot freed and used again) is refused by every operation.
  const uint64_t uShape = m_group.addShape(shapeAt(Vec3(2.0f)), uBody);
  m_group.removeBody(uBody);
  const uint32_t uAgain = m_group.addBody(0);
  EXPECT_EQ(PortalShapeGroup::bodyIndex(uAgain), PortalShapeGroup::bodyIndex(uBody));
  EXPECT_NE(uAgain, uBody);
  m_log.clear();
  EXPECT_EQ(m_group.addShape(shapeAt(Vec3(1.0f)), uBody), PortalShapeGroup::kInvalidShape);
  EXPECT_TRUE(m_log.contains("Attempt to add shape to non valid body {"));
  EXPECT_FALSE(m_group.setAnimTime(uShape, "idle", 1.0f, false));
  EXPECT_TRUE(m_group.getUuid(uShape).isNil());
  EXPECT_TRUE(m_log.contains("Attempt to access non valid body in setAnimTime"));
  EXPECT_TRUE(m_log.contains("Attempt to access non valid body in getUuid"));
  EXPECT_EQ(m_group.m_uPartShapeCount, 0u);
}

TEST_F(PortalShapeGroupTest, RemovalKeepsTheIndexMapTrue) {
  m_group.setZones(&m_tree);
  const uint32_t uBody = m_group.addBody(0);
  std::vector<uint64_t> vecIds;
  for (int i = 0; i < 4; ++i)
    vecIds.push_back(m_group.addShape(shapeAt(Vec3(0.5f + float(i) * 0.5f), i == 3), uBody));
  EXPECT_EQ(m_group.m_uPartShapeCount, 3u);
  EXPECT_EQ(m_group.m_uSlantShapeCount, 1u);
  EXPECT_TRUE(PortalShapeGroup::isSlant(vecIds[3]));
  EXPECT_EQ(PortalShapeGroup::zoneOf(vecIds[0]), 1u);
  m_group.removeShape(vecIds[0]); // the last part moves into its place
  m_group.setUvFrame(vecIds[2], 7);
  EXPECT_EQ(m_group.findInstance(vecIds[2])->uUvFrame, 7);
  EXPECT_EQ(m_group.findInstance(vecIds[2])->uShapeId, vecIds[2]);
  m_group.removeShape(vecIds[2]); // now the last: nothing moves
  EXPECT_EQ(m_group.findInstance(vecIds[1])->uShapeId, vecIds[1]);
  EXPECT_EQ(m_group.m_mapShapeIndices.size(), 2u);
  m_group.setGlowMultiplier(vecIds[1], 2.0f);
  m_group.setPoseWeight(vecIds[1], 1, 0.5f);
  EXPECT_EQ(m_group.findInstance(vecIds[1])->uGlow, 255);
  EXPECT_EQ(m_group.findInstance(vecIds[1])->arrPoseWeights[1], 32767);
  m_group.removeBody(uBody);
  EXPECT_TRUE(m_group.m_mapShapeIndices.empty());
  EXPECT_EQ(m_group.m_uPartShapeCount + m_group.m_uSlantShapeCount, 0u);
  EXPECT_TRUE(m_log.asserts().empty());
}

TEST_F(PortalShapeGroupTest, SerialsWrapAndGenerationsCycle) {
  m_group.setZones(&m_tree);
  const uint32_t uBody = m_group.addBody(0);
  m_group.m_uSerial = 0x1FFFFE;
  const uint64_t uLast = m_group.addShape(shapeAt(Vec3(1.0f)), uBody);
  const uint64_t uWrapped = m_group.addShape(shapeAt(Vec3(1.0f)), uBody);
  EXPECT_EQ((uLast >> 32) & 0x1FFFFF, 0x1FFFFEu);
  EXPECT_EQ((uWrapped >> 32) & 0x1FFFFF, 0u);
  m_group.removeBody(uBody);
  std::set<uint32_t> setGenerations;
  for (int i = 0; i < 130; ++i) {
    const uint32_t uId = m_group.addBody(0);
    setGenerations.insert(PortalShapeGroup::bodyGeneration(uId));
    m_group.removeBody(uId);
  }
  EXPECT_EQ(setGenerations.size(), 126u); // 0 to 125, then round again
  EXPECT_EQ(*setGenerations.rbegin(), 125u);

  PortalShapeGroup big;
  ZoneTree tree;
  tree.vecZones.resize(1024);
  big.setZones(&tree);
  EXPECT_TRUE(m_log.asserted("m_uZoneCount <= ( 0xFFC0'0000'0000'0000 >> 54 )"));
  EXPECT_EQ(big.m_pZoneTree, nullptr);
}

// A chunk whose every cell is empty but the given boundary wall, with an optional square hole.
std::unique_ptr<uint32_t[]> wallChunk(bool bWallAtMaxX, int32_t iHoleMin, int32_t iHoleMax) {
  auto pCells = std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells);
  for (uint32_t i = 0; i < ShapeGridData::kChunkCells; ++i)
    pCells[i] = 0;
  if (!bWallAtMaxX) return pCells;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t z = 0; z < 16; ++z) {
      const bool bHole = y >= iHoleMin && y <= iHoleMax && z >= iHoleMin && z <= iHoleMax;
      if (!bHole) pCells[ShapeGridData::cellIndex(15, y, z)] = 1u << 24 | 0x808080; // block type 1, grey
    }
  return pCells;
}

class PortalRenderTest : public PortalShapeGroupTest {
protected:
  void SetUp() override {
    // The walls' cells are block type 1: opaque at a tiling of 2 (shader id 1).
    if (g_rigworkShapeRendering->m_vecBlockTypes.size() < 2)
      g_rigworkShapeRendering->addBlockType(Uuid(), BlockRenderInfo{});
    m_group.setZones(&m_tree);
    m_uBody = m_group.addBody(0);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    pGrid->addChunk(Vec3i(0, 0, 0), wallChunk(true, 4, 7));  // zone 1, a wall at +x with a hole
    pGrid->addChunk(Vec3i(1, 0, 0), wallChunk(false, 0, 0)); // zone 2, open
    pGrid->addChunk(Vec3i(1, 1, 0), wallChunk(false, 0, 0)); // zone 2, off to the side
    m_group.setShapeGrid(m_uBody, pGrid);
    m_pGrid = pGrid;
    m_system.prepareFrame(m_skinning, m_vecJobs);
  }
  static Frustum viewFrom(const Vec3& eye, const Vec3& target, float fFovDegrees) {
    Frustum frustum;
    const Mat4 view = glm::lookAtRH(eye, target, Vec3(0, 0, 1));
    const Mat4 projection = glm::perspectiveRH_ZO(glm::radians(fFovDegrees), 1.0f, 0.05f, 100.0f);
    Frustum::build(frustum, view, projection, 100.0f, 0.05f, 512.0f);
    return frustum;
  }
  std::set<uint32_t> visibleChunks(const zoned::ViewResult& result) const {
    return std::set<uint32_t>(result.vecVisibleChunks.begin(), result.vecVisibleChunks.end());
  }

  TestShapeRendering m_shapes;
  PortalShapeRenderSystem m_system{m_group};
  uint32_t m_uBody = 0;
  std::shared_ptr<ShapeGridData> m_pGrid;
  std::vector<rend::CellRebuildRecord> m_vecJobs;
  zoned::SkinningBuffer m_skinning;
};

TEST_F(PortalRenderTest, ChunksAreSortedIntoZonesAndOpeningsFoundInTheirWalls) {
  EXPECT_EQ(m_group.m_vecBlockCollections[1].m_uCount, 1u);
  EXPECT_EQ(m_group.m_vecBlockCollections[2].m_uCount, 2u);
  EXPECT_EQ(m_group.m_uBlockChunkTotal, 3u);
  EXPECT_EQ(m_vecJobs.size(), 3u); // every dirty chunk gets its mesh built, once
  EXPECT_EQ(m_group.m_vecBlockCollections[1].m_vecZoneRecords[0].uFaceMask, 0x3F);
  EXPECT_EQ(m_group.m_vecBlockCollections[2].m_vecZoneRecords[0].uFaceMask, 0x3B); // not on +y

  // Zone 1: one opening, the hole in its +x wall, leading into zone 2 and narrowing the view.
  const ZonePortalSet& set1 = m_group.m_vecPortalSets[1];
  ASSERT_EQ(set1.uCount, 1u);
  const ZonePortalOpening& hole = set1.arrPortals[0];
  EXPECT_EQ(hole.vecTargets, std::vector<uint32_t>{2});
  EXPECT_TRUE(hole.bNarrows);
  EXPECT_EQ(hole.vecVertices[0], Vec3(4, 2, 1));
  EXPECT_EQ(hole.vecVertices[2], Vec3(4, 1, 2));
  EXPECT_EQ(hole.plane, Vec4(1, 0, 0, -4));
  // Zone 2: its -x face lacks a chunk on its third tile, so the opening back spans the face and
  // does not narrow.
  const ZonePortalSet& set2 = m_group.m_vecPortalSets[2];
  ASSERT_EQ(set2.uCount, 1u);
  EXPECT_EQ(set2.arrPortals[0].vecTargets, std::vector<uint32_t>{1});
  EXPECT_FALSE(set2.arrPortals[0].bNarrows);
  m_vecJobs.clear();
  m_system.prepareFrame(m_skinning, m_vecJobs);
  EXPECT_TRUE(m_vecJobs.empty()); // nothing changed since
}

TEST_F(PortalRenderTest, ViewsWalkThroughTheOpeningsTheySee) {
  const Vec3 eye(2.0f, 1.5f, 1.5f);
  struct Case {
    const char* szName;
    Vec3 eye, target;
    float fFov;
    std::set<uint32_t> chunks;
    size_t uZone2Frusta;
  };
  const uint32_t uOwn = 1u << 18, uAhead = 2u << 18, uAside = (2u << 18) | 1;
  const Case arrCases[] = {
      {"through the hole", eye, Vec3(10, 1.5f, 1.5f), 120.0f, {uOwn, uAhead}, 1},
      {"facing away", eye, Vec3(-10, 1.5f, 1.5f), 90.0f, {uOwn}, 0},
      {"from outside every zone", Vec3(-10, 1.5f, 1.5f), Vec3(10, 1.5f, 1.5f), 90.0f, {uOwn, uAhead}, 1},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    zoned::ViewResult result;
    m_system.collect(viewFrom(c.eye, c.target, c.fFov), ~0ull, result, 0);
    ASSERT_EQ(result.vecVisibleZones.size(), 8u);    // 4 zones: grown to the next power of two above
    EXPECT_EQ(result.vecVisibleZones[1].size(), 1u); // the start zone, once
    EXPECT_EQ(result.vecVisibleZones[2].size(), c.uZone2Frusta);
    // The chunk off to the side would be in the wide view, but the hole narrows what zone 2 shows.
    EXPECT_EQ(visibleChunks(result), c.chunks);
    EXPECT_EQ(visibleChunks(result).count(uAside), 0u);
  }
}

// A view's rooms reach the light manager: the job's queue set holds every zone's box, its openings
// and the view volumes the walk found, whose revision moves only when they change; a spot light
// in the camera's frustum but in a part of the next room the hole does not show is culled through
// them, and drawn when the culling data is left out.
TEST_F(PortalRenderTest, AViewsRoomsAreItsQueueSetsCullingDataThroughWhichSpotLightsAreCulled) {
  const Vec3 eye(2.0f, 1.5f, 1.5f);
  rend::CullingJob job;
  job.renderQueueMask = ~0ull;
  rend::RenderQueueSet set;
  auto collect = [&](const Vec3& target) {
    job.cullFrustum = viewFrom(eye, target, 120.0f);
    set.reset();
    m_system.collect(job, 0, set);
    return set.writtenCulling();
  };
  const rend::PortalCullingData* pCulling = collect(Vec3(10, 1.5f, 1.5f));
  ASSERT_NE(pCulling, nullptr);
  ASSERT_EQ(pCulling->uGroupCount, 4u);
  EXPECT_EQ(pCulling->vecGroups[2].arrMin[0], 16);
  EXPECT_EQ(pCulling->vecGroups[2].arrMax[1], 48);
  ASSERT_EQ(pCulling->vecPortals[1].uCount, 1u);
  const rend::PortalCullingData::Portal& hole = pCulling->vecPortals[1].arrPortals[0];
  EXPECT_EQ(hole.vecTargets, std::vector<uint32_t>{2});
  EXPECT_EQ(hole.arrCorners, m_group.m_vecPortalSets[1].arrPortals[0].vecVertices);
  EXPECT_EQ(hole.plane, Vec4(1, 0, 0, -4));
  EXPECT_TRUE(hole.bNarrowing);
  EXPECT_EQ(pCulling->vecViewVolumes[1].size(), 1u);
  EXPECT_EQ(pCulling->vecViewVolumes[2].size(), 1u);
  EXPECT_TRUE(pCulling->vecViewVolumes[3].empty());
  EXPECT_EQ(pCulling->findGroup(Vec3(6, 6, 2)), 2u);

  const uint32_t uRevision = pCulling->uRevision;
  EXPECT_EQ(collect(Vec3(10, 1.5f, 1.5f))->uRevision, uRevision); // the same view: nothing changed
  const rend::PortalCullingData* pAway = collect(Vec3(-10, 1.5f, 1.5f));
  ASSERT_NE(pAway, nullptr);
  EXPECT_NE(pAway->uRevision, uRevision);
  EXPECT_TRUE(pAway->vecViewVolumes[2].empty());

  // A narrow spot light pointing down in zone 2, 42 degrees off the camera's axis: inside the wide
  // frustum, outside what the hole lets through.
  collect(Vec3(10, 1.5f, 1.5f));
  rend::LightManager lights;
  rend::LightDesc desc;
  desc.position = Vec3(7.5f, 6.5f, 3.5f);
  desc.direction = Vec3(0, 0, -1);
  desc.fConeAngle = 0.3f;
  desc.fRange = 3.0f;
  desc.fIntensity = 1.0f;
  lights.addSpotLight(desc);
  const Mat4 view = glm::lookAtRH(eye, Vec3(10, 1.5f, 1.5f), Vec3(0, 0, 1));
  lights.prepareLights(job.cullFrustum, nullptr, view, eye, false);
  EXPECT_EQ(lights.m_uSpotCount, 1u);
  lights.prepareLights(job.cullFrustum, set.writtenCulling(), view, eye, false);
  EXPECT_EQ(lights.m_uSpotCount, 0u);
  // Moved in line with the hole, the rooms show it.
  desc.position = Vec3(7.5f, 1.5f, 3.5f);
  lights.updateSpotLight(0, desc);
  lights.prepareLights(job.cullFrustum, set.writtenCulling(), view, eye, false);
  EXPECT_EQ(lights.m_uSpotCount, 1u);
}

TEST_F(PortalRenderTest, TheFramesBlockJobsAreBuiltBeforeItsViewsWhichThenDrawTheChunks) {
  // Without a builder the chunks' slots stay empty and nothing of them is drawn.
  zoned::ViewResult before;
  m_system.collect(viewFrom(Vec3(2, 1.5f, 1.5f), Vec3(10, 1.5f, 1.5f), 120.0f), ~0ull, before, 0);
  EXPECT_FALSE(before.vecVisibleChunks.empty());
  EXPECT_TRUE(before.vecBlockDraws.empty());

  for (uint32_t uChunk = 0; uChunk < m_pGrid->m_uChunkCount; ++uChunk)
    m_pGrid->setDirty(uChunk);
  RenderStateManager states;
  m_system.setEnabled(true); // as while its world is the visible one
  states.registerShapeRenderSystem(&m_system);
  const Mat4 view = glm::lookAtRH(Vec3(2, 1.5f, 1.5f), Vec3(10, 1.5f, 1.5f), Vec3(0, 0, 1));
  const Mat4 projection = glm::perspectiveRH_ZO(glm::radians(120.0f), 1.0f, 0.05f, 100.0f);
  FrameSettings settings;
  settings.m_fNearPlane = 0.05f;
  settings.m_fFarPlane = 100.0f;
  states.render(0.016f, view, projection, settings);

  // The wall chunk of zone 1 has its block faces; the open chunks have none.
  const uint32_t s = g_rigworkShapeRendering->m_vecBlockTypes[1].uShaderId;
  const CellBlock& wall = m_group.m_vecBlockCollections[1].m_vecSubMeshes[0];
  EXPECT_GT(wall[s].m_uCount, 0u);
  EXPECT_EQ(wall[s].m_uCount % 6, 0u);
  EXPECT_GE(wall[s].m_uCapacity, wall[s].m_uCount);
  EXPECT_EQ(m_group.m_vecBlockCollections[2].m_vecSubMeshes[0][s].m_uCount, 0u);
  // The same frame's main view draws the wall in the block queues the system, the shader id and the
  // main view share (queue 1, a shadow queue, belongs to the shadow views).
  const rend::RenderQueueSet& set = states.getMainQueueSet();
  EXPECT_EQ(unmarkedFilledBuckets(set), 0u);
  std::set<uint32_t> queues;
  for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q)
    if (!set.bucket(q).shapes.vecBlockDrawCalls.empty()) queues.insert(q);
  EXPECT_EQ(queues, (std::set<uint32_t>{9}));
  for (const rend::BlockJobItem& item : set.shapeItems.vecBlocks)
    EXPECT_EQ(item.pVertices, &wall[s]);
  states.unregisterShapeRenderSystem(&m_system);
}

TEST_F(PortalRenderTest, ARemovedBodyTakesItsChunksAlong) {
  m_group.removeBody(m_uBody);
  std::vector<rend::CellRebuildRecord> vecJobs;
  m_system.prepareFrame(m_skinning, vecJobs);
  EXPECT_EQ(m_group.m_uBlockChunkTotal, 0u);
  zoned::ViewResult result;
  m_system.collect(viewFrom(Vec3(2, 1.5f, 1.5f), Vec3(10, 1.5f, 1.5f), 120.0f), ~0ull, result, 0);
  EXPECT_TRUE(result.vecVisibleChunks.empty());
}

// Parts and slants of a group with three zones, drawn with renderables of three levels of three
// sub-meshes whose materials go to queues 0, 8 and 9 + 20.
class PortalPartsTest : public PortalShapeGroupTest {
protected:
  void SetUp() override {
    m_arrMaterials[0].uRenderQueueMask = 1ull << 0;
    m_arrMaterials[1].uRenderQueueMask = 1ull << 8;
    m_arrMaterials[2].uRenderQueueMask = (1ull << 9) | (1ull << 20);
    m_group.m_fnRenderable = [this](const rend::PartDesc&, bool bSlant) {
      auto p = std::make_shared<Renderable>(Renderable::Parts, bSlant ? 1 : 3, 3);
      for (Renderable::Lod& lod : p->m_vecLods)
        for (size_t i = 0; i < 3; ++i) {
          lod.m_vecSubMeshes[i].m_pMaterial = &m_arrMaterials[i];
          lod.m_vecSubMeshes[i].m_sName = "mesh" + std::to_string(i);
        }
      return p;
    };
    m_group.setZones(&m_tree);
    m_uBody = m_group.addBody(0);
  }
  uint64_t add(const Vec3& position, bool bSlant = false) {
    const uint64_t uId = m_group.addShape(shapeAt(position, bSlant), m_uBody);
    EXPECT_NE(uId, PortalShapeGroup::kInvalidShape);
    return uId;
  }
  // The shape ids behind a list of visible items.
  std::set<uint64_t> idsOf(const std::vector<uint32_t>& vecItems, bool bSlant = false) {
    std::set<uint64_t> ids;
    for (uint32_t uItem : vecItems) {
      auto& collections = bSlant ? m_group.m_vecSlantCollections : m_group.m_vecPartCollections;
      EXPECT_TRUE(ids.insert(collections[uItem >> 18].at(uItem & 0x3FFFF).uShapeId).second)
          << "an item is listed once";
    }
    return ids;
  }
  static zoned::FrustumPlanes halfSpace(const Vec4& plane) {
    zoned::FrustumPlanes planes{}; // zero planes let everything through
    planes[0] = plane;
    return planes;
  }
  void prepare() {
    m_vecJobs.clear();
    m_system.prepareFrame(m_skinning, m_vecJobs);
  }

  std::array<Material, 3> m_arrMaterials;
  PortalShapeRenderSystem m_system{m_group};
  zoned::SkinningBuffer m_skinning;
  std::vector<rend::CellRebuildRecord> m_vecJobs;
  uint32_t m_uBody = 0;
};

TEST_F(PortalPartsTest, PartsAreClusteredByZoneAndCulledClusterFirst) {
  const uint64_t uNear1 = add(Vec3(5, 1, 1)), uFar = add(Vec3(5, 11, 1)), uNear2 = add(Vec3(6, 1, 1));
  const uint64_t uOther = add(Vec3(1, 1, 1)); // zone 1, clustered in the same frame
  prepare();
  const std::vector<PortalPartCluster>& clusters = m_group.m_vecPartClusters[2];
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(clusters[0].uFirst, 0u);
  EXPECT_EQ(clusters[0].uCount, 2u); // the two near parts, now side by side
  EXPECT_EQ(clusters[1].uFirst, 2u);
  EXPECT_EQ(clusters[0].centre, Vec3(5.5f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(clusters[0].fNegRadius, -0.5f * std::sqrt(6.0f));
  EXPECT_EQ(m_group.m_vecPartClusters[1].size(), 1u);
  for (uint64_t uId : {uNear1, uFar, uNear2, uOther})
    EXPECT_EQ(m_group.findInstance(uId)->uShapeId, uId) << "the index map follows the new order";

  const zoned::FrustumPlanes all{};
  zoned::FrustumPlanes nearLeft = halfSpace(Vec4(-1, 0, 0, 5.2f)); // x <= 5.2 and y <= 6
  nearLeft[1] = Vec4(0, -1, 0, 6);
  struct Case {
    const char* szName;
    std::vector<zoned::FrustumPlanes> vecFrusta; // reaching zone 2
    std::set<uint64_t> expected;
  };
  const Case arrCases[] = {
      {"one frustum sees all", {all}, {uNear1, uNear2, uFar}},
      {"two equal frusta: each part once", {all, all}, {uNear1, uNear2, uFar}},
      {"the far cluster is cut off", {halfSpace(Vec4(0, -1, 0, 6))}, {uNear1, uNear2}},
      // The far part's sphere reaches x >= 5.8 but its box does not; one near part's box neither.
      {"parts of a seen cluster tested one by one", {halfSpace(Vec4(1, 0, 0, -5.8f))}, {uNear2}},
      {"one part seen through each of two frusta",
       {halfSpace(Vec4(1, 0, 0, -5.8f)), nearLeft},
       {uNear1, uNear2}},
      {"a part seen through both frusta is listed once", {all, nearLeft}, {uNear1, uNear2, uFar}},
  };
  for (const Case& c : arrCases) {
    zoned::ViewResult result;
    result.vecVisibleZones.assign(4, {});
    result.vecVisibleZones[2] = c.vecFrusta;
    m_system.cull(result);
    EXPECT_EQ(idsOf(result.vecVisibleParts), c.expected) << c.szName;
  }
}

TEST_F(PortalPartsTest, ARemovedPartHasItsZoneClusteredAgainBeforeTheNextView) {
  const uint64_t uNear1 = add(Vec3(5, 1, 1));
  add(Vec3(6, 1, 1));
  const uint64_t uFar = add(Vec3(5, 11, 1));
  prepare();
  m_group.removeShape(uNear1); // the far part moves into the near cluster's first place
  prepare();
  zoned::ViewResult result;
  result.vecVisibleZones.assign(4, {});
  result.vecVisibleZones[2] = {halfSpace(Vec4(0, 1, 0, -6))}; // only y >= 6
  m_system.cull(result);
  EXPECT_EQ(idsOf(result.vecVisibleParts), std::set<uint64_t>{uFar});
}

TEST_F(PortalPartsTest, DrawsTakeThePassLevelTheShownSubMeshesAndTheViewsQueues) {
  const uint64_t uPart = add(Vec3(1, 1, 1));
  add(Vec3(2, 2, 2), true);
  prepare();
  using Draw = std::tuple<uint32_t, uint32_t, uint32_t>; // level, sub-mesh, queue
  const std::set<Draw> allOfLevel0 = {{0, 0, 0}, {0, 1, 8}, {0, 2, 9}, {0, 2, 20}};
  struct Case {
    const char* szName;
    float fDistance;
    uint32_t uPassFlags;
    uint64_t uQueueMask;
    bool bHideSubMesh1;
    std::set<Draw> parts, slants;
  };
  const Case arrCases[] = {
      {"near, colour pass", 2.0f, 0, ~0ull, false, allOfLevel0, {{0, 0, 0}, {0, 1, 8}}},
      {"near, pass flag 0x2: one level coarser",
       2.0f,
       0x2,
       ~0ull,
       false,
       {{1, 0, 0}, {1, 1, 8}, {1, 2, 9}, {1, 2, 20}},
       {{0, 0, 0}, {0, 1, 8}}},
      {"near, pass flag 0x4: the coarsest level",
       2.0f,
       0x4 | 0x1,
       ~0ull,
       false,
       {{2, 0, 0}, {2, 1, 8}, {2, 2, 9}, {2, 2, 20}},
       {{0, 0, 0}, {0, 1, 8}}},
      {"far: the last level there is",
       60.0f,
       0,
       ~0ull,
       false,
       {{2, 0, 0}, {2, 1, 8}, {2, 2, 9}, {2, 2, 20}},
       {{0, 0, 0}, {0, 1, 8}}},
      {"middle distance",
       12.0f,
       0,
       ~0ull,
       false,
       {{1, 0, 0}, {1, 1, 8}, {1, 2, 9}, {1, 2, 20}},
       {{0, 0, 0}, {0, 1, 8}}},
      {"only queue 20 drawn", 2.0f, 0, 1ull << 20, false, {{0, 2, 20}}, {}},
      {"a hidden sub-mesh", 2.0f, 0, ~0ull, true, {{0, 0, 0}, {0, 2, 9}, {0, 2, 20}}, {{0, 0, 0}, {0, 1, 8}}},
  };
  for (const Case& c : arrCases) {
    m_group.showSubMesh(uPart, rend::subMeshNameHash("mesh1"), !c.bHideSubMesh1);
    Frustum view;
    view.cameraPosition = Vec3(1.0f + c.fDistance, 1.0f, 1.0f);
    zoned::ViewResult result;
    result.vecVisibleZones.assign(4, {});
    result.vecVisibleZones[1] = {zoned::FrustumPlanes{}};
    m_system.cull(result);
    ASSERT_EQ(result.vecVisibleParts.size(), 1u);
    ASSERT_EQ(result.vecVisibleSlants.size(), 1u);
    m_system.emit(view, c.uQueueMask, c.uPassFlags, result);
    std::set<Draw> parts, slants;
    for (const zoned::ShapeDraw& d : result.vecPartDraws)
      parts.insert({d.uLod, d.uSubMesh, d.uQueue});
    for (const zoned::ShapeDraw& d : result.vecSlantDraws)
      slants.insert({d.uLod, d.uSubMesh, d.uQueue});
    EXPECT_EQ(parts, c.parts) << c.szName;
    EXPECT_EQ(slants, c.slants) << c.szName;
  }
}

TEST_F(PortalPartsTest, PosedPartsHaveTheirBonesInTheFramesSkinningBuffer) {
  const uint64_t uA = add(Vec3(1, 1, 1)), uStill = add(Vec3(2, 1, 1)), uB = add(Vec3(5, 1, 1));
  auto pose = [](uint32_t uCount, float fBase) {
    std::vector<Mat4> vec;
    for (uint32_t i = 0; i < uCount; ++i)
      vec.push_back(glm::translate(glm::mat4(1.0f), Vec3(fBase + float(i))));
    return vec;
  };
  m_group.findInstance(uA)->vecBonePose = pose(3, 10.0f);
  m_group.findInstance(uB)->vecBonePose = pose(2, 20.0f);
  for (int iFrame = 0; iFrame < 2; ++iFrame) {
    m_skinning.reset();
    prepare();
    ASSERT_EQ(m_skinning.getMatrices().size(), 5u) << "frame " << iFrame;
    for (uint64_t uId : {uA, uB}) {
      const zoned::ShapeInstance& instance = *m_group.findInstance(uId);
      for (size_t k = 0; k < instance.vecBonePose.size(); ++k)
        EXPECT_EQ(m_skinning.getMatrices()[instance.uSkinningOffset + k], instance.vecBonePose[k]);
    }
    EXPECT_EQ(m_group.findInstance(uStill)->uSkinningOffset, 0u);
  }
}

} // namespace

namespace {

TEST(WorldPortalShapes, AWorldMakesItsGroupWhenItFirstHasZones) {
  LogCapture log(LogCapture::Asserts::Apart);
  World plain(3);
  plain.setZones(ZoneTree{}); // only the outside: no zones to draw by
  EXPECT_EQ(plain.getPortalShapeGroup(), nullptr);

  World zoned(4);
  zoned.setZones(makeTree());
  PortalShapeGroup* pGroup = zoned.getPortalShapeGroup();
  ASSERT_NE(pGroup, nullptr);
  ASSERT_NE(zoned.getPortalRenderSystem(), nullptr);
  EXPECT_EQ(pGroup->m_pZoneTree, &zoned.m_zoneTree);
  EXPECT_EQ(pGroup->m_uZoneCount, 4u);
  // Zones given again later keep the group as it is.
  zoned.applyZones(makeTree());
  EXPECT_EQ(zoned.getPortalShapeGroup(), pGroup);
  EXPECT_EQ(pGroup->m_uZoneCount, 4u);
}

TEST(WorldPortalShapes, AZonedWorldsRenderSystemIsDrawnEveryFrameWhileShownUntilTheWorldGoes) {
  LogCapture log(LogCapture::Asserts::Apart);
  RenderStateManager states;
  DrawnWorlds drawn{5};
  auto pZoned = std::make_unique<World>(5);
  pZoned->setZones(makeTree());
  // The world's creations have a system of their own; the zones add the portal system.
  const std::vector<rend::ShapeRenderSystem*>& vecSystems = states.getShapeRenderSystems();
  ASSERT_EQ(vecSystems.size(), 2u);
  EXPECT_EQ(std::count(vecSystems.begin(), vecSystems.end(), pZoned->getPortalRenderSystem()), 1);
  // Registered but not drawn while another world (or none) is shown.
  EXPECT_FALSE(pZoned->getPortalRenderSystem()->isEnabled());
  drawn.rendering().setVisibleWorld(5);
  EXPECT_TRUE(pZoned->getPortalRenderSystem()->isEnabled());
  // Its own view walk finds the four zones, the camera's once.
  zoned::ViewResult result;
  Frustum frustum;
  Frustum::build(frustum, Mat4(1.0f), Mat4(1.0f), 1.0f, 0.1f, 720.0f);
  for (int iFrame = 0; iFrame < 2; ++iFrame) {
    result.reset();
    pZoned->getPortalRenderSystem()->collect(frustum, ~0ull, result, 0);
  }
  EXPECT_EQ(result.uZoneCount, 4u);
  EXPECT_EQ(result.vecVisibleZones[1].size(), 1u) << "the camera's zone, once";
  pZoned.reset();
  // The portal system goes with the world; the creation system stays with the drawn world 5.
  ASSERT_EQ(states.getShapeRenderSystems().size(), 1u);
  EXPECT_EQ(states.getShapeRenderSystems()[0],
            static_cast<rend::ShapeRenderSystem*>(&drawn.world(5).getDynamicRenderSystem()));
  EXPECT_TRUE(log.asserts().empty());
}

TEST(PortalWalk, OpenRoomsReachedAlongManyPathsAreWalkedOncePerFrustum) {
  // A 10 x 10 floor of 4 m rooms whose shared walls are all open and do not narrow the view: from
  // a corner room there are 48620 ways to the far corner, each seeing it through the same frustum.
  constexpr int32_t kSide = 10;
  ZoneTree tree;
  tree.vecZones.resize(1 + kSide * kSide);
  auto zoneAt = [](int32_t x, int32_t y) { return uint32_t(1 + y * kSide + x); };
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      tree.vecZones[zoneAt(x, y)] = box({x * 16, y * 16, 0}, {x * 16 + 16, y * 16 + 16, 16});
  PortalShapeGroup group;
  group.setZones(&tree);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      ZonePortalSet& set = group.m_vecPortalSets[zoneAt(x, y)];
      auto open = [&](const Vec3& normal, float fPlane, std::array<Vec3, 4> corners, uint32_t uTarget) {
        ZonePortalOpening& portal = set.arrPortals[set.uCount++];
        portal.vecTargets = {uTarget};
        portal.vecVertices = corners;
        portal.plane = Vec4(normal, -fPlane);
        portal.bNarrows = false;
      };
      const float fX = float(x + 1) * 4.0f, fY = float(y + 1) * 4.0f;
      if (x + 1 < kSide)
        open(Vec3(1, 0, 0), fX, {Vec3(fX, fY - 4, 0), Vec3(fX, fY - 4, 4), Vec3(fX, fY, 4), Vec3(fX, fY, 0)},
             zoneAt(x + 1, y));
      if (y + 1 < kSide)
        open(Vec3(0, 1, 0), fY, {Vec3(fX, fY, 0), Vec3(fX, fY, 4), Vec3(fX - 4, fY, 4), Vec3(fX - 4, fY, 0)},
             zoneAt(x, y + 1));
    }
  PortalShapeRenderSystem system(group);
  Frustum view; // zero planes: sees everything
  view.cameraPosition = Vec3(1.0f, 1.0f, 2.0f);
  zoned::ViewResult result;
  system.collect(view, ~0ull, result, 0);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      EXPECT_EQ(result.vecVisibleZones[zoneAt(x, y)].size(), 1u) << x << "," << y;
}

TEST(PortalWalk, PendingZonesStopAt1024) {
  // One room with two openings into each of 1021 other rooms, one opening narrowing the view and
  // one not: 2042 entries would be pending, the walk keeps the first 1024.
  ZoneTree tree;
  tree.vecZones.push_back(Zone{});
  tree.vecZones.push_back(box({0, 0, 0}, {16, 16, 16}));
  std::vector<uint32_t> vecTargets;
  for (int32_t i = 0; i < 1021; ++i) {
    tree.vecZones.push_back(box({16 + i * 16, 0, 0}, {32 + i * 16, 16, 16}));
    vecTargets.push_back(uint32_t(i + 2));
  }
  PortalShapeGroup group;
  group.setZones(&tree);
  ZonePortalSet& set = group.m_vecPortalSets[1];
  for (bool bNarrows : {false, true}) {
    ZonePortalOpening& portal = set.arrPortals[set.uCount++];
    portal.vecTargets = vecTargets;
    portal.vecVertices = {Vec3(4, 0, 0), Vec3(4, 0, 4), Vec3(4, 4, 4), Vec3(4, 4, 0)};
    portal.plane = Vec4(1, 0, 0, -4);
    portal.bNarrows = bNarrows;
  }
  PortalShapeRenderSystem system(group);
  Frustum view;
  view.cameraPosition = Vec3(1.0f);
  zoned::ViewResult result;
  system.collect(view, ~0ull, result, 0);
  size_t uReached = 0;
  for (uint32_t z = 2; z < 1023; ++z)
    uReached += result.vecVisibleZones[z].size();
  EXPECT_EQ(uReached, 1024u);
  EXPECT_EQ(result.vecVisibleZones[1].size(), 1u);
}

} // namespace

} // namespace portal_shape_group_test
