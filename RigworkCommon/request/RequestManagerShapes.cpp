// The request manager's structural steps: destroyed blocks and shapes, added shapes, created
// joints, transfers, lift placements, built blocks and the changed bodies.
#include "request/RequestManager.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "body/TerraformingManager.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/GridTransform.h"
#include "core/task/ThreadContext.h"
#include "creation/BlockCut.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "request/RequestRules.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr uint32_t kBodyIdKind = 0;
constexpr uint32_t kChildShapeIdKind = 2;
// Bits in the restriction flags of bodies and shapes. A set bit forbids the action.
constexpr uint8_t kDestroyBit = 0x40;
constexpr uint8_t kBuildBit = 0x02;

const uint64_t kMaterialHash = hashEffectName("Material");
const uint64_t kColorHash = hashEffectName("Color");
const uint64_t kSizeHash = hashEffectName("Size");
const uint64_t kVolumeHash = hashEffectName("Volume");
const uint64_t kRenderableHash = hashEffectName("Renderable");
constexpr uint64_t kShapeSizeHash = 0x6306ea70d6b94ed3ull;

// The body's frame in its world: its proxy's while it has one, else its grid placement.
btTransform bodyTransform(const RigidBody& body) {
  if (std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(body.getBodyId()))
    if (pProxy->m_pDynamicsWorldRigidBody) return pProxy->getWorldMatrix();
  return body.getPlacementTransform();
}

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// The world's physics when the world exists (those queued for removal too).
PhysicsBase* worldPhysics(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  if (!pWorld) pWorld = g_rigworkWorldManager->getPendingWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// Wakes the bodies touching the box [min, max] (metres, body frame) of the body.
void wakeAround(const RigidBody& body, const Vec3& min, const Vec3& max) {
  PhysicsBase* pPhysics = worldPhysics(body.getWorldId());
  if (!pPhysics || !pPhysics->getDynamicsWorld()) return;
  // btBoxShape takes half extents, so the box is centred on the middle of min and max. From -0.125
  // to 1.125 on an axis that is a half extent of 0.625 around 0.5. The body's transform turns the
  // box with the body.
  btBoxShape box(toBt((max - min) * 0.5f));
  btCollisionObject probe;
  probe.setCollisionShape(&box);
  probe.setWorldTransform(bodyTransform(body) *
                          btTransform(btQuaternion::getIdentity(), toBt((min + max) * 0.5f)));
  pPhysics->wakeBodiesTouching(&probe);
}

// Passes when forced, or when the definition has a quality level that the request's level reaches.
bool passesQuality(const Uuid& uuid, uint8_t uLevel, bool bForce) {
  if (bForce) return true;
  const int32_t iQuality = g_rigworkShapeManager ? g_rigworkShapeManager->getQualityLevel(uuid) : 0;
  // Level 3 breaks qualities 1 to 3 but not 4. Quality 0 stands for no quality level and passes by
  // force alone, which is also the outcome without a shape manager.
  return iQuality != 0 && int32_t(uLevel) >= iQuality;
}

float materialOf(const Uuid& uuid) {
  if (!g_rigworkMaterialIdManager || !g_rigworkShapeManager) return 0.0f;
  return float(g_rigworkMaterialIdManager->getMaterialId(g_rigworkShapeManager->getPhysicsMaterial(uuid)));
}

// Scales each byte by 1/255, so 0xFF0000FF becomes (1, 0, 0, 1), opaque red.
Vec4 colorOf(uint32_t uColor) {
  // Stored R, G, B, A from the low byte up.
  return Vec4(float(uColor & 0xFF), float((uColor >> 8) & 0xFF), float((uColor >> 16) & 0xFF),
              float((uColor >> 24) & 0xFF)) *
         0.003921569f;
}

float shapeMass(const ChildShape& shape) {
  return g_rigworkShapeManager ? g_rigworkShapeManager->getMass(shape.getUuid(), shape.getSize()) : 0.0f;
}

// Null for scripts and explosions, which callers take as nothing to play. Explosion effects are
// collected in the debris and destroyed-shape lists and sent later under a cap per player.
const char* hitEffectName(DestructionSource source) {
  switch (source) {
  case DestructionSource::Projectile:
    return "Projectile - Destroy";
  case DestructionSource::Sledgehammer:
    return "Sledgehammer - Destroy";
  default:
    return nullptr;
  }
}

void playHitEffect(const char* szName, uint16_t uWorldId, const std::vector<EffectParameter>& vecParams,
                   const Vec3& position, const Quat& rotation) {
  if (!szName || !g_rigworkEffectManager) return;
  PlayedEffect effect;
  effect.uNameHash = hashEffectName(szName);
  effect.uWorldId = uWorldId;
  effect.vecParams = vecParams;
  effect.position = position;
  effect.rotation = rotation;
  g_rigworkEffectManager->playEffectNetworked(effect);
}

// Registers the shape's controller, found among those that came with the request.
void registerController(const ChildShape& shape,
                        const std::vector<std::shared_ptr<ControllerBase>>& vecControllers) {
  // An id of 0 means the shape hosts no controller. A controller that did not come with the
  // request is left unregistered here.
  if (!shape.m_uControllerId) return;
  for (const auto& pController : vecControllers)
    if (pController && pController->getId() == shape.m_uControllerId) {
      g_rigworkCreationManager->addController(pController->getId(), pController);
      return;
    }
}

// How many new shapes, placed in the body, leave free the cells of the body's shapes, what stands
// in the world and the other new shapes: a shape that sinks into one that comes with it is not
// placeable (nor is that one).
size_t countPlaceable(const std::shared_ptr<RigidBody>& pBody,
                      const std::vector<std::shared_ptr<ChildShape>>& vecShapes) {
  // First each shape is tested against the body and the world, then the new shapes against each
  // other. A null entry stays false, so it makes the count fall short. Callers compare the count
  // with the list's size, so a single conflict refuses the whole request unless it is forced.
  std::vector<bool> vecFree(vecShapes.size(), false);
  for (size_t i = 0; i < vecShapes.size(); ++i)
    vecFree[i] = vecShapes[i] && BuildUtil::isShapeFree(pBody, *vecShapes[i], pBody->getWorldId());
  for (size_t i = 0; i < vecShapes.size(); ++i)
    for (size_t j = i + 1; j < vecShapes.size() && vecFree[i]; ++j)
      if (vecFree[j] && !BuildUtil::areShapesFree(pBody, *vecShapes[i], *vecShapes[j], pBody->getWorldId()))
        vecFree[i] = vecFree[j] = false;
  return size_t(std::count(vecFree.begin(), vecFree.end(), true));
}

// Lets go of a refused shape that never entered a registered body: a joint that ended on it is
// free at that end again, and the part controller that came with it goes with it.
void dropShape(const std::shared_ptr<ChildShape>& pShape,
               const std::vector<std::shared_ptr<ControllerBase>>& vecControllers) {
  if (!pShape) return;
  // A copy, because removeJoint changes the shape's own list while this loop runs.
  const std::vector<ChildShape::JointAttachment> vecAttachments = pShape->getJoints();
  for (const ChildShape::JointAttachment& attachment : vecAttachments) {
    pShape->removeJoint(attachment.uJointId);
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(attachment.uJointId);
    // Frees the joint when its B end is on this shape. For any other joint just the shape's side
    // of the link is removed.
    if (!pJoint || pJoint->m_uShapeBId != pShape->getId()) continue;
    // Shape id 0 marks a free end, and the cell and axes return to plain values so that nothing of
    // the refused shape stays in the joint.
    pJoint->setChildShapeB(0);
    pJoint->m_posB = Vec3i(0, 0, 0);
    pJoint->m_zAxisB = Vec3i(0, 0, 1);
    pJoint->m_xAxisB = Vec3i(1, 0, 0);
    pJoint->setChanged();
  }
  if (pShape->m_uControllerId)
    for (const auto& pController : vecControllers)
      if (pController && pController->getId() == pShape->m_uControllerId &&
          !pController->wantsDestroyOrUnload())
        pController->setWantsDestroy();
  // The shape named its body from the start without being placed in it. Cutting that link and
  // setting the index to -1 leaves it in no body before it is marked for destruction.
  pShape->setBody(nullptr, -1);
  if (!pShape->wantsDestroyOrUnload()) pShape->setWantsDestroy();
}

// Null both for a body on no lift and for one whose lift cannot be found. A caller that must tell
// these apart checks isOnLift as well.
std::shared_ptr<Lift> liftOf(const RigidBody& body) {
  return body.isOnLift() && g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(body.m_iLiftId))
                                                 : nullptr;
}

} // namespace

// Gives the shortest rotation from a reference direction close to +z onto d, which need not have
// unit length. For d = (1, 0, 0) that is a quarter turn about an axis close to +y. The reference
// is tilted slightly so that d = (0, 0, -1) still has a cross product to serve as the axis; with
// an exact +z the two would be parallel. A zero d gives the identity.
Quat RequestManager::effectOrientation(const Vec3& d) {
  Vec3 r(0.0f, 0.0001f, 0.9999f);
  // Should d equal the reference exactly, the tilt is mirrored, so the two differ again.
  if (d == r) r.y = -0.0001f;
  const float fDenominator = std::sqrt(glm::dot(r, r) * glm::dot(d, d));
  // Rounding can carry the ratio just past 1, where acos returns NaN, hence the clamp.
  const float fAngle =
      fDenominator != 0.0f ? std::acos(std::clamp(glm::dot(r, d) / fDenominator, -1.0f, 1.0f)) : 0.0f;
  const Vec3 cross = glm::cross(r, d);
  const float fLength = glm::length(cross);
  if (fLength == 0.0f || fAngle == 0.0f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  return glm::angleAxis(fAngle, cross / fLength);
}

// Replaces each affected block by the pieces outside the request's cells, collects or plays the
// effects for the cells inside, and notes the body in m_setChangedBodies. Whether the body has
// fallen apart or become empty is settled later by processChangedBodies.
void RequestManager::processDestroyBlocks() {
  CreationManager& creations = *g_rigworkCreationManager;
  while (!m_destroyBlockQueue.empty()) {
    // Copied and popped before any check, so a refused request can leave by continue without
    // staying at the front of the queue.
    const DestroyBlockRequest request = m_destroyBlockQueue.front();
    m_destroyBlockQueue.pop_front();
    std::shared_ptr<RigidBody> pBody = creations.getBody(int32_t(request.bodyId));
    if (!pBody || pBody->wantsDestroyOrUnload()) continue;
    // Scripts may cut restricted bodies. For other sources the body's flag counts while
    // restrictions are on.
    if (request.source != DestructionSource::Script && RequestRules::restrictionsOn() &&
        (pBody->m_uRestrictions & kDestroyBit))
      continue;
    const bool bForce = request.force != 0;

    // The blocks are chosen before the first cut, because cutting adds and removes shapes of the
    // body that this loop walks over. It also keeps the new pieces out of the selection.
    std::vector<std::shared_ptr<ChildShape>> vecSelected;
    for (const auto& pShape : creations.getBodyChildShapes(pBody->getBodyId()))
      if (BlockCut::isBlock(*pShape) && BlockCut::overlaps(*pShape, request.min, request.max) &&
          (bForce || (!(pShape->getRestrictionFlags() & kDestroyBit) &&
                      passesQuality(pShape->getUuid(), request.level, false))))
        vecSelected.push_back(pShape);

    const btTransform frame = bodyTransform(*pBody);
    const uint16_t uWorldId = pBody->getWorldId();
    for (const auto& pShape : vecSelected) {
      // Checked again for each block, as the cuts before it have changed the body since the list
      // was made.
      if (pShape->getChildIndex() < 0 || pShape->getBody() != pBody) continue;
      const BlockCut::CutBlock cut = BlockCut::cutBlock(pShape, request.min, request.max);
      // The remaining pieces enter the body before the original leaves it, so a body made of one
      // partly cut block has shapes throughout.
      BlockCut::addOutsidePieces(cut, pBody);
      std::vector<uint32_t> vecRemovedJoints;
      creations.removeShapeWithJoints(pBody, pShape->getId(), vecRemovedJoints);
      if (!pShape->wantsDestroyOrUnload()) pShape->setWantsDestroy();

      // Calls fn for each cell that was cut away, with the upper bound excluded: from (0, 0, 0) to
      // (2, 1, 1) it visits two cells.
      auto forEachCell = [&](auto&& fn) {
        for (int32_t x = cut.insideMin.x; x < cut.insideMax.x; ++x)
          for (int32_t y = cut.insideMin.y; y < cut.insideMax.y; ++y)
            for (int32_t z = cut.insideMin.z; z < cut.insideMax.z; ++z)
              fn(Vec3(float(x), float(y), float(z)));
      };
      if (request.source != DestructionSource::Explosion) {
        const char* szName = hitEffectName(request.source);
        // Script cuts have no hit effect. This moves on to the next block, and the wake-up after
        // the loop still takes place.
        if (!szName) continue;
        const std::vector<EffectParameter> vecParams{{kMaterialHash, materialOf(request.shapeUuid)},
                                                     {kColorHash, colorOf(pShape->getColor())}};
        const Quat rotation = effectOrientation(request.direction);
        forEachCell([&](const Vec3& cell) {
          // Cells are 0.25 m wide and the 0.125 leads to the middle: cell 3 lies at 0.875 m in the
          // body's frame, which the frame then turns into a world position.
          playHitEffect(szName, uWorldId, vecParams, toVec3(frame * toBt(cell * 0.25f + Vec3(0.125f))),
                        rotation);
        });
      } else {
        DebrisEffect effect;
        // The size factor is 1/76800, so a body of mass 7680 gives 0.1.
        effect.params = {{kMaterialHash, materialOf(request.shapeUuid)},
                         {kRenderableHash, request.shapeUuid},
                         {kColorHash, colorOf(pShape->getColor())},
                         {kSizeHash, pBody->getMass() * 1.3020834e-5f}};
        effect.position = request.position;
        effect.worldId = uWorldId;
        // Taken before the push, so it is the index the new effect will have. Each debris point
        // stores it to find its effect again in sendDebrisEffects.
        const int32_t iIndex = int32_t(m_vecDebrisEffects.size());
        m_vecDebrisEffects.push_back(std::move(effect));
        forEachCell([&](const Vec3& cell) {
          m_vecDebrisPoints.push_back({iIndex, toVec3(frame * toBt(cell * 0.25f))});
        });
      }
    }
    // The box is widened by half a cell on each side so that bodies merely resting against the cut
    // touch it. Without the wake-up, sleeping neighbours could hang in the air where their support
    // was.
    wakeAround(*pBody, Vec3(request.min) * 0.25f - Vec3(0.125f), Vec3(request.max) * 0.25f + Vec3(0.125f));
    // A set, so a body hit by many requests in one pass is examined once, after the last of them.
    m_setChangedBodies.insert(request.bodyId);
  }
}

// Removes the shape, or its whole group, and prepares the effect that suits the source. What the
// effects and the wake-up need is read before the removal.
void RequestManager::processDestroyShapes() {
  CreationManager& creations = *g_rigworkCreationManager;
  while (!m_destroyShapeQueue.empty()) {
    const DestroyShapeRequest request = m_destroyShapeQueue.front();
    m_destroyShapeQueue.pop_front();
    std::shared_ptr<RigidBody> pBody = creations.getBody(int32_t(request.bodyId));
    std::shared_ptr<ChildShape> pShape = creations.getChildShape(request.shapeId);
    // The shape must still be in the body the request names. An earlier request of the same pass
    // may have removed it or marked the body.
    if (!pBody || !pShape || pBody->wantsDestroyOrUnload() || pShape->getBody() != pBody) continue;
    const bool bForce = request.force != 0;
    // Scripts ignore the shape's destroy restriction, while other sources need it clear or must
    // force. The quality test that follows holds for scripts too.
    if (!(request.source == DestructionSource::Script || !(pShape->getRestrictionFlags() & kDestroyBit) ||
          bForce))
      continue;
    if (!passesQuality(pShape->getUuid(), request.level, bForce) || pShape->wantsDestroyOrUnload()) continue;

    // Found before the removal, while the seat's controller can still be looked up. The shared
    // pointer keeps the character for the push further down.
    std::shared_ptr<Character> pSeated;
    if (pShape->m_uControllerId)
      if (auto* pSeat = dynamic_cast<SeatController*>(creations.getController(pShape->m_uControllerId).get()))
        if (pSeat->getSeatedCharacterId() >= 0 && g_rigworkCharacterManager)
          pSeated = g_rigworkCharacterManager->getCharacter(pSeat->getSeatedCharacterId());

    const uint16_t uWorldId = pBody->getWorldId();
    const uint32_t uColor = pShape->getColor();
    const Vec3i size = pShape->getSize();
    const float fMass = shapeMass(*pShape);
    // A group id of -1 means the shape stands alone. Otherwise the shape cannot go by itself and
    // the whole group is destroyed.
    if (pShape->m_iShapeGroupId == -1) {
      Vec3i min, max;
      // Read while the shape is in the body; the wake-up after the removal needs the place it
      // filled.
      pShape->getCellBounds(min, max);
      std::vector<uint32_t> vecRemovedJoints;
      creations.removeShapeWithJoints(pBody, pShape->getId(), vecRemovedJoints);
      if (!pShape->wantsDestroyOrUnload()) pShape->setWantsDestroy();
      wakeAround(*pBody, Vec3(min) * 0.25f - Vec3(0.125f), Vec3(max) * 0.25f + Vec3(0.125f));
    } else {
      creations.destroyShapeGroup(pShape->m_iShapeGroupId);
    }

    if (request.source == DestructionSource::Explosion) {
      DestroyedShapeEffect effect;
      effect.params = {{kMaterialHash, materialOf(request.shapeUuid)},
                       {kRenderableHash, request.shapeUuid},
                       {kColorHash, colorOf(uColor)}};
      if (pShape->getSubType() == 31) // a block carries its size
        effect.params.push_back({kShapeSizeHash, Vec3(size)});
      effect.position = request.position;
      // For explosions the request's direction points from the shape towards the explosion, so it
      // is negated to send the effect outwards. The seated character below is pushed the same way.
      effect.rotation = effectOrientation(-request.direction);
      effect.worldId = uWorldId;
      m_vecDestroyedShapeEffects.push_back(std::move(effect));
      if (pSeated) pushCharacter(*pSeated, -request.direction * 1000.0f);
    } else if (const char* szName = hitEffectName(request.source)) {
      // Volume is counted in cells, so a 2 x 3 x 1 shape gives 6. Size is the mass relative to
      // 76800, capped at 1: 38400 gives 0.5.
      const std::vector<EffectParameter> vecParams{
          {kMaterialHash, materialOf(pShape->getUuid())},
          {kVolumeHash, float(size.x) * float(size.y) * float(size.z)},
          {kSizeHash, std::min(1.0f, fMass / 76800.0f)},
          {kColorHash, colorOf(uColor)}};
      // Moves the effect half a cell back against the hit, towards the side it came from.
      playHitEffect(szName, uWorldId, vecParams, request.position - request.direction * 0.125f,
                    effectOrientation(request.direction));
    }
    m_setChangedBodies.insert(request.bodyId);
  }
}

// Accepts or refuses each request as a whole. Accepted shapes are registered, merged into the body
// and followed by their controllers; refused ones go through dropShape, which also frees the
// joints that ended on them.
void RequestManager::processAddShapes() {
  CreationManager& creations = *g_rigworkCreationManager;
  for (AddShapesParam& param : m_vecAddShapes) {
    if (!param.pBody) continue;
    // A null shape makes the count fall short and so refuses an unforced request. An empty list
    // passes, 0 being equal to 0, and then just the body is added.
    const bool bAccepted =
        param.bForce || countPlaceable(param.pBody, param.vecShapes) == param.vecShapes.size();
    if (bAccepted) {
      // Several requests can name the same body, so it is added once, by the first that is
      // accepted.
      if (!creations.getBody(param.pBody->getBodyId())) creations.addBody(param.pBody, nullptr);
      for (const auto& pShape : param.vecShapes) {
        if (!pShape) continue;
        creations.addChildShape(pShape);
        creations.mergeIntoBody(pShape, param.pBody);
        registerController(*pShape, param.vecControllers);
      }
    } else {
      for (const auto& pShape : param.vecShapes)
        dropShape(pShape, param.vecControllers);
      // A body that is already registered stays, as it may hold shapes from elsewhere. One that
      // was never registered has no further use and is marked for destruction.
      if (!creations.getBody(param.pBody->getBodyId()) && !param.pBody->wantsDestroyOrUnload())
        param.pBody->setWantsDestroy();
    }
  }
  m_vecAddShapes.clear();
}

// Differs from processAddShapes in that the body must be registered already. The same placement
// test decides for all shapes of a request together, and a refusal leaves the body as it was.
void RequestManager::processCreateShapes() {
  CreationManager& creations = *g_rigworkCreationManager;
  for (CreateShapesRequest& request : m_vecCreateShapes) {
    std::shared_ptr<RigidBody> pBody = creations.getBody(int32_t(request.bodyId));
    if (!pBody) continue;
    if (!request.force && countPlaceable(pBody, request.vecShapes) < request.vecShapes.size()) {
      for (const auto& pShape : request.vecShapes)
        dropShape(pShape, request.vecControllers);
      continue;
    }
    for (const auto& pShape : request.vecShapes) {
      if (!pShape) continue;
      creations.addChildShape(pShape);
      creations.mergeIntoBody(pShape, pBody);
      registerController(*pShape, request.vecControllers);
    }
  }
  m_vecCreateShapes.clear();
}

// Runs after the added shapes, so shapes made in the same frame are registered by the time a joint
// on them is added.
void RequestManager::processCreatedJoints() {
  CreationManager& creations = *g_rigworkCreationManager;
  for (const CreatedJoint& created : m_vecCreatedJoints) {
    // The A end is required, with 0 meaning no shape. A joint whose B end is free is accepted.
    if (!created.pJoint || !created.pJoint->m_uShapeAId) continue;
    creations.addJoint(created.pJoint);
    if (created.pController) creations.addController(created.pController->getId(), created.pController);
  }
  m_vecCreatedJoints.clear();
}

// Empties the old body into the new one, hands over its place on a lift and marks the old body for
// destruction. A second transfer of the same old body in one pass is therefore skipped by the
// check at the top.
void RequestManager::processTransfers() {
  CreationManager& creations = *g_rigworkCreationManager;
  while (!m_transferQueue.empty()) {
    const TransferShapesParam param = std::move(m_transferQueue.front());
    m_transferQueue.pop_front();
    if (!param.pOldBody || !param.pNewBody || param.pOldBody->wantsDestroyOrUnload()) continue;
    // A copy, because takeOutOfBody changes the old body's list during the loop.
    const std::vector<std::shared_ptr<ChildShape>> vecShapes =
        creations.getBodyChildShapes(param.pOldBody->getBodyId());
    if (vecShapes.empty()) RW_ASSERT_TEXT("!tsp.pOldBody->getChildShapeVector().empty()");
    if (!creations.getBody(param.pNewBody->getBodyId())) creations.addBody(param.pNewBody, nullptr);
    const auto& t = param.transform;
    const bool bIdentity = t == TransferShapesParam().transform;
    GridTransform grid;
    // The arrays are rows, so each axis is read down a column. For a quarter turn about z, with
    // the rows (0, -1, 0), (1, 0, 0) and (0, 0, 1), the x axis becomes (0, 1, 0) and the y axis
    // (-1, 0, 0).
    grid.xAxis = Vec3i(t[0][0], t[1][0], t[2][0]);
    grid.yAxis = Vec3i(t[0][1], t[1][1], t[2][1]);
    grid.zAxis = Vec3i(t[0][2], t[1][2], t[2][2]);
    grid.position = Vec3i(t[0][3], t[1][3], t[2][3]);
    for (auto it = vecShapes.rbegin(); it != vecShapes.rend(); ++it) {
      const std::shared_ptr<ChildShape>& pShape = *it;
      // The order matters: the shape's cells change while no body holds it, and the new body
      // receives it at its final place.
      creations.takeOutOfBody(pShape->getId());
      if (!bIdentity) pShape->applyTransform(grid);
      creations.mergeIntoBody(pShape, param.pNewBody);
    }
    if (std::shared_ptr<Lift> pLift = liftOf(*param.pOldBody)) {
      // The new body takes over the lift's id before it is placed, and the old one leaves first,
      // so the lift does not carry both.
      param.pNewBody->m_iLiftId = param.pOldBody->m_iLiftId;
      param.pNewBody->setChanged();
      pLift->removeBody(param.pOldBody);
      pLift->placeBody(param.pNewBody);
    }
    param.pOldBody->setWantsDestroy();
  }
}

// Gives the owner a new lift in place of the old one and, if asked, sets a whole creation on it.
void RequestManager::processLiftPlacements() {
  LiftManager* pLifts = g_rigworkLiftManager;
  CreationManager& creations = *g_rigworkCreationManager;
  while (!m_liftPlacementQueue.empty()) {
    const LiftPlacementRequest request = m_liftPlacementQueue.front();
    m_liftPlacementQueue.pop_front();
    // The queue is drained even without a lift manager, so old placements do not pile up.
    if (!pLifts) continue;
    if (std::shared_ptr<Lift> pOld = pLifts->getLiftByOwner(request.owner)) {
      // The bodies are let go before the old lift is marked, which leaves them free to be carried
      // by the new lift, possibly in this same request.
      pOld->releaseAllBodies();
      if (!pOld->wantsDestroyOrUnload()) pOld->setWantsDestroy();
    }
    std::shared_ptr<Lift> pLift =
        pLifts->createLift(request.owner, request.worldId, Vec3(request.position), request.level);
    if (!pLift) continue;
    // Ids of 0 and below mean there is nothing to carry. An id that finds no body leaves the new
    // lift empty.
    if (request.bodyId > 0)
      if (std::shared_ptr<RigidBody> pBody = creations.getBody(request.bodyId)) {
        std::set<std::shared_ptr<RigidBody>> setBodies;
        // Gathers the bodies connected to the named one, so that the creation is lifted as a
        // whole.
        creations.collectConnectedBodies(pBody, setBodies);
        // Quarter turns about the lift's upright axis.
        LiftRotation rotation;
        // Brings any number of turns into 0 to 3, negative ones too: -1 becomes 3 and 5 becomes 1.
        // Each turn maps (x, y) to (-y, x), so (1, 0, 0) goes to (0, 1, 0) and then to (-1, 0, 0).
        for (int32_t i = 0; i < ((request.rotation % 4) + 4) % 4; ++i)
          rotation.xAxis = Vec3i(-rotation.xAxis.y, rotation.xAxis.x, rotation.xAxis.z);
        pLift->placeCreation(setBodies, rotation, request.cellBox, {}, pBody);
      }
    for (const auto& pBody : pLift->getBodies())
      creations.queueBodySplit(pBody, true);
  }
}

// Places one 1 x 1 x 1 block per request in one of four ways: on an empty lift in a new body, on a
// free joint end in a new body, in the target's own body, or on the ground in a new body. Each
// path sets pPlacedBody, and the registration at the end is common to all of them.
void RequestManager::processBuildBlocks() {
  CreationManager& creations = *g_rigworkCreationManager;
  while (!m_buildBlockQueue.empty()) {
    const BuildBlockRequest request = m_buildBlockQueue.front();
    m_buildBlockQueue.pop_front();
    std::shared_ptr<ChildShape> pTarget;
    if (!request.bTargetIsLift && request.targetId != -1) {
      pTarget = creations.getChildShape(uint32_t(request.targetId));
      // A target that is about to go counts as no target, and the block is then placed as on the
      // ground.
      if (pTarget && pTarget->wantsDestroyOrUnload()) pTarget = nullptr;
    }
    std::shared_ptr<RigidBody> pTargetBody = pTarget ? pTarget->getBody() : nullptr;
    // The shape's own restriction holds regardless of the game's setting. The body's counts while
    // restrictions are on.
    if (pTarget && (pTarget->getRestrictionFlags() & kBuildBit)) continue;
    if (pTargetBody && RequestRules::restrictionsOn() && (pTargetBody->m_uRestrictions & kBuildBit)) continue;
    const ShapeManager* pShapes = g_rigworkShapeManager;
    if (!pShapes || !(pShapes->getShapeFlags(request.uuid) & ShapeFlag::Block) ||
        !g_rigworkUniqueIdProvider) {
      RW_LOG_WARNING("Could not create shape with uuid: ", request.uuid.toString());
      continue;
    }
    IUniqueIdProvider& ids = *g_rigworkUniqueIdProvider;
    auto pShape = NetObj::allocate<ChildShape>(__FILE__, __LINE__, uint32_t(ids.getNextId(kChildShapeIdKind)),
                                               request.uuid, request.cell, Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), pShapes->getDefaultColor(request.uuid));
    if (!pShape) continue; // reported by the allocator

    // A block of its own on the ground or an empty lift: its body's origin is the cell cut to a
    // multiple of 16 towards zero, the shape keeps the rest.
    auto newStaticBody = [&](uint16_t uWorldId) {
      // The remainder keeps the sign of the cell. Cell 35 splits into 32 and 3, which puts the
      // origin at 8 m; cell -35 splits into -32 and -3, with the origin at -8 m. Origin and
      // remainder must add up to the requested cell, or the block would appear elsewhere.
      const Vec3i remainder(request.cell.x % 16, request.cell.y % 16, request.cell.z % 16);
      std::shared_ptr<RigidBody> pBody = makeRigidBody(uint32_t(ids.getNextId(kBodyIdKind)), true);
      if (!pBody) return pBody;
      pBody->setWorldId(uWorldId);
      pBody->setGridOrigin(Vec3(request.cell - remainder) * 0.25f);
      pShape->setPosition(remainder);
      creations.addBody(pBody, nullptr);
      return pBody;
    };

    std::shared_ptr<RigidBody> pPlacedBody;
    // Set for a block that joins the target's body or stands on the ground. Blocks on a lift or on
    // a joint end stay apart from the standing bodies around them.
    bool bWeldNeighbours = false;
    if (request.bTargetIsLift) {
      std::shared_ptr<Lift> pLift =
          g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(request.targetId)) : nullptr;
      // A lift that carries a creation takes no loose block. The new shape is not registered yet,
      // so it is released with its pointer.
      if (pLift && pLift->carriesCreation()) continue;
      pPlacedBody = newStaticBody(request.worldId);
      if (!pPlacedBody) continue;
      if (pLift) pLift->placeBody(pPlacedBody);
    } else if (pTargetBody) {
      // Where the block touches free joint ends of the target's body it becomes the other side of
      // those joints. It then needs a body of its own, because merging it into the target's body
      // would put both ends in one body.
      const std::vector<std::shared_ptr<Joint>> vecFreeEnds =
          BuildUtil::collectTouchingDanglingJoints(*pShape, pTargetBody);
      if (!vecFreeEnds.empty()) {
        std::shared_ptr<Lift> pLift = liftOf(*pTargetBody);
        if (pTargetBody->isOnLift() && !pLift) RW_ASSERT_TEXT("pLift");
        pPlacedBody = makeRigidBody(uint32_t(ids.getNextId(kBodyIdKind)), pLift != nullptr);
        if (!pPlacedBody) continue;
        // Sharing the target's origin and rotation keeps request.cell, which is counted in the
        // target's grid, valid in the new body.
        pPlacedBody->setWorldId(pTargetBody->getWorldId());
        pPlacedBody->setGridOrigin(pTargetBody->getGridOrigin());
        pPlacedBody->setGridRotation(pTargetBody->getGridRotation());
        pPlacedBody->m_iCreationId = pTargetBody->m_iCreationId;
        creations.addBody(pPlacedBody, nullptr);
        if (pLift) pLift->placeBody(pPlacedBody);
        for (const auto& pJoint : vecFreeEnds) {
          // The link is stored on both sides, the joint naming the shape and the shape naming the
          // joint. The block takes the axes of the joint's A end, so it starts aligned with it.
          pJoint->attachChildB(pShape->getId(), pJoint->getFreeEndCell(), pJoint->m_zAxisA, pJoint->m_xAxisA);
          pShape->addJoint(pJoint->getId(), pJoint->m_posB);
          pJoint->setChanged();
        }
      } else {
        pPlacedBody = pTargetBody;
        bWeldNeighbours = true;
      }
    } else {
      pPlacedBody = newStaticBody(request.worldId);
      if (!pPlacedBody) continue;
      bWeldNeighbours = true;
    }
    // Comes after the last refusal above, so a rejected block is not registered. As in
    // processAddShapes, the shape is registered first and merged afterwards.
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pPlacedBody);
    // Standing bodies the new block touches become one with its body.
    if (bWeldNeighbours)
      BuildUtil::mergeTouchingStaticBodies(pPlacedBody, *pShape, RequestRules::restrictionsOn());
  }
}

// Settles the bodies that lost shapes in this pass. It has to run after the steps that cut, add
// and move shapes, so that it judges the body by what it finally holds.
void RequestManager::processChangedBodies() {
  CreationManager& creations = *g_rigworkCreationManager;
  for (uint32_t uBodyId : m_setChangedBodies) {
    std::shared_ptr<RigidBody> pBody = creations.getBody(int32_t(uBodyId));
    if (!pBody || pBody->wantsDestroyOrUnload()) continue;
    std::shared_ptr<Lift> pLift = liftOf(*pBody);
    // A body with shapes left may have come apart and is queued for a split. An empty one first
    // leaves its lift, so that the lift does not keep a body marked for destruction.
    if (!creations.getBodyChildShapes(pBody->getBodyId()).empty()) {
      creations.queueBodySplit(pBody, true);
    } else {
      if (pLift) pLift->removeBody(pBody);
      pBody->setWantsDestroy();
    }
  }
  m_setChangedBodies.clear();
}
