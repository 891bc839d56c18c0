#include "visualization/BlueprintVisualizationManager.h"

#include "renderer/CreationRendering.h"

namespace {

BlueprintVisualizationHooks& hooks() {
  static BlueprintVisualizationHooks s_hooks;
  return s_hooks;
}

uint32_t indexOf(uint32_t uHandle) { return uHandle & 0xFFFFFFu; }

} // namespace

void setBlueprintVisualizationHooks(BlueprintVisualizationHooks newHooks) { hooks() = std::move(newHooks); }
const BlueprintVisualizationHooks& getBlueprintVisualizationHooks() { return hooks(); }

BlueprintVisualizationManager::BlueprintVisualizationManager() = default;

BlueprintVisualizationManager::~BlueprintVisualizationManager() {
  for (BlueprintVisualization& slot : m_vecSlots)
    slot.reset();
}

uint32_t BlueprintVisualizationManager::allocate(int16_t iWorldId) {
  uint32_t uHandle;
  if (!m_vecFree.empty()) {
    const uint32_t uIndex = m_vecFree.back();
    m_vecFree.pop_back();
    uHandle = uint32_t(m_vecGenerations[uIndex]) << 24 | uIndex;
  } else {
    const size_t uCount = m_vecSlots.size();
    if (uCount == kMaxSlots) return kNoHandle;
    m_vecGenerations.push_back(0);
    m_vecSlots.emplace_back();
    uHandle = uint32_t(uCount);
  }
  m_vecSlots[indexOf(uHandle)].setWorldId(iWorldId);
  return uHandle;
}

bool BlueprintVisualizationManager::isValid(uint32_t uHandle) const {
  const uint32_t uIndex = indexOf(uHandle);
  return uHandle != kNoHandle && uIndex < m_vecSlots.size() &&
         m_vecGenerations[uIndex] == uint8_t(uHandle >> 24);
}

BlueprintVisualization* BlueprintVisualizationManager::get(uint32_t uHandle) {
  return isValid(uHandle) ? &m_vecSlots[indexOf(uHandle)] : nullptr;
}

void BlueprintVisualizationManager::requestAdd(uint32_t uHandle) {
  if (isValid(uHandle)) m_setAdd.insert(uHandle);
}

void BlueprintVisualizationManager::requestUpdate(uint32_t uHandle) {
  if (isValid(uHandle)) m_setUpdate.insert(uHandle);
}

void BlueprintVisualizationManager::requestDestroy(uint32_t uHandle) {
  if (isValid(uHandle)) m_setDestroy.insert(uHandle);
}

void BlueprintVisualizationManager::createBuilderGuide(uint32_t uHandle,
                                                       const std::shared_ptr<ChildShape>& pHost,
                                                       const std::string& sPath, bool bLenient,
                                                       const std::string& sEffectName) {
  BlueprintVisualization* pSlot = get(uHandle);
  if (pSlot == nullptr) return;
  pSlot->createBuilderGuide(pHost, sPath, bLenient, sEffectName);
  m_setUpdate.insert(uHandle);
}

bool BlueprintVisualizationManager::worldHasRenderGroup(int16_t iWorldId) {
  return iWorldId >= 0 && g_rigworkCreationRendering != nullptr &&
         g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId)) != nullptr;
}

void BlueprintVisualizationManager::update(int16_t iShownWorld) {
  // A handle in several sets is rebuilt, then destroyed; its add request is then stale.
  for (uint32_t uHandle : m_setUpdate)
    if (BlueprintVisualization* pSlot = get(uHandle)) {
      pSlot->removeFromRenderGroup();
      pSlot->updateBuilderGuide();
      if (worldHasRenderGroup(pSlot->getWorldId())) pSlot->addToRenderGroup();
    }
  m_setUpdate.clear();
  for (uint32_t uHandle : m_setDestroy)
    if (BlueprintVisualization* pSlot = get(uHandle)) {
      pSlot->reset();
      const uint32_t uIndex = indexOf(uHandle);
      ++m_vecGenerations[uIndex];
      m_vecFree.push_back(uIndex);
    }
  m_setDestroy.clear();
  for (uint32_t uHandle : m_setAdd)
    if (BlueprintVisualization* pSlot = get(uHandle))
      if (worldHasRenderGroup(pSlot->getWorldId())) pSlot->addToRenderGroup();
  m_setAdd.clear();
  // Ghosts of another world stay registered but are not drawn, and keep their last state.
  for (BlueprintVisualization& slot : m_vecSlots) {
    if (!slot.isRegistered()) continue;
    const bool bShown = iShownWorld >= 0 && slot.getWorldId() == iShownWorld;
    slot.setDrawn(bShown);
    if (bShown) slot.frameUpdate(nullptr, nullptr);
  }
}
