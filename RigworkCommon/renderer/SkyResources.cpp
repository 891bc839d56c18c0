/*
 * Loads the sky's mesh and two textures through the resource manager and draws them with one
 * indexed call. load has to run before draw has anything to show, and release gives back only the
 * textures. The pipeline is looked up again on each draw, so none is kept here.
 */
#include "renderer/SkyResources.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"

namespace rend {

namespace {
// Opaque and written to every channel (the blend table's empty entry; entry 0 writes no colour);
// depth greater-or-equal without writes and stencil equal to 0 (pixels no geometry marked); no face
// culling.
constexpr uint8_t kSkyBlend = 1, kSkyDepthStencil = 14;
constexpr uint32_t kSkyRasterizer = 3;
} // namespace

void SkyResources::load() {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return;
  // The pointers are simply overwritten, so release has to come before another load.
  m_pDomeMesh = pManager->loadMesh(3, kDomeMeshPath);
  m_pColorMap = pManager->loadFileTexture(kColorMapPath, -1, -1, 7, 1, 0);
  m_pDetailMap = pManager->loadFileTexture(kDetailMapPath, -1, -1, 13, 1, 0);
}

void SkyResources::release() {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (pManager) {
    if (m_pColorMap) pManager->destroyFileTexture(m_pColorMap);
    if (m_pDetailMap) pManager->destroyFileTexture(m_pDetailMap);
  }
  m_pColorMap = m_pDetailMap = nullptr;
}

void SkyResources::draw(Renderer& renderer) {
  const Pipeline* pPipeline = g_rigworkMaterialManager ? g_rigworkMaterialManager->m_pSkyPipeline : nullptr;
  if (!pPipeline) {
    RW_ASSERT_TEXT("pPipeline");
    return;
  }
  // A missing mesh or buffer skips the sky silently, while a missing pipeline asserts; both tests
  // come before any state is changed.
  if (!m_pDomeMesh || !m_pDomeMesh->m_pVertexBuffer || !m_pDomeMesh->m_pIndexBuffer) return;
  renderer.bindShaders(pPipeline, false);
  if (D3D11Device* pDevice = D3D11Device::getInstance()) {
    pDevice->setBlendState(kSkyBlend, nullptr);
    pDevice->setDepthStencilState(kSkyDepthStencil, 0);
    pDevice->setRasterizerState(kSkyRasterizer);
  }
  TextureResource* arrTextures[2] = {m_pColorMap, m_pDetailMap};
  renderer.setPixelTextures(arrTextures, 2, 0);
  renderer.forgetBoundBuffers();
  renderer.setVertexBuffer(m_pDomeMesh->m_pVertexBuffer);
  IndexBufferResource* pIndices = m_pDomeMesh->m_pIndexBuffer;
  // The whole index buffer is one draw, so its byte size gives the count: 600 bytes are 300
  // indices of 16 bits or 150 of 32 bits.
  const uint32_t uCount = uint32_t(pIndices->getBufferSize() / (pIndices->is32Bit() ? 4 : 2));
  renderer.drawIndexed(pIndices, uCount, 0, 0, 1, 0);
  renderer.forgetBoundBuffers();
}

} // namespace rend
