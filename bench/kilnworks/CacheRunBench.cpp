// The content tool's cache run over the shipped data into a fresh user folder, on every processor
// of the machine (`BM_CacheRun/0`) and held to one processor (`BM_CacheRun/1`, the program pinned
// to processor 0 with its task manager's threads); the speed-up is their ratio, reported by the
// second as `speed_up` beside its goal `goal_speed_up`, at least 0.6 x the processor count. The run
// compiles every shader permutation from its first step on, on a pool of the workers' size (a GL
// loader context each), beside its other steps. Counters: the run's own step times from its
// "Cache run phases" line (`collect_s`: listing and sorting the files; `renderables_s`;
// `textures_s`: ground material sets, shapes and the streamed textures; `shader_wait_s`: what was
// left of the compiles after the last step; `process_s`: the whole process), `outside_s` (start-up
// and shutdown: the wall time less the process), `cpu_s` (the program's processor time) and
// `cpus_used` (that over the wall time: the processors actually in use).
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
#include <sys/resource.h>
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

// The seconds the run's "Cache run phases" line gives for a step ("collect", "shader wait", ...),
// -1 when the line or the step is missing.
double phaseSeconds(const std::string& sOutput, const std::string& sStep) {
  const size_t uLine = sOutput.find("Cache run phases: ");
  if (uLine == std::string::npos) return -1.0;
  const size_t uEnd = sOutput.find('\n', uLine);
  const std::string sLine =
      sOutput.substr(uLine, uEnd == std::string::npos ? std::string::npos : uEnd - uLine);
  std::smatch match;
  const std::regex step("[:,] " + sStep + " ([0-9.]+) s");
  if (!std::regex_search(sLine, match, step)) return -1.0;
  return std::stod(match[1]);
}

// The processor seconds (user and system) of the children waited for so far.
double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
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
    const double fCpuBefore = childCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::string sOutput = runOutput(sCommand);
    const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fCpu = childCpuSeconds() - fCpuBefore;
    state.SetIterationTime(fSeconds);
    fLastSeconds = fSeconds;
    const double fProcess = phaseSeconds(sOutput, "total");
    if (fProcess < 0.0) state.SkipWithError("the run logged no \"Cache run phases\" line");
    state.counters["process_s"] = fProcess;
    state.counters["outside_s"] = fSeconds - fProcess;
    state.counters["collect_s"] = phaseSeconds(sOutput, "collect");
    state.counters["renderables_s"] = phaseSeconds(sOutput, "renderables");
    state.counters["textures_s"] = phaseSeconds(sOutput, "ground material sets") +
                                   phaseSeconds(sOutput, "shapes") + phaseSeconds(sOutput, "textures");
    state.counters["shader_wait_s"] = phaseSeconds(sOutput, "shader wait");
    state.counters["cpu_s"] = fCpu;
    state.counters["cpus_used"] = fCpu / fSeconds;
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
