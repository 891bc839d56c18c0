#include "world/Cell.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>

#include "core/Assert.h"
#include "physics/PhysicsBase.h"
#include "terrain/ITerrainGenerator.h"

namespace {

bool isTagged(const terrain::TerrainNode& node, const char* szTag) {
  return std::find(node.tags.begin(), node.tags.end(), szTag) != node.tags.end();
}

template <typename T> const std::vector<T>& emptyList() {
  static const std::vector<T> s_empty;
  return s_empty;
}

bool inWorld(const CellSurface& surface) {
  const auto pProxy = surface.getPhysicsProxy();
  return pProxy && pProxy->m_pDynamicsWorldRigidBody && pProxy->m_pDynamicsWorldRigidBody->isInWorld();
}

void addSurface(PhysicsBase& physics, CellSurface& surface) {
  if (inWorld(surface))
    RW_ASSERT_TEXT("!m_pSurface->getPhysicsProxy()->m_pDynamicsWorldRigidBody->isInWorld()");
  const auto pProxy = surface.getPhysicsProxy();
  if (physics.addProxyToWorlds(pProxy.get()))
    physics.addTerrainSurfaceRigidBody(pProxy->m_pDynamicsWorldRigidBody);
}

void removeSurface(PhysicsBase& physics, CellSurface& surface) {
  if (!inWorld(surface))
    RW_ASSERT_TEXT("m_pSurface->getPhysicsProxy()->m_pDynamicsWorldRigidBody->isInWorld()");
  const auto pProxy = surface.getPhysicsProxy();
  physics.removeTerrainSurfaceRigidBody(pProxy->m_pDynamicsWorldRigidBody);
  physics.removeProxyFromWorlds(pProxy.get());
}

} // namespace

Cell::~Cell() = default;

void Cell::checkRequestMasks() const {
  if ((m_features & m_removedFeatures) != m_removedFeatures)
    RW_ASSERT_TEXT("( m_features & m_removedFeatures ) == m_removedFeatures");
  const uint32_t uNew = m_addedFeatures | m_skippedFeatures;
  if ((~m_features & uNew) != uNew)
    RW_ASSERT_TEXT("( ~m_features & ( m_addedFeatures | m_skippedFeatures ) ) == ( m_addedFeatures | "
                   "m_skippedFeatures )");
  if ((m_reloadFeatures & m_removedFeatures) != CellFeature::None)
    RW_ASSERT_TEXT("( m_reloadFeatures & m_removedFeatures ) == CellFeature::None");
}

void Cell::generateFeatures(terrain::ITerrainGenerator& generator) {
  checkRequestMasks();
  const uint32_t uA = m_addedFeatures, uR = m_reloadFeatures;
  uint32_t uPrepare = 0;
  if (uA & CellFeature::Creations) uPrepare |= terrain::PrepareCellFlag::Creations;
  if (uA & CellFeature::Nodes) uPrepare |= terrain::PrepareCellFlag::NodesAndTags;
  if (uA & CellFeature::Assets) uPrepare |= terrain::PrepareCellFlag::Assets;
  if (uA & CellFeature::Harvestables_All) uPrepare |= terrain::PrepareCellFlag::Harvestables;
  if (uA & CellFeature::Kinematics_All) uPrepare |= terrain::PrepareCellFlag::Kinematics;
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
  if ((uR & CellFeature::Assets) && !(uA & CellFeature::Assets)) {
    if (!m_pAssets || m_pAssetsReload) RW_ASSERT_TEXT("m_pAssets && m_pAssetsReload == nullptr");
    m_pAssetsReload =
        std::make_unique<std::vector<terrain::TerrainAsset>>(generator.getAssetsForCell(m_iX, m_iY, 0));
  }
  if (uA & CellFeature::Assets) {
    if (m_pAssets) RW_ASSERT_TEXT("m_pAssets == nullptr");
    m_pAssets =
        std::make_unique<std::vector<terrain::TerrainAsset>>(generator.getAssetsForCell(m_iX, m_iY, 0));
  }
  if (uA & CellFeature::Nodes) {
    if (m_pNodes) RW_ASSERT_TEXT("m_pNodes == nullptr");
    m_pNodes = std::make_unique<CellNodes>();
    m_pNodes->vecNodes = generator.getNodesForCell(m_iX, m_iY);
    for (const terrain::TerrainNode& node : m_pNodes->vecNodes) {
      if (isTagged(node, "WATER")) m_pNodes->vecWaterVolumes.push_back(node);
      if (isTagged(node, "CHEMICALS")) m_pNodes->vecChemicalVolumes.push_back(node);
      if (isTagged(node, "OIL")) m_pNodes->vecOilVolumes.push_back(node);
    }
  }
  if (uA & CellFeature::Creations) {
    if (m_pCreations) RW_ASSERT_TEXT("m_pCreations == nullptr");
    m_pCreations =
        std::make_unique<std::vector<terrain::TerrainCreation>>(generator.getCreationsForCell(m_iX, m_iY));
  }
  if (uA & CellFeature::Harvestables_All) {
    if (!m_pHarvestables) m_pHarvestables = std::make_unique<CellHarvestables>();
    if (!m_pHarvestables->vecPlacements.empty())
      RW_ASSERT_TEXT("m_pHarvestables->getHarvestableVector().empty()");
    for (uint32_t uClass = 0; uClass < 4; ++uClass)
      if (uA & (CellFeature::Harvestables0 << uClass)) {
        const auto& vecList = generator.getHarvestablesForCell(m_iX, m_iY, uClass);
        m_pHarvestables->vecPlacements.insert(m_pHarvestables->vecPlacements.end(), vecList.begin(),
                                              vecList.end());
      }
  }
  if (uA & CellFeature::Kinematics_All) {
    if (!m_pKinematics) m_pKinematics = std::make_unique<CellHarvestables>();
    if (!m_pKinematics->vecPlacements.empty())
      RW_ASSERT_TEXT("m_pKinematics->getHarvestableVector().empty()");
    for (uint32_t uClass = 0; uClass < 4; ++uClass)
      if (uA & (CellFeature::Kinematics0 << uClass)) {
        const auto& vecList = generator.getKinematicsForCell(m_iX, m_iY, uClass);
        m_pKinematics->vecPlacements.insert(m_pKinematics->vecPlacements.end(), vecList.begin(),
                                            vecList.end());
      }
  }
  if (uA & CellFeature::Nodes) {
    if (m_pTags) RW_ASSERT_TEXT("m_pTags == nullptr");
    m_pTags = std::make_unique<terrain::TagList>(generator.getTagsForCell(m_iX, m_iY));
  }
}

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
        removeSurface(*pPhysics, *m_pSurface);
        m_pSurface = std::move(m_pSurfaceReload);
        bAdd = true;
      }
    }
    if (bAdd)
      addSurface(*pPhysics, *m_pSurface);
    else if (uD & CellFeature::Surface)
      removeSurface(*pPhysics, *m_pSurface);
  }
  if (!m_pAssets) {
    if ((uA | uD) & CellFeature::Assets)
      RW_ASSERT_TEXT("Imp( ( m_addedFeatures | m_removedFeatures ) & CellFeature::Assets, m_pAssets.get() )");
  } else if ((uR & CellFeature::Assets) && !(uA & CellFeature::Assets) && m_pAssetsReload) {
    m_pAssets = std::move(m_pAssetsReload);
  }
}

void Cell::applyCreations(World&) {
  // The harvestable and creation managers take these placements once they are built; until then
  // the cell keeps the generator's records for the scripts and the client to read.
}

void Cell::releaseRemovedFeatures(bool) {
  const uint32_t uD = m_removedFeatures;
  if (uD & CellFeature::Surface) m_pSurface.reset();
  if (uD & CellFeature::Assets) m_pAssets.reset();
  if (uD & CellFeature::Nodes) {
    m_pNodes.reset();
    m_pTags.reset();
  }
  if (uD & CellFeature::Creations) m_pCreations.reset();
  if (uD & CellFeature::Harvestables_All) m_pHarvestables.reset();
  if (uD & CellFeature::Kinematics_All) m_pKinematics.reset();
  m_addedFeatures = CellFeature::None;
  m_removedFeatures = CellFeature::None;
  m_reloadFeatures = CellFeature::None;
  m_skippedFeatures = CellFeature::None;
  m_skippedReloadFeatures = CellFeature::None;
}

const std::vector<terrain::TerrainNode>& Cell::getNodes() const {
  return m_pNodes ? m_pNodes->vecNodes : emptyList<terrain::TerrainNode>();
}
const std::vector<terrain::TerrainNode>& Cell::getWaterVolumes() const {
  return m_pNodes ? m_pNodes->vecWaterVolumes : emptyList<terrain::TerrainNode>();
}
const std::vector<terrain::TerrainNode>& Cell::getChemicalVolumes() const {
  return m_pNodes ? m_pNodes->vecChemicalVolumes : emptyList<terrain::TerrainNode>();
}
const std::vector<terrain::TerrainNode>& Cell::getOilVolumes() const {
  return m_pNodes ? m_pNodes->vecOilVolumes : emptyList<terrain::TerrainNode>();
}
const std::vector<terrain::TerrainCreation>& Cell::getCreations() const {
  return m_pCreations ? *m_pCreations : emptyList<terrain::TerrainCreation>();
}
const terrain::TagList& Cell::getTags() const { return m_pTags ? *m_pTags : emptyList<std::string>(); }
