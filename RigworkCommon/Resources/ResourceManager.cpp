/*
 * Keeps the registries of textures, meshes and buffers behind one global manager and moves their
 * loading work along once a frame. Texture work runs as tasks on worker threads, and update()
 * collects the finished ones under the file texture lock before it streams. Meshes load on the
 * thread that asks or on a preload thread; both routes meet in loadMeshUnlocked, where an
 * in-flight set keeps two threads from importing the same mesh. Paths and hashes of replaced
 * resources are translated through maps built by loadUpgradeList. Teardown has to stop the tasks
 * and preloads first, because they hold raw pointers to the records that are then deleted.
 */
#include "Resources/ResourceManager.h"

#include "Resources/BufferResource.h"
#include "Resources/LoadingScreenI.h"
#include "Resources/MaterialManager.h"
#include "Resources/MeshResource.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/task/TaskManager.h"
#include "platform/concurrency/Event.h"
#include "platform/concurrency/Scheduler.h"
#include "platform/concurrency/TaskCollection.h"
#include "renderer/dx11/d3d11_device.h"

#include <atomic>
#include <json/json.h>
#include <xxhash.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <thread>
#include <unordered_map>
#include <utility>

// Set by the constructor and cleared at the very end of the destructor; null whenever no manager
// exists, so callers of getInstance have to expect that.
ResourceManager* g_rigworkResourceManager = nullptr;

namespace {

constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGiB = 1024ull * kMiB;

// Minimum and maximum are equal, so the thread count is fixed. hardware_concurrency may return 0
// when it cannot tell, hence the floor of 1.
concurrency::Scheduler* makeScheduler(concurrency::ThreadPriority ePriority) {
  concurrency::SchedulerPolicy policy;
  policy.uMinConcurrency = std::max(1u, std::thread::hardware_concurrency());
  policy.uMaxConcurrency = policy.uMinConcurrency;
  policy.ePriority = ePriority;
  policy.eProtocol = concurrency::SchedulingProtocol::ForwardProgress;
  return concurrency::Scheduler::create(policy);
}

// Rethrows the current exception as RigworkException after logging a standard one's text.
[[noreturn]] void normaliseException() {
  // The bare rethrow needs an exception in flight: call this from inside a catch block, since
  // elsewhere it ends the program. A RigworkException passes unchanged, a standard exception is
  // logged and replaced, and anything else leaves as it was thrown.
  try {
    throw;
  } catch (const RigworkException&) {
    throw;
  } catch (const std::exception& exception) {
    RW_LOG_ERROR("Failed to rethrow exception '", exception.what(), "'");
    throw RigworkException("");
  }
}

} // namespace

void logWithName(uint32_t uFlags, const std::string& sPrefix, const std::string& sName,
                 const std::string& sSuffix) {
  UTILS::logText(sPrefix + sName + sSuffix, 15, uFlags);
}

void runTexturePreparation(LightTask<TextureTaskInput, TextureResource*>& task) {
  TextureResource* pTexture = task.m_input.pTexture;
  pTexture->predictGPUSize();
  // A texture already marked failed keeps that state, so preparing it does not make it look
  // loadable again.
  if (pTexture->getLoadState() != TextureLoadState_Failed) pTexture->setLoadState(TextureLoadState_NotLoaded);
  task.m_output = pTexture;
}

// Owns the loaded bytes until the output dies, so the allocation must come from the malloc family.
// Freeing null does nothing, which covers a load that allocated nothing.
TextureDataOutput::~TextureDataOutput() { std::free(data.pAllocation); }

// Loads the data but, unlike TextureLoadTask, does not call createFromData; the output carries the
// data and the success flag to whoever collects the task.
void runTextureDataLoad(LightTask<TextureTaskInput, TextureDataOutput>& task) {
  task.m_output.pTexture = task.m_input.pTexture;
  task.m_output.bLoaded = task.m_input.pTexture->loadTextureData(task.m_output.data, task.m_input.uQuality);
}

void runTextureLoadTask(LightTask<TextureTaskInput, TextureResource*>& task) {
  TextureLoadTask load{task.m_input.pTexture, task.m_input.uQuality};
  task.m_output = load();
}

// Loads and creates in one go on the calling thread. The texture comes back even when its data
// could not be loaded, so a non-null result does not mean success; the load state has to be asked.
TextureResource* TextureLoadTask::operator()() const {
  if (!pTextureResource) RW_ASSERT_TEXT("pTextureResource");
  if (!ResourceManager::getInstance()) RW_ASSERT_TEXT("ResourceManager::getInstance()");
  // Tested again after the assertion, so that a null texture is still refused if the assertion
  // returns.
  if (!pTextureResource) return nullptr;
  TextureResource::TextureData data;
  bool bLoaded = false;
  try {
    bLoaded = pTextureResource->loadTextureData(data, uQuality);
  } catch (...) {
    RW_LOG_ERROR("Failed to load texture ", pTextureResource->m_sDebugName, " with unknown exception");
    normaliseException();
  }
  if (bLoaded) {
    try {
      pTextureResource->createFromData(data, false);
    } catch (...) {
      // Freed before normaliseException, which does not return; the free below is reached on
      // success alone.
      std::free(data.pAllocation);
      RW_LOG_ERROR("Failed to create file texture ", pTextureResource->m_sDebugName,
                   " with unknown exception");
      normaliseException();
    }
    std::free(data.pAllocation);
  }
  return pTextureResource;
}

// Splits the video memory into nested limits. With 8 GiB dedicated and 16 GiB shared the total is
// 9216 MiB, the load budget 9088, the streaming limit 7808 and the reduced limit 7744.
ResourceManager::VideoMemoryBudget ResourceManager::computeVideoMemoryBudget(uint64_t uDedicated,
                                                                             uint64_t uShared) {
  uint64_t uTotal = 0;
  // With no dedicated memory the plan is 2 GiB whatever the shared size; too little shared memory
  // just adds a warning.
  if (uDedicated == 0) {
    if (uShared < 2 * kGiB) RW_LOG_WARNING("Device dos not have sufficient video memory. ");
    uTotal = 2 * kGiB;
  } else {
    // Shared memory counts for at most 1 GiB. 512 MiB dedicated with 8 GiB shared gives 1536 MiB,
    // which is below the floor and is raised to 2048.
    uTotal = uDedicated + std::min(uShared, kGiB);
    if (uTotal < 2 * kGiB) {
      RW_LOG_WARNING("Dedicated graphics device dos not have sufficient video memory in total. ");
      uTotal = 2 * kGiB;
    }
  }
  VideoMemoryBudget budget;
  budget.uTotal = uTotal;
  budget.uReserved = 128 * kMiB;
  budget.uLoadBudget = uTotal - budget.uReserved;
  // The 2 GiB floor keeps these unsigned subtractions from wrapping: at the floor, 2048 - 128 -
  // 1280 leaves 640 MiB. Lowering the floor or raising a deduction has to keep that true.
  budget.uStreamingLimit = budget.uLoadBudget - 1280 * kMiB;
  budget.uReducedStreamingLimit =
      budget.uStreamingLimit > 64 * kMiB ? budget.uStreamingLimit - 64 * kMiB : budget.uStreamingLimit;
  return budget;
}

void ResourceManager::setVideoMemoryBudget(const VideoMemoryBudget& budget) { m_budget = budget; }

// During a loading phase the limit ignores the worker count. Otherwise one worker is left free
// where there are more than two: 8 workers give 7, while 2, 1 or 0 give 1.
uint32_t ResourceManager::streamingLoadLimit(bool bLoadingPhase, uint32_t uWorkers) {
  if (bLoadingPhase) return 32;
  return uWorkers > 2 ? uWorkers - 1 : 1;
}

ResourceManager* ResourceManager::getInstance() { return g_rigworkResourceManager; }

namespace {
// Rises by one with each manager constructed and does not fall when one is destroyed, so 0 means
// there has been none yet.
std::atomic<uint64_t> s_uGeneration{0};
}

uint64_t ResourceManager::getGeneration() { return s_uGeneration.load(); }

// The quality is clamped while still signed, so -1 becomes 0; cast first, it would turn into a
// huge unsigned value.
ResourceManager::ResourceManager(int32_t iTextureQuality, bool bDeferTextures)
    : m_bDeferTextures(bDeferTextures),
      m_uRequestedTextureQuality(uint32_t(std::clamp(iTextureQuality, 0, 2))),
      m_uTextureQuality(uint32_t(std::clamp(iTextureQuality, 0, 2))) {
  s_uGeneration.fetch_add(1);
  // Whole seconds, the unit in which updateLoadingScreen measures its time limit.
  m_clock = [] { return int64_t(std::time(nullptr)); };
  m_pLoadScheduler = makeScheduler(concurrency::ThreadPriority::AboveNormal);
  m_prepareTasks = std::make_unique<PrepareTasks>(makeScheduler(concurrency::ThreadPriority::Normal));
  m_loadDataTasks = std::make_unique<LoadDataTasks>(makeScheduler(concurrency::ThreadPriority::Normal));
  m_loadTextureTasks = std::make_unique<LoadTextureTasks>(makeScheduler(concurrency::ThreadPriority::Normal));
  if (g_rigworkResourceManager != nullptr) RW_ASSERT_TEXT("g_rigworkResourceManager == nullptr");
  // Published before the material manager and the default buffers are made, so code they call can
  // already reach the manager.
  g_rigworkResourceManager = this;
  m_hLoadSchedulerShutdown = new concurrency::Event(concurrency::Event::Reset::Auto);
  // Registered while the scheduler is alive so that the destructor can wait for its real end;
  // release() alone gives no such signal here.
  m_pLoadScheduler->registerShutdownEvent(m_hLoadSchedulerShutdown);
  m_uWorkerCount = g_rigworkTaskManager ? g_rigworkTaskManager->getThreadCount()
                                        : std::max(1u, std::thread::hardware_concurrency());
  m_pMaterialManager = new MaterialManager();

  // Without a device (tools and tests that only use the registries) the plan is the 2 GiB floor.
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  m_budget =
      pDevice ? computeVideoMemoryBudget(pDevice->getDedicatedVideoMemory(), pDevice->getSharedSystemMemory())
              : computeVideoMemoryBudget(2 * kGiB, 0);
  // Without a device the constructor ends here and the default buffers are not created.
  if (!pDevice) return;
  std::vector<float> vecIdentity(1024 * 16, 0.0f);
  // Writes 1024 identity matrices of 16 floats. The diagonal sits at offsets 0, 5, 10 and 15,
  // hence d * 5; the whole is 1024 * 16 * 4 = 65536 bytes, the size passed to createBuffer.
  for (size_t i = 0; i < 1024; ++i)
    for (size_t d = 0; d < 4; ++d)
      vecIdentity[i * 16 + d * 5] = 1.0f;
  // The same 64 zero bytes fill the colour buffer and, with their first 32, the effect parameter
  // buffer.
  const std::vector<uint8_t> vecZeros(64, 0);
  m_pDefaultBoneBuffer = createBuffer(vecIdentity.data(), 65536, 64, resource::BufferType_Constant,
                                      "CB_BONES", resource::BufferUsage_Default);
  if (!m_pDefaultBoneBuffer) RW_ASSERT_TEXT("m_pDefaultBoneBuffer");
  m_pDefaultColorBuffer = createBuffer(vecZeros.data(), 64, 64, resource::BufferType_Constant, "CB_COLOR",
                                       resource::BufferUsage_Default);
  if (!m_pDefaultColorBuffer) RW_ASSERT_TEXT("m_pDefaultColorBuffer");
  m_pDefaultEffectParamBuf = createBuffer(vecZeros.data(), 32, 32, resource::BufferType_Constant,
                                          "CB_EFFECT_PARAM", resource::BufferUsage_Default);
  if (!m_pDefaultEffectParamBuf) RW_ASSERT_TEXT("m_pDefaultEffectParamBuf");
  m_pDefaultTransformBuffer = createBuffer(vecIdentity.data(), 65536, 64, resource::BufferType_Constant,
                                           "CB_TRANSFORMS", resource::BufferUsage_Dynamic);
  if (!m_pDefaultTransformBuffer) RW_ASSERT_TEXT("m_pDefaultTransformBuffer");
}

// The order matters: resources go first, which also cancels the tasks, then the task sets, then
// the load scheduler.
ResourceManager::~ResourceManager() {
  destroyAllResources();
  m_prepareTasks.reset();
  m_loadDataTasks.reset();
  m_loadTextureTasks.reset();
  m_pLoadScheduler->release();
  // The event is deleted after the scheduler has signalled it; deleting it earlier would leave the
  // scheduler with a dangling pointer.
  m_hLoadSchedulerShutdown->wait();
  delete m_hLoadSchedulerShutdown;
  delete m_pMaterialManager;
  m_pMaterialManager = nullptr;
  // A second sweep after the one in destroyAllResources, now that the material manager is gone
  // too.
  destroyAllBuffers();
  // Cleared last, so code run by the teardown above can still find the manager, and left alone if
  // it points to another one.
  if (g_rigworkResourceManager == this) g_rigworkResourceManager = nullptr;
}

namespace {

constexpr const char* kUpgradeListPath = "$GAME_DATA/upgrade_resources.json";
// Also what ends a cycle of pairs: with A to B and B to A, neither on disk, the lookups alternate
// until depth 9 exceeds this.
constexpr uint32_t kMaxUpgradeDepth = 8;

// The file name without its folders and extension ("a\\b/fire.json" is "fire").
std::string upgradeFileStem(const std::string& sPath) {
  std::string sName = sPath;
  std::replace(sName.begin(), sName.end(), '\\', '/');
  // Folders go before the extension, so a dot in a folder name is not taken for one: "a.b/fire"
  // stays "fire". Just the last extension is cut, so "fire.old.json" gives "fire.old".
  if (const size_t uSlash = sName.rfind('/'); uSlash != std::string::npos) sName.erase(0, uSlash + 1);
  if (const size_t uDot = sName.rfind('.'); uDot != std::string::npos) sName.erase(uDot);
  return sName;
}

// Puts a backslash before each quote and backslash, so the end of the path stays clear in the log
// even if it contains quotes.
std::string quoted(const std::string& sText) {
  std::string sOut = "\"";
  for (const char c : sText) {
    if (c == '"' || c == '\\') sOut += '\\';
    sOut += c;
  }
  sOut += '"';
  return sOut;
}

} // namespace

size_t ResourceManager::PathKeyHash::operator()(const std::string& sKey) const {
  return size_t(XXH3_64bits(sKey.data(), sKey.size()));
}

uint64_t ResourceManager::upgradeNameHash(const std::string& sText) { return hashName(sText); }

// Looks for the three pieces in this order, each after the end of the one before.
// "$GAME_DATA/Particles/fire.json" matches. The search is case-sensitive, needs forward slashes
// and is not tied to the start or end of the path.
bool ResourceManager::isParticlePath(const std::string& sPath) {
  size_t uAt = 0;
  for (const std::string_view piece :
       {std::string_view("$"), std::string_view("/Particles/"), std::string_view(".json")}) {
    const size_t uFound = sPath.find(piece, uAt);
    if (uFound == std::string::npos) return false;
    uAt = uFound + piece.size();
  }
  return true;
}

void ResourceManager::loadUpgradeList() {
  // Both maps are emptied before the file is read, so a missing or malformed list leaves no
  // upgrades from an earlier load.
  m_mapUpgradePaths.clear();
  m_mapUpgradeHashes.clear();
  Json::Value root;
  if (!loadJsonFile(kUpgradeListPath, root)) return;
  if (!root.isObject()) {
    RW_LOG_ERROR(kUpgradeListPath, " is not a JSON object; no resource upgrades");
    return;
  }
  const Json::Value& jTopNode = root["upgrade"];
  // A missing "upgrade" key reads as null and is accepted as an empty list; another type trips the
  // assertion and is then skipped by the next test.
  if (!jTopNode.isNull() && !jTopNode.isArray()) RW_ASSERT_TEXT("jTopNode.isArray()");
  if (jTopNode.isArray()) {
    for (const Json::Value& jUpgrade : jTopNode) {
      if (!jUpgrade.isArray()) {
        RW_ASSERT_TEXT("jUpgrade.isArray()");
        continue;
      }
      // Counted from 1 and restarted for each inner array, so the number in the log is a position
      // within its group, not within the file.
      uint32_t uEntry = 0;
      for (const Json::Value& jEntry : jUpgrade) {
        ++uEntry;
        if (!jEntry.isArray() || jEntry.size() != 2) {
          RW_LOG_ERROR("Entry no ", uEntry, " in \"", kUpgradeListPath, "\" does not consist of two items!");
          continue;
        }
        // Anything but two texts is refused like a wrong count; it names no path.
        if (!jEntry[0].isString() || !jEntry[1].isString()) {
          RW_LOG_ERROR("Entry no ", uEntry, " in \"", kUpgradeListPath, "\" is not a pair of path strings!");
          continue;
        }
        const std::string sOld = jEntry[0].asString();
        // A file that still exists wins over its upgrade pair.
        if (DirectoryManager::pathExists(sOld)) {
          RW_LOG_ERROR(sOld, " is marked for upgrade, but the file exists. Ignoring upgrade pair");
          continue;
        }
        // When an old path is listed twice, the later pair replaces the earlier one.
        m_mapUpgradePaths[sOld] = jEntry[1].asString();
      }
    }
  }
  // Every target is followed through the pairs as they were read, so the result does not depend
  // on the order in which the map is walked.
  std::vector<std::pair<std::string, std::string>> vecResolved;
  vecResolved.reserve(m_mapUpgradePaths.size());
  for (const auto& [sOld, sNew] : m_mapUpgradePaths)
    vecResolved.emplace_back(sOld, resolveUpgradePath(sNew, 0));
  for (auto& [sOld, sNew] : vecResolved) {
    if (isParticlePath(sOld) && isParticlePath(sNew)) {
      // Particle resources can also be looked up by hash, so the full path and the bare file name
      // are both entered.
      m_mapUpgradeHashes[upgradeNameHash(sOld)] = upgradeNameHash(sNew);
      const std::string sOldName = upgradeFileStem(sOld);
      const std::string sNewName = upgradeFileStem(sNew);
      // Equal names would map a hash to itself, which getUpgradedHash already returns for a hash
      // it does not know.
      if (sOldName != sNewName) m_mapUpgradeHashes[upgradeNameHash(sOldName)] = upgradeNameHash(sNewName);
    }
    // Overwrites the value of a key already in the map. It comes last because the move empties
    // sNew, which the hashes above still need.
    m_mapUpgradePaths[sOld] = std::move(sNew);
  }
}

// Follows the pairs until a path exists on disk, is empty or has no pair of its own. With A to B
// and B to C, and B absent, A resolves straight to C.
std::string ResourceManager::resolveUpgradePath(const std::string& sPath, uint32_t uDepth) const {
  if (uDepth > kMaxUpgradeDepth) {
    RW_LOG_ERROR("Failed to internaly upgrade the path: ", quoted(sPath),
                 " has reached the max upgrade depth of: ", kMaxUpgradeDepth);
    return sPath;
  }
  if (!sPath.empty() && !DirectoryManager::pathExists(sPath)) {
    if (const auto it = m_mapUpgradePaths.find(sPath); it != m_mapUpgradePaths.end())
      return resolveUpgradePath(it->second, uDepth + 1);
  }
  return sPath;
}

// One lookup is enough, because loadUpgradeList has already stored the end of each chain. A path
// without an upgrade comes back unchanged.
std::string ResourceManager::getUpgradedPath(const std::string& sPath) const {
  const auto it = m_mapUpgradePaths.find(sPath);
  return it == m_mapUpgradePaths.end() ? sPath : it->second;
}

uint64_t ResourceManager::getUpgradedHash(uint64_t uHash) const {
  const auto it = m_mapUpgradeHashes.find(uHash);
  return it == m_mapUpgradeHashes.end() ? uHash : it->second;
}

// processTaskCompletions and finishLoadTasks choose the task set to collect from by this answer,
// so loads have to be scheduled by the same one. Without a device it is false.
bool ResourceManager::concurrentCreates() const {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  return pDevice && pDevice->supportsConcurrentCreates();
}

// Null outside the loading phase, so whoever takes the result has to accept null.
concurrency::Scheduler* ResourceManager::taskScheduler() const {
  return m_bLoadingPhase ? m_pLoadScheduler : nullptr;
}

// Bit 1 stands for preparations, 2 for either kind of load and 4 for a streaming state other than
// 0. Preparations during streaming give 5; mesh preloads are not reported.
uint32_t ResourceManager::getWorkFlags() const {
  uint32_t uFlags = 0;
  if (m_prepareTasks->size() != 0) uFlags |= 1;
  if (m_loadDataTasks->size() != 0 || m_loadTextureTasks->size() != 0) uFlags |= 2;
  if (m_iStreamingState != 0) uFlags |= 4;
  return uFlags;
}

void ResourceManager::update() {
  ++m_uFrameCounter;
  // Mesh preloads and buffers are handled before the file texture lock is taken, so they do not
  // hold up threads that need it.
  collectMeshPreloads(false);
  createDeferredBuffers();
  releaseIdleBorrowedBuffers();
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  // The flag is read and cleared in one step, so a request that arrives while the change is
  // applied sets it again and is served next frame.
  if (m_bTextureQualityChanged.exchange(false)) applyTextureQualityChange();
  processTaskCompletions();
  streamTextures();
  if (m_bTrackLoadingScreen) updateLoadingScreen();
}

void ResourceManager::processTaskCompletions() {
  m_prepareTasks->processFinished();
  if (concurrentCreates())
    m_loadTextureTasks->processFinished();
  else
    m_loadDataTasks->processFinished();
}

void ResourceManager::finishLoadTasks() {
  // Held through the waits below, so a task running on another thread must not take this mutex:
  // the wait would not end.
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  // Preparations are finished first, so that loads queued by their completion are still covered by
  // the waits that follow.
  m_prepareTasks->waitAll();
  m_prepareTasks->processFinished();
  if (concurrentCreates()) {
    m_loadTextureTasks->waitAll();
    m_loadTextureTasks->processFinished();
  } else {
    m_loadDataTasks->waitAll();
    m_loadDataTasks->processFinished();
  }
}

void ResourceManager::requestTextureQuality(uint32_t uQuality) {
  // The quality is stored before the flag, so an update that sees the flag also sees this value.
  // The change itself is left to the next update.
  m_uRequestedTextureQuality.store(std::min(uQuality, 2u));
  m_bTextureQualityChanged.store(true);
  // A loading screen that is already up is left alone, and neither its progress nor its start time
  // is touched.
  if (m_pLoadingScreen && !m_pLoadingScreen->isVisible()) {
    m_pLoadingScreen->setProgress(0.0f);
    m_pLoadingScreen->show(3, true);
    m_bTrackLoadingScreen = true;
    m_iLoadingScreenStartTime = m_clock();
  }
}

// Walks the file textures without locking, so the caller must hold m_fileTextureMutex, as update()
// does.
void ResourceManager::updateLoadingScreen() {
  if (!m_pLoadingScreen || !m_pLoadingScreen->isVisible()) {
    m_bTrackLoadingScreen = false;
    return;
  }
  const int64_t iNow = m_clock();
  // State 0 does not count as finished within the second of the request. Started at 100, the
  // screen stays up in state 0 at 100, closes at 101, and at 110 closes whatever the state.
  if (iNow > m_iLoadingScreenStartTime) {
    if (iNow - m_iLoadingScreenStartTime >= 10) {
      RW_LOG_WARNING(
          "Max loading time passed in resource manager, performing early hidding of loading screen.");
      m_pLoadingScreen->hide(false);
      m_bTrackLoadingScreen = false;
      return;
    }
    if (m_iStreamingState == 0) {
      m_pLoadingScreen->hide(false);
      m_bTrackLoadingScreen = false;
      return;
    }
  }
  if (m_iStreamingState == 4) {
    m_pLoadingScreen->hide(false);
    m_bTrackLoadingScreen = false;
    return;
  }
  // Guards the unsigned subtraction in the first frames. With a last frame of 100 the threshold is
  // 90: a streamable texture last used at 90 is left out, one used at 91 counts.
  const uint64_t uThreshold = m_uLastFrameTimestamp > 10 ? m_uLastFrameTimestamp - 10 : 0;
  uint32_t uLoaded = 0, uNotLoaded = 0;
  for (TextureResource* pTexture : m_vecFileTextures) {
    if (pTexture->isStreamable() && pTexture->getLastUse() <= uThreshold) continue;
    const uint32_t uState = pTexture->getLoadState();
    if (uState == TextureLoadState_NotLoaded) ++uNotLoaded;
    if (uState == TextureLoadState_Loaded) ++uLoaded;
  }
  // Textures in other states, such as queued or failed, count on neither side. 30 loaded and 10
  // not loaded give 0.75; with none to count the progress is 1, which avoids dividing by zero.
  m_pLoadingScreen->setProgress(uLoaded + uNotLoaded == 0 ? 1.0f
                                                          : float(uLoaded) / float(uLoaded + uNotLoaded));
}

// uStreaming is a part of uTotal, not an addition to it. The registries are locked one after
// another, so the sum is not a snapshot of a single moment.
void ResourceManager::computeMemoryUsage(uint64_t& uTotal, uint64_t& uStreaming) const {
  uTotal = m_uDefaultTextureMemory;
  uStreaming = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
    for (const TextureResource* pTexture : m_vecFileTextures) {
      uint64_t uSize = pTexture->m_uGPUSize;
      // A queued texture counts with its predicted size, so memory it is about to take is already
      // in the sum. A low-quality request uses entry 0, others the current quality.
      if (pTexture->getLoadState() == TextureLoadState_TaskQueued)
        uSize =
            pTexture
                ->m_arrPredictedGPUSize[pTexture->m_bLowQualityRequest ? 0 : std::min(m_uTextureQuality, 2u)];
      uTotal += uSize;
      if (pTexture->isStreamable()) uStreaming += uSize;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_systemTextureMutex);
    for (const TextureResource* pTexture : m_vecSystemTextures)
      uTotal += pTexture->m_uGPUSize;
  }
  {
    std::lock_guard<std::mutex> lock(m_dataTextureMutex);
    for (const TextureResource* pTexture : m_vecDataTextures)
      uTotal += pTexture->m_uGPUSize;
  }
  uTotal += m_uTotalBufferMemory.load() + m_uTotalIndexBufferMemory.load();
}

void ResourceManager::resetStreamingUsage() {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  for (TextureResource* pTexture : m_vecStreamingTextures)
    pTexture->markUsed(0);
}

// Deletes the record but leaves the registries alone; the caller must drop the pointer from each
// list that holds it.
void ResourceManager::releaseTexture(TextureResource* pTexture) {
  if (pTexture->getLoadState() == TextureLoadState_Loaded) pTexture->unload();
  pTexture->m_pTexture.reset();
  pTexture->m_uGPUSize = 0;
  delete pTexture;
}

void ResourceManager::destroyAllResources() {
  waitForMeshPreloads();
  // Tasks hold raw texture pointers, so they are cancelled and waited for before the first record
  // is deleted.
  m_prepareTasks->cancelAndWaitAll();
  m_loadDataTasks->cancelAndWaitAll();
  m_loadTextureTasks->cancelAndWaitAll();
  {
    std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
    for (TextureResource* pTexture : m_vecFileTextures)
      releaseTexture(pTexture);
    m_vecFileTextures.clear();
    m_mapFileTextureResources.clear();
    m_vecStreamingTextures.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_systemTextureMutex);
    for (TextureResource* pTexture : m_vecSystemTextures)
      releaseTexture(pTexture);
    m_vecSystemTextures.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_dataTextureMutex);
    for (TextureResource* pTexture : m_vecDataTextures)
      releaseTexture(pTexture);
    m_vecDataTextures.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_meshMutex);
    for (auto& [uKey, pMesh] : m_mapMeshResources) {
      // A null entry is the memory of a failed load.
      if (!pMesh) continue;
      // Must be set before the delete, as on the failure path of loadMeshUnlocked.
      pMesh->m_bManagerDestruction = true;
      delete pMesh; // its buffers go with the buffer registry below
    }
    m_mapMeshResources.clear();
    m_mapPreloadedUnasked.clear();
  }
  destroyAllBuffers();
  // These pointed at buffers that went with the registry just above.
  m_pDefaultBoneBuffer = m_pDefaultColorBuffer = m_pDefaultEffectParamBuf = m_pDefaultTransformBuffer =
      nullptr;
  m_vecDefaultTextureObjects.clear();
  std::fill(std::begin(m_arrDefaultTextures), std::end(m_arrDefaultTextures), nullptr);
  std::fill(std::begin(m_arrDefaultTextureArrays), std::end(m_arrDefaultTextureArrays), nullptr);
  m_uDefaultTextureMemory = 0;
}

// The hash of the path seeds the hash of the flags, so one file loaded with different flags gives
// separate meshes. The path is hashed as written; another spelling is another key.
uint64_t ResourceManager::meshKey(uint64_t uFlags, const std::string& sPath) {
  return XXH3_64bits_withSeed(&uFlags, 8, XXH3_64bits_withSeed(sPath.data(), sPath.size(), 0));
}

// Failed loads are counted too, since they stay in the map as null entries.
size_t ResourceManager::getMeshCount() const {
  std::lock_guard<std::mutex> lock(m_meshMutex);
  return m_mapMeshResources.size();
}

// Returns the registered mesh or loads it on this thread. A failed load is remembered as null, so
// asking again logs an error and returns null without a new attempt.
MeshResource* ResourceManager::loadMesh(uint64_t uFlags, const std::string& sPath) {
  if (sPath.empty() || sPath[0] != '$') {
    RW_LOG_ERROR("File path is not valid! '", sPath, "'");
    return nullptr;
  }
  const uint64_t uKey = meshKey(uFlags, sPath);
  std::unique_lock<std::mutex> lock(m_meshMutex);
  // Only an ask for this very mesh waits for a load of it in flight; other meshes load beside it.
  m_meshLoadedCv.wait(lock, [&] { return m_setMeshesInFlight.count(uKey) == 0; });
  const auto found = m_mapMeshResources.find(uKey);
  if (found == m_mapMeshResources.end()) return loadMeshUnlocked(lock, uKey, uFlags, sPath);
  const auto preloaded = m_mapPreloadedUnasked.find(uKey);
  if (preloaded != m_mapPreloadedUnasked.end()) {
    // The preload's failure was logged as this load's own; its buffers are made here when this
    // thread may, so that what is drawn with the mesh this frame has them.
    const bool bFailed = preloaded->second;
    // When this thread has to defer buffer creation the mark stays, so a later ask from a thread
    // that may create them still does so. The failure flag was copied first because the erase
    // invalidates the iterator.
    if (bFailed || !HasToCreateBufferResourceDeferred()) m_mapPreloadedUnasked.erase(preloaded);
    if (bFailed) return nullptr;
    // Runs with m_meshMutex held, so nothing it calls may lock that mutex again.
    if (!HasToCreateBufferResourceDeferred()) createDeferredBuffers();
    return found->second;
  }
  if (!found->second)
    UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + "Failed to reload Mesh: '" + sPath + "'",
                   UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Resource);
  return found->second;
}

// Marks the mesh in flight, loads it with the lock let go (a slow import holds no other mesh's
// load) and enters it (null when it failed). The lock is held again on return.
MeshResource* ResourceManager::loadMeshUnlocked(std::unique_lock<std::mutex>& lock, uint64_t uKey,
                                                uint64_t uFlags, const std::string& sPath, bool bPreload) {
  // Entered while the lock is still held, so no other thread can start the same load before the
  // unlock.
  m_setMeshesInFlight.insert(uKey);
  MeshResource* pMesh = nullptr;
  {
    // The record goes and the waiters wake even when the load throws.
    struct Landing {
      ResourceManager& self;
      std::unique_lock<std::mutex>& lock;
      uint64_t uKey;
      ~Landing() {
        // After a throw the lock is still released and must be retaken before the set is touched;
        // on the normal path it is already held.
        if (!lock.owns_lock()) lock.lock();
        self.m_setMeshesInFlight.erase(uKey);
        self.m_meshLoadedCv.notify_all();
      }
    } landing{*this, lock, uKey};
    lock.unlock();
    // Runs for preloads alone and without the lock, so it may take its time.
    if (bPreload && m_fnMeshPreloadHook) m_fnMeshPreloadHook(sPath);
    pMesh = new MeshResource();
    if (!pMesh->load(uFlags, sPath)) {
      UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + "Failed to load Mesh: '" + sPath + "'",
                     UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Resource);
      pMesh->m_bManagerDestruction = true;
      // A load can fail after making a buffer, so whatever exists is given back before the mesh
      // goes.
      releaseMeshBuffers(pMesh);
      delete pMesh;
      pMesh = nullptr;
    }
    lock.lock();
    // Entered before landing wakes the waiters, so they find the result. If the load throws, no
    // entry is made and a waiter loads the mesh itself.
    m_mapMeshResources[uKey] = pMesh;
    // The value is true when the preload failed; loadMesh reads it at the first ask.
    if (bPreload) m_mapPreloadedUnasked[uKey] = pMesh == nullptr;
  }
  return pMesh;
}

void ResourceManager::preloadMeshes(std::vector<std::pair<uint64_t, std::string>> vecLoads) {
  {
    // Only what is neither loaded nor refused yet, once each.
    std::lock_guard<std::mutex> lock(m_meshMutex);
    std::vector<uint64_t> vecKeys;
    size_t uKept = 0;
    for (auto& load : vecLoads) {
      // Paths that loadMesh would refuse are dropped here without a log line.
      if (load.second.empty() || load.second[0] != '$') continue;
      const uint64_t uKey = meshKey(load.first, load.second);
      if (m_mapMeshResources.count(uKey) || m_setMeshesInFlight.count(uKey) ||
          std::find(vecKeys.begin(), vecKeys.end(), uKey) != vecKeys.end())
        continue;
      vecKeys.push_back(uKey);
      // Packs the kept loads to the front: of A, A, B the second A is dropped and B moves to slot
      // 1. The address test avoids moving an entry onto itself.
      if (&vecLoads[uKept] != &load) vecLoads[uKept] = std::move(load);
      ++uKept;
    }
    vecLoads.resize(uKept);
  }
  if (vecLoads.empty()) return;
  // Its own threads' arena: a thread that waits inside a load of its own (a parallel loop) never
  // takes this task up and waits on the mesh it is itself loading.
  MeshPreload preload{
      std::make_unique<concurrency::TaskCollection>(concurrency::TaskCollection::Threads::Own),
      std::make_shared<std::atomic<bool>>(false)};
  // The task holds its own share of the done flag, because the preload record is moved into the
  // list while the task may already be running.
  preload.pTask->schedule([this, pDone = preload.pDone, vecLoads = std::move(vecLoads)] {
    for (const auto& [uFlags, sPath] : vecLoads) {
      const uint64_t uKey = meshKey(uFlags, sPath);
      // Locked afresh for each mesh, so other threads get their turn between two loads.
      std::unique_lock<std::mutex> lock(m_meshMutex);
      // Asked for meanwhile: loaded, or in flight on the thread that asked.
      if (m_mapMeshResources.count(uKey) || m_setMeshesInFlight.count(uKey)) continue;
      loadMeshUnlocked(lock, uKey, uFlags, sPath, true);
    }
    *pDone = true;
  });
  std::lock_guard<std::mutex> lock(m_preloadMutex);
  m_vecMeshPreloads.push_back(std::move(preload));
  // Set under the same lock under which collectMeshPreloads clears it, so a new preload cannot
  // lose its mark to a clear.
  m_bMeshPreloadsPending.store(true, std::memory_order_release);
}

void ResourceManager::waitForMeshPreloads() { collectMeshPreloads(true); }

// Ends the preloads that are done (all of them with bAll, waiting for those in flight).
void ResourceManager::collectMeshPreloads(bool bAll) {
  // A preload added beside this check is collected by the next frame's.
  if (!bAll && !m_bMeshPreloadsPending.load(std::memory_order_acquire)) return;
  // Preloads are taken out under the lock and waited for after it is released, so preloadMeshes is
  // not blocked meanwhile.
  std::vector<MeshPreload> vecTaken;
  {
    std::lock_guard<std::mutex> lock(m_preloadMutex);
    for (size_t i = 0; i < m_vecMeshPreloads.size();) {
      if (bAll || *m_vecMeshPreloads[i].pDone) {
        vecTaken.push_back(std::move(m_vecMeshPreloads[i]));
        // The last entry fills the gap, so i stays where it is to test that one next; the order of
        // the list is not kept.
        m_vecMeshPreloads[i] = std::move(m_vecMeshPreloads.back());
        m_vecMeshPreloads.pop_back();
      } else {
        ++i;
      }
    }
    if (m_vecMeshPreloads.empty()) m_bMeshPreloadsPending.store(false, std::memory_order_relaxed);
  }
  for (MeshPreload& preload : vecTaken) {
    try {
      preload.pTask->wait();
    } catch (const std::exception& e) {
      // One failed preload is logged and does not keep the others from being waited for.
      RW_LOG_ERROR("Mesh preload failed: ", e.what());
    }
  }
}

// Nulling the pointers makes a second call harmless, and a mesh that got just one of its buffers
// is handled as well.
void ResourceManager::releaseMeshBuffers(MeshResource* pMesh) {
  if (pMesh->m_pVertexBuffer) destroyBuffer(pMesh->m_pVertexBuffer);
  if (pMesh->m_pIndexBuffer) destroyIndexBuffer(pMesh->m_pIndexBuffer);
  pMesh->m_pVertexBuffer = nullptr;
  pMesh->m_pIndexBuffer = nullptr;
}

bool ResourceManager::buildMeshCache(uint64_t uFlags, const std::string& sPath) {
  // A cache that can be read is enough and skips the import. Nothing is entered in the mesh
  // registry here.
  if (MCO::read(sPath, uFlags) || MeshResource::importMesh(uFlags, sPath)) return true;
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + "Failed to create .mco for mesh file '" + sPath +
                     "'",
                 UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Resource);
  return false;
}
