/*
 * Turns an invitation into one line of text and back: keyword, host id, address, passphrase and
 * name, separated by single spaces. The name comes last because it alone may contain spaces.
 * Formatting and parsing share the same field checks, so the formatter does not emit a field that
 * the parser would refuse. Neither hands out a partial result: the formatter returns an empty
 * string, the parser a default invitation and an error text.
 */
#include "platform/steam/SteamInvitation.h"

#include <charconv>
#include <sstream>

namespace {

constexpr const char* kKeyword = "invite";

// uOut counts only when the result is true; a number above uMax has already been stored by then.
// Twenty digits can still overflow, which from_chars reports through ec.
bool parseNumber(const std::string& s, uint64_t uMax, uint64_t& uOut) {
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), uOut);
  return result.ec == std::errc() && result.ptr == s.data() + s.size() && uOut <= uMax;
}

// Printable ASCII without spaces: a passphrase, an address.
bool isWord(const std::string& s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return !s.empty();
}

// Any bytes but control characters (names may be UTF-8); no leading or trailing space.
bool isName(const std::string& s) {
  if (s.empty() || s.size() > kMaxInvitationNameSize || s.front() == ' ' || s.back() == ' ') return false;
  for (const char c : s) {
    // Where char is signed, UTF-8 bytes such as 0xC3 would be negative without the cast and fail
    // the test below as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

std::string trim(const std::string& s) {
  const size_t uFirst = s.find_first_not_of(" \t\r\n");
  if (uFirst == std::string::npos) return {};
  return s.substr(uFirst, s.find_last_not_of(" \t\r\n") - uFirst + 1);
}

} // namespace

bool isInvitationAddress(const std::string& sAddress) {
  const size_t uColon = sAddress.rfind(':');
  if (uColon == std::string::npos) return false;
  uint64_t uPort = 0;
  if (!parseNumber(sAddress.substr(uColon + 1), 65535, uPort) || uPort == 0) return false;
  std::istringstream parts(sAddress.substr(0, uColon));
  std::string sPart;
  int iParts = 0;
  while (std::getline(parts, sPart, '.')) {
    uint64_t uByte = 0;
    // The size limit stops long runs of zeros such as "0001"; "001" still passes as 1.
    if (sPart.size() > 3 || !parseNumber(sPart, 255, uByte)) return false;
    ++iParts;
  }
  // getline yields no empty part after a final dot, so "1.2.3.4.:80" also counts four parts and
  // needs the second test. Four parts guarantee that uColon is above 0, which keeps the index
  // valid.
  return iParts == 4 && sAddress[uColon - 1] != '.';
}

std::string formatSteamInvitation(const SteamInvitation& invitation) {
  if (invitation.uHostId == 0 || !isInvitationAddress(invitation.sAddress) ||
      !isWord(invitation.sPassphrase) || invitation.sPassphrase.size() > kMaxInvitationPassphraseSize ||
      !isName(invitation.sName))
    return {};
  return std::string(kKeyword) + " " + std::to_string(invitation.uHostId) + " " + invitation.sAddress + " " +
         invitation.sPassphrase + " " + invitation.sName;
}

bool parseSteamInvitation(const std::string& sText, SteamInvitation& out, std::string& sError) {
  // Reset first, so a caller's earlier invitation does not survive a failed parse.
  out = SteamInvitation{};
  if (sText.size() > kMaxInvitationSize) {
    sError = "the invitation is longer than " + std::to_string(kMaxInvitationSize) + " bytes";
    return false;
  }
  // Trimming lets pasted text carry a line end or outer spaces. Line breaks and tabs left after it
  // lie inside the line and are refused.
  const std::string sLine = trim(sText);
  if (sLine.find_first_of("\r\n\t") != std::string::npos) {
    sError = "the invitation is more than one line";
    return false;
  }
  // Four words and the name, each word after one space.
  std::string arrWords[4];
  size_t uAt = 0;
  for (std::string& sWord : arrWords) {
    const size_t uSpace = sLine.find(' ', uAt);
    if (uSpace == std::string::npos) {
      sError = "the invitation has too few fields";
      return false;
    }
    sWord = sLine.substr(uAt, uSpace - uAt);
    uAt = uSpace + 1;
  }
  const std::string sName = sLine.substr(uAt);
  SteamInvitation invitation;
  // The first check that fails sets the message, and the rest are skipped.
  if (arrWords[0] != kKeyword)
    sError = "the text is not an invitation (it does not start with \"invite\")";
  else if (!parseNumber(arrWords[1], UINT64_MAX, invitation.uHostId) || invitation.uHostId == 0)
    sError = "the host's user id is not a number";
  else if (!isInvitationAddress(arrWords[2]))
    sError = "the host's address is not a.b.c.d:port";
  else if (!isWord(arrWords[3]) || arrWords[3].size() > kMaxInvitationPassphraseSize)
    sError = "the passphrase is empty, too long or holds other characters";
  else if (!isName(sName))
    sError = "the host's name is empty, too long or holds control characters";
  // A failure is recognised by the text in sError alone, so the caller must pass the string in
  // empty.
  if (!sError.empty()) return false;
  invitation.sAddress = arrWords[2];
  invitation.sPassphrase = arrWords[3];
  invitation.sName = sName;
  out = std::move(invitation);
  return true;
}
