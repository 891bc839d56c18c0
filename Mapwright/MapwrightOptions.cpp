/*
 * Fills the option table, start-up settings and render settings that the rest of Mapwright reads;
 * each function builds a fresh object and returns it by value, sharing no state.
 */
#include "Mapwright/MapwrightOptions.h"

#include "Mapwright/MapwrightGuiAdditions.h"

#include <memory>

namespace mapwright_program {

cxxopts::Options makeOptions() {
  cxxopts::Options options(kProgramName, "Boltvale world editor");
  // Neither option has a default, so its count stays 0 unless it is given; setUp and setUpContent
  // check that count first, because reading an absent option as a string throws.
  options.add_options()("ugc", "Open editor with a UGC context", cxxopts::value<std::string>(),
                        "")("open", "Open a world file", cxxopts::value<std::string>(), "");
  return options;
}

BootstrapSettings makeBootstrapSettings() {
  BootstrapSettings settings;
  settings.programName = kProgramName;
  settings.windowTitle = kProgramName;
  settings.windowClass = "MAPWRIGHT_WINDOWS_CLASS";
  settings.width = 1280;
  settings.height = 720;
  settings.acceptDroppedFiles = true;
  settings.startMaximised = true;
  settings.guiFitsWindow = false;
  settings.resourceManagerFlag = true;
  settings.checkCacheSourceHash = true;
  settings.checkGameVersion = false;
  settings.materialMode = 0;
  settings.guiAdditions = std::make_shared<MapwrightGuiAdditions>();
  settings.crashDatabase = "bv_tools_0_6";
  settings.crashApplication = kProgramName;
  return settings;
}

RenderQualitySettings fixedRenderSettings() {
  RenderQualitySettings settings;
  // In degrees; setUp copies it into the orbit camera after handing these settings to the render
  // state manager.
  settings.iFov = 45;
  settings.iShadowResolution = 0;
  settings.iShadowQuality = 1;
  settings.iShaderQuality = 1;
  settings.iReflectionQuality = 0;
  settings.iDrawDistance = 1;
  settings.iSsao = 1;
  settings.iTextureFiltering = 1;
  settings.iParticleQuality = 1;
  // runFrame has no frame-rate cap of its own, so without this nothing there would pace the loop.
  settings.bVerticalSync = 1;
  settings.bFxaa = 0;
  settings.bDof = 0;
  settings.bBloom = 0;
  settings.bGodrays = 0;
  settings.bDynamicLights = 0;
  settings.fBrightness = 0.0f;
  return settings;
}

} // namespace mapwright_program
