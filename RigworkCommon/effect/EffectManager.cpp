#include "effect/EffectManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "effect/Effect.h"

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
  m_mapDefinitions[hashName(sName)].uMaxInstances = uMaxInstances;
}

void EffectManager::setParameterDefault(const std::string& sName, const std::string& sParameter,
                                        const Vec4& value) {
  auto it = m_mapDefinitions.find(hashName(sName));
  if (it != m_mapDefinitions.end()) it->second.mapDefaults[sParameter] = value;
}

const EffectDefinition* EffectManager::findDefinition(uint64_t uNameHash) const {
  auto it = m_mapDefinitions.find(uNameHash);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}

std::optional<uint32_t> EffectManager::findMaxInstances(uint64_t uNameHash) const {
  const EffectDefinition* pDefinition = findDefinition(uNameHash);
  if (!pDefinition) return std::nullopt;
  return pDefinition->uMaxInstances;
}

std::shared_ptr<Effect> EffectManager::createEffect(const std::string& sName, uint16_t uWorldId, bool,
                                                    uint8_t uHostKind, int32_t iHostId,
                                                    const std::string& sBone) {
  if (uHostKind != EffectHost::None && iHostId == -1) {
    RW_ASSERT_TEXT("hostType == EffectHostType_None || hostId != -1");
    uHostKind = EffectHost::None;
  }
  return std::make_shared<Effect>(sName, uWorldId, uHostKind, iHostId, sBone,
                                  findDefinition(hashName(sName)));
}

void EffectManager::playEffect(const std::string& sName, uint16_t uWorldId, const Vec3& position,
                               const Vec3& velocity, const Quat& rotation,
                               std::vector<std::pair<std::string, float>> vecParameters,
                               std::vector<std::pair<std::string, Vec4>> vecColourParameters) {
  std::lock_guard<std::mutex> lock(m_localMutex);
  if (m_dequeLocal.size() >= kMaxLocalEffects) m_dequeLocal.pop_front();
  m_dequeLocal.push_back(LocalEffect{sName, uWorldId, position, velocity, rotation, std::move(vecParameters),
                                     std::move(vecColourParameters)});
}

std::vector<LocalEffect> EffectManager::takeLocalEffects() {
  std::lock_guard<std::mutex> lock(m_localMutex);
  std::vector<LocalEffect> vecOut(m_dequeLocal.begin(), m_dequeLocal.end());
  m_dequeLocal.clear();
  return vecOut;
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
  const HostedEffect atHost;
  if (!createInstances(hashName(sName), uWorldId, uHostKind, iHostId, sBone, atHost.position, atHost.rotation,
                       atHost.scale))
    return false;
  m_vecHosted.back().sName = sName;
  return true;
}

bool EffectManager::createInstances(uint64_t uNameHash, uint16_t uWorldId, uint8_t uHostKind, int32_t iHostId,
                                    const std::string& sBone, const Vec3& position, const Quat& rotation,
                                    const Vec3& scale) {
  if (uHostKind != EffectHost::None && iHostId == -1) {
    RW_ASSERT_TEXT("hostType == EffectHostType_None || hostId != -1");
    return false;
  }
  HostedEffect hosted;
  hosted.uWorldId = uWorldId;
  hosted.uHostKind = uHostKind;
  hosted.iHostId = iHostId;
  hosted.sBone = sBone;
  hosted.uNameHash = uNameHash;
  hosted.position = position;
  hosted.rotation = rotation;
  hosted.scale = scale;
  m_vecHosted.push_back(std::move(hosted));
  return true;
}
