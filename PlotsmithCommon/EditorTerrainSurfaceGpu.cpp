// The edited ground's GPU side: its mesh, its two material weight textures and its constants, made
// for each tile, uploaded when the ground changed and handed to the world scene's editor ground
// record, which the renderer draws with the ground material set's textures.
#include <cstring>

#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderStateManager.h"
#include "renderer/dx11/d3d11_buffer.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"
#include "world/TerrainGroundMaterialSet.h"

namespace plotsmith {

namespace {

// The scene the editor's world view draws.
rend::RenderScene* worldScene() {
  // Null while no render state manager exists, so callers must check it before they touch the
  // scene.
  return g_rigworkRenderStateManager != nullptr ? &g_rigworkRenderStateManager->getScene(0) : nullptr;
}

// Direct3D 11 wants constant buffer sizes in multiples of 16 bytes, hence the padding and the size
// check below. With 32 quads across, fInverseQuadsX is 1 / 32 = 0.03125; createGpuResources writes
// 0 instead of dividing when there are no quads.
struct SurfaceConstants {
  uint32_t uVerticesX = 0;
  float fInverseQuadsX = 0.0f;
  uint32_t uZero = 0;
  uint32_t uPadding = 0;
};
static_assert(sizeof(SurfaceConstants) == 16);

} // namespace

// A hash of 0 counts as no set chosen. Both set pointers are dereferenced unchecked, so the one
// that is picked must exist before this is called.
const TerrainGroundMaterialSet& EditorTerrainSurface::getDrawnMaterialSet() const {
  return m_pMaterialSet->m_uHash != 0 ? *m_pMaterialSet : *m_pStandardSet;
}

// Needs the CPU vertices and indices filled, as the buffers are created straight from them.
// Releasing first lets it run again for another tile without leaking the previous buffers.
void EditorTerrainSurface::createGpuResources() {
  releaseGpuResources();
  ResourceManager* pManager = g_rigworkResourceManager;
  if (pManager == nullptr || rend::D3D11Device::getInstance() == nullptr || m_vecVertices.empty()) return;
  m_gpu.pTextureA =
      pManager->createSystemTexture(m_iTexelsX, m_iTexelsY, SystemTexture_Default,
                                    resource::TextureResourceLayout_RGBA8, 0, 0, "Terrain Material texture");
  m_gpu.pTextureB =
      pManager->createSystemTexture(m_iTexelsX, m_iTexelsY, SystemTexture_Default,
                                    resource::TextureResourceLayout_RGBA8, 0, 0, "Terrain Material texture");
  m_gpu.pVertexBuffer = pManager->createBuffer(m_vecVertices.data(), m_uVertexBufferBytes, sizeof(Vertex),
                                               resource::BufferType_Vertex, "EditorTerrainSurfaceMesh",
                                               resource::BufferUsage_Default);
  m_gpu.pIndexBuffer =
      pManager->createIndexBuffer(m_vecIndices.data(), m_vecIndices.size() * sizeof(uint32_t), true,
                                  "EditorTerrainSurfaceIndex", resource::BufferUsage_Default);
  const SurfaceConstants constants{uint32_t(m_iVerticesX), m_iQuadsX > 0 ? 1.0f / float(m_iQuadsX) : 0.0f, 0u,
                                   0u};
  m_gpu.pConstantBuffer =
      pManager->createBuffer(&constants, sizeof(constants), 16, resource::BufferType_Constant,
                             "CB_SURFACE_INFO", resource::BufferUsage_Dynamic);
  // All or nothing: uploadGpuResources tests the vertex buffer alone and then uses the index
  // buffer, so a partly made set must not stay behind.
  if (!m_gpu.pTextureA || !m_gpu.pTextureB || !m_gpu.pVertexBuffer || !m_gpu.pIndexBuffer ||
      !m_gpu.pConstantBuffer) {
    RW_LOG_ERROR("Editor ground: could not create its mesh, textures or constants; the ground is not drawn");
    releaseGpuResources();
    return;
  }
  // A nonzero index hash differs from 0, so the first upload after this writes the indices once
  // more and records their hash.
  m_uUploadedIndexHash = 0;
  fillSceneRecord();
}

// The record borrows raw pointers and owns none of them. It has to be filled again when the drawn
// material set changes, because it holds that set's texture pointers.
void EditorTerrainSurface::fillSceneRecord() {
  rend::RenderScene* pScene = worldScene();
  if (pScene == nullptr || m_gpu.pIndexBuffer == nullptr) return;
  rend::EditorTerrainSurface& record = pScene->getEditorSurfaceRecord();
  const TerrainGroundMaterialSet& set = getDrawnMaterialSet();
  record.arrBuffers[0] = m_gpu.pVertexBuffer;
  record.arrBuffers[1] = m_gpu.pConstantBuffer;
  record.pIndexBuffer = m_gpu.pIndexBuffer;
  record.arrTextures[0] = set.m_pDiffuseArray;
  record.arrTextures[1] = set.m_pAsgArray;
  record.arrTextures[2] = set.m_pNormalArray;
  record.arrTextures[3] = m_gpu.pTextureA;
  record.arrTextures[4] = m_gpu.pTextureB;
  if (MaterialManager* pMaterials = g_rigworkResourceManager->getMaterialManager()) {
    record.pColourPipeline = pMaterials->m_pEditorTerrainSurfacePipeline;
    record.pDepthPipeline = pMaterials->m_pEditorTerrainSurfaceDepthPipeline;
  }
  // Remembers that the record holds this surface's pointers, so that release clears it only in
  // that case.
  m_bRecordFilled = true;
}

// The scene's record is cleared before the buffers and textures are destroyed; the other order
// would leave the renderer's record pointing at destroyed resources.
void EditorTerrainSurface::releaseGpuResources() {
  if (m_bRecordFilled)
    if (rend::RenderScene* pScene = worldScene()) pScene->clearEditorSurfaceRecord();
  m_bRecordFilled = false;
  if (ResourceManager* pManager = g_rigworkResourceManager) {
    if (m_gpu.pVertexBuffer) pManager->destroyBuffer(m_gpu.pVertexBuffer);
    if (m_gpu.pConstantBuffer) pManager->destroyBuffer(m_gpu.pConstantBuffer);
    if (m_gpu.pIndexBuffer) pManager->destroyIndexBuffer(m_gpu.pIndexBuffer);
    if (m_gpu.pTextureA) pManager->destroySystemTexture(m_gpu.pTextureA);
    if (m_gpu.pTextureB) pManager->destroySystemTexture(m_gpu.pTextureB);
  }
  // Nulls the pointers and sets the upload counts back to 0, so a second release finds nothing to
  // destroy.
  m_gpu = GpuResources{};
}

// Sends the vertices and both weight textures whole at each call, and the indices only when their
// hash moved. Without a device or a mesh it does nothing.
void EditorTerrainSurface::uploadGpuResources() {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (pDevice == nullptr || m_gpu.pVertexBuffer == nullptr) return;
  if (rend::D3D11Buffer* pBuffer = m_gpu.pVertexBuffer->getBuffer()) {
    pDevice->updateBufferRange(m_vecVertices.data(), uint32_t(m_uVertexBufferBytes), 0,
                               uint32_t(m_uVertexBufferBytes), pBuffer->getBuffer());
    ++m_gpu.uVertexUploads;
  }
  // The indices change only where a quad's split turns: most strokes leave them as they were.
  if (rend::D3D11IndexBuffer* pIndices = m_gpu.pIndexBuffer->getBuffer();
      pIndices && m_uIndexHash != m_uUploadedIndexHash) {
    if (pIndices->getUsage() != resource::BufferUsage_Default)
      RW_ASSERT_TEXT("m_eUsage == resource::BufferUsage_Default");
    pIndices->updateRange(m_vecIndices.data(), uint32_t(m_vecIndices.size() * sizeof(uint32_t)));
    // Recorded only after the write, so indices that could not be written are tried again at the
    // next upload.
    m_uUploadedIndexHash = m_uIndexHash;
    ++m_gpu.uIndexUploads;
  }
  // Four bytes a texel with rows packed tightly: 65 texels across give a pitch of 260 bytes, and
  // 65 such rows 16900 bytes.
  const uint32_t uRowPitch = uint32_t(m_iTexelsX) * 4, uBytes = uRowPitch * uint32_t(m_iTexelsY);
  const std::vector<Texel>* arrWeights[2] = {&m_vecTexelsA, &m_vecTexelsB};
  TextureResource* arrTextures[2] = {m_gpu.pTextureA, m_gpu.pTextureB};
  for (int i = 0; i < 2; ++i)
    if (arrTextures[i]) arrTextures[i]->updateData(arrWeights[i]->data(), uRowPitch, uBytes, 0);
  ++m_gpu.uTextureUploads;
}

} // namespace plotsmith
