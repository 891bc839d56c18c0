// A tile file as workshop content may bring it (damaged, cut short, hand-made) through the game's
// tile reader: every section of a cell at every level, the samplers and the header cache. None may
// crash, read outside the file or the reader's arena, or allocate without bound.
//
// Input: one byte choosing the cell (low nibble x, high nibble y), then the file.
#include "FuzzSupport.h"

#include "terrain/TerrainTileReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x400000) return 0;
  static fuzz::DataRoots roots;
  roots.write("GAME_DATA/Fuzz/fuzz.tile", pData + 1, uSize - 1);
  const std::string sPath = "$GAME_DATA/Fuzz/fuzz.tile";

  terrain::TerrainTileReader reader([&](const Uuid&) { return sPath; });
  const terrain::TileCellKey key{Uuid::fromString("6c0ffee0-0000-4000-8000-000000000006"),
                                 {int32_t(pData[0] & 0xF), int32_t(pData[0] >> 4)}};
  for (uint32_t uLevel = 0; uLevel < 6; ++uLevel)
    reader.loadCell(key, uLevel, 0xFFF);
  volatile float fHeight = reader.getHeightSample(key, 0, 64, 64) + reader.getHeightSample(key, 5, 64, 0);
  volatile uint8_t uClutter = reader.getClutterSample(key, 127, 127);
  (void)fHeight;
  (void)uClutter;
  for (uint32_t uLevel = 0; uLevel < 4; ++uLevel) {
    reader.getAssets(key, uLevel);
    reader.getHarvestables(key, uLevel);
    reader.getKinematics(key, uLevel);
  }
  reader.getNodes(key);
  reader.getPrefabs(key);
  tile::Header header;
  terrain::TerrainTileReader::readTileHeader(sPath, header);
  return 0;
}
