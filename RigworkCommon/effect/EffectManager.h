#pragma once
// The effect definitions of the game by their name hash (h = h * 101 + c over the name's signed
// bytes) with their instance limits, and the per-frame update of the playing effects. So far the
// least of it: definitions can be added and looked up; nothing plays. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class EffectManager {
public:
  EffectManager();
  ~EffectManager();
  EffectManager(const EffectManager&) = delete;
  EffectManager& operator=(const EffectManager&) = delete;

  static uint64_t hashName(const std::string& sName);

  void loadEffects(bool bFirst, bool bSecond, bool bThird);
  void addDefinition(const std::string& sName, uint32_t uMaxInstances);
  // The definition's instance limit; empty when no definition has that hash.
  std::optional<uint32_t> findMaxInstances(uint64_t uNameHash) const;
  void updateInstances(float fDt);
  void update();

  bool m_arrOptions[3] = {false, false, false};

private:
  std::unordered_map<uint64_t, uint32_t> m_mapMaxInstances;
};

extern EffectManager* g_rigworkEffectManager;
