// Kilnworks: parses its command line, starts the engine services with its window, runs its work and
// shuts the services down. Exit codes: 0 after a run; 1 with the usage when the command line does
// not parse (nothing is started then); 2 when the services could not start; 3 when items failed
// (each named in its own line, their count in the last); 4 when the work asked for could not be
// done at all (user content not found, a missing argument, a missing or empty atlas folder).
#include "Kilnworks/Kilnworks.h"
#include "Kilnworks/KilnworksOptions.h"
#include "Kilnworks/KilnworksProcesses.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/Assert.h"
#include "core/Log.h"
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
  registerKilnworksProcesses();
  int iExitCode = 0;
  {
    Kilnworks application(&bootstrap);
    const bool bFound = application.run(result);
    if (application.getFailureCount() > 0) {
      RW_LOG_ERROR("Kilnworks finished with ", application.getFailureCount(), " failed items");
      iExitCode = 3;
    }
    if (!bFound || application.hasRefusedWork()) iExitCode = 4;
  }
  bootstrap.shutdown();
  return iExitCode;
}
