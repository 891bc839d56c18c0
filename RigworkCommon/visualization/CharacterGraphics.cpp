#include "visualization/CharacterGraphics.h"

#include "Resources/Material.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "gui/GuiInterface.h"
#include "gui/InGameGuiManagerInterface.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderableUtil.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

constexpr uint8_t kStanceCrouching = 2;

const Vec3 kUp(0.0f, 0.0f, 1.0f);

// The model stands on its feet: it is drawn turned half a turn about Z, then a quarter about X.
Quat uprightModelRotation() {
  return glm::angleAxis(glm::pi<float>(), kUp) *
         glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
}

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
  if (!m_bBodyTried) {
    // One attempt: a body that does not load has said why and stays undrawn.
    m_bBodyTried = true;
    if (std::shared_ptr<Renderable> pBody = RenderableUtil::loadRenderable(
            kBodyRenderablePath, rend::RenderableLoadOptions{MaterialCategory_Characters})) {
      pBody->m_eScene = 0;
      pBody->resizeInstances<rend::InstanceDataCharacters>(1);
      pBody->m_vecInstances[0].m_transform = Transform(m_modelPosition, m_modelRotation, Vec3(1.0f));
      m_pBody = std::make_unique<RenderHandle>(std::move(pBody),
                                               m_pCharacter ? uint32_t(m_pCharacter->getId()) : 0u);
    }
  }
  if (!m_pCharacter || m_pCharacter->m_iScriptRef <= 0 || g_rigworkLuaManager == nullptr) return;
  if (const LuaCallbackDescriptor* pDescriptor =
          LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onGraphicsLoaded"))
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_pCharacter->m_iScriptRef, 0, nullptr);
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
  if (uRevision == m_uCustomizationRevision) return false;
  applyCustomization();
  m_uCustomizationRevision = uRevision;
  return true;
}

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
    m_modelPosition = character.getWorldPosition();
    if (bNewRagdoll && m_pAnimatedCharacter->hasActiveRagdoll()) {
      m_pAnimatedCharacter->m_toolId = -1;
      m_pAnimatedCharacter->m_toolUuid = Uuid();
      m_modelRotation = uprightModelRotation();
    }
    return;
  }
  if (m_pAnimatedCharacter->hasActiveRagdoll()) m_pAnimatedCharacter->destroyRagdoll();
  if (character.isTumbling()) {
    // The feet of the tumble body: half its height back along its own up axis.
    const float fHeight = character.isCrouching() ? character.m_movementSettings.crouchHeight
                                                  : character.m_movementSettings.height;
    const Quat tumble = character.m_tumble.rotation;
    m_modelPosition = character.m_tumble.position - 0.5f * fHeight * (tumble * kUp);
    m_modelRotation = tumble * glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
    m_pAnimatedCharacter->m_toolId = -1;
    m_pAnimatedCharacter->m_toolUuid = Uuid();
    return;
  }
  poseStanding();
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
  if (m_pAnimatedCharacter) m_pAnimatedCharacter->update(*m_pCharacter, fDt);
  if (m_pBody && m_pBody->m_pRenderable && !m_pBody->m_pRenderable->m_vecInstances.empty()) {
    Transform& transform = m_pBody->m_pRenderable->m_vecInstances[0].m_transform;
    transform.setPosition(m_modelPosition);
    transform.setRotation(m_modelRotation);
    m_pBody->m_pRenderable->m_bVisible = m_bBodyShown;
  }
  updateNameTag();
}

void CharacterGraphics::updateNameTag() {
  const int32_t iRevision = m_pCharacter->getNameTagRevision();
  if (iRevision == m_iNameTagRevision) return;
  if (!m_pNameTag) {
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

void CharacterGraphics::postTick(uint32_t /*uTickCount*/) {
  if (!m_pAnimatedCharacter) return;
  if (m_pAnimatedCharacter->m_bJumpPending) {
    m_pAnimatedCharacter->m_bLandPending = false;
    m_pAnimatedCharacter->m_bJumpPending = false;
    ++m_uJumpsTaken;
  }
}

void CharacterGraphics::onToolEvent(uint8_t uKind) {
  // Kinds 1 to 6 play a tool animation of the third-person model, which has no skeleton yet.
  if (uKind == kToolEventJump && m_pAnimatedCharacter) m_pAnimatedCharacter->m_bJumpPending = true;
}

void CharacterGraphics::releaseAttachedObject() { m_pBody.reset(); }
