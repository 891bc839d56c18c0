#include "effect/EffectManager.h"

#include "core/Assert.h"
#include "core/Log.h"

EffectManager* g_rigworkEffectManager = nullptr;

EffectManager::EffectManager() {
  RW_ASSERT(g_rigworkEffectManager == nullptr);
  g_rigworkEffectManager = this;
}

EffectManager::~EffectManager() {
  if (g_rigworkEffectManager == this) g_rigworkEffectManager = nullptr;
}

void EffectManager::loadEffects(bool /*bFirst*/, bool /*bSecond*/, bool /*bThird*/) {}

void EffectManager::addDefinition(const std::string& sName, uint32_t uMaxInstances) {
  m_mapMaxInstances[hashName(sName)] = uMaxInstances;
}

std::optional<uint32_t> EffectManager::findMaxInstances(uint64_t uNameHash) const {
  auto it = m_mapMaxInstances.find(uNameHash);
  if (it == m_mapMaxInstances.end()) return std::nullopt;
  return it->second;
}

void EffectManager::updateInstances(float /*fDt*/) {}

void EffectManager::update() {}

bool EffectManager::playEffectNetworked(const PlayedEffect& effect) {
  if (!findMaxInstances(effect.uNameHash)) {
    RW_LOG_ERROR("Effect not found: ", effect.uNameHash);
    return false;
  }
  m_vecPlayed.push_back(effect);
  return true;
}

bool EffectManager::sendEffectToUser(uint64_t uUserId, const PlayedEffect& effect) {
  if (!findMaxInstances(effect.uNameHash)) {
    RW_LOG_ERROR("Effect not found: ", effect.uNameHash);
    return false;
  }
  m_vecUserEffects.push_back({uUserId, effect});
  return true;
}

bool EffectManager::playHostedEffect(const std::string& sName, uint16_t uWorldId, uint8_t uHostKind,
                                     int32_t iHostId, const std::string& sBone) {
  if (uHostKind != EffectHost::None && iHostId == -1) {
    RW_ASSERT_TEXT("hostType == EffectHostType_None || hostId != -1");
    return false;
  }
  m_vecHosted.push_back({sName, uWorldId, uHostKind, iHostId, sBone});
  return true;
}
