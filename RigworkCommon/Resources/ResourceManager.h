#pragma once
// The one owner of the program's GPU resources: FILE, DATA and SYSTEM textures (the FILE ones
// shared by path and settings, prepared and loaded on background tasks through the texture cache,
// streamed by use within the video memory budget), buffers and index buffers, the default
// textures and constant buffers. Requests from any thread, each registry under its own lock;
// update, finishLoadTasks and destroyAllResources on the main thread, where task completions run.
#include "Resources/TextureResource.h"
#include "core/task/LightTaskVector.h"
#include "renderer/dx11/d3d11_buffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class LoadingScreenI;
class MeshResource;
class MaterialManager;
class BufferResource;
class IndexBufferResource;
namespace concurrency {
class Scheduler;
class Event;
class TaskCollection;
} // namespace concurrency

// The work of the texture task vectors: the texture and the quality asked for; results go back
// to the main thread's completions.
struct TextureTaskInput {
  TextureResource* pTexture = nullptr;
  uint32_t uQuality = 2;
};
struct TextureDataOutput {
  TextureDataOutput() = default;
  TextureDataOutput(const TextureDataOutput&) = delete;
  TextureDataOutput& operator=(const TextureDataOutput&) = delete;
  ~TextureDataOutput(); // frees the data a cancelled load left
  TextureResource* pTexture = nullptr;
  TextureResource::TextureData data;
  bool bLoaded = false;
};
void runTexturePreparation(LightTask<TextureTaskInput, TextureResource*>& task);
void runTextureDataLoad(LightTask<TextureTaskInput, TextureDataOutput>& task);
void runTextureLoadTask(LightTask<TextureTaskInput, TextureResource*>& task);

// Loads a texture's data and creates its GPU texture on the worker (drivers that create resources
// on any thread); any exception leaves as RigworkException after being logged.
struct TextureLoadTask {
  TextureResource* pTextureResource = nullptr;
  uint32_t uQuality = 2;
  TextureResource* operator()() const;
};

// Writes prefix, name and suffix as one white line with the flags.
void logWithName(uint32_t uFlags, const std::string& sPrefix, const std::string& sName,
                 const std::string& sSuffix);

class ResourceManager {
public:
  // bDeferTextures: a file texture flagged for deferral (streamable) waits for its first draw
  // before it loads; off, it starts loading as soon as it is prepared (a tool that captures what
  // it draws in one frame), and streams like the others after that.
  explicit ResourceManager(int32_t iTextureQuality, bool bDeferTextures = true);
  // Counts the managers made in this process: what a caller kept of an earlier one's resources
  // (which went with it) is known stale when the count moved on. Any thread.
  static uint64_t getGeneration();
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;
  static ResourceManager* getInstance();

  // Video memory planned with, from the adapter's dedicated and shared memory (at least 2 GiB).
  struct VideoMemoryBudget {
    uint64_t uTotal, uReserved, uLoadBudget, uStreamingLimit, uReducedStreamingLimit;
  };
  static VideoMemoryBudget computeVideoMemoryBudget(uint64_t uDedicated, uint64_t uShared);
  void setVideoMemoryBudget(const VideoMemoryBudget& budget);
  const VideoMemoryBudget& getVideoMemoryBudget() const { return m_budget; }
  // Loads in flight the streaming pass allows: 32 while loading, else workers - 1 (at least 1).
  static uint32_t streamingLoadLimit(bool bLoadingPhase, uint32_t uWorkers);
  // Fast streaming: every streaming pass allows the loading phase's 32 loads (the tools, which
  // draw a scene once and want all of it).
  void setFastStreaming(bool bFast) { m_bFastStreaming = bFast; }
  bool isFastStreaming() const { return m_bFastStreaming; }
  bool defersTextures() const { return m_bDeferTextures; }
  void setWorkerCount(uint32_t uWorkers) { m_uWorkerCount = uWorkers; }

  // Textures. Paths are data paths; width/height -1 mean the file's, mips 0 the whole chain.
  TextureResource* loadFileTexture(const std::string& sPath, int32_t iWidth, int32_t iHeight,
                                   uint32_t eLayout, uint32_t uMips, uint32_t uFlags);
  TextureResource* loadFileTextureArray(const std::vector<std::string>& vecPaths, int32_t iWidth,
                                        int32_t iHeight, uint32_t eLayout, uint32_t uMips, uint32_t uFlags);
  // Every holder of a FILE texture shares it: it goes when the last holder destroys it.
  void destroyFileTexture(TextureResource* pTexture);
  // Main thread: reads a rewritten image file again for every FILE texture (or array) made from
  // it, whatever its settings, past its texture cache file (which is rebuilt). Each stays the same
  // object: one in memory gets the new picture at once in place of its GPU texture, so every holder
  // draws it; one that failed loads again; one not in memory loads the new file when it is next
  // used. A loaded texture whose file no longer reads keeps the picture it had (logged). Returns
  // how many textures were made from the file.
  uint32_t reloadFileTexture(const std::string& sPath);
  TextureResource* createDataTextureArray(const void* pData, int32_t iWidth, int32_t iHeight,
                                          uint32_t uArraySize, uint32_t eLayout, int32_t iUnused0,
                                          int32_t iUnused1, const std::string& sName);
  void destroyDataTexture(TextureResource* pTexture);
  TextureResource* createSystemTexture(int32_t iWidth, int32_t iHeight, uint32_t eKind, uint32_t eLayout,
                                       int32_t iUnused0, int32_t iUnused1, const std::string& sName);
  TextureResource* createSystemTextureArray(int32_t iWidth, int32_t iHeight, uint32_t uArraySize,
                                            uint32_t eKind, uint32_t eLayout, uint32_t uMips, int32_t iUnused,
                                            const std::string& sName);
  void destroySystemTexture(TextureResource* pTexture);
  // Main thread: the placeholders of every texture type.
  void loadDefaultTextures();
  rend::D3D11Texture* getDefaultTexture(int32_t iType) const;
  rend::D3D11Texture* getDefaultTextureArray(int32_t iType) const;
  uint32_t getDefaultTextureMemory() const { return m_uDefaultTextureMemory; }
  // The shared constant buffers renderables bind when their materials ask for them:
  // "CB_TRANSFORMS", "CB_EFFECT_PARAM", "CB_BONES" and "CB_COLOR".
  BufferResource* getDefaultTransformBuffer() const { return m_pDefaultTransformBuffer; }
  BufferResource* getDefaultEffectParamBuffer() const { return m_pDefaultEffectParamBuf; }
  BufferResource* getDefaultBoneBuffer() const { return m_pDefaultBoneBuffer; }
  BufferResource* getDefaultColorBuffer() const { return m_pDefaultColorBuffer; }
  static uint64_t fileTextureKey(const std::string& sPath, int32_t iWidth, int32_t iHeight, uint32_t eLayout,
                                 uint32_t uMips, uint32_t uFlags);
  static uint64_t fileTextureArrayKey(const std::vector<std::string>& vecPaths, int32_t iWidth,
                                      int32_t iHeight, uint32_t eLayout, uint32_t uMips, uint32_t uFlags);
  // The FILE texture under a key, or null; takes no holder.
  TextureResource* findFileTexture(uint64_t uKey) const;
  // Every FILE texture now held (a cache builder loads the streamed ones at once).
  std::vector<TextureResource*> getFileTextures() const;
  size_t getFileTextureCount() const;
  size_t getStreamingTextureCount() const;
  size_t getSystemTextureCount() const;
  size_t getDataTextureCount() const;
  void computeMemoryUsage(uint64_t& uTotal, uint64_t& uStreaming) const;
  // Main thread: starts loading a streamable texture that is not in memory at once, outside the
  // streaming pass and its budget (a picture drawn only once needs it now); finishLoadTasks then
  // has it. False when the texture is in memory, already loading or failed.
  bool loadStreamedTextureNow(TextureResource* pTexture);
  // Sets every streamable texture's last use to 0 (game states, when they load).
  void resetStreamingUsage();
  void resetTextureCounters() { resetStreamingUsage(); }
  // Renderer shutdown, while the device exists.
  void destroyAllResources();
  int32_t getStreamingState() const { return m_iStreamingState; }
  // Wall-clock seconds of the previous frame (the renderer's), the streaming pass's "now".
  void setLastFrameTimestamp(uint64_t uSeconds) { m_uLastFrameTimestamp = uSeconds; }
  // The clock of the loading screen (wall-clock seconds); tests give their own.
  void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
  // The frame loop's texture quality change: asks for the quality and, when the loading screen is
  // hidden, shows it until the textures are back.
  void requestTextureQuality(uint32_t uQuality);
  bool isTrackingLoadingScreen() const { return m_bTrackLoadingScreen; }

  // Resource paths that moved between releases: "$GAME_DATA/upgrade_resources.json" read once at
  // start-up (main thread, before any content loads); afterwards only read, from any thread.
  // An old path whose file still exists keeps its file; a new path that is itself missing is
  // followed through further pairs, at most nine substitutions.
  void loadUpgradeList();
  std::string resolveUpgradePath(const std::string& sPath, uint32_t uDepth) const;
  // The path's current name, or the path itself.
  std::string getUpgradedPath(const std::string& sPath) const;
  // The name hash of a particle effect whose definition moved, or the hash itself.
  uint64_t getUpgradedHash(uint64_t uHash) const;
  // h = h * 101 + c over the text's bytes taken as signed, from 0 (the effect name hash).
  static uint64_t upgradeNameHash(const std::string& sText);
  // Whether the path matches "$*/Particles/*.json", each piece found after the previous one.
  static bool isParticlePath(const std::string& sPath);
  // Meshes by XXH3 key of path and flag word; a failed load is remembered (null) and refused again.
  // A load of the same mesh in flight (on any thread) is waited for, not started again; loads of
  // other meshes go on beside it.
  MeshResource* loadMesh(uint64_t uFlags, const std::string& sPath);
  // Starts loading, on a worker, the meshes (flag word, path) not yet known, so that a later
  // loadMesh finds them. A failed one logs as a load does, and its first loadMesh refuses it
  // without a second line; the GPU buffers of one loaded there are made by the first loadMesh on
  // a thread that can create them (or the next update).
  void preloadMeshes(std::vector<std::pair<uint64_t, std::string>> vecLoads);
  void waitForMeshPreloads();
  // The preloads not yet ended: each update ends those that are done.
  size_t getMeshPreloadCount() {
    std::lock_guard<std::mutex> lock(m_preloadMutex);
    return m_vecMeshPreloads.size();
  }
  // Called on the preloading worker before each of its loads, with that mesh in flight and the
  // mesh lock let go (tests hold a load in flight with it).
  void setMeshPreloadHook(std::function<void(const std::string&)> fnHook) {
    m_fnMeshPreloadHook = std::move(fnHook);
  }
  // Makes sure the mesh's cache file exists (reading it, else importing the model file).
  bool buildMeshCache(uint64_t uFlags, const std::string& sPath);
  static uint64_t meshKey(uint64_t uFlags, const std::string& sPath);
  size_t getMeshCount() const;

  // Waits for every queued texture task and runs the completions now (main thread).
  void finishLoadTasks();
  void update();
  // Outstanding loading work as flags: 1 preparations, 2 loads in flight, 4 streaming not idle.
  uint32_t getWorkFlags() const;

  // Buffers. Creation on a thread the driver cannot create from goes through the deferred forms,
  // whose GPU buffers the next update creates.
  bool HasToCreateBufferResourceDeferred() const;
  BufferResource* createBuffer(const void* pData, uint64_t uSize, uint32_t uStride,
                               resource::BufferType eType, const std::string& sName,
                               resource::BufferUsage eUsage);
  BufferResource* createBufferDeferred(const void* pData, uint64_t uSize, uint32_t uStride,
                                       resource::BufferType eType, bool bCopyData, const std::string& sName,
                                       resource::BufferUsage eUsage);
  bool recreateBuffer(BufferResource* pBuffer, const void* pData, uint64_t uSize, uint32_t uStride,
                      int32_t iUnused, resource::BufferUsage eUsage);
  void destroyBuffer(BufferResource* pBuffer);
  IndexBufferResource* createIndexBuffer(const void* pData, uint64_t uSize, bool b32Bit,
                                         const std::string& sName, resource::BufferUsage eUsage);
  IndexBufferResource* createIndexBufferDeferred(const void* pData, uint64_t uSize, bool b32Bit,
                                                 const std::string& sName, resource::BufferUsage eUsage);
  bool recreateIndexBuffer(IndexBufferResource* pBuffer, const void* pData, uint64_t uSize, int32_t iUnused,
                           resource::BufferUsage eUsage);
  void destroyIndexBuffer(IndexBufferResource* pBuffer);
  // Short-lived dynamic buffers: a returned one of the same type at least the size and under ten
  // times it is lent again (smallest first); a buffer returned five frames ago is destroyed.
  BufferResource* borrowBuffer(uint64_t uSize, uint32_t uStride, resource::BufferType eType);
  void returnBorrowedBuffer(BufferResource* pBuffer);
  // Whether a buffer of uHave bytes is one a borrow of uSize bytes may be lent: at least the size,
  // under ten times it (a holder that keeps a borrowed buffer for later borrows asks the same).
  static bool lendsFor(uint64_t uHave, uint64_t uSize) { return uHave >= uSize && uHave < uSize * 10; }
  // Every buffer and index buffer, deferred or created.
  void destroyAllBuffers();
  // Changes each time any manager destroys all its buffers: a borrowed buffer kept beyond the call
  // that borrowed it is still alive while this is the value it was borrowed under.
  static uint64_t getBufferGeneration() { return s_uBufferGeneration.load(std::memory_order_relaxed); }

  uint64_t getTotalBufferMemory() const { return m_uTotalBufferMemory.load(); }
  uint64_t getTotalIndexBufferMemory() const { return m_uTotalIndexBufferMemory.load(); }
  size_t getBufferCount() const;
  size_t getIndexBufferCount() const;
  size_t getBorrowableBufferCount() const;
  uint32_t getFrameCounter() const { return m_uFrameCounter; }

  // The material manager lives as long as the resource manager.
  MaterialManager* getMaterialManager() const { return m_pMaterialManager; }

  int32_t getTextureQuality() const { return int32_t(m_uTextureQuality); }
  uint32_t getRequestedTextureQuality() const { return m_uRequestedTextureQuality.load(); }
  void setLoadingScreen(LoadingScreenI* pLoadingScreen) { m_pLoadingScreen = pLoadingScreen; }
  LoadingScreenI* getLoadingScreen() const { return m_pLoadingScreen; }

  // Set by the program during start-up and world loading: tasks run on the load scheduler and up
  // to 32 loads may be in flight.
  bool m_bLoadingPhase = false;

private:
  bool m_bDeferTextures = true;
  bool m_bFastStreaming = false;
  struct DeferredBuffer {
    BufferResource* pBuffer;
    void* pData;
    uint64_t uSize;
    uint32_t uStride;
    resource::BufferType eType;
    resource::BufferUsage eUsage;
  };
  struct DeferredIndexBuffer {
    IndexBufferResource* pBuffer;
    const void* pData;
    uint64_t uSize;
    bool b32Bit;
    resource::BufferUsage eUsage;
  };
  struct ReturnedBuffer {
    BufferResource* pBuffer;
    uint32_t uLastReturnFrame;
  };
  void createDeferredBuffers();
  void releaseIdleBorrowedBuffers();
  static void subtractClamped(std::atomic<uint64_t>& uTotal, uint64_t uSize);

  mutable std::mutex m_bufferMutex;
  mutable std::mutex m_deferredBufferMutex;
  mutable std::mutex m_indexBufferMutex;
  mutable std::mutex m_deferredIndexBufferMutex;
  mutable std::mutex m_borrowMutex;
  std::vector<BufferResource*> m_vecBuffers;
  std::unordered_map<const BufferResource*, size_t> m_mapBufferIndices;
  std::vector<DeferredBuffer> m_vecDeferredBuffers;
  std::vector<IndexBufferResource*> m_vecIndexBuffers;
  std::unordered_map<const IndexBufferResource*, size_t> m_mapIndexBufferIndices;
  std::vector<DeferredIndexBuffer> m_vecDeferredIndexBuffers;
  // Set under the deferred list's mutex when an entry is added, cleared under it when the list is
  // emptied by the creation pass: without one, that pass takes no lock.
  std::atomic<bool> m_bDeferredBuffersPending{false};
  std::atomic<bool> m_bDeferredIndexBuffersPending{false};
  std::vector<BufferResource*> m_vecBorrowableBuffers;
  std::vector<ReturnedBuffer> m_vecReturnedBorrowBuffers;
  // No later than the return frame of every returned buffer (kNoReturnedBuffers when none was
  // returned since the last release pass found the list empty); written under the borrow mutex.
  // A release pass while it is under five frames old has nothing to retire and takes no lock.
  static constexpr uint32_t kNoReturnedBuffers = 0xFFFFFFFFu;
  std::atomic<uint32_t> m_uOldestReturnFrame{kNoReturnedBuffers};
  uint32_t m_uBorrowableBufferCounter = 0;
  static inline std::atomic<uint64_t> s_uBufferGeneration{0};
  std::atomic<uint64_t> m_uTotalBufferMemory{0};
  std::atomic<uint64_t> m_uTotalIndexBufferMemory{0};
  uint32_t m_uFrameCounter = 0;
  MaterialManager* m_pMaterialManager = nullptr;

  // Textures.
  using PrepareTasks = LightTaskVector<TextureTaskInput, TextureResource*, &runTexturePreparation>;
  using LoadDataTasks = LightTaskVector<TextureTaskInput, TextureDataOutput, &runTextureDataLoad>;
  using LoadTextureTasks = LightTaskVector<TextureTaskInput, TextureResource*, &runTextureLoadTask>;
  bool checkFileTextureSettings(const std::string& sPath, int32_t iWidth, int32_t iHeight, uint32_t eLayout,
                                uint32_t uMips) const;
  TextureResource* registerFileTexture(std::unique_ptr<TextureResource> pTexture);
  // The registered file texture with this key, held once more; null when there is none.
  TextureResource* holdFileTexture(uint64_t uKey);
  // Starts loading a newly registered file texture: at once when its size is given or it is
  // flagged immediate, otherwise through the preparation tasks.
  void startFileTexture(TextureResource* pTexture, int32_t iWidth, int32_t iHeight, uint32_t uFlags);
  void loadNonStreamingTexture(TextureResource* pTexture);
  void queueTexturePreparation(TextureResource* pTexture);
  void startTextureLoad(TextureResource* pTexture, bool bLowQuality);
  concurrency::Scheduler* taskScheduler() const;
  bool concurrentCreates() const;
  void processTaskCompletions();
  void applyTextureQualityChange();
  void streamTextures();
  void updateLoadingScreen();
  void releaseTexture(TextureResource* pTexture);
  void reloadLoadedTexture(TextureResource* pTexture);
  void releaseMeshBuffers(MeshResource* pMesh);

  MeshResource* loadMeshUnlocked(std::unique_lock<std::mutex>& lock, uint64_t uKey, uint64_t uFlags,
                                 const std::string& sPath, bool bPreload = false);

  // Guards the tables only: a mesh is loaded with it let go, its key in m_setMeshesInFlight.
  mutable std::mutex m_meshMutex;
  std::unordered_map<uint64_t, MeshResource*> m_mapMeshResources;
  // Meshes being loaded; an ask for one waits on m_meshLoadedCv until its load is entered.
  std::unordered_set<uint64_t> m_setMeshesInFlight;
  std::condition_variable m_meshLoadedCv;
  // Meshes a preload made that no loadMesh has asked for yet: true when the load failed.
  std::unordered_map<uint64_t, bool> m_mapPreloadedUnasked;
  struct MeshPreload {
    std::unique_ptr<concurrency::TaskCollection> pTask;
    std::shared_ptr<std::atomic<bool>> pDone;
  };
  void collectMeshPreloads(bool bAll);
  std::mutex m_preloadMutex;
  std::vector<MeshPreload> m_vecMeshPreloads;
  // Set under the preload mutex when a preload is added, cleared under it when the list empties:
  // without one, the frame's collection of finished preloads takes no lock.
  std::atomic<bool> m_bMeshPreloadsPending{false};
  std::function<void(const std::string&)> m_fnMeshPreloadHook;
  int32_t m_iStreamingState = 0;
  VideoMemoryBudget m_budget{};
  uint64_t m_uLastFrameTimestamp = 0;
  uint32_t m_uWorkerCount = 0;
  std::atomic<bool> m_bTextureQualityChanged{false};
  std::atomic<uint32_t> m_uRequestedTextureQuality{2};
  uint32_t m_uTextureQuality = 2;
  mutable std::recursive_mutex m_fileTextureMutex;
  mutable std::mutex m_systemTextureMutex;
  mutable std::mutex m_dataTextureMutex;
  std::atomic<uint64_t> m_uResourceCounter{0};
  std::unordered_map<uint64_t, TextureResource*> m_mapFileTextureResources;
  std::vector<TextureResource*> m_vecFileTextures;
  std::vector<TextureResource*> m_vecStreamingTextures;
  std::vector<TextureResource*> m_vecSystemTextures;
  std::vector<TextureResource*> m_vecDataTextures;
  uint32_t m_uDefaultTextureMemory = 0;
  rend::D3D11Texture* m_arrDefaultTextures[10] = {};
  rend::D3D11Texture* m_arrDefaultTextureArrays[10] = {};
  std::vector<std::unique_ptr<rend::D3D11Texture>> m_vecDefaultTextureObjects;
  BufferResource* m_pDefaultBoneBuffer = nullptr;
  BufferResource* m_pDefaultColorBuffer = nullptr;
  BufferResource* m_pDefaultEffectParamBuf = nullptr;
  BufferResource* m_pDefaultTransformBuffer = nullptr;
  concurrency::Scheduler* m_pLoadScheduler = nullptr;
  concurrency::Event* m_hLoadSchedulerShutdown = nullptr;
  std::unique_ptr<PrepareTasks> m_prepareTasks;
  std::unique_ptr<LoadDataTasks> m_loadDataTasks;
  std::unique_ptr<LoadTextureTasks> m_loadTextureTasks;
  LoadingScreenI* m_pLoadingScreen = nullptr;
  int64_t m_iLoadingScreenStartTime = 0;
  bool m_bTrackLoadingScreen = false;
  std::function<int64_t()> m_clock;
  struct PathKeyHash {
    size_t operator()(const std::string& sKey) const;
  };
  std::unordered_map<std::string, std::string, PathKeyHash> m_mapUpgradePaths;
  std::unordered_map<uint64_t, uint64_t> m_mapUpgradeHashes;
};

extern ResourceManager* g_rigworkResourceManager;
