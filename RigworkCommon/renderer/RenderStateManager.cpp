#include "renderer/RenderStateManager.h"

#include "core/Assert.h"

RenderStateManager* g_rigworkRenderStateManager = nullptr;

RenderStateManager::RenderStateManager() {
  if (g_rigworkRenderStateManager != nullptr) RW_ASSERT_TEXT("g_rigworkRenderStateManager == nullptr");
  g_rigworkRenderStateManager = this;
}

RenderStateManager::~RenderStateManager() {
  if (g_rigworkRenderStateManager == this) g_rigworkRenderStateManager = nullptr;
}

void RenderStateManager::setViewSize(uint32_t uWidth, uint32_t uHeight) {
  m_uWidth = uWidth;
  m_uHeight = uHeight;
}

int RenderStateManager::init() {
  m_bInitialized = true;
  return 0;
}

void RenderStateManager::shutdown() { m_bInitialized = false; }

void RenderStateManager::render(float /*fDt*/, const Mat4& /*view*/, const Mat4& /*projection*/,
                                const FrameSettings& /*frameSettings*/) {
  ++m_uRenderedFrames;
}

void RenderStateManager::renderGuiScene(float /*fScale*/) {}
