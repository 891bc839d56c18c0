/*
 * Runs the registrations that plug services and callbacks into other layers, all from
 * registerLayerHooks. The creation physics hooks are built here: they take a world id and look the
 * world up anew at each call, so they hold no world pointer and do nothing for a world that is
 * absent or has no physics.
 */
#include "Boltvale/LayerRegistrations.h"

#include "creation/CreationHooks.h"
#include "gameplay/ProjectileServices.h"
#include "interactable/PartControllerRegistry.h"
#include "network/objects/NetObjTypes.h"
#include "physics/PhysicsBase.h"
#include "request/BuilderGuideCreations.h"
#include "request/PortalServices.h"
#include "world/World.h"
#include "world/WorldManager.h"

namespace {

// The shared_ptr ends with this function, so the result is good only while something else keeps
// the world alive. The hooks below use it at once and never store it.
PhysicsBase* physicsOf(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// The creation manager's tick hands body proxies to the physics of their world.
void registerCreationPhysics() {
  // Starts from the hooks already set, because the whole struct is written back and members not
  // assigned here must keep their values.
  CreationPhysicsHooks hooks = getCreationPhysicsHooks();
  hooks.fnHasPhysics = [](uint16_t uWorldId) { return physicsOf(uWorldId) != nullptr; };
  hooks.fnAddBodyProxyPair = [](uint16_t uWorldId, const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    if (PhysicsBase* pPhysics = physicsOf(uWorldId)) pPhysics->addBodyProxyPair(pProxy);
  };
  hooks.fnRemoveBodyProxyPair = [](uint16_t uWorldId, const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    if (PhysicsBase* pPhysics = physicsOf(uWorldId)) pPhysics->removeBodyProxyPair(pProxy);
  };
  setCreationPhysicsHooks(hooks);
}

} // namespace

void registerLayerHooks() {
  registerPartControllers();
  registerProjectileServices();
  NetObjUtil::registerSaveColumns();
  registerBuilderGuideCreations();
  registerCreationPhysics();
  registerPortalServices();
}
