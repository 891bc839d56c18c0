#include "effect/EffectManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <utility>

EffectManager* g_rigworkEffectManager = nullptr;

EffectManager::EffectManager() {
  if (g_rigworkEffectManager) RW_ASSERT_TEXT("g_rigworkEffectManager == nullptr");
  g_rigworkEffectManager = this;
}

EffectManager::~EffectManager() {
  if (g_rigworkEffectManager == this) g_rigworkEffectManager = nullptr;
}

uint64_t EffectManager::defineEffect(std::string_view sName) {
  const uint64_t uHash = hashEffectName(sName);
  m_setDefined.insert(uHash);
  return uHash;
}

bool EffectManager::playEffectNetworked(const PlayedEffect& effect) {
  if (!isDefined(effect.uNameHash)) {
    RW_LOG_ERROR("Effect not found: ", effect.uNameHash);
    return false;
  }
  m_vecPlayed.push_back(effect);
  return true;
}

bool EffectManager::sendEffectToUser(uint64_t uUserId, const PlayedEffect& effect) {
  if (!isDefined(effect.uNameHash)) {
    RW_LOG_ERROR("Effect not found: ", effect.uNameHash);
    return false;
  }
  m_vecUserEffects.push_back({uUserId, effect});
  return true;
}
