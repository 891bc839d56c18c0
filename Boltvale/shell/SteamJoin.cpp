/*
 * Reads the two ids of a join from text, passes rich presence queries to an installed function,
 * and routes the service's warnings to the log and to pop-ups. The lookup is the only state kept
 * here: setRichPresenceLookup has to run before getFriendRichPresence can return anything but an
 * empty text.
 */
#include "Boltvale/shell/SteamJoin.h"

#include "core/Log.h"
#include "gui/PopUpManager.h"

#include <charconv>
#include <sstream>

namespace {

RichPresenceLookup& richPresenceLookup() {
  // Built on first use, so it can be installed during another file's static initialisation.
  static RichPresenceLookup s_lookup;
  return s_lookup;
}

// The whole word must be a decimal number that fits 64 bits: "12" passes, while "12x", "-5" and
// 18446744073709551616 fail.
bool parseId(const std::string& sToken, uint64_t& uOut) {
  if (sToken.empty()) return false;
  const char* pEnd = sToken.data() + sToken.size();
  const auto result = std::from_chars(sToken.data(), pEnd, uOut);
  return result.ec == std::errc() && result.ptr == pEnd;
}

} // namespace

bool parseSteamJoinArguments(std::string_view text, uint64_t& uConnectId, uint64_t& uFriendId) {
  uConnectId = 0;
  uFriendId = 0;
  std::istringstream words{std::string(text)};
  std::string sWord;
  while (words >> sWord) {
    const bool bConnect = sWord == "-connect_steam_id";
    if (!bConnect && sWord != "-friend_steam_id") continue;
    std::string sNumber;
    uint64_t uValue = 0;
    // A flag at the end of the text has no number after it and fails like a bad one. An id read
    // earlier stays in its output, so callers must go by the result.
    if (!(words >> sNumber) || !parseId(sNumber, uValue)) {
      RW_LOG_ERROR(bConnect ? "Failed to parse -connect_steam_id <id>"
                            : "Failed to parse -friend_steam_id <id>");
      return false;
    }
    (bConnect ? uConnectId : uFriendId) = uValue;
  }
  return uConnectId != 0 && uFriendId != 0;
}

void setRichPresenceLookup(RichPresenceLookup lookup) { richPresenceLookup() = std::move(lookup); }

std::string getFriendRichPresence(uint64_t uFriendId, const std::string& sKey) {
  const RichPresenceLookup& lookup = richPresenceLookup();
  return lookup ? lookup(uFriendId, sKey) : std::string();
}

void logSteamWarning(int iSeverity, const char* szText) {
  const std::string sText = szText != nullptr ? szText : "";
  if (iSeverity < 1) {
    RW_LOG_COLOUR(UTILS::LogColour::Progress, UTILS::LogFlag::Default, "STEAM: ", sText);
    return;
  }
  if (sText != "[S_API WARN] Cloud.ClientBeginFileUpload#1(): Duplicated Request\n" &&
      g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, false, nullptr);
  RW_LOG_ERROR("STEAM: ", sText);
}
