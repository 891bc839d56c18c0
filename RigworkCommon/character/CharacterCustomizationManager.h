#pragma once
// The garment catalogue and the vetting of customisation records against it: every garment a player
// character can wear (by uuid, category and tier, with its renderables for both body types, its
// preview rotation and framing) and the hair and skin palettes, read once from the catalogue file;
// a record's garment that is not in the catalogue (or locked, where unlocks are required) is
// replaced by its slot's default. Earned garments are those of the user's unlock file
// (GarmentUnlocks.h); setUnlocked marks further ones for this run (tools and tests).
//
// Threads: any (it locks).
#include "character/CharacterCustomization.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Json {
class Value;
}

enum CustomizationCategory : int32_t {
  CustomizationCategory_Face = 0,
  CustomizationCategory_Hair,
  CustomizationCategory_FacialHair,
  CustomizationCategory_Torso,
  CustomizationCategory_Gloves,
  CustomizationCategory_Shoes,
  CustomizationCategory_Legs,
  CustomizationCategory_Hats,
  CustomizationCategory_Backpack,
  CustomizationCategory_COUNT
};

enum CustomizationTier : int32_t {
  CustomizationTier_Common = 0,
  CustomizationTier_Rare,
  CustomizationTier_Epic,
  CustomizationTier_COUNT
};

struct CustomizationItem {
  Uuid uuid;
  int32_t category = CustomizationCategory_COUNT;
  std::string name;
  std::string malePath;
  std::string femalePath;
  Quat previewRotation{0.70710677f, 0.70710677f, 0.0f, 0.0f}; // a quarter turn about x
  bool allowHair = false;
  bool unlockedByDefault = false;
  int32_t tier = CustomizationTier_COUNT;
  std::array<float, 4> projection{};
};

struct CustomizationItemPreview {
  Uuid uuid;
  int32_t category = CustomizationCategory_COUNT;
  std::string malePath, femalePath;
  Quat previewRotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> projection{};
};

struct HairPalette {
  static constexpr uint32_t kCapacity = 64;
  std::array<std::array<Color, 2>, kCapacity> arrColors{};
  uint32_t uCount = 0;
  std::array<Color, kCapacity> arrSwatches{};
};

struct SkinPalette {
  static constexpr uint32_t kCapacity = 16;
  std::array<Color, kCapacity> arrFirst{}, arrSecond{}, arrSwatches{};
  uint32_t uCount = 0;
};

class CharacterCustomizationManager {
public:
  static constexpr const char* kCataloguePath = "$GAME_DATA/Character/customization_options.json";

  // An empty catalogue (garments added by addGarment), or the catalogue of the file.
  CharacterCustomizationManager();
  explicit CharacterCustomizationManager(const std::string& sCataloguePath);
  ~CharacterCustomizationManager();
  CharacterCustomizationManager(const CharacterCustomizationManager&) = delete;
  CharacterCustomizationManager& operator=(const CharacterCustomizationManager&) = delete;

  // "categoryList": each category's "name", "palette" (Face: skin, Hair: hair) and "options"
  // (garments: "uuid", "name", "male", "female", "allowHair", "tier", "previewRotation",
  // "projection"). Faulty entries are logged and skipped; the first of a uuid wins.
  void readCatalogue(const Json::Value& root);

  static CustomizationCategory categoryFromName(const std::string& sName);
  static CustomizationTier tierFromName(const std::string& sName);
  static bool isUnlockedByDefault(const Uuid& uuid, int32_t iCategory);

  // Catalogue lookups: the entry (null when unknown; it lives as long as the manager).
  const CustomizationItem* findItem(const Uuid& uuid) const;
  CustomizationItemPreview getItemPreview(const Uuid& uuid) const;
  std::vector<const CustomizationItem*> getCategoryItems(int32_t iCategory) const;
  std::vector<const CustomizationItem*> getTierItems(int32_t iTier) const;
  // A copy of every catalogue option, category by category in catalogue order.
  std::vector<CustomizationItemPreview> getAllOptions() const;
  const HairPalette& getHairPalette() const { return m_paletteHair; }
  const SkinPalette& getSkinPalette() const { return m_paletteSkin; }

  // A garment known without a catalogue entry of its own (tests and tools).
  void addGarment(const Uuid& garment);
  void setUnlocked(const Uuid& garment, bool bUnlocked);
  bool isInCatalogue(const Uuid& garment) const;
  bool isUnlocked(const Uuid& garment) const;

  // Copies every field, then repairs each slot whose (non-nil) garment is not acceptable.
  CharacterCustomization& copyCustomization(CharacterCustomization& destination,
                                            const CharacterCustomization& source,
                                            bool bRequireUnlocked) const;

private:
  void readPalette(const Json::Value& palette, bool bSkin);
  // Copies the skin palette into the render state manager (when there is one).
  void handSkinPaletteToRenderer() const;

  mutable std::mutex m_mutex;
  std::unordered_map<Uuid, CustomizationItem> m_mapItems;
  std::array<std::vector<Uuid>, CustomizationCategory_COUNT> m_arrCategoryItems;
  std::array<std::vector<Uuid>, CustomizationTier_COUNT> m_arrTierItems;
  HairPalette m_paletteHair;
  SkinPalette m_paletteSkin;
  std::unordered_set<Uuid> m_setCatalogue;
  std::unordered_set<Uuid> m_setUnlocked;
};

extern CharacterCustomizationManager* g_rigworkCharacterCustomizationManager;
