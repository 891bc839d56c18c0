/*
 * Draws an engine texture through the toolkit's manual render hook in place of the GUI texture.
 * Creating the draw item marks it for manual drawing; at render time the hook binds the vertices,
 * chooses between the layered program and the GUI's own shaders, draws, and then puts the GUI
 * renderer's state back. The register and unregister functions add and remove two factories, one
 * for the sub-skin and one for its states.
 */
#include "MyGuiCommon/TextureSubSkin.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <MyGUI.h>
#include <MyGUI_CommonStateInfo.h>
#include <MyGUI_RenderItem.h>

#include <algorithm>

// Counts only quads that reached the draw call; a texture still loading or a batch that could not
// be bound adds nothing.
size_t TextureSubSkin::s_uDrawn = 0;

TextureSubSkin::TextureSubSkin() {
  // A render item of its own, so that the manual draw below is the only one it holds.
  mSeparate = true;
}

void TextureSubSkin::createDrawItem(MyGUI::ITexture* pTexture, MyGUI::ILayerNode* pNode) {
  MyGUI::SubSkin::createDrawItem(pTexture, pNode);
  // The base class makes the render item, so the flag can only be set after its call.
  if (mRenderItem != nullptr) mRenderItem->setManualRender(true);
}

void TextureSubSkin::doManualRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* /*pTexture*/,
                                    size_t uCount) {
  auto* pGui = dynamic_cast<GuiRenderManager*>(MyGUI::RenderManager::getInstancePtr());
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  // Nothing to show until the texture is set and its image is on the device.
  if (mTexture == nullptr || pGui == nullptr || pDevice == nullptr || pDevice->getContext() == nullptr)
    return;
  if (mTexture->getLoadState() != TextureLoadState_Loaded) return;
  // The image and its view are fetched at each draw and not kept, so a texture that changes its
  // image is followed.
  rend::D3D11Texture* pCurrent = mTexture->getTexture();
  gpu::ShaderResourceView* pView = pCurrent != nullptr ? pCurrent->getSRV() : nullptr;
  if (pView == nullptr) return;
  RenderStateManager* pStates = RenderStateManager::s_pInstance;
  // Marks the texture as in use at the time of the last present. This is optional: without a
  // renderer the quad is still drawn.
  if (rend::Renderer* pRenderer = pStates != nullptr ? pStates->getRenderer() : nullptr)
    mTexture->markUsed(uint64_t(pRenderer->getPreviousPresentTime()));
  // No texture is passed with the batch, since the engine's view is bound to slot 0 further down.
  if (!pGui->bindBatch(pBuffer, nullptr)) return;
  gpu::Context& context = *pDevice->getContext();

  const uint32_t uLayers = mTexture->getArraySize();
  const Pipeline* pLayered =
      g_rigworkMaterialManager != nullptr ? g_rigworkMaterialManager->m_pGuiTextureBoxArrayPipeline : nullptr;
  BufferResource* pBlock = nullptr;
  // The layered program is used only when the texture has several layers and every object it needs
  // exists; otherwise the GUI's shaders draw the view.
  if (uLayers > 1 && pLayered != nullptr && pLayered->pProgram != nullptr &&
      g_rigworkResourceManager != nullptr) {
    // The layer past the last shows the last one.
    const float arrBlock[4] = {float(std::min<int64_t>(int64_t(uLayers) - 1, std::max<int32_t>(mSlice, 0))),
                               0.0f, 0.0f, 0.0f};
    // The block is four floats, 16 bytes, as Direct3D 11 wants constant buffers in multiples of
    // 16. Its first float is the layer: with 6 layers, slice 9 becomes 5 and slice -1 becomes 0.
    pBlock = g_rigworkResourceManager->borrowBuffer(sizeof(arrBlock), sizeof(arrBlock),
                                                    resource::BufferType_Constant);
    if (pBlock != nullptr) {
      pBlock->writeData(arrBlock, sizeof(arrBlock));
      pBlock->bind(0);
    }
    gpu::InputLayout* pLayout = pLayered->pLayout ? pLayered->pLayout->m_pDxLayout.get() : nullptr;
    if (pLayout != nullptr) context.setInputLayout(pLayout);
    context.setVertexShader(pLayered->pProgram->m_pVertexShader.get());
    context.setPixelShader(pLayered->pProgram->m_pPixelShader.get());
  } else {
    pGui->bindOwnShaders();
  }
  // Comes after the program is bound and replaces only the blending, so it works with either set
  // of shaders.
  if (mAlternateBlend) pGui->bindOpaqueBlend();
  context.setPixelShaderResources(0, 1, &pView);
  pGui->drawBound(uCount);
  ++s_uDrawn;
  // The device's bound-program records no longer match what this draw bound.
  pDevice->m_pBoundInputLayout = nullptr;
  pDevice->m_pBoundVertexShader = nullptr;
  pDevice->m_pBoundPixelShader = nullptr;
  // The draw changed the shaders and perhaps the blending, so the GUI's own state is restored
  // before its next batch.
  pGui->rebindOwnState();
  // The borrowed buffer goes back only after the draw that reads it was issued.
  if (pBlock != nullptr) g_rigworkResourceManager->returnBorrowedBuffer(pBlock);
}

void registerTextureSubSkin() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sSubSkins = MyGUI::SubWidgetManager::getInstance().getCategoryName();
  const std::string& sStates = MyGUI::SubWidgetManager::getInstance().getStateCategoryName();
  // The two categories are tested apart, so a repeated call adds nothing and a half-done
  // registration is completed.
  if (!factories.isFactoryExist(sSubSkins, TextureSubSkin::getClassTypeName()))
    factories.registerFactory<TextureSubSkin>(sSubSkins);
  // Its states are those of a plain sub-skin: a region of the skin's texture.
  if (!factories.isFactoryExist(sStates, TextureSubSkin::getClassTypeName()))
    factories.registerFactory<MyGUI::SubSkinStateInfo>(sStates, TextureSubSkin::getClassTypeName());
}

// May be called after the toolkit has shut down: without its managers there is nothing left to
// unregister from.
void unregisterTextureSubSkin() {
  if (MyGUI::FactoryManager::getInstancePtr() == nullptr ||
      MyGUI::SubWidgetManager::getInstancePtr() == nullptr)
    return;
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  factories.unregisterFactory<TextureSubSkin>(MyGUI::SubWidgetManager::getInstance().getCategoryName());
  factories.unregisterFactory(MyGUI::SubWidgetManager::getInstance().getStateCategoryName(),
                              TextureSubSkin::getClassTypeName());
}
