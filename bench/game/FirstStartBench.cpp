// The game's start to its first usable menu frame, as a player meets it: the real program started
// on a fresh user and cache folder (and an empty driver shader cache, as on a machine that never
// ran the game), and again on the folders that first start filled (warm). Each start is its own
// process; the times are read off the program's log as its lines appear (the log is flushed line
// by line): the shader registration, the fonts and GUI, the menu's load, and the loading screen
// going away ("Loading screen time"), after which the next frame is the usable menu. The loading
// screen's minimum display time (more than 3 whole seconds from the menu's load request) is counted
// apart: "min_hold_s" is how long the screen stayed up after the menu had loaded.
//
// RIGWORK_BENCH_GAME names another build's program, so that two builds run side by side with the
// same measure. Run on SDL's offscreen driver by default (or Xvfb with SDL_VIDEODRIVER=x11).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct StartTimes {
  bool bReached = false;
  double fShadersReady = 0.0;  // when the registration's line appeared
  double fShaderSeconds = 0.0; // the registration's own measure
  double fFontsStart = 0.0;
  double fGuiReady = 0.0;
  double fMenuRequested = 0.0;
  double fMenuLoaded = 0.0;
  double fUsable = 0.0;
};

const char* gameProgram() {
  const char* szOverride = std::getenv("RIGWORK_BENCH_GAME");
  return szOverride != nullptr && *szOverride != '\0' ? szOverride : RIGWORK_GAME_PROGRAM;
}

fs::path findLog(const fs::path& logs) {
  std::error_code error;
  for (fs::directory_iterator it(logs, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().rfind("game-", 0) == 0) return it->path();
  return {};
}

double secondsAfter(const std::string& sLine, const char* szMarker) {
  const size_t uAt = sLine.find(szMarker);
  return uAt == std::string::npos ? 0.0 : std::atof(sLine.c_str() + uAt + std::strlen(szMarker));
}

// Reads the lines that appeared since the last call and stamps the ones that mark a phase.
void scanNewLines(std::ifstream& log, std::string& sPartial, double fNow, StartTimes& times) {
  std::string sChunk;
  char arrBuffer[8192];
  while (log.read(arrBuffer, sizeof(arrBuffer)) || log.gcount() > 0)
    sChunk.append(arrBuffer, size_t(log.gcount()));
  log.clear();
  sPartial += sChunk;
  size_t uStart = 0;
  for (size_t uEnd = sPartial.find('\n'); uEnd != std::string::npos; uEnd = sPartial.find('\n', uStart)) {
    const std::string sLine = sPartial.substr(uStart, uEnd - uStart);
    uStart = uEnd + 1;
    if (sLine.find("Shaders ready:") != std::string::npos) {
      times.fShadersReady = fNow;
      times.fShaderSeconds = secondsAfter(sLine, " input layouts in ");
    } else if (sLine.find("Generating font cache") != std::string::npos) {
      times.fFontsStart = fNow;
    } else if (sLine.find("MyGui created successfully") != std::string::npos) {
      times.fGuiReady = fNow;
    } else if (sLine.find("Loading Menu...") != std::string::npos && times.fMenuRequested == 0.0) {
      times.fMenuRequested = fNow;
    } else if (sLine.find("Start state: Menu") != std::string::npos && times.fMenuLoaded == 0.0) {
      times.fMenuLoaded = fNow;
    } else if (sLine.find("Loading screen time:") != std::string::npos && !times.bReached) {
      times.fUsable = fNow;
      times.bReached = true;
    }
  }
  sPartial.erase(0, uStart);
}

// One start of the program on these folders, to the usable menu; then the program is asked to
// close (SIGTERM becomes the window's quit) so that it writes what it keeps, as a player's exit does.
StartTimes startOnce(const fs::path& root, std::string& sError) {
  StartTimes times;
  const fs::path logs = root / "logs";
  std::error_code error;
  fs::remove_all(logs, error);
  fs::create_directories(logs);
  fs::create_directories(root / "user");
  fs::create_directories(root / "driver-cache");
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    sError = "fork failed";
    return times;
  }
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("RIGWORK_USER_DIR", (root / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", logs.c_str(), 1);
    setenv("MESA_SHADER_CACHE_DIR", (root / "driver-cache").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "driver-cache").c_str(), 1);
    if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
    const int iNull = ::open("/dev/null", O_WRONLY);
    if (iNull >= 0) {
      dup2(iNull, 1);
      dup2(iNull, 2);
    }
    const char* szProgram = gameProgram();
    execl(szProgram, szProgram, "-window", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::ifstream log;
  std::string sPartial;
  const auto secondsNow = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  int iStatus = 0;
  bool bExited = false;
  while (!times.bReached && secondsNow() < 120.0) {
    if (!log.is_open()) {
      const fs::path file = findLog(logs);
      if (!file.empty()) log.open(file, std::ios::binary);
    }
    if (log.is_open()) scanNewLines(log, sPartial, secondsNow(), times);
    if (waitpid(pid, &iStatus, WNOHANG) == pid) {
      bExited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!bExited) {
    kill(pid, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (waitpid(pid, &iStatus, WNOHANG) != pid) {
      if (Clock::now() - asked > std::chrono::seconds(60)) {
        kill(pid, SIGKILL);
        waitpid(pid, &iStatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!times.bReached) sError = "the program never showed a usable menu (see " + logs.string() + ")";
  return times;
}

void report(benchmark::State& state, const std::vector<StartTimes>& vecTimes) {
  double fUsable = 0, fRequested = 0, fMenu = 0, fShaders = 0, fFonts = 0, fHold = 0;
  for (const StartTimes& t : vecTimes) {
    fUsable += t.fUsable;
    fRequested += t.fMenuRequested;
    fMenu += t.fMenuLoaded;
    fShaders += t.fShaderSeconds;
    fFonts += t.fGuiReady > t.fFontsStart ? t.fGuiReady - t.fFontsStart : 0.0;
    fHold += t.fUsable - t.fMenuLoaded;
  }
  const double fCount = double(vecTimes.size());
  state.counters["usable_s"] = fUsable / fCount;
  // The loading screen comes up here; its minimum counts from this moment.
  state.counters["menu_requested_s"] = fRequested / fCount;
  state.counters["menu_loaded_s"] = fMenu / fCount;
  state.counters["shaders_s"] = fShaders / fCount;
  state.counters["fonts_gui_s"] = fFonts / fCount;
  state.counters["min_hold_s"] = fHold / fCount;
}

fs::path benchRoot(const char* szCase) {
  return fs::temp_directory_path() /
         ("rigwork-bench-first-start-" + std::to_string(::getpid()) + "-" + szCase);
}

// Every round a machine that never ran the game: new user, cache and driver cache folders.
void BM_FreshStart(benchmark::State& state) {
  std::vector<StartTimes> vecTimes;
  for (auto _ : state) {
    const fs::path root = benchRoot("fresh");
    std::error_code error;
    fs::remove_all(root, error);
    std::string sError;
    const StartTimes times = startOnce(root, sError);
    if (sError.empty()) fs::remove_all(root, error); // else kept for its log
    if (!sError.empty()) {
      state.SkipWithError(sError.c_str());
      return;
    }
    state.SetIterationTime(times.fUsable);
    vecTimes.push_back(times);
  }
  report(state, vecTimes);
}
BENCHMARK(BM_FreshStart)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The folders of one fresh start, kept: every later round starts warm on them.
void BM_WarmStart(benchmark::State& state) {
  static const fs::path s_root = benchRoot("warm");
  static bool s_bPrepared = false;
  std::string sError;
  if (!s_bPrepared) {
    std::error_code error;
    fs::remove_all(s_root, error);
    startOnce(s_root, sError);
    s_bPrepared = sError.empty();
    if (!s_bPrepared) {
      state.SkipWithError(sError.c_str());
      return;
    }
  }
  std::vector<StartTimes> vecTimes;
  for (auto _ : state) {
    const StartTimes times = startOnce(s_root, sError);
    if (!sError.empty()) {
      state.SkipWithError(sError.c_str());
      return;
    }
    state.SetIterationTime(times.fUsable);
    vecTimes.push_back(times);
  }
  report(state, vecTimes);
}
BENCHMARK(BM_WarmStart)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The warm folders go when the program ends.
struct WarmRootRemover {
  ~WarmRootRemover() {
    std::error_code error;
    fs::remove_all(benchRoot("warm"), error);
  }
} s_warmRootRemover;

} // namespace
