// A static group's draw records live in one store that the instances' owners write in place and the
// culling reads: whatever is written after placement (colours of a level, a level's material, a slot
// freed and taken again by the same or another renderable, the store grown or closed up) is what the
// next culled frame draws, at the right place, sorted by the materials the sub-meshes have now.
#include "core/math/Transform.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/StaticGroupCulling.h"
#include "support/LogCapture.h"
#include "support/QueueSetMarks.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace static_draw_store_test {

namespace {

// Levels with the given numbers of sub-meshes, each a 1 m box drawn in queue 4.
Renderable boxWithLevels(const std::vector<uint32_t>& vecSubs) {
  Renderable renderable(Renderable::Asset, uint32_t(vecSubs.size()), 1);
  renderable.m_uPassMask = 0x10;
  for (size_t l = 0; l < vecSubs.size(); ++l) {
    renderable.m_vecLods[l].m_vecSubMeshes.resize(vecSubs[l]);
    for (Renderable::SubMesh& subMesh : renderable.m_vecLods[l].m_vecSubMeshes) {
      subMesh.m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
      subMesh.m_uPassMask = 0x10;
      subMesh.m_uMaterialId = 1;
    }
  }
  return renderable;
}

// From 10 m up at the origin, looking along -y, seeing 5 km.
rend::CullingJob jobAtLevel(uint32_t uLevelFlag) {
  const Mat4 look(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, -1, 10), glm::vec3(0, 0, 1)));
  Frustum frustum;
  Frustum::build(frustum, look, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 5000.0f), 5000.0f, 0.1f,
                 720.0f);
  rend::CullingJob job;
  job.cullFrustum = frustum;
  job.lodFrustum = frustum;
  job.renderQueueMask = ~0ull;
  job.cullFlags = rend::CullFlag_NoImpostors | rend::CullFlag_NoSizeFade | uLevelFlag;
  job.minScreenSize = 1.0f / 11.0f;
  return job;
}

using Place = std::pair<float, float>;
// The colours drawn at each place, in the order drawn.
using Drawn = std::map<Place, std::vector<uint32_t>>;

// A group of instances and what each live slot is expected to draw: where it stands and the
// colours its owner wrote into its records, level by level.
class StoreScene {
public:
  static constexpr uint32_t kPlaced = 600;

  StoreScene() : m_group(*m_groups.getOrCreate(1)) {
    for (uint32_t i = 0; i < kPlaced; ++i)
      place(m_twoLevels, i);
  }

  // The i-th place ahead of the eye: 20 across, rows of them further away.
  static Place placeOf(uint32_t i) { return {float(i % 20) - 10.0f, -30.0f - float(i / 20)}; }

  uint32_t place(const Renderable& renderable, uint32_t uPlace) {
    Transform transform = transformAt(uPlace);
    const uint32_t uSlot = m_group.allocateInstance(renderable, transform);
    m_mapSlots[uSlot] = Slot{&renderable, uPlace, {}};
    colour(uSlot, 0xA0000000u + (uPlace << 8));
    return uSlot;
  }
  // Writes each record of the slot a colour of its own from uBase (as an owner does), and notes it.
  void colour(uint32_t uSlot, uint32_t uBase) {
    Slot& slot = m_mapSlots.at(uSlot);
    slot.vecLevels.assign(m_group.m_instance.draws.levelCount(uSlot), {});
    for (uint32_t l = 0; l < slot.vecLevels.size(); ++l)
      for (size_t s = 0; s < m_group.m_instance.draws.level(uSlot, l).size(); ++s) {
        const uint32_t uColor = uBase + l * 16 + uint32_t(s);
        m_group.m_instance.draws.level(uSlot, l)[s].uColor = uColor;
        slot.vecLevels[l].push_back(uColor);
      }
  }
  void free(uint32_t uSlot) {
    m_group.freeInstance(uSlot);
    m_mapSlots.erase(uSlot);
  }
  void move(uint32_t uSlot, uint32_t uPlace) {
    Slot& slot = m_mapSlots.at(uSlot);
    Transform transform = transformAt(uPlace);
    m_group.setInstance(uSlot, *slot.pRenderable, transform, false);
    slot.uPlace = uPlace;
  }
  // The slot given another renderable where it stands; the records it shares keep their colours.
  void setAgain(uint32_t uSlot, const Renderable& renderable) {
    Slot& slot = m_mapSlots.at(uSlot);
    Transform transform = transformAt(slot.uPlace);
    m_group.setInstance(uSlot, renderable, transform, false);
    slot.pRenderable = &renderable;
    // A record of a level and sub-mesh the former renderable had too keeps its colour; the others
    // have none.
    std::vector<std::vector<uint32_t>> vecLevels(renderable.m_vecLods.size());
    for (size_t l = 0; l < vecLevels.size(); ++l)
      for (size_t s = 0; s < renderable.m_vecLods[l].m_vecSubMeshes.size(); ++s)
        vecLevels[l].push_back(
            l < slot.vecLevels.size() && s < slot.vecLevels[l].size() ? slot.vecLevels[l][s] : 0u);
    slot.vecLevels = std::move(vecLevels);
  }
  // The scene's update, after which the culling reads the group's packed lists: every live slot
  // in them, each with its levels, the last closed by the end of the bounds.
  void update() {
    m_culling.update(m_groups);
    const StaticCullingGroup::InstanceSlots& slots = m_group.m_instance;
    EXPECT_EQ(slots.vecPackedOrder.size(), slots.uCount);
    EXPECT_EQ(slots.vecPackedLevels.size(), slots.vecPackedOrder.size() + 1);
    ASSERT_FALSE(slots.vecPackedLevel.empty());
    EXPECT_EQ(slots.vecPackedLevel.back(), slots.vecPackedBounds.size());
  }
  // Three of every four slots freed, and the scene's update, which closes up their room.
  void freeMost() {
    for (uint32_t uSlot = 0; uSlot < kPlaced; uSlot += 4)
      for (uint32_t k = 0; k < 3; ++k)
        free(uSlot + k);
    update();
    EXPECT_EQ(m_group.m_instance.draws.heldRecords(), m_group.m_instance.draws.liveRecords())
        << "the freed slots' room is given back";
  }

  // What the job draws in queue 4, with the runs in key order checked against the sub-meshes'
  // materials as they are now.
  Drawn drawn(uint32_t uLevelFlag) {
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    m_culling.cullJob(m_groups, jobAtLevel(uLevelFlag), *pSet);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);
    const rend::RenderQueueBucket& bucket = pSet->bucket(4);
    Drawn drawn;
    uint32_t uLastMaterial = 0;
    for (const rend::StaticInstanceDraw& draw : bucket.vecStaticDraws) {
      EXPECT_GE(draw.pSubMesh->m_uMaterialId, uLastMaterial) << "the runs follow the materials' order";
      uLastMaterial = draw.pSubMesh->m_uMaterialId;
      for (uint32_t k = 0; k < draw.uInstanceCount; ++k) {
        const uint8_t* pRecord =
            bucket.vecStaticData.data() + size_t(draw.uFirstInstance + k) * rend::kStaticInstanceBytes;
        float fX = 0.0f, fY = 0.0f;
        uint32_t uColor = 0;
        std::memcpy(&fX, pRecord + 12, 4);
        std::memcpy(&fY, pRecord + 28, 4);
        std::memcpy(&uColor, pRecord + 84, 4);
        drawn[{fX, fY}].push_back(uColor);
      }
    }
    for (auto& [place, vecColors] : drawn)
      std::sort(vecColors.begin(), vecColors.end());
    return drawn;
  }
  // What every live slot should draw at its finest or its last level.
  Drawn expected(bool bLast) const {
    Drawn expected;
    for (const auto& [uSlot, slot] : m_mapSlots) {
      if (slot.vecLevels.empty()) continue;
      std::vector<uint32_t>& vecColors = expected[placeOf(slot.uPlace)];
      const std::vector<uint32_t>& vecLevel = bLast ? slot.vecLevels.back() : slot.vecLevels.front();
      vecColors.insert(vecColors.end(), vecLevel.begin(), vecLevel.end());
      std::sort(vecColors.begin(), vecColors.end());
    }
    return expected;
  }

  StaticCullingGroup& group() { return m_group; }
  Renderable m_twoLevels = boxWithLevels({1, 2});
  Renderable m_threeLevels = boxWithLevels({2, 2, 3});
  Renderable m_otherMaterials = boxWithLevels({1, 2});
  Renderable m_oneLevel = boxWithLevels({3});

private:
  struct Slot {
    const Renderable* pRenderable = nullptr;
    uint32_t uPlace = 0;
    std::vector<std::vector<uint32_t>> vecLevels;
  };
  static Transform transformAt(uint32_t uPlace) {
    const Place place = placeOf(uPlace);
    return Transform(Vec3(place.first, place.second, 10.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  }

  StaticCullingGroupMap m_groups;
  StaticCullingGroup& m_group;
  StaticGroupCulling m_culling;
  std::map<uint32_t, Slot> m_mapSlots;
};

TEST(StaticDrawStore, WhatIsWrittenAfterPlacementIsWhatIsDrawn) {
  LogCapture log{LogCapture::Asserts::Apart};
  struct Case {
    const char* szName;
    void (*change)(StoreScene& scene);
    // The scene's update runs after the change (else only before it, as when an owner writes
    // into its records between two updates).
    bool bUpdated;
  };
  const Case arrCases[] = {
      {"a level's colours written in place after the update",
       [](StoreScene& scene) { scene.colour(7, 0xB0000000u); }, false},
      {"set again as a renderable of the same levels in other materials",
       [](StoreScene& scene) {
         scene.m_otherMaterials.m_vecLods[0].m_vecSubMeshes[0].m_uMaterialId = 2;
         scene.m_otherMaterials.m_vecLods[1].m_vecSubMeshes[1].m_uMaterialId = 3;
         scene.setAgain(11, scene.m_otherMaterials);
       },
       true},
      {"moved: the records keep their colours",
       [](StoreScene& scene) { scene.move(9, StoreScene::kPlaced + 3); }, true},
      {"freed and taken again by the same renderable elsewhere",
       [](StoreScene& scene) {
         scene.free(5);
         EXPECT_EQ(scene.place(scene.m_twoLevels, StoreScene::kPlaced + 1), 5u);
       },
       true},
      {"freed and taken again by a larger renderable",
       [](StoreScene& scene) {
         scene.free(5);
         EXPECT_EQ(scene.place(scene.m_threeLevels, StoreScene::kPlaced + 1), 5u);
         scene.colour(6, 0xC0000000u);
       },
       true},
      {"the store grown by many more instances",
       [](StoreScene& scene) {
         for (uint32_t i = 0; i < 700; ++i)
           scene.place(i % 2 ? scene.m_threeLevels : scene.m_twoLevels, StoreScene::kPlaced + 20 + i);
       },
       true},
      {"set again as a renderable of other levels: the records both have keep their colours",
       [](StoreScene& scene) {
         scene.setAgain(13, scene.m_threeLevels);
         scene.setAgain(14, scene.m_oneLevel);
       },
       true},
      {"most slots freed and the store closed up, then written in place",
       [](StoreScene& scene) {
         scene.freeMost();
         scene.colour(3, 0xD0000000u);
       },
       false},
      {"most slots freed and the store closed up, then one taken again",
       [](StoreScene& scene) {
         scene.freeMost();
         EXPECT_EQ(scene.place(scene.m_threeLevels, StoreScene::kPlaced + 2), StoreScene::kPlaced - 2);
         scene.colour(StoreScene::kPlaced - 2, 0xE0000000u);
         scene.colour(7, 0xF0000000u);
       },
       true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    StoreScene scene;
    scene.update();
    ASSERT_EQ(scene.drawn(rend::CullFlag_FinestLod), scene.expected(false));
    c.change(scene);
    if (c.bUpdated) scene.update();
    EXPECT_EQ(scene.drawn(rend::CullFlag_FinestLod), scene.expected(false)) << "the finest level";
    EXPECT_EQ(scene.drawn(rend::CullFlag_CoarsestLod), scene.expected(true)) << "the last level";
  }
}

} // namespace

} // namespace static_draw_store_test
