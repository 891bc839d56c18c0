// Part controllers set up from their shape definitions: the levels built in for joint hosts, and
// the animations, audio events and refusals of definitions read from a shape set.
#include "interactable/PartControllerRegistry.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "support/ShapeTestFixture.h"

#include <map>
#include <set>
#include <string>

namespace {

class PartControllerSetup : public ShapeTestFixture {
protected:
  ShapeManager& loadParts(const std::string& sEntries) {
    return loadSet(R"({"partList": [)" + sEntries + "]}");
  }
};

TEST_F(PartControllerSetup, SetupControllerFromBuiltInAndDefinitionData) {
  ShapeManager& m = loadParts(
      partEntry(
          kUuidA,
          R"("steering": {"enterAudio": "Seat enter", "disableAudio": "Off"}, "renderable": {"lodList": [
          {"custom": {"skeleton": {"anim0": "steer"}}, "animationList": [{"name": "idle"}, {"name": "turn"}]}]})") +
      ", " + partEntry(kUuidB, R"("spring": {"stiffnessLevels": "none"})"));
  TempUniqueIdProvider ids;

  auto pSpring = std::make_shared<SpringController>(1);
  pSpring->m_uHostType = ControllerHost::Joint;
  setupController(m, UidNil, pSpring);
  EXPECT_EQ(pSpring->m_vecStiffnessLevels.size(), 20u);
  EXPECT_EQ(pSpring->m_iDefaultStiffnessLevel, 2);
  EXPECT_FLOAT_EQ(pSpring->m_vecStiffnessLevels[19], 997500.0f);
  auto pPiston = std::make_shared<SurvivalPistonController>(2);
  pPiston->m_uHostType = ControllerHost::Joint;
  setupController(m, UidNil, pPiston);
  EXPECT_EQ(pPiston->m_vecSpeedLevels.size(), 10u);
  EXPECT_FLOAT_EQ(pPiston->m_fForce, 100000.0f);

  std::shared_ptr<ControllerBase> pSteering = m.createController(uuid(kUuidA), ids);
  ASSERT_TRUE(pSteering) << allErrors();
  setupController(m, uuid(kUuidA), pSteering);
  EXPECT_EQ(pSteering->getAnimations(), (std::set<std::string>{"steer", "idle", "turn"}));
  EXPECT_EQ(pSteering->getAudioEventNames(),
            (std::map<uint32_t, std::string>{{ControllerAudioEvent::Enter, "Seat enter"},
                                             {ControllerAudioEvent::Disable, "Off"}}));

  std::shared_ptr<ControllerBase> pBadSpring = m.createController(uuid(kUuidB), ids);
  setupController(m, uuid(kUuidB), pBadSpring);
  EXPECT_TRUE(errorContains(std::string("Failed to setup controller ID: ") + kUuidB + "Type: 16"));
  setupController(m, uuid(kUuidC), pBadSpring);
  EXPECT_TRUE(errorContains(std::string(" Failed to find shape Uuid: ") + kUuidC));
}

} // namespace
