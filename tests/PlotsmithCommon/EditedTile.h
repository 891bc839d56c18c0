#pragma once
// An editor's tile without a window: the ground, the clutter with a list of clutter kinds, and the
// tile that saves and loads them, set up for a tile's size as the editor is.
#include <memory>
#include <string>
#include <vector>

#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Tile.h"

struct EditedTile {
  explicit EditedTile(std::vector<Uuid> vecKinds = {}, plotsmith::TileEntitySections* pEntities = nullptr)
      : surface(&collision, &changes), clutter(surface, std::move(vecKinds), &changes) {
    plotsmith::Tile::Editor editor;
    editor.pSurface = &surface;
    editor.pClutter = &clutter;
    editor.pEntities = pEntities;
    editor.pUserTileFolder = &userTileFolder;
    editor.setupForTile = [this](const plotsmith::Tile& t) { setUp(t.m_iSizeX, t.m_iSizeY); };
    pTile = std::make_unique<plotsmith::Tile>(std::move(editor));
  }
  void setUp(int iCellsX, int iCellsY) {
    surface.create(64 * iCellsX, 64 * iCellsY);
    clutter.resize(64 * iCellsX, 64 * iCellsY);
    pTile->m_iSizeX = iCellsX;
    pTile->m_iSizeY = iCellsY;
  }
  plotsmith::Tile& tile() { return *pTile; }

  // The user's tile folder the tile's first save makes its folder in (empty: none).
  std::string userTileFolder;
  plotsmith::EditorChanges changes;
  plotsmith::EditorCollisionWorld collision;
  plotsmith::EditorTerrainSurface surface;
  plotsmith::EditorTerrainClutter clutter;
  std::unique_ptr<plotsmith::Tile> pTile;
};
