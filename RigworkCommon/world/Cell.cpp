/*
 * Builds, applies and releases the parts of one terrain cell, driven by the request masks stored
 * on it. A worker first generates the added and reloaded parts into the cell; the logic thread
 * then moves bodies in and out of physics, hands harvestables and creations to the game, and last
 * frees what was removed and clears the masks. Each step reads the same masks, so the release must
 * come after the others. Reloaded surfaces and assets are built as twins beside the live part and
 * swapped in when physics changes are applied. Getters for missing parts return a shared empty
 * list.
 */
#include "world/Cell.h"
#include "world/CellCreations.h"
#include "world/CellParts.h"
#include "world/World.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>

#include "body/AssetPhysics.h"
#include "core/Assert.h"
#include "physics/PhysicsBase.h"
#include "terrain/CellVoxelTerrain.h"
#include "terrain/ITerrainGenerator.h"

namespace {

// One static list per element type, so getters can return a reference that stays valid when the
// part does not exist.
template <typename T> const std::vector<T>& emptyList() {
  static const std::vector<T> s_empty;
  return s_empty;
}

// A surface without a proxy, or a proxy without a body, counts as not in the world.
bool inWorld(const CellSurface& surface) {
  const auto pProxy = surface.getPhysicsProxy();
  return pProxy && pProxy->m_pDynamicsWorldRigidBody && pProxy->m_pDynamicsWorldRigidBody->isInWorld();
}

void addSurface(PhysicsBase& physics, CellSurface& surface) {
  if (inWorld(surface))
    RW_ASSERT_TEXT("!m_pSurface->getPhysicsProxy()->m_pDynamicsWorldRigidBody->isInWorld()");
  const auto pProxy = surface.getPhysicsProxy();
  // The body is registered as terrain surface only if the proxy was taken into the worlds.
  if (physics.addProxyToWorlds(pProxy.get()))
    physics.addTerrainSurfaceRigidBody(pProxy->m_pDynamicsWorldRigidBody);
}

void removeSurface(PhysicsBase& physics, CellSurface& surface) {
  const auto pProxy = surface.getPhysicsProxy();
  if (!pProxy) return; // its proxy could not be allocated: it never entered the worlds
  if (!inWorld(surface))
    RW_ASSERT_TEXT("m_pSurface->getPhysicsProxy()->m_pDynamicsWorldRigidBody->isInWorld()");
  // Undone in the reverse order of addSurface: first the terrain registration, then the proxy.
  physics.removeTerrainSurfaceRigidBody(pProxy->m_pDynamicsWorldRigidBody);
  physics.removeProxyFromWorlds(pProxy.get());
}

bool assetInWorld(const AssetPhysicsInstance& instance) {
  return instance.m_pDynamicsObject && instance.m_pDynamicsObject->isInWorld();
}

void addAssets(PhysicsBase& physics, CellAssets& assets) {
  for (const auto& pInstance : assets.vecInstances) {
    if (assetInWorld(*pInstance)) {
      RW_ASSERT_TEXT("!pAssetInstance->m_pRigidBody->isInWorld()");
      // Skipped rather than added a second time; the remaining instances still go in.
      continue;
    }
    physics.addTerrainAssetObjects(pInstance->m_pDynamicsObject, pInstance->m_pTickRaycastObject,
                                   pInstance->m_pInterpolatedRaycastObject);
  }
}

void removeAssets(PhysicsBase& physics, CellAssets& assets) {
  for (const auto& pInstance : assets.vecInstances) {
    if (!assetInWorld(*pInstance)) RW_ASSERT_TEXT("pAssetInstance->m_pRigidBody->isInWorld()");
    physics.removeTerrainAssetObjects(pInstance->m_pDynamicsObject, pInstance->m_pTickRaycastObject,
                                      pInstance->m_pInterpolatedRaycastObject);
  }
}

} // namespace

Cell::~Cell() {
  // Parts whose bodies are still in a physics world are taken out by the physics terrain before the
  // cell goes; here only the order of release matters.
  m_pNodes.reset();
  m_pCreations.reset();
  m_pHarvestables.reset();
  m_pKinematics.reset();
  m_pTags.reset();
  m_pAssetsReload.reset();
  m_pAssets.reset();
  m_pSurfaceReload.reset();
  // The creation records and the voxel terrain are not named here. They go with the members after
  // this body, in reverse order of declaration, so the records outlive the placements they were
  // built from.
  m_pSurface.reset();
}

// Checks the request against what the cell has: only present features may be removed, and only
// absent ones added or skipped. Example with features 0110: removing 0010 passes, as 0110 & 0010
// gives 0010 again; removing 1000 gives 0 and asserts. Adding 0010 asserts too, since ~0110 lacks
// that bit.
void Cell::checkRequestMasks() const {
  if ((m_features & m_removedFeatures) != m_removedFeatures)
    RW_ASSERT_TEXT("( m_features & m_removedFeatures ) == m_removedFeatures");
  const uint32_t uNew = m_addedFeatures | m_skippedFeatures;
  if ((~m_features & uNew) != uNew)
    RW_ASSERT_TEXT("( ~m_features & ( m_addedFeatures | m_skippedFeatures ) ) == ( m_addedFeatures | "
                   "m_skippedFeatures )");
  if ((m_reloadFeatures & m_removedFeatures) != CellFeature::None)
    RW_ASSERT_TEXT("( m_reloadFeatures & m_removedFeatures ) == CellFeature::None");
  // The surface and the assets keep one part each: adding and removing one in the same request
  // would build the new part and then drop it.
  if ((m_addedFeatures & CellFeature::Surface) && (m_removedFeatures & CellFeature::Surface))
    RW_ASSERT_TEXT("!( m_addedFeatures & CellFeature::Surface && m_removedFeatures & CellFeature::Surface )");
  if ((m_addedFeatures & CellFeature::Assets) && (m_removedFeatures & CellFeature::Assets))
    RW_ASSERT_TEXT("!( m_addedFeatures & CellFeature::Assets && m_removedFeatures & CellFeature::Assets )");
}

void Cell::generateFeatures(terrain::ITerrainGenerator& generator, terrain::AssetPhysics* pAssetPhysics) {
  checkRequestMasks();
  // Only the added mask decides what is prepared. The four level bits of harvestables, and those
  // of kinematics, fold into one flag each; the single levels are told apart further down.
  const uint32_t uA = m_addedFeatures, uR = m_reloadFeatures;
  uint32_t uPrepare = 0;
  if (uA & CellFeature::Creations) uPrepare |= terrain::PrepareCellFlag::Creations;
  if (uA & CellFeature::Nodes) uPrepare |= terrain::PrepareCellFlag::NodesAndTags;
  if (uA & CellFeature::Assets) uPrepare |= terrain::PrepareCellFlag::Assets;
  if (uA & CellFeature::Harvestables_All) uPrepare |= terrain::PrepareCellFlag::Harvestables;
  if (uA & CellFeature::Kinematics_All) uPrepare |= terrain::PrepareCellFlag::Kinematics;
  // One call with all flags, before any part is fetched from the generator.
  if (uPrepare) generator.prepareCell(m_iX, m_iY, uPrepare);

  // Every part is stored in the cell before it is filled; the logic thread reaches parts only
  // through masks it sets when it applies the result.
  if ((uR & CellFeature::Surface) && !(uA & CellFeature::Surface)) {
    if (!m_pSurface || m_pSurfaceReload) RW_ASSERT_TEXT("m_pSurface && m_pSurfaceReload == nullptr");
    m_pSurfaceReload = std::make_unique<CellSurface>();
    m_pSurfaceReload->build(m_iX, m_iY, generator, m_uWorldId);
  }
  if (uA & CellFeature::Surface) {
    if (m_pSurface) RW_ASSERT_TEXT("m_pSurface == nullptr");
    m_pSurface = std::make_unique<CellSurface>();
    m_pSurface->build(m_iX, m_iY, generator, m_uWorldId);
  }
  // Same scheme as the surface: a twin for a reload, the part itself for an add.
  if ((uR & CellFeature::Assets) && !(uA & CellFeature::Assets)) {
    if (!m_pAssets || m_pAssetsReload) RW_ASSERT_TEXT("m_pAssets && m_pAssetsReload == nullptr");
    m_pAssetsReload = std::make_unique<CellAssets>();
    m_pAssetsReload->build(generator, m_iX, m_iY, pAssetPhysics);
  }
  if (uA & CellFeature::Assets) {
    if (m_pAssets) RW_ASSERT_TEXT("m_pAssets == nullptr");
    m_pAssets = std::make_unique<CellAssets>();
    m_pAssets->build(generator, m_iX, m_iY, pAssetPhysics);
  }
  if (uA & CellFeature::Nodes) {
    if (m_pNodes) RW_ASSERT_TEXT("m_pNodes == nullptr");
    m_pNodes = std::make_unique<CellNodes>();
    m_pNodes->build(generator, m_iX, m_iY);
  }
  if (uA & CellFeature::Creations) {
    if (m_pCreations) RW_ASSERT_TEXT("m_pCreations == nullptr");
    // Stored in the cell first, because the creation service is given the stored list and not a
    // temporary one. Without a service the records stay null, which the later steps test for.
    m_pCreations =
        std::make_unique<std::vector<terrain::TerrainCreation>>(generator.getCreationsForCell(m_iX, m_iY));
    // Imported on this worker; they enter the world when the cell is applied.
    if (const CellCreationServices& services = getCellCreationServices(); services.fnBuild)
      m_pCreationRecords = services.fnBuild(generator, *m_pCreations, m_iX, m_iY, m_uWorldId);
  }
  if (uA & CellFeature::Harvestables_All) {
    // Levels can arrive in separate requests, so an existing container is used again. Its list
    // must be empty by then, which is why applyCreations hands the previous ones over first.
    if (!m_pHarvestables) m_pHarvestables = std::make_unique<CellHarvestables>();
    if (!m_pHarvestables->getHarvestableVector().empty())
      RW_ASSERT_TEXT("m_pHarvestables->getHarvestableVector().empty()");
    // The four level bits must be adjacent for the shift to work: uClass 2 tests Harvestables0 <<
    // 2. Only levels in the added mask are generated.
    for (uint32_t uClass = 0; uClass < 4; ++uClass)
      if (uA & (CellFeature::Harvestables0 << uClass))
        m_pHarvestables->add(generator, m_iX, m_iY, uClass, m_uWorldId, false);
  }
  if (uA & CellFeature::Kinematics_All) {
    if (!m_pKinematics) m_pKinematics = std::make_unique<CellHarvestables>();
    if (!m_pKinematics->getHarvestableVector().empty())
      RW_ASSERT_TEXT("m_pKinematics->getHarvestableVector().empty()");
    // Same walk over the kinematics bits; the last argument of add, true here and false above,
    // tells the two kinds apart.
    for (uint32_t uClass = 0; uClass < 4; ++uClass)
      if (uA & (CellFeature::Kinematics0 << uClass))
        m_pKinematics->add(generator, m_iX, m_iY, uClass, m_uWorldId, true);
  }
  // Tags have no feature bit of their own: they are made with the nodes and released with them.
  if (uA & CellFeature::Nodes) {
    if (m_pTags) RW_ASSERT_TEXT("m_pTags == nullptr");
    m_pTags = std::make_unique<terrain::TagList>(generator.getTagsForCell(m_iX, m_iY));
  }
  if (uA & CellFeature::VoxelTerrain) {
    if (m_pVoxelTerrain) RW_ASSERT_TEXT("m_pVoxelTerrain == nullptr");
    m_pVoxelTerrain =
        std::make_unique<terrain::CellVoxelTerrain>(terrain::CellVoxelTerrain::forCell(m_iX, m_iY));
    generator.getVoxelTerrainForCell(m_iX, m_iY, *m_pVoxelTerrain);
  }
}

// Gives the generated chunks away once: they are moved out of the cell, so a second call finds an
// empty list and returns 0. With no voxel world they are dropped when this returns. Only chunks
// that got a valid index count, so 5 chunks with 2 refused give 3.
size_t Cell::handOverVoxelTerrain(terrain::VoxelTerrainWorld* pVoxels) {
  if (!m_pVoxelTerrain || m_pVoxelTerrain->vecChunks.empty()) return 0;
  auto vecChunks = std::move(m_pVoxelTerrain->vecChunks);
  // A moved-from vector has no promised content, so it is cleared explicitly, together with the
  // map, to keep the two in step.
  m_pVoxelTerrain->vecChunks.clear();
  m_pVoxelTerrain->mapChunks.clear();
  size_t uTaken = 0;
  if (!pVoxels) return 0;
  for (auto& [position, pBuffer] : vecChunks)
    if (pVoxels->addChunk(false, true, position, std::move(pBuffer)) != terrain::InvalidChunkIndex) ++uTaken;
  return uTaken;
}

// Must run after generateFeatures and before releaseRemovedFeatures, since it needs the new parts,
// the old ones and the masks. Surface and assets are handled alike: an add puts the bodies in, a
// remove takes them out, and a reload does both around the swap.
void Cell::applyPhysicsChanges(PhysicsBase* pPhysics) {
  const uint32_t uA = m_addedFeatures, uD = m_removedFeatures, uR = m_reloadFeatures;
  if (!m_pSurface) {
    if ((uA | uD) & CellFeature::Surface)
      RW_ASSERT_TEXT(
          "Imp( ( m_addedFeatures | m_removedFeatures ) & CellFeature::Surface , m_pSurface.get() )");
  } else if (pPhysics) {
    bool bAdd = (uA & CellFeature::Surface) != 0;
    if ((uR & CellFeature::Surface) && !bAdd) {
      if (!m_pSurfaceReload) {
        RW_ASSERT_TEXT("m_pSurfaceReload");
      } else {
        // The old bodies must leave before the assignment, which destroys the old surface. Setting
        // bAdd then sends the new surface through the ordinary add below.
        removeSurface(*pPhysics, *m_pSurface);
        m_pSurface = std::move(m_pSurfaceReload);
        bAdd = true;
      }
    }
    // Add and remove exclude each other here; checkRequestMasks asserts that no request asks for
    // both, or for a reload together with a remove.
    if (bAdd)
      addSurface(*pPhysics, *m_pSurface);
    else if (uD & CellFeature::Surface)
      removeSurface(*pPhysics, *m_pSurface);
  }
  if (!m_pAssets) {
    if ((uA | uD) & CellFeature::Assets)
      RW_ASSERT_TEXT("Imp( ( m_addedFeatures | m_removedFeatures ) & CellFeature::Assets, m_pAssets.get() )");
  } else if (pPhysics) {
    bool bAdd = (uA & CellFeature::Assets) != 0;
    if ((uR & CellFeature::Assets) && !bAdd) {
      if (!m_pAssetsReload) {
        RW_ASSERT_TEXT("m_pAssetsReload");
      } else {
        // As with the surface, the old instances leave physics before the move frees them.
        removeAssets(*pPhysics, *m_pAssets);
        m_pAssets = std::move(m_pAssetsReload);
        bAdd = true;
      }
    }
    if (bAdd)
      addAssets(*pPhysics, *m_pAssets);
    else if (uD & CellFeature::Assets)
      removeAssets(*pPhysics, *m_pAssets);
  } else if ((uR & CellFeature::Assets) && !(uA & CellFeature::Assets) && m_pAssetsReload) {
    // No physics means no bodies to move, so the twin just replaces the old assets. Left in place,
    // it would trip the check in generateFeatures at the next reload.
    m_pAssets = std::move(m_pAssetsReload);
  }
}

// Dropped levels are unloaded before new ones are handed over, so that what joins now is not yet
// in the game when the old ones leave. A level is unloaded once if either its harvestable or its
// kinematic bit was removed; level 1 tests both first bits shifted by one.
void Cell::applyCreations(World& world) {
  // Harvestables of the levels the cell dropped leave the game.
  if (const auto& fnUnload = getCellHarvestableServices().fnUnloadCell)
    for (uint32_t uLevel = 0; uLevel < 4; ++uLevel)
      if (m_removedFeatures & ((CellFeature::Harvestables0 | CellFeature::Kinematics0) << uLevel))
        fnUnload(m_uWorldId, m_iX, m_iY, uLevel);
  // The harvestables were made on the worker; only now do they join the game.
  if (m_pHarvestables) m_pHarvestables->handOver();
  if (m_pKinematics) m_pKinematics->handOver();
  if (m_pCreationRecords) {
    // Zones go into the world before the creations are applied.
    if (m_pCreationRecords->m_bHasZones) world.applyZones(m_pCreationRecords->m_zoneTree);
    m_pCreationRecords->apply();
  }
}

// Ends the request and so must be the last step. Bodies of removed surfaces and assets have to be
// out of physics already, because their parts are freed here without touching it. The harvestable
// containers stay with the cell until it is destroyed.
void Cell::releaseRemovedFeatures(bool bShutdown) {
  const uint32_t uD = m_removedFeatures;
  // The merged build may have left pieces that no longer hold together; the records go either way.
  if (m_pCreationRecords) {
    // Queued while the records still exist, and left out at shutdown.
    if (m_pCreationRecords->m_bZoneBuilt && !bShutdown) m_pCreationRecords->queueSplitChecks();
    m_pCreationRecords.reset();
  }
  if (uD & CellFeature::Surface) m_pSurface.reset();
  if (uD & CellFeature::Assets) m_pAssets.reset();
  if (uD & CellFeature::Nodes) {
    m_pNodes.reset();
    m_pTags.reset();
  }
  if (uD & CellFeature::Creations) m_pCreations.reset();
  if (uD & CellFeature::VoxelTerrain) m_pVoxelTerrain.reset();
  // With the masks empty, a repeated apply would move no bodies and unload no levels. m_features
  // is not changed here.
  m_addedFeatures = CellFeature::None;
  m_removedFeatures = CellFeature::None;
  m_reloadFeatures = CellFeature::None;
  m_skippedFeatures = CellFeature::None;
  m_skippedReloadFeatures = CellFeature::None;
}

// The reference points into the cell's own part and holds only until that part is released; it
// should not be kept past releaseRemovedFeatures.
const std::vector<terrain::TerrainNode>& Cell::getNodes() const {
  return m_pNodes ? m_pNodes->vecNodes : emptyList<terrain::TerrainNode>();
}
const std::vector<LiquidVolume>& Cell::getWaterVolumes() const {
  return m_pNodes ? m_pNodes->vecWaterVolumes : emptyList<LiquidVolume>();
}
const std::vector<LiquidVolume>& Cell::getChemicalVolumes() const {
  return m_pNodes ? m_pNodes->vecChemicalVolumes : emptyList<LiquidVolume>();
}
const std::vector<LiquidVolume>& Cell::getOilVolumes() const {
  return m_pNodes ? m_pNodes->vecOilVolumes : emptyList<LiquidVolume>();
}
const std::vector<ReflectionProbe>& Cell::getReflectionProbes() const {
  return m_pNodes ? m_pNodes->vecReflectionProbes : emptyList<ReflectionProbe>();
}
const std::vector<terrain::TerrainCreation>& Cell::getCreations() const {
  return m_pCreations ? *m_pCreations : emptyList<terrain::TerrainCreation>();
}
// TagList has to be the string vector type itself: both branches are then the same kind of object
// and the result is a reference to one of them. With a different type the expression would make a
// temporary and the reference would dangle.
const terrain::TagList& Cell::getTags() const { return m_pTags ? *m_pTags : emptyList<std::string>(); }
