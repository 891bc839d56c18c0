#pragma once
// The effect layer's garment sink: an effect part showing a garment of the customisation catalogue
// draws it on the outfit-pose base in its category's pose (the catalogue's male renderable), listed
// in the effect's layer for as long as the part lives, placed where the part says. Its framing
// bounds are the catalogue's projection. The catalogue is g_rigworkCharacterCustomizationManager,
// which may be missing. The program hands one to the effect hooks at start-up. Main thread.
#include "effect/EffectHooks.h"

class AnimatedMesh;
class SkinnedModel;

class EffectGarments final : public EffectGarmentSink {
public:
  bool hasManager() const override;
  void* createGarment(const Uuid& garmentUuid, uint8_t uLayer, Bounds& bounds) override;
  void updateGarment(void* pGarment, const EffectPlacement& placement, bool bVisible,
                     const uint32_t* pScissor) override;
  void releaseGarment(void* pGarment) override;

  // The mesh a garment object of this sink shows (tests read it); null for none.
  static const AnimatedMesh* meshOf(const void* pGarment);
  // The model that lists and places that mesh's parts; null for none.
  static const SkinnedModel* modelOf(const void* pGarment);
};
