/*
 * Keeps a table of the hooks that link the program's layers, each row with a test that tells
 * whether its hook is filled, and reports the rows still empty. checkLayerHooks asks
 * findEmptyLayerHooks for the empty rows of one stage, and that one walks the table from
 * getLayerHooks and calls the tests. No test result is stored: the tests read live globals, hook
 * structs and managers, so the answer depends on when the check runs. A stage has to be checked
 * after the program has filled its hooks, or hooks that are merely not set yet are reported. An
 * empty hook costs a warning and raises the returned count; nothing here fills it.
 */
#include "Boltvale/shell/LayerHookTable.h"

#include "Boltvale/game/GameHooks.h"
#include "Boltvale/net/ClientHooks.h"
#include "Boltvale/player/GameGuiServices.h"

#include "Boltvale/net/ListenServer.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/ShapeOptionSources.h"
#include "body/AreaTrigger.h"
#include "body/BodyHooks.h"
#include "body/CollisionEffectsExtracter.h"
#include "body/CollisionEffectsFrame.h"
#include "body/CollisionMeshLoader.h"
#include "body/LiftManager.h"
#include "body/ProxyResolvers.h"
#include "character/Character.h"
#include "character/CharacterSeatHooks.h"
#include "core/HardwareInfo.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/FileCache.h"
#include "creation/CreationHooks.h"
#include "effect/EffectHooks.h"
#include "gameplay/GameplayHooks.h"
#include "gui/CanvasHandler.h"
#include "gui/FontLoader.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "network/ClientCommunication.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "network/objects/NetObjTypes.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsHooks.h"
#include "physics/ProjectileManager.h"
#include "platform/steam/SteamApi.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderQueue.h"
#include "renderer/ShapeRenderSystem.h"
#include "savedb/DatabaseManager.h"
#include "savedb/SaveTables.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "scriptapi/ScriptApiPhysics.h"
#include "shape/ControllerKind.h"
#include "shape/ControllerRegistry.h"
#include "shape/ShapeManager.h"
#include "terrain/TerrainHarvestableCatalog.h"
#include "terrain/VoxelTerrainBuffers.h"
#include "ugc/ProgressionManager.h"
#include "unit/AttackStates.h"
#include "world/CellCreations.h"
#include "world/CellParts.h"
#include "world/Portal.h"
#include "world/WorldManager.h"

namespace {

// The save database of the hosted game the program plays; null outside one.
// The play state is asked while it loads, when the load state is still the current one.
DatabaseManager* hostedSave() {
  // A row may be tested while g_rigwork is still null, so the global is checked before the call;
  // the conditional then yields an empty shared_ptr. The local shared_ptr holds the state while
  // the steps below use it. That hold ends with the function, so the raw pointer handed out is not
  // kept alive from here: use it at once, as the rows do, and don't store it.
  std::shared_ptr<GameState> pState = g_rigwork ? g_rigwork->getState(GameStateType::Game) : nullptr;
  // A dynamic_cast of a null pointer gives null, and so does a state of another class. The one
  // test of pPlay below therefore covers three cases: no g_rigwork, no Game state, and a Game
  // state that is not a PlayState.
  auto* pPlay = dynamic_cast<PlayState*>(pState.get());
  // A play state without a listen server is an accepted case here, not an error. The helper then
  // answers null, and the rows that need a save database count as empty.
  ListenServer* pServer = pPlay ? pPlay->getListenServer() : nullptr;
  // Null is passed down step by step. With g_rigwork null, pState is empty, pPlay and pServer are
  // null, and null is returned; a row such as hostedSave() && hostedSave()->hasObjectLoader() then
  // stops at its left side and answers false without reaching the second call.
  return pServer ? pServer->getDatabaseManager() : nullptr;
}

// Finds the network server by the same path as hostedSave, through the Game state and its listen
// server, and answers null when a link of that path is missing. The rows for the request handler,
// the object manager and the game services are built on it, so outside a hosted game those three
// read as empty whatever was set before.
NetworkServer* hostedServer() {
  // The lookup is made anew on each call and nothing is cached, so a game that ends or starts is
  // noticed by the next test. A row that checks the result and then uses it calls this function
  // twice, and relies on the Game state staying in place between the two calls.
  std::shared_ptr<GameState> pState = g_rigwork ? g_rigwork->getState(GameStateType::Game) : nullptr;
  auto* pPlay = dynamic_cast<PlayState*>(pState.get());
  // The listen server is the step that playedClient does without. When it is null but the play
  // state exists, the server rows answer false while the client rows can still answer true.
  ListenServer* pServer = pPlay ? pPlay->getListenServer() : nullptr;
  return pServer ? pServer->getNetworkServer() : nullptr;
}

// The network client of the game the program plays (the host's own client in a hosted game); null
// outside one.
SteamNetworkClient* playedClient() {
  // The state is asked for by its type and not as the current state, so the play state can be
  // found while another state is the one running. That matters to a check made during loading,
  // when the client's callbacks are already expected to be set.
  std::shared_ptr<GameState> pState = g_rigwork ? g_rigwork->getState(GameStateType::Game) : nullptr;
  auto* pPlay = dynamic_cast<PlayState*>(pState.get());
  // The client comes straight from the play state, without a listen server in between, so it can
  // be found in a game that is not hosted here. Eight rows of the table, from m_getGameTick to
  // m_onConnectionLost, depend on this pointer; if it is null, all eight are reported at a
  // HostedGame check, which points to a missing client rather than to eight separate omissions.
  return pPlay ? pPlay->getNetworkClient() : nullptr;
}

// Every controller kind that parts are made of has its constructor.
bool everyControllerConstructor() {
  // The count starts at 1, so the kind with value 0 is not asked about, and ControllerType_COUNT
  // is the end and not a kind itself. If COUNT were 4, the kinds 1, 2 and 3 would be tested. A
  // kind added before COUNT is taken in without a change here, and turns the table's row empty
  // until its constructor is registered.
  for (int32_t i = 1; i < ControllerType_COUNT; ++i) {
    // The loop counts in int32_t because an enum has no ++ of its own; the cast turns each number
    // back into a kind for the registry. It relies on the enum values running without gaps from 1
    // up to COUNT, apart from the one skipped below, since a number without a kind would be looked
    // up all the same.
    const auto eType = static_cast<EControllerType>(i);
    // This value takes up a place in the enum but is not expected to have a constructor. Without
    // the skip the function would answer false even with all the other kinds registered, and the
    // row would be reported at each Startup check.
    if (eType == ControllerType_Reserved25) continue;
    // The first kind without a constructor settles the answer. The warning that follows names the
    // row as a whole and not the kind, so to find the culprit look at the value of i on which this
    // line returns.
    if (!ControllerRegistry::hasConstructor(eType)) return false;
  }
  // Reached when each number in the range was either skipped or found registered. The row that
  // uses this answer is a Startup one, so constructors registered later than the startup check
  // come too late for it.
  return true;
}

// Every object kind with a save table has handed it to the save database.
bool everySaveTable() {
  // Kinds whose own table has no fnStore are passed over, as they have nothing to save. For the
  // others the store function in the save database's table is compared with the kind's own, which
  // catches two cases: a table that was never handed over, and one handed over for the wrong type
  // number. For example, if kind A's table were set under B's uType, the lookup for A would not
  // give A's function. Only fnStore is compared; the other members of the table are not looked at.
  for (const NetObjKind& kind : NetObjUtil::netObjKinds())
    if (kind.saveTable.fnStore && getSaveTable(kind.uType).fnStore != kind.saveTable.fnStore) return false;
  // Also the answer when no kind has a store function, or when the list of kinds is empty: there
  // is then nothing left to hand over. As with the controllers, a false answer does not say which
  // kind failed.
  return true;
}

} // namespace

// One row per hook: the folder that owns it, its name as that folder's README gives it, when the
// program must have filled it, and the test whether it is filled. Add a row with every new hook.
#define RW_HOOK(folder, name, stage, filled)                                                                 \
  LayerHook {                                                                                                \
    folder, name, LayerHookStage::stage, [] { return bool(filled); }                                         \
  }

// Gives the one shared table, by reference and const, so callers can keep pointers to its rows:
// the vector is never changed after it is built, and its elements don't move. findEmptyLayerHooks
// depends on this. Building the table runs none of the tests, so it may be asked for before the
// managers named in the rows exist.
const std::vector<LayerHook>& getLayerHooks() {
  // Built once, on the first call, and that first build is thread-safe by the language's rule for
  // local statics. The order of the rows is the order of the warnings. The macro puts
  // LayerHookStage:: before the stage, so a row writes just Startup or HostedGame. It wraps the
  // test in a lambda without captures, so a test can use globals and functions but no local
  // variables. Its bool(...) is an explicit conversion, which lets one form serve for pointers,
  // flags and callable objects whose conversion to bool is explicit.
  static const std::vector<LayerHook> s_vecHooks = {
      // ---- platform ----
      RW_HOOK("platform/steam", "SteamApi::setOverlayView", Startup,
              g_rigworkSteamApi != nullptr && g_rigworkSteamApi->getOverlayView() != nullptr),
      RW_HOOK("platform/steam", "SteamApi::setJoinRequestedHandler", Startup,
              g_rigworkSteamApi != nullptr && g_rigworkSteamApi->hasJoinRequestedHandler()),
      // ---- core ----
      RW_HOOK("RigworkCommon/core", "FileCache::setPreprocessor", HostedGame, FileCache::hasPreprocessor()),
      RW_HOOK("RigworkCommon/core", "HardwareInfo::setVideoMemorySource", Startup,
              HardwareInfo::hasGraphicsDevice()),
      RW_HOOK("RigworkCommon/core", "setContentPathUpgrader", Startup, hasContentPathUpgrader()),
      // ---- script ----
      RW_HOOK("RigworkCommon/gui", "GuiSystemManager::setCursorBackend", Startup,
              g_rigworkGuiSystemManager != nullptr &&
                  g_rigworkGuiSystemManager->getCursorBackend() != nullptr),
      RW_HOOK("RigworkCommon/gui", "setPreviewRenderer", Startup, getPreviewRenderer() != nullptr),
      RW_HOOK("RigworkCommon/renderer", "ImpostorManager::setContentFolderLookup", Startup,
              ImpostorManager::hasContentFolderLookup()),
      RW_HOOK("MyGuiCommon", "DynamicDataEdit::registerOptionSource", Startup,
              plotsmith::hasShapeOptionSources()),
      RW_HOOK("PlotsmithCommon", "g_runningContent", Startup, plotsmith::g_runningContent),
      RW_HOOK("RigworkCommon/gui", "FontLoader::setFontsReplacedHook", Startup,
              FontLoader::hasFontsReplacedHook()),
      RW_HOOK("RigworkCommon/gui", "ItemIconSource", Startup,
              GuiHelpersCommon::getItemIconSource().fnFindItem),
      RW_HOOK("RigworkCommon/gui", "setShapeContentNameLookup", Startup,
              PopUpManager::hasShapeContentNameLookup()),
      RW_HOOK("RigworkCommon/script", "LuaVM::setGlobalRegistrationList", Startup,
              LuaVM::getGlobalRegistrationList()),
      RW_HOOK("RigworkCommon/script", "LuaManager::setDefaultScriptDataSource", HostedGame,
              LuaManager::getDefaultScriptDataSource()),
      RW_HOOK("RigworkCommon/ugc", "ProgressionManager::setUnlockItemHook", Startup,
              ProgressionManager::hasUnlockItemHook()),
      // ---- network ----
      RW_HOOK("RigworkCommon/network", "NetworkServer::setRequestHandler", HostedGame,
              hostedServer() && hostedServer()->getRequestHandler()),
      RW_HOOK("RigworkCommon/network", "NetworkServer::setNoticeSink", Startup,
              NetworkServer::hasNoticeSink()),
      RW_HOOK("RigworkCommon/network", "NetworkServer::setNetObjManager", HostedGame,
              hostedServer() && hostedServer()->getNetObjManager()),
      RW_HOOK("RigworkCommon/network", "ClientCommunication::setGameServices", HostedGame,
              hostedServer() && hostedServer()->getClientCommunication()->getGameServices()),
      RW_HOOK("RigworkCommon/network", "NetObjUtil::setRecordRunWriter", Startup,
              NetObjUtil::recordRunWriter(NetObjType::Controller) != nullptr),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_getGameTick", HostedGame,
              playedClient() && playedClient()->m_getGameTick),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_onServerMessage", HostedGame,
              playedClient() && playedClient()->m_onServerMessage),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_onHudText", HostedGame,
              playedClient() && playedClient()->m_onHudText),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_onTypedMessage", HostedGame,
              playedClient() && playedClient()->m_onTypedMessage),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_onAudioParameter", HostedGame,
              playedClient() && playedClient()->m_onAudioParameter),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_onImportResult", HostedGame,
              playedClient() && playedClient()->m_onImportResult),
      RW_HOOK("RigworkCommon/network", "NetworkClient::m_onExportedBlueprint", HostedGame,
              playedClient() && playedClient()->m_onExportedBlueprint),
      RW_HOOK("RigworkCommon/network", "SteamNetworkClient::m_onConnectionLost", HostedGame,
              playedClient() && playedClient()->m_onConnectionLost),
      // ---- terrain ----
      RW_HOOK("RigworkCommon/terrain", "VoxelTerrainBuffers::set", Startup,
              terrain::VoxelTerrainBuffers::get()),
      RW_HOOK("RigworkCommon/terrain", "TerrainHarvestableCatalog::set", HostedGame,
              terrain::TerrainHarvestableCatalog::get()),
      // ---- effect ----
      RW_HOOK("RigworkCommon/effect", "EffectHooks::pParticleMeshes", Startup,
              getEffectHooks().pParticleMeshes),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::debris", Startup,
              getEffectHooks().debris.registerShapeDebris && getEffectHooks().debris.spawnVisualDebris &&
                  getEffectHooks().debris.syncVisualDebris),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::shapeImpact", Startup, getEffectHooks().shapeImpact),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::hostBone", Startup, getEffectHooks().hostBone),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::effectContent", Startup, getEffectHooks().effectContent),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::outdoorLighting", Startup,
              getEffectHooks().outdoorLighting),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::meshVertices", Startup, getEffectHooks().meshVertices),
      RW_HOOK("RigworkCommon/effect", "EffectHooks::upgradedPath", Startup, getEffectHooks().upgradedPath),
      // ---- body ----
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnBodyBounds", HostedGame, getBodyHooks().fnBodyBounds),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnBodyProxy", HostedGame, getBodyHooks().fnBodyProxy),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnLinkJoint", HostedGame, getBodyHooks().fnLinkJoint),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnFindJoint", HostedGame, getBodyHooks().fnFindJoint),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnConnectedBodies", HostedGame,
              getBodyHooks().fnConnectedBodies),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnPlacedOnLift", HostedGame, getBodyHooks().fnPlacedOnLift),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnBodyMoved", HostedGame, getBodyHooks().fnBodyMoved),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnTriggerHost", HostedGame, getBodyHooks().fnTriggerHost),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnConvertBody", HostedGame, getBodyHooks().fnConvertBody),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnDismantleBody", HostedGame, getBodyHooks().fnDismantleBody),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnDestroyShapeGroup", HostedGame,
              getBodyHooks().fnDestroyShapeGroup),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnCollectConnected", HostedGame,
              getBodyHooks().fnCollectConnected),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnMoveAllShapes", HostedGame, getBodyHooks().fnMoveAllShapes),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnMoveAllShapesWithGrid", HostedGame,
              getBodyHooks().fnMoveAllShapesWithGrid),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnCreateBody", HostedGame, getBodyHooks().fnCreateBody),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeCells", HostedGame, getBodyHooks().fnShapeCells),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnChildShapeId", HostedGame, getBodyHooks().fnChildShapeId),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnWaterShapes", HostedGame, getBodyHooks().fnWaterShapes),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnCharacterPosition", Startup,
              getBodyHooks().fnCharacterPosition),
      RW_HOOK("RigworkCommon/body", "BodyHooks::pContactMaterials", HostedGame,
              getBodyHooks().pContactMaterials),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeIndex", HostedGame, getBodyHooks().fnShapeIndex),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeBody", HostedGame, getBodyHooks().fnShapeBody),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnSetShapeBody", HostedGame, getBodyHooks().fnSetShapeBody),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapePipeLinks", HostedGame,
              getBodyHooks().fnShapePipeLinks),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnAddToCompound", HostedGame, getBodyHooks().fnAddToCompound),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeId", HostedGame, getBodyHooks().fnShapeId),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeJoints", HostedGame, getBodyHooks().fnShapeJoints),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeBodyById", HostedGame, getBodyHooks().fnShapeBodyById),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnWriteBlueprintText", Startup,
              getBodyHooks().fnWriteBlueprintText),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnShapeRenderRecord", HostedGame,
              getBodyHooks().fnShapeRenderRecord),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnUpdateNeighbours", HostedGame,
              getBodyHooks().fnUpdateNeighbours),
      RW_HOOK("RigworkCommon/body", "BodyHooks::fnQueueSplitCheck", HostedGame,
              getBodyHooks().fnQueueSplitCheck),
      RW_HOOK("RigworkCommon/body", "setKnownShapeQuery", HostedGame, hasKnownShapeQuery()),
      RW_HOOK("RigworkCommon/body", "setJointScriptDataQuery", HostedGame, hasJointScriptDataQuery()),
      RW_HOOK("RigworkCommon/body", "CollisionMeshLoader::setHullSource", Startup,
              CollisionMeshLoader::hasHullSource()),
      RW_HOOK("RigworkCommon/body", "ProxyResolver of bodies", HostedGame,
              getProxyResolver(PhysicsProxyType::Body).fnFind),
      RW_HOOK("RigworkCommon/body", "ProxyResolver of joints", HostedGame,
              getProxyResolver(PhysicsProxyType::Joint).fnFind),
      RW_HOOK("RigworkCommon/body", "ProxyResolver of characters", HostedGame,
              getProxyResolver(PhysicsProxyType::Character).fnFind),
      RW_HOOK("RigworkCommon/body", "ProxyResolver of harvestables", HostedGame,
              getProxyResolver(PhysicsProxyType::Harvestable).fnFind),
      RW_HOOK("RigworkCommon/body", "ProxyResolver of terrain surfaces", HostedGame,
              getProxyResolver(PhysicsProxyType::TerrainSurface).fnFindInWorld),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnBodyChild", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnBodyChild),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnHarvestable", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnHarvestable),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnGroundMaterial", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnGroundMaterial),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnDefaultMaterial", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnDefaultMaterial),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnCreationMotion", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnCreationMotion),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnCharacterVelocity", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnCharacterVelocity),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnRagdollOfPlayer", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnRagdollOfPlayer),
      RW_HOOK("RigworkCommon/body", "CollisionEffectLookup::fnRagdollMaterial", Startup,
              getCollisionEffectLookup() && getCollisionEffectLookup()->fnRagdollMaterial),
      RW_HOOK("RigworkCommon/body", "CollisionContactSinks::fnCharacterContact", Startup,
              getCollisionContactSinks() && getCollisionContactSinks()->fnCharacterContact),
      RW_HOOK("RigworkCommon/body", "CollisionContactSinks::fnRecordContact", Startup,
              getCollisionContactSinks() && getCollisionContactSinks()->fnRecordContact),
      RW_HOOK("RigworkCommon/body", "CollisionCallbackServices::fnCollisionCallbacks", Startup,
              getCollisionCallbackServices() && getCollisionCallbackServices()->fnCollisionCallbacks),
      RW_HOOK("RigworkCommon/body", "AreaTrigger::setProjectileSink", HostedGame,
              AreaTrigger::hasProjectileSink()),
      RW_HOOK("RigworkCommon/body", "LiftManager::m_fnAddProxyToWorld", HostedGame,
              g_rigworkLiftManager && g_rigworkLiftManager->m_fnAddProxyToWorld),
      RW_HOOK("RigworkCommon/body", "LiftManager::m_fnRemoveProxyFromWorld", HostedGame,
              g_rigworkLiftManager && g_rigworkLiftManager->m_fnRemoveProxyFromWorld),
      RW_HOOK("RigworkCommon/body", "LiftManager::m_fnWakeBodiesTouching", HostedGame,
              g_rigworkLiftManager && g_rigworkLiftManager->m_fnWakeBodiesTouching),
      RW_HOOK("RigworkCommon/body", "LiftManager::m_fnRefreshBounds", HostedGame,
              g_rigworkLiftManager && g_rigworkLiftManager->m_fnRefreshBounds),
      RW_HOOK("RigworkCommon/body", "LiftManager::m_fnLiftAdded", HostedGame,
              g_rigworkLiftManager && g_rigworkLiftManager->m_fnLiftAdded),
      RW_HOOK("RigworkCommon/body", "LiftManager::m_fnLiftRemoved", HostedGame,
              g_rigworkLiftManager && g_rigworkLiftManager->m_fnLiftRemoved),
      // ---- renderer ----
      RW_HOOK("RigworkCommon/renderer", "setQueueListDrawer of voxel terrain", Startup,
              rend::getQueueListDrawer(rend::QueueList_VoxelTerrain)),
      // ---- savedb ----
      RW_HOOK("RigworkCommon/savedb", "DatabaseManager::setObjectLoader", HostedGame,
              hostedSave() && hostedSave()->hasObjectLoader()),
      RW_HOOK("RigworkCommon/savedb", "DatabaseManager::setLoadedBodySource", HostedGame,
              hostedSave() && hostedSave()->hasLoadedBodySource()),
      RW_HOOK("RigworkCommon/savedb", "setSaveTable of every saved object kind", Startup, everySaveTable()),
      // ---- shape ----
      RW_HOOK("RigworkCommon/shape", "ControllerRegistry::registerConstructor of every controller kind",
              Startup, everyControllerConstructor()),
      RW_HOOK("RigworkCommon/shape", "ShapeManager::setCollisionPointsLoader", HostedGame,
              g_rigworkShapeManager && g_rigworkShapeManager->hasCollisionPointsLoader()),
      RW_HOOK("RigworkCommon/shape", "ShapeManager::setEffectLookup", HostedGame,
              g_rigworkShapeManager && g_rigworkShapeManager->hasEffectLookup()),
      // ---- creation ----
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnCreateBodyProxy", Startup,
              getCreationPhysicsHooks().fnCreateBodyProxy),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnHasPhysics", Startup,
              getCreationPhysicsHooks().fnHasPhysics),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnAddBodyProxyPair", Startup,
              getCreationPhysicsHooks().fnAddBodyProxyPair),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnRemoveBodyProxyPair", Startup,
              getCreationPhysicsHooks().fnRemoveBodyProxyPair),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnCreateJointProxy", Startup,
              getCreationPhysicsHooks().fnCreateJointProxy),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnAddConstraint", Startup,
              getCreationPhysicsHooks().fnAddConstraint),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnRemoveConstraint", Startup,
              getCreationPhysicsHooks().fnRemoveConstraint),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnWakeBodiesTouching", Startup,
              getCreationPhysicsHooks().fnWakeBodiesTouching),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnTickRaycastWorld", Startup,
              getCreationPhysicsHooks().fnTickRaycastWorld),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnDynamicsWorld", Startup,
              getCreationPhysicsHooks().fnDynamicsWorld),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnRestsOnGround", Startup,
              getCreationPhysicsHooks().fnRestsOnGround),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnJointPreStep", Startup,
              getCreationPhysicsHooks().fnJointPreStep),
      RW_HOOK("RigworkCommon/creation", "CreationPhysicsHooks::fnJointPostStep", Startup,
              getCreationPhysicsHooks().fnJointPostStep),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnUpdateTick", Startup,
              getCreationControllerHooks().fnUpdateTick),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnRelease", Startup,
              getCreationControllerHooks().fnRelease),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnUnload", Startup,
              getCreationControllerHooks().fnUnload),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnCheckCreationChanged", Startup,
              getCreationControllerHooks().fnCheckCreationChanged),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnGetBody", Startup,
              getCreationControllerHooks().fnGetBody),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnHostInfo", Startup,
              getCreationControllerHooks().fnHostInfo),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnControllerType", Startup,
              getCreationControllerHooks().fnControllerType),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnPrePhysicsTick", Startup,
              getCreationControllerHooks().fnPrePhysicsTick),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnPlacedOnLift", Startup,
              getCreationControllerHooks().fnPlacedOnLift),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnFrameUpdate", Startup,
              getCreationControllerHooks().fnFrameUpdate),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnRedrawVisuals", Startup,
              getCreationControllerHooks().fnRedrawVisuals),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnHost", Startup,
              getCreationControllerHooks().fnHost),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnRegistered", Startup,
              getCreationControllerHooks().fnRegistered),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnSetUp", Startup,
              getCreationControllerHooks().fnSetUp),
      RW_HOOK("RigworkCommon/creation", "CreationControllerHooks::fnWorldScriptCallback", Startup,
              getCreationControllerHooks().fnWorldScriptCallback),
      RW_HOOK("RigworkCommon/creation", "CreationRuleHooks::fnRestrictionsEnabled", Startup,
              getCreationRuleHooks().fnRestrictionsEnabled),
      // ---- physics ----
      RW_HOOK("RigworkCommon/physics", "PhysicsHooks::fnPlayerWarning", HostedGame,
              getPhysicsHooks().fnPlayerWarning),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnResolveSource", Startup,
              getProjectileHooks().fnResolveSource),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnFindChildShape", Startup,
              getProjectileHooks().fnFindChildShape),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnOnImpact", Startup,
              getProjectileHooks().fnOnImpact),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnOnFire", Startup, getProjectileHooks().fnOnFire),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnDestroyByHit", Startup,
              getProjectileHooks().fnDestroyByHit),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnUnitCharacterId", Startup,
              getProjectileHooks().fnUnitCharacterId),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnSpendAmmo", Startup,
              getProjectileHooks().fnSpendAmmo),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnPlayEffect", Startup,
              getProjectileHooks().fnPlayEffect),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnCreateAttachedEffect", Startup,
              getProjectileHooks().fnCreateAttachedEffect && getProjectileHooks().fnMoveAttachedEffect &&
                  getProjectileHooks().fnStopAttachedEffect),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnFindHarvestable", Startup,
              getProjectileHooks().fnFindHarvestable),
      RW_HOOK("RigworkCommon/physics", "ProjectileHooks::fnApplyCharacterImpulse", Startup,
              getProjectileHooks().fnApplyCharacterImpulse),
      RW_HOOK("RigworkCommon/physics", "SensorHooks::fnVisionCrossed", Startup,
              getSensorHooks().fnVisionCrossed),
      RW_HOOK("RigworkCommon/physics", "setContactProcessedHook", HostedGame, getContactProcessedHook()),
      RW_HOOK("RigworkCommon/physics", "DebrisManager::setCollisionPointsLoader", HostedGame,
              g_rigworkDebrisManager && g_rigworkDebrisManager->hasCollisionPointsLoader()),
      RW_HOOK("RigworkCommon/physics", "ProjectileManager::m_effectExists", HostedGame,
              g_rigworkProjectileManager && g_rigworkProjectileManager->m_effectExists),
      // ---- character ----
      RW_HOOK("RigworkCommon/character", "CharacterSeatHooks::fnSeatTransform", Startup,
              getCharacterSeatHooks().fnSeatTransform),
      RW_HOOK("RigworkCommon/character", "CharacterSeatHooks::fnDrawnSeatTransform", Startup,
              getCharacterSeatHooks().fnDrawnSeatTransform),
      RW_HOOK("RigworkCommon/character", "CharacterSeatHooks::fnReleaseInteraction", Startup,
              getCharacterSeatHooks().fnReleaseInteraction),
      RW_HOOK("RigworkCommon/character", "CharacterSeatHooks::fnSeatPose", Startup,
              getCharacterSeatHooks().fnSeatPose),
      RW_HOOK("RigworkCommon/character", "CharacterSeatHooks::fnSeatBodyVelocity", Startup,
              getCharacterSeatHooks().fnSeatBodyVelocity),
      RW_HOOK("RigworkCommon/character", "CharacterSeatHooks::fnSeatBodyProxy", Startup,
              getCharacterSeatHooks().fnSeatBodyProxy),
      RW_HOOK("RigworkCommon/character", "CharacterOwnerScripts::fnServerCollision", Startup,
              getCharacterOwnerScripts() && getCharacterOwnerScripts()->fnServerCollision),
      RW_HOOK("RigworkCommon/character", "CharacterOwnerScripts::fnServerCrush", Startup,
              getCharacterOwnerScripts() && getCharacterOwnerScripts()->fnServerCrush),
      RW_HOOK("RigworkCommon/character", "CharacterPlayerLooks::fnOfCharacter", Startup,
              getCharacterPlayerLooks() && getCharacterPlayerLooks()->fnOfCharacter),
      RW_HOOK("RigworkCommon/character", "CharacterPlayerLooks::fnOfUser", Startup,
              getCharacterPlayerLooks() && getCharacterPlayerLooks()->fnOfUser),
      // ---- unit ----
      RW_HOOK("RigworkCommon/unit", "setUnitAttackServices", Startup, getUnitAttackServices().fnMeleeAttack),
      // ---- world ----
      RW_HOOK("RigworkCommon/world", "WorldRemovalServices::fnDestroyHarvestables", Startup,
              getWorldRemovalServices().fnDestroyHarvestables),
      RW_HOOK("RigworkCommon/world", "WorldRemovalServices::fnDetachPlayerCharacter", Startup,
              getWorldRemovalServices().fnDetachPlayerCharacter),
      RW_HOOK("RigworkCommon/world", "PortalServices::findBody", Startup, getPortalServices().findBody),
      RW_HOOK("RigworkCommon/world", "PortalServices::collectCreation", Startup,
              getPortalServices().collectCreation),
      RW_HOOK("RigworkCommon/world", "PortalServices::seatedCharacters", Startup,
              getPortalServices().seatedCharacters),
      RW_HOOK("RigworkCommon/world", "PortalServices::tickPose", Startup, getPortalServices().tickPose),
      RW_HOOK("RigworkCommon/world", "PortalServices::releaseFromSeat", Startup,
              getPortalServices().releaseFromSeat),
      RW_HOOK("RigworkCommon/world", "PortalServices::findPlayerId", Startup,
              getPortalServices().findPlayerId),
      RW_HOOK("RigworkCommon/world", "PortalServices::queuePlayerSwap", Startup,
              getPortalServices().queuePlayerSwap),
      RW_HOOK("RigworkCommon/world", "PortalServices::queueUnitSwap", Startup,
              getPortalServices().queueUnitSwap),
      RW_HOOK("RigworkCommon/world", "PortalServices::queueTransferShapes", Startup,
              getPortalServices().queueTransferShapes),
      RW_HOOK("RigworkCommon/world", "CellHarvestableServices::fnCreate", Startup,
              getCellHarvestableServices().fnCreate),
      RW_HOOK("RigworkCommon/world", "CellHarvestableServices::fnApplyPlacement", Startup,
              getCellHarvestableServices().fnApplyPlacement),
      RW_HOOK("RigworkCommon/world", "CellHarvestableServices::fnAdd", Startup,
              getCellHarvestableServices().fnAdd),
      RW_HOOK("RigworkCommon/world", "CellHarvestableServices::fnUnloadCell", Startup,
              getCellHarvestableServices().fnUnloadCell),
      RW_HOOK("RigworkCommon/world", "CellHarvestableServices::fnUnloadWorld", Startup,
              getCellHarvestableServices().fnUnloadWorld),
      RW_HOOK("RigworkCommon/world", "CellHarvestableServices::fnAddWorld", Startup,
              getCellHarvestableServices().fnAddWorld),
      RW_HOOK("RigworkCommon/world", "CellScriptObjectServices::fnCellPresent", Startup,
              getCellScriptObjectServices().fnCellPresent),
      RW_HOOK("RigworkCommon/world", "CellScriptObjectServices::fnWorldPresent", Startup,
              getCellScriptObjectServices().fnWorldPresent),
      RW_HOOK("RigworkCommon/world", "CellScriptObjectServices::fnReleaseCell", Startup,
              getCellScriptObjectServices().fnReleaseCell),
      RW_HOOK("RigworkCommon/world", "CellScriptObjectServices::fnReleaseWorld", Startup,
              getCellScriptObjectServices().fnReleaseWorld),
      RW_HOOK("RigworkCommon/world", "CellCreationServices::fnBuild", Startup,
              getCellCreationServices().fnBuild),
      RW_HOOK("RigworkCommon/world", "WorldDatabaseRequests::requestWorld", HostedGame,
              g_rigworkWorldManager && g_rigworkWorldManager->getDatabaseRequests().requestWorld),
      RW_HOOK("RigworkCommon/world", "WorldDatabaseRequests::requestCellScriptObjects", HostedGame,
              g_rigworkWorldManager && g_rigworkWorldManager->getDatabaseRequests().requestCellScriptObjects),
      RW_HOOK("RigworkCommon/world", "WorldDatabaseRequests::requestCellCreations", HostedGame,
              g_rigworkWorldManager && g_rigworkWorldManager->getDatabaseRequests().requestCellCreations),
      RW_HOOK("RigworkCommon/world", "WorldDatabaseRequests::requestCellHarvestables", HostedGame,
              g_rigworkWorldManager && g_rigworkWorldManager->getDatabaseRequests().requestCellHarvestables),
      RW_HOOK("RigworkCommon/world", "WorldDatabaseRequests::requestCellVoxelTerrain", HostedGame,
              g_rigworkWorldManager && g_rigworkWorldManager->getDatabaseRequests().requestCellVoxelTerrain),
      RW_HOOK("RigworkCommon/world", "WorldManager::setPlayerAreaSource", HostedGame,
              g_rigworkWorldManager && g_rigworkWorldManager->hasPlayerAreaSource()),
      // ---- gameplay ----
      RW_HOOK("RigworkCommon/gameplay", "GameplayHooks::pBuilderGuideCreations", Startup,
              getGameplayHooks().pBuilderGuideCreations),
      RW_HOOK("RigworkCommon/gameplay", "GameplayHooks::fnDestroyShapeByHit", Startup,
              getGameplayHooks().fnDestroyShapeByHit),
      RW_HOOK("RigworkCommon/gameplay", "GameplayHooks::fnMeleeHitPart", Startup,
              getGameplayHooks().fnMeleeHitPart),
      RW_HOOK("RigworkCommon/gameplay", "GameplayHooks::fnProjectileHitPart", Startup,
              getGameplayHooks().fnProjectileHitPart),
      RW_HOOK("RigworkCommon/gameplay", "GameplayHooks::fnRemoveLift", Startup,
              getGameplayHooks().fnRemoveLift),
      // ---- scriptapi ----
      RW_HOOK("RigworkCommon/scriptapi", "ScriptPhysicsServices::fnExplode", Startup,
              ScriptApi::getScriptPhysicsServices().fnExplode),
      RW_HOOK("RigworkCommon/scriptapi", "ScriptPhysicsServices::fnQueueImpulse", Startup,
              ScriptApi::getScriptPhysicsServices().fnQueueImpulse),
      // ---- Boltvale/game ----
      RW_HOOK("Boltvale/game", "GameHooks::fnCurrentState", Startup,
              getGameHooks().fnCurrentState != nullptr),
      RW_HOOK("Boltvale/game", "GameHooks::fnWarpCursor", Startup, getGameHooks().fnWarpCursor != nullptr),
      RW_HOOK("Boltvale/game", "GameHooks::fnLoadingScreenShown", Startup,
              getGameHooks().fnLoadingScreenShown != nullptr),
      RW_HOOK("Boltvale/game", "GameHooks::fnApplyHostMultiplayerSetting", Startup,
              getGameHooks().fnApplyHostMultiplayerSetting != nullptr),
      // ---- Boltvale/net ----
      RW_HOOK("Boltvale/net", "ClientHooks::fnLocalCharacterId", Startup,
              getClientHooks().fnLocalCharacterId != nullptr),
      RW_HOOK("Boltvale/net", "ClientHooks::fnShownWorldId", Startup,
              getClientHooks().fnShownWorldId != nullptr),
      RW_HOOK("Boltvale/net", "ClientHooks::fnLiftAdded", Startup, getClientHooks().fnLiftAdded != nullptr),
      RW_HOOK("Boltvale/net", "ClientHooks::fnLiftRemoved", Startup,
              getClientHooks().fnLiftRemoved != nullptr),
      // ---- Boltvale/player ----
      RW_HOOK("Boltvale/player", "g_rigworkGameGuiServices", HostedGame, g_rigworkGameGuiServices != nullptr),
  };
  // A row reached through a manager or a lookup checks that pointer first, so a missing owner
  // reads as an empty hook and not as a crash. With g_rigworkSteamApi null, both platform/steam
  // rows are reported. Some rows cover several members: EffectHooks::debris and
  // ProjectileHooks::fnCreateAttachedEffect need three functions each, and one missing empties the
  // row. Others look at one member or one kind, such as setUnitAttackServices with fnMeleeAttack
  // and setRecordRunWriter with the Controller type, so a filled row vouches for that one alone.
  return s_vecHooks;
}

#undef RW_HOOK

// Runs the tests of one stage and collects the rows that fail, in table order, without logging or
// changing anything. The stages don't include one another: asking for HostedGame leaves out the
// Startup rows, so a full check needs a call for each stage. The pointers lead into the shared
// table and stay good while the program runs; the caller doesn't own them and must not delete
// them.
std::vector<const LayerHook*> findEmptyLayerHooks(LayerHookStage eStage) {
  // Stays empty when each hook of the stage is filled, and also when no row has that stage, so an
  // empty result alone doesn't prove that a test was run.
  std::vector<const LayerHook*> vecEmpty;
  // The row is taken by reference because its address goes into the result; a copy would leave a
  // pointer to a variable that is gone after each turn. The stage is compared first, so tests of
  // the other stage are not run at all. Example: with an empty Startup row, a filled Startup row
  // and an empty HostedGame row, a Startup call runs two tests and returns one pointer. fnFilled
  // is called without a null check, since the macro gives each row its lambda.
  for (const LayerHook& hook : getLayerHooks())
    if (hook.eStage == eStage && !hook.fnFilled()) vecEmpty.push_back(&hook);
  // The result is a picture of this moment. A hook filled afterwards remains in a list already
  // returned, so call again to see the new state.
  return vecEmpty;
}

// Logs a warning for each empty hook of the stage and returns how many there were; 0 means that no
// test of that stage failed. It neither throws nor stops the program, so what a nonzero count
// leads to is the caller's choice. Nothing is remembered between calls: a second check with the
// same hooks empty logs the same warnings again. A HostedGame check belongs in a running or
// loading game, since outside one the rows built on the helpers above answer false.
size_t checkLayerHooks(LayerHookStage eStage) {
  // The tests are run once and the list is kept, so the warnings and the returned count come from
  // the same pass and agree. Testing again for the count could give another number if a hook were
  // filled in between.
  const std::vector<const LayerHook*> vecEmpty = findEmptyLayerHooks(eStage);
  // The row's name and folder lead the reader to the place where the hook is declared; for the
  // fnShapeId row the parts logged are "BodyHooks::fnShapeId" and, in brackets,
  // "RigworkCommon/body". This is why both strings of a new row should match the code and its
  // README: nothing compares them, and a wrong name would show up only in this message.
  for (const LayerHook* pHook : vecEmpty)
    RW_LOG_WARNING("Layer hook not filled: ", pHook->szName, " (", pHook->szFolder, ")");
  // Counts rows and not single functions: a row that needs three functions adds 1 whether one or
  // all of them are missing, and a missing manager adds 1 for each row that goes through it, so
  // six for an absent g_rigworkLiftManager at a HostedGame check.
  return vecEmpty.size();
}
