// The local player's camera of the frame: on foot the free camera at the free zoom; in a seat the
// vehicle camera, whose base rotation follows the seat as the player's vehicle camera mode says;
// entering or leaving a seat, or changing the mode or the camera state, re-bases the view angles
// so that what the player sees does not jump. In a camera part the view leaves the character and
// orbits the creations of its world.
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "visualization/FirstPersonHands.h"

#include "Boltvale/player/Physics.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterSeatHooks.h"
#include "core/GameSettings.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "interactable/ControllerBase.h"
#include "physics/PhysicsBase.h"
#include "renderer/RenderStateManager.h"
#include "shape/ControllerKind.h"
#include "unit/AIUtil.h"
#include "world/Cell.h"
#include "world/CellParts.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <LinearMath/btTransform.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// The names the camera reads every frame, made once: a name built for each look-up would cost
// an allocation a frame where it is longer than a short string holds.
const std::string kFieldOfViewSetting = "FOV";
const std::string kVehicleCameraModeSetting = "VehicleCameraMode";
const std::string kCameraShakeSetting = "CameraShake";

int32_t intSetting(const std::string& sName, int32_t iDefault) {
  int32_t i = iDefault;
  return g_rigworkGameSettings != nullptr && g_rigworkGameSettings->getInt(sName, i) ? i : iDefault;
}

// The same, looked up again only once the settings changed since the cache last read them: the
// camera reads its settings every frame, and a look-up hashes the name each time.
int32_t intSetting(MyPlayer::SettingCache& cache, const std::string& sName, int32_t iDefault) {
  const uint64_t uRevision = GameSettings::getRevision();
  if (cache.uRevision != uRevision) {
    cache.iValue = intSetting(sName, iDefault);
    cache.uRevision = uRevision;
  }
  return cache.iValue;
}

glm::quat toQuat(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// Towards the target by a share, the shorter way; a rotation already (nearly) there stays.
glm::quat follow(const glm::quat& from, const glm::quat& to, float fShare) {
  const float c = glm::dot(from, to);
  if (std::fabs(c) >= 0.9999999f) return from;
  return glm::normalize(glm::slerp(from, c < 0.0f ? -to : to, fShare));
}

} // namespace

bool MyPlayer::seatTransform(btTransform& out) const { return seatTransform(getSeat().get(), out); }

// The seat as the frame draws it: its last tick runs ahead of the drawn car by up to a tick's travel,
// and a view that took it would shake against the car it looks out of.
bool MyPlayer::seatTransform(ControllerBase* pSeat, btTransform& out) {
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  if (pSeat == nullptr || pSeat->getControllerType() == ControllerType_Camera) return false;
  return (hooks.fnDrawnSeatTransform && hooks.fnDrawnSeatTransform(*pSeat, out)) ||
         (hooks.fnSeatTransform && hooks.fnSeatTransform(*pSeat, out));
}

glm::quat MyPlayer::seatReference(const btTransform& seat, int32_t iMode, Vec3& upAxis) const {
  if (m_camera.getState() == PlayerCamera::kStateGyroSeatFP) return kIdentity;
  const btMatrix3x3& basis = seat.getBasis();
  if (iMode == kVehicleCameraFollow) {
    // The seat's heading: the angle its side axis makes in the ground plane.
    const btVector3 heading = basis.getColumn(0);
    return glm::angleAxis(std::atan2(heading.y(), heading.x()), Vec3(0.0f, 0.0f, 1.0f));
  }
  if (iMode == kVehicleCameraStrictFollow) {
    upAxis = toVec3(basis.getColumn(2));
    return toQuat(seat.getRotation());
  }
  return kIdentity;
}

PlayerCamera::Inputs MyPlayer::cameraInputs(const Character* pCharacter, float fDt,
                                            float fDefaultFieldOfView) const {
  PlayerCamera::Inputs in;
  in.viewDirection = getViewDirection();
  in.fYaw = getYaw();
  in.fDt = fDt;
  in.fDefaultFieldOfView = fDefaultFieldOfView;
  if (pCharacter != nullptr) {
    // Seated, the rig rides where the frame draws the character with its seat.
    in.characterPosition =
        pCharacter->isSeated() ? pCharacter->getDrawnPosition() : pCharacter->getWorldPosition();
    const CharacterMovementSettings& movement = pCharacter->getMovementSettings();
    in.fCharacterHeight = pCharacter->isCrouching() ? movement.crouchHeight : movement.height;
  }
  // The held tool's third-person camera, and the hands' first-person one, as their scripts set them.
  if (m_pEquippedTool) {
    const ClientTool::CameraOverride& tool = m_pEquippedTool->getCameraOverride();
    in.tool = PlayerCamera::Override{tool.fWeight, tool.fDistance, tool.fFieldOfView, tool.offset};
  }
  if (m_pHands && m_pHands->getCameraBlend() > 0.0f)
    in.hands =
        PlayerCamera::Override{std::clamp(m_pHands->getCameraBlend() * m_pHands->m_fCameraWeight, 0.0f, 1.0f),
                               0.0f, m_pHands->m_fFieldOfView, m_pHands->m_cameraOffset};
  const uint16_t uWorldId = pCharacter != nullptr ? pCharacter->getWorldId() : uint16_t(1);
  in.cast = [uWorldId, pCharacter](const Vec3& from, const Vec3& vector) {
    return castSphere(from, vector, uWorldId, pCharacter);
  };
  return in;
}

void MyPlayer::updateSeatTransition(ControllerBase* pSeat, int32_t iMode) {
  btTransform seat;
  const bool bSeated = seatTransform(pSeat, seat);
  if (bSeated != m_bSeatedCache) resetMovement();
  const uint8_t uState = m_camera.getState();
  if (bSeated == m_bSeatedCache &&
      (!bSeated || (iMode == m_iLastVehicleCameraMode && uState == m_uLastCameraState))) {
    m_iLastVehicleCameraMode = iMode;
    m_uLastCameraState = uState;
    return;
  }
  // Without a seat the gyro seat views have nothing to follow.
  if (!bSeated && (uState == PlayerCamera::kStateGyroSeatFP || uState == PlayerCamera::kStateGyroSeatTP))
    m_camera.setState(PlayerCamera::kStateDefault);
  const glm::quat old = m_camera.getBaseRotation();
  Vec3 upAxis(0.0f, 0.0f, 1.0f);
  const glm::quat now = bSeated ? seatReference(seat, iMode, upAxis) : kIdentity;
  m_camera.setBaseRotation(now);
  // The same direction on screen, in the angles of the new base.
  const Vec3 d = glm::inverse(now) * (old * getViewDirection());
  setView(std::atan2(-d.x, d.y), std::asin(std::clamp(d.z, -1.0f, 1.0f)));
  m_bSeatedCache = bSeated;
  m_iLastVehicleCameraMode = iMode;
  m_uLastCameraState = m_camera.getState();
}

void MyPlayer::updateCamera(float fDt) {
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  // The part the character sits in, held for the frame's camera.
  const std::shared_ptr<ControllerBase> pLocking =
      pCharacter != nullptr ? pCharacter->getLockingInteractable() : nullptr;
  const int32_t iMode = intSetting(m_vehicleCameraModeSetting, kVehicleCameraModeSetting, 0);
  updateSeatTransition(pLocking.get(), iMode);
  m_bOverview = pLocking && pLocking->getControllerType() == ControllerType_Camera;
  if (m_bOverview) {
    m_camera.setBaseRotation(kIdentity);
    updateCameraPartView(fDt, *pCharacter);
    return;
  }
  PlayerCamera::Inputs in = cameraInputs(
      pCharacter, fDt, 45.0f + 5.0f * float(intSetting(m_fieldOfViewSetting, kFieldOfViewSetting, 1)));
  btTransform seat;
  if (seatTransform(pLocking.get(), seat)) {
    Vec3 upAxis = m_iSeatedZoom > 0 ? Vec3(0.0f, 0.0f, 1.0f) : toVec3(seat.getBasis().getColumn(2));
    glm::quat target = kIdentity;
    if (m_camera.getState() == PlayerCamera::kStateGyroSeatFP) {
      m_camera.setScriptRotation(toQuat(seat.getRotation()));
      m_camera.setBaseRotation(kIdentity);
    } else {
      target = seatReference(seat, iMode, upAxis);
    }
    // The first-person view follows the seat faster.
    const float w = m_iSeatedZoom > 0 ? 0.06666667f : 0.16666667f;
    m_camera.setBaseRotation(
        follow(m_camera.getBaseRotation(), target, 1.0f - std::pow(1.0f - w, fDt * 100.0f)));
    m_camera.setUpAxis(upAxis);
    in.bSeated = true;
    in.iLevel = m_iSeatedZoom;
    in.fMaxDistance = 12.0f;
  } else {
    m_camera.setUpAxis(Vec3(0.0f, 0.0f, 1.0f));
    m_camera.setBaseRotation(kIdentity);
    in.iLevel = m_iFreeZoom;
    in.fMaxDistance = 4.0f;
  }
  m_camera.update(in);
  m_bCameraUpdated = true;
  updateUnderWater(pCharacter);
}

MyPlayer::Overview MyPlayer::frameOverview(const std::vector<Aabb>& vecCreations, float fFieldOfView,
                                           float fAspect, float fOrbitAngle) {
  Vec3 lo(0.0f), hi(0.0f);
  uint32_t uRunning = Aabb::Empty;
  for (const Aabb& box : vecCreations) {
    if (box.m_uState == Aabb::Empty) continue;
    if (uRunning == Aabb::Empty) {
      lo = box.m_min;
      hi = box.m_max;
      uRunning = box.m_uState;
    } else if (box.m_uState == Aabb::Infinite) {
      uRunning = Aabb::Infinite;
    } else if (uRunning != Aabb::Infinite) {
      lo = glm::min(lo, box.m_min);
      hi = glm::max(hi, box.m_max);
    }
  }
  const Vec3 extent = glm::abs(hi - lo);
  Overview view;
  view.fFieldOfView = fFieldOfView;
  view.centre = lo + 0.5f * extent;
  // Far enough back that the box's height fits the view's height and its ground width the width.
  const float fAcross = std::max(0.0f, std::sqrt(0.25f * extent.x * extent.x + 0.25f * extent.y * extent.y));
  const float fUp = std::max(0.0f, 0.5f * extent.z);
  const float fHalfAngle = fFieldOfView * 0.008726646f;
  view.fDistance = fUp * 0.95f / std::sin(fHalfAngle) + fAcross;
  // A view so wide that its horizontal half-angle reaches half a turn has no width to fit.
  const float fWide = std::sin(fAspect * fHalfAngle);
  if (fWide > 1e-6f) view.fDistance = std::max(view.fDistance, fAcross * 1.1f / fWide);
  const Vec3 out = glm::normalize(Vec3(std::cos(fOrbitAngle), std::sin(fOrbitAngle), 1.0f));
  view.eye = view.centre + out * view.fDistance;
  // Along the way in, which stays defined when there is nothing to stand back from.
  view.direction = -out;
  return view;
}

void MyPlayer::updateCameraPartView(float fDt, const Character& character) {
  const float fFieldOfView =
      std::clamp(45.0f + 5.0f * float(intSetting(kFieldOfViewSetting, 1)), 45.0f, 90.0f);
  float fAspect = 16.0f / 9.0f;
  if (g_rigworkRenderStateManager != nullptr && g_rigworkRenderStateManager->getViewWidth() > 0 &&
      g_rigworkRenderStateManager->getViewHeight() > 0)
    fAspect = float(g_rigworkRenderStateManager->getViewWidth()) /
              float(g_rigworkRenderStateManager->getViewHeight());
  std::vector<Aabb> vecBoxes;
  if (g_rigworkCreationManager != nullptr)
    for (const auto& [iCreationId, creation] : g_rigworkCreationManager->getCreations())
      if (creation.m_uWorldId == character.getWorldId()) vecBoxes.push_back(creation.m_aabb);
  m_overview = frameOverview(vecBoxes, fFieldOfView, fAspect, m_fOrbitAngle);
  // One turn every ten seconds, kept within a turn so that hours of it lose no precision.
  m_fOrbitAngle = std::fmod(m_fOrbitAngle + fDt * 0.62831855f, 6.2831855f);
}

bool MyPlayer::isUnderWater(const World* pWorld, const Vec3& eye) {
  const terrain::SimplePhysicsTerrain* pTerrain = pWorld != nullptr ? pWorld->getPhysicsTerrain() : nullptr;
  if (pTerrain == nullptr) return false;
  // The logic task, which makes and drops cells, runs after this; a locked cell is being built.
  for (const auto& [coord, pCell] : pTerrain->getCells()) {
    if (!pCell || pCell->isLocked()) continue;
    for (const LiquidVolume& volume : pCell->getWaterVolumes())
      if (glm::all(glm::greaterThanEqual(eye, volume.min)) && glm::all(glm::lessThanEqual(eye, volume.max)))
        return true;
  }
  return false;
}

void MyPlayer::updateUnderWater(const Character* pCharacter) {
  // The shown world is the character's.
  m_bUnderWater = pCharacter != nullptr && g_rigworkWorldManager != nullptr &&
                  isUnderWater(g_rigworkWorldManager->getCurrentClientWorld(), m_camera.getPosition());
  if (!m_pUnderWaterAmbience) return;
  // Asked again each frame: a dive back in while the last one still fades out may find no room
  // for a new instance until it has gone.
  const bool bPlaying = m_pUnderWaterAmbience->isPlaying();
  if (m_bUnderWater && !bPlaying)
    m_pUnderWaterAmbience->start(0.0f);
  else if (!m_bUnderWater && bPlaying)
    m_pUnderWaterAmbience->stop();
}

void MyPlayer::onCameraShake(const Vec3& position, float fStrength, float fRadius) {
  if (intSetting(kCameraShakeSetting, 1) == 0) return;
  const std::shared_ptr<Character> pCharacter = getCharacter();
  const Vec3 from = pCharacter ? pCharacter->getWorldPosition() : Vec3(0.0f);
  const float d2 = glm::dot(position - from, position - from);
  const float r2 = fRadius * fRadius;
  if (r2 <= d2) return;
  float e = 1.0f - d2 / r2;
  e = (3.0f * e * e - 2.0f * e * e * e) * fStrength;
  m_camera.setShake(std::max(e, m_camera.getShake()));
  if (m_pHands) m_pHands->m_fShake = std::max(e, m_pHands->m_fShake);
}

Vec3 MyPlayer::getEyePosition() const {
  return m_bCameraUpdated ? m_camera.getRaycastStart() : getPosition() + Vec3(0.0f, 0.0f, kEyeHeight);
}

Vec3 MyPlayer::getLookDirection() const {
  return m_bCameraUpdated ? m_camera.getDirection() : getViewDirection();
}

Mat4 MyPlayer::getViewMatrix() const {
  if (m_bOverview)
    return Mat4(glm::lookAt(m_overview.eye, m_overview.eye + m_overview.direction, Vec3(0.0f, 0.0f, 1.0f)));
  if (!m_bCameraUpdated) {
    const Vec3 eye = getEyePosition();
    return Mat4(glm::lookAt(eye, eye + getViewDirection(), Vec3(0.0f, 0.0f, 1.0f)));
  }
  const Vec3& eye = m_camera.getPosition();
  return Mat4(glm::lookAt(eye, eye + m_camera.getDirection(), m_camera.getUp()));
}

float MyPlayer::castSphere(const Vec3& from, const Vec3& vector, uint16_t uWorldId,
                           const Character* pIgnored) {
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  PhysicsBase* pPhysics = pWorld ? pWorld->m_pPhysics.get() : nullptr;
  const btCollisionWorld* pCollision =
      pPhysics != nullptr ? pPhysics->getInterpolatedRaycastWorld() : nullptr;
  if (pCollision == nullptr) return 1.0f;
  std::set<const btCollisionObject*> setIgnore;
  if (pIgnored != nullptr) {
    if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = pIgnored->getPhysicsProxy())
      for (const btCollisionObject* pObject :
           {static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject),
            static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject2)})
        if (pObject != nullptr) setIgnore.insert(pObject);
    const std::shared_ptr<ControllerBase> pSeat = pIgnored->getLockingInteractable();
    const std::shared_ptr<RigidBody> pSeatBody = pSeat ? pSeat->getBody() : nullptr;
    const std::shared_ptr<BodyPhysicsProxy> pSeatProxy =
        pSeatBody && g_rigworkCreationManager != nullptr
            ? g_rigworkCreationManager->getBodyProxy(pSeatBody->getBodyId())
            : nullptr;
    if (pSeatProxy && pSeatProxy->m_pInterpolatedRaycastCollisionObject != nullptr)
      setIgnore.insert(pSeatProxy->m_pInterpolatedRaycastCollisionObject);
  }
  return AIUtil::sweepSphere(*pCollision, PlayerCamera::kCastRadius, from, vector, -1, Physics::kRayMask,
                             setIgnore)
      .fFraction;
}

float MyPlayer::getDefaultFieldOfView() { return 45.0f + 5.0f * float(intSetting(kFieldOfViewSetting, 1)); }

Vec3 MyPlayer::getDefaultCameraPosition() const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return Vec3(0.0f);
  PlayerCamera::Inputs in = cameraInputs(pCharacter.get(), 0.0f, getDefaultFieldOfView());
  in.iLevel = m_iFreeZoom;
  btTransform seat;
  in.bSeated = seatTransform(seat);
  return m_camera.defaultPosition(in);
}

Quat MyPlayer::getDefaultCameraRotation() const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return kIdentity;
  return m_camera.defaultRotation(cameraInputs(pCharacter.get(), 0.0f, getDefaultFieldOfView()));
}

float MyPlayer::cameraSphereCast(float fRadius, const Vec3& start, const Vec3& range) {
  const std::shared_ptr<PhysicsBase> pPhysics =
      g_rigworkPhysics != nullptr ? g_rigworkPhysics->getPhysicsBase() : nullptr;
  const btCollisionWorld* pCollision = pPhysics ? pPhysics->getInterpolatedRaycastWorld() : nullptr;
  if (pCollision == nullptr) return 1.0f;
  // The camera's filter: group 4 against the drawn world's solid kinds.
  return AIUtil::sweepSphere(*pCollision, fRadius, start, range, 4, 0x8782).fFraction;
}
