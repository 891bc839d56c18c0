/*
 * Defines the options the program accepts and derives the start-up settings from the parsed ones.
 * Kilnworks::run looks its work up by the same option names, so a name changed here has to change
 * there too.
 */
#include "KilnworksOptions.h"

#include "platform/concurrency/Scheduler.h"

namespace kilnworks {

cxxopts::Options makeOptions() {
  cxxopts::Options options(kProgramName, "Generates icons, cache and other data to be used in Boltvale");
  // Only ugc, input and output take a text; cxxopts treats the others as flags. The single letters
  // are short forms, so "-i icons" reads as "--input icons".
  options.add_options()("ugc", "Generate icons and cache ( with --cache ) for a UGC",
                        cxxopts::value<std::string>(), "")("cache", "Generate cache for ugc")(
      "customization", "Generate customization icons")("harvestable", "Generate harvestable icons")(
      "asset", "Generate asset icons")("node", "Create node icons")("voxelmesh", "Generate voxel mesh icons")(
      "prefab", "Generate prefab icons")("blueprint", "Generate blueprint icons")("create-atlas",
                                                                                  "Create icon atlas")(
      "highres", "High res icon export")("dont-overwrite-icons", "Wont override icons already on disk")(
      "i,input", "Input folder", cxxopts::value<std::string>(),
      "")("o,output", "Output name", cxxopts::value<std::string>(), "")("hidden",
                                                                        "Render without showing the window");
  return options;
}

// The settings follow from single options, not from the work run will choose: --customization sets
// materialMode even when --ugc is given too and takes precedence there.
BootstrapSettings makeBootstrapSettings(const cxxopts::ParseResult& result) {
  BootstrapSettings settings;
  settings.programName = kProgramName;
  settings.windowClass = "KILNWORKS_WINDOWS_CLASS";
  settings.windowTitle = "Boltvale Kilnworks";
  settings.width = 1280;
  settings.height = 720;
  settings.guiFitsWindow = false;
  settings.resourceManagerFlag = false;
  settings.checkCacheSourceHash = true;
  settings.crashApplication = kProgramName;
  settings.crashDatabase = "bv_tools_0_6";
  // Only how often an option occurs is read, never a flag's value.
  if (result.count("customization") > 0) settings.materialMode = 1;
  settings.hiddenWindow = result.count("hidden") > 0;
  // Nothing is drawn while the start-up shaders compile: a loader context for every processor.
  settings.loaderContexts = int32_t(concurrency::getProcessorCount());
  return settings;
}

} // namespace kilnworks
