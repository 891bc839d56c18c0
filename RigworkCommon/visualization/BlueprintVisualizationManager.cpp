/*
 * Keeps the ghosts in a pool of reusable slots and gives callers handles that stop matching once
 * their slot is freed. Add, update and destroy requests are only collected when made; update()
 * applies them in a fixed order, then advances the registered ghosts of the shown world. Two line
 * batches are shared by all guides: cleared each frame, filled by the slots and submitted last.
 */
#include "visualization/BlueprintVisualizationManager.h"

#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "renderer/CreationRendering.h"

namespace {

// Built on first call, so hooks can be set even during static initialisation of other code.
BlueprintVisualizationHooks& hooks() {
  static BlueprintVisualizationHooks s_hooks;
  return s_hooks;
}

// The low 24 bits are the slot index, the top 8 its generation: 0x02000005 is slot 5 in generation
// 2.
uint32_t indexOf(uint32_t uHandle) { return uHandle & 0xFFFFFFu; }

} // namespace

void setBlueprintVisualizationHooks(BlueprintVisualizationHooks newHooks) { hooks() = std::move(newHooks); }
const BlueprintVisualizationHooks& getBlueprintVisualizationHooks() { return hooks(); }

namespace {

// The guides' lines are drawn with the visualisation pass in render queue 31, textured along
// their length: arrows and balls moving from the first end to the second, or the error stripes.
constexpr uint64_t kGuideLineQueues = 0x80000000ull;
constexpr float kGuideLineWidth = 0.065f;

// Returns null and leaves pTexture untouched while either global manager is missing. The texture
// is handed out because the caller has to release it after the batch.
std::unique_ptr<LineBatch> makeGuideLines(const char* szTexture, float fTextureParameter,
                                          TextureResource*& pTexture) {
  if (g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr) return nullptr;
  auto pBatch = std::make_unique<LineBatch>();
  pTexture = g_rigworkResourceManager->loadFileTexture(szTexture, -1, -1,
                                                       resource::TextureResourceLayout_RGBA8, 0, 7);
  pBatch->create("Visualization", kGuideLineQueues, pTexture, kGuideLineWidth, fTextureParameter);
  return pBatch;
}

} // namespace

// Both resource managers must exist by now: the batches are made only here, and a null one stays
// null, so guides then draw no lines.
BlueprintVisualizationManager::BlueprintVisualizationManager()
    : m_pArrowLines(makeGuideLines("$GAME_DATA/Textures/ConnectTool/t_connection_arrowballs.tga", -1.25f,
                                   m_arrLineTextures[0])),
      m_pErrorLines(makeGuideLines("$GAME_DATA/Textures/ConnectTool/t_connection_error.tga", 0.125f,
                                   m_arrLineTextures[1])) {}

// The batches go before the textures they were created with.
BlueprintVisualizationManager::~BlueprintVisualizationManager() {
  for (LineBatch* pBatch : {m_pArrowLines.get(), m_pErrorLines.get()})
    if (pBatch != nullptr) pBatch->destroy();
  for (TextureResource* pTexture : m_arrLineTextures)
    if (pTexture != nullptr && g_rigworkResourceManager != nullptr)
      g_rigworkResourceManager->destroyFileTexture(pTexture);
  for (BlueprintVisualization& slot : m_vecSlots)
    slot.reset();
}

uint32_t BlueprintVisualizationManager::allocate(int16_t iWorldId) {
  uint32_t uHandle;
  if (!m_vecFree.empty()) {
    const uint32_t uIndex = m_vecFree.back();
    m_vecFree.pop_back();
    // The generation was already raised when the slot was freed, so handles to its former ghost do
    // not match this one.
    uHandle = uint32_t(m_vecGenerations[uIndex]) << 24 | uIndex;
  } else {
    const size_t uCount = m_vecSlots.size();
    // Checked before either array grows, so slots and generations keep equal lengths. isValid()
    // refuses kNoHandle, which turns later requests with it into no-ops.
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
  // The bounds test must come before the generation is read.
  return uHandle != kNoHandle && uIndex < m_vecSlots.size() &&
         m_vecGenerations[uIndex] == uint8_t(uHandle >> 24);
}

BlueprintVisualization* BlueprintVisualizationManager::get(uint32_t uHandle) {
  return isValid(uHandle) ? &m_vecSlots[indexOf(uHandle)] : nullptr;
}

// Validity is tested again in update(), since the slot may be destroyed before the request is
// applied.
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
  // The guide is set up at once, but its ghosts are built and registered by the next update().
  m_setUpdate.insert(uHandle);
}

// Negative ids are refused before the cast: kNoWorld (-2) would otherwise become world 65534.
bool BlueprintVisualizationManager::worldHasRenderGroup(int16_t iWorldId) {
  return iWorldId >= 0 && g_rigworkCreationRendering != nullptr &&
         g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId)) != nullptr;
}

void BlueprintVisualizationManager::update(int16_t iShownWorld) {
  // A handle in several sets is rebuilt, then destroyed; its add request is then stale.
  for (uint32_t uHandle : m_setUpdate)
    if (BlueprintVisualization* pSlot = get(uHandle)) {
      // Taken out before the rebuild and added again after it, so the registration reflects the
      // new ghosts. Without a render group the ghost stays unregistered and the slot loop below
      // skips it.
      pSlot->removeFromRenderGroup();
      pSlot->updateBuilderGuide();
      if (worldHasRenderGroup(pSlot->getWorldId())) pSlot->addToRenderGroup();
    }
  m_setUpdate.clear();
  for (uint32_t uHandle : m_setDestroy)
    if (BlueprintVisualization* pSlot = get(uHandle)) {
      // Reset before the index is put on the free list, because allocate() only sets the world id
      // of a reused slot.
      pSlot->reset();
      const uint32_t uIndex = indexOf(uHandle);
      // From here get() returns null for the old handle, including one still waiting in m_setAdd.
      ++m_vecGenerations[uIndex];
      m_vecFree.push_back(uIndex);
    }
  m_setDestroy.clear();
  for (uint32_t uHandle : m_setAdd)
    if (BlueprintVisualization* pSlot = get(uHandle))
      if (worldHasRenderGroup(pSlot->getWorldId())) pSlot->addToRenderGroup();
  // Requests whose world had no render group are dropped too, not retried next frame.
  m_setAdd.clear();
  // Last frame's lines go; the guides on screen add this frame's.
  for (LineBatch* pBatch : {m_pArrowLines.get(), m_pErrorLines.get()})
    if (pBatch != nullptr) pBatch->clear();
  // Ghosts of another world stay registered but are not drawn, and keep their last state.
  for (BlueprintVisualization& slot : m_vecSlots) {
    if (!slot.isRegistered()) continue;
    // A negative shown world hides every registered ghost.
    const bool bShown = iShownWorld >= 0 && slot.getWorldId() == iShownWorld;
    slot.setDrawn(bShown);
    if (bShown) slot.frameUpdate(m_pArrowLines.get(), m_pErrorLines.get());
  }
  // Submitted only after all slots have added their lines.
  for (LineBatch* pBatch : {m_pArrowLines.get(), m_pErrorLines.get()})
    if (pBatch != nullptr) pBatch->submit();
}
