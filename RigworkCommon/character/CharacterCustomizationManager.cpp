#include "character/CharacterCustomizationManager.h"

#include "core/Assert.h"
#include "core/Log.h"

CharacterCustomizationManager* g_rigworkCharacterCustomizationManager = nullptr;

CharacterCustomizationManager::CharacterCustomizationManager() {
  RW_ASSERT(g_rigworkCharacterCustomizationManager == nullptr);
  g_rigworkCharacterCustomizationManager = this;
}

CharacterCustomizationManager::~CharacterCustomizationManager() {
  RW_ASSERT(g_rigworkCharacterCustomizationManager == this);
  if (g_rigworkCharacterCustomizationManager == this) g_rigworkCharacterCustomizationManager = nullptr;
}

void CharacterCustomizationManager::addGarment(const Uuid& garment) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_setCatalogue.insert(garment);
}

void CharacterCustomizationManager::setUnlocked(const Uuid& garment, bool bUnlocked) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (bUnlocked) {
    m_setUnlocked.insert(garment);
  } else {
    m_setUnlocked.erase(garment);
  }
}

bool CharacterCustomizationManager::isInCatalogue(const Uuid& garment) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_setCatalogue.count(garment) != 0;
}

bool CharacterCustomizationManager::isUnlocked(const Uuid& garment) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_setUnlocked.count(garment) != 0;
}

CharacterCustomization& CharacterCustomizationManager::copyCustomization(CharacterCustomization& destination,
                                                                         const CharacterCustomization& source,
                                                                         bool bRequireUnlocked) const {
  destination = source;
  for (uint32_t i = 0; i < CharacterCustomization::kSlotCount; ++i) {
    const Uuid& garment = source.garments[i];
    if (garment.isNil()) continue;
    if (isInCatalogue(garment) && (!bRequireUnlocked || isUnlocked(garment))) continue;
    RW_LOG_ERROR("Invalid item {", garment.toString(), "} replacing with default");
    destination.garments[i] = CharacterCustomization::defaultGarment(i);
    destination.colourIndex[i] = 0;
  }
  return destination;
}
