#pragma once
// The tile editor's voxel terrain: a voxel world of the voxel terrain manager over the open tile
// (its own world id, no physics), drawn in the world scene's voxel terrain slot while the slot is
// free, which the voxel mesh kind fills with what it voxelises. It is drawn with the shipped voxel
// material set, and the standard ground set is registered beside it, so the voxel mesh panel's
// "Material Set" row offers both. The editor core owns it (made for the hosts that draw: the game's
// editor state and the Plotsmith program) and makes its world again over every document it makes
// or opens. Main thread.
#include <cstdint>
#include <memory>

class VoxelTerrainManager;
class VoxelTerrainRenderView;
namespace plotsmith {
class VoxelMeshEntityType;
}

class EditorVoxelTerrain {
public:
  // A world id no game uses.
  static constexpr uint16_t kWorldId = 0xFF00;

  EditorVoxelTerrain();
  ~EditorVoxelTerrain();
  EditorVoxelTerrain(const EditorVoxelTerrain&) = delete;
  EditorVoxelTerrain& operator=(const EditorVoxelTerrain&) = delete;

  // Makes the world for a tile of the size in cells (a world made before goes first, with what the
  // kind voxelised into it), binds the voxel material set, names the world to the kind (its panel
  // binds sets there) and switches the kind's voxelisation on, over every mesh it holds. The
  // editor makes a voxel terrain manager of its own when the program has none (no game loaded).
  bool attach(plotsmith::VoxelMeshEntityType& kind, uint32_t uCellsX, uint32_t uCellsY);
  // Takes the kind off the world, empties the slot and removes the world.
  void detach();
  bool isAttached() const { return m_pKind != nullptr; }
  // The size in cells of the tile the world was made for.
  uint32_t getCellsX() const { return m_uCellsX; }
  uint32_t getCellsY() const { return m_uCellsY; }
  // Once a frame: the editor's own manager (when it made one) refreshes its worlds.
  void update();

private:
  plotsmith::VoxelMeshEntityType* m_pKind = nullptr;
  uint32_t m_uCellsX = 0;
  uint32_t m_uCellsY = 0;
  std::unique_ptr<VoxelTerrainRenderView> m_pView;
  std::unique_ptr<VoxelTerrainManager> m_pOwnManager;
};
