// Kilnworks: parses its command line, starts the engine services with its window, runs its work and
// shuts the services down. Exit codes: 0 after a run; 1 with the usage when the command line does
// not parse (nothing is started then); 2 when the services could not start.
#include "KilnworksOptions.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/Assert.h"
#include "core/task/ThreadContext.h"

int main(int iArgc, char** ppArgv) {
  tls_threadContext = ThreadContext::Synchronized;
  cxxopts::Options options = kilnworks::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      kilnworks::kProgramName, options, CommandLineUtil::argumentsOf(iArgc, ppArgv));
  const BootstrapSettings settings = kilnworks::makeBootstrapSettings(result);
  RigworkBootstrap bootstrap;
  if (!bootstrap.init(kilnworks::kBootstrapFlags, settings)) {
    RW_ASSERT(false);
    return 2;
  }
  // The content processes draw their progress frames here; until there is work, one frame shows
  // the window before the run ends.
  bootstrap.pumpWindow();
  bootstrap.shutdown();
  return 0;
}
