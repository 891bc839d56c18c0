// The local player's camera of the frame: on foot at the free zoom with the world's up; in a seat
// the vehicle camera, whose base rotation follows the seat as the vehicle camera mode says, and the
// view angles re-based on entering and leaving so that the view does not jump; camera shakes by
// distance; the look ray starting where the rig puts the eye.
#include "Boltvale/player/MyPlayer.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "core/GameSettings.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "support/CharacterWorldSet.h"

#include <LinearMath/btTransform.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace local_player_camera_test {

namespace {

void expectNear(const Vec3& a, const Vec3& b, float fEps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, fEps);
  EXPECT_NEAR(a.y, b.y, fEps);
  EXPECT_NEAR(a.z, b.z, fEps);
}

class LocalPlayerCameraTest : public ::testing::Test {
protected:
  LocalPlayerCameraTest() {
    m_pCharacter = std::make_shared<Character>(40);
    m_characters.addCharacter(m_pCharacter);
    m_players.addPlayer(3)->m_iCharacterId = 40;
    m_pSeat = std::make_shared<SteeringController>(9);
    NetObj::setSelf(m_pSeat);
    m_creations.addController(9, m_pSeat);
    m_previousHooks = getCharacterSeatHooks();
    CharacterSeatHooks hooks = m_previousHooks;
    hooks.fnSeatTransform = [this](ControllerBase&, btTransform& out) {
      out = m_seatFrame;
      return true;
    };
    setCharacterSeatHooks(hooks);
  }
  ~LocalPlayerCameraTest() override { setCharacterSeatHooks(m_previousHooks); }

  void sit() { m_pSeat->m_seat.seat(m_pCharacter); }
  void stand() { m_pSeat->m_seat.unseat(); }
  // The seat turned by an angle about +z.
  void turnSeat(float fAngle) { m_seatFrame.setRotation(btQuaternion(btVector3(0, 0, 1), fAngle)); }
  // The direction the player sees along.
  Vec3 seen() const { return m_player.getCamera().getDirection(); }

  GameSettings m_settings;
  CreationManager m_creations;
  PlayerManager m_players;
  CharacterManager m_characters;
  MyPlayer m_player{3};
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<SteeringController> m_pSeat;
  btTransform m_seatFrame = btTransform::getIdentity();
  CharacterSeatHooks m_previousHooks;
};

TEST_F(LocalPlayerCameraTest, OnFootTheRigStandsAtTheEyeAndTheLookRayStartsThere) {
  m_player.updateCamera(1.0f / 60.0f);
  EXPECT_TRUE(m_player.isFirstPerson());
  // The character's middle is at its position; the eye 0.575 above it and a quarter unit back.
  expectNear(m_player.getEyePosition(), m_pCharacter->getWorldPosition() + Vec3(0.0f, -0.25f, 0.575f));
  expectNear(m_player.getLookDirection(), Vec3(0.0f, 1.0f, 0.0f));
  // The free zoom pulls the camera back; the look ray still starts by the shoulder.
  m_player.setCameraPullback(10, 5);
  for (int i = 0; i < 300; ++i)
    m_player.updateCamera(1.0f / 60.0f);
  EXPECT_FALSE(m_player.isFirstPerson());
  EXPECT_NEAR(m_player.getCamera().getPosition().y, m_pCharacter->getWorldPosition().y - 1.0f - 4.0f, 1e-3f);
  EXPECT_NEAR(m_player.getEyePosition().y, m_pCharacter->getWorldPosition().y - 0.25f, 1e-4f);
}

// The camera keeps the settings it reads every frame until they change, and takes every change
// in the next frame, however it was made.
TEST_F(LocalPlayerCameraTest, TheFieldOfViewTakesEachChangeOfTheSettingInTheNextFrame) {
  struct Case {
    const char* szHow;
    std::function<void(GameSettings&)> fnChange;
    float fFieldOfView;
  };
  const Case arrCases[] = {
      {"no setting", [](GameSettings&) {}, 50.0f},
      {"set", [](GameSettings& settings) { settings.setInt("FOV", 3); }, 60.0f},
      {"unchanged", [](GameSettings&) {}, 60.0f},
      {"written and marked",
       [](GameSettings& settings) {
         settings.m_intSettings["FOV"] = 0;
         settings.markDirty(GameSettings::Group_Display);
       },
       45.0f},
      {"removed and marked",
       [](GameSettings& settings) {
         settings.m_intSettings.erase("FOV");
         settings.markDirty(GameSettings::Group_Display);
       },
       50.0f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szHow);
    c.fnChange(m_settings);
    m_player.updateCamera(1.0f / 60.0f);
    EXPECT_EQ(m_player.getFieldOfView(), c.fFieldOfView);
  }
}

TEST_F(LocalPlayerCameraTest, TheVehicleCameraModesFollowTheSeatAndEnteringKeepsTheView) {
  const float kQuarter = float(M_PI) / 2.0f;
  struct Case {
    const char* szName;
    int32_t iMode;
    int32_t iSeatedZoom;
    Vec3 settled; // what the player sees along once the rig has caught up (the view angles 0)
  } const cases[] = {
      {"no mode set behaves as free: the view stays the world's", 0, 5, {0.0f, 1.0f, 0.0f}},
      {"free", MyPlayer::kVehicleCameraFree, 5, {0.0f, 1.0f, 0.0f}},
      {"follow turns with the seat's heading", MyPlayer::kVehicleCameraFollow, 5, {-1.0f, 0.0f, 0.0f}},
      {"strict follow turns with the seat whole",
       MyPlayer::kVehicleCameraStrictFollow,
       0,
       {-1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    if (c.iMode != 0) m_settings.setInt("VehicleCameraMode", c.iMode);
    m_player.setCameraPullback(0, c.iSeatedZoom);
    stand();
    m_player.setView(0.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
      m_player.updateCamera(1.0f / 60.0f);
    // The seat faces -x (turned a quarter to the left); sitting down keeps what is seen.
    turnSeat(kQuarter);
    const Vec3 before = seen();
    sit();
    m_player.updateCamera(1.0f / 60.0f);
    expectNear(seen(), before, 2e-2f);
    // Looking ahead in the seat's frame and letting the rig catch up.
    m_player.setView(0.0f, 0.0f);
    for (int i = 0; i < 600; ++i)
      m_player.updateCamera(1.0f / 60.0f);
    expectNear(seen(), c.settled, 1e-3f);
    // Standing up keeps the view too.
    const Vec3 seated = seen();
    stand();
    m_player.updateCamera(1.0f / 60.0f);
    expectNear(seen(), seated, 2e-2f);
    expectNear(m_player.getCamera().getBaseRotation() * Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
  }
}

TEST_F(LocalPlayerCameraTest, SeatedZoomZeroMeasuresTheEyeAlongTheSeatsUpAndAboveAlongTheWorlds) {
  m_settings.setInt("VehicleCameraMode", MyPlayer::kVehicleCameraFree);
  // A seat rolled a quarter onto its side.
  m_seatFrame.setRotation(btQuaternion(btVector3(0, 1, 0), float(M_PI) / 2.0f));
  sit();
  m_player.setCameraPullback(0, 0);
  m_player.updateCamera(1.0f / 60.0f);
  expectNear(m_player.getCamera().getUpAxis(), Vec3(1.0f, 0.0f, 0.0f));
  m_player.setCameraPullback(0, 3);
  m_player.updateCamera(1.0f / 60.0f);
  expectNear(m_player.getCamera().getUpAxis(), Vec3(0.0f, 0.0f, 1.0f));
}

// Seated, the rig rides with the seat as the frame draws it: the eye stands over the character's
// drawn place and the view turns with the drawn seat, not with the seat's last tick, which runs a
// tick's travel (and turn) ahead of the drawn car.
TEST_F(LocalPlayerCameraTest, SeatedTheRigRidesWithTheSeatAsTheFrameDrawsItNotItsLastTick) {
  CharacterWorldSet worlds;
  m_pCharacter->addToWorlds(worlds.worlds());
  btTransform drawnSeat = btTransform::getIdentity();
  CharacterSeatHooks hooks = getCharacterSeatHooks();
  hooks.fnDrawnSeatTransform = [&drawnSeat](ControllerBase&, btTransform& out) {
    out = drawnSeat;
    return true;
  };
  setCharacterSeatHooks(hooks);
  const CharacterPhysicsProxy& proxy = *m_pCharacter->getPhysicsProxy();
  sit();
  m_player.setCameraPullback(0, 0);
  m_player.setView(0.0f, 0.0f);
  const float kQuarter = float(M_PI) / 2.0f;
  struct Frame {
    const char* szName;
    int32_t iMode;
    Vec3 tickPlace, drawnPlace;
    float fTickTurn, fDrawnTurn; // the seat's turn about +z at its last tick and as drawn
    Vec3 settled;                // what the player sees along once the rig has caught up
  } const frames[] = {
      {"driving straight",
       MyPlayer::kVehicleCameraFree,
       {2.3f, 0.0f, 1.0f},
       {2.0f, 0.0f, 1.0f},
       0,
       0,
       {0, 1, 0}},
      {"a jolt", MyPlayer::kVehicleCameraFree, {2.6f, 0.4f, 1.5f}, {2.2f, 0.1f, 1.1f}, 0, 0, {0, 1, 0}},
      {"turning, strictly followed",
       MyPlayer::kVehicleCameraStrictFollow,
       {3.0f, 1.0f, 1.0f},
       {2.8f, 0.9f, 1.0f},
       kQuarter + 0.4f,
       kQuarter,
       {-1, 0, 0}},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.szName);
    m_settings.setInt("VehicleCameraMode", frame.iMode);
    const auto at = [](const Vec3& v) { return btVector3(v.x, v.y, v.z); };
    proxy.m_pTickRaycastCollisionObject->getWorldTransform().setOrigin(at(frame.tickPlace));
    proxy.m_pInterpolatedRaycastCollisionObject->getWorldTransform().setOrigin(at(frame.drawnPlace));
    m_seatFrame = btTransform(btQuaternion(btVector3(0, 0, 1), frame.fTickTurn), at(frame.tickPlace));
    drawnSeat = btTransform(btQuaternion(btVector3(0, 0, 1), frame.fDrawnTurn), at(frame.drawnPlace));
    // A new mode keeps the view; looking ahead in the seat's frame, the rig catches up.
    m_player.updateCamera(1.0f / 60.0f);
    m_player.setView(0.0f, 0.0f);
    for (int i = 0; i < 600; ++i)
      m_player.updateCamera(1.0f / 60.0f);
    ASSERT_TRUE(m_player.isFirstPerson());
    expectNear(seen(), frame.settled, 1e-3f);
    // The eye a quarter unit back along the view from over the drawn place.
    const Vec3 eye = m_player.getEyePosition();
    expectNear(Vec3(eye.x, eye.y, 0.0f) + 0.25f * frame.settled,
               Vec3(frame.drawnPlace.x, frame.drawnPlace.y, 0.0f));
    EXPECT_GT(eye.z, frame.drawnPlace.z + 0.3f);
    EXPECT_LT(eye.z, frame.drawnPlace.z + 0.8f);
  }
  stand();
  m_pCharacter->removeFromWorlds();
}

TEST_F(LocalPlayerCameraTest, CameraShakesFallOffToNothingAtTheirRadius) {
  const Vec3 at = m_pCharacter->getWorldPosition();
  m_player.onCameraShake(at + Vec3(2.0f, 0.0f, 0.0f), 1.0f, 2.0f); // exactly at the radius
  EXPECT_EQ(m_player.getCamera().getShake(), 0.0f);
  m_player.onCameraShake(at, 0.8f, 2.0f); // at the centre: the whole strength
  EXPECT_FLOAT_EQ(m_player.getCamera().getShake(), 0.8f);
  m_player.onCameraShake(at + Vec3(1.0f, 0.0f, 0.0f), 0.8f, 2.0f); // weaker: the running shake stays
  EXPECT_FLOAT_EQ(m_player.getCamera().getShake(), 0.8f);
  m_settings.setInt("CameraShake", 0);
  m_player.getCamera().setShake(0.0f);
  m_player.onCameraShake(at, 1.0f, 2.0f);
  EXPECT_EQ(m_player.getCamera().getShake(), 0.0f);
}

// The overview of a camera part: the box of the world's creations merged (one without blocks adds
// nothing, an unbounded one freezes the box so far), looked at from far enough back that its height
// fits the view and its ground width the view's width, along (cos a, sin a, 1) for the orbit angle.
TEST(CameraPartOverview, FramesTheCreationsBoxFromTheOrbit) {
  const Aabb kEmpty{};
  const auto box = [](Vec3 lo, Vec3 hi) { return Aabb::fromMinMax(lo, hi); };
  const Aabb kUnbounded{Vec3(-100.0f), Vec3(100.0f), Aabb::Infinite};
  struct Case {
    const char* szWhat;
    std::vector<Aabb> vecBoxes;
    float fFieldOfView, fAspect, fAngle;
    Vec3 centre;
    float fDistance;
  } const cases[] = {
      {"nothing: the origin at no distance", {}, 45.0f, 16.0f / 9.0f, 0.0f, Vec3(0.0f), 0.0f},
      {"the height decides",
       {box(Vec3(0.0f), Vec3(4.0f, 2.0f, 2.0f))},
       45.0f,
       16.0f / 9.0f,
       0.0f,
       Vec3(2.0f, 1.0f, 1.0f),
       4.7185376f},
      {"a flat field: the width decides",
       {box(Vec3(0.0f), Vec3(10.0f, 10.0f, 0.5f))},
       45.0f,
       16.0f / 9.0f,
       0.0f,
       Vec3(5.0f, 5.0f, 0.25f),
       12.100692f},
      {"two merged, an empty one between",
       {box(Vec3(-2.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 1.0f)), kEmpty,
        box(Vec3(1.0f), Vec3(4.0f, 2.0f, 1.0f))},
       45.0f,
       16.0f / 9.0f,
       0.0f,
       Vec3(1.0f, 1.0f, 0.5f),
       5.4115938f},
      {"an unbounded one keeps the box so far",
       {box(Vec3(0.0f), Vec3(4.0f, 2.0f, 2.0f)), kUnbounded, box(Vec3(50.0f), Vec3(60.0f))},
       45.0f,
       16.0f / 9.0f,
       0.0f,
       Vec3(2.0f, 1.0f, 1.0f),
       4.7185376f},
      {"a view too wide to fit a width: the height alone",
       {box(Vec3(0.0f), Vec3(4.0f, 2.0f, 2.0f))},
       90.0f,
       4.5f,
       0.0f,
       Vec3(2.0f, 1.0f, 1.0f),
       3.5795709f},
      {"a quarter turn round",
       {box(Vec3(0.0f), Vec3(4.0f, 2.0f, 2.0f))},
       60.0f,
       1.0f,
       1.5707964f,
       Vec3(2.0f, 1.0f, 1.0f),
       4.9193496f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    const MyPlayer::Overview view = MyPlayer::frameOverview(c.vecBoxes, c.fFieldOfView, c.fAspect, c.fAngle);
    expectNear(view.centre, c.centre);
    EXPECT_NEAR(view.fDistance, c.fDistance, 1e-4f);
    EXPECT_EQ(view.fFieldOfView, c.fFieldOfView);
    const Vec3 out = glm::normalize(Vec3(std::cos(c.fAngle), std::sin(c.fAngle), 1.0f));
    expectNear(view.eye, c.centre + out * c.fDistance);
    // A defined way in, even from no distance.
    expectNear(view.direction, -out);
  }
}

// Sitting in a camera part the view leaves the character: it orbits the creations of the
// character's world (not another world's), a quarter turn in 2.5 s, never first person, at the
// field of view of the setting; getting up gives the character's own camera back.
TEST_F(LocalPlayerCameraTest, ACameraPartOrbitsTheCreationsOfTheCharactersWorld) {
  m_pCharacter->m_uWorldId = 1;
  m_pCharacter->m_position = Vec3(30.0f, -20.0f, 0.9f);
  const auto addCreation = [this](int32_t iBody, uint32_t uShape, uint16_t uWorld, Vec3i at) {
    auto pBody = std::make_shared<StaticBody>(uint32_t(iBody));
    pBody->setWorldId(uWorld);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(uShape, Uuid(), at, Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(8, 4, 4), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
    pBody->bumpRevision(); // as the host's state arrives
    return pBody;
  };
  const auto pHere = addCreation(70, 700, 1, Vec3i(0, 0, 0));
  const auto pElsewhere = addCreation(71, 710, 2, Vec3i(400, 400, 0));
  m_creations.tick(1);
  const Aabb& here = m_creations.getCreationAabb(pHere->m_iCreationId);
  ASSERT_EQ(here.m_uState, Aabb::Finite);
  ASSERT_EQ(m_creations.getCreationAabb(pElsewhere->m_iCreationId).m_uState, Aabb::Finite);
  m_settings.setInt("FOV", 3);

  auto pCamera = std::make_shared<CameraController>(11);
  NetObj::setSelf(pCamera);
  m_creations.addController(11, pCamera);
  pCamera->m_seat.seat(m_pCharacter);
  const MyPlayer::Overview expected = MyPlayer::frameOverview({here}, 60.0f, 16.0f / 9.0f, 0.0f);
  ASSERT_GT(expected.fDistance, 0.5f);
  m_player.updateCamera(2.5f);
  EXPECT_TRUE(m_player.isOverview());
  EXPECT_FALSE(m_player.isFirstPerson());
  EXPECT_EQ(m_player.getFieldOfView(), 60.0f);
  const auto eyeOf = [this] {
    const glm::mat4 world = glm::inverse(static_cast<const glm::mat4&>(m_player.getViewMatrix()));
    return Vec3(world[3]);
  };
  const auto lookOf = [this] {
    const glm::mat4 world = glm::inverse(static_cast<const glm::mat4&>(m_player.getViewMatrix()));
    return -Vec3(world[2]);
  };
  expectNear(eyeOf(), expected.eye, 1e-3f);
  expectNear(lookOf(), expected.direction, 1e-4f);
  m_player.updateCamera(0.0f);
  const Vec3 quarter = glm::normalize(Vec3(0.0f, 1.0f, 1.0f));
  // A quarter turn in 2.5 s.
  expectNear(eyeOf(), expected.centre + quarter * expected.fDistance, 1e-3f);
  expectNear(lookOf(), -quarter, 1e-4f);

  pCamera->m_seat.unseat();
  m_player.updateCamera(1.0f / 60.0f);
  EXPECT_FALSE(m_player.isOverview());
  EXPECT_TRUE(m_player.isFirstPerson());
  EXPECT_NEAR(glm::distance(eyeOf(), m_pCharacter->getWorldPosition()), 0.63f, 0.05f) << "back at the eye";
}

} // namespace

} // namespace local_player_camera_test
