// A builder guide over the real creations: its target turned into the anchor's frame, and its stage
// following what is built around the anchor.
#include "BlueprintFixture.h"
#include "support/TempDir.h"

#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "gameplay/BuilderGuide.h"
#include "gameplay/GameplayHooks.h"
#include "network/NetObj.h"
#include "request/BuilderGuideCreations.h"

#include <fstream>

namespace builder_guide_creations_tests {

using namespace blueprinttest;

namespace {

class Anchor : public IBuilderGuideAnchor {
public:
  explicit Anchor(const ChildShape& shape) : m_shape(shape) {}
  int32_t getParentBodyId() const override { return m_shape.getParentBodyId(); }
  Quat getLocalRotation() const override { return Quat(1, 0, 0, 0); }
  Vec3 getGridPosition() const override { return Vec3(m_shape.getPosition()); }

private:
  const ChildShape& m_shape;
};

class BuilderGuideCreationsTest : public BlueprintTest {
protected:
  void SetUp() override {
    BlueprintTest::SetUp();
    m_previous = getGameplayHooks();
    registerBuilderGuideCreations();
    m_pBody = std::make_shared<StaticBody>(5u);
    NetObj::setSelf(m_pBody);
    m_pCreations->addBody(m_pBody, nullptr);
  }
  void TearDown() override {
    setGameplayHooks(m_previous);
    BlueprintTest::TearDown();
  }
  std::shared_ptr<ChildShape> add(uint32_t uId, const Vec3i& pos, uint32_t uColor = 0xFFEEEEEEu) {
    auto p =
        std::make_shared<ChildShape>(uId, kPart, pos, Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), uColor);
    NetObj::setSelf(p);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, m_pBody);
    return p;
  }
  std::string writeTarget(const std::string& sText) {
    const std::string sPath = (m_dir / "target.blueprint").string();
    std::ofstream(sPath) << sText;
    return sPath;
  }

  GameplayHooks m_previous;
  TempDir m_dir;
  BuilderGuideManager m_guides;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(BuilderGuideCreationsTest, TheGuideFollowsWhatIsBuiltAroundItsAnchor) {
  ASSERT_NE(getGameplayHooks().pBuilderGuideCreations, nullptr);
  // The target in the anchor's frame: its first part sits on the anchor (at cell 3, 0, 0), the
  // second (stage 1) one cell above.
  const std::string sPart = kPart.toString();
  const std::string sPath =
      writeTarget(R"({"version": 4, "bodies": [{"childs": [{"shapeId": ")" + sPart +
                  R"(", "pos": {"x": 0, "y": 0, "z": 0}, "color": "EEEEEE"}, {"shapeId": ")" + sPart +
                  R"(", "pos": {"x": 0, "y": 0, "z": 2}, "color": "F5F071"}]}]})");
  auto pAnchorShape = add(11, Vec3i(3, 0, 0));
  auto pGuide = m_guides.createBuilderGuide(std::make_shared<Anchor>(*pAnchorShape), sPath, false);
  ASSERT_TRUE(pGuide);
  EXPECT_EQ(pGuide->getTargetBlueprint()["bodies"][0]["childs"][1]["pos"]["x"].asInt(), 3);
  EXPECT_EQ(pGuide->getCurrentStageIndex(), 1); // the anchor itself is stage 0
  EXPECT_FALSE(pGuide->isComplete());

  add(12, Vec3i(3, 0, 1), 0xFF71F0F5u); // right colour, wrong cell
  pGuide->update();
  EXPECT_EQ(pGuide->getCurrentStageIndex(), 1);
  EXPECT_FALSE(pGuide->isComplete());

  add(13, Vec3i(3, 0, 2), 0xFF71F0F5u);
  pGuide->update();
  EXPECT_TRUE(pGuide->isComplete());

  // An anchor that left its body counts nothing.
  pAnchorShape->setBody(nullptr, -1);
  pGuide->update();
  EXPECT_FALSE(pGuide->isComplete());
  EXPECT_EQ(pGuide->getCurrentStageIndex(), 0);
  pAnchorShape->setBody(m_pBody, 0);
}

} // namespace

} // namespace builder_guide_creations_tests
