// A scripted part's child joints: their reversed flags, toggled on the host and carried by the
// part's state to every peer.
#include "PartFixture.h"

using namespace parttest;

namespace {

class ScriptedPartJoints : public PartTest {
protected:
  std::shared_ptr<RotationalJoint> bearing(uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    m_creations.addJoint(p);
    return p;
  }
};

TEST_F(ScriptedPartJoints, ReversedFlagsAreToggledOnTheHostAndTravelInTheState) {
  auto pPart = make<ScriptController>(1);
  auto pFirst = bearing(10), pSecond = bearing(11), pLoose = bearing(12);
  ASSERT_TRUE(pPart->addChildJoint(pFirst));
  ASSERT_TRUE(pPart->addChildJoint(pSecond));
  EXPECT_FALSE(pPart->isChildJointReversed(pFirst.get())) << "linked forward";

  struct Step {
    const char* szName;
    std::shared_ptr<RotationalJoint> pJoint;
    bool bAnswer;
    bool bFirstAfter, bSecondAfter;
  } const steps[] = {
      {"the first turns round", pFirst, true, true, false},
      {"a joint the part does not drive", pLoose, false, true, false},
      {"the second too", pSecond, true, true, true},
      {"and the first back", pFirst, true, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    const int32_t iRevision = pPart->getRevision();
    EXPECT_EQ(pPart->toggleChildJointReversed(step.pJoint), step.bAnswer);
    EXPECT_GT(pPart->getRevision(), iRevision) << "marked changed either way";
    EXPECT_EQ(pPart->isChildJointReversed(pFirst.get()), step.bFirstAfter);
    EXPECT_EQ(pPart->isChildJointReversed(pSecond.get()), step.bSecondAfter);
  }

  // Another peer's copy takes the flags from the state, for the save as for the network.
  for (bool bDatabase : {false, true}) {
    SCOPED_TRACE(bDatabase ? "save" : "network");
    BitStream state;
    pPart->writeState(state, bDatabase);
    auto pCopy = make<ScriptController>(bDatabase ? 3 : 2);
    pCopy->m_uScriptCreateControllerFlagsFromDatabase = 1;
    pCopy->readState(state, bDatabase);
    EXPECT_EQ(pCopy->getChildJoints(), (std::vector<uint32_t>{10, 11}));
    EXPECT_FALSE(pCopy->isChildJointReversed(pFirst.get()));
    EXPECT_TRUE(pCopy->isChildJointReversed(pSecond.get()));
    EXPECT_EQ(state.GetReadOffset(), state.GetNumberOfBitsUsed()) << "read to its end";
  }

  // A joint that leaves and comes back starts forward again.
  ASSERT_TRUE(pPart->removeChildJoint(pSecond));
  EXPECT_FALSE(pPart->isChildJointReversed(pSecond.get()));
  ASSERT_TRUE(pPart->addChildJoint(pSecond));
  EXPECT_FALSE(pPart->isChildJointReversed(pSecond.get()));
}

} // namespace
