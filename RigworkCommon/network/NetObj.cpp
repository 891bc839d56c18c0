/*
 * Fills in a length prefix once the data behind it is written.
 */
#include "network/NetObj.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"

uint16_t writeLengthPrefix(BitStream& stream, uint32_t uStartOffset) {
  stream.AlignWriteToByteBoundary();
  const uint32_t endOffset = stream.GetNumberOfBitsUsed();
  const uint32_t uLength = (endOffset - uStartOffset) / 8;
  RW_ASSERT((endOffset - uStartOffset) / 8 <= 65535);
  const uint16_t u16Length = uint16_t(uLength);
  uint8_t* pData = stream.GetData();
  // High byte first; the length counts the prefix's own two bytes, so 298 data bytes store 1 and
  // 44.
  pData[uStartOffset / 8] = uint8_t(u16Length >> 8);
  pData[uStartOffset / 8 + 1] = uint8_t(u16Length);
  return u16Length;
}
