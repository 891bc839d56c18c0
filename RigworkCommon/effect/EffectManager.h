#pragma once
// The effect definitions of the game by their name hash (h = h * 101 + c over the name's signed
// bytes) with their instance limits, the per-frame update of the playing effects, and the effects
// played for every machine of the game (playEffectNetworked) or sent to one user
// (sendEffectToUser). So far the least of it: definitions can be added and looked up, and a play or
// send of a defined effect is kept as a record until the network side takes it (takePlayedEffects,
// takeUserEffects); nothing plays. Main thread, and the host's logic task while the main thread
// leaves it alone (the request manager's effect passes).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// h = h * 101 + c over the name's bytes taken as signed, from 0.
constexpr uint64_t hashEffectName(std::string_view sName) {
  uint64_t h = 0;
  for (char c : sName)
    h = h * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
}

// A named parameter of an effect: the hash of its name and its value.
struct EffectParameter {
  uint64_t uNameHash = 0;
  std::variant<float, Vec3, Vec4, Uuid> value;
};

class Effect;

// An effect definition: its instance limit and the default values of its parameters.
struct EffectDefinition {
  uint32_t uMaxInstances = 0;
  std::unordered_map<std::string, Vec4> mapDefaults;
};

struct PlayedEffect {
  uint64_t uNameHash = 0;
  uint16_t uWorldId = 0;
  std::vector<EffectParameter> vecParams;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

// A one-shot effect attached to a host (kind 1 interactable, 2 character, 3 harvestable; the host's
// network id), played on this machine only.
struct HostedEffect {
  std::string sName; // empty when it was asked for by its name hash alone
  uint16_t uWorldId = 0;
  uint8_t uHostKind = 0;
  int32_t iHostId = -1;
  std::string sBone;
  uint64_t uNameHash = 0;
  // Relative to the host.
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

namespace EffectHost {
enum : uint8_t { None = 0, Interactable = 1, Character = 2, Harvestable = 3 };
}

// A one-shot effect played on this machine only, at a place, with named float parameters.
struct LocalEffect {
  std::string sName;
  uint16_t uWorldId = 0;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<std::pair<std::string, float>> vecParameters;
  std::vector<std::pair<std::string, Vec4>> vecColourParameters; // colours, RGBA in 0..1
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

  static uint64_t hashName(const std::string& sName) { return hashEffectName(sName); }

  void loadEffects(bool bFirst, bool bSecond, bool bThird);
  void addDefinition(const std::string& sName, uint32_t uMaxInstances);
  // A default parameter value of a defined effect (nothing for an unknown name).
  void setParameterDefault(const std::string& sName, const std::string& sParameter, const Vec4& value);
  const EffectDefinition* findDefinition(uint64_t uNameHash) const;
  // A new effect object; a host kind other than none must name its host (else reported, and the
  // effect keeps no host). Unknown names give an effect without a definition.
  std::shared_ptr<Effect> createEffect(const std::string& sName, uint16_t uWorldId, bool bFlag,
                                       uint8_t uHostKind, int32_t iHostId,
                                       const std::string& sBone = std::string());
  // The definition's instance limit; empty when no definition has that hash.
  std::optional<uint32_t> findMaxInstances(uint64_t uNameHash) const;
  void updateInstances(float fDt);
  void update();

  // An undefined hash is logged ("Effect not found: " and the hash) and nothing is kept.
  bool playEffectNetworked(const PlayedEffect& effect);
  bool sendEffectToUser(uint64_t uUserId, const PlayedEffect& effect);
  // A one-shot on a host; a host kind other than none must name its host (else reported, nothing
  // played). Kept until taken: nothing plays yet.
  bool playHostedEffect(const std::string& sName, uint16_t uWorldId, uint8_t uHostKind, int32_t iHostId,
                        const std::string& sBone = std::string());
  // The same one-shot asked for by its name hash, placed, turned and scaled relative to its host.
  bool createInstances(uint64_t uNameHash, uint16_t uWorldId, uint8_t uHostKind, int32_t iHostId,
                       const std::string& sBone, const Vec3& position, const Quat& rotation,
                       const Vec3& scale);
  // A one-shot on this machine only. Any thread (the collision effects task plays from its own).
  // Kept until taken, nothing plays yet; past kMaxLocalEffects waiting the oldest go.
  static constexpr size_t kMaxLocalEffects = 1024;
  void playEffect(const std::string& sName, uint16_t uWorldId, const Vec3& position, const Vec3& velocity,
                  const Quat& rotation, std::vector<std::pair<std::string, float>> vecParameters,
                  std::vector<std::pair<std::string, Vec4>> vecColourParameters = {});
  std::vector<LocalEffect> takeLocalEffects();
  std::vector<HostedEffect> takeHostedEffects() { return std::exchange(m_vecHosted, {}); }
  const std::vector<HostedEffect>& getHostedEffects() const { return m_vecHosted; }
  std::vector<PlayedEffect> takePlayedEffects() { return std::exchange(m_vecPlayed, {}); }
  std::vector<UserEffect> takeUserEffects() { return std::exchange(m_vecUserEffects, {}); }
  const std::vector<PlayedEffect>& getPlayedEffects() const { return m_vecPlayed; }
  const std::vector<UserEffect>& getUserEffects() const { return m_vecUserEffects; }

  bool m_arrOptions[3] = {false, false, false};

private:
  std::unordered_map<uint64_t, EffectDefinition> m_mapDefinitions;
  std::vector<PlayedEffect> m_vecPlayed;
  std::vector<UserEffect> m_vecUserEffects;
  std::vector<HostedEffect> m_vecHosted;
  std::mutex m_localMutex; // guards m_dequeLocal
  std::deque<LocalEffect> m_dequeLocal;
};

extern EffectManager* g_rigworkEffectManager;
