#pragma once
// What the engine's services need of the transport: hand one message to one user. The message's
// first byte is its network message id. Implemented by the server and the client endpoints.
#include <cstdint>

// How a message travels. Initialisation messages (ClientInit from a joining client, ServerInit
// from the host) must carry an id in the init range 1-14.
enum class NetworkSendType : uint8_t {
  Game = 0,           // ordinary game message
  ReliableBatch = 1,  // appended to the user's reliable batch opened for this tick
  ClientInit = 2,
  ServerInit = 3,
};

class NetworkSendInterface {
public:
  static constexpr uint8_t kFirstInitMessageId = 1;
  static constexpr uint8_t kLastInitMessageId = 14;

  // Inline (no key function), so that the core, which only sees this header, never needs the
  // networking library for the type's vtable or typeinfo.
  virtual ~NetworkSendInterface() = default;

  // Compresses and sends (or appends to the user's batch; bBatched only with ReliableBatch).
  // True when the message was accepted, with the bytes that went out in uBytesSent; false and
  // nothing sent otherwise.
  virtual bool send(uint64_t uUserId, const uint8_t* pData, uint32_t uSize, NetworkSendType eType,
                    bool bBatched, uint32_t& uBytesSent) = 0;

  // Whether a message id may travel with a send type.
  static bool isIdAllowed(uint8_t uMessageId, NetworkSendType eType);
};
