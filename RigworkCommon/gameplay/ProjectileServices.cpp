// What projectiles meet above the physics layer: the shooters whose own shots pass them by, the
// hit child shapes, the scripts of what was hit and of the world, the unit-to-character id and the
// host's ammunition spending. Every lookup goes through the game's managers at the moment it is
// needed, so a manager that does not exist (yet) simply finds nothing.
#include "gameplay/ProjectileServices.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/GameplayHooks.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/PhysicsHooks.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace {

// Reads one rule flag of the running game script through a member pointer, so each caller names
// only the field. Without a game script the answer is false, which makes a rule count as switched
// off.
bool gameRule(uint8_t GameScriptClass::*pRule) {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.*pRule != 0;
}

// Finds the collision object that stands for a character in ray casts. A missing manager,
// character or physics proxy gives null, which resolveSource turns into a failed look-up. The raw
// pointer is not owned here; it belongs to the proxy's side.
const btCollisionObject* characterObject(int32_t iCharacterId) {
  if (!g_rigworkCharacterManager) return nullptr;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(iCharacterId);
  if (!pCharacter || !pCharacter->getPhysicsProxy()) return nullptr;
  return pCharacter->getPhysicsProxy()->m_pTickRaycastCollisionObject;
}

// The objects a source's own shots pass through, and for a part its firing frame.
bool resolveSource(EProjectileSourceType eType, uint32_t uId, ProjectileSourceInfo& info) {
  // Stays null for a source that can't be found and for a type without a case below, so both end
  // in the common false return. The shape case doesn't use it and returns on its own.
  const btCollisionObject* pObject = nullptr;
  switch (eType) {
  case EProjectileSourceType::Player:
    if (g_rigworkPlayerManager) {
      // A player id is not a character id, so the look-up takes two steps: player to character,
      // then character to collision object. A player who has no character at the moment gives no
      // object.
      std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(static_cast<int32_t>(uId));
      std::shared_ptr<Character> pCharacter = pPlayer ? pPlayer->getCharacter() : nullptr;
      if (pCharacter) pObject = characterObject(pCharacter->getId());
    }
    break;
  case EProjectileSourceType::Unit:
    if (g_rigworkUnitManager) {
      std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->getUnit(static_cast<int32_t>(uId));
      // The unit's character id goes straight to characterObject, which copes with an id that no
      // longer has a character.
      if (pUnit) pObject = characterObject(pUnit->getCharacterId());
    }
    break;
  case EProjectileSourceType::UnitCharacter:
    // Here the source id is already the character's own id, so no owner is looked up first.
    pObject = characterObject(static_cast<int32_t>(uId));
    break;
  case EProjectileSourceType::Harvestable:
    if (g_rigworkHarvestableManager) {
      std::shared_ptr<HarvestablePhysicsProxy> pProxy =
          g_rigworkHarvestableManager->getPhysicsProxy(static_cast<int32_t>(uId));
      if (pProxy) pObject = pProxy->m_pTickRaycastCollisionObject;
    }
    break;
  case EProjectileSourceType::Shape: {
    // A part is described by its body's object together with its child index instead of an entry
    // in setIgnore, because the object is shared by all parts of the body and the index is what
    // tells the firing part from its neighbours.
    if (!g_rigworkCreationManager) return false;
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uId);
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
    // Both the proxy and its collision object are needed before anything is written, so a failed
    // look-up leaves info untouched.
    if (!pProxy || !pProxy->m_pTickRaycastCollisionObject) return false;
    const btCollisionObject* pBodyObject = pProxy->m_pTickRaycastCollisionObject;
    info.pIgnoreObject = pBodyObject;
    info.iIgnoreChildIndex = pShape->getChildIndex();
    const auto* pCompound = dynamic_cast<const btCompoundShape*>(pBodyObject->getCollisionShape());
    // The frame needs a compound shape and an index within it. If either is lacking the source
    // still counts as resolved, but this function doesn't set bHasFrame, so a caller must test
    // that flag before it reads the frame.
    if (pCompound && info.iIgnoreChildIndex >= 0 && info.iIgnoreChildIndex < pCompound->getNumChildShapes()) {
      info.bHasFrame = true;
      // Body-to-world times child-to-body gives the part's frame in the world. With an unrotated
      // body at (10, 0, 0) and a child at (0, 2, 0) the frame's origin is (10, 2, 0). The order
      // matters, as transforms don't commute.
      info.frame = pBodyObject->getWorldTransform() * pCompound->getChildTransform(info.iIgnoreChildIndex);
    }
    return true;
  }
  }
  if (!pObject) return false;
  info.setIgnore.insert(pObject);
  return true;
}

// The host's world script hears of each projectile fired in its world.
void onFire(uint16_t uWorldId, const ProjectileManager& manager, const FiredProjectile& projectile,
            const ProjectilePacket& packet) {
  if (!g_rigworkWorldManager || !g_rigworkLuaManager) return;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  // A script reference of zero or less means the world has no live script instance to call.
  if (!pWorld || pWorld->m_iScriptRef <= 0) return;
  // Asks the class first, so a world script without this callback costs no queued call for each
  // shot.
  if (!classHasCallback(pWorld->m_worldScriptSettings, "server_onProjectileFire")) return;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::World, "server_onProjectileFire");
  if (!pDescriptor) return;
  LuaProjectileFireArgs args{};
  // The source type is translated to the code scripts use; the id is passed on with the same bits
  // as a signed number.
  args.uShooterKind = projectileSourceScriptCode(projectile.srcType);
  args.iShooterId = static_cast<int32_t>(projectile.srcId);
  args.position = packet.position;
  args.velocity = packet.velocity;
  // Definitions live as long as the manager, past every queued call of the game.
  args.szProjectileName = manager.getDefinition(packet.projectileIndex).name.c_str();
  g_rigworkLuaManager->pushCallback(*pDescriptor, pWorld->m_iScriptRef, sizeof(args), &args);
}

// The script of the object a projectile hit, or of its world. The records point at the
// definition's name and at the custom data the projectile slot keeps; the call buffer runs before
// the next step pass removes that slot.
template <typename Args> Args hitArgs(const ProjectileManager& manager, const ProjectileImpactEvent& event) {
  // Value-initialised, so what isn't filled below stays zero. The world branch of onImpact relies
  // on its caller's part of the work: it adds the hit kind and id, which only its argument type
  // has.
  Args args{};
  args.position = event.hitPoint;
  args.normal = event.hitNormal;
  args.fAirTime = event.fImpactTime;
  args.velocity = event.velocity;
  uint16_t uIndex = 0;
  // An unknown uuid gives an empty name, not a null pointer, so the record always carries a
  // readable string.
  args.szProjectileName =
      manager.findIndexByUuid(event.projectileUuid, uIndex) ? manager.getDefinition(uIndex).name.c_str() : "";
  args.uShooterKind = event.uSourceKind;
  args.iShooterId = static_cast<int32_t>(event.uSourceId);
  args.iDamage = static_cast<int32_t>(event.uDamage);
  // Without custom data the pointer stays null and the size 0, and the two are only ever set
  // together.
  if (event.customData && !event.customData->empty()) {
    args.pCustomData = event.customData->data();
    args.uCustomDataSize = static_cast<uint32_t>(event.customData->size());
  }
  args.uidProjectile = event.projectileUuid;
  return args;
}

// The common gate for hit callbacks: nothing is queued without a Lua manager, a positive script
// reference, a class that has the callback and a descriptor for it. The class id and scriptClass
// must describe the same kind of object, and Args must be the record the descriptor expects, since
// it is handed over as plain bytes with its size.
template <typename ScriptClass, typename Args>
void pushHit(uint8_t uClassId, int32_t iScriptRef, const ScriptClass& scriptClass, const char* szCallback,
             const Args& args) {
  if (!g_rigworkLuaManager || iScriptRef <= 0 || !classHasCallback(scriptClass, szCallback)) return;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(uClassId, szCallback);
  if (pDescriptor) g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, sizeof(args), &args);
}

// Chooses the receiving script by the target's name and fills the argument record for it. A target
// name that matches no branch, or an object that is gone by now, makes the impact pass without a
// call.
void onImpact(uint16_t uWorldId, const ProjectileManager& manager, const char* szTarget,
              const char* szCallback, const ProjectileImpactEvent& event) {
  // Wrapped in a view so that the comparisons below look at the text; comparing the bare pointers
  // would compare addresses.
  const std::string_view sTarget(szTarget);
  const int32_t iObjectId = static_cast<int32_t>(event.uObjectId);
  if (sTarget == "world") {
    std::shared_ptr<World> pWorld =
        g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
    if (!pWorld) return;
    auto args = hitArgs<LuaWorldProjectileHitArgs>(manager, event);
    args.uHitKind = event.uObjectKind;
    args.iHitId = iObjectId;
    pushHit(LuaScriptClassId::World, pWorld->m_iScriptRef, pWorld->m_worldScriptSettings, szCallback, args);
  } else if (sTarget == "character") {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iObjectId, true) : nullptr;
    if (!pCharacter) return;
    const auto args = hitArgs<LuaProjectileHitArgs>(manager, event);
    // Any callback other than server_onProjectile goes to the character's own script. That one
    // name is redirected to the script of the character's owner.
    if (std::string_view(szCallback) != "server_onProjectile") {
      pushHit(LuaScriptClassId::Character, pCharacter->m_iScriptRef, pCharacter->m_scriptClass, szCallback,
              args);
    } else if (pCharacter->isPlayer()) {
      // The host tells the owner: the player of a player's character, else the unit.
      std::shared_ptr<Player> pPlayer =
          g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(pCharacter->getOwnerId()) : nullptr;
      if (pPlayer)
        pushHit(LuaScriptClassId::Player, pPlayer->m_iScriptRef, pPlayer->m_scriptClass, szCallback, args);
    } else if (g_rigworkUnitManager) {
      // Found by the character id that was hit, because the event doesn't carry the unit's id in
      // this case.
      std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->findUnitOfCharacter(iObjectId);
      if (pUnit) pushHit(LuaScriptClassId::Unit, pUnit->m_iScriptRef, pUnit->m_scriptClass, szCallback, args);
    }
  } else if (sTarget == "controller") {
    // The struck child shape's part hears of the shot on the host.
    if (!SharedCore::isServer() || !g_rigworkCreationManager) return;
    // The object id is a child shape's id here, and it is used unsigned as it came, unlike the
    // signed ids of the other branches.
    const std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(event.uObjectId);
    const auto fnHitPart = getGameplayHooks().fnProjectileHitPart;
    // A controller id of 0 means the shape has no part to tell. The hook is also tested, since it
    // may not have been filled in.
    if (pShape && pShape->m_uControllerId != 0 && fnHitPart)
      fnHitPart(pShape->m_uControllerId, hitArgs<LuaProjectileHitArgs>(manager, event));
  } else if (sTarget == "harvestable") {
    std::shared_ptr<Harvestable> pHarvestable =
        g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(iObjectId) : nullptr;
    if (!pHarvestable) return;
    pushHit(LuaScriptClassId::Harvestable, pHarvestable->m_iScriptRef, pHarvestable->m_scriptClass,
            szCallback, hitArgs<LuaProjectileHitArgs>(manager, event));
  }
}

// The hit child shape of a body, with what its impact sound needs.
bool findChildShape(int32_t iBodyId, int32_t iChildIndex, ProjectileChildShapeInfo& info) {
  // The negative index must be refused before the cast to size_t below: -1 would turn into the
  // largest value there.
  if (!g_rigworkCreationManager || iChildIndex < 0) return false;
  const std::vector<std::shared_ptr<ChildShape>>& vecChildren =
      g_rigworkCreationManager->getBodyChildShapes(iBodyId);
  // A slot of the list can be empty, so an index in range is not enough. With three children the
  // indices 0 to 2 pass and 3 is refused.
  if (static_cast<size_t>(iChildIndex) >= vecChildren.size() ||
      !vecChildren[static_cast<size_t>(iChildIndex)])
    return false;
  const ChildShape& shape = *vecChildren[static_cast<size_t>(iChildIndex)];
  info.uShapeId = shape.getId();
  info.uColor = shape.getColor();
  info.bBeingDestroyed = shape.wantsDestroyOrUnload();
  // Mass and material are extras: without the shape manager, info keeps the values it came with
  // and the look-up still succeeds with id, colour and destroy state.
  if (g_rigworkShapeManager) {
    info.fMass = g_rigworkShapeManager->getMass(shape.getUuid(), shape.getSize());
    if (g_rigworkMaterialIdManager) {
      info.iMaterialId = static_cast<int32_t>(g_rigworkMaterialIdManager->getMaterialId(
          g_rigworkShapeManager->getPhysicsMaterial(shape.getUuid())));
    }
  }
  return true;
}

// Gives 0xFFFFFFFF for no character. A unit may hold an id whose character doesn't exist, so the
// character manager is asked too before the id is handed out.
uint32_t unitCharacterId(uint32_t uUnitId) {
  if (!g_rigworkUnitManager) return 0xFFFFFFFF;
  std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->getUnit(static_cast<int32_t>(uUnitId));
  if (!pUnit || !g_rigworkCharacterManager ||
      !g_rigworkCharacterManager->getCharacter(pUnit->getCharacterId()))
    return 0xFFFFFFFF;
  return static_cast<uint32_t>(pUnit->getCharacterId());
}

// Decides whether a player's shot may be fired and takes its ammunition. The order of the tests is
// the rule: a game without limits or a shooter without a player record fires free, while a known
// player whose inventory can't be reached or charged fires nothing.
ProjectileManager::AmmoOutcome spendAmmo(uint32_t uPlayerId, const ProjectileAmmo& ammo) {
  using AmmoOutcome = ProjectileManager::AmmoOutcome;
  // Both rules must be on for ammunition to count. As gameRule gives false without a game script,
  // shots are free then as well.
  if (!gameRule(&GameScriptClass::bEnableLimitedInventory) ||
      !gameRule(&GameScriptClass::bEnableAmmoConsumption))
    return AmmoOutcome::FireWithoutSpending;
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(static_cast<int32_t>(uPlayerId)) : nullptr;
  if (!pPlayer) return AmmoOutcome::FireWithoutSpending;
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || !pContainers->getContainer(pPlayer->m_iInventoryContainerId))
    return AmmoOutcome::FireNothing;
  // A projectile without an ammunition item or with a cost of 0 is free. This comes after the
  // container test, so in a game with both rules on even such a shot needs the player's inventory
  // to exist.
  if (ammo.uuid.isNil() || ammo.cost == 0) return AmmoOutcome::FireWithoutSpending;
  // The spending happens inside a transaction, so that the shot and the removed items stand or
  // fall together.
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) return AmmoOutcome::FireNothing;
  pContainers->spend(pPlayer->m_iInventoryContainerId, ammo.uuid, ammo.cost, true);
  // The commit alone decides: the result of spend isn't looked at, and the shot goes off only when
  // the whole transaction was accepted.
  return transaction.commit() ? AmmoOutcome::Fire : AmmoOutcome::FireNothing;
}

// Impact and bounce sounds play through the effect manager; a parameter of one value is a number,
// of four a colour.
void playEffect(const std::string& sEffect, uint16_t uWorldId, const EffectParameters& parameters,
                const Vec3& position, const Quat& rotation) {
  if (g_rigworkEffectManager == nullptr) return;
  std::map<std::string, ParamValue> mapValues;
  for (const auto& [sName, vecValues] : parameters) {
    // A list of one value such as {0.5} becomes a number and {1, 0, 0, 1} a colour. Lists of other
    // lengths are left out, and the effect doesn't get that parameter.
    if (vecValues.size() == 1)
      mapValues[sName] = ParamValue::makeFloat(vecValues[0]);
    else if (vecValues.size() == 4)
      mapValues[sName] = ParamValue::makeColor(Vec4(vecValues[0], vecValues[1], vecValues[2], vecValues[3]));
  }
  g_rigworkEffectManager->playEffect(sEffect, uWorldId, 0, mapValues, position, Vec3(0.0f), rotation);
}

// Creates and starts an effect that the caller moves and stops later. It is returned as
// shared_ptr<void>, which keeps the caller free of the Effect type while the pointer still
// releases the object correctly. Null means there is no manager or no such effect.
std::shared_ptr<void> createAttachedEffect(const std::string& sEffect, uint16_t uWorldId) {
  if (g_rigworkEffectManager == nullptr || !g_rigworkEffectManager->hasEffect(sEffect)) return nullptr;
  std::shared_ptr<Effect> pEffect =
      g_rigworkEffectManager->createEffect(sEffect, uWorldId, 0, EffectHost::None, -1);
  if (pEffect) pEffect->start(0.0f);
  return pEffect;
}

// The cast back is only valid for a handle that createAttachedEffect made, as a void pointer
// carries no type to check. An empty handle is accepted and ignored.
void moveAttachedEffect(const std::shared_ptr<void>& pEffect, const Vec3& position, const Quat& rotation) {
  auto* p = static_cast<Effect*>(pEffect.get());
  if (p == nullptr) return;
  p->setPosition(position);
  p->setRotation(rotation);
}

// Stops the effect before it is destroyed. The caller's handle still holds its share afterwards,
// so it should be dropped and not moved again.
void stopAttachedEffect(const std::shared_ptr<void>& pEffect) {
  auto* p = static_cast<Effect*>(pEffect.get());
  if (p == nullptr) return;
  p->stop();
  p->destroy();
}

bool findHarvestable(uint32_t uHarvestableId, ProjectileHarvestableInfo& info) {
  const std::shared_ptr<Harvestable> pHarvestable =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(int32_t(uHarvestableId))
                                  : nullptr;
  // The plain pointer stays valid because pHarvestable holds the harvestable for the rest of the
  // function. Without data there is neither material nor mass, so the look-up fails.
  const HarvestableData* pData = pHarvestable ? pHarvestable->m_pHarvestableData.get() : nullptr;
  if (pData == nullptr) return false;
  info.iMaterialId = g_rigworkMaterialIdManager
                         ? int32_t(g_rigworkMaterialIdManager->getMaterialId(pData->m_strMaterial))
                         : 0;
  info.fMass = pData->m_fMass;
  // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
  // 255.5, cut to 255. Without the clamp a value above 1 would spill into the next channel.
  const auto byte = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  const Color& colour = pHarvestable->m_vColour;
  // Red goes into the lowest byte and alpha into the highest, so opaque red (1, 0, 0, 1) becomes
  // 0xFF0000FF.
  info.uColor = byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16 | byte(colour.a) << 24;
  return true;
}

// A tumbling character's body takes the shot's push at its next tick; one on its feet through its
// controller after the tick.
void applyCharacterImpulse(const PhysicsProxy* pProxy, const Vec3& impulse) {
  // The proxy must be a character's, because its object id is looked up as a character id.
  if (pProxy == nullptr || g_rigworkCharacterManager == nullptr) return;
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager->getCharacter(pProxy->m_iObjectId, true);
  if (!pCharacter) return;
  if (pCharacter->isTumbling())
    pCharacter->addTumbleImpulse(impulse);
  else
    pCharacter->applyImpulse(impulse);
}

} // namespace

// Fills one local set of hooks and hands it over as a whole. The functions are local to this file,
// so these pointers are the only way to them from outside.
void registerProjectileServices() {
  ProjectileHooks hooks;
  hooks.fnResolveSource = &resolveSource;
  hooks.fnFindChildShape = &findChildShape;
  hooks.fnOnImpact = &onImpact;
  hooks.fnOnFire = &onFire;
  hooks.fnUnitCharacterId = &unitCharacterId;
  hooks.fnSpendAmmo = &spendAmmo;
  hooks.fnPlayEffect = &playEffect;
  hooks.fnCreateAttachedEffect = &createAttachedEffect;
  hooks.fnMoveAttachedEffect = &moveAttachedEffect;
  hooks.fnStopAttachedEffect = &stopAttachedEffect;
  hooks.fnFindHarvestable = &findHarvestable;
  hooks.fnApplyCharacterImpulse = &applyCharacterImpulse;
  setProjectileHooks(hooks);
}
