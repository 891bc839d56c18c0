/*
 * Prepares what the application starts with: the table of command-line options, the bootstrap
 * settings and the camera's field of view. A batch and a window run differ in two settings, both
 * taken from one flag. Bad settings text never stops the start; it gives the default angle.
 */
#include "Plotsmith/PlotsmithOptions.h"

#include "Plotsmith/PlotsmithGuiAdditions.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace plotsmith_program {

cxxopts::Options makeOptions() {
  cxxopts::Options options(kProgramName, "Boltvale plotsmith");
  options.add_options()("ugc", "Open editor with a UGC context", cxxopts::value<std::string>(), "")(
      "process", "Open a text file with tiles to process", cxxopts::value<std::string>(),
      "")("open", "Open a tile at start", cxxopts::value<std::string>(), "");
  return options;
}

BootstrapSettings makeBootstrapSettings(bool bBatch) {
  BootstrapSettings settings;
  settings.programName = "editor";
  settings.windowClass = "RIGWORK_EDITOR_WINDOWS_CLASS";
  settings.windowTitle = kProgramName;
  settings.width = 1280;
  settings.height = 720;
  settings.startMaximised = true;
  settings.hiddenWindow = bBatch;
  settings.guiFitsWindow = false;
  settings.resourceManagerFlag = !bBatch;
  // The editor streams its textures at the game's own pace.
  settings.fastTextureStreaming = false;
  settings.checkCacheSourceHash = false;
  settings.checkGameVersion = false;
  settings.materialMode = 0;
  settings.guiAdditions = std::make_shared<PlotsmithGuiAdditions>();
  settings.crashDatabase = "bv_tools_0_6";
  settings.crashApplication = kProgramName;
  return settings;
}

int32_t fieldOfViewFromSettings(const std::string& sText) {
  constexpr int32_t kDefault = 45;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::istringstream in(sText);
  if (sText.empty() || !Json::parseFromStream(builder, in, &root, &sErrors) || !root.isObject())
    return kDefault;
  // A missing key gives a null value, which is not numeric, so it falls to the default as text
  // would.
  const Json::Value& fov = root["FOV"];
  double dFov = fov.isNumeric() ? fov.asDouble() : double(kDefault);
  // Clamping would let a NaN through, as its comparisons are false.
  if (!std::isfinite(dFov)) dFov = kDefault;
  // Limited while still a double, because converting an out-of-range double to an integer is
  // undefined: 1e12 becomes 2147483647 here and 120 below.
  dFov = std::clamp(dFov, double(std::numeric_limits<int32_t>::min()),
                    double(std::numeric_limits<int32_t>::max()));
  // The conversion drops the fraction before the limits apply: 89.9 gives 89, 30 gives 45.
  return std::clamp(int32_t(dFov), 45, 120);
}

} // namespace plotsmith_program
