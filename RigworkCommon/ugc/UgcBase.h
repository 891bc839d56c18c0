#pragma once
// One content item: a folder holding a "description.json". The item's directory key
// ("$CONTENT_" + its local id) is registered with the directory manager so that data paths inside
// the item resolve to its folder.
#include "network/GameInfo.h"

#include <cstdint>
#include <string>

class UgcBase {
public:
  static constexpr const char* kDescriptionFile = "description.json";
  static constexpr uint32_t kMaxKind = 8;

  // Reads the description in sFolder. A missing or malformed "localId" is replaced by a new random
  // uuid, written back into the description so that the item keeps it. A missing or unreadable
  // description is logged and refused (false); the file is left as it was.
  bool load(const std::string& sFolder, bool bBuiltIn, uint64_t uFileId);

  // Sets m_sDirectoryKey and registers it with the directory manager for the item's folder.
  void registerDirectoryKey();
  // The item's character set database (m_sDirectoryKey + kCharacterSetsSuffix) when that file
  // exists; else the path stays empty and the result is false.
  static constexpr const char* kCharacterSetsSuffix = "/Characters/Database/charactersets.characterdb";
  bool locateCharacterSets();
  std::string m_sCharacterSetsPath;

  std::string m_sName;
  bool m_bBuiltIn = false;
  uint32_t m_uKind = 0;
  uint32_t m_uDescriptionVersion = 0;
  uint32_t m_uVersion = 0;
  UgcIdPair m_idPair;
  std::string m_sFolderPath;
  std::string m_sDirectoryKey;
};
