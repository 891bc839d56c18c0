#pragma once
// The container of the derived-data caches (textures, meshes, shaders, impostors): the result of an
// expensive conversion of a source file, with the caller's key (the conversion settings) and
// hashes of the source that decide whether the result is still valid.
//
// File (little-endian, no padding): u32 version 4, u32 source time hash, u32 source content hash,
// u32 key size, u32 compressed size, u32 uncompressed size, the key, one LZ4 HC block.
//
// Reads and writes of different files may run on several threads (staging uses the thread's
// scratch buffer); two writers of one file are not coordinated.
#include <cstdint>
#include <string>

// When set (developer mode), a read also checks the source content hash against the source file.
extern bool g_rigworkValidateCaches;

class GenericCache {
public:
  static constexpr uint32_t kVersion = 4;
  static constexpr uint32_t kHeaderSize = 24;

  enum ReadResult : uint32_t {
    Success = 0,
    CannotOpen = 1,
    CannotGetSize = 2,
    CannotSeek = 3,
    CannotReadHeader = 4,
    CannotReadKey = 5,
    WrongVersion = 6,
    WrongFileSize = 7,
    KeySizeDiffers = 8,
    KeyDiffers = 9,
    CannotHashSource = 10,
    SourceChanged = 12,
    CannotReadPayload = 13,
    BadPayload = 14,
    NoMemoryForKey = 15,
    NoMemoryForPayload = 16,
    NoMemoryForResult = 17,
  };

  // On success ppOut is a block of exactly the uncompressed size that the caller frees with
  // std::free; the source hash returned is the header's. Never logs: the code says why the cache
  // cannot be used, and the caller rebuilds from the source.
  static uint32_t read(const std::string& sCachePath, const std::string& sSourcePath, const void* pKey,
                       uint32_t uKeySize, uint8_t*& pOut, uint32_t& uOutSize, uint32_t& uSourceHash);
  // The stored key of a file whose key is 24 bytes (the texture cache's settings).
  static uint32_t readKey(const std::string& sCachePath, uint8_t (&key)[24]);
  // Replaces the cache file. Only directories below "$CACHE_DATA/" or a content item's "Cache/"
  // folder are written. False in every failure; an empty payload is never written, and a file
  // whose write failed part-way is removed. With pReason the failure is described there instead
  // of being logged.
  static bool write(const std::string& sCachePath, const std::string& sSourcePath, const void* pKey,
                    uint32_t uKeySize, const void* pPayload, uint32_t uPayloadSize, uint32_t& uSourceHash,
                    std::string* pReason = nullptr);
  // The part before the last '/', or the empty text.
  static std::string getDirectory(const std::string& sPath);
  // Whether a cache file may be written at this data path (see write).
  static bool isWritableCachePath(const std::string& sCachePath);
};
