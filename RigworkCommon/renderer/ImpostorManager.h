#pragma once
// The impostor manager: flat stand-ins of distant asset renderables. Each registered renderable is
// drawn once from 36 directions into a 1024 x 1024 picture pair (colour with alpha, normal with
// material), kept BC3- and LZ4-compressed in memory and in a cache file (".ico" under
// "$CACHE_DATA/Impostor/" or a content's "Cache/Impostor/"), and at most 64 impostors are resident
// on the GPU: slice i of the two texture arrays holds the pictures of the impostor in slot i, and
// the 2048-byte slot buffer tells the impostor program where each stands and how large it is.
// The renderable carries its slot (m_iImpostorIndex, -1 for none) and a use counter the culling
// jobs raise; each step reads and resets it and hands slots to the most recently and most often
// used impostors.
//
// Threads: everything on the main (render) thread, registration included; encoding and writing the
// cache files run on the manager's own background scheduler, at most two at a time.
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/task/LightTaskVector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rend {
class Renderer;
class Renderable;
} // namespace rend
class BufferResource;
class TextureResource;
class RenderTargetResource;
struct Pipeline;

// One drawn picture: 32-bit pixels, red first, rows in the render target's order.
struct ImpostorPicture {
  uint32_t uWidth = 0;
  uint32_t uHeight = 0;
  std::vector<uint8_t> vecPixels;
  bool isValid() const { return uWidth != 0 && vecPixels.size() == size_t(uWidth) * uHeight * 4; }
};

struct ImpostorDrawData {
  ImpostorPicture difAlpha;
  ImpostorPicture normalMaterial;
};

struct ImpostorRecord {
  Uuid renderableUuid;
  Uuid contentUuid; // nil for the game's own data
  uint32_t uResourceHashBase = 0;
  uint32_t uCompleteHash = 0;
  std::shared_ptr<rend::Renderable> pRenderable;
  Aabb aabb;
  std::vector<uint8_t> vecCacheData; // the compressed picture pair while ready
  uint32_t uLastUsedFrame = 0;
  uint32_t uUseCount = 0;
  int64_t iSlotTime = 0;
  bool bRecacheAttempted = false;
  bool bSuspended = false;
};

class ImpostorManager {
public:
  static constexpr uint32_t kSlotCount = 64;
  static constexpr uint32_t kSide = 1024;
  static constexpr uint32_t kCellSide = 170;
  static constexpr uint32_t kImageSize = 1048576; // one BC3 picture of 1024 x 1024
  static constexpr uint32_t kPayloadSize = 2 * kImageSize;
  static constexpr uint32_t kMaxTasks = 2;

  struct SlotRecord {
    float arrCentre[3] = {};
    float fRadius = 0.0f;
    float fPush = 0.0f;
    uint32_t arrZero[3] = {};
  };
  static_assert(sizeof(SlotRecord) == 32);

  ImpostorManager();
  ~ImpostorManager();
  ImpostorManager(const ImpostorManager&) = delete;
  ImpostorManager& operator=(const ImpostorManager&) = delete;

  // The GPU side (slot buffer, targets, depth, plane copy, the two texture arrays and the impostor
  // pipelines); without a resource manager nothing is made and nothing is drawn or uploaded.
  void createResources();
  // Cancels the background work (no completions run), frees every picture and record and gives
  // the GPU side back. Idempotent.
  void shutdown();

  void addRenderable(const std::shared_ptr<rend::Renderable>& pRenderable, const Uuid& renderableUuid,
                     uint32_t uResourceHashBase, const Uuid& contentUuid);
  // Early in the frame, after the scene's collect: the slot buffer when a slot changed.
  void updateGpuBuffer();
  // After each successful present: finished background work, one queued task, new registrations
  // (while m_bProcessNewImpostors is set), drawing at most two impostors, the use statistics and
  // at most one impostor made resident.
  void processPending(uint64_t uFrameNumber, rend::Renderer* pRenderer);

  // Before a queue draws its impostor items: permutation 1 (G-buffer) and 0 (depth) bind the slot
  // buffer at vertex slot 6, the two texture arrays at pixel slots 0 and 1 and that permutation's
  // pipeline; other permutations bind nothing. False when nothing was bound.
  bool bindForPass(uint32_t uPermutation, rend::Renderer& renderer);

  // Cache files.
  static std::string getCacheFileName(const Uuid& renderableUuid, const Uuid& contentUuid);
  // The payload, empty when the file is missing or does not match (every reason logged).
  static std::vector<uint8_t> readCacheEntry(const std::string& sPath, uint32_t uExpectedHash);
  static bool writeCacheEntry(const std::string& sPath, uint32_t uHash,
                              const std::vector<uint8_t>& vecPayload);
  // BC3 of both pictures, then one LZ4 HC block; empty when a picture is missing or compression failed.
  static std::vector<uint8_t> encodePayload(const ImpostorDrawData& drawData);
  // The folder macro of an installed content ("$CONTENT_" and its uuid), empty when it is not
  // installed; filled by the program at start-up with the user-content manager's lookup.
  using ContentFolderLookup = std::function<std::string(const Uuid& contentUuid)>;
  static void setContentFolderLookup(ContentFolderLookup lookup);
  static bool hasContentFolderLookup();

  // Drawing (main thread, between frames): the 36 views of a renderable's first lod.
  ImpostorDrawData drawImpostor(rend::Renderer& renderer, const ImpostorRecord& record);
  // The complete hash and box of a record from its renderable's first lod; false (logged) when a
  // resource has no hash or the lod has no sub-meshes.
  static bool createCompleteResourceHashAndAabb(ImpostorRecord& record);

  // Whether new registrations are looked at: the game states switch it.
  bool m_bProcessNewImpostors = false;
  void setProcessing(bool bProcessing) { m_bProcessNewImpostors = bProcessing; }
  bool isProcessing() const { return m_bProcessNewImpostors; }

  uint64_t getLastProcessedFrame() const { return m_uLastFrame; }
  const std::vector<std::unique_ptr<ImpostorRecord>>& getImpostors() const { return m_vecImpostors; }
  // The last view cell's normals and materials as the mesh decals of an impostor drawing read them.
  TextureResource* getPlaneNormalMaterialCopy() const { return m_pPlaneNormalMaterialCopy; }
  size_t getReadyCount() const { return m_vecReadyRenderables.size(); }
  // The registered impostors that can still be cached: all but those marked failed (invalid
  // resources, no cache could be made, or suspended after a failed re-cache).
  uint64_t getCacheableCount() const;
  // Whether every cacheable impostor is ready (its cache entry read or written): a failed one never
  // holds a wait up, and a manager without registrations is complete at once.
  bool isCachingComplete() const { return getReadyCount() >= getCacheableCount(); }
  size_t getToCacheCount() const { return m_vecToCache.size(); }
  size_t getNewCount() const { return m_vecNewImpostors.size(); }
  size_t getPendingTaskCount() const { return m_vecPendingTasks.size(); }
  size_t getTasksInFlight() const { return m_taskVector.size(); }
  const ImpostorRecord* getSlotOwner(uint32_t uSlot) const {
    return uSlot < kSlotCount ? m_arrSlotOwners[uSlot] : nullptr;
  }
  const SlotRecord& getSlot(uint32_t uSlot) const { return m_arrSlots[uSlot % kSlotCount]; }
  uint32_t m_uUsedImpostors = 0;
  uint32_t m_uTotalUses = 0;

  TextureResource* getDifAlphaArray() const { return m_pDifAlphaArray; }
  TextureResource* getNormalMaterialArray() const { return m_pNormalMaterialArray; }
  BufferResource* getGpuBuffer() const { return m_pGpuBuffer; }
  // The impostor program's pipelines for the G-buffer and the depth passes (from the material
  // manager by createResources).
  const Pipeline* m_pGBufferPipeline = nullptr;
  const Pipeline* m_pDepthPipeline = nullptr;
  // The slot holding the time clock the residency rule reads (calendar seconds); tests set it.
  std::function<int64_t()> m_fnNow;

private:
  struct TaskInput {
    std::shared_ptr<ImpostorDrawData> pDrawData;
    ImpostorRecord* pRecord = nullptr;
  };
  static void runTask(LightTask<TaskInput, ImpostorRecord*>& task);
  using TaskVector = LightTaskVector<TaskInput, ImpostorRecord*, &ImpostorManager::runTask>;

  void startTask(TaskInput input);
  void processNew(int64_t iNow);
  void drawPending(rend::Renderer* pRenderer);
  void updateStatistics(uint64_t uFrameNumber);
  void updateResidency();
  void drawView(rend::Renderer& renderer, const rend::Renderable& renderable, uint32_t uX, uint32_t uY);
  // The cell at (uX, uY) of the normal and material target into the plane copy, for mesh decals.
  void copyCellForDecals(rend::Renderer& renderer, uint32_t uX, uint32_t uY);
  int64_t now() const;

  BufferResource* m_pGpuBuffer = nullptr;
  SlotRecord m_arrSlots[kSlotCount];
  bool m_bGpuBufferDirty = false;
  ImpostorRecord* m_arrSlotOwners[kSlotCount] = {};
  std::vector<ImpostorRecord*> m_vecReadyRenderables;
  std::vector<ImpostorRecord*> m_vecNewImpostors;
  std::vector<ImpostorRecord*> m_vecToCache;
  std::vector<std::unique_ptr<ImpostorRecord>> m_vecImpostors;
  TaskVector m_taskVector;
  std::vector<TaskInput> m_vecPendingTasks;
  TextureResource* m_pDepthStencil = nullptr;
  TextureResource* m_pPlaneNormalMaterialCopy = nullptr;
  RenderTargetResource* m_pDifAlphaTarget = nullptr;
  RenderTargetResource* m_pNormalMaterialTarget = nullptr;
  TextureResource* m_pDifAlphaArray = nullptr;
  TextureResource* m_pNormalMaterialArray = nullptr;
  uint64_t m_uLastFrame = 0;
};
