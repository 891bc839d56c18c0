/*
 * Sets up and takes down the voxel world that the editor's voxel mesh kind fills. attach removes
 * the previous world, adds one sized to the tile, binds its material set, hands it to the kind and
 * offers a view to the scene's voxel slot. detach undoes this in an order that lets nobody keep a
 * pointer to what is removed.
 */
#include "PlotsmithCommon/EditorVoxelTerrain.h"

#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "renderer/RenderStateManager.h"
#include "world/VoxelTerrainManager.h"

#include <algorithm>

EditorVoxelTerrain::EditorVoxelTerrain() = default;

EditorVoxelTerrain::~EditorVoxelTerrain() { detach(); }

bool EditorVoxelTerrain::attach(plotsmith::VoxelMeshEntityType& kind, uint32_t uCellsX, uint32_t uCellsY) {
  detach();
  uCellsX = std::max(uCellsX, 1u);
  uCellsY = std::max(uCellsY, 1u);
  // The global is dereferenced a few lines below, so this relies on the new manager having
  // registered itself there.
  if (g_rigworkVoxelTerrainManager == nullptr) m_pOwnManager = std::make_unique<VoxelTerrainManager>();
  VoxelTerrainDescription description;
  description.min = Vec3(0.0f, 0.0f, -1024.0f);
  description.max = Vec3(64.0f * float(uCellsX), 64.0f * float(uCellsY), 1024.0f);
  description.groundMaterialSetPath = plotsmith::VoxelMeshEntityType::kGameVoxelMaterialSet;
  description.flags = 0x2; // static: nothing digs it but the editor
  VoxelTerrainManager& manager = *g_rigworkVoxelTerrainManager;
  manager.addWorld(kWorldId, nullptr, description);
  VoxelTerrainWorldEntry* pEntry = manager.findWorld(kWorldId);
  if (pEntry == nullptr || !pEntry->pWorld) return false;
  // The voxel material set is bound (also to a world left from before); the ground's standard set
  // is offered beside it.
  if (const uint32_t uSet = manager.registerGroundMaterialSet(description.groundMaterialSetPath))
    manager.bindGroundMaterialSet(kWorldId, uSet);
  manager.registerGroundMaterialSet("$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json");
  m_pKind = &kind;
  m_uCellsX = uCellsX;
  m_uCellsY = uCellsY;
  kind.m_uVoxelWorldId = kWorldId;
  kind.m_uTileCellsX = uCellsX;
  kind.m_uTileCellsY = uCellsY;
  kind.setVoxelTerrain(pEntry->pWorld.get());
  kind.m_bVoxelisationOn = true;
  kind.m_bVoxelisationWanted = true;
  m_pView = std::make_unique<VoxelTerrainRenderView>(kWorldId);
  if (g_rigworkRenderStateManager != nullptr) {
    rend::VoxelTerrainRenderObject*& pSlot = g_rigworkRenderStateManager->getScene(0).getVoxelTerrainSlot();
    // A slot that is already taken stays with its holder; detach likewise empties it only if it
    // holds this view.
    if (pSlot == nullptr) pSlot = m_pView.get();
  }
  return true;
}

void EditorVoxelTerrain::detach() {
  // The kind lets go of the world first, because it was given a raw pointer to it.
  if (m_pKind != nullptr) {
    m_pKind->resetVoxelisation();
    m_pKind->setVoxelTerrain(nullptr);
    m_pKind->m_bVoxelisationOn = false;
    m_pKind = nullptr;
  }
  m_uCellsX = m_uCellsY = 0;
  if (m_pView && g_rigworkRenderStateManager != nullptr) {
    rend::VoxelTerrainRenderObject*& pSlot = g_rigworkRenderStateManager->getScene(0).getVoxelTerrainSlot();
    if (pSlot == m_pView.get()) pSlot = nullptr;
  }
  m_pView.reset();
  if (g_rigworkVoxelTerrainManager != nullptr) g_rigworkVoxelTerrainManager->removeWorld(kWorldId);
  // Last, since removeWorld above may be running on this very manager.
  m_pOwnManager.reset();
}

void EditorVoxelTerrain::update() {
  if (m_pOwnManager) m_pOwnManager->update();
}
