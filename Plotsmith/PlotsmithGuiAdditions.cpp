#include "Plotsmith/PlotsmithGuiAdditions.h"

#include "core/io/PathGlobals.h"

void PlotsmithGuiAdditions::getResourceLocations(std::vector<ResourceLocation>& vecOut) {
  CommonGuiAdditions::getResourceLocations(vecOut);
  vecOut.push_back({"$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles", false});
  vecOut.push_back({"$GAME_DATA/Terrain/Tiles/CreativeTiles", false});
  vecOut.push_back({"$SURVIVAL_DATA/Terrain/Tiles", true});
  // The player's own tiles (the user folder's "Tiles"), when the directories are set up.
  if (!g_sTilesPath.empty()) vecOut.push_back({g_sTilesPath, true});
}
