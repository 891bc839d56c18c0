#pragma once
// The server end of the game protocol on the host: dispatch of every client message (after the
// transport decompressed it) and the per-frame send passes within each client's budget. Main
// thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class BitStream;
class ClientCommunication;
struct GameInfo;
class NetObjManager;
class NetworkSendInterface;

// The world-changing requests of clients (31-53, 57): the message table's Request rows, checked by
// the server against their row (least size, whole record) before they get here. The game instance
// installs the request router (request/); a request without a handler is logged and ignored.
class ServerRequestHandler {
public:
  virtual ~ServerRequestHandler() = default;
  // uId is the message id, the record the message's remaining bytes (already checked against the
  // fixed size of the request, when it has one). False when the request was refused.
  virtual bool handleRequest(uint8_t uId, uint64_t uUserId, BitStream& stream) = 0;
};

class NetworkServer {
public:
  // Longest player name and chat text kept; the rest is cut.
  static constexpr uint32_t kMaxNameLength = 127;
  static constexpr uint32_t kMaxChatLength = 1024;
  // Ticks between the host's audio clock messages (54) to each user.
  static constexpr uint32_t kAudioClockTicks = 400;

  NetworkServer();
  virtual ~NetworkServer();
  NetworkServer(const NetworkServer&) = delete;
  NetworkServer& operator=(const NetworkServer&) = delete;

  virtual bool start();
  virtual bool isListening() const = 0;
  virtual void receive() = 0;
  virtual bool kick(uint64_t) { return false; }

  // One complete client message. Malformed messages are dropped with a line naming the client.
  void processPacket(uint64_t ulUserId, const uint8_t* pData, uint32_t uByteCount);
  void onClientRemoved(uint64_t ulUserId, int32_t iRemovalKind);
  void sendReliableUpdates(uint32_t uServerTick);
  void sendObjectStates(uint32_t uServerTick);
  void sendUnreliableUpdates(uint32_t uServerTick);

  void setGameInfo(GameInfo* pGameInfo) { m_pGameInfo = pGameInfo; }
  GameInfo* getGameInfo() const { return m_pGameInfo; }
  void setNetObjManager(NetObjManager* pManager) { m_pNetObjManager = pManager; }
  NetObjManager* getNetObjManager() const { return m_pNetObjManager; }
  void setRequestHandler(ServerRequestHandler* pHandler) { m_pRequestHandler = pHandler; }
  ServerRequestHandler* getRequestHandler() const { return m_pRequestHandler; }
  void setLocalUserId(uint64_t uUserId) { m_uLocalUserId = uUserId; }
  uint64_t getLocalUserId() const { return m_uLocalUserId; }
  NetworkSendInterface* getSendInterface() const { return m_pSendInterface.get(); }
  ClientCommunication* getClientCommunication() const { return m_clientCommunication.get(); }

  // Where the host's notices of players joining, leaving, dropping out and being kicked go: the
  // game's chat, which the program registers at start-up (true when the notice was taken). A
  // server without one, or whose sink refuses, sends each notice to every client as a server
  // message instead.
  using NoticeSink = std::function<bool(const std::string&)>;
  static void setNoticeSink(NoticeSink fnSink);
  static bool hasNoticeSink();

protected:
  // A notice of the host's own (a player's name and a localisation tag).
  void postNotice(const std::string& sText);
  void logUnprocessedMessage(uint8_t uId, uint32_t uBytesRead);
  void dropMalformed(uint8_t uId, uint64_t ulUserId, uint32_t uByteCount, const char* szWhy);

  // One client message on its way through the message table.
  struct ClientMessage {
    uint8_t uId;
    uint64_t ulUserId;
    BitStream& stream; // positioned behind the id
    uint32_t uByteCount;
  };
  using MessageHandler = void (NetworkServer::*)(ClientMessage&);
  // Indexed by the table's ServerHandler.
  static const MessageHandler s_arrHandlers[];
  // Whether the character id that opens the record is the sender's own (warned when not).
  bool sendsOwnCharacter(const ClientMessage& message) const;
  BitStream clientRecords(ClientMessage& message) const;
  void onUnprocessed(ClientMessage& message);
  void onHello(ClientMessage& message);
  void onChecksums(ClientMessage& message);
  void onJoin(ClientMessage& message);
  void onScriptData(ClientMessage& message);
  void onGenericData(ClientMessage& message);
  void onChat(ClientMessage& message);
  void onPlayerInput(ClientMessage& message);
  void onLegacy(ClientMessage& message);
  void onTypedMessage(ClientMessage& message);
  void onRelay(ClientMessage& message);
  // The installed request handler; a shape the host does not know is answered with a HUD text.
  void onRequest(ClientMessage& message);

  std::shared_ptr<NetworkSendInterface> m_pSendInterface;
  std::shared_ptr<ClientCommunication> m_clientCommunication;
  // The users that have had the audio clock since they joined.
  std::set<uint64_t> m_setClockedUsers;
  GameInfo* m_pGameInfo = nullptr;
  NetObjManager* m_pNetObjManager = nullptr;
  ServerRequestHandler* m_pRequestHandler = nullptr;
  uint64_t m_uLocalUserId = 0;
};

// The least record size of a client request, from the message table (0: any).
uint32_t requestRecordSize(uint8_t uId);
