#pragma once
// The resource manager. Textures, meshes and their caches load through it; so far it holds the
// texture-quality request of the main loop, the forced-streaming flag of the loading states and
// the per-frame update. Main thread, except the atomics, which its loader reads.
#include "renderer/dx11/d3d11_buffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class LoadingScreen;
class MaterialManager;
class BufferResource;
class IndexBufferResource;

class ResourceManager {
public:
  explicit ResourceManager(int32_t iTextureQuality);
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // "$GAME_DATA/upgrade_resources.json": old resource paths to their new ones; optional.
  void loadUpgradeList();
  const std::string& upgradePath(const std::string& sPath) const;
  void finishLoadTasks() {}
  void update();
  void resetTextureCounters() {}
  // Outstanding loading work as flags; bit 2 is idle streaming.
  uint32_t getWorkFlags() const { return 0; }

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
  // Every buffer and index buffer, deferred or created.
  void destroyAllBuffers();

  uint64_t getTotalBufferMemory() const { return m_uTotalBufferMemory.load(); }
  uint64_t getTotalIndexBufferMemory() const { return m_uTotalIndexBufferMemory.load(); }
  size_t getBufferCount() const;
  size_t getIndexBufferCount() const;
  size_t getBorrowableBufferCount() const;
  uint32_t getFrameCounter() const { return m_uFrameCounter; }

  // The material manager lives as long as the resource manager.
  MaterialManager* getMaterialManager() const { return m_pMaterialManager; }

  int32_t getTextureQuality() const { return m_iTextureQuality; }
  void setLoadingScreen(LoadingScreen* pLoadingScreen) { m_pLoadingScreen = pLoadingScreen; }
  LoadingScreen* getLoadingScreen() const { return m_pLoadingScreen; }

  // A block mesh to build: one segment of a block grid (the grid is the caller's; the job keeps it
  // alive), the transform it is drawn with and the slot the mesh goes into. Queued from any thread
  // (blueprint previews build on workers); the mesh builder of the renderer takes them.
  struct MeshJob {
    std::shared_ptr<void> pGrid;
    uint32_t uSegment = 0;
    uint8_t uFlags = 0;
    uint32_t uTransformId = 0;
    void* pSlot = nullptr;
  };
  void submitMeshJobs(std::vector<MeshJob> vecJobs);
  std::vector<MeshJob> takeMeshJobs();
  size_t getPendingMeshJobCount() const;

  std::atomic<int32_t> m_iRequestedTextureQuality;
  std::atomic<bool> m_bReloadTextures{false};
  bool m_bReloading = false;
  double m_dReloadStartTime = 0.0;
  bool m_bForcedStreaming = false;

private:
  mutable std::mutex m_meshJobMutex;
  std::vector<MeshJob> m_vecMeshJobs;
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
  std::vector<BufferResource*> m_vecBorrowableBuffers;
  std::vector<ReturnedBuffer> m_vecReturnedBorrowBuffers;
  uint32_t m_uBorrowableBufferCounter = 0;
  std::atomic<uint64_t> m_uTotalBufferMemory{0};
  std::atomic<uint64_t> m_uTotalIndexBufferMemory{0};
  uint32_t m_uFrameCounter = 0;
  MaterialManager* m_pMaterialManager = nullptr;

  int32_t m_iTextureQuality;
  LoadingScreen* m_pLoadingScreen = nullptr;
  struct UpgradeList;
  UpgradeList* m_pUpgradeList = nullptr;
};

extern ResourceManager* g_rigworkResourceManager;
