#pragma once
// The reading of the definition files the asset and harvestable kinds keep their catalogues from:
// a set list names sets, a set lists definitions. Main (editor) thread.
#include "PlotsmithCommon/OpenTileWindow.h"
#include "core/Uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class UgcBase;

namespace Json {
class Value;
}

namespace plotsmith {

// Reads and parses a set or set list. A file that is not there gives false without a word (a data
// root without that kind of content); one that does not parse, or is too big to be one, is logged.
// On success the content uuid of the path is in contentUuid and the content macros of the document
// are rewritten for it.
bool readCatalogueFile(const std::string& sPath, Json::Value& root, Uuid& contentUuid);
// The elements of a list-valued member: an array in order, an object by its values.
std::vector<const Json::Value*> catalogueElements(const Json::Value& root, const char* szKey);
// A string member, or the empty text for anything else.
std::string catalogueString(const Json::Value& element, const char* szKey);
// "categories" (strings) or else "category" (one string) of a set list entry.
std::vector<std::string> catalogueCategories(const Json::Value& element);
// The icon folder of a built-in set: its data root key and sFolder; empty under no key.
std::string catalogueIconDirectory(const std::string& sSetPath, const char* szFolder);

// What each user content brought into a kind's catalogue, so that taking the content away takes
// back exactly that: the categories its set lists counted and the definitions it made (a uuid that
// two contents define stays until both are gone). Built-in data counts under the nil uuid.
struct CatalogueContents {
  // Category name to the number of visible set list entries naming it.
  std::map<std::string, uint32_t> mapCategoryCounts;
  std::map<Uuid, std::vector<std::string>> mapContentCategories;
  std::map<Uuid, uint32_t> mapReferenceCounts;
  std::map<Uuid, std::vector<Uuid>> mapContentDefinitions;
  std::set<Uuid> setLoadedContents;

  void countCategory(const std::string& sCategory, const Uuid& contentUuid);
  void countDefinition(const Uuid& uuid, const Uuid& contentUuid);
  // Marks the content loaded; false when it was loaded already.
  bool markLoaded(const Uuid& contentUuid) { return setLoadedContents.insert(contentUuid).second; }
  // Forgets the content: its categories and its definitions' references. The uuids whose last
  // reference went, in the order the content defined them.
  std::vector<Uuid> forget(const Uuid& contentUuid);
};

// The contents the catalogues read when the editor starts: the running custom game alone, nothing
// while another kind of content runs, else every installed terrain assets content.
std::vector<std::shared_ptr<UgcBase>> startupCatalogueContents();
// The base game content the built-in sets follow: -1 with no running content; the custom game's
// base content (0 none, 1 creative, 2 challenge, 3 survival); 0 for another running content.
int32_t catalogueBaseContent();
// Contents whose definitions a catalogue reads: terrain assets contents and custom games.
bool isCatalogueContent(const UgcBase& content);

// A kind (the asset or the harvestable kind) for the one content a tool works on: the content
// runs while the kind is made, so that the kind reads it as its start-up content (a custom game)
// and no other installed content, then its sets are read when the start did not read them (a
// terrain assets content). Each of its sets is read once.
template <class Kind> std::unique_ptr<Kind> makeKindForContent(const std::shared_ptr<UgcBase>& pContent) {
  if (!pContent) return std::make_unique<Kind>(true, false);
  std::function<std::shared_ptr<UgcBase>()> previous = g_runningContent;
  g_runningContent = [pContent] { return pContent; };
  auto pKind = std::make_unique<Kind>(false, true);
  g_runningContent = std::move(previous);
  pKind->loadContent(*pContent);
  return pKind;
}

} // namespace plotsmith
