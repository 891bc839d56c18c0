// The impostor cache file: name, bytes, payload encoding, reading and writing with their checks.
#include "Resources/TextureUtil.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "renderer/ImpostorManager.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// Guards s_contentLookup, which background tasks read through getCacheFileName. The lookup itself
// runs with the lock held and the mutex is not recursive, so a lookup must not call back into the
// functions here that take it.
std::mutex s_lookupLock;
ImpostorManager::ContentFolderLookup s_contentLookup;

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Least significant byte first whatever the machine: 0x01020304 is stored as 04 03 02 01. readU32
// is the inverse.
void writeU32(uint8_t* p, uint32_t u) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(u >> (8 * i));
}
uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void logMiss(const std::string& sPath, const char* szWhat, uint32_t uHave, uint32_t uWant) {
  RW_LOG(::UTILS::LogFlag::Default, "Impostor cache (", sPath, ") miss ", szWhat, " missmatch: ", uHave,
         " != ", uWant);
}

} // namespace

void ImpostorManager::setContentFolderLookup(ContentFolderLookup lookup) {
  std::lock_guard lock(s_lookupLock);
  s_contentLookup = std::move(lookup);
}

bool ImpostorManager::hasContentFolderLookup() {
  std::lock_guard lock(s_lookupLock);
  return bool(s_contentLookup);
}

// A nil content, no lookup or an empty answer all lead to the shared folder. The result has to
// match the patterns in writeCacheEntry, so a lookup's answer must begin with $CONTENT_ for the
// entry to be written.
std::string ImpostorManager::getCacheFileName(const Uuid& renderableUuid, const Uuid& contentUuid) {
  std::string sFolder = "$CACHE_DATA/Impostor/";
  if (!contentUuid.isNil()) {
    std::lock_guard lock(s_lookupLock);
    if (s_contentLookup) {
      const std::string sContent = s_contentLookup(contentUuid);
      if (!sContent.empty()) sFolder = sContent + "/Cache/Impostor/";
    }
  }
  return sFolder + renderableUuid.toString() + ".ico";
}

// An empty result means a miss, and processNew then has the impostor drawn. The header holds four
// 32-bit numbers: version at byte 0, side at 4, hash at 8 and payload size at 12. An entry without
// a payload also comes back empty and so counts as a miss.
std::vector<uint8_t> ImpostorManager::readCacheEntry(const std::string& sGivenPath, uint32_t uExpectedHash) {
  const std::string sPath = slashes(sGivenPath);
  if (sPath.empty() || sPath[0] != '$' || !matchesWildcard(sPath, "$*/Impostor/*.ico")) {
    RW_LOG_ERROR("Failed to load impostor cache at path:", sPath);
    return {};
  }
  std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
  if (!file) {
    RW_LOG(::UTILS::LogFlag::Default, "Impostor cache missing: ", sPath);
    return {};
  }
  uint8_t header[16] = {};
  // A file shorter than the header leaves the missing bytes zero and sets the stream's fail state,
  // which must be cleared for the later seeks to work.
  file.read(reinterpret_cast<char*>(header), 16);
  file.clear();
  const uint32_t uVersion = readU32(header), uSide = readU32(header + 4), uHash = readU32(header + 8),
                 uSize = readU32(header + 12);
  if (uVersion != 1) {
    logMiss(sPath, "VERSION", uVersion, 1);
    return {};
  }
  if (uHash != uExpectedHash) {
    logMiss(sPath, "HASH", uHash, uExpectedHash);
    return {};
  }
  if (uSide != kSide) {
    logMiss(sPath, "SIDE", uSide, kSide);
    return {};
  }
  file.seekg(0, std::ios::end);
  const uint64_t uFileSize = uint64_t(file.tellg());
  // For a 10 byte file this wraps to 4294967290, and the test for fewer than 16 bytes rejects it.
  // The stored size must equal what the file really holds before it is used for an allocation.
  const uint32_t uExpectedSize = uint32_t(uFileSize - 16);
  if (uFileSize < 16 || uSize != uExpectedSize) {
    logMiss(sPath, "compressed SIZE", uSize, uExpectedSize);
    return {};
  }
  std::vector<uint8_t> vecPayload;
  try {
    vecPayload.resize(uSize);
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("Failed to load impostor cache at path:", sPath, " out of memory!");
    return {};
  }
  file.seekg(16);
  file.read(reinterpret_cast<char*>(vecPayload.data()), std::streamsize(uSize));
  if (uint64_t(file.gcount()) != uSize) return {};
  return vecPayload;
}

bool ImpostorManager::writeCacheEntry(const std::string& sGivenPath, uint32_t uHash,
                                      const std::vector<uint8_t>& vecPayload) {
  const std::string sPath = slashes(sGivenPath);
  if (sPath.empty() || sPath[0] != '$' ||
      !(matchesWildcard(sPath, "$CONTENT_*/Cache/Impostor/*.ico") ||
        matchesWildcard(sPath, "$CACHE_DATA/Impostor/*.ico"))) {
    RW_LOG_ERROR("Failed to create impostor cache at path:", sPath);
    return false;
  }
  const std::string sFolder = sPath.substr(0, sPath.rfind('/'));
  // The folder is judged by itself before anything is created, and one with ".." in it is refused
  // because it could lead out of the cache folder.
  if (!(matchesWildcard(sFolder, "$CONTENT_*/Cache/Impostor") || sFolder == "$CACHE_DATA/Impostor") ||
      sFolder.find("..") != std::string::npos) {
    RW_LOG_ERROR("Invalid cache impostor directory path: ", quoted(sFolder));
    return false;
  }
  std::error_code error;
  const std::filesystem::path folder(DirectoryManager::resolvePath(sFolder));
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
      RW_LOG_ERROR("Failed to create impostor cache directory path: ", quoted(sFolder));
      return false;
    }
  }
  uint8_t header[16];
  // The fields and their order must stay in step with readCacheEntry; a change to the layout or to
  // the payload needs a new version number in both.
  writeU32(header, 1);
  writeU32(header + 4, kSide);
  writeU32(header + 8, uHash);
  writeU32(header + 12, uint32_t(vecPayload.size()));
  // Written beside the entry and renamed over it: a full disk leaves the old entry (or none), never
  // part of one.
  const FileUtil::ReplaceResult written = FileUtil::replaceFile(
      DirectoryManager::resolvePath(sPath),
      {std::string_view(reinterpret_cast<const char*>(header), sizeof(header)),
       std::string_view(reinterpret_cast<const char*>(vecPayload.data()), vecPayload.size())});
  switch (written.eStep) {
  case FileUtil::ReplaceStep::Done:
    return true;
  case FileUtil::ReplaceStep::Open:
    RW_LOG_ERROR("Failed to create impostor cache at path:", sPath);
    return false;
  case FileUtil::ReplaceStep::Write:
  case FileUtil::ReplaceStep::Replace:
    break;
  }
  RW_LOG_ERROR("Failed to write impostor cache at path:", sPath);
  return false;
}

// Puts the two pictures as BC3 blocks one behind the other, difAlpha first, and packs them with
// LZ4. updateResidency relies on that order and on the total size. A failed step gives an empty
// vector.
std::vector<uint8_t> ImpostorManager::encodePayload(const ImpostorDrawData& drawData) {
  // Both pictures must be there and of the full side: the encoder reads exactly that many pixels.
  const ImpostorPicture& a = drawData.difAlpha;
  const ImpostorPicture& b = drawData.normalMaterial;
  if (!a.isValid() || !b.isValid() || a.uWidth != kSide || a.uHeight != kSide || b.uWidth != a.uWidth ||
      b.uHeight != a.uHeight)
    return {};
  // BC3 takes 16 bytes for each 4 x 4 block, one byte per pixel, so a side of 1024 would give
  // 1048576 bytes per picture and twice that before packing.
  const uint32_t uExpected =
      CalculateTextureStorage(a.uWidth, a.uHeight, resource::TextureResourceLayout_BC3);
  std::vector<uint8_t> vecBlocks(size_t(uExpected) * 2);
  const uint32_t uDif = TextureUtil::compressBlocks(a.uWidth, a.uHeight, resource::TextureResourceLayout_BC3,
                                                    3, 0, a.vecPixels.data(), vecBlocks.data());
  const uint32_t uNor = TextureUtil::compressBlocks(b.uWidth, b.uHeight, resource::TextureResourceLayout_BC3,
                                                    3, 3, b.vecPixels.data(), vecBlocks.data() + uExpected);
  if (uDif != uExpected || uNor != uExpected) return {};
  // The bound is the worst case, so packing does not fail for lack of room. The spare room is
  // released afterwards because the record keeps these bytes in memory.
  std::vector<uint8_t> vecOut(size_t(LZ4_compressBound(int(vecBlocks.size()))));
  const int iSize =
      LZ4_compress_HC(reinterpret_cast<const char*>(vecBlocks.data()), reinterpret_cast<char*>(vecOut.data()),
                      int(vecBlocks.size()), int(vecOut.size()), LZ4HC_CLEVEL_DEFAULT);
  if (iSize <= 0) return {};
  vecOut.resize(size_t(iSize));
  vecOut.shrink_to_fit();
  return vecOut;
}
