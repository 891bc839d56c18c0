/*
 * Holds at most one preview renderer and carries it through its life: it is made and listed in
 * open, given a camera by update, and unlisted and freed in close. The pointer itself is the open
 * state, so between a close and the next open the update and resize calls do nothing and the
 * texture is null.
 */
#include "PlotsmithCommon/CameraViewRenderer.h"

#include "core/Assert.h"
#include "renderer/CutscenePreviewRenderer.h"
#include "renderer/DebugDrawer.h"
#include "renderer/RenderStateManager.h"

namespace plotsmith {

namespace {

// The window leaves out the overlay queues of the editor's own markers and the visualisation.
constexpr uint64_t kWindowHiddenQueues = 0x4002000000ull;

} // namespace

CameraViewRenderer::CameraViewRenderer() = default;

CameraViewRenderer::~CameraViewRenderer() {
  // close reports a preview that is not open, so it is called only when there is one.
  if (m_pRenderer) close();
}

void CameraViewRenderer::open(uint32_t uWidth, uint32_t uHeight) {
  if (m_pRenderer != nullptr) {
    RW_ASSERT_TEXT("m_pRenderer == nullptr");
    return;
  }
  m_pRenderer = std::make_unique<CutscenePreviewRenderer>();
  m_pRenderer->init(uWidth, uHeight);
  // Only the hidden queues' bits are cleared; the other passes stay as the preview has them.
  m_pRenderer->m_uPassMask &= ~kWindowHiddenQueues;
  if (RenderStateManager* pStates = g_rigworkRenderStateManager) pStates->addSecondaryView(m_pRenderer.get());
}

void CameraViewRenderer::close() {
  if (m_pRenderer == nullptr) {
    RW_ASSERT_TEXT("m_pRenderer");
    return;
  }
  // Unlisted before it is freed, because the manager was given a raw pointer.
  if (RenderStateManager* pStates = g_rigworkRenderStateManager)
    pStates->removeSecondaryView(m_pRenderer.get());
  m_pRenderer.reset();
}

void CameraViewRenderer::resize(uint32_t uWidth, uint32_t uHeight) {
  if (m_pRenderer) m_pRenderer->createTargets(uWidth, uHeight);
}

void CameraViewRenderer::update(const View& view, bool bVisible) {
  if (!m_pRenderer) return;
  m_pRenderer->setView(view.position, view.orientation);
  m_pRenderer->setProjection(view.fFov, view.fNear, view.fFar);
  m_pRenderer->m_bEnabled = bVisible;
  // The preview has taken the camera and the disabled flag by now; only the outline is skipped.
  if (!bVisible) return;
  if (RenderStateManager* pStates = g_rigworkRenderStateManager)
    if (rend::DebugDrawer* pDrawer = pStates->getDebugDrawer())
      pDrawer->drawFrustum(m_pRenderer->getCamera().view, m_pRenderer->getCamera().projection,
                           Vec4(1.0f, 1.0f, 1.0f, 1.0f));
}

TextureResource* CameraViewRenderer::getResultTexture() const {
  return m_pRenderer ? m_pRenderer->getResultTexture() : nullptr;
}

} // namespace plotsmith
