#pragma once
// Every manager of one running game on this machine, on the host (whose listen server runs in the
// same process) and on a joined client alike. The play state creates one while it loads a game,
// calls its set-up steps once a frame behind the loading screen until each reports done, and then
// drives it every frame: update before the tasks, the frame update while the world tasks run, the
// logic task (run) beside them, and tick after every task of the frame has finished.
//
// Threads: the set-up steps, cleanup, update, frameUpdate and tick run on the main thread; run is
// the logic task on a frame task thread of its own. In a frame of two ticks the world tasks and the
// logic task meet once between the ticks (each world task sets its done-event and waits for the
// logic sync event; the logic task waits for the done-events, runs the synchronised step and sets
// the event), so any number of worlds meets without a deadlock.
#include "core/GameMode.h"
#include "core/LoadProgress.h"
#include "core/task/Task.h"
#include "network/GameInfo.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class AreaTriggerManager;
class AudioEvent;
class BuilderGuideManager;
class Effect;
class CharacterManagerClient;
class LiftManager;
class ChatCommandManager;
class ChatServer;
class ClientChatCommands;
class ClientWorld;
class Client2ServerEvents;
class CollisionEffects;
class CollisionEffectsFrame;
class ControllerFrame;
class ContainerManager2;
class CreationManagerClient;
class DebrisManager;
class EffectManager;
class EffectPartRenderableManager;
class GameScript;
class GenericDataManager;
class HarvestableManager;
class InGameGuiManager;
class InventoryItemDescriptions;
class LuaManager;
class PhysicsBase;
class MaterialIdManager;
class MeleeManager;
class MessageManager;
class MyPlayer;
class ParticleSystemManager;
class Pathfinder;
class PictureExporter;
class PictureExportQueue;
class PlayerManager;
class PortalManager;
class ProjectileManager;
class RagdollManager;
class RequestManager;
class ScriptableObjectManager;
class ScriptDataManager;
class ShapeManager;
class TaskManager;
class TerraformingManager;
class ToolManager;
class TransformManager;
class World;
class UniqueIdProvider;
class UnitManager;
class UuidNetworkMap;
class VoxelTerrainManager;
class WorldManager;

class GameInstance : public Task {
public:
  static constexpr float kTickPeriod = 0.025f; // 40 ticks a second
  static constexpr uint32_t kMaxTicksPerFrame = 2;

  // The tick bookkeeping that the play state's update writes.
  struct Ticks {
    uint32_t m_uTick = 0;          // the last tick started
    uint32_t m_uStartTick = 0;     // m_uTick when the game started
    float m_fTickTime = 0.0f;      // frame time not yet turned into ticks, in seconds
    uint32_t m_uSkippedTicks = 0;  // whole periods dropped because a frame held more than two
    uint32_t m_uTickCount = 0;     // ticks to run in this frame (0, 1 or 2)
    uint32_t m_uPrevTickCount = 0; // the previous frame's m_uTickCount
  };
  // Turns a frame's time into at most two ticks of 0.025 s; whole further periods are dropped and
  // counted as skipped, the remainder stays for the next frame.
  static void accumulateTicks(Ticks& ticks, float fDt);
  // A step's progress mapped into [fFrom, fTo] of the whole load: a failed step stays failed (0.0),
  // anything else becomes status 1 with the mapped progress, even a finished step.
  static LoadProgress remapProgress(const LoadProgress& progress, float fFrom, float fTo);

  // The game script file and class of a game mode; empty for modes without one.
  struct ScriptChoice {
    std::string sFile;
    std::string sClass;
  };
  static ScriptChoice chooseGameScript(uint32_t eGameMode);
  // The start data the game script gets: the game information's script data (a JSON text) with
  // "seed", "dev" and "worldFile" added by mode. False (with the reader's messages) when the text
  // does not parse.
  static bool buildScriptData(const GameInfo& gameInfo, Json::Value& out, std::string& sErrors);

  GameInstance(bool bIsServer, const GameInfo& gameInfo);
  ~GameInstance() override;
  GameInstance(const GameInstance&) = delete;
  GameInstance& operator=(const GameInstance&) = delete;

  // ---- staged set-up (main thread), each called until it reports done ----
  LoadProgress loadLuaManager();
  LoadProgress initManagers();
  LoadProgress initEffectManagers();
  // The game's content and every dependency of it, checked once a frame until all is installed
  // (items the workshop folder holds are installed on the way); a content that cannot be had fails
  // the load with a pop-up naming it and the contents that need it.
  LoadProgress downloadContent();
  // Installs what the check found, the custom game first; without a check, the game's own list.
  LoadProgress installContent();
  // The game's content list: a custom game's own content first, then the contents it uses.
  std::vector<UgcIdPair> gameContentList() const;
  // The character manager reads the character sets of the game's mode; true only in the call that
  // read them.
  bool loadCharacterSets();
  // The harvestable and kinematic definitions of the game's mode and installed content; true when
  // they were read in this call (never while the game mode is still unknown).
  bool loadHarvestableDefinitions();
  // The scriptable object definitions of the game's mode and installed content; true when they
  // were read in this call.
  bool loadScriptableObjectDefinitions();
  LoadProgress initToolSets();
  // The built-in shape sets a game reads: by its mode, a custom game's by the content it builds on.
  using BuiltInShapeSets = BuiltInContent;
  static BuiltInShapeSets builtInShapeSetsFor(uint32_t eGameMode, uint32_t eBaseGameContent);
  // One piece a call: the built-in sets (0.4 creative, 0.8 otherwise), then once the sets of the
  // installed content (0.85), then the registration of the new shapes (1.0); then done.
  LoadProgress initShapeSets();
  // The challenge builder's games picture their blueprints and levels: in that mode the picture
  // exporter is made once; true only in the call that made it.
  static constexpr uint32_t kPictureExportGameMode = 6;
  bool createPictureExporter();
  LoadProgress initProjectileSystem();
  LoadProgress initMeleeManager();
  LoadProgress initWorld();
  LoadProgress initVoxelTerrain();
  LoadProgress initGameScript();
  // The local player once its Player has arrived for the local user.
  LoadProgress initLocalPlayer(uint64_t uLocalUserId);
  void logInitializationData();
  // A joining client's game information, once the host's has arrived.
  void setGameInfo(const GameInfo& gameInfo);
  void start();

  // ---- the frame and tick cycle ----
  void update(float fDt);
  void frameUpdate(float fDt);
  // The logic task: the frame's ticks beside the world tasks.
  void run(float fDt) override;
  void tick(float fDt);
  void syncTick(uint32_t uTickIndex);
  // Hands the task manager the world tasks: one physics task per world, then the collision effects
  // and the debris and ragdoll managers.
  void startWorldTasks(TaskManager& taskManager);

  // Every world gets its physics once it is added; the host publishes each world's record to the
  // clients (initial data, so that a joining client has its worlds before it plays), and a client
  // makes the worlds of the records it received. Main thread, from the update and the world step.
  void setUpWorlds();
  // Host, classic games: world 0 made again when the save has its terrain data but no recipe.
  void recreateLegacyWorld();
  static constexpr const char* kLegacyWorldScriptFile =
      "$GAME_DATA/Scripts/game/worlds/ClassicCreativeTerrainWorld.lua";
  static constexpr const char* kLegacyWorldScriptClass = "ClassicCreativeTerrainWorld";

  // Host: the users whose characters keep the cells around them loaded in their worlds (with the
  // stored objects of those cells), each by its player's view distance. Before worlds are added.
  void setPlayerUsers(std::function<std::vector<uint64_t>()> users);
  // Client: every player's character keeps the cells around it loaded in its world, the local
  // player's by its view distance, the others' only the ground under them.
  void installClientPlayerAreas();
  // The local player's view distance: the "DrawDistance" setting, 1 when it is missing, 2 for a
  // value outside 1 to 4.
  static int32_t localViewDistance();
  // Host: in worlds whose cells the world does not build yet (no physics terrain), the stored
  // creations and script objects of the cells around the characters of these users (their cell
  // and its eight neighbours, 64 m cells) are asked of the save once each; a world made whole at
  // once (static terrain, indoors) is asked for whole, once.
  void loadCellsAroundCharacters(const std::vector<uint64_t>& vecUserIds);

  // ---- teardown (main thread) ----
  void cleanupGameObjects();
  void cleanup();

  bool isServer() const { return m_bIsServer; }
  const GameInfo& getGameInfo() const { return m_gameInfo; }
  Ticks& getTicks() { return m_ticks; }
  uint64_t getHostUserId() const { return m_uHostUserId; }
  void setHostUserId(uint64_t uUserId) {
    m_uHostUserId = uUserId;
    m_bHostUserIdSet = true;
  }
  bool hasHostUserId() const { return m_bHostUserIdSet; }

  Client2ServerEvents* getRequestQueues() const { return m_pClient2ServerEvents.get(); }
  ClientWorld* getClientWorld() const { return m_pClientWorld.get(); }
  MyPlayer* getLocalPlayer() const { return m_pMyPlayer.get(); }
  WorldManager* getWorldManager() const { return m_pWorldManager.get(); }
  GameScript* getGameScript() const { return m_pGameScript.get(); }
  LuaManager* getLuaManager() const { return m_pLuaManager.get(); }
  InGameGuiManager* getInGameGuiManager() const { return m_pInGameGuiManager.get(); }
  ScriptDataManager* getScriptDataManager() const { return m_pScriptDataManager.get(); }
  GenericDataManager* getGenericDataManager() const { return m_pGenericDataManager.get(); }
  PlayerManager* getPlayerManager() const { return m_pPlayerManager.get(); }
  UnitManager* getUnitManager() const { return m_pUnitManager.get(); }
  RequestManager* getRequestManager() const { return m_pRequestManager.get(); }
  PictureExportQueue* getPictureExportQueue() const { return m_pPictureExportQueue.get(); }
  // The sound of the game's surroundings and its reverb, started with the game by its mode.
  const std::shared_ptr<Effect>& getAmbienceEffect() const { return m_pAmbienceEffect; }
  const std::shared_ptr<AudioEvent>& getReverbEvent() const { return m_pReverbEvent; }

private:
  void releaseAll();
  // The step callbacks of a world's physics: before each step the request manager's impulses
  // (host), the creation manager's pre-step pass and the lifts; after it the area triggers'
  // contents and the creation manager's post-step pass. They run on that world's physics task.
  void installPhysicsCallbacks(const std::shared_ptr<World>& pWorld, PhysicsBase& physics);

  bool m_bIsServer;
  GameInfo m_gameInfo;
  std::shared_ptr<ChatCommandManager> m_pChatCommandManager;
  std::shared_ptr<UniqueIdProvider> m_pUniqueIdProvider;
  std::unique_ptr<TransformManager, void (*)(TransformManager*)> m_pTransformManager;
  std::shared_ptr<ContainerManager2> m_pContainerManager;
  std::shared_ptr<CreationManagerClient> m_pCreationManager;
  // The logic task's walk over the creation manager's controllers (tick and the end of tick).
  std::unique_ptr<ControllerFrame> m_pControllerFrame;
  std::shared_ptr<CharacterManagerClient> m_pCharacterManager;
  std::shared_ptr<LiftManager> m_pLiftManager;
  std::shared_ptr<HarvestableManager> m_pHarvestableManager;
  std::shared_ptr<ProjectileManager> m_pProjectileManager;
  std::shared_ptr<MeleeManager> m_pMeleeManager;
  std::shared_ptr<ToolManager> m_pToolManager;
  std::shared_ptr<ShapeManager> m_pShapeManager;
  std::unique_ptr<WorldManager> m_pWorldManager;
  std::unique_ptr<PlayerManager> m_pPlayerManager;
  std::shared_ptr<MyPlayer> m_pMyPlayer;
  std::unique_ptr<ClientWorld> m_pClientWorld;
  std::unique_ptr<Client2ServerEvents> m_pClient2ServerEvents;
  std::unique_ptr<UuidNetworkMap> m_pUuidNetworkMap;
  std::shared_ptr<MessageManager> m_pMessageManager;
  std::shared_ptr<InGameGuiManager> m_pInGameGuiManager;
  std::shared_ptr<ChatServer> m_pChatServer;
  std::shared_ptr<ClientChatCommands> m_pClientChatCommands;
  std::shared_ptr<LuaManager> m_pLuaManager;
  // The script API's builder guides, made with the Lua manager.
  std::unique_ptr<BuilderGuideManager> m_pBuilderGuideManager;
  std::shared_ptr<UnitManager> m_pUnitManager;
  std::shared_ptr<Pathfinder> m_pPathfinder;
  std::unique_ptr<GameScript> m_pGameScript;
  std::shared_ptr<ScriptDataManager> m_pScriptDataManager;
  std::shared_ptr<GenericDataManager> m_pGenericDataManager;
  std::shared_ptr<InventoryItemDescriptions> m_pInventoryItemDescriptions;
  std::shared_ptr<ParticleSystemManager> m_pParticleSystemManager;
  std::shared_ptr<EffectManager> m_pEffectManager;
  // The renderables effect parts show shapes with; made and let go with the effect manager.
  std::unique_ptr<EffectPartRenderableManager> m_pEffectPartRenderables;
  std::shared_ptr<MaterialIdManager> m_pMaterialIdManager;
  std::shared_ptr<RequestManager> m_pRequestManager;
  std::unique_ptr<AreaTriggerManager> m_pAreaTriggerManager;
  std::unique_ptr<TerraformingManager> m_pTerraformingManager;
  std::unique_ptr<PortalManager> m_pPortalManager;
  std::shared_ptr<CollisionEffects> m_pCollisionEffects;
  std::unique_ptr<CollisionEffectsFrame> m_pCollisionEffectsFrame;
  std::shared_ptr<PictureExporter> m_pPictureExporter;
  std::shared_ptr<PictureExportQueue> m_pPictureExportQueue;
  VoxelTerrainManager* m_pVoxelTerrainManager = nullptr;
  std::shared_ptr<Effect> m_pAmbienceEffect;
  std::shared_ptr<AudioEvent> m_pReverbEvent;
  ScriptableObjectManager* m_pScriptableObjectManager = nullptr;
  DebrisManager* m_pDebrisManager = nullptr;
  RagdollManager* m_pRagdollManager = nullptr;

  Ticks m_ticks;
  std::vector<uint16_t> m_vecPublishedWorlds;
  std::set<std::tuple<uint16_t, int32_t, int32_t>> m_setLoadedCells; // world, cell x, cell y
  bool m_bContentListed = false;
  // The content list as the last complete check grew it (dependencies included).
  std::vector<UgcIdPair> m_vecCheckedContents;
  bool m_bWorldSetUp = false;
  bool m_bContentShapeSetsLoaded = false;
  bool m_bShapeSetsLoaded = false;
  bool m_bStarted = false;
  uint64_t m_uHostUserId = 0;
  bool m_bHostUserIdSet = false;
  // The debris explosion effect the request manager plays: its id and instance limit.
  uint64_t m_uDebrisEffectId = 0;
  uint32_t m_uDebrisEffectLimit = 0;

public:
  uint64_t getDebrisEffectId() const { return m_uDebrisEffectId; }
  uint32_t getDebrisEffectLimit() const { return m_uDebrisEffectLimit; }
};
