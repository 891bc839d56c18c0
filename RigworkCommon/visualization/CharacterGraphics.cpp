/*
 * Turns the simulated state of one character into a drawn, animated model. Dressing builds a mesh
 * that the animation record and the skinned model share; ticks pass stance, swimming and jumps
 * into that record. In a frame, updatePose writes m_modelPosition and m_modelRotation, and
 * frameUpdate then advances the animations, starts their effects at that pose and places the model
 * there. The animation record has to be set before applyCustomization, because without it no mesh
 * is built.
 */
#include "visualization/CharacterGraphics.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/TerrainProxies.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterController.h"
#include "character/CharacterCustomization.h"
#include "character/CharacterManager.h"
#include "character/CustomizationRenderables.h"
#include "character/RagDoll3.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectManager.h"
#include "gui/GuiInterface.h"
#include "gui/InGameGuiManagerInterface.h"
#include "renderer/RenderHandle.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/FirstPersonHands.h"
#include "visualization/SkinnedModel.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

constexpr uint8_t kStanceCrouching = 2;

const Vec3 kUp(0.0f, 0.0f, 1.0f);

// The model stands on its feet: it is drawn turned half a turn about Z, then a quarter about X.
Quat uprightModelRotation() {
  // The right-hand factor acts first: the quarter turn takes the model's +Y (its up) to +Z, and
  // the half turn then brings its +Z from -Y round to +Y, the facing column in poseStanding().
  return glm::angleAxis(glm::pi<float>(), kUp) *
         glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
}

// Lengths below about 1.2e-7 (the square root of the threshold) give the fallback, and so do NaN
// and infinity: NaN fails the comparison, infinity fails isfinite. The fallback is returned as it
// is, so callers pass a unit vector.
Vec3 normalizeOr(const Vec3& v, const Vec3& fallback) {
  const float fSquared = glm::dot(v, v);
  return fSquared >= 1.4210855e-14f && std::isfinite(fSquared) ? v / std::sqrt(fSquared) : fallback;
}

} // namespace

CharacterGraphics::CharacterGraphics(std::shared_ptr<Character> pCharacter)
    : m_pCharacter(std::move(pCharacter)) {
  if (!m_pCharacter) RW_ASSERT_TEXT("pCharacter");
}

CharacterGraphics::~CharacterGraphics() {
  releaseAttachedObject();
  // The tag goes with the drawn character (the manager runs the close on its next update).
  if (m_pNameTag) m_pNameTag->close();
}

void CharacterGraphics::applyCustomization() {
  ++m_uDressCount;
  if (m_pAnimatedCharacter && m_pAnimatedCharacter->hasActiveRagdoll())
    m_pAnimatedCharacter->destroyRagdoll();
  dress();
  if (!m_pCharacter || m_pCharacter->m_iScriptRef <= 0 || g_rigworkLuaManager == nullptr) return;
  if (const LuaCallbackDescriptor* pDescriptor =
          LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onGraphicsLoaded"))
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_pCharacter->m_iScriptRef, 0, nullptr);
}

void CharacterGraphics::dress() {
  if (!m_pModel) m_pModel = std::make_unique<SkinnedModel>();
  // The old mesh is let go before the checks, so an early return leaves the character undrawn
  // instead of in its former look.
  m_pModel->release();
  if (!m_pCharacter || !m_pAnimatedCharacter || !m_pAnimatedCharacter->m_pShared ||
      !m_pAnimatedCharacter->m_pThirdPersonAnimation)
    return;
  const CharacterCustomizationData data = m_pCharacter->getCustomizationRenderables();
  const bool bPlayers = m_pCharacter->isPlayer();
  auto pMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
  AnimatedCharacterShared& shared = *m_pAnimatedCharacter->m_pShared;
  // setup() below is not handed the mesh, yet its parts are read back from pMesh afterwards, so
  // the shared record must hold the mesh before that call.
  shared.m_pCharMesh = pMesh;
  // A player's character holds the hand tools (hidden until a tool event shows one).
  m_pAnimatedCharacter->m_pThirdPersonAnimation->setup(0, bPlayers, data.vecThirdPerson);
  pMesh->rebuildSkeleton();
  Skeleton* pSkeleton = pMesh->getSkeleton();
  if (!pSkeleton) {
    // The base did not load (and said why): the character stays undrawn.
    shared.m_pCharMesh.reset();
    return;
  }
  // The bases carry the skeleton and its animations; garments worn over them are what shows.
  bool bGarments = false;
  // A garment counts when its part is there: with a base and one shirt that failed to load,
  // bGarments stays false and the base remains visible. Hiding needs a second pass because a base
  // may stand in the list before the first garment.
  for (size_t i = 0; i < data.vecThirdPerson.size(); ++i)
    bGarments |= !CustomizationRenderables::isBase(data.vecThirdPerson[i]) && pMesh->getPart(uint32_t(i));
  if (bGarments)
    for (size_t i = 0; i < data.vecThirdPerson.size(); ++i)
      if (CustomizationRenderables::isBase(data.vecThirdPerson[i]))
        pMesh->setRenderableVisible(uint32_t(i), false);
  CustomizationRenderables::applyColours(*pMesh, data);
  const Mat4 pelvis = pSkeleton->getBoneBindTransform(SkeletonResource::hashName("jnt_hips"));
  // Height is read from y because the model is Y-up until uprightModelRotation() turns it. The
  // finite test comes first since std::clamp would pass NaN through; a height of 2.4 becomes 2.0
  // and a negative one 0.
  m_fPelvisHeight = std::isfinite(pelvis[3].y) ? std::clamp(pelvis[3].y, 0.0f, 2.0f) : 0.0f;
  m_pAnimatedCharacter->initialise(pMesh, false, data.characterType, m_pCharacter->isCrouching());
  m_pModel->setMesh(pMesh, 0, uint32_t(m_pCharacter->getId()));
  // The paths are kept so that hands attached later get the same look from setFirstPersonHands().
  // An empty first-person list leaves the earlier look in place.
  if (bPlayers && !data.vecFirstPerson.empty()) {
    m_vecFirstPersonPaths = data.vecFirstPerson;
    m_uFirstPersonSkinIndex = data.uSkinIndex;
    if (const std::shared_ptr<FirstPersonHands> pHands = m_wpHands.lock())
      pHands->setCustomization(m_vecFirstPersonPaths, m_uFirstPersonSkinIndex);
  }
}

void CharacterGraphics::setFirstPersonHands(const std::shared_ptr<FirstPersonHands>& pHands) {
  // Setting the same hands again does nothing, and null lets go of the current ones. The weak
  // pointer does not keep the hands alive.
  if (pHands == m_wpHands.lock()) return;
  m_wpHands = pHands;
  if (pHands && !m_vecFirstPersonPaths.empty())
    pHands->setCustomization(m_vecFirstPersonPaths, m_uFirstPersonSkinIndex);
}

std::shared_ptr<AnimatedMesh> CharacterGraphics::getMesh() const {
  return m_pModel ? m_pModel->getMesh() : nullptr;
}

const RenderHandle* CharacterGraphics::getRenderHandle() const {
  return m_pModel ? m_pModel->getFirstHandle() : nullptr;
}

void CharacterGraphics::tick() {
  if (!m_pCharacter) return;
  if (m_pAnimatedCharacter && m_pAnimatedCharacter->m_pShared) {
    m_pAnimatedCharacter->m_pShared->m_bCrouching = m_pCharacter->getStance() == kStanceCrouching;
    m_pAnimatedCharacter->m_pShared->m_bSwimming = m_pCharacter->isSwimming();
  }
  if (m_pCharacter->m_bJumped) onToolEvent(kToolEventJump);
}

bool CharacterGraphics::takeCustomizationRevision(uint32_t uRevision) {
  // Revisions are compared for equality, not order, so a lower number dresses the model too. The
  // stored value starts at 0, so revision 0 does nothing until another one has been applied.
  if (uRevision == m_uCustomizationRevision) return false;
  applyCustomization();
  m_uCustomizationRevision = uRevision;
  return true;
}

// Chooses the seated pose first, then tumbling, else standing. It works out the model's position
// and rotation but leaves moving the drawn model to frameUpdate().
void CharacterGraphics::updatePose(float /*fDt*/, uint16_t uShownWorldId) {
  if (!m_pCharacter || !m_pAnimatedCharacter) return;
  if (m_pCharacter->getWorldId() != uShownWorldId) {
    if (m_pAnimatedCharacter->hasActiveRagdoll()) RW_ASSERT_TEXT("!m_pAnimatedCharacter->getSeatedRagdoll()");
    return;
  }
  const Character& character = *m_pCharacter;
  if (character.isSeated()) {
    // The seat places the bones; the model sits where the seat holds its character.
    const bool bNewRagdoll = !m_pAnimatedCharacter->hasActiveRagdoll();
    m_pAnimatedCharacter->updateSeatedRagdoll(character);
    poseSeated();
    if (bNewRagdoll && m_pAnimatedCharacter->hasActiveRagdoll()) {
      m_pAnimatedCharacter->setHeldItem(Uuid(), -1);
    }
    return;
  }
  if (m_pAnimatedCharacter->hasActiveRagdoll()) m_pAnimatedCharacter->destroyRagdoll();
  if (character.isTumbling()) {
    // The feet of the tumble body: half its height back along its own up axis.
    const float fHeight = character.isCrouching() ? character.m_movementSettings.crouchHeight
                                                  : character.m_movementSettings.height;
    const Quat tumble = character.m_tumble.rotation;
    // For a height of 1.6 and an upright body at z 5.0 the feet come to z 4.2; lying on its side,
    // the offset of 0.8 runs sideways instead.
    m_modelPosition = character.m_tumble.position - 0.5f * fHeight * (tumble * kUp);
    m_modelRotation = tumble * glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
    m_pAnimatedCharacter->setHeldItem(Uuid(), -1);
    return;
  }
  poseStanding();
}

void CharacterGraphics::poseSeated() {
  // Facing where the character looks, its pelvis on the place the seat holds the character at as
  // the frame draws the seat (the sitting animation bends the legs forward from there): the seat's
  // last tick runs ahead of the drawn car by up to a tick's travel.
  poseStanding();
  // Replaces the position poseStanding() gave and keeps its rotation. With the drawn position at z
  // 3.0 and a pelvis height of 0.9 the model's origin goes to z 2.1, which puts the bind-pose
  // pelvis at 3.0.
  m_modelPosition = m_pCharacter->getDrawnPosition() - m_fPelvisHeight * kUp;
  // The seat's ragdoll bodies, drawn where the seat is drawn, are turned into bones of this model
  // (before the frame's tasks: the seat body stands still).
  if (RagDoll3* pRagdoll = m_pAnimatedCharacter ? m_pAnimatedCharacter->getSeatedRagdoll() : nullptr) {
    // The placement and the drawn seat are set first because updateRenderTransforms() turns the
    // bodies into bones relative to them.
    pRagdoll->setModelPlacement(m_modelPosition, m_modelRotation);
    pRagdoll->setDrawnSeat(m_pCharacter->getLockingInteractable().get());
    pRagdoll->updateRenderTransforms();
  }
}

void CharacterGraphics::poseStanding() {
  const Character& character = *m_pCharacter;
  // Characters stand upright: the model faces the look direction laid flat, its feet at the
  // capsule's bottom. (Looking straight up or down it faces -X.)
  const float fPitch = std::clamp(character.m_fPitch, -kPitchLimit, kPitchLimit);
  const Vec3 look = glm::angleAxis(character.m_fYaw, kUp) *
                    (glm::angleAxis(fPitch, Vec3(1.0f, 0.0f, 0.0f)) * Vec3(0.0f, 1.0f, 0.0f));
  const Vec3 facing = normalizeOr(Vec3(look.x, look.y, 0.0f), Vec3(-1.0f, 0.0f, 0.0f));
  const Vec3 right = normalizeOr(glm::cross(facing, kUp), Vec3(1.0f, 0.0f, 0.0f));
  const Quat body = glm::quat_cast(glm::mat3(right, facing, glm::cross(right, facing)));
  m_modelRotation = glm::normalize(body * uprightModelRotation());
  const float fHalfHeight = 0.5f * (character.isCrouching() ? character.m_movementSettings.crouchHeight
                                                            : character.m_movementSettings.height);
  m_modelPosition = character.getWorldPosition() - fHalfHeight * kUp;
}

void CharacterGraphics::frameUpdate(float fDt) {
  if (!m_pCharacter) return;
  // The animations are advanced first, since the effect events and callbacks collected below are
  // those passed by this step. The pose must already be set by updatePose().
  if (m_pAnimatedCharacter) m_pAnimatedCharacter->update(*m_pCharacter, fDt, m_iGroundMaterial);
  playAnimationEvents();
  // The script callbacks bound to the times the animations just passed, on their scripts' sides.
  if (m_pAnimatedCharacter && g_rigworkLuaManager != nullptr)
    for (const AnimationCallback& callback : m_pAnimatedCharacter->takeDueAnimationCallbacks())
      g_rigworkLuaManager->pushGenericCallback(callback.sCallback, callback.iSandboxId, 0, nullptr,
                                               callback.bServerSide);
  if (m_pModel) m_pModel->place(m_modelPosition, m_modelRotation, m_bBodyShown);
  updateNameTag();
}

void CharacterGraphics::updateNameTag() {
  const int32_t iRevision = m_pCharacter->getNameTagRevision();
  if (iRevision == m_iNameTagRevision) return;
  if (!m_pNameTag) {
    // Returning here, or when creation fails, leaves m_iNameTagRevision unchanged, so the next
    // frame tries again.
    if (g_rigworkInGameGuiManagerInterface == nullptr) return;
    m_pNameTag = g_rigworkInGameGuiManagerInterface->createNameTagGui({});
    if (!m_pNameTag) return;
    m_pNameTag->setHostCharacter(uint32_t(m_pCharacter->getId()), "");
    m_pNameTag->setFont(kNameTagTextWidget, kNameTagFont);
    m_pNameTag->open();
  }
  const Character::NameTag& tag = m_pCharacter->getNameTag();
  m_pNameTag->setText(kNameTagTextWidget, tag.sText);
  m_pNameTag->setRequireLineOfSight(tag.bRequireLineOfSight);
  m_pNameTag->setTextColor(kNameTagTextWidget, tag.colour);
  m_pNameTag->setMaxRenderDistance(tag.fRenderDistance);
  m_pNameTag->setFadeRange(tag.fFadeRange);
  m_iNameTagRevision = iRevision;
}

void CharacterGraphics::playAnimationEvents() {
  const std::shared_ptr<AnimatedMesh> pMesh = getMesh();
  Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (!pSkeleton || g_rigworkEffectManager == nullptr) return;
  // The bones' world places are the drawn model's.
  pMesh->setTransform(Transform(m_modelPosition, m_modelRotation, Vec3(1.0f)));
  const uint16_t uWorldId = m_pCharacter->getWorldId();
  const int32_t iId = m_pCharacter->getId();
  for (const SkeletonAnimation& state : pSkeleton->getAnimations()) {
    if (!state.bActive || state.vecEvents.empty()) continue;
    for (const AnimationEvent& event : state.collectEvents()) {
      if (event.sEffectName.empty()) continue;
      static const ParamMap s_none;
      // pParameters is type-erased: the cast relies on a ParamMap having been stored. The static
      // empty map serves events that have none.
      const ParamMap& parameters =
          event.pParameters ? *static_cast<const ParamMap*>(event.pParameters.get()) : s_none;
      // An attached effect gets its host and bone name with no offset; the other kind gets the
      // bone's world place as it is at this moment.
      if (event.bAttached) {
        g_rigworkEffectManager->createInstances(EffectManager::hashName(event.sEffectName), uWorldId,
                                                EffectHost::Character, iId, event.sBoneName, Vec3(0.0f),
                                                Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), parameters);
      } else {
        const uint32_t uBone = SkeletonResource::hashName(event.sBoneName);
        g_rigworkEffectManager->playNamedEffect(event.sEffectName, uWorldId,
                                                pMesh->getBoneWorldPosition(uBone), Vec3(0.0f),
                                                pMesh->getBoneWorldRotation(uBone), parameters);
      }
    }
  }
}

int32_t CharacterGraphics::updateGroundMaterial() const {
  const CharacterController* pController = m_pCharacter ? m_pCharacter->getController().get() : nullptr;
  if (pController == nullptr) return -1;
  const MaterialIdManager* pMaterials = g_rigworkMaterialIdManager;
  // Without a material manager this gives 0 rather than -1, and postTick() accepts 0 as a
  // material.
  auto named = [pMaterials](const std::string& sName) {
    return pMaterials != nullptr ? int32_t(pMaterials->getMaterialId(sName)) : 0;
  };
  switch (PhysicsProxyType(pController->m_uGroundKind)) {
  case PhysicsProxyType::Body: {
    const std::shared_ptr<RigidBody> pBody =
        g_rigworkCreationManager != nullptr
            ? g_rigworkCreationManager->getBody(pController->m_iGroundObjectId)
            : nullptr;
    if (!pBody || g_rigworkShapeManager == nullptr) return -1;
    // The contact lies on a shape's face: the shape whose cells reach the point within a sliver.
    const btVector3 local = pBody->getPhysicsTransform().invXform(pController->m_groundPoint);
    constexpr float kSliver = 0.01f;
    const ChildShape* pFound = nullptr;
    for (const std::shared_ptr<ChildShape>& pShape : pBody->getChildShapes()) {
      if (!pShape) continue;
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      bool bInside = true;
      // A cell is 0.25 units wide: bounds of 4 to 8 cells span 1.0 to 2.0, and with the sliver
      // 0.99 to 2.01 is accepted. Where two shapes meet, both may pass and the first in the list
      // is taken.
      for (int i = 0; i < 3; ++i)
        bInside = bInside && local[i] >= float(min[i]) * 0.25f - kSliver &&
                  local[i] <= float(max[i]) * 0.25f + kSliver;
      if (bInside) {
        pFound = pShape.get();
        break;
      }
    }
    const ShapeDefinition* pDefinition =
        pFound ? g_rigworkShapeManager->findDefinition(pFound->getUuid()) : nullptr;
    return pDefinition ? named(pDefinition->m_physicsMaterial) : -1;
  }
  case PhysicsProxyType::TerrainAsset: {
    Uuid asset;
    asset.m_arrBytes = pController->m_arrGroundAssetId;
    const std::shared_ptr<TerrainAssetPhysicsProxy> pAsset =
        pMaterials != nullptr ? pMaterials->findAssetMaterial(asset) : nullptr;
    return pAsset ? pAsset->m_iMaterialId : -1;
  }
  case PhysicsProxyType::TerrainSurface: {
    if (pMaterials == nullptr) return named("Default");
    const Vec3 at =
        m_pCharacter->isTumbling() ? m_pCharacter->m_tumble.position : m_pCharacter->getWorldPosition();
    return int32_t(pMaterials->getGroundMaterialId(at, m_pCharacter->getWorldId()));
  }
  case PhysicsProxyType::Lift:
    return named("Metal");
  default:
    return named("Default");
  }
}

void CharacterGraphics::postTick(uint32_t uTickCount) {
  if (uTickCount != 0) {
    const int32_t iMaterial = updateGroundMaterial();
    if (iMaterial >= 0) m_iGroundMaterial = iMaterial;
  }
  if (!m_pAnimatedCharacter) return;
  if (m_pAnimatedCharacter->m_bJumpPending) {
    // A jump taken drops a landing still waiting, so the two are not both pending afterwards.
    m_pAnimatedCharacter->m_bLandPending = false;
    m_pAnimatedCharacter->m_bJumpPending = false;
    ++m_uJumpsTaken;
  }
}

void CharacterGraphics::onToolEvent(uint8_t uKind) {
  if (!m_pAnimatedCharacter) return;
  if (uKind == kToolEventJump) {
    m_pAnimatedCharacter->m_bJumpPending = true;
    return;
  }
  // Kinds 1 to 6 play a hand tool's animation on the third-person model.
  using T = ThirdPersonAnimation;
  // Indexed by kind. Entry 0 is a filler that the range check below keeps from being used, and
  // kinds 4 and 5 share one record. Kinds outside the table still go to the first-person hands.
  static constexpr uint32_t kRecords[7] = {T::ToolRecordCount, T::HammerUse,      T::ImpactDriverUse,
                                           T::CrowbarIdleIn,   T::CrowbarIdleOut, T::CrowbarIdleOut,
                                           T::CrowbarUse};
  if (uKind >= 1 && uKind <= 6 && m_pAnimatedCharacter->m_pThirdPersonAnimation)
    m_pAnimatedCharacter->m_pThirdPersonAnimation->startToolAnimation(kRecords[uKind]);
  if (const std::shared_ptr<FirstPersonHands> pHands = m_wpHands.lock()) pHands->playToolEvent(uKind);
}

// Afterwards getMesh() and getRenderHandle() give null and frameUpdate() has no model to place
// until dress() makes a new one. A second call does nothing.
void CharacterGraphics::releaseAttachedObject() { m_pModel.reset(); }
