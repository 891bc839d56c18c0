// Seats: who sits (host requests, received states, saves), the seated player's keys, the parts a
// seat uses, its window and the camera seat that is taken on the spot.
#include "PartFixture.h"

#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/CharacterManager.h"
#include "character/RagDoll3.h"
#include "core/FrameGlobals.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartFrame.h"
#include "support/TempDir.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>
#include <glm/gtc/quaternion.hpp>

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstdlib>

namespace seat_tests {

using namespace parttest;

namespace {

constexpr uint64_t kUserA = 0xA0, kUserB = 0xB0;
constexpr int32_t kCharacterA = 41, kCharacterB = 42;

class SeatTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    for (auto [iPlayer, uUser, iCharacter] :
         {std::tuple{1, kUserA, kCharacterA}, std::tuple{2, kUserB, kCharacterB}}) {
      std::shared_ptr<Player> pPlayer = m_players.addPlayer(iPlayer);
      pPlayer->m_uUserId = uUser;
      pPlayer->m_iCharacterId = iCharacter;
      auto pCharacter = std::make_shared<Character>(iCharacter);
      pCharacter->m_bIsPlayer = true;
      pCharacter->m_uOwnerUserId = uUser;
      m_characters.addCharacter(pCharacter);
    }
  }
  void TearDown() override {
    g_localUserId = 0;
    PartTest::TearDown();
  }
  std::shared_ptr<Character> character(int32_t iId) { return m_characters.getCharacter(iId); }
  // A settings message of the seat carrying a seat request.
  static BitStream request(int32_t iCharacterId) {
    BitStream stream;
    stream.Write(iCharacterId);
    return stream;
  }

  PlayerManager m_players;
  CharacterManager m_characters;
};

TEST_F(SeatTest, TheHostSeatsAndUnseatsOnlyForTheRightCharacter) {
  auto pSeat = make<SeatController>(1);
  struct Step {
    const char* szName;
    uint64_t uSender;
    int32_t iCharacter;
    int32_t iSeatedAfter;
  } steps[] = {
      {"id 0 asks nothing", kUserA, 0, -1},
      {"id -1 asks nothing", kUserA, -1, -1},
      {"somebody else's character is not sat down", kUserB, kCharacterA, -1},
      {"an empty seat seats the sender's character", kUserA, kCharacterA, kCharacterA},
      {"a second character on the occupied seat changes nothing", kUserB, kCharacterB, kCharacterA},
      {"the user's own request gets it up", kUserA, kCharacterA, -1},
      {"the other one may sit now", kUserB, kCharacterB, kCharacterB},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    BitStream stream = request(step.iCharacter);
    EXPECT_TRUE(pSeat->readSettings(stream, step.uSender));
    EXPECT_EQ(pSeat->getSeatedCharacterId(), step.iSeatedAfter);
    EXPECT_EQ(pSeat->isActive(), step.iSeatedAfter > 0);
  }
  // The lock follows the seat: the first character is free again, the second is held by the seat.
  EXPECT_FALSE(character(kCharacterA)->getLockingInteractable());
  EXPECT_FALSE(character(kCharacterA)->isSeated());
  EXPECT_EQ(character(kCharacterB)->getLockingInteractable(), pSeat);
  EXPECT_TRUE(character(kCharacterB)->isSeated());
  // A record cut short changes nothing.
  BitStream empty;
  EXPECT_FALSE(pSeat->readSettings(empty, kUserB));
  EXPECT_EQ(pSeat->getSeatedCharacterId(), kCharacterB);
}

TEST_F(SeatTest, ACharacterSitsInOnePartAtATime) {
  auto pFirst = make<SeatController>(1);
  auto pSecond = make<SeatController>(2);
  BitStream sit = request(kCharacterA), again = request(kCharacterA);
  ASSERT_TRUE(pFirst->readSettings(sit, kUserA));
  ASSERT_TRUE(pSecond->readSettings(again, kUserA));
  EXPECT_EQ(pFirst->getSeatedCharacterId(), kCharacterA);
  EXPECT_EQ(pSecond->getSeatedCharacterId(), -1);
  // A character type that may only use camera seats sits in no other seat.
  character(kCharacterB)->m_uidCharacterType = Character::kBuilderType;
  BitStream builder = request(kCharacterB);
  ASSERT_TRUE(pSecond->readSettings(builder, kUserB));
  EXPECT_EQ(pSecond->getSeatedCharacterId(), -1);
  EXPECT_FALSE(pSecond->canSeat(character(kCharacterB).get()));
  auto pCamera = make<CameraController>(3);
  EXPECT_TRUE(pCamera->onInteract(character(kCharacterB)));
  EXPECT_EQ(pCamera->getSeatedCharacterId(), kCharacterB);
  EXPECT_FALSE(character(kCharacterB)->isSeated()); // a camera seat holds without seating
}

TEST_F(SeatTest, ReceivedStatesSeatAndSavesNever) {
  struct Case {
    const char* szName;
    int32_t iSeatedBefore;
    int32_t iRecord;
    bool bFromDatabase;
    int32_t iSeatedAfter;
  } cases[] = {
      {"a state seats the named character", -1, kCharacterA, false, kCharacterA},
      {"a save seats nobody", -1, kCharacterA, true, -1},
      {"an unknown id seats nobody", -1, 999, false, -1},
      {"nobody empties the seat", kCharacterA, -1, false, -1},
      {"a save leaves a seated character", kCharacterA, -1, true, kCharacterA},
      {"another name leaves the seat as it is", kCharacterA, kCharacterB, false, kCharacterA},
  };
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pSeat = make<SeatController>(uId++);
    if (c.iSeatedBefore > 0) pSeat->m_seat.seat(character(c.iSeatedBefore));
    BitStream record;
    record.Write(uint8_t(0));
    record.Write(uint8_t(0));
    record.Write(c.iRecord);
    pSeat->readState(record, c.bFromDatabase);
    EXPECT_EQ(pSeat->getSeatedCharacterId(), c.iSeatedAfter);
    pSeat->releaseInteraction();
    EXPECT_EQ(pSeat->getSeatedCharacterId(), -1);
  }
}

TEST_F(SeatTest, TheSeatedPlayersKeys) {
  auto pSeat = make<SeatController>(1);
  std::vector<std::shared_ptr<ButtonController>> vecButtons;
  for (uint32_t i = 0; i < 3; ++i) {
    vecButtons.push_back(make<ButtonController>(10 + i));
    ASSERT_TRUE(pSeat->addChild(vecButtons.back()));
  }
  pSeat->m_seat.seat(character(kCharacterA));
  struct Key {
    const char* szName;
    uint32_t uAction;
    bool bRelease;
    bool bResult;
    int32_t iPressed;  // the button that got the press, -1 none
    int32_t iReleased; // the button that got the release, -1 none
  } keys[] = {
      {"item2 presses the third child", ControllerAction::Item0 + 2, false, true, 2, -1},
      {"releasing item2 releases it", ControllerAction::Item0 + 2, true, true, -1, 2},
      {"item3 has no child and is still taken", ControllerAction::Item0 + 3, false, true, -1, -1},
      {"item0 presses the first", ControllerAction::Item0, false, true, 0, -1},
      {"attack is swallowed", ControllerAction::Attack, false, true, -1, -1},
      {"create is swallowed", ControllerAction::Create, false, true, -1, -1},
      {"exit goes on to the player", ControllerAction::Exit, false, false, -1, -1},
      {"a direction goes on to the player", ControllerAction::Left, false, false, -1, -1},
      {"releasing use goes on", ControllerAction::Use, true, false, -1, -1},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.szName);
    for (auto& p : vecButtons)
      p->clearSettingsChanged();
    const bool bResult = k.bRelease ? pSeat->onActionRelease(k.uAction) : pSeat->onAction(k.uAction);
    EXPECT_EQ(bResult, k.bResult);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(vecButtons[i]->hasSettingsChanged() && !vecButtons[i]->m_bReleasePending, i == k.iPressed)
          << i;
      EXPECT_EQ(vecButtons[i]->m_bReleasePending, i == k.iReleased) << i;
    }
  }
  // Use and jump file a request to get up with the seated character's id.
  for (uint32_t uAction : {ControllerAction::Use, ControllerAction::Jump}) {
    pSeat->clearSettingsChanged();
    EXPECT_TRUE(pSeat->onAction(uAction));
    EXPECT_EQ(pSeat->m_seat.m_iPendingUserId, kCharacterA);
  }
}

TEST_F(SeatTest, TheLocalPlayerGetsTheWindowAndLetsGoOfItsButtons) {
  g_localUserId = kUserA;
  auto pSeat = make<SeatController>(1);
  auto pButton = make<ButtonController>(10);
  auto pOther = make<ButtonController>(11);
  ASSERT_TRUE(pSeat->addChild(pButton));
  ASSERT_TRUE(pSeat->addChild(pOther));
  // A remote player: no window, nothing released.
  pSeat->m_seat.seat(character(kCharacterB));
  EXPECT_TRUE(m_gui.vecOpened.empty());
  pSeat->m_seat.unseat();
  EXPECT_FALSE(pButton->m_bReleasePending);
  // The local player: the seat window, its grid, every child released once on getting up.
  pSeat->m_seat.seat(character(kCharacterA));
  ASSERT_EQ(m_gui.vecOpened.size(), 1u);
  EXPECT_EQ(m_gui.vecOpened[0], (std::pair<std::string, uint32_t>{"Seat", 1}));
  pSeat->updateVisuals(0.016f);
  EXPECT_EQ(m_gui.mapWidgets["ButtonGrid.item0"]["active"], Json::Value(false));
  EXPECT_TRUE(m_gui.mapWidgets["ButtonGrid.item1"].isObject());
  for (int i = 2; i < 10; ++i)
    EXPECT_TRUE(m_gui.mapWidgets["ButtonGrid.item" + std::to_string(i)].isNull()) << i;
  pSeat->m_seat.unseat();
  EXPECT_TRUE(pButton->m_bReleasePending);
  EXPECT_TRUE(pOther->m_bReleasePending);
  EXPECT_EQ(m_gui.vecClosed, std::vector<uint32_t>{1});
  // A camera seat opens the camera window; use, jump and exit get up at once.
  auto pCamera = make<CameraController>(2);
  for (uint32_t uAction : {ControllerAction::Use, ControllerAction::Jump, ControllerAction::Exit}) {
    ASSERT_TRUE(pCamera->onInteract(character(kCharacterA)));
    EXPECT_EQ(pCamera->getSeatedCharacterId(), kCharacterA);
    EXPECT_TRUE(pCamera->onAction(uAction));
    EXPECT_EQ(pCamera->getSeatedCharacterId(), -1);
  }
  EXPECT_EQ(m_gui.vecOpened.back(), (std::pair<std::string, uint32_t>{"Camera", 2}));
  EXPECT_TRUE(pCamera->onAction(ControllerAction::Left));
  EXPECT_FALSE(pCamera->hasSettingsChanged());
}

TEST_F(SeatTest, ThePoseDescription) {
  SeatController seat(1);
  Json::Value description;
  Json::Value bones(Json::arrayValue);
  auto bone = [](const char* szName, double x, double y, double z, bool bSteers) {
    Json::Value b;
    if (szName) b["name"] = szName;
    b["offset"]["x"] = x;
    b["offset"]["y"] = y;
    b["offset"]["z"] = z;
    b["steers"] = bSteers;
    return b;
  };
  bones.append(bone("Hand", 4, 0, 2, true));
  bones.append(bone(nullptr, 1, 1, 1, false));
  bones.append(bone("", 1, 1, 1, false));
  bones.append(bone("Foot", 1, 2, 3, false));
  bones.append(bone("Hand", 8, 0, 0, false)); // the later one holds
  description["bones"] = bones;
  description["ragdollFile"] = "$DATA/seated.json";
  ASSERT_TRUE(seat.loadDefinition(description));
  const auto& mapBones = seat.m_seat.m_mapBones;
  ASSERT_EQ(mapBones.size(), 2u);
  EXPECT_EQ(mapBones.at("Hand").offset, Vec3(2.0f, 0.0f, 0.0f));
  EXPECT_FALSE(mapBones.at("Hand").bSteers);
  EXPECT_EQ(mapBones.at("Foot").offset, Vec3(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(seat.m_seat.m_ragdollFile, "$DATA/seated.json");
}

TEST_F(SeatTest, SeatChildrenAreOnlyPartsASeatCanUse) {
  auto pSeat = make<SeatController>(1);
  std::vector<std::shared_ptr<ButtonController>> vecButtons;
  for (uint32_t i = 0; i < 10; ++i) {
    vecButtons.push_back(make<ButtonController>(10 + i));
    ASSERT_TRUE(pSeat->addChild(vecButtons.back()));
  }
  EXPECT_EQ(pSeat->getAvailableChildConnectionCount(ConnectionType::Seated, true), 0);
  EXPECT_EQ(m_gui.vecAlerts.size(), 1u);
  EXPECT_EQ(pSeat->getAvailableChildConnectionCount(ConnectionType::Logic, true), 0);
  EXPECT_EQ(m_gui.vecAlerts.size(), 1u);
  ASSERT_TRUE(pSeat->removeChild(vecButtons[3]));
  EXPECT_EQ(pSeat->getAvailableChildConnectionCount(ConnectionType::Seated, false), 1);
  EXPECT_EQ(pSeat->m_seat.getChildren()[3], vecButtons[4]);
  // A driver's seat child whose input lost the "seated" bit but still takes power stays linked
  // and leaves the seat's keys, with a warning.
  class PowerOnly : public ButtonController {
  public:
    using ButtonController::ButtonController;
    uint32_t getConnectionTypeIn() const override {
      return m_bSeatedInput ? ConnectionType::Seated : ConnectionType::Power;
    }
    bool m_bSeatedInput = true;
  };
  auto pDriver = make<SteeringController>(2);
  auto pOdd = make<PowerOnly>(99);
  auto pButton = make<ButtonController>(98);
  ASSERT_TRUE(pDriver->addChild(pOdd));
  ASSERT_TRUE(pDriver->addChild(pButton));
  pOdd->m_bSeatedInput = false;
  LogCapture log;
  pDriver->validateConnections();
  EXPECT_EQ(log.count("Removed illegal seat connection: 99 (2)"), 1u);
  EXPECT_EQ(pDriver->m_seat.getChildren(), (std::vector<std::shared_ptr<ControllerBase>>{pButton}));
  EXPECT_EQ(pDriver->getChildren(), (std::vector<uint32_t>{99, 98}));
  // Removing every link empties the keys too.
  EXPECT_EQ(pSeat->removeAllChildren(), 9u);
  EXPECT_TRUE(pSeat->m_seat.getChildren().empty());
}

// The driver's seat turns its steering wheel: the part's animations run from the start, held
// straight ahead, and follow the wheel's pose as the driver steers (0 full left, 1 full right),
// the visuals marked changed while they move so that the part is drawn again.
TEST_F(SeatTest, TheDriversSeatAnimationsFollowTheSteeringWheel) {
  auto pDriver = make<SteeringController>(1);
  pDriver->addAnimation("steer");
  ASSERT_TRUE(pDriver->loadDefinition(Json::Value(Json::objectValue)));
  ASSERT_EQ(pDriver->getAnimations().count("steer"), 1u);
  EXPECT_TRUE(pDriver->getAnimations().at("steer").bEnabled);
  EXPECT_FLOAT_EQ(pDriver->getAnimations().at("steer").fProgress, 0.5f);
  struct Row {
    const char* szName;
    uint8_t uFlags;
    int iFrames;
    float fProgress;
  } const rows[] = {
      {"right held: a tenth of a second turns the wheel part of the way", SteeringFlag::Right, 6,
       0.5f + 0.5f * 6 * 0.016f * 4.2441f},
      {"held on, it reaches full right lock and stays there", SteeringFlag::Right, 30, 1.0f},
      {"let go, it comes back straight", 0, 30, 0.5f},
      {"left held, it goes to full left lock", SteeringFlag::Left, 30, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    pDriver->m_steering.m_uSteeringFlags = row.uFlags;
    pDriver->updateTick(1);
    pDriver->m_bVisualsChanged = false;
    for (int i = 0; i < row.iFrames; ++i)
      pDriver->updateVisuals(0.016f);
    EXPECT_NEAR(pDriver->getAnimations().at("steer").fProgress, row.fProgress, 1e-4f);
    EXPECT_NEAR(pDriver->getPoseWeight(0), row.fProgress, 1e-4f);
    EXPECT_TRUE(pDriver->m_bVisualsChanged);
    EXPECT_TRUE(pDriver->getAnimations().at("steer").bEnabled);
  }
}

TEST_F(SeatTest, TheSeatedRagdollPlacesTheSeatsBones) {
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(R"({"ragdollFile": "$DATA/drive.json", "bones": [
      {"name": "Hand", "offset": {"x": 4}, "steers": true},
      {"name": "Foot", "offset": {"z": 4}, "freeRotation": true},
      {"name": "Head", "offset": {"y": 8}}]})",
                                   description));
  auto pDriver = make<SteeringController>(1);
  ASSERT_TRUE(pDriver->loadDefinition(description));
  pDriver->m_steering.m_vWheelPivot = Vec3(0.5f, 0.0f, 0.0f);
  pDriver->m_steering.m_vWheelAxis = Vec3(0.0f, 0.0f, 2.0f); // not unit: only its direction counts
  // The physics steps turned the wheel a quarter turn; the frame sees it once it is handed over.
  pDriver->m_steering.m_fWheelAngle = float(M_PI / 2);
  pDriver->frameUpdate(1);
  auto pSeat = make<SeatController>(2);
  ASSERT_TRUE(pSeat->loadDefinition(description));
  const std::vector<std::string> vecSkeleton = {"Hand", "Foot", "Spine"};

  struct Row {
    const char* szName;
    SeatController* pPart;
    Vec3 hand;
    size_t uWarnings;
  } const rows[] = {
      {"the wheel turns the hand about its pivot", pDriver.get(), Vec3(0.5f, 0.5f, 0.0f), 0},
      {"a seat that does not steer", pSeat.get(), Vec3(1.0f, 0.0f, 0.0f), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::shared_ptr<Character> pCharacter = character(kCharacterA);
    row.pPart->m_seat.seat(pCharacter);
    AnimatedCharacter animated;
    LogCapture log;
    animated.updateSeatedRagdoll(*pCharacter, vecSkeleton);
    animated.updateSeatedRagdoll(*pCharacter, vecSkeleton);
    EXPECT_EQ(log.count("skeleton is affected by steering but has no steering component"), row.uWarnings);
    ASSERT_TRUE(animated.m_pSeatedRagdoll);
    const auto& mapPlaced = animated.m_pSeatedRagdoll->m_mapPlacedBones;
    ASSERT_EQ(mapPlaced.size(), 2u) << "only bones both the skeleton and the seat name";
    const Vec3 hand = mapPlaced.at("Hand").position;
    EXPECT_NEAR(hand.x, row.hand.x, 1e-5f);
    EXPECT_NEAR(hand.y, row.hand.y, 1e-5f);
    EXPECT_NEAR(hand.z, row.hand.z, 1e-5f);
    EXPECT_EQ(mapPlaced.at("Foot").position, Vec3(0.0f, 0.0f, 1.0f)) << "no steering: the offset";
    EXPECT_TRUE(mapPlaced.at("Foot").bKeepRotation);
    EXPECT_FALSE(mapPlaced.at("Hand").bKeepRotation);
    EXPECT_EQ(animated.m_pSeatedRagdoll->m_sRagdollFile, "$DATA/drive.json");
    row.pPart->releaseInteraction();
    animated.updateSeatedRagdoll(*pCharacter, vecSkeleton);
    EXPECT_FALSE(animated.m_pSeatedRagdoll) << "standing again";
  }
}

// The wheel angle is stepped by the physics task while the frame places the seated bones: the frame
// draws the angle handed over when the frame's tasks last finished (frameUpdate), the physics
// step's own pins the angle it is stepping.
TEST_F(SeatTest, TheFrameDrawsTheHandedOverWheelAngleAndThePinsTheSteppedOne) {
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(R"({"ragdollFile": "$DATA/drive.json", "bones": [
      {"name": "Hand", "offset": {"x": 4}, "steers": true}]})",
                                   description));
  auto pDriver = make<SteeringController>(1);
  ASSERT_TRUE(pDriver->loadDefinition(description));
  pDriver->m_steering.m_vWheelPivot = Vec3(0.5f, 0.0f, 0.0f);
  pDriver->m_steering.m_vWheelAxis = Vec3(0.0f, 0.0f, 1.0f);
  std::shared_ptr<Character> pCharacter = character(kCharacterA);
  pDriver->m_seat.seat(pCharacter);
  // Right held: the tick makes the input, the hand-over gives it to the physics step.
  pDriver->m_steering.m_uSteeringFlags = SteeringFlag::Right;
  pDriver->updateTick(1);
  pDriver->postTick();
  const std::vector<std::string> vecBones = {"Hand"};
  AnimatedCharacter animated;
  RagDoll3 pinned;
  pinned.setPinSeat(pDriver, vecBones);
  // The hand one metre out, turned about the pivot by the angle.
  auto hand = [](float fAngle) {
    return Vec3(0.5f + 0.5f * std::cos(fAngle), 0.5f * std::sin(fAngle), 0.0f);
  };
  const float fStep = 0.7853982f * 0.1061025f;

  struct Row {
    const char* szName;
    int iPhysicsSteps;
    bool bHandOver;
    float fDrawnAngle;
    float fPinnedAngle;
  } const rows[] = {
      {"nothing stepped yet", 0, false, 0.0f, 0.0f},
      {"three steps turn the wheel; the frame keeps the last handed-over angle", 3, false, 0.0f, 3 * fStep},
      {"the hand-over publishes the stepped angle", 0, true, 3 * fStep, 3 * fStep},
      {"two more steps before the next hand-over", 2, false, 3 * fStep, 5 * fStep},
      {"handed over again", 0, true, 5 * fStep, 5 * fStep},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    for (int i = 0; i < row.iPhysicsSteps; ++i) {
      pDriver->prePhysicsTick();
      pinned.updatePins(i);
    }
    if (row.bHandOver) pDriver->frameUpdate(1);
    animated.updateSeatedRagdoll(*pCharacter, vecBones);
    ASSERT_TRUE(animated.m_pSeatedRagdoll);
    const Vec3 drawn = animated.m_pSeatedRagdoll->m_mapPlacedBones.at("Hand").position;
    const Vec3 drawnWanted = hand(row.fDrawnAngle);
    EXPECT_NEAR(drawn.x, drawnWanted.x, 1e-5f);
    EXPECT_NEAR(drawn.y, drawnWanted.y, 1e-5f);
    EXPECT_NEAR(pDriver->m_steering.getPublishedWheelAngle(), row.fDrawnAngle, 1e-6f);
    if (row.iPhysicsSteps == 0) continue;
    const Vec3 pin = pinned.getPinnedBones().at("Hand").position;
    const Vec3 pinWanted = hand(row.fPinnedAngle);
    EXPECT_NEAR(pin.x, pinWanted.x, 1e-5f);
    EXPECT_NEAR(pin.y, pinWanted.y, 1e-5f);
  }
  pinned.setPinSeat(nullptr, {});
  pDriver->releaseInteraction();
}

// A seat on a body turned a quarter about +z and lifted: the seat's +y axis points along world -x.
class SeatPlacementTest : public SeatTest {
protected:
  template <typename T> std::shared_ptr<T> placedSeat(uint32_t uId) {
    btTransform frame(btQuaternion(btVector3(0, 0, 1), float(M_PI / 2)), btVector3(10, 20, 5));
    auto pBody = std::make_shared<DynamicBody>(uint32_t(uId));
    pBody->setWorldId(1);
    pBody->m_iCreationId = 7;
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, std::make_shared<BodyPhysicsProxy>(int32_t(uId), 1, &m_box, 10.0f, frame,
                                                                  BodyPhysicsProxyFlags::Dynamic));
    auto pSeat = make<T>(uId);
    m_pShape = host(*pSeat, int32_t(uId));
    m_seatFrame = frame * partLocalTransform(*m_pShape);
    return pSeat;
  }
  static void expectAt(const Character& character, const btVector3& at, float fYaw) {
    const Vec3 position = character.getWorldPosition();
    EXPECT_NEAR(position.x, at.x(), 1e-4f);
    EXPECT_NEAR(position.y, at.y(), 1e-4f);
    EXPECT_NEAR(position.z, at.z(), 1e-4f);
    EXPECT_NEAR(character.m_fYaw, fYaw, 1e-4f);
  }
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<ChildShape> m_pShape;
  btTransform m_seatFrame;
};

TEST_F(SeatPlacementTest, ASeatedCharacterMovesIntoTheSeatAndGetsUpAboveIt) {
  auto pSeat = placedSeat<SeatController>(60);
  std::shared_ptr<Character> pCharacter = character(kCharacterA);
  pCharacter->m_position = Vec3(-50.0f, 0.0f, 0.0f);
  BitStream sit = request(kCharacterA);
  ASSERT_TRUE(pSeat->readSettings(sit, kUserA));
  expectAt(*pCharacter, m_seatFrame.getOrigin(), float(M_PI / 2));
  BitStream up = request(kCharacterA);
  ASSERT_TRUE(pSeat->readSettings(up, kUserA));
  expectAt(*pCharacter, m_seatFrame.getOrigin() + btVector3(0, 0, 1), float(M_PI / 2));

  // A camera seat is watched through from where one stands: nobody moves.
  auto pCamera = placedSeat<CameraController>(61);
  pCharacter->m_position = Vec3(-50.0f, 0.0f, 0.0f);
  pCharacter->m_fYaw = 0.0f;
  ASSERT_TRUE(pCamera->onInteract(pCharacter));
  ASSERT_TRUE(pCamera->onAction(ControllerAction::Exit));
  expectAt(*pCharacter, btVector3(-50, 0, 0), 0.0f);
}

TEST_F(SeatPlacementTest, ASeatedCharacterGoesWhereItsPartGoes) {
  auto pSeat = placedSeat<SeatController>(62);
  std::shared_ptr<Character> pCharacter = character(kCharacterA);
  BitStream sit = request(kCharacterA);
  ASSERT_TRUE(pSeat->readSettings(sit, kUserA));
  pCharacter->m_fYaw = 0.25f; // the seated player looks about
  // The part drives 0.5 along +x in one tick and turns about its own up axis.
  std::shared_ptr<BodyPhysicsProxy> pProxy = m_creations.getBodyProxy(62);
  ASSERT_TRUE(pProxy);
  btTransform moved = pProxy->m_pDynamicsWorldRigidBody->getWorldTransform();
  moved.setOrigin(moved.getOrigin() + btVector3(0.5f, 0, 0));
  moved.setRotation(btQuaternion(btVector3(0, 0, 1), 0.3f) * moved.getRotation());
  pProxy->m_pDynamicsWorldRigidBody->setWorldTransform(moved);
  const btVector3 seatAt = (pProxy->getWorldMatrix() * partLocalTransform(*m_pShape)).getOrigin();
  const Vec3 before = pCharacter->getWorldPosition();
  m_characters.updateVelocities();
  expectAt(*pCharacter, seatAt, 0.25f);
  const Vec3 velocity = pCharacter->m_velocity;
  EXPECT_NEAR(velocity.x, (float(seatAt.x()) - before.x) * 40.0f, 1e-3f);
  EXPECT_NEAR(velocity.y, (float(seatAt.y()) - before.y) * 40.0f, 1e-3f);

  // Up and out, it stays where it stood when the part drives on.
  BitStream up = request(kCharacterA);
  ASSERT_TRUE(pSeat->readSettings(up, kUserA));
  const Vec3 standing = pCharacter->getWorldPosition();
  moved.setOrigin(moved.getOrigin() + btVector3(3, 0, 0));
  pProxy->m_pDynamicsWorldRigidBody->setWorldTransform(moved);
  m_characters.updateVelocities();
  EXPECT_EQ(pCharacter->getWorldPosition(), standing);
}

// The seated character's own objects in worlds of the test's own (the seat's body is in none: the
// frames below step it by hand).
class SeatedDrawnPlaceTest : public SeatPlacementTest {
protected:
  struct Parts {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
  };
  void TearDown() override {
    g_rigworkNetObjManager = &m_netObjects;
    if (std::shared_ptr<Character> pCharacter = character(kCharacterA)) pCharacter->removeFromWorlds();
    SeatPlacementTest::TearDown();
  }
  CharacterWorlds worlds() { return CharacterWorlds{&m_dynamics, &m_tick, &m_drawn, nullptr}; }

  Parts m_dynamicsParts, m_tickParts, m_drawnParts;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_dynamics{&m_dynamicsParts.dispatcher, &m_dynamicsParts.broadphase, &m_solver,
                                     &m_dynamicsParts.config};
  btCollisionWorld m_tick{&m_tickParts.dispatcher, &m_tickParts.broadphase, &m_tickParts.config};
  btCollisionWorld m_drawn{&m_drawnParts.dispatcher, &m_drawnParts.broadphase, &m_drawnParts.config};
};

// Frame by frame, the character sitting in a car that drives, jolts, turns and takes the host's
// corrections is drawn where the frame draws its seat: after the frame's pass, and all the while the
// frame is drawn, also once the logic has synced between the two ticks of a frame (the seat's tick
// place then runs a tick ahead of where the seat is drawn).
TEST_F(SeatedDrawnPlaceTest, ASeatedCharacterIsDrawnWhereItsSeatIsDrawnFrameByFrame) {
  auto pSeat = placedSeat<SeatController>(80);
  std::shared_ptr<Character> pCharacter = character(kCharacterA);
  pCharacter->addToWorlds(worlds());
  BitStream sit = request(kCharacterA);
  ASSERT_TRUE(pSeat->readSettings(sit, kUserA));
  pCharacter->tick();
  ASSERT_EQ(pCharacter->getStance(), Character::kStanceSeated);
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  std::shared_ptr<BodyPhysicsProxy> pProxy = m_creations.getBodyProxy(80);
  ASSERT_TRUE(pProxy);
  btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;
  g_rigworkNetObjManager = nullptr; // a client's copy of the car: drawn carried on between ticks

  const auto drawnSeat = [&] {
    return (pProxy->computeBodyWorldMatrix() * partLocalTransform(*m_pShape)).getOrigin();
  };
  const auto tickSeat = [&] {
    return (pProxy->getWorldMatrix() * partLocalTransform(*m_pShape)).getOrigin();
  };
  const auto drawnCharacter = [&] {
    return proxy.m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin();
  };
  const auto expectOnDrawnSeat = [&](const char* szWhen) {
    EXPECT_LT(drawnCharacter().distance(drawnSeat()), 1e-4f)
        << szWhen << ": drawn at " << drawnCharacter().x() << "," << drawnCharacter().y() << ","
        << drawnCharacter().z() << ", the seat drawn at " << drawnSeat().x() << "," << drawnSeat().y() << ","
        << drawnSeat().z();
    EXPECT_LT(
        proxy.m_pInterpolatedRaycastCollisionObject2->getWorldTransform().getOrigin().distance(drawnSeat()),
        1e-4f)
        << szWhen << ": the drawn capsule";
  };

  struct Frame {
    const char* szName;
    uint32_t uTicks;
    float fLeftover;
    btVector3 velocity, angular;
    btVector3 jolt;   // a sudden move in the frame's first tick (a bump the car goes over)
    bool bCorrection; // the host's state moves the body before the frame's ticks
  } const frames[] = {
      {"driving, one tick", 1, 0.010f, {6, 0, 0}, {0, 0, 0}, {0, 0, 0}, false},
      {"driving, two ticks", 2, 0.020f, {6, 0, 0}, {0, 0, 0}, {0, 0, 0}, false},
      {"a jolt up and aside", 2, 0.004f, {6, 0, 0}, {0, 0, 0}, {0, 0.2f, 0.3f}, false},
      {"turning, two ticks", 2, 0.015f, {6, 2, 0}, {0, 0, 1.5f}, {0, 0, 0}, false},
      {"the host's state corrects the car", 2, 0.012f, {6, 0, 0}, {0, 0, 0}, {0, 0, 0}, true},
      {"the correction blending out", 2, 0.022f, {8, 0, 0}, {0, 0, 0}, {0, 0, 0}, false},
      {"a frame without ticks", 0, 0.024f, {8, 0, 0}, {0, 0, 0}, {0, 0, 0}, false},
  };
  uint32_t uTick = 700;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.szName);
    if (frame.bCorrection) {
      btTransform received = body.getWorldTransform();
      received.setOrigin(received.getOrigin() + btVector3(0.4f, -0.3f, 0.1f));
      pProxy->applyReceivedState(uTick, received, frame.velocity, frame.angular, true);
    }
    for (uint32_t i = 0; i < frame.uTicks; ++i) {
      // The step: the body carried on by a tick at its velocities (and the jolt in the first).
      btTransform next;
      btTransformUtil::integrateTransform(body.getWorldTransform(), frame.velocity, frame.angular, 0.025f,
                                          next);
      if (i == 0) next.setOrigin(next.getOrigin() + frame.jolt);
      body.setCenterOfMassTransform(next);
      body.setLinearVelocity(frame.velocity);
      body.setAngularVelocity(frame.angular);
      body.setInterpolationLinearVelocity(frame.velocity);
      body.setInterpolationAngularVelocity(frame.angular);
      ++uTick;
      // The logic's sync between the two ticks of a frame, while the frame is drawn.
      if (i == 0 && frame.uTicks == 2) {
        m_characters.updateVelocities();
        expectOnDrawnSeat("between the frame's ticks");
      }
    }
    // The next frame's start: the sync after the ticks, then the pass that draws the moving bodies.
    if (frame.uTicks > 0) m_characters.updateVelocities();
    pProxy->updateAfterStep(0.016f, uTick, frame.uTicks, frame.fLeftover);
    pCharacter->updateTumble(0.016, uTick, frame.uTicks, frame.fLeftover);
    expectOnDrawnSeat("after the pass");
    if (frame.uTicks > 0) {
      const btVector3 tick = tickSeat();
      EXPECT_LT(glm::distance(pCharacter->getWorldPosition(),
                              Vec3(float(tick.x()), float(tick.y()), float(tick.z()))),
                1e-4f)
          << "its tick place is the seat's last tick";
      EXPECT_GT(drawnSeat().distance(tickSeat()), 0.02f) << "the seat is drawn apart from its last tick";
    }
  }
}

TEST_F(SeatPlacementTest, ADownedOrLeavingCharacterGetsUpAndTheSeatIsFreeForEveryPeer) {
  struct Row {
    const char* szName;
    bool bDowned, bRemoved;
  } const rows[] = {{"downed", true, false}, {"removed", false, true}};
  uint32_t uId = 70;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    auto pSeat = placedSeat<SeatController>(uId++);
    std::shared_ptr<Character> pCharacter = character(kCharacterA);
    ASSERT_TRUE(pCharacter);
    BitStream sit = request(kCharacterA);
    ASSERT_TRUE(pSeat->readSettings(sit, kUserA));
    const int32_t iRevision = pSeat->getRevision();
    if (row.bDowned) pCharacter->m_uStateFlags |= 0x01;
    if (row.bRemoved) m_characters.removeCharacter(kCharacterA);
    m_characters.tickCharacters();
    EXPECT_EQ(pSeat->getSeatedCharacterId(), -1);
    EXPECT_FALSE(pCharacter->getLockingInteractable());
    EXPECT_GT(pSeat->getRevision(), iRevision) << "the state carries the empty seat";
    pCharacter->m_uStateFlags = 0;
  }
}

} // namespace

namespace {

// The shipped character figure is authored 1.9 m tall and drawn at its capsule's 1.4 m: the seats'
// reach to its hands and feet and its height over the pelvis are at that scale.
constexpr float kFigure = 1.4f / 1.9f;

// The shipped driver seat and the shipped seated ragdoll, in a dynamics world of the test's own:
// the character sits with its pelvis, hands and feet pinned to the seat and its head held up, the
// hands turning with the wheel; when the seat speeds up along the way the driver faces, the chest
// and head are left behind (they sway back) and come up again once the speed is steady; the
// skeleton's bones are drawn where the bodies are; standing up takes every body out of the world.
class SeatedRagdollTest : public SeatPlacementTest {
protected:
  void SetUp() override {
    SeatPlacementTest::SetUp();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
    m_world.setGravity(btVector3(0, 0, -10));
  }
  // The shipped part's controller description.
  static Json::Value shippedDescription(const char* szPart, const char* szKey) {
    Json::Value set;
    EXPECT_TRUE(loadJsonFile("$GAME_DATA/Objects/Database/ShapeSets/parts.json", set));
    for (const Json::Value& part : set["partList"])
      if (part["name"].asString() == szPart) return part[szKey];
    ADD_FAILURE() << szPart;
    return Json::Value();
  }
  // Where a point of the world is in the seat's frame as the seat body stands.
  btVector3 inSeat(const btVector3& world) const {
    return (m_pProxy->getWorldMatrix() * partLocalTransform(*m_pShape)).inverse() * world;
  }
  btVector3 bodyAt(const RagDoll3& ragdoll, const char* szName) const {
    for (const RagDoll3::Body& body : ragdoll.getBodies())
      if (body.sName == szName) return body.pBody->getWorldTransform().getOrigin();
    ADD_FAILURE() << szName;
    return btVector3(0, 0, 0);
  }
  // One frame of four steps: the seat handed over, then before each step the pins, the seat body
  // carried on at its velocity (speeding up by the acceleration along the seat's -y).
  void frame(RagDoll3& ragdoll, const std::shared_ptr<ControllerBase>& pSeat, float fAcceleration) {
    ragdoll.setPinSeat(pSeat, {});
    btRigidBody& seatBody = *m_pProxy->m_pDynamicsWorldRigidBody;
    for (int32_t i = 0; i < 4; ++i) {
      ragdoll.updatePins(i);
      m_world.stepSimulation(0.025f, 1, 0.025f);
      const btVector3 forward = seatBody.getWorldTransform().getBasis() * btVector3(0, -1, 0);
      seatBody.setLinearVelocity(seatBody.getLinearVelocity() + forward * fAcceleration * 0.025f);
      btTransform moved = seatBody.getWorldTransform();
      moved.setOrigin(moved.getOrigin() + seatBody.getLinearVelocity() * 0.025f);
      seatBody.setWorldTransform(moved);
    }
    ragdoll.setPinSeat(nullptr, {});
  }

  DirectoryManager m_directories;
  TempDir m_cache;
  ResourceManager m_resources{0};
  btDbvtBroadphase m_broadphase;
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher{&m_configuration};
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_world{&m_dispatcher, &m_broadphase, &m_solver, &m_configuration};
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
};

TEST_F(SeatedRagdollTest, TheDriverSitsPinnedToTheSeatSwaysBackAsItSpeedsUpAndStandsUpOutOfTheWorld) {
  auto pDriver = placedSeat<SteeringController>(90);
  ASSERT_TRUE(pDriver->loadDefinition(shippedDescription("Driver seat", "steering")));
  m_pProxy = m_creations.getBodyProxy(90);
  ASSERT_TRUE(m_pProxy);
  // The wheel's pivot and axis as the shipped seat's mesh places them, turned a quarter left.
  pDriver->m_steering.m_vWheelPivot = Vec3(0.0f, -0.3f, 0.2f);
  pDriver->m_steering.m_vWheelAxis = glm::normalize(Vec3(0.0f, -0.5f, 0.866f));
  pDriver->m_steering.m_fWheelAngle = float(M_PI / 2);
  pDriver->frameUpdate(1);
  std::shared_ptr<Character> pCharacter = character(kCharacterA);
  pDriver->m_seat.seat(pCharacter);
  ASSERT_TRUE(pCharacter->isSeated());
  CharacterWorlds worlds;
  worlds.pDynamics = &m_world;
  pCharacter->addToWorlds(worlds);
  const int iObjectsStanding = m_world.getNumCollisionObjects();

  auto pMesh = std::make_shared<AnimatedMesh>();
  ASSERT_TRUE(pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend",
                                       MeshFlags::MESH_POSITION | MeshFlags::MESH_SKIN, true));
  AnimatedCharacter animated;
  animated.initialise(pMesh, false, 0, false);
  animated.updateSeatedRagdoll(*pCharacter);
  RagDoll3* pRagdoll = animated.getSeatedRagdoll();
  ASSERT_NE(pRagdoll, nullptr);
  ASSERT_EQ(pRagdoll->getBodies().size(), 11u);
  EXPECT_EQ(pRagdoll->getWorld(), &m_world);
  EXPECT_EQ(m_world.getNumCollisionObjects(), iObjectsStanding + 11);
  EXPECT_EQ(m_world.getNumConstraints(), 10);
  EXPECT_EQ(pRagdoll->getBodies()[0].pBody->getLocalInertia(), btVector3(0, 0, 0))
      << "the root does not turn";

  // Settled at rest: the pinned bodies are where the seat puts them, the head above the pelvis.
  for (int i = 0; i < 40; ++i)
    frame(*pRagdoll, pDriver, 0.0f);
  const auto near = [](const btVector3& a, const btVector3& b, float fTolerance) {
    return (a - b).length() < fTolerance;
  };
  const Quat wheel = glm::angleAxis(float(M_PI / 2), pDriver->m_steering.m_vWheelAxis);
  const Vec3 handOffset = Vec3(0.15f, -0.45f, 0.1f) * kFigure;
  const Vec3 hand =
      pDriver->m_steering.m_vWheelPivot + wheel * (handOffset - pDriver->m_steering.m_vWheelPivot);
  struct Pin {
    const char* szBody;
    btVector3 inSeat;
  } const pins[] = {{"Pelvis", btVector3(0, 0, 0)},
                    {"Foot_L", btVector3(0.12f, -0.6f, -0.6f) * kFigure},
                    {"Foot_R", btVector3(-0.12f, -0.6f, -0.6f) * kFigure},
                    {"Hand_L", btVector3(hand.x, hand.y, hand.z)}};
  // The last step moved the seat on after its pins: compare with the frame the pins used.
  for (const Pin& pin : pins)
    EXPECT_TRUE(near(inSeat(bodyAt(*pRagdoll, pin.szBody)), pin.inSeat, 0.03f))
        << pin.szBody << " at " << inSeat(bodyAt(*pRagdoll, pin.szBody)).x() << ","
        << inSeat(bodyAt(*pRagdoll, pin.szBody)).y() << "," << inSeat(bodyAt(*pRagdoll, pin.szBody)).z();
  const btVector3 restHead = inSeat(bodyAt(*pRagdoll, "Head"));
  const btVector3 restChest = inSeat(bodyAt(*pRagdoll, "Chest"));
  EXPECT_GT(restHead.z(), 0.5f * kFigure) << "held up";
  EXPECT_GT(restChest.z(), 0.2f * kFigure);

  // The skeleton's bones are drawn where their bodies are: the model placed as the character's
  // graphics place a seated model (its pelvis on the seat), facing the seat's -y.
  const btTransform seat = m_pProxy->getWorldMatrix() * partLocalTransform(*m_pShape);
  const btQuaternion q = seat.getRotation();
  const Quat seatRotation(q.w(), q.x(), q.y(), q.z());
  const Quat model = seatRotation * glm::angleAxis(float(M_PI / 2), Vec3(1.0f, 0.0f, 0.0f));
  const Vec3 placed =
      Vec3(seat.getOrigin().x(), seat.getOrigin().y(), seat.getOrigin().z()) - Vec3(0, 0, 0.95f);
  pRagdoll->setModelPlacement(placed, model);
  pRagdoll->updateRenderTransforms();
  pRagdoll->applyToSkeleton();
  pMesh->update();
  for (const auto& [szBone, szBody] :
       {std::pair{"jnt_hips", "Pelvis"}, std::pair{"jnt_left_hand", "Hand_L"},
        std::pair{"jnt_right_foot", "Foot_R"}, std::pair{"jnt_head", "Head"}}) {
    const Vec4 boneModel =
        pMesh->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3];
    const Vec3 boneWorld = placed + model * Vec3(boneModel);
    const btVector3 body = bodyAt(*pRagdoll, szBody);
    EXPECT_TRUE(near(btVector3(boneWorld.x, boneWorld.y, boneWorld.z), body, 0.15f))
        << szBone << " drawn at " << boneWorld.x << "," << boneWorld.y << "," << boneWorld.z
        << ", its body at " << body.x() << "," << body.y() << "," << body.z();
  }

  // Speeding up at 6 m/s² along the way the driver faces (the seat's -y): the chest and head sway
  // back (+y in the seat) while the pins hold; braking to a stop, they sway forward; at rest again
  // they come back up.
  for (int i = 0; i < 5; ++i)
    frame(*pRagdoll, pDriver, 6.0f);
  const btVector3 swayHead = inSeat(bodyAt(*pRagdoll, "Head"));
  EXPECT_GT(swayHead.y() - restHead.y(), 0.03f) << "the head is left behind";
  EXPECT_TRUE(near(inSeat(bodyAt(*pRagdoll, "Pelvis")), btVector3(0, 0, 0), 0.1f));
  for (int i = 0; i < 5; ++i)
    frame(*pRagdoll, pDriver, -6.0f);
  EXPECT_LT(inSeat(bodyAt(*pRagdoll, "Head")).y(), swayHead.y() - 0.03f) << "thrown forward by the brake";
  m_pProxy->m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(0, 0, 0));
  for (int i = 0; i < 40; ++i)
    frame(*pRagdoll, pDriver, 0.0f);
  EXPECT_LT(inSeat(bodyAt(*pRagdoll, "Head")).distance(restHead), 0.02f) << "back up at rest";

  // Up and out of the seat: the bodies and joints leave the world.
  pDriver->releaseInteraction();
  animated.updateSeatedRagdoll(*pCharacter);
  EXPECT_EQ(animated.getSeatedRagdoll(), nullptr);
  EXPECT_EQ(m_world.getNumConstraints(), 0);
  EXPECT_EQ(m_world.getNumCollisionObjects(), iObjectsStanding);
  pCharacter->removeFromWorlds();
}

// The shipped driver in the shipped driver's seat on a seat body that moves and turns: each frame
// hands the seat over, then each step pins the ragdoll where the seat body stands, steps the world
// and carries the seat body on by its velocities.
class MovingSeatRagdollTest : public SeatedRagdollTest {
protected:
  void TearDown() override {
    g_rigworkNetObjManager = &m_netObjects;
    g_fInterpolatedTickRemainder = 0.0f;
    g_fTickRemainder = 0.0f;
    if (m_pDriver) m_pDriver->releaseInteraction();
    if (m_pCharacter) {
      m_animated.updateSeatedRagdoll(*m_pCharacter);
      m_pCharacter->removeFromWorlds();
    }
    SeatedRagdollTest::TearDown();
  }
  RagDoll3* seatDriver() {
    m_pDriver = placedSeat<SteeringController>(95);
    EXPECT_TRUE(m_pDriver->loadDefinition(shippedDescription("Driver seat", "steering")));
    m_pProxy = m_creations.getBodyProxy(95);
    m_pCharacter = character(kCharacterA);
    m_pDriver->m_seat.seat(m_pCharacter);
    CharacterWorlds worlds;
    worlds.pDynamics = &m_world;
    m_pCharacter->addToWorlds(worlds);
    m_pMesh = std::make_shared<AnimatedMesh>();
    EXPECT_TRUE(m_pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend",
                                           MeshFlags::MESH_POSITION | MeshFlags::MESH_SKIN, true));
    m_animated.initialise(m_pMesh, false, 0, false);
    m_animated.updateSeatedRagdoll(*m_pCharacter);
    return m_animated.getSeatedRagdoll();
  }
  // A seat body driving at fSpeed along the seat's -y keeps its way along its heading as it turns.
  void drive(RagDoll3& ragdoll, const std::vector<std::string>& vecPins, int iSteps, float fSpeed = -1.0f) {
    ragdoll.setPinSeat(m_pDriver, vecPins);
    btRigidBody& seatBody = *m_pProxy->m_pDynamicsWorldRigidBody;
    for (int32_t i = 0; i < iSteps; ++i) {
      if (fSpeed >= 0.0f) seatBody.setLinearVelocity(seatFrame().getBasis() * btVector3(0, -fSpeed, 0));
      ragdoll.updatePins(i, 0);
      m_world.stepSimulation(0.025f, 1, 0.025f);
      btTransform moved;
      btTransformUtil::integrateTransform(seatBody.getWorldTransform(), seatBody.getLinearVelocity(),
                                          seatBody.getAngularVelocity(), 0.025f, moved);
      seatBody.setCenterOfMassTransform(moved);
    }
    ragdoll.setPinSeat(nullptr, {});
  }
  btTransform seatFrame() const { return m_pProxy->getWorldMatrix() * partLocalTransform(*m_pShape); }
  btTransform drawnSeatFrame() const {
    return m_pProxy->computeBodyWorldMatrix() * partLocalTransform(*m_pShape);
  }
  static btVector3 drawnAt(const RagDoll3& ragdoll, const char* szName) {
    for (size_t i = 0; i < ragdoll.getBodies().size(); ++i)
      if (ragdoll.getBodies()[i].sName == szName) return ragdoll.getRenderTransforms()[i].getOrigin();
    ADD_FAILURE() << szName;
    return btVector3(0, 0, 0);
  }

  std::shared_ptr<SteeringController> m_pDriver;
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<AnimatedMesh> m_pMesh;
  AnimatedCharacter m_animated;
};

// The hands held on the wheel, then let go while the seat drives on: they fall under gravity,
// away from the wheel and down beside the body; when the seat then turns they swing out to the
// outside of the turn. The pelvis and the feet stay on the seat's places step after step.
TEST_F(MovingSeatRagdollTest, LetGoHandsFallAndSwingWhileThePinnedBonesStayOnTheMovingTurningSeat) {
  RagDoll3* pRagdoll = seatDriver();
  ASSERT_NE(pRagdoll, nullptr);
  ASSERT_EQ(pRagdoll->getBodies().size(), 11u);
  const std::vector<std::string> vecAll = {"Pelvis", "Foot_L", "Foot_R", "Hand_L", "Hand_R"};
  for (int i = 0; i < 30; ++i)
    drive(*pRagdoll, vecAll, 4);
  const btVector3 heldHand = inSeat(bodyAt(*pRagdoll, "Hand_L"));
  EXPECT_LT(heldHand.distance(btVector3(0.15f, -0.45f, 0.1f) * kFigure), 0.05f) << "on the wheel";

  const std::vector<std::string> vecLegs = {"Pelvis", "Foot_L", "Foot_R"};
  const std::pair<const char*, btVector3> pins[] = {{"Pelvis", btVector3(0, 0, 0)},
                                                    {"Foot_L", btVector3(0.12f, -0.6f, -0.6f) * kFigure},
                                                    {"Foot_R", btVector3(-0.12f, -0.6f, -0.6f) * kFigure}};
  btRigidBody& seatBody = *m_pProxy->m_pDynamicsWorldRigidBody;
  const btVector3 start = seatFrame().getOrigin();
  const btVector3 startFront = seatFrame().getBasis() * btVector3(0, -1, 0);
  // Speeding up to 4 m/s along the seat's -y over half a second, then driving on: let go.
  float fWorst = 0.0f;
  std::string sWorst;
  const auto measure = [&] {
    for (const auto& [szBody, place] : pins) {
      const float fOff = float(inSeat(bodyAt(*pRagdoll, szBody)).distance(place));
      if (fOff > fWorst) sWorst = szBody;
      fWorst = std::max(fWorst, fOff);
    }
  };
  for (int i = 0; i < 40; ++i) {
    drive(*pRagdoll, vecLegs, 2, std::min(4.0f, 0.2f * float(i + 1)));
    measure();
  }
  for (const char* szHand : {"Hand_L", "Hand_R"}) {
    const btVector3 hand = inSeat(bodyAt(*pRagdoll, szHand));
    EXPECT_LT(hand.z(), heldHand.z() - 0.15f)
        << szHand << " fell to " << hand.x() << "," << hand.y() << "," << hand.z();
    EXPECT_GT(hand.y(), heldHand.y() + 0.2f) << szHand << " left the wheel";
  }
  const float fRightBefore = float(inSeat(bodyAt(*pRagdoll, "Hand_R")).x());

  // Turning left (about the world's +z) at up to 1.5 rad/s: the outside of the turn is the
  // driver's right, the seat's -x.
  for (int i = 0; i < 30; ++i) {
    seatBody.setAngularVelocity(btVector3(0, 0, std::min(1.5f, 0.1f * float(i + 1))));
    drive(*pRagdoll, vecLegs, 2, 4.0f);
    measure();
  }
  EXPECT_GT(seatFrame().getOrigin().distance(start), 5.0f) << "the seat drove on";
  EXPECT_LT(float((seatFrame().getBasis() * btVector3(0, -1, 0)).dot(startFront)), std::cos(1.0f))
      << "and turned";
  EXPECT_LT(fWorst, 0.03f) << sWorst << " left its seat's place";
  const btVector3 swung = inSeat(bodyAt(*pRagdoll, "Hand_R"));
  EXPECT_LT(swung.x(), fRightBefore - 0.05f)
      << "swung out to " << swung.x() << "," << swung.y() << "," << swung.z();
}

// On a client that is not the host, the host's state the step took moves the seat body: the
// bodies it does not pin move with it when the state is the step's own, and on the host, or for
// a state of another tick, they stay where they are.
TEST_F(MovingSeatRagdollTest, TheUnpinnedBodiesTakeTheSeatBodysCorrectionOfTheSteppedTickOnAClient) {
  RagDoll3* pRagdoll = seatDriver();
  ASSERT_NE(pRagdoll, nullptr);
  for (int i = 0; i < 30; ++i)
    drive(*pRagdoll, {}, 4);
  struct Row {
    const char* szName;
    bool bHost;
    uint32_t uStateTick, uSteppedTick;
    bool bMoved;
  } const rows[] = {
      {"a client's step that took the state", false, 500, 500, true},
      {"a client's step after the one that took it", false, 501, 502, false},
      {"the host", true, 503, 503, false},
  };
  btRigidBody& seatBody = *m_pProxy->m_pDynamicsWorldRigidBody;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    g_rigworkNetObjManager = row.bHost ? &m_netObjects : nullptr;
    pRagdoll->setPinSeat(m_pDriver, {});
    const btVector3 chest = bodyAt(*pRagdoll, "Chest"), head = bodyAt(*pRagdoll, "Head");
    // The host had the body 0.4 m further along x and turned by a tenth about z.
    btTransform received = seatBody.getWorldTransform();
    received.setOrigin(received.getOrigin() + btVector3(0.4f, 0, 0));
    received.setRotation(btQuaternion(btVector3(0, 0, 1), 0.1f) * received.getRotation());
    const btTransform correction = received * seatBody.getWorldTransform().inverse();
    m_pProxy->applyReceivedState(row.uStateTick, received, btVector3(0, 0, 0), btVector3(0, 0, 0), true);
    pRagdoll->updatePins(0, row.uSteppedTick);
    EXPECT_LT(inSeat(bodyAt(*pRagdoll, "Pelvis")).length(), 1e-4f) << "pinned where the corrected seat is";
    const btVector3 wantChest = row.bMoved ? correction * chest : chest;
    const btVector3 wantHead = row.bMoved ? correction * head : head;
    EXPECT_LT(bodyAt(*pRagdoll, "Chest").distance(wantChest), 1e-4f);
    EXPECT_LT(bodyAt(*pRagdoll, "Head").distance(wantHead), 1e-4f);
    m_world.stepSimulation(0.025f, 1, 0.025f);
    pRagdoll->setPinSeat(nullptr, {});
  }
}

// Each frame the bodies are drawn at the moment the seat body is drawn at: its last step carried
// on by the frame's leftover less a tick (the leftover at most two ticks), and while a host state's
// correction blends out, where the blend puts the seat body. The drawn pelvis stays on the drawn
// seat, well apart from where the last step left it.
TEST_F(MovingSeatRagdollTest, TheBodiesAreDrawnWhereTheSeatBodyIsDrawn) {
  RagDoll3* pRagdoll = seatDriver();
  ASSERT_NE(pRagdoll, nullptr);
  for (int i = 0; i < 30; ++i)
    drive(*pRagdoll, {}, 4);
  // Speeding up to 6 m/s over a second and turning at 0.5 rad/s.
  btRigidBody& seatBody = *m_pProxy->m_pDynamicsWorldRigidBody;
  seatBody.setAngularVelocity(btVector3(0, 0, 0.5f));
  for (int i = 0; i < 40; ++i)
    drive(*pRagdoll, {}, 2, std::min(6.0f, 0.3f * float(i + 1)));
  g_rigworkNetObjManager = nullptr; // a client: its moving bodies are always drawn carried on
  struct Row {
    const char* szName;
    float fLeftover;
    bool bCorrection;
  } const rows[] = {
      {"at the start of a tick", 0.0f, false},    {"half into the next tick", 0.0125f, false},
      {"a tick and a half on", 0.0375f, false},   {"a leftover past two ticks draws two", 0.3f, false},
      {"a correction blending out", 0.02f, true},
  };
  uint32_t uTick = 600;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    drive(*pRagdoll, {}, 2, 6.0f);
    if (row.bCorrection) {
      btTransform received = seatBody.getWorldTransform();
      received.setOrigin(received.getOrigin() + btVector3(0, 0.5f, 0));
      m_pProxy->applyReceivedState(uTick, received, seatBody.getLinearVelocity(),
                                   seatBody.getAngularVelocity(), true);
      drive(*pRagdoll, {}, 1, 6.0f);
    }
    // The frame's interpolation pass (after a state of uTick the blend counts from the tick after
    // it), then the next frame's drawing.
    m_pProxy->updateAfterStep(0.016f, row.bCorrection ? uTick + 1 : uTick, 2, std::min(row.fLeftover, 0.05f));
    if (row.bCorrection) {
      EXPECT_GT(m_pProxy->m_fCorrectionWeight, 0.5f);
    }
    g_fInterpolatedTickRemainder = row.fLeftover;
    g_fTickRemainder = 0.024f; // the next frame's own, which its steps have not reached
    uTick += 2;
    m_animated.updateSeatedRagdoll(*m_pCharacter);
    pRagdoll->setDrawnSeat(m_pDriver.get());
    pRagdoll->updateRenderTransforms();
    const btVector3 drawnSeat = drawnSeatFrame().getOrigin();
    EXPECT_LT(drawnAt(*pRagdoll, "Pelvis").distance(drawnSeat), 0.01f)
        << "drawn at " << drawnAt(*pRagdoll, "Pelvis").x() << "," << drawnAt(*pRagdoll, "Pelvis").y()
        << ", the seat at " << drawnSeat.x() << "," << drawnSeat.y();
    EXPECT_GT(drawnSeat.distance(seatFrame().getOrigin()), 0.05f) << "drawn apart from the last step";
    // The chest swings free: carried on by its own step, it is drawn about where it is in the seat.
    const btVector3 chestInSeat = inSeat(bodyAt(*pRagdoll, "Chest"));
    const btVector3 drawnChestInSeat = drawnSeatFrame().inverse() * drawnAt(*pRagdoll, "Chest");
    EXPECT_LT(drawnChestInSeat.distance(chestInSeat), 0.03f);
  }
}

} // namespace

} // namespace seat_tests
