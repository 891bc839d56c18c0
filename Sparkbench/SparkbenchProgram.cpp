/*
 * Supplies the values the editor's start-up runs on. main parses the command line against the
 * option table, then passes the settings to the bootstrap, and the GUI additions object held in
 * those settings reports the resource folders and the configuration file.
 */
#include "Sparkbench/SparkbenchProgram.h"

#include "core/io/PathGlobals.h"

namespace sparkbench {

cxxopts::Options makeOptions() {
  cxxopts::Options options(kProgramName, "Boltvale Sparkbench, the particle system editor");
  // The option is declared with a text value and no implicit one, so giving it bare, without an
  // argument, is a parse error.
  options.add_options()("ugc", "Open editor with a UGC context", cxxopts::value<std::string>(), "");
  return options;
}

BootstrapSettings makeBootstrapSettings() {
  BootstrapSettings settings;
  settings.programName = kProgramName;
  settings.windowTitle = kProgramName;
  settings.windowClass = "SPARKBENCH_WINDOWS_CLASS";
  settings.width = 1920;
  settings.height = 1080;
  settings.acceptDroppedFiles = true;
  settings.startMaximised = true;
  settings.guiFitsWindow = false;
  settings.resourceManagerFlag = true;
  settings.checkCacheSourceHash = true;
  settings.checkGameVersion = false;
  // Held by shared pointer, so the additions live on with the settings after this function
  // returns.
  settings.guiAdditions = std::make_shared<SparkbenchGuiAdditions>();
  settings.crashDatabase = "bv_tools_0_6";
  settings.crashApplication = kProgramName;
  return settings;
}

} // namespace sparkbench

void SparkbenchGuiAdditions::getResourceLocations(std::vector<ResourceLocation>& vecOut) {
  for (const char* szFolder :
       {"$GAME_DATA/Gui", "$GAME_DATA/Gui/Editor", "$GAME_DATA/Gui/AssetIcons", "$GAME_DATA/Gui/Fonts",
        "$GAME_DATA/Gui/Handbook", "$GAME_DATA/Gui/MyGUI_Media"})
    vecOut.push_back({szFolder, false});
  vecOut.push_back({"$CHALLENGE_DATA/Gui", true});
  vecOut.push_back({"$SURVIVAL_DATA/Gui", true});
  // The user path is joined on at the moment of the call, so it must be set by then; the roots
  // starting with $ go out unexpanded.
  vecOut.push_back({g_sUserPath + "/Fonts", true});
  vecOut.push_back({"$SPARKBENCH_DATA/Gui/", true});
  // Where this GUI data keeps its skins and textures, and the TrueType sources its fonts are
  // rendered from, as for every program.
  vecOut.push_back({"$GAME_DATA/Gui/Skins", true});
  vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  vecOut.push_back({"/usr/share/fonts/truetype/dejavu", false});
}

void SparkbenchGuiAdditions::getConfigFiles(std::vector<std::string>& vecOut) {
  vecOut.push_back("SparkbenchGuiConfig.xml");
}
