#pragma once
// Stand-ins for the transport in tests: a send interface that keeps every message and flush it is
// handed, and a scope that makes this process act as the host or as a pure client.
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"

#include <cstdint>
#include <vector>

struct SentMessage {
  uint64_t uUserId;
  std::vector<uint8_t> bytes;
  NetworkSendType eType;
  bool bBatched;
};

class RecordingSend : public NetworkSendInterface {
public:
  bool send(uint64_t uUserId, const uint8_t* pData, uint32_t uSize, NetworkSendType eType, bool bBatched,
            uint32_t& uBytesSent) override {
    m_vecSent.push_back({uUserId, std::vector<uint8_t>(pData, pData + uSize), eType, bBatched});
    uBytesSent = uSize;
    return true;
  }
  // Every flush asked for, by user; a flush succeeds.
  bool flushMessages(uint64_t uUserId) override {
    m_vecFlushes.push_back(uUserId);
    return true;
  }
  std::vector<SentMessage> take() {
    std::vector<SentMessage> out;
    out.swap(m_vecSent);
    return out;
  }
  // The first byte (the message id) of each message sent so far, in order.
  std::vector<uint8_t> ids() const {
    std::vector<uint8_t> vec;
    for (const SentMessage& sent : m_vecSent)
      vec.push_back(sent.bytes.empty() ? 0 : sent.bytes[0]);
    return vec;
  }
  std::vector<SentMessage> m_vecSent;
  std::vector<uint64_t> m_vecFlushes;
};

// The networked-object manager's presence is the host test; no test dereferences it.
class ScopedRole {
public:
  enum Role { Host, Client };
  explicit ScopedRole(Role eRole, uint64_t uLocalUser)
      : m_pPrevious(g_rigworkNetObjManager), m_uPreviousUser(g_localUserId) {
    g_rigworkNetObjManager = eRole == Host ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
    g_localUserId = uLocalUser;
  }
  ~ScopedRole() {
    g_rigworkNetObjManager = m_pPrevious;
    g_localUserId = m_uPreviousUser;
  }
  ScopedRole(const ScopedRole&) = delete;
  ScopedRole& operator=(const ScopedRole&) = delete;

private:
  static inline char s_marker = 0;
  NetObjManager* m_pPrevious;
  uint64_t m_uPreviousUser;
};
