#include "renderer/ImpostorManager.h"

#include "Resources/BufferResource.h"
#include "renderer/Renderer.h"

bool ImpostorManager::bindForPass(uint32_t uPermutation, rend::Renderer& renderer) {
  if (uPermutation > 1) return false;
  const Pipeline* pPipeline = uPermutation == 1 ? m_pGBufferPipeline : m_pDepthPipeline;
  if (m_pConstantBuffer && m_pConstantBuffer->getBuffer())
    m_pConstantBuffer->getBuffer()->bindVertexShaderConstants(6);
  renderer.setPixelTextures(m_arrTextures, 2, 0);
  if (pPipeline) renderer.bindShaders(pPipeline, false);
  return true;
}
