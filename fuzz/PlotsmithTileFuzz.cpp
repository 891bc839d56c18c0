// A tile file as a user may bring it to the editor (damaged, cut short, hand-made) through the
// editor's tile loader, once as a file and once as an undo state of the tile it made: neither may
// crash, read outside the image, write outside the ground's grids or allocate without bound, and a
// refused image must leave the editor's ground as it was.
//
// Input: the file.
#include "FuzzSupport.h"

#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Tile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize > 0x400000) return 0;
  static fuzz::DataRoots roots;
  roots.write("GAME_DATA/Fuzz/fuzz.tile", pData, uSize);

  plotsmith::EditorTerrainSurface surface(nullptr, nullptr);
  plotsmith::EditorTerrainClutter clutter(surface, {Uuid::fromString("00010203-0405-0607-0809-0a0b0c0d0e0f")},
                                          nullptr);
  plotsmith::Tile::Editor editor;
  editor.pSurface = &surface;
  editor.pClutter = &clutter;
  editor.setupForTile = [&](const plotsmith::Tile& tile) {
    surface.create(64 * tile.m_iSizeX, 64 * tile.m_iSizeY);
    clutter.resize(64 * tile.m_iSizeX, 64 * tile.m_iSizeY);
  };
  plotsmith::Tile tile(std::move(editor));
  surface.create(64, 64);
  clutter.resize(64, 64);
  const uint64_t uChanges = surface.getChangeCount();
  if (!tile.open("$GAME_DATA/Fuzz/fuzz.tile")) {
    if (surface.getChangeCount() != uChanges || surface.getVerticesX() != 33) std::abort();
    return 0;
  }
  // What was read writes back, and the same image loads again as an undo state.
  plotsmith::TileSnapshot image = tile.writeHeaders(plotsmith::ImageFlag::Undo);
  if (image.vecImage.empty() || !tile.load(image, "$GAME_DATA/Fuzz", "fuzz.tile", true)) std::abort();
  volatile float fHeight = surface.getHeight(10.0f, 10.0f) + surface.getHeight(-5.0f, 1e6f);
  (void)fHeight;
  return 0;
}
