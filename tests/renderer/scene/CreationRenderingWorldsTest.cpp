// The client's creation rendering: one singleton, one instance per world added to it, only the
// visible world's render systems enabled, and every instance updated once a frame.
#include "core/Console.h"
#include "core/memory/MemoryManager.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/Frustum.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRenderSystem.h"
#include "support/LogCapture.h"
#include "support/TestShapeRendering.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace creation_rendering_worlds_test {

namespace {

// Stands for a world's own group's render system: only its enable flag matters here.
class IdleSystem : public rend::ShapeRenderSystem {
public:
  IdleSystem() : rend::ShapeRenderSystem(0) {}
  void update(rend::BoneBuffer&, std::vector<rend::CellRebuildRecord>&) override {}
  void collect(const rend::CullingJob&, uint32_t, rend::RenderQueueSet&) override {}
  bool queryCone(const rend::LightCone&, float&) override { return false; }
};

class CreationRenderingWorldsTest : public ::testing::Test {
protected:
  // Worlds 1 and 2 with a render system each (attached with a group of their own).
  void addWorldWithSystem(uint16_t uWorldId) {
    m_rendering.addWorld(uWorldId, true);
    CreationRendering::WorldInstance* pInstance = m_rendering.getWorldInstance(uWorldId);
    ASSERT_NE(pInstance, nullptr);
    pInstance->setShapeGroup(&pInstance->getGhostGroup(), &m_mapSystems[uWorldId]);
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  TestShapeRendering m_shapes;
  CreationRendering m_rendering;
  std::map<uint16_t, IdleSystem> m_mapSystems;
};

TEST_F(CreationRenderingWorldsTest, TheSingletonIsTheGlobalFromConstructionToDestruction) {
  EXPECT_EQ(g_rigworkCreationRendering, &m_rendering);
  EXPECT_EQ(m_rendering.getVisibleWorldId(), -1);
  // A second one while the first lives is refused and reported by the factory; none is made.
  EXPECT_EQ(createCreationRendering(), nullptr);
  EXPECT_EQ(m_log.exactAssertCount("g_rigworkCreationRendering == nullptr"), 1u);
  EXPECT_EQ(g_rigworkCreationRendering, &m_rendering);
  destroyCreationRendering(nullptr);
  EXPECT_EQ(m_log.exactAssertCount("g_rigworkCreationRendering"), 1u);
  destroyCreationRenderingIfAny(nullptr);
  EXPECT_EQ(m_log.exactAssertCount("g_rigworkCreationRendering"), 1u) << "the null-safe form says nothing";
}

TEST(CreationRenderingSingleton, TheFactoryMakesTheGlobalAndItsDestructionClearsIt) {
  LogCapture log(LogCapture::Asserts::Apart);
  CreationRendering* pRendering = createCreationRendering();
  ASSERT_NE(pRendering, nullptr);
  EXPECT_EQ(g_rigworkCreationRendering, pRendering);
  pRendering->addWorld(5, false);
  destroyCreationRenderingIfAny(pRendering);
  EXPECT_EQ(g_rigworkCreationRendering, nullptr);
  EXPECT_TRUE(log.asserts().empty()) << log.all();
  // Without memory there is none, and the failure is logged.
  MemoryManager::failSingleAllocationAfter(0);
  EXPECT_EQ(createCreationRendering(), nullptr);
  EXPECT_EQ(g_rigworkCreationRendering, nullptr);
  EXPECT_TRUE(log.contains("Single memory allocation failed ("));
}

TEST_F(CreationRenderingWorldsTest, AWorldAddedTwiceKeepsItsFirstInstance) {
  m_rendering.addWorld(3, false);
  CreationRendering::WorldInstance* pFirst = m_rendering.getWorldInstance(3);
  ASSERT_NE(pFirst, nullptr);
  CreationRendering::Description body;
  body.uObjectId = 40;
  const uint32_t uBody = pFirst->create(body);
  m_rendering.addWorld(3, true);
  EXPECT_EQ(m_log.exactAssertCount("itr == m_mapWorldInstances.end() && \"Create the same world twice?\""),
            1u);
  EXPECT_EQ(m_rendering.getWorldInstance(3), pFirst);
  EXPECT_NE(pFirst->find(uBody), nullptr) << "what it draws stays";
  EXPECT_FALSE(pFirst->hasPortals()) << "the second call changes nothing";
  EXPECT_EQ(m_log.count("Added world 3 to CreationRendering"), 1u);
  EXPECT_EQ(m_rendering.getWorldInstances().size(), 1u);
}

TEST_F(CreationRenderingWorldsTest, RemovingAWorldLogsItKnownOrNot) {
  m_rendering.addWorld(3, false);
  m_rendering.removeWorld(3);
  EXPECT_EQ(m_rendering.getWorldInstance(3), nullptr);
  EXPECT_EQ(m_log.count("Removed world 3 from CreationRendering"), 1u);
  m_rendering.removeWorld(9);
  EXPECT_EQ(m_log.count("Removed world 9 from CreationRendering"), 1u);
  EXPECT_EQ(m_log.errorCount(), 0u);
  // Without memory for its instance a world is drawn by nothing; the failure is logged.
  MemoryManager::failSingleAllocationAfter(0);
  m_rendering.addWorld(4, false);
  EXPECT_EQ(m_rendering.getWorldInstance(4), nullptr);
  EXPECT_TRUE(m_log.contains("Single memory allocation failed ("));
  EXPECT_FALSE(m_log.contains("Added world 4 to CreationRendering"));
}

// Each step: the world made visible, then which worlds' systems are on and what was reported.
TEST_F(CreationRenderingWorldsTest, OnlyTheVisibleWorldsRenderSystemsAreEnabled) {
  addWorldWithSystem(1);
  addWorldWithSystem(2);
  EXPECT_FALSE(m_mapSystems[1].isEnabled()) << "systems start disabled";
  EXPECT_FALSE(m_mapSystems[2].isEnabled());
  struct Step {
    const char* szWhat;
    int16_t iWorld;
    bool bFirst, bSecond;
    const char* szError; // an error line, or null
    bool bSameAssert;
  };
  const Step arrSteps[] = {
      {"first shown", 1, true, false, nullptr, false},
      {"second shown", 2, false, true, nullptr, false},
      {"the same again", 2, false, true, nullptr, true},
      {"none while one is shown", -1, false, false, nullptr, false},
      {"a world without instance", 7, false, false, "World not found 7", false},
      {"away from the missing one", 1, true, false, "World not found 7", false},
  };
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szWhat);
    m_log.clear();
    m_rendering.setVisibleWorld(step.iWorld);
    EXPECT_EQ(m_rendering.getVisibleWorldId(), step.iWorld);
    EXPECT_EQ(m_mapSystems[1].isEnabled(), step.bFirst);
    EXPECT_EQ(m_mapSystems[2].isEnabled(), step.bSecond);
    EXPECT_EQ(m_rendering.getWorldInstance(1)->areRenderSystemsEnabled(), step.bFirst);
    EXPECT_EQ(m_log.exactAssertCount("uWorldId != m_iVisibleWorldId"), step.bSameAssert ? 1u : 0u);
    if (step.szError) {
      ASSERT_EQ(m_log.errors().size(), 1u) << m_log.all();
      const std::string sLine = m_log.errors().front();
      EXPECT_NE(sLine.find(step.szError), std::string::npos) << sLine;
      EXPECT_EQ(sLine.rfind("CreationRendering.cpp:", 0), 0u) << "with its source location: " << sLine;
    } else {
      EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
    }
  }
  // A system attached to the visible world starts enabled; one attached elsewhere disabled.
  IdleSystem late, other;
  m_rendering.getWorldInstance(1)->setShapeGroup(&m_rendering.getWorldInstance(1)->getGhostGroup(), &late);
  m_rendering.getWorldInstance(2)->setShapeGroup(&m_rendering.getWorldInstance(2)->getGhostGroup(), &other);
  EXPECT_TRUE(late.isEnabled());
  EXPECT_FALSE(other.isEnabled());
  // A world added while it is the visible one is enabled at once.
  m_rendering.setVisibleWorld(8);
  m_rendering.addWorld(8, false);
  EXPECT_TRUE(m_rendering.getWorldInstance(8)->areRenderSystemsEnabled());
  m_rendering.getWorldInstance(1)->setShapeGroup(nullptr);
  m_rendering.getWorldInstance(2)->setShapeGroup(nullptr);
}

// The frame's update poses the joints of every world, shown or not.
TEST_F(CreationRenderingWorldsTest, TheUpdatePosesTheJointsOfEveryWorld) {
  std::map<uint16_t, uint32_t> mapAsked;
  std::map<uint16_t, uint32_t> mapJoint;
  for (uint16_t uWorldId : {1, 2, 6}) {
    m_rendering.addWorld(uWorldId, false);
    CreationRendering::WorldInstance& world = *m_rendering.getWorldInstance(uWorldId);
    world.setJointPoseSource([&mapAsked, uWorldId](uint32_t) -> std::optional<float> {
      ++mapAsked[uWorldId];
      return 0.5f;
    });
    CreationRendering::Description body;
    body.uObjectId = 10;
    world.create(body);
    CreationRendering::Description joint;
    joint.eKind = CreationRendering::GroupKind::Joint;
    joint.uObjectId = 11;
    joint.uParentBodyId = 10;
    joint.bPlaced = true;
    mapJoint[uWorldId] = world.create(joint);
  }
  m_rendering.setVisibleWorld(2);
  m_rendering.update(0.016f);
  for (uint16_t uWorldId : {1, 2, 6}) {
    SCOPED_TRACE(uWorldId);
    EXPECT_EQ(mapAsked[uWorldId], 1u);
    CreationRendering::WorldInstance& world = *m_rendering.getWorldInstance(uWorldId);
    const rend::PartInstance* pInstance =
        world.getDynamicGroup().findPartInstance(world.getGroupId(mapJoint[uWorldId]));
    ASSERT_NE(pInstance, nullptr);
    EXPECT_EQ(pInstance->arrPoseWeights[0], 32767u);
  }
}

} // namespace

} // namespace creation_rendering_worlds_test
