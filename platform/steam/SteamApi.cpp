/*
 * Ties identity, friends, sockets and workshop content into one object with a shared lifetime.
 * init builds them in dependency order, runCallbacks pumps them once a frame, and shutdown
 * releases them in reverse; the sockets pointer doubles as the sign that the services are running.
 * An invitation travels through here both ways: the host's text is composed from the listen
 * address and presence, and an accepted one becomes a friend record plus a queued join request.
 */
#include "platform/steam/SteamApi.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "platform/steam/SteamFriends.h"
#include "platform/steam/SteamIdentity.h"
#include "platform/steam/SteamInvitation.h"
#include "platform/steam/SteamSockets.h"
#include "platform/steam/SteamUgc.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ifaddrs.h>
#include <netinet/in.h>

SteamApi* g_rigworkSteamApi = nullptr;

SteamApi::SteamApi() {
  RW_ASSERT(g_rigworkSteamApi == nullptr);
  g_rigworkSteamApi = this;
}

SteamApi::~SteamApi() {
  // Runs while the global pointer is still set, so code reached during the teardown can still find
  // this object.
  shutdown();
  RW_ASSERT(g_rigworkSteamApi == this);
  g_rigworkSteamApi = nullptr;
}

bool SteamApi::init(const std::string& sUserDirectory, const GameSettings* pSettings) {
  // A second call changes nothing, not even the settings pointer; a different directory takes
  // effect only after shutdown.
  if (isInitialized()) return true;
  std::error_code error;
  std::filesystem::create_directories(sUserDirectory, error);
  try {
    m_pIdentity =
        std::make_unique<SteamIdentity>(SteamIdentity::loadOrCreate(sUserDirectory + "/identity.key"));
  } catch (const RigworkException& exception) {
    // The throw left m_pIdentity unassigned and no other service was built, so the object stays
    // uninitialised and init can be called again.
    RW_LOG_ERROR("Platform services unavailable: ", exception.what());
    return false;
  }
  m_pSettings = pSettings;
  m_pFriends = std::make_unique<SteamFriends>(sUserDirectory);
  // Unreadable friends data is not fatal: the hook, if installed, hears of it and start-up goes
  // on.
  if (!m_pFriends->load() && m_warningHook) {
    const std::string sText = "Friends or presence file in " + sUserDirectory + " could not be read\n";
    m_warningHook(1, sText.c_str());
  }
  m_pSockets = std::make_unique<SteamSockets>(*m_pIdentity);
  // The resolver reaches through this object into m_pFriends, so the friends must outlive the
  // sockets; shutdown resets them in that order.
  m_pSockets->setAddressResolver([this](uint64_t uUserId) { return m_pFriends->getFriendAddress(uUserId); });
  RW_LOG(UTILS::LogFlag::Steam, "Platform services started for user ", m_pIdentity->getUserId());
  return true;
}

void SteamApi::runCallbacks() {
  SteamFriends::reapWebPageOpeners();
  if (m_pSockets != nullptr) m_pSockets->runCallbacks();
  if (m_pUgc != nullptr) m_pUgc->runCallbacks();
  // Join requests made during this frame are heard now; one made by a handler waits for the next.
  std::vector<GameRichPresenceJoinRequested> vecRequests;
  // Swapping empties the member before any handler runs, so a handler that accepts another
  // invitation appends to the member and not to the vector being iterated.
  vecRequests.swap(m_vecJoinRequests);
  for (const GameRichPresenceJoinRequested& request : vecRequests)
    if (m_joinRequested) m_joinRequested(request);
}

bool SteamApi::activateGameOverlay(const std::string& sDialog) {
  if (m_pOverlayView == nullptr || !m_pOverlayView->show(sDialog)) {
    RW_LOG_ERROR("The overlay has no dialog \"", sDialog.substr(0, 64), "\" to open");
    return false;
  }
  return true;
}

std::string SteamApi::getInvitationText() const {
  if (!isInitialized()) return {};
  const std::vector<std::string> vecBound = m_pSockets->getListenAddresses();
  if (vecBound.empty()) return {};
  SteamInvitation invitation;
  invitation.uHostId = getSteamId();
  invitation.sName = getPersonaName().substr(0, kMaxInvitationNameSize);
  invitation.sAddress = getReachableAddress(vecBound.front());
  invitation.sPassphrase = m_pFriends->getRichPresence("passphrase");
  return formatSteamInvitation(invitation);
}

std::string SteamApi::getReachableAddress(const std::string& sBound) {
  const size_t uColon = sBound.rfind(':');
  if (uColon == std::string::npos) return sBound;
  const std::string sHost = sBound.substr(0, uColon), sPort = sBound.substr(uColon);
  if (sHost != "0.0.0.0") return sBound;
  if (const char* szHost = std::getenv("RIGWORK_HOST_ADDRESS"); szHost != nullptr && szHost[0] != '\0')
    return szHost + sPort;
  std::string sFound = "127.0.0.1";
  ifaddrs* pList = nullptr;
  if (getifaddrs(&pList) == 0) {
    for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
      if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
      const auto* pIn = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
      // The address is in network byte order; after ntohl the top byte is the first octet, so the
      // whole 127.x.x.x range is skipped and not just 127.0.0.1.
      if ((ntohl(pIn->sin_addr.s_addr) >> 24) == 127) continue;
      char szText[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, &pIn->sin_addr, szText, sizeof szText) == nullptr) continue;
      sFound = szText;
      break;
    }
    freeifaddrs(pList);
  }
  return sFound + sPort;
}

// The checks run as one chain in which the friend is recorded last, so a malformed or own
// invitation writes nothing. The text in sError alone decides the refusal below, so a check added
// to the chain must set it.
bool SteamApi::acceptInvitation(const std::string& sText, std::string& sError) {
  SteamInvitation invitation;
  if (!isInitialized()) {
    sError = "the platform services are not running";
  } else if (!parseSteamInvitation(sText, invitation, sError)) {
    // The reason only: the text may carry a passphrase.
  } else if (invitation.uHostId == getSteamId()) {
    sError = "the invitation is this player's own";
  } else if (!m_pFriends->addFriend(invitation.uHostId, invitation.sName, invitation.sAddress,
                                    {{"passphrase", invitation.sPassphrase}})) {
    sError = "the friend could not be recorded in friends.json";
  }
  if (!sError.empty()) {
    RW_LOG_ERROR("An invitation is refused: ", sError);
    return false;
  }
  RW_LOG(UTILS::LogFlag::Steam, "Accepted the invitation of ", invitation.sName, " (", invitation.uHostId,
         ") at ", invitation.sAddress);
  GameRichPresenceJoinRequested request;
  request.m_steamIDFriend = invitation.uHostId;
  // Host 42 gives "-connect_steam_id 42 -friend_steam_id 42": the inviting friend and the host to
  // connect to are the same user.
  const std::string sConnect = "-connect_steam_id " + std::to_string(invitation.uHostId) +
                               " -friend_steam_id " + std::to_string(invitation.uHostId);
  std::strncpy(request.m_rgchConnect, sConnect.c_str(), sizeof(request.m_rgchConnect) - 1);
  m_vecJoinRequests.push_back(request);
  return true;
}

void SteamApi::shutdown() {
  if (!isInitialized()) return;
  // Must come before the resets, as it needs the friends object alive. The warning hook, overlay
  // view and join handler are kept, so they still apply after another init.
  m_pFriends->clearRichPresence();
  m_vecJoinRequests.clear();
  m_pUgc.reset();
  m_pSockets.reset();
  m_pFriends.reset();
  m_pIdentity.reset();
  m_pSettings = nullptr;
}

// 0 stands for no user, before init and after shutdown.
uint64_t SteamApi::getSteamId() const { return m_pIdentity != nullptr ? m_pIdentity->getUserId() : 0; }

std::string SteamApi::getPersonaName() const {
  std::string sName;
  if (m_pSettings != nullptr && m_pSettings->getText("PlayerName", sName) && !sName.empty()) return sName;
  return kDefaultPersonaName;
}

SteamUgc* SteamApi::startUgc(const std::string& sPublishedFolder, const std::string& sInstallRoot) {
  if (!isInitialized()) return nullptr;
  // Asking again with the same folders returns the running service. Changed folders replace it,
  // which destroys the old one and leaves pointers from earlier calls dangling, so callers should
  // fetch it afresh.
  if (m_pUgc == nullptr || m_pUgc->getPublishedFolder() != sPublishedFolder ||
      m_pUgc->getInstallRoot() != sInstallRoot)
    m_pUgc = std::make_unique<SteamUgc>(sPublishedFolder, sInstallRoot);
  return m_pUgc.get();
}

bool SteamApi::checkPingDataUpToDate(float fMaxAgeSeconds) {
  m_fLastPingDataMaxAge = fMaxAgeSeconds;
  return true;
}
