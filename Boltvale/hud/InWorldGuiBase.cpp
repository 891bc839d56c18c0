/*
 * Keeps a window placed on screen over something in the world: a character, a child shape, a body
 * or a fixed point. The setters store the kind of host, its id and its offsets; update() turns
 * these into a world-space anchor, and placeOnScreen() turns the anchor into a pixel position,
 * scale and alpha. The cheap tests of world, distance and facing come first and the physics sweep
 * last. The position, scale and alpha members change only when every test passes; otherwise just
 * m_bOnScreen is cleared.
 */
#include "Boltvale/hud/InWorldGuiBase.h"

#include "Boltvale/game/GameHooks.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Resources/Skeleton.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gui/GuiSystemManager.h"
#include "interactable/PartFrame.h"
#include "physics/PhysicsBase.h"
#include "renderer/CreationRendering.h"
#include "visualization/CharacterGraphics.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <MyGUI.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace {

// An empty name gives 0, which the anchor functions take as "no bone", so the window then follows
// the host's own position.
uint32_t boneHash(const std::string& sBone) {
  return sBone.empty() ? 0u : XXH32(sBone.data(), sBone.size(), 0);
}

Vec3 toVec3(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
btVector3 toBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// What a sight line hits: what the default queries hit (bodies, characters, terrain, harvestables,
// lifts, joints).
constexpr int32_t kSightMask = 0x9787;

// The skeleton a shape is drawn with: its part's (which its animations play on) when it has a part
// controller, else its own instance's; null when it is drawn without one.
const Skeleton* shapeSkeleton(const ChildShape& shape, uint16_t uWorldId) {
  CreationRendering::WorldInstance* pRendering =
      g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getWorldRendering(uWorldId) : nullptr;
  if (pRendering == nullptr) return nullptr;
  // The controller's part is tried first. If it has no render id or no skeleton, the shape's own
  // render instance is used instead of giving up.
  if (shape.m_uControllerId != 0) {
    const uint32_t uPart = g_rigworkCreationManager->getControllerRenderId(shape.m_uControllerId);
    if (uPart != CreationRendering::kNone)
      if (const Skeleton* pSkeleton = pRendering->findSkeleton(uPart)) return pSkeleton;
  }
  return shape.m_uRenderId != CreationRendering::kNone ? pRendering->findSkeleton(uint32_t(shape.m_uRenderId))
                                                       : nullptr;
}

} // namespace

// Id 0 detaches the window: the host id becomes -1 while the kind and bone keep their values.
// hostExists() reports true for such an id, as there is no host to lose.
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

// The position is in the body's own space and turns with it, while the offset is in world space
// and does not. No bone is involved, so m_uBoneHash is left as it was.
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
  // No id belongs to a fixed point. The -1 makes hostExists() return true, and update() handles
  // this kind before it looks at the id.
  m_iHostId = -1;
}

void InWorldGuiBase::setFadeRange(float fRange) {
  // Written as a negated comparison so that a NaN range also trips the assert. The render distance
  // has to be set first, since the check is made against its current value.
  if (!(fRange <= m_fRenderDistance)) RW_ASSERT_TEXT("fRange <= m_fRenderDistance");
  m_fFadeRange = fRange;
}

// Tells whether the thing the window hangs on can still be found. A missing manager counts as a
// missing host, but only when a positive id is set.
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

Vec3 InWorldGuiBase::characterAnchor(const Character& character, const AnimatedMesh* pMesh,
                                     uint32_t uBoneHash) {
  // The stance test and the seated test together select the low height; the conditional operator
  // binds more loosely than the "or".
  const float fHead = character.getStance() == 2 || character.isSeated() ? kLowHeadHeight : kHeadHeight;
  const Skeleton* pSkeleton = pMesh != nullptr ? pMesh->getSkeleton() : nullptr;
  // The head height is added to the bone's position as well as to the character's own, so naming a
  // bone moves the base point but keeps the lift. A missing mesh, skeleton or bone falls back to
  // the character's position.
  if (uBoneHash != 0 && pSkeleton != nullptr && pSkeleton->hasBone(uBoneHash))
    return pMesh->getBoneWorldPosition(uBoneHash) + Vec3(0.0f, 0.0f, fHead);
  return character.getWorldPosition() + Vec3(0.0f, 0.0f, fHead);
}

Vec3 InWorldGuiBase::shapeAnchor(const btTransform& shapeWorld, const Skeleton* pSkeleton,
                                 uint32_t uBoneHash) {
  if (uBoneHash == 0 || pSkeleton == nullptr || !pSkeleton->hasBone(uBoneHash))
    return toVec3(shapeWorld.getOrigin());
  // Skeletons are in quarter metres.
  const Vec3 bone = Vec3(pSkeleton->getBoneAnimatedTransform(uBoneHash)[3]) * 0.25f;
  return toVec3(shapeWorld.getOrigin() + shapeWorld.getBasis() * toBullet(bone));
}

void InWorldGuiBase::update(float /*fDt*/) {
  // An inactive or hidden window costs nothing here and keeps its last placement values.
  if (!m_bActive || m_bHidden) return;
  // Has to come before the id test below, because a fixed point has the id -1.
  if (m_iHostKind == InWorldHost_WorldPosition) {
    placeOnScreen(m_worldPosition, m_uWorldId, nullptr);
    return;
  }
  if (m_iHostId < 1) return;
  switch (m_iHostKind) {
  case InWorldHost_Character: {
    std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager != nullptr
                                                ? g_rigworkCharacterManager->getCharacter(m_iHostId, true)
                                                : nullptr;
    // A host that cannot be found ends the update without touching m_bOnScreen; hostExists() is
    // what reports the loss.
    if (!pCharacter) return;
    const std::shared_ptr<CharacterGraphics> pGraphics =
        g_rigworkCharacterManagerClient != nullptr
            ? g_rigworkCharacterManagerClient->getCharacterGraphics(pCharacter->getId())
            : nullptr;
    const std::shared_ptr<AnimatedMesh> pMesh = pGraphics ? pGraphics->getMesh() : nullptr;
    // Graphics and mesh are optional: with a null mesh the anchor comes from the character's
    // position. The physics proxy goes along so that the sight test can recognise the host itself.
    placeOnScreen(characterAnchor(*pCharacter, pMesh.get(), m_uBoneHash), pCharacter->getWorldId(),
                  pCharacter->getPhysicsProxy().get());
    return;
  }
  case InWorldHost_ChildShape: {
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager != nullptr
                                             ? g_rigworkCreationManager->getChildShape(uint32_t(m_iHostId))
                                             : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    // A body also proves that the creation manager is not null, so the calls below use it without
    // checking.
    if (!pBody) return;
    // Where its body is drawn: by its physics proxy, else by the body's interpolated frame.
    const std::shared_ptr<BodyPhysicsProxy> pProxy =
        g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
    const btTransform body = pProxy ? pProxy->computeBodyWorldMatrix() : pBody->getInterpolatedTransform();
    // The skeleton lookup goes through the world's rendering, so it is made only when a bone was
    // named.
    const Skeleton* pSkeleton = m_uBoneHash != 0 ? shapeSkeleton(*pShape, pBody->getWorldId()) : nullptr;
    // The product applies the part's local transform first and the body's second, giving the
    // shape's place in the world.
    placeOnScreen(shapeAnchor(body * partLocalTransform(*pShape), pSkeleton, m_uBoneHash),
                  pBody->getWorldId(), pProxy.get());
    return;
  }
  case InWorldHost_Body: {
    std::shared_ptr<RigidBody> pBody =
        g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBody(m_iHostId) : nullptr;
    if (!pBody) return;
    const btTransform world = pBody->getInterpolatedTransform();
    const btVector3 local(m_localOffset.x, m_localOffset.y, m_localOffset.z);
    // For a body at (10, 0, 0) turned 90 degrees about z, a local offset of (1, 0, 0) and a world
    // offset of (0, 0, 1) give (10, 1, 1). The proxy's temporary pointer lives until this call
    // returns.
    placeOnScreen(toVec3(world * local) + m_worldOffset, pBody->getWorldId(),
                  g_rigworkCreationManager->getBodyProxy(m_iHostId).get());
    return;
  }
  default:
    return;
  }
}

// Sweeps a small sphere, not a thin ray, from the eye to the anchor, so a gap narrower than the
// sphere blocks the view.
bool InWorldGuiBase::hasLineOfSight(PhysicsBase& physics, const Vec3& eye, const Vec3& anchor,
                                    const std::set<const btCollisionObject*>& setIgnore,
                                    const PhysicsProxy* pHost) {
  const btVector3 range = toBullet(anchor - eye);
  // No way to sweep along: nothing can stand between.
  if (!(range.length2() > 1.192092896e-07F * 1.192092896e-07F)) return true;
  btSphereShape sphere(kSightRadius);
  sphere.setMargin(kSightRadius);
  PhysicsHit hit;
  if (!physics.convexSweepHitIgnoring(EPhysicsCastWorld::InterpolatedRaycastWorld, &sphere, toBullet(eye),
                                      range, hit, setIgnore, -1, kSightMask))
    return true;
  // Hitting the host itself still counts as seeing it, because the anchor may lie inside or behind
  // its own shape. With a null host, as for a fixed point, each hit blocks.
  return pHost != nullptr && hit.pProxy == pHost;
}

bool InWorldGuiBase::place(const Vec3& anchor, const Vec3& player, const Mat4& view, const Mat4& projection,
                           float fViewWidth, float fViewHeight, float fRenderDistance, float fFadeRange,
                           Placement& out) {
  // The inverse of the view matrix is the camera's place in the world: column 3 is the eye and
  // column 2 the axis pointing backwards, away from what the camera looks at.
  const glm::mat4 camera = glm::inverse(glm::mat4(view));
  const Vec3 eye(camera[3]);
  const Vec3 backward(camera[2]);
  // 65 % of the camera's distance from the player is discounted: a camera behind the player hardly
  // shortens the range.
  const float fDistance = std::max(0.0f, glm::length(eye - anchor) - 0.65f * glm::length(eye - player));
  // With the eye 10 from the anchor and 4 from the player, fDistance is 10 - 2.6 = 7.4. The dot
  // product is positive only for an anchor in front of the camera; rejecting the rest also keeps
  // clip.w from being zero under a perspective projection. On failure only bOnScreen is written.
  if (fDistance > fRenderDistance || glm::dot(eye - anchor, backward) <= 0.0f) {
    out.bOnScreen = false;
    return false;
  }
  out.bOnScreen = true;
  // Opaque up to the fade band, then fading to nothing at the render distance; without a band,
  // opaque all the way.
  if (fFadeRange > 0.0f) {
    // With a render distance of 20 and a fade range of 5, fading starts at 15: at 18, f is 3 / 5 =
    // 0.6 and the alpha 0.4. The test for a positive range also prevents a division by zero.
    const float f =
        std::min(fFadeRange, std::max(0.0f, fDistance - (fRenderDistance - fFadeRange))) / fFadeRange;
    out.fAlpha = 1.0f - f;
  } else {
    out.fAlpha = 1.0f;
  }
  // Full size up to a distance of 8, then shrinking towards one half: at 16 it is 0.5 + 1 / 4 =
  // 0.75. The inner maximum keeps the divisor at 1 or more.
  out.fScale = std::min(1.0f, 0.5f + 1.0f / std::max(1.0f, 0.25f * fDistance));
  const glm::vec4 clip = glm::mat4(projection) * (glm::mat4(view) * glm::vec4(anchor, 1.0f));
  const float x = clip.x / clip.w, y = clip.y / clip.w;
  // Maps -1..1 to pixels, with y flipped because screen rows grow downwards. In a 1920 x 1080
  // view, (0.5, 0.5) becomes (1440, 270). Nothing is clamped, so an anchor beside the view gives
  // coordinates outside it.
  out.iScreenX = int32_t((x + 1.0f) * 0.5f * fViewWidth);
  out.iScreenY = int32_t((1.0f - y) * 0.5f * fViewHeight);
  return true;
}

void InWorldGuiBase::placeOnScreen(const Vec3& anchor, uint16_t uWorldId, const PhysicsProxy* pHost) {
  std::shared_ptr<Character> pLocal =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  // The shared pointer is held for the whole method, so the raw pState and the view matrix
  // reference taken from it stay valid.
  const std::shared_ptr<GameState> pCurrent =
      getGameHooks().fnCurrentState ? getGameHooks().fnCurrentState() : nullptr;
  GameState* pState = pCurrent.get();
  // The window shows only to a local character in the host's world, since positions from different
  // worlds cannot be compared.
  if (!pLocal || pLocal->getWorldId() != uWorldId || pState == nullptr ||
      g_rigworkGuiSystemManager == nullptr) {
    m_bOnScreen = false;
    return;
  }
  const MyGUI::IntSize size(int(g_rigworkGuiSystemManager->getViewWidth()),
                            int(g_rigworkGuiSystemManager->getViewHeight()));
  // Results go into a local copy, so a window rejected further down keeps its previous alpha,
  // scale and position.
  Placement placement;
  placement.fAlpha = m_fAlpha;
  placement.fScale = m_fScale;
  const Mat4& view = pState->getViewMatrix();
  if (!place(anchor, pLocal->getWorldPosition(), view, pState->getProjectionMatrix(), float(size.width),
             float(size.height), m_fRenderDistance, m_fFadeRange, placement)) {
    m_bOnScreen = false;
    return;
  }
  // The sweep, the dearest test, only once the window would show.
  if (m_bRequireLineOfSight) {
    const std::shared_ptr<World> pWorld =
        g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
    // Without a physics world to sweep in, the sight test is skipped and the window shows.
    if (pWorld && pWorld->m_pPhysics && pWorld->m_pPhysics->getInterpolatedRaycastWorld() != nullptr) {
      // The player's own collision objects are left out, as the sweep from the camera can pass
      // through the player and would otherwise report the view as blocked.
      std::set<const btCollisionObject*> setIgnore;
      if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = pLocal->getPhysicsProxy())
        for (const btCollisionObject* pObject :
             {static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject),
              static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject2)})
          if (pObject != nullptr) setIgnore.insert(pObject);
      const Vec3 eye(glm::inverse(glm::mat4(view))[3]);
      if (!hasLineOfSight(*pWorld->m_pPhysics, eye, anchor, setIgnore, pHost)) {
        m_bOnScreen = false;
        return;
      }
    }
  }
  // Reached only after every test has passed, so the members are updated together.
  m_bOnScreen = true;
  m_fAlpha = placement.fAlpha;
  m_fScale = placement.fScale;
  m_iScreenX = placement.iScreenX;
  m_iScreenY = placement.iScreenY;
}
