/*
 * Turns queued icon requests into image files by drawing the preview scene into named GUI
 * textures. Data passes through two stages: queueCapture creates a texture and stores a request,
 * and the canvas's update callback later finds that texture again by name, renders into it, saves
 * it and destroys it. The camera, light and pass constants are shared by all queued requests and
 * are read only when the callback runs. A canvas therefore has to be attached, and the camera set,
 * before the frame that serves the queue.
 */
#include "Kilnworks/IconCaptureCanvas.h"

#include "Resources/BufferResource.h"
#include "Resources/TextureUtil.h"
#include "core/Log.h"
#include "gui/render/GuiRenderManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"

#include <MyGUI.h>

#include <functional>

IconCaptureCanvas::IconCaptureCanvas(bool bCharacter, const std::string& sCubeMap)
    : m_bCharacter(bCharacter), m_sCubeMap(sCubeMap) {}

IconCaptureCanvas::~IconCaptureCanvas() {
  releaseTexture();
  m_deqCaptures.clear();
}

// The name is the only link between queueCapture and capture, so both must derive it here.
// "Icons/ab.png" has its last slash at index 5, so the name starts at index 6: "ab.png". A path
// without a slash is used whole.
std::string IconCaptureCanvas::targetNameOf(const std::string& sPath) {
  const size_t uSlash = sPath.rfind('/');
  return uSlash == std::string::npos ? sPath : sPath.substr(uSlash + 1);
}

// Passing null only detaches the current canvas.
void IconCaptureCanvas::attach(MyGUI::Canvas* pCanvas) {
  releaseTexture();
  m_pCanvas = pCanvas;
  if (m_pCanvas == nullptr) return;
  m_pCanvas->createTexture(MyGUI::Canvas::TRM_PT_VIEW_ALL, MyGUI::TextureUsage::RenderTarget,
                           MyGUI::PixelFormat::R8G8B8A8);
  m_pCanvas->requestUpdateCanvas.clear();
  const std::function<void(MyGUI::Canvas*, MyGUI::Canvas::Event)> fnUpdate =
      [this](MyGUI::Canvas* /*pSender*/, MyGUI::Canvas::Event event) {
        serveUpdate(event.textureChanged, event.requested);
      };
  // The delegate captures this object, so it must be cleared before the object dies; the
  // destructor does that through releaseTexture. The object's address serves as the delegate's id.
  m_pCanvas->requestUpdateCanvas = MyGUI::newDelegate(fnUpdate, int64_t(reinterpret_cast<intptr_t>(this)));
  m_pCanvas->updateTexture();
}

bool IconCaptureCanvas::releaseTexture() {
  if (m_pCanvas == nullptr) return false;
  // Once the GUI has shut down, its widgets are gone and the pointer may dangle, so it is then
  // only forgotten, not used.
  if (MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pCanvas->requestUpdateCanvas.clear();
    if (m_pCanvas->getTexture() != nullptr) m_pCanvas->destroyTexture();
  }
  m_pCanvas = nullptr;
  return true;
}

void IconCaptureCanvas::setMatrices(const Mat4& projection, const Mat4& view) {
  m_projection = projection;
  m_view = view;
  if (m_pCanvas != nullptr) m_pCanvas->updateTexture();
}

// The request is queued even when no target could be created; capture then finds none and counts
// it as failed. A canvas size of 400 with an icon size of 100 gives four rendered pixels per icon
// pixel in each direction.
void IconCaptureCanvas::queueCapture(int32_t iIconWidth, int32_t iIconHeight, int32_t iCanvasWidth,
                                     int32_t iCanvasHeight, const std::string& sPath) {
  if (MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr()) {
    const std::string sName = targetNameOf(sPath);
    // Two captures of one file name in a frame would share a target: the later one replaces it.
    if (MyGUI::ITexture* pOld = pRender->getTexture(sName)) pRender->destroyTexture(pOld);
    MyGUI::ITexture* pTexture = pRender->createTexture(sName);
    if (pTexture != nullptr)
      pTexture->createManual(iCanvasWidth, iCanvasHeight, MyGUI::TextureUsage::RenderTarget,
                             MyGUI::PixelFormat::R8G8B8A8);
  }
  m_deqCaptures.push_back({sPath, iIconWidth, iIconHeight});
}

void IconCaptureCanvas::serveUpdate(bool bTextureChanged, bool bRequested) {
  if (!bTextureChanged && !bRequested) return;
  while (!m_deqCaptures.empty()) {
    // The request is moved out before the pop destroys its element. A failed capture is not queued
    // again: three requests with one failure leave 2 written and 1 failed.
    const CaptureRequest request = std::move(m_deqCaptures.front());
    m_deqCaptures.pop_front();
    if (capture(request))
      ++m_uWritten;
    else
      ++m_uFailed;
  }
}

bool IconCaptureCanvas::capture(const CaptureRequest& request) {
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  if (pRender == nullptr) return false;
  const std::string sName = targetNameOf(request.sPath);
  MyGUI::ITexture* pTexture = pRender->getTexture(sName);
  if (pTexture == nullptr || pTexture->getRenderTarget() == nullptr) {
    RW_LOG_ERROR("The icon '", request.sPath, "' is not written: its target '", sName, "' is missing");
    if (pTexture != nullptr) pRender->destroyTexture(pTexture);
    return false;
  }
  renderPreview(pTexture->getRenderTarget(), pTexture->getWidth(), pTexture->getHeight());
  const std::shared_ptr<gpu::Texture2D> pRendered = GuiRenderManager::getRenderedTexture(pTexture);
  // The routine logs its own failures; the target is given back either way.
  const bool bSaved =
      pRendered && TextureUtil::saveTextureToImageFile(pRendered, request.sPath, uint32_t(request.iIconWidth),
                                                       uint32_t(request.iIconHeight), false);
  pRender->destroyTexture(pTexture);
  return bSaved;
}

void IconCaptureCanvas::renderPreview(MyGUI::IRenderTarget* pTarget, int32_t iWidth, int32_t iHeight) const {
  // Begin and end stay paired even when nothing can be drawn.
  pTarget->begin();
  if (g_rigworkRenderStateManager != nullptr && iWidth > 0 && iHeight > 0) {
    // The GUI has drawn with its own shaders and buffers since the renderer last did: the renderer
    // must bind its own again rather than take them for still bound.
    if (rend::Renderer* pRenderer = g_rigworkRenderStateManager->getRenderer()) pRenderer->forgetBoundState();
    PreviewRequest request;
    request.view = m_view;
    request.projection = m_projection;
    request.uWidth = uint32_t(iWidth);
    request.uHeight = uint32_t(iHeight);
    request.fTargetHeight = float(iHeight);
    request.fNearPlane = kNearPlane;
    request.fFarPlane = kFarPlane;
    request.uPass = getLayerMask();
    request.sCubeMap = m_sCubeMap;
    request.lightDirection = m_lightDirection;
    if (m_pPassConstants != nullptr) m_pPassConstants->bind(m_uPassConstantSlot);
    g_rigworkRenderStateManager->renderPreview(request);
  }
  pTarget->end();
}
