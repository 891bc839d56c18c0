/*
 * Translates the names of garment categories and rarities into indices, label tags and default
 * garments through fixed tables. The order of kNames defines the category index, and the array of
 * defaults relies on the same order. The lookup tables are built on first use and not changed
 * afterwards, so the references handed out stay valid. A name that is not found gives a value
 * outside the valid range, or an empty label, instead of an error.
 */
#include "character/CustomizationTables.h"

#include <unordered_map>

namespace customization_tables {

namespace {

// The position is the category's index, from Face at 0 to Backpack at 8. Moving an entry changes
// what categoryIndex returns and puts defaults() out of step.
const std::array<const char*, kCategoryCount> kNames = {"Face",  "Hair", "FacialHair", "Torso",   "Gloves",
                                                        "Shoes", "Legs", "Hats",       "Backpack"};

// Function-local, so that a table read while other files' statics are made is ready.
const std::unordered_map<std::string, int32_t>& indices() {
  static const std::unordered_map<std::string, int32_t> s_map = [] {
    std::unordered_map<std::string, int32_t> map;
    // Built from kNames, so names and indices cannot drift apart.
    for (int32_t i = 0; i < kCategoryCount; ++i)
      map.emplace(kNames[size_t(i)], i);
    return map;
  }();
  return s_map;
}

// The facial hair category's tag ends in "HAIR_FACIAL", not in its own name.
const std::unordered_map<std::string, std::string>& labels() {
  static const std::unordered_map<std::string, std::string> s_map = {
      {"Face", "#{CHARACTER_CUSTOMIZATION_CATEGORY_FACE}"},
      {"Hair", "#{CHARACTER_CUSTOMIZATION_CATEGORY_HAIR}"},
      {"FacialHair", "#{CHARACTER_CUSTOMIZATION_CATEGORY_HAIR_FACIAL}"},
      {"Torso", "#{CHARACTER_CUSTOMIZATION_CATEGORY_TORSO}"},
      {"Gloves", "#{CHARACTER_CUSTOMIZATION_CATEGORY_GLOVES}"},
      {"Shoes", "#{CHARACTER_CUSTOMIZATION_CATEGORY_SHOES}"},
      {"Legs", "#{CHARACTER_CUSTOMIZATION_CATEGORY_LEGS}"},
      {"Hats", "#{CHARACTER_CUSTOMIZATION_CATEGORY_HATS}"},
      {"Backpack", "#{CHARACTER_CUSTOMIZATION_CATEGORY_BACKPACK}"},
  };
  return s_map;
}

// One entry per category in the order of kNames; positions 2 and 7 hold a default-constructed Uuid
// in place of a garment.
const std::array<Uuid, kCategoryCount>& defaults() {
  static const std::array<Uuid, kCategoryCount> s_arr = {
      Uuid::parse("acc63e3d-29cf-4f4b-a515-d126d03746fa"), // Face
      Uuid::parse("c429607b-4386-4058-982f-0dab6f210439"), // Hair
      Uuid(),                                              // FacialHair
      Uuid::parse("47ee844c-0028-404d-9293-1b4f3df8a4ea"), // Torso
      Uuid::parse("9dbfa9f8-8b6c-4ad8-8961-439c12f4912a"), // Gloves
      Uuid::parse("6dd931e7-29c4-4b33-a14b-b4916c64f05d"), // Shoes
      Uuid::parse("4eec76c1-5b84-4940-8814-afd113d2d63f"), // Legs
      Uuid(),                                              // Hats
      Uuid::parse("d4007071-37e9-4003-82f5-708c6262c7a2"), // Backpack
  };
  return s_arr;
}

const std::unordered_map<std::string, int32_t>& rarities() {
  static const std::unordered_map<std::string, int32_t> s_map = {{"Common", 0}, {"Rare", 1}, {"Epic", 2}};
  return s_map;
}

} // namespace

const std::array<const char*, kCategoryCount>& categoryNames() { return kNames; }

// The match is exact and case-sensitive: "Hats" gives 7, while "hats" gives kCategoryCount, one
// past the last index. Check for that before using the result as an index.
int32_t categoryIndex(const std::string& sName) {
  const auto it = indices().find(sName);
  return it != indices().end() ? it->second : kCategoryCount;
}

const std::string& categoryLabel(const std::string& sName) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string s_sNone;
  const auto it = labels().find(sName);
  return it != labels().end() ? it->second : s_sNone;
}

const std::array<Uuid, kCategoryCount>& defaultOptions() { return defaults(); }

// "Epic" gives 2; an unknown name gives kRarityCount, to be checked for like the result of
// categoryIndex.
int32_t rarityIndex(const std::string& sName) {
  const auto it = rarities().find(sName);
  return it != rarities().end() ? it->second : kRarityCount;
}

} // namespace customization_tables
