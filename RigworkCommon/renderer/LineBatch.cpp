/*
 * Gathers line segments in memory and draws them as instances of a single renderable. create()
 * makes the buffers and the renderable, addLine() collects, and submit() uploads the records,
 * enlarging the buffer if needed, and puts the renderable in its scene's list. Lines stay until
 * clear(), so an owner that refills each frame must clear first or they pile up. destroy() has to
 * run before the destructor, which releases nothing itself.
 */
#include "renderer/LineBatch.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"

#include <algorithm>
#include <bit>
#include <new>

namespace {

constexpr uint32_t kLineMaterialCategory = 9;
constexpr uint8_t kDrawModeInstancedLines = 6;
constexpr uint32_t kVerticesPerLine = 6;

// Returns null when there is no render state manager or the scene is out of range; callers then
// simply leave the lists alone.
RenderableList* sceneList(const Renderable* pRenderable) {
  if (g_rigworkRenderStateManager == nullptr || pRenderable->m_eScene >= RenderStateManager::Scene_COUNT)
    return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(pRenderable->m_eScene);
}

} // namespace

LineBatch::~LineBatch() {
  if (m_pRenderable != nullptr) RW_ASSERT_TEXT("m_pRenderable == nullptr");
}

void LineBatch::create(const std::string& sMaterial, uint64_t uMask, TextureResource* pTexture,
                       float fLineWidth, float fStyle) {
  // A second create() would overwrite the pointers to the live buffers and renderable, so it is
  // refused until destroy() has run.
  if (m_pRenderable != nullptr) {
    RW_ASSERT_TEXT("m_pRenderable == nullptr");
    return;
  }
  // Set again here because a batch that grew and was destroyed still carries its old capacity,
  // while the new buffer starts small.
  m_uCapacity = s_uInitialCapacity;
  if (g_rigworkResourceManager != nullptr) {
    m_pLineBuffer = g_rigworkResourceManager->createBuffer(nullptr, m_uCapacity * sizeof(Line), sizeof(Line),
                                                           resource::BufferType_Vertex, "LineBatchInstance",
                                                           resource::BufferUsage_Dynamic);
    const float arrStyle[4] = {std::max(fLineWidth, 0.001f), 0.25f, fStyle, 0.0f};
    m_pCustomBuffer = g_rigworkResourceManager->createBuffer(arrStyle, sizeof(arrStyle), sizeof(arrStyle),
                                                             resource::BufferType_Constant, "CB_LINE",
                                                             resource::BufferUsage_Default);
  }
  if (m_pLineBuffer == nullptr) RW_ASSERT_TEXT("m_pLineBuffer");
  if (m_pCustomBuffer == nullptr) RW_ASSERT_TEXT("m_pCustomBuffer");

  const Material* pMaterial = g_rigworkMaterialManager != nullptr
                                  ? g_rigworkMaterialManager->getMaterial(kLineMaterialCategory, sMaterial)
                                  : nullptr;
  m_pRenderable = new (std::nothrow) Renderable(Renderable::Lines, 1, 1);
  // The buffers made above stay in their members and are released by destroy(); until then
  // submit() returns at once for want of a renderable.
  if (m_pRenderable == nullptr) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(Renderable), ", LineBatch, ", __LINE__, ")");
    return;
  }
  Renderable::SubMesh& subMesh = m_pRenderable->m_vecLods[0].m_vecSubMeshes[0];
  subMesh.m_uDrawMode = kDrawModeInstancedLines;
  // No vertex buffer: each segment's quad is two triangles built from the vertex index.
  subMesh.m_uVertexCount = kVerticesPerLine;
  if (pMaterial == nullptr)
    RW_ASSERT_TEXT("pMaterial");
  else
    subMesh.setMaterial(pMaterial); // also the queues the material draws in
  subMesh.m_vecTextures.push_back(pTexture);
  subMesh.setConstantBuffer(m_pCustomBuffer);
  m_pRenderable->m_uPassMask = uMask;
  m_pRenderable->m_uFlags |= rend::RenderableFlag_InstanceBuffer;
  m_pRenderable->m_pInstanceBuffer = m_pLineBuffer;
  m_pRenderable->m_uInstanceCount = 0;
}

void LineBatch::addLine(const Line& line) {
  // The limit is 134217728 / 28, rounded down to 4793490 lines.
  if (m_vecLines.size() >= s_uMaxLines) return;
  m_vecLines.push_back(line);
}

void LineBatch::submit() {
  if (m_pRenderable == nullptr) return;
  const uint64_t uCount = m_vecLines.size();
  // Growth starts as soon as the count equals the capacity, so one record is always spare: 64
  // lines in a buffer of 64 give bit_ceil(65) = 128. Doubling keeps reallocations rare.
  if (uCount >= m_uCapacity) {
    const uint64_t uCapacity = std::bit_ceil(uCount + 1);
    // Checked on the rounded capacity, not the line count: 4194304 records take 117440512 bytes
    // and fit, the next power of two does not, so at most 4194303 lines are drawn.
    if (uCapacity * sizeof(Line) > s_uMaxBytes) {
      hide();
      return;
    }
    const bool bSuccess =
        m_pLineBuffer != nullptr && g_rigworkResourceManager != nullptr &&
        g_rigworkResourceManager->recreateBuffer(m_pLineBuffer, nullptr, uCapacity * sizeof(Line),
                                                 sizeof(Line), 0, resource::BufferUsage_Dynamic);
    if (!bSuccess) {
      // The old buffer is gone and the new one did not come: nothing to write the lines into.
      RW_ASSERT_TEXT("bSuccess");
      hide();
      return;
    }
    m_uCapacity = uCapacity;
  }
  if (uCount > 0 && m_pLineBuffer != nullptr && m_pCustomBuffer != nullptr) {
    m_pLineBuffer->writeData(m_vecLines.data(), uCount * sizeof(Line));
    m_pRenderable->m_uFlags |= rend::RenderableFlag_InstanceBuffer;
    m_pRenderable->m_uInstanceCount = static_cast<uint32_t>(uCount);
    m_pRenderable->m_pInstanceBuffer = m_pLineBuffer;
    if (RenderableList* pList = sceneList(m_pRenderable)) pList->addRenderable(m_pRenderable);
  } else {
    hide();
  }
}

// The vector keeps its memory, so refilling it every frame does not allocate again. The null check
// is needed because hide() reads the renderable.
void LineBatch::clear() {
  m_vecLines.clear();
  if (m_pRenderable != nullptr) hide();
}

// Needs a renderable: sceneList() reads its scene without checking the pointer.
void LineBatch::hide() {
  if (RenderableList* pList = sceneList(m_pRenderable)) pList->removeRenderable(m_pRenderable);
}

// The order matters: the renderable leaves the scene list before it is deleted, so the list keeps
// no dangling pointer, and it lets go of the instance buffer before that is destroyed. The buffers
// are returned through the resource manager, so call this while it still exists. All pointers end
// up null, so a repeated call does nothing and create() may follow.
void LineBatch::destroy() {
  m_vecLines.clear();
  if (m_pRenderable != nullptr) {
    hide();
    m_pRenderable->m_pInstanceBuffer = nullptr;
    m_pRenderable->m_uInstanceCount = 0;
    hide();
    m_pRenderable->destroy();
    delete m_pRenderable;
    m_pRenderable = nullptr;
  }
  if (g_rigworkResourceManager != nullptr) {
    if (m_pCustomBuffer != nullptr) g_rigworkResourceManager->destroyBuffer(m_pCustomBuffer);
    if (m_pLineBuffer != nullptr) g_rigworkResourceManager->destroyBuffer(m_pLineBuffer);
  }
  m_pCustomBuffer = nullptr;
  m_pLineBuffer = nullptr;
}
