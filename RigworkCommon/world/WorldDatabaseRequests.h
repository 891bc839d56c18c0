#pragma once
// The five ways a world on the host asks the save database for stored objects. The host's server
// installs them in the world manager, which copies them into every world it adds. Each returns
// the request id that the world's onDatabaseCellLoaded later receives. Game-logic side only.
#include <cstdint>
#include <functional>

struct WorldDatabaseRequests {
  std::function<int32_t(uint16_t uWorldId)> requestWorld;
  std::function<int32_t(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)> requestCellScriptObjects;
  std::function<int32_t(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)> requestCellCreations;
  std::function<int32_t(uint16_t uWorldId, int32_t iCellX, int32_t iCellY, uint8_t uSizeClass)>
      requestCellHarvestables;
  std::function<int32_t(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)> requestCellVoxelTerrain;
};
