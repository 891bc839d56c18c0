// The client's character records for drawing: one animation record per character, and a seated
// character's ragdoll placed in the part it sits in, every frame; the other characters' records
// follow them; the characters and lifts of the shown world alone are drawn, posed and placed in the
// main scene; a lift is shown easing toward its level.
#include "visualization/CharacterGraphics.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterController.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "effect/EffectManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "visualization/LiftGraphics.h"
#include "visualization/SkinnedModel.h"

#include "support/CharacterWorldSet.h"
#include "support/EffectTestSupport.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace character_graphics_test {

namespace {

// A seat, controller 9 of the creations, whose ragdoll puts the given bones (a JSON list's
// entries); null when its definition is refused.
std::shared_ptr<SeatController> seatWithBones(CreationManager& creations, const std::string& sBones) {
  auto pSeat = std::make_shared<SeatController>(9);
  NetObj::setSelf(pSeat);
  creations.addController(9, pSeat);
  Json::Value description;
  if (!Json::Reader().parse(R"({"ragdollFile": "$DATA/seat.json", "bones": [)" + sBones + "]}",
                            description) ||
      !pSeat->loadDefinition(description))
    return nullptr;
  return pSeat;
}

TEST(CharacterGraphicsTest, ASeatedCharacterIsPosedInItsSeatEveryFrame) {
  CreationManager creations;
  CharacterManagerClient characters;
  const std::shared_ptr<SeatController> pSeat = seatWithBones(
      creations, R"({"name": "Hand", "offset": {"x": 4}}, {"name": "Foot", "offset": {"z": 4}})");
  ASSERT_NE(pSeat, nullptr);
  auto pSitter = std::make_shared<Character>(40);
  auto pStander = std::make_shared<Character>(41);
  characters.addCharacter(pSitter);
  characters.addCharacter(pStander);

  characters.updateCharacterGraphics();
  const AnimatedCharacter* pAnimated = characters.getAnimatedCharacter(40);
  ASSERT_NE(pAnimated, nullptr);
  EXPECT_EQ(pAnimated->m_characterId, 40);
  EXPECT_FALSE(pAnimated->m_pSeatedRagdoll) << "standing: no seated ragdoll";
  ASSERT_NE(characters.getAnimatedCharacter(41), nullptr);

  pSeat->m_seat.seat(pSitter);
  characters.updateCharacterGraphics();
  ASSERT_EQ(characters.getAnimatedCharacter(40), pAnimated) << "the same record, frame after frame";
  ASSERT_TRUE(pAnimated->m_pSeatedRagdoll);
  const auto& mapPlaced = pAnimated->m_pSeatedRagdoll->m_mapPlacedBones;
  ASSERT_EQ(mapPlaced.size(), 2u) << "no skeleton loaded: every bone the seat names";
  EXPECT_EQ(mapPlaced.at("Hand").position, Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(pAnimated->m_pSeatedRagdoll->m_sRagdollFile, "$DATA/seat.json");
  EXPECT_FALSE(characters.getAnimatedCharacter(41)->m_pSeatedRagdoll);

  pSeat->releaseInteraction();
  characters.removeCharacter(41);
  characters.updateCharacterGraphics();
  EXPECT_FALSE(characters.getAnimatedCharacter(40)->m_pSeatedRagdoll) << "up again";
  EXPECT_EQ(characters.getAnimatedCharacter(41), nullptr) << "gone with its character";
}

// Characters coming and going between frames, before, between and after those that stay: the
// records of those that stay are the same ones, a new one has its own, a gone one's is dropped.
TEST(CharacterGraphicsTest, RecordsOfCharactersThatStayAreKeptAndOnlyTheGoneOnesDropped) {
  CharacterManagerClient characters;
  for (int32_t iId : {40, 41, 42, 44})
    characters.addCharacter(std::make_shared<Character>(iId));
  characters.updateCharacterGraphics();
  const AnimatedCharacter* p40 = characters.getAnimatedCharacter(40);
  const AnimatedCharacter* p42 = characters.getAnimatedCharacter(42);
  ASSERT_NE(p40, nullptr);
  ASSERT_NE(p42, nullptr);

  characters.removeCharacter(41);
  characters.removeCharacter(44);
  for (int32_t iId : {39, 43, 45})
    characters.addCharacter(std::make_shared<Character>(iId));
  characters.updateCharacterGraphics();
  EXPECT_EQ(characters.getAnimatedCharacter(40), p40);
  EXPECT_EQ(characters.getAnimatedCharacter(42), p42);
  for (int32_t iId : {39, 43, 45}) {
    ASSERT_NE(characters.getAnimatedCharacter(iId), nullptr) << iId;
    EXPECT_EQ(characters.getAnimatedCharacter(iId)->m_characterId, iId);
  }
  EXPECT_EQ(characters.getAnimatedCharacter(41), nullptr);
  EXPECT_EQ(characters.getAnimatedCharacter(44), nullptr);

  for (int32_t iId : {39, 40, 42, 43, 45})
    characters.removeCharacter(iId);
  characters.updateCharacterGraphics();
  for (int32_t iId : {39, 40, 42, 43, 45})
    EXPECT_EQ(characters.getAnimatedCharacter(iId), nullptr) << iId;
}

// Each physics step of the shown world pins the other characters' seated ragdolls by their seat's
// pose as update handed it over and the wheel angle as the step finds it (the wheel a steering bone
// turns with moves in the step), and the shown world's pre-tick pins the local character's; a world
// not shown, and a character standing up, pin nothing; the shown world going lets the seats go.
TEST(CharacterGraphicsTest, TheShownWorldsStepsPinTheSeatedRagdollsByTheHandedOverSeatAndTheSteppedWheel) {
  CreationManager creations;
  CharacterManagerClient characters;
  PlayerManager players;
  players.addPlayer(3)->m_iCharacterId = 40;
  MyPlayer player(3);
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(R"({"bones": [{"name": "Hand", "offset": {"x": 4}, "steers": true},
      {"name": "Foot", "offset": {"z": 4}}]})",
                                   description));
  auto pDriver = std::make_shared<SteeringController>(9);
  auto pOwnSeat = std::make_shared<SeatController>(8);
  auto pFarSeat = std::make_shared<SeatController>(7);
  for (const std::shared_ptr<SeatController>& pSeat :
       std::vector<std::shared_ptr<SeatController>>{pDriver, pOwnSeat, pFarSeat}) {
    NetObj::setSelf(pSeat);
    creations.addController(pSeat->getId(), pSeat);
    ASSERT_TRUE(pSeat->loadDefinition(description));
  }
  pDriver->m_steering.m_vWheelPivot = Vec3(0.5f, 0.0f, 0.0f);
  pDriver->m_steering.m_vWheelAxis = Vec3(0.0f, 0.0f, 1.0f);
  auto pLocal = std::make_shared<Character>(40);
  auto pDriving = std::make_shared<Character>(41);
  auto pFar = std::make_shared<Character>(42);
  pLocal->m_uWorldId = pDriving->m_uWorldId = 1;
  pFar->m_uWorldId = 2;
  for (const std::shared_ptr<Character>& pCharacter : {pLocal, pDriving, pFar})
    characters.addCharacter(pCharacter);
  pOwnSeat->m_seat.seat(pLocal);
  pDriver->m_seat.seat(pDriving);
  pFarSeat->m_seat.seat(pFar);
  characters.setVisibleWorld(1);
  characters.updateCharacterGraphics();
  characters.update(0.016f);
  const std::shared_ptr<RagDoll3> pDriven = characters.getAnimatedCharacter(41)->m_pSeatedRagdoll;
  const std::shared_ptr<RagDoll3> pOwn = characters.getAnimatedCharacter(40)->m_pSeatedRagdoll;
  const std::shared_ptr<RagDoll3> pFarRagdoll = characters.getAnimatedCharacter(42)->m_pSeatedRagdoll;
  ASSERT_TRUE(pDriven && pOwn && pFarRagdoll);
  EXPECT_EQ(characters.getPinnedRagdolls(), (std::vector<std::shared_ptr<RagDoll3>>{pDriven}));
  EXPECT_EQ(characters.getLocalPinnedRagdoll(), pOwn);

  // The steering turns the wheel a quarter turn during the step. Of the seat the step reads only
  // that angle: its bones and wheel changed after the hand-over wait for the next one.
  pDriver->m_steering.m_fWheelAngle = float(M_PI / 2);
  pDriver->m_seat.m_mapBones.at("Foot").offset = Vec3(0.0f, 0.0f, 9.0f);
  pDriver->m_steering.m_vWheelPivot = Vec3(9.0f, 0.0f, 0.0f);
  characters.prePhysicsTick(1, 2);
  EXPECT_EQ(pDriven->getPinnedStep(), -1) << "a world not shown";
  EXPECT_EQ(pFarRagdoll->getPinnedStep(), -1);
  characters.prePhysicsTick(1, 1);
  EXPECT_EQ(pDriven->getPinnedStep(), 1);
  ASSERT_EQ(pDriven->getPinnedBones().size(), 2u);
  const Vec3 hand = pDriven->getPinnedBones().at("Hand").position;
  EXPECT_NEAR(hand.x, 0.5f, 1e-5f);
  EXPECT_NEAR(hand.y, 0.5f, 1e-5f);
  EXPECT_EQ(pDriven->getPinnedBones().at("Foot").position, Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(pDriven->m_mapPlacedBones.at("Hand").position, Vec3(1.0f, 0.0f, 0.0f))
      << "the frame's placement is its own";
  EXPECT_EQ(pOwn->getPinnedStep(), -1) << "the local character's waits for the pre-tick";
  EXPECT_EQ(pFarRagdoll->getPinnedStep(), -1);
  {
    ClientWorld client;
    client.onPreTick(78);
  }
  EXPECT_EQ(pOwn->getPinnedStep(), 78);
  EXPECT_EQ(pOwn->getPinnedBones().size(), 2u);
  EXPECT_EQ(pDriven->getPinnedStep(), 1);

  pDriver->releaseInteraction();
  characters.updateCharacterGraphics();
  characters.update(0.016f);
  EXPECT_TRUE(characters.getPinnedRagdolls().empty()) << "standing up";
  characters.prePhysicsTick(2, 1);
  EXPECT_EQ(pDriven->getPinnedStep(), 1);
  pDriven->updatePins(5);
  EXPECT_EQ(pDriven->getPinnedStep(), 1) << "a ragdoll no longer listed has let go of its seat";

  // The shown world goes (so too when the game ends): its seats are let go with it, though no
  // update follows.
  ASSERT_EQ(characters.getLocalPinnedRagdoll(), pOwn);
  const long lOwnSeatUses = pOwnSeat.use_count();
  characters.setVisibleWorld(0xFFFF);
  EXPECT_EQ(pOwnSeat.use_count(), lOwnSeatUses - 1);
  EXPECT_FALSE(characters.getLocalPinnedRagdoll());
  EXPECT_TRUE(characters.getPinnedRagdolls().empty());
  pOwnSeat->releaseInteraction();
  pFarSeat->releaseInteraction();
}

TEST(CharacterGraphicsTest, ALiftIsShownEasingTowardItsLevelWithoutPassingIt) {
  CharacterManagerClient characters;
  LiftManager lifts;
  struct Case {
    int32_t iStart, iStep;
    float fAfterFirst, fAfterSecond; // dt 0.1 s: 0.65 levels a frame
  };
  const Case cases[] = {{0, 1, 0.65f, 1.0f}, {3, -1, 2.35f, 2.0f}, {4, 2, 4.65f, 5.3f}};
  uint32_t uId = 1;
  for (const Case& c : cases) {
    auto pLift = std::make_shared<Lift>(uId++, 1, 77);
    pLift->place(Vec3i(0, 0, 0), c.iStart);
    pLift->queueStep(c.iStep);
    pLift->applyLevelRequest();
    ASSERT_EQ(pLift->getLevel(), c.iStart + c.iStep);
    ASSERT_TRUE(lifts.addLift(pLift));
    characters.postFrame(0.1f, 1);
    EXPECT_NEAR(pLift->getShownLevel(), c.fAfterFirst, 1e-5f) << c.iStart;
    characters.postFrame(0.1f, 0);
    EXPECT_NEAR(pLift->getShownLevel(), c.fAfterSecond, 1e-5f) << c.iStart;
    lifts.removeLift(pLift);
  }
}

// A jump is marked for the tick it starts in; the frame after its ticks forgets it, and a frame
// that ran no tick keeps it for the frame that does.
TEST(CharacterGraphicsTest, AJumpIsForgottenAfterAFrameWithTicksOnly) {
  CharacterManagerClient characters;
  auto pJumper = std::make_shared<Character>(40);
  auto pGone = std::make_shared<Character>(41);
  characters.addCharacter(pJumper);
  characters.addCharacter(pGone);
  characters.removeCharacter(41);
  struct Case {
    uint32_t uTicks;
    bool bJumpedAfter;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    pJumper->m_bJumped = pGone->m_bJumped = true;
    characters.postFrame(0.02f, c.uTicks);
    EXPECT_EQ(pJumper->m_bJumped, c.bJumpedAfter) << c.uTicks << " ticks";
    EXPECT_EQ(pGone->m_bJumped, c.bJumpedAfter) << c.uTicks << " ticks, removed character";
  }
}

// A lift placed is heard where it stands, whichever world it is in; only the shown world's lifts
// have graphics, which follow the shown world, take the eased level and go with their lift.
TEST(CharacterGraphicsTest, APlacedLiftIsHeardAndOnlyTheShownWorldsLiftsHaveGraphics) {
  AudioManager audio;
  CharacterManagerClient characters;
  LiftManager lifts;
  lifts.m_fnLiftAdded = [&](const std::shared_ptr<Lift>& p) { characters.onLiftAdded(p); };
  lifts.m_fnLiftRemoved = [&](const std::shared_ptr<Lift>& p) { characters.onLiftRemoved(p); };
  characters.setVisibleWorld(1);
  auto pShown = std::make_shared<Lift>(1, 1, 77);
  pShown->place(Vec3i(8, 4, 2), 0);
  auto pOther = std::make_shared<Lift>(2, 2, 78);
  pOther->place(Vec3i(0, 0, 0), 0);
  ASSERT_TRUE(lifts.addLift(pShown));
  ASSERT_TRUE(lifts.addLift(pOther));
  const std::vector<AudioRequest> vecPlayed = audio.getQueuedRequests();
  ASSERT_EQ(vecPlayed.size(), 2u);
  EXPECT_EQ(vecPlayed[0].sEventName, "Lift placed");
  // Its cell (8, 4, 2) times a quarter metre, in the mixer's axis order (x, z, y).
  EXPECT_EQ(vecPlayed[0].position, Vec3(2.0f, 0.5f, 1.0f));
  EXPECT_EQ(vecPlayed[0].uWorldId, 1);
  EXPECT_EQ(vecPlayed[1].uWorldId, 2);

  std::shared_ptr<LiftGraphics> pGraphics = characters.getLiftGraphics(1);
  ASSERT_NE(pGraphics, nullptr);
  EXPECT_EQ(pGraphics->getLift(), pShown);
  EXPECT_EQ(characters.getLiftGraphics(2), nullptr) << "a world not shown";
  pShown->queueStep(1);
  pShown->applyLevelRequest();
  characters.postFrame(0.1f, 1);
  EXPECT_NEAR(pGraphics->getShownLevel(), 0.65f, 1e-5f);

  characters.setVisibleWorld(2);
  EXPECT_EQ(characters.getLiftGraphics(1), nullptr);
  EXPECT_EQ(pGraphics->getLift(), nullptr) << "detached from its lift";
  ASSERT_NE(characters.getLiftGraphics(2), nullptr);
  lifts.removeLift(pOther);
  EXPECT_EQ(characters.getLiftGraphics(2), nullptr);
  lifts.removeLift(pShown);
}

// The lift window open for a lift closes when that lift goes, and only then.
TEST(CharacterGraphicsTest, TheLiftWindowClosesWithItsLift) {
  InGameGuiManager gui;
  CharacterManagerClient characters;
  LiftManager lifts;
  lifts.m_fnLiftRemoved = [&](const std::shared_ptr<Lift>& p) { characters.onLiftRemoved(p); };
  auto pOpen = std::make_shared<Lift>(1, 1, 77);
  auto pOther = std::make_shared<Lift>(2, 1, 78);
  ASSERT_TRUE(lifts.addLift(pOpen));
  ASSERT_TRUE(lifts.addLift(pOther));
  // The local player owns the first lift and opens its window.
  PlayerManager players;
  players.addPlayer(3)->m_uUserId = 77;
  MyPlayer player(3);
  ASSERT_TRUE(gui.openGui(&gui.getLiftGui()));
  struct Step {
    std::shared_ptr<Lift> pRemoved;
    int64_t iWindowAfter;
  };
  for (const Step& step : {Step{pOther, 1}, Step{pOpen, -1}}) {
    lifts.removeLift(step.pRemoved);
    EXPECT_EQ(gui.getLiftGui().getOpenLiftId(), step.iWindowAfter)
        << "lift " << step.pRemoved->getId() << " removed";
    EXPECT_EQ(gui.getExclusiveGui() == &gui.getLiftGui(), step.iWindowAfter >= 0);
  }
}

// The blueprint of the last import request goes to the next lift registered, once; a lift that
// goes takes its link with it, and the others keep theirs.
TEST(CharacterGraphicsTest, TheNextLiftTakesThePendingImportAndALiftThatGoesTakesItsLink) {
  InGameGuiManager gui;
  CharacterManagerClient characters;
  LiftManager lifts;
  lifts.m_fnLiftAdded = [&](const std::shared_ptr<Lift>& p) { characters.onLiftAdded(p); };
  lifts.m_fnLiftRemoved = [&](const std::shared_ptr<Lift>& p) { characters.onLiftRemoved(p); };
  LiftGui& window = gui.getLiftGui();
  auto pImported = std::make_shared<UgcBase>();
  auto pSaved = std::make_shared<UgcBase>();
  auto pPlaced = std::make_shared<Lift>(1, 1, 77);
  auto pNext = std::make_shared<Lift>(2, 1, 78);
  auto pKept = std::make_shared<Lift>(3, 1, 79);
  window.setPendingImport(pImported);
  ASSERT_TRUE(lifts.addLift(pPlaced));
  EXPECT_EQ(window.getLiftBlueprint(pPlaced), pImported);
  EXPECT_EQ(window.getPendingImport(), nullptr) << "taken by the lift";
  window.setLiftBlueprint(pKept, pSaved);
  ASSERT_TRUE(lifts.addLift(pNext));
  EXPECT_EQ(window.getLiftBlueprint(pNext), nullptr) << "no import pending";
  ASSERT_TRUE(lifts.addLift(pKept));
  EXPECT_EQ(window.getLiftBlueprint(pKept), nullptr) << "a lift placed again without an import";
  window.setLiftBlueprint(pKept, pSaved);
  const size_t uEntries = window.getLiftEntryCount();
  lifts.removeLift(pPlaced);
  EXPECT_EQ(window.getLiftEntryCount(), uEntries - 1);
  EXPECT_EQ(window.getLiftBlueprint(pPlaced), nullptr);
  EXPECT_EQ(window.getLiftBlueprint(pKept), pSaved);
  lifts.removeLift(pNext);
  lifts.removeLift(pKept);
  EXPECT_EQ(window.getLiftEntryCount(), 0u);
}

TEST(CharacterGraphicsTest, TheOtherCharactersRecordsFollowThemEachFrame) {
  CharacterManagerClient characters;
  auto pWalker = std::make_shared<Character>(40);
  characters.addCharacter(pWalker);
  characters.updateCharacterGraphics();
  AnimatedCharacter* pAnimated = characters.getAnimatedCharacter(40);
  ASSERT_NE(pAnimated, nullptr);
  pWalker->m_uWorldId = 3;
  pWalker->m_position = Vec3(1.0f, 2.0f, 3.0f);
  characters.update(0.016f);
  EXPECT_EQ(pAnimated->m_worldId, 3);
  EXPECT_EQ(pAnimated->m_position, Vec3(1.0f, 2.0f, 3.0f));
}

// The game's data, its meshes (loaded without a device) and the render scene the drawn forms are
// listed in.
class DrawnSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
  }
  const std::vector<Renderable*>& mainScene() { return m_render.getRenderableList(0)->getRenderables(); }
  bool listed(const RenderHandle* pHandle) {
    return pHandle && m_render.getRenderableList(0)->contains(pHandle->getRenderable().get());
  }

  DirectoryManager m_directories;
  TempDir m_cache;
  RenderStateManager m_render;
  ResourceManager m_resources{0};
};

// Graphics are made for each character of the shown world, whenever it comes (added, shown, or
// through a portal), and dropped when it goes (removed, moved away, or another world shown); each
// draws its body in the main scene while it lasts.
TEST_F(DrawnSceneTest, EachCharacterOfTheShownWorldAloneIsDrawn) {
  CharacterManagerClient characters;
  auto add = [&](int32_t iId, uint16_t uWorld) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_uWorldId = uWorld;
    characters.addCharacter(pCharacter);
  };
  add(40, 1);
  add(41, 2);
  add(42, 1);
  struct Step {
    const char* szWhat;
    std::function<void()> fnDo;
    std::set<int32_t> setDrawn;
  };
  const Step steps[] = {
      {"nothing shown yet", [] {}, {}},
      {"world 1 shown", [&] { characters.setVisibleWorld(1); }, {40, 42}},
      {"added to the shown world", [&] { add(43, 1); }, {40, 42, 43}},
      {"added elsewhere", [&] { add(44, 2); }, {40, 42, 43}},
      {"the same world again", [&] { characters.setVisibleWorld(1); }, {40, 42, 43}},
      {"40 through a portal to world 2",
       [&] {
         characters.getCharacter(40)->m_uWorldId = 2;
         characters.updateCharacterGraphics();
       },
       {42, 43}},
      {"42 removed", [&] { characters.removeCharacter(42); }, {43}},
      {"world 2 shown", [&] { characters.setVisibleWorld(2); }, {40, 41, 44}},
      {"41 through a portal to world 1",
       [&] {
         characters.getCharacter(41)->m_uWorldId = 1;
         characters.updateCharacterGraphics();
       },
       {40, 44}},
      {"44 dropped", [&] { characters.dropCharacter(44); }, {40}},
      {"no world shown", [&] { characters.setVisibleWorld(0xFFFF); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szWhat);
    step.fnDo();
    size_t uParts = 0;
    for (int32_t iId = 40; iId <= 44; ++iId) {
      const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(iId);
      ASSERT_EQ(pGraphics != nullptr, step.setDrawn.count(iId) == 1) << "character " << iId;
      if (!pGraphics) continue;
      EXPECT_EQ(pGraphics->getCharacter()->getId(), iId);
      EXPECT_EQ(pGraphics->getAnimatedCharacter().get(), characters.getAnimatedCharacter(iId));
      EXPECT_TRUE(listed(pGraphics->getRenderHandle())) << "character " << iId;
      ASSERT_NE(pGraphics->getModel(), nullptr);
      EXPECT_EQ(pGraphics->getModel()->getListedCount(), 9u)
          << "the two bases and the default body's seven parts";
      EXPECT_EQ(pGraphics->getAnimatedCharacter()->getMesh(), pGraphics->getMesh())
          << "one mesh, drawn and animated";
      uParts += pGraphics->getModel()->getListedCount();
    }
    EXPECT_EQ(mainScene().size(), uParts) << "every part of each body, none left behind";
  }
}

// The model stands on the capsule's bottom, upright (its own Y axis up) and facing where its
// character looks (its own Z axis), with the pitch projected out; tumbling it lies as its tumble
// body does. Its body renderable takes the pose each frame.
TEST_F(DrawnSceneTest, TheOtherCharactersAreDrawnWhereAndHowTheyStand) {
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  const float kHalfPi = 1.5707963f;
  struct Case {
    const char* szWhat;
    float fYaw, fPitch;
    bool bTumbling;
    Vec3 expectedPosition, expectedFacing, expectedUp;
  };
  const Case cases[] = {
      {"yaw 0", 0.0f, 0.0f, false, {1.0f, 2.0f, 2.3f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {"a quarter turn", kHalfPi, 0.0f, false, {1.0f, 2.0f, 2.3f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {"looking up", 0.0f, 1.0f, false, {1.0f, 2.0f, 2.3f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      // Past the limit the look would tip over backwards and turn the model round.
      {"pitch past the limit", 0.0f, 3.0f, false, {1.0f, 2.0f, 2.3f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {"pitch past the lower limit",
       0.0f,
       -3.0f,
       false,
       {1.0f, 2.0f, 2.3f},
       {0.0f, 1.0f, 0.0f},
       {0.0f, 0.0f, 1.0f}},
      {"tumbling", 0.0f, 0.0f, true, {0.0f, 0.0f, 4.3f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
  };
  int32_t iId = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    auto pCharacter = std::make_shared<Character>(iId++);
    pCharacter->m_position = Vec3(1.0f, 2.0f, 3.0f); // the capsule's centre, 1.4 m tall
    pCharacter->m_fYaw = c.fYaw;
    pCharacter->m_fPitch = c.fPitch;
    if (c.bTumbling) {
      pCharacter->m_uStateFlags |= 0x20;
      pCharacter->m_tumble.position = Vec3(0.0f, 0.0f, 5.0f);
    }
    characters.addCharacter(pCharacter);
    characters.update(0.016f);
    characters.frameUpdate(0.016f);
    const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(pCharacter->getId());
    ASSERT_NE(pGraphics, nullptr);
    const Vec3 position = pGraphics->getModelPosition();
    const Quat rotation = pGraphics->getModelRotation();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(position[i], c.expectedPosition[i], 1e-5f) << "position " << i;
      EXPECT_NEAR((rotation * Vec3(0.0f, 0.0f, 1.0f))[i], c.expectedFacing[i], 1e-4f) << "facing " << i;
      EXPECT_NEAR((rotation * Vec3(0.0f, 1.0f, 0.0f))[i], c.expectedUp[i], 1e-4f) << "up " << i;
    }
    ASSERT_TRUE(listed(pGraphics->getRenderHandle()));
    const Transform& drawn = pGraphics->getRenderHandle()->getRenderable()->m_vecInstances.at(0).m_transform;
    EXPECT_EQ(drawn.getPosition(), position);
    EXPECT_EQ(drawn.getRotation(), rotation);
  }

  // A character of another world keeps the pose it had.
  auto pAway = characters.getCharacter(40);
  const Vec3 before = characters.getCharacterGraphics(40)->getModelPosition();
  pAway->m_uWorldId = 5;
  pAway->m_position = Vec3(9.0f);
  characters.update(0.016f);
  EXPECT_EQ(characters.getCharacterGraphics(40)->getModelPosition(), before);
}

// A seated character sits: its sitting animation bends the legs forward from the hips it puts on
// the place the seat holds it at, so its feet come up level with its knees' height and ahead of it,
// and its head stays over the hips; it faces where it looks, as standing.
TEST_F(DrawnSceneTest, ASeatedCharacterIsDrawnSittingWithItsLegsForward) {
  CreationManager creations;
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  const std::shared_ptr<SeatController> pSeat =
      seatWithBones(creations, R"({"name": "jnt_hips", "offset": {"z": 1}})");
  ASSERT_NE(pSeat, nullptr);
  auto pCharacter = std::make_shared<Character>(40);
  pCharacter->m_position = Vec3(3.0f, 4.0f, 2.0f);
  pCharacter->m_fYaw = 0.0f;
  characters.addCharacter(pCharacter);
  struct Pose {
    Vec3 head, leftFoot, pelvis;
    Vec3 facing;
  };
  const auto frame = [&] {
    for (int i = 0; i < 30; ++i) {
      characters.update(1.0f / 60.0f);
      characters.frameUpdate(1.0f / 60.0f);
    }
    const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(40);
    const Skeleton* pSkeleton =
        pGraphics && pGraphics->getMesh() ? pGraphics->getMesh()->getSkeleton() : nullptr;
    EXPECT_NE(pSkeleton, nullptr);
    Pose pose{};
    if (!pSkeleton) return pose;
    const Mat4 model =
        Transform(pGraphics->getModelPosition(), pGraphics->getModelRotation(), Vec3(1.0f)).makeMatrix();
    const auto bone = [&](const char* szName) {
      return Vec3(model * pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName(szName))[3]);
    };
    pose = Pose{bone("jnt_head"), bone("jnt_left_foot"), bone("jnt_hips"),
                pGraphics->getModelRotation() * Vec3(0.0f, 0.0f, 1.0f)};
    const Transform& drawn = pGraphics->getRenderHandle()->getRenderable()->m_vecInstances.at(0).m_transform;
    EXPECT_EQ(drawn.getPosition(), pGraphics->getModelPosition()) << "the parts are drawn at the model";
    return pose;
  };
  const Pose standing = frame();
  EXPECT_LT(standing.leftFoot.z, standing.pelvis.z - 0.55f) << "standing, the feet are under the hips";
  pSeat->m_seat.seat(pCharacter);
  const Pose seated = frame();
  ASSERT_TRUE(characters.getAnimatedCharacter(40)->hasActiveRagdoll());
  EXPECT_NEAR(seated.pelvis.z, pCharacter->getWorldPosition().z, 0.05f) << "the hips on the seat's place";
  EXPECT_GT(seated.leftFoot.z, seated.pelvis.z - 0.25f) << "the legs stretch forward, not down";
  EXPECT_GT(glm::dot(seated.leftFoot - seated.pelvis, seated.facing), 0.6f) << "ahead of the hips";
  // The figure's hips stand at the middle of its capsule, where the character's place is: put on the
  // seat's place they hold the head as high as standing there does, and the legs come up.
  EXPECT_NEAR(seated.head.z, standing.head.z, 0.05f) << "sitting, the head is where the hips put it";
  EXPECT_GT(seated.leftFoot.z, standing.leftFoot.z + 0.4f) << "the feet come up off the floor";
  EXPECT_NEAR(glm::dot(seated.facing, standing.facing), 1.0f, 1e-4f) << "facing where it looks";
  pSeat->releaseInteraction();
  const Pose up = frame();
  EXPECT_NEAR(up.head.z, standing.head.z, 0.05f) << "up again, it stands";
}

// A seated character's model is placed each frame where the frame draws the character (the frame's
// pass puts its drawn copy where the seat is drawn), not at the seat's last tick, which runs ahead
// of the drawn car by up to a tick's travel: its hips keep their place by the drawn seat.
TEST_F(DrawnSceneTest, ASeatedModelIsPlacedWhereTheFrameDrawsItsCharacterNotAtTheLastTick) {
  CharacterWorldSet worlds;
  CreationManager creations;
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  const std::shared_ptr<SeatController> pSeat =
      seatWithBones(creations, R"({"name": "jnt_hips", "offset": {"z": 1}})");
  ASSERT_NE(pSeat, nullptr);
  auto pCharacter = std::make_shared<Character>(40);
  pCharacter->m_position = Vec3(3.0f, 4.0f, 2.0f);
  characters.addCharacter(pCharacter);
  pCharacter->addToWorlds(worlds.worlds());
  pSeat->m_seat.seat(pCharacter);
  pCharacter->tick();
  ASSERT_TRUE(pCharacter->isSeated());
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  struct Frame {
    const char* szName;
    Vec3 tickPlace, drawnPlace;
  } const frames[] = {
      {"at rest", {3.0f, 4.0f, 2.0f}, {3.0f, 4.0f, 2.0f}},
      {"driving: the last tick a tick's travel ahead", {3.25f, 4.0f, 2.0f}, {3.1f, 4.0f, 2.0f}},
      {"a jolt the drawn car has not reached", {3.6f, 4.3f, 2.4f}, {3.35f, 4.05f, 2.1f}},
      {"driving on", {3.9f, 4.4f, 2.3f}, {3.7f, 4.35f, 2.3f}},
  };
  std::optional<Vec3> below;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.szName);
    const auto at = [](const Vec3& v) { return btVector3(v.x, v.y, v.z); };
    proxy.m_pTickRaycastCollisionObject->getWorldTransform().setOrigin(at(frame.tickPlace));
    proxy.m_pInterpolatedRaycastCollisionObject->getWorldTransform().setOrigin(at(frame.drawnPlace));
    characters.update(1.0f / 60.0f);
    characters.frameUpdate(1.0f / 60.0f);
    const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(40);
    ASSERT_NE(pGraphics, nullptr);
    const Vec3 model = pGraphics->getModelPosition();
    EXPECT_NEAR(model.x, frame.drawnPlace.x, 1e-5f);
    EXPECT_NEAR(model.y, frame.drawnPlace.y, 1e-5f);
    // The pelvis height below the drawn place, the same in every frame.
    if (!below) below = frame.drawnPlace - model;
    EXPECT_NEAR(glm::distance(frame.drawnPlace - model, *below), 0.0f, 1e-5f);
    const Transform& placed = pGraphics->getRenderHandle()->getRenderable()->m_vecInstances.at(0).m_transform;
    EXPECT_EQ(placed.getPosition(), model) << "the parts are drawn at the model";
  }
  // Out of the worlds no pass places its drawn objects: it sits at the seat's last tick.
  pCharacter->removeFromWorlds();
  proxy.m_pTickRaycastCollisionObject->getWorldTransform().setOrigin(btVector3(5.0f, 6.0f, 2.0f));
  characters.update(1.0f / 60.0f);
  EXPECT_NEAR(characters.getCharacterGraphics(40)->getModelPosition().x, 5.0f, 1e-5f);
  EXPECT_NEAR(characters.getCharacterGraphics(40)->getModelPosition().y, 6.0f, 1e-5f);
  pSeat->releaseInteraction();
}

// A player's character holds the hand tools: each tool event shows its tool in the right hand and
// plays its animation, which raises the arm and lowers it again; the tool goes once it ends (the
// crowbar stays up, idling, until it is lowered). A unit holds none.
TEST_F(DrawnSceneTest, AToolEventShowsTheToolInTheHandAndPlaysItsAnimation) {
  PlayerManager players;
  players.addPlayer(3)->m_iCharacterId = 40;
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  for (int32_t iId : {40, 41}) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_position = Vec3(0.0f, 0.0f, 0.7f);
    // The player's character, as the host marks it when the player takes it; the other a unit's.
    pCharacter->m_bIsPlayer = iId == 40;
    pCharacter->m_iOwnerId = iId == 40 ? 3 : 9;
    characters.addCharacter(pCharacter);
  }
  const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(40);
  ASSERT_TRUE(pGraphics && pGraphics->getMesh() && pGraphics->getMesh()->getSkeleton());
  const ThirdPersonAnimation& layer = *pGraphics->getAnimatedCharacter()->m_pThirdPersonAnimation;
  ASSERT_TRUE(layer.areToolsEnabled());
  EXPECT_FALSE(characters.getAnimatedCharacter(41)->m_pThirdPersonAnimation->areToolsEnabled()) << "a unit's";
  const auto run = [&](float fSeconds) {
    for (int i = 0; i < int(fSeconds * 60.0f); ++i) {
      characters.update(1.0f / 60.0f);
      characters.frameUpdate(1.0f / 60.0f);
    }
  };
  // The hand's height above the model's feet (the model's own y is up).
  const auto handHeight = [&] {
    return pGraphics->getMesh()
        ->getSkeleton()
        ->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"))[3]
        .y;
  };
  const auto shown = [&](uint32_t uRecord) {
    const AnimatedMesh::Part* pPart = pGraphics->getMesh()->getPart(layer.getToolRecord(uRecord).uSlot);
    return pPart != nullptr && pPart->bVisible;
  };
  run(0.5f);
  const float fRest = handHeight();
  for (uint32_t uRecord : {ThirdPersonAnimation::HammerUse, ThirdPersonAnimation::ImpactDriverUse,
                           ThirdPersonAnimation::CrowbarUse})
    EXPECT_FALSE(shown(uRecord)) << "no tool in hand before an event";
  struct Row {
    const char* szWhat;
    uint8_t uKind;
    uint32_t uRecord;
    float fRaisedAfter; // seconds into the animation where the arm is up
    float fOverAfter;   // seconds by which it is over
  };
  const Row rows[] = {{"the hammer", 1, ThirdPersonAnimation::HammerUse, 0.2f, 0.6f},
                      {"the impact driver", 2, ThirdPersonAnimation::ImpactDriverUse, 0.25f, 0.7f},
                      {"the crowbar's use", 6, ThirdPersonAnimation::CrowbarUse, 0.3f, 0.8f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    pGraphics->onToolEvent(row.uKind);
    EXPECT_EQ(layer.getActiveRecord(), int32_t(row.uRecord));
    run(row.fRaisedAfter);
    EXPECT_TRUE(shown(row.uRecord)) << "the tool is in the hand";
    EXPECT_GT(handHeight(), fRest + 0.3f) << "the arm is raised";
    run(row.fOverAfter - row.fRaisedAfter);
    EXPECT_EQ(layer.getActiveRecord(), -1) << "over";
    EXPECT_FALSE(shown(row.uRecord)) << "the tool put away";
    run(0.3f);
    EXPECT_NEAR(handHeight(), fRest, 0.1f) << "the arm down again";
  }
  pGraphics->onToolEvent(3);
  run(1.5f);
  EXPECT_EQ(layer.getActiveRecord(), int32_t(ThirdPersonAnimation::CrowbarIdle))
      << "raised, the crowbar idles";
  EXPECT_TRUE(shown(ThirdPersonAnimation::CrowbarIdle));
  EXPECT_GT(handHeight(), fRest + 0.2f);
  pGraphics->onToolEvent(4);
  run(0.6f);
  EXPECT_EQ(layer.getActiveRecord(), -1) << "lowered";
  EXPECT_FALSE(shown(ThirdPersonAnimation::CrowbarIdle));
}

// The local player drives its own character's graphics, the manager every other character's.
TEST_F(DrawnSceneTest, ThePlayerPosesItsOwnCharacterAndTheManagerTheOthers) {
  PlayerManager players;
  players.addPlayer(3)->m_iCharacterId = 40;
  MyPlayer player(3);
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  for (int32_t iId : {40, 41}) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_position = Vec3(float(iId), 0.0f, 0.7f);
    characters.addCharacter(pCharacter);
  }
  auto drawnX = [&](int32_t iId) {
    return characters.getCharacterGraphics(iId)
        ->getRenderHandle()
        ->getRenderable()
        ->m_vecInstances.at(0)
        .m_transform.getPosition()
        .x;
  };
  struct Step {
    const char* szWho;
    std::function<void()> fnFrame;
    float fOwnX, fOtherX; // where each is drawn after the frame
  };
  const Step steps[] = {
      {"the manager", [&] { characters.update(0.016f), characters.frameUpdate(0.016f); }, 0.0f, 41.0f},
      {"the player", [&] { player.update(0.016f), player.frameUpdate(0.016f); }, 40.0f, 41.0f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szWho);
    step.fnFrame();
    EXPECT_EQ(drawnX(40), step.fOwnX);
    EXPECT_EQ(drawnX(41), step.fOtherX);
  }
}

// A jump of a tick reaches the graphics as the jump event and is taken once after the frame; the
// tick also hands the animation the character's water.
TEST(CharacterGraphicsTest, ATicksJumpIsTakenOnceAfterTheFrame) {
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  auto pCharacter = std::make_shared<Character>(40);
  characters.addCharacter(pCharacter);
  const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(40);
  ASSERT_NE(pGraphics, nullptr);
  struct Frame {
    bool bJumped, bSwimming;
    uint32_t uTicks;
    uint32_t uJumpsAfter;
  };
  const Frame frames[] = {{true, false, 1, 1}, {false, true, 1, 1}, {true, true, 2, 2}, {false, false, 0, 2}};
  for (const Frame& frame : frames) {
    pCharacter->m_bJumped = frame.bJumped;
    pCharacter->m_uStateFlags = frame.bSwimming ? 0x02 : 0x00;
    for (uint32_t u = 0; u < frame.uTicks; ++u)
      characters.tickGraphics();
    EXPECT_EQ(pGraphics->getAnimatedCharacter()->m_pShared->m_bSwimming,
              frame.bSwimming || frame.uTicks == 0);
    characters.postFrame(0.025f, frame.uTicks);
    EXPECT_EQ(pGraphics->getJumpsTaken(), frame.uJumpsAfter);
    EXPECT_FALSE(pGraphics->getAnimatedCharacter()->m_bJumpPending);
  }
}

// A player's changed customisation dresses its character's model again, once per revision.
TEST(CharacterGraphicsTest, ACustomisationRevisionDressesTheModelOnce) {
  PlayerManager players;
  std::shared_ptr<Player> pPlayer = players.addPlayer(3);
  pPlayer->m_iCharacterId = 40;
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  characters.addCharacter(std::make_shared<Character>(40));
  characters.addCharacter(std::make_shared<Character>(41)); // no player: a unit's
  const std::shared_ptr<CharacterGraphics> pOwned = characters.getCharacterGraphics(40);
  const std::shared_ptr<CharacterGraphics> pUnit = characters.getCharacterGraphics(41);
  ASSERT_TRUE(pOwned && pUnit);
  struct Tick {
    uint32_t uRevision;
    uint32_t uDressedAfter; // dressed once when made, then once per new revision
  };
  for (const Tick& tick : {Tick{0, 1}, Tick{1, 2}, Tick{1, 2}, Tick{2, 3}, Tick{2, 3}}) {
    pPlayer->m_uCustomizationRevision = tick.uRevision;
    characters.tickGraphics();
    EXPECT_EQ(pOwned->getDressCount(), tick.uDressedAfter) << "revision " << tick.uRevision;
    EXPECT_EQ(pOwned->getCustomizationRevision(), tick.uRevision);
    EXPECT_EQ(pUnit->getDressCount(), 1u);
  }
}

// A lift of the shown world is drawn at its cell in the main scene, its top at the shown level;
// its opening animation runs once for its second, unless bodies stand on it when it starts.
// A walking character's footsteps play with the material id of what it stands on, picked after
// each frame that ran ticks: a body's shape under the contact (its physics material), a terrain
// asset kind's, the terrain's at the character, a lift's "Metal", anything else "Default"; a
// ground that tells nothing (a body gone, an asset kind without a record) keeps the last one, and
// so does a frame without ticks.
TEST_F(DrawnSceneTest, AWalkingCharactersStepsPlayWithTheMaterialOfItsGround) {
  ShapeManager shapes;
  CreationManager creations;
  MaterialIdManager materials; // the game's table: Default 1, Wood 2, Metal 3, Sand 8, Grass 9, Rock 10
  DefinedEffectManager effects{{"Character - Footstep"}};
  const Uuid kWood = Uuid::fromString("5f41af56-df4c-4837-9b3c-10781335757f");
  const Uuid kRock = Uuid::fromString("0603b36e-0bdb-4828-b90c-ff19abcdfe34");
  shapes.m_shapeMap[kWood].m_uuid = kWood;
  shapes.m_shapeMap[kWood].m_physicsMaterial = "Wood";
  shapes.m_shapeMap[kRock].m_uuid = kRock;
  shapes.m_shapeMap[kRock].m_physicsMaterial = "Rock";
  // A body at x 10 of two slabs side by side: wood over cells x 0..3, rock over x 4..7.
  auto pBody = std::make_shared<DynamicBody>(5);
  NetObj::setSelf(pBody);
  pBody->setTransform(btTransform(btQuaternion::getIdentity(), btVector3(10, 0, 0)));
  creations.addBody(pBody, nullptr);
  for (const auto& [uId, uuid, iX] : {std::tuple{100u, kWood, 0}, std::tuple{101u, kRock, 4}}) {
    auto pShape = std::make_shared<ChildShape>(uId, uuid, Vec3i(iX, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(4, 4, 1), 0u);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
  }
  const Uuid kSandAsset = Uuid::fromString("c0ffee00-1234-4abc-8def-000000000001");
  const Uuid kUnknownAsset = Uuid::fromString("c0ffee00-1234-4abc-8def-000000000002");
  const TerrainAssetMaterialRecord sand{8, 50.0f};
  materials.m_mapAssetProxies[kSandAsset] = MaterialIdManager::createAssetProxy(kSandAsset, &sand);
  GroundMaterialGrid grass;
  std::memset(grass.m_arrIds, 9, sizeof(grass.m_arrIds));
  materials.setGroundLookup([&grass](uint16_t, int32_t, int32_t) {
    return MaterialIdManager::GroundQuery{true, true, &grass};
  });

  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  auto pCharacter = std::make_shared<Character>(40);
  pCharacter->m_position = Vec3(10.5f, 0.5f, 1.0f);
  pCharacter->m_pController = std::make_shared<CharacterController>(nullptr, 0.1f, 20.0f, 75.0f, 7.0f);
  CharacterController& controller = *pCharacter->m_pController;
  characters.addCharacter(pCharacter);
  // Walking forward at its walking speed.
  CharacterInput input;
  input.uFlags = 0x04;
  input.fMoveAngle = 1.5707964f;
  pCharacter->setInput(input);
  pCharacter->m_bOnGround = true;
  pCharacter->m_velocity = Vec3(0.0f, pCharacter->m_movementSettings.moveSpeed, 0.0f);
  const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(40);
  ASSERT_NE(pGraphics, nullptr);

  struct Ground {
    const char* szWhat;
    PhysicsProxyType eKind;
    btVector3 point;
    int32_t iObjectId;
    Uuid asset;
    uint32_t uTicks;
    int32_t iExpected;
  };
  const Ground grounds[] = {
      {"the wood slab of a body", PhysicsProxyType::Body, btVector3(10.5f, 0.5f, 0.25f), 5, {}, 1, 2},
      {"the rock slab beside it", PhysicsProxyType::Body, btVector3(11.5f, 0.5f, 0.25f), 5, {}, 1, 10},
      {"a body that is gone keeps it", PhysicsProxyType::Body, btVector3(0.5f, 0.5f, 0.25f), 77, {}, 1, 10},
      {"off the body's shapes keeps it", PhysicsProxyType::Body, btVector3(14.5f, 0.5f, 0.25f), 5, {}, 1, 10},
      {"a sand asset", PhysicsProxyType::TerrainAsset, btVector3(0, 0, 0), 31, kSandAsset, 2, 8},
      {"an asset kind without a record keeps it", PhysicsProxyType::TerrainAsset, btVector3(0, 0, 0), 31,
       kUnknownAsset, 1, 8},
      {"the terrain", PhysicsProxyType::TerrainSurface, btVector3(0, 0, 0), -1, {}, 1, 9},
      {"a frame without ticks keeps it", PhysicsProxyType::Lift, btVector3(0, 0, 0), 4, {}, 0, 9},
      {"a lift", PhysicsProxyType::Lift, btVector3(0, 0, 0), 4, {}, 1, 3},
      {"nothing known", PhysicsProxyType::None, btVector3(0, 0, 0), -1, {}, 1, 1},
  };
  for (const Ground& ground : grounds) {
    SCOPED_TRACE(ground.szWhat);
    controller.m_uGroundKind = uint8_t(ground.eKind);
    controller.m_groundPoint = ground.point;
    controller.m_iGroundObjectId = ground.iObjectId;
    controller.m_arrGroundAssetId = ground.asset.m_arrBytes;
    characters.postFrame(0.02f, ground.uTicks);
    EXPECT_EQ(pGraphics->getGroundMaterial(), ground.iExpected);
    effects.takeHostedEffects();
    // A second of walking: both feet step, each on the ground's material.
    std::vector<float> vecSurfaces;
    for (int iFrame = 0; iFrame < 50; ++iFrame) {
      characters.update(0.02f);
      characters.frameUpdate(0.02f);
      for (const HostedEffect& played : effects.takeHostedEffects())
        if (played.sName == "Character - Footstep")
          vecSurfaces.push_back(played.mapParameters.at("surface").asFloat());
    }
    ASSERT_GE(vecSurfaces.size(), 2u) << "the walk steps";
    for (float fSurface : vecSurfaces)
      EXPECT_EQ(fSurface, float(ground.iExpected));
  }
  // Without a controller nothing is told: the last one stays.
  pCharacter->m_pController.reset();
  EXPECT_EQ(pGraphics->updateGroundMaterial(), -1);
  characters.postFrame(0.02f, 1);
  EXPECT_EQ(pGraphics->getGroundMaterial(), 1);
}

// The effect events a model's renderable gives its animations go with the animations' states of
// the mesh's skeleton, with their parameters as the effect takes them (by name hash, typed by their
// form), and stay one set through a rebuild.
TEST_F(DrawnSceneTest, ARenderablesAnimationEventsReachItsSkeletonsStates) {
  Json::Value root;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_TRUE(Json::Reader().parse(readAll(std::string(szData ? szData : "data") +
                                           "/Data/Character/Char_Male/Animations/char_male_tp.rend"),
                                   root));
  for (Json::Value& animation : root["lodList"][0]["animationList"])
    if (animation["name"].asString() == "walk") {
      animation["events"][0]["time"] = 0.25;
      animation["events"][0]["effect"] = "Step puff";
      animation["events"][0]["bone"] = "jnt_left_foot";
      Json::Value& parameters = animation["events"][0]["parameters"];
      parameters["size"] = 2.5;
      parameters["tint"].append(0.25);
      parameters["tint"].append(0.5);
      parameters["tint"].append(0.75);
      parameters["color"] = "ff800040";
      parameters["broken"] = "text";
      animation["events"][1]["time"] = 0.5;
      animation["events"][1]["effect"] = "Step ring";
      animation["events"][1]["attached"] = true;
    }
  writeAll(m_cache.path() / "walker.rend", root.toStyledString());
  AnimatedMesh mesh(0);
  ASSERT_TRUE(mesh.setBaseRenderable("$CACHE_DATA/walker.rend", 0, true));
  mesh.rebuildSkeleton();
  ASSERT_NE(mesh.getSkeleton(), nullptr);
  const SkeletonAnimation* pWalk = mesh.getAnimation("walk", false);
  ASSERT_NE(pWalk, nullptr);

  ASSERT_EQ(pWalk->vecEvents.size(), 2u) << "one set, after two builds";
  EXPECT_EQ(pWalk->vecEvents[0].sEffectName, "Step puff");
  EXPECT_EQ(pWalk->vecEvents[0].sBoneName, "jnt_left_foot");
  EXPECT_FLOAT_EQ(pWalk->vecEvents[0].fTime, 0.25f);
  EXPECT_FALSE(pWalk->vecEvents[0].bAttached);
  EXPECT_EQ(pWalk->vecEvents[1].sBoneName, "root_jnt") << "the default bone";
  EXPECT_TRUE(pWalk->vecEvents[1].bAttached);
  EXPECT_TRUE(mesh.getAnimation("run", false)->vecEvents.empty());

  ASSERT_NE(pWalk->vecEvents[0].pParameters, nullptr);
  const ParamMap& parameters = *static_cast<const ParamMap*>(pWalk->vecEvents[0].pParameters.get());
  EXPECT_EQ(parameters.size(), 3u) << "a value of no known form carries nothing";
  ASSERT_TRUE(parameters.count(nameHash("size")));
  EXPECT_EQ(parameters.at(nameHash("size")).getType(), ParamType::Float);
  EXPECT_FLOAT_EQ(parameters.at(nameHash("size")).asFloat(), 2.5f);
  ASSERT_TRUE(parameters.count(nameHash("tint")));
  EXPECT_EQ(parameters.at(nameHash("tint")).getType(), ParamType::Vec3);
  EXPECT_EQ(parameters.at(nameHash("tint")).asVec3(Vec3(0.0f)), Vec3(0.25f, 0.5f, 0.75f));
  ASSERT_TRUE(parameters.count(nameHash("color")));
  EXPECT_EQ(parameters.at(nameHash("color")).getType(), ParamType::Color);
  const Vec4 colour = parameters.at(nameHash("color")).asVec4(Vec4(0.0f));
  EXPECT_NEAR(colour.x, 1.0f, 1e-3f);
  EXPECT_NEAR(colour.y, 128.0f / 255.0f, 1e-3f);
  EXPECT_NEAR(colour.w, 64.0f / 255.0f, 1e-3f);
  EXPECT_EQ(pWalk->vecEvents[1].pParameters, nullptr) << "an event without parameters holds none";
}

// The effect events of the animations a character plays start as their time passes: at the bone's
// place in the world, or following the bone on the character; those of an animation it does not
// play never do.
TEST_F(DrawnSceneTest, TheEffectEventsOfTheAnimationsACharacterPlaysStartAtTheirBones) {
  DefinedEffectManager effects{{"Step puff", "Step ring", "Jump puff"}};
  CharacterManagerClient characters;
  characters.setVisibleWorld(0);
  auto pCharacter = std::make_shared<Character>(40);
  pCharacter->m_position = Vec3(4.0f, 5.0f, 1.7f);
  characters.addCharacter(pCharacter);
  CharacterInput input;
  input.uFlags = 0x04;
  input.fMoveAngle = 1.5707964f;
  pCharacter->setInput(input);
  pCharacter->m_bOnGround = true;
  pCharacter->m_velocity = Vec3(0.0f, pCharacter->m_movementSettings.moveSpeed, 0.0f);
  characters.update(0.02f);
  characters.frameUpdate(0.02f);
  const std::shared_ptr<CharacterGraphics> pGraphics = characters.getCharacterGraphics(40);
  ASSERT_NE(pGraphics, nullptr);
  const std::shared_ptr<AnimatedMesh> pMesh = pGraphics->getMesh();
  ASSERT_TRUE(pMesh && pMesh->getSkeleton());
  // The parameters an event carries reach the effect it starts.
  auto pPuffParameters = std::make_shared<ParamMap>();
  (*pPuffParameters)[nameHash("size")] = ParamValue::makeFloat(0.5f);
  auto pRingParameters = std::make_shared<ParamMap>();
  (*pRingParameters)[nameHash("color")] = ParamValue::makeColor(Vec4(0.0f, 1.0f, 0.0f, 1.0f));
  auto addEvent = [&](const char* szAnimation, float fTime, const char* szEffect, const char* szBone,
                      bool bAttached, std::shared_ptr<const void> pParameters = {}) {
    SkeletonAnimation* pState = pMesh->getAnimation(szAnimation, false);
    ASSERT_NE(pState, nullptr) << szAnimation;
    AnimationEvent& event = pState->vecEvents.emplace_back();
    event.fTime = fTime;
    event.fWeight = 0.1f;
    event.sEffectName = szEffect;
    event.sBoneName = szBone;
    event.bAttached = bAttached;
    event.pParameters = std::move(pParameters);
  };
  const SkeletonAnimation* pRun = pMesh->getAnimation("run", false);
  ASSERT_NE(pRun, nullptr);
  addEvent("run", 0.5f * pRun->getDuration(), "Step puff", "jnt_left_foot", false, pPuffParameters);
  addEvent("run", 0.25f * pRun->getDuration(), "Step ring", "jnt_right_foot", true, pRingParameters);
  addEvent("jump", 0.0f, "Jump puff", "root_jnt", false);
  effects.takeLocalEffects();
  effects.takeHostedEffects();
  std::vector<LocalEffect> vecLocal;
  std::vector<HostedEffect> vecHosted;
  for (int iFrame = 0; iFrame < 60; ++iFrame) {
    characters.update(0.02f);
    characters.frameUpdate(0.02f);
    for (LocalEffect& played : effects.takeLocalEffects())
      vecLocal.push_back(std::move(played));
    for (HostedEffect& played : effects.takeHostedEffects())
      if (played.uNameHash != EffectManager::hashName("Character - Footstep"))
        vecHosted.push_back(std::move(played));
  }
  ASSERT_TRUE(pMesh->getAnimation("run", false)->bActive) << "walking";
  EXPECT_FALSE(pMesh->getAnimation("jump", false)->bActive) << "not jumping";
  ASSERT_FALSE(vecLocal.empty()) << "the left foot's puff";
  for (const LocalEffect& played : vecLocal) {
    EXPECT_EQ(played.sName, "Step puff") << "nothing of the jump";
    EXPECT_EQ(played.uWorldId, 0u);
    // At the left foot: on the ground under the character, within a stride of it.
    EXPECT_NEAR(played.position.z, 1.0f, 0.3f);
    EXPECT_LT(glm::length(glm::vec2(played.position.x - 4.0f, played.position.y - 5.0f)), 0.8f);
    ASSERT_EQ(played.parameters.size(), 1u);
    EXPECT_FLOAT_EQ(played.parameters.begin()->second.asFloat(), 0.5f);
    EXPECT_EQ(played.parameters.begin()->first, nameHash("size"));
  }
  ASSERT_FALSE(vecHosted.empty()) << "the right foot's ring";
  for (const HostedEffect& played : vecHosted) {
    EXPECT_EQ(played.uHostKind, EffectHost::Character);
    EXPECT_EQ(played.iHostId, 40);
    EXPECT_EQ(played.sBone, "jnt_right_foot");
    EXPECT_EQ(played.uWorldId, 0u);
    EXPECT_EQ(played.uNameHash, EffectManager::hashName("Step ring"));
    ASSERT_EQ(played.parameters.count(nameHash("color")), 1u);
    EXPECT_EQ(played.parameters.at(nameHash("color")).asVec4(Vec4(0.0f)), Vec4(0.0f, 1.0f, 0.0f, 1.0f));
  }
}

// The lift model's opening is its first animation, played on its bones: its top starts lowered
// and rises to rest by the animation's end; a lift made with bodies on it does not play it (the
// top stands at rest at once), one that started runs to its end whatever arrives; the shown level
// raises the top over the animated pose, level 0 not at all; no lift, no model shown.
TEST_F(DrawnSceneTest, TheLiftOpensOnItsModelsBonesAndItsTopRidesAtTheLevel) {
  const uint32_t uTop = SkeletonResource::hashName("Top");
  auto topHeight = [&](const LiftGraphics& graphics) {
    return graphics.getModel()->getSkeleton()->getBoneAnimatedTransform(uTop)[3].z;
  };
  struct Case {
    const char* szWhat;
    bool bBodiesAtStart;
    int iBodiesArriveAfterFrame;      // -1: never
    std::vector<float> vecTopHeights; // after each of five frames of 0.25 s
    bool bOpeningAfter;
  };
  // The animation lowers the top by 0.1 at its start and brings it to rest (0.25 above the foot)
  // over its second; the pose of a frame is the one of the time it had then.
  const Case cases[] = {
      {"an empty lift opens", false, -1, {0.175f, 0.2f, 0.225f, 0.25f, 0.25f}, false},
      {"one made under a creation stays as it is", true, -1, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, false},
      {"bodies arriving once it opens do not stop it", false, 1, {0.175f, 0.2f, 0.225f, 0.25f, 0.25f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    auto pLift = std::make_shared<Lift>(2, 1, 77);
    auto pBody = std::make_shared<RigidBody>(9);
    if (c.bBodiesAtStart) pLift->placeBody(pBody);
    LiftGraphics graphics(pLift);
    ASSERT_TRUE(graphics.getModel() && graphics.getModel()->getSkeleton());
    const SkeletonAnimation& opening = graphics.getModel()->getSkeleton()->getAnimations().at(0);
    EXPECT_EQ(opening.getNameHash(), SkeletonResource::hashName("lift_open"));
    EXPECT_NEAR(topHeight(graphics), 0.15f, 1e-4f) << "lowered before it opens";
    for (size_t iFrame = 0; iFrame < c.vecTopHeights.size(); ++iFrame) {
      if (int(iFrame) == c.iBodiesArriveAfterFrame) pLift->placeBody(pBody);
      graphics.update(0.25f);
      EXPECT_NEAR(topHeight(graphics), c.vecTopHeights[iFrame], 1e-4f) << "frame " << iFrame;
    }
    EXPECT_EQ(graphics.isOpening(), c.bOpeningAfter);
    EXPECT_FALSE(opening.bActive);
    // Level 0 leaves the top without an override; two cells raise it by half a metre.
    const PoseOverride* pOverride = graphics.getModel()->getSkeleton()->getPoseOverride();
    EXPECT_EQ(pOverride->mapPositions.count(uTop), 0u) << "level 0: at rest";
    graphics.setShownLevel(2.0f);
    graphics.update(0.25f);
    EXPECT_NEAR(topHeight(graphics), 0.75f, 1e-4f);
    graphics.setShownLevel(0.0f);
    graphics.update(0.25f);
    EXPECT_NEAR(topHeight(graphics), 0.25f, 1e-4f);
    EXPECT_EQ(pOverride->mapPositions.count(uTop), 0u);
    EXPECT_TRUE(graphics.getModel()->isVisible());
    graphics.setLift(nullptr);
    EXPECT_FALSE(graphics.getModel()->isVisible()) << "no lift, no model";
    EXPECT_FALSE(graphics.isVisible());
  }
}

TEST_F(DrawnSceneTest, AShownLiftIsDrawnAtItsCellAndOpensUnlessItCarriesBodies) {
  CharacterManagerClient characters;
  LiftManager lifts;
  lifts.m_fnLiftAdded = [&](const std::shared_ptr<Lift>& p) { characters.onLiftAdded(p); };
  lifts.m_fnLiftRemoved = [&](const std::shared_ptr<Lift>& p) { characters.onLiftRemoved(p); };
  characters.setVisibleWorld(1);
  auto pLift = std::make_shared<Lift>(1, 1, 77);
  pLift->place(Vec3i(8, 4, 2), 0);
  ASSERT_TRUE(lifts.addLift(pLift));
  std::shared_ptr<LiftGraphics> pGraphics = characters.getLiftGraphics(1);
  ASSERT_NE(pGraphics, nullptr);
  ASSERT_TRUE(listed(pGraphics->getRenderHandle()));
  EXPECT_EQ(pGraphics->getRenderHandle()->getRenderable()->m_vecInstances.at(0).m_transform.getPosition(),
            Vec3(2.0f, 1.0f, 0.5f));
  EXPECT_EQ(pGraphics->getTopOffset(), Vec3(0.0f)) << "level 0: at rest";
  pLift->queueStep(2);
  pLift->applyLevelRequest();
  for (int i = 0; i < 4; ++i) {
    characters.postFrame(0.25f, 1);
    characters.frameUpdate(0.25f);
  }
  EXPECT_NEAR(pGraphics->getTopOffset().z, 0.5f, 1e-5f) << "two cells up once the easing arrives";
  characters.setVisibleWorld(2);
  EXPECT_FALSE(listed(pGraphics->getRenderHandle()));
  EXPECT_TRUE(mainScene().empty()) << "hidden with its world";
  lifts.removeLift(pLift);

  struct Case {
    const char* szWhat;
    bool bBodiesAtStart;
    int iBodiesArriveAfterFrame; // -1: never
    float fTimeAfterSixFrames;
  };
  const Case cases[] = {{"empty", false, -1, 1.0f},
                        {"carrying from the start", true, -1, 0.0f},
                        {"bodies arrive once it opens", false, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    auto pPlaced = std::make_shared<Lift>(2, 1, 77);
    auto pBody = std::make_shared<RigidBody>(9);
    if (c.bBodiesAtStart) pPlaced->placeBody(pBody);
    LiftGraphics graphics(pPlaced);
    EXPECT_TRUE(graphics.isVisible());
    for (int iFrame = 0; iFrame < 6; ++iFrame) {
      if (iFrame == c.iBodiesArriveAfterFrame) pPlaced->placeBody(pBody);
      graphics.update(0.25f);
    }
    EXPECT_FALSE(graphics.isOpening());
    EXPECT_NEAR(graphics.getOpeningTime(), c.fTimeAfterSixFrames, 1e-5f);
    graphics.setLift(nullptr);
    EXPECT_FALSE(graphics.isVisible()) << "no lift, no model";
  }
}

} // namespace

} // namespace character_graphics_test
