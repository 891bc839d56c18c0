// The content tool's cache run over the shipped data into a fresh user folder, on every processor
// of the machine (`BM_CacheRun/0`) and held to one processor (`BM_CacheRun/1`, the program pinned
// to processor 0 with its task manager's threads); the speed-up is their ratio, reported by the
// second as `speed_up` beside its goal `goal_speed_up`, at least 0.6 x the processor count. The run compiles
// every shader permutation on the workers, each through a GL loader context of its own (one per task
// thread): `shaders_s` gives that part, `other_s` the rest (collecting, renderables, meshes, textures on
// the workers, start-up and shutdown).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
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

// The clock time (seconds of the day) of the first log line holding the text, -1 when none does.
double lineTime(const std::string& sOutput, const char* szText) {
  const size_t uAt = sOutput.find(szText);
  if (uAt == std::string::npos) return -1.0;
  const size_t uLine = sOutput.rfind('\n', uAt);
  const std::string sLine = sOutput.substr(uLine == std::string::npos ? 0 : uLine + 1, uAt - uLine);
  std::smatch match;
  static const std::regex kTime(R"((\d\d):(\d\d):(\d\d) \()");
  if (!std::regex_search(sLine, match, kTime)) return -1.0;
  return std::stod(match[1]) * 3600.0 + std::stod(match[2]) * 60.0 + std::stod(match[3]);
}

// Seconds between the "Caching Shaders" heading and the tool window's close.
double shaderSeconds(const std::string& sOutput) {
  const double fStart = lineTime(sOutput, "Caching Shaders"), fEnd = lineTime(sOutput, "Tool window closed");
  return fStart < 0.0 || fEnd < fStart ? 0.0 : fEnd - fStart;
}

// The run's time on every processor, kept for the one-processor run's ratio.
double s_fAllProcessorsSeconds = 0.0;

void BM_CacheRun(benchmark::State& state) {
  const bool bOneProcessor = state.range(0) == 1;
  double fLastSeconds = 0.0;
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
    fLastSeconds = fSeconds;
    const double fShaders = shaderSeconds(sOutput);
    state.counters["shaders_s"] = fShaders;
    state.counters["other_s"] = fSeconds - fShaders;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  const double fProcessors = double(std::thread::hardware_concurrency());
  state.counters["processors"] = bOneProcessor ? 1.0 : fProcessors;
  if (!bOneProcessor) s_fAllProcessorsSeconds = fLastSeconds;
  if (bOneProcessor && s_fAllProcessorsSeconds > 0.0) {
    state.counters["speed_up"] = fLastSeconds / s_fAllProcessorsSeconds;
    state.counters["goal_speed_up"] = 0.6 * fProcessors;
  }
}

BENCHMARK(BM_CacheRun)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
