/*
 * Translates the description of a GUI preview into a request for the render state manager and
 * counts the requests handed over. Callers can share one instance through guiPreviewRenderer.
 */
#include "Boltvale/GuiPreviewRenderer.h"

#include "core/Log.h"
#include "renderer/RenderStateManager.h"

#include <algorithm>

void GuiPreviewRenderer::renderPreview(const PreviewDescription& description, MyGUI::IRenderTarget* pTarget) {
  // The sizes are tested while still signed: a width of -1 would turn into 4294967295 in the cast
  // to uint32_t below. A rejected call leaves m_uRenders unchanged.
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
  g_rigworkRenderStateManager->renderPreview(request);
  ++m_uRenders;
}

bool GuiPreviewRenderer::saveTextureToImageFile(const std::string& /*sTextureName*/,
                                                const std::string& sPath) {
  RW_LOG_WARNING("The preview picture '", sPath, "' is not written: render targets cannot be saved yet");
  return false;
}

GuiPreviewRenderer& guiPreviewRenderer() {
  // Constructed on the first call and kept until the program ends, so m_uRenders adds up over all
  // users of this instance.
  static GuiPreviewRenderer s_renderer;
  return s_renderer;
}
