#pragma once
// The serialisation buffer of every network message, object blob and blob data record. Content is
// packed bit by bit, most significant bit of each byte first; multi-byte values travel in network
// (big-endian) order. A value of several bytes (an integer, a vector, a uuid, a fixed record) is
// reversed as one unit on little-endian hosts, so a Vec3f goes z, y, x and a uuid goes last byte
// first. Programs of different versions read each other's streams, so the layout never changes.
//
// A stream is used by one thread at a time; owners that share one guard it with their own lock.
#include "core/Uuid.h"

#include <glm/vec3.hpp>

#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

class btTransform;
class btVector3;

class BitStream {
public:
  // Small messages are built in the stream object itself without a heap block.
  static constexpr uint32_t kInlineBytes = 256;
  static constexpr uint32_t kInlineBits = kInlineBytes * 8;

  BitStream();
  // Over existing bytes. With bCopyData the stream owns a copy; without, it reads the caller's
  // memory in place (received data) and can never grow or free it.
  BitStream(const void* pData, uint32_t uSizeBytes, bool bCopyData);
  BitStream(const BitStream& other);
  BitStream(BitStream&& other) noexcept;
  BitStream& operator=(const BitStream& other);
  BitStream& operator=(BitStream&& other) noexcept;
  ~BitStream();

  // An empty owning stream on the heap for long-lived per-user streams; null (logged with the
  // caller's location) when the allocation fails. Delete it with delete.
  static BitStream* create(const char* szFile, int iLine);

  // True when the host's own byte order is network order.
  static bool IsNetworkOrder();

  void Reset() {
    m_pWrite = m_pData;
    m_uWriteShift = 0;
    m_uAlignedLast = m_uWordLast;
    m_pRead = m_pData;
    m_uReadShift = 0;
  }

  uint32_t GetNumberOfBitsUsed() const { return uint32_t(m_pWrite - m_pData) * 8 + m_uWriteShift; }
  uint32_t GetNumberOfBytesUsed() const { return uint32_t(m_pWrite - m_pData) + (m_uWriteShift != 0); }
  uint32_t GetReadOffset() const { return uint32_t(m_pRead - m_pData) * 8 + m_uReadShift; }
  uint32_t GetNumberOfUnreadBits() const { return GetNumberOfBitsUsed() - GetReadOffset(); }
  uint32_t GetNumberOfBitsAllocated() const { return m_uBitsAllocated; }
  bool ownsData() const { return m_bOwnsData; }
  const uint8_t* GetData() const { return m_pData; }
  uint8_t* GetData() { return m_pData; }
  // Moves the read position; clamped to the content.
  void SetReadOffset(uint32_t uOffset) {
    const uint32_t uUsed = GetNumberOfBitsUsed();
    setReadPosition(uOffset < uUsed ? uOffset : uUsed);
  }

  // Makes room for uBits more bits. False when the stream cannot grow (lent memory, reported as
  // "m_bOwnsData", or a failed allocation); the caller then writes nothing.
  bool AddBitsAndReallocate(uint32_t uBits) {
    const uint64_t uNeeded = uint64_t(GetNumberOfBitsUsed()) + uBits;
    if (m_bOwnsData && (uNeeded == 0 || (uint64_t(m_uBitsAllocated) + 7) / 8 >= (uNeeded + 7) / 8))
      return true;
    return grow(uNeeded);
  }

  // ---- writing -------------------------------------------------------------------------------

  // Appends uBits bits from pSource, most significant bit of each byte first. A final partial
  // byte holds its bits right-aligned.
  void WriteBits(const uint8_t* pSource, uint32_t uBits);
  void WriteBytes(const void* pSource, uint32_t uLength);
  void AlignWriteToByteBoundary() {
    if (m_uWriteShift == 0) return;
    ++m_pWrite;
    m_uWriteShift = 0;
    m_uAlignedLast = m_uWordLast;
  }
  // Takes back what was written after uBitOffset (an offset past the content changes nothing);
  // the read offset stays within the content.
  void SetWriteOffset(uint32_t uBitOffset);
  // Writes a 32-bit value in network order over 32 bits already written at uBitOffset (a count
  // known only after what it counts); false, writing nothing, when they are not all there.
  bool OverwriteAt(uint32_t uBitOffset, uint32_t uValue);

  template <typename T> void Write(const T& value);

  void WriteBool(bool bValue) {
    uint8_t* const p = m_pWrite;
    if (reinterpret_cast<uintptr_t>(p) <= m_uWordLast) [[likely]] {
      const uint32_t uShift = m_uWriteShift;
      const uint32_t uByte = (uShift == 0 ? 0u : uint32_t(m_uHead >> 56)) | (bValue ? 0x80u >> uShift : 0u);
      *p = uint8_t(uByte);
      m_uHead = uint64_t(uByte) << 56;
      if (uShift == 7) {
        m_pWrite = p + 1;
        m_uWriteShift = 0;
        m_uAlignedLast = m_uWordLast;
      } else {
        m_uWriteShift = uShift + 1;
        m_uAlignedLast = 0;
      }
      return;
    }
    writeBoolSlow(bValue);
  }
  // The low uBits bits of uValue (1 to kMaxWordBits), highest first: the same bits as the values
  // they were packed from (each shifted in below the ones before it) written one after another,
  // for the price of one. A record of a few small values packed into a word costs one store and
  // one update of the position, where value by value it costs one each.
  static constexpr uint32_t kMaxWordBits = 57;
  void WriteBitsOf(uint64_t uValue, uint32_t uBits) {
    uint8_t* const p = m_pWrite;
    // Held in a local: after the store below the compiler would load it again.
    const uintptr_t uWordLast = m_uWordLast;
    // A count out of range goes the checked way, which reports it and writes nothing.
    if (reinterpret_cast<uintptr_t>(p) <= uWordLast && uBits - 1 < kMaxWordBits) [[likely]] {
      // The bits before the position, the value, then zeros, as one big-endian word: a shift of
      // at most 7 and at most 57 bits fill it at most. Past the new position the bits stay zero.
      const uint32_t uShift = m_uWriteShift;
      const uint64_t uBefore = uShift != 0 ? m_uHead : 0;
      const uint64_t uWord = uBefore | ((uValue << (64 - uBits)) >> uShift);
      const uint64_t uStored = std::endian::native == std::endian::little ? byteSwap(uWord) : uWord;
      std::memcpy(p, &uStored, 8);
      const uint32_t uEnd = uShift + uBits;
      m_pWrite = p + (uEnd >> 3);
      m_uWriteShift = uEnd & 7;
      // The new partial byte leads the word once the whole bytes are out (at 64 the shift is 0
      // and the head unused).
      m_uHead = uWord << (uEnd & 0x38);
      m_uAlignedLast = (uEnd & 7) == 0 ? uWordLast : 0;
      return;
    }
    writeBitsOfSlow(uValue, uBits);
  }
  void Write1() { WriteBool(true); }
  void Write0() { WriteBool(false); }

  // 16-bit length, byte alignment (also for an empty text), then the bytes.
  void WriteString(const char* szText, uint32_t uLength);
  void WriteString(std::string_view text) { WriteString(text.data(), uint32_t(text.size())); }
  // 16-bit length, then the bytes at the current bit position. Texts of 65,536 bytes or more are
  // written as length 0 with no bytes.
  void WritePackedString(std::string_view text);

  // Copies uBits bits from the source's read position, advancing both; stops early when the
  // source runs out.
  void WriteBitsFrom(BitStream& source, uint32_t uBits);

  // ---- reading: a failed read returns false and consumes nothing -----------------------------

  bool ReadBits(uint8_t* pDestination, uint32_t uBits);
  bool ReadBit(bool& bOut) {
    const uint8_t* const p = m_pRead;
    const uint32_t uShift = m_uReadShift;
    if (p == m_pWrite && uShift >= m_uWriteShift) return false;
    bOut = (*p & (0x80u >> uShift)) != 0;
    if (uShift == 7) {
      m_pRead = p + 1;
      m_uReadShift = 0;
    } else {
      m_uReadShift = uShift + 1;
    }
    return true;
  }
  bool ReadBytes(void* pDestination, uint32_t uLength);
  void AlignReadToByteBoundary() {
    if (m_uReadShift == 0) return;
    // Within the content: the last byte may be partly written.
    if (m_pRead == m_pWrite) {
      m_uReadShift = m_uWriteShift;
      return;
    }
    ++m_pRead;
    m_uReadShift = 0;
  }
  // Aligns the read offset, then copies uLength bytes. On too little data the offset stays
  // aligned. A length of 0 is a caller error.
  bool ReadAlignedBytes(void* pDestination, uint32_t uLength);

  template <typename T> bool Read(T& out);

  // Reads a text written by WriteString into a buffer of uCapacity bytes, terminated by a zero
  // byte. A text that does not fit (length + 1 > capacity) or is cut short yields the empty text
  // and false, with the read offset unchanged.
  bool ReadString(char* szDestination, uint32_t uCapacity);
  bool ReadString(std::string& sOut);
  bool ReadPackedString(std::string& sOut);

  // Reads one value; a failure reports "success" through the assertion handler and leaves the
  // value as it was, so record readers chain many checked reads.
  template <typename T> BitStream& ReadChecked(T& out);

  // Many values in a row without the stream's position going through memory between them: see
  // the classes below the stream.
  class ValueWriter;
  class ValueReader;

  // A body's physics state as thirteen floats: rotation x, y, z, w; origin x, y, z; linear and
  // angular velocity x, y, z. Reading sets the unused fourth components to 0.
  void WriteTransformAndVelocities(const btTransform& transform, const btVector3& linearVelocity,
                                   const btVector3& angularVelocity);
  void ReadTransformAndVelocities(btTransform& transform, btVector3& linearVelocity,
                                  btVector3& angularVelocity);

private:
  [[gnu::noinline]] bool grow(uint64_t uNeededBits);
  // Bits the buffer holds: the capacity rounded up to whole bytes, as growth allocates it. The
  // write position may reach it.
  uint32_t capacityBits() const { return (m_uBitsAllocated + 7) & ~7u; }
  // Puts the write (read) position at a bit offset within the buffer; the write position's partial
  // byte is taken from the buffer.
  void setWritePosition(uint32_t uBits);
  void setReadPosition(uint32_t uBits) {
    m_pRead = m_pData + (uBits >> 3);
    m_uReadShift = uBits & 7;
  }
  // The write limits after a change of the buffer, its capacity or its ownership.
  void updateWriteLimits();
  void release();
  void copyFrom(const BitStream& other);
  void moveFrom(BitStream& other);
  void writeUnaligned(const uint8_t* pSource, uint32_t uBits);
  template <typename U> void writeUnsigned(U u);
  // Unaligned positions and growth, kept out of line so that the fast paths inline.
  [[gnu::noinline]] void writeUnsignedSlow(uint64_t u, uint32_t uBits);
  [[gnu::noinline]] void writeBoolSlow(bool bValue);
  [[gnu::noinline]] void writeBitsOfSlow(uint64_t uValue, uint32_t uBits);
  template <typename U> [[gnu::noinline]] bool readUnsignedSlow(U& u);
  void readUnaligned(uint8_t* pDestination, uint32_t uBits);

  // Decided at compile time on the hot path; IsNetworkOrder answers the same at run time.
  template <size_t N> static void toNetworkOrder(uint8_t (&bytes)[N]) {
    if constexpr (std::endian::native == std::endian::little) {
      if constexpr (N == 2 || N == 4 || N == 8) {
        using U = std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>;
        U u;
        std::memcpy(&u, bytes, N);
        u = byteSwap(u);
        std::memcpy(bytes, &u, N);
      } else {
        for (size_t i = 0; i < N / 2; ++i) {
          const uint8_t t = bytes[i];
          bytes[i] = bytes[N - 1 - i];
          bytes[N - 1 - i] = t;
        }
      }
    }
  }
  static uint8_t byteSwap(uint8_t u) { return u; }
  static uint16_t byteSwap(uint16_t u) { return __builtin_bswap16(u); }
  static uint32_t byteSwap(uint32_t u) { return __builtin_bswap32(u); }
  static uint64_t byteSwap(uint64_t u) { return __builtin_bswap64(u); }

  // The members every value write and read touches come first, together in one cache line. The
  // positions are kept as the byte they are in and the shift within it, so that a value at a byte
  // boundary costs one compare against a limit: a bit count would need its byte, its shift and the
  // buffer's start worked out again for every value.
  uint8_t* m_pWrite = m_arrInline;
  // The last byte from which an 8-byte word may be stored within the buffer's byte-rounded capacity;
  // 0 for lent memory (never written) or a buffer of less than a word. Past it, writes go out of line
  // (and may grow the buffer).
  uintptr_t m_uWordLast = reinterpret_cast<uintptr_t>(m_arrInline) + (kInlineBytes - 8);
  // m_uWordLast while the write position is at a byte boundary, else 0 (no position is that low):
  // one compare then stands for both the alignment and the room.
  uintptr_t m_uAlignedLast = m_uWordLast;
  const uint8_t* m_pRead = m_arrInline;
  uint32_t m_uWriteShift = 0;
  uint32_t m_uReadShift = 0;
  // While the write shift is not 0: the partial byte (the bits before the position; those after are
  // zero) in the top byte, zeros below, so that an unaligned value write need not load it back
  // from the previous wider store. Every step that moves the write position or changes the bits
  // before it keeps it.
  uint64_t m_uHead = 0;
  uint32_t m_uBitsAllocated = kInlineBits;
  uint8_t* m_pData = m_arrInline;
  bool m_bOwnsData = true;
  uint8_t m_arrInline[kInlineBytes];
};

// Values written as one unit: integers, floats, enums, Vec3f, Uuid and fixed records of plain
// bytes. bool is one bit (WriteBool).
template <typename T> void BitStream::Write(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>, "only plain values go into a bit stream as a unit");
  if constexpr (std::is_same_v<T, bool>) {
    WriteBool(value);
  } else if constexpr (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) {
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U u;
    std::memcpy(&u, &value, sizeof(T));
    writeUnsigned(u);
  } else {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    toNetworkOrder(bytes);
    constexpr uint32_t kBits = uint32_t(sizeof(T) * 8);
    if (!AddBitsAndReallocate(kBits)) return;
    if (m_uWriteShift == 0) {
      std::memcpy(m_pWrite, bytes, sizeof(T));
      m_pWrite += sizeof(T);
    } else {
      writeUnaligned(bytes, kBits);
    }
  }
}

template <typename U> inline void BitStream::writeUnsigned(U u) {
  constexpr uint32_t kBits = uint32_t(sizeof(U) * 8);
  // The position and its limit are loaded once and the position stored once: the byte stores may
  // alias any member as far as the compiler knows, so each member access after one is a fresh load.
  // Neither fast path is marked likely: in a run of unaligned values the aligned one laid in line
  // would cost every value two more taken jumps.
  uint8_t* const p = m_pWrite;
  const uintptr_t uAt = reinterpret_cast<uintptr_t>(p);
  if (uAt <= m_uAlignedLast) {
    if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) u = byteSwap(u);
    std::memcpy(p, &u, sizeof(U));
    m_pWrite = p + sizeof(U);
    return;
  }
  if constexpr (sizeof(U) <= 4) {
    // Past that compare with a word of room left, the position is within a byte: the bits before
    // it, then the value, then zeros, stored as one big-endian word, so the bits past the new
    // position stay zero for the next writer.
    if (uAt <= m_uWordLast) [[likely]] {
      const uint64_t uPlaced = uint64_t(u) << (64 - kBits - m_uWriteShift);
      uint64_t uWord = m_uHead | uPlaced;
      if constexpr (std::endian::native == std::endian::little) uWord = byteSwap(uWord);
      std::memcpy(p, &uWord, 8);
      // The value's last bits start the new partial byte (the shift stays: whole bytes): the
      // placed value moved up by its width has them, and only them, in its top byte.
      m_uHead = uPlaced << kBits;
      m_pWrite = p + sizeof(U);
      return;
    }
  }
  writeUnsignedSlow(u, kBits);
}

template <typename T> bool BitStream::Read(T& out) {
  static_assert(std::is_trivially_copyable_v<T>, "only plain values come out of a bit stream as a unit");
  if constexpr (std::is_same_v<T, bool>) {
    return ReadBit(out);
  } else if constexpr (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) {
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    constexpr uint32_t kBits = uint32_t(sizeof(T) * 8);
    // The bytes before the write position's byte are all content: a value that lies within them
    // is read straight, anything nearer the end out of line.
    const uint8_t* const p = m_pRead;
    const uintptr_t uAt = reinterpret_cast<uintptr_t>(p);
    const uintptr_t uWhole = reinterpret_cast<uintptr_t>(m_pWrite);
    U u;
    if (m_uReadShift == 0) {
      if (uAt + sizeof(U) <= uWhole) [[likely]] {
        std::memcpy(&u, p, sizeof(U));
        if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) u = byteSwap(u);
        m_pRead = p + sizeof(U);
        std::memcpy(&out, &u, sizeof(U));
        return true;
      }
    } else if constexpr (sizeof(U) <= 4) {
      if (uAt + 8 <= uWhole) [[likely]] {
        uint64_t uWord;
        std::memcpy(&uWord, p, 8);
        if constexpr (std::endian::native == std::endian::little) uWord = byteSwap(uWord);
        u = U(uWord >> (64 - kBits - m_uReadShift));
        m_pRead = p + sizeof(U);
        std::memcpy(&out, &u, sizeof(U));
        return true;
      }
    }
    if (!readUnsignedSlow(u)) return false;
    std::memcpy(&out, &u, sizeof(U));
    return true;
  } else {
    constexpr uint32_t kBits = uint32_t(sizeof(T) * 8);
    if (GetNumberOfUnreadBits() < kBits) return false;
    uint8_t bytes[sizeof(T)];
    if (m_uReadShift == 0) {
      std::memcpy(bytes, m_pRead, sizeof(T));
      m_pRead += sizeof(T);
    } else {
      readUnaligned(bytes, kBits);
    }
    toNetworkOrder(bytes);
    std::memcpy(&out, bytes, sizeof(T));
    return true;
  }
}

template <typename U> bool BitStream::readUnsignedSlow(U& u) {
  constexpr uint32_t kBits = uint32_t(sizeof(U) * 8);
  if (GetNumberOfUnreadBits() < kBits) return false;
  uint8_t bytes[sizeof(U)];
  if (m_uReadShift == 0) {
    std::memcpy(bytes, m_pRead, sizeof(U));
    m_pRead += sizeof(U);
  } else {
    readUnaligned(bytes, kBits);
  }
  toNetworkOrder(bytes);
  std::memcpy(&u, bytes, sizeof(U));
  return true;
}

void reportFailedCheckedRead(const char* szFile, int iLine);

// Writes values one after another as the stream's own Write does, byte for byte, with the write
// position (as the byte it is in and the shift within it), the partial byte and the last byte a
// word may be stored from held in locals between them: through the stream each value's byte stores
// may alias its members as far as the compiler knows, so the position is stored and loaded again
// around every value, and a loop of writes waits on that memory round trip. The stream itself is
// left alone while a writer lives (the writer has its position); flush (and the end of the writer)
// hands the position back. Values the writer has no fast path for, and writes near the end of the
// buffer (which may need it to grow), go through the stream itself.
class BitStream::ValueWriter {
public:
  explicit ValueWriter(BitStream& stream) : m_stream(stream) { load(); }
  [[gnu::always_inline]] ~ValueWriter() { flush(); }
  ValueWriter(const ValueWriter&) = delete;
  ValueWriter& operator=(const ValueWriter&) = delete;

  template <typename T> void write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values go into a bit stream as a unit");
    if constexpr (std::is_same_v<T, bool>) {
      writeBool(value);
    } else if constexpr (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4) {
      using U =
          std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
      constexpr uint32_t kBits = uint32_t(sizeof(T) * 8);
      U u;
      std::memcpy(&u, &value, sizeof(T));
      // A word of room from the current byte, as the stream's unaligned path asks. At a byte
      // boundary one compare stands for both the room and the alignment (m_uLastAlignedStart is 0
      // elsewhere), so a run of whole-byte values costs a single compare and branch each.
      const uintptr_t uCursor = reinterpret_cast<uintptr_t>(m_pCursor);
      if (uCursor <= m_uLastAlignedStart) {
        if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) u = byteSwap(u);
        std::memcpy(m_pCursor, &u, sizeof(U));
        m_pCursor += sizeof(U);
        return;
      }
      // Past that compare with room left, the position is within a byte.
      if (uCursor <= m_uLastWordStart) [[likely]] {
        // The bits before the position, the value, then zeros, as one big-endian word.
        // Only its whole bytes are stored; the partial byte after them stays in m_uHead
        // until a bool or the flush stores it. The shift by the position's shift is a product
        // with its power of two (one instruction, where a shift by a register is three on
        // common cores).
        const uint64_t uPlaced = uint64_t(u) * (m_uShiftPower << (32 - kBits));
        U uTop = U((m_uHead | uPlaced) >> (64 - kBits));
        if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) uTop = byteSwap(uTop);
        std::memcpy(m_pCursor, &uTop, sizeof(U));
        // The value's last bits start the new partial byte (the shift stays: whole bytes):
        // the placed value moved up by its width has them, and only them, in its top byte.
        m_uHead = uPlaced << kBits;
        m_pCursor += sizeof(U);
        return;
      }
      throughStream(value);
    } else {
      throughStream(value);
    }
  }
  void writeBool(bool bValue) {
    if (reinterpret_cast<uintptr_t>(m_pCursor) <= m_uLastWordStart) [[likely]] {
      const uint8_t uByte =
          uint8_t((m_uShift == 0 ? 0u : uint32_t(m_uHead >> 56)) | (bValue ? 0x80u >> m_uShift : 0u));
      *m_pCursor = uByte;
      m_uHead = uint64_t(uByte) << 56;
      if (++m_uShift == 8) {
        m_uShift = 0;
        ++m_pCursor;
        m_uHead = 0; // at a byte boundary nothing is pending (writeInRoom relies on it)
      }
      m_uShiftPower = shiftPower(m_uShift);
      m_uLastAlignedStart = m_uShift == 0 ? m_uLastWordStart : 0;
      return;
    }
    throughStream(bValue);
  }
  // Whether the next uBytes bytes (whole-byte values and bools together) fit with a word of room
  // after each: then writeInRoom and writeBoolInRoom may write them with no check of their own.
  bool hasRoom(uint32_t uBytes) const {
    return m_uLastWordStart != 0 && reinterpret_cast<uintptr_t>(m_pCursor) + uBytes <= m_uLastWordStart;
  }
  // The same bits as write, after hasRoom said yes for them: one word stored, whatever the
  // position's shift (at a byte boundary nothing is pending, so the bits before are zero).
  template <typename T> void writeInRoom(const T& value) {
    static_assert(!std::is_same_v<T, bool> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4),
                  "whole bytes of up to four; bools go through writeBoolInRoom");
    using U =
        std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
    constexpr uint32_t kBits = uint32_t(sizeof(T) * 8);
    U u;
    std::memcpy(&u, &value, sizeof(T));
    const uint64_t uPlaced = uint64_t(u) * (m_uShiftPower << (32 - kBits));
    uint64_t uWord = m_uHead | uPlaced;
    if constexpr (std::endian::native == std::endian::little) uWord = byteSwap(uWord);
    std::memcpy(m_pCursor, &uWord, 8);
    m_uHead = uPlaced << kBits;
    m_pCursor += sizeof(U);
  }
  void writeBoolInRoom(bool bValue) {
    m_uHead |= uint64_t(bValue) << (63 - m_uShift);
    *m_pCursor = uint8_t(m_uHead >> 56);
    if (++m_uShift == 8) {
      m_uShift = 0;
      ++m_pCursor;
      m_uHead = 0;
    }
    m_uShiftPower = shiftPower(m_uShift);
    m_uLastAlignedStart = m_uShift == 0 ? m_uLastWordStart : 0;
  }
  // At a byte boundary, after hasRoom said yes for a word past the position: the low uBits bits
  // of uValue (1 to 64), highest first, then zeros up to the next byte, in one store; the position
  // moves past those bytes. A record of a few values packed into a word is framed whole this way.
  void writePaddedWordInRoom(uint64_t uValue, uint32_t uBits) {
    uint64_t uWord = uValue << (64 - uBits);
    if constexpr (std::endian::native == std::endian::little) uWord = byteSwap(uWord);
    std::memcpy(m_pCursor, &uWord, 8);
    m_pCursor += (uBits + 7) / 8;
  }
  // After hasRoom said yes for it: the position moves to the next byte boundary (unless it is at
  // one), the bits up to it zero.
  void padToByteInRoom() {
    if (m_uShift == 0) return;
    *m_pCursor = uint8_t(m_uHead >> 56);
    ++m_pCursor;
    m_uShift = 0;
    m_uHead = 0;
    m_uShiftPower = shiftPower(0);
    m_uLastAlignedStart = m_uLastWordStart;
  }
  // The byte of the position, counted from the stream's first.
  uint32_t byteOffset() const { return uint32_t(m_pCursor - m_stream.m_pData); }
  bool atByteBoundary() const { return m_uShift == 0; }
  // Takes the stream's position again, after writes made to the stream itself since a flush.
  [[gnu::always_inline]] void reload() { load(); }
  // The stream's position (and its partial byte) as the writes so far left them.
  [[gnu::always_inline]] void flush() {
    m_stream.m_pWrite = m_pCursor;
    m_stream.m_uWriteShift = m_uShift;
    m_stream.m_uAlignedLast = m_uLastAlignedStart;
    if (m_uShift != 0) {
      // The value writes leave the partial byte in m_uHead: it is stored here, within the
      // writable bytes only (lent memory is never written).
      const uint8_t uByte = uint8_t(m_uHead >> 56);
      if (m_uLastWordStart != 0 && reinterpret_cast<uintptr_t>(m_pCursor) <= m_uLastWordStart + 7)
        *m_pCursor = uByte;
      m_stream.m_uHead = m_uHead;
    }
  }

private:
  [[gnu::always_inline]] void load() {
    m_pCursor = m_stream.m_pWrite;
    m_uShift = m_stream.m_uWriteShift;
    m_uShiftPower = shiftPower(m_uShift);
    // The bits before the position in its byte; those after it are zero, as every write leaves them.
    m_uHead = m_uShift != 0 ? m_stream.m_uHead : 0;
    // A word stored from a byte up to this one stays within the writable bytes (none for lent
    // memory or a buffer of less than a word).
    m_uLastWordStart = m_stream.m_uWordLast;
    m_uLastAlignedStart = m_uShift == 0 ? m_uLastWordStart : 0;
  }
  // 2^(32 - shift): a 32-bit value times it stands where a word written at the shift puts it.
  static uint64_t shiftPower(uint32_t uShift) { return uint64_t(1) << (32 - uShift); }
  // Out of line and given only the stream, so that the writer's own members never leave registers.
  template <typename T> [[gnu::always_inline]] void throughStream(const T& value) {
    flush();
    writeThrough(m_stream, value);
    load();
  }
  template <typename T> [[gnu::noinline]] static void writeThrough(BitStream& stream, const T& value) {
    if constexpr (std::is_same_v<T, bool>)
      stream.WriteBool(value);
    else
      stream.Write(value);
  }

  BitStream& m_stream;
  uint8_t* m_pCursor = nullptr;
  uintptr_t m_uLastWordStart = 0;
  // m_uLastWordStart while the position is at a byte boundary, else 0 (no cursor is that low).
  uintptr_t m_uLastAlignedStart = 0;
  uint64_t m_uShiftPower = uint64_t(1) << 32;
  // The partial byte (the bits before the position in its byte) in the top byte, zeros below.
  uint64_t m_uHead = 0;
  uint32_t m_uShift = 0;
};

// Reads values one after another as the stream's own Read does, with the read position (as its
// byte and the shift within it) and the last byte a word may be loaded from held in locals between
// them (see ValueWriter). A failed read consumes nothing. The stream's read position is handed back
// by flush and at the reader's end.
class BitStream::ValueReader {
public:
  explicit ValueReader(BitStream& stream) : m_stream(stream) { load(); }
  [[gnu::always_inline]] ~ValueReader() { flush(); }
  ValueReader(const ValueReader&) = delete;
  ValueReader& operator=(const ValueReader&) = delete;

  template <typename T> bool read(T& out) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values come out of a bit stream as a unit");
    if constexpr (!std::is_same_v<T, bool> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4)) {
      using U =
          std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
      constexpr uint32_t kBits = uint32_t(sizeof(T) * 8);
      // A whole word from the current byte within the bytes the content fills, so the value's
      // bits are all content.
      // At a byte boundary one compare stands for both (see ValueWriter).
      const uintptr_t uCursor = reinterpret_cast<uintptr_t>(m_pCursor);
      if (uCursor <= m_uLastAlignedStart) [[likely]] {
        U u;
        std::memcpy(&u, m_pCursor, sizeof(U));
        if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) u = byteSwap(u);
        m_pCursor += sizeof(U);
        std::memcpy(&out, &u, sizeof(T));
        return true;
      }
      if (uCursor <= m_uLastWordStart) [[likely]] {
        uint64_t uWord;
        std::memcpy(&uWord, m_pCursor, 8);
        if constexpr (std::endian::native == std::endian::little) uWord = byteSwap(uWord);
        const U u = U(uWord >> (64 - kBits - m_uShift));
        m_pCursor += sizeof(U);
        std::memcpy(&out, &u, sizeof(T));
        return true;
      }
    }
    return throughStream(out);
  }
  [[gnu::always_inline]] void flush() {
    m_stream.m_pRead = m_pCursor;
    m_stream.m_uReadShift = m_uShift;
  }

private:
  [[gnu::always_inline]] void load() {
    const uint8_t* const pData = m_stream.m_pData;
    m_pCursor = m_stream.m_pRead;
    m_uShift = m_stream.m_uReadShift;
    const uint32_t uWholeBytes = uint32_t(m_stream.m_pWrite - pData);
    m_uLastWordStart = uWholeBytes >= 8 ? reinterpret_cast<uintptr_t>(pData) + (uWholeBytes - 8) : 0;
    m_uLastAlignedStart = m_uShift == 0 ? m_uLastWordStart : 0;
  }
  // The value comes back by value, so that the caller's variable is not handed out of line (it
  // would then be stored on every read).
  template <typename T> struct Taken {
    T value;
    bool bRead;
  };
  template <typename T> [[gnu::always_inline]] bool throughStream(T& out) {
    flush();
    const Taken<T> taken = readThrough(m_stream, out);
    load();
    if (taken.bRead) out = taken.value;
    return taken.bRead;
  }
  template <typename T> [[gnu::noinline]] static Taken<T> readThrough(BitStream& stream, T current) {
    Taken<T> taken{current, false};
    taken.bRead = stream.Read(taken.value);
    return taken;
  }

  BitStream& m_stream;
  const uint8_t* m_pCursor = nullptr;
  uintptr_t m_uLastWordStart = 0;
  uintptr_t m_uLastAlignedStart = 0; // as the writer's
  uint32_t m_uShift = 0;
};

template <typename T> BitStream& BitStream::ReadChecked(T& out) {
  if (!Read(out)) reportFailedCheckedRead(__FILE__, __LINE__);
  return *this;
}

// A set of short texts (tile and prefab entity data): 8-bit count, then per entry an 8-bit length
// and, when it is not 0, byte alignment and the bytes. Entries of length 0 add nothing; duplicates
// fold. False when the data is cut short (the whole entries read so far stay in the set).
bool readStringSet(BitStream& stream, std::set<std::string>& out);

// Whole bytes appended in their own order, without bit position or byte-order handling (tile,
// prefab and world files, renderable instance lists).
class ByteStream {
public:
  ByteStream() = default;
  ByteStream(const ByteStream& other);
  ByteStream(ByteStream&& other) noexcept;
  ByteStream& operator=(ByteStream other) noexcept;
  ~ByteStream();

  // False when the memory could not be had; nothing is appended then.
  bool Write(const void* pSource, uint32_t uLength);
  template <typename T> bool Write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Write(&value, uint32_t(sizeof(T)));
  }
  // Grows to the smallest power of two greater than uLength unless uLength < capacity.
  bool Reserve(uint32_t uLength);

  const uint8_t* getData() const { return m_pData; }
  uint32_t getSize() const { return m_uSize; }
  uint32_t getCapacity() const { return m_uCapacity; }
  void clear() { m_uSize = 0; }

private:
  uint8_t* m_pData = nullptr;
  uint32_t m_uSize = 0;
  uint32_t m_uCapacity = 0;
};
