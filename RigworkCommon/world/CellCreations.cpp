/*
 * Filters a cell's interactables into controller ids and keeps the one program-wide set of
 * creation services. The selectors read just the list they are given and answer in its order,
 * without removing repeated ids. Tags are compared by 64-bit hash, never by text, so a query tag
 * must be hashed by the same function as the stored ones.
 */
#include "world/CellCreations.h"

#include "core/Util.h"

#include <algorithm>

namespace {
// A function-local static is built on first use, so start-up code may set the services whatever
// the order of static initialisation.
CellCreationServices& services() {
  static CellCreationServices s_services;
  return s_services;
}
} // namespace

const CellCreationServices& getCellCreationServices() { return services(); }
void setCellCreationServices(const CellCreationServices& newServices) { services() = newServices; }

int64_t CellCreations::hashTag(const std::string& sTag) { return int64_t(hashName(sTag)); }

std::vector<uint32_t> CellCreations::selectByTag(const std::vector<CellInteractable>& vecAll,
                                                 const std::string& sTag) {
  const int64_t iHash = hashTag(sTag);
  std::vector<uint32_t> vecOut;
  for (const CellInteractable& entry : vecAll)
    if (entry.setTagHashes.count(iHash)) vecOut.push_back(entry.uControllerId);
  return vecOut;
}

std::vector<uint32_t> CellCreations::selectByTags(const std::vector<CellInteractable>& vecAll,
                                                  const std::vector<std::string>& vecTags) {
  std::vector<int64_t> vecRequired, vecExcluded;
  for (const std::string& sTag : vecTags) {
    // {"a", "~b"} requires "a" and excludes "b". An empty string counts as a required tag.
    if (!sTag.empty() && sTag[0] == '~')
      vecExcluded.push_back(hashTag(sTag.substr(1)));
    else
      vecRequired.push_back(hashTag(sTag));
  }
  std::vector<uint32_t> vecOut;
  for (const CellInteractable& entry : vecAll) {
    const auto has = [&entry](int64_t iHash) { return entry.setTagHashes.count(iHash) != 0; };
    // Both tests hold for empty lists, so a query without tags returns the whole cell.
    if (std::all_of(vecRequired.begin(), vecRequired.end(), has) &&
        std::none_of(vecExcluded.begin(), vecExcluded.end(), has))
      vecOut.push_back(entry.uControllerId);
  }
  return vecOut;
}

std::vector<uint32_t> CellCreations::selectByUuids(const std::vector<CellInteractable>& vecAll,
                                                   const std::vector<Uuid>& vecUuids) {
  std::vector<uint32_t> vecOut;
  for (const CellInteractable& entry : vecAll)
    if (std::find(vecUuids.begin(), vecUuids.end(), entry.partUuid) != vecUuids.end())
      vecOut.push_back(entry.uControllerId);
  return vecOut;
}
