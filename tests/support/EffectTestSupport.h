#pragma once
// Effect definitions of no parts under the names a suite plays, so that its effects start (an effect
// of an unknown name plays nothing).
#include "effect/EffectManager.h"

#include <initializer_list>

inline void defineEffects(EffectManager& effects, std::initializer_list<const char*> names,
                          uint32_t uMax = 64) {
  for (const char* szName : names)
    effects.addDefinition(szName, uMax);
}

// An effect manager that knows the names from the start (for fixtures).
class DefinedEffectManager : public EffectManager {
public:
  DefinedEffectManager(std::initializer_list<const char*> names, uint32_t uMax = 64) {
    defineEffects(*this, names, uMax);
  }
};
