#pragma once
// The renderables of effect parts that show a shape, shared by every effect instance that asks for
// the same shape, render scene and variant, and kept in their scene's renderable list until the
// table is cleared. One per game, made beside the effect manager. Main thread (the render owner's).
#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class RenderHandle;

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

private:
  std::unordered_map<uint64_t, std::unique_ptr<RenderHandle>> m_mapEntries;
};

extern EffectPartRenderableManager* g_rigworkEffectPartRenderableManager;
