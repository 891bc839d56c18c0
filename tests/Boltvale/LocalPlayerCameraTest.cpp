// The local player's camera of the frame: on foot at the free zoom with the world's up; in a seat
// the vehicle camera, whose base rotation follows the seat as the vehicle camera mode says, and the
// view angles re-based on entering and leaving so that the view does not jump; camera shakes by
// distance; the look ray starting where the rig puts the eye.
#include "Boltvale/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "core/GameSettings.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"

#include <LinearMath/btTransform.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
