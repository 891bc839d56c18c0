// Plotsmith: parses its command line, starts the engine services with its window and runs the tile
// editor until the window closes, or runs the batch over a list of tiles without drawing. Exit
// codes: 0 when done; 1 with the usage when the command line does not parse (nothing is started
// then); 2 when the services could not start; 3 when the batch could not read its list or a tile
// of it failed; 4 when the tile given with "open" was refused.
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/task/ThreadContext.h"

#include <memory>

int main(int iArgc, char** ppArgv) {
  tls_threadContext = ThreadContext::Synchronized;
  cxxopts::Options options = plotsmith_program::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      plotsmith_program::kProgramName, options, CommandLineUtil::argumentsOf(iArgc, ppArgv));
  auto pApplication = std::make_unique<PlotsmithStandalone>();
  const int iExitCode = pApplication->run(result);
  pApplication->shutDown();
  return iExitCode;
}
