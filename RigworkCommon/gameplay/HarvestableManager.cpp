/*
 * Carries harvestables from creation to removal: createHarvestable builds one without registering
 * it, queueHarvestable parks it, and the next tick files it by id and spawn cell through
 * addHarvestable, which also sets up script and seat. From then on tick compares the removal flags
 * with the per-id records of graphics and physics and creates or takes away what differs. addWorld
 * supplies the per-world assets that both need, removeWorld drops them. Other methods mostly mark
 * a harvestable and leave the teardown to tick, so unloading takes effect with a tick after it;
 * unloadAll runs that tick itself.
 */
#include "gameplay/HarvestableManager.h"

#include "body/AssetPhysics.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/CollisionMeshLoader.h"
#include "body/ProxyResolvers.h"
#include "body/TerraformingManager.h"
#include "character/KinematicSeatComponent.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableCatalog.h"
#include "gameplay/HarvestableData.h"
#include "network/NetObjManager.h"
#include "network/RequestRecords.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/StaticCullingGroup.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

HarvestableManager* g_rigworkHarvestableManager = nullptr;

namespace {

// The length of one game tick, over which a kinematic harvestable's motion is measured.
constexpr float kHarvestableTickSeconds = 0.025f;

constexpr uint32_t kHarvestableIdKind = 7;

btVector3 toBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
// Bullet takes x, y, z, w while the project's Quat is built w first, as the identity (1, 0, 0, 0)
// shows; updateRenderInstances does the reverse conversion.
btQuaternion toBullet(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }

// One NaN or infinite component fails the whole vector; createPhysics relies on this to keep a
// damaged placement out of Bullet.
bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool isFinite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

std::shared_ptr<PhysicsBase> worldPhysics(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics : nullptr;
}

} // namespace

// The manager as the units' AI sees it.
class HarvestableManager::AiView : public AiHarvestables {
public:
  explicit AiView(const HarvestableManager& manager) : m_manager(manager) {}
  // The manager's own vector, not a copy: creating physics appends to it and removing physics
  // moves its last record into the gap, so indices and references into it do not stay valid across
  // ticks.
  const std::vector<AiCropRecord>& getCropRecords() const override { return m_manager.m_vecCrops; }
  const std::vector<AiTreeRecord>& getTreeRecords() const override { return m_manager.m_vecTrees; }
  // False, with out untouched, for a missing, removed or leaving harvestable. One without physics
  // yet still answers true, with bHasBounds false and pObject at its default.
  bool getHarvestableTarget(int32_t iId, AiHarvestableTarget& out) const override {
    const std::shared_ptr<Harvestable> pHarvestable = m_manager.getHarvestable(iId);
    if (!pHarvestable || pHarvestable->wantsDestroyOrUnload()) return false;
    out = AiHarvestableTarget{};
    out.uWorldId = pHarvestable->getWorldId();
    out.position = pHarvestable->m_vPosition;
    out.bHasBounds = m_manager.getAabb(iId, out.min, out.max);
    if (const std::shared_ptr<HarvestablePhysicsProxy> pProxy = m_manager.getPhysicsProxy(iId))
      out.pObject = pProxy->m_pTickRaycastCollisionObject;
    return true;
  }

private:
  const HarvestableManager& m_manager;
};

// Hooks the manager into three lookups: the AI view, the terrain's catalog and the proxy resolver;
// the destructor undoes them. The random seed is the wall clock in whole seconds plus a constant,
// so starts within one second share a sequence.
HarvestableManager::HarvestableManager()
    : m_pCatalog(std::make_unique<HarvestableCatalog>()),
      m_pDefaultHarvestableData(std::make_shared<HarvestableData>()),
      m_random(uint32_t(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count()) +
               41236740u) {
  RW_ASSERT(g_rigworkHarvestableManager == nullptr);
  g_rigworkHarvestableManager = this;
  m_pAiView = std::make_unique<AiView>(*this);
  setAiHarvestables(m_pAiView.get());
  terrain::TerrainHarvestableCatalog::set(m_pCatalog.get());
  // The physics layer finds harvestable proxies through us.
  ProxyResolver harvestables;
  // The raw pointer outlives the temporary shared pointer because the harvestable and m_mapPhysics
  // both hold the proxy; it lasts until removePhysics.
  harvestables.fnFind = [](uint32_t uHarvestableId) -> PhysicsProxy* {
    return g_rigworkHarvestableManager
               ? g_rigworkHarvestableManager->getPhysicsProxy(static_cast<int32_t>(uHarvestableId)).get()
               : nullptr;
  };
  setProxyResolver(PhysicsProxyType::Harvestable, harvestables);
}

HarvestableManager::~HarvestableManager() {
  RW_ASSERT(g_rigworkHarvestableManager == this);
  // removePhysics erases the entry it is given, so the loop takes the first one afresh each time
  // and ends. It runs while the harvestable map still exists, which removePhysics reads.
  while (!m_mapPhysics.empty())
    removePhysics(m_mapPhysics.begin()->first);
  if (terrain::TerrainHarvestableCatalog::get() == m_pCatalog.get())
    terrain::TerrainHarvestableCatalog::set(nullptr);
  setProxyResolver(PhysicsProxyType::Harvestable, ProxyResolver{});
  if (getAiHarvestables() == m_pAiView.get()) setAiHarvestables(nullptr);
  g_rigworkHarvestableManager = nullptr;
}

// Returns a harvestable that is neither queued nor filed; the caller hands it to queueHarvestable
// or addHarvestable. The refusals come before getNextId, so a refused request uses up no id, and
// each gives null.
std::shared_ptr<Harvestable> HarvestableManager::createHarvestable(uint16_t uWorldId, const Uuid& type,
                                                                   const Vec3& position, const Quat& rotation,
                                                                   const Vec3& scale,
                                                                   const Vec3& slopeNormal) {
  if (!g_rigworkNetObjManager) {
    RW_ASSERT_TEXT("Create Harvestable on client :o");
    return nullptr;
  }
  if (!hasHarvestableData(type)) {
    RW_LOG_ERROR("Harvestable type {", type.toString(), "} not found!");
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider: harvestable {", type.toString(), "} is not made");
    return nullptr;
  }
  std::shared_ptr<const HarvestableData> pData = getHarvestableData(type);
  if (pData->m_bKinematic && slopeNormal != Vec3(0.0f, 0.0f, 1.0f))
    RW_ASSERT_TEXT("!pHarvestableData->m_bKinematic || vSlopeNormal == Vec3f::Z_AXIS");
  // The scale of a type that is not kinematic is reported by the harvestable itself.
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kHarvestableIdKind);
  auto pHarvestable =
      std::make_shared<Harvestable>(iId, uWorldId, type, position, rotation, scale, slopeNormal, pData);
  pHarvestable->setSelf(pHarvestable);
  if (!pData->m_vecColors.empty()) {
    std::uniform_int_distribution<size_t> pick(0, pData->m_vecColors.size() - 1);
    pHarvestable->m_vColour = pData->m_vecColors[pick(m_random)];
  }
  return pHarvestable;
}

// Takes the script from the definition the harvestable holds, or from a lookup by uuid. For an
// unknown type that lookup yields the default record, whose file and class are empty, so it is
// added without a script.
void HarvestableManager::addHarvestable(std::shared_ptr<Harvestable> pHarvestable) {
  if (!pHarvestable) return;
  std::shared_ptr<const HarvestableData> pData = pHarvestable->m_pHarvestableData
                                                     ? pHarvestable->m_pHarvestableData
                                                     : getHarvestableData(pHarvestable->m_uuid);
  const std::string sFile = pData->m_strScriptFile, sClass = pData->m_strScriptClass;
  addHarvestable(std::move(pHarvestable), sFile, sClass);
}

// Files the harvestable first and sets up script and seat afterwards. An unknown type is logged
// but still added, with the default record if it holds no definition; an id already in use is
// refused and the existing harvestable stays.
void HarvestableManager::addHarvestable(std::shared_ptr<Harvestable> pHarvestable,
                                        const std::string& sScriptPath, const std::string& sClassName) {
  if (!pHarvestable) return;
  Harvestable& harvestable = *pHarvestable;
  const bool bKnownType = hasHarvestableData(harvestable.m_uuid);
  if (!bKnownType) RW_LOG_ERROR("Failed to find harvestable type {", harvestable.m_uuid.toString(), "}");
  if (m_mapHarvestables.count(harvestable.getId())) {
    RW_ASSERT_TEXT("it == m_mapHarvestableState.end()");
    return;
  }
  if (!harvestable.m_pHarvestableData)
    harvestable.m_pHarvestableData = getHarvestableData(harvestable.m_uuid);
  const HarvestableData& data = *harvestable.m_pHarvestableData;
  // Null means that no data was set before; a value already there is kept over the definition's.
  if (harvestable.m_data.isNull()) harvestable.m_data = data.m_jsonData;
  // The stand-by record of an unknown type says nothing about what the harvestable already has.
  if (bKnownType) {
    harvestable.m_bRemovable = data.m_bRemovable;
    harvestable.m_uSizeClass = data.m_uSizeLevel;
  }
  // The self pointer has to be set while pHarvestable still holds the object; the next line moves
  // it away. The reference harvestable stays valid, because the map owns the object from then on.
  if (!harvestable.getSelf()) NetObj::setSelf(pHarvestable);
  m_mapHarvestables[harvestable.getId()] = std::move(pHarvestable);
  if (!m_mapCellHarvestables[cellKeyOf(harvestable)].insert(harvestable.getId()).second)
    RW_ASSERT_TEXT("p.second");

  if (!sScriptPath.empty() && !sClassName.empty() && g_rigworkLuaManager) {
    // The class record is loaded at once and the instance is then requested from the Lua manager.
    // Until m_iScriptRef is above 0, the callback code below passes the harvestable over. A class
    // that fails to load leaves it in the world without a script.
    if (LuaHarvestableScript::loadClass(harvestable.m_scriptClass, sScriptPath, sClassName)) {
      harvestable.setPoseWeightCount(harvestable.m_scriptClass.iPoseWeightCount);
      harvestable.m_bCanInteract = classHasCallback(harvestable.m_scriptClass, "client_onInteract");
      g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Harvestable, harvestable.getId(),
                                                    harvestable.getWorldId(), sScriptPath, sClassName);
    } else {
      RW_LOG_ERROR("Failed to setup script for harvestable '", data.m_strName, "' {'",
                   harvestable.m_uuid.toString(), "'} script, file: '", sScriptPath, "', class: '",
                   sClassName, "'");
    }
  }
  if (!harvestable.getSeat()) harvestable.createSeat(data.m_jsonSeat);
}

void HarvestableManager::queueHarvestable(std::shared_ptr<Harvestable> pHarvestable) {
  if (pHarvestable) m_vecNewHarvestables.push_back(std::move(pHarvestable));
}

std::shared_ptr<Harvestable> HarvestableManager::findQueuedHarvestable(int32_t iId) const {
  for (const std::shared_ptr<Harvestable>& pHarvestable : m_vecNewHarvestables)
    if (pHarvestable->getId() == uint32_t(iId)) return pHarvestable;
  return nullptr;
}

// Hides one flagged m_bRemoved unless asked for it; one that wants to be destroyed or unloaded is
// still returned, so callers test that themselves where it matters.
std::shared_ptr<Harvestable> HarvestableManager::getHarvestable(int32_t iId, bool bIncludeRemoved) const {
  auto itr = m_mapHarvestables.find(iId);
  if (itr == m_mapHarvestables.end() || (itr->second->m_bRemoved && !bIncludeRemoved)) return nullptr;
  return itr->second;
}

// The order matters: queued harvestables are filed first so that the same tick can give them
// graphics and physics, and kinematic poses go out last so that a proxy made in this tick gets one
// too.
void HarvestableManager::tick(uint32_t uTicks) {
  // Taken out first: adding one may run code that queues another, which waits for the next tick.
  std::vector<std::shared_ptr<Harvestable>> vecQueued;
  vecQueued.swap(m_vecNewHarvestables);
  for (std::shared_ptr<Harvestable>& pHarvestable : vecQueued) {
    const uint16_t uWorldId = pHarvestable->getWorldId();
    // Without its world the harvestable is logged and dropped with vecQueued; it is not queued
    // again.
    if (g_rigworkWorldManager && g_rigworkWorldManager->getWorld(uWorldId, false)) {
      addHarvestable(std::move(pHarvestable));
    } else {
      RW_LOG_ERROR("Couldn't add harvestable: ", pHarvestable->getId(), ", to world: ", uWorldId);
    }
  }
  for (auto& [iId, pHarvestable] : m_mapHarvestables) {
    auto itPhysics = m_mapPhysics.find(iId);
    // Graphics and physics go, but this loop does not erase the map entry, so a later tick may
    // pass this way again and find nothing left to do.
    if (pHarvestable->wantsDestroyOrUnload() || pHarvestable->m_bRemoved) {
      if (m_setGraphics.count(iId)) removeGraphics(*pHarvestable);
      if (itPhysics != m_mapPhysics.end()) removePhysics(iId);
      continue;
    }
    // The id enters the set when createGraphics says the matter is settled, which includes types
    // without anything to draw; on false it is tried again next tick.
    if (!m_setGraphics.count(iId) && createGraphics(*pHarvestable)) m_setGraphics.insert(iId);
    // A script's request to seat a character in the harvestable's seat (or to let it go) goes to
    // the host as message 57; the seat forgets it once queued.
    if (KinematicSeatComponent* pSeat = pHarvestable->getSeat(); pSeat && pSeat->m_iSeatRequest != -1) {
      queueSeatRequest(iId, pSeat->m_iSeatRequest);
      pSeat->m_iSeatRequest = -1;
    }
    // A world that went took the objects with it.
    if (itPhysics != m_mapPhysics.end() && itPhysics->second.pProxy &&
        itPhysics->second.wpPhysics.expired()) {
      // The proxy test spares placeholder entries from createPhysics, whose weak pointer is
      // expired from the start. Resetting the iterator lets physics be made anew further down in
      // the same pass.
      removePhysics(iId);
      itPhysics = m_mapPhysics.end();
    }
    const HarvestableData* pData = pHarvestable->m_pHarvestableData.get();
    if (itPhysics == m_mapPhysics.end() && pData && pData->m_bHasCollision) createPhysics(*pHarvestable);
  }
  // A destroyed harvestable leaves its cell (an unloaded one left it when the unloading began).
  for (const auto& [iId, pHarvestable] : m_mapHarvestables) {
    if (pHarvestable->getRevision() != -1) continue;
    auto itCell = m_mapCellHarvestables.find(cellKeyOf(*pHarvestable));
    if (itCell == m_mapCellHarvestables.end()) continue;
    itCell->second.erase(iId);
    if (itCell->second.empty()) m_mapCellHarvestables.erase(itCell);
  }
  queueHolderObjects(m_mapHarvestables);
  runScriptUpdates(uTicks);
  updateKinematics();
}

// Sends server_onReceiveUpdate to a batch of listening harvestables now and then instead of to all
// at once. The wait averages 600 ticks, 15 seconds at 0.025 each, and the batch averages 75; both
// are drawn anew from a normal distribution.
void HarvestableManager::runScriptUpdates(uint32_t uTicks) {
  m_iUpdateCountdown -= int32_t(std::min<uint32_t>(uTicks, uint32_t(INT32_MAX)));
  if (m_iUpdateCountdown > 0) return;
  std::normal_distribution<double> interval(600.0, 200.0), batch(75.0, 25.0);
  // Added rather than assigned, so an overshoot shortens the next wait: -3 plus a drawn 580 gives
  // 577. A draw can be negative, and then the next tick runs another batch.
  m_iUpdateCountdown += int32_t(interval(m_random));
  int64_t iSize = int64_t(batch(m_random));
  std::vector<Harvestable*> vecListening;
  for (const auto& [iId, pHarvestable] : m_mapHarvestables)
    if (classHasCallback(pHarvestable->m_scriptClass, "server_onReceiveUpdate"))
      vecListening.push_back(pHarvestable.get());
  const int64_t n = int64_t(vecListening.size());
  // A normal draw can be zero or negative. Stopping here also guards the modulo by n and the
  // division by iSize further down.
  if (n == 0 || iSize <= 0) return;
  iSize = std::min(iSize, n);
  auto isPrime = [](int64_t v) {
    if (v < 2) return false;
    for (int64_t d = 2; d * d <= v; ++d)
      if (v % d == 0) return false;
    return true;
  };
  // With n = 100 and iSize = 25 this is 105, raised to the prime 107, which modulo 100 steps by 7.
  // From offset 0 the walk visits 7, 14, 21 and so on, spreading the batch over the list. As iSize
  // is at most n, the stride is at least n + 2.
  int64_t iStride = n + n / iSize + 1;
  while (!isPrime(iStride))
    ++iStride;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "server_onReceiveUpdate");
  const bool bCall = SharedCore::isServer() && g_rigworkLuaManager != nullptr && pDescriptor != nullptr;
  // The stride is a prime above n, so stepping by it alone visits iSize different harvestables; the
  // offset only moves where the walk starts, so that the next batch goes on from where this ended.
  int64_t iIndex = (int64_t(m_iUpdateOffset) + iStride) % n;
  for (int64_t i = 0; i < iSize; ++i) {
    const Harvestable& harvestable = *vecListening[size_t(iIndex)];
    if (bCall && harvestable.m_iScriptRef > 0 &&
        classHasCallback(harvestable.m_scriptClass, "server_onReceiveUpdate"))
      g_rigworkLuaManager->pushCallback(*pDescriptor, harvestable.m_iScriptRef, 0, nullptr);
    iIndex = (iIndex + iStride) % n;
  }
  m_iUpdateOffset = int32_t(iIndex);
}

// Hands each kinematic proxy the current pose and whether the harvestable was placed anew. The
// flag is cleared right after, so one placement is reported once. Static harvestables and
// placeholder entries without a proxy are passed over.
void HarvestableManager::updateKinematics() {
  for (auto& [iId, state] : m_mapPhysics) {
    if (!state.bKinematic || !state.pProxy) continue;
    auto it = m_mapHarvestables.find(iId);
    if (it == m_mapHarvestables.end()) continue;
    Harvestable& harvestable = *it->second;
    const btTransform pose(toBullet(harvestable.m_qRotation), toBullet(harvestable.m_vPosition));
    state.pProxy->updateKinematic(harvestable.isKinematic(), harvestable.m_bMoved, pose);
    harvestable.m_bMoved = false;
  }
}

void HarvestableManager::syncTick() {
  for (auto& [iId, state] : m_mapPhysics)
    if (state.bKinematic && state.pProxy && !state.wpPhysics.expired())
      state.pProxy->syncKinematicMotion(kHarvestableTickSeconds);
}

// Filing and the removal in tick each compute the key afresh, so it has to come out the same both
// times; a key from the current position would miss the cell once a kinematic one moved.
HarvestableManager::CellKey HarvestableManager::cellKeyOf(const Harvestable& harvestable) {
  // From the spawn position, which never changes (a kinematic one moves away from it).
  // A position from a damaged record may be non-finite or far out: it files under a cell no loaded
  // area has instead of overflowing the conversion.
  auto cell = [](float f) -> int32_t {
    // INT32_MIN is kept for non-finite values; the clamp below starts one higher, so a finite
    // position does not land there.
    if (!std::isfinite(f)) return INT32_MIN;
    // Cells are 64 units wide and floor keeps them even across zero: 130.7 gives 2, -0.5 gives -1
    // where truncation would give 0.
    const double dCell = std::floor(std::floor(double(f)) / 64.0);
    return int32_t(std::clamp(dCell, double(INT32_MIN) + 1.0, double(INT32_MAX)));
  };
  return CellKey{cell(harvestable.m_vInitialPosition.x), cell(harvestable.m_vInitialPosition.y),
                 harvestable.getWorldId()};
}

// Marks the ids of one size level for unloading and takes them out of the set; a negative level
// takes each size. Ids not found, which includes removed ones, are logged and stay in the set.
void HarvestableManager::unloadCellIds(std::set<int32_t>& setIds, int32_t iSizeLevel) {
  for (auto it = setIds.begin(); it != setIds.end();) {
    std::shared_ptr<Harvestable> pHarvestable = getHarvestable(*it);
    if (!pHarvestable) {
      RW_LOG_ERROR("Harvestable ", *it, " not found when unloading cell.");
      ++it;
      continue;
    }
    const HarvestableData* pData = pHarvestable->m_pHarvestableData.get();
    if (iSizeLevel >= 0 && (pData ? pData->m_uSizeLevel : 0) != uint32_t(iSizeLevel)) {
      ++it;
      continue;
    }
    if (KinematicSeatComponent* pSeat = pHarvestable->getSeat(); pSeat && pSeat->getUser()) pSeat->unseat();
    // The host's script hears of it before the harvestable goes.
    if (g_rigworkNetObjManager && g_rigworkLuaManager && pHarvestable->m_iScriptRef > 0 &&
        classHasCallback(pHarvestable->m_scriptClass, "server_onUnload"))
      if (const LuaCallbackDescriptor* pDescriptor =
              LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "server_onUnload"))
        g_rigworkLuaManager->pushCallback(*pDescriptor, pHarvestable->m_iScriptRef, 0, nullptr);
    // A pending destruction is left as it is instead of being turned into an unload.
    if (!pHarvestable->wantsDestroyOrUnload()) pHarvestable->setWantsUnload();
    it = setIds.erase(it);
  }
}

void HarvestableManager::unloadCellHarvestables(uint16_t uWorldId, int32_t iCellX, int32_t iCellY,
                                                uint32_t uSizeLevel) {
  auto it = m_mapCellHarvestables.find(CellKey{iCellX, iCellY, uWorldId});
  if (it == m_mapCellHarvestables.end()) return;
  unloadCellIds(it->second, int32_t(uSizeLevel));
  // The cell stays while ids of other size levels remain in it.
  if (it->second.empty()) m_mapCellHarvestables.erase(it);
}

void HarvestableManager::unloadWorldHarvestables(uint16_t uWorldId) {
  for (auto it = m_mapCellHarvestables.begin(); it != m_mapCellHarvestables.end();) {
    if (it->first.uWorldId != uWorldId) {
      ++it;
      continue;
    }
    unloadCellIds(it->second, -1);
    it = m_mapCellHarvestables.erase(it);
  }
}

// Walks the harvestable map rather than the cells. server_onUnload goes through
// callInstantCallback, not pushCallback as in unloadCellIds. The queue has to be cleared before
// the closing tick, which would otherwise add its harvestables; that tick then takes graphics and
// physics away.
void HarvestableManager::unloadAll() {
  for (const auto& [iId, pHarvestable] : m_mapHarvestables) {
    if (KinematicSeatComponent* pSeat = pHarvestable->getSeat(); pSeat && pSeat->getUser()) pSeat->unseat();
    if (g_rigworkNetObjManager && g_rigworkLuaManager && pHarvestable->m_iScriptRef > 0 &&
        classHasCallback(pHarvestable->m_scriptClass, "server_onUnload"))
      if (const LuaCallbackDescriptor* pDescriptor =
              LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "server_onUnload"))
        g_rigworkLuaManager->callInstantCallback(*pDescriptor, pHarvestable->m_iScriptRef, 0, nullptr);
    if (!pHarvestable->wantsDestroyOrUnload()) pHarvestable->setWantsUnload();
  }
  m_mapCellHarvestables.clear();
  m_vecNewHarvestables.clear();
  tick();
}

// Reports and changes nothing; physics left over is still taken out by the destructor.
void HarvestableManager::reportLeftovers() const {
  if (!m_mapCellHarvestables.empty()) RW_ASSERT_TEXT("m_mapCellHarvestables.empty()");
  if (!m_mapPhysics.empty()) RW_ASSERT_TEXT("m_mapHarvestableState.empty()");
  if (!m_setGraphics.empty()) RW_ASSERT_TEXT("m_mapHarvestableToAssetInstance.empty()");
}

// Lists queued harvestables as well as filed ones, and also those flagged as removed. With a size
// level of 0 or more, a filed one without a definition is left out; a negative level lists each
// id.
std::vector<int32_t> HarvestableManager::getHarvestablesInCell(uint16_t uWorldId, int32_t iCellX,
                                                               int32_t iCellY, int32_t iSizeLevel) const {
  std::vector<int32_t> vecIds;
  auto it = m_mapCellHarvestables.find(CellKey{iCellX, iCellY, uWorldId});
  if (it == m_mapCellHarvestables.end()) {
    appendQueuedInCell(CellKey{iCellX, iCellY, uWorldId}, iSizeLevel, vecIds);
    return vecIds;
  }
  for (int32_t iId : it->second) {
    std::shared_ptr<Harvestable> pHarvestable = getHarvestable(iId, true);
    const HarvestableData* pData = pHarvestable ? pHarvestable->m_pHarvestableData.get() : nullptr;
    if (iSizeLevel < 0 || (pData && pData->m_uSizeLevel == uint32_t(iSizeLevel))) vecIds.push_back(iId);
  }
  appendQueuedInCell(CellKey{iCellX, iCellY, uWorldId}, iSizeLevel, vecIds);
  return vecIds;
}

void HarvestableManager::appendQueuedInCell(const CellKey& key, int32_t iSizeLevel,
                                            std::vector<int32_t>& vecIds) const {
  for (const std::shared_ptr<Harvestable>& pHarvestable : m_vecNewHarvestables) {
    if (!(cellKeyOf(*pHarvestable) == key)) continue;
    // Not added yet, so it may still lack its definition.
    const HarvestableData& data = pHarvestable->m_pHarvestableData
                                      ? *pHarvestable->m_pHarvestableData
                                      : *getHarvestableData(pHarvestable->m_uuid);
    if (iSizeLevel < 0 || data.m_uSizeLevel == uint32_t(iSizeLevel))
      vecIds.push_back(int32_t(pHarvestable->getId()));
  }
}

std::shared_ptr<HarvestablePhysicsProxy> HarvestableManager::getPhysicsProxy(int32_t iId) const {
  std::shared_ptr<Harvestable> pHarvestable = getHarvestable(iId);
  return pHarvestable ? pHarvestable->m_pPhysicsProxy : nullptr;
}

void HarvestableManager::queueSeatRequest(int32_t iHarvestableId, int32_t iCharacterId) {
  m_deqSeatRequests.push_back(SeatRequest{iHarvestableId, iCharacterId});
}

// Writes at most one request per call. False means that nothing was written: either the queue was
// empty or the request taken from it named a harvestable that has gone and was dropped.
bool HarvestableManager::writeSeatRequest(BitStream& stream) {
  if (m_deqSeatRequests.empty()) return false;
  const SeatRequest request = m_deqSeatRequests.front();
  m_deqSeatRequests.pop_front();
  std::shared_ptr<Harvestable> pHarvestable = getHarvestable(request.iHarvestableId);
  if (!pHarvestable) return false;
  HarvestableSeatRecord record;
  record.uHarvestableId = uint32_t(request.iHarvestableId);
  // Set by the harvestable having a seat, whatever the character id is.
  record.bHasCharacter = pHarvestable->getSeat() != nullptr;
  record.uCharacterId = uint32_t(request.iCharacterId);
  record.write(stream);
  return true;
}

// Physics.

void HarvestableManager::destroyWorldHarvestables(uint16_t uWorldId) {
  for (const auto& [iId, pHarvestable] : m_mapHarvestables)
    if (pHarvestable->getWorldId() == uWorldId && pHarvestable->getRevision() >= 0)
      pHarvestable->setWantsDestroy();
}

// Loads the render and collision assets of the known types for one world. createPhysics calls it
// on demand, so a second call for the same world returns at once.
void HarvestableManager::addWorld(uint16_t uWorldId) {
  if (m_mapAssetPhysics.count(uWorldId)) return;
  RW_LOG(UTILS::LogFlag::Default, "Added world ", uWorldId, " to HarvestableManager");
  auto pRendering = std::make_shared<HarvestableAssetRendering>();
  for (const auto& [uuid, pData] : m_mapHarvestableData)
    if (pData->m_jsonDefinition.isMember("renderable"))
      pRendering->loadHarvestableAsset(pData->m_jsonDefinition, pData->m_uuidContent);
  if (uWorldId == m_uVisibleWorldId) pRendering->setVisible(true);
  m_mapAssetRendering[uWorldId] = std::move(pRendering);
  auto pAssetPhysics = std::make_shared<HarvestableAssetPhysics>();
  pAssetPhysics->m_fnLoadCollisionShape = [](const std::string& sPath) {
    return CollisionMeshLoader::LoadCollisionShape(sPath, Vec3(0.0f));
  };
  for (const auto& [uuid, pData] : m_mapHarvestableData) {
    if (!pData->m_bHasCollision) continue;
    std::string sKey;
    try {
      pAssetPhysics->loadAsset(pData->m_jsonDefinition, &sKey);
    } catch (const std::exception& e) {
      RW_LOG_ERROR("Harvestable '", pData->m_strName, "' {", uuid.toString(), "} has no collision: key '",
                   sKey, "': ", e.what());
    }
  }
  m_mapAssetPhysics.emplace(uWorldId, std::move(pAssetPhysics));
}

// Physics is detached first, while the world's assets still exist. The harvestables stay in the
// map: if one with collision is not leaving and the world still has physics, the next tick calls
// addWorld again through createPhysics.
void HarvestableManager::removeWorld(uint16_t uWorldId) {
  for (const auto& [iId, pHarvestable] : m_mapHarvestables)
    if (pHarvestable->getWorldId() == uWorldId && m_mapPhysics.count(iId)) removePhysics(iId);
  // Its instances leave the culling groups with its rendering.
  for (const auto& [iId, pHarvestable] : m_mapHarvestables)
    if (pHarvestable->getWorldId() == uWorldId) m_setGraphics.erase(iId);
  m_mapAssetRendering.erase(uWorldId);
  if (m_mapAssetPhysics.erase(uWorldId))
    RW_LOG(UTILS::LogFlag::Default, "Removed world ", uWorldId, " from HarvestableManager");
}

// Graphics.

namespace {

// Red in the top byte down to alpha in the low one, each channel x 255 truncated.
uint32_t packedColourOf(const Harvestable& harvestable) {
  // The mask keeps a channel out of its neighbours' bits. Colour (1, 0.5, 0, 1) becomes
  // 0xFF7F00FF, as 127.5 is cut to 127.
  auto channel = [](float f) { return uint32_t(int32_t(f * 255.0f)) & 0xFFu; };
  const Color& colour = harvestable.m_vColour;
  return channel(colour.r) << 24 | channel(colour.g) << 16 | channel(colour.b) << 8 | channel(colour.a);
}

} // namespace

std::shared_ptr<HarvestableAssetRendering> HarvestableManager::getAssetRendering(uint16_t uWorldId) const {
  auto it = m_mapAssetRendering.find(uWorldId);
  if (it == m_mapAssetRendering.end()) {
    RW_ASSERT_TEXT("itrRend != m_mapAssetRendering.end()");
    return nullptr;
  }
  return it->second;
}

void HarvestableManager::setVisibleWorld(uint16_t uWorldId) {
  if (uWorldId == m_uVisibleWorldId) RW_ASSERT_TEXT("uWorldId != m_uVisibleWorldId");
  if (m_uVisibleWorldId != 0xFFFF) {
    auto it = m_mapAssetRendering.find(m_uVisibleWorldId);
    if (it == m_mapAssetRendering.end())
      RW_LOG_ERROR("Harvestable rendering not found for world id: ", m_uVisibleWorldId);
    else
      it->second->setVisible(false);
  }
  if (uWorldId != 0xFFFF) {
    auto it = m_mapAssetRendering.find(uWorldId);
    if (it == m_mapAssetRendering.end())
      RW_LOG_ERROR("Harvestable rendering not found for world id: ", uWorldId);
    else
      it->second->setVisible(true);
  }
  // Kept even when that world has no rendering yet; addWorld compares against it and shows the
  // rendering on arrival.
  m_uVisibleWorldId = uWorldId;
}

// True means settled, not drawn: nothing to draw and missing rendering both give true, so tick
// does not retry them. False is left for a world that is not visible, which is tried again until
// it is.
bool HarvestableManager::createGraphics(Harvestable& harvestable) {
  const HarvestableData* pData = harvestable.m_pHarvestableData.get();
  if (!pData || !pData->m_bRenderable) return true;
  if (harvestable.getWorldId() != m_uVisibleWorldId) return false;
  auto it = m_mapAssetRendering.find(harvestable.getWorldId());
  if (it == m_mapAssetRendering.end()) {
    RW_LOG_ERROR("Harvestable rendering not found for world id: ", harvestable.getWorldId());
    return true;
  }
  HarvestableAssetRendering& rendering = *it->second;
  rendering.addInstance(harvestable.getId(), harvestable.m_uuid, harvestable.m_vPosition,
                        harvestable.m_qRotation, harvestable.m_vScale, harvestable.getSlopeNormal(), {});
  // Colour, frame and pose weights were not passed to addInstance, so they are written here
  // whatever the change flags say.
  applyInstanceState(rendering, harvestable, true);
  return true;
}

void HarvestableManager::removeGraphics(const Harvestable& harvestable) {
  auto it = m_mapAssetRendering.find(harvestable.getWorldId());
  if (it == m_mapAssetRendering.end()) {
    RW_ASSERT_TEXT("false");
    RW_LOG_ERROR("Harvestable rendering not found for world id: ", harvestable.getWorldId());
  } else {
    it->second->removeInstance(harvestable.getId());
  }
  m_setGraphics.erase(int32_t(harvestable.getId()));
}

// Brings the visible world's instances up to date: kinematic ones move to their interpolated pose,
// and changed colour, frame or weights are written. An id in the set may have no instance, since
// createGraphics also settles types without one.
void HarvestableManager::updateRenderInstances() {
  if (m_uVisibleWorldId == 0xFFFF) return;
  auto itRendering = m_mapAssetRendering.find(m_uVisibleWorldId);
  if (itRendering == m_mapAssetRendering.end()) return;
  HarvestableAssetRendering& rendering = *itRendering->second;
  for (int32_t iId : m_setGraphics) {
    std::shared_ptr<Harvestable> pHarvestable = getHarvestable(iId);
    if (!pHarvestable || pHarvestable->getWorldId() != m_uVisibleWorldId) continue;
    terrain::AssetRendering::Instance* pInstance = rendering.findInstance(uint32_t(iId));
    if (!pInstance) continue;
    if (pHarvestable->isKinematic()) {
      Vec3 position = pHarvestable->m_vPosition;
      Quat rotation = pHarvestable->m_qRotation;
      const HarvestablePhysicsProxy* pProxy = pHarvestable->m_pPhysicsProxy.get();
      if (pProxy && pProxy->m_pInterpolatedRaycastCollisionObject) {
        const btTransform& drawn = pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform();
        const btQuaternion q = drawn.getRotation();
        position = Vec3(drawn.getOrigin().x(), drawn.getOrigin().y(), drawn.getOrigin().z());
        rotation = Quat(q.w(), q.x(), q.y(), q.z());
      }
      rendering.moveInstance(uint32_t(iId), position, rotation);
    }
    // A colour written straight into the record (not through setColor) still counts as changed.
    if (!pInstance->vecSubMeshColors.empty() && !pInstance->vecSubMeshColors[0].empty() &&
        pInstance->vecSubMeshColors[0][0] != packedColourOf(*pHarvestable))
      pHarvestable->m_bColorChanged = true;
    if (pHarvestable->m_bColorChanged || pHarvestable->m_bUvFrameChanged ||
        pHarvestable->m_bPoseWeightsChanged)
      applyInstanceState(rendering, *pHarvestable, false);
  }
}

void HarvestableManager::applyInstanceState(HarvestableAssetRendering& rendering, Harvestable& harvestable,
                                            bool bForce) {
  terrain::AssetRendering::Instance* pInstance = rendering.findInstance(harvestable.getId());
  // The flags stay raised, so the change is written once an instance exists.
  if (!pInstance) return;
  const bool bColor = bForce || harvestable.m_bColorChanged;
  const bool bUvFrame = bForce || harvestable.m_bUvFrameChanged;
  const uint32_t uPacked = packedColourOf(harvestable);
  if (bColor)
    for (std::vector<uint32_t>& vecColors : pInstance->vecSubMeshColors)
      std::fill(vecColors.begin(), vecColors.end(), uPacked);
  // Kept on the instance too, so that showing it again draws it as it was.
  pInstance->uUvFrame = harvestable.m_uUvFrameIndex;
  const size_t uWeights = std::min(harvestable.m_vecPoseWeights.size(), Harvestable::kMaxPoseWeights);
  for (size_t u = 0; u < uWeights; ++u)
    pInstance->arrParams[u] = uint16_t(harvestable.m_vecPoseWeights[u] * 65535.0f);
  // Cleared before the slot test: without a slot the values are already kept on the instance.
  harvestable.m_bColorChanged = false;
  harvestable.m_bUvFrameChanged = false;
  harvestable.m_bPoseWeightsChanged = false;
  StaticCullingGroupMap* pGroups = rendering.getCullingGroups();
  // A slot of -1 means that the instance is in no culling group, so there are no draw records to
  // write.
  StaticCullingGroup* pGroup =
      pGroups && pInstance->iSlot != -1 ? pGroups->find(pInstance->uGroupId) : nullptr;
  if (!pGroup) return;
  const uint32_t uSlot = uint32_t(pInstance->iSlot);
  if (bColor) pGroup->m_instance.vecRecord[uSlot].uTint = uPacked & 0xFFFFFF00u;
  for (StaticDrawRecord& draw : pGroup->m_instance.draws.records(uSlot)) {
    if (bColor) draw.uColor = uPacked;
    if (bUvFrame) draw.uUvFrame = harvestable.m_uUvFrameIndex;
    for (size_t u = 0; u < uWeights; ++u)
      draw.arrParams[u] = pInstance->arrParams[u];
  }
}

// What it leaves in m_mapPhysics tells tick how to go on. No entry means try again next tick, an
// entry without a proxy means give up, and a full entry means done. The harvestable needs its
// definition set, which tick tests before the call.
bool HarvestableManager::createPhysics(Harvestable& harvestable) {
  const uint16_t uWorldId = harvestable.getWorldId();
  std::shared_ptr<PhysicsBase> pPhysics = worldPhysics(uWorldId);
  if (!pPhysics) return false; // its world has no physics (yet): tried again next tick
  auto itAssets = m_mapAssetPhysics.find(uWorldId);
  if (itAssets == m_mapAssetPhysics.end()) {
    addWorld(uWorldId);
    itAssets = m_mapAssetPhysics.find(uWorldId);
  }
  HarvestableAssetPhysics& assets = *itAssets->second;
  const int32_t iId = harvestable.getId();
  if (!isFinite(harvestable.m_vPosition) || !isFinite(harvestable.m_qRotation) ||
      !isFinite(harvestable.m_vScale)) {
    // Such a placement could only poison the physics world; the harvestable stays without physics.
    RW_LOG_ERROR("Harvestable ", iId, " {", harvestable.m_uuid.toString(),
                 "} has a placement that is not finite; it gets no physics");
    // The empty state stops tick from trying, and logging, each time.
    m_mapPhysics[iId] = PhysicsState{};
    return false;
  }
  const bool bKinematic = harvestable.isKinematic();
  std::unique_ptr<AssetPhysicsInstance> pInstance =
      bKinematic
          ? assets.createHarvestablePhysics(harvestable.m_uuid, toBullet(harvestable.m_vPosition),
                                            toBullet(harvestable.m_qRotation), toBullet(harvestable.m_vScale))
          : assets.terrain::AssetPhysics::createBodies(
                harvestable.m_uuid, toBullet(harvestable.m_vPosition), toBullet(harvestable.m_qRotation),
                toBullet(harvestable.m_vScale), toBullet(harvestable.getSlopeNormal()));
  if (!pInstance) return false;

  std::shared_ptr<HarvestablePhysicsProxy> pProxy = RW_NEW_SHARED(HarvestablePhysicsProxy);
  if (!pProxy) return false; // logged by the allocator; its bodies go with the instance
  pProxy->m_iObjectId = iId;
  pProxy->m_uWorldId = uWorldId;
  const HarvestableData& data = *harvestable.m_pHarvestableData;
  pProxy->m_bCollideCharacters = data.m_bCollidesCharacter;
  pProxy->m_bCollideDynamicBodies = data.m_bCollidesBody;
  pProxy->m_bCollideProjectiles = data.m_bCollidesProjectile;
  pProxy->m_bCollideBit16384 = data.m_bCollidesMelee;
  pProxy->adoptInstance(std::move(pInstance));
  if (bKinematic) {
    pPhysics->addKinematicHarvestableProxyPair(pProxy);
  } else if (!pPhysics->addProxyToWorlds(pProxy.get())) {
    m_mapPhysics[iId] = PhysicsState{}; // refused (reported): not tried again
    return false;
  }
  harvestable.m_pPhysicsProxy = pProxy;
  addGameplayRecords(harvestable, *pProxy);
  // The world's physics goes in as a weak pointer, so the entry does not keep the physics of a
  // removed world alive; tick and syncTick test it for expiry.
  m_mapPhysics[iId] = PhysicsState{std::move(pProxy), pPhysics, bKinematic};
  // Has to follow the entry above, because addClutterExclusion asks getAabb, which looks in
  // m_mapPhysics.
  if (data.m_bDisableClutter) addClutterExclusion(harvestable);
  return true;
}

// Copies what the units' AI needs into the crop or tree list, with the placement as it is now. The
// index map keeps each id's place in its vector so that releaseGameplayRecords finds it without a
// search.
void HarvestableManager::addGameplayRecords(const Harvestable& harvestable,
                                            const HarvestablePhysicsProxy& proxy) {
  // One farm type the units leave alone.
  static const Uuid kNotACrop = Uuid::fromString("b39349ae-9b7e-48e2-8e9d-6f9dc6472fd6");
  const int32_t iId = harvestable.getId();
  const std::string& sType = harvestable.m_pHarvestableData->m_strType;
  if ((sType == "farm" || sType == "mature") && harvestable.m_uuid != kNotACrop) {
    if (m_mapCropIndex.count(iId) != 0) {
      RW_ASSERT_TEXT("harvestableState.pHarvestable->m_iCropDataIndex == -1");
    } else {
      // Taken before push_back, when the size equals the index of the record to come.
      m_mapCropIndex[iId] = m_vecCrops.size();
      m_vecCrops.push_back(AiCropRecord{iId, harvestable.getWorldId(),
                                        harvestable.m_vPosition + Vec3(0.0f, 0.0f, 0.25f),
                                        proxy.m_pTickRaycastCollisionObject});
    }
  }
  if (sType == "tree") {
    if (m_mapTreeIndex.count(iId) != 0) {
      RW_ASSERT_TEXT("harvestableState.pHarvestable->m_iTreeDataIndex == -1");
    } else {
      m_mapTreeIndex[iId] = m_vecTrees.size();
      m_vecTrees.push_back(AiTreeRecord{iId, harvestable.getWorldId(), harvestable.m_vPosition});
    }
  }
}

namespace {

// Takes the record of the id out of the list, the last record moving into its place.
template <typename Record>
void eraseRecord(std::vector<Record>& vecRecords, std::unordered_map<int32_t, size_t>& mapIndex,
                 int32_t iId) {
  auto it = mapIndex.find(iId);
  if (it == mapIndex.end()) return;
  const size_t uIndex = it->second;
  mapIndex.erase(it);
  if (uIndex >= vecRecords.size()) {
    RW_ASSERT_TEXT("(unsigned)harvestableState.pHarvestable->m_iCropDataIndex < m_vecCrops.size()");
    return;
  }
  // Removing B from A, B, C, D copies D into place 1, points D's index at 1 and drops the last
  // place. Without the index update a later removal of D would use place 3, which is gone. When
  // the record is the last one, dropping it is enough.
  if (uIndex + 1 != vecRecords.size()) {
    vecRecords[uIndex] = vecRecords.back();
    mapIndex[vecRecords[uIndex].iHarvestableId] = uIndex;
  }
  vecRecords.pop_back();
}

} // namespace

void HarvestableManager::releaseGameplayRecords(int32_t iId) {
  eraseRecord(m_vecCrops, m_mapCropIndex, iId);
  eraseRecord(m_vecTrees, m_mapTreeIndex, iId);
}

// The state is moved out and its entry erased first; the local copy keeps the proxy alive until it
// has left the world. Crop records carry the proxy's collision object, so they go before the proxy
// does.
void HarvestableManager::removePhysics(int32_t iId) {
  auto it = m_mapPhysics.find(iId);
  if (it == m_mapPhysics.end()) return;
  PhysicsState state = std::move(it->second);
  m_mapPhysics.erase(it);
  auto itHarvestable = m_mapHarvestables.find(iId);
  if (itHarvestable != m_mapHarvestables.end()) itHarvestable->second->m_pPhysicsProxy.reset();
  removeClutterExclusion(iId);
  releaseGameplayRecords(iId);
  if (!state.pProxy) return;
  if (std::shared_ptr<PhysicsBase> pPhysics = state.wpPhysics.lock()) {
    if (state.bKinematic)
      pPhysics->removeKinematicHarvestableProxyPair(state.pProxy);
    else
      pPhysics->removeProxyFromWorlds(state.pProxy.get());
  }
}

// Without terraforming data for the world nothing is registered and no box is kept, so
// removeClutterExclusion later finds nothing to undo.
void HarvestableManager::addClutterExclusion(const Harvestable& harvestable) {
  if (!g_rigworkTerraformingManager || !g_rigworkTerraformingManager->hasWorld(harvestable.getWorldId()))
    return;
  const int32_t iId = int32_t(harvestable.getId());
  Vec3 min(0.0f), max(0.0f);
  const bool bBounds = getAabb(iId, min, max);
  const TerraformingManager::Box box =
      TerraformingManager::harvestableBounds(bBounds, min, max, harvestable.m_vPosition);
  g_rigworkTerraformingManager->addHarvestable(harvestable.getWorldId(), iId, box);
  m_mapClutterExclusions[iId] = ClutterExclusion{harvestable.getWorldId(), box};
}

void HarvestableManager::removeClutterExclusion(int32_t iId) {
  auto it = m_mapClutterExclusions.find(iId);
  if (it == m_mapClutterExclusions.end()) return;
  // The box it was added with: the bounds may have changed or gone since.
  if (g_rigworkTerraformingManager)
    g_rigworkTerraformingManager->removeHarvestable(it->second.uWorldId, iId, it->second.box);
  m_mapClutterExclusions.erase(it);
}

// Gives the world-space box of the shape at the harvestable's present pose. False, with min and
// max untouched, when there is no proxy or shape or the harvestable is leaving.
bool HarvestableManager::getAabb(int32_t iId, Vec3& min, Vec3& max) const {
  auto it = m_mapPhysics.find(iId);
  if (it == m_mapPhysics.end() || !it->second.pProxy) return false;
  const btCollisionShape* pShape = it->second.pProxy->m_pOwnedShape.get();
  if (!pShape) {
    RW_ASSERT_TEXT("it->second->m_pCollisionShape");
    return false;
  }
  std::shared_ptr<Harvestable> pHarvestable = getHarvestable(iId);
  if (!pHarvestable || pHarvestable->wantsDestroyOrUnload()) return false;
  // A standing harvestable's shape was turned to its spawn rotation when it was copied; a kinematic
  // one's shape is unturned and its rotation lives in the objects.
  const Quat rotation = pHarvestable->isKinematic()
                            ? pHarvestable->m_qRotation
                            : glm::conjugate(pHarvestable->m_qInitialRotation) * pHarvestable->m_qRotation;
  // For a static one still at its spawn rotation the conjugate times the rotation is the identity,
  // so a turn already in the shape, say 90 degrees, is not applied twice.
  btVector3 vMin, vMax;
  pShape->getAabb(btTransform(toBullet(rotation), toBullet(pHarvestable->m_vPosition)), vMin, vMax);
  min = Vec3(vMin.x(), vMin.y(), vMin.z());
  max = Vec3(vMax.x(), vMax.y(), vMax.z());
  return true;
}
