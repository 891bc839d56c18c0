// The renderables of effect parts that show a shape: one per shape, scene and variant, listed in
// its scene's renderable list while its entry lives, refused (and asked again) for a shape without
// a renderable.
#include "shape/EffectPartRenderableManager.h"
#include "Resources/BufferResource.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "shape/ShapeManager.h"
#include "support/ShapeTestFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace effect_part_renderable_manager_test {

namespace {

// Exercises the cache that makes a renderable for a shape, a scene and a variant, and hands the
// same handle out again for the same request. load() defines one part with two sub-meshes, and the
// tests ask for it through getOrCreate, then look at the handle, at the scene's list and at the
// colour buffers bound to the sub-meshes. The visualisation buffers are set on the render state
// before the first request, and the lists empty again when the cache is cleared. The last test
// needs no fixture, as the key is computed from its arguments alone.
class EffectPartRenderablesTest : public ShapeTestFixture {
protected:
  void load() {
    loadSet(std::string(R"({"partList": [)") +
            partEntry(kUuidB,
                      R"("color": "112233", "renderable": {"lodList": [{"mesh": "$GAME_DATA/Mesh/w.mesh",
                    "subMeshList": [{"material": "Plastic"}, {"material": "Glass"}]}]})") +
            "]}");
  }
  // As a fixture member it outlives the part manager that each test makes as a local, so the lists
  // still exist when the entries leave them.
  RenderStateManager m_render; // owns the scenes' renderable lists
};

TEST_F(EffectPartRenderablesTest, OneEntryPerShapeSceneAndVariantListedInItsScene) {
  load();
  EffectPartRenderableManager parts;
  EXPECT_EQ(g_rigworkEffectPartRenderableManager, &parts);
  RenderHandle* pFirst = parts.getOrCreate(uuid(kUuidB), 1, 0);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(parts.getOrCreate(uuid(kUuidB), 1, 0), pFirst) << "the same request shares the entry";
  const Renderable& renderable = *pFirst->getRenderable();
  EXPECT_EQ(renderable.m_eScene, 1u);
  EXPECT_EQ(renderable.m_uFlags & 0x2u, 0x2u);
  EXPECT_NE(renderable.m_uPassMask, 0x30000000u);
  EXPECT_TRUE(m_render.getRenderableList(1)->contains(&renderable));
  const uint32_t uColour = manager().getDefaultColor(uuid(kUuidB));
  // Reverses the four bytes: 0x11223344 gives 0x11 | 0x2200 | 0x330000 | 0x44000000 = 0x44332211.
  const uint32_t uReversed =
      (uColour >> 24) | ((uColour >> 8) & 0xFF00u) | ((uColour << 8) & 0xFF0000u) | (uColour << 24);
  // A colour that reads the same both ways would let the next check pass without any reversal.
  ASSERT_NE(uColour, uReversed);
  EXPECT_EQ(pFirst->getValue(), uReversed);
  EXPECT_EQ(pFirst->m_vCounts, glm::ivec3(1, 1, 1));

  // Each case differs from the first request (scene 1, variant 0) in its scene or its variant, so
  // each must get a handle of its own.
  struct Case {
    uint8_t uScene;
    uint32_t uVariant;
    bool bVisualization;
  } arrCases[] = {{2, 0, false}, {1, 1, true}, {1, 2, true}, {1, 3, false}};
  std::set<const RenderHandle*> setHandles{pFirst};
  for (const Case& c : arrCases) {
    RenderHandle* pHandle = parts.getOrCreate(uuid(kUuidB), c.uScene, c.uVariant);
    ASSERT_NE(pHandle, nullptr);
    EXPECT_TRUE(setHandles.insert(pHandle).second) << int(c.uScene) << "/" << c.uVariant;
    // Compares two truths: the pass mask is 0x30000000 for variants 1 and 2 and something else for
    // 0 and 3.
    EXPECT_EQ(pHandle->getRenderable()->m_uPassMask == 0x30000000u, c.bVisualization) << c.uVariant;
    EXPECT_TRUE(m_render.getRenderableList(c.uScene)->contains(pHandle->getRenderable().get()));
  }
  EXPECT_EQ(parts.size(), 5u);
  // The handles gathered above are not used past this point, as their entries are gone.
  parts.clear();
  EXPECT_EQ(parts.size(), 0u);
  for (uint32_t uScene = 0; uScene < RenderStateManager::Scene_COUNT; ++uScene)
    EXPECT_TRUE(m_render.getRenderableList(uScene)->getRenderables().empty()) << uScene;
}

TEST_F(EffectPartRenderablesTest, TheVisualisationVariantsDrawWithTheValidAndTheRefusedColours) {
  load();
  BufferResource valid, refused, other;
  // Both colour buffers carry the same name on purpose; the replacement checked at the end of the
  // test depends on it.
  valid.setName("CB_VISUALIZATION_COLOR");
  refused.setName("CB_VISUALIZATION_COLOR");
  other.setName("CB_OTHER");
  // Slot 0 serves variant 1 and slot 1 serves variant 2, one lower than the variant number.
  m_render.setVisualizationColorBuffer(0, &valid);
  m_render.setVisualizationColorBuffer(1, &refused);
  EffectPartRenderableManager parts;
  struct Case {
    uint32_t uVariant;
    BufferResource* pExpected; // null: no visualisation colours
  };
  const Case arrCases[] = {{0, nullptr}, {1, &valid}, {2, &refused}, {3, nullptr}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.uVariant);
    RenderHandle* pHandle = parts.getOrCreate(uuid(kUuidB), 0, c.uVariant);
    ASSERT_NE(pHandle, nullptr);
    // Counted so that a renderable without sub-meshes cannot pass by skipping the loops.
    size_t uSubMeshes = 0;
    for (const Renderable::Lod& lod : pHandle->getRenderable()->m_vecLods)
      for (const Renderable::SubMesh& subMesh : lod.m_vecSubMeshes) {
        ++uSubMeshes;
        const std::vector<BufferResource*>& vecShared = subMesh.m_vecConstantBuffers;
        EXPECT_EQ(vecShared.size(), c.pExpected ? 1u : 0u);
        // A wrong size does not stop the test, so the vector is checked again before its first
        // element is read.
        if (c.pExpected && !vecShared.empty()) {
          EXPECT_EQ(vecShared[0], c.pExpected);
        }
      }
    EXPECT_GT(uSubMeshes, 0u);
  }
  // A sub-mesh binds one buffer per name: the refused colours take the valid ones' place.
  Renderable::SubMesh subMesh;
  // The list grows as {valid}, then {valid, other}; refused then takes slot 0 by its name, and the
  // second other replaces itself.
  for (BufferResource* p : {&valid, &other, &refused, &other})
    subMesh.setConstantBuffer(p);
  EXPECT_EQ(subMesh.m_vecConstantBuffers, (std::vector<BufferResource*>{&refused, &other}));
  // The buffers are locals of this test while the render state is a fixture member, so its
  // pointers are cleared before the buffers end.
  m_render.setVisualizationColorBuffer(0, nullptr);
  m_render.setVisualizationColorBuffer(1, nullptr);
}

TEST_F(EffectPartRenderablesTest, AShapeWithoutARenderableIsRefusedEachTime) {
  load();
  EffectPartRenderableManager parts;
  // load() defines only kUuidB, so this uuid has no definition to make a renderable from.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(parts.getOrCreate(uuid(kUuidC), 0, 0), nullptr);
  EXPECT_EQ(parts.size(), 0u);
  size_t uLines = 0;
  for (const std::string& s : errors())
    if (s.find(std::string("Failed to create renderable {") + kUuidC + "}") != std::string::npos) ++uLines;
  EXPECT_EQ(uLines, 2u) << "nothing is kept, so the next request tries again";
}

TEST(EffectPartRenderableKeys, EachPartOfARequestChangesTheKey) {
  const Uuid a = Uuid::parse(kUuidA), b = Uuid::parse(kUuidB);
  std::set<uint64_t> setKeys;
  for (const Uuid& u : {a, b})
    for (uint8_t uScene : {0, 1, 3})
      for (uint32_t uVariant : {0u, 1u, 2u, 0x100u})
        setKeys.insert(EffectPartRenderableManager::keyOf(u, uScene, uVariant));
  EXPECT_EQ(setKeys.size(), 2u * 3u * 4u);
  EXPECT_EQ(EffectPartRenderableManager::keyOf(a, 1, 2), EffectPartRenderableManager::keyOf(a, 1, 2));
  EXPECT_LE(EffectPartRenderableManager::keyOf(a, 1, 2), 0xFFFFFFFFull) << "a 32-bit hash";
}

} // namespace

} // namespace effect_part_renderable_manager_test
