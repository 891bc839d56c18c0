#include "Kilnworks/CacheProcess.h"

#include "Kilnworks/Kilnworks.h"
#include "Resources/Material.h"
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/task/LightTaskVector.h"
#include "core/task/TaskManager.h"
#include "platform/concurrency/Event.h"
#include "platform/concurrency/Scheduler.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/RenderableUtil.h"
#include "renderer/Terrain3ClutterManager.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "visualization/FirstPersonHands.h"
#include "world/TerrainGroundMaterialSet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

bool contains(const std::string& sText, const char* szPart) {
  return sText.find(szPart) != std::string::npos;
}

bool endsWith(const std::string& sText, const std::string& sEnd) {
  return sText.size() >= sEnd.size() && sText.compare(sText.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

std::string lowerCase(std::string sText) {
  std::transform(sText.begin(), sText.end(), sText.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return sText;
}

// A character part's skeleton mesh and its animations, loaded as the character code loads them:
// for the character seen from outside and for the first-person hands, whose parts (the look's
// hands and arms as well as the tools' own) load with flags of their own.
void loadCharacterMeshes(const std::string& sPath) {
  if (g_rigworkResourceManager == nullptr) return;
  Json::Value root;
  if (!loadJsonFile(sPath, root) || !root.isObject() || !root["lodList"].isArray() || root["lodList"].empty())
    return;
  const Json::Value& lod = root["lodList"][0];
  if (lod.isObject() && lod["mesh"].isString())
    for (const uint64_t uMeshFlags : {uint64_t(0), FirstPersonHands::kLoadFlags})
      g_rigworkResourceManager->loadMesh(uMeshFlags, lod["mesh"].asString());
  const Json::Value& animations = lod.isObject() ? lod["animationList"] : Json::Value::nullSingleton();
  if (!animations.isArray()) return;
  for (const Json::Value& entry : animations) {
    if (!entry.isObject() || !entry["file"].isString()) continue;
    const bool bLooping = entry["looping"].isBool() && entry["looping"].asBool();
    const uint64_t uFlags = MeshFlags::MESH_NO_GEOMETRY | MeshFlags::MESH_NO_BONES |
                            (bLooping ? uint64_t(MeshFlags::MESH_ANIM_LOOPING) : 0u);
    g_rigworkResourceManager->loadMesh(uFlags, entry["file"].asString());
  }
}

struct RenderableJob {
  std::string sPath;
};
struct RenderableLoaded {
  std::vector<std::shared_ptr<rend::Renderable>> vecRenderables;
  bool bFailed = false;
};

// One renderable file for each of its categories, on a worker: its meshes are imported (or read
// from their caches) and its materials and textures asked for there. The further categories are
// those it may be drawn in besides its own; one that lacks a material it names can never draw it
// (every load there draws stand-ins), so it is not loaded there. In its own category a missing
// material is the file's fault, and the item fails.
void loadRenderableJob(LightTask<RenderableJob, RenderableLoaded>& task) {
  const std::string& sPath = task.m_input.sPath;
  Json::Value root;
  if (!RenderableUtil::readRenderableFile(sPath, root)) {
    RW_LOG_ERROR("The renderable '", sPath, "' is not cached: it cannot be read");
    task.m_output.bFailed = true;
    return;
  }
  const std::vector<uint8_t> vecCategories = CacheProcess::categoriesForPath(sPath);
  for (size_t i = 0; i < vecCategories.size(); ++i) {
    const std::vector<std::string> vecMissing = RenderableUtil::materialsMissingIn(root, vecCategories[i]);
    if (i > 0 && !vecMissing.empty()) continue;
    if (!vecMissing.empty()) {
      std::string sNames;
      for (const std::string& sName : vecMissing)
        sNames += (sNames.empty() ? "'" : ", '") + sName + "'";
      RW_LOG_ERROR("The renderable '", sPath, "' names materials its category ", uint32_t(vecCategories[i]),
                   " does not have: ", sNames);
      task.m_output.bFailed = true;
    }
    rend::RenderableLoadOptions options;
    options.eCategory = vecCategories[i];
    if (std::shared_ptr<rend::Renderable> pRenderable = RenderableUtil::parseRenderable(root, options, sPath))
      task.m_output.vecRenderables.push_back(std::move(pRenderable));
    else if (i == 0)
      task.m_output.bFailed = true;
  }
  if (CacheProcess::categoryForPath(sPath) == MaterialCategory_Characters) loadCharacterMeshes(sPath);
}

using RenderableJobs = LightTaskVector<RenderableJob, RenderableLoaded, &loadRenderableJob>;

// A tool's preview model is shown in the item windows as a character's part is drawn, wherever its
// renderable lies: its meshes take the character's load flags too.
void loadToolPreviewMeshes(const std::string& sToolSet) {
  Json::Value root;
  if (!loadJsonFile(sToolSet, root) || !root.isObject() || !root["toolList"].isArray()) return;
  for (const Json::Value& tool : root["toolList"]) {
    const Json::Value& preview = tool.isObject() ? tool["previewRenderable"] : Json::Value::nullSingleton();
    if (preview.isString() &&
        CacheProcess::categoryForPath(preview.asString()) != MaterialCategory_Characters)
      loadCharacterMeshes(preview.asString());
  }
}

// Renderables go to the workers this many at a time; progress shows between batches, while no
// worker holds frame memory.
constexpr size_t kRenderableBatch = 64;

} // namespace

void CacheProcess::progress(const std::string& sStep, const std::string& sItem, uint64_t uIndex,
                            uint64_t uCount) {
  // The shader compiles run on the workers beside every other step; the main thread completes those
  // that have finished between steps, so that little of that work is left for the end.
  if (m_bShadersStarted) PipelineCache::completeStarted(SIZE_MAX);
  if (g_rigworkKilnworks != nullptr) g_rigworkKilnworks->frame(sStep, sItem, uIndex, uCount);
}

void CacheProcess::startShaderCompiles() {
  if (!m_bCompileShaders) return;
  const std::string sName = m_pContent ? m_pContent->m_sName : std::string("Boltvale");
  progress("Caching Shaders", sName, 0, 1);
  // Most of the run is these compiles: a loader context for every worker, so that they all compile
  // side by side (the device keeps fewer for a game, which draws while it compiles).
  if (rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
      pDevice != nullptr && pDevice->getGpuDevice() != nullptr && g_rigworkTaskManager != nullptr)
    pDevice->getGpuDevice()->addLoaderContexts(g_rigworkTaskManager->getThreadCount());
  // Every shader permutation that draws ask for only when they first need it, compiled from the
  // start while the main thread lists the files and draws its progress frames. They run on a pool
  // of their own as large as the task manager's, so that the other steps' loads do not queue behind
  // them: those take their share of the processors at once and the compiles fill the rest.
  concurrency::SchedulerPolicy policy;
  policy.uMinConcurrency = 1;
  policy.uMaxConcurrency = g_rigworkTaskManager != nullptr ? g_rigworkTaskManager->getThreadCount() : 0;
  policy.eProtocol = concurrency::SchedulingProtocol::ForwardProgress;
  m_pShaderScheduler = concurrency::Scheduler::create(policy);
  m_pShaderScheduler->attach();
  m_uShadersStarted = PipelineCache::startOnDemand(PipelineCache::getOnDemandDescriptions());
  concurrency::CurrentScheduler::detach();
  m_bShadersStarted = true;
}

void CacheProcess::releaseShaderScheduler() {
  if (m_pShaderScheduler == nullptr) return;
  concurrency::Event shutdown(concurrency::Event::Reset::Manual);
  m_pShaderScheduler->registerShutdownEvent(&shutdown);
  m_pShaderScheduler->release();
  m_pShaderScheduler = nullptr;
  shutdown.wait();
}

void CacheProcess::finishShaderCompiles() {
  if (!m_bShadersStarted) return;
  const std::string sName = m_pContent ? m_pContent->m_sName : std::string("Boltvale");
  while (PipelineCache::completeStarted(SIZE_MAX))
    progress("Caching Shaders", sName, 0, 1);
  m_bShadersStarted = false;
  releaseShaderScheduler();
  // Any registered since the start (none, as the materials are registered at start-up) too.
  PipelineCache::makeOnDemand(PipelineCache::getOnDemandDescriptions());
  progress("Caching Shaders", sName, 1, 1);
}

uint8_t CacheProcess::categoryForPath(const std::string& sPath) {
  const std::string sLower = lowerCase(sPath);
  if (contains(sLower, "/character/") || contains(sLower, "/characters/"))
    return contains(sLower, "preview.rend") ? MaterialCategory_Parts : MaterialCategory_Characters;
  if (contains(sLower, "/effects/")) return MaterialCategory_PartsFulltransform;
  if (contains(sLower, "/terrain/") || contains(sLower, "/harvestables/") || contains(sLower, "/kinematics/"))
    return MaterialCategory_Asset;
  if (contains(sLower, "/objects/"))
    return contains(sLower, "slants") ? MaterialCategory_Slants : MaterialCategory_Parts;
  if (contains(sLower, "/projectiles/")) return MaterialCategory_PartsFulltransform;
  return MaterialCategory_Parts;
}

std::vector<uint8_t> CacheProcess::categoriesForPath(const std::string& sPath) {
  std::vector<uint8_t> vecCategories = {categoryForPath(sPath)};
  for (const uint8_t eNext :
       {uint8_t(MaterialCategory_PartsFulltransform), uint8_t(MaterialCategory_Characters)})
    if (std::find(vecCategories.begin(), vecCategories.end(), eNext) == vecCategories.end())
      vecCategories.push_back(eNext);
  return vecCategories;
}

void CacheProcess::classify(const std::string& sDataPath, Collected& collected) {
  const std::string sLower = lowerCase(sDataPath);
  if (endsWith(sLower, ".rend")) {
    collected.vecRenderables.push_back(sDataPath);
  } else if (endsWith(sLower, ".json") && contains(sLower, "/tools/toolsets/")) {
    collected.vecToolSets.push_back(sDataPath);
  } else if ((endsWith(sLower, ".json") && contains(sLower, "materialset") && !contains(sLower, "_list")) ||
             endsWith(sLower, ".materialset")) {
    collected.vecGroundMaterialSets.push_back(sDataPath);
  }
}

bool CacheProcess::init(const std::string& sPath) {
  if (sPath.empty()) {
    m_vecRoots = {"$GAME_DATA", "$CHALLENGE_DATA", "$SURVIVAL_DATA"};
    return true;
  }
  if (g_rigworkUgcManager == nullptr) return false;
  m_pContent = g_rigworkUgcManager->addContentItem(sPath, 0);
  if (!m_pContent) return false;
  m_vecRoots = {m_pContent->m_sDirectoryKey};
  return true;
}

void CacheProcess::collect() {
  const std::string sName = m_pContent ? m_pContent->m_sName : std::string("Boltvale");
  progress("Collecting Content Paths", sName, 1, 1);
  std::vector<std::string> vecFiles;
  for (const std::string& sRoot : m_vecRoots) {
    std::error_code error;
    const std::string sFolder = DirectoryManager::resolvePath(sRoot);
    if (!std::filesystem::is_directory(std::filesystem::u8path(sFolder), error)) continue;
    try {
      CollectFilePaths(std::filesystem::u8path(sFolder), vecFiles);
    } catch (const std::exception& e) {
      RW_LOG_ERROR("Failed to list the files of '", sRoot, "': ", e.what());
    }
  }
  for (size_t i = 0; i < vecFiles.size(); ++i) {
    const std::string sDataPath = DirectoryManager::replacePathWithKey(vecFiles[i], true);
    if (!sDataPath.empty() && sDataPath[0] == '$') classify(sDataPath, m_collected);
    if ((i + 1) % 10 == 0) progress("Processing Content Paths", sDataPath, i + 1, vecFiles.size());
  }
}

void CacheProcess::loadRenderables() {
  for (const std::string& sToolSet : m_collected.vecToolSets)
    loadToolPreviewMeshes(sToolSet);
  const std::vector<std::string>& vecPaths = m_collected.vecRenderables;
  RenderableJobs jobs;
  for (size_t uFirst = 0; uFirst < vecPaths.size(); uFirst += kRenderableBatch) {
    const size_t uEnd = std::min(vecPaths.size(), uFirst + kRenderableBatch);
    for (size_t i = uFirst; i < uEnd; ++i) {
      // Kept until the streamed textures they asked for are loaded; only the caches stay after.
      auto keep = [this](RenderableLoaded& loaded) {
        for (std::shared_ptr<rend::Renderable>& pRenderable : loaded.vecRenderables)
          m_vecHeld.push_back(std::move(pRenderable));
        if (loaded.bFailed) countFailure();
      };
      if (m_pScheduler != nullptr)
        jobs.addOn(m_pScheduler, RenderableJob{vecPaths[i]}, keep);
      else
        jobs.add(RenderableJob{vecPaths[i]}, keep);
    }
    jobs.waitAll();
    jobs.processFinished();
    // Buffers made off the main thread are created here.
    if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->update();
    progress("Caching Renderables", vecPaths[uEnd - 1], uEnd - 1, vecPaths.size());
  }
}

void CacheProcess::loadGroundMaterialSets() {
  const std::vector<std::string>& vecPaths = m_collected.vecGroundMaterialSets;
  for (size_t i = 0; i < vecPaths.size(); ++i) {
    TerrainGroundMaterialSet set;
    if (!set.loadFromJson(vecPaths[i])) {
      RW_LOG_ERROR("The ground material set '", vecPaths[i], "' is not cached: it does not load");
      countFailure();
    }
    progress("Caching Ground Material Set", vecPaths[i], i, vecPaths.size());
  }
}

void CacheProcess::loadTexturesAndMeshes() {
  if (g_rigworkResourceManager == nullptr) return;
  const std::string sName = m_pContent ? m_pContent->m_sName : std::string("Boltvale");
  if (!m_pContent) {
    // The ground clutter of the game's terrain: its meshes and texture arrays as the terrain loads
    // them.
    progress("Caching Assets", sName, 1, 1);
    Terrain3ClutterManager::loadClutterLists(Terrain3ClutterManager::getGameClutterLists());
    m_bClutterLoaded = true;
  }
  progress("Caching Textures", sName, 1, 1);
  // Streamed textures load when first drawn; here every one asked for loads now, on the workers.
  for (TextureResource* pTexture : g_rigworkResourceManager->getFileTextures())
    g_rigworkResourceManager->loadStreamedTextureNow(pTexture);
  g_rigworkResourceManager->finishLoadTasks();
  // A texture that did not load left no cache behind for the game to find.
  for (const TextureResource* pTexture : g_rigworkResourceManager->getFileTextures())
    if (pTexture->getLoadState() == TextureLoadState_Failed) {
      const std::string& sName = pTexture->m_vecUtf8Filenames.empty() ? pTexture->m_sDebugName
                                                                      : pTexture->m_vecUtf8Filenames.front();
      RW_LOG_ERROR("The texture '", sName, "' is not cached: it does not load");
      countFailure();
    }
  m_pOwnShapes.reset();
  m_vecHeld.clear();
}

void CacheProcess::loadShapes() {
  // The game's shape database: each block's and part's renderables as a creation draws them, the
  // shape renderer's block textures and its own pictures (the build guide's, the connect tool's
  // lines), and the skeletons of the parts that move.
  if (m_pContent || g_rigworkResourceManager == nullptr) return;
  if (g_rigworkShapeManager == nullptr) {
    m_pOwnShapes = std::make_unique<ShapeManager>();
    m_pOwnShapes->loadGameShapeSets();
    m_pOwnShapes->loadChallengeShapeSets();
    m_pOwnShapes->loadSurvivalShapeSets();
  }
  g_rigworkShapeManager->registerNewShapeRenderables(true);
  if (!g_rigworkShapeManager->isShapeRenderingInitialized()) g_rigworkShapeManager->initShapeRendering();
  const std::vector<Uuid> vecShapes = g_rigworkShapeManager->getShapeUuids();
  for (size_t i = 0; i < vecShapes.size(); ++i) {
    const Uuid& shape = vecShapes[i];
    if (g_rigworkShapeManager->isPart(shape) || g_rigworkShapeManager->isJoint(shape)) {
      for (const int32_t iKind : {0, 1})
        if (std::shared_ptr<rend::Renderable> pPart =
                g_rigworkShapeManager->createPartRenderable(shape, iKind))
          m_vecHeld.push_back(std::move(pPart));
      g_rigworkShapeManager->getPartSkeleton(shape);
    }
    Aabb bounds;
    if (std::shared_ptr<rend::Renderable> pShape =
            g_rigworkShapeManager->createShapeRenderable(shape, bounds))
      m_vecHeld.push_back(std::move(pShape));
    if ((i + 1) % 10 == 0 || i + 1 == vecShapes.size())
      progress("Setting up effect cacheing", g_rigworkShapeManager->getShapeName(shape), i, vecShapes.size());
  }
  // The streamed textures the shapes asked for load with the others; the database goes once they
  // have.
  g_rigworkResourceManager->update();
}

void CacheProcess::process(const std::string&) {
  if (m_vecRoots.empty()) return;
  PhaseTimes& times = m_phaseTimes;
  times = {};
  auto start = std::chrono::steady_clock::now(), last = start;
  auto lap = [&last](double& fSeconds) {
    const auto now = std::chrono::steady_clock::now();
    fSeconds = std::chrono::duration<double>(now - last).count();
    last = now;
  };
  startShaderCompiles();
  lap(times.fShaderStart);
  collect();
  lap(times.fCollect);
  loadRenderables();
  lap(times.fRenderables);
  loadGroundMaterialSets();
  lap(times.fGroundMaterialSets);
  loadShapes();
  runContentSteps();
  lap(times.fShapes);
  loadTexturesAndMeshes();
  // Only once the textures its steps asked for have loaded.
  releaseContentRun();
  lap(times.fTextures);
  finishShaderCompiles();
  lap(times.fShaderWait);
  times.fTotal = std::chrono::duration<double>(last - start).count();
  RW_LOG(UTILS::LogFlag::Default, "Cache run phases: ", times.format());
}

std::string CacheProcess::PhaseTimes::format() const {
  char arrText[320];
  std::snprintf(arrText, sizeof(arrText),
                "shader start %.3f s, collect %.3f s, renderables %.3f s, ground material sets %.3f s, "
                "shapes %.3f s, textures %.3f s, shader wait %.3f s, total %.3f s",
                fShaderStart, fCollect, fRenderables, fGroundMaterialSets, fShapes, fTextures, fShaderWait,
                fTotal);
  return arrText;
}

void CacheProcess::finish() {
  // A run left early (a failed present) still leaves no compile of its own running.
  if (m_bShadersStarted) PipelineCache::waitForStarted();
  m_bShadersStarted = false;
  releaseShaderScheduler();
  m_vecHeld.clear();
  releaseContentRun();
  m_pOwnShapes.reset();
  if (m_bClutterLoaded) Terrain3ClutterManager::releaseClutterState();
  m_bClutterLoaded = false;
  m_pContent.reset();
}
