// The bit stream against the raw work it stands for: copying bytes and swapping them into network
// order in a plain buffer. 64 KiB per iteration in every case.
//
// The plain store loops (BM_Raw_WriteU32, BM_Raw_WriteU32Unaligned) write into a buffer made big
// enough beforehand, so they never ask whether a value fits: they are the floor. A stream cannot
// know how many values follow, so every value it takes is checked against the room left, and the
// buffer grows when it runs out. The growing loops do that same work (one room check per value,
// growth out of line, doubling from the stream's inline size, kept between rounds as a reset
// stream keeps its buffer) and are the baselines of the stream's value writer. The stream's own
// Write is a call per value on an object that keeps its position in memory between calls: its
// baseline is a plain byte buffer object appended to the same way, whose byte stores make the
// compiler load its position again for each value just as the stream's do.
//
// On Intel cores with the jump-alignment erratum a loop whose closing compare-and-branch crosses a
// 32-byte boundary runs up to twice as slow, and an unrelated change elsewhere in the binary can
// move the raw loops across one. Before reading a ratio between two builds, check that the raw
// loops' own times agree between them (or compare the stream cases' absolute times).
#include "core/io/BitStream.h"

#include <benchmark/benchmark.h>

#include <endian.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchData.h"

namespace {

constexpr size_t kValues = kPayloadBytes / sizeof(uint32_t);

std::vector<uint32_t> values() {
  std::vector<uint32_t> v(kValues);
  for (size_t i = 0; i < kValues; ++i)
    v[i] = uint32_t(i * 2654435761u);
  return v;
}

// The bytes the stream writes for the values (after one leading 1 bit with bLeadingBit), which
// every baseline must write too.
std::vector<uint8_t> streamBytes(bool bLeadingBit) {
  BitStream stream;
  if (bLeadingBit) stream.Write1();
  for (uint32_t u : values())
    stream.Write(u);
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

void checkBytes(benchmark::State& state, const uint8_t* pBytes, bool bLeadingBit) {
  const std::vector<uint8_t> vecExpected = streamBytes(bLeadingBit);
  if (std::memcmp(pBytes, vecExpected.data(), vecExpected.size()) != 0)
    state.SkipWithError("the baseline wrote other bytes than the stream");
}

void BM_Raw_WriteU32(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  std::vector<uint8_t> out(kPayloadBytes);
  for (auto _ : state) {
    uint8_t* p = out.data();
    for (uint32_t u : in) {
      const uint32_t be = htobe32(u);
      std::memcpy(p, &be, 4);
      p += 4;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
  checkBytes(state, out.data(), false);
}

// The raw work of an unaligned write: each value shifted one bit along behind a leading bit and
// stored as whole bytes in network order, the partial byte carried to the next value in a register.
// The stream's unaligned cases do this and more; the aligned loop above does none of the shifting.
void BM_Raw_WriteU32Unaligned(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  std::vector<uint8_t> out(kPayloadBytes + 1);
  for (auto _ : state) {
    uint8_t* p = out.data();
    uint64_t uCarry = uint64_t(0x80) << 56;
    for (uint32_t u : in) {
      const uint64_t uPlaced = uint64_t(u) << 31;
      const uint32_t be = htobe32(uint32_t((uCarry | uPlaced) >> 32));
      std::memcpy(p, &be, 4);
      uCarry = uPlaced << 32;
      p += 4;
    }
    *p = uint8_t(uCarry >> 56);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
  checkBytes(state, out.data(), true);
}

// Room for uNeeded bytes: the buffer at least doubles, as the stream's does; gives the buffer's
// data. Out of line, as the value writer's way through the stream is.
[[gnu::noinline]] uint8_t* growRaw(std::vector<uint8_t>& buffer, size_t uNeeded) {
  buffer.resize(std::max(uNeeded, buffer.size() * 2));
  return buffer.data();
}

void BM_Raw_GrowingWriteU32(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  std::vector<uint8_t> out(BitStream::kInlineBytes);
  for (auto _ : state) {
    uint8_t* pData = out.data();
    uint8_t* p = pData;
    // The last byte a value may start from.
    uint8_t* pLast = pData + out.size() - 4;
    for (uint32_t u : in) {
      if (p > pLast) [[unlikely]] {
        const size_t uUsed = size_t(p - pData);
        pData = growRaw(out, uUsed + 4);
        p = pData + uUsed;
        pLast = pData + out.size() - 4;
      }
      const uint32_t be = htobe32(u);
      std::memcpy(p, &be, 4);
      p += 4;
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
  checkBytes(state, out.data(), false);
}

void BM_Raw_GrowingWriteU32Unaligned(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  std::vector<uint8_t> out(BitStream::kInlineBytes);
  for (auto _ : state) {
    uint8_t* pData = out.data();
    uint8_t* p = pData;
    uint8_t* pLast = pData + out.size() - 5; // a value and the partial byte after it
    uint64_t uCarry = uint64_t(0x80) << 56;
    for (uint32_t u : in) {
      if (p > pLast) [[unlikely]] {
        const size_t uUsed = size_t(p - pData);
        pData = growRaw(out, uUsed + 5);
        p = pData + uUsed;
        pLast = pData + out.size() - 5;
      }
      const uint64_t uPlaced = uint64_t(u) << 31;
      const uint32_t be = htobe32(uint32_t((uCarry | uPlaced) >> 32));
      std::memcpy(p, &be, 4);
      uCarry = uPlaced << 32;
      p += 4;
    }
    *p = uint8_t(uCarry >> 56);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
  checkBytes(state, out.data(), true);
}

// A plain growable byte buffer that takes one value per call and keeps its position between calls
// in the object, as the stream does.
class RawAppender {
public:
  void reset() { m_uUsed = 0; }
  void append(uint32_t u) {
    if (m_uUsed + 4 > m_uCapacity) [[unlikely]]
      grow();
    const uint32_t be = htobe32(u);
    std::memcpy(m_pData + m_uUsed, &be, 4);
    m_uUsed += 4;
  }
  const uint8_t* data() const { return m_pData; }

private:
  // Opaque to the callers, as the stream's growth is (it lives in the library): seen through, the
  // compiler would know that it leaves the position alone and keep that in a register across it,
  // which it cannot do for the stream.
  [[gnu::noipa]] void grow() {
    m_pData = growRaw(m_vecBuffer, m_uUsed + 4);
    m_uCapacity = m_vecBuffer.size();
  }
  std::vector<uint8_t> m_vecBuffer = std::vector<uint8_t>(BitStream::kInlineBytes);
  uint8_t* m_pData = m_vecBuffer.data();
  size_t m_uUsed = 0;
  size_t m_uCapacity = m_vecBuffer.size();
};

void BM_Raw_AppendU32(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  RawAppender buffer;
  for (auto _ : state) {
    buffer.reset();
    for (uint32_t u : in)
      buffer.append(u);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
  checkBytes(state, buffer.data(), false);
}

void BM_BitStream_WriteU32(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    for (uint32_t u : in) {
      stream.Write(u);
    }
    benchmark::DoNotOptimize(stream.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BitStream_WriteU32Unaligned(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    stream.Write1();
    for (uint32_t u : in) {
      stream.Write(u);
    }
    benchmark::DoNotOptimize(stream.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

// The same values through a writer that keeps the position in registers between them.
void BM_BitStream_WriterU32(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    {
      BitStream::ValueWriter writer(stream);
      for (uint32_t u : in)
        writer.write(u);
    }
    benchmark::DoNotOptimize(stream.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BitStream_WriterU32Unaligned(benchmark::State& state) {
  const std::vector<uint32_t> in = values();
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    {
      BitStream::ValueWriter writer(stream);
      writer.writeBool(true);
      for (uint32_t u : in)
        writer.write(u);
    }
    benchmark::DoNotOptimize(stream.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_Raw_ReadU32(benchmark::State& state) {
  std::vector<uint8_t> in(kPayloadBytes, 0x5A);
  for (auto _ : state) {
    uint32_t uSum = 0;
    for (size_t off = 0; off < kPayloadBytes; off += 4) {
      uint32_t be;
      std::memcpy(&be, in.data() + off, 4);
      uSum += be32toh(be);
    }
    benchmark::DoNotOptimize(uSum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BitStream_ReadU32(benchmark::State& state) {
  std::vector<uint8_t> in(kPayloadBytes, 0x5A);
  BitStream stream(in.data(), uint32_t(in.size()), false);
  for (auto _ : state) {
    stream.SetReadOffset(0);
    uint32_t uSum = 0;
    uint32_t u = 0;
    while (stream.Read(u)) {
      uSum += u;
    }
    benchmark::DoNotOptimize(uSum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BitStream_ReaderU32(benchmark::State& state) {
  std::vector<uint8_t> in(kPayloadBytes, 0x5A);
  BitStream stream(in.data(), uint32_t(in.size()), false);
  for (auto _ : state) {
    stream.SetReadOffset(0);
    uint32_t uSum = 0;
    uint32_t u = 0;
    {
      BitStream::ValueReader reader(stream);
      while (reader.read(u)) {
        uSum += u;
      }
    }
    benchmark::DoNotOptimize(uSum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_Raw_CopyBlock(benchmark::State& state) {
  const std::vector<uint8_t> in = makePayload(1);
  std::vector<uint8_t> out(kPayloadBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kPayloadBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BitStream_WriteBytes(benchmark::State& state) {
  const std::vector<uint8_t> in = makePayload(1);
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    stream.WriteBytes(in.data(), uint32_t(kPayloadBytes));
    benchmark::DoNotOptimize(stream.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BitStream_ReadAlignedBytes(benchmark::State& state) {
  const std::vector<uint8_t> in = makePayload(1);
  std::vector<uint8_t> out(kPayloadBytes);
  BitStream stream(in.data(), uint32_t(in.size()), false);
  for (auto _ : state) {
    stream.SetReadOffset(0);
    stream.ReadAlignedBytes(out.data(), uint32_t(kPayloadBytes));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

} // namespace

BENCHMARK(BM_Raw_WriteU32);
BENCHMARK(BM_Raw_WriteU32Unaligned);
BENCHMARK(BM_Raw_GrowingWriteU32);
BENCHMARK(BM_Raw_GrowingWriteU32Unaligned);
BENCHMARK(BM_Raw_AppendU32);
BENCHMARK(BM_BitStream_WriteU32);
BENCHMARK(BM_BitStream_WriteU32Unaligned);
BENCHMARK(BM_BitStream_WriterU32);
BENCHMARK(BM_BitStream_WriterU32Unaligned);
BENCHMARK(BM_Raw_ReadU32);
BENCHMARK(BM_BitStream_ReadU32);
BENCHMARK(BM_BitStream_ReaderU32);
BENCHMARK(BM_Raw_CopyBlock);
BENCHMARK(BM_BitStream_WriteBytes);
BENCHMARK(BM_BitStream_ReadAlignedBytes);
