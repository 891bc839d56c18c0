#pragma once
// The per-language texts of the inventory items (title, description, kind word and search words by
// item uuid). A reload reads, in order, each data root's English file and then its current-language
// file ("$GAME_DATA/Gui/Language/<language>/InventoryItemDescriptions.json", the survival data's
// "inventoryDescriptions.json" and, in the challenge modes, the challenge data's), then every active
// content's language folder (its entries carry the content's name as first search word). A file is one object
// keyed by item uuid, each entry with "title", "description", optionally "type" (the kind word) and
// "keywords" (an array of search words); a later file's entry replaces an earlier one whole. Any thread may
// read under the lock.
#include "core/Uuid.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class UgcBase;

class InventoryItemDescriptions {
public:
  // The title of an item the descriptions do not hold.
  static constexpr const char* kMissingItemText = "#{TOOL_TIP_IE_BLOCK_NOT_FOUND}";

  InventoryItemDescriptions();
  ~InventoryItemDescriptions();
  InventoryItemDescriptions(const InventoryItemDescriptions&) = delete;
  InventoryItemDescriptions& operator=(const InventoryItemDescriptions&) = delete;

  // Takes the language (its folder name under "Gui/Language") and the game mode, then reloads. A
  // language name that could leave the language folders is logged and refused: English is read.
  void loadLanguage(const std::string& sLanguage, uint32_t uGameMode = 0);
  // Reads every source again over the entries held (entries of items gone since stay).
  void reload();
  // Reads the texts of the given contents (their language folders) over the entries held.
  void loadContentTexts(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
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
  // One file ("#{LANGUAGE}" in the path is the current language); a file that is missing reads
  // nothing, one that does not parse or whose root is no object is logged and reads nothing, a
  // member whose name is no uuid or whose value is no object is logged and passed over. An extra
  // keyword, when not empty, leads each entry's keywords. Called under the lock.
  void loadFile(const std::string& sPath, const std::string& sExtraKeyword);
  // The English and the current-language file of each content's language folder, with the
  // content's name as extra keyword. Called under the lock.
  void loadContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  std::string withLanguage(const std::string& sPath) const;

  mutable std::mutex m_mutex;
  std::string m_sLanguage = "English";
  uint32_t m_uGameMode = 0;
  std::unordered_map<Uuid, Texts> m_mapTexts;
};

extern InventoryItemDescriptions* g_rigworkInventoryItemDescriptions;
