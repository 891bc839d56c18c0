#include "core/io/GenericCache.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/io/ReplaceFile.h"
#include "core/memory/MemoryManager.h"

#include <lz4.h>
#include <lz4hc.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

bool g_rigworkValidateCaches = false;

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Seconds between 1601-01-01 (the file-time epoch the time hash counts from) and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600;
constexpr uint32_t kStagingLimit = 0x400000;
// Payloads above this have no room for the LZ4 bound in a 32-bit block size.
constexpr uint32_t kMaxPayload = 0x7E000000;

uint32_t readLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t u) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(u >> (8 * i));
}

struct Header {
  uint32_t uVersion, uTimeHash, uContentHash, uKeySize, uCompressedSize, uUncompressedSize;
};

bool overlapsScratch(const void* p, size_t uSize) {
  const auto uBegin = reinterpret_cast<uintptr_t>(p);
  const auto uScratch = reinterpret_cast<uintptr_t>(MemoryManager::getThreadScratchBuffer());
  return uScratch != 0 && uBegin < uScratch + MemoryManager::kThreadScratchBufferSize &&
         uBegin + uSize > uScratch;
}

// Small blocks are staged in the thread's scratch buffer, larger ones in a heap block of their own.
struct Staging {
  uint8_t* pData = nullptr;
  std::unique_ptr<uint8_t, decltype(&std::free)> owned{nullptr, &std::free};
  bool get(uint32_t uSize, bool bAvoidScratch) {
    if (uSize < kStagingLimit && !bAvoidScratch) pData = MemoryManager::getThreadScratchBuffer();
    if (pData == nullptr) {
      owned.reset(static_cast<uint8_t*>(linearAllocate(__FILE__, __LINE__, uSize > 0 ? uSize : 1)));
      pData = owned.get();
    }
    return pData != nullptr;
  }
};

// Opens the file and checks it up to its key: codes 1-4, 6 and 7.
uint32_t openAndCheckHeader(const std::string& sCachePath, FilePtr& file, Header& header) {
  file.reset(std::fopen(DirectoryManager::resolvePath(sCachePath).c_str(), "rb"));
  if (!file) return GenericCache::CannotOpen;
  if (fseeko(file.get(), 0, SEEK_END) != 0) return GenericCache::CannotGetSize;
  const off_t iSize = ftello(file.get());
  if (iSize < 0) return GenericCache::CannotGetSize;
  if (fseeko(file.get(), 0, SEEK_SET) != 0) return GenericCache::CannotSeek;
  uint8_t bytes[GenericCache::kHeaderSize];
  if (std::fread(bytes, 1, sizeof(bytes), file.get()) != sizeof(bytes)) return GenericCache::CannotReadHeader;
  header = {readLe32(bytes),      readLe32(bytes + 4),  readLe32(bytes + 8),
            readLe32(bytes + 12), readLe32(bytes + 16), readLe32(bytes + 20)};
  if (header.uVersion != GenericCache::kVersion) return GenericCache::WrongVersion;
  if (uint64_t(iSize) != uint64_t(GenericCache::kHeaderSize) + header.uKeySize + header.uCompressedSize) {
    return GenericCache::WrongFileSize;
  }
  return GenericCache::Success;
}

bool sourceTimeHash(const std::string& sSourcePath, uint32_t& uHash) {
  struct stat status;
  if (::stat(DirectoryManager::resolvePath(sSourcePath).c_str(), &status) != 0) return false;
  const uint64_t uSeconds = uint64_t(int64_t(status.st_mtime) + kFileTimeEpochOffset);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = uint8_t(uSeconds >> (8 * i));
  uHash = XXH32(bytes, sizeof(bytes), 0);
  return true;
}

std::string_view firstSegment(std::string_view path) { return path.substr(0, path.find('/')); }

} // namespace

std::string GenericCache::getDirectory(const std::string& sPath) {
  const size_t uSlash = sPath.rfind('/');
  return uSlash == std::string::npos ? std::string() : sPath.substr(0, uSlash);
}

bool GenericCache::isWritableCachePath(const std::string& sCachePath) {
  // The path must stay inside its root once resolved (no ".." out of it), and its directory must
  // lie strictly below the cache folder of that root.
  const std::string sDirectory = getDirectory(sCachePath);
  if (sDirectory.empty() || !DirectoryManager::validatePath(sCachePath, "")) return false;
  const std::string sKey(firstSegment(sCachePath));
  std::string sRoot;
  if (!DirectoryManager::getDirectoryForKey(sKey, sRoot)) return false;
  if (sKey == "$CACHE_DATA") {
  } else if (sKey.rfind("$CONTENT_", 0) == 0) {
    sRoot += "/Cache";
  } else {
    return false;
  }
  const std::string sCacheRoot = FileUtil::normalisePath(sRoot) + "/";
  const std::string sFullDirectory = DirectoryManager::getFullPath(sDirectory) + "/";
  return sFullDirectory.size() > sCacheRoot.size() &&
         sFullDirectory.compare(0, sCacheRoot.size(), sCacheRoot) == 0;
}

uint32_t GenericCache::read(const std::string& sCachePath, const std::string& sSourcePath, const void* pKey,
                            uint32_t uKeySize, uint8_t*& pOut, uint32_t& uOutSize, uint32_t& uSourceHash) {
  FilePtr file(nullptr, &std::fclose);
  Header header{};
  if (const uint32_t uCode = openAndCheckHeader(sCachePath, file, header); uCode != Success) return uCode;
  if (header.uKeySize != uKeySize) return KeySizeDiffers;

  {
    Staging key;
    if (!key.get(uKeySize, overlapsScratch(pKey, uKeySize))) return NoMemoryForKey;
    if (uKeySize > 0 && std::fread(key.pData, 1, uKeySize, file.get()) != uKeySize) return CannotReadKey;
    if (uKeySize > 0 && std::memcmp(key.pData, pKey, uKeySize) != 0) return KeyDiffers;
  }

  if (g_rigworkValidateCaches) {
    uint32_t uCurrent = 0;
    if (!Util::hashFile(sSourcePath, uCurrent)) return CannotHashSource;
    if (uCurrent != header.uContentHash) return SourceChanged;
  }

  Staging payload;
  if (!payload.get(header.uCompressedSize, false)) return NoMemoryForPayload;
  if (std::fread(payload.pData, 1, header.uCompressedSize, file.get()) != header.uCompressedSize) {
    return CannotReadPayload;
  }
  file.reset();

  // One LZ4 block expands at most about 255 times; a header claiming more cannot be right, and
  // would only make us allocate for it.
  const uint64_t uMaxExpansion = uint64_t(header.uCompressedSize) * 255 + 16;
  if (header.uUncompressedSize == 0 || header.uUncompressedSize > uMaxExpansion ||
      header.uUncompressedSize > uint32_t(INT_MAX) || header.uCompressedSize > uint32_t(INT_MAX)) {
    return BadPayload;
  }
  auto* pResult = static_cast<uint8_t*>(linearAllocate(__FILE__, __LINE__, header.uUncompressedSize));
  if (pResult == nullptr) return NoMemoryForResult;
  const int iSize =
      LZ4_decompress_safe(reinterpret_cast<const char*>(payload.pData), reinterpret_cast<char*>(pResult),
                          int(header.uCompressedSize), int(header.uUncompressedSize));
  if (iSize < 0 || uint32_t(iSize) != header.uUncompressedSize) {
    std::free(pResult);
    return BadPayload;
  }
  pOut = pResult;
  uOutSize = header.uUncompressedSize;
  uSourceHash = header.uContentHash;
  return Success;
}

uint32_t GenericCache::readKey(const std::string& sCachePath, uint8_t (&key)[24]) {
  FilePtr file(nullptr, &std::fclose);
  Header header{};
  if (const uint32_t uCode = openAndCheckHeader(sCachePath, file, header); uCode != Success) return uCode;
  if (header.uKeySize != sizeof(key)) return KeySizeDiffers;
  if (std::fread(key, 1, sizeof(key), file.get()) != sizeof(key)) return CannotReadKey;
  return Success;
}

bool GenericCache::write(const std::string& sCachePath, const std::string& sSourcePath, const void* pKey,
                         uint32_t uKeySize, const void* pPayload, uint32_t uPayloadSize,
                         uint32_t& uSourceHash, std::string* pReason) {
  // Reasons that were always logged stay logged without pReason; the others stay quiet.
  const auto fail = [pReason](std::string sText, bool bLogged = false) {
    if (pReason)
      *pReason = std::move(sText);
    else if (bLogged)
      RW_LOG_ERROR(sText);
    return false;
  };
  const std::string sDirectory = getDirectory(sCachePath);
  if (!isWritableCachePath(sCachePath))
    return fail(UTILS::concat("Invalid cache directory path: ", sDirectory, " for ", sCachePath), true);
  // createDirectories also fails when something other than a directory stands in the way.
  const std::error_code error = DirectoryManager::createDirectories(sDirectory);
  if (error || !FileUtil::pathExists(DirectoryManager::resolvePath(sDirectory)))
    return fail(UTILS::concat("Failed to create cache directory path: ", sDirectory, " for ", sCachePath),
                true);
  uint32_t uTimeHash = 0;
  if (!sourceTimeHash(sSourcePath, uTimeHash)) return fail("Cannot read the source file: " + sSourcePath);
  if (pPayload == nullptr || uPayloadSize == 0 || uPayloadSize > kMaxPayload)
    return fail(UTILS::concat("Refused cache payload of ", uPayloadSize, " bytes for ", sCachePath));

  // Compressed before the source is hashed: hashing stages the file in the scratch buffer, where a
  // caller's payload may lie.
  const int iBound = LZ4_compressBound(int(uPayloadSize));
  std::unique_ptr<char, decltype(&std::free)> compressed(
      static_cast<char*>(linearAllocate(__FILE__, __LINE__, size_t(iBound))), &std::free);
  if (!compressed) return fail("Out of memory compressing " + sCachePath);
  const int iCompressed = LZ4_compress_HC(static_cast<const char*>(pPayload), compressed.get(),
                                          int(uPayloadSize), iBound, LZ4HC_CLEVEL_DEFAULT);
  if (iCompressed <= 0) return fail("Failed to compress " + sCachePath);

  uint32_t uContentHash = 0;
  if (!Util::hashFile(sSourcePath, uContentHash)) return fail("Cannot read the source file: " + sSourcePath);

  uint8_t header[kHeaderSize];
  writeLe32(header, kVersion);
  writeLe32(header + 4, uTimeHash);
  writeLe32(header + 8, uContentHash);
  writeLe32(header + 12, uKeySize);
  writeLe32(header + 16, uint32_t(iCompressed));
  writeLe32(header + 20, uPayloadSize);

  // The entry is written whole or not at all, so a reader (another thread, or another game on the
  // same user folder) sees the old entry or the new one whole, never one cut short or two writers'
  // bytes mixed; a full disk leaves no cut file that later reads would judge damaged.
  const std::string sResolved = DirectoryManager::resolvePath(sCachePath);
  const FileUtil::ReplaceResult written = FileUtil::replaceFile(
      sResolved, {std::string_view(reinterpret_cast<const char*>(header), sizeof(header)),
                  std::string_view(static_cast<const char*>(pKey), uKeySize),
                  std::string_view(compressed.get(), size_t(iCompressed))});
  switch (written.eStep) {
  case FileUtil::ReplaceStep::Done:
    break;
  case FileUtil::ReplaceStep::Open:
    return fail(UTILS::concat("Failed to open cache file for writing: ", sCachePath));
  case FileUtil::ReplaceStep::Write:
    return fail(UTILS::concat("Failed to write cache file: ", sCachePath));
  case FileUtil::ReplaceStep::Replace:
    return fail(UTILS::concat("Failed to replace cache file: ", sCachePath));
  }
  uSourceHash = uContentHash;
  return true;
}
