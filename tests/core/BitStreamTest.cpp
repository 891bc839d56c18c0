#include "core/io/BitStream.h"

#include "core/math/MathTypes.h"

#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace bit_stream_test {

namespace {

std::vector<uint8_t> bytesOf(const BitStream& stream) {
  return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

struct GoldenCase {
  const char* szName;
  std::function<void(BitStream&)> write;
  std::vector<uint8_t> expected;
  uint32_t uBits;
};

class BitStreamGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(BitStreamGolden, WritesExactBytes) {
  const GoldenCase& c = GetParam();
  BitStream stream;
  c.write(stream);
  EXPECT_EQ(bytesOf(stream), c.expected);
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.uBits);
}

const Uuid kUuid = Uuid::parse("00112233-4455-6677-8899-aabbccddeeff");

INSTANTIATE_TEST_SUITE_P(
    Layouts, BitStreamGolden,
    ::testing::Values(
        GoldenCase{"ThreeBitsThenByte",
                   [](BitStream& s) {
                     const uint8_t u = 0x05;
                     s.WriteBits(&u, 3);
                     s.Write<uint8_t>(0xFF);
                   },
                   {0xBF, 0xE0},
                   11},
        GoldenCase{"U32Aligned", [](BitStream& s) { s.Write<uint32_t>(0x01020304); }, {1, 2, 3, 4}, 32},
        GoldenCase{"U32AfterFourZeroBits",
                   [](BitStream& s) {
                     for (int i = 0; i < 4; ++i)
                       s.Write0();
                     s.Write<uint32_t>(0x01020304);
                   },
                   {0x00, 0x10, 0x20, 0x30, 0x40},
                   36},
        GoldenCase{"U16AndU64",
                   [](BitStream& s) {
                     s.Write<uint16_t>(0xA1B2);
                     s.Write<uint64_t>(0x0102030405060708ull);
                   },
                   {0xA1, 0xB2, 1, 2, 3, 4, 5, 6, 7, 8},
                   80},
        GoldenCase{"SignedAndFloatUseTheirBitPattern",
                   [](BitStream& s) {
                     s.Write<int32_t>(-2);
                     s.Write<float>(1.0f);
                   },
                   {0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00},
                   64},
        GoldenCase{"Vec3ReversedAsOneUnit",
                   [](BitStream& s) { s.Write(Vec3f(1.0f, 2.0f, 3.0f)); },
                   {0x40, 0x40, 0, 0, 0x40, 0, 0, 0, 0x3F, 0x80, 0, 0},
                   96},
        GoldenCase{
            "UuidLastByteFirst",
            [](BitStream& s) { s.Write(kUuid); },
            {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00},
            128},
        GoldenCase{"BoolsAtAlignedAndUnalignedPositions",
                   [](BitStream& s) {
                     s.WriteBool(true);
                     s.WriteBool(false);
                     s.WriteBool(true);
                   },
                   {0xA0},
                   3},
        GoldenCase{"EmptyStringPadsAfterLength",
                   [](BitStream& s) {
                     for (int i = 0; i < 3; ++i)
                       s.Write1();
                     s.WriteString("", 0);
                   },
                   {0xE0, 0x00, 0x00},
                   24},
        GoldenCase{"StringIsAlignedAfterLength",
                   [](BitStream& s) {
                     s.Write1();
                     s.WriteString("hi");
                   },
                   {0x80, 0x01, 0x00, 'h', 'i'},
                   40},
        GoldenCase{"PackedStringIsNotAligned",
                   [](BitStream& s) {
                     s.Write1();
                     s.WritePackedString("A");
                   },
                   // 1, then 0x0001 and 'A' (0x41) shifted by one bit
                   {0x80, 0x00, 0xA0, 0x80},
                   25},
        GoldenCase{"PackedStringTooLongWritesZeroLength",
                   [](BitStream& s) { s.WritePackedString(std::string(70000, 'x')); },
                   {0x00, 0x00},
                   16}),
    NameField<&GoldenCase::szName>());

TEST(BitStream, UnalignedValuesReadBackAtEveryShift) {
  for (uint32_t uShift = 0; uShift < 8; ++uShift) {
    BitStream stream;
    for (uint32_t i = 0; i < uShift; ++i)
      stream.Write1();
    stream.Write<uint16_t>(0xBEEF);
    stream.Write<uint32_t>(0xDEADBEEF);
    stream.Write<uint64_t>(0x0123456789ABCDEFull);
    stream.Write(Vec3f(-1.5f, 0.25f, 1e9f));
    stream.Write(kUuid);
    stream.WriteString("text");
    const uint8_t tail = 0x2A;
    stream.WriteBits(&tail, 6);

    bool bBit = false;
    for (uint32_t i = 0; i < uShift; ++i) {
      ASSERT_TRUE(stream.ReadBit(bBit));
      EXPECT_TRUE(bBit);
    }
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    Vec3f v{};
    Uuid uuid;
    char szText[8];
    uint8_t uTail = 0;
    ASSERT_TRUE(stream.Read(u16));
    ASSERT_TRUE(stream.Read(u32));
    ASSERT_TRUE(stream.Read(u64));
    ASSERT_TRUE(stream.Read(v));
    ASSERT_TRUE(stream.Read(uuid));
    ASSERT_TRUE(stream.ReadString(szText, sizeof(szText)));
    ASSERT_TRUE(stream.ReadBits(&uTail, 6));
    EXPECT_EQ(u16, 0xBEEF) << "shift " << uShift;
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);
    EXPECT_EQ(v, Vec3f(-1.5f, 0.25f, 1e9f));
    EXPECT_EQ(uuid, kUuid);
    EXPECT_STREQ(szText, "text");
    EXPECT_EQ(uTail, 0x2A);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  }
}

TEST(BitStream, ResetReusedBufferDoesNotLeakOldBitsIntoUnalignedWrites) {
  BitStream stream;
  const std::vector<uint8_t> ones(8, 0xFF);
  stream.WriteBytes(ones.data(), uint32_t(ones.size()));
  stream.Reset();
  stream.Write0();
  stream.Write1();
  stream.Write<uint8_t>(0x00);
  stream.Write0();
  EXPECT_EQ(bytesOf(stream), (std::vector<uint8_t>{0x40, 0x00}));
}

TEST(BitStream, GrowthKeepsInlineBufferUntilFullThenDoubles) {
  BitStream stream;
  const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> v(256);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = uint8_t(i * 7 + 1);
    return v;
  }();
  stream.WriteBytes(pattern.data(), 256);
  EXPECT_EQ(stream.GetNumberOfBitsAllocated(), 2048u);
  stream.Write1();
  EXPECT_EQ(stream.GetNumberOfBitsAllocated(), 4098u);
  EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + 256), pattern);
  EXPECT_EQ(stream.GetData()[256], 0x80);
}

TEST(BitStream, GrowthPastOneMebibitAddsInsteadOfDoubling) {
  BitStream stream;
  const std::vector<uint8_t> zeros(131073, 0);
  stream.WriteBits(zeros.data(), 1048577);
  EXPECT_EQ(stream.GetNumberOfBitsAllocated(), 2097153u);
  BitStream doubled;
  doubled.WriteBits(zeros.data(), 1048576);
  EXPECT_EQ(doubled.GetNumberOfBitsAllocated(), 2097152u);
}

TEST(BitStream, ReadsPastTheEndFailAndConsumeNothing) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  BitStream stream;
  stream.Write<uint16_t>(0x1234);
  stream.Write1(); // 17 bits

  uint32_t u32 = 0xCAFEu;
  EXPECT_FALSE(stream.Read(u32));
  EXPECT_EQ(u32, 0xCAFEu);
  EXPECT_EQ(stream.GetReadOffset(), 0u);

  uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_FALSE(stream.ReadBits(buffer, 0));
  EXPECT_FALSE(stream.ReadBits(buffer, 18));
  EXPECT_EQ(buffer[0], 9);
  EXPECT_FALSE(stream.ReadBytes(buffer, 3));
  EXPECT_EQ(stream.GetReadOffset(), 0u);

  EXPECT_FALSE(stream.ReadAlignedBytes(buffer, 0));
  EXPECT_EQ(recorder.exactAssertCount("numberOfBytesToRead > 0"), 1u);

  bool bBit = false;
  stream.SetReadOffset(1);
  EXPECT_FALSE(stream.ReadAlignedBytes(buffer, 2));
  EXPECT_EQ(stream.GetReadOffset(), 8u) << "a failed aligned read keeps the alignment";
  ASSERT_TRUE(stream.ReadAlignedBytes(buffer, 1));
  ASSERT_TRUE(stream.ReadBit(bBit));
  EXPECT_TRUE(bBit);
  EXPECT_FALSE(stream.ReadBit(bBit));
}

TEST(BitStream, CheckedReadReportsOnceAndLeavesValue) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  BitStream stream;
  stream.Write<uint8_t>(7);
  uint8_t u8 = 0;
  uint32_t u32 = 99;
  stream.ReadChecked(u8).ReadChecked(u32);
  EXPECT_EQ(u8, 7);
  EXPECT_EQ(u32, 99u);
  EXPECT_EQ(stream.GetReadOffset(), 8u);
  EXPECT_EQ(recorder.exactAssertCount("success"), 1u);
}

TEST(BitStream, ReadStringHonoursTheCallersCapacity) {
  struct Case {
    const char* szName;
    std::vector<uint8_t> bytes;
    uint32_t uCapacity;
    bool bOk;
    const char* szExpected;
  };
  const std::vector<Case> cases = {
      {"fits", {0x00, 0x03, 'a', 'b', 'c'}, 4, true, "abc"},
      {"needs room for the zero", {0x00, 0x03, 'a', 'b', 'c'}, 3, false, ""},
      {"hostile length", {0xFF, 0xFF, 'a', 'b'}, 64, false, ""},
      {"cut short", {0x00, 0x05, 'a', 'b'}, 64, false, ""},
      {"no length", {0x00}, 64, false, ""},
      {"empty", {0x00, 0x00}, 1, true, ""},
  };
  for (const Case& c : cases) {
    BitStream stream(c.bytes.data(), uint32_t(c.bytes.size()), false);
    char szOut[64];
    std::memset(szOut, 'Z', sizeof(szOut));
    EXPECT_EQ(stream.ReadString(szOut, c.uCapacity), c.bOk) << c.szName;
    EXPECT_STREQ(szOut, c.szExpected) << c.szName;
    EXPECT_EQ(stream.GetReadOffset(), c.bOk ? stream.GetNumberOfBitsUsed() : 0u) << c.szName;
    EXPECT_EQ(szOut[std::strlen(c.szExpected) + 1], 'Z') << c.szName << ": wrote past the text";
  }
}

TEST(BitStream, EmptyStringReadBackLeavesOffsetAligned) {
  BitStream stream;
  for (int i = 0; i < 3; ++i)
    stream.Write1();
  stream.WriteString("", 0);
  stream.SetReadOffset(3);
  char szOut[4] = "xyz";
  EXPECT_TRUE(stream.ReadString(szOut, sizeof(szOut)));
  EXPECT_STREQ(szOut, "");
  EXPECT_EQ(stream.GetReadOffset(), 24u);
}

TEST(BitStream, PackedStringRoundTripsAndRefusesCutData) {
  BitStream stream;
  stream.Write1();
  stream.WritePackedString("packed text");
  bool bFirst = false;
  stream.ReadBit(bFirst);
  std::string sOut;
  EXPECT_TRUE(stream.ReadPackedString(sOut));
  EXPECT_EQ(sOut, "packed text");

  const uint8_t cut[] = {0x00, 0x09, 'a'};
  BitStream short_(cut, sizeof(cut), false);
  sOut = "kept";
  EXPECT_FALSE(short_.ReadPackedString(sOut));
  EXPECT_EQ(sOut, "kept");
  EXPECT_EQ(short_.GetReadOffset(), 0u);
}

TEST(BitStream, LentMemoryIsNeverWrittenOrGrown) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  uint8_t lent[4] = {1, 2, 3, 4};
  {
    BitStream stream(lent, sizeof(lent), false);
    EXPECT_FALSE(stream.ownsData());
    stream.Write<uint32_t>(0xFFFFFFFF);
    stream.Reset();
    stream.Write<uint8_t>(0xFF);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
  }
  EXPECT_EQ(lent[0], 1);
  EXPECT_EQ(lent[3], 4);
  EXPECT_GE(recorder.exactAssertCount("m_bOwnsData"), 2u);
}

TEST(BitStream, MovesCarryWhetherTheBufferMayBeWritten) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  uint8_t lent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BitStream source(lent, sizeof(lent), false);
  BitStream moved(std::move(source));
  moved.Reset();
  moved.Write<uint32_t>(0xFFFFFFFF);
  moved.Write1();
  moved.Write<uint32_t>(0xFFFFFFFF); // unaligned now, still into lent memory
  EXPECT_EQ(moved.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(lent[0], 1);
  EXPECT_EQ(lent[7], 8);
  EXPECT_GE(recorder.exactAssertCount("m_bOwnsData"), 3u);

  // The stream moved from is inline and owning again, and its own writes grow it as usual.
  source.Write1();
  for (uint32_t i = 0; i < 100; ++i)
    source.Write<uint32_t>(0xA5A5A5A5u ^ i);
  EXPECT_TRUE(source.ownsData());
  EXPECT_EQ(source.GetNumberOfBitsUsed(), 3201u);
  bool bFirst = false;
  ASSERT_TRUE(source.ReadBit(bFirst));
  EXPECT_TRUE(bFirst);
  for (uint32_t i = 0; i < 100; ++i) {
    uint32_t u = 0;
    ASSERT_TRUE(source.Read(u));
    EXPECT_EQ(u, 0xA5A5A5A5u ^ i);
  }
}

TEST(BitStream, ValuesUpToTheEdgeOfAnOwnedBlockGrowItAtEveryShift) {
  // Refills a copied (exactly sized) heap block to six bytes short of its end, then writes values
  // across the end at each bit shift; everything must read back and growth must keep the bytes.
  std::vector<uint8_t> base(300);
  for (size_t i = 0; i < base.size(); ++i)
    base[i] = uint8_t(i * 13 + 5);
  for (uint32_t uShift = 0; uShift < 8; ++uShift) {
    BitStream stream(base.data(), uint32_t(base.size()), true);
    EXPECT_EQ(stream.GetNumberOfBitsAllocated(), 300u * 8);
    stream.Reset();
    stream.WriteBytes(base.data(), 294);
    for (uint32_t i = 0; i < uShift; ++i)
      stream.Write0();
    for (uint32_t i = 0; i < 5; ++i)
      stream.Write<uint32_t>(0x80000001u + i);
    stream.Write<uint16_t>(0xBEEF);
    stream.Write<uint64_t>(0x0123456789ABCDEFull);
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 294u * 8 + uShift + 5 * 32 + 16 + 64);
    EXPECT_TRUE(std::equal(base.begin(), base.begin() + 294, stream.GetData()));
    stream.SetReadOffset(294 * 8 + uShift);
    for (uint32_t i = 0; i < 5; ++i) {
      uint32_t u = 0;
      ASSERT_TRUE(stream.Read(u));
      EXPECT_EQ(u, 0x80000001u + i) << "shift " << uShift;
    }
    uint16_t u16 = 0;
    uint64_t u64 = 0;
    ASSERT_TRUE(stream.Read(u16));
    ASSERT_TRUE(stream.Read(u64));
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  }
}

TEST(BitStream, CopiesOwnTheirBytesAndMovesRepointInlineStorage) {
  std::vector<uint8_t> big(1000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = uint8_t(i);
  for (uint32_t uSize : {10u, 1000u}) {
    BitStream original(big.data(), uSize, true);
    EXPECT_NE(original.GetData(), big.data());
    BitStream copy(original);
    EXPECT_NE(copy.GetData(), original.GetData());
    EXPECT_EQ(bytesOf(copy), bytesOf(original));
    BitStream moved(std::move(copy));
    EXPECT_EQ(bytesOf(moved), bytesOf(original));
    EXPECT_EQ(copy.GetNumberOfBitsUsed(), 0u);
    moved.Write<uint8_t>(0xAB); // the moved stream writes into its own storage
    EXPECT_EQ(moved.GetData()[uSize], 0xAB);
    BitStream assigned;
    assigned = moved;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetNumberOfBytesUsed(), uSize + 1);
  }
  BitStream empty(big.data(), 0, true);
  EXPECT_TRUE(empty.ownsData());
  EXPECT_EQ(empty.GetNumberOfBitsUsed(), 0u);
}

TEST(BitStream, WriteBitsFromCopiesAlignedAndUnalignedAndStopsAtSourceEnd) {
  for (uint32_t uSourceShift : {0u, 3u}) {
    for (uint32_t uTargetShift : {0u, 5u}) {
      BitStream source;
      for (uint32_t i = 0; i < uSourceShift; ++i)
        source.Write0();
      for (uint32_t i = 0; i < 40; ++i)
        source.Write<uint8_t>(uint8_t(i * 3));
      source.Write1();
      source.SetReadOffset(uSourceShift);

      BitStream target;
      for (uint32_t i = 0; i < uTargetShift; ++i)
        target.Write1();
      target.WriteBitsFrom(source, 40 * 8 + 1 + 100); // more than the source holds
      EXPECT_EQ(target.GetNumberOfBitsUsed(), uTargetShift + 321);
      EXPECT_EQ(source.GetNumberOfUnreadBits(), 0u);

      target.SetReadOffset(uTargetShift);
      for (uint32_t i = 0; i < 40; ++i) {
        uint8_t u = 0;
        ASSERT_TRUE(target.Read(u));
        EXPECT_EQ(u, uint8_t(i * 3));
      }
      bool bLast = false;
      EXPECT_TRUE(target.ReadBit(bLast));
      EXPECT_TRUE(bLast);
    }
  }
}

TEST(BitStream, CreateGivesAnEmptyOwningHeapStream) {
  std::unique_ptr<BitStream> pStream(BitStream::create(__FILE__, __LINE__));
  ASSERT_NE(pStream, nullptr);
  EXPECT_EQ(pStream->GetNumberOfBitsUsed(), 0u);
  EXPECT_TRUE(pStream->ownsData());
  EXPECT_FALSE(BitStream::IsNetworkOrder());
}

TEST(ReadStringSet, ReadsEntriesFoldsDuplicatesAndSkipsEmpty) {
  BitStream stream;
  stream.Write<uint8_t>(4);
  for (const char* sz : {"b", "", "a", "b"}) {
    stream.Write<uint8_t>(uint8_t(std::strlen(sz)));
    if (*sz) {
      stream.AlignWriteToByteBoundary();
      stream.WriteBytes(sz, uint32_t(std::strlen(sz)));
    }
  }
  std::set<std::string> out;
  EXPECT_TRUE(readStringSet(stream, out));
  EXPECT_EQ(out, (std::set<std::string>{"a", "b"}));
}

TEST(ReadStringSet, CutShortInsideAnEntryFailsWithinTheStream) {
  const uint8_t data[] = {2, 1, 'x', 200, 'y', 'z'};
  BitStream stream(data, sizeof(data), false);
  std::set<std::string> out;
  EXPECT_FALSE(readStringSet(stream, out));
  EXPECT_EQ(out, (std::set<std::string>{"x"}));
  EXPECT_LE(stream.GetReadOffset(), stream.GetNumberOfBitsUsed());
}

TEST(ByteStream, ReserveGrowsToTheNextPowerOfTwoAbove) {
  ByteStream empty;
  EXPECT_TRUE(empty.Reserve(0));
  EXPECT_EQ(empty.getCapacity(), 1u);

  ByteStream stream;
  stream.Reserve(7);
  EXPECT_EQ(stream.getCapacity(), 8u);
  stream.Reserve(7);
  EXPECT_EQ(stream.getCapacity(), 8u);
  stream.Reserve(8);
  EXPECT_EQ(stream.getCapacity(), 16u);
}

TEST(ByteStream, AppendsRawBytesAndCopiesDeeply) {
  ByteStream stream;
  for (uint32_t i = 0; i < 100; ++i)
    stream.Write(i);
  EXPECT_EQ(stream.getSize(), 400u);
  EXPECT_EQ(stream.getCapacity(), 512u);
  ByteStream copy(stream);
  stream.Write<uint8_t>(1);
  EXPECT_EQ(copy.getSize(), 400u);
  EXPECT_EQ(copy.getCapacity(), 512u);
  uint32_t u = 0;
  std::memcpy(&u, copy.getData() + 99 * 4, 4);
  EXPECT_EQ(u, 99u);
  EXPECT_NE(copy.getData(), stream.getData());
}

} // namespace

namespace {

// Random mixes of writes checked bit for bit against a plain list of bits, across the inline
// buffer's end, heap growth and every shift; then read back value by value.
TEST(BitStream, RandomWritesMatchAPlainBitListAndReadBack) {
  std::mt19937_64 generator(1234);
  for (int iRound = 0; iRound < 20; ++iRound) {
    BitStream stream;
    std::vector<bool> vecBits;
    struct Op {
      int iKind;
      uint64_t uValue;
      uint32_t uBits;
    };
    std::vector<Op> vecOps;
    auto pushBits = [&](uint64_t u, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i)
        vecBits.push_back(((u >> (n - 1 - i)) & 1) != 0);
    };
    while (vecBits.size() < 6000) {
      const int iKind = int(generator() % 6);
      const uint64_t u = generator();
      switch (iKind) {
      case 0:
        stream.WriteBool(u & 1);
        pushBits(u & 1, 1);
        vecOps.push_back({0, u & 1, 1});
        break;
      case 1:
        stream.Write(uint8_t(u));
        pushBits(uint8_t(u), 8);
        vecOps.push_back({1, uint8_t(u), 8});
        break;
      case 2:
        stream.Write(uint16_t(u));
        pushBits(uint16_t(u), 16);
        vecOps.push_back({2, uint16_t(u), 16});
        break;
      case 3:
        stream.Write(uint32_t(u));
        pushBits(uint32_t(u), 32);
        vecOps.push_back({3, uint32_t(u), 32});
        break;
      case 4:
        stream.Write(u);
        pushBits(u, 64);
        vecOps.push_back({4, u, 64});
        break;
      default: {
        const uint32_t n = uint32_t(1 + generator() % 20);
        uint8_t bytes[3] = {uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
        // WriteBits takes whole bytes first and a right-aligned final partial byte.
        const uint32_t uWhole = n / 8;
        uint64_t uExpected = 0;
        for (uint32_t i = 0; i < uWhole; ++i)
          uExpected = (uExpected << 8) | bytes[i];
        if (n % 8) {
          bytes[uWhole] &= uint8_t((1u << (n % 8)) - 1);
          uExpected = (uExpected << (n % 8)) | bytes[uWhole];
        }
        stream.WriteBits(bytes, n);
        pushBits(uExpected, n);
        vecOps.push_back({5, uExpected, n});
      }
      }
    }
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), vecBits.size());
    for (size_t i = 0; i < vecBits.size(); ++i) {
      const bool bBit = (stream.GetData()[i / 8] & (0x80 >> (i % 8))) != 0;
      ASSERT_EQ(bBit, vecBits[i]) << "round " << iRound << " bit " << i;
    }
    if (vecBits.size() % 8) {
      EXPECT_EQ(stream.GetData()[vecBits.size() / 8] & (0xFF >> (vecBits.size() % 8)), 0)
          << "pad bits are zero";
    }
    for (const Op& op : vecOps) {
      uint64_t uRead = 0;
      switch (op.iKind) {
      case 0: {
        bool b = false;
        ASSERT_TRUE(stream.ReadBit(b));
        uRead = b;
        break;
      }
      case 1: {
        uint8_t v = 0;
        ASSERT_TRUE(stream.Read(v));
        uRead = v;
        break;
      }
      case 2: {
        uint16_t v = 0;
        ASSERT_TRUE(stream.Read(v));
        uRead = v;
        break;
      }
      case 3: {
        uint32_t v = 0;
        ASSERT_TRUE(stream.Read(v));
        uRead = v;
        break;
      }
      case 4:
        ASSERT_TRUE(stream.Read(uRead));
        break;
      default: {
        uint8_t bytes[3] = {};
        ASSERT_TRUE(stream.ReadBits(bytes, op.uBits));
        for (uint32_t i = 0; i < op.uBits / 8; ++i)
          uRead = (uRead << 8) | bytes[i];
        if (op.uBits % 8) uRead = (uRead << (op.uBits % 8)) | bytes[op.uBits / 8];
      }
      }
      ASSERT_EQ(uRead, op.uValue) << "kind " << op.iKind;
    }
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  }
}

// Writes in checked room put the stream's own bytes: random mixes of bools and whole-byte values,
// each written in room when the writer has it and checked otherwise (so every kind follows every
// other, across byte boundaries a bool completes), through the inline buffer's end and growth.
TEST(BitStream, WritesInCheckedRoomMatchTheStream) {
  std::mt19937_64 generator(91);
  for (int iRound = 0; iRound < 20; ++iRound) {
    BitStream direct, through;
    {
      BitStream::ValueWriter writer(through);
      while (direct.GetNumberOfBitsUsed() < 6000) {
        const uint64_t u = generator();
        const bool bInRoom = (u >> 60) % 4 != 0 && writer.hasRoom(4);
        switch (u % 4) {
        case 0:
          direct.WriteBool(u & 8);
          bInRoom ? writer.writeBoolInRoom(u & 8) : writer.writeBool(u & 8);
          break;
        case 1:
          direct.Write(uint8_t(u >> 8));
          bInRoom ? writer.writeInRoom(uint8_t(u >> 8)) : writer.write(uint8_t(u >> 8));
          break;
        case 2:
          direct.Write(uint16_t(u >> 8));
          bInRoom ? writer.writeInRoom(uint16_t(u >> 8)) : writer.write(uint16_t(u >> 8));
          break;
        default:
          direct.Write(uint32_t(u >> 8));
          bInRoom ? writer.writeInRoom(uint32_t(u >> 8)) : writer.write(uint32_t(u >> 8));
        }
      }
    }
    ASSERT_EQ(through.GetNumberOfBitsUsed(), direct.GetNumberOfBitsUsed());
    ASSERT_EQ(0, std::memcmp(through.GetData(), direct.GetData(), direct.GetNumberOfBytesUsed()))
        << "round " << iRound;
  }
  // Lent memory has no room for any write.
  uint8_t arrBytes[32] = {};
  BitStream lent(arrBytes, sizeof(arrBytes), false);
  BitStream::ValueWriter writer(lent);
  EXPECT_FALSE(writer.hasRoom(1));
}

// A word of packed values puts down the bits of the values written one by one: for every count,
// after every lead-in up to and across the end of the in-object buffer and of a grown block, mixed
// with the stream's other writes, with a value written after it landing on the same bits.
TEST(BitStream, PackedWordsMatchTheirBitsWrittenOneByOne) {
  const uint32_t kCounts[] = {1, 2, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40, 48, 49, 55, 56, 57};
  const uint64_t kValues[] = {0, ~0ull, 0x0123456789ABCDEFull, 0xA5A5A5A5A5A5A5A5ull, 1};
  std::vector<uint32_t> vecLeads;
  for (uint32_t u = 0; u < 20; ++u)
    vecLeads.push_back(u);
  for (uint32_t uEdge : {BitStream::kInlineBits, 2 * BitStream::kInlineBits})
    for (uint32_t u = uEdge - 72; u < uEdge + 8; ++u)
      vecLeads.push_back(u);
  for (uint32_t uCount : kCounts)
    for (uint64_t uValue : kValues)
      for (uint32_t uLead : vecLeads) {
        BitStream packed, single;
        for (uint32_t i = 0; i < uLead; ++i) {
          packed.WriteBool((i * 5 + 1) % 3 == 0);
          single.WriteBool((i * 5 + 1) % 3 == 0);
        }
        packed.WriteBitsOf(uValue, uCount);
        for (uint32_t i = uCount; i-- > 0;)
          single.WriteBool(((uValue >> i) & 1) != 0);
        packed.Write(uint32_t(0xC3A5E10Fu));
        single.Write(uint32_t(0xC3A5E10Fu));
        packed.WriteBool(true);
        single.WriteBool(true);
        ASSERT_EQ(packed.GetNumberOfBitsUsed(), single.GetNumberOfBitsUsed());
        ASSERT_EQ(bytesOf(packed), bytesOf(single))
            << uCount << " bits of " << std::hex << uValue << std::dec << " after " << uLead;
      }
  // Words one after another, as a record of a few packed words writes them.
  std::mt19937_64 generator(5);
  BitStream packed, single;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t uCount = 1 + uint32_t(generator() % BitStream::kMaxWordBits);
    const uint64_t uValue = generator();
    packed.WriteBitsOf(uValue, uCount);
    for (uint32_t b = uCount; b-- > 0;)
      single.WriteBool(((uValue >> b) & 1) != 0);
  }
  ASSERT_EQ(packed.GetNumberOfBitsUsed(), single.GetNumberOfBitsUsed());
  EXPECT_EQ(bytesOf(packed), bytesOf(single));
  // Lent memory is never written.
  LogCapture recorder{LogCapture::Asserts::Apart};
  uint8_t arrBytes[16] = {};
  BitStream lent(arrBytes, sizeof(arrBytes), false);
  lent.WriteBitsOf(~0ull, 40);
  EXPECT_EQ(std::count(std::begin(arrBytes), std::end(arrBytes), 0), 16);
  EXPECT_GE(recorder.exactAssertCount("m_bOwnsData"), 1u);
  // A count the word cannot hold is reported and writes nothing.
  BitStream refused;
  refused.WriteBool(true);
  for (uint32_t uCount : {0u, BitStream::kMaxWordBits + 1, 64u})
    refused.WriteBitsOf(~0ull, uCount);
  EXPECT_EQ(refused.GetNumberOfBitsUsed(), 1u);
  EXPECT_EQ(recorder.exactAssertCount("uBits >= 1 && uBits <= kMaxWordBits"), 3u);
}

// A padded word written by the value writer at a byte boundary is the word's bits written one by
// one and the stream padded to a byte, and the writer's padding after a few bits is the stream's:
// every count, patterns with bits above the count, up to the last word of room the writer allows,
// with writes after them through the writer and the stream.
TEST(BitStream, PaddedWordsAreTheirBitsThenPaddingToAByte) {
  const uint32_t kCounts[] = {1, 7, 8, 9, 17, 31, 32, 33, 55, 56, 57, 63, 64};
  const uint64_t kValues[] = {~0ull, 0x0123456789ABCDEFull, 0xA5A5A5A5A5A5A5A5ull, 1};
  std::vector<uint32_t> vecLeadBytes;
  for (uint32_t u = 0; u < 4; ++u)
    vecLeadBytes.push_back(u);
  for (uint32_t u = BitStream::kInlineBits / 8 - 24; u < BitStream::kInlineBits / 8 + 2; ++u)
    vecLeadBytes.push_back(u);
  for (uint32_t uCount : kCounts)
    for (uint64_t uValue : kValues)
      for (uint32_t uLead : vecLeadBytes) {
        BitStream padded, single;
        for (uint32_t i = 0; i < uLead; ++i) {
          padded.Write(uint8_t(0x5A ^ i));
          single.Write(uint8_t(0x5A ^ i));
        }
        bool bInRoom = false;
        {
          BitStream::ValueWriter writer(padded);
          ASSERT_TRUE(writer.atByteBoundary());
          bInRoom = writer.hasRoom(16); // the word and what follows it
          if (bInRoom) {
            EXPECT_EQ(writer.byteOffset(), uLead);
            writer.writePaddedWordInRoom(uValue, uCount);
            EXPECT_EQ(writer.byteOffset(), uLead + (uCount + 7) / 8);
            writer.writeBool(true);
            writer.write(uint16_t(0xBEEF));
            // Padded to a byte (a second pad at the boundary moves nothing).
            writer.writeBool(false);
            writer.writeBool(true);
            writer.padToByteInRoom();
            writer.padToByteInRoom();
            EXPECT_TRUE(writer.atByteBoundary());
            writer.write(uint8_t(0x3C));
          }
        }
        if (!bInRoom) continue; // the writer asks the stream to grow first
        for (uint32_t i = uCount; i-- > 0;)
          single.WriteBool(((uValue >> i) & 1) != 0);
        single.AlignWriteToByteBoundary();
        single.WriteBool(true);
        single.Write(uint16_t(0xBEEF));
        single.WriteBool(false);
        single.WriteBool(true);
        single.AlignWriteToByteBoundary();
        single.Write(uint8_t(0x3C));
        padded.Write(uint32_t(0xC3A5E10Fu));
        single.Write(uint32_t(0xC3A5E10Fu));
        ASSERT_EQ(padded.GetNumberOfBitsUsed(), single.GetNumberOfBitsUsed())
            << uCount << " bits after " << uLead << " bytes";
        ASSERT_EQ(bytesOf(padded), bytesOf(single))
            << uCount << " bits of " << std::hex << uValue << std::dec << " after " << uLead << " bytes";
      }
}

// The writer and reader that keep the position in locals put and take exactly the bytes the stream
// itself does: random mixes of every value kind, through the inline buffer's end and heap growth,
// at every shift, with the stream used directly in between (each hands the position over).
TEST(BitStream, ValueWriterAndReaderMatchTheStreamByteForByte) {
  std::mt19937_64 generator(77);
  for (int iRound = 0; iRound < 20; ++iRound) {
    BitStream direct, through;
    std::vector<std::pair<int, uint64_t>> vecOps;
    {
      auto pWriter = std::make_unique<BitStream::ValueWriter>(through);
      while (direct.GetNumberOfBitsUsed() < 6000) {
        const int iKind = int(generator() % 7);
        const uint64_t u = generator();
        vecOps.emplace_back(iKind, u);
        switch (iKind) {
        case 0:
          direct.WriteBool(u & 1);
          pWriter->writeBool(u & 1);
          break;
        case 1:
          direct.Write(uint8_t(u));
          pWriter->write(uint8_t(u));
          break;
        case 2:
          direct.Write(uint16_t(u));
          pWriter->write(uint16_t(u));
          break;
        case 3:
          direct.Write(uint32_t(u));
          pWriter->write(uint32_t(u));
          break;
        case 4:
          direct.Write(float(int32_t(u)) * 0.5f);
          pWriter->write(float(int32_t(u)) * 0.5f);
          break;
        case 5:
          direct.Write(u);
          pWriter->write(u);
          break;
        default:
          // The stream written directly while no writer holds it, then a new writer.
          pWriter.reset();
          direct.Write(uint32_t(u));
          through.Write(uint32_t(u));
          pWriter = std::make_unique<BitStream::ValueWriter>(through);
        }
      }
    }
    ASSERT_EQ(through.GetNumberOfBitsUsed(), direct.GetNumberOfBitsUsed());
    ASSERT_EQ(0, std::memcmp(through.GetData(), direct.GetData(), direct.GetNumberOfBytesUsed()))
        << "round " << iRound;
    // Read back through a reader, the stream itself taking every seventh kind.
    auto pReader = std::make_unique<BitStream::ValueReader>(through);
    for (const auto& [iKind, u] : vecOps) {
      uint64_t uRead = 0, uWant = 0;
      switch (iKind) {
      case 0: {
        bool b = false;
        ASSERT_TRUE(pReader->read(b));
        uRead = b;
        uWant = u & 1;
        break;
      }
      case 1: {
        uint8_t v = 0;
        ASSERT_TRUE(pReader->read(v));
        uRead = v;
        uWant = uint8_t(u);
        break;
      }
      case 2: {
        uint16_t v = 0;
        ASSERT_TRUE(pReader->read(v));
        uRead = v;
        uWant = uint16_t(u);
        break;
      }
      case 3: {
        uint32_t v = 0;
        ASSERT_TRUE(pReader->read(v));
        uRead = v;
        uWant = uint32_t(u);
        break;
      }
      case 4: {
        float f = 0.0f;
        ASSERT_TRUE(pReader->read(f));
        ASSERT_EQ(f, float(int32_t(u)) * 0.5f);
        break;
      }
      case 5:
        ASSERT_TRUE(pReader->read(uRead));
        uWant = u;
        break;
      default: {
        pReader.reset();
        uint32_t v = 0;
        ASSERT_TRUE(through.Read(v));
        uRead = v;
        uWant = uint32_t(u);
        pReader = std::make_unique<BitStream::ValueReader>(through);
      }
      }
      ASSERT_EQ(uRead, uWant) << "kind " << iKind;
    }
    pReader.reset();
    EXPECT_EQ(through.GetNumberOfUnreadBits(), 0u);
  }
}

// A reader at the end fails and consumes nothing, at every shift and wherever a whole word would
// reach past the content; a writer over lent memory writes nothing, like the stream.
TEST(BitStream, ValueReaderStopsAtTheEndAndAWriterLeavesLentMemoryAlone) {
  for (uint32_t uLead = 0; uLead < 8; ++uLead) {
    BitStream stream;
    for (uint32_t i = 0; i < uLead; ++i)
      stream.Write1();
    stream.Write(uint32_t(0xA1B2C3D4));
    stream.Write(uint16_t(0x5566));
    for (uint32_t i = 0; i < uLead; ++i) {
      bool b = false;
      ASSERT_TRUE(stream.ReadBit(b));
    }
    BitStream::ValueReader reader(stream);
    uint32_t u = 0;
    ASSERT_TRUE(reader.read(u));
    EXPECT_EQ(u, 0xA1B2C3D4u) << uLead;
    EXPECT_FALSE(reader.read(u)) << "16 bits left";
    uint16_t s = 0;
    ASSERT_TRUE(reader.read(s));
    EXPECT_EQ(s, 0x5566) << uLead;
    EXPECT_FALSE(reader.read(s));
    reader.flush();
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  }
  LogCapture recorder{LogCapture::Asserts::Apart};
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BitStream lent(bytes, sizeof(bytes), false);
  {
    BitStream::ValueWriter writer(lent);
    writer.write(uint32_t(0xFFFFFFFF));
    writer.writeBool(true);
  }
  EXPECT_EQ(lent.GetNumberOfBitsUsed(), 64u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[7], 8);
  EXPECT_GE(recorder.exactAssertCount("m_bOwnsData"), 2u);
  // Lent memory taken back to a position inside a byte: neither the stream nor the writer's end
  // stores a partial byte into it.
  uint8_t inside[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BitStream lentInside(inside, sizeof(inside), false);
  lentInside.SetWriteOffset(13);
  {
    BitStream::ValueWriter writer(lentInside);
    writer.write(uint32_t(0));
    writer.write(uint8_t(0));
  }
  EXPECT_EQ(lentInside.GetNumberOfBitsUsed(), 13u);
  for (uint8_t u : inside)
    EXPECT_EQ(u, 0xFF);
}

// A stream written here may end inside a byte. Aligning past that end would leave the read
// offset beyond the bits used and the unread count wrapped to a huge value, so the offset stops at
// the end and every further read fails.
TEST(BitStream, AligningAtAnUnalignedEndStopsAtTheEnd) {
  BitStream stream;
  stream.Write<uint8_t>(0xA5);
  stream.WriteBool(true);
  stream.WriteBool(false);
  stream.WriteBool(true); // 11 bits used
  uint8_t uByte = 0;
  ASSERT_TRUE(stream.Read(uByte));
  bool bBit = false;
  ASSERT_TRUE(stream.ReadBit(bBit));
  stream.AlignReadToByteBoundary();
  EXPECT_EQ(stream.GetReadOffset(), 11u);
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  EXPECT_FALSE(stream.ReadBit(bBit));
  EXPECT_FALSE(stream.Read(uByte));
  // Inside the data it rounds up as usual.
  stream.SetReadOffset(1);
  stream.AlignReadToByteBoundary();
  EXPECT_EQ(stream.GetReadOffset(), 8u);
  stream.AlignReadToByteBoundary();
  EXPECT_EQ(stream.GetReadOffset(), 8u);
}

} // namespace

// A writer that learns a count only after what it counts fills it in afterwards, and one that
// guessed a layout wrongly takes back what it wrote: at every bit position the result is what
// writing the final bits directly gives.
TEST(BitStream, CountsFilledInLaterAndWritingTakenBackMatchDirectWrites) {
  for (uint32_t uShift = 0; uShift < 8; ++uShift) {
    SCOPED_TRACE(uShift);
    auto prefix = [&](BitStream& s) {
      for (uint32_t i = 0; i < uShift; ++i)
        s.WriteBool(i % 2 == 0);
    };
    BitStream direct;
    prefix(direct);
    direct.Write<uint32_t>(0xDEADBEEF);
    direct.WriteBool(true);
    direct.Write<uint16_t>(0x1234);

    BitStream patched;
    prefix(patched);
    patched.Write<uint32_t>(0);
    patched.WriteBool(true);
    patched.Write<uint16_t>(0x1234);
    ASSERT_TRUE(patched.OverwriteAt(uShift, 0xDEADBEEF));
    EXPECT_EQ(bytesOf(patched), bytesOf(direct));
    EXPECT_FALSE(patched.OverwriteAt(patched.GetNumberOfBitsUsed() - 31, 1)) << "past the content";
    EXPECT_EQ(bytesOf(patched), bytesOf(direct));

    BitStream retaken;
    prefix(retaken);
    retaken.Write<uint32_t>(0xFFFFFFFF);
    retaken.WriteBool(true);
    retaken.Write<uint64_t>(~0ull);
    retaken.SetReadOffset(retaken.GetNumberOfBitsUsed());
    retaken.SetWriteOffset(uShift);
    EXPECT_EQ(retaken.GetNumberOfBitsUsed(), uShift);
    EXPECT_EQ(retaken.GetReadOffset(), uShift);
    retaken.SetWriteOffset(uShift + 100); // forward: nothing changes
    EXPECT_EQ(retaken.GetNumberOfBitsUsed(), uShift);
    // The bits after the position are clear again, so one-bit writes OR into clean bits.
    retaken.Write<uint32_t>(0xDEADBEEF);
    retaken.WriteBool(true);
    retaken.Write<uint16_t>(0x1234);
    EXPECT_EQ(bytesOf(retaken), bytesOf(direct));
  }
  const uint8_t lent[8] = {};
  BitStream reader(lent, sizeof(lent), false);
  EXPECT_FALSE(reader.OverwriteAt(0, 1));
  EXPECT_EQ(reader.GetData()[0], 0);
}

// An unaligned value write keeps the partial byte it leaves for the next one. Whatever brings the
// position back to that same bit by another path (a reset, taking writing back, filling bits in
// afterwards, a copy) must not let the next write use the kept byte instead of the real one.
TEST(BitStream, AValueWriteAfterComingBackToTheSamePositionUsesTheBitsReallyThere) {
  auto second = [](BitStream& s) {
    for (int i = 0; i < 33; ++i)
      s.WriteBool(i % 3 != 0); // ends at bit 33, with other bits than the first pass left there
    s.Write<uint32_t>(0x89ABCDEF);
  };
  BitStream expected;
  second(expected);
  auto first = [](BitStream& s) {
    s.WriteBool(false);
    s.Write<uint32_t>(0); // ends at bit 33 too, keeping an all-zero partial byte
  };
  {
    BitStream s;
    first(s);
    s.Reset();
    second(s);
    EXPECT_EQ(bytesOf(s), bytesOf(expected)) << "after Reset";
  }
  {
    BitStream s;
    first(s);
    s.SetWriteOffset(0);
    second(s);
    EXPECT_EQ(bytesOf(s), bytesOf(expected)) << "after SetWriteOffset";
  }
  {
    BitStream s;
    first(s);
    ASSERT_TRUE(s.OverwriteAt(1, 0xFFFFFFFF)); // the last bit lands in the kept byte
    s.Write<uint8_t>(0);
    BitStream direct;
    direct.WriteBool(false);
    direct.Write<uint32_t>(0xFFFFFFFF);
    direct.Write<uint8_t>(0);
    EXPECT_EQ(bytesOf(s), bytesOf(direct)) << "after OverwriteAt";
  }
  {
    BitStream s;
    first(s);
    BitStream copy(s);
    copy.SetWriteOffset(0);
    second(copy);
    EXPECT_EQ(bytesOf(copy), bytesOf(expected)) << "a copy";
    BitStream moved(std::move(s));
    moved.Reset();
    second(moved);
    EXPECT_EQ(bytesOf(moved), bytesOf(expected)) << "a moved stream";
  }
}

namespace {

// Values read back as soon as they are written, so that every read ends at the write position:
// for each value width after every count of leading bits (0 to 7), through the inline buffer's end
// and heap growth (the read position must follow the moved buffer). At the end a read of each width
// fails and consumes nothing, and the counts agree with the bits written.
TEST(BitStream, ReadsUpToTheWritePositionAtEveryShiftAndThroughGrowth) {
  struct Width {
    const char* szName;
    uint32_t uBits;
  };
  const Width widths[] = {{"bool", 1}, {"u8", 8}, {"u16", 16}, {"u32", 32}, {"u64", 64}};
  auto value = [](uint32_t uBits, uint32_t i) {
    const uint64_t u = 0x9E3779B97F4A7C15ull * (i + 1);
    return uBits == 64 ? u : u & ((uint64_t(1) << uBits) - 1);
  };
  auto write = [](BitStream& s, uint32_t uBits, uint64_t u) {
    switch (uBits) {
    case 1:
      s.WriteBool(u != 0);
      break;
    case 8:
      s.Write(uint8_t(u));
      break;
    case 16:
      s.Write(uint16_t(u));
      break;
    case 32:
      s.Write(uint32_t(u));
      break;
    default:
      s.Write(u);
    }
  };
  auto read = [](BitStream& s, uint32_t uBits, uint64_t& u) {
    auto readAs = [&]<typename T>(T v) {
      const bool bOk = s.Read(v);
      u = uint64_t(v);
      return bOk;
    };
    switch (uBits) {
    case 1: {
      bool b = false;
      const bool bOk = s.ReadBit(b);
      u = b;
      return bOk;
    }
    case 8:
      return readAs(uint8_t(0));
    case 16:
      return readAs(uint16_t(0));
    case 32:
      return readAs(uint32_t(0));
    default:
      return readAs(uint64_t(0));
    }
  };
  for (const Width& width : widths) {
    for (uint32_t uLead = 0; uLead < 8; ++uLead) {
      SCOPED_TRACE(::testing::Message() << width.szName << " after " << uLead << " bits");
      BitStream stream;
      for (uint32_t i = 0; i < uLead; ++i)
        stream.WriteBool(i % 2 == 0);
      for (uint32_t i = 0; i < uLead; ++i) {
        bool b = false;
        ASSERT_TRUE(stream.ReadBit(b));
        EXPECT_EQ(b, i % 2 == 0);
      }
      const uint32_t uCount = (2400 + width.uBits - 1) / width.uBits; // past the 2048 inline bits
      for (uint32_t i = 0; i < uCount; ++i) {
        write(stream, width.uBits, value(width.uBits, i));
        const uint32_t uUsed = uLead + (i + 1) * width.uBits;
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), uUsed) << "value " << i;
        ASSERT_EQ(stream.GetNumberOfBytesUsed(), (uUsed + 7) / 8) << "value " << i;
        uint64_t u = 0;
        ASSERT_TRUE(read(stream, width.uBits, u)) << "value " << i;
        ASSERT_EQ(u, value(width.uBits, i)) << "value " << i;
        ASSERT_EQ(stream.GetReadOffset(), uUsed) << "value " << i;
      }
      EXPECT_GT(stream.GetNumberOfBitsAllocated(), BitStream::kInlineBits);
      for (const Width& other : widths) {
        uint64_t u = 7;
        EXPECT_FALSE(read(stream, other.uBits, u)) << other.szName << " past the end";
        EXPECT_EQ(stream.GetReadOffset(), stream.GetNumberOfBitsUsed());
      }
      EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
  }
}

// The positions at and around byte boundaries, and kept through the operations that move them or
// the buffer: each case writes, moves and reads, then gives the counts it must end with.
TEST(BitStream, PositionsAtByteBoundariesKeepTheirCounts) {
  struct Case {
    const char* szName;
    std::function<void(BitStream&)> act;
    uint32_t uUsed;
    uint32_t uBytes;
    uint32_t uRead;
  };
  auto bits = [](BitStream& s, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      s.WriteBool(true);
  };
  const Case cases[] = {
      {"empty", [](BitStream&) {}, 0, 0, 0},
      {"seven bits", [&](BitStream& s) { bits(s, 7); }, 7, 1, 0},
      {"eight bits", [&](BitStream& s) { bits(s, 8); }, 8, 1, 0},
      {"nine bits", [&](BitStream& s) { bits(s, 9); }, 9, 2, 0},
      {"aligning at a boundary stays",
       [&](BitStream& s) {
         bits(s, 8);
         s.AlignWriteToByteBoundary();
       },
       8, 1, 0},
      {"aligning after one bit",
       [&](BitStream& s) {
         bits(s, 1);
         s.AlignWriteToByteBoundary();
       },
       8, 1, 0},
      {"aligning the read in the partly written last byte stops at the end",
       [&](BitStream& s) {
         bits(s, 11);
         s.SetReadOffset(9);
         s.AlignReadToByteBoundary();
       },
       11, 2, 11},
      {"aligning the read before the last byte",
       [&](BitStream& s) {
         bits(s, 17);
         s.SetReadOffset(3);
         s.AlignReadToByteBoundary();
       },
       17, 3, 8},
      {"the read offset is clamped to the content",
       [&](BitStream& s) {
         bits(s, 13);
         s.SetReadOffset(100);
       },
       13, 2, 13},
      {"taking back writes below the read position pulls it back",
       [&](BitStream& s) {
         bits(s, 40);
         s.SetReadOffset(30);
         s.SetWriteOffset(21);
       },
       21, 3, 21},
      {"a bit read at the end of a partial byte",
       [&](BitStream& s) {
         bits(s, 3);
         bool b = false;
         s.ReadBit(b);
         s.ReadBit(b);
         s.ReadBit(b);
         s.ReadBit(b); // none left
       },
       3, 1, 3},
      {"growth keeps an unaligned read position",
       [&](BitStream& s) {
         bits(s, 5);
         s.SetReadOffset(3);
         std::vector<uint8_t> bytes(300, 0xA5);
         s.WriteBytes(bytes.data(), uint32_t(bytes.size()));
         uint8_t u = 0;
         s.Read(u);
       },
       5 + 2400, 301, 11},
      {"a copy keeps both positions",
       [&](BitStream& s) {
         bits(s, 29);
         s.SetReadOffset(19);
         BitStream copy(s);
         s = copy;
       },
       29, 4, 19},
      {"a moved stream keeps both positions",
       [&](BitStream& s) {
         bits(s, 2100);
         s.SetReadOffset(2053);
         BitStream moved(std::move(s));
         s = std::move(moved);
       },
       2100, 263, 2053},
  };
  for (const Case& c : cases) {
    BitStream stream;
    c.act(stream);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.uUsed) << c.szName;
    EXPECT_EQ(stream.GetNumberOfBytesUsed(), c.uBytes) << c.szName;
    EXPECT_EQ(stream.GetReadOffset(), c.uRead) << c.szName;
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), c.uUsed - c.uRead) << c.szName;
  }
  // A stream over lent bytes reads to their end and is never written.
  const uint8_t lent[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  BitStream received(lent, sizeof(lent), false);
  EXPECT_EQ(received.GetNumberOfBitsUsed(), 72u);
  uint64_t u64 = 0;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  ASSERT_TRUE(received.Read(u64));
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_FALSE(received.Read(u16));
  ASSERT_TRUE(received.Read(u8));
  EXPECT_EQ(u8, 9);
  EXPECT_EQ(received.GetNumberOfUnreadBits(), 0u);
}

} // namespace

} // namespace bit_stream_test
