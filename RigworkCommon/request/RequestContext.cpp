/*
 * Resolves the sender of a request into one context and answers the questions handlers ask before
 * they change anything. of() runs a chain from user id to player, character, world id and loaded
 * world, and a missing link leaves the later ones at their defaults. The find functions then limit
 * bodies and lifts to that world. The reach functions each reduce a cell, shape, body or lift to
 * one world point in metres and hand it to withinReach, which makes the decision and logs the
 * refusal.
 */
#include "request/RequestContext.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <limits>

// The order matters: the player gives the character id, the character gives the world id, and that
// id picks the world. Each step tests the one before it, so a sender without a character still
// gets a usable context.
RequestContext RequestContext::of(uint64_t uUserId, ClientCommunication& clientCommunication,
                                  NetworkSendInterface* pSend) {
  RequestContext ctx(uUserId, clientCommunication, pSend);
  ctx.pClient = clientCommunication.findClient(uUserId);
  ctx.pCreations = g_rigworkCreationManager;
  ctx.pContainers = g_rigworkContainerManager2;
  ctx.pShapes = g_rigworkShapeManager;
  ctx.pPlayers = g_rigworkPlayerManager;
  ctx.pCharacters = g_rigworkCharacterManager;
  ctx.pLifts = g_rigworkLiftManager;
  if (ctx.pPlayers) ctx.pPlayer = ctx.pPlayers->findPlayerByUserId(uUserId);
  if (ctx.pPlayer && ctx.pCharacters)
    ctx.pCharacter = ctx.pCharacters->getCharacter(ctx.pPlayer->m_iCharacterId);
  // Without a character the id keeps its initial 0xffff, and the world lookup below is made with
  // that value.
  if (ctx.pCharacter) ctx.uWorldId = ctx.pCharacter->getWorldId();
  ctx.pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(ctx.uWorldId) : nullptr;
  return ctx;
}

// Walks the same chain as of() without building a context, and stops at the first missing link.
uint16_t RequestContext::worldOf(uint64_t uUserId) {
  if (!g_rigworkPlayerManager || !g_rigworkCharacterManager) return kNoWorld;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  if (!pPlayer) return kNoWorld;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId);
  return pCharacter ? pCharacter->getWorldId() : kNoWorld;
}

// The id is written before the check, so the caller's variable is overwritten even when the result
// is false.
bool RequestContext::findWorld(const char* szWhat, uint16_t& uWorldIdOut) const {
  uWorldIdOut = uWorldId;
  if (pWorld) return true;
  NET_LOG_WARNING("A client tried to ", szWhat, " in a non-existent world: ", uWorldId);
  return false;
}

std::shared_ptr<RigidBody> RequestContext::findBodyInWorld(uint32_t uBodyId) const {
  std::shared_ptr<RigidBody> pBody = pCreations ? pCreations->getBody(int32_t(uBodyId)) : nullptr;
  // A client changes only bodies of the world it is in; a body on its way out (destroyed or
  // unloaded at the next tick) is as good as gone, and changing it would lose what is changed.
  return pBody && !pBody->wantsDestroyOrUnload() && pBody->getWorldId() == uWorldId ? pBody : nullptr;
}

// An unknown lift id is refused silently; only a lift that exists but fails the owner or world
// test is logged.
std::shared_ptr<Lift> RequestContext::findOwnLift(uint32_t uLiftId) const {
  std::shared_ptr<Lift> pLift = pLifts ? pLifts->getLift(uLiftId) : nullptr;
  if (!pLift) return nullptr;
  if (pLift->getOwner() != uUserId || pLift->getWorldId() != uWorldId) {
    NET_LOG_WARNING("Client ", uUserId, " asked for lift ", uLiftId,
                    ", which is not its own lift in its world");
    return nullptr;
  }
  return pLift;
}

bool RequestContext::withinReach(const Vec3& point, const char* szWhat, float fReach) const {
  if (!pCharacter) {
    NET_LOG_WARNING("Client ", uUserId, " asked to ", szWhat, " without a character to reach it");
    return false;
  }
  const Vec3 from = pCharacter->getWorldPosition();
  // Measured in a straight line, with the limit included: a character at the origin and a point at
  // (12, 16, 0) give 20 m, inside a reach of 24. A NaN distance fails the comparison and so ends
  // in the refusal.
  const float fDistance = glm::distance(from, point);
  // A point that is not finite is past every reach.
  if (fDistance <= fReach) return true;
  NET_LOG_WARNING("Client ", uUserId, " asked to ", szWhat, " at (", point.x, ", ", point.y, ", ", point.z,
                  "), ", fDistance, " m from its character, past its reach of ", fReach, " m");
  return false;
}

bool RequestContext::cellWithinReach(const RigidBody& body, const Vec3i& cell, const char* szWhat,
                                     float fReach) const {
  // Half a cell is added to aim at the cell's centre, then cells become metres: cell (4, 0, -1)
  // gives (1.125, 0.125, -0.125) in the body's space.
  const btVector3 local = btVector3(float(cell.x) + 0.5f, float(cell.y) + 0.5f, float(cell.z) + 0.5f) * 0.25f;
  const btVector3 world = body.getPhysicsTransform() * local;
  return withinReach(Vec3(world.x(), world.y(), world.z()), szWhat, fReach);
}

namespace {

// The point of a shape's cells nearest to a point given in the cells of the shape's body.
btVector3 nearestCellPoint(const ChildShape& shape, const btVector3& localCells) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  // Each axis is clamped on its own, so a point already inside the bounds comes back unchanged.
  // With x bounds 0 to 8, 10.4 becomes 8 and 3.7 stays 3.7. std::clamp needs min not above max on
  // every axis.
  return btVector3(std::clamp(localCells.x(), float(min.x), float(max.x)),
                   std::clamp(localCells.y(), float(min.y), float(max.y)),
                   std::clamp(localCells.z(), float(min.z), float(max.z)));
}

} // namespace

bool RequestContext::shapeWithinReach(const ChildShape& shape, const char* szWhat, float fReach) const {
  const std::shared_ptr<RigidBody> pBody = shape.getBody();
  // With no body there is no transform to apply, so the shape's position is read as cells of the
  // world grid.
  if (!pBody) return withinReach(Vec3(shape.getPosition()) * 0.25f, szWhat, fReach);
  // The point is a dummy: withinReach refuses a missing character before it looks at the point,
  // and the warning is still written. Returning here also keeps the character from being
  // dereferenced below.
  if (!pCharacter) return withinReach(Vec3(0.0f), szWhat, fReach);
  // A large block is reached anywhere on it: the point of its cells nearest to the character.
  const btTransform transform = pBody->getPhysicsTransform();
  const Vec3 from = pCharacter->getWorldPosition();
  // The character is brought into the body's space and scaled to cells, where the shape's bounds
  // are axis-aligned. For an unrotated body at x = 10 and a character at x = 13, local x is 12
  // cells; bounds ending at 8 clamp it to 8, which is 2 m, or world x = 12.
  const btVector3 local = transform.invXform(btVector3(from.x, from.y, from.z)) * 4.0f;
  const btVector3 world = transform * (nearestCellPoint(shape, local) * 0.25f);
  return withinReach(Vec3(world.x(), world.y(), world.z()), szWhat, fReach);
}

bool RequestContext::bodyWithinReach(const RigidBody& body, const char* szWhat, float fReach) const {
  if (!pCharacter) return withinReach(Vec3(0.0f), szWhat, fReach);
  const btTransform transform = body.getPhysicsTransform();
  const Vec3 from = pCharacter->getWorldPosition();
  const btVector3 local = transform.invXform(btVector3(from.x, from.y, from.z)) * 4.0f;
  // The body's nearest cell counts; a body without shapes is taken at its origin.
  btVector3 nearest = transform.getOrigin();
  // Starting at infinity lets the first shape at a finite distance replace the origin fallback.
  float fBest = std::numeric_limits<float>::infinity();
  if (pCreations) {
    for (const std::shared_ptr<ChildShape>& pShape : pCreations->getBodyChildShapes(body.getBodyId())) {
      const btVector3 world = transform * (nearestCellPoint(*pShape, local) * 0.25f);
      const float fDistance = world.distance(btVector3(from.x, from.y, from.z));
      if (fDistance < fBest) {
        fBest = fDistance;
        nearest = world;
      }
    }
  }
  return withinReach(Vec3(nearest.x(), nearest.y(), nearest.z()), szWhat, fReach);
}

// The position is already in world cells, so no body transform is applied; the half cell aims at
// the centre. Ownership is not tested here but in findOwnLift.
bool RequestContext::liftWithinReach(const Lift& lift, const char* szWhat) const {
  return withinReach((Vec3(lift.getPosition()) + 0.5f) * 0.25f, szWhat, kLiftReach);
}

void RequestContext::sendHudText(const char* szText) const {
  if (pSend) clientCommunication.sendHudText(*pSend, uUserId, szText);
}
