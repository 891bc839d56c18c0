#include "platform/steam/SteamApi.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "platform/steam/SteamFriends.h"
#include "platform/steam/SteamIdentity.h"
#include "platform/steam/SteamSockets.h"
#include "platform/steam/SteamUgc.h"

#include <filesystem>

SteamApi* g_rigworkSteamApi = nullptr;

SteamApi::SteamApi() {
  RW_ASSERT(g_rigworkSteamApi == nullptr);
  g_rigworkSteamApi = this;
}

SteamApi::~SteamApi() {
  shutdown();
  RW_ASSERT(g_rigworkSteamApi == this);
  g_rigworkSteamApi = nullptr;
}

bool SteamApi::init(const std::string& sUserDirectory, const GameSettings* pSettings) {
  if (isInitialized()) return true;
  std::error_code error;
  std::filesystem::create_directories(sUserDirectory, error);
  try {
    m_pIdentity =
        std::make_unique<SteamIdentity>(SteamIdentity::loadOrCreate(sUserDirectory + "/identity.key"));
  } catch (const RigworkException& exception) {
    RW_LOG_ERROR("Platform services unavailable: ", exception.what());
    return false;
  }
  m_pSettings = pSettings;
  m_pFriends = std::make_unique<SteamFriends>(sUserDirectory);
  if (!m_pFriends->load() && m_warningHook) {
    const std::string sText = "Friends or presence file in " + sUserDirectory + " could not be read\n";
    m_warningHook(1, sText.c_str());
  }
  m_pSockets = std::make_unique<SteamSockets>(*m_pIdentity);
  m_pSockets->setAddressResolver([this](uint64_t uUserId) { return m_pFriends->getFriendAddress(uUserId); });
  RW_LOG(UTILS::LogFlag::Steam, "Platform services started for user ", m_pIdentity->getUserId());
  return true;
}

void SteamApi::runCallbacks() {
  SteamFriends::reapWebPageOpeners();
  if (m_pSockets != nullptr) m_pSockets->runCallbacks();
  if (m_pUgc != nullptr) m_pUgc->runCallbacks();
}

void SteamApi::shutdown() {
  if (!isInitialized()) return;
  m_pFriends->clearRichPresence();
  m_pUgc.reset();
  m_pSockets.reset();
  m_pFriends.reset();
  m_pIdentity.reset();
  m_pSettings = nullptr;
}

uint64_t SteamApi::getSteamId() const { return m_pIdentity != nullptr ? m_pIdentity->getUserId() : 0; }

std::string SteamApi::getPersonaName() const {
  std::string sName;
  if (m_pSettings != nullptr && m_pSettings->getText("PlayerName", sName) && !sName.empty()) return sName;
  return kDefaultPersonaName;
}

SteamUgc* SteamApi::startUgc(const std::string& sPublishedFolder, const std::string& sInstallRoot) {
  if (!isInitialized()) return nullptr;
  if (m_pUgc == nullptr || m_pUgc->getPublishedFolder() != sPublishedFolder ||
      m_pUgc->getInstallRoot() != sInstallRoot)
    m_pUgc = std::make_unique<SteamUgc>(sPublishedFolder, sInstallRoot);
  return m_pUgc.get();
}

bool SteamApi::checkPingDataUpToDate(float fMaxAgeSeconds) {
  m_fLastPingDataMaxAge = fMaxAgeSeconds;
  return true;
}
