/*
 * Keeps pictures of renderables, taken from many directions, in a fixed number of texture slots.
 * addRenderable files a record; processPending hashes it once its textures are loaded, reads its
 * pictures from the cache or draws them for a background task to pack and store, and moves ready
 * records into slots by recent use. The records belong to m_vecImpostors and the other lists hold
 * plain pointers to them. A renderable's m_iImpostorIndex names its slot, or is -1 without one.
 * createResources has to come before anything is drawn.
 */
#include "renderer/ImpostorManager.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/RenderTargetResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Log.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderable.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <lz4.h>
#include <xxhash.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kSystemDepth = 1, kSystemDefault = 2;
// One bit per render queue: 8 to 12, 14, 15, and the mesh decal queues 17 and 18. drawView leaves
// out what a renderable has in other queues.
constexpr uint64_t kImpostorQueues = 0x6DF00;
// The mesh decal queues and the pixel texture slot where their shaders find the plane copy.
constexpr uint32_t kMeshDecalQueue = 17, kBlendedMeshDecalQueue = 18, kPlaneCopySlot = 8;
constexpr uint32_t kPermutationImpostor = 8;
// Cotangent of about 6.25 degrees. drawImpostor uses it both as the projection's scale and as the
// camera distance in radii, so a point one radius beside the centre lands exactly on the cell's
// edge; the two uses must change together.
constexpr float kCotHalfFov = 9.130935f;

// Leaves the brace open: the texts that callers append begin with the closing one.
std::string impostorName(const ImpostorRecord& record) {
  return "Impostor {" + record.renderableUuid.toString();
}

void logImpostor(const ImpostorRecord& record, uint16_t uColour, const char* szTail) {
  RW_LOG_COLOUR(uColour, ::UTILS::LogFlag::Default, impostorName(record), szTail);
}

// Chains the hash by using the value so far as the seed, so the order of the calls counts as well
// as the values. The bytes are laid out by hand to give the same hash on any machine.
uint32_t absorb(uint32_t uHash, uint32_t uValue) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = uint8_t(uValue >> (8 * i));
  return XXH32(bytes, 4, uHash);
}

uint32_t bufferHash(const BufferResource* pBuffer) {
  const uint64_t u = pBuffer ? pBuffer->getNameHash() : 0;
  return uint32_t(u ^ (u >> 32));
}

// Every texture of every sub-mesh of every lod.
template <typename Fn> void forEachTexture(const rend::Renderable& renderable, Fn&& fn) {
  for (const rend::RenderableLod& lod : renderable.m_vecLods)
    for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
      for (TextureResource* pTexture : subMesh.m_vecTextures)
        if (pTexture) fn(*pTexture);
}

// 0 all loaded, 1 some still loading, 2 some failed.
int textureState(const rend::Renderable& renderable, int64_t iNow) {
  // A failed texture outweighs one that is loading, whatever their order, since 1 is only set over
  // 0. The walk does not stop early, so each texture is marked as used even after a failure; a
  // renderable without textures counts as loaded.
  int iState = 0;
  forEachTexture(renderable, [&](TextureResource& texture) {
    texture.markUsed(uint64_t(iNow));
    const uint32_t uLoad = texture.getLoadState();
    if (uLoad == TextureLoadState_Failed)
      iState = 2;
    else if (uLoad != TextureLoadState_Loaded && iState == 0)
      iState = 1;
  });
  return iState;
}

// Reads a colour target back: 32-bit pixels, its first row (the top of what was drawn) first.
ImpostorPicture readBackTarget(RenderTargetResource& target) {
  ImpostorPicture picture;
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  TextureResource* pTexture = target.getTextureResource();
  if (!pDevice || !pTexture || !pTexture->getTexture() || !pTexture->getTexture()->getTexture())
    return picture;
  const std::shared_ptr<gpu::Texture2D>& pSource = pTexture->getTexture()->getTexture();
  gpu::Texture2DDesc desc = pSource->getDesc();
  if (desc.eFormat != gpu::Format::R8G8B8A8_UNorm) {
    RW_ASSERT_TEXT("desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM");
    return picture;
  }
  // The CPU cannot map the render target itself, so its content goes through a staging copy, which
  // must have no bind flags.
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  desc.uMiscFlags = 0;
  std::shared_ptr<gpu::Texture2D> pStaging;
  if (pDevice->getGpuDevice()->createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return picture;
  gpu::Context& context = *pDevice->getContext();
  context.copyResource(pStaging.get(), pSource.get());
  gpu::MappedSubresource mapped;
  if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return picture;
  picture.uWidth = desc.uWidth;
  picture.uHeight = desc.uHeight;
  picture.vecPixels.resize(size_t(desc.uWidth) * desc.uHeight * 4);
  // Rows lie uRowPitch bytes apart, which can be more than width * 4, so they are copied one by
  // one. With a height of 4, row 0 of the picture comes from row 3 of the target.
  const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
  // The device keeps rows bottom first; the pictures keep the drawn atlas's top row first.
  for (uint32_t y = 0; y < desc.uHeight; ++y)
    std::memcpy(&picture.vecPixels[size_t(y) * desc.uWidth * 4],
                pBytes + size_t(desc.uHeight - 1 - y) * mapped.uRowPitch, size_t(desc.uWidth) * 4);
  context.unmap(pStaging.get(), 0);
  return picture;
}

} // namespace

ImpostorManager::ImpostorManager()
    : m_taskVector(concurrency::Scheduler::create(
          concurrency::SchedulerPolicy{0, 0, concurrency::ThreadPriority::RuntimeDefault,
                                       concurrency::SchedulingProtocol::ForwardProgress})) {}

ImpostorManager::~ImpostorManager() { shutdown(); }

int64_t ImpostorManager::now() const {
  if (m_fnNow) return m_fnNow();
  return int64_t(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

void ImpostorManager::createResources() {
  ResourceManager* pResources = g_rigworkResourceManager;
  // m_pGpuBuffer doubles as the mark that the resources exist, so a second call does nothing until
  // shutdown has cleared it.
  if (!pResources || !rend::D3D11Device::getInstance() || m_pGpuBuffer) return;
  m_pGpuBuffer = pResources->createBuffer(nullptr, sizeof(m_arrSlots), 0, resource::BufferType_Constant,
                                          "Impostor slots buffer", resource::BufferUsage_Dynamic);
  if (!m_pGpuBuffer) RW_ASSERT_TEXT("m_pGpuBuffer");
  m_pDepthStencil = pResources->createSystemTexture(
      kSide, kSide, kSystemDepth, resource::TextureResourceLayout_R24G8, 0, 0, "Impostor Depth/Stencil RT");
  m_pPlaneNormalMaterialCopy = pResources->createSystemTexture(kCellSide, kCellSide, kSystemDefault,
                                                               resource::TextureResourceLayout_RGBA8, 0, 0,
                                                               "Impostor Plane Normal+Material Copy");
  m_pDifAlphaTarget = new RenderTargetResource();
  m_pDifAlphaTarget->create(kSide, kSide, resource::TextureResourceLayout_RGBA8, "Impostor Dif+Alpha RT");
  m_pNormalMaterialTarget = new RenderTargetResource();
  m_pNormalMaterialTarget->create(kSide, kSide, resource::TextureResourceLayout_RGBA8,
                                  "Impostor Normal+Material RT");
  // One layer per slot, in the BC3 format that encodePayload writes, so that updateResidency can
  // upload the unpacked bytes as they are.
  m_pDifAlphaArray =
      pResources->createSystemTextureArray(kSide, kSide, kSlotCount, kSystemDefault,
                                           resource::TextureResourceLayout_BC3, 1, 0, "Impostor Dif/Alpha");
  m_pNormalMaterialArray = pResources->createSystemTextureArray(kSide, kSide, kSlotCount, kSystemDefault,
                                                                resource::TextureResourceLayout_BC3, 1, 0,
                                                                "Impostor Normal/Material");
  if (MaterialManager* pMaterials = pResources->getMaterialManager()) {
    m_pGBufferPipeline = pMaterials->m_pImpostorPipeline;
    m_pDepthPipeline = pMaterials->m_pImpostorDepthPipeline;
  }
  m_bGpuBufferDirty = true;
}

void ImpostorManager::shutdown() {
  // This comes first because running tasks write into records that clearing m_vecImpostors
  // destroys. Pointers are nulled and lists emptied below, so the destructor can run this again
  // after an explicit call.
  m_taskVector.cancelAndWaitAll();
  ResourceManager* pResources = g_rigworkResourceManager;
  for (TextureResource** pp :
       {&m_pDepthStencil, &m_pPlaneNormalMaterialCopy, &m_pDifAlphaArray, &m_pNormalMaterialArray}) {
    if (*pp && pResources) pResources->destroySystemTexture(*pp);
    *pp = nullptr;
  }
  for (ImpostorRecord*& pOwner : m_arrSlotOwners)
    pOwner = nullptr;
  m_vecReadyRenderables.clear();
  m_vecNewImpostors.clear();
  m_vecToCache.clear();
  m_vecPendingTasks.clear();
  m_vecImpostors.clear();
  for (RenderTargetResource** pp : {&m_pDifAlphaTarget, &m_pNormalMaterialTarget}) {
    delete *pp;
    *pp = nullptr;
  }
  // The slot buffer goes with the resource manager's own teardown of its buffers.
  m_pGpuBuffer = nullptr;
  m_pGBufferPipeline = m_pDepthPipeline = nullptr;
}

// Only takes the renderable in; processPending does the work later. The uuid and the content
// together identify a record, so the same uuid may be added under two contents, while a repeated
// pair is logged and ignored.
void ImpostorManager::addRenderable(const std::shared_ptr<rend::Renderable>& pRenderable,
                                    const Uuid& renderableUuid, uint32_t uResourceHashBase,
                                    const Uuid& contentUuid) {
  if (uResourceHashBase == 0) {
    RW_LOG_WARNING("Can't impostor renderable uuid {", renderableUuid.toString(),
                   "} it has no ResourceHashBase");
    return;
  }
  for (const std::unique_ptr<ImpostorRecord>& pRecord : m_vecImpostors)
    if (pRecord->renderableUuid == renderableUuid && pRecord->contentUuid == contentUuid) {
      RW_LOG_WARNING("Renderable with uuid {", renderableUuid.toString(), "} from content {",
                     contentUuid.isNil() ? std::string("internal") : contentUuid.toString(),
                     "} is already in the impostor manager.");
      return;
    }
  auto pRecord = std::make_unique<ImpostorRecord>();
  pRecord->pRenderable = pRenderable;
  pRecord->renderableUuid = renderableUuid;
  pRecord->contentUuid = contentUuid;
  pRecord->uResourceHashBase = uResourceHashBase;
  // The raw pointer has to be taken before the move empties pRecord. It stays valid when
  // m_vecImpostors grows, since the vector moves the unique_ptr and not the record.
  m_vecNewImpostors.push_back(pRecord.get());
  m_vecImpostors.push_back(std::move(pRecord));
}

void ImpostorManager::updateGpuBuffer() {
  // Without a buffer the dirty mark stays set, so the slots are uploaded once there is one.
  if (!m_bGpuBufferDirty || !m_pGpuBuffer) return;
  m_pGpuBuffer->writeData(m_arrSlots, sizeof(m_arrSlots));
  m_bGpuBufferDirty = false;
}

// Hashes the inputs of the picture, so that a cached one is not used after they change. It looks
// at the first level of detail alone, the one drawView draws, and needs the textures loaded, which
// processNew waits for.
bool ImpostorManager::createCompleteResourceHashAndAabb(ImpostorRecord& record) {
  uint32_t h = record.uResourceHashBase;
  // These numbers go into each record's hash, so changing one makes existing cache entries miss
  // and be drawn again.
  for (uint32_t v : {2u, 4u, 1024u})
    h = absorb(h, v);
  const rend::Renderable* pRenderable = record.pRenderable.get();
  if (!pRenderable || pRenderable->m_vecLods.empty() || pRenderable->m_vecLods[0].m_vecSubMeshes.empty()) {
    RW_LOG_WARNING(impostorName(record), "} has no submeshes on impostor LOD.");
    return false;
  }
  Aabb box;
  for (const rend::RenderableSubMesh& subMesh : pRenderable->m_vecLods[0].m_vecSubMeshes) {
    box.merge(subMesh.m_bounds);
    const uint32_t uVertexHash = bufferHash(subMesh.m_pVertexBuffer);
    if (uVertexHash == 0) {
      RW_LOG_WARNING(impostorName(record), "} has a vertex buffer with invalid hash.");
      return false;
    }
    h = absorb(h, uVertexHash);
    for (const TextureResource* pTexture : subMesh.m_vecTextures) {
      if (!pTexture) continue;
      // A zero stands for a hash that is not known. Accepting it would let a changed texture pass
      // as the one in the cached picture.
      if (pTexture->m_uContentHash == 0) {
        RW_LOG_WARNING(impostorName(record), "} has a texture buffer with invalid hash.");
        return false;
      }
      h = absorb(h, pTexture->m_uContentHash);
    }
    for (const BufferResource* pPose : subMesh.m_arrPoseBuffers) {
      if (!pPose) continue;
      const uint32_t uPoseHash = bufferHash(pPose);
      if (uPoseHash == 0) {
        RW_LOG_WARNING(impostorName(record), "} has a pose buffer with invalid hash.");
        return false;
      }
      h = absorb(h, uPoseHash);
    }
  }
  record.aabb = box;
  record.uCompleteHash = h;
  return true;
}

// Runs in the background. The record is then in none of the work lists, and updateStatistics
// touches other fields of it, so vecCacheData is left to this task until the finished callback
// hands the record on. A failed file write costs only the cache entry: the record still becomes
// ready from the bytes in memory.
void ImpostorManager::runTask(LightTask<TaskInput, ImpostorRecord*>& task) {
  ImpostorRecord& record = *task.m_input.pRecord;
  record.vecCacheData = encodePayload(*task.m_input.pDrawData);
  task.m_input.pDrawData.reset();
  const bool bSaveSuccess = writeCacheEntry(getCacheFileName(record.renderableUuid, record.contentUuid),
                                            record.uCompleteHash, record.vecCacheData);
  if (!bSaveSuccess) RW_ASSERT_TEXT("bSaveSuccess");
  task.m_output = &record;
}

uint64_t ImpostorManager::getCacheableCount() const {
  uint64_t uCount = 0;
  for (const std::unique_ptr<ImpostorRecord>& pRecord : m_vecImpostors)
    if (!pRecord->bSuspended) ++uCount;
  return uCount;
}

void ImpostorManager::startTask(TaskInput input) {
  // The callback adds to the ready list without a lock, so it has to run on the thread that calls
  // processPending. A task without an output is passed over.
  m_taskVector.add(std::move(input), [this](ImpostorRecord*& pRecord) {
    if (!pRecord) return;
    logImpostor(*pRecord, 10, "} finished cacheing in the background.");
    m_vecReadyRenderables.push_back(pRecord);
  });
}

void ImpostorManager::processNew(int64_t iNow) {
  // Backwards, because remove fills the gap with the last entry, which has been visited already.
  // Removing entry 1 of 3 puts entry 2 there and the loop goes on with entry 0, so none is
  // skipped.
  for (size_t i = m_vecNewImpostors.size(); i-- > 0;) {
    ImpostorRecord* pRecord = m_vecNewImpostors[i];
    auto remove = [&] {
      m_vecNewImpostors[i] = m_vecNewImpostors.back();
      m_vecNewImpostors.pop_back();
    };
    const int iState = pRecord->pRenderable ? textureState(*pRecord->pRenderable, iNow) : 2;
    if (iState == 2) {
      pRecord->bSuspended = true;
      RW_LOG_WARNING(impostorName(*pRecord), "} has invalid resources.");
      remove();
      continue;
    }
    // Still loading: the record stays in the list and is looked at again on the next call.
    if (iState == 1) continue;
    if (!createCompleteResourceHashAndAabb(*pRecord)) {
      pRecord->bSuspended = true;
      RW_LOG_WARNING(impostorName(*pRecord), "} failed to CreateCompleteResourceHashAndAabb.");
      remove();
      continue;
    }
    pRecord->vecCacheData = readCacheEntry(getCacheFileName(pRecord->renderableUuid, pRecord->contentUuid),
                                           pRecord->uCompleteHash);
    if (!pRecord->vecCacheData.empty()) {
      m_vecReadyRenderables.push_back(pRecord);
    } else {
      logImpostor(*pRecord, 7, "} has to cache.");
      m_vecToCache.push_back(pRecord);
    }
    remove();
  }
}

void ImpostorManager::drawPending(rend::Renderer* pRenderer) {
  uint32_t uDrawn = 0;
  for (size_t i = m_vecToCache.size(); i-- > 0;) {
    // Bounds both the draws of one call and the drawings waiting for a task, as each of these
    // holds two unpacked pictures in memory.
    if (uDrawn >= kMaxTasks || m_vecPendingTasks.size() >= kMaxTasks) break;
    ImpostorRecord* pRecord = m_vecToCache[i];
    auto remove = [&] {
      m_vecToCache[i] = m_vecToCache.back();
      m_vecToCache.pop_back();
    };
    const int iState = pRecord->pRenderable ? textureState(*pRecord->pRenderable, now()) : 2;
    if (iState == 2) {
      pRecord->bSuspended = true;
      RW_LOG_WARNING(impostorName(*pRecord), "} has invalid resources.");
      remove();
      continue;
    }
    if (iState == 1) continue;
    // Without a renderer the draw data is empty. encodePayload then yields nothing, and
    // updateResidency treats the record as having invalid cache data.
    TaskInput input;
    input.pDrawData = std::make_shared<ImpostorDrawData>(pRenderer ? drawImpostor(*pRenderer, *pRecord)
                                                                   : ImpostorDrawData{});
    input.pRecord = pRecord;
    logImpostor(*pRecord, 9, "} got drawn.");
    remove();
    ++uDrawn;
    if (m_taskVector.size() < kMaxTasks) {
      logImpostor(*pRecord, 8, "} is sent to the background for cacheing.");
      startTask(std::move(input));
    } else {
      logImpostor(*pRecord, 11, "} was placed as pending task");
      m_vecPendingTasks.push_back(std::move(input));
    }
  }
}

void ImpostorManager::updateStatistics(uint64_t uFrameNumber) {
  m_uUsedImpostors = 0;
  m_uTotalUses = 0;
  for (const std::unique_ptr<ImpostorRecord>& pRecord : m_vecImpostors) {
    if (!pRecord->pRenderable) continue;
    // Reading and resetting in one step loses no request made meanwhile. The count is therefore
    // the uses since the last call, and a record without a use keeps its old uLastUsedFrame.
    const uint32_t uUses = pRecord->pRenderable->m_uImpostorRequests.exchange(0);
    if (uUses != 0) {
      pRecord->uLastUsedFrame = uint32_t(uFrameNumber);
      ++m_uUsedImpostors;
    }
    pRecord->uUseCount = uUses;
    m_uTotalUses += uUses;
  }
}

// Gives a slot to at most one record per call, which limits the unpacking and uploading per frame.
// The candidate is a ready record that was used since the last count and has no slot; the most
// recent use wins, then the higher count.
void ImpostorManager::updateResidency() {
  ImpostorRecord* pCandidate = nullptr;
  for (ImpostorRecord* pRecord : m_vecReadyRenderables) {
    if (pRecord->uUseCount == 0 || !pRecord->pRenderable || pRecord->pRenderable->m_iImpostorIndex != -1)
      continue;
    if (!pCandidate || pRecord->uLastUsedFrame > pCandidate->uLastUsedFrame ||
        (pRecord->uLastUsedFrame == pCandidate->uLastUsedFrame && pRecord->uUseCount > pCandidate->uUseCount))
      pCandidate = pRecord;
  }
  if (!pCandidate) return;
  uint32_t uReplace = ~0u;
  // A free slot wins at once. Otherwise the owner that was used longest ago is picked, and among
  // equals the one with the fewest uses.
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (!m_arrSlotOwners[i]) {
      uReplace = i;
      break;
    }
    const ImpostorRecord* pOwner = m_arrSlotOwners[i];
    if (uReplace == ~0u || pOwner->uLastUsedFrame < m_arrSlotOwners[uReplace]->uLastUsedFrame ||
        (pOwner->uLastUsedFrame == m_arrSlotOwners[uReplace]->uLastUsedFrame &&
         pOwner->uUseCount < m_arrSlotOwners[uReplace]->uUseCount))
      uReplace = i;
  }
  if (uReplace == ~0u) {
    RW_ASSERT_TEXT("uReplaceIndex != ~0u");
    return;
  }
  ImpostorRecord* pOwner = m_arrSlotOwners[uReplace];
  const int64_t iNow = now();
  // An owner keeps its slot for more than ten seconds: one placed at 100 can be replaced from 111
  // on. After that the candidate must be strictly better, so with equal frames and 5 uses each the
  // owner stays and the two do not swap back and forth.
  if (pOwner &&
      (iNow - pOwner->iSlotTime <= 10 || pCandidate->uLastUsedFrame < pOwner->uLastUsedFrame ||
       (pCandidate->uLastUsedFrame == pOwner->uLastUsedFrame && pCandidate->uUseCount <= pOwner->uUseCount)))
    return;
  std::vector<uint8_t> vecImages(kPayloadSize);
  const int iSize = pCandidate->vecCacheData.empty()
                        ? -1
                        : LZ4_decompress_safe(reinterpret_cast<const char*>(pCandidate->vecCacheData.data()),
                                              reinterpret_cast<char*>(vecImages.data()),
                                              int(pCandidate->vecCacheData.size()), int(vecImages.size()));
  // LZ4 returns a negative number for damaged input or output that does not fit, and a shorter
  // result is just as unusable. The record gets one new drawing; bRecacheAttempted makes a second
  // failure final.
  if (iSize != int(kPayloadSize)) {
    auto it = std::find(m_vecReadyRenderables.begin(), m_vecReadyRenderables.end(), pCandidate);
    if (it == m_vecReadyRenderables.end())
      RW_ASSERT_TEXT("iter != m_vecReadyRenderables.end()");
    else
      m_vecReadyRenderables.erase(it);
    pCandidate->vecCacheData.clear();
    pCandidate->vecCacheData.shrink_to_fit();
    if (pCandidate->bRecacheAttempted) {
      pCandidate->bSuspended = true;
      RW_LOG_ERROR(impostorName(*pCandidate),
                   "} has already atempted a re-cache but was still not valid impostor is now suppended.");
    } else {
      logImpostor(*pCandidate, 4, "} cache data was not valid, will attempt to re-cache ");
      pCandidate->bRecacheAttempted = true;
      m_vecToCache.push_back(pCandidate);
    }
    return;
  }
  // The former owner loses only its index. It stays in the ready list with its packed bytes and
  // can win a slot again without being read or drawn anew.
  if (pOwner && pOwner->pRenderable) pOwner->pRenderable->m_iImpostorIndex = -1;
  pCandidate->pRenderable->m_iImpostorIndex = int32_t(uReplace);
  m_arrSlotOwners[uReplace] = pCandidate;
  pCandidate->iSlotTime = iNow;
  SlotRecord& slot = m_arrSlots[uReplace];
  const Aabb& box = pCandidate->aabb;
  const Vec3 extent = box.m_uState == Aabb::Finite ? box.m_max - box.m_min : Vec3(0.0f);
  // A box from (-2, 0, -2) to (2, 6, 2) gives the centre (0, 3, 0) and a radius of about 4.12. A
  // box that is not finite gives a radius of 0.
  const Vec3 centre = box.m_min + glm::abs(extent) * 0.5f;
  slot = SlotRecord{};
  slot.arrCentre[0] = centre.x;
  slot.arrCentre[1] = centre.y;
  slot.arrCentre[2] = centre.z;
  slot.fRadius = 0.5f * glm::length(extent);
  slot.fPush = pCandidate->pRenderable->m_fImpostorPush;
  m_bGpuBufferDirty = true;
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (!pDevice) return;
  // The order is that of encodePayload: difAlpha first, normalMaterial kImageSize bytes later.
  // Both go to the array layer with the slot's number.
  for (int i = 0; i < 2; ++i) {
    TextureResource* pArray = i == 0 ? m_pDifAlphaArray : m_pNormalMaterialArray;
    if (pArray) pArray->updateData(vecImages.data() + size_t(i) * kImageSize, 4096, kImageSize, uReplace);
  }
}

// The order of the steps matters. Finished tasks come first so that they make room for a pending
// one, and the use counts come before updateResidency, which ranks by them. An impostor found in
// the cache can get its slot within the same call.
void ImpostorManager::processPending(uint64_t uFrameNumber, rend::Renderer* pRenderer) {
  m_uLastFrame = uFrameNumber;
  m_taskVector.processFinished();
  if (m_taskVector.size() < kMaxTasks && !m_vecPendingTasks.empty()) {
    TaskInput input = std::move(m_vecPendingTasks.back());
    m_vecPendingTasks.pop_back();
    logImpostor(*input.pRecord, 8, "} was taken from pending and sent to the background for cacheing.");
    startTask(std::move(input));
  }
  const int64_t iNow = now();
  if (m_bProcessNewImpostors) processNew(iNow);
  for (ImpostorRecord* pRecord : m_vecToCache)
    if (pRecord->pRenderable) pRecord->pRenderable->touchTextures();
  drawPending(pRenderer);
  updateStatistics(uFrameNumber);
  updateResidency();
}

// Permutation 0 binds the depth pipeline and 1 the G-buffer one; other values bind nothing and
// return false.
bool ImpostorManager::bindForPass(uint32_t uPermutation, rend::Renderer& renderer) {
  if (uPermutation > 1) return false;
  const Pipeline* pPipeline = uPermutation == 1 ? m_pGBufferPipeline : m_pDepthPipeline;
  if (m_pGpuBuffer && m_pGpuBuffer->getBuffer()) m_pGpuBuffer->getBuffer()->bindVertexShaderConstants(6);
  TextureResource* arrTextures[2] = {m_pDifAlphaArray, m_pNormalMaterialArray};
  renderer.setPixelTextures(arrTextures, 2, 0);
  if (pPipeline) renderer.bindShaders(pPipeline, false);
  return true;
}

// Draws the renderable from 36 directions into a grid of 6 x 6 cells and reads both targets back.
// When something it needs is missing the result is empty, and encodePayload rejects it.
ImpostorDrawData ImpostorManager::drawImpostor(rend::Renderer& renderer, const ImpostorRecord& record) {
  ImpostorDrawData drawData;
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  ResourceManager* pResources = g_rigworkResourceManager;
  if (!pDevice || !pResources || !m_pDifAlphaTarget || !record.pRenderable) return drawData;
  gpu::Context& context = *pDevice->getContext();
  // The renderable is drawn in its own model space.
  BufferResource* pTransform = pResources->borrowBuffer(64, 0, resource::BufferType_Constant);
  if (pTransform) {
    const Mat4 identity(1.0f);
    pTransform->writeData(&identity[0][0], 64);
    pTransform->bind(7);
  }
  const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (RenderTargetResource* pTarget : {m_pDifAlphaTarget, m_pNormalMaterialTarget})
    if (pTarget->getRenderTarget() && pTarget->getRenderTarget()->getRenderTargetView())
      context.clearRenderTargetView(pTarget->getRenderTarget()->getRenderTargetView(), arrClear);
  // Depth runs backwards here: the projection below gives 1 at the near plane and 0 at the far
  // plane, so 0 is the farthest value to clear to.
  if (m_pDepthStencil) m_pDepthStencil->clearDepthStencil(0.0f, 0, 0);
  renderer.forgetBoundBuffers();
  rend::D3D11Resource* arrTargets[2] = {m_pDifAlphaTarget->getRenderTarget(),
                                        m_pNormalMaterialTarget->getRenderTarget()};
  renderer.setRenderTargets(arrTargets, 2, m_pDepthStencil, 0);
  renderer.setTopology(0);

  const Aabb& box = record.aabb;
  const Vec3 extent = box.m_uState == Aabb::Finite ? box.m_max - box.m_min : Vec3(1.0f);
  // The lower limit keeps the camera off the centre and the planes apart for a box of no size. A
  // radius of 2 gives d about 18.26, near 16.26 and far 20.26, so the planes just enclose the
  // bounding sphere.
  const float r = std::max(0.5f * glm::length(extent), 0.001f);
  const float d = r * kCotHalfFov;
  const float fFar = d + r, fNear = std::max(d - r, 0.01f);
  glm::mat4 projection(0.0f);
  projection[0][0] = kCotHalfFov;
  projection[1][1] = kCotHalfFov;
  projection[2][2] = fNear / (fFar - fNear);
  projection[2][3] = -1.0f;
  projection[3][2] = fNear * fFar / (fFar - fNear);
  const Vec3 centre = (box.m_uState == Aabb::Finite ? box.m_min : Vec3(0.0f)) + glm::abs(extent) * 0.5f;
  // 1 + 6 + 7 + 8 + 7 + 6 + 1 makes the 36 cells. The hash does not cover this table or the
  // angles, so old cache entries survive a change to them unless the version or a hashed number
  // changes too.
  static constexpr uint32_t kRing[7] = {1, 6, 7, 8, 7, 6, 1};
  uint32_t uCell = 0;
  for (uint32_t k = 0; k < 7; ++k)
    for (uint32_t j = 0; j < kRing[k]; ++j, ++uCell) {
      // The rings go from 90 to 270 degrees. Ring 0 looks along -y, ring 3 is level and starts
      // along -z, and ring 6 looks along +y. The up vector comes from the same matrix, so it is
      // not parallel to the view even at the two ends.
      const float fTheta = glm::radians(90.0f + 30.0f * float(k));
      const float fPhi = glm::radians(float(j) * 360.0f / float(kRing[k]));
      const glm::mat4 m = glm::rotate(glm::mat4(1.0f), fPhi, glm::vec3(0, 1, 0)) *
                          glm::rotate(glm::mat4(1.0f), fTheta, glm::vec3(1, 0, 0));
      const glm::vec3 forward = glm::vec3(m[2]);
      const glm::vec3 up = -glm::vec3(m[1]);
      const glm::vec3 eye = glm::vec3(centre) - d * forward;
      const glm::mat4 view = glm::lookAt(eye, eye + forward, up);
      const float fX = float((uCell % 6) * kCellSide), fY = float((uCell / 6) * kCellSide);
      renderer.setViewport(fX, fY, float(kCellSide), float(kCellSide));
      renderer.setViewProjection(&projection[0][0], &view[0][0], fFar, fNear);
      drawView(renderer, *record.pRenderable, uint32_t(fX), uint32_t(fY));
    }
  if (pTransform) pResources->returnBorrowedBuffer(pTransform);
  // readBackTarget copies from both targets, so they are unbound first.
  renderer.clearRenderTargets();
  drawData.difAlpha = readBackTarget(*m_pDifAlphaTarget);
  drawData.normalMaterial = readBackTarget(*m_pNormalMaterialTarget);
  if (!drawData.difAlpha.isValid()) RW_ASSERT_TEXT("drawData.difAlpha.pBitmap");
  if (!drawData.normalMaterial.isValid()) RW_ASSERT_TEXT("drawData.normalMaterial.pBitmap");
  return drawData;
}

void ImpostorManager::copyCellForDecals(rend::Renderer& renderer, uint32_t uX, uint32_t uY) {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  TextureResource* pSource =
      m_pNormalMaterialTarget ? m_pNormalMaterialTarget->getTextureResource() : nullptr;
  if (!pDevice || !pSource || !pSource->getTexture() || !m_pPlaneNormalMaterialCopy ||
      !m_pPlaneNormalMaterialCopy->getTexture())
    return;
  // A texture bound as a target is not copied from: the targets go and come back around the copy.
  renderer.clearRenderTargets();
  // The right and bottom edges are exclusive. The cell lands at (0, 0) of the copy, which is only
  // one cell in size.
  const gpu::Box box{uX, uY, 0, uX + kCellSide, uY + kCellSide, 1};
  pDevice->getContext()->copySubresourceRegion(m_pPlaneNormalMaterialCopy->getTexture()->getTexture().get(),
                                               0, 0, 0, pSource->getTexture()->getTexture().get(), 0, &box);
  rend::D3D11Resource* arrTargets[2] = {m_pDifAlphaTarget->getRenderTarget(),
                                        m_pNormalMaterialTarget->getRenderTarget()};
  renderer.setRenderTargets(arrTargets, 2, m_pDepthStencil, 0);
}

void ImpostorManager::drawView(rend::Renderer& renderer, const rend::Renderable& renderable, uint32_t uX,
                               uint32_t uY) {
  ResourceManager* pResources = g_rigworkResourceManager;
  if (!pResources || renderable.m_vecLods.empty()) return;
  const uint64_t uMask = renderable.m_uPassMask & kImpostorQueues;
  bool bCellCopied = false;
  // The asset instance record: identity transform and normal matrix, white, no parameters.
  float arrInstance[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The colour is four packed bytes in a float's place, after 12 floats of transform and 9 of
  // normal matrix. It is copied as bits because an assignment would store the number 4294967295 as
  // a float.
  const uint32_t uWhite = 0xFFFFFFFFu;
  std::memcpy(&arrInstance[21], &uWhite, 4);
  arrInstance[22] = arrInstance[23] = 0.0f;
  // Takes the queues from the lowest bit up, as m &= m - 1 drops the bit just handled: 0x20300
  // gives queues 8, 9 and 17. The decal queues have the highest numbers, so the surfaces they lie
  // on are drawn by then.
  for (uint64_t m = uMask; m != 0; m &= m - 1) {
    const uint32_t q = uint32_t(std::countr_zero(m));
    rend::applyDefaultQueueState(q);
    for (const rend::RenderableSubMesh& subMesh : renderable.m_vecLods[0].m_vecSubMeshes) {
      // The renderable's mask only narrows the queues; each sub-mesh has its own, and one with two
      // matching bits is drawn twice.
      if (!(subMesh.m_uPassMask & (1ull << q))) continue;
      BufferResource* pInstance = nullptr;
      if (renderable.getMaterialCategory() != MaterialCategory_Asset) {
        RW_ASSERT_TEXT("pRenderable->getMaterialCategory() == MaterialCategory_Asset");
      } else {
        pInstance = pResources->borrowBuffer(96, 96, resource::BufferType_Vertex);
        if (pInstance) pInstance->writeData(arrInstance, 96);
      }
      // Mesh decals read the normals and materials drawn under them: of this cell only, copied before
      // the first decal of the opaque decal queue and before every blended one (each sees the last).
      const bool bDecal = q == kMeshDecalQueue || q == kBlendedMeshDecalQueue;
      if (bDecal && (q == kBlendedMeshDecalQueue || !bCellCopied)) {
        copyCellForDecals(renderer, uX, uY);
        bCellCopied = true;
      }
      if (bDecal) renderer.setPixelTextures(&m_pPlaneNormalMaterialCopy, 1, kPlaneCopySlot);
      renderer.forgetBoundBuffers();
      renderer.drawSubMesh(subMesh, pInstance, 1, 0, false, kPermutationImpostor, 0, 2, nullptr);
      if (bDecal) renderer.clearPixelTextures(1, kPlaneCopySlot);
      if (pInstance) pResources->returnBorrowedBuffer(pInstance);
    }
  }
}
