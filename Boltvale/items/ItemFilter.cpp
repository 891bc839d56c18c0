/*
 * Names and classifies items, and filters lists of them by kind and search text. The filter takes
 * an item's kind from the descriptions when they give one, else from its shape flags, and matches
 * the search words against its keywords and title. It can run as a task, whose cancel flag is
 * polled between items. The managers are read through global pointers, and a missing one is
 * skipped in favour of the next source.
 */
#include "Boltvale/items/ItemFilter.h"

#include "gameplay/InventoryItemDescriptions.h"
#include "gameplay/ToolManagerBase.h"
#include "shape/ShapeManager.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string s) {
  // The character is taken as unsigned because tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

} // namespace

// Words are appended, so what the vector already holds stays. Two spaces in a row produce an empty
// word between them, while a trailing space adds none.
void splitWords(const std::string& sText, std::vector<std::string>& vecWords) {
  size_t uStart = 0;
  while (uStart < sText.size()) {
    const size_t uSpace = sText.find(' ', uStart);
    if (uSpace == std::string::npos) {
      vecWords.push_back(sText.substr(uStart));
      return;
    }
    vecWords.push_back(sText.substr(uStart, uSpace - uStart));
    uStart = uSpace + 1;
  }
}

namespace {
// Collision shapes and joint kinds: what every part definition sets one of.
constexpr uint32_t kPartKindMask = 0x1e3e;
} // namespace

std::string getItemTypeName(const Uuid& uuid) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint32_t uFlags = pShapes != nullptr ? pShapes->getShapeFlags(uuid) : 0u;
  // The order of the tests decides for items with several flags: one that is both interactive and
  // block-like is "interactive". A non-nil id that no test claims, even an unknown one, ends as
  // "tool".
  if ((uFlags & ShapeFlag::Interactive) != 0) return "interactive";
  if ((uFlags & ShapeFlag::BlockLikeMask) != 0) return "block";
  if (pShapes != nullptr && pShapes->isInteractable(uuid)) return "interactive";
  if ((uFlags & ShapeFlag::Consumable) != 0) return "consumable";
  if ((uFlags & kPartKindMask) != 0) return "part";
  if (uuid.isNil()) return std::string();
  return "tool";
}

std::string itemKindWord(const Uuid& uuid) {
  if (uuid.isNil()) return std::string();
  if (g_rigworkInventoryItemDescriptions != nullptr) {
    std::string sKind = g_rigworkInventoryItemDescriptions->getKind(uuid);
    if (!sKind.empty()) return sKind;
  }
  return getItemTypeName(uuid);
}

std::string itemTitle(const Uuid& uuid) {
  if (uuid.isNil()) return std::string();
  if (g_rigworkInventoryItemDescriptions != nullptr) {
    std::string sTitle = g_rigworkInventoryItemDescriptions->getTitle(uuid);
    // The placeholder for a missing text counts as no title, so the tool and shape names still get
    // their turn.
    if (!sTitle.empty() && sTitle != InventoryItemDescriptions::kMissingItemText) return sTitle;
  }
  if (g_rigworkToolManager != nullptr)
    if (const ToolDefinition* pTool = g_rigworkToolManager->findToolDefinition(uuid))
      return pTool->element.isObject() && pTool->element["name"].isString()
                 ? pTool->element["name"].asString()
                 : std::string();
  return g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeName(uuid) : std::string();
}

std::vector<ItemData> filterItems(const ItemFilterRequest& request) {
  std::vector<std::string> vecSearch;
  splitWords(lowered(request.sSearch.substr(0, kMaxSearchTextLength)), vecSearch);
  std::vector<ItemData> vecKept;
  for (const ItemData& item : request.vecItems) {
    if (!request.sCategory.empty() && itemKindWord(item.uuid) != request.sCategory) continue;
    size_t uMatched = 0;
    // Empty slots have no text to match, so they survive only when there are no search words: then
    // 0 matches equal 0 words.
    if (!vecSearch.empty() && !item.uuid.isNil()) {
      std::vector<std::string> vecTexts;
      if (g_rigworkInventoryItemDescriptions != nullptr)
        vecTexts = g_rigworkInventoryItemDescriptions->getKeywords(item.uuid);
      splitWords(itemTitle(item.uuid), vecTexts);
      for (std::string& sText : vecTexts)
        sText = lowered(std::move(sText));
      // Each search word must occur inside some text, not necessarily the same one: "wood blo"
      // keeps an item with the keyword "wood" and the title "Block", 2 matches for 2 words.
      for (const std::string& sWord : vecSearch)
        if (std::any_of(vecTexts.begin(), vecTexts.end(),
                        [&](const std::string& sText) { return sText.find(sWord) != std::string::npos; }))
          ++uMatched;
    }
    if (uMatched == vecSearch.size()) vecKept.push_back(item);
    // A cancelled run returns an empty list, not the part found so far.
    if (request.pCancel != nullptr && request.pCancel->load()) return {};
  }
  return vecKept;
}

void runItemFilterTask(LightTask<ItemFilterRequest, std::vector<ItemData>>& task) {
  // The request points at the flag of the very task that holds it, so the flag lives as long as
  // the request that reads it.
  task.m_input.pCancel = &task.m_bCanceled;
  task.m_output = filterItems(task.m_input);
}
