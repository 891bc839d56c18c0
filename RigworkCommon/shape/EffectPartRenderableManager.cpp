#include "shape/EffectPartRenderableManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/Aabb.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "shape/ShapeManager.h"

#include <xxhash.h>

EffectPartRenderableManager* g_rigworkEffectPartRenderableManager = nullptr;

namespace {

// Renderable flag bit 1: a renderable of an effect part.
constexpr uint64_t kEffectPartFlag = 0x2;
// The visualisation variants draw in queues 28 and 29.
constexpr uint64_t kVisualizationQueues = 0x30000000;

uint32_t reverseBytes(uint32_t u) {
  return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
}

} // namespace

EffectPartRenderableManager::EffectPartRenderableManager() {
  RW_ASSERT(g_rigworkEffectPartRenderableManager == nullptr);
  g_rigworkEffectPartRenderableManager = this;
}

EffectPartRenderableManager::~EffectPartRenderableManager() {
  clear();
  if (g_rigworkEffectPartRenderableManager == this) g_rigworkEffectPartRenderableManager = nullptr;
}

uint64_t EffectPartRenderableManager::keyOf(const Uuid& uuid, uint8_t uScene, uint32_t uVariant) {
  const uint32_t uK1 = XXH32(uuid.m_arrBytes.data(), uuid.m_arrBytes.size(), 0);
  const uint32_t uK2 = XXH32(&uScene, 1, uK1);
  const uint8_t arrVariant[4] = {uint8_t(uVariant), uint8_t(uVariant >> 8), uint8_t(uVariant >> 16),
                                 uint8_t(uVariant >> 24)};
  return XXH32(arrVariant, sizeof(arrVariant), uK2);
}

RenderHandle* EffectPartRenderableManager::getOrCreate(const Uuid& uuid, uint8_t uScene, uint32_t uVariant) {
  const uint64_t uKey = keyOf(uuid, uScene, uVariant);
  auto it = m_mapEntries.find(uKey);
  if (it != m_mapEntries.end()) return it->second.get();
  Aabb bounds;
  std::shared_ptr<Renderable> pRenderable =
      g_rigworkShapeManager ? g_rigworkShapeManager->createShapeRenderable(uuid, bounds) : nullptr;
  if (!pRenderable) {
    RW_LOG_ERROR("Failed to create renderable {", uuid.toString(), "}");
    return nullptr;
  }
  if (uVariant == 1 || uVariant == 2) {
    // Variant 1 shows a placement that is valid, variant 2 one that is refused.
    BufferResource* pColors = g_rigworkRenderStateManager
                                  ? g_rigworkRenderStateManager->getVisualizationColorBuffer(uVariant - 1)
                                  : nullptr;
    if (pColors) pRenderable->setConstantBuffer(pColors);
    pRenderable->m_uPassMask = kVisualizationQueues;
  }
  pRenderable->m_eScene = uScene;
  pRenderable->m_uFlags |= kEffectPartFlag;
  const uint32_t uColour = reverseBytes(g_rigworkShapeManager->getDefaultColor(uuid));
  auto pHandle = std::make_unique<RenderHandle>(std::move(pRenderable), uColour);
  return m_mapEntries.emplace(uKey, std::move(pHandle)).first->second.get();
}

void EffectPartRenderableManager::clear() { m_mapEntries.clear(); }
