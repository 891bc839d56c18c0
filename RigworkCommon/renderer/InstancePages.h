#pragma once
// One page of an instance batch: the CPU copies of its instances, the dynamic vertex buffer they
// are uploaded into once a frame and the renderable that draws them all in one call. The billboard
// and the visualisation instance batches keep one page per 1024 GPU transforms; this is what they
// share: growth by doubling up to a byte limit (refused past it, logged once a frame), hiding,
// the upload that lists the renderable in its scene, and the release. Main thread only.
#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace rend {

// The list of the renderable's scene; null without a render state manager or for a scene out of
// range.
inline RenderableList* instancePageSceneList(const Renderable& renderable) {
  if (g_rigworkRenderStateManager == nullptr || renderable.m_eScene >= RenderStateManager::Scene_COUNT)
    return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene);
}

template <typename Instance, uint64_t MaxBytes = 134217728> struct InstancePage {
  static constexpr uint32_t kStride = sizeof(Instance);
  static constexpr uint32_t kMaxInstances = uint32_t(MaxBytes / kStride);

  uint32_t m_uIndex = 0;
  std::shared_ptr<Renderable> m_pRenderable;
  BufferResource* m_pInstanceBuffer = nullptr;
  uint32_t m_uCount = 0;
  uint32_t m_uCapacity = 0;
  std::unique_ptr<Instance[]> m_pInstances;
  bool m_bRefusedThisFrame = false;

  // The first array of the capacity and the instance buffer of that size under the name; the
  // renderable (made by the caller) draws from it. The owner's name goes into the failure lines.
  void allocate(uint32_t uCapacity, const char* szBufferName, const char* szOwner) {
    m_uCapacity = uCapacity;
    m_pInstances.reset(new (std::nothrow) Instance[uCapacity]());
    if (!m_pInstances) {
      RW_LOG_ERROR("Linear memory allocation failed (", uint64_t(uCapacity) * kStride, ", ", szOwner, ")");
      m_uCapacity = 0;
    }
    if (g_rigworkResourceManager != nullptr)
      m_pInstanceBuffer = g_rigworkResourceManager->createBuffer(nullptr, uint64_t(uCapacity) * kStride,
                                                                 kStride, resource::BufferType_Vertex,
                                                                 szBufferName, resource::BufferUsage_Dynamic);
    if (m_pInstanceBuffer == nullptr) RW_ASSERT_TEXT("m_pInstanceBuffer");
    if (m_pRenderable) {
      m_pRenderable->m_uFlags |= RenderableFlag_InstanceBuffer;
      m_pRenderable->m_pInstanceBuffer = m_pInstanceBuffer;
      m_pRenderable->m_uInstanceCount = 0;
    }
  }

  // Where the next instance goes, the array grown to the next power of two when full; null when the
  // page holds kMaxInstances already (logged once a frame as "<what> page <n> is full ...") or the
  // array cannot grow.
  Instance* append(const char* szWhat, const char* szInstances) {
    if (m_uCount >= kMaxInstances) {
      if (!m_bRefusedThisFrame)
        RW_LOG_ERROR(szWhat, " page ", m_uIndex, " is full (", kMaxInstances, " ", szInstances,
                     "): the rest of this frame's ", szInstances, " are refused");
      m_bRefusedThisFrame = true;
      return nullptr;
    }
    if (m_uCount >= m_uCapacity) {
      const uint32_t uCapacity = std::min<uint32_t>(std::bit_ceil(m_uCount + 1), kMaxInstances);
      std::unique_ptr<Instance[]> pGrown(new (std::nothrow) Instance[uCapacity]());
      if (!pGrown) {
        RW_LOG_ERROR("Linear memory allocation failed (", uint64_t(uCapacity) * kStride, ", ", szWhat, ")");
        return nullptr;
      }
      if (m_uCount > 0) std::memcpy(pGrown.get(), m_pInstances.get(), size_t(m_uCount) * kStride);
      m_pInstances = std::move(pGrown);
      m_uCapacity = uCapacity;
    }
    return &m_pInstances[m_uCount++];
  }

  void unlist() {
    if (!m_pRenderable) return;
    if (RenderableList* pList = instancePageSceneList(*m_pRenderable))
      pList->removeRenderable(m_pRenderable.get());
  }

  // Emptied and out of its scene's list.
  void hide() {
    m_uCount = 0;
    m_bRefusedThisFrame = false;
    if (!m_pRenderable) return;
    unlist();
    m_pRenderable->m_uInstanceCount = 0;
  }

  // Uploads the instances (the buffer made again at the capacity when they outgrow it) and lists
  // the renderable; an empty page, or one whose buffer cannot hold them, stays out of the list.
  void submit() {
    if (m_uCount == 0 || !m_pRenderable) return;
    Renderable& renderable = *m_pRenderable;
    if (m_pInstanceBuffer == nullptr) {
      unlist();
      return;
    }
    const uint64_t uBytes = uint64_t(m_uCount) * kStride;
    if (uBytes > m_pInstanceBuffer->getBufferSize()) {
      if (uBytes > MaxBytes) {
        unlist();
        return;
      }
      const bool bSuccess = g_rigworkResourceManager != nullptr &&
                            g_rigworkResourceManager->recreateBuffer(m_pInstanceBuffer, nullptr,
                                                                     uint64_t(m_uCapacity) * kStride, kStride,
                                                                     0, resource::BufferUsage_Dynamic);
      if (!bSuccess) {
        // Nothing to write into that is large enough: the page sits this frame out.
        RW_ASSERT_TEXT("bSuccess");
        unlist();
        return;
      }
    }
    m_pInstanceBuffer->writeData(m_pInstances.get(), uBytes);
    renderable.m_uFlags |= RenderableFlag_InstanceBuffer;
    renderable.m_pInstanceBuffer = m_pInstanceBuffer;
    renderable.m_uInstanceCount = m_uCount;
    if (RenderableList* pList = instancePageSceneList(renderable)) pList->addRenderable(&renderable);
  }

  // Hidden, then its renderable, array and buffer released.
  void release() {
    hide();
    m_pInstances.reset();
    if (m_pRenderable) {
      m_pRenderable->m_pInstanceBuffer = nullptr;
      m_pRenderable->destroy();
    }
    if (m_pInstanceBuffer != nullptr && g_rigworkResourceManager != nullptr)
      g_rigworkResourceManager->destroyBuffer(m_pInstanceBuffer);
    m_pInstanceBuffer = nullptr;
    m_pRenderable.reset();
  }
};

} // namespace rend
