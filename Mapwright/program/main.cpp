// Mapwright: parses its command line, starts the engine services with its window and runs the world
// editor until it stops. Exit codes: 0 when done; 1 with the usage when the command line does not
// parse (nothing is started then); 2 when the services or the editor could not start.
#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/Log.h"
#include "core/task/ThreadContext.h"
#include "renderer/RenderStateManager.h"

int main(int iArgc, char** ppArgv) {
  tls_threadContext = ThreadContext::Synchronized;
  // The command line is parsed before anything starts, so that a refused one leaves nothing running.
  cxxopts::Options options = mapwright_program::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      mapwright_program::kProgramName, options, CommandLineUtil::argumentsOf(iArgc, ppArgv));
  RigworkBootstrap bootstrap;
  if (!bootstrap.init(mapwright_program::kBootstrapFlags, mapwright_program::makeBootstrapSettings()) ||
      g_rigworkRenderStateManager == nullptr) {
    RW_LOG_ERROR("Mapwright could not start its services");
    bootstrap.shutdown();
    return mapwright_program::kExitNotStarted;
  }
  bool bRan = false;
  {
    MapwrightStandalone application(bootstrap);
    g_rigworkWindowEventReceiver = &application;
    bRan = application.run(result);
    g_rigworkWindowEventReceiver = nullptr;
  }
  bootstrap.shutdown();
  return bRan ? 0 : mapwright_program::kExitNotStarted;
}
