#pragma once
// The graphics quality values the main loop reads from the settings every frame and hands to the
// render state manager as one record.
#include <cstdint>

class GameSettings;

// The render settings every frame hands to the render state manager, refreshed from the settings.
struct RenderQualitySettings {
  int32_t iFov = 45;
  int32_t iShadowResolution = 2;
  int32_t iShadowQuality = 3;
  int32_t iShaderQuality = 3;
  int32_t iReflectionQuality = 3;
  int32_t iDrawDistance = 2;
  int32_t iSsao = 3;
  int32_t iTextureFiltering = 1;
  int32_t iParticleQuality = 3;
  uint8_t bVerticalSync = 1;
  uint8_t bFxaa = 1;
  uint8_t bDof = 1;
  uint8_t bBloom = 1;
  uint8_t bGodrays = 1;
  uint8_t bDynamicLights = 1;
  float fBrightness = 0.0f;

  // Reads every value that is set; a missing setting keeps the value.
  void refresh(const GameSettings& settings);
};
