// Builder guides: ids, the shape limit, anchors without a body, unreadable blueprints, and the
// stage the creation side reports.
#include "support/ScriptTestSupport.h"

#include "gameplay/BuilderGuide.h"
#include "gameplay/GameplayHooks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace builder_guide_test {

namespace {

// Runs the builder guide manager against two fakes: an anchor whose body can be changed, and a
// creation side that answers from a table of shape counts. The fixture installs the creation fake
// through the global gameplay hooks before a guide is made. Creating or updating a guide then
// queries both fakes, and the tests compare the guide's state with the arguments the fake
// recorded.
class FakeAnchor : public IBuilderGuideAnchor {
public:
  int32_t getParentBodyId() const override { return m_iBody; }
  Quat getLocalRotation() const override { return Quat(1, 0, 0, 0); }
  Vec3 getGridPosition() const override { return Vec3(4, 0, 0); }
  int32_t m_iBody = 1;
};

// Bodies 1 and 2 joined; the stage is the number of parts exported, complete at 3 and above.
class FakeCreations : public IBuilderGuideCreations {
public:
  // Body 2 comes before the anchor's body 1 on purpose: the export check expects {1, 2}, so
  // passing this list on unchanged would fail.
  std::vector<int32_t> collectConnectedBodies(int32_t) const override { return {2, 1}; }
  uint32_t countChildShapes(int32_t iBody) const override {
    return m_mapShapes.count(iBody) ? m_mapShapes.at(iBody) : 0;
  }
  Json::Value exportToJson(const std::vector<int32_t>& vecBodies) const override {
    m_vecExported = vecBodies;
    Json::Value built;
    // The default table gives 2 + 1 = 3 parts, which computeBuilderGuideStage turns into stage 3
    // and complete.
    built["parts"] = static_cast<int>(countChildShapes(1) + countChildShapes(2));
    return built;
  }
  void transformBlueprint(Json::Value& blueprint, const Quat&, const Vec3& offset) const override {
    // Leaves a visible trace of the offset: the anchor's grid x of 4 must show up as offsetX 4 in
    // the guide's target.
    blueprint["offsetX"] = offset.x;
  }
  void computeBuilderGuideStage(const Json::Value& target, const Json::Value& built, bool bOption,
                                int32_t& iStage, bool& bComplete) const override {
    m_bTargetNull = target.isNull();
    m_bOption = bOption;
    iStage = built["parts"].asInt();
    bComplete = iStage >= 3;
  }
  std::map<int32_t, uint32_t> m_mapShapes{{1, 2}, {2, 1}};
  // Mutable because the interface's methods are const, yet the tests need to see what they were
  // given.
  mutable std::vector<int32_t> m_vecExported;
  mutable bool m_bTargetNull = false;
  mutable bool m_bOption = false;
};

class BuilderGuideTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The hooks hold a plain pointer to m_creations, so TearDown puts empty hooks back before the
    // fixture's members are destroyed.
    setGameplayHooks(GameplayHooks{&m_creations});
    m_sBlueprint = m_dir.str() + "/guide.json";
    // The temporary stream closes at the end of the statement, so the blueprint is fully written
    // before a guide reads it.
    std::ofstream(m_sBlueprint) << "{\"bodies\": []}";
  }
  void TearDown() override { setGameplayHooks(GameplayHooks{}); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  std::string m_sBlueprint;
  FakeCreations m_creations;
  BuilderGuideManager m_manager;
  std::shared_ptr<FakeAnchor> m_pAnchor = std::make_shared<FakeAnchor>();
};

TEST_F(BuilderGuideTest, CreatedGuidesAreUpdatedRegisteredAndNumberedInOrder) {
  auto pFirst = m_manager.createBuilderGuide(m_pAnchor, m_sBlueprint, true);
  auto pSecond = m_manager.createBuilderGuide(m_pAnchor, m_sBlueprint, false);
  EXPECT_EQ(pSecond->getId(), pFirst->getId() + 1);
  EXPECT_EQ(m_manager.getBuilderGuide(pFirst->getId()), pFirst);
  EXPECT_TRUE(pFirst->isComplete());
  EXPECT_EQ(pFirst->getCurrentStageIndex(), 3);
  EXPECT_EQ(m_creations.m_vecExported, (std::vector<int32_t>{1, 2})); // the anchor's body first
  EXPECT_FLOAT_EQ(pFirst->getTargetBlueprint()["offsetX"].asFloat(), 4.0f);
  m_manager.removeBuilderGuide(pFirst->getId());
  EXPECT_EQ(m_manager.getBuilderGuide(pFirst->getId()), nullptr);
  // An id that was never handed out: removal must simply return.
  m_manager.removeBuilderGuide(9999);
}

TEST_F(BuilderGuideTest, ShapeLimitIsInclusive) {
  struct Case {
    uint32_t uShapes;
    bool bCompared;
  };
  for (const Case& c : {Case{10000, true}, Case{10001, false}}) {
    SCOPED_TRACE(c.uShapes);
    // The limit applies to the sum over connected bodies: 9999 + 1 is still compared, 10000 + 1 is
    // not, and then the stage stays 0 and the guide incomplete.
    m_creations.m_mapShapes = {{1, c.uShapes - 1}, {2, 1}};
    auto pGuide = m_manager.createBuilderGuide(m_pAnchor, m_sBlueprint, false);
    EXPECT_EQ(pGuide->isComplete(), c.bCompared);
    EXPECT_EQ(pGuide->getCurrentStageIndex(), c.bCompared ? int32_t(c.uShapes) : 0);
    // The message ends in the guide's id, and each round makes a new guide, so the log need not be
    // cleared between rounds.
    EXPECT_EQ(m_log.contains("to many shapes to be used whit a builder guide. id: " +
                             std::to_string(pGuide->getId())),
              !c.bCompared);
  }
}

TEST_F(BuilderGuideTest, AnchorWithoutBodyAndUnreadableBlueprint) {
  // A missing file still yields a registered guide; its null target is passed on to the stage
  // computation.
  auto pGuide = m_manager.createBuilderGuide(m_pAnchor, m_dir.str() + "/missing.json", false);
  EXPECT_TRUE(pGuide->getTargetBlueprint().isNull());
  EXPECT_TRUE(m_creations.m_bTargetNull);
  EXPECT_EQ(m_manager.getBuilderGuide(pGuide->getId()), pGuide);

  // Drops whatever creation logged about the missing file, so the error count below covers only
  // the update.
  m_log.clear();
  // The guide was complete at stage 3 from its creation, so the update without a body has to reset
  // both values, not just leave them alone.
  m_pAnchor->m_iBody = -1;
  pGuide->update();
  EXPECT_FALSE(pGuide->isComplete());
  EXPECT_EQ(pGuide->getCurrentStageIndex(), 0);
  EXPECT_EQ(m_log.errorCount(), 0u);
}

} // namespace

} // namespace builder_guide_test
