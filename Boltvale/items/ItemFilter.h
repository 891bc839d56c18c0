#pragma once
// Item lists of the item windows and their text and kind filter. An `ItemData` is one entry of a
// grid (the item, its instance, the count and a position the list's owner chooses); `filterItems`
// keeps the entries of a kind word whose texts hold every search word, in their order. It runs on
// a worker as the body of an item filter task: it reads only its request and the item texts (the
// item descriptions under their lock, else the shape database's names, which do not change while
// a game plays) and stops with nothing once its cancel flag is set. The tasks are light tasks the
// owning window polls on its tick; a newer search cancels the older ones.
#include "core/Uuid.h"
#include "core/task/LightTaskVector.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct ItemData {
  Uuid uuid;
  int32_t iInstanceId = -1;
  uint32_t uQuantity = 0;
  uint32_t uIndex = 0;
  bool operator==(const ItemData&) const = default;
};

struct ItemFilterRequest {
  // Set to the task's own cancelled flag once the task exists; null: never cancelled.
  const std::atomic<bool>* pCancel = nullptr;
  std::string sSearch;
  std::string sCategory;
  std::vector<ItemData> vecItems;
};

// The longest search text a filter takes; longer text is cut there.
constexpr size_t kMaxSearchTextLength = 256;

// The pieces of a text between single spaces, appended left to right: two spaces give an empty
// word between them, a leading space an empty first word, a trailing space nothing.
void splitWords(const std::string& sText, std::vector<std::string>& vecWords);
// The kind word its shape definition gives an item, asked in this order: "interactive" for an
// interactive shape, "block" for a block or slant, "interactive" for a part with a controller
// or joint kind (not an item stack), "consumable", "part" for a collision shape; empty for the nil uuid and
// "tool" for anything else (tools and uuids no shape set defines).
std::string getItemTypeName(const Uuid& uuid);
// The item's kind word as the windows sort and tint it: its description's kind, else the word its
// shape definition gives.
std::string itemKindWord(const Uuid& uuid);
// The item's title as the windows show it (the description's title, else the shape's name).
std::string itemTitle(const Uuid& uuid);
std::vector<ItemData> filterItems(const ItemFilterRequest& request);

void runItemFilterTask(LightTask<ItemFilterRequest, std::vector<ItemData>>& task);
using ItemFilterTasks = LightTaskVector<ItemFilterRequest, std::vector<ItemData>, &runItemFilterTask>;
