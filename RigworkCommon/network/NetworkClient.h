#pragma once
// The client end of the game protocol, independent of the transport: what the client does with
// every message from the host, the holding back of tick-stamped messages that arrive ahead of the
// tick being shown, and the join steps it sends. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "network/GameInfo.h"
#include "network/NetMessageTable.h"

class BitStream;
class NetObjReceiver;
class NetworkSendInterface;
class TickLag;

class NetworkClient {
public:
  enum ConnectionState : int32_t {
    ConnectionState_None = 0,
    ConnectionState_Connecting = 1,
    ConnectionState_GameInfo = 2,
    ConnectionState_Checksums = 3,
    ConnectionState_ChecksumsAccepted = 4,
    ConnectionState_Joining = 5,
    ConnectionState_Playing = 6,
    ConnectionState_Disconnected = 7,
  };

  NetworkClient();
  virtual ~NetworkClient();
  NetworkClient(const NetworkClient&) = delete;
  NetworkClient& operator=(const NetworkClient&) = delete;

  virtual void start(bool bNoObjectReceiver);
  virtual void receive(bool bInitialising) = 0;
  virtual uint64_t getMyUserId() const = 0;
  virtual uint64_t getHostUserId() const = 0;
  virtual void updateRichPresence() {}

  // One uncompressed message; returns the bytes consumed (the whole length for batches and for
  // held-back messages).
  int processPacket(uint64_t uSenderId, const uint8_t* pData, uint32_t uLength, bool bInitialising);
  void processStalledPackets();

  // Join steps (the play state drives them while it loads).
  bool sendFileChecksums();
  bool sendFileChecksums(const std::vector<std::string>& vecFiles);
  bool sendJoinRequest(const std::string& sPlayerName, const std::vector<uint8_t>& vecCustomization);
  // Message 30: client tick and the four input bytes.
  bool sendPlayerInput(uint32_t uClientTick, const uint8_t (&arrInput)[4], bool bIsHost);

  int32_t getConnectionState() const { return m_eConnectionState; }
  void setConnectionState(int32_t eState) { m_eConnectionState = eState; }
  const GameInfo& getServerGameInfo() const { return m_serverGameInfo; }
  NetworkSendInterface* getSendInterface() const { return m_pSendInterface.get(); }
  NetObjReceiver* getNetObjReceiver() const { return m_pNetObjReceiver.get(); }
  size_t getStalledPacketCount() const { return m_stalledPackets.size(); }
  uint32_t getLastProcessedServerTick() const { return m_uLastProcessedServerTick; }

  // The client's current game tick, read when a message is processed.
  std::function<uint32_t()> m_getGameTick;
  // Where server messages (18: title, text), HUD texts (19) and typed messages (55) go; unset
  // hooks drop them, as when no in-game interface exists.
  std::function<void(const std::string&, const std::string&)> m_onServerMessage;
  std::function<void(const std::string&)> m_onHudText;
  std::function<void(BitStream&)> m_onTypedMessage;
  std::function<void(float)> m_onAudioParameter;
  // Import result (45: creation id, shape uuid, result byte) and exported blueprint text (46).
  std::function<void(uint32_t, const Uuid&, uint8_t)> m_onImportResult;
  std::function<void(const std::string&)> m_onExportedBlueprint;
  // Largest exported blueprint text accepted (the client's receive buffer).
  static constexpr uint32_t kMaxBlueprintText = 0xA00000;

  // Longest text kept from a server message or HUD text; longer texts are cut.
  static constexpr uint32_t kMaxTextLength = 4096;

protected:
  void logUnprocessedMessage(uint8_t uId, uint32_t uBytesRead);
  int processBatch(uint64_t uSenderId, const uint8_t* pData, uint32_t uLength, bool bInitialising);
  void dispatch(uint8_t uId, BitStream& stream, uint64_t uSenderId, bool bInitialising);
  // The receiver of replicated objects; without one the message is skipped whole and null returned.
  NetObjReceiver* netObjReceiverFor(BitStream& stream);

  std::shared_ptr<NetworkSendInterface> m_pSendInterface;
  int32_t m_eConnectionState = ConnectionState_None;
  GameInfo m_serverGameInfo;
  std::shared_ptr<NetObjReceiver> m_pNetObjReceiver;
  std::shared_ptr<TickLag> m_pTickLag;

  struct StalledPacket {
    uint32_t uServerTick = 0;
    uint32_t uLength = 0;
    std::unique_ptr<uint8_t[]> pData;
  };
  std::deque<StalledPacket> m_stalledPackets;
  uint32_t m_uLastProcessedServerTick = 0;
  EStallType m_uLastProcessedStallType = EStallType::None;
  uint32_t m_uLastPacketTick = 0;
};

// The four input bytes of message 30 from the flags and three angles in radians.
void encodePlayerInput(uint8_t uFlags, float fAngle0, float fAngle1, float fAngle2, uint8_t (&arrOut)[4]);
