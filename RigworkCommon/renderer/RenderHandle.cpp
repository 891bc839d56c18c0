/*
 * Ties a renderable's place in its scene's list to the lifetime of a handle, and keeps released
 * ids on a mutex-guarded stack for reuse.
 */
#include "renderer/RenderHandle.h"

#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"

#include <mutex>
#include <vector>

namespace {

std::mutex s_idMutex;
std::vector<uint32_t> s_vecRecycledIds;

// Looked up afresh when adding and when removing, so m_eScene must not change while a handle
// lives, or the removal would search another list. Without a manager both steps are skipped.
RenderableList* listOf(const Renderable& renderable) {
  if (g_rigworkRenderStateManager == nullptr || renderable.m_eScene >= RenderStateManager::Scene_COUNT)
    return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene);
}

} // namespace

namespace RenderableIds {

bool takeRecycledRenderableId(uint32_t& uId) {
  std::lock_guard<std::mutex> lock(s_idMutex);
  if (s_vecRecycledIds.empty()) return false;
  uId = s_vecRecycledIds.back();
  s_vecRecycledIds.pop_back();
  return true;
}

void releaseRenderableId(uint32_t uId) {
  std::lock_guard<std::mutex> lock(s_idMutex);
  s_vecRecycledIds.push_back(uId);
}

} // namespace RenderableIds

RenderHandle::RenderHandle(std::shared_ptr<Renderable> pRenderable, uint64_t uValue)
    : m_pRenderable(std::move(pRenderable)), m_uValue(uValue) {
  if (!m_pRenderable) return;
  if (m_pRenderable->m_eMaterialCategory == MaterialCategory_SlantsFulltransform)
    m_uKindValue = m_pRenderable->m_uKindValue;
  if (RenderableList* pList = listOf(*m_pRenderable)) pList->addRenderable(m_pRenderable.get());
}

RenderHandle::~RenderHandle() {
  if (!m_pRenderable) return;
  // The list was given a raw pointer, so the entry goes before the handle drops its share of the
  // renderable.
  if (RenderableList* pList = listOf(*m_pRenderable)) pList->removeRenderable(m_pRenderable.get());
  m_pRenderable.reset();
}
