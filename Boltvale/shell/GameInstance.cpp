#include "Boltvale/shell/GameInstance.h"

#include "Boltvale/bindings/wrap_LocalPlayer.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/CharacterDebugText.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/net/CreationManagerClient.h"
#include "Boltvale/player/ConnectTool.h"
#include "Boltvale/player/HandbookTool.h"
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/player/SledgehammerTool.h"
#include "Boltvale/player/WeldTool.h"
#include "Boltvale/shell/ClientChatCommands.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/Rigwork.h"
#include "Resources/CollisionMesh.h"
#include "body/AreaTriggerManager.h"
#include "body/CollisionEffectsFrame.h"
#include "body/LiftManager.h"
#include "body/TerraformingManager.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/Console.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "core/task/TaskManager.h"
#include "core/task/ThreadContext.h"
#include "effect/AudioManager.h"
#include "effect/CollisionEffects.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/BuilderGuide.h"
#include "gameplay/ChatCommandManager.h"
#include "gameplay/ChatMessage.h"
#include "gameplay/ChatServer.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/PictureExporter.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/ToolManager.h"
#include "gui/PopUpManager.h"
#include "interactable/ControllerFrame.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsHooks.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "physics/RagdollManager.h"
#include "physics/TickDynamicsWorld.h"
#include "platform/concurrency/Event.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TransformManager.h"
#include "request/RequestManager.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "script/LuaVM.h"
#include "script/ScriptPaths.h"
#include "scriptapi/LuaCharacterScriptType.h"
#include "scriptapi/LuaGameScriptType.h"
#include "scriptapi/LuaHarvestableScriptType.h"
#include "scriptapi/LuaPlayerScriptType.h"
#include "scriptapi/LuaScriptableObjectScript.h"
#include "scriptapi/LuaShapeScriptType.h"
#include "scriptapi/LuaToolScriptType.h"
#include "scriptapi/LuaUnitScriptType.h"
#include "scriptapi/LuaWorldScriptType.h"
#include "scriptapi/ScriptApiAreaTrigger.h"
#include "scriptapi/ScriptApiGame.h"
#include "scriptapi/ScriptApiKinds.h"

#include "shape/EffectPartRenderableManager.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"
#include "terrain/TerrainScriptEnv.h"
#include "ugc/ProgressionManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "unit/Pathfinder.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/CellFeature.h"
#include "world/PortalManager.h"
#include "world/TerrainInfo.h"
#include "world/VoxelTerrainManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <json/reader.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include <string>

// The client's own chat commands, registered for as long as the object lives.
class ClientChatCommands {
public:
  ClientChatCommands() { registerClientChatCommands(); }
};

namespace {

void zeroTickGlobals() {
  setFrameCounter(g_uSyncedTicks, 0);
  g_fTickRemainder = 0.0f;
  g_fInterpolatedTickRemainder = 0.0f;
  g_uPrevTickCount = 0;
  setFrameCounter(g_uTickCount, 0);
  setFrameCounter(g_uCurrentTick, 0);
}

void logCreation(const char* szText) { UTILS::logInfo(UTILS::LogColour::Progress, szText); }
void logDone(const char* szText) { UTILS::logInfo(UTILS::LogColour::Done, szText); }

// The lifts reach the physics of their worlds through the world manager: their proxies go in and
// out, what rests on a sinking platform wakes, and the ray-cast worlds follow the moving platform.
// Whether the effect manager knows an effect of that name.
bool effectExists(const std::string& sName) {
  return g_rigworkEffectManager && g_rigworkEffectManager->findDefinition(EffectManager::hashName(sName));
}

PhysicsBase* liftPhysicsOf(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

void installLiftPhysics(LiftManager& lifts) {
  lifts.m_fnAddProxyToWorld = [](uint16_t uWorldId, PhysicsProxy* pProxy) {
    PhysicsBase* pPhysics = liftPhysicsOf(uWorldId);
    return pPhysics && pPhysics->addProxyToWorlds(pProxy);
  };
  lifts.m_fnRemoveProxyFromWorld = [](uint16_t uWorldId, PhysicsProxy* pProxy) {
    if (PhysicsBase* pPhysics = liftPhysicsOf(uWorldId)) pPhysics->removeProxyFromWorlds(pProxy);
  };
  lifts.m_fnWakeBodiesTouching = [](uint16_t uWorldId, btCollisionObject* pProbe) {
    if (PhysicsBase* pPhysics = liftPhysicsOf(uWorldId)) pPhysics->wakeBodiesTouching(pProbe);
  };
  lifts.m_fnRefreshBounds = [](uint16_t uWorldId, btCollisionObject* pObject, int iWorld) {
    PhysicsBase* pPhysics = liftPhysicsOf(uWorldId);
    if (!pPhysics || !pObject->getBroadphaseHandle()) return;
    btCollisionWorld* pWorld =
        iWorld == 1 ? pPhysics->getTickRaycastWorld() : pPhysics->getInterpolatedRaycastWorld();
    if (pWorld) pWorld->updateSingleAabb(pObject);
  };
}

// A manager made through the tracked allocation, held shared; null (logged) when memory runs out.
template <typename T, typename... Args> std::shared_ptr<T> makeShared(Args&&... args) {
  T* p = MemoryManager::allocateSingle<T>(__FILE__, __LINE__, std::forward<Args>(args)...);
  return p != nullptr ? std::shared_ptr<T>(p) : nullptr;
}
template <typename T, typename... Args> std::unique_ptr<T> makeUnique(Args&&... args) {
  return std::unique_ptr<T>(
      MemoryManager::allocateSingle<T>(__FILE__, __LINE__, std::forward<Args>(args)...));
}
template <typename T> void release(T*& p) {
  T* pOld = p;
  p = nullptr;
  delete pOld;
}

constexpr uint32_t kCustomGameContentKind = 8;

const char* kindName(uint32_t uKind) {
  static const char* const kNames[] = {"Undefined",     "Blueprint",      "BlocksAndPartsMod",
                                       "Tile",          "World",          "TerrainAssetsMod",
                                       "ChallengePack", "ChallengeLevel", "CustomGameMod"};
  return uKind < 9 ? kNames[uKind] : "<Unknown>";
}

} // namespace

void GameInstance::accumulateTicks(Ticks& ticks, float fDt) {
  ticks.m_uPrevTickCount = ticks.m_uTickCount;
  ticks.m_uTickCount = 0;
  ticks.m_fTickTime += fDt;
  while (ticks.m_fTickTime >= kTickPeriod && ticks.m_uTickCount < kMaxTicksPerFrame) {
    ++ticks.m_uTickCount;
    ++ticks.m_uTick;
    ticks.m_fTickTime -= kTickPeriod;
  }
  while (ticks.m_fTickTime >= kTickPeriod) {
    ticks.m_fTickTime -= kTickPeriod;
    ++ticks.m_uSkippedTicks;
  }
}

LoadProgress GameInstance::remapProgress(const LoadProgress& progress, float fFrom, float fTo) {
  if (progress.eStatus == LoadProgress::Failed) return LoadProgress::failed();
  const float fDiff = fTo - fFrom;
  if (!(fDiff > 0.0f)) RW_ASSERT_TEXT("fDiff > 0");
  return LoadProgress::inProgress(fDiff * progress.fProgress + fFrom);
}

GameInstance::GameInstance(bool bIsServer, const GameInfo& gameInfo)
    : m_bIsServer(bIsServer), m_gameInfo(gameInfo),
      m_pTransformManager(nullptr, &TransformManager::destroyInstance) {
  if (!(m_bIsServer == (m_gameInfo.m_eGameMode != EGameMode::Error)))
    RW_ASSERT_TEXT("m_bIsServer == ( m_gameInfo.m_eGameMode != EGameMode::Error )");
  zeroTickGlobals();
  m_pPictureExportQueue = std::make_shared<PictureExportQueue>();
}

GameInstance::~GameInstance() {
  zeroTickGlobals();
  releaseAll();
  Unit::setAggroEnabled(true);
}

void GameInstance::setGameInfo(const GameInfo& gameInfo) {
  RW_ASSERT(!m_bIsServer);
  m_gameInfo = gameInfo;
  // Managers made before the host's information arrived hold the joining client's unknown mode;
  // the worlds the host publishes are made by the mode of the game.
  if (m_pWorldManager) m_pWorldManager->setGameMode(m_gameInfo.m_eGameMode);
  if (m_pPlayerManager) m_pPlayerManager->setGameMode(m_gameInfo.m_eGameMode);
}

// ---- set-up --------------------------------------------------------------------------------

LoadProgress GameInstance::loadLuaManager() {
  if (m_pLuaManager) return LoadProgress::done();
  m_pLuaManager = makeShared<LuaManager>();
  if (!m_pLuaManager) return LoadProgress::failed();
  logCreation(m_bIsServer ? "Initializing LuaManager as server..." : "Initializing LuaManager as client...");
  // The built-in game data is the default content of the scripts it holds.
  if (ScriptPaths::getDefaultContentUuid().isNil())
    ScriptPaths::setDefaultContentUuid(ScriptPaths::getGameDataContentUuid());
  static const LuaScriptType* const kTypes[] = {&LuaShapeScript::scriptType(),
                                                &LuaWorldScript::scriptType(),
                                                &LuaGameScript::scriptType(),
                                                &LuaCharacterScript::scriptType(),
                                                &LuaHarvestableScript::scriptType(),
                                                &LuaPlayerScript::scriptType(),
                                                &LuaToolScript::scriptType(),
                                                &LuaUnitScript::scriptType(),
                                                &LuaScriptableObjectScript::scriptType(),
                                                nullptr};
  // The game client's own namespaces too on the host: its one VM also runs its own client's scripts.
  static const LuaRegistrationFn* const kLists[] = {ScriptApi::getEngineRegistrations(),
                                                    ScriptApi::getGameRegistrations(),
                                                    ScriptApi::getClientRegistrations(), nullptr};
  m_pLuaManager->createVMs(m_bIsServer, kTypes, kLists);
  if (!m_pBuilderGuideManager && g_rigworkBuilderGuideManager == nullptr)
    m_pBuilderGuideManager = makeUnique<BuilderGuideManager>();
  logDone("LuaManager initialized");
  return LoadProgress::inProgress(1.0f);
}

LoadProgress GameInstance::initManagers() {
  if (m_pInGameGuiManager) return LoadProgress::done();
  bool bMade = false;
  // Batch 1.
  if (!m_pChatCommandManager) m_pChatCommandManager = makeShared<ChatCommandManager>(), bMade = true;
  if (!m_pClientChatCommands) m_pClientChatCommands = makeShared<ClientChatCommands>(), bMade = true;
  if (bMade) return m_pChatCommandManager ? LoadProgress::inProgress(0.05f) : LoadProgress::failed();
  // Batch 2.
  if (!m_pUniqueIdProvider) m_pUniqueIdProvider = makeShared<UniqueIdProvider>(), bMade = true;
  if (!m_pUuidNetworkMap) m_pUuidNetworkMap = makeUnique<UuidNetworkMap>(), bMade = true;
  if (!m_pTransformManager) m_pTransformManager.reset(RW_NEW(TransformManager)), bMade = true;
  if (m_pScriptableObjectManager == nullptr)
    m_pScriptableObjectManager = RW_NEW(ScriptableObjectManager), bMade = true;
  if (!m_pMessageManager) {
    logCreation("Initializing MessageManager");
    m_pMessageManager = makeShared<MessageManager>();
    if (m_pMessageManager)
      m_pMessageManager->registerReceiver(1, [](BitStream& stream) {
        if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->receiveEvent(stream);
      });
    if (m_pMessageManager) PaintTool::registerPaintEffect(*m_pMessageManager);
    bMade = true;
  }
  if (!m_pShapeManager) {
    logCreation("Initializing ShapeManager");
    m_pShapeManager = makeShared<ShapeManager>();
    // A mod's parts play the mod's own effect of a name once the effect manager knows it.
    if (m_pShapeManager) m_pShapeManager->setEffectLookup(&effectExists);
    bMade = true;
  }
  if (bMade) return LoadProgress::inProgress(0.1f);
  // Batch 3.
  if (!m_pContainerManager) {
    logCreation("Initializing ContainerManager");
    m_pContainerManager = makeShared<ContainerManager2>();
    bMade = true;
  }
  if (!m_pToolManager) {
    logCreation("Initializing ToolManager");
    m_pToolManager = makeShared<ToolManager>();
    // Before any tool is made or read: a paint tool carries its colour from the start.
    if (m_pToolManager) registerPaintToolData(*m_pToolManager);
    bMade = true;
  }
  if (bMade) return LoadProgress::inProgress(0.2f);
  // Batch 4.
  if (!m_pPlayerManager) {
    logCreation("Initializing PlayerManager");
    m_pPlayerManager = makeUnique<PlayerManager>();
    if (m_pPlayerManager) m_pPlayerManager->setGameMode(m_gameInfo.m_eGameMode);
    return LoadProgress::inProgress(0.3f);
  }
  // Batch 5.
  if (!m_pCreationManager) {
    logCreation("Initializing CreationManager");
    m_pCreationManager = makeShared<CreationManagerClient>();
    bMade = true;
  }
  if (!m_pControllerFrame) m_pControllerFrame = makeUnique<ControllerFrame>();
  // The creation manager's physics steps and frame updates walk the frame's pass lists.
  if (m_pCreationManager) m_pCreationManager->setControllerPasses(m_pControllerFrame.get());
  if (!m_pCharacterManager) {
    logCreation("Initializing CharacterManager");
    m_pCharacterManager = makeShared<CharacterManagerClient>();
    bMade = true;
  }
  if (!m_pLiftManager) {
    m_pLiftManager = makeShared<LiftManager>();
    if (m_pLiftManager) {
      installLiftPhysics(*m_pLiftManager);
      // Every machine shows and hears the lifts it registers.
      m_pLiftManager->m_fnLiftAdded = [](const std::shared_ptr<Lift>& pLift) {
        if (g_rigworkCharacterManagerClient != nullptr) g_rigworkCharacterManagerClient->onLiftAdded(pLift);
      };
      m_pLiftManager->m_fnLiftRemoved = [](const std::shared_ptr<Lift>& pLift) {
        if (g_rigworkCharacterManagerClient != nullptr) g_rigworkCharacterManagerClient->onLiftRemoved(pLift);
      };
    }
    bMade = true;
  }
  if (!m_pHarvestableManager) {
    logCreation("Initializing HarvestableManager");
    m_pHarvestableManager = makeShared<HarvestableManager>();
    bMade = true;
  }
  if (bMade) return LoadProgress::inProgress(0.8f);
  // Batch 6.
  if (!m_pWorldManager) {
    logCreation("Initializing WorldManager");
    m_pWorldManager = makeUnique<WorldManager>();
    if (m_pWorldManager) m_pWorldManager->setGameMode(m_gameInfo.m_eGameMode);
    if (m_pWorldManager && !m_bIsServer) installClientPlayerAreas();
  }
  if (!m_pScriptDataManager) {
    logCreation("Initializing ScriptDataManager");
    m_pScriptDataManager = makeShared<ScriptDataManager>();
  }
  if (!m_pRequestManager) {
    logCreation("Initializing RequestManager");
    m_pRequestManager = makeShared<RequestManager>();
  }
  if (!m_pGenericDataManager) {
    logCreation("Initializing GenericDataManager");
    m_pGenericDataManager = makeShared<GenericDataManager>();
  }
  if (!m_pAreaTriggerManager) {
    logCreation("Initializing AreaTriggerManager");
    m_pAreaTriggerManager = makeUnique<AreaTriggerManager>();
    // The triggers' enter, exit and stay calls go to the scripts.
    m_pAreaTriggerManager->setCallbackSink(&ScriptApi::queueAreaTriggerCallback);
    AreaTrigger::setProjectileSink(&ScriptApi::callAreaTriggerProjectile);
    // The second water pass of a two-tick frame waits until the first tick was synchronised.
    m_pAreaTriggerManager->setStepEvent(&g_logicSyncEvent);
  }
  if (!m_pTerraformingManager) {
    logCreation("Initializing TerraformingManager");
    m_pTerraformingManager = makeUnique<TerraformingManager>();
  }
  if (!m_pPortalManager) {
    logCreation("Initializing PortalManager");
    m_pPortalManager = makeUnique<PortalManager>();
  }
  if (!m_pUnitManager) {
    logCreation("Initializing UnitManager");
    m_pUnitManager = makeShared<UnitManager>();
  }
  if (!m_pPathfinder) {
    logCreation("Initializing Pathfinder");
    m_pPathfinder = makeShared<Pathfinder>();
  }
  if (m_bIsServer && !m_pChatServer) {
    logCreation("Initializing ChatServer");
    m_pChatServer = makeShared<ChatServer>();
  }
  logCreation("Initializing InGameGuiManager");
  m_pInGameGuiManager = makeShared<InGameGuiManager>();
  return m_pInGameGuiManager ? LoadProgress::inProgress(1.0f) : LoadProgress::failed();
}

LoadProgress GameInstance::initEffectManagers() {
  if (!m_pParticleSystemManager) {
    logCreation("Initializing ParticleSystemManager...");
    m_pParticleSystemManager = makeShared<ParticleSystemManager>();
    if (!m_pParticleSystemManager) return LoadProgress::failed();
    m_pParticleSystemManager->init();
    m_pParticleSystemManager->loadParticles(true, true);
    logDone("ParticleSystemManager initialized");
    return LoadProgress::inProgress(0.2f);
  }
  if (m_pDebrisManager == nullptr) {
    m_pDebrisManager = RW_NEW(DebrisManager);
    if (m_pDebrisManager == nullptr) return LoadProgress::failed();
    // The parts' "col" hulls and the debris meshes are read as the collision meshes' first hulls.
    CollisionMeshes::installPointsLoader({[this](CollisionMeshes::PointsLoader fn) {
                                            if (m_pShapeManager)
                                              m_pShapeManager->setCollisionPointsLoader(std::move(fn));
                                          },
                                          [this](CollisionMeshes::PointsLoader fn) {
                                            m_pDebrisManager->setCollisionPointsLoader(std::move(fn));
                                          }});
    return LoadProgress::inProgress(0.3f);
  }
  if (m_pRagdollManager == nullptr) {
    m_pRagdollManager = RW_NEW(RagdollManager);
    return m_pRagdollManager ? LoadProgress::inProgress(0.4f) : LoadProgress::failed();
  }
  if (!m_pEffectManager) {
    logCreation("Initializing EffectManager...");
    m_pEffectManager = makeShared<EffectManager>();
    if (!m_pEffectManager) return LoadProgress::failed();
    m_pEffectPartRenderables = makeUnique<EffectPartRenderableManager>();
    m_pEffectManager->m_bLoadBaseLists = true;
    m_pEffectManager->m_bLoadContentLists = true;
    m_pEffectManager->m_bBaseListsOnly = false;
    // The particle systems the effects make are kept alive and let go through the particle manager.
    if (m_pParticleSystemManager) EffectManager::hookParticleSystems(*m_pParticleSystemManager);
    m_pEffectManager->loadEffects(m_pEffectManager->m_bLoadBaseLists, m_pEffectManager->m_bLoadContentLists,
                                  m_pEffectManager->m_bBaseListsOnly);
    m_uDebrisEffectId = EffectManager::hashName("Explosion - Debris");
    uint32_t uLimit = m_pEffectManager->findMaxInstances(m_uDebrisEffectId).value_or(64u);
    m_uDebrisEffectLimit = uLimit < 1 ? 1 : uLimit;
    logDone("EffectManager initialized");
    return LoadProgress::inProgress(0.6f);
  }
  if (!m_pMaterialIdManager) {
    m_pMaterialIdManager = makeShared<MaterialIdManager>();
    return m_pMaterialIdManager ? LoadProgress::inProgress(0.8f) : LoadProgress::failed();
  }
  if (!m_pCollisionEffects) {
    logCreation("Initializing CollisionEffects...");
    m_pCollisionEffects = makeShared<CollisionEffects>();
    if (!m_pCollisionEffects) return LoadProgress::failed();
    // The task's work on the contacts, and the physics library's hook that records them.
    m_pCollisionEffectsFrame = std::make_unique<CollisionEffectsFrame>();
    m_pCollisionEffects->init(m_pCollisionEffectsFrame.get(), &g_logicSyncEvent);
    setContactProcessedHook(&CollisionEffectsExtracter::contactProcessed);
    // The ragdolls' contacts with the world go to the frame's ragdoll pool while it lives.
    if (m_pRagdollManager)
      m_pRagdollManager->m_collisionEffectHook = [](const btManifoldPoint& point, const btCollisionObject* p0,
                                                    const btCollisionObject* p1) {
        if (g_rigworkCollisionEffectsFrame)
          g_rigworkCollisionEffectsFrame->recordRagdollContact(point, p0, p1);
      };
    logDone("CollisionEffects initialized");
    return LoadProgress::inProgress(1.0f);
  }
  return LoadProgress::done();
}

std::vector<UgcIdPair> GameInstance::gameContentList() const {
  // A custom game is installed first, so that its rules are the running game's before its mods
  // load.
  std::vector<UgcIdPair> vecContents = m_gameInfo.m_vecUsedUgcIdPairs;
  const UgcIdPair& game = m_gameInfo.m_gameModContent;
  if (m_gameInfo.m_eGameMode == EGameMode::Custom && !game.m_localId.isNil() &&
      std::none_of(vecContents.begin(), vecContents.end(),
                   [&](const UgcIdPair& pair) { return pair.m_localId == game.m_localId; }))
    vecContents.insert(vecContents.begin(), game);
  return vecContents;
}

LoadProgress GameInstance::downloadContent() {
  if (g_rigworkSteamWorkshopManager == nullptr) return LoadProgress::done();
  // Checked afresh each frame: what the workshop brought since is found installed now.
  std::vector<UgcIdPair> vecContents = gameContentList();
  float fProgress = 0.0f;
  switch (g_rigworkSteamWorkshopManager->checkContents(vecContents, &fProgress)) {
  case SteamWorkshopManager::AllInstalled:
    m_vecCheckedContents = std::move(vecContents);
    return LoadProgress::done();
  case SteamWorkshopManager::Pending:
    return LoadProgress::inProgress(fProgress);
  default:
    return LoadProgress::failed();
  }
}

LoadProgress GameInstance::installContent() {
  if (m_bContentListed) return LoadProgress::done();
  m_bContentListed = true;
  if (g_rigworkUgcManager == nullptr) return LoadProgress::inProgress(0.5f);
  const std::vector<UgcIdPair> vecInstall =
      m_vecCheckedContents.empty() ? gameContentList() : m_vecCheckedContents;
  if (g_rigworkUgcManager->installContents(vecInstall) != 0) return LoadProgress::failed();
  // The game's workshop items stay loaded until it ends.
  if (g_rigworkSteamWorkshopManager != nullptr) {
    std::vector<uint64_t> vecFileIds;
    for (const UgcIdPair& pair : vecInstall)
      if (pair.m_uFileId != 0) vecFileIds.push_back(pair.m_uFileId);
    g_rigworkSteamWorkshopManager->useItems(vecFileIds);
  }
  std::vector<std::shared_ptr<UgcBase>> vecContents = g_rigworkUgcManager->getActiveContents();
  if (m_gameInfo.m_eGameMode == EGameMode::Challenge || m_gameInfo.m_eGameMode == EGameMode::ChallengeBuilder)
    if (auto pOwn = g_rigworkUgcManager->getContentByLocalId(m_gameInfo.m_gameModContent.m_localId))
      vecContents.push_back(pOwn);
  std::string sText = "--------------- Active UGC Content ---------------\n";
  for (const auto& pContent : vecContents) {
    const bool bLocal =
        !g_sUserPath.empty() && pContent->m_sFolderPath.find(g_sUserPath) != std::string::npos;
    sText += "\t " + pContent->m_sName + " - " + (pContent->m_bBuiltIn ? "Core" : "UGC") +
             " - Type: " + kindName(pContent->m_uKind) +
             " Version: " + std::to_string(pContent->m_uDescriptionVersion) + "/" +
             std::to_string(pContent->getJsonVersion()) +
             " - Content ID: " + pContent->m_idPair.m_localId.toString() +
             " - Steam File ID: " + std::to_string(pContent->m_idPair.m_uFileId) +
             " - Local: " + (bLocal ? "true" : "false") + "\n";
  }
  UTILS::logInfo(5, sText);
  return LoadProgress::inProgress(0.5f);
}

bool GameInstance::loadCharacterSets() {
  if (!m_pCharacterManager) return false;
  // Custom games bring character sets of their own.
  std::vector<std::string> vecContentLists;
  if (g_rigworkUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents())
      if (pContent && pContent->m_uKind == kCustomGameContentKind && pContent->locateCharacterSets())
        vecContentLists.push_back(pContent->m_sCharacterSetsPath);
  return m_pCharacterManager->loadCharacterSets(
      m_gameInfo.m_eGameMode, g_rigworkCustomGameSettings.kindFor(m_gameInfo.m_eGameMode), vecContentLists);
}

bool GameInstance::loadHarvestableDefinitions() {
  // Read once the game's mode is known (a joining client learns it from the host after its managers
  // exist) and its content is installed (a custom game's base content and its mods' sets).
  if (!m_pHarvestableManager || m_gameInfo.m_eGameMode == EGameMode::Error) return false;
  return m_pHarvestableManager->loadDefinitions(m_gameInfo.m_eGameMode,
                                                g_rigworkCustomGameSettings.kindFor(m_gameInfo.m_eGameMode));
}

bool GameInstance::loadScriptableObjectDefinitions() {
  if (!m_pScriptableObjectManager || m_gameInfo.m_eGameMode == EGameMode::Error) return false;
  return m_pScriptableObjectManager->loadDefinitions(
      m_gameInfo.m_eGameMode, g_rigworkCustomGameSettings.kindFor(m_gameInfo.m_eGameMode));
}

LoadProgress GameInstance::initToolSets() {
  if (!m_pToolManager) return LoadProgress::done();
  if (m_pToolManager->loadToolSets(m_gameInfo.m_eGameMode)) return LoadProgress::inProgress(0.5f);
  // Tools that arrived before the sets were read and whose kind no set defines cannot be used.
  m_pToolManager->dropUndefinedTools();
  registerScriptedTools(*m_pToolManager);
  registerConnectTools(*m_pToolManager);
  registerWeldTools(*m_pToolManager);
  registerHandbookTools(*m_pToolManager);
  registerSledgehammerTools(*m_pToolManager);
  registerPaintTools(*m_pToolManager);
  return LoadProgress::done();
}

GameInstance::BuiltInShapeSets GameInstance::builtInShapeSetsFor(uint32_t eGameMode,
                                                                 uint32_t eBaseGameContent) {
  return eGameMode == EGameMode::Custom ? baseContentOf(eBaseGameContent) : builtInContentOf(eGameMode);
}

LoadProgress GameInstance::initShapeSets() {
  if (m_bShapeSetsLoaded || !m_pShapeManager) return LoadProgress::done();
  const uint32_t eMode = m_gameInfo.m_eGameMode;
  // A built-in set already read falls through to the next piece.
  switch (builtInShapeSetsFor(eMode, g_rigworkCustomGameSettings.kindFor(eMode))) {
  case BuiltInShapeSets::Creative:
    if (m_pShapeManager->loadGameShapeSets()) {
      logCreation("Loaded creative blocks and parts...");
      return LoadProgress::inProgress(0.4f);
    }
    break;
  case BuiltInShapeSets::Challenge:
    if (m_pShapeManager->loadChallengeShapeSets()) {
      logCreation("Loaded challenge blocks and parts...");
      return LoadProgress::inProgress(0.8f);
    }
    break;
  case BuiltInShapeSets::Survival:
    if (m_pShapeManager->loadSurvivalShapeSets()) {
      logCreation("Loaded survival blocks and parts...");
      return LoadProgress::inProgress(0.8f);
    }
    break;
  case BuiltInShapeSets::None:
    break;
  }
  if (!m_bContentShapeSetsLoaded) {
    m_bContentShapeSetsLoaded = true;
    // The content installed for this game: the host's and every client's list is the game
    // information's.
    m_pShapeManager->loadContentShapeSetsOnce();
    logCreation("Loaded content blocks and parts...");
    return LoadProgress::inProgress(0.85f);
  }
  m_bShapeSetsLoaded = true;
  // The shapes' network ids follow the order the definitions were read in, the same on the host
  // and on every client that loaded the same sets.
  m_pShapeManager->registerNewShapeRenderables(false);
  return LoadProgress::inProgress(1.0f);
}

bool GameInstance::createPictureExporter() {
  if (m_gameInfo.m_eGameMode != kPictureExportGameMode || m_pPictureExporter) return false;
  m_pPictureExporter = makeShared<PictureExporter>(m_pPictureExportQueue);
  return true;
}

LoadProgress GameInstance::initProjectileSystem() {
  if (m_pProjectileManager) return LoadProgress::done();
  logCreation("Initializing ProjectileSystem...");
  m_pProjectileManager = makeShared<ProjectileManager>();
  if (m_pProjectileManager) {
    m_pProjectileManager->m_effectExists = &effectExists;
    // The data roots' projectiles, then those of each content the game installed that carries a set.
    std::vector<std::pair<std::string, Uuid>> vecContentSets;
    if (g_rigworkUgcManager != nullptr)
      for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents())
        if (pContent && !pContent->m_sProjectilesPath.empty())
          vecContentSets.emplace_back(pContent->m_sProjectilesPath, pContent->m_idPair.m_localId);
    m_pProjectileManager->loadDefinitions(vecContentSets);
  }
  logDone("ProjectileSystem initialized");
  return LoadProgress::inProgress(0.5f);
}

LoadProgress GameInstance::initMeleeManager() {
  if (m_pMeleeManager) return LoadProgress::done();
  logCreation("Initializing MeleeManager...");
  m_pMeleeManager = makeShared<MeleeManager>();
  if (m_pMeleeManager) m_pMeleeManager->loadAttacks();
  logDone("MeleeManager initialized");
  return LoadProgress::inProgress(0.5f);
}

LoadProgress GameInstance::initWorld() {
  if (!m_pClientWorld) {
    m_pClientWorld = makeUnique<ClientWorld>();
    if (!m_pClientWorld) return LoadProgress::failed();
    m_pClientWorld->initialize();
    return LoadProgress::inProgress(0.1f);
  }
  if (!m_pClient2ServerEvents) {
    m_pClient2ServerEvents = makeUnique<Client2ServerEvents>();
    return m_pClient2ServerEvents ? LoadProgress::inProgress(0.15f) : LoadProgress::failed();
  }
  if (m_pParticleSystemManager && m_pParticleSystemManager->finishLoading())
    return LoadProgress::inProgress(0.42f);
  if (!m_pInventoryItemDescriptions) {
    m_pInventoryItemDescriptions = makeShared<InventoryItemDescriptions>();
    std::string sLanguage = "English";
    if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getText("Language", sLanguage);
    if (m_pInventoryItemDescriptions)
      m_pInventoryItemDescriptions->loadLanguage(sLanguage, m_gameInfo.m_eGameMode);
    return LoadProgress::inProgress(0.5f);
  }
  // With the tool sets and shape sets read, the container of tools lists everything shown.
  if (m_pContainerManager) m_pContainerManager->initToolContainer(m_gameInfo.m_eGameMode);
  // The block texture arrays, once every shape set of the game is registered.
  if (m_pShapeManager) m_pShapeManager->initShapeRendering();
  if (!m_bWorldSetUp) {
    // The recipes of the worlds the save kept (loaded with the start area), so that the worlds
    // made again from them find them.
    if (m_pWorldManager && g_rigworkGenericDataManager)
      BlobData::forEachReceived(
          *g_rigworkGenericDataManager, WorldManager::kStoredWorldInfoChannel, BlobDataKey::AnyWorld,
          [this](const BlobDataKey& key, uint16_t, const uint8_t* pData, uint32_t uSize) {
            m_pWorldManager->receiveWorldData(key, pData, uSize);
          });
    recreateLegacyWorld();
    m_bWorldSetUp = true;
  }
  setUpWorlds();
  return LoadProgress::done();
}

void GameInstance::recreateLegacyWorld() {
  // A classic game saved before its worlds kept their recipes has world 0's terrain data but no
  // recipe: world 0 is made again as the classic creative world of the game's seed.
  if (!SharedCore::isServer() || !m_pWorldManager || !g_rigworkScriptDataManager ||
      m_gameInfo.m_eGameMode != EGameMode::ClassicTerrain)
    return;
  WorldInfo info;
  if (m_pWorldManager->getWorldInfo(0, info)) return;
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  if (g_rigworkScriptDataManager->getData(BlobDataKey(terrain::TerrainScriptData::kTerrainDataChannel, 0),
                                          pData, uSize) != BlobDataManager::Result::Success)
    return;
  info.iSeed = int32_t(m_gameInfo.m_uSeed);
  info.sScriptFile = kLegacyWorldScriptFile;
  info.sScriptClass = kLegacyWorldScriptClass;
  m_pWorldManager->recreateWorld0(info);
}

LoadProgress GameInstance::initVoxelTerrain() {
  if (m_pVoxelTerrainManager != nullptr) return LoadProgress::done();
  m_pVoxelTerrainManager = RW_NEW(VoxelTerrainManager);
  return m_pVoxelTerrainManager ? LoadProgress::inProgress(0.65f) : LoadProgress::failed();
}

GameInstance::ScriptChoice GameInstance::chooseGameScript(uint32_t eGameMode) {
  const char* const kCreative = "$GAME_DATA/Scripts/game/CreativeGame.lua";
  switch (eGameMode) {
  case EGameMode::AlphaTerrain:
    return {kCreative, "CreativeGame"};
  case EGameMode::FlatTerrain:
    return {kCreative, "CreativeFlatGame"};
  case EGameMode::ClassicTerrain:
    return {kCreative, "ClassicCreativeGame"};
  case EGameMode::CreatedTerrain:
    return {kCreative, "CreativeCustomGame"};
  case EGameMode::Terrain:
    return {kCreative, "CreativeTerrainGame"};
  case EGameMode::Challenge:
  case EGameMode::ChallengeBuilder:
    return {"$CHALLENGE_DATA/Scripts/challenge/ChallengeGame.lua", "ChallengeGame"};
  case EGameMode::MenuCreation:
    return {"$GAME_DATA/Scripts/game/MenuGame.lua", "MenuGame"};
  case EGameMode::Survival:
    return {"$SURVIVAL_DATA/Scripts/game/SurvivalGame.lua", "SurvivalGame"};
  case EGameMode::Development:
    return {"$TEST_DATA/Scripts/game/CreativeDevGame.lua", "CreativeDevGame"};
  case EGameMode::Custom:
    return {g_rigworkCustomGameSettings.m_sGameScriptFile, g_rigworkCustomGameSettings.m_sGameScriptClass};
  default:
    return {};
  }
}

bool GameInstance::buildScriptData(const GameInfo& gameInfo, Json::Value& out, std::string& sErrors) {
  out = Json::Value();
  Json::Value parsed;
  bool bParsed = false;
  if (!gameInfo.m_sScriptData.empty()) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
    const std::string& sText = gameInfo.m_sScriptData;
    if (!pReader->parse(sText.data(), sText.data() + sText.size(), &parsed, &sErrors)) return false;
    bParsed = true;
    out = parsed;
  }
  const uint32_t eMode = gameInfo.m_eGameMode;
  const bool bSeeded =
      eMode == 0 || eMode == 1 || eMode == 2 || eMode == 4 || eMode == 7 || eMode == 14 || eMode == 15;
  if (bSeeded) out["seed"] = Json::Int(int32_t(gameInfo.m_uSeed));
  if (eMode == EGameMode::Custom) out["dev"] = gameInfo.m_bModDeveloperMode;
  const bool bCreative = eMode == 0 || eMode == 1 || eMode == 2 || eMode == 4 || eMode == 7;
  if (bCreative && bParsed)
    out["worldFile"] =
        parsed.isObject() && parsed.isMember("worldFile") ? parsed["worldFile"].asString() : "";
  return true;
}

LoadProgress GameInstance::initGameScript() {
  if (m_pGameScript) return LoadProgress::done();
  Json::Value scriptData;
  std::string sErrors;
  if (!buildScriptData(m_gameInfo, scriptData, sErrors)) {
    RW_LOG_ERROR(sErrors);
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "Invalid game script data json:\n" + sErrors, true,
                                         nullptr);
    return LoadProgress::failed();
  }
  const ScriptChoice choice = chooseGameScript(m_gameInfo.m_eGameMode);
  m_pGameScript = makeUnique<GameScript>();
  if (!m_pGameScript) return LoadProgress::failed();
  if (choice.sFile.empty() || choice.sClass.empty()) {
    RW_ASSERT_TEXT("!sFile.empty() && !sClass.empty()");
    return LoadProgress::inProgress(1.0f);
  }
  m_pGameScript->m_scriptData = std::move(scriptData);
  if (!LuaGameScript::loadClass(m_pGameScript->m_gameClass, choice.sFile, choice.sClass))
    return LoadProgress::failed();
  // Units go for players only when the game's class lets them.
  Unit::setAggroEnabled(m_pGameScript->getRule(GameRule::Aggro));
  if (!m_pLuaManager) return LoadProgress::failed();
  m_pLuaManager->registerScriptName(choice.sFile);
  m_pLuaManager->registerClassName(choice.sClass);
  ThreadContextScope context(ThreadContext::Synchronized);
  const int32_t iRef =
      m_pLuaManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, 0xFFFE, choice.sFile, choice.sClass);
  if (iRef == -1) return LoadProgress::failed();
  return LoadProgress::inProgress(1.0f);
}

LoadProgress GameInstance::initLocalPlayer(uint64_t uLocalUserId) {
  if (m_pMyPlayer) return LoadProgress::done();
  if (!m_pPlayerManager) return LoadProgress::failed();
  m_pPlayerManager->receivePlayerData();
  std::shared_ptr<Player> pPlayer = m_pPlayerManager->getPlayerByUserId(uLocalUserId);
  if (!pPlayer) return LoadProgress::inProgress(0.5f);
  m_pMyPlayer = makeShared<MyPlayer>(pPlayer->m_iId);
  if (!m_pMyPlayer) return LoadProgress::failed();
  m_pMyPlayer->initialize();
  return LoadProgress::inProgress(1.0f);
}

void GameInstance::logInitializationData() {
  logDone(("Received " + std::to_string(m_gameInfo.m_initializationScriptDataKeys.size()) +
           " chunks of script initialization data")
              .c_str());
  logDone(("Received " + std::to_string(m_gameInfo.m_initializationGenericDataKeys.size()) +
           " chunks of generic initialization data")
              .c_str());
}

namespace {

// The menu's music gives way to the game's.
void stopMusic(AudioManager& audio, const char* szName) {
  std::shared_ptr<AudioEvent> pMusic = audio.getNamedEvent(szName);
  if (pMusic && (pMusic->isPlaying() || pMusic->isStarting()) && !pMusic->isStopping()) pMusic->stop();
}

void startMusic(AudioManager& audio, const char* szName) {
  std::shared_ptr<AudioEvent> pMusic = audio.getNamedEvent(szName);
  if (pMusic && (!(pMusic->isPlaying() || pMusic->isStarting()) || pMusic->isStopping())) pMusic->start();
}

} // namespace

void GameInstance::start() {
  m_ticks.m_uTick = m_gameInfo.m_uGameTick;
  m_ticks.m_uStartTick = m_gameInfo.m_uGameTick;
  setFrameCounter(g_uCurrentTick, m_ticks.m_uTick);
  // The scene, the surroundings' sound, the reverb and the music of the game's mode.
  RenderStateManager* pRender = g_rigworkRenderStateManager;
  AudioManager* pAudio = g_rigworkAudioManager;
  auto setScene = [pRender](int32_t iMode) {
    if (pRender != nullptr) pRender->setSceneMode(iMode);
  };
  auto makeAmbience = [this](const char* szName) {
    if (m_pEffectManager) m_pAmbienceEffect = m_pEffectManager->createEffect(szName, 0xFFFF, false, 0, -1);
  };
  auto makeReverb = [this, pAudio](const char* szName) {
    if (pAudio != nullptr) m_pReverbEvent = pAudio->createEventInstance(szName, AudioEvent::kEveryWorld);
  };
  // A custom game only stops the menu's music; its scripts choose the rest.
  if (m_gameInfo.m_eGameMode == EGameMode::Custom && pAudio != nullptr) stopMusic(*pAudio, "Music");
  switch (builtInContentOf(m_gameInfo.m_eGameMode)) {
  case BuiltInContent::Survival:
    // A survival game lights its scene by the world it shows; before any, as outdoors.
    if (!m_pClientWorld || m_pClientWorld->getVisibleWorldId() == ClientWorld::kNoWorld) setScene(0);
    makeReverb("Reverb - Field");
    if (pAudio != nullptr) stopMusic(*pAudio, "Music");
    break;
  case BuiltInContent::Challenge:
    setScene(1);
    makeAmbience("ChallengeAmbience");
    makeReverb("Reverb - Challenge");
    if (pAudio != nullptr) stopMusic(*pAudio, "Music");
    break;
  case BuiltInContent::Creative:
    setScene(0);
    makeAmbience("OutdoorAmbience");
    makeReverb("Reverb - Field");
    if (pAudio != nullptr) {
      stopMusic(*pAudio, "Music");
      startMusic(*pAudio, "CreativeMusic");
    }
    break;
  case BuiltInContent::None:
    break;
  }
  if (m_pAmbienceEffect) m_pAmbienceEffect->start(0.0f);
  if (m_pReverbEvent) m_pReverbEvent->start();
  m_bStarted = true;
}

// ---- worlds --------------------------------------------------------------------------------

void GameInstance::setUpWorlds() {
  if (!m_pWorldManager) return;
  // A client makes the worlds whose records it received.
  if (!m_bIsServer) m_pWorldManager->processWorldRequests();
  for (uint16_t uWorldId : m_pWorldManager->getWorldIds()) {
    std::shared_ptr<World> pWorld = m_pWorldManager->getWorld(uWorldId);
    if (!pWorld) continue;
    if (!pWorld->m_pPhysics) {
      auto pPhysics = std::make_shared<PhysicsBase>();
      pPhysics->createWorlds(uWorldId, int32_t(m_gameInfo.m_eGameMode),
                             int32_t(g_rigworkCustomGameSettings.kindFor(m_gameInfo.m_eGameMode)));
      pPhysics->applyPhysicsQuality();
      pWorld->m_pPhysics = std::move(pPhysics);
    }
    // The world's projectiles fly through the physics it has now.
    if (m_pProjectileManager)
      if (ProjectileWorld* pProjectiles = m_pProjectileManager->findWorld(uWorldId))
        pProjectiles->m_pPhysics = pWorld->m_pPhysics.get();
    if (!pWorld->m_pPhysics->m_preTickCallback) installPhysicsCallbacks(pWorld, *pWorld->m_pPhysics);
    if (!m_bIsServer || !m_pGenericDataManager ||
        std::find(m_vecPublishedWorlds.begin(), m_vecPublishedWorlds.end(), uWorldId) !=
            m_vecPublishedWorlds.end())
      continue;
    m_pWorldManager->publishWorldInfo(uWorldId);
    m_vecPublishedWorlds.push_back(uWorldId);
  }
}

void GameInstance::installPhysicsCallbacks(const std::shared_ptr<World>& pWorldIn, PhysicsBase& physics) {
  const uint16_t uWorldId = pWorldIn->getWorldId();
  const std::weak_ptr<World> pWorldRef = pWorldIn;
  physics.m_preTickCallback = [this, uWorldId, pWorldRef](int32_t iStep) {
    if (m_bIsServer && m_pRequestManager) m_pRequestManager->applyPendingImpulses(uWorldId);
    // A client's bodies take the host's state of the tick before this step.
    if (m_pCreationManager)
      m_pCreationManager->prePhysicsTick(uWorldId, g_uCurrentTick - g_uTickCount + uint32_t(iStep));
    if (m_pLiftManager) m_pLiftManager->prePhysicsTick(uWorldId);
    if (m_pCharacterManager) m_pCharacterManager->prePhysicsTick(uint32_t(iStep), uWorldId);
    // The client's own work of the world it shows.
    if (std::shared_ptr<World> pWorld = pWorldRef.lock()) {
      const World::TickCallbacks& callbacks = pWorld->m_tickCallbacks;
      if (callbacks.physicsStep) callbacks.physicsStep(kTickPeriod);
      if (callbacks.preTick) callbacks.preTick(g_uCurrentTick - g_uTickCount + 1 + uint32_t(iStep));
    }
  };
  physics.m_postTickCallback = [this, uWorldId, pWorldRef, pPhysics = &physics](int32_t iStep) {
    if (m_pAreaTriggerManager && pPhysics->getDynamicsWorld())
      m_pAreaTriggerManager->detectContents(uWorldId, *pPhysics->getDynamicsWorld());
    if (m_pCreationManager) m_pCreationManager->postPhysicsTick(uWorldId);
    if (std::shared_ptr<World> pWorld = pWorldRef.lock())
      if (pWorld->m_tickCallbacks.postTick)
        pWorld->m_tickCallbacks.postTick(g_uCurrentTick - g_uTickCount + 1 + uint32_t(iStep));
  };
}

namespace {

// The area a player's character wants loaded in a world, when the character stands in it.
std::optional<PlayerArea> playerAreaIn(uint16_t uWorldId, const std::shared_ptr<Player>& pPlayer,
                                       CharacterManager& characters) {
  std::shared_ptr<Character> pCharacter =
      pPlayer ? characters.getCharacter(pPlayer->m_iCharacterId) : nullptr;
  if (!pCharacter || pCharacter->getWorldId() != uWorldId) return std::nullopt;
  PlayerArea area;
  area.pPlayer = pPlayer;
  area.position = pCharacter->getWorldPosition();
  area.iDrawDistance = pPlayer->getViewDistance();
  return area;
}

} // namespace

void GameInstance::setPlayerUsers(std::function<std::vector<uint64_t>()> users) {
  if (!m_pWorldManager) return;
  m_pWorldManager->setPlayerAreaSource(
      [this, users = std::move(users)](uint16_t uWorldId, std::vector<PlayerArea>& vecOut) {
        if (!m_pPlayerManager || !m_pCharacterManager || !users) return;
        for (uint64_t uUserId : users())
          if (std::optional<PlayerArea> area =
                  playerAreaIn(uWorldId, m_pPlayerManager->getPlayerByUserId(uUserId), *m_pCharacterManager))
            vecOut.push_back(std::move(*area));
      });
}

void GameInstance::installClientPlayerAreas() {
  m_pWorldManager->setPlayerAreaSource([this](uint16_t uWorldId, std::vector<PlayerArea>& vecOut) {
    if (!m_pPlayerManager || !m_pCharacterManager) return;
    for (const std::shared_ptr<Player>& pPlayer : m_pPlayerManager->getAllPlayers()) {
      std::optional<PlayerArea> area = playerAreaIn(uWorldId, pPlayer, *m_pCharacterManager);
      if (!area) continue;
      // The other players' characters need only the ground they stand on.
      area->bRemoteOnClient = pPlayer->m_uUserId != g_localUserId;
      vecOut.push_back(std::move(*area));
    }
  });
}

void GameInstance::loadCellsAroundCharacters(const std::vector<uint64_t>& vecUserIds) {
  if (!m_bIsServer || !m_pWorldManager || !m_pPlayerManager || !m_pCharacterManager) return;
  const WorldDatabaseRequests& requests = m_pWorldManager->getDatabaseRequests();
  if (!requests.requestCellCreations || !requests.requestCellScriptObjects) return;
  for (uint64_t uUserId : vecUserIds) {
    std::shared_ptr<Player> pPlayer = m_pPlayerManager->getPlayerByUserId(uUserId);
    std::shared_ptr<Character> pCharacter =
        pPlayer ? m_pCharacterManager->getCharacter(pPlayer->m_iCharacterId) : nullptr;
    if (!pCharacter) continue;
    const uint16_t uWorldId = pCharacter->getWorldId();
    std::shared_ptr<World> pWorld = m_pWorldManager->getWorld(uWorldId);
    // A world with a physics terrain asks the save for its cells' objects itself.
    if (!pWorld || pWorld->getPhysicsTerrain() != nullptr) continue;
    // A world made whole at once (static terrain, indoors) loads its stored objects whole, once.
    if (pWorld->m_terrainInfo.m_bStatic || pWorld->isIndoor()) {
      if (!requests.requestWorld || !m_setLoadedCells.insert({uWorldId, INT32_MIN, INT32_MIN}).second)
        continue;
      const TerrainInfo& info = pWorld->m_terrainInfo;
      pWorld->recordDatabaseRequest(
          requests.requestWorld(uWorldId), std::clamp(0, info.iCellMinX, info.iCellMaxX),
          std::clamp(0, info.iCellMinY, info.iCellMaxY), CellFeature::Creations | CellFeature::ScriptObjects);
      continue;
    }
    const Vec3 position = pCharacter->getWorldPosition();
    const int32_t iCellX = World::cellOfPosition(position.x);
    const int32_t iCellY = World::cellOfPosition(position.y);
    for (int32_t iY = iCellY - 1; iY <= iCellY + 1; ++iY) {
      for (int32_t iX = iCellX - 1; iX <= iCellX + 1; ++iX) {
        if (!pWorld->acceptsCell(iX, iY) || !m_setLoadedCells.insert({uWorldId, iX, iY}).second) continue;
        pWorld->recordDatabaseRequest(requests.requestCellCreations(uWorldId, iX, iY), iX, iY,
                                      CellFeature::Creations);
        pWorld->recordDatabaseRequest(requests.requestCellScriptObjects(uWorldId, iX, iY), iX, iY,
                                      CellFeature::ScriptObjects);
      }
    }
  }
}

// ---- the frame and tick cycle --------------------------------------------------------------

void GameInstance::update(float fDt) {
  if (!m_bStarted) return;
  // A client takes the game settings the host last published.
  if (!m_bIsServer && g_rigworkGameSettings && m_pGenericDataManager)
    g_rigworkGameSettings->pullGameSettings(m_pGenericDataManager.get());
  const uint32_t uTicks = m_ticks.m_uTickCount;
  if (uTicks > 0) {
    if (m_pWorldManager) m_pWorldManager->update();
    setUpWorlds();
    // Characters scripts made during the last logic task join the table now, while no physics
    // task walks it, and the ones it removed go; one whose world is gone (or going) is dropped.
    if (m_pCharacterManager) m_pCharacterManager->removePendingCharacters();
    if (m_pCharacterManager && m_pWorldManager)
      m_pCharacterManager->addPendingCharacters(
          [this](uint16_t uWorldId) { return m_pWorldManager->getWorld(uWorldId) != nullptr; });
    // Characters walk only in worlds with ground under them: a world whose terrain builds no
    // physics would let them fall without end.
    if (m_pCharacterManager && m_pWorldManager)
      m_pCharacterManager->updatePhysicsMembership(
          [this](uint16_t uWorldId) -> std::pair<CharacterWorlds, std::shared_ptr<const void>> {
            std::shared_ptr<World> pWorld = m_pWorldManager->getWorld(uWorldId);
            if (!pWorld || !pWorld->m_pPhysics || pWorld->getPhysicsTerrain() == nullptr) return {};
            PhysicsBase& physics = *pWorld->m_pPhysics;
            CharacterWorlds worlds{physics.getDynamicsWorld(), physics.getTickRaycastWorld(),
                                   physics.getInterpolatedRaycastWorld(), &physics};
            worlds.bBounded = pWorld->getBorderVolume(worlds.boundsMin, worlds.boundsMax);
            return {worlds, pWorld->m_pPhysics};
          });
    if (m_pRequestManager) {
      if (m_pWorldManager)
        for (uint16_t uWorldId : m_pWorldManager->getWorldIds())
          if (m_pRequestManager->getWorldInstance(uWorldId) == nullptr) m_pRequestManager->addWorld(uWorldId);
      // A world that is gone takes its gathered impulses with it: a world made later under the
      // same id must not receive them.
      for (uint16_t uWorldId : m_pRequestManager->getWorldIds())
        if (!m_pWorldManager || !m_pWorldManager->getWorld(uWorldId, true))
          m_pRequestManager->removeWorld(uWorldId);
      m_pRequestManager->processRequests();
    }
    if (m_pCreationManager) m_pCreationManager->tick(uTicks);
    if (m_pControllerFrame) m_pControllerFrame->collect();
    if (m_pCharacterManager) {
      m_pCharacterManager->tickCharacters(uTicks);
      if (m_pLiftManager) m_pLiftManager->tick();
      m_pCharacterManager->tickGraphics();
      m_pCharacterManager->queueLocalLiftData(g_localUserId);
    }
    if (m_pMyPlayer) m_pMyPlayer->preTick();
    // Projectiles fired elsewhere join their worlds; packets of worlds without projectiles go.
    if (m_pProjectileManager) m_pProjectileManager->receivePackets();
    if (m_pScriptableObjectManager != nullptr) m_pScriptableObjectManager->update();
    if (m_pContainerManager) m_pContainerManager->tick();
    if (m_pPlayerManager) m_pPlayerManager->update(uTicks);
    if (m_pClientWorld) {
      std::shared_ptr<Character> pCharacter;
      if (m_pMyPlayer && m_pCharacterManager)
        pCharacter = m_pCharacterManager->getCharacter(m_pMyPlayer->getCharacterId());
      if (pCharacter) {
        if (int16_t(pCharacter->getWorldId()) != m_pClientWorld->getVisibleWorldId() && m_pWorldManager)
          m_pClientWorld->setVisibleWorld(m_pWorldManager->getWorld(pCharacter->getWorldId()),
                                          pCharacter->getWorldPosition());
      } else {
        m_pClientWorld->setVisibleWorld(nullptr, Vec3(0.0f));
      }
    }
    if (m_pToolManager) m_pToolManager->tick();
    if (m_pHarvestableManager) m_pHarvestableManager->tick(uTicks);
    if (m_pPortalManager) m_pPortalManager->update();
    // Worlds queued for removal go, after this update marked their objects for destruction and
    // the managers above let those go.
    if (m_pWorldManager) m_pWorldManager->processWorldRemovals();
    // Triggers made or destroyed since the last tick enter or leave their world's physics before
    // its next step.
    if (m_pAreaTriggerManager) m_pAreaTriggerManager->clearWorldImpulseSinks();
    if (m_pAreaTriggerManager && m_pWorldManager)
      for (uint16_t uWorldId : m_pWorldManager->getWorldIds()) {
        std::shared_ptr<World> pWorld = m_pWorldManager->getWorld(uWorldId);
        if (!pWorld || !pWorld->m_pPhysics) continue;
        PhysicsBase* pPhysics = pWorld->m_pPhysics.get();
        m_pAreaTriggerManager->updateWorld(
            uWorldId, [pPhysics](AreaTrigger* pTrigger) { pPhysics->addAreaTrigger(pTrigger); },
            [pPhysics](AreaTrigger* pTrigger) { pPhysics->removeAreaTrigger(pTrigger); });
        // The water pass queues its pushes in the world's physics while the world lives.
        m_pAreaTriggerManager->setWorldImpulseSink(
            uWorldId, [wpPhysics = std::weak_ptr<PhysicsBase>(pWorld->m_pPhysics)](
                          int32_t iBodyId, const WaterForce& force, const btTransform& local) {
              std::shared_ptr<PhysicsBase> pWorldPhysics = wpPhysics.lock();
              if (!pWorldPhysics) return;
              PhysicsRequest request;
              request.iTargetBodyId = iBodyId;
              request.vector = force.force;
              request.offset = force.relative;
              request.localFrame = local;
              request.worldSpace = 1;
              pWorldPhysics->queueImpulse(request);
            });
      }
    if (m_pUnitManager) m_pUnitManager->tick(uTicks);
    if (m_pPathfinder && m_bIsServer) m_pPathfinder->synchronise();
    // The game's language and, on a client, the rules its host sent.
    if (m_pGameScript) m_pGameScript->update();
    if (m_pVoxelTerrainManager != nullptr) m_pVoxelTerrainManager->update();
  }
  if (m_pMessageManager && m_pMessageManager->getLocalStream().GetNumberOfBitsUsed() > 0) {
    m_pMessageManager->dispatch(m_pMessageManager->getLocalStream());
    m_pMessageManager->getLocalStream().Reset();
  }
  // Moving bodies are drawn where the physics interpolated them, every frame.
  if (m_pCreationManager) m_pCreationManager->updateTransforms();
  if (m_pCharacterManager) {
    // Before the world tasks start: a seated character's ragdoll bodies go into its world's
    // physics here, never while that world steps.
    m_pCharacterManager->updateCharacterGraphics();
    m_pCharacterManager->update(fDt);
  }
  if (m_pMyPlayer) m_pMyPlayer->update(fDt);
  if (m_bIsServer && m_pUnitManager) m_pUnitManager->frameUpdateAi();
  if (m_pInGameGuiManager) m_pInGameGuiManager->tick(fDt);
  if (m_pPictureExportQueue)
    for (const PictureJob& job : m_pPictureExportQueue->take())
      if (m_pPictureExporter) m_pPictureExporter->exportPictures(job.uWorldId, job.fHeading, job.vecRequests);
  // The host's chat service publishes again every line the players sent.
  if (m_pChatServer && m_pGenericDataManager)
    BlobData::forEachRequest(*m_pGenericDataManager, ChatMessage::s_channelUuid,
                             [this](const BlobDataKey&, uint16_t, uint64_t uUserId, const uint8_t* pData,
                                    uint32_t uSize) { m_pChatServer->relayReceived(uUserId, pData, uSize); });
  if (m_pMyPlayer && m_pPlayerManager)
    if (std::shared_ptr<Player> pPlayer = m_pPlayerManager->getPlayer(m_pMyPlayer->getPlayerId()))
      pPlayer->setDrawDistance(localViewDistance());
  if (m_pCollisionEffects && m_pMyPlayer)
    m_pCollisionEffects->setListenerPosition(m_pMyPlayer->getPosition());
}

int32_t GameInstance::localViewDistance() {
  int32_t iDistance = 1;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getInt("DrawDistance", iDistance);
  return iDistance >= 1 && iDistance <= 4 ? iDistance : 2;
}

void GameInstance::frameUpdate(float fDt) {
  if (!m_bStarted) return;
  ThreadContextScope context(ThreadContext::PreRend);
  if (m_pMyPlayer) m_pMyPlayer->frameUpdate(fDt);
  if (m_pClientWorld) m_pClientWorld->frameUpdate(fDt);
  // What the parts show (pose weights, UV frames, glow, sub-meshes) goes to their graphics before
  // the frame is drawn.
  if (m_pControllerFrame) m_pControllerFrame->pushVisuals(fDt);
  if (m_pCharacterManager) m_pCharacterManager->frameUpdate(fDt);
  if (m_pProjectileManager) m_pProjectileManager->drawWorlds(fDt);
  if (m_pHarvestableManager) m_pHarvestableManager->updateRenderInstances();
  if (m_pInGameGuiManager) m_pInGameGuiManager->update(fDt);
  if (m_pEffectManager) m_pEffectManager->updateInstances(fDt);
  // The sounds are heard from the camera; one-shots at the player sound at the local character.
  if (m_pMyPlayer && g_rigworkAudioManager) {
    const glm::mat4 world = glm::inverse(static_cast<const glm::mat4&>(m_pMyPlayer->getViewMatrix()));
    const bool bFinite = std::isfinite(world[3][0]) && std::isfinite(world[3][1]) &&
                         std::isfinite(world[3][2]) && glm::length(Vec3(world[2])) > 0.0f &&
                         glm::length(Vec3(world[1])) > 0.0f;
    AudioAttributes listener;
    if (bFinite) {
      listener.position = toAudioOrder(Vec3(world[3]));
      listener.forward = toAudioOrder(-glm::normalize(Vec3(world[2])));
      listener.up = toAudioOrder(glm::normalize(Vec3(world[1])));
      g_rigworkAudioManager->setListenerAttributes(listener);
      AudioAttributes player = listener;
      player.position = toAudioOrder(m_pMyPlayer->getPosition());
      g_rigworkAudioManager->setPlayerAttributes(player);
    }
  }
  if (m_pParticleSystemManager) {
    if (m_pMyPlayer)
      m_pParticleSystemManager->m_camera3d = ParticleSystemManager::viewCamera(
          m_pMyPlayer->getViewMatrix(),
          g_rigworkGameSettings ? g_rigworkGameSettings->getDrawDistance(int(m_gameInfo.m_eGameMode)) : 0.0f);
    const GameRenderDevice* pDevice = g_rigwork ? g_rigwork->getRenderDevice() : nullptr;
    m_pParticleSystemManager->m_camera2d = ParticleSystemManager::screenCamera(
        pDevice ? pDevice->getBackBufferWidth() : 0u, pDevice ? pDevice->getBackBufferHeight() : 0u);
    // The particles drift with the wind of the world shown; still air while none is.
    Vec3 worldVector(0.0f);
    if (m_pClientWorld && m_pWorldManager && m_pClientWorld->getVisibleWorldId() != ClientWorld::kNoWorld)
      if (const std::shared_ptr<World> pShown =
              m_pWorldManager->getWorld(uint16_t(m_pClientWorld->getVisibleWorldId())))
        worldVector = pShown->getParticleVector();
    m_pParticleSystemManager->update(fDt, worldVector);
  }
  if (m_pTransformManager) m_pTransformManager->uploadBuffers();
}

void GameInstance::run(float fDt) {
  if (!m_bStarted) return;
  ThreadContextScope context(ThreadContext::Logic);
  const uint32_t uTicks = m_ticks.m_uTickCount;
  // The explosion effects of the frame's requests go to the players near them.
  if (m_bIsServer && m_pRequestManager && m_pPlayerManager) {
    const std::vector<std::shared_ptr<Player>> vecPlayers = m_pPlayerManager->getAllPlayers();
    m_pRequestManager->sendDestroyedShapeEffects(vecPlayers);
    m_pRequestManager->sendDebrisEffects(vecPlayers);
  }
  // A game in developer mode takes the script files changed while it runs, every half second.
  if (m_gameInfo.m_bModDeveloperMode && m_pLuaManager)
    if (const std::shared_ptr<LuaVM> pVM = m_pLuaManager->getLuaVM()) {
      pVM->m_fReloadCountdown -= fDt;
      if (pVM->m_fReloadCountdown <= 0.0f) {
        pVM->m_fReloadCountdown = pVM->m_fReloadInterval;
        pVM->reloadChangedFiles();
      }
    }
  for (uint32_t i = 0; i < uTicks; ++i) {
    if (m_pLuaManager) m_pLuaManager->update();
    if (m_pControllerFrame) {
      // What a controller's change records as its tick is the number of the tick that runs.
      ControllerFrame::setGameTick(g_uCurrentTick - uTicks + 1 + i);
      m_pControllerFrame->tick();
    }
    if (m_pLuaManager) m_pLuaManager->runFixedUpdateCallbacks();
    if (m_pProjectileManager) {
      m_pProjectileManager->stepWorlds(i);
      // What clients fired goes to the host's projectiles and on to every other client.
      if (m_bIsServer) m_pProjectileManager->relayClientPackets(g_uCurrentTick);
    }
    if (m_pMeleeManager) {
      m_pMeleeManager->setTickInProgress(g_uCurrentTick - uTicks + 1 + i);
      m_pMeleeManager->update(i);
    }
    if (m_pRequestManager && m_bIsServer) m_pRequestManager->processImpulsePoints();
    if (m_bIsServer && m_pUnitManager) m_pUnitManager->tickAi(i);
    if (i == 0 && m_pWorldManager) m_pWorldManager->updateWantedCells();
    if (i == 0 && uTicks > 1) {
      std::vector<concurrency::Event*> vecEvents;
      if (m_pWorldManager)
        for (uint16_t uWorldId : m_pWorldManager->getWorldIds())
          if (auto pWorld = m_pWorldManager->getWorld(uWorldId); pWorld && pWorld->m_pPhysics)
            vecEvents.push_back(&pWorld->m_pPhysics->getTickEvent());
      if (vecEvents.empty())
        RW_ASSERT_TEXT("!vecEvents.empty()");
      else
        concurrency::Event::waitForMultiple(vecEvents, true);
      std::vector<concurrency::Event*> vecOthers;
      if (m_pCollisionEffects) vecOthers.push_back(&m_pCollisionEffects->getTickEvent());
      if (m_pRagdollManager != nullptr) vecOthers.push_back(&m_pRagdollManager->getTickEvent());
      // The water pass of the first tick reads the triggers' contents, which the sync commits.
      if (m_pAreaTriggerManager) vecOthers.push_back(&m_pAreaTriggerManager->getTaskEvent());
      if (!vecOthers.empty()) concurrency::Event::waitForMultiple(vecOthers, true);
      {
        ThreadContextScope sync(ThreadContext::LogicSync);
        syncTick(0);
      }
      setFrameCounter(g_uSyncedTicks, g_uSyncedTicks + 1);
      g_logicSyncEvent.set();
    }
  }
  if (m_pLuaManager) m_pLuaManager->runUpdateCallbacks(fDt);
  if (m_pToolManager) {
    m_pToolManager->update(fDt);
    // A character's new held item reaches its tools; a change the tools refuse waits.
    if (m_pCharacterManager)
      for (const std::shared_ptr<Character>& pCharacter : m_pCharacterManager->getCharacters())
        if (pCharacter && pCharacter->m_bHeldItemChanged && m_pToolManager->onHeldItemChanged(*pCharacter, 0))
          pCharacter->m_bHeldItemChanged = false;
  }
  if (m_pMyPlayer) m_pMyPlayer->logicUpdate(fDt);
  if (m_pClientWorld) m_pClientWorld->updateTerrainCentre(fDt);
}

void GameInstance::syncTick(uint32_t /*uTickIndex*/) {
  // The host's area triggers report what entered, stayed and left in the step just made.
  if (m_pAreaTriggerManager && m_bIsServer) m_pAreaTriggerManager->dispatchCallbacks();
  // Controllers publish what their tick computed, and the joints take the commands for the next
  // physics steps.
  if (m_pControllerFrame) m_pControllerFrame->postTick();
  if (m_pCharacterManager) {
    m_pCharacterManager->updateVelocities();
    // What pushed the characters during the tick reaches their controllers for the next step.
    m_pCharacterManager->postPhysicsTick();
  }
  if (m_pWorldManager)
    for (uint16_t uWorldId : m_pWorldManager->getWorldIds())
      if (auto pWorld = m_pWorldManager->getWorld(uWorldId); pWorld && pWorld->m_pPhysics)
        pWorld->m_pPhysics->flushRequestQueue();
  // The explosion impulses this tick gathered are applied by each world's next step.
  if (m_pRequestManager) m_pRequestManager->swapWorldQueues();
  // No physics task steps a world here: the kinematic harvestables' proxies take the tick's motion.
  if (m_pHarvestableManager) m_pHarvestableManager->syncTick();
  if (m_pCollisionEffects) m_pCollisionEffects->endTick();
}

void GameInstance::tick(float fDt) {
  if (!m_bStarted) return;
  ThreadContextScope context(ThreadContext::Synchronized);
  g_logicSyncEvent.reset();
  if (m_pAreaTriggerManager) m_pAreaTriggerManager->resetTaskEvent();
  const uint32_t uTicks = m_ticks.m_uTickCount;
  if (uTicks > 0) syncTick(uTicks - 1);
  g_fInterpolatedTickRemainder = std::min(g_fTickRemainder, 0.05f);
  if (m_pWorldManager)
    for (uint16_t uWorldId : m_pWorldManager->getWorldIds())
      if (auto pWorld = m_pWorldManager->getWorld(uWorldId); pWorld && pWorld->m_pPhysics)
        pWorld->m_pPhysics->updateInterpolatedWorld();
  // Cell parts the worlds let go of are freed once the physics has interpolated.
  if (m_pWorldManager) m_pWorldManager->updateTerrain(uTicks);
  if (m_pCreationManager) m_pCreationManager->frameUpdate(double(fDt), uTicks);
  if (m_pCharacterManager) m_pCharacterManager->postFrame(fDt, uTicks);
  if (m_pMyPlayer) m_pMyPlayer->postTick(uTicks);
  if (m_pParticleSystemManager) m_pParticleSystemManager->takeQueue();
  if (m_pEffectManager) m_pEffectManager->update();
  if (m_pDebrisManager != nullptr) m_pDebrisManager->update(fDt);
  if (m_pInGameGuiManager) {
    // The HUD takes over what the frame's logic wrote before the windows' handles run the
    // commands that logic queued.
    m_pInGameGuiManager->postTick();
    m_pInGameGuiManager->synchronizeGuis();
  }
  if (m_pToolManager) {
    m_pToolManager->updateImplementations(fDt);
    m_pToolManager->finishImplementations();
  }
  // The host shares changed game settings with its clients.
  if (m_bIsServer && uTicks > 0 && g_rigworkGameSettings && m_pGenericDataManager)
    g_rigworkGameSettings->synchronize(m_pGenericDataManager.get());
}

void GameInstance::startWorldTasks(TaskManager& taskManager) {
  if (!m_bStarted) return;
  if (m_pWorldManager)
    for (uint16_t uWorldId : m_pWorldManager->getWorldIds())
      if (auto pWorld = m_pWorldManager->getWorld(uWorldId); pWorld && pWorld->m_pPhysics)
        taskManager.runInCollection(pWorld->m_pPhysics.get());
  if (m_pCollisionEffects) taskManager.runInCollection(m_pCollisionEffects.get());
  if (m_pAreaTriggerManager) taskManager.runInCollection(m_pAreaTriggerManager.get());
  if (m_pDebrisManager != nullptr) taskManager.runInCollection(m_pDebrisManager);
  if (m_pRagdollManager != nullptr) taskManager.runInCollection(m_pRagdollManager);
}
