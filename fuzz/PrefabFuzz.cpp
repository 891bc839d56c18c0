// Prefab files as workshop content may bring them (damaged, cut short, hand-made): the header and
// every group the filter selects. Nothing may crash, read outside the bytes or allocate without
// bound.
//
// Input: one byte of content filter, then the file.
#include "FuzzSupport.h"

#include "core/io/BitStream.h"
#include "terrain/PrefabFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x400000) return 0;
  BitStream stream(pData + 1, uint32_t(uSize - 1), false);
  const terrain::PrefabHeader header = terrain::PrefabFile::readHeader(stream);
  if (!header.bValid) return 0;
  terrain::PrefabContent content;
  terrain::PrefabFile::readContent(stream, header, pData[0], content);
  return 0;
}
