// The texture side of the resource manager: FILE textures and arrays (shared by key, prepared and
// loaded on tasks), DATA and SYSTEM textures, the default placeholders, the quality change and
// the streaming pass.
#include "Resources/ResourceManager.h"
#include "Resources/TextureUtil.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "renderer/dx11/d3d11_device.h"

#include <ctime>
#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Each value is hashed with the previous result as its seed, so both the values and their order
// count: 512x256 and 256x512 give different keys. A size of -1 takes part as 0xFFFFFFFF, so a
// texture with an open size has another key than the same file asked for at its real size.
uint64_t hashSettings(uint64_t h, int32_t iWidth, int32_t iHeight, uint32_t eLayout, uint32_t uMips,
                      uint32_t uFlags) {
  const uint32_t arr[5] = {uint32_t(iWidth), uint32_t(iHeight), eLayout, uMips, uFlags};
  for (uint32_t u : arr)
    h = XXH3_64bits_withSeed(&u, 4, h);
  return h;
}

// Removes the first entry equal to p without shifting the rest, so the order of the list is not
// kept: taking B out of [A, B, C, D] leaves [A, D, C]. Returns false and changes nothing when p is
// not listed, which the destroy methods use as their membership test.
template <typename T> bool swapRemove(std::vector<T*>& vec, T* p) {
  const auto it = std::find(vec.begin(), vec.end(), p);
  if (it == vec.end()) return false;
  *it = vec.back();
  // When p is the last entry, the line above assigns it to itself and this pop alone removes it.
  vec.pop_back();
  return true;
}

// The texture cache file a texture reads its slice of that image from goes, so that the next read
// decodes the rewritten image and writes the file again.
void dropCacheFile(const TextureResource& texture, const std::string& sPath) {
  // The flip, the requested size, the mips and the layout are all part of the cache file name, so
  // two textures made from one image with different settings have separate cache files, and each
  // must be dropped for its own texture.
  const bool bFlip = (texture.m_uFlags & TextureFlags::TextureFlags_FLIP_V) != 0;
  const std::string sCache = TextureUtil::getCacheFileName(
      sPath, uint32_t(texture.m_iWidth), uint32_t(texture.m_iHeight), texture.m_uNumMips,
      int32_t(texture.m_eLayout), bFlip, TextureResource::getTextureCacheDirectory(sPath));
  std::error_code error;
  // The overload with an error code does not throw, and a cache file that does not exist is no
  // error: the texture may never have been written to the cache.
  std::filesystem::remove(DirectoryManager::resolvePath(sCache), error);
}

} // namespace

// The key under which a FILE texture is shared. Path, size, layout, mips and flags all go in, so
// the same file asked for with other flags becomes a second resource. The path is hashed byte for
// byte, so two spellings of one path do not share.
uint64_t ResourceManager::fileTextureKey(const std::string& sPath, int32_t iWidth, int32_t iHeight,
                                         uint32_t eLayout, uint32_t uMips, uint32_t uFlags) {
  return hashSettings(XXH3_64bits_withSeed(sPath.data(), sPath.size(), 0), iWidth, iHeight, eLayout, uMips,
                      uFlags);
}

uint64_t ResourceManager::fileTextureArrayKey(const std::vector<std::string>& vecPaths, int32_t iWidth,
                                              int32_t iHeight, uint32_t eLayout, uint32_t uMips,
                                              uint32_t uFlags) {
  uint64_t h = 0;
  // The hash of one path seeds the next, so the order of the slices matters: {a, b} and {b, a} are
  // different arrays.
  for (const std::string& sPath : vecPaths)
    if (!sPath.empty()) h = XXH3_64bits_withSeed(sPath.data(), sPath.size(), h);
  return hashSettings(h, iWidth, iHeight, eLayout, uMips, uFlags);
}

// Type 9 has no slot of its own and uses slot 0; types below 0 or above 9 give null. The result is
// also null until loadDefaultTextures has filled the slot, or when its file did not load.
rend::D3D11Texture* ResourceManager::getDefaultTexture(int32_t iType) const {
  return iType >= 0 && iType < 10 ? m_arrDefaultTextures[iType == 9 ? 0 : iType] : nullptr;
}

rend::D3D11Texture* ResourceManager::getDefaultTextureArray(int32_t iType) const {
  return iType >= 0 && iType < 10 ? m_arrDefaultTextureArrays[iType == 9 ? 0 : iType] : nullptr;
}

// A plain lookup that adds no holder: the pointer stays good only while somebody else holds the
// texture. Use holdFileTexture to keep it.
TextureResource* ResourceManager::findFileTexture(uint64_t uKey) const {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  const auto found = m_mapFileTextureResources.find(uKey);
  return found == m_mapFileTextureResources.end() ? nullptr : found->second;
}

// Returns a copy of the list, so the caller can walk it without the lock while other threads
// register textures. The textures in it are not held and can be destroyed in the meantime.
std::vector<TextureResource*> ResourceManager::getFileTextures() const {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  return m_vecFileTextures;
}

size_t ResourceManager::getFileTextureCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  return m_vecFileTextures.size();
}

size_t ResourceManager::getStreamingTextureCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  return m_vecStreamingTextures.size();
}

size_t ResourceManager::getSystemTextureCount() const {
  std::lock_guard<std::mutex> lock(m_systemTextureMutex);
  return m_vecSystemTextures.size();
}

size_t ResourceManager::getDataTextureCount() const {
  std::lock_guard<std::mutex> lock(m_dataTextureMutex);
  return m_vecDataTextures.size();
}

bool ResourceManager::checkFileTextureSettings(const std::string& sPath, int32_t iWidth, int32_t iHeight,
                                               uint32_t eLayout, uint32_t uMips) const {
  return TextureUtil::checkTextureSettings(sPath, uint32_t(iWidth), uint32_t(iHeight), int32_t(eLayout),
                                           uMips);
}

// Takes ownership of pNew. On success the map and the vector both list the raw pointer, and
// destroyFileTexture has to take it out of both. Null means the key was already registered; pNew
// is then freed on return.
TextureResource* ResourceManager::registerFileTexture(std::unique_ptr<TextureResource> pNew) {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  const auto found = m_mapFileTextureResources.find(pNew->m_uKey);
  if (found != m_mapFileTextureResources.end()) {
    // Another thread registered it meanwhile.
    ++found->second->m_uHolderCount;
    return nullptr;
  }
  // Released only after the duplicate check, so the early return above still lets the unique_ptr
  // free the rejected object.
  TextureResource* pTexture = pNew.release();
  pTexture->m_uHolderCount = 1;
  m_mapFileTextureResources[pTexture->m_uKey] = pTexture;
  m_vecFileTextures.push_back(pTexture);
  if (m_mapFileTextureResources.size() != m_vecFileTextures.size())
    RW_ASSERT_TEXT("m_mapFileTextureResources.size() == m_vecFileTextures.size()");
  return pTexture;
}

// Lookup and increment happen under one lock, so the texture cannot be destroyed between being
// found and being held. Each successful call has to be matched by one destroyFileTexture.
TextureResource* ResourceManager::holdFileTexture(uint64_t uKey) {
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  const auto found = m_mapFileTextureResources.find(uKey);
  if (found == m_mapFileTextureResources.end()) return nullptr;
  ++found->second->m_uHolderCount;
  return found->second;
}

// Picks one of two ways to the load. With both sizes given, or with IMMEDIATE, the sizes are
// predicted on the calling thread and the load is decided at once; otherwise a preparation task
// runs first and its completion decides. So 512 x -1 without IMMEDIATE goes to a task, 512 x 512
// does not.
void ResourceManager::startFileTexture(TextureResource* pTexture, int32_t iWidth, int32_t iHeight,
                                       uint32_t uFlags) {
  if ((iWidth != -1 && iHeight != -1) || (uFlags & TextureFlags::TextureFlags_IMMEDIATE)) {
    // Must come first: loadNonStreamingTexture reads the predicted sizes and gives up on a size of
    // 0.
    pTexture->predictGPUSize();
    loadNonStreamingTexture(pTexture);
  } else {
    queueTexturePreparation(pTexture);
  }
}

// Returns before the image is in memory: the caller gets a resource whose load state changes
// later, with m_pFallback as its placeholder until then. Null comes back only for an empty path or
// refused settings.
TextureResource* ResourceManager::loadFileTexture(const std::string& sPath, int32_t iWidth, int32_t iHeight,
                                                  uint32_t eLayout, uint32_t uMips, uint32_t uFlags) {
  if (sPath.empty()) return nullptr;
  if (!checkFileTextureSettings(sPath, iWidth, iHeight, eLayout, uMips)) {
    RW_ASSERT_TEXT("false");
    return nullptr;
  }
  const uint64_t uKey = fileTextureKey(sPath, iWidth, iHeight, eLayout, uMips, uFlags);
  // A texture that is already registered is handed out as it is, whatever its load state; no
  // second load is started for it.
  if (TextureResource* pHeld = holdFileTexture(uKey)) return pHeld;
  auto pNew = std::make_unique<TextureResource>();
  ++m_uResourceCounter;
  pNew->m_vecUtf8Filenames = {sPath};
  pNew->m_iWidth = iWidth;
  pNew->m_iHeight = iHeight;
  pNew->m_uNumMips = uMips;
  pNew->m_uArraySize = 1;
  pNew->m_eLayout = eLayout;
  pNew->m_uFlags = uFlags;
  pNew->m_uKey = uKey;
  pNew->m_eSystemKind = SystemTexture_Default;
  pNew->m_sDebugName = sPath;
  pNew->m_iTextureType = getTextureTypeFromName(sPath);
  // Null when the placeholders do not exist yet; loadDefaultTextures goes over the registered
  // textures and fills it in later.
  pNew->m_pFallback = getDefaultTexture(pNew->m_iTextureType);
  TextureResource* pTexture = registerFileTexture(std::move(pNew));
  if (!pTexture) return loadFileTexture(sPath, iWidth, iHeight, eLayout, uMips, uFlags);
  startFileTexture(pTexture, iWidth, iHeight, uFlags);
  return pTexture;
}

// The array counterpart of loadFileTexture: one resource and one key for the whole list of paths.
// Only the first path is checked against the settings and decides the texture type.
TextureResource* ResourceManager::loadFileTextureArray(const std::vector<std::string>& vecPaths,
                                                       int32_t iWidth, int32_t iHeight, uint32_t eLayout,
                                                       uint32_t uMips, uint32_t uFlags) {
  if (vecPaths.empty()) {
    logWithName(
        UTILS::LogFlag::Resource,
        "the call to load a texture array is empty, this is fine but will return nullptr - is this intended?",
        "", "");
    return nullptr;
  }
  if (!checkFileTextureSettings(vecPaths.front(), iWidth, iHeight, eLayout, uMips)) {
    RW_ASSERT_TEXT("false");
    return nullptr;
  }
  if (vecPaths.size() > 512) {
    RW_LOG_ERROR(vecPaths.front(), " array is to big at ", vecPaths.size(),
                 ". 512 is the maximum array size possible.");
    RW_ASSERT_TEXT("false");
    return nullptr;
  }
  const uint64_t uKey = fileTextureArrayKey(vecPaths, iWidth, iHeight, eLayout, uMips, uFlags);
  if (TextureResource* pHeld = holdFileTexture(uKey)) return pHeld;
  auto pNew = std::make_unique<TextureResource>();
  ++m_uResourceCounter;
  pNew->setupArray(vecPaths, uKey, iWidth, iHeight, eLayout, uMips, uFlags);
  pNew->m_iTextureType = getTextureTypeFromName(vecPaths.front());
  // A cube map gets no placeholder, because the default arrays are plain 2D arrays;
  // loadDefaultTextures leaves cube maps out for the same reason.
  if (!(uFlags & TextureFlags::TextureFlags_CUBEMAP))
    pNew->m_pFallback = getDefaultTextureArray(pNew->m_iTextureType);
  TextureResource* pTexture = registerFileTexture(std::move(pNew));
  if (!pTexture) return loadFileTextureArray(vecPaths, iWidth, iHeight, eLayout, uMips, uFlags);
  startFileTexture(pTexture, iWidth, iHeight, uFlags);
  return pTexture;
}

// First stage for textures whose size is not known yet. The task prepares the texture, then the
// completion passes it to loadNonStreamingTexture, which chooses between streaming and a direct
// load.
void ResourceManager::queueTexturePreparation(TextureResource* pTexture) {
  // Held over both the add and the two pending fields, so destroyFileTexture, which takes the same
  // lock, never sees a task queued without knowing in which task vector to cancel it.
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  // Set before the task is added: the preparation sets the state itself, and setting it afterwards
  // could overwrite that result.
  pTexture->setLoadState(TextureLoadState_Queued);
  TextureTaskInput input{pTexture, m_uRequestedTextureQuality.load()};
  auto completion = [this](TextureResource*& pDone) { loadNonStreamingTexture(pDone); };
  pTexture->m_uPendingTask = m_bLoadingPhase
                                 ? m_prepareTasks->addOn(m_pLoadScheduler, std::move(input), completion)
                                 : m_prepareTasks->add(std::move(input), completion);
  pTexture->m_ePendingTask = TexturePendingTask::Preparation;
}

// Despite its name this is the common entry for both kinds. A streamable texture is put on the
// streaming list; another one is loaded now if the budget allows, at full quality, else at low
// quality, else not at all.
void ResourceManager::loadNonStreamingTexture(TextureResource* pTexture) {
  // A preparation that failed leaves the state at Failed. Without this return the next line would
  // wipe that out and a load would be tried on a file already known to be bad.
  if (pTexture->getLoadState() == TextureLoadState_Failed) return;
  pTexture->setLoadState(TextureLoadState_NotLoaded);
  if (pTexture->isStreamable()) {
    {
      // The lock covers only the list; it can run as a completion while another thread reads the
      // list or its size.
      std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
      m_vecStreamingTextures.push_back(pTexture);
    }
    // Listed all the same, so that the streaming pass reloads it after an eviction.
    if (!m_bDeferTextures) loadStreamedTextureNow(pTexture);
    return;
  }
  uint64_t uUsed = 0, uStreaming = 0;
  computeMemoryUsage(uUsed, uStreaming);
  const uint32_t uQuality = m_uRequestedTextureQuality.load();
  // The index is the quality: entry 0 is the lowest quality and serves as the fallback size below.
  const uint64_t uSize = pTexture->m_arrPredictedGPUSize[uQuality];
  if (uSize == 0) {
    RW_ASSERT_TEXT("uPredictedGPUSize != 0");
    return;
  }
  const uint64_t uLow = pTexture->m_arrPredictedGPUSize[0];
  // Both tests are strict. With a load budget of 1000 MB, 900 in use, 200 wanted and 50 at low
  // quality, 1100 is too much but 950 fits, so the texture is loaded at low quality.
  if (uUsed + uSize < m_budget.uLoadBudget) {
    startTextureLoad(pTexture, false);
  } else if (uQuality > 0 && uLow != 0 && uUsed + uLow < m_budget.uLoadBudget) {
    startTextureLoad(pTexture, true);
    RW_LOG_WARNING("Loaded NON streaming texture as low quality: '", pTexture->m_sDebugName,
                   "' we are short on memory");
  } else if (uQuality == 0) {
    RW_LOG_WARNING("Failed to load NON streamimg texture: '", pTexture->m_sDebugName, "' out of gpu memory");
  } else {
    RW_LOG_WARNING("Failed to load NON streaming texture: '", pTexture->m_sDebugName, "' out of gpu memory");
  }
}

// Loads a streamable texture without waiting for the streaming pass and without looking at the
// budget. Returns false and does nothing unless the texture is in state NotLoaded, so a texture
// queued or loaded already is not queued twice.
bool ResourceManager::loadStreamedTextureNow(TextureResource* pTexture) {
  if (pTexture == nullptr || !pTexture->isStreamable() ||
      pTexture->getLoadState() != TextureLoadState_NotLoaded)
    return false;
  // Marked as used first: streamTextures evicts loaded textures by their last use, and one that
  // has not been drawn yet could otherwise be thrown out right after loading.
  pTexture->markUsed(uint64_t(std::time(nullptr)));
  startTextureLoad(pTexture, false);
  return true;
}

// Queues the actual load and is where direct, streamed and quality reloads meet. The budget is the
// caller's business. Depending on concurrentCreates, the task either only reads the data and the
// completion creates the GPU texture, or the task creates it and the completion adds the views.
void ResourceManager::startTextureLoad(TextureResource* pTexture, bool bLowQuality) {
  // Set before the task exists, so that the task's own result cannot be overwritten, and so that
  // streamTextures counts the texture as in flight and does not choose it again in the same pass.
  pTexture->setLoadState(TextureLoadState_TaskQueued);
  pTexture->m_bLowQualityRequest = bLowQuality ? 1 : 0;
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  // The quality is fixed when the task is queued; a later change of the requested quality does not
  // reach this task. That is why applyTextureQualityChange finishes the tasks before it compares
  // qualities.
  TextureTaskInput input{pTexture, bLowQuality ? 0u : m_uRequestedTextureQuality.load()};
  concurrency::Scheduler* pOn = taskScheduler();
  if (!concurrentCreates()) {
    auto completion = [](TextureDataOutput& result) {
      TextureResource* pDone = result.pTexture;
      if (result.bLoaded) {
        if (!pDone->createFromData(result.data, true)) pDone->setLoadState(TextureLoadState_Failed);
      } else if (pDone->getLoadState() != TextureLoadState_Failed) {
        pDone->setLoadState(TextureLoadState_Failed);
      }
      // The completion owns the buffer the task read, whether or not the load worked. Freeing null
      // is harmless, and the pointer is cleared so that the result cannot be freed twice.
      std::free(result.data.pAllocation);
      result.data.pAllocation = nullptr;
    };
    pTexture->m_uPendingTask = pOn ? m_loadDataTasks->addOn(pOn, std::move(input), completion)
                                   : m_loadDataTasks->add(std::move(input), completion);
    pTexture->m_ePendingTask = TexturePendingTask::DataLoad;
  } else {
    auto completion = [](TextureResource*& pDone) {
      if (pDone == nullptr) {
        RW_ASSERT_TEXT("result.pTextureResource != nullptr");
        return;
      }
      // No GPU texture here means the task could not create one. The assert is for the case where
      // the task did not also report this through the state.
      if (!pDone->m_pTexture) {
        if (pDone->getLoadState() != TextureLoadState_Failed) RW_ASSERT_TEXT("m_pTexture");
        pDone->setLoadState(TextureLoadState_Failed);
        return;
      }
      if (pDone->m_pTexture->createViews() != rend::DeviceResult::Ok) {
        // A texture without its view would bind nothing; the placeholder stays in its place.
        pDone->m_pTexture.reset();
        pDone->m_uGPUSize = 0;
        pDone->setLoadState(TextureLoadState_Failed);
        return;
      }
      // Loaded is set only once the views exist, so a texture in this state can be bound.
      pDone->setLoadState(TextureLoadState_Loaded);
    };
    pTexture->m_uPendingTask = pOn ? m_loadTextureTasks->addOn(pOn, std::move(input), completion)
                                   : m_loadTextureTasks->add(std::move(input), completion);
    pTexture->m_ePendingTask = TexturePendingTask::TextureLoad;
  }
}

// Gives up one holder. With three holders the first two calls only count down to 1; the third ends
// any pending task, takes the texture out of the lists and the map and releases it. The pointer
// must not be used after that.
void ResourceManager::destroyFileTexture(TextureResource* pTexture) {
  if (pTexture == nullptr) {
    RW_LOG_ERROR("Could not delete FILE texture was nullptr!");
    RW_ASSERT_TEXT("false");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  if (std::find(m_vecFileTextures.begin(), m_vecFileTextures.end(), pTexture) == m_vecFileTextures.end()) {
    RW_LOG_ERROR("Could not find FILE texture '", pTexture->m_sDebugName, "' when attempting to destroy it!");
    RW_ASSERT_TEXT("false");
    return;
  }
  // Shared: the texture lives while any holder still uses it.
  if (pTexture->m_uHolderCount > 1) {
    --pTexture->m_uHolderCount;
    return;
  }
  // By the vector the last task went to, not by the load state: a preparation sets the state
  // before it ends, and a load that fails sets it too, so a texture whose state no longer says
  // "queued" may still have a task running, or a completion waiting to run, on it. Cancelled, the
  // completion never runs; a task already collected is not found.
  const uint32_t uTask = pTexture->m_uPendingTask;
  switch (pTexture->m_ePendingTask) {
  case TexturePendingTask::None:
    break;
  case TexturePendingTask::Preparation:
    // Cancel and wait belong together: cancelling keeps the completion from running, waiting lets
    // a task that is already running end. Without the wait a worker could still write to the
    // texture after releaseTexture.
    m_prepareTasks->cancel(uTask);
    m_prepareTasks->waitFor(uTask);
    break;
  case TexturePendingTask::DataLoad:
    m_loadDataTasks->cancel(uTask);
    m_loadDataTasks->waitFor(uTask);
    break;
  case TexturePendingTask::TextureLoad:
    m_loadTextureTasks->cancel(uTask);
    m_loadTextureTasks->waitFor(uTask);
    break;
  }
  pTexture->m_ePendingTask = TexturePendingTask::None;
  // A finished preparation may have queued it for streaming after the state was read.
  const bool bStreaming = std::find(m_vecStreamingTextures.begin(), m_vecStreamingTextures.end(), pTexture) !=
                          m_vecStreamingTextures.end();
  if (bStreaming) swapRemove(m_vecStreamingTextures, pTexture);
  // The lock is still held from the first check, so no other thread can find the key between its
  // removal here and the release below.
  if (m_mapFileTextureResources.erase(pTexture->m_uKey) == 0) {
    RW_LOG_ERROR("Could not find FILE texture '", pTexture->m_sDebugName,
                 "' in the MAP but in the vector when attempting to destroy it!");
    RW_ASSERT_TEXT("false");
    return;
  }
  swapRemove(m_vecFileTextures, pTexture);
  logWithName(UTILS::LogFlag::Resource, "Destroy FILE texture '", pTexture->m_sDebugName, "'");
  releaseTexture(pTexture);
  if (m_mapFileTextureResources.size() != m_vecFileTextures.size())
    RW_ASSERT_TEXT("m_mapFileTextureResources.size() == m_vecFileTextures.size()");
}

// Reloads every FILE texture made from sPath, arrays that use it as one slice included, and
// returns how many were found. The path is compared exactly as it was given at loading. The count
// also includes textures that are only reset or skipped, so it does not say how many pictures
// changed.
uint32_t ResourceManager::reloadFileTexture(const std::string& sPath) {
  if (sPath.empty()) return 0;
  // Kept to the end of the method. The loads started below lock the same mutex again, which works
  // on this thread because it is recursive.
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  std::vector<TextureResource*> vecMade;
  for (TextureResource* pTexture : m_vecFileTextures) {
    const std::vector<std::string>& vecNames = pTexture->m_vecUtf8Filenames;
    if (std::find(vecNames.begin(), vecNames.end(), sPath) != vecNames.end()) vecMade.push_back(pTexture);
  }
  if (vecMade.empty()) return 0;
  // A load in flight may have read the old file: it ends first, and its result is then replaced.
  const bool bInFlight = std::any_of(vecMade.begin(), vecMade.end(), [](const TextureResource* pTexture) {
    const uint32_t uState = pTexture->getLoadState();
    return uState == TextureLoadState_Queued || uState == TextureLoadState_TaskQueued;
  });
  if (bInFlight) finishLoadTasks();
  logWithName(UTILS::LogFlag::Resource, "Reloading the textures of '", sPath, "'");
  for (TextureResource* pTexture : vecMade) {
    dropCacheFile(*pTexture, sPath);
    // Read after finishLoadTasks, as the states seen by the search above may have changed when the
    // tasks ended.
    const uint32_t uState = pTexture->getLoadState();
    if (uState == TextureLoadState_Loaded) {
      reloadLoadedTexture(pTexture);
      continue;
    }
    if (uState != TextureLoadState_NotLoaded && uState != TextureLoadState_Failed) continue;
    // Not in memory: its sizes are learnt from the new file, which its next load reads.
    pTexture->setLoadState(TextureLoadState_NotLoaded);
    // Cleared so that predictGPUSize does not work from the dimensions of the old file.
    pTexture->m_uPreloadedWidth = pTexture->m_uPreloadedHeight = 0;
    pTexture->predictGPUSize();
    // A failed one loads again as it did when asked for; a streamed one that failed while streaming
    // is still in the streaming list, and the streaming pass takes it up again.
    const bool bStreamed = std::find(m_vecStreamingTextures.begin(), m_vecStreamingTextures.end(),
                                     pTexture) != m_vecStreamingTextures.end();
    // A texture already on the streaming list must not go through here, as loadNonStreamingTexture
    // would add it a second time, and destroyFileTexture removes only one entry.
    if (uState == TextureLoadState_Failed && !bStreamed) loadNonStreamingTexture(pTexture);
  }
  return uint32_t(vecMade.size());
}

// Replaces the picture of a loaded texture on the calling thread. Users keep the same
// TextureResource pointer. The old GPU texture is set aside until the new one exists; if any step
// fails, everything saved at the top is put back and the texture stays Loaded.
void ResourceManager::reloadLoadedTexture(TextureResource* pTexture) {
  // What the texture is now, put back when the file no longer reads.
  const uint32_t uPreloadedWidth = pTexture->m_uPreloadedWidth,
                 uPreloadedHeight = pTexture->m_uPreloadedHeight;
  uint32_t arrPredicted[3];
  std::memcpy(arrPredicted, pTexture->m_arrPredictedGPUSize, sizeof(arrPredicted));
  const uint32_t uGPUSize = pTexture->m_uGPUSize, uQuality = pTexture->m_eLoadedQuality;
  const uint32_t uContentHash = pTexture->m_uContentHash;

  // The new file may have other dimensions, so the sizes are learnt again. This can itself fail
  // and change the state, hence the state test before the data is read.
  pTexture->m_uPreloadedWidth = pTexture->m_uPreloadedHeight = 0;
  pTexture->predictGPUSize();
  TextureResource::TextureData data;
  bool bReloaded = false;
  if (pTexture->getLoadState() == TextureLoadState_Loaded &&
      pTexture->loadTextureData(data,
                                pTexture->m_bLowQualityRequest ? 0u : m_uRequestedTextureQuality.load())) {
    // The resource stays; only its GPU texture is new.
    std::unique_ptr<rend::D3D11Texture> pOld = std::move(pTexture->m_pTexture);
    // On success pOld goes out of scope still owning the old GPU texture and frees it; on failure
    // the next line moves it back.
    bReloaded = pTexture->createFromData(data, true);
    if (!bReloaded) pTexture->m_pTexture = std::move(pOld);
  }
  // Reached on success and on failure alike, so the buffer is freed once either way.
  std::free(data.pAllocation);
  if (bReloaded) return;
  pTexture->m_uPreloadedWidth = uPreloadedWidth;
  pTexture->m_uPreloadedHeight = uPreloadedHeight;
  std::memcpy(pTexture->m_arrPredictedGPUSize, arrPredicted, sizeof(arrPredicted));
  pTexture->m_uGPUSize = uGPUSize;
  pTexture->m_eLoadedQuality = uQuality;
  pTexture->m_uContentHash = uContentHash;
  // The failed attempt may have set another state, but the old picture is in place again and must
  // count as loaded.
  pTexture->setLoadState(TextureLoadState_Loaded);
  RW_LOG_ERROR("The texture '", pTexture->m_sDebugName,
               "' keeps its last picture: its file did not load again");
}

// Creates an array from pixels in memory, on the calling thread and with one mip. It is not shared
// by key and has no holder count: each call makes a new resource, which one destroyDataTexture
// ends. Null comes back for missing data, a size or slice count out of range, or a failed
// creation.
TextureResource* ResourceManager::createDataTextureArray(const void* pData, int32_t iWidth, int32_t iHeight,
                                                         uint32_t uArraySize, uint32_t eLayout, int32_t,
                                                         int32_t, const std::string& sName) {
  if (pData == nullptr) {
    RW_LOG_ERROR("the call to load a texture array is empty, this is fine but will return nullptr - is this "
                 "intended?");
    return nullptr;
  }
  if (iWidth <= 0 || iHeight <= 0 || uArraySize == 0 || uArraySize > 512 ||
      !TextureResource::validateTextureSize(sName, iWidth, iHeight, uint32_t(eLayout)))
    return nullptr;
  auto* pTexture = new TextureResource();
  const uint64_t uNumber = ++m_uResourceCounter;
  pTexture->m_sDebugName = sName.empty() ? "DataTextureArray " + std::to_string(uNumber) : sName;
  pTexture->m_iWidth = iWidth;
  pTexture->m_iHeight = iHeight;
  pTexture->m_uNumMips = 1;
  pTexture->m_eLayout = eLayout;
  pTexture->m_uArraySize = uArraySize;
  pTexture->m_uFlags = 0;
  pTexture->bArray = 1;
  // Storage of one slice times the slices: at 65536 bytes a slice, 8 slices take 524288 bytes.
  const uint32_t uSize =
      CalculateTextureStorage(uint32_t(iWidth), uint32_t(iHeight), int32_t(eLayout)) * uArraySize;
  rend::TextureDescription desc;
  desc.eLayout = int32_t(eLayout);
  // Direct3D 11 wants the contents of an immutable texture at creation, so pData has to be
  // complete before this call and cannot be written into the texture later.
  desc.eUsage = resource::IMMUTABLE_TEXTURE;
  desc.uWidth = uint16_t(iWidth);
  desc.uHeight = uint16_t(iHeight);
  desc.uArraySize = uint16_t(uArraySize);
  desc.uNumMips = 1;
  desc.bArray = 1;
  desc.pData = pData;
  pTexture->m_pTexture = std::make_unique<rend::D3D11Texture>();
  if (pTexture->m_pTexture->create(desc, true, uSize) != rend::DeviceResult::Ok) {
    RW_LOG_ERROR("Failed to create DATA texture array '", pTexture->m_sDebugName, "'");
    delete pTexture;
    return nullptr;
  }
  pTexture->m_uGPUSize = uSize;
  // There is a single version of the data, so all the quality levels report the same size.
  for (uint32_t& u : pTexture->m_arrPredictedGPUSize)
    u = uSize;
  pTexture->setLoadState(TextureLoadState_Loaded);
  std::lock_guard<std::mutex> lock(m_dataTextureMutex);
  m_vecDataTextures.push_back(pTexture);
  return pTexture;
}

// Removal from the list is also the check that this is a DATA texture: a FILE or SYSTEM texture
// passed here is not found and is left alone.
void ResourceManager::destroyDataTexture(TextureResource* pTexture) {
  if (pTexture == nullptr) {
    RW_LOG_ERROR("Could not delete DATA texture was nullptr!");
    RW_ASSERT_TEXT("false");
    return;
  }
  std::lock_guard<std::mutex> lock(m_dataTextureMutex);
  if (!swapRemove(m_vecDataTextures, pTexture)) {
    RW_LOG_ERROR("Could not find DATA texture '", pTexture->m_sDebugName, "' when attempting to destroy it!");
    RW_ASSERT_TEXT("false");
    return;
  }
  logWithName(UTILS::LogFlag::Resource, "Destroy DATA texture '", pTexture->m_sDebugName, "'");
  releaseTexture(pTexture);
}

// System textures have no file and no key. The list owns the result until destroySystemTexture;
// without a name the resource counter gives a unique one, such as "SystemTexture 17".
TextureResource* ResourceManager::createSystemTexture(int32_t iWidth, int32_t iHeight, uint32_t eKind,
                                                      uint32_t eLayout, int32_t, int32_t,
                                                      const std::string& sName) {
  auto* pTexture = new TextureResource();
  const uint64_t uNumber = ++m_uResourceCounter;
  pTexture->m_sDebugName = sName.empty() ? "SystemTexture " + std::to_string(uNumber) : sName;
  logWithName(UTILS::LogFlag::Resource, "Creating SYSTEM texture '", pTexture->m_sDebugName, "'");
  pTexture->createSystemTexture(iWidth, iHeight, eKind, eLayout, 1, TextureFlags::TextureFlags_SYSTEM);
  std::lock_guard<std::mutex> lock(m_systemTextureMutex);
  // Listed only after its creation, so other threads that take the lock do not meet a half-made
  // texture.
  m_vecSystemTextures.push_back(pTexture);
  return pTexture;
}

TextureResource* ResourceManager::createSystemTextureArray(int32_t iWidth, int32_t iHeight,
                                                           uint32_t uArraySize, uint32_t eKind,
                                                           uint32_t eLayout, uint32_t uMips, int32_t,
                                                           const std::string& sName) {
  auto* pTexture = new TextureResource();
  const uint64_t uNumber = ++m_uResourceCounter;
  pTexture->m_sDebugName = sName.empty() ? "SystemTextureArray " + std::to_string(uNumber) : sName;
  logWithName(UTILS::LogFlag::Resource, "Creating SYSTEM texture array '", pTexture->m_sDebugName, "'");
  pTexture->createSystemTextureArray(iWidth, iHeight, uArraySize, eKind, eLayout, uMips,
                                     TextureFlags::TextureFlags_SYSTEM);
  std::lock_guard<std::mutex> lock(m_systemTextureMutex);
  m_vecSystemTextures.push_back(pTexture);
  return pTexture;
}

// Looks only in the SYSTEM list, so a texture must be destroyed by the method that matches the one
// that created it.
void ResourceManager::destroySystemTexture(TextureResource* pTexture) {
  if (pTexture == nullptr) {
    RW_LOG_ERROR("Could not delete SYSTEM texture was nullptr!");
    RW_ASSERT_TEXT("false");
    return;
  }
  std::lock_guard<std::mutex> lock(m_systemTextureMutex);
  if (!swapRemove(m_vecSystemTextures, pTexture)) {
    RW_LOG_ERROR("Could not find SYSTEM texture '", pTexture->m_sDebugName,
                 "' when attempting to destroy it!");
    RW_ASSERT_TEXT("false");
    return;
  }
  logWithName(UTILS::LogFlag::Resource, "Destroy SYSTEM texture '", pTexture->m_sDebugName, "'");
  releaseTexture(pTexture);
}

// Loads four placeholder images, each as a plain texture and as an array, and spreads them over
// slots 0 to 8. The vector owns the objects; the two slot arrays hold plain pointers to them.
void ResourceManager::loadDefaultTextures() {
  m_uDefaultTextureMemory = 0;
  m_vecDefaultTextureObjects.clear();
  struct Entry {
    const char* szPath;
    int32_t eLayout;
    int32_t iType;
  };
  static const Entry arrEntries[] = {
      {"$GAME_DATA/Textures/Default/default_dif.tga", resource::TextureResourceLayout_BC3, 0},
      {"$GAME_DATA/Textures/Default/default_nor.tga", resource::TextureResourceLayout_BC5, 3},
      {"$GAME_DATA/Textures/Default/default_asg.tga", resource::TextureResourceLayout_BC3, 1},
      {"$GAME_DATA/Textures/Default/default_ao.tga", resource::TextureResourceLayout_BC4, 4},
  };
  for (const Entry& entry : arrEntries) {
    TextureUtil::DefaultTexture loaded = TextureUtil::createDefaultTexture(entry.szPath, entry.eLayout);
    m_uDefaultTextureMemory += loaded.uBytes;
    // The plain pointers are taken before the objects move into the vector below, since get()
    // would give null afterwards. Moving a unique_ptr does not move the object, so they remain
    // valid. A file that failed leaves null in its slot.
    m_arrDefaultTextures[entry.iType] = loaded.pTexture.get();
    m_arrDefaultTextureArrays[entry.iType] = loaded.pArray.get();
    if (loaded.pTexture) m_vecDefaultTextureObjects.push_back(std::move(loaded.pTexture));
    if (loaded.pArray) m_vecDefaultTextureObjects.push_back(std::move(loaded.pArray));
  }
  // The shared entries: dif serves 8, nor 7, asg 2, ao 5 and 6.
  const std::pair<int, int> arrShared[] = {{8, 0}, {7, 3}, {2, 1}, {5, 4}, {6, 4}};
  // Runs after the loop above because it copies slots 0, 1, 3 and 4, which that loop fills. Type 9
  // needs no entry: the getters map it to slot 0.
  for (const auto& [iTo, iFrom] : arrShared) {
    m_arrDefaultTextures[iTo] = m_arrDefaultTextures[iFrom];
    m_arrDefaultTextureArrays[iTo] = m_arrDefaultTextureArrays[iFrom];
  }
  // Textures asked for before the placeholders existed get theirs now.
  std::lock_guard<std::recursive_mutex> lock(m_fileTextureMutex);
  for (TextureResource* pTexture : m_vecFileTextures)
    if (!pTexture->m_pFallback && !(pTexture->m_uFlags & TextureFlags::TextureFlags_CUBEMAP))
      pTexture->m_pFallback = pTexture->bArray ? getDefaultTextureArray(pTexture->m_iTextureType)
                                               : getDefaultTexture(pTexture->m_iTextureType);
}

// Brings loaded FILE textures to the requested quality. Those that differ are all unloaded first;
// the streamable ones are then left to streamTextures, and the others are queued again here within
// the load budget.
void ResourceManager::applyTextureQualityChange() {
  // Taken over first, because the loop below compares each texture's loaded quality with this
  // value.
  m_uTextureQuality = m_uRequestedTextureQuality.load();
  // After this no task still works on a texture that is about to be unloaded, and one that has
  // just finished at the old quality is seen as Loaded by the loop.
  finishLoadTasks();
  std::vector<TextureResource*> vecReload;
  for (TextureResource* pTexture : m_vecFileTextures) {
    if (pTexture->m_uFlags & TextureFlags::TextureFlags_FULL_QUALITY) continue;
    // Textures with fewer than three mips keep what they have, as do those already at the new
    // quality; unloading them would only cost a reload.
    if (pTexture->getLoadState() != TextureLoadState_Loaded || pTexture->getMipCount() < 3 ||
        pTexture->m_eLoadedQuality == m_uTextureQuality)
      continue;
    pTexture->unload();
    if (!pTexture->isStreamable()) vecReload.push_back(pTexture);
  }
  uint64_t uUsed = 0, uStreaming = 0;
  // Taken once, after all the unloads, so the freed memory is available to the reloads. From here
  // on the sum is kept by hand, as the loads are only queued: with 700 used and a budget of 1000,
  // a first texture of 200 makes it 900, and a second of 200 no longer fits.
  computeMemoryUsage(uUsed, uStreaming);
  for (TextureResource* pTexture : vecReload) {
    const uint64_t uSize = pTexture->m_arrPredictedGPUSize[m_uTextureQuality];
    if (uSize == 0) {
      RW_ASSERT_TEXT("uPredictedSize != 0u");
      continue;
    }
    const uint64_t uLow = pTexture->m_arrPredictedGPUSize[0];
    if (uUsed + uSize < m_budget.uLoadBudget) {
      uUsed += uSize;
      startTextureLoad(pTexture, false);
    } else if (m_uTextureQuality > 0 && uLow != 0 && uUsed + uLow < m_budget.uLoadBudget) {
      uUsed += uLow;
      startTextureLoad(pTexture, true);
    }
  }
}

// One pass of streaming: starts loads for recently used textures and evicts stale ones when memory
// is short. m_iStreamingState ends as 0 for nothing to do, 1 for loads running with no further
// candidate, 2 for the load limit reached, 3 for evictions only, 4 for no room even at low
// quality.
void ResourceManager::streamTextures() {
  const uint32_t uLimit = streamingLoadLimit(m_bLoadingPhase || m_bFastStreaming, m_uWorkerCount);
  m_iStreamingState = 0;
  uint32_t uInFlight = 0;
  // Counts all FILE textures, not just streamed ones, as direct loads use the same tasks.
  for (const TextureResource* pTexture : m_vecFileTextures)
    if (pTexture->getLoadState() == TextureLoadState_TaskQueued) ++uInFlight;
  // The comparison guards the unsigned subtraction: the limit can drop below the number in flight,
  // for instance when the loading phase ends. With a limit of 6 and 4 in flight, 2 slots are free.
  const uint32_t uFreeSlots = uLimit > uInFlight ? uLimit - uInFlight : 0;
  if (uFreeSlots == 0) {
    m_iStreamingState = 2;
    return;
  }
  const uint64_t uNow = m_uLastFrameTimestamp;
  // The two thresholds leave a gap so that textures do not swap in and out: at time 1000 a texture
  // is loaded if last used after 990 and may be evicted if last used at 970 or before; at 980
  // neither happens. Early on, both are held at 0 instead of wrapping around.
  const uint64_t uUnloadThreshold = uNow > 30 ? uNow - 30 : 0;
  const uint64_t uLoadThreshold = uNow > 10 ? uNow - 10 : 0;
  if (!(uUnloadThreshold < uLoadThreshold || uNow == 0 || uLoadThreshold == 0))
    RW_ASSERT_TEXT("uUnloadTimeThreshold < uLoadTimeThreshold || uLastFrameTimestamp == 0");

  // The memory sums are taken once a candidate is found: most frames want nothing loaded, and the
  // scan for the first candidate reads no sum and changes nothing.
  uint64_t uTotal = 0, uStreaming = 0;
  bool bUsageKnown = false;
  // This ceiling applies to loads at the requested quality; the low-quality fallback further down
  // is measured against uStreamingLimit instead.
  const uint64_t uCeiling =
      m_uRequestedTextureQuality.load() > 0 ? m_budget.uReducedStreamingLimit : m_budget.uStreamingLimit;
  uint32_t uStarted = 0, uUnloaded = 0;
  // A candidate that cannot be loaded (no size) is passed over for the rest of this pass, so it
  // cannot hold the slots every frame while textures behind it wait.
  std::vector<const TextureResource*> vecPassedOver;
  // Each round does one thing: start a load, evict one texture or pass one over. An eviction uses
  // up a round, and the candidate is then tried again in the next one, with the lowered sums.
  for (uint32_t uIteration = 0; uIteration < uFreeSlots; ++uIteration) {
    TextureResource* pCandidate = nullptr;
    TextureResource* pVictim = nullptr;
    // One scan finds both: the wanted texture used most recently, and the stale loaded texture
    // unused for longest. Between equally old ones the larger is evicted, as it frees more memory.
    for (TextureResource* pTexture : m_vecStreamingTextures) {
      const uint32_t uState = pTexture->getLoadState();
      const uint64_t uLastUse = pTexture->getLastUse();
      if (uState == TextureLoadState_NotLoaded && uLastUse > uLoadThreshold &&
          (!pCandidate || uLastUse > pCandidate->getLastUse()) &&
          std::find(vecPassedOver.begin(), vecPassedOver.end(), pTexture) == vecPassedOver.end())
        pCandidate = pTexture;
      if (uState == TextureLoadState_Loaded && uLastUse <= uUnloadThreshold &&
          (!pVictim || uLastUse < pVictim->getLastUse() ||
           (uLastUse == pVictim->getLastUse() && pTexture->m_uGPUSize >= pVictim->m_uGPUSize)))
        pVictim = pTexture;
    }
    if (!pCandidate) {
      m_iStreamingState = (uInFlight + uStarted) > 0 ? 1 : 0;
      break;
    }
    if (!bUsageKnown) {
      computeMemoryUsage(uTotal, uStreaming);
      bUsageKnown = true;
    }
    // The array has three entries, so the quality is limited to index 2.
    const uint64_t uSize = pCandidate->m_arrPredictedGPUSize[std::min(m_uTextureQuality, 2u)];
    const uint64_t uLow = pCandidate->m_arrPredictedGPUSize[0];
    if (uSize == 0) {
      vecPassedOver.push_back(pCandidate);
    } else if (uTotal + uSize <= m_budget.uLoadBudget && uStreaming + uSize <= uCeiling) {
      startTextureLoad(pCandidate, false);
      uTotal += uSize;
      uStreaming += uSize;
      ++uStarted;
    } else if (pVictim) {
      if (pVictim->m_uGPUSize == 0) RW_ASSERT_TEXT("pTexture->getGPUSize() > 0");
      // Read before unload, which may clear it. Example in MB: 900 used, 200 wanted, budget 1000;
      // evicting 150 leaves 750, and the next round loads the candidate at 950, if the streaming
      // ceiling allows it too.
      const uint64_t uVictimSize = pVictim->m_uGPUSize;
      RW_LOG_COLOUR(4, UTILS::LogFlag::Default, "Stream UNLOADED: ", pVictim->m_sDebugName, " - ",
                    float(uVictimSize) / (1024.0f * 1024.0f), "mb");
      pVictim->unload();
      // Limited to the sum itself, so that a rounding or counting difference cannot wrap the
      // unsigned total to a huge value.
      uTotal -= std::min(uTotal, uVictimSize);
      uStreaming -= std::min(uStreaming, uVictimSize);
      ++uUnloaded;
    } else if (m_uTextureQuality == 0 || uLow == 0 || uTotal + uLow >= m_budget.uLoadBudget ||
               uStreaming + uLow >= m_budget.uStreamingLimit) {
      // Nothing stale is left to evict and not even the small version fits. The pass ends here, so
      // less recently used textures do not overtake the candidate.
      m_iStreamingState = 4;
      break;
    } else {
      RW_LOG_COLOUR(6, UTILS::LogFlag::Default, "Stream LOADED at low quality: ", pCandidate->m_sDebugName,
                    " - ", float(uLow) / (1024.0f * 1024.0f), "mb");
      // Low quality is the last resort, reached only when no stale texture is left to make room.
      startTextureLoad(pCandidate, true);
      uTotal += uLow;
      uStreaming += uLow;
      ++uStarted;
    }
    if (uInFlight + uStarted >= uLimit) {
      m_iStreamingState = 2;
      break;
    }
  }
  // Set only when nothing above claimed the state: memory was freed, but no load was started or is
  // running.
  if (m_iStreamingState == 0 && uUnloaded > 0) m_iStreamingState = 3;
}
