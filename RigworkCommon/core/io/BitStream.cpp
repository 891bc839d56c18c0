/*
 * Packs and unpacks values bit by bit in a buffer that starts inside the object, moves to the heap
 * once it outgrows 256 bytes, or is lent by the caller. Writers first ask AddBitsAndReallocate for
 * room, which calls grow when there is too little; readers first compare with the unread bits.
 * Both then copy whole bytes at a byte boundary and shift byte by byte elsewhere. The write
 * position is a pointer, a shift, a cached partial byte and two limits, so a changed buffer needs
 * updateWriteLimits before setWritePosition. ByteStream, at the end, only appends whole bytes to a
 * heap block.
 */
#include "core/io/BitStream.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <new>

namespace {

// Growth doubles small streams and adds 128 KiB at a time beyond that.
constexpr uint64_t kDoublingLimitBits = 0x100000;
// Largest content a stream may reach, leaving room for the last growth step in 32 bits.
constexpr uint64_t kMaxBits = 0xFFFFFFFFull - kDoublingLimitBits - 7;

} // namespace

BitStream::BitStream() { std::memset(m_arrInline, 0, sizeof(m_arrInline)); }

BitStream::BitStream(const void* pData, uint32_t uSizeBytes, bool bCopyData) {
  std::memset(m_arrInline, 0, sizeof(m_arrInline));
  if (pData == nullptr || uSizeBytes == 0) return;
  if (uint64_t(uSizeBytes) * 8 > kMaxBits) {
    RW_LOG_ERROR("BitStream over ", uSizeBytes, " bytes refused: too large");
    return;
  }
  if (!bCopyData) {
    m_pData = static_cast<uint8_t*>(const_cast<void*>(pData));
    // Cannot wrap: the size was held under kMaxBits above.
    m_uBitsAllocated = uSizeBytes * 8;
    m_bOwnsData = false;
    updateWriteLimits();
    // A whole number of bytes gives shift 0, so setWritePosition does not load the byte after the
    // caller's memory.
    setWritePosition(uSizeBytes * 8);
    setReadPosition(0);
    return;
  }
  if (uSizeBytes > kInlineBytes) {
    auto* pBlock = static_cast<uint8_t*>(linearAllocate("BitStream", __LINE__, uSizeBytes));
    // The stream then stays empty on its inline buffer, still usable.
    if (pBlock == nullptr) return;
    m_pData = pBlock;
    m_uBitsAllocated = uSizeBytes * 8;
    updateWriteLimits();
  }
  std::memcpy(m_pData, pData, uSizeBytes);
  setWritePosition(uSizeBytes * 8);
  setReadPosition(0);
}

BitStream::BitStream(const BitStream& other) : BitStream() { copyFrom(other); }

// Delegating to the default constructor gives moveFrom the empty inline stream it expects; the
// assignments get the same state from release.
BitStream::BitStream(BitStream&& other) noexcept : BitStream() { moveFrom(other); }

BitStream& BitStream::operator=(const BitStream& other) {
  if (this != &other) {
    release();
    copyFrom(other);
  }
  return *this;
}

BitStream& BitStream::operator=(BitStream&& other) noexcept {
  if (this != &other) {
    release();
    moveFrom(other);
  }
  return *this;
}

BitStream::~BitStream() { release(); }

// Returns the stream to its freshly constructed state. The buffer pointer and capacity must be set
// before updateWriteLimits, which derives the limits from them, and Reset comes last because it
// copies both the pointer and the word limit.
void BitStream::release() {
  if (m_bOwnsData && m_pData != m_arrInline) std::free(m_pData);
  m_pData = m_arrInline;
  m_uBitsAllocated = kInlineBits;
  m_bOwnsData = true;
  m_uWriteShift = 0;
  updateWriteLimits();
  Reset();
}

void BitStream::updateWriteLimits() {
  // Lent memory counts as zero writable bytes, which makes both limits 0, so no inline write path
  // can match and the write ends in grow, which refuses it.
  const uint32_t uWritableBytes = m_bOwnsData ? capacityBits() >> 3 : 0;
  // For the 256 inline bytes this is the start plus 248, the last place where 8 bytes still fit.
  m_uWordLast = uWritableBytes >= 8 ? reinterpret_cast<uintptr_t>(m_pData) + (uWritableBytes - 8) : 0;
  m_uAlignedLast = m_uWriteShift == 0 ? m_uWordLast : 0;
}

void BitStream::setWritePosition(uint32_t uBits) {
  m_pWrite = m_pData + (uBits >> 3);
  m_uWriteShift = uBits & 7;
  // With shift 3 the mask is 0xFF00 >> 3, cut to 0xE0: the three bits already written are kept and
  // the rest of the cached byte is zero. At shift 0 the byte is not read, as it may lie past the
  // buffer.
  m_uHead = m_uWriteShift != 0 ? uint64_t(*m_pWrite & uint8_t(0xFF00u >> m_uWriteShift)) << 56 : 0;
  m_uAlignedLast = m_uWriteShift == 0 ? m_uWordLast : 0;
}

void BitStream::copyFrom(const BitStream& other) {
  // Expects this stream empty and inline. The copy owns its bytes even when the original lends.
  const uint32_t uBytes = other.GetNumberOfBytesUsed();
  // The new block is sized to the content, not to the original's capacity, so the next write to
  // the copy may grow it.
  if (uBytes > kInlineBytes) {
    auto* pBlock = static_cast<uint8_t*>(linearAllocate("BitStream", __LINE__, uBytes));
    if (pBlock == nullptr) return;
    m_pData = pBlock;
    m_uBitsAllocated = uBytes * 8;
    updateWriteLimits();
  }
  if (uBytes > 0) std::memcpy(m_pData, other.m_pData, uBytes);
  setWritePosition(other.GetNumberOfBitsUsed());
  setReadPosition(other.GetReadOffset());
}

void BitStream::moveFrom(BitStream& other) {
  // Expects this stream empty and inline. Inline content is copied; heap and lent memory move.
  const uint32_t uUsed = other.GetNumberOfBitsUsed();
  // Both offsets are distances from the other stream's m_pData, so they are taken before that
  // pointer changes.
  const uint32_t uRead = other.GetReadOffset();
  // Inline bytes live inside the other object and cannot be handed over by pointer.
  if (other.m_pData == other.m_arrInline) {
    std::memcpy(m_arrInline, other.m_arrInline, other.GetNumberOfBytesUsed());
  } else {
    m_pData = other.m_pData;
    m_uBitsAllocated = other.m_uBitsAllocated;
    m_bOwnsData = other.m_bOwnsData;
    // The other stream must let go of the block, or both destructors would free it.
    other.m_pData = other.m_arrInline;
    other.m_uBitsAllocated = kInlineBits;
    other.m_bOwnsData = true;
  }
  updateWriteLimits();
  setWritePosition(uUsed);
  setReadPosition(uRead);
  other.m_uWriteShift = 0;
  other.updateWriteLimits();
  other.Reset();
}

BitStream* BitStream::create(const char* szFile, int iLine) {
  return MemoryManager::allocateSingle<BitStream>(szFile, iLine);
}

bool BitStream::IsNetworkOrder() {
  // htonl changes nothing only on a big-endian host; elsewhere 12345 (0x3039) becomes 0x39300000.
  // Worked out once, on the first call.
  static const bool s_bNetworkOrder = htonl(12345) == 12345;
  return s_bNetworkOrder;
}

// Enlarges the buffer to hold uNeededBits in total, not that many more. On false the positions and
// the capacity are as before.
bool BitStream::grow(uint64_t uNeededBits) {
  if (!m_bOwnsData) {
    RW_ASSERT_TEXT("m_bOwnsData");
    return false;
  }
  // This bound keeps the rounded new size below within 32 bits.
  if (uNeededBits > kMaxBits) {
    RW_ASSERT_TEXT("BitStream size limit");
    return false;
  }
  // Writing one bit into a full inline buffer needs 2,049 bits, asks for 4,098 and so allocates
  // 513 bytes.
  const uint64_t uNewBits =
      uNeededBits <= kDoublingLimitBits ? uNeededBits * 2 : uNeededBits + kDoublingLimitBits;
  const uint32_t uNewBytes = uint32_t((uNewBits + 7) / 8);
  const uint32_t uOldBytes = (m_uBitsAllocated + 7) / 8;
  // The positions as offsets: the buffer may move.
  const size_t uWriteByte = size_t(m_pWrite - m_pData);
  const size_t uReadByte = size_t(m_pRead - m_pData);
  if (m_pData != m_arrInline) {
    auto* pBlock =
        static_cast<uint8_t*>(MemoryManager::reallocate("BitStream", __LINE__, m_pData, uNewBytes));
    if (pBlock == nullptr) return false;
    m_pData = pBlock;
  } else if (uNewBytes > kInlineBytes) {
    auto* pBlock = static_cast<uint8_t*>(linearAllocate("BitStream", __LINE__, uNewBytes));
    if (pBlock == nullptr) return false;
    std::memcpy(pBlock, m_arrInline, std::min(uOldBytes, kInlineBytes));
    m_pData = pBlock;
  }
  m_uBitsAllocated = std::max(m_uBitsAllocated, uint32_t(uNewBits));
  // Only the pointers are rebuilt. The shifts and the cached partial byte are relative to the
  // current byte and stay valid wherever the buffer went.
  m_pWrite = m_pData + uWriteByte;
  m_pRead = m_pData + uReadByte;
  updateWriteLimits();
  return true;
}

void BitStream::writeUnaligned(const uint8_t* pSource, uint32_t uBits) {
  // Each byte ORs into the current byte and assigns the next one, which relies on the bits past
  // the write position being zero; the assignment keeps that true for the following writer.
  uint32_t uUsed = GetNumberOfBitsUsed();
  // Room must already be reserved. Writing 0xAB at shift 3 ORs 0x15 into the current byte and
  // assigns 0x60 to the next.
  while (uBits > 0) {
    const uint32_t k = uBits < 8 ? uBits : 8;
    uint8_t b = *pSource++;
    // A final partial byte arrives right-aligned and is moved to the top: three bits 101 become
    // 0xA0.
    if (k < 8) b = uint8_t(b << (8 - k));
    const uint32_t s = uUsed & 7;
    uint8_t* p = m_pData + (uUsed >> 3);
    if (s == 0) {
      p[0] = b;
    } else {
      p[0] |= uint8_t(b >> s);
      // Five bits at shift 3 just fill the byte; the next one is then left alone, since it may lie
      // past the buffer.
      if (k > 8 - s) p[1] = uint8_t(b << (8 - s));
    }
    uUsed += k;
    uBits -= k;
  }
  // The bytes went straight to the buffer, so the cached partial byte has to be loaded again.
  setWritePosition(uUsed);
}

namespace {

// Places the low uBits of uValue (at most 32) at bit uShift (1-7) of p: the first byte is ORed, the
// following ones assigned, so the bits past the write position stay zero.
void putShifted(uint8_t* p, uint32_t uShift, uint64_t uValue, uint32_t uBits) {
  // uValue must have no bits above uBits, or they would land on bits already written. At most 7 +
  // 32 = 39 bits are covered, hence up to five bytes.
  const uint64_t uPlaced = uValue << (64 - uBits - uShift);
  p[0] = uint8_t(p[0] | (uPlaced >> 56));
  const uint32_t uBytes = (uShift + uBits + 7) >> 3;
  for (uint32_t j = 1; j < uBytes; ++j)
    p[j] = uint8_t(uPlaced >> (56 - 8 * j));
}

} // namespace

void BitStream::writeBoolSlow(bool bValue) {
  if (!AddBitsAndReallocate(1)) return;
  const uint32_t uUsed = GetNumberOfBitsUsed();
  const uint32_t uShift = uUsed & 7;
  uint8_t& rByte = m_pData[uUsed >> 3];
  if (uShift == 0) {
    // Assigning the whole byte clears whatever an earlier use of the buffer left in it.
    rByte = bValue ? 0x80 : 0;
  } else if (bValue) {
    // A false bit needs no store, because the bits past the position are already zero.
    rByte |= uint8_t(0x80 >> uShift);
  }
  setWritePosition(uUsed + 1);
}

void BitStream::writeUnsignedSlow(uint64_t u, uint32_t uBits) {
  // The full width is reserved at once, so a 64-bit value written as two halves below cannot stop
  // after the first.
  if (!AddBitsAndReallocate(uBits)) return;
  const uint32_t uUsed = GetNumberOfBitsUsed();
  const uint32_t uShift = uUsed & 7;
  uint8_t* p = m_pData + (uUsed >> 3);
  if (uShift == 0) {
    for (uint32_t i = 0; i < uBits / 8; ++i)
      p[i] = uint8_t(u >> (uBits - 8 - 8 * i));
  } else if (uBits <= 32 && (capacityBits() >> 3) - (uUsed >> 3) >= 8) {
    // One 64-bit word: keep the bits before the write position, place the value, zero the rest.
    uint64_t uWord;
    std::memcpy(&uWord, p, 8);
    uWord = __builtin_bswap64(uWord);
    // uShift is 1 to 7 here, so the mask shift never reaches 64, which would be undefined.
    uWord = (uWord & (~0ull << (64 - uShift))) | (u << (64 - uBits - uShift));
    uWord = __builtin_bswap64(uWord);
    std::memcpy(p, &uWord, 8);
  } else if (uBits <= 32) {
    // Fewer than 8 bytes are left in the buffer, so only the bytes the value touches may be
    // stored.
    putShifted(p, uShift, u, uBits);
  } else {
    // Two halves, high first, each through the paths above.
    writeUnsignedSlow(u >> 32, 32);
    writeUnsignedSlow(uint32_t(u), 32);
    // Each half has already moved the position.
    return;
  }
  setWritePosition(uUsed + uBits);
}

void BitStream::writeBitsOfSlow(uint64_t uValue, uint32_t uBits) {
  // Near the end of the buffer (or in lent memory): the same bits as bytes, highest first, through
  // the checked path that grows the buffer.
  if (uBits == 0 || uBits > kMaxWordBits) {
    RW_ASSERT_TEXT("uBits >= 1 && uBits <= kMaxWordBits");
    return;
  }
  uint8_t arrBytes[8];
  // Moves the value to the top and drops any bits above uBits. Ten bits of 0x2AB give 0xAA, 0xC0;
  // the last byte then becomes 0x03 for WriteBits.
  const uint64_t uTop = uValue << (64 - uBits);
  for (uint32_t i = 0; i < 8; ++i)
    arrBytes[i] = uint8_t(uTop >> (56 - 8 * i));
  // WriteBits takes a final partial byte right-aligned.
  if (uBits & 7) arrBytes[uBits >> 3] = uint8_t(arrBytes[uBits >> 3] >> (8 - (uBits & 7)));
  WriteBits(arrBytes, uBits);
}

// The reverse of writeUnaligned; the caller has checked that the bits are there. At shift 3 the
// bytes 0x15, 0x60 give 0xA8 | 0x03 = 0xAB.
void BitStream::readUnaligned(uint8_t* pDestination, uint32_t uBits) {
  uint32_t uOffset = GetReadOffset();
  while (uBits > 0) {
    const uint32_t k = uBits < 8 ? uBits : 8;
    const uint32_t s = uOffset & 7;
    const uint8_t* p = m_pData + (uOffset >> 3);
    uint8_t v = uint8_t(p[0] << s);
    // The second byte is loaded only when the value reaches into it, as it may lie past the
    // content.
    if (s > 0 && k > 8 - s) v = uint8_t(v | (p[1] >> (8 - s)));
    if (k < 8) v = uint8_t(v >> (8 - k));
    *pDestination++ = v;
    uOffset += k;
    uBits -= k;
  }
  setReadPosition(uOffset);
}

void BitStream::WriteBits(const uint8_t* pSource, uint32_t uBits) {
  if (uBits == 0 || !AddBitsAndReallocate(uBits)) return;
  if (m_uWriteShift == 0) {
    const uint32_t uWhole = uBits >> 3;
    std::memcpy(m_pWrite, pSource, uWhole);
    m_pWrite += uWhole;
    // The remaining bits start at a byte boundary, so writeUnaligned assigns their byte and sets
    // the new shift.
    if (uBits & 7) writeUnaligned(pSource + uWhole, uBits & 7);
  } else {
    writeUnaligned(pSource, uBits);
  }
}

void BitStream::WriteBytes(const void* pSource, uint32_t uLength) {
  if (uLength == 0) return;
  // Compared in 64 bits: 0x20000000 bytes times 8 would wrap to 0 in 32.
  if (uint64_t(uLength) * 8 > kMaxBits) {
    RW_ASSERT_TEXT("BitStream size limit");
    return;
  }
  if (!AddBitsAndReallocate(uLength * 8)) return;
  if (m_uWriteShift == 0) {
    std::memcpy(m_pWrite, pSource, uLength);
    m_pWrite += uLength;
  } else {
    writeUnaligned(static_cast<const uint8_t*>(pSource), uLength * 8);
  }
}

void BitStream::SetWriteOffset(uint32_t uBitOffset) {
  if (uBitOffset >= GetNumberOfBitsUsed()) return;
  // Writers OR into the partial byte, so the bits after the position must be zero again. Lent
  // memory is the caller's (received data) and never written: no writer can add to it anyway.
  if ((uBitOffset & 7) != 0 && m_bOwnsData) m_pData[uBitOffset >> 3] &= uint8_t(0xFF00u >> (uBitOffset & 7));
  setWritePosition(uBitOffset);
  // The unread count is an unsigned difference and would wrap to a huge number if the read offset
  // passed the content.
  if (GetReadOffset() > uBitOffset) setReadPosition(uBitOffset);
}

bool BitStream::OverwriteAt(uint32_t uBitOffset, uint32_t uValue) {
  const uint32_t uUsed = GetNumberOfBitsUsed();
  if (uint64_t(uBitOffset) + 32 > uUsed || !m_bOwnsData) return false;
  uint8_t* p = m_pData + (uBitOffset >> 3);
  const uint32_t uShift = uBitOffset & 7;
  // The value and its mask in a 40-bit window over the five bytes it may touch.
  const uint64_t uWindow = uint64_t(uValue) << (8 - uShift);
  // At shift 3 the mask covers the low five bits of the first byte and the top three of the fifth,
  // so the loop keeps 0xE0 and 0x1F of them.
  const uint64_t uMask = 0xFFFFFFFFull << (8 - uShift);
  // At shift 0 a fifth byte is not part of the value and may lie past the buffer.
  const uint32_t uBytes = uShift == 0 ? 4 : 5;
  for (uint32_t j = 0; j < uBytes; ++j) {
    const uint32_t uDown = 32 - 8 * j;
    const uint8_t uKeep = uint8_t(~(uMask >> uDown));
    p[j] = uint8_t((p[j] & uKeep) | uint8_t(uWindow >> uDown));
  }
  setWritePosition(uUsed); // the bits it wrote may end in the partial byte
  return true;
}

void BitStream::WriteString(const char* szText, uint32_t uLength) {
  // The count travels in 16 bits; writing more bytes than it counts would leave the reader
  // misaligned for the rest of the stream, so only the counted bytes are written.
  const uint16_t uCount = uint16_t(uLength);
  Write<uint16_t>(uCount);
  AlignWriteToByteBoundary();
  if (uCount != 0) WriteBytes(szText, uCount);
}

void BitStream::WritePackedString(std::string_view text) {
  if (text.size() >= 0x10000) {
    Write<uint16_t>(0);
    return;
  }
  Write<uint16_t>(uint16_t(text.size()));
  WriteBytes(text.data(), uint32_t(text.size()));
}

void BitStream::WriteBitsFrom(BitStream& source, uint32_t uBits) {
  // The request is cut to what the source holds before room is reserved, and when that fails the
  // source has not advanced.
  uBits = std::min(uBits, source.GetNumberOfUnreadBits());
  if (uBits == 0 || !AddBitsAndReallocate(uBits)) return;
  if (m_uWriteShift == 0 && source.m_uReadShift == 0) {
    const uint32_t uWhole = uBits >> 3;
    std::memcpy(m_pWrite, source.m_pRead, uWhole);
    m_pWrite += uWhole;
    source.m_pRead += uWhole;
    // Fewer than eight bits remain for the chunk loop after the direct copy.
    uBits &= 7;
  }
  uint8_t chunk[256];
  while (uBits > 0) {
    // Chunks of 2,048 bits are whole bytes, so a right-aligned partial byte can occur only at the
    // end of the last one.
    const uint32_t k = std::min<uint32_t>(uBits, sizeof(chunk) * 8);
    source.readUnaligned(chunk, k);
    writeUnaligned(chunk, k);
    uBits -= k;
  }
}

bool BitStream::ReadBits(uint8_t* pDestination, uint32_t uBits) {
  // Asking for 0 bits fails here, whereas ReadBytes answers true for a length of 0 before it gets
  // this far.
  if (uBits == 0 || GetNumberOfUnreadBits() < uBits) return false;
  if (m_uReadShift == 0) {
    const uint32_t uWhole = uBits >> 3;
    std::memcpy(pDestination, m_pRead, uWhole);
    m_pRead += uWhole;
    if (uBits & 7) readUnaligned(pDestination + uWhole, uBits & 7);
  } else {
    readUnaligned(pDestination, uBits);
  }
  return true;
}

bool BitStream::ReadBytes(void* pDestination, uint32_t uLength) {
  if (uLength == 0) return true;
  if (uint64_t(uLength) * 8 > GetNumberOfUnreadBits()) return false;
  return ReadBits(static_cast<uint8_t*>(pDestination), uLength * 8);
}

bool BitStream::ReadAlignedBytes(void* pDestination, uint32_t uLength) {
  if (uLength == 0) {
    RW_ASSERT_TEXT("numberOfBytesToRead > 0");
    return false;
  }
  AlignReadToByteBoundary();
  // Aligning inside a partly written last byte stops at the end of the content, where nothing is
  // unread, so this test fails before a copy could start off a byte boundary.
  if (uint64_t(uLength) * 8 > GetNumberOfUnreadBits()) return false;
  std::memcpy(pDestination, m_pRead, uLength);
  m_pRead += uLength;
  return true;
}

bool BitStream::ReadString(char* szDestination, uint32_t uCapacity) {
  const uint32_t uStart = GetReadOffset();
  uint16_t uLength = 0;
  bool bOk = Read<uint16_t>(uLength);
  if (bOk) {
    AlignReadToByteBoundary();
    // Widened to 32 bits so that 65,535 + 1 does not wrap. A capacity of 6 takes at most five
    // bytes of text; a capacity of 0 takes none, so a null destination is accepted with it.
    bOk = uint32_t(uLength) + 1 <= uCapacity && uint32_t(uLength) * 8 <= GetNumberOfUnreadBits();
  }
  if (!bOk) {
    // Undoes the length and the alignment already consumed.
    setReadPosition(uStart);
    if (szDestination != nullptr && uCapacity > 0) szDestination[0] = '\0';
    return false;
  }
  if (uLength > 0) {
    std::memcpy(szDestination, m_pRead, uLength);
    m_pRead += uLength;
  }
  szDestination[uLength] = '\0';
  return true;
}

bool BitStream::ReadString(std::string& sOut) {
  const uint32_t uStart = GetReadOffset();
  uint16_t uLength = 0;
  if (!Read<uint16_t>(uLength)) {
    sOut.clear();
    return false;
  }
  AlignReadToByteBoundary();
  if (uint32_t(uLength) * 8 > GetNumberOfUnreadBits()) {
    setReadPosition(uStart);
    sOut.clear();
    return false;
  }
  sOut.assign(reinterpret_cast<const char*>(m_pRead), uLength);
  m_pRead += uLength;
  return true;
}

// Unlike ReadString, this neither aligns nor clears sOut on failure: the old text stays.
bool BitStream::ReadPackedString(std::string& sOut) {
  const uint32_t uStart = GetReadOffset();
  uint16_t uLength = 0;
  if (!Read<uint16_t>(uLength) || uint32_t(uLength) * 8 > GetNumberOfUnreadBits()) {
    setReadPosition(uStart);
    return false;
  }
  sOut.resize(uLength);
  // Cannot run short, since the length was checked above; an empty text returns true.
  return ReadBytes(sOut.data(), uLength);
}

// Lets the ReadChecked template in the header report failures without including the assertion
// header there.
void reportFailedCheckedRead(const char* szFile, int iLine) { UTILS::reportAssert("success", szFile, iLine); }

bool readStringSet(BitStream& stream, std::set<std::string>& out) {
  uint8_t uCount = 0;
  if (!stream.Read(uCount)) return false;
  std::string sEntry;
  for (uint32_t i = 0; i < uCount; ++i) {
    uint8_t uLength = 0;
    if (!stream.Read(uLength)) return false;
    // An empty entry has no alignment after its length, and ReadAlignedBytes refuses a length of
    // 0.
    if (uLength == 0) continue;
    sEntry.resize(uLength);
    if (!stream.ReadAlignedBytes(sEntry.data(), uLength)) return false;
    out.insert(sEntry);
  }
  return true;
}

// ---- ByteStream ---------------------------------------------------------------------------------

ByteStream::ByteStream(const ByteStream& other) {
  if (other.m_uCapacity == 0) return;
  m_pData = static_cast<uint8_t*>(linearAllocate("ByteStream", __LINE__, other.m_uCapacity));
  // Size and capacity are set only after this, so a failed copy is an empty stream.
  if (m_pData == nullptr) return;
  if (other.m_uSize > 0) std::memcpy(m_pData, other.m_pData, other.m_uSize);
  m_uSize = other.m_uSize;
  m_uCapacity = other.m_uCapacity;
}

ByteStream::ByteStream(ByteStream&& other) noexcept
    : m_pData(other.m_pData), m_uSize(other.m_uSize), m_uCapacity(other.m_uCapacity) {
  // Ownership moves with the pointer; leaving it would have both destructors free the block.
  other.m_pData = nullptr;
  other.m_uSize = other.m_uCapacity = 0;
}

// The parameter is already a copy or a moved-from value, so swapping serves both kinds of
// assignment, self-assignment included, and the old block is freed with the parameter.
ByteStream& ByteStream::operator=(ByteStream other) noexcept {
  std::swap(m_pData, other.m_pData);
  std::swap(m_uSize, other.m_uSize);
  std::swap(m_uCapacity, other.m_uCapacity);
  return *this;
}

ByteStream::~ByteStream() { std::free(m_pData); }

bool ByteStream::Reserve(uint32_t uLength) {
  if (uLength < m_uCapacity) return true;
  // Below this limit uLength + 1 is at most 0x80000000, the largest power of two 32 bits can hold.
  if (uLength >= 0x80000000u) {
    RW_LOG_ERROR("ByteStream cannot hold ", uLength, " bytes");
    return false;
  }
  // 100 gives 128, while 128 gives 256: the capacity always ends up above the requested length.
  const uint32_t uNewCapacity = std::bit_ceil(uLength + 1);
  auto* pBlock =
      static_cast<uint8_t*>(MemoryManager::reallocate("ByteStream", __LINE__, m_pData, uNewCapacity));
  if (pBlock == nullptr) return false;
  m_pData = pBlock;
  m_uCapacity = uNewCapacity;
  return true;
}

bool ByteStream::Write(const void* pSource, uint32_t uLength) {
  if (uLength == 0) return true;
  // Summed in 64 bits, so the 32-bit sum passed to Reserve cannot wrap.
  if (uint64_t(m_uSize) + uLength >= 0x80000000u) {
    RW_LOG_ERROR("ByteStream cannot hold ", uint64_t(m_uSize) + uLength, " bytes");
    return false;
  }
  if (!Reserve(m_uSize + uLength)) return false;
  // pSource must not point into this stream's own bytes, because Reserve may have moved them.
  std::memcpy(m_pData + m_uSize, pSource, uLength);
  m_uSize += uLength;
  return true;
}
