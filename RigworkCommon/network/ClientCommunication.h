#pragma once
// The host's registry of the clients that greeted it, and the owner of their requests' handling:
// join, chat, player input, and the texts the host sends or queues for clients (server messages
// 18, HUD texts 19, warnings and alerts) and the sounds its handlers play. Main thread only,
// except queuePlayerWarning.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BitStream;
class NetworkSendInterface;

class ClientInstance {
public:
  explicit ClientInstance(uint64_t uUserId) : m_userId(uUserId) {}
  virtual ~ClientInstance() = default;

  int32_t m_sendBudget = 0;
  uint64_t m_userId = 0;
  std::string m_color = "#ffffff";
  uint32_t m_lastInputServerTick = 0;
  uint32_t m_lastInputClientTick = 0;
  // A creation import of this client is in flight (at most one at a time).
  bool m_bImporting = false;
};

// What the request handling needs of the game beyond the network: players, characters and the
// game script. The game instance installs it; without one, requests that need it are ignored.
class ClientGameServices {
public:
  virtual ~ClientGameServices() = default;
  virtual std::string getPlayerName(uint64_t uUserId) = 0; // empty when the user has no player
  virtual void onUserLeft(uint64_t uUserId) = 0;
  // Creates or finds the player, names it, stores the customisation, restores or spawns its
  // character and tells the game script; false when nothing could be done.
  virtual bool joinPlayer(uint64_t uUserId, const std::string& sName,
                          const std::vector<uint8_t>& vecCustomization) = 0;
  // Hands decoded input to the user's character; false without a player or character.
  virtual bool applyPlayerInput(uint64_t uUserId, uint8_t uFlags, float fAngle0, float fAngle1,
                                float fAngle2) = 0;
  virtual uint32_t getGameTick() = 0;
  // The user id of the player whose character has the id; 0 when none.
  virtual uint64_t findUserOfCharacter(int32_t iCharacterId) = 0;
};

// A service of a higher layer that rides on the client communication: the creation imports and
// exports (creation/CreationImportExportManager.h) attach themselves on first use through
// setImportExportService, and the communication flushes them at the end of every flushQueues and
// frees them with itself.
class ClientCommunicationService {
public:
  virtual ~ClientCommunicationService() = default;
  virtual void flush(NetworkSendInterface& sendInterface) = 0;
};

class ClientCommunication {
public:
  static constexpr const char* kNoColor = "#ffffff";

  ClientCommunication();
  ~ClientCommunication();
  ClientCommunication(const ClientCommunication&) = delete;
  ClientCommunication& operator=(const ClientCommunication&) = delete;

  bool init();
  void setGameServices(ClientGameServices* pServices) { m_pServices = pServices; }
  ClientGameServices* getGameServices() const { return m_pServices; }

  bool addClient(uint64_t uUserId);
  std::shared_ptr<ClientInstance> findClient(uint64_t uUserId) const;
  bool removeClient(uint64_t uUserId);
  std::string getPlayerName(uint64_t uUserId) const;
  std::string getClientColor(uint64_t uUserId) const;
  const std::map<uint64_t, std::shared_ptr<ClientInstance>>& getClients() const { return m_clients; }

  bool join(const std::string& sPlayerName, const std::vector<uint8_t>& vecCustomization, uint64_t uUserId);
  void chatMessage(NetworkSendInterface& sendInterface, const std::string& sTitle, const std::string& sText,
                   uint64_t uUserId);
  bool playerInput(uint32_t uClientTick, const uint8_t (&arrInput)[4], uint64_t uUserId);

  void sendServerMessageToAll(NetworkSendInterface& sendInterface, const std::string& sTitle,
                              const std::string& sText);
  void sendServerMessage(NetworkSendInterface& sendInterface, const std::string& sTitle,
                         const std::string& sText, uint64_t uUserId);
  void sendHudText(NetworkSendInterface& sendInterface, uint64_t uUserId, const std::string& sText);
  void relayToAllExcept(NetworkSendInterface& sendInterface, const BitStream& message,
                        uint64_t uExcludedUserId);

  // Any thread (physics, for example): queues a "<WARNING>" for the player of the character.
  void queuePlayerWarning(int32_t iCharacterId, const std::string& sText);
  void queueAlert(uint64_t uUserId, const std::string& sText);
  void queueServerMessage(uint64_t uUserId, const std::string& sTitle, const std::string& sText);
  // A one-shot a handler plays where the world changed; the next flush plays it for every world
  // and every machine of the game, the host included. Most carry no parameters.
  struct QueuedAudioEvent {
    Vec3 position{0.0f};
    std::string sEventName;
    std::map<std::string, float> mapParameters;
  };
  void queueAudioEvent(const Vec3& position, const std::string& sEventName,
                       std::map<std::string, float> mapParameters = {});
  const std::deque<QueuedAudioEvent>& getAudioEvents() const { return m_audioEvents; }
  void flushQueues(NetworkSendInterface& sendInterface);

  const std::deque<std::string>& getColorPool() const { return m_colorPool; }
  // The import and export service, once one is attached (only after init); flushed last.
  bool isInitialised() const { return m_bInitialised; }
  ClientCommunicationService* getImportExportService() const { return m_pImportExportService.get(); }
  void setImportExportService(std::unique_ptr<ClientCommunicationService> pService) {
    m_pImportExportService = std::move(pService);
  }

private:
  std::map<uint64_t, std::shared_ptr<ClientInstance>> m_clients;
  std::unique_ptr<ClientCommunicationService> m_pImportExportService;
  bool m_bInitialised = false;
  std::deque<std::string> m_colorPool;
  std::mutex m_warningMutex;
  std::deque<std::pair<uint64_t, std::string>> m_warnings;
  std::deque<std::pair<uint64_t, std::string>> m_alerts;
  struct ServerMessage {
    uint64_t uUserId;
    std::string sTitle;
    std::string sText;
  };
  std::deque<ServerMessage> m_serverMessages;
  std::deque<QueuedAudioEvent> m_audioEvents;
  ClientGameServices* m_pServices = nullptr;
};

// Decodes the four input bytes: flags, two angles of 2 pi / 256 units, a pitch from -pi/2.
void decodePlayerInput(const uint8_t (&arrInput)[4], uint8_t& uFlags, float& fAngle0, float& fAngle1,
                       float& fAngle2);
