// The content tool's cache run over the shipped data into a fresh user folder, on every processor
// of the machine (`BM_CacheRun/0`) and held to one processor (`BM_CacheRun/1`, the program pinned
// to processor 0 with its task manager's threads); the speed-up is their ratio, the goal at least
// 0.6 x the processor count. The run compiles every shader permutation on the thread that owns the
// GL context, which no processor count shortens: the `shaders` counter gives that part's share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string runOutput(const std::string& sCommand) {
  std::string sOutput;
  if (FILE* pPipe = popen(sCommand.c_str(), "r")) {
    char arrBuffer[4096];
    for (size_t uRead; (uRead = std::fread(arrBuffer, 1, sizeof(arrBuffer), pPipe)) > 0;)
      sOutput.append(arrBuffer, uRead);
    pclose(pPipe);
  }
  return sOutput;
}

// Seconds between the log's "Caching Shaders" heading and the tool window's close.
double shaderSeconds(const std::string& sOutput) {
  const auto seconds = [&](size_t uAt) {
    const size_t uLine = sOutput.rfind('\n', uAt);
    const size_t uStart = uLine == std::string::npos ? 0 : uLine + 1;
    const size_t uDigits = sOutput.find_first_of("0123456789", uStart);
    int h = 0, m = 0, s = 0;
    if (uDigits == std::string::npos || std::sscanf(sOutput.c_str() + uDigits, "%d:%d:%d", &h, &m, &s) != 3)
      return -1.0;
    return double(h * 3600 + m * 60 + s);
  };
  const size_t uShaders = sOutput.find("Caching Shaders");
  const size_t uClosed = sOutput.find("Tool window closed");
  if (uShaders == std::string::npos || uClosed == std::string::npos) return 0.0;
  return seconds(uClosed) - seconds(uShaders);
}

void BM_CacheRun(benchmark::State& state) {
  const bool bOneProcessor = state.range(0) == 1;
  std::random_device device;
  for (auto _ : state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kilnworks-bench-" + std::to_string(device()));
    std::filesystem::create_directories(folder);
    const std::string sCommand =
        std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy RIGWORK_INSTALL_DIR='") +
        RIGWORK_SOURCE_DIR + "' RIGWORK_USER_DIR='" + (folder / "user").string() + "' RIGWORK_LOG_DIR='" +
        (folder / "logs").string() + "' " + (bOneProcessor ? "taskset -c 0 " : "") + "'" + RIGWORK_KILNWORKS +
        "' --cache --hidden 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const std::string sOutput = runOutput(sCommand);
    const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(fSeconds);
    state.counters["shaders"] = shaderSeconds(sOutput) / fSeconds;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  state.counters["processors"] = bOneProcessor ? 1.0 : double(std::thread::hardware_concurrency());
}

BENCHMARK(BM_CacheRun)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
