#pragma once
// The constant tables of character customisation: the nine garment and body categories (a
// category's index is its slot in a customisation record) with their label tags and default
// options, and the three rarity tiers. Built before the program's entry, never changed; any thread.
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <string>

namespace customization_tables {

constexpr int32_t kCategoryCount = 9;
constexpr int32_t kRarityCount = 3;

// The category names in index order: "Face", "Hair", "FacialHair", "Torso", "Gloves", "Shoes",
// "Legs", "Hats", "Backpack".
const std::array<const char*, kCategoryCount>& categoryNames();
// The index of a category name (exact, case-sensitive), kCategoryCount for any other name.
int32_t categoryIndex(const std::string& sName);
// The label tag of a category name, as "#{CHARACTER_CUSTOMIZATION_CATEGORY_...}"; empty for any
// other name.
const std::string& categoryLabel(const std::string& sName);
// The option a category starts with; nil where the category starts without one (facial hair, hats).
const std::array<Uuid, kCategoryCount>& defaultOptions();
// "Common" 0, "Rare" 1, "Epic" 2 (case-sensitive); kRarityCount for any other name.
int32_t rarityIndex(const std::string& sName);

} // namespace customization_tables
