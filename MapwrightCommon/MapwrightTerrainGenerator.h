#pragma once
// The terrain generator behind the world editor's terrain preview: a script generator running the
// custom terrain script, fed the world layout through a queue. A new or opened world reaches the
// script at once (reset, its "Create"); each edit queues its changed cells and its update, which
// the next take hands to the script's "LoadTerrain" before the cells are regenerated.
//
// Threads: the queues are filled and taken on the main thread. The preview's workers hold the
// generator between beginAccess and endAccess, which take the generator's own mutex first and
// then the script generator's lock; reset and takePendingCells take the same own mutex, so the
// script never runs "Create" or "LoadTerrain" while a worker queries it. takePendingCells only
// tries the mutex: while a worker holds the generator that frame's take returns nothing.
#include <mutex>
#include <vector>

#include <json/value.h>

#include "terrain/ScriptTerrainGenerator.h"
#include "terrain/TerrainGrid.h"

namespace terrain {

class MapwrightTerrainGenerator : public ScriptTerrainGenerator {
public:
  static constexpr const char* kScriptPath = "$GAME_DATA/Scripts/terrain/terrain_custom.lua";

  // The script generator over sScriptPath with null terrain parameters; both queues empty.
  explicit MapwrightTerrainGenerator(const std::string& sScriptPath = kScriptPath);
  ~MapwrightTerrainGenerator() override;

  // Own mutex first, then the script generator's lock (and its reload countdown).
  void beginAccess() override;
  // The script generator's lock, then the own mutex.
  void endAccess() override;

  // A new or resized world: empties both queues, queues every cell of the rectangle spanning the
  // new and the old extent (row by row; ends exclusive) and calls the script's "Create" with the
  // new inclusive bounds, 0 and the whole world data. With no world before, the old extent is
  // (0, 0) to (0, 0).
  void reset(const IntPos& newMin, const IntPos& newEnd, const Json::Value& world, const IntPos& oldMin,
             const IntPos& oldEnd);

  // Once a frame on the main thread: the cells to regenerate, after the pending updates were given
  // to the script's "LoadTerrain" in edit order. Empty, with nothing lost, while a user holds the
  // generator. Every take that gets the mutex empties the per-position cache.
  std::vector<IntPos> takePendingCells();

  // The editor world's change push: the changed cells and their update (main thread, no lock).
  void queueChange(const std::vector<IntPos>& vecCells, const Json::Value& update);

  size_t getPendingUpdateCount() const { return m_vecPendingUpdates.size(); }

  // The content whose files the layout's "$CONTENT_DATA" tile paths name (the custom game the editor
  // runs for); before the first reset.
  void useContent(const Uuid& content) { setContentUuid(content); }

private:
  std::mutex m_mutex;
  std::vector<Json::Value> m_vecPendingUpdates;
  std::vector<IntPos> m_vecPendingCells;
};

} // namespace terrain
