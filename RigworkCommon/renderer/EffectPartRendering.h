#pragma once
// The render systems' side of drawn effect parts, handed to the effect layer as its part sink: the
// lights of point, spot and ambient light parts go to the render state manager's light manager
// (the frame draws them); renderable parts are renderable files of the effect (full-transform part)
// materials listed in the instance's layer's scene, with their two shader values in a
// "CB_EFFECT_PARAMS" buffer of their own; text parts are text renderables of the render state
// manager's text manager. Main thread only.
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

  // The render mask bit a marker renderable is drawn in (the visualisation overlay's queue 36),
  // and the bits every other one leaves (the visualisation queues).
  static constexpr uint64_t kMarkerPassMask = 0x1000000000ull;
  static constexpr uint64_t kVisualizationPasses = 0x3FFC000000ull;

  void* createRenderable(const std::string& sName, uint8_t uLayer, bool bMarker) override;
  void updateRenderable(void* pRenderable, const EffectPlacement& placement, bool bVisible,
                        const Vec4& shader0, const Vec4& shader1) override;
  void releaseRenderable(void* pRenderable) override;
  // Per instance, the union of the first level's sub-mesh boxes moved by the instance's transform.
  void appendRenderableWorldBoxes(void* pRenderable, std::vector<Aabb>& vecOut) const override;
  void setRenderableVisible(void* pRenderable, bool bVisible) override;
  void* createText(uint8_t uLayer) override;
  void updateText(void* pText, const TextState& state) override;
  void releaseText(void* pText) override;

private:
  LightManager* lights() const;

  LightManager* m_pLights = nullptr;
};

} // namespace rend
