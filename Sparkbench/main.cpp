// Sparkbench, the particle system editor: parses its command line, starts the engine services
// with its window, runs its application object until the window closes, keeps its settings and
// shuts the services down. Exit codes: 0 after a run; 1 with the usage when the command line does
// not parse (nothing is started then); 2 when the services could not start.
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/task/ThreadContext.h"

int main(int iArgc, char** ppArgv) {
  tls_threadContext = ThreadContext::Synchronized;
  cxxopts::Options options = sparkbench::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      sparkbench::kProgramName, options, CommandLineUtil::argumentsOf(iArgc, ppArgv));
  RigworkBootstrap bootstrap;
  if (!bootstrap.init(sparkbench::kBootstrapFlags, sparkbench::makeBootstrapSettings())) {
    RW_ASSERT(false);
    return 2;
  }
  {
    Sparkbench application(bootstrap);
    if (application.init(result)) application.run();
    application.storeLayout();
    application.getSettings().write();
    BugSplatUtil::setLatestJson("");
  }
  bootstrap.shutdown();
  return 0;
}
