#pragma once
// The melee attacks of the game: their definitions and their per-tick hits. So far the least of it:
// the definitions are loaded once and every tick is counted. Logic side only.
#include <cstdint>

class MeleeManager {
public:
  MeleeManager();
  ~MeleeManager();
  MeleeManager(const MeleeManager&) = delete;
  MeleeManager& operator=(const MeleeManager&) = delete;

  void loadDefinitions() { m_bLoaded = true; }
  bool isLoaded() const { return m_bLoaded; }
  void tick(uint32_t /*uTickIndex*/) { ++m_uTicks; }
  uint32_t getTickCount() const { return m_uTicks; }

private:
  bool m_bLoaded = false;
  uint32_t m_uTicks = 0;
};

extern MeleeManager* g_rigworkMeleeManager;
