#pragma once
// The render systems' side of drawn effect parts, handed to the effect layer as its part sink: the
// lights of point, spot and ambient light parts go to the render state manager's light manager
// (the frame draws them). Effect part renderables and texts are not made here yet: their create
// calls answer null, as without a sink. Main thread only.
#include "effect/EffectHooks.h"

namespace rend {

class LightManager;

class EffectPartRendering final : public EffectPartSink {
public:
  // Kinds as the effect parts number them.
  static constexpr uint32_t kPointLight = 2, kSpotLight = 3, kAmbientLight = 4;

  // The manager the lights go to; the render state manager's when null.
  explicit EffectPartRendering(LightManager* pLights = nullptr) : m_pLights(pLights) {}

  int32_t createLight(uint32_t uKind, const EffectLightDesc& desc) override;
  void updateLight(uint32_t uKind, int32_t iIndex, const EffectLightDesc& desc) override;
  void removeLight(uint32_t uKind, int32_t iIndex) override;

  void* createRenderable(const std::string&, uint8_t, bool) override;
  void updateRenderable(void*, const EffectPlacement&, bool, const Vec4&, const Vec4&) override {}
  void releaseRenderable(void*) override {}
  void* createText(uint8_t) override;
  void updateText(void*, const TextState&) override {}
  void releaseText(void*) override {}

private:
  LightManager* lights() const;

  LightManager* m_pLights = nullptr;
};

} // namespace rend
