// A hosted creative game on this machine: the real program hosts (menu "Play"), 8 headless clients
// join over UDP (game_bench_client), and once they all play the host puts up a 10,000-block
// creation (one standing body of 100 x 100 blocks). Over the next 10 seconds of play it measures
// the tick rate the host sustains (goal 40 a second), the longest frame (the creation's first save
// runs in it) and the bytes a second each client received (budget 81,920). The counters are the
// figures; run on SDL's offscreen driver.
#include "Boltvale/GameInstance.h"
#include "Boltvale/GameState.h"
#include "Boltvale/GameWindow.h"
#include "Boltvale/ListenServer.h"
#include "Boltvale/LoadingScreen.h"
#include "Boltvale/PlayState.h"
#include "Boltvale/Rigwork.h"
#include "Boltvale/program/GameProgram.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/ClientCommunication.h"
#include "network/SteamNetworkServer.h"
#include "network/UniqueIdProvider.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamSockets.h"
#include "savedb/DatabaseManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kClients = 8;
constexpr int kSide = 100; // blocks a side of the creation
// The id provider's kinds of bodies and child shapes, as the build handler takes them.
constexpr uint32_t kBodyIdKind = 0;
constexpr uint32_t kChildShapeIdKind = 2;

pid_t spawnClient(const std::vector<std::string>& vecArgs) {
  std::vector<std::string> vecAll = {RIGWORK_BENCH_CLIENT};
  vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
  std::vector<char*> argv;
  for (std::string& s : vecAll)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return pid;
}

// One standing body of kSide x kSide blocks, one child shape each, made as the build handler makes
// shapes.
void buildCreation() {
  if (g_rigworkCreationManager == nullptr || g_rigworkShapeManager == nullptr ||
      g_rigworkUniqueIdProvider == nullptr)
    return;
  Uuid block;
  for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
    if ((definition.m_uFlags & ShapeFlag::Block) != 0) {
      block = uuid;
      break;
    }
  UniqueIdProvider& ids = *g_rigworkUniqueIdProvider;
  auto pBody = std::make_shared<StaticBody>(uint32_t(ids.getNextId(kBodyIdKind)));
  NetObj::setSelf(pBody);
  pBody->m_gridOrigin = Vec3(4.0f, 4.0f, 0.0f);
  pBody->setWorldId(1);
  g_rigworkCreationManager->addBody(pBody, nullptr);
  for (int iY = 0; iY < kSide; ++iY)
    for (int iX = 0; iX < kSide; ++iX) {
      auto pShape = std::make_shared<ChildShape>(uint32_t(ids.getNextId(kChildShapeIdKind)), block,
                                                 Vec3i(iX, iY, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(1, 1, 1), 0xFF000000u | uint32_t(iX * 2 + iY * 512));
      NetObj::setSelf(pShape);
      g_rigworkCreationManager->addChildShape(pShape);
      g_rigworkCreationManager->mergeIntoBody(pShape, pBody);
    }
}

void BM_HostedGameWithEightClients(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const fs::path root = fs::temp_directory_path() / ("rigwork-bench-hosted-" + std::to_string(::getpid()));
  fs::create_directories(root / "user" / "User" / "DefaultUser");
  setenv("RIGWORK_USER_DIR", (root / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (root / "logs").c_str(), 1);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
  const std::string sRendezvous = (root / "rendezvous").string(), sStop = (root / "stop").string();

  enum class Step { Menu, Loading, Joining, Measuring, Leaving, Done, Failed };
  Step eStep = Step::Menu;
  std::vector<pid_t> vecClients;
  Clock::time_point joinStart, measureStart, lastFrame;
  uint32_t uStartTick = 0, uEndTick = 0;
  double dLongestFrame = 0.0, dMeasured = 0.0;
  for (auto _ : state) {
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      const Clock::time_point now = Clock::now();
      auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
      switch (eStep) {
      case Step::Menu:
        if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
        if (MyGUI::Widget* pButton =
                MyGUI::Gui::getInstance().findWidget<MyGUI::Widget>("PlayButton", false)) {
          pButton->eventMouseButtonClick(pButton);
          eStep = Step::Loading;
        }
        return;
      case Step::Loading: {
        if (pPlay == nullptr || pPlay->getListenServer() == nullptr || game.getLoadingScreen()->isShown())
          return;
        SteamNetworkServer* pServer = pPlay->getListenServer()->getNetworkServer();
        std::string sAddress = g_rigworkSteamApi->getSockets().getListenAddress(pServer->m_hSock);
        sAddress = "127.0.0.1" + sAddress.substr(sAddress.rfind(':'));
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
        if (vecClients.size() < size_t(kClients) &&
            now - joinStart > std::chrono::milliseconds(400) * int(vecClients.size())) {
          const std::string sResult = (root / ("client" + std::to_string(vecClients.size()))).string();
          vecClients.push_back(spawnClient({sRendezvous, sResult, sStop}));
        }
        if (pPlay->getListenServer()->getNetworkServer()->getClientCommunication()->getClients().size() <
            size_t(kClients + 1))
          return;
        buildCreation();
        eStep = Step::Measuring;
        return;
      case Step::Measuring:
        // From the frame after the one that put the creation up.
        if (uStartTick == 0) {
          uStartTick = pPlay->getGameInstance()->getTicks().uServerTick;
          measureStart = lastFrame = now;
          return;
        }
        dLongestFrame = std::max(dLongestFrame, std::chrono::duration<double>(now - lastFrame).count());
        lastFrame = now;
        if (now - measureStart < std::chrono::seconds(10)) return;
        uEndTick = pPlay->getGameInstance()->getTicks().uServerTick;
        dMeasured = std::chrono::duration<double>(now - measureStart).count();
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
    state.SkipWithError(
        ("the hosted game ended at step " + std::to_string(int(eStep)) + ", logs in " + root.string())
            .c_str());
    return;
  }
  state.counters["clients"] = iReported;
  // The fewest child shapes any client was sent (the creation has kSide * kSide).
  state.counters["client_shapes_min"] = dMinShapes;
  state.counters["tick_rate"] = dMeasured > 0.0 ? double(uEndTick - uStartTick) / dMeasured : 0.0;
  state.counters["longest_frame_ms"] = dLongestFrame * 1000.0;
  state.counters["client_Bps_mean"] = iReported > 0 ? dSum / iReported : 0.0;
  state.counters["client_Bps_max"] = dMax;
  state.counters["client_Bps_budget"] = 81920.0;
  std::error_code error;
  fs::remove_all(root, error);
}
BENCHMARK(BM_HostedGameWithEightClients)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
