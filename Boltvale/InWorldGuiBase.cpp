/*
 * Finds where a window that hangs in the world appears on the screen. A setter stores the host,
 * update turns it into an anchor in world space each frame, placeOnScreen gathers the camera and
 * the local character, and place does the arithmetic without touching any member. The results stay
 * in the members until the next successful placement, so a reader has to ask for the on-screen
 * flag before using position, opacity or scale.
 */
#include "Boltvale/InWorldGuiBase.h"

#include "Boltvale/GameState.h"
#include "Boltvale/MyPlayer.h"
#include "Boltvale/Rigwork.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace {

// 0 stands for no bone. The empty name needs its own case because XXH32 of no bytes is not 0.
uint32_t boneHash(const std::string& sBone) {
  return sBone.empty() ? 0u : XXH32(sBone.data(), sBone.size(), 0);
}

Vec3 toVec3(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

} // namespace

// Id 0 detaches the window: only the id is reset, while the kind and the bone stay. As update
// tests for a world position before it looks at the id, a window placed by setWorldPosition keeps
// its place through such a call.
void InWorldGuiBase::setHostCharacter(uint32_t uCharacterId, const std::string& sBone) {
  if (uCharacterId == 0) {
    m_iHostId = -1;
    return;
  }
  m_iHostKind = InWorldHost_Character;
  m_iHostId = int32_t(uCharacterId);
  m_uBoneHash = boneHash(sBone);
}

void InWorldGuiBase::setHostChildShape(uint32_t uChildShapeId, const std::string& sBone) {
  if (uChildShapeId == 0) {
    m_iHostId = -1;
    return;
  }
  m_iHostKind = InWorldHost_ChildShape;
  m_iHostId = int32_t(uChildShapeId);
  m_uBoneHash = boneHash(sBone);
}

// The position is in the body's own frame and turns with it; the offset is added along the world's
// axes afterwards, so it keeps its direction however the body is turned.
void InWorldGuiBase::setHostBody(uint32_t uBodyId, const Vec3& position, const Vec3& offset) {
  m_iHostKind = InWorldHost_Body;
  m_iHostId = int32_t(uBodyId);
  m_localOffset = position;
  m_worldOffset = offset;
}

void InWorldGuiBase::setWorldPosition(const Vec3& position, uint16_t uWorldId) {
  m_iHostKind = InWorldHost_WorldPosition;
  m_worldPosition = position;
  m_uWorldId = uWorldId;
  // No object is attached to a fixed position, so hostExists answers true for it.
  m_iHostId = -1;
}

void InWorldGuiBase::setFadeRange(float fRange) {
  // Compared with the render distance of this moment, so setMaxRenderDistance has to come first
  // when both change. The negated form also catches a range that is not a number.
  if (!(fRange <= m_fRenderDistance)) RW_ASSERT_TEXT("fRange <= m_fRenderDistance");
  m_fFadeRange = fRange;
}

// Ids below 1 mean that there is no host to lose, hence true. With a real id, a missing manager
// counts as a missing host.
bool InWorldGuiBase::hostExists() const {
  if (m_iHostId < 1) return true;
  switch (m_iHostKind) {
  case InWorldHost_Character:
    return g_rigworkCharacterManager != nullptr && g_rigworkCharacterManager->getCharacter(m_iHostId, true);
  case InWorldHost_ChildShape:
    return g_rigworkCreationManager != nullptr &&
           g_rigworkCreationManager->getChildShape(uint32_t(m_iHostId));
  case InWorldHost_Body:
    return g_rigworkCreationManager != nullptr && g_rigworkCreationManager->getBody(m_iHostId);
  default:
    return true;
  }
}

void InWorldGuiBase::update(float /*fDt*/) {
  // A closed or hidden window is not placed, and its last results stay as they were.
  if (!m_bActive || m_bHidden) return;
  if (m_iHostKind == InWorldHost_WorldPosition) {
    placeOnScreen(m_worldPosition, m_uWorldId);
    return;
  }
  if (m_iHostId < 1) return;
  switch (m_iHostKind) {
  case InWorldHost_Character: {
    std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager != nullptr
                                                ? g_rigworkCharacterManager->getCharacter(m_iHostId, true)
                                                : nullptr;
    // A host that is gone ends the update without clearing m_bOnScreen, here and in the cases
    // below. The owner learns of the loss from hostExists.
    if (!pCharacter) return;
    const float fHead = pCharacter->getStance() == 2 || pCharacter->isSeated() ? kLowHeadHeight : kHeadHeight;
    placeOnScreen(pCharacter->getWorldPosition() + Vec3(0.0f, 0.0f, fHead), pCharacter->getWorldId());
    return;
  }
  case InWorldHost_ChildShape: {
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager != nullptr
                                             ? g_rigworkCreationManager->getChildShape(uint32_t(m_iHostId))
                                             : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    if (!pBody) return;
    // The shape's centre in its body, where its body is drawn.
    const Vec3 centre = pShape->getRenderRecord().position;
    const btVector3 world = pBody->getInterpolatedTransform() * btVector3(centre.x, centre.y, centre.z);
    placeOnScreen(toVec3(world), pBody->getWorldId());
    return;
  }
  case InWorldHost_Body: {
    std::shared_ptr<RigidBody> pBody =
        g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBody(m_iHostId) : nullptr;
    if (!pBody) return;
    const btTransform world = pBody->getInterpolatedTransform();
    const btVector3 local(m_localOffset.x, m_localOffset.y, m_localOffset.z);
    placeOnScreen(toVec3(world * local) + m_worldOffset, pBody->getWorldId());
    return;
  }
  default:
    return;
  }
}

bool InWorldGuiBase::place(const Vec3& anchor, const Vec3& player, const Mat4& view, const Mat4& projection,
                           float fViewWidth, float fViewHeight, float fRenderDistance, float fFadeRange,
                           Placement& out) {
  // The inverse of the view matrix is the camera's own transform: column 3 is the eye, and column
  // 2 points backward, as the camera looks along its negative z axis.
  const glm::mat4 camera = glm::inverse(glm::mat4(view));
  const Vec3 eye(camera[3]);
  const Vec3 backward(camera[2]);
  // 65 % of the camera's distance from the player is discounted: a camera behind the player hardly
  // shortens the range.
  const float fDistance = std::max(0.0f, glm::length(eye - anchor) - 0.65f * glm::length(eye - player));
  // With the eye 4 from the player and 30 from the anchor, the distance counts as 30 - 2.6 = 27.4.
  // The dot product is the anchor's depth in front of the camera; at zero or less it lies beside
  // or behind, where the perspective division below would fail or mirror it. On this way out only
  // bOnScreen is written.
  if (fDistance > fRenderDistance || glm::dot(eye - anchor, backward) <= 0.0f) {
    out.bOnScreen = false;
    return false;
  }
  out.bOnScreen = true;
  // Opaque up to the fade band, then fading to nothing at the render distance; without a band,
  // opaque all the way.
  if (fFadeRange > 0.0f) {
    // With a render distance of 100 and a band of 10, a distance of 95 is 5 into the band, so f is
    // 0.5 and the alpha 0.5. Up to 90 f is 0.
    const float f =
        std::min(fFadeRange, std::max(0.0f, fDistance - (fRenderDistance - fFadeRange))) / fFadeRange;
    out.fAlpha = 1.0f - f;
  } else {
    out.fAlpha = 1.0f;
  }
  // Full size up to a distance of 8, then shrinking towards one half: at 20 the sum is 0.5 + 1/5 =
  // 0.7, at 100 it is 0.54.
  out.fScale = std::min(1.0f, 0.5f + 1.0f / std::max(1.0f, 0.25f * fDistance));
  const glm::vec4 clip = glm::mat4(projection) * (glm::mat4(view) * glm::vec4(anchor, 1.0f));
  const float x = clip.x / clip.w, y = clip.y / clip.w;
  // Maps -1..1 to pixels, with y turned over because the screen counts downward: x = 0 in a view
  // 1920 wide gives 960. An anchor past the edge of the view still counts as on screen and gets
  // coordinates outside it.
  out.iScreenX = int32_t((x + 1.0f) * 0.5f * fViewWidth);
  out.iScreenY = int32_t((1.0f - y) * 0.5f * fViewHeight);
  return true;
}

void InWorldGuiBase::placeOnScreen(const Vec3& anchor, uint16_t uWorldId) {
  std::shared_ptr<Character> pLocal =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  GameState* pState = g_rigwork != nullptr ? g_rigwork->getCurrentState().get() : nullptr;
  // Nothing shows without a local character or when the anchor is in another world, since
  // positions of two worlds cannot be compared.
  if (!pLocal || pLocal->getWorldId() != uWorldId || pState == nullptr ||
      g_rigworkGuiSystemManager == nullptr) {
    m_bOnScreen = false;
    return;
  }
  const MyGUI::IntSize size(int(g_rigworkGuiSystemManager->getViewWidth()),
                            int(g_rigworkGuiSystemManager->getViewHeight()));
  Placement placement;
  placement.fAlpha = m_fAlpha;
  placement.fScale = m_fScale;
  if (!place(anchor, pLocal->getWorldPosition(), pState->getViewMatrix(), pState->getProjectionMatrix(),
             float(size.width), float(size.height), m_fRenderDistance, m_fFadeRange, placement)) {
    // Alpha, scale and coordinates keep the values of the last frame that showed.
    m_bOnScreen = false;
    return;
  }
  m_bOnScreen = true;
  m_fAlpha = placement.fAlpha;
  m_fScale = placement.fScale;
  m_iScreenX = placement.iScreenX;
  m_iScreenY = placement.iScreenY;
}
