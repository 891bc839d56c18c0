/*
 * Takes one running game apart in stages on the main thread. cleanupGameObjects empties the worlds
 * first, while the managers, the physics and the worlds themselves still exist; cleanup then shuts
 * the managers down one after another, and releaseAll frees what is still held without any
 * shutdown calls. The order carries the meaning: an object goes before whatever it still has to
 * call, which is why the Lua manager comes so late. Hooks and singletons that live outside the
 * instance are reset by hand, since destroying the members would leave them pointing at this game.
 */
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

// The game instance's teardown: the game objects of every world, the managers in their fixed order
// and what the set-up made of the engine's singletons.

namespace {

// Despite its name this also writes the teardown's progress lines.
void logCreation(const char* szText) { UTILS::logInfo(UTILS::LogColour::Progress, szText); }

// Empties the member before deleting, so that code reached from the destructor finds null instead
// of a half-destroyed object. Deleting null does nothing, so a manager that was never made, or was
// released earlier, needs no test at the call.
template <typename T> void release(T*& p) {
  T* pOld = p;
  p = nullptr;
  delete pOld;
}

} // namespace

// ---- teardown ------------------------------------------------------------------------------

void GameInstance::cleanupGameObjects() {
  // This has to run before cleanup: it reaches the worlds and their objects through managers that
  // cleanup sets to null, and afterwards each step here would be skipped.
  logCreation("Cleaning up game objects");
  // The client lets go of the world it shows before that world is stopped and emptied.
  if (m_pClientWorld) m_pClientWorld->setVisibleWorld(nullptr, Vec3(0.0f));
  // No cell work finishes into the worlds from here on: what is queued is waited for, applied and
  // released, and the visited cells saved, before anything leaves the worlds.
  if (m_pWorldManager)
    for (uint16_t uWorldId : m_pWorldManager->getWorldIds())
      if (std::shared_ptr<World> pWorld = m_pWorldManager->getWorld(uWorldId, true)) pWorld->stopCellWork();
  // The host keeps where every player with a character stands (inside its world's cells), while
  // the characters and their worlds are still there.
  if (SharedCore::isServer() && m_pPlayerManager) m_pPlayerManager->saveAllPlayers();
  // The harvestables unload (their seats emptied, on the host their scripts told).
  if (m_pHarvestableManager) m_pHarvestableManager->unloadAll();
  // The host lets go of the creations, portals, units and lifts while their worlds still stand.
  if (SharedCore::isServer()) {
    // One round of tick, transform update and frame update is driven by hand, since these calls no
    // longer come from the frame cycle. The manager itself stays alive until cleanup, which calls
    // removeAll on it.
    if (m_pCreationManager) {
      m_pCreationManager->tick(1);
      m_pCreationManager->updateTransforms();
      m_pCreationManager->frameUpdate(0.0, 1);
    }
    // The order inside the host's block is creations, portals, units, lifts, all of them ahead of
    // the worlds' removal below.
    if (m_pPortalManager) m_pPortalManager->update();
    if (m_pUnitManager) m_pUnitManager->removeAll();
    if (m_pLiftManager) m_pLiftManager->destroyAll();
  }
  // The capsules leave their worlds' physics before the worlds go.
  if (m_pCharacterManager) m_pCharacterManager->removeAllFromPhysics();
  if (m_pWorldManager) {
    // This loop only detaches callbacks. The removal waits until it has ended, so the set of
    // worlds does not change while it is being walked.
    for (uint16_t uWorldId : m_pWorldManager->getWorldIds()) {
      // A world's physics may outlive this instance (its owners let go later): its steps must
      // not call into managers that are gone.
      if (auto pWorld = m_pWorldManager->getWorld(uWorldId, true); pWorld && pWorld->m_pPhysics) {
        // These callbacks lead into the request, creation, lift and area trigger managers, which
        // cleanup destroys. A physics object that another owner still holds could otherwise step
        // into freed memory.
        pWorld->m_pPhysics->m_preTickCallback = nullptr;
        pWorld->m_pPhysics->m_postTickCallback = nullptr;
      }
    }
    // Removes the worlds but keeps the manager, which cleanup drops later, after the local player
    // and the client world.
    m_pWorldManager->removeAllWorlds();
  }
}

// Each member is tested before use, so this also works after a load that stopped halfway, when the
// later managers were never made.
void GameInstance::cleanup() {
  m_bStarted = false;
  // These two are plain owning pointers, so they go through release; they are deleted while the
  // world and Lua managers still exist.
  release(m_pScriptableObjectManager);
  release(m_pVoxelTerrainManager);
  // Moves the pointer out, nulls the member and only then lets the object go, as release does for
  // plain pointers. A null member returns before the log line, so the log names only what really
  // existed. For a shared pointer this gives up one reference: with a use count of 2 it leaves 1,
  // and the object lives on with its other owner. Blocks that have logged their own line pass
  // nullptr to avoid a second one.
  auto drop = [](auto& p, const char* szLine) {
    if (!p) return;
    if (szLine != nullptr) logCreation(szLine);
    auto pOld = std::move(p);
    p = nullptr;
    pOld.reset();
  };
  drop(m_pChatServer, "Cleaning up ChatServer");
  // The explicit shutdown takes effect now even if someone else still shares the manager; the drop
  // alone would not guarantee that.
  if (m_pInGameGuiManager) m_pInGameGuiManager->shutdown();
  drop(m_pInGameGuiManager, "Cleaning up InGameGuiManager");
  CharacterDebugText::clearAll();
  // The effect is shared, so it is ended by a call; resetting the pointer might leave it running
  // for another holder. The reverb event below is stopped for the same reason.
  if (m_pAmbienceEffect) m_pAmbienceEffect->destroy();
  m_pAmbienceEffect.reset();
  if (m_pReverbEvent) m_pReverbEvent->stop();
  m_pReverbEvent.reset();
  // The game script's instance is asked to go; one that was never made (-2) needs no call.
  if (m_pGameScript && m_pLuaManager) m_pLuaManager->pushDestroy(m_pGameScript->m_scriptRef);
  // The call above reads the script reference out of this object, so the object can go only after
  // it.
  drop(m_pGameScript, nullptr);
  drop(m_pClientChatCommands, nullptr);
  drop(m_pPictureExporter, nullptr);
  // The report has to come before the drop. After cleanupGameObjects has unloaded the
  // harvestables, it covers only what outlived that.
  if (m_pHarvestableManager) {
    logCreation("Cleaning up HarvestableManager");
    m_pHarvestableManager->reportLeftovers();
    drop(m_pHarvestableManager, nullptr);
  }
  drop(m_pProjectileManager, "Cleaning up ProjectileManager");
  drop(m_pMeleeManager, "Cleaning up MeleeManager");
  // The creation manager is cut off from the controller passes before the controller frame is
  // destroyed, because removeAll still runs on that manager just below.
  if (m_pCreationManager) m_pCreationManager->setControllerPasses(nullptr);
  drop(m_pControllerFrame, nullptr);
  // The creations are removed while the lift, character, container, shape and world managers are
  // all still there.
  if (m_pCreationManager) {
    logCreation("Cleaning up CreationManager");
    m_pCreationManager->removeAll();
    drop(m_pCreationManager, nullptr);
  }
  drop(m_pPathfinder, "Cleaning up Pathfinder");
  // The units give up their scripts while the Lua manager still exists; it is dropped much later.
  if (m_pUnitManager) {
    logCreation("Cleaning up UnitManager");
    m_pUnitManager->releaseScripts();
    drop(m_pUnitManager, nullptr);
  }
  drop(m_pLiftManager, nullptr);
  // cleanupGameObjects only took the capsules out of the physics; the characters themselves are
  // removed here.
  if (m_pCharacterManager) {
    logCreation("Cleaning up CharacterManager");
    m_pCharacterManager->removeAll();
    drop(m_pCharacterManager, nullptr);
  }
  // Every implementation is ended before the tools go.
  if (m_pToolManager) m_pToolManager->releaseTools();
  drop(m_pToolManager, "Cleaning up ToolManager");
  drop(m_pContainerManager, nullptr);
  // The hook is global to the physics code, so it would outlast the collision effects and must be
  // cleared before they go. It is touched only if this instance still has its effects.
  if (m_pCollisionEffects) setContactProcessedHook(nullptr);
  drop(m_pCollisionEffects, "Cleaning up CollisionEffects");
  m_pCollisionEffectsFrame.reset();
  drop(m_pMaterialIdManager, nullptr);
  // release writes no log line, so the pointer is tested here first to log only a manager that
  // exists.
  if (m_pDebrisManager != nullptr) logCreation("Cleaning up DebrisManager");
  release(m_pDebrisManager);
  if (m_pRagdollManager != nullptr) logCreation("Cleaning up RagdollManager");
  release(m_pRagdollManager);
  // Shut down ahead of the effect manager, which is dropped further down.
  if (m_pParticleSystemManager) {
    logCreation("Cleaning up ParticleSystemManager");
    m_pParticleSystemManager->shutdown();
    drop(m_pParticleSystemManager, nullptr);
  }
  // The local player goes before the client world, and both go before the player and world
  // managers.
  if (m_pMyPlayer) {
    logCreation("Cleaning up MyPlayer");
    m_pMyPlayer->shutdown();
    drop(m_pMyPlayer, nullptr);
  }
  if (m_pClientWorld) {
    logCreation("Cleaning up ClientWorld");
    m_pClientWorld->shutdown();
    drop(m_pClientWorld, nullptr);
  }
  drop(m_pPlayerManager, "Cleaning up PlayerManager");
  drop(m_pWorldManager, "Cleaning up WorldManager");
  drop(m_pClient2ServerEvents, nullptr);
  m_bWorldSetUp = false;
  // The game's content goes back out of the running program.
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->uninstallAll();
  // The content was uninstalled just above while the shape, effect and script data managers still
  // existed. The creations and tools are already gone by then.
  drop(m_pShapeManager, "Cleaning up ShapeManager");
  drop(m_pChatCommandManager, nullptr);
  drop(m_pTransformManager, nullptr);
  drop(m_pUuidNetworkMap, nullptr);
  drop(m_pUniqueIdProvider, nullptr);
  drop(m_pInventoryItemDescriptions, nullptr);
  drop(m_pScriptDataManager, "Cleaning up ScriptDataManager");
  drop(m_pRequestManager, "Cleaning up RequestManager");
  drop(m_pGenericDataManager, "Cleaning up GenericDataManager");
  drop(m_pMessageManager, "Cleaning up MessageManager");
  drop(m_pEffectManager, "Cleaning up EffectManager");
  // The sink is static, not part of the manager, so it is cleared first; no area trigger can then
  // reach it once this game is gone.
  AreaTrigger::setProjectileSink(nullptr);
  drop(m_pAreaTriggerManager, "Cleaning up AreaTriggerManager");
  // The worlds' entries are removed by an explicit call before the manager goes.
  if (m_pTerraformingManager) {
    logCreation("Cleaning up TerraformingManager");
    m_pTerraformingManager->removeAllWorlds();
    drop(m_pTerraformingManager, nullptr);
  }
  drop(m_pPortalManager, "Cleaning up PortalManager");
  // Comes after the game script's destroy call and the units' script release, both of which rely
  // on it being alive. Moving it up would turn the game script's call into a silent skip, since
  // that call tests this pointer.
  drop(m_pLuaManager, "Cleaning up LuaManager and Interfaces");
  m_pBuilderGuideManager.reset();
  // The next game starts on no level, and with none of this game's workshop items loaded.
  if (g_rigworkProgressionManager != nullptr) g_rigworkProgressionManager->setCurrentLevel(Uuid());
  // The workshop manager is a global that outlives the instance, so its items are released by a
  // call, after the content has been uninstalled.
  if (g_rigworkSteamWorkshopManager != nullptr) g_rigworkSteamWorkshopManager->releaseItemsInUse();
}

// Frees members without the shutdown, removal or script calls that cleanup makes, so it does not
// replace cleanup. After a full cleanup most of these lines meet null pointers and do nothing.
void GameInstance::releaseAll() {
  // Whatever cleanup left, in reverse member order.
  release(m_pRagdollManager);
  release(m_pDebrisManager);
  release(m_pScriptableObjectManager);
  release(m_pVoxelTerrainManager);
  m_pPictureExporter.reset();
  // After cleanup this pointer is null and the hook is left alone; otherwise the hook must be
  // cleared before the effects it serves are released.
  if (m_pCollisionEffects) setContactProcessedHook(nullptr);
  m_pCollisionEffects.reset();
  m_pCollisionEffectsFrame.reset();
  m_pPortalManager.reset();
  m_pTerraformingManager.reset();
  AreaTrigger::setProjectileSink(nullptr);
  m_pAreaTriggerManager.reset();
  m_pRequestManager.reset();
  m_pMaterialIdManager.reset();
  m_pEffectPartRenderables.reset();
  m_pEffectManager.reset();
  m_pParticleSystemManager.reset();
  m_pInventoryItemDescriptions.reset();
  m_pGenericDataManager.reset();
  m_pScriptDataManager.reset();
  m_pGameScript.reset();
  m_pPathfinder.reset();
  m_pUnitManager.reset();
  m_pClientChatCommands.reset();
  m_pChatServer.reset();
  m_pInGameGuiManager.reset();
  m_pMessageManager.reset();
  m_pUuidNetworkMap.reset();
  m_pClient2ServerEvents.reset();
  m_pClientWorld.reset();
  m_pMyPlayer.reset();
  m_pPlayerManager.reset();
  m_pWorldManager.reset();
  m_pShapeManager.reset();
  m_pToolManager.reset();
  m_pMeleeManager.reset();
  m_pProjectileManager.reset();
  m_pHarvestableManager.reset();
  m_pLiftManager.reset();
  m_pCharacterManager.reset();
  // The controller frame walks the creation manager's controllers, so it goes first.
  m_pControllerFrame.reset();
  m_pCreationManager.reset();
  m_pContainerManager.reset();
  m_pTransformManager.reset();
  m_pUniqueIdProvider.reset();
  m_pChatCommandManager.reset();
  // Last in this list as well, after the game script and the unit manager, which work with
  // scripts.
  m_pLuaManager.reset();
}
