// Part controllers set up from their shape definitions: the levels built in for joint hosts, and
// the animations, audio events and refusals of definitions read from a shape set.
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllerRegistry.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "support/ShapeTestFixture.h"

#include <map>
#include <set>
#include <string>

namespace part_controller_setup_tests {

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
  // A survival piston takes its level's row, not the definition: without a joint, the last level.
  EXPECT_EQ(pPiston->m_vecSpeedLevels.size(), 10u);
  EXPECT_FLOAT_EQ(pPiston->m_fForce, 250000.0f);

  std::shared_ptr<ControllerBase> pSteering = m.createController(uuid(kUuidA), ids);
  ASSERT_TRUE(pSteering) << allErrors();
  setupController(m, uuid(kUuidA), pSteering);
  // The driver's seat runs its animations (its wheel's) from the start, held at the wheel's pose.
  std::set<std::string> setAnimations;
  for (const auto& [sName, state] : pSteering->getAnimations()) {
    setAnimations.insert(sName);
    EXPECT_TRUE(state.bEnabled) << sName;
  }
  EXPECT_EQ(setAnimations, (std::set<std::string>{"steer", "idle", "turn"}));
  EXPECT_EQ(pSteering->getAudioEvents(),
            (std::map<uint32_t, std::string>{{ControllerAudioEvent::Enter, "Seat enter"},
                                             {ControllerAudioEvent::Disable, "Off"}}));

  std::shared_ptr<ControllerBase> pBadSpring = m.createController(uuid(kUuidB), ids);
  setupController(m, uuid(kUuidB), pBadSpring);
  EXPECT_TRUE(errorContains(std::string("Failed to setup controller ID: ") + kUuidB + "Type: 16"));
  setupController(m, uuid(kUuidC), pBadSpring);
  EXPECT_TRUE(errorContains(std::string(" Failed to find shape Uuid: ") + kUuidC));
}

// The definition is not in the record: a controller read back from a save (or received by a
// client) takes it from its host part before its saved data, so an engine keeps its gears.
TEST_F(PartControllerSetup, ReadControllersTakeTheirPartsDefinitionFirst) {
  ShapeManager& m = loadParts(partEntry(
      kUuidA,
      R"("electricEngine": {"gears": [{"velocity": 30, "power": 100}, {"velocity": 90, "power": 250}]})"));
  CreationManager creations;
  TempUniqueIdProvider ids;
  auto pShape = std::make_shared<ChildShape>(11, uuid(kUuidA), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pShape);
  creations.addChildShape(pShape);

  std::shared_ptr<ControllerBase> pNew = m.createController(uuid(kUuidA), ids);
  ASSERT_TRUE(pNew) << allErrors();
  pNew->m_uHostId = pShape->getId();
  pNew->m_uHostType = ControllerHost::ChildShape;
  setupController(m, uuid(kUuidA), pNew);
  auto* pEngine = dynamic_cast<ElectricMotor*>(pNew.get());
  ASSERT_NE(pEngine, nullptr);
  ASSERT_EQ(pEngine->m_vecGears.size(), 2u);
  BitStream saved;
  pNew->writeDatabaseData(saved, true);

  for (bool bFromDatabase : {true, false}) {
    auto pLoaded = std::make_shared<ElectricMotor>(pNew->getId() + 1);
    NetObj::setSelf(pLoaded);
    BitStream record(saved.GetData(), saved.GetNumberOfBytesUsed(), false);
    ASSERT_TRUE(pLoaded->readDatabaseData(record, bFromDatabase)) << allErrors();
    EXPECT_EQ(pLoaded->m_pHostShape, pShape);
    EXPECT_EQ(pLoaded->m_vecGears.size(), 2u) << (bFromDatabase ? "save" : "client");
  }

  // A host whose part has no definition loads as before, with no definition and no error.
  auto pOther = std::make_shared<ChildShape>(12, uuid(kUuidC), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pOther);
  creations.addChildShape(pOther);
  pNew->m_uHostId = pOther->getId();
  BitStream other;
  pNew->writeDatabaseData(other, true);
  auto pOrphan = std::make_shared<ElectricMotor>(40);
  NetObj::setSelf(pOrphan);
  EXPECT_TRUE(pOrphan->readDatabaseData(other, true));
  EXPECT_EQ(pOrphan->m_pHostShape, pOther);
  EXPECT_TRUE(pOrphan->m_vecGears.empty());
  EXPECT_EQ(allErrors(), "");
}

} // namespace

// Attaching a host shape runs the shape database's set-up for its part; a shape whose part has no
// definition is logged and set up with nothing; clearing the host keeps its kind and id.
TEST_F(PartControllerSetup, AttachingAHostShapeSetsTheControllerUp) {
  ShapeManager& m =
      loadParts(partEntry(kUuidA, R"("steering": {"enterAudio": "Seat enter"}, "renderable": {"lodList": [
          {"animationList": [{"name": "idle"}]}]})"));
  TempUniqueIdProvider ids;
  struct Case {
    const char* szName;
    const char* szPart;
    uint8_t uHostKind;
    bool bSetUp;
  } cases[] = {
      {"a defined part", kUuidA, ControllerHost::ChildShape, true},
      {"a part without definition", "00000000-0000-4000-8000-0000000000ee", ControllerHost::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    clearLog();
    std::shared_ptr<ControllerBase> pController = m.createController(uuid(kUuidA), ids);
    ASSERT_TRUE(pController);
    auto pShape = std::make_shared<ChildShape>(40, uuid(c.szPart), Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    pController->m_uHostId = pShape->getId();
    pController->_setHostChildShape(pShape);
    EXPECT_EQ(pController->getHostShape(), pShape);
    EXPECT_EQ(pController->m_uHostType, c.uHostKind);
    EXPECT_EQ(pController->hasAnimation("idle"), c.bSetUp);
    EXPECT_EQ(pController->getAudioEvents().count(ControllerAudioEvent::Enter), c.bSetUp ? 1u : 0u);
    EXPECT_EQ(
        errorContains("ControllerBase::_setHostChildShape: WARNING: m_hostChildShape->getShape == null"),
        !c.bSetUp);
    pController->_setHostChildShape(nullptr);
    EXPECT_FALSE(pController->getHostShape());
    EXPECT_EQ(pController->m_uHostType, c.uHostKind);
    EXPECT_EQ(pController->m_uHostId, 40u);
  }
}

} // namespace part_controller_setup_tests
