/*
 * Turns the canvas's preview description into a request for the render state manager, and writes a
 * named GUI render target to an image file.
 */
#include "Boltvale/visual/GuiPreviewRenderer.h"

#include "Resources/TextureUtil.h"
#include "core/Log.h"
#include "gui/render/GuiRenderManager.h"
#include "renderer/RenderStateManager.h"

#include <MyGUI.h>

#include <algorithm>

// The target is only tested for null and not passed on: the drawing goes to whatever target is
// begun at the time. Sizes of zero or less return before the casts to unsigned, where -1 would
// become 4294967295.
void GuiPreviewRenderer::renderPreview(const PreviewDescription& description, MyGUI::IRenderTarget* pTarget) {
  if (pTarget == nullptr || g_rigworkRenderStateManager == nullptr || description.iViewportWidth <= 0 ||
      description.iViewportHeight <= 0)
    return;
  PreviewRequest request;
  request.view = description.camera;
  // The canvas's own view matrix is the identity: its view-projection is the projection.
  request.projection = description.viewProjection;
  request.fNearPlane = description.fNear;
  request.fFarPlane = description.fFar;
  request.uWidth = uint32_t(description.iViewportWidth);
  request.uHeight = uint32_t(description.iViewportHeight);
  request.fTargetHeight = float(description.iViewportHeight);
  request.uPass = description.uViewIndex;
  request.sCubeMap = description.sCubeMap;
  request.lightDirection = description.lightDirection;
  g_rigworkRenderStateManager->renderPreview(request);
  ++m_uRenders;
}

bool GuiPreviewRenderer::saveTextureToImageFile(const std::string& sTextureName, const std::string& sPath) {
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  const std::shared_ptr<gpu::Texture2D> pTexture =
      pRender != nullptr ? GuiRenderManager::getRenderedTexture(pRender->getTexture(sTextureName)) : nullptr;
  // A missing GUI render manager and a name that gives no rendered texture both end here, before
  // anything is written.
  if (!pTexture) {
    RW_LOG_ERROR("The preview picture '", sPath, "' is not written: '", sTextureName,
                 "' is no render target");
    return false;
  }
  return TextureUtil::saveTextureToImageFile(pTexture, sPath, ~0u, ~0u, false);
}

// Built on the first call and kept until the program ends.
GuiPreviewRenderer& guiPreviewRenderer() {
  static GuiPreviewRenderer s_renderer;
  return s_renderer;
}
