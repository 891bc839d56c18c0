#pragma once
// The renderables of effect parts that show a shape, shared by every effect instance that asks for
// the same shape, render scene and variant, and kept in their scene's renderable list until the
// table is cleared. One per game, made beside the effect manager. Each entry draws the instances
// the effects add in a frame (its list is emptied when the effects' frame begins). Main thread (the
// render owner's).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "effect/EffectHooks.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class RenderHandle;
class Transform;

class EffectPartRenderableManager {
public:
  EffectPartRenderableManager();
  ~EffectPartRenderableManager();
  EffectPartRenderableManager(const EffectPartRenderableManager&) = delete;
  EffectPartRenderableManager& operator=(const EffectPartRenderableManager&) = delete;

  // The key of a request: XXH32 of the uuid's bytes, then of the scene byte seeded with that, then
  // of the variant's four bytes (little-endian) seeded with the second.
  static uint64_t keyOf(const Uuid& uuid, uint8_t uScene, uint32_t uVariant);

  // The entry of the shape for the scene and variant, made on first request from the shape
  // database's renderable (scene set, flag bit 1 set; variants 1 and 2, the visualisation's, drawn
  // in queues 28 and 29 with the render state manager's visualisation colours of slot 0 or 1): its handle
  // lists it in its scene while it lives; its value is the shape's default colour with its bytes reversed.
  // Null (logged, nothing kept, so a later request tries again) when the shape has no renderable.
  RenderHandle* getOrCreate(const Uuid& uuid, uint8_t uScene, uint32_t uVariant);
  // Lets every entry go: each renderable leaves its list.
  void clear();
  size_t size() const { return m_mapEntries.size(); }

  // Every entry's instances of the frame dropped.
  void beginFrame();
  // One instance of the entry this frame, in a colour (0xRRGGBBAA). A block's renderable is a cube
  // of one metre: it is drawn a quarter metre a cell at its handle's size in cells.
  void addInstance(RenderHandle& entry, const Transform& transform, uint32_t uColour);
  bool isBlock(const RenderHandle& entry) const { return m_setBlocks.count(&entry) != 0; }

private:
  std::unordered_map<uint64_t, std::unique_ptr<RenderHandle>> m_mapEntries;
  std::unordered_set<const RenderHandle*> m_setBlocks;
};

// The effect layer's shape sink over the manager of the moment (g_rigworkEffectPartRenderableManager,
// which may be missing). The program hands one to the effect hooks at start-up.
class EffectShapeParts final : public EffectShapeSink {
public:
  bool hasManager() const override;
  void* getShape(const Uuid& shapeUuid, uint8_t uLayer, uint32_t uVariant) override;
  void setBlockSize(void* pShape, const int32_t (&arrSize)[3]) override;
  uint32_t getColour(const void* pShape) const override;
  void addInstance(void* pShape, const EffectPlacement& placement, uint32_t uColour) override;
  void beginFrame() override;
};

extern EffectPartRenderableManager* g_rigworkEffectPartRenderableManager;
