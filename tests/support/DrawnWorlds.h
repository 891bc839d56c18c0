#pragma once
// The client's creation rendering for tests that look at what is drawn: the singleton, made with
// the worlds given, and destroyed with the fixture. Declare it before the creation manager it
// serves, so that the manager lets go of its instances first. Header-only: suites that include it
// link the renderer.
#include "renderer/CreationRendering.h"

#include <cstdint>
#include <initializer_list>

class DrawnWorlds {
public:
  explicit DrawnWorlds(std::initializer_list<uint16_t> worlds = {}) {
    for (uint16_t uWorldId : worlds)
      m_rendering.addWorld(uWorldId, false);
  }
  DrawnWorlds(const DrawnWorlds&) = delete;
  DrawnWorlds& operator=(const DrawnWorlds&) = delete;

  CreationRendering& rendering() { return m_rendering; }
  // The world's instance (added when it has none yet).
  CreationRendering::WorldInstance& world(uint16_t uWorldId) {
    if (!m_rendering.getWorldInstance(uWorldId)) m_rendering.addWorld(uWorldId, false);
    return *m_rendering.getWorldInstance(uWorldId);
  }

private:
  CreationRendering m_rendering;
};
