/*
 * Hands out one shared render handle per combination of shape, scene and variant, and collects the
 * instances that effects add to it in a frame. The sink methods at the end forward to the manager
 * in the global pointer and pass handles around as untyped pointers. In a frame beginFrame has to
 * come first, as it empties the instance lists; then each block part sets its size before it adds
 * its instance, because the size is read from the handle at that moment.
 */
#include "shape/EffectPartRenderableManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/Aabb.h"
#include "core/math/Transform.h"
#include "renderer/FullTransformShapes.h"
#include "renderer/ParticleMeshRendering.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "shape/ShapeManager.h"

#include <xxhash.h>

#include <cstring>

EffectPartRenderableManager* g_rigworkEffectPartRenderableManager = nullptr;

namespace {

// Renderable flag bit 1: a renderable of an effect part.
constexpr uint64_t kEffectPartFlag = 0x2;
// The visualisation variants draw in queues 28 and 29.
constexpr uint64_t kVisualizationQueues = 0x30000000;

// Turns 0x11223344 into 0x44332211.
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

// Each hash seeds the next, so the result depends on all three inputs. The variant is split by
// shifts, which gives the same key on either byte order. Only the low 32 bits of the returned
// value are used.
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
  // A block is one cube scaled to the part's size in blocks; a slant takes its size in its instances.
  const bool bBlock = rend::isStandaloneBlock(*pRenderable);
  // Any other variant keeps the pass mask and constant buffer the shape's renderable came with.
  // Without a render state manager the queues still change but the colours do not.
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
  // The shape manager needs no null test here: without it there would be no renderable and the
  // method would have returned. A stored colour of 0xFF332211 becomes 0x112233FF.
  const uint32_t uColour = reverseBytes(g_rigworkShapeManager->getDefaultColor(uuid));
  // Nothing is drawn until an effect adds an instance.
  if (pRenderable->m_eMaterialCategory == MaterialCategory_PartsFulltransform)
    pRenderable->resizeInstances<rend::InstanceDataPartsFulltransform>(0);
  else if (rend::isStandaloneSlant(*pRenderable))
    pRenderable->resizeInstances<rend::InstanceDataEffect>(0);
  // The renderable is moved into the handle here, so everything that reads it, the block test
  // included, has to come before.
  auto pHandle = std::make_unique<RenderHandle>(std::move(pRenderable), uColour);
  // The set holds a plain pointer to a handle the map owns. Moving the unique_ptr into the map
  // does not change the handle's address, so the pointer stays good.
  if (bBlock) m_setBlocks.insert(pHandle.get());
  return m_mapEntries.emplace(uKey, std::move(pHandle)).first->second.get();
}

void EffectPartRenderableManager::clear() {
  // The set is emptied first so that it holds no pointer to a destroyed handle. Handles given out
  // earlier must not be used after this; they have to be requested again.
  m_setBlocks.clear();
  m_mapEntries.clear();
}

void EffectPartRenderableManager::beginFrame() {
  for (auto& [uKey, pHandle] : m_mapEntries) {
    Renderable& renderable = *pHandle->getRenderable();
    // The instance type named in the resize must match the one addInstance uses for the same
    // renderable. Renderables of other kinds are left as they are.
    if (renderable.m_eMaterialCategory == MaterialCategory_PartsFulltransform)
      renderable.resizeInstances<rend::InstanceDataPartsFulltransform>(0);
    else if (rend::isStandaloneSlant(renderable))
      renderable.resizeInstances<rend::InstanceDataEffect>(0);
  }
}

void EffectPartRenderableManager::addInstance(RenderHandle& entry, const Transform& transform,
                                              uint32_t uColour) {
  Renderable& renderable = *entry.getRenderable();
  if (rend::isStandaloneSlant(renderable)) {
    // The slant's program shapes the wedge from the size code: the placement keeps its own scale.
    renderable.addInstance(transform, rend::slantInstanceBytes(uColour, Vec3i(entry.m_vCounts),
                                                               uint8_t(renderable.m_uKindValue & 0xFF)));
    return;
  }
  // What is neither a slant nor in this category gets no instance; the request is dropped.
  if (renderable.m_eMaterialCategory != MaterialCategory_PartsFulltransform) return;
  Transform placed = transform;
  // With a scale of 1 and a size of 4 x 8 x 2 cells the cube is drawn 1 x 2 x 0.5 metres.
  if (isBlock(entry)) placed.setScale(transform.getScale() * 0.25f * Vec3(entry.m_vCounts));
  rend::InstanceDataPartsFulltransform data{};
  const size_t uIndex = renderable.addInstance(placed, data);
  // The colour goes over the first four bytes of the instance just added; when no bytes are
  // returned the instance stays as it was added.
  if (uint8_t* pBytes = renderable.getInstanceBytes(uIndex, rend::InstanceDataPartsFulltransform::kSize))
    std::memcpy(pBytes, &uColour, sizeof(uColour)); // the packed colour, red in the top byte
}

// ---- the effect layer's sink ----

bool EffectShapeParts::hasManager() const { return g_rigworkEffectPartRenderableManager != nullptr; }

// The effect's layer serves as the render scene. The manager keeps ownership of the result, which
// is null without a manager or when the shape has no renderable.
void* EffectShapeParts::getShape(const Uuid& shapeUuid, uint8_t uLayer, uint32_t uVariant) {
  return g_rigworkEffectPartRenderableManager
             ? g_rigworkEffectPartRenderableManager->getOrCreate(shapeUuid, uLayer, uVariant)
             : nullptr;
}

// The size sits on the handle that all users of the shape share, so parts of different sizes must
// each set theirs right before adding their instance.
void EffectShapeParts::setBlockSize(void* pShape, const int32_t (&arrSize)[3]) {
  if (auto* pHandle = static_cast<RenderHandle*>(pShape))
    pHandle->m_vCounts = glm::ivec3(arrSize[0], arrSize[1], arrSize[2]);
}

// A null shape gives opaque white.
uint32_t EffectShapeParts::getColour(const void* pShape) const {
  const auto* pHandle = static_cast<const RenderHandle*>(pShape);
  // The handle keeps the shape's colour already turned into 0xRRGGBBAA (the shape database keeps
  // its bytes the other way round).
  return pHandle ? uint32_t(pHandle->getValue()) : 0xFFFFFFFFu;
}

void EffectShapeParts::addInstance(void* pShape, const EffectPlacement& placement, uint32_t uColour) {
  auto* pHandle = static_cast<RenderHandle*>(pShape);
  if (!pHandle || !g_rigworkEffectPartRenderableManager) return;
  g_rigworkEffectPartRenderableManager->addInstance(
      *pHandle, Transform(placement.position, placement.rotation, placement.scale), uColour);
}

void EffectShapeParts::beginFrame() {
  if (g_rigworkEffectPartRenderableManager) g_rigworkEffectPartRenderableManager->beginFrame();
}
