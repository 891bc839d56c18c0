#pragma once
// Vets customisation records against the garment catalogue and the user's unlocks before they are
// worn. The catalogue and the unlocks are filled by their loaders; a garment that is not in the
// catalogue (or locked, where unlocks are required) is replaced by its slot's default.
#include "character/CharacterCustomization.h"

#include <mutex>
#include <unordered_set>

class CharacterCustomizationManager {
public:
  CharacterCustomizationManager();
  ~CharacterCustomizationManager();
  CharacterCustomizationManager(const CharacterCustomizationManager&) = delete;
  CharacterCustomizationManager& operator=(const CharacterCustomizationManager&) = delete;

  void addGarment(const Uuid& garment);
  void setUnlocked(const Uuid& garment, bool bUnlocked);
  bool isInCatalogue(const Uuid& garment) const;
  bool isUnlocked(const Uuid& garment) const;

  // Copies every field, then repairs each slot whose (non-nil) garment is not acceptable.
  CharacterCustomization& copyCustomization(CharacterCustomization& destination,
                                            const CharacterCustomization& source,
                                            bool bRequireUnlocked) const;

private:
  mutable std::mutex m_mutex;
  std::unordered_set<Uuid> m_setCatalogue;
  std::unordered_set<Uuid> m_setUnlocked;
};

extern CharacterCustomizationManager* g_rigworkCharacterCustomizationManager;
