// A hosted creative game on this machine: the real program hosts (menu "Play") and draws its own
// view, headless clients join over UDP (game_bench_client), and once they all play the host
// imports a creation: a square plate of blocks on four wheels, each on a bearing that the plate's
// electric engine turns. Over the next 10 seconds of play, while it drives, it measures the tick
// rate the host sustains (goal 40 a second), its mean and longest frame (the creation's first save
// runs in the longest), the frame that imports it (import_frame_ms, not among the measured ones),
// the longest frame that ended while the save's task was writing (goal under
// one tick, 25 ms), the bytes a second each client received (budget 81,920) and how far the plate
// went between two of its physics steps. The game has a fixed seed and the car waits for the
// cells around it, so that every run drives the same ground. The counters are the figures; run on
// SDL's offscreen driver. The cases: 10,000 blocks with 8 clients, the same with the host's world
// drawing switched off from the frame that imports the car to the end of the measured seconds (the
// render state manager without its renderer: scenes still collected, nothing drawn), and 100,000 blocks with
// 16 clients (goal sim speed 1.0 on 8 cores). RIGWORK_BENCH_CLIENTS overrides the number of clients.
// RIGWORK_BENCH_FRAME_LOG names a file that takes one line per measured frame (its number, when it
// ended on the steady clock in ns, its length in ms, 1 if the save was writing), so that a profile
// taken with the same clock (perf record -k CLOCK_MONOTONIC) can be cut to the worst frames.
// RIGWORK_BENCH_CLIENT_CPUS (a CPU list, "8-14") runs the clients on those CPUs, as other players'
// machines would be, instead of on the host's: `taskset -c 0-7` on the whole bench puts the host
// and all its clients on the same 8 cores unless it is set. bench/README.md says which set-up
// each figure is from.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/GameMode.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/ClientCommunication.h"
#include "network/SteamNetworkServer.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamSockets.h"
#include "renderer/RenderStateManager.h"
#include "request/CreationImporter.h"
#include "savedb/DatabaseManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <MyGUI.h>
#include <benchmark/benchmark.h>
#include <json/value.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kDefaultClients = 8;
int g_iClients = kDefaultClients;
int clientCount() {
  const char* sz = std::getenv("RIGWORK_BENCH_CLIENTS");
  return sz ? std::max(0, std::atoi(sz)) : g_iClients;
}
int g_iSide = 100; // blocks a side of the creation (the case's)
constexpr uint32_t kSeed = 1234;
// The plate's path: from the step it has settled on its wheels to the end of its drive.
constexpr int32_t kSettleSteps = 40, kDriveEndStep = 400;

// A CPU list as taskset takes it ("8-14", "8,10,12-13"); false when it names no CPU or is malformed.
bool parseCpuList(const char* sz, cpu_set_t& set) {
  CPU_ZERO(&set);
  bool bAny = false;
  std::stringstream in(sz);
  std::string sPart;
  while (std::getline(in, sPart, ',')) {
    int iFirst = -1, iLast = -1;
    char cDash = 0;
    std::stringstream part(sPart);
    if (!(part >> iFirst)) return false;
    if (part >> cDash) {
      if (cDash != '-' || !(part >> iLast)) return false;
    } else {
      iLast = iFirst;
    }
    if (iFirst < 0 || iLast < iFirst || iLast >= CPU_SETSIZE) return false;
    for (int i = iFirst; i <= iLast; ++i)
      CPU_SET(i, &set);
    bAny = true;
  }
  return bAny;
}

// The clients stand for other players' machines: RIGWORK_BENCH_CLIENT_CPUS (a CPU list) runs them
// on those CPUs, away from the host's. Unset, they share whatever CPUs the bench was given.
pid_t spawnClient(const std::vector<std::string>& vecArgs) {
  std::vector<std::string> vecAll = {RIGWORK_BENCH_CLIENT};
  vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
  std::vector<char*> argv;
  for (std::string& s : vecAll)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  // A spawned process takes the spawning thread's CPUs from its first instruction: this thread
  // moves to the clients' CPUs for the spawn and back after it.
  cpu_set_t clientCpus, ownCpus;
  const char* szCpus = std::getenv("RIGWORK_BENCH_CLIENT_CPUS");
  const bool bMove = szCpus != nullptr && *szCpus && parseCpuList(szCpus, clientCpus) &&
                     sched_getaffinity(0, sizeof(ownCpus), &ownCpus) == 0 &&
                     sched_setaffinity(0, sizeof(clientCpus), &clientCpus) == 0;
  if (szCpus != nullptr && *szCpus && !bMove)
    std::fprintf(stderr, "RIGWORK_BENCH_CLIENT_CPUS=%s is not a CPU list this machine has\n", szCpus);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (bMove) sched_setaffinity(0, sizeof(ownCpus), &ownCpus);
  return pid;
}

Uuid shapeNamed(const std::string& sName, bool bBlock) {
  for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
    if (bBlock ? (definition.m_uFlags & ShapeFlag::Block) != 0 : definition.m_name == sName) return uuid;
  return Uuid();
}

Json::Value cell(int32_t iX, int32_t iY, int32_t iZ) {
  Json::Value v;
  v["x"] = iX;
  v["y"] = iY;
  v["z"] = iZ;
  return v;
}

// The car as a blueprint, imported as the host imports a player's: the plate (blocks at z 0, the
// engine on top), and four wheels, each a body of its own on a bearing at a side of the plate that
// points away from it. The engine turns the bearings, one side reversed so that both push forward.
Json::Value carBlueprint(const Uuid& block, const Uuid& wheel, const Uuid& bearing, const Uuid& engine) {
  Json::Value root;
  root["version"] = 4;
  Json::Value plate;
  plate["type"] = 0; // dynamic
  Json::Value& childs = plate["childs"];
  for (int iY = 0; iY < g_iSide; ++iY)
    for (int iX = 0; iX < g_iSide; ++iX) {
      Json::Value child;
      child["shapeId"] = block.toString();
      child["pos"] = cell(iX, iY, 0);
      child["bounds"] = cell(1, 1, 1);
      child["xaxis"] = 1;
      child["zaxis"] = 3;
      childs.append(child);
    }
  struct Side {
    int32_t iBlockX, iBearingX, iAxis, iWheelX;
    int32_t iReverse;
  };
  // A bearing has no length: its wheel starts at the bearing's own cell on the far side.
  const Side arrSides[] = {{0, -1, -1, -2, 0}, {g_iSide - 1, g_iSide, 1, g_iSide, 1}};
  const int32_t arrRows[] = {10, g_iSide - 11};
  Json::Value bodies(Json::arrayValue);
  Json::Value joints(Json::arrayValue);
  Json::Value engineJoints(Json::arrayValue);
  int32_t iJointId = 1;
  int32_t iChild = g_iSide * g_iSide + 1; // after the plate's blocks and the engine
  for (const Side& side : arrSides)
    for (int32_t iRow : arrRows) {
      const int32_t iHost = iRow * g_iSide + side.iBlockX;
      Json::Value hosted;
      hosted["id"] = iJointId;
      childs[iHost]["joints"].append(hosted);
      Json::Value wheelBody;
      wheelBody["type"] = 0;
      Json::Value wheelChild;
      wheelChild["shapeId"] = wheel.toString();
      wheelChild["pos"] = cell(side.iWheelX, iRow - 2, -2);
      wheelChild["xaxis"] = 1;
      wheelChild["zaxis"] = 3;
      wheelChild["joints"].append(hosted);
      wheelBody["childs"].append(wheelChild);
      bodies.append(wheelBody);
      Json::Value joint;
      joint["id"] = iJointId;
      joint["shapeId"] = bearing.toString();
      joint["childA"] = iHost;
      joint["childB"] = iChild++;
      joint["posA"] = cell(side.iBearingX, iRow, 0);
      joint["posB"] = cell(side.iBearingX, iRow, 0);
      joint["zaxisA"] = joint["zaxisB"] = side.iAxis; // +-1: along x
      joint["xaxisA"] = joint["xaxisB"] = 2;
      joints.append(joint);
      Json::Value driven;
      driven["id"] = iJointId;
      driven["reverse"] = side.iReverse;
      engineJoints.append(driven);
      ++iJointId;
    }
  Json::Value engineChild;
  engineChild["shapeId"] = engine.toString();
  engineChild["pos"] = cell(g_iSide / 2, g_iSide / 2, 1);
  engineChild["xaxis"] = 1;
  engineChild["zaxis"] = 3;
  Json::Value& controller = engineChild["controller"];
  controller["id"] = 1;
  controller["joints"] = engineJoints;
  controller["gear"] = 1;
  childs.append(engineChild);
  Json::Value& allBodies = root["bodies"];
  allBodies.append(plate);
  for (const Json::Value& body : bodies)
    allBodies.append(body);
  root["joints"] = joints;
  return root;
}

// The ground's height under the car's middle, once the cell there has its surface.
bool groundHeight(float& fZ) {
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(1) : nullptr;
  if (!pWorld || !pWorld->m_pPhysics) return false;
  const float fMiddle = 4.0f + float(g_iSide) * 0.125f;
  RaycastResult hit;
  if (!pWorld->m_pPhysics->raycast(btVector3(fMiddle, fMiddle, 300.0f), btVector3(0.0f, 0.0f, -600.0f), hit,
                                   -1))
    return false;
  fZ = float(hit.pointWorld.z());
  return true;
}

// Whether every cell the car stands on or drives into has all it asked for (ground, assets, clutter
// and the rest): the car then meets the same world whenever the cells happened to load.
bool cellsAroundTheCarLoaded() {
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(1) : nullptr;
  if (!pWorld) return false;
  for (int32_t iY = -2; iY <= 1; ++iY)
    for (int32_t iX = -1; iX <= 1; ++iX) {
      const uint32_t uRequested = pWorld->getRequestedFeatures(iX, iY);
      if (uRequested == 0 || (pWorld->getPresentFeatures(iX, iY) & uRequested) != uRequested) return false;
    }
  return true;
}

// Imports the car (its blueprint, made beforehand) onto the ground near the spawn; false (with the
// importer's code) when refused.
bool buildCreation(const Json::Value& blueprint, float fGround, std::string& sError) {
  if (g_rigworkCreationManager == nullptr || g_rigworkShapeManager == nullptr ||
      g_rigworkUniqueIdProvider == nullptr) {
    sError = "no creation manager";
    return false;
  }
  CreationImporter importer(1, 0xFF, *g_rigworkUniqueIdProvider);
  CreationImport import;
  // The wheels reach 0.5 m below the plate's grid; they start just above the ground.
  if (!importer.importFromJson(blueprint, Vec3(4.0f, 4.0f, fGround + 0.6f), Quat(1.0f, 0.0f, 0.0f, 0.0f),
                               import)) {
    sError = "import refused with code " + std::to_string(int(import.resultCode));
    return false;
  }
  addImportedCreation(import);
  return true;
}

// Where the plate is (metres): the body of the creation with the most shapes, as its physics has it.
Vec3 platePosition() {
  Vec3 position(0.0f);
  size_t uMost = 0;
  if (g_rigworkCreationManager == nullptr) return position;
  for (const std::shared_ptr<RigidBody>& pBody : g_rigworkCreationManager->getBodiesInWorld(1)) {
    const size_t uShapes = g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()).size();
    std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
    if (uShapes <= uMost || !pProxy || !pProxy->m_pDynamicsWorldRigidBody) continue;
    uMost = uShapes;
    const btVector3 at = pProxy->m_pDynamicsWorldRigidBody->getCenterOfMassPosition();
    position = Vec3(at.x(), at.y(), at.z());
  }
  return position;
}

void BM_HostedGame(benchmark::State& state) {
  g_iSide = int(state.range(0));
  g_iClients = int(state.range(1));
  const bool bDrawing = state.range(2) != 0;
  // The user folder's cache (the meshes imported from their sources, the compiled shaders): 0 a
  // fresh one, as on a first start; 1 a fresh one, kept for the next row; 2 the one the row before
  // kept, as on a later start (the same car imported again finds its meshes there).
  const int64_t iCache = state.range(3);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const fs::path root = fs::temp_directory_path() / ("rigwork-bench-hosted-" + std::to_string(::getpid()));
  fs::create_directories(root / "user" / "User" / "DefaultUser");
  setenv("RIGWORK_USER_DIR", (root / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (root / "logs").c_str(), 1);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
  const std::string sRendezvous = (root / "rendezvous").string(), sStop = (root / "stop").string();
  const fs::path kept =
      fs::temp_directory_path() / ("rigwork-bench-hosted-cache-" + std::to_string(::getpid()));
  if (iCache == 2) {
    std::error_code error;
    fs::rename(kept, root / "user" / "Cache", error);
    if (error) {
      fs::remove_all(root, error);
      state.SkipWithError("no cache kept by the row before");
      return;
    }
  }

  enum class Step { Menu, Loading, Joining, Measuring, Leaving, Done, Failed };
  Step eStep = Step::Menu;
  std::vector<pid_t> vecClients;
  Clock::time_point joinStart, measureStart, lastFrame;
  uint32_t uStartTick = 0, uEndTick = 0, uStartSkipped = 0, uEndSkipped = 0;
  // Simulated time at either end of the window: whole ticks plus the part of a period the accumulator
  // holds, so the figure is not off by the up to one tick that a frame boundary leaves over.
  double dStartSimTime = 0.0, dEndSimTime = 0.0;
  double dLongestFrame = 0.0, dMeasured = 0.0;
  uint64_t uMeasuredFrames = 0;
  // The frames that ended while the save's task was writing (it runs beside the main thread), the
  // longest of them, and the frames that held more time than the two ticks a frame may run.
  double dLongestSaveFrame = 0.0;
  uint64_t uSaveFrames = 0, uFramesOverTwoTicks = 0;
  // The frames over one tick (25 ms), and which measured frame was the longest (1: the first).
  uint64_t uFramesOverOneTick = 0, uLongestFrameAt = 0;
  // The frame that imports the car, not among the measured ones: from its onFrame (just before the
  // import) to the next frame's, so the import itself, the first tick over the new shapes and the
  // meshing of its cells.
  Clock::time_point importStart;
  double dImportFrame = 0.0;
  rend::Renderer* pDetachedRenderer = nullptr;
  std::string sBuildError;
  Vec3 startPosition(0.0f), endPosition(0.0f);
  bool bPathHooked = false;
  // The car's blueprint, made before the frame that imports it is timed (a player's comes from a
  // file the game has read).
  Json::Value blueprint;
  auto carBlueprintMade = [&blueprint](std::string& sError) {
    if (g_rigworkShapeManager == nullptr) {
      sError = "no shape manager";
      return false;
    }
    const Uuid block = shapeNamed("", true), wheel = shapeNamed("Wheel", false),
               bearing = shapeNamed("Bearing", false), engine = shapeNamed("Electric engine", false);
    blueprint = carBlueprint(block, wheel, bearing, engine);
    return true;
  };
  std::atomic<int32_t> iSteps{0};
  std::ofstream frameLog;
  if (const char* szFrameLog = std::getenv("RIGWORK_BENCH_FRAME_LOG"); szFrameLog != nullptr && *szFrameLog)
    frameLog.open(szFrameLog, std::ios::app);
  for (auto _ : state) {
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      const Clock::time_point now = Clock::now();
      auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
      switch (eStep) {
      case Step::Menu: {
        if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
        // A new creative game on generated ground, started as the creative menu's "Create" starts
        // one, with the same ground every run (a new game's seed is the clock's).
        auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
        if (pMenu == nullptr) return;
        if (!GameStartupParams::create("Bench" + std::to_string(::getpid()) + ".db", EGameMode::AlphaTerrain,
                                       "{}", UgcIdPair{}, UgcIdPair{}, {}, pMenu->getStartRequest())) {
          sBuildError = "the game could not be started";
          eStep = Step::Failed;
          game.getWindow()->postQuit();
          return;
        }
        pMenu->getStartRequest().m_gameInfo.m_uSeed = kSeed;
        pMenu->requestState(GameStateType::Game);
        eStep = Step::Loading;
        return;
      }
      case Step::Loading: {
        if (pPlay == nullptr || pPlay->getListenServer() == nullptr || game.getLoadingScreen()->isShown())
          return;
        SteamNetworkServer* pServer = pPlay->getListenServer()->getNetworkServer();
        std::string sAddress = g_rigworkSteamApi->getSockets()->getListenAddress(pServer->m_hSock);
        // The host may open its socket a few frames after the loading screen goes.
        const size_t uColon = sAddress.rfind(':');
        if (uColon == std::string::npos) return;
        sAddress = "127.0.0.1" + sAddress.substr(uColon);
        std::ofstream(sRendezvous) << g_rigworkSteamApi->getSteamId() << ' ' << sAddress << ' '
                                   << pServer->m_passphrase << '\n';
        joinStart = now;
        eStep = Step::Joining;
        return;
      }
      case Step::Joining:
        if (pPlay == nullptr) return;
        if (now - joinStart > std::chrono::seconds(90)) {
          eStep = Step::Failed;
          game.getWindow()->postQuit();
          return;
        }
        // One client at a time: the host admits only a few unproven connections from one address.
        if (vecClients.size() < size_t(clientCount()) &&
            now - joinStart > std::chrono::milliseconds(400) * int(vecClients.size())) {
          const std::string sResult = (root / ("client" + std::to_string(vecClients.size()))).string();
          vecClients.push_back(spawnClient({sRendezvous, sResult, sStop}));
        }
        if (pPlay->getListenServer()->getNetworkServer()->getClientCommunication()->getClients().size() <
            size_t(clientCount() + 1))
          return;
        // The car waits for the ground under it and the world around it.
        if (float fGround = 0.0f; !cellsAroundTheCarLoaded() || !groundHeight(fGround)) {
          if (now - joinStart > std::chrono::seconds(90)) {
            sBuildError = "no ground under the car";
            eStep = Step::Failed;
            game.getWindow()->postQuit();
          }
          return;
        } else if (!carBlueprintMade(sBuildError)) {
          eStep = Step::Failed;
          game.getWindow()->postQuit();
          return;
        } else if (importStart = Clock::now(); !buildCreation(blueprint, fGround, sBuildError)) {
          eStep = Step::Failed;
          game.getWindow()->postQuit();
          return;
        }
        // Not drawn: the drawing stops with this frame, so that the first measured frame does not
        // wait for the software rasteriser to finish drawing the frame before it (the first with
        // the car, which is not measured).
        if (!bDrawing && g_rigworkRenderStateManager != nullptr) {
          pDetachedRenderer = g_rigworkRenderStateManager->getRenderer();
          g_rigworkRenderStateManager->setRenderer(nullptr);
        }
        eStep = Step::Measuring;
        return;
      case Step::Measuring:
        // From the frame after the one that put the creation up.
        if (uStartTick == 0) {
          const GameInstance::Ticks& ticks = pPlay->getGameInstance()->getTicks();
          uStartTick = ticks.m_uTick;
          uStartSkipped = ticks.m_uSkippedTicks;
          dStartSimTime = (double(ticks.m_uTick) + double(ticks.m_fTickTime) / GameInstance::kTickPeriod) *
                          GameInstance::kTickPeriod;
          measureStart = lastFrame = now;
          dImportFrame = std::chrono::duration<double>(now - importStart).count();
          if (frameLog.is_open())
            frameLog << "0 "
                     << std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()
                     << ' ' << dImportFrame * 1000.0 << " 0\n";
          return;
        }
        // The plate's path is taken at the physics steps themselves, so that how the steps fall into
        // frames does not move the window: from the step it has settled on its wheels to the end
        // of its drive.
        if (!bPathHooked) {
          std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(1);
          if (pWorld && pWorld->m_pPhysics) {
            bPathHooked = true;
            auto fnGame = pWorld->m_pPhysics->m_postTickCallback;
            pWorld->m_pPhysics->m_postTickCallback = [fnGame, &iSteps, &startPosition,
                                                      &endPosition](int32_t iStep) {
              if (fnGame) fnGame(iStep);
              const int32_t iDone = ++iSteps;
              if (iDone == kSettleSteps) startPosition = platePosition();
              if (iDone == kDriveEndStep) endPosition = platePosition();
            };
          }
        }
        {
          const double dFrame = std::chrono::duration<double>(now - lastFrame).count();
          if (dFrame > dLongestFrame) uLongestFrameAt = uMeasuredFrames + 1;
          dLongestFrame = std::max(dLongestFrame, dFrame);
          if (dFrame > 2.0 * GameInstance::kTickPeriod) ++uFramesOverTwoTicks;
          if (dFrame > GameInstance::kTickPeriod) ++uFramesOverOneTick;
          DatabaseManager* pSave = pPlay->getListenServer()->getDatabaseManager();
          const bool bSaving = pSave != nullptr && !pSave->getTaskHandle().isDone();
          if (bSaving) {
            ++uSaveFrames;
            dLongestSaveFrame = std::max(dLongestSaveFrame, dFrame);
          }
          if (frameLog.is_open())
            frameLog << uMeasuredFrames + 1 << ' '
                     << std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()
                     << ' ' << dFrame * 1000.0 << ' ' << (bSaving ? 1 : 0) << '\n';
        }
        lastFrame = now;
        ++uMeasuredFrames;
        // Ten seconds of wall time, and the steps of the drive (a host that runs late takes longer).
        if (now - measureStart < std::chrono::seconds(10) ||
            (iSteps.load() < kDriveEndStep && now - measureStart < std::chrono::seconds(60)))
          return;
        {
          const GameInstance::Ticks& ticks = pPlay->getGameInstance()->getTicks();
          uEndTick = ticks.m_uTick;
          uEndSkipped = ticks.m_uSkippedTicks;
          dEndSimTime = (double(ticks.m_uTick) + double(ticks.m_fTickTime) / GameInstance::kTickPeriod) *
                        GameInstance::kTickPeriod;
        }
        dMeasured = std::chrono::duration<double>(now - measureStart).count();
        if (pDetachedRenderer != nullptr) g_rigworkRenderStateManager->setRenderer(pDetachedRenderer);
        pDetachedRenderer = nullptr;
        std::ofstream(sStop) << "stop\n";
        pPlay->requestLeave();
        eStep = Step::Leaving;
        return;
      case Step::Leaving:
        if (game.getCurrentStateType() != GameStateType::Menu) return;
        eStep = Step::Done;
        game.getWindow()->postQuit();
        return;
      default:
        return;
      }
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    runGameProgram(2, arrArgs, hooks);
  }
  std::ofstream(sStop) << "stop\n";
  double dSum = 0.0, dMax = 0.0, dMinShapes = 0.0;
  int iReported = 0;
  for (size_t i = 0; i < vecClients.size(); ++i) {
    int iStatus = 0;
    waitpid(vecClients[i], &iStatus, 0);
    std::ifstream in(root / ("client" + std::to_string(i)));
    double dBytes = 0.0, dSeconds = 0.0, dShapes = 0.0;
    if (in >> dBytes >> dSeconds >> dShapes && dSeconds > 0.0) {
      dMinShapes = iReported == 0 ? dShapes : std::min(dMinShapes, dShapes);
      dSum += dBytes / dSeconds;
      dMax = std::max(dMax, dBytes / dSeconds);
      ++iReported;
    }
  }
  if (eStep != Step::Done) {
    // The logs stay for a look.
    state.SkipWithError(("the hosted game ended at step " + std::to_string(int(eStep)) + " " + sBuildError +
                         ", logs in " + root.string())
                            .c_str());
    return;
  }
  state.counters["clients"] = iReported;
  // The fewest child shapes any client was sent (the creation has g_iSide * g_iSide).
  state.counters["client_shapes_min"] = dMinShapes;
  // Ticks the host ran per second of wall time, and simulated seconds per wall second (1.0 when
  // the host keeps up); ticks dropped by the frame cap show in skipped_ticks.
  state.counters["ticks_run"] = double(uEndTick - uStartTick);
  state.counters["tick_rate"] =
      dMeasured > 0.0 ? (dEndSimTime - dStartSimTime) / GameInstance::kTickPeriod / dMeasured : 0.0;
  state.counters["sim_speed"] = dMeasured > 0.0 ? (dEndSimTime - dStartSimTime) / dMeasured : 0.0;
  state.counters["skipped_ticks"] = double(uEndSkipped - uStartSkipped);
  state.counters["longest_frame_ms"] = dLongestFrame * 1000.0;
  // Goal: under one tick (25 ms) while the save writes.
  state.counters["save_frames"] = double(uSaveFrames);
  state.counters["longest_save_frame_ms"] = dLongestSaveFrame * 1000.0;
  state.counters["frames_over_2_ticks"] = double(uFramesOverTwoTicks);
  state.counters["frames_over_1_tick"] = double(uFramesOverOneTick);
  state.counters["longest_frame_at"] = double(uLongestFrameAt);
  state.counters["import_frame_ms"] = dImportFrame * 1000.0;
  state.counters["frame_ms_mean"] = uMeasuredFrames > 0 ? dMeasured * 1000.0 / double(uMeasuredFrames) : 0.0;
  state.counters["drawing"] = bDrawing ? 1.0 : 0.0;
  state.counters["warm_cache"] = iCache == 2 ? 1.0 : 0.0;
  state.counters["blocks"] = double(g_iSide) * double(g_iSide);
  state.counters["client_Bps_mean"] = iReported > 0 ? dSum / iReported : 0.0;
  state.counters["client_Bps_max"] = dMax;
  state.counters["client_Bps_budget"] = 81920.0;
  // How far the engine drove the plate from its 40th step to its 400th (metres, on the ground
  // plane): the same every run, as the same steps drive the same path. A host too slow to reach
  // the 400th step in the minute it is given has no such figure (-1); drive_steps says how far it got.
  state.counters["drive_steps"] = double(iSteps.load());
  state.counters["driven_m"] =
      iSteps.load() >= kDriveEndStep
          ? double(glm::length(glm::vec2(endPosition.x - startPosition.x, endPosition.y - startPosition.y)))
          : -1.0;
  std::error_code error;
  if (iCache == 1) {
    fs::remove_all(kept, error);
    fs::rename(root / "user" / "Cache", kept, error);
  }
  fs::remove_all(root, error);
}
// Blocks a side, clients, drawing, cache (fresh; fresh and kept; the one kept by the row before).
BENCHMARK(BM_HostedGame)
    ->ArgNames({"side", "clients", "drawing", "cache"})
    ->Args({100, 8, 1, 0})
    ->Args({100, 8, 0, 1})
    ->Args({100, 8, 0, 2})
    ->Args({316, 16, 1, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
