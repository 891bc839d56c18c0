/*
 * Reads the garment catalogue from JSON and answers which garments exist, how they are grouped and
 * whether the user may wear them. readCatalogue fills the item map, the lists by category and tier
 * and the two palettes, and passes the skin colours on to the renderer. copyCustomization then
 * uses that data to replace garments and colour indices a look may not have. The lookups take the
 * one mutex themselves and it isn't recursive, so a method that calls them must not hold it.
 */
#include "character/CharacterCustomizationManager.h"

#include "character/CustomizationTables.h"
#include "character/GarmentUnlocks.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "renderer/RenderStateManager.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <json/value.h>

#include <regex>

// Set by the constructor and cleared by the destructor of the manager it points to.
CharacterCustomizationManager* g_rigworkCharacterCustomizationManager = nullptr;

namespace {

// A uuid in the 8-4-4-4-12 hexadecimal form with nothing after it.
bool parseStrictUuid(const std::string& sText, Uuid& out) {
  // Built once, on the first call, since compiling a pattern costs far more than matching with it.
  static const std::regex s_form(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return std::regex_match(sText, s_form) && Uuid::tryParse(sText, out);
}

std::string textOf(const Json::Value& object, const char* szKey) {
  // The isObject test comes first because JsonCpp doesn't allow looking up a key in a value such
  // as a number or an array. A missing key gives the null value, which ends as empty text like any
  // other value that isn't a string.
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  return value.isString() ? value.asString() : std::string();
}

} // namespace

CharacterCustomizationManager::CharacterCustomizationManager() {
  if (g_rigworkCharacterCustomizationManager != nullptr)
    RW_ASSERT_TEXT("g_rigworkCharacterCustomizationManager == nullptr");
  g_rigworkCharacterCustomizationManager = this;
}

// The delegated constructor registers the global before the catalogue is read. The palette checks
// stand outside the load, so they also cover a file that could not be loaded.
CharacterCustomizationManager::CharacterCustomizationManager(const std::string& sCataloguePath)
    : CharacterCustomizationManager() {
  Json::Value root;
  if (loadJsonFile(sCataloguePath, root)) readCatalogue(root);
  if (m_paletteHair.uCount == 0) RW_ASSERT_TEXT("m_paletteHair.uCount");
  if (m_paletteSkin.uCount == 0) RW_ASSERT_TEXT("m_paletteSkin.uCount");
}

CharacterCustomizationManager::~CharacterCustomizationManager() {
  RW_ASSERT(g_rigworkCharacterCustomizationManager == this);
  // If another manager has taken the global over since, its registration is left in place.
  if (g_rigworkCharacterCustomizationManager == this) g_rigworkCharacterCustomizationManager = nullptr;
}

// The casts below turn table indices into enum values, which holds only while both sides have the
// same counts. readCatalogue takes the COUNT value to mean that a name is no category.
static_assert(CustomizationCategory_COUNT == customization_tables::kCategoryCount &&
              CustomizationTier_COUNT == customization_tables::kRarityCount);

CustomizationCategory CharacterCustomizationManager::categoryFromName(const std::string& sName) {
  return CustomizationCategory(customization_tables::categoryIndex(sName));
}

CustomizationTier CharacterCustomizationManager::tierFromName(const std::string& sName) {
  return CustomizationTier(customization_tables::rarityIndex(sName));
}

// A garment is free by any of three routes: its category, being the default of its slot, or the
// fixed set. The category is tried first, so a face, hair or facial hair item is free whatever its
// uuid.
bool CharacterCustomizationManager::isUnlockedByDefault(const Uuid& uuid, int32_t iCategory) {
  static const std::unordered_set<Uuid> s_setFree = {
      Uuid::fromString("a47e35d6-a1fe-4274-a080-9ea71134679a"),
      Uuid::fromString("4fd6672e-27b6-42c6-8ba6-60837087a641"),
      Uuid::fromString("64de6298-cbad-4393-84d2-e659a2abf4ef"),
      Uuid::fromString("68500ade-1a22-46ca-af6e-ec70caf67b09"),
      Uuid::fromString("3f07f523-79b6-4020-884e-fa816d5ffbf0")};
  if (iCategory == CustomizationCategory_Face || iCategory == CustomizationCategory_Hair ||
      iCategory == CustomizationCategory_FacialHair)
    return true;
  // The range is tested before the cast to unsigned. The nil test matters for slots whose default
  // is nothing: without it a nil uuid would count as their free default.
  if (iCategory >= 0 && iCategory < CustomizationCategory_COUNT &&
      CharacterCustomization::defaultGarment(uint32_t(iCategory)) == uuid && !uuid.isNil())
    return true;
  return s_setFree.count(uuid) != 0;
}

void CharacterCustomizationManager::readPalette(const Json::Value& palette, bool bSkin) {
  // A missing or empty palette leaves the colours and the count as they were.
  if (!palette.isArray() || palette.empty()) return;
  const uint32_t uCapacity = bSkin ? SkinPalette::kCapacity : HairPalette::kCapacity;
  if (palette.size() > uCapacity)
    RW_LOG_ERROR(bSkin ? "Skin" : "Hair", " color palette has ", palette.size(), " elements; only the first ",
                 uCapacity, " are kept");
  // The count is the palette's length up to the capacity, invalid elements included. A bad element
  // keeps its index, so the colours after it don't move and saved colour indices still point at
  // the same entries.
  const uint32_t uCount = std::min<uint32_t>(palette.size(), uCapacity);
  (bSkin ? m_paletteSkin.uCount : m_paletteHair.uCount) = uCount;
  for (uint32_t i = 0; i < uCount; ++i) {
    const Json::Value& element = palette[i];
    if (!element.isArray() || element.size() != 3) {
      RW_LOG_ERROR(bSkin ? "Skin" : "Hair", " color palette element at index ", i,
                   " invalid, defaulting to white");
      continue;
    }
    Color arr[3];
    for (Json::ArrayIndex c = 0; c < 3; ++c)
      Color::fromHexString(arr[c], element[c].isString() ? element[c].asString() : std::string());
    if (bSkin) {
      m_paletteSkin.arrFirst[i] = arr[0];
      m_paletteSkin.arrSecond[i] = arr[1];
      m_paletteSkin.arrSwatches[i] = arr[2];
    } else {
      // Hair keeps its two colours together per entry, while skin keeps them in separate arrays,
      // matching the two runs handed to the renderer.
      m_paletteHair.arrColors[i] = {arr[0], arr[1]};
      m_paletteHair.arrSwatches[i] = arr[2];
    }
  }
}

// Takes no lock itself, as readCatalogue calls it with m_mutex held.
void CharacterCustomizationManager::handSkinPaletteToRenderer() const {
  // Skin is shaded by its palette index from the frame's constants: the first colours, then the
  // second ones.
  if (!g_rigworkRenderStateManager) return;
  auto& palette = g_rigworkRenderStateManager->m_characterPalette;
  // Goes through the full capacity, not just the loaded count, because the second colours start at
  // the fixed offset kCapacity: skin index 2 is found at 2 and at kCapacity + 2.
  for (uint32_t i = 0; i < SkinPalette::kCapacity; ++i) {
    const Color& first = m_paletteSkin.arrFirst[i];
    const Color& second = m_paletteSkin.arrSecond[i];
    palette[i] = {first.r, first.g, first.b, first.a};
    palette[SkinPalette::kCapacity + i] = {second.r, second.g, second.b, second.a};
  }
}

void CharacterCustomizationManager::readCatalogue(const Json::Value& root) {
  // Held for the whole read, so other threads see the catalogue before or after it, never half
  // filled. Nothing called from here may lock m_mutex again.
  std::lock_guard<std::mutex> lock(m_mutex);
  const Json::Value& list = root.isObject() ? root["categoryList"] : Json::Value::nullSingleton();
  if (list.isNull() || !list.isArray()) RW_ASSERT_TEXT("!jList.isNull() && jList.isArray()");
  // An object gets through as well; the loop then walks its member values as the categories.
  if (!list.isArray() && !list.isObject()) return;
  for (const Json::Value& category : list) {
    const std::string sName = textOf(category, "name");
    const CustomizationCategory eCategory = categoryFromName(sName);
    if (eCategory == CustomizationCategory_COUNT) {
      RW_LOG_ERROR("Invalid category '", sName, "'");
      continue;
    }
    const Json::Value& palette = category["palette"];
    // Colours are taken from two categories only: hair has its own palette, and the one under Face
    // is the skin's.
    if (eCategory == CustomizationCategory_Hair && !palette.isNull()) {
      readPalette(palette, false);
      if (m_paletteHair.uCount == 0) RW_ASSERT_TEXT("m_paletteHair.uCount");
    } else if (eCategory == CustomizationCategory_Face && !palette.isNull()) {
      readPalette(palette, true);
      if (m_paletteSkin.uCount == 0) RW_ASSERT_TEXT("m_paletteSkin.uCount");
      handSkinPaletteToRenderer();
    }
    const Json::Value& options = category["options"];
    if (options.isNull() || !options.isArray()) RW_ASSERT_TEXT("!jOptions.isNull() && jOptions.isArray()");
    if (!options.isArray()) continue;
    for (const Json::Value& option : options) {
      if (!option.isObject()) RW_ASSERT_TEXT("!jCustomization.isNull() && jCustomization.isObject()");
      CustomizationItem item;
      // An option that isn't an object gives empty text here, fails the pattern and is skipped
      // before the direct key lookups below.
      if (!parseStrictUuid(textOf(option, "uuid"), item.uuid)) {
        RW_LOG_ERROR("Failed to parse uuid");
        continue;
      }
      item.category = eCategory;
      item.name = textOf(option, "name");
      item.malePath = textOf(option, "male");
      item.femalePath = textOf(option, "female");
      item.allowHair = option["allowHair"].isBool() && option["allowHair"].asBool();
      const std::string sTier = textOf(option, "tier");
      // The match is exact and case-sensitive. Any other text gives COUNT, which keeps the item in
      // the catalogue but out of the tier lists.
      item.tier = sTier == "common" ? CustomizationTier_Common
                  : sTier == "rare" ? CustomizationTier_Rare
                  : sTier == "epic" ? CustomizationTier_Epic
                                    : CustomizationTier_COUNT;
      const Json::Value& rotation = option["previewRotation"];
      // Nine or more numbers are a rotation matrix written row by row, of which the first nine
      // count. glm indexes by column first, so element 1 (row 0, column 1) goes to m[1][0];
      // swapping the indices would give the inverse rotation.
      if (rotation.isArray() && rotation.size() > 8) {
        glm::mat3 m;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            m[c][r] = rotation[Json::ArrayIndex(3 * r + c)].isNumeric()
                          ? rotation[Json::ArrayIndex(3 * r + c)].asFloat()
                          : 0.0f;
        item.previewRotation = glm::quat_cast(m);
      } else if (rotation.isArray() && rotation.size() == 3) {
        // Three numbers are angles in degrees about x, y and z. The factor is pi / 180, so 90
        // becomes about 1.5708 radians.
        float arrAngles[3];
        for (Json::ArrayIndex i = 0; i < 3; ++i)
          arrAngles[i] = (rotation[i].isNumeric() ? rotation[i].asFloat() : 0.0f) * 0.017453292f;
        item.previewRotation = item.previewRotation *
                               glm::quat_cast(glm::eulerAngleXYZ(arrAngles[0], arrAngles[1], arrAngles[2]));
      }
      const Json::Value& projection = option["projection"];
      if (projection.isArray() && projection.size() == 4)
        for (Json::ArrayIndex i = 0; i < 4; ++i)
          item.projection[i] = projection[i].isNumeric() ? projection[i].asFloat() : 0.0f;
      item.unlockedByDefault = isUnlockedByDefault(item.uuid, item.category);
      // The first item with a uuid wins, even across categories. The test comes before anything is
      // stored, so a duplicate leaves no second entry in the lists.
      if (m_mapItems.count(item.uuid)) {
        RW_LOG_ERROR("Customization item {", item.uuid.toString(), "} already exists! Ignoring.");
        continue;
      }
      m_arrCategoryItems[size_t(eCategory)].push_back(item.uuid);
      // Free items stay out of the tier lists, so getTierItems returns only garments that still
      // have to be unlocked.
      if (!item.unlockedByDefault && item.tier != CustomizationTier_COUNT)
        m_arrTierItems[size_t(item.tier)].push_back(item.uuid);
      m_setCatalogue.insert(item.uuid);
      // Last, because the move empties the item that the lines above still read.
      m_mapItems.emplace(item.uuid, std::move(item));
    }
  }
}

// The pointer is used after the lock is released, so an item must stay in the map unchanged for as
// long as callers hold one.
const CustomizationItem* CharacterCustomizationManager::findItem(const Uuid& uuid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapItems.find(uuid);
  return it == m_mapItems.end() ? nullptr : &it->second;
}

// An unknown uuid gives a preview with its initial values, not an error.
CustomizationItemPreview CharacterCustomizationManager::getItemPreview(const Uuid& uuid) const {
  CustomizationItemPreview preview;
  if (const CustomizationItem* pItem = findItem(uuid)) {
    preview.uuid = pItem->uuid;
    preview.category = pItem->category;
    preview.malePath = pItem->malePath;
    preview.femalePath = pItem->femalePath;
    preview.previewRotation = pItem->previewRotation;
    preview.projection = pItem->projection;
  }
  return preview;
}

// Holds no lock of its own: both calls in the loop take it, and locking the mutex twice on one
// thread would be undefined. The result runs category by category, in catalogue order within each.
std::vector<CustomizationItemPreview> CharacterCustomizationManager::getAllOptions() const {
  std::vector<CustomizationItemPreview> vecOut;
  for (int32_t iCategory = 0; iCategory < CustomizationCategory_COUNT; ++iCategory)
    for (const CustomizationItem* pItem : getCategoryItems(iCategory))
      vecOut.push_back(getItemPreview(pItem->uuid));
  return vecOut;
}

std::vector<const CustomizationItem*>
CharacterCustomizationManager::getCategoryItems(int32_t iCategory) const {
  std::vector<const CustomizationItem*> vecOut;
  if (iCategory < 0 || iCategory >= CustomizationCategory_COUNT) return vecOut;
  std::lock_guard<std::mutex> lock(m_mutex);
  // at() throws for a missing key, so a uuid may enter these lists only together with its map
  // entry, as readCatalogue does under a single lock.
  for (const Uuid& uuid : m_arrCategoryItems[size_t(iCategory)])
    vecOut.push_back(&m_mapItems.at(uuid));
  return vecOut;
}

std::vector<const CustomizationItem*> CharacterCustomizationManager::getTierItems(int32_t iTier) const {
  std::vector<const CustomizationItem*> vecOut;
  if (iTier < 0 || iTier >= CustomizationTier_COUNT) return vecOut;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Uuid& uuid : m_arrTierItems[size_t(iTier)])
    vecOut.push_back(&m_mapItems.at(uuid));
  return vecOut;
}

// Makes the uuid known without an item behind it: isInCatalogue accepts it, findItem gives null,
// and isUnlocked is false until setUnlocked marks it.
void CharacterCustomizationManager::addGarment(const Uuid& garment) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_setCatalogue.insert(garment);
}

void CharacterCustomizationManager::setUnlocked(const Uuid& garment, bool bUnlocked) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (bUnlocked) {
    m_setUnlocked.insert(garment);
  } else {
    // Removes only the mark made here; for a catalogue item, isUnlocked then leaves the answer to
    // GarmentUnlocks.
    m_setUnlocked.erase(garment);
  }
}

bool CharacterCustomizationManager::isInCatalogue(const Uuid& garment) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_setCatalogue.count(garment) != 0;
}

bool CharacterCustomizationManager::isUnlocked(const Uuid& garment) const {
  CustomizationItem item;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The explicit mark is tried before the map, so it also works for garments that have no item.
    if (m_setUnlocked.count(garment) != 0) return true;
    auto it = m_mapItems.find(garment);
    if (it == m_mapItems.end()) return false;
    // Copied so that nothing refers into the map once the lock is gone.
    item = it->second;
  }
  // Earned garments are in the user's unlock file, read without the lock held.
  return GarmentUnlocks::isUnlocked(item);
}

// Copies the whole look first, then corrects only the slots that fail, so body type and accepted
// garments pass through unchanged. With bRequireUnlocked false, a locked garment is kept as long
// as the catalogue knows it.
CharacterCustomization& CharacterCustomizationManager::copyCustomization(CharacterCustomization& destination,
                                                                         const CharacterCustomization& source,
                                                                         bool bRequireUnlocked) const {
  destination = source;
  for (uint32_t i = 0; i < CharacterCustomization::kSlotCount; ++i) {
    const Uuid& garment = source.garments[i];
    // Nil means nothing is worn, which is valid in any slot and isn't replaced by the default.
    if (garment.isNil()) continue;
    if (isInCatalogue(garment) && (!bRequireUnlocked || isUnlocked(garment))) continue;
    RW_LOG_ERROR("Invalid item {", garment.toString(), "} replacing with default");
    destination.garments[i] = CharacterCustomization::defaultGarment(i);
    // The old colour was chosen for the rejected garment, so it goes back to the first one along
    // with it.
    destination.colourIndex[i] = 0;
  }
  // A palette index past the loaded palette picks its first entry.
  std::lock_guard<std::mutex> lock(m_mutex);
  // Locked only now, as the checks in the loop lock for themselves. With 12 skin colours, index 11
  // stays and 12 becomes 0; with none loaded there is no range to test against and the index is
  // kept.
  const uint32_t uSkin = m_paletteSkin.uCount, uHair = m_paletteHair.uCount;
  if (uSkin > 0 && destination.colourIndex[CustomizationCategory_Face] >= uSkin)
    destination.colourIndex[CustomizationCategory_Face] = 0;
  if (uHair > 0 && destination.colourIndex[CustomizationCategory_Hair] >= uHair)
    destination.colourIndex[CustomizationCategory_Hair] = 0;
  return destination;
}
