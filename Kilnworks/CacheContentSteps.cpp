// The cache run's steps that only a content has: it is installed, its shapes, tools, assets,
// characters, harvestables, particles and effects are loaded through the managers the game loads
// them with, each made for the run where the program has none, and released again at its end.
#include "Kilnworks/CacheProcess.h"

#include "Kilnworks/KilnworksToolManager.h"
#include "Resources/CollisionMesh.h"
#include "Resources/Material.h"
#include "Resources/ResourceManager.h"
#include "body/CollisionMeshLoader.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/math/Aabb.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/HarvestableManager.h"
#include "network/UuidNetworkMap.h"
#include "physics/DebrisManager.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderableUtil.h"
#include "renderer/TransformManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/StaticAssetPhysics.h"

// What the content's steps made, in the order made; each is null where the program had one of its
// own already, which the steps then use instead.
struct CacheProcess::ContentRun {
  std::unique_ptr<TransformManager> pTransforms;
  std::unique_ptr<ShapeManager> pShapes;
  std::unique_ptr<MaterialIdManager> pMaterialIds;
  std::unique_ptr<UuidNetworkMap> pUuidMap;
  std::unique_ptr<KilnworksToolManager> pTools;
  std::unique_ptr<terrain::StaticAssetPhysics> pAssetPhysics;
  std::unique_ptr<CharacterManager> pCharacters;
  std::unique_ptr<HarvestableManager> pHarvestables;
  std::unique_ptr<DebrisManager> pDebris;
  std::unique_ptr<ParticleSystemManager> pParticles;
  std::unique_ptr<EffectManager> pEffects;
  // The hooks as they were before the run pointed the effect side at the content.
  EffectHooks previousHooks;
  bool bHooksSet = false;
  bool bHullSourceSet = false;
};

namespace {

// Where the content's effect and particle files lie, as the game's content hook answers for it.
EffectContentSources contentSources(const std::shared_ptr<UgcBase>& pContent) {
  EffectContentSources sources;
  if (!pContent) return sources;
  EffectContent content;
  content.sName = pContent->m_sName;
  content.sEffectSetList = pContent->m_sEffectSetsPath;
  content.vecEffectSetFiles = pContent->getEffectSetFiles();
  content.sParticleFolder = pContent->m_sParticlesFolder;
  sources.vecInstalled.push_back(std::move(content));
  return sources;
}

// The content's path of a kind's list, located first when the content has not looked yet.
const std::string& locatedPath(UgcBase& content, std::string& sPath, bool (UgcBase::*fnLocate)()) {
  if (sPath.empty()) (content.*fnLocate)();
  return sPath;
}

} // namespace

// Here, where the content run is a whole type.
CacheProcess::CacheProcess() = default;
CacheProcess::~CacheProcess() { finish(); }

void CacheProcess::installContent() {
  if (!m_pContent || g_rigworkUgcManager == nullptr) return;
  // The content's data root is mounted for the steps after, which load by its data paths; a content
  // installed already (by the icon runs before) is passed over. A failure is logged by the manager.
  g_rigworkUgcManager->installContents({m_pContent->m_idPair});
}

void CacheProcess::makeContentManagers() {
  m_pRun = std::make_unique<ContentRun>();
  if (g_rigworkTransformManager == nullptr) m_pRun->pTransforms = std::make_unique<TransformManager>();
  if (g_rigworkShapeManager == nullptr) m_pRun->pShapes = std::make_unique<ShapeManager>();
  if (g_rigworkMaterialIdManager == nullptr) m_pRun->pMaterialIds = std::make_unique<MaterialIdManager>();
  if (g_rigworkUuidNetworkMap == nullptr) m_pRun->pUuidMap = std::make_unique<UuidNetworkMap>();
}

void CacheProcess::loadContentShapes() {
  if (g_rigworkShapeManager == nullptr || g_rigworkResourceManager == nullptr) return;
  ShapeManager& shapes = *g_rigworkShapeManager;
  shapes.loadContentShapeSetsOnce();
  shapes.registerNewShapeRenderables(true);
  if (!shapes.isShapeRenderingInitialized()) shapes.initShapeRendering();
  const Uuid& content = m_pContent->getLocalId();
  const std::vector<Uuid> vecShapes = shapes.getShapeUuids();
  for (size_t i = 0; i < vecShapes.size(); ++i) {
    const Uuid& shape = vecShapes[i];
    const ShapeDefinition* pShape = shapes.findDefinition(shape);
    if (pShape != nullptr && pShape->m_contentUuid == content) {
      // As a creation draws it (its part renderables, whose meshes load with the moving parts'
      // skeletons) and as it is drawn alone (its shape renderable in its default colour).
      if (shapes.isPart(shape) || shapes.isJoint(shape)) {
        for (const int32_t iKind : {0, 1})
          if (std::shared_ptr<rend::Renderable> pPart = shapes.createPartRenderable(shape, iKind))
            m_vecHeld.push_back(std::move(pPart));
        shapes.getPartSkeleton(shape);
      }
      Aabb bounds;
      if (std::shared_ptr<rend::Renderable> pRenderable = shapes.createShapeRenderable(shape, bounds))
        m_vecHeld.push_back(std::move(pRenderable));
    }
    if ((i + 1) % 10 == 0 || i + 1 == vecShapes.size())
      progress("Setting up effect cacheing", shapes.getShapeName(shape), i, vecShapes.size());
  }
  g_rigworkResourceManager->update();
}

void CacheProcess::loadContentTools() {
  progress("Caching Tools", m_pContent->m_sName, 1, 1);
  if (g_rigworkToolManager == nullptr) m_pRun->pTools = std::make_unique<KilnworksToolManager>();
  ToolManagerBase* pTools = g_rigworkToolManager;
  if (pTools == nullptr) return;
  // None of the built-in roots: only the installed contents' tool sets.
  if (KilnworksToolManager* pOwn = dynamic_cast<KilnworksToolManager*>(pTools))
    pOwn->loadToolSets(false, false, false);
  // A tool's preview model is drawn in the item windows as the first-person tools are.
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  for (const auto& [uuid, definition] : pTools->getToolDefinitions()) {
    if (definition.contentUuid != m_pContent->getLocalId() || pTools->isAutoTool(uuid)) continue;
    const std::string sPreview = pTools->getPreviewRenderable(uuid);
    if (sPreview.empty()) continue;
    if (std::shared_ptr<rend::Renderable> pRenderable = RenderableUtil::loadRenderable(sPreview, options))
      m_vecHeld.push_back(std::move(pRenderable));
  }
}

void CacheProcess::loadContentAssets() {
  progress("Caching Assets", m_pContent->m_sName, 1, 1);
  // The collision side reads its hulls through the resource side's collision meshes, as the game
  // has it read them.
  if (!CollisionMeshLoader::hasHullSource()) {
    CollisionMeshLoader::setHullSource([](const std::string& sPath, std::vector<CollisionMeshHull>& vecOut) {
      const std::shared_ptr<const CollisionMesh> pMesh = CollisionMeshes::load(sPath);
      if (!pMesh) return false;
      for (const CollisionHull& hull : pMesh->m_vecHulls)
        vecOut.push_back(CollisionMeshHull{hull.m_vecVertices, 0.04f});
      return true;
    });
    m_pRun->bHullSourceSet = true;
  }
  m_pRun->pAssetPhysics = std::make_unique<terrain::StaticAssetPhysics>();
  const std::string& sList =
      locatedPath(*m_pContent, m_pContent->m_sAssetSetsPath, &UgcBase::locateAssetSets);
  if (!sList.empty()) m_pRun->pAssetPhysics->loadAssetSetList(sList);
}

void CacheProcess::loadContentCharacters() {
  progress("Caching Characters", m_pContent->m_sName, 1, 1);
  if (g_rigworkCharacterManager == nullptr) m_pRun->pCharacters = std::make_unique<CharacterManager>();
  if (g_rigworkCharacterManager == nullptr) return;
  const std::string& sList =
      locatedPath(*m_pContent, m_pContent->m_sCharacterSetsPath, &UgcBase::locateCharacterSets);
  if (!sList.empty()) g_rigworkCharacterManager->readCharacterSetList(sList);
  // Each definition's look and collision files, as a game loading the content reads them.
  g_rigworkCharacterManager->preloadDefinitions();
}

void CacheProcess::loadContentHarvestables() {
  progress("Caching Harvestables", m_pContent->m_sName, 1, 1);
  if (g_rigworkHarvestableManager == nullptr) m_pRun->pHarvestables = std::make_unique<HarvestableManager>();
  if (g_rigworkHarvestableManager == nullptr) return;
  HarvestableManager& harvestables = *g_rigworkHarvestableManager;
  const std::string& sHarvestables =
      locatedPath(*m_pContent, m_pContent->m_sHarvestableSetsPath, &UgcBase::locateHarvestableSets);
  if (!sHarvestables.empty()) harvestables.loadSetList(sHarvestables, false);
  const std::string& sKinematics =
      locatedPath(*m_pContent, m_pContent->m_sKinematicSetsPath, &UgcBase::locateKinematicSets);
  if (!sKinematics.empty()) harvestables.loadSetList(sKinematics, true);
  // A world's harvestables load their models and collision shapes when it is added.
  harvestables.addWorld(0);
}

void CacheProcess::loadContentParticles() {
  progress("Caching Particles", m_pContent->m_sName, 1, 1);
  locatedPath(*m_pContent, m_pContent->m_sParticlesFolder, &UgcBase::locateParticles);
  locatedPath(*m_pContent, m_pContent->m_sEffectSetsPath, &UgcBase::locateEffectSets);
  // The effect side reads the content's files where the game's hooks would name them, and draws its
  // billboards through the renderer's particle side.
  m_pRun->previousHooks = getEffectHooks();
  m_pRun->bHooksSet = true;
  EffectHooks hooks = m_pRun->previousHooks;
  hooks.effectContent = [pContent = m_pContent] { return contentSources(pContent); };
  if (!hooks.particleDevice)
    hooks.particleDevice = []() -> ParticleDrawDevice* {
      return rend::D3D11Device::getInstance() ? &rend::ParticleRendering::getInstance() : nullptr;
    };
  setEffectHooks(hooks);
  if (g_rigworkParticleSystemManager == nullptr)
    m_pRun->pParticles = std::make_unique<ParticleSystemManager>();
  ParticleSystemManager* pParticles = m_pRun->pParticles.get();
  if (pParticles == nullptr) return;
  pParticles->init();
  pParticles->loadParticles(false, true);
  // The atlas of the billboard techniques' textures, and the pipelines compiled into the shader
  // cache. Without a billboard technique there is nothing to put in an atlas, which cannot be built
  // empty.
  bool bBillboards = false;
  for (const uint8_t uScene : {uint8_t(0), uint8_t(3)})
    if (const ParticleScene* pScene = pParticles->getParticleScene(uScene))
      for (const ParticleTechnique* pTechnique : pScene->m_vecTechniques)
        bBillboards = bBillboards || (pTechnique != nullptr && pTechnique->iParticleType == 0);
  if (bBillboards) pParticles->finishLoading(true);
}

void CacheProcess::loadContentEffects() {
  progress("Caching Effect", m_pContent->m_sName, 1, 1);
  if (g_rigworkEffectManager == nullptr) m_pRun->pEffects = std::make_unique<EffectManager>();
  EffectManager* pEffects = m_pRun->pEffects.get();
  if (pEffects == nullptr) return;
  pEffects->m_bLoadBaseLists = false;
  pEffects->m_bLoadContentLists = true;
  pEffects->m_bBaseListsOnly = false;
  if (g_rigworkParticleSystemManager != nullptr)
    EffectManager::hookParticleSystems(*g_rigworkParticleSystemManager);
  pEffects->loadEffects(pEffects->m_bLoadBaseLists, pEffects->m_bLoadContentLists,
                        pEffects->m_bBaseListsOnly);
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
}

void CacheProcess::runContentSteps() {
  if (!m_pContent) return;
  installContent();
  makeContentManagers();
  loadContentShapes();
  loadContentTools();
  loadContentAssets();
  loadContentCharacters();
  loadContentHarvestables();
  // The debris pools, which the content's shapes and harvestables break into.
  if (g_rigworkDebrisManager == nullptr) m_pRun->pDebris = std::make_unique<DebrisManager>();
  loadContentParticles();
  loadContentEffects();
}

void CacheProcess::releaseContentRun() {
  if (!m_pRun) return;
  ContentRun& run = *m_pRun;
  // In the reverse order of their making; the renderables held for their textures go before the
  // shape database that made some of them.
  run.pEffects.reset();
  run.pParticles.reset();
  if (run.bHooksSet) setEffectHooks(run.previousHooks);
  run.pDebris.reset();
  run.pHarvestables.reset();
  run.pCharacters.reset();
  run.pAssetPhysics.reset();
  if (run.bHullSourceSet) CollisionMeshLoader::setHullSource({});
  run.pTools.reset();
  m_vecHeld.clear();
  run.pUuidMap.reset();
  run.pMaterialIds.reset();
  run.pShapes.reset();
  run.pTransforms.reset();
  m_pRun.reset();
}
