#include "effect/Effect.h"

#include <cmath>

float Effect::getParameter(const std::string& sName) const {
  auto it = m_mapParameters.find(sName);
  return it == m_mapParameters.end() ? NAN : it->second;
}

void Effect::start() {
  m_bPlaying = true;
  ++m_uStarts;
}
