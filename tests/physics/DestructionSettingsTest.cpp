// The "destruction" object of projectile and melee definitions: the quality levels with their
// chances and the radius, as a table of objects.
#include "physics/ProjectileTypes.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <map>
#include <string>

namespace destruction_settings_test {

namespace {

TEST(DestructionSettings, TheTableOfObjectsGivesItsLevelsAndRadius) {
  struct Row {
    const char* szWhat;
    const char* szJson; // empty: no "destruction" member (a null value)
    // Expected chances by quality after conversion: 2.9 becomes 2, -1.5 becomes -1 and 1e12
    // becomes the largest int32. Chances are not limited to 1, as the 2 and 3 in that row come
    // through unchanged.
    std::map<int32_t, float> mapLevels;
    // Stays at -1 when the object gives no radius. It does not depend on the levels: null levels
    // with a radius of 0.5 still give 0.5.
    float fRadius;
  } const rows[] = {
      {"no destruction member", "", {}, -1.0f},
      {"levels and a radius",
       R"({"destructionLevels": [{"qualityLevel": 1, "chance": 0.5}], "radius": 2})",
       {{1, 0.5f}},
       2.0f},
      {"a level without quality contributes nothing", R"({"destructionLevels": [{"chance": 1}]})", {}, -1.0f},
      {"a level without chance gets 0",
       R"({"destructionLevels": [{"qualityLevel": 3}]})",
       {{3, 0.0f}},
       -1.0f},
      {"qualities truncate toward zero and clamp",
       R"({"destructionLevels": [{"qualityLevel": 2.9, "chance": 1}, {"qualityLevel": -1.5, "chance": 2},
                                 {"qualityLevel": 1e12, "chance": 3}]})",
       {{2, 1.0f}, {-1, 2.0f}, {2147483647, 3.0f}},
       -1.0f},
      {"the later chance of a quality wins",
       R"({"destructionLevels": [{"qualityLevel": 4, "chance": 0.1}, {"qualityLevel": 4, "chance": 0.9}]})",
       {{4, 0.9f}},
       -1.0f},
      {"levels given as an object are ignored",
       R"({"destructionLevels": {"qualityLevel": 1, "chance": 1}})",
       {},
       -1.0f},
      {"null levels are none", R"({"destructionLevels": null, "radius": 0.5})", {}, 0.5f},
      {"elements that are not objects are skipped",
       R"({"destructionLevels": [1, "two", null, {"qualityLevel": 5}]})",
       {{5, 0.0f}},
       -1.0f},
  };
  for (const Row& row : rows) {
    Json::Value value;
    if (*row.szJson) {
      // A row with a typing error in its JSON ends the test here instead of being judged by
      // whatever was left in the value.
      ASSERT_TRUE(Json::Reader().parse(row.szJson, value)) << row.szWhat;
    }
    const DestructionSettings settings = readDestructionSettings(value);
    // Maps compare exactly, in keys and floats alike, so a surplus level fails as well as a
    // missing one. The radius is compared with a small tolerance.
    EXPECT_EQ(settings.mapChanceByQuality, row.mapLevels) << row.szWhat;
    EXPECT_FLOAT_EQ(settings.fRadius, row.fRadius) << row.szWhat;
  }
}

} // namespace

} // namespace destruction_settings_test
