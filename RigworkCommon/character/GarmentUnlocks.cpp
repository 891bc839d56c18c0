/*
 * Joins the catalogue, asked of the global customisation manager, with the list in the unlock file
 * to decide what a user may wear or still be granted. Reads go through readList, which turns a
 * file down when its checksum does not fit the current user; writes go through addToUnlockFile,
 * which rereads the list, appends and replaces the whole file. The grants ask isUnlocked first and
 * append afterwards, so the test and the write are separate reads. The user id source is the state
 * shared by both directions: it must give the same id when a file is written and when it is read
 * back.
 */
#include "character/GarmentUnlocks.h"

#include "character/CharacterCustomizationManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "platform/steam/SteamApi.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace GarmentUnlocks {
namespace {

// Built on first use, so a source can be set during static initialisation without depending on the
// order of files.
std::function<uint64_t()>& userIdSource() {
  static std::function<uint64_t()> s_fnSource;
  return s_fnSource;
}

// Works byte by byte, so neither the machine's byte order nor the alignment of p matters; four
// bytes must be readable. The bytes 00 00 01 02 give 258. The widening comes before the shift
// because a top byte of 0x80 or more would overflow an int.
uint32_t readBigEndian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void appendBigEndian(std::string& sOut, uint32_t u) {
  for (int iShift = 24; iShift >= 0; iShift -= 8)
    sOut.push_back(char((u >> iShift) & 0xff));
}

} // namespace

std::string filePath() { return g_sUserPath + "/" + kFileName; }

// The error_code overload turns a failed lookup into false instead of an exception; a directory of
// that name counts as no file too.
bool fileExists() {
  std::error_code error;
  return std::filesystem::is_regular_file(filePath(), error);
}

// A source that has been set wins over the platform even when it returns 0.
uint64_t currentUserId() {
  if (userIdSource()) return userIdSource()();
  return g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getSteamId() : 0;
}

void setUserIdSource(std::function<uint64_t()> fnSource) { userIdSource() = std::move(fnSource); }

// Shifts pick out the id's bytes, so the result does not depend on the machine: id 0x0102 feeds
// 02, 01 and six zeros. The order of the list counts as well, so it has to be written in the order
// it was summed.
uint32_t checksum(uint64_t uUserId, const std::vector<Uuid>& vecList) {
  uint8_t arrId[8];
  for (int i = 0; i < 8; ++i)
    arrId[i] = uint8_t(uUserId >> (8 * i));
  uint32_t uCrc = crc32Update(0, arrId, sizeof(arrId));
  for (const Uuid& uuid : vecList)
    uCrc = crc32Update(uCrc, uuid.m_arrBytes.data(), uuid.m_arrBytes.size());
  return uCrc;
}

// The list is empty after every false return, so a caller cannot go on with a partial one.
bool readList(std::vector<Uuid>& vecList) {
  vecList.clear();
  std::ifstream file(filePath(), std::ios::binary);
  if (!file) {
    RW_LOG_ERROR("Failed to open unlock file!");
    return false;
  }
  const std::string sData((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const uint8_t*>(sData.data());
  // The header is three four-byte numbers; this test has to precede the reads at p, p + 4 and p +
  // 8.
  if (sData.size() < 12) {
    RW_LOG_ERROR("Invalid unlock file!");
    return false;
  }
  if (readBigEndian(p) != kFileVersion) RW_ASSERT_TEXT("uUnlockFileVersion == 1");
  const uint32_t uStored = readBigEndian(p + 4);
  const uint32_t uCount = readBigEndian(p + 8);
  if (uCount > kMaxListed) {
    RW_LOG_ERROR("Invalid unlock file!");
    return false;
  }
  // Uuids past the end of the data read as nil (and the checksum then tells).
  vecList.resize(uCount);
  for (uint32_t i = 0; i < uCount; ++i) {
    // Entry 2 starts at 12 + 2 * 16 = 44 and needs 60 bytes of data. Bytes after the last counted
    // uuid are not looked at.
    const size_t uAt = 12 + size_t(i) * 16;
    if (uAt + 16 <= sData.size()) vecList[i] = Uuid::fromBytes(p + uAt);
  }
  // The current user's id enters the sum, so a list written under another id is turned down with
  // the same message as a damaged one.
  if (checksum(currentUserId(), vecList) != uStored) {
    RW_LOG_ERROR("Invalid unlock file!");
    vecList.clear();
    return false;
  }
  return true;
}

bool addToUnlockFile(const Uuid& uuid) {
  std::vector<Uuid> vecList;
  // A missing file is an empty list to start from. A faulty one stops the grant instead, because
  // writing a new list over it would discard what it holds.
  if (fileExists()) {
    if (!readList(vecList)) return false;
    for (const Uuid& listed : vecList)
      if (listed == uuid) {
        RW_LOG_ERROR("Item already unlocked!");
        return false;
      }
  }
  vecList.push_back(uuid);
  std::string sData;
  appendBigEndian(sData, kFileVersion);
  // Summed after the push above, so the new uuid is covered; count and uuids below must describe
  // this same list.
  appendBigEndian(sData, checksum(currentUserId(), vecList));
  appendBigEndian(sData, uint32_t(vecList.size()));
  for (const Uuid& listed : vecList)
    sData.append(reinterpret_cast<const char*>(listed.m_arrBytes.data()), listed.m_arrBytes.size());
  // The new list goes to a file beside the old one and takes its name only once written whole: a
  // write cut short (a full disk) leaves the garments already earned as they were.
  const std::string sPath = filePath();
  const FileUtil::ReplaceResult written = FileUtil::replaceFile(sPath, sData);
  switch (written.eStep) {
  case FileUtil::ReplaceStep::Done:
    return true;
  case FileUtil::ReplaceStep::Open:
    RW_LOG_ERROR("Failed to open stream ", FileUtil::replacingPath(sPath));
    return false;
  case FileUtil::ReplaceStep::Write:
    RW_LOG_ERROR("Failed to write the unlock file ", FileUtil::replacingPath(sPath));
    return false;
  case FileUtil::ReplaceStep::Replace:
    RW_LOG_ERROR("Failed to replace the unlock file ", sPath, ": ", written.sReason);
    return false;
  }
  // Reached only by a step value outside the four cases; it counts as a failure.
  return false;
}

// The default flag is tested first, so such garments cost no file access and stay wearable when
// the file is faulty. For the others a missing or faulty file means locked.
bool isUnlocked(const CustomizationItem& item) {
  if (item.unlockedByDefault) return true;
  if (!fileExists()) return false;
  std::vector<Uuid> vecList;
  if (!readList(vecList)) return false;
  for (const Uuid& listed : vecList)
    if (listed == item.uuid) return true;
  return false;
}

// The catalogue lookup comes first, so an unknown uuid does not get into the file. A garment the
// user can already wear returns false without a message, unlike the other two refusals.
bool grantItem(const Uuid& uuid) {
  const CustomizationItem* pItem = g_rigworkCharacterCustomizationManager
                                       ? g_rigworkCharacterCustomizationManager->findItem(uuid)
                                       : nullptr;
  if (!pItem) {
    RW_LOG_ERROR("Customization item {", uuid.toString(), "} dosent exist");
    return false;
  }
  if (isUnlocked(*pItem)) return false;
  if (!addToUnlockFile(uuid)) {
    RW_LOG_ERROR("Failed to add item {", uuid.toString(), "} to unlock file");
    return false;
  }
  return true;
}

const char* tierName(int32_t iTier) {
  switch (iTier) {
  case CustomizationTier_Common:
    return "Common";
  case CustomizationTier_Rare:
    return "Rare";
  case CustomizationTier_Epic:
    return "Epic";
  default:
    return "";
  }
}

namespace {
// The tier's catalogue list, or nothing after the messages of a tier that cannot grant.
bool tierItems(int32_t iTier, bool bReportEmpty, std::vector<const CustomizationItem*>& vecItems) {
  // bReportEmpty separates the callers: a grant asserts on a bad or empty tier, while the plain
  // question from hasItemsToGrant just gets false.
  if (iTier < 0 || iTier >= CustomizationTier_COUNT) {
    if (bReportEmpty) RW_ASSERT_TEXT("eTier < CustomizationTier_COUNT");
    return false;
  }
  if (g_rigworkCharacterCustomizationManager)
    vecItems = g_rigworkCharacterCustomizationManager->getTierItems(iTier);
  // Without a manager the list is still empty and takes the same way out as a tier without
  // garments.
  if (vecItems.empty()) {
    RW_LOG_ERROR("No items to be granted in tier: '", tierName(iTier), "'");
    if (bReportEmpty) RW_ASSERT_TEXT("false");
    return false;
  }
  return true;
}
} // namespace

CustomizationOption grantRandomItem(int32_t iTier) {
  std::vector<const CustomizationItem*> vecItems;
  if (!tierItems(iTier, true, vecItems)) return {};
  std::vector<const CustomizationItem*> vecCandidates;
  for (const CustomizationItem* pItem : vecItems)
    if (!isUnlocked(*pItem)) vecCandidates.push_back(pItem);
  // Has to precede the pick, whose remainder would otherwise divide by zero. With 3 candidates a
  // rand() of 7 gives index 1.
  if (vecCandidates.empty()) return {};
  const CustomizationItem& picked = *vecCandidates[size_t(std::rand()) % vecCandidates.size()];
  if (!addToUnlockFile(picked.uuid)) {
    RW_LOG_ERROR("Failed to add item {", picked.uuid.toString(), "} to unlock file");
    return {};
  }
  return CustomizationOption{picked.uuid, picked.name};
}

// Stops at the first locked garment. Until then isUnlocked reads the file again for each garment
// that is not a default one, so the cost grows with the tier.
bool hasItemsToGrant(int32_t iTier) {
  std::vector<const CustomizationItem*> vecItems;
  if (!tierItems(iTier, false, vecItems)) return false;
  for (const CustomizationItem* pItem : vecItems)
    if (!isUnlocked(*pItem)) return true;
  return false;
}

std::vector<CustomizationOption> getOptions(int32_t iCategory) {
  std::vector<CustomizationOption> vecOptions;
  if (iCategory < 0 || iCategory >= CustomizationCategory_COUNT) {
    RW_ASSERT_TEXT("eCategory < CustomizationCategory_COUNT");
    return vecOptions;
  }
  // Added before the manager is asked for, so these two categories offer a choice even without a
  // catalogue. Its uuid is nil.
  if (iCategory == CustomizationCategory_FacialHair || iCategory == CustomizationCategory_Hats)
    vecOptions.push_back(CustomizationOption{Uuid(), "Empty"});
  if (!g_rigworkCharacterCustomizationManager) return vecOptions;
  for (const CustomizationItem* pItem : g_rigworkCharacterCustomizationManager->getCategoryItems(iCategory))
    if (isUnlocked(*pItem)) vecOptions.push_back(CustomizationOption{pItem->uuid, pItem->name});
  return vecOptions;
}

} // namespace GarmentUnlocks
