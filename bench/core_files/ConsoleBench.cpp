// One log line through the console to its log file against the raw fwrite + fflush it stands on,
// for short lines and 64 KiB payloads.
#include "core/Console.h"
#include "core/io/PathGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The process id keeps two runs at once from writing to the same file.
std::string benchFile(const char* szName) {
  return (std::filesystem::temp_directory_path() /
          (std::string(szName) + "-" + std::to_string(getpid()) + ".log"))
      .string();
}

void BM_ConsoleLog(benchmark::State& state) {
  const std::string sText(static_cast<size_t>(state.range(0)), 'x');
  // The path is set before the console is constructed, and cleared at the end so that it does not
  // go on naming a removed file.
  g_sLogFilePath = benchFile("rigwork-console-bench");
  {
    // The inner scope destroys the console before its log file is removed.
    UTILS::Console console(0, 0xFFFFFFFF, 0);
    for (auto _ : state)
      console.log(sText, UTILS::LogColour::Progress, UTILS::LogFlag::Default);
  }
  std::filesystem::remove(g_sLogFilePath);
  g_sLogFilePath.clear();
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Flushing after each line hands it to the operating system at once instead of letting stdio
// gather several lines into one write. The byte count covers the payload without the newline.
void BM_FwriteFflush(benchmark::State& state) {
  const std::string sText(static_cast<size_t>(state.range(0)), 'x');
  const std::string sPath = benchFile("rigwork-fwrite-bench");
  FILE* pFile = std::fopen(sPath.c_str(), "wb");
  for (auto _ : state) {
    std::fwrite(sText.data(), 1, sText.size(), pFile);
    std::fwrite("\n", 1, 1, pFile);
    std::fflush(pFile);
  }
  std::fclose(pFile);
  std::filesystem::remove(sPath);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ConsoleLog)->Arg(64)->Arg(64 * 1024);
BENCHMARK(BM_FwriteFflush)->Arg(64)->Arg(64 * 1024);
