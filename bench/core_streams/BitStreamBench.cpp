// The bit stream against the raw work it stands for: copying bytes and swapping them into network
// order in a plain buffer. 64 KiB per iteration in every case.
//
// On Intel cores with the jump-alignment erratum a loop whose closing compare-and-branch crosses a
// 32-byte boundary runs up to twice as slow, and an unrelated change elsewhere in the binary can
// move the raw loops across one. Before reading a ratio between two builds, check that the raw
// loops' own times agree between them (or compare the stream cases' absolute times).
#include "core/io/BitStream.h"

#include <benchmark/benchmark.h>

#include <endian.h>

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
