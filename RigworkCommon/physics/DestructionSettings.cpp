/*
 * Reads a JSON settings object into DestructionSettings, keeping the struct's defaults for
 * whatever is absent or malformed; a bad entry is skipped without rejecting the rest.
 */
#include "physics/ProjectileTypes.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

DestructionSettings readDestructionSettings(const Json::Value& value) {
  DestructionSettings out;
  if (!value.isObject()) return out;
  const Json::Value& levels = value["destructionLevels"];
  if (levels.isArray())
    for (const Json::Value& element : levels) {
      if (!element.isObject() || !element.isMember("qualityLevel")) continue;
      const Json::Value& level = element["qualityLevel"];
      const Json::Value& chance = element["chance"];
      if (!level.isNumeric() || !(chance.isNumeric() || chance.isNull())) continue;
      const double dLevel = level.asDouble();
      // A missing chance reads as null and counts as 0, while a chance of another type drops the
      // entry.
      const float fChance = chance.isNull() ? 0.0f : chance.asFloat();
      if (!std::isfinite(dLevel) || !std::isfinite(fChance)) continue;
      // Clamping comes first because converting an out-of-range double to int32_t is undefined.
      // Fractions truncate, so 2.9 becomes level 2, and a repeated level overwrites the earlier
      // chance.
      out.mapChanceByQuality[int32_t(std::clamp(dLevel, -2147483648.0, 2147483647.0))] = fChance;
    }
  if (value["radius"].isNumeric() && std::isfinite(value["radius"].asFloat()))
    out.fRadius = value["radius"].asFloat();
  return out;
}
