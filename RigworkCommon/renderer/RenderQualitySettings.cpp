/*
 * Copies the stored graphics settings into the record through two name tables, one for integers
 * and one for switches, and reads the brightness separately.
 */
#include "renderer/RenderQualitySettings.h"

#include "core/GameSettings.h"

void RenderQualitySettings::refresh(const GameSettings& settings) {
  const struct {
    const char* szName;
    int32_t* pValue;
  } arrInts[] = {{"FOV", &iFov},
                 {"ShadowResolution", &iShadowResolution},
                 {"ShadowQuality", &iShadowQuality},
                 {"ShaderQuality", &iShaderQuality},
                 {"ReflectionQuality", &iReflectionQuality},
                 {"DrawDistance", &iDrawDistance},
                 {"SSAO", &iSsao},
                 {"TextureFiltering", &iTextureFiltering},
                 {"ParticleQuality", &iParticleQuality}};
  // Values are stored as read, without a range check, so code that uses them as an index has to
  // clamp them.
  for (const auto& entry : arrInts)
    settings.getInt(entry.szName, *entry.pValue);
  const struct {
    const char* szName;
    uint8_t* pValue;
  } arrSwitches[] = {{"VerticalSync", &bVerticalSync},
                     {"FXAA", &bFxaa},
                     {"DOF", &bDof},
                     {"Bloom", &bBloom},
                     {"Godrays", &bGodrays},
                     {"DynamicLights", &bDynamicLights}};
  // Read through a temporary because the fields are single bytes; a stored 5 becomes 1.
  for (const auto& entry : arrSwitches) {
    int32_t iValue = 0;
    if (settings.getInt(entry.szName, iValue)) *entry.pValue = iValue != 0 ? 1 : 0;
  }
  float fValue = 0.0f;
  // A float setting wins; an integer one is the fallback, so a stored 3 becomes 3.0.
  if (settings.getFloat("Brightness", fValue))
    fBrightness = fValue;
  else if (int32_t iValue = 0; settings.getInt("Brightness", iValue))
    fBrightness = float(iValue);
}
