// Keyed data records from outside: a host's data messages as a client reads them, a client's
// requests as the host reads them (both with the receive and request queues drained and every
// value decompressed), and the records of a save's keyed data rows. None may crash, read outside
// its buffers or allocate without bound.
//
// Input: one byte choosing the reader, then the message or row bytes.
#include "FuzzSupport.h"

#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// The host role is a non-null replication manager, which the data managers only compare to null.
class ScopedHost {
public:
  explicit ScopedHost(bool bHost) : m_pPrevious(g_rigworkNetObjManager) {
    g_rigworkNetObjManager = bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
  }
  ~ScopedHost() { g_rigworkNetObjManager = m_pPrevious; }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

private:
  static inline char s_marker = 0;
  NetObjManager* m_pPrevious;
};

// The channels the records of a message name, read as the managers would.
std::set<Uuid> channelsOf(const uint8_t* pData, uint32_t uSize) {
  std::set<Uuid> setChannels;
  BitStream stream(pData, uSize, false);
  BlobData record;
  while (stream.GetReadOffset() < stream.GetNumberOfBitsUsed() && setChannels.size() < 64) {
    if (!record.read(stream)) break;
    setChannels.insert(record.m_key.getChannel());
  }
  return setChannels;
}

void touch(const uint8_t* p, uint32_t n) {
  volatile uint8_t u = n > 0 ? uint8_t(p[0] ^ p[n - 1]) : 0;
  (void)u;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x100000) return 0;
  const uint8_t uMode = pData[0] % 3;
  const uint8_t* pBody = pData + 1;
  const uint32_t uBody = uint32_t(uSize - 1);

  switch (uMode) {
  case 0: {
    // A client: the host's records enter the store and the receive queues.
    ScopedHost role(false);
    BlobDataManager manager(13, 14, 27, 28);
    BitStream stream(pBody, uBody, false);
    manager.receiveFromServer(stream);
    for (const Uuid& channel : channelsOf(pBody, uBody)) {
      BlobDataKey key;
      uint16_t uWorld = 0;
      const uint8_t* pValue = nullptr;
      uint32_t uValueSize = 0;
      for (int i = 0; i < 256; ++i) {
        const BlobDataManager::Result result =
            manager.popReceivedData(channel, BlobDataKey::AnyWorld, key, uWorld, pValue, uValueSize);
        if (result == BlobDataManager::Result::NotFound) break;
        if (result == BlobDataManager::Result::Success) touch(pValue, uValueSize);
        if (i == 0) {
          if (manager.getData(key, pValue, uValueSize) == BlobDataManager::Result::Success)
            touch(pValue, uValueSize);
          manager.requeueData(key);
        }
      }
    }
    break;
  }
  case 1: {
    // The host: a user's requests, bounded per user, then taken and decompressed.
    ScopedHost role(true);
    BlobDataManager manager(13, 14, 27, 28);
    manager.addUser(2);
    BitStream stream(pBody, uBody, false);
    manager.receiveFromClient(2, stream);
    for (const Uuid& channel : channelsOf(pBody, uBody)) {
      while (BlobDataPtr pRequest = manager.popRequestData(channel)) {
        const uint8_t* pValue = nullptr;
        uint32_t uValueSize = 0;
        if (BlobDataManager::decompress(*pRequest, pValue, uValueSize) == BlobDataManager::Result::Success)
          touch(pValue, uValueSize);
      }
    }
    manager.removeUser(2);
    break;
  }
  default: {
    // Keyed data rows of a save: a key and a record each, entered into the host's store.
    ScopedHost role(true);
    BlobDataManager manager(13, 14, 27, 28);
    BitStream stream(pBody, uBody, false);
    for (int i = 0; i < 1024 && stream.GetReadOffset() < stream.GetNumberOfBitsUsed(); ++i) {
      auto pRecord = std::make_shared<BlobData>();
      if (!pRecord->read(stream)) break;
      const BlobDataKey key = pRecord->m_key;
      manager.setData(pRecord, true);
      const uint8_t* pValue = nullptr;
      uint32_t uValueSize = 0;
      if (manager.getData(key, pValue, uValueSize) == BlobDataManager::Result::Success)
        touch(pValue, uValueSize);
    }
    BitStream keys(pBody, uBody, false);
    BlobDataKey key;
    while (key.read(keys))
      manager.removeData(key);
    manager.takeDatabaseUpdates();
    break;
  }
  }
  return 0;
}
