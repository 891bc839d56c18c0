#pragma once
// Garments earned in play: the user's unlock file ("unlock" in the user directory, beside the
// customisation save), bound to the signed-in user by its checksum, the test whether the user may
// wear a garment, the grants that add to the file and the option lists the customisation windows
// show. Garments of the catalogue that are unlocked by default need no file.
//
// File: version 1, the CRC-32 of the user's 64-bit id (least significant byte first) followed by
// the listed uuids' bytes, the count, then the uuids; the three numbers in network byte order.
//
// Threads: the caller's; nothing guards the file, so two grants must not run at the same time.
// Every query reads the file anew.
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CustomizationItem;

struct CustomizationOption {
  Uuid uuid;
  std::string sName;
};

namespace GarmentUnlocks {
constexpr const char* kFileName = "unlock";
constexpr uint32_t kFileVersion = 1;
// A count that claims more uuids than any catalogue holds: such a file is refused before the
// reader allocates for it.
constexpr uint32_t kMaxListed = 65536;

std::string filePath();
bool fileExists();
// The CRC-32 of the user id's eight bytes, least significant first, then the uuids' bytes.
uint32_t checksum(uint64_t uUserId, const std::vector<Uuid>& vecList);
// The signed-in user's id the checksum binds to (the platform's user, 0 without one); tests may
// set their own source (an empty function restores the platform's).
uint64_t currentUserId();
void setUserIdSource(std::function<uint64_t()> fnSource);

// Reads and checks the file: false (after "Failed to open unlock file!" or "Invalid unlock file!")
// when it cannot be opened, is cut short in its header, claims more than kMaxListed or fails its
// checksum.
bool readList(std::vector<Uuid>& vecList);
// Appends a garment, creating the file when there is none; false when the file is faulty, the
// garment already listed ("Item already unlocked!") or the file cannot be written.
bool addToUnlockFile(const Uuid& uuid);

// Whether the user may wear the garment: unlocked by default, or listed in a sound file.
bool isUnlocked(const CustomizationItem& item);
// Adds a catalogue garment that is still locked; true when newly added.
bool grantItem(const Uuid& uuid);
// A random still-locked garment of the tier (the runtime's rand), added to the file; the empty
// option when there is none or the file refuses it.
CustomizationOption grantRandomItem(int32_t iTier);
bool hasItemsToGrant(int32_t iTier);
// The choices of a category: "Empty" first for facial hair and hats, then every unlocked garment
// of the category in catalogue order.
std::vector<CustomizationOption> getOptions(int32_t iCategory);
const char* tierName(int32_t iTier);
} // namespace GarmentUnlocks
