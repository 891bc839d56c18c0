// Framing (compress, chunk, batch) of the send interface and the receive side's decompression,
// against raw LZ4 on the same bytes. Goal: within 1.3x of raw LZ4.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <random>
#include <vector>

#include "core/net/NetworkSendInterface.h"
#include "network/SteamNetworkSend.h"

namespace {

// A transport that accepts every message and drops it.
class NullTransport : public NetTransport {
public:
  // The replies are constants and no state is kept, so the timings show the sender's own work and
  // not a network's. Nothing ever arrives, and every connection counts as connected.
  uint64_t getLocalUserId() const override { return 1; }
  NetListenSocket createListenSocket(int32_t, const NetConnectOptions&) override { return 1; }
  bool closeListenSocket(NetListenSocket) override { return true; }
  NetConnection connect(uint64_t, int32_t, const NetConnectOptions&) override { return 1; }
  bool createSocketPair(NetConnection& a, NetConnection& b, uint64_t, uint64_t) override {
    a = 1;
    b = 2;
    return true;
  }
  NetResult acceptConnection(NetConnection) override { return NetResult::OK; }
  bool closeConnection(NetConnection, int32_t, const char*, bool) override { return true; }
  NetResult sendMessageToConnection(NetConnection, const void* p, uint32_t n, int32_t) override {
    // Marking the pointer and length as used keeps the compiler from treating the message handed
    // over as unneeded.
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(n);
    return NetResult::OK;
  }
  NetResult flushMessagesOnConnection(NetConnection) override { return NetResult::OK; }
  int32_t receiveMessagesOnConnection(NetConnection, std::vector<NetMessagePtr>&, int32_t) override {
    return 0;
  }
  NetConnectionState getConnectionState(NetConnection) const override {
    return NetConnectionState::Connected;
  }
  // The callback is dropped, so no status change can reach the sender from here; the benchmarks
  // call markConnected themselves.
  void setStatusCallback(StatusCallback) override {}
  void runCallbacks() override {}
};

// Object-update-like bytes: repeated structure with noise, so LZ4 has work to do.
std::vector<uint8_t> makeMessage(size_t n) {
  // The fixed seed gives the same bytes for the same size, so framing and raw LZ4 work on
  // identical input from run to run.
  std::mt19937 rng(42);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = (i % 16 < 10) ? uint8_t(i % 16) : uint8_t(rng() & 0x0F);
  // Overwrites the first patterned byte, which would be 0. Since it writes without a check, n must
  // be at least 1.
  v[0] = 22;
  return v;
}

// These are 1 KiB, 64 KiB, 1 MiB and 10 MiB. The list must stay above the registrations at the end
// of the file: they read it during static initialisation, which runs from top to bottom.
const std::vector<int64_t> kSizes = {1 << 10, 64 << 10, 1 << 20, (10 << 20)};

void BM_FramingSend(benchmark::State& state) {
  const auto msg = makeMessage(size_t(state.range(0)));
  NullTransport transport;
  SteamNetworkSend send(transport);
  // The peer is registered and marked connected before timing starts; the 2 given here is the same
  // one each send names.
  send.addConnection(2, 1);
  send.markConnected(2);
  for (auto _ : state) {
    uint32_t uBytes = 0;
    benchmark::DoNotOptimize(
        send.send(2, msg.data(), uint32_t(msg.size()), NetworkSendType::ReliableBatch, false, uBytes));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Batching on top: the message goes into the user's batch with another, then the batch is framed.
void BM_FramingBatch(benchmark::State& state) {
  // The 128 bytes taken off leave room for the 60-byte companion: at 1 KiB the messages are 896
  // and 60 bytes, 956 together. A size must exceed 128, or makeMessage would get zero or a
  // wrapped-around length.
  const auto msg = makeMessage(size_t(state.range(0)) - 128);
  const auto small = makeMessage(60);
  NullTransport transport;
  SteamNetworkSend send(transport);
  send.addConnection(2, 1);
  send.markConnected(2);
  for (auto _ : state) {
    uint32_t uBytes = 0;
    // Each iteration opens and closes its own batch, with both sends between the two calls, so the
    // cost of beginning and ending a batch is part of the time.
    send.beginReliableBatch(2);
    send.send(2, small.data(), uint32_t(small.size()), NetworkSendType::ReliableBatch, true, uBytes);
    send.send(2, msg.data(), uint32_t(msg.size()), NetworkSendType::ReliableBatch, true, uBytes);
    benchmark::DoNotOptimize(send.endReliableBatch(2, uBytes));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_RawLz4Compress(benchmark::State& state) {
  const auto msg = makeMessage(size_t(state.range(0)));
  // LZ4_compressBound gives the worst-case output size, 1044 bytes for 1024 of input, so
  // compression cannot fail for lack of room even on bytes that do not shrink.
  std::vector<char> out(size_t(LZ4_compressBound(int(msg.size()))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZ4_compress_default(reinterpret_cast<const char*>(msg.data()), out.data(),
                                                  int(msg.size()), int(out.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Packs the message once before the loop, so just the unpacking is timed. The n returned by
// compressPacket is the packet's real length and is what gets passed on, not the larger buffer's
// size.
void BM_FramingDecompress(benchmark::State& state) {
  const auto msg = makeMessage(size_t(state.range(0)));
  std::vector<uint8_t> packet(NetworkSendInterface::kLargePacketLimit + 1024);
  const int n = NetworkSendInterface::compressPacket(msg.data(), uint32_t(msg.size()), packet.data(),
                                                     uint32_t(packet.size()));
  std::vector<uint8_t> out(NetworkSendInterface::kLargePacketLimit);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        NetworkSendInterface::decompressPacket(packet.data(), uint32_t(n), out.data(), uint32_t(out.size())));
  }
  // Throughput is counted in unpacked bytes here and in the raw LZ4 counterpart, so the two rates
  // compare directly however well the data packed.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_RawLz4Decompress(benchmark::State& state) {
  const auto msg = makeMessage(size_t(state.range(0)));
  std::vector<char> packed(size_t(LZ4_compressBound(int(msg.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(msg.data()), packed.data(),
                                     int(msg.size()), int(packed.size()));
  // LZ4_decompress_safe never writes past the capacity it is given, and the message's own size is
  // exactly enough for the whole result.
  std::vector<char> out(msg.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), out.data(), n, int(out.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Gives each benchmark the same sizes, so every framing row has a raw LZ4 row of equal size to be
// measured against.
void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t s : kSizes)
    b->Arg(s);
}

} // namespace

BENCHMARK(BM_FramingSend)->Apply(sizes);
BENCHMARK(BM_FramingBatch)->Apply(sizes);
BENCHMARK(BM_RawLz4Compress)->Apply(sizes);
BENCHMARK(BM_FramingDecompress)->Apply(sizes);
BENCHMARK(BM_RawLz4Decompress)->Apply(sizes);
