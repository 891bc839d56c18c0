// What the projectiles take from the rest of the game: the firing records over the generic blob
// data, the client's tick conversions from its latency samples, the host's ammunition spending,
// the unit-to-character id, and the per-world services that find shooters, area triggers,
// materials and the world script. Every lookup goes through the game's managers at the moment it
// is needed, so a manager that does not exist (yet) simply finds nothing.
#include "physics/ProjectileManager.h"

#include "body/AreaTriggerManager.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/FrameGlobals.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/TickLag.h"
#include "physics/ProjectileWorld.h"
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

#include <cstring>
#include <string_view>

namespace {

// The channel of firing records: fcd1085d-7961-4202-9b0c-c0a3716fa38f.
const Uuid kPacketChannel = Uuid::fromString("fcd1085d-7961-4202-9b0c-c0a3716fa38f");

BlobDataKey packetKey(uint32_t uKey) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(uKey >> (8 * i));
  return BlobDataKey(kPacketChannel, bytes, sizeof(bytes));
}

uint32_t keyOf(const BlobDataKey& key) {
  if (key.getIdSize() != 4) return 0;
  const uint8_t* p = key.getIdData();
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The newest latency sample of the client; false before the first.
bool newestSample(TickLag::Sample& sample) {
  const TickLag* pLag = g_rigworkTickLag;
  if (!pLag || pLag->m_uSampleCount == 0 || pLag->m_iSampleIndex < 0) return false;
  sample = pLag->m_arrSamples[static_cast<size_t>(pLag->m_iSampleIndex) % TickLag::kSampleCount];
  return true;
}

bool gameRule(uint8_t GameScriptClass::*pRule) {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.*pRule != 0;
}

const btCollisionObject* characterObject(int32_t iCharacterId) {
  if (!g_rigworkCharacterManager) return nullptr;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(iCharacterId);
  if (!pCharacter || !pCharacter->getPhysicsProxy()) return nullptr;
  return pCharacter->getPhysicsProxy()->m_pTickRaycastCollisionObject;
}

// The objects a source's own shots pass through, and for a part its firing frame.
bool resolveSource(EProjectileSourceType eType, uint32_t uId, ProjectileSourceInfo& info) {
  const btCollisionObject* pObject = nullptr;
  switch (eType) {
  case EProjectileSourceType::Player:
    if (g_rigworkPlayerManager) {
      std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(static_cast<int32_t>(uId));
      std::shared_ptr<Character> pCharacter = pPlayer ? pPlayer->getCharacter() : nullptr;
      if (pCharacter) pObject = characterObject(pCharacter->getId());
    }
    break;
  case EProjectileSourceType::Unit:
    if (g_rigworkUnitManager) {
      std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->getUnit(static_cast<int32_t>(uId));
      if (pUnit) pObject = characterObject(pUnit->getCharacterId());
    }
    break;
  case EProjectileSourceType::UnitCharacter:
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
    if (!g_rigworkCreationManager) return false;
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uId);
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
    if (!pProxy || !pProxy->m_pTickRaycastCollisionObject) return false;
    const btCollisionObject* pBodyObject = pProxy->m_pTickRaycastCollisionObject;
    info.pIgnoreObject = pBodyObject;
    info.iIgnoreChildIndex = pShape->getChildIndex();
    const auto* pCompound = dynamic_cast<const btCompoundShape*>(pBodyObject->getCollisionShape());
    if (pCompound && info.iIgnoreChildIndex >= 0 && info.iIgnoreChildIndex < pCompound->getNumChildShapes()) {
      info.bHasFrame = true;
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
  if (!pWorld || pWorld->m_iScriptRef <= 0) return;
  if (!classHasCallback(pWorld->m_scriptClass, "server_onProjectileFire")) return;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::World, "server_onProjectileFire");
  if (!pDescriptor) return;
  LuaProjectileFireArgs args{};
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
  Args args{};
  args.position = event.hitPoint;
  args.normal = event.hitNormal;
  args.fAirTime = event.fImpactTime;
  args.velocity = event.velocity;
  uint16_t uIndex = 0;
  args.szProjectileName =
      manager.findIndexByUuid(event.projectileUuid, uIndex) ? manager.getDefinition(uIndex).name.c_str() : "";
  args.uShooterKind = event.uSourceKind;
  args.iShooterId = static_cast<int32_t>(event.uSourceId);
  args.iDamage = static_cast<int32_t>(event.uDamage);
  if (event.customData && !event.customData->empty()) {
    args.pCustomData = event.customData->data();
    args.uCustomDataSize = static_cast<uint32_t>(event.customData->size());
  }
  args.uidProjectile = event.projectileUuid;
  return args;
}

template <typename ScriptClass, typename Args>
void pushHit(uint8_t uClassId, int32_t iScriptRef, const ScriptClass& scriptClass, const char* szCallback,
             const Args& args) {
  if (!g_rigworkLuaManager || iScriptRef <= 0 || !classHasCallback(scriptClass, szCallback)) return;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(uClassId, szCallback);
  if (pDescriptor) g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, sizeof(args), &args);
}

void onImpact(uint16_t uWorldId, const ProjectileManager& manager, const char* szTarget,
              const char* szCallback, const ProjectileImpactEvent& event) {
  const std::string_view sTarget(szTarget);
  const int32_t iObjectId = static_cast<int32_t>(event.uObjectId);
  if (sTarget == "world") {
    std::shared_ptr<World> pWorld =
        g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
    if (!pWorld) return;
    auto args = hitArgs<LuaWorldProjectileHitArgs>(manager, event);
    args.uHitKind = event.uObjectKind;
    args.iHitId = iObjectId;
    pushHit(LuaScriptClassId::World, pWorld->m_iScriptRef, pWorld->m_scriptClass, szCallback, args);
  } else if (sTarget == "character") {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iObjectId, true) : nullptr;
    if (!pCharacter) return;
    const auto args = hitArgs<LuaProjectileHitArgs>(manager, event);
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
      std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->findUnitOfCharacter(iObjectId);
      if (pUnit) pushHit(LuaScriptClassId::Unit, pUnit->m_iScriptRef, pUnit->m_scriptClass, szCallback, args);
    }
  } else if (sTarget == "harvestable") {
    std::shared_ptr<Harvestable> pHarvestable =
        g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(iObjectId) : nullptr;
    if (!pHarvestable) return;
    pushHit(LuaScriptClassId::Harvestable, pHarvestable->m_iScriptRef, pHarvestable->m_scriptClass,
            szCallback, hitArgs<LuaProjectileHitArgs>(manager, event));
  }
}

} // namespace

bool ProjectileManager::isServer() { return SharedCore::isServer(); }

void ProjectileManager::installEngineServices(ProjectileWorld& world) {
  ProjectileWorldServices& services = world.m_services;
  services.resolveSource = &resolveSource;
  services.findAreaTrigger = [](uint32_t uId) -> AreaTrigger* {
    return g_rigworkAreaTriggerManager ? g_rigworkAreaTriggerManager->findAreaTrigger(uId) : nullptr;
  };
  services.findMaterialId = [](const std::string& sMaterial) -> int32_t {
    return g_rigworkMaterialIdManager
               ? static_cast<int32_t>(g_rigworkMaterialIdManager->getMaterialId(sMaterial))
               : 0;
  };
  // The hit child shape of a body, with what its impact sound needs.
  services.findChildShape = [](int32_t iBodyId, int32_t iChildIndex, ProjectileChildShapeInfo& info) {
    if (!g_rigworkCreationManager || iChildIndex < 0) return false;
    const std::vector<std::shared_ptr<ChildShape>>& vecChildren =
        g_rigworkCreationManager->getBodyChildShapes(iBodyId);
    if (static_cast<size_t>(iChildIndex) >= vecChildren.size() ||
        !vecChildren[static_cast<size_t>(iChildIndex)])
      return false;
    const ChildShape& shape = *vecChildren[static_cast<size_t>(iChildIndex)];
    info.uShapeId = shape.getId();
    info.uColor = shape.getColor();
    info.bBeingDestroyed = shape.wantsDestroyOrUnload();
    if (g_rigworkShapeManager) {
      info.fMass = g_rigworkShapeManager->getMass(shape.getUuid(), shape.getSize());
      if (g_rigworkMaterialIdManager) {
        info.iMaterialId = static_cast<int32_t>(g_rigworkMaterialIdManager->getMaterialId(
            g_rigworkShapeManager->getPhysicsMaterial(shape.getUuid())));
      }
    }
    return true;
  };
  const uint16_t uWorldId = world.m_worldId;
  services.onImpactCallback = [this, uWorldId](const char* szTarget, const char* szCallback,
                                               const ProjectileImpactEvent& event) {
    onImpact(uWorldId, *this, szTarget, szCallback, event);
  };
  services.onFire = [this, uWorldId](const FiredProjectile& projectile, const ProjectilePacket& packet) {
    ::onFire(uWorldId, *this, projectile, packet);
  };
}

void ProjectileManager::storePacket(uint32_t uKey, uint16_t uWorldId, uint8_t uFlags,
                                    const ProjectilePacket& packet, uint64_t uUser) {
  const std::array<uint8_t, ProjectilePacket::kSize> bytes = packet.toBytes();
  GenericDataManager* pData = g_rigworkGenericDataManager;
  if (!pData) return;
  if (isServer()) {
    pData->setRawData(packetKey(uKey), uWorldId, uFlags, bytes.data(), ProjectilePacket::kSize, uUser);
  } else {
    pData->sendToServer(packetKey(0), uWorldId, bytes.data(), ProjectilePacket::kSize);
  }
}

void ProjectileManager::receivePackets() {
  if (!g_rigworkGenericDataManager) return;
  for (const auto& entry : m_mapWorlds) {
    BlobData::forEachReceived(
        *g_rigworkGenericDataManager, kPacketChannel, entry.first,
        [this](const BlobDataKey& key, uint16_t uWorldId, const uint8_t* pBytes, uint32_t uSize) {
          onProjectilePacketReceived(keyOf(key), uWorldId, pBytes, uSize);
        });
  }
}

void ProjectileManager::relayClientPackets(uint32_t uNewestTick) {
  if (!g_rigworkGenericDataManager || !isServer()) return;
  BlobData::forEachRequest(*g_rigworkGenericDataManager, kPacketChannel,
                           [this, uNewestTick](const BlobDataKey& key, uint16_t uWorldId, uint64_t uUserId,
                                               const uint8_t* pBytes, uint32_t uSize) {
                             relayClientProjectilePacket(keyOf(key), uWorldId, uUserId, pBytes, uSize,
                                                         uNewestTick);
                           });
}

uint32_t ProjectileManager::serverTickEstimate() const {
  TickLag::Sample sample;
  if (!newestSample(sample)) return 0;
  const uint32_t uClientTick = g_uCurrentTick - g_uTickCount + g_uSyncedTicks + 1;
  return uClientTick - sample.uClientTick + sample.uServerTick - (sample.uEchoDelay + 1) / 2;
}

uint32_t ProjectileManager::serverTickToLocal(uint32_t uPacketTick) const {
  TickLag::Sample sample;
  if (!newestSample(sample)) return 0;
  return uPacketTick + sample.uClientTick - sample.uServerTick + sample.uEchoDelay -
         (sample.uEchoDelay + 1) / 2;
}

uint32_t ProjectileManager::unitCharacterId(uint32_t uUnitId) const {
  if (!g_rigworkUnitManager) return 0xFFFFFFFF;
  std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->getUnit(static_cast<int32_t>(uUnitId));
  if (!pUnit || !g_rigworkCharacterManager ||
      !g_rigworkCharacterManager->getCharacter(pUnit->getCharacterId()))
    return 0xFFFFFFFF;
  return static_cast<uint32_t>(pUnit->getCharacterId());
}

ProjectileManager::AmmoOutcome ProjectileManager::spendAmmo(uint32_t uPlayerId,
                                                            const ProjectileAmmo& ammo) const {
  if (!gameRule(&GameScriptClass::bEnableLimitedInventory) ||
      !gameRule(&GameScriptClass::bEnableAmmoConsumption))
    return AmmoOutcome::FireWithoutSpending;
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(static_cast<int32_t>(uPlayerId)) : nullptr;
  if (!pPlayer) return AmmoOutcome::FireWithoutSpending;
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || !pContainers->getContainer(pPlayer->m_iInventoryContainerId))
    return AmmoOutcome::FireNothing;
  if (ammo.uuid.isNil() || ammo.cost == 0) return AmmoOutcome::FireWithoutSpending;
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) return AmmoOutcome::FireNothing;
  pContainers->spend(pPlayer->m_iInventoryContainerId, ammo.uuid, ammo.cost, true);
  return transaction.commit() ? AmmoOutcome::Fire : AmmoOutcome::FireNothing;
}
