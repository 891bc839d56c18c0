#pragma once
// A custom game's folder laid out as the game reads one from the player's "Mods" folder: its
// description (type "Custom Game", a name and a local id), its configuration (the base game content
// and the game and player scripts it plays by) and what a modder puts into it: tiles under
// "Terrain/Tiles" (each a copy of a tile file with its picture named by the tile's uuid beside it)
// and further files of any kind (a world, an effect, a script) at paths below the folder. Tests of
// the tools that work on a custom game (their `--ugc`) and of the game that plays it build theirs
// with it, each adding what its program needs.
#include "core/Uuid.h"
#include "terrain/TerrainTileReader.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace custom_game_folder {

struct Tile {
  std::filesystem::path source;  // the tile file copied in
  std::filesystem::path picture; // the picture copied beside it under the tile's uuid
};

struct GameFolder {
  std::string sName = "Made Game";
  std::string sLocalId = "4c8e2a17-9b3d-4f6e-8a01-c2d3e4f5a6b7";
  std::string sBaseGameContent = "Creative";
  std::string sGameScript = "$GAME_DATA/Scripts/game/CreativeGame.lua";
  std::string sGameClass = "CreativeFlatGame";
  std::string sPlayerScript = "$GAME_DATA/Scripts/game/CreativePlayer.lua";
  std::string sPlayerClass = "CreativePlayer";
  std::vector<Tile> vecTiles;
  // Further files: the path below the folder and the text written there.
  std::vector<std::pair<std::string, std::string>> vecFiles;
};

// The folder of the custom game below the player's "Mods" folder (named by its local id).
inline std::filesystem::path folderIn(const std::filesystem::path& mods, const GameFolder& game) {
  return mods / game.sLocalId;
}

// Writes the custom game into its folder below mods; the folder, or the empty path when a tile's
// uuid did not read or a file could not be written.
inline std::filesystem::path write(const std::filesystem::path& mods, const GameFolder& game) {
  namespace fs = std::filesystem;
  const fs::path folder = folderIn(mods, game);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return {};
  auto put = [&folder](const std::string& sPath, const std::string& sText) {
    const fs::path file = folder / sPath;
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    std::ofstream out(file, std::ios::binary);
    out << sText;
    return bool(out);
  };
  const std::string sDescription =
      R"({ "name": ")" + game.sName +
      R"(", "description": "A custom game of the player's", "type": "Custom Game",)"
      R"( "version": 0, "localId": ")" +
      game.sLocalId + R"(" })";
  const std::string sConfig = R"({ "baseGameContent": ")" + game.sBaseGameContent +
                              R"(", "gameScript": { "file": ")" + game.sGameScript + R"(", "class": ")" +
                              game.sGameClass + R"(" }, "playerScript": { "file": ")" + game.sPlayerScript +
                              R"(", "class": ")" + game.sPlayerClass + R"(" } })";
  if (!put("description.json", sDescription) || !put("config.json", sConfig)) return {};
  for (const Tile& tile : game.vecTiles) {
    Uuid tileId;
    if (!terrain::TerrainTileReader::readTileUuid(tile.source.string(), tileId)) return {};
    const fs::path tiles = folder / "Terrain/Tiles";
    fs::create_directories(tiles, error);
    fs::copy_file(tile.source, tiles / tile.source.filename(), fs::copy_options::overwrite_existing, error);
    if (error) return {};
    fs::copy_file(tile.picture, tiles / (tileId.toString() + ".png"), fs::copy_options::overwrite_existing,
                  error);
    if (error) return {};
  }
  for (const auto& [sPath, sText] : game.vecFiles)
    if (!put(sPath, sText)) return {};
  return folder;
}

} // namespace custom_game_folder
