#pragma once
// The per-language texts of the inventory items (title and description by item uuid), reloaded
// when the language changes from "$GAME_DATA/Gui/Language/<language>/InventoryItemDescriptions.json"
// (an object keyed by item uuid, each entry with "title" and "description", optionally "type", the
// item's kind word, and "keywords", an array of search words). Any thread may read under the lock.
#include "core/Uuid.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class InventoryItemDescriptions {
public:
  // The title of an item the descriptions do not hold.
  static constexpr const char* kMissingItemText = "#{TOOL_TIP_IE_BLOCK_NOT_FOUND}";

  InventoryItemDescriptions();
  ~InventoryItemDescriptions();
  InventoryItemDescriptions(const InventoryItemDescriptions&) = delete;
  InventoryItemDescriptions& operator=(const InventoryItemDescriptions&) = delete;

  // A missing file leaves no texts; a malformed one is logged and leaves none.
  void loadLanguage(const std::string& sLanguage);
  std::string getLanguage() const;
  // The texts of an item; empty when the language has none for it, but the title, which is then
  // kMissingItemText.
  std::string getTitle(const Uuid& uuid) const;
  std::string getDescription(const Uuid& uuid) const;
  std::string getKind(const Uuid& uuid) const;
  std::vector<std::string> getKeywords(const Uuid& uuid) const;

private:
  struct Texts {
    std::string sTitle;
    std::string sDescription;
    std::string sKind;
    std::vector<std::string> vecKeywords;
  };
  mutable std::mutex m_mutex;
  std::string m_sLanguage;
  std::unordered_map<Uuid, Texts> m_mapTexts;
};

extern InventoryItemDescriptions* g_rigworkInventoryItemDescriptions;
