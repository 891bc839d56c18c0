#pragma once
// The client's view of the worlds: which world is shown (the world of the local character), the
// managers told of it, and the per-frame work of the shown world. One per game instance, on the
// host's own client too. So far the least of its graphics side: no graphics terrain or creation
// rendering is built. Main thread, except updateTerrainCentre (logic task).
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>

class World;

class ClientWorld {
public:
  static constexpr int16_t kNoWorld = -2; // 0xFFFE as an unsigned world id

  ClientWorld();
  ~ClientWorld();
  ClientWorld(const ClientWorld&) = delete;
  ClientWorld& operator=(const ClientWorld&) = delete;

  void initialize();
  // The world to show (null for none) and the position of the first terrain around it. Passing
  // the world already shown does nothing.
  void setVisibleWorld(const std::shared_ptr<World>& pWorld, const Vec3& position);
  void frameUpdate(double dDt);
  void updateTerrainCentre(double dDt);
  void shutdown();

  int16_t getVisibleWorldId() const { return m_iVisibleWorldId; }
  bool isInitialized() const { return m_bInitialized; }
  uint32_t getVisibleWorldChanges() const { return m_uChanges; }

private:
  int16_t m_iVisibleWorldId = kNoWorld;
  bool m_bFirstWorld = true;
  bool m_bInitialized = false;
  uint32_t m_uChanges = 0;
};

extern ClientWorld* g_rigworkClientWorld;
