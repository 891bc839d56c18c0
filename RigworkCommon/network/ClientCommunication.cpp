/*
 * Keeps the registered clients by user id and turns their requests into calls on the installed
 * game services or into messages sent back. Direct sends go out at once, while the queue methods
 * only store entries that flushQueues later delivers through the same send methods. init fills the
 * colour pool that addClient draws from and removeClient refills. Join, input and the single-user
 * sends do nothing for a user who is not registered, so addClient has to come first.
 */
#include "network/ClientCommunication.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "effect/AudioManager.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"

namespace {

void sendTo(NetworkSendInterface& sendInterface, uint64_t uUserId, const BitStream& stream) {
  uint32_t uBytes = 0;
  sendInterface.send(uUserId, stream.GetData(), stream.GetNumberOfBytesUsed(), NetworkSendType::ReliableBatch,
                     false, uBytes);
}

// The reader has to take the fields in this order: id byte, title, text.
BitStream serverMessage(const std::string& sTitle, const std::string& sText) {
  BitStream stream;
  stream.Write(uint8_t(ID_R_SERVER_MESSAGE_SERVER2CLIENT));
  stream.WriteString(sTitle);
  stream.WriteString(sText);
  return stream;
}

} // namespace

void decodePlayerInput(const uint8_t (&arrInput)[4], uint8_t& uFlags, float& fAngle0, float& fAngle1,
                       float& fAngle2) {
  // One unit is 2 pi / 256, so byte 64 is a quarter turn and 255 stays just short of a full one.
  // For the third angle, byte 0 gives -pi/2, 64 gives about 0 and 128 gives about pi/2.
  constexpr float kUnit = 0.024543693f;
  uFlags = arrInput[0];
  fAngle0 = float(arrInput[1]) * kUnit;
  fAngle1 = float(arrInput[2]) * kUnit;
  fAngle2 = float(arrInput[3]) * kUnit - 1.5707964f;
}

ClientCommunication::ClientCommunication() = default;
ClientCommunication::~ClientCommunication() = default;

// Replaces the whole pool, so it belongs before the first addClient; clients added while the pool
// is empty keep the default white. kNoColor is not in the list, which lets removeClient tell a
// pooled colour from the default.
bool ClientCommunication::init() {
  m_colorPool = {"#fe8144", "#fff044", "#44ff5a", "#ff4444", "#ff44fd", "#44fffd", "#4844fe", "#7f7e00"};
  m_bInitialised = true;
  return true;
}

bool ClientCommunication::addClient(uint64_t uUserId) {
  // Checked before a colour is taken, so adding the same user twice costs the pool nothing.
  if (m_clients.count(uUserId)) return false;
  auto pClient = std::make_shared<ClientInstance>(uUserId);
  // With eight colours in the pool, a ninth simultaneous client stays at kNoColor.
  if (!m_colorPool.empty()) {
    pClient->m_color = m_colorPool.front();
    m_colorPool.pop_front();
  }
  m_clients.emplace(uUserId, std::move(pClient));
  return true;
}

std::shared_ptr<ClientInstance> ClientCommunication::findClient(uint64_t uUserId) const {
  auto it = m_clients.find(uUserId);
  return it == m_clients.end() ? nullptr : it->second;
}

bool ClientCommunication::removeClient(uint64_t uUserId) {
  auto it = m_clients.find(uUserId);
  if (it == m_clients.end()) return false;
  // Called while the client is still registered, so the services can still look it up. The handler
  // must leave this entry in place, because the iterator is used again below.
  if (m_pServices) m_pServices->onUserLeft(uUserId);
  // Returned at the back, so the colours already waiting are handed out first. White never came
  // from the pool and must not enter it.
  if (it->second->m_color != kNoColor) m_colorPool.push_back(it->second->m_color);
  m_clients.erase(it);
  return true;
}

// Missing services and an empty name both end in the placeholder, so callers always have something
// to show.
std::string ClientCommunication::getPlayerName(uint64_t uUserId) const {
  std::string sName = m_pServices ? m_pServices->getPlayerName(uUserId) : std::string();
  return sName.empty() ? "<Unknown>" : sName;
}

std::string ClientCommunication::getClientColor(uint64_t uUserId) const {
  auto pClient = findClient(uUserId);
  if (!pClient) {
    RW_ASSERT_TEXT("client");
    return kNoColor;
  }
  return pClient->m_color;
}

bool ClientCommunication::join(const std::string& sPlayerName, const std::vector<uint8_t>& vecCustomization,
                               uint64_t uUserId) {
  if (!findClient(uUserId)) return false;
  if (!m_pServices) return false;
  return m_pServices->joinPlayer(uUserId, sPlayerName, vecCustomization);
}

// Text starting with a slash is never broadcast; only its sender gets the reply. Everything else,
// empty text included, goes to all clients under the given title, the sender among them.
void ClientCommunication::chatMessage(NetworkSendInterface& sendInterface, const std::string& sTitle,
                                      const std::string& sText, uint64_t uUserId) {
  if (!sText.empty() && sText[0] == '/') {
    sendServerMessage(sendInterface, "SYSTEM", "Command not recognized", uUserId);
    return;
  }
  sendServerMessageToAll(sendInterface, sTitle, sText);
}

bool ClientCommunication::playerInput(uint32_t uClientTick, const uint8_t (&arrInput)[4], uint64_t uUserId) {
  auto pClient = findClient(uUserId);
  if (!pClient) {
    RW_ASSERT_TEXT("pClient");
    return false;
  }
  // Both ticks are recorded before the services are needed, so they advance even when the input
  // cannot be applied. Without services the server tick is stored as 0.
  pClient->m_lastInputClientTick = uClientTick;
  pClient->m_lastInputServerTick = m_pServices ? m_pServices->getGameTick() : 0;
  if (!m_pServices) return false;
  uint8_t uFlags = 0;
  float fA = 0, fB = 0, fC = 0;
  decodePlayerInput(arrInput, uFlags, fA, fB, fC);
  return m_pServices->applyPlayerInput(uUserId, uFlags, fA, fB, fC);
}

void ClientCommunication::sendServerMessageToAll(NetworkSendInterface& sendInterface,
                                                 const std::string& sTitle, const std::string& sText) {
  // Serialized once, and the same bytes go to every client.
  const BitStream stream = serverMessage(sTitle, sText);
  for (const auto& entry : m_clients)
    sendTo(sendInterface, entry.first, stream);
}

void ClientCommunication::sendServerMessage(NetworkSendInterface& sendInterface, const std::string& sTitle,
                                            const std::string& sText, uint64_t uUserId) {
  // Queued texts pass through here as well, so one whose user left before the flush is dropped
  // silently.
  if (!findClient(uUserId)) return;
  sendTo(sendInterface, uUserId, serverMessage(sTitle, sText));
}

void ClientCommunication::sendHudText(NetworkSendInterface& sendInterface, uint64_t uUserId,
                                      const std::string& sText) {
  if (!findClient(uUserId)) return;
  BitStream stream;
  stream.Write(uint8_t(ID_R_HUD_MESSAGE_SERVER2CLIENT));
  stream.WriteString(sText);
  sendTo(sendInterface, uUserId, stream);
}

// Forwards the message bytes unchanged. An excluded id that is not registered excludes nobody.
void ClientCommunication::relayToAllExcept(NetworkSendInterface& sendInterface, const BitStream& message,
                                           uint64_t uExcludedUserId) {
  for (const auto& entry : m_clients)
    if (entry.first != uExcludedUserId) sendTo(sendInterface, entry.first, message);
}

void ClientCommunication::queuePlayerWarning(int32_t iCharacterId, const std::string& sText) {
  // The character is resolved now, on the calling thread and outside the lock, so
  // findUserOfCharacter has to cope with every thread that queues warnings. The entry holds the
  // user id, so a later change of character does not redirect it.
  const uint64_t uUser = m_pServices ? m_pServices->findUserOfCharacter(iCharacterId) : 0;
  if (uUser == 0) return;
  std::lock_guard<std::mutex> lock(m_warningMutex);
  m_warnings.emplace_back(uUser, sText);
}

// Takes no lock, unlike the warnings, so it must stay on the thread that flushes.
void ClientCommunication::queueAlert(uint64_t uUserId, const std::string& sText) {
  m_alerts.emplace_back(uUserId, sText);
}

// A user id of 0 addresses every client registered at the time of the flush.
void ClientCommunication::queueServerMessage(uint64_t uUserId, const std::string& sTitle,
                                             const std::string& sText) {
  m_serverMessages.push_back({uUserId, sTitle, sText});
}

void ClientCommunication::queueAudioEvent(const Vec3& position, const std::string& sEventName,
                                          std::map<std::string, float> mapParameters) {
  m_audioEvents.push_back({position, sEventName, std::move(mapParameters)});
}

// Delivers in a fixed order: warnings, alerts, server messages, sounds, then the attached service.
// Within each queue, entries go out in the order they were added.
void ClientCommunication::flushQueues(NetworkSendInterface& sendInterface) {
  std::deque<std::pair<uint64_t, std::string>> warnings;
  {
    // The lock covers only the swap, so other threads are not held up by the sending. A warning
    // queued after it waits for the next flush.
    std::lock_guard<std::mutex> lock(m_warningMutex);
    warnings.swap(m_warnings);
  }
  for (const auto& [uUser, sText] : warnings)
    sendServerMessage(sendInterface, "<WARNING>", sText, uUser);
  for (const auto& [uUser, sText] : m_alerts)
    sendServerMessage(sendInterface, "<ALERT>", sText, uUser);
  m_alerts.clear();
  for (const auto& message : m_serverMessages) {
    if (message.uUserId != 0)
      sendServerMessage(sendInterface, message.sTitle, message.sText, message.uUserId);
    else
      sendServerMessageToAll(sendInterface, message.sTitle, message.sText);
  }
  m_serverMessages.clear();
  // Played here and sent to every other machine (a broadcast is not heard where it is sent).
  if (g_rigworkAudioManager) {
    // Each event is requested twice, first locally and then as a broadcast, so two queued events
    // make four calls.
    for (const QueuedAudioEvent& event : m_audioEvents)
      for (const bool bBroadcast : {false, true})
        g_rigworkAudioManager->playEventAtWithParameters(event.sEventName, event.mapParameters,
                                                         event.position, AudioRequest::kEveryWorld,
                                                         Vec3(0.0f), bBroadcast);
  }
  // Cleared even without an audio manager, so sounds are dropped then rather than piling up.
  m_audioEvents.clear();
  if (m_pImportExportService) m_pImportExportService->flush(sendInterface);
}
