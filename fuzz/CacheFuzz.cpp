// A derived-data cache file as it may be found on disk (damaged, cut short, written by another
// version) through the generic cache reader: the full read, with and without source validation,
// and the key-only read. None may crash, read outside the file's bytes or allocate without bound.
//
// Input: one byte of options, then the file. Bit 0 asks with the file's own key (so the payload is
// reached), bit 1 validates against the source file, bit 2 also reads the 24-byte key.
#include "FuzzSupport.h"

#include "core/io/GenericCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x100000) return 0;
  static fuzz::DataRoots roots;
  const uint8_t uOptions = pData[0];
  const uint8_t* pFile = pData + 1;
  const size_t uFileSize = uSize - 1;
  roots.write("CACHE_DATA/Fuzz/entry.cache", pFile, uFileSize);
  roots.write("GAME_DATA/source.txt", pFile, uFileSize / 2);

  // The key the caller asks with: the file's own when it holds one, else a small fixed one.
  std::vector<uint8_t> vecKey(8, 0x5A);
  if ((uOptions & 1) && uFileSize >= GenericCache::kHeaderSize) {
    uint32_t uKeySize = 0;
    std::memcpy(&uKeySize, pFile + 12, sizeof(uKeySize));
    if (uKeySize <= uFileSize - GenericCache::kHeaderSize)
      vecKey.assign(pFile + GenericCache::kHeaderSize, pFile + GenericCache::kHeaderSize + uKeySize);
  }

  g_rigworkValidateCaches = (uOptions & 2) != 0;
  uint8_t* pOut = nullptr;
  uint32_t uOutSize = 0, uSourceHash = 0;
  const uint32_t uResult =
      GenericCache::read("$CACHE_DATA/Fuzz/entry.cache", "$GAME_DATA/source.txt", vecKey.data(),
                         uint32_t(vecKey.size()), pOut, uOutSize, uSourceHash);
  if (uResult == GenericCache::Success) {
    // The whole block must be there: touch its first and last bytes.
    volatile uint8_t uTouch = uOutSize > 0 ? uint8_t(pOut[0] ^ pOut[uOutSize - 1]) : 0;
    (void)uTouch;
    std::free(pOut);
  }
  if (uOptions & 4) {
    uint8_t key[24];
    GenericCache::readKey("$CACHE_DATA/Fuzz/entry.cache", key);
  }
  g_rigworkValidateCaches = false;
  return 0;
}
