#include "effect/EffectManager.h"

#include "core/Assert.h"

EffectManager* g_rigworkEffectManager = nullptr;

EffectManager::EffectManager() {
  RW_ASSERT(g_rigworkEffectManager == nullptr);
  g_rigworkEffectManager = this;
}

EffectManager::~EffectManager() {
  if (g_rigworkEffectManager == this) g_rigworkEffectManager = nullptr;
}

uint64_t EffectManager::hashName(const std::string& sName) {
  uint64_t uHash = 0;
  for (char c : sName)
    uHash = uHash * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  return uHash;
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
