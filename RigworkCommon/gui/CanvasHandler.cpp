/*
 * Draws a preview scene into the texture of a GUI canvas and into temporary textures that are
 * saved as image files. Both kinds of drawing start from the canvas's update delegate, which leads
 * to serveUpdate and from there to render, where the shared camera and field of view are combined
 * with the size of the target. Requests wait in a queue until such an update comes, and the ids of
 * those saved move to a second queue that the caller polls.
 */
#include "gui/CanvasHandler.h"

#include "core/Log.h"

#include <MyGUI.h>

#include <cmath>

namespace {
// Shared by every handler and not owned here; it is read anew at each render, so it can be set
// after a canvas is attached.
PreviewRendererInterface* s_pPreviewRenderer = nullptr;
}

void setPreviewRenderer(PreviewRendererInterface* pRenderer) { s_pPreviewRenderer = pRenderer; }
PreviewRendererInterface* getPreviewRenderer() { return s_pPreviewRenderer; }

CanvasHandler::CanvasHandler() = default;

CanvasHandler::~CanvasHandler() {
  release();
  m_deqRequests.clear();
  m_deqFinished.clear();
}

Mat4 CanvasHandler::makeProjection(float fFieldOfView, float fAspectWidth, float fAspectHeight) {
  // The factor is pi / 360, which halves the angle and turns degrees into radians: 45 degrees
  // gives 1 / tan(22.5 degrees), about 2.414, and a 2:1 aspect then scales x by about 1.207.
  const float f = 1.0f / std::tan(fFieldOfView * 0.008726647f);
  const float a = fAspectWidth / fAspectHeight;
  // Reversed depth: the distance 0.1 maps to 1, about 1000 to 0.
  const float A = 419.0f / 4194304.0f;
  // Depth comes out as B / distance - A, so a distance of 1 gives about 0.0999. These constants
  // belong to the fNear and fFar defaults of PreviewDescription, which render leaves as they are.
  const float B = std::nextafter(0.10001f, 0.0f);
  Mat4 m(0.0f);
  m[0][0] = f / a;
  m[1][1] = f;
  m[2][2] = A;
  m[2][3] = -1.0f;
  m[3][2] = B;
  return m;
}

void CanvasHandler::attach(MyGUI::Canvas* pCanvas) {
  release();
  m_pCanvas = pCanvas;
  if (m_pCanvas == nullptr) return;
  m_pCanvas->createTexture(MyGUI::Canvas::TRM_PT_VIEW_ALL, MyGUI::TextureUsage::RenderTarget,
                           MyGUI::PixelFormat::R8G8B8A8);
  // The delegate captures this handler, so release must clear it before the handler goes or takes
  // another canvas.
  const std::function<void(MyGUI::Canvas*, MyGUI::Canvas::Event)> fnUpdate =
      [this](MyGUI::Canvas* /*pSender*/, MyGUI::Canvas::Event event) {
        serveUpdate(event.textureChanged, event.requested);
      };
  m_pCanvas->requestUpdateCanvas = MyGUI::newDelegate(fnUpdate, int64_t(reinterpret_cast<intptr_t>(this)));
  // Attaching resets the background choice, so setDrawBackground has to be called after attach to
  // have an effect.
  m_bDrawBackground = false;
  m_pCanvas->updateTexture();
}

bool CanvasHandler::release() {
  if (m_pCanvas == nullptr) return false;
  // Without a widget manager the GUI is already shut down and its widgets with it, so the canvas
  // is only forgotten, not touched.
  if (MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pCanvas->requestUpdateCanvas.clear();
    if (m_pCanvas->getTexture() != nullptr) m_pCanvas->destroyTexture();
  }
  m_pCanvas = nullptr;
  return true;
}

void CanvasHandler::setCamera(const Mat4& camera, float fFieldOfView) {
  m_camera = camera;
  m_fFieldOfView = fFieldOfView;
  if (m_pCanvas != nullptr) m_pCanvas->updateTexture();
}

int32_t CanvasHandler::addRequest(int32_t iWidth, int32_t iHeight, const std::string& sPath,
                                  bool bDrawBackground) {
  // Ids start at 1, which leaves 0 free for takeFinished to mean that nothing is finished. Queuing
  // does not ask for an update; the request is drawn at the next one, with the camera set by then.
  const int32_t iId = m_iNextRequestId++;
  m_deqRequests.push_back({iId, sPath, bDrawBackground, iWidth, iHeight});
  return iId;
}

int32_t CanvasHandler::takeFinished() {
  if (m_deqFinished.empty()) return 0;
  const int32_t iId = m_deqFinished.front();
  m_deqFinished.pop_front();
  return iId;
}

void CanvasHandler::render(MyGUI::IRenderTarget* pTarget, float fAspectWidth, float fAspectHeight,
                           int32_t iViewportWidth, int32_t iViewportHeight, bool bDrawBackground,
                           const Mat4& view) {
  if (pTarget == nullptr) return;
  const Mat4 projection = makeProjection(m_fFieldOfView, fAspectWidth, fAspectHeight);
  PreviewDescription description;
  description.camera = m_camera;
  description.viewProjection = Mat4(glm::mat4(view) * glm::mat4(projection));
  description.fAspectWidth = fAspectWidth;
  description.fAspectHeight = fAspectHeight;
  description.iViewportWidth = iViewportWidth;
  description.iViewportHeight = iViewportHeight;
  if (bDrawBackground) description.sBackground = kBackground;
  description.lightDirection = m_lightDirection;
  pTarget->begin();
  if (s_pPreviewRenderer != nullptr) s_pPreviewRenderer->renderPreview(description, pTarget);
  pTarget->end();
}

void CanvasHandler::serveUpdate(bool bTextureChanged, bool bRequested) {
  if (!bTextureChanged && !bRequested) return;
  // The aspect comes from the widget's size but the viewport from the texture's real size, as the
  // two can differ.
  if (m_pCanvas != nullptr && m_pCanvas->getTexture() != nullptr)
    render(m_pCanvas->getTexture()->getRenderTarget(), float(m_pCanvas->getWidth()),
           float(m_pCanvas->getHeight()), m_pCanvas->getTextureRealWidth(), m_pCanvas->getTextureRealHeight(),
           m_bDrawBackground, m_view);
  MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  while (!m_deqRequests.empty()) {
    Request request = std::move(m_deqRequests.front());
    m_deqRequests.pop_front();
    // Only a saved picture reports its id; a request that fails at any step leaves the queue
    // without one.
    if (pRender == nullptr) continue;
    // A target of its own name: a GUI texture of the file's name (a window showing the picture
    // the request replaces) stays untouched.
    const std::string sTarget = "CanvasRequest_" + std::to_string(request.iId);
    if (MyGUI::ITexture* pOld = pRender->getTexture(sTarget)) pRender->destroyTexture(pOld);
    MyGUI::ITexture* pTexture = pRender->createTexture(sTarget);
    if (pTexture == nullptr) continue;
    pTexture->createManual(request.iWidth, request.iHeight, MyGUI::TextureUsage::RenderTarget,
                           MyGUI::PixelFormat::R8G8B8A8);
    render(pTexture->getRenderTarget(), float(pTexture->getWidth()), float(pTexture->getHeight()),
           pTexture->getWidth(), pTexture->getHeight(), request.bDrawBackground, Mat4::identity);
    const bool bSaved =
        s_pPreviewRenderer != nullptr && s_pPreviewRenderer->saveTextureToImageFile(sTarget, request.sPath);
    pRender->destroyTexture(pTexture);
    if (bSaved) m_deqFinished.push_back(request.iId);
  }
}
