#include "effect/Effect.h"

#include "effect/EffectManager.h"

#include <algorithm>

void Effect::start(float) {
  if (m_bDestroyed) return;
  m_bStarted = true;
  m_bStopping = false;
  ++m_uStartCount;
}

uint32_t getEffectParameterDefault(const EffectDefinition* pDefinition, const std::string& sName,
                                   uint32_t uFallback) {
  if (!pDefinition) return uFallback;
  auto it = pDefinition->mapDefaults.find(sName);
  if (it == pDefinition->mapDefaults.end()) return uFallback;
  auto byte = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  const Vec4& c = it->second;
  return byte(c.x) << 24 | byte(c.y) << 16 | byte(c.z) << 8 | byte(c.w);
}
