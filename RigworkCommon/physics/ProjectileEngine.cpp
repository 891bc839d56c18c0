// What the projectiles take from the rest of the game: the firing records over the generic blob
// data, the client's tick conversions from its latency samples, and the per-world services that
// find area triggers and materials. Shooters, hit child shapes, scripts, units and the host's
// ammunition sit above physics: their services go through the projectile hooks (PhysicsHooks.h),
// read at each call, so a provider that does not exist (yet) simply finds nothing.
#include "physics/ProjectileManager.h"

#include "body/AreaTriggerManager.h"
#include "core/FrameGlobals.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "network/TickLag.h"
#include "physics/PhysicsHooks.h"
#include "physics/ProjectileWorld.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "shape/MaterialIdManager.h"

#include <glm/geometric.hpp>

#include <algorithm>

#include <array>
#include <cstring>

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

// The scene list a projectile mesh is drawn from; null without a renderer.
RenderableList* sceneListOf(const Renderable& renderable) {
  if (!g_rigworkRenderStateManager || renderable.m_eScene >= RenderStateManager::Scene_COUNT) return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene);
}

} // namespace

bool ProjectileManager::isServer() { return SharedCore::isServer(); }

void ProjectileManager::installEngineServices(ProjectileWorld& world) {
  ProjectileWorldServices& services = world.m_services;
  // The game objects above physics are reached through the projectile hooks, read at each call, so
  // a world made before they were set still finds them.
  services.resolveSource = [](EProjectileSourceType eType, uint32_t uId, ProjectileSourceInfo& info) {
    const auto fnResolveSource = getProjectileHooks().fnResolveSource;
    return fnResolveSource && fnResolveSource(eType, uId, info);
  };
  services.findAreaTrigger = [](uint32_t uId) -> AreaTrigger* {
    return g_rigworkAreaTriggerManager ? g_rigworkAreaTriggerManager->findAreaTrigger(uId) : nullptr;
  };
  services.findMaterialId = [](const std::string& sMaterial) -> int32_t {
    return g_rigworkMaterialIdManager
               ? static_cast<int32_t>(g_rigworkMaterialIdManager->getMaterialId(sMaterial))
               : 0;
  };
  services.findChildShape = [](int32_t iBodyId, int32_t iChildIndex, ProjectileChildShapeInfo& info) {
    const auto fnFindChildShape = getProjectileHooks().fnFindChildShape;
    return fnFindChildShape && fnFindChildShape(iBodyId, iChildIndex, info);
  };
  services.onVisionCrossed = [](uint32_t uSensorId) {
    if (const auto fnVisionCrossed = getSensorHooks().fnVisionCrossed) fnVisionCrossed(uSensorId);
  };
  const uint16_t uWorldId = world.m_worldId;
  services.onImpactCallback = [this, uWorldId](const char* szTarget, const char* szCallback,
                                               const ProjectileImpactEvent& event) {
    if (const auto fnOnImpact = getProjectileHooks().fnOnImpact)
      fnOnImpact(uWorldId, *this, szTarget, szCallback, event);
  };
  // A child shape hit on the host may break by the projectile's destruction table.
  services.tryDestruction = [this](const FiredProjectile& projectile, const ProjectileImpactEvent& event) {
    const auto fnDestroyByHit = getProjectileHooks().fnDestroyByHit;
    if (!fnDestroyByHit || event.uObjectKind != 1 || projectile.projectileIndex >= getDefinitionCount())
      return;
    const float fSpeed = glm::length(event.velocity);
    const Vec3 direction = fSpeed > 0.0f ? event.velocity / fSpeed : Vec3(0.0f);
    fnDestroyByHit(event.uObjectId, event.hitPoint, direction,
                   getDefinition(projectile.projectileIndex).destruction);
  };
  services.onFire = [this, uWorldId](const FiredProjectile& projectile, const ProjectilePacket& packet) {
    if (const auto fnOnFire = getProjectileHooks().fnOnFire) fnOnFire(uWorldId, *this, projectile, packet);
  };
  // The effects, the harvestables and the characters projectiles meet are the game's.
  services.playEffect = [](const std::string& sEffect, uint16_t uEffectWorld,
                           const EffectParameters& parameters, const Vec3& position, const Quat& rotation) {
    if (const auto fnPlayEffect = getProjectileHooks().fnPlayEffect)
      fnPlayEffect(sEffect, uEffectWorld, parameters, position, rotation);
  };
  services.createAttachedEffect = [](const std::string& sEffect,
                                     uint16_t uEffectWorld) -> std::shared_ptr<void> {
    const auto fnCreate = getProjectileHooks().fnCreateAttachedEffect;
    return fnCreate ? fnCreate(sEffect, uEffectWorld) : nullptr;
  };
  services.moveAttachedEffect = [](const std::shared_ptr<void>& pEffect, const Vec3& position,
                                   const Quat& rotation) {
    if (const auto fnMove = getProjectileHooks().fnMoveAttachedEffect) fnMove(pEffect, position, rotation);
  };
  services.stopAttachedEffect = [](const std::shared_ptr<void>& pEffect) {
    if (const auto fnStop = getProjectileHooks().fnStopAttachedEffect) fnStop(pEffect);
  };
  // A drawn projectile is one instance of its definition's mesh, in the definition's colour (red in
  // the top byte, as the part programs read it).
  services.addMeshInstance = [this](size_t uIndex, const Vec3& position, const Quat& rotation, float fScale,
                                    uint32_t uColor) {
    Renderable* pMesh = getDefinition(static_cast<uint16_t>(uIndex)).mesh.get();
    if (!pMesh || pMesh->m_eMaterialCategory != MaterialCategory_PartsFulltransform) return;
    rend::InstanceDataPartsFulltransform data;
    std::memcpy(data.arrBytes.data(), &uColor, sizeof(uColor));
    pMesh->addInstance(Transform(position, rotation, Vec3(fScale)), data);
  };
  services.findHarvestable = [](uint32_t uHarvestableId, ProjectileHarvestableInfo& info) {
    const auto fnFind = getProjectileHooks().fnFindHarvestable;
    return fnFind && fnFind(uHarvestableId, info);
  };
  services.applyCharacterImpulse = [](const PhysicsProxy* pCharacter, const Vec3& impulse) {
    if (const auto fnApply = getProjectileHooks().fnApplyCharacterImpulse) fnApply(pCharacter, impulse);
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
  // Packets of worlds this machine has no projectiles for are never taken.
  g_rigworkGenericDataManager->discardReceived(kPacketChannel);
}

void ProjectileManager::relayClientPackets(uint32_t uNewestTick) {
  if (!g_rigworkGenericDataManager || !isServer()) return;
  BlobData::forEachRequest(*g_rigworkGenericDataManager, kPacketChannel,
                           [this, uNewestTick](const BlobDataKey& key, uint16_t uWorldId, uint64_t uUserId,
                                               const uint8_t* pBytes, uint32_t uSize) {
                             relayClientProjectilePacket(keyOf(key), uWorldId, uUserId, pBytes, uSize,
                                                         uNewestTick);
                           });
  g_rigworkGenericDataManager->discardRequests(kPacketChannel);
}

void ProjectileManager::stepWorlds(uint32_t uTickIndex) {
  for (const auto& entry : m_mapWorlds)
    if (entry.second) entry.second->step(uTickIndex);
}

void ProjectileManager::drawWorlds(float fFrameSeconds) {
  // Each mesh is listed in its scene only in a frame that gave it instances.
  withdrawMeshes();
  // Only the shown world's projectiles move on their drawing clock; their attached effects follow
  // them whether or not their definitions have meshes.
  if (m_pDrawWorld) m_pDrawWorld->draw(std::min(fFrameSeconds, 0.05f));
  for (const std::shared_ptr<Renderable>& pMesh : m_vecMeshRenderables)
    if (!pMesh->m_vecInstances.empty())
      if (RenderableList* pList = sceneListOf(*pMesh)) pList->addRenderable(pMesh.get());
}

void ProjectileManager::withdrawMeshes() {
  for (const std::shared_ptr<Renderable>& pMesh : m_vecMeshRenderables) {
    if (RenderableList* pList = sceneListOf(*pMesh)) pList->removeRenderable(pMesh.get());
    pMesh->m_vecInstances.clear();
    pMesh->m_instanceData.clear();
  }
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
  const auto fnUnitCharacterId = getProjectileHooks().fnUnitCharacterId;
  return fnUnitCharacterId ? fnUnitCharacterId(uUnitId) : 0xFFFFFFFF;
}

ProjectileManager::AmmoOutcome ProjectileManager::spendAmmo(uint32_t uPlayerId,
                                                            const ProjectileAmmo& ammo) const {
  const auto fnSpendAmmo = getProjectileHooks().fnSpendAmmo;
  return fnSpendAmmo ? fnSpendAmmo(uPlayerId, ammo) : AmmoOutcome::FireWithoutSpending;
}
