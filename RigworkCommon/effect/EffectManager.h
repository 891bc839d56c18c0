#pragma once
// The effect manager as far as the host's world changes need it: effects by the hash of their name,
// played for every machine of the game (playEffectNetworked) or sent to one user
// (sendEffectToUser). A play or send is kept as a record until the network side takes it
// (takePlayedEffects, takeUserEffects); effect definitions, particles and their drawing are still
// to come, so a known name is all a definition is so far.
//
// Threads: the host's main and logic threads, one at a time (the request manager's passes).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A named parameter of an effect: the 64-bit hash of its name and its value.
struct EffectParameter {
  uint64_t uNameHash = 0;
  std::variant<float, Vec3, Uuid> value;
};

// h = h * 101 + c over the name's bytes taken as signed, from 0.
constexpr uint64_t hashEffectName(std::string_view sName) {
  uint64_t h = 0;
  for (char c : sName)
    h = h * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
}

struct PlayedEffect {
  uint64_t uNameHash = 0;
  uint16_t uWorldId = 0;
  std::vector<EffectParameter> vecParams;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

struct UserEffect {
  uint64_t uUserId = 0;
  PlayedEffect effect;
};

class EffectManager {
public:
  EffectManager();
  ~EffectManager();
  EffectManager(const EffectManager&) = delete;
  EffectManager& operator=(const EffectManager&) = delete;

  // Makes a name known; returns its hash.
  uint64_t defineEffect(std::string_view sName);
  bool isDefined(uint64_t uNameHash) const { return m_setDefined.count(uNameHash) != 0; }

  // An unknown hash is logged ("Effect not found: " and the hash) and nothing is kept.
  bool playEffectNetworked(const PlayedEffect& effect);
  bool sendEffectToUser(uint64_t uUserId, const PlayedEffect& effect);

  std::vector<PlayedEffect> takePlayedEffects() { return std::exchange(m_vecPlayed, {}); }
  std::vector<UserEffect> takeUserEffects() { return std::exchange(m_vecUserEffects, {}); }
  const std::vector<PlayedEffect>& getPlayedEffects() const { return m_vecPlayed; }
  const std::vector<UserEffect>& getUserEffects() const { return m_vecUserEffects; }

private:
  std::set<uint64_t> m_setDefined;
  std::vector<PlayedEffect> m_vecPlayed;
  std::vector<UserEffect> m_vecUserEffects;
};

extern EffectManager* g_rigworkEffectManager;
