/*
 * Turns one collision pair into a closure that later tells the world's script and both sides'
 * scripts about it. Resolve first drops slow pairs, then resolveSide fills a Side for each half of
 * the pair: the kind and id that go into the script records, and shared pointers to the objects to
 * be called. The records are filled from both sides before the sides move into the closure, so
 * running it needs no more object lookups. A side that can't be resolved keeps kind None and is
 * still reported as such to the world and to the other side. registerCollisionCallbacks must run
 * before the collision effects can reach this code.
 */
#include "request/CollisionCallbacks.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CollisionEffectsFrame.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/ControllerBase.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <memory>

namespace {

using K = PhysicsProxyType;

// One side of a pair as the scripts see it, and whose callback it is.
struct Side {
  CallbackObjectKind eKind = CallbackObjectKind::None;
  int32_t iId = 0;
  // Compared only when both sides are shapes, so the -1 of a character or lift never counts as a
  // shared creation.
  int32_t iCreationId = -1;
  uint32_t uShapeFlags = 0;
  std::shared_ptr<ControllerBase> pController;
  std::shared_ptr<Harvestable> pHarvestable;
  std::shared_ptr<Character> pCharacter;
};

// The child shape of a body side at the contact: the body must still be the one recorded.
void resolveBody(int32_t iBodyId, int32_t iRevision, const Vec3& objectPoint, Side& side) {
  if (!g_rigworkCreationManager) return;
  const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
  const std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
  // A changed revision means the contact point was recorded against another state of the body,
  // where the same point could pick the wrong shape. The side then stays None.
  if (!pBody || !pProxy || pBody->getRevision() != iRevision) return;
  // The collision object's frame is the body's frame times the inverse of the proxy's local frame.
  const btVector3 inBody =
      pProxy->m_localOffset.inverse() * btVector3(objectPoint.x, objectPoint.y, objectPoint.z);
  const int32_t iIndex = pProxy->findShapeIndexAt(inBody);
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(iBodyId);
  // The index comes from the proxy while the list comes from the creation manager, so it is
  // checked against the list's own size: with 4 shapes, 0 to 3 pass, and -1 or 4 leaves the side
  // None.
  if (iIndex < 0 || size_t(iIndex) >= vecShapes.size()) return;
  const std::shared_ptr<ChildShape>& pShape = vecShapes[size_t(iIndex)];
  side.eKind = CallbackObjectKind::Shape;
  side.iId = int32_t(pShape->getId());
  side.iCreationId = pBody->getCreationId();
  side.uShapeFlags = g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(pShape->getUuid()) : 0;
  // Id 0 means the shape has no controller; the shape is still reported by kind and id, but it has
  // no script to tell.
  if (pShape->m_uControllerId != 0)
    side.pController = g_rigworkCreationManager->getController(pShape->m_uControllerId);
}

// Harvestables and lifts are resolved only as side B; as side A they stay None.
Side resolveSide(K eKind, int32_t iId, int32_t iRevision, const Vec3& objectPoint, bool bSideA) {
  Side side;
  switch (eKind) {
  case K::Body:
    resolveBody(iId, iRevision, objectPoint, side);
    break;
  case K::Character:
    side.eKind = CallbackObjectKind::Character;
    side.iId = iId;
    // Kind and id are set before the lookup, so a character that is no longer found is still named
    // in the records, though its own callback is skipped.
    if (g_rigworkCharacterManager) side.pCharacter = g_rigworkCharacterManager->getCharacter(iId);
    break;
  case K::Harvestable:
    if (bSideA) break;
    side.eKind = CallbackObjectKind::Harvestable;
    side.iId = iId;
    if (g_rigworkHarvestableManager)
      side.pHarvestable = g_rigworkHarvestableManager->getHarvestable(iId, false);
    break;
  case K::Lift:
    if (bSideA) break;
    side.eKind = CallbackObjectKind::Lift;
    side.iId = iId;
    break;
  default:
    break;
  }
  return side;
}

// Queues one world callback, but only when the script has a reference above 0, its class has the
// named callback and a descriptor for that name exists. If one is lacking, nothing is queued.
template <typename ScriptClass>
void pushWorldCollision(int32_t iScriptRef, const ScriptClass& scriptClass, const char* szName,
                        const LuaWorldCollisionArgs& args) {
  if (!g_rigworkLuaManager || iScriptRef <= 0 || !classHasCallback(scriptClass, szName)) return;
  if (const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::World, szName))
    g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, sizeof(args), &args);
}

LuaCollisionArgs sideArgs(const Side& other, const Vec3& position, const Vec3& velocity,
                          const Vec3& otherVelocity, const Vec3& normal) {
  LuaCollisionArgs args{};
  args.uOtherKind = uint8_t(other.eKind);
  args.iOtherId = other.iId;
  args.position = position;
  args.velocity = velocity;
  args.otherVelocity = otherVelocity;
  args.normal = normal;
  return args;
}

// resolveSide sets at most one of the three pointers, so a side is told at most once. A lift or an
// unresolved side has none and is passed over.
void tellSide(const Side& side, const LuaCollisionArgs& args) {
  if (side.pController) side.pController->onCollision(args);
  if (side.pHarvestable) side.pHarvestable->onCollision(args);
  if (side.pCharacter) side.pCharacter->onCollision(args);
}

} // namespace

namespace CollisionCallbacks {

std::function<void()> resolve(const CollisionPair& pair) {
  const Vec3 relative = pair.m_vPointVelocityA - pair.m_vPointVelocityB;
  // Squared lengths are compared to save the square root: (0.5, 0.5, 0.5) gives 0.75 and is
  // dropped, (1, 0, 0) gives 1 and passes. It comes before the lookups, so slow pairs cost little.
  if (relative.x * relative.x + relative.y * relative.y + relative.z * relative.z < 1.0f) return {};
  Side a = resolveSide(pair.m_eProxyTypeA, pair.m_iProxyIdA, pair.m_iRevisionA, pair.m_vLocalPointA, true);
  Side b = resolveSide(pair.m_eProxyTypeB, pair.m_iProxyIdB, pair.m_iRevisionB, pair.m_vLocalPointB, false);
  // Parts of one creation knock against each other all the time; only harvestable parts hear it.
  if (a.eKind == CallbackObjectKind::Shape && b.eKind == CallbackObjectKind::Shape &&
      a.iCreationId == b.iCreationId && ((a.uShapeFlags | b.uShapeFlags) & ShapeFlag::HarvestablePart) == 0)
    return {};

  LuaWorldCollisionArgs world{};
  world.uKindA = uint8_t(a.eKind);
  world.iIdA = a.iId;
  world.uKindB = uint8_t(b.eKind);
  world.iIdB = b.iId;
  // The world gets the midpoint of the two contact points: heights 1.0 and 1.5 give 1.25.
  world.position = (pair.m_vWorldPointA + pair.m_vWorldPointB) * 0.5f;
  world.velocityA = pair.m_vPointVelocityA;
  world.velocityB = pair.m_vPointVelocityB;
  world.normal = pair.m_vNormal;
  // Each side's record: the other object, its own point and velocities, the normal towards it.
  const LuaCollisionArgs forA =
      sideArgs(b, pair.m_vWorldPointA, pair.m_vPointVelocityA, pair.m_vPointVelocityB, pair.m_vNormal);
  // The pair's normal is turned round for B: (0, 0, 1) for A becomes (0, 0, -1) here.
  const LuaCollisionArgs forB =
      sideArgs(a, pair.m_vWorldPointB, pair.m_vPointVelocityB, pair.m_vPointVelocityA, -pair.m_vNormal);

  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(pair.m_uWorldId) : nullptr;
  const bool bTellsSides =
      a.pController || a.pHarvestable || a.pCharacter || b.pController || b.pHarvestable || b.pCharacter;
  // An empty function spares the caller a closure that would do nothing.
  if (!pWorld && !bTellsSides) return {};
  // The records above read a and b, so the two may be moved only now. The captured shared pointers
  // keep the objects alive until the closure has run.
  return [pWorld = std::move(pWorld), a = std::move(a), b = std::move(b), world, forA, forB] {
    if (pWorld) {
      // A host queues both the server and the client callback; a program that isn't the server
      // queues the client one alone.
      if (SharedCore::isServer())
        pushWorldCollision(pWorld->m_iScriptRef, pWorld->m_worldScriptSettings, "server_onCollision", world);
      pushWorldCollision(pWorld->m_iScriptRef, pWorld->m_worldScriptSettings, "client_onCollision", world);
    }
    tellSide(a, forA);
    tellSide(b, forB);
  };
}

} // namespace CollisionCallbacks

void registerCollisionCallbacks() {
  // Static because its address is handed over and must stay valid after this function returns.
  static CollisionCallbackServices s_services;
  s_services.fnCollisionCallbacks = CollisionCallbacks::resolve;
  setCollisionCallbackServices(&s_services);
}
