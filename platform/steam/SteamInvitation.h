#pragma once
// The invitation a host hands a friend by hand (pasted into a chat, say): one line of text with
// everything the friend's game needs to reach the host and be let in.
//
//   invite <host user id> <address:port> <passphrase> <host's name>
//
// The name is the rest of the line and may hold spaces. The passphrase lets the friend in, so the
// text is shown and copied only, never logged. A wrong id or address in an invitation only fails to
// connect: the host still proves its id in the signed handshake.
#include <cstddef>
#include <cstdint>
#include <string>

struct SteamInvitation {
  uint64_t uHostId = 0;
  std::string sName;
  std::string sAddress; // "a.b.c.d:port"
  std::string sPassphrase;
};

// The limits of a well-formed invitation.
constexpr size_t kMaxInvitationSize = 512;
constexpr size_t kMaxInvitationNameSize = 64;
constexpr size_t kMaxInvitationPassphraseSize = 64;

// The one line for the invitation; empty when a field would not read back (a zero id, a bad
// address, an empty or oversized passphrase or name).
std::string formatSteamInvitation(const SteamInvitation& invitation);
// Reads a line made by formatSteamInvitation; white space around it (a pasted line break) is
// ignored. False with the reason in sError (which never repeats the passphrase) when it is not one.
bool parseSteamInvitation(const std::string& sText, SteamInvitation& out, std::string& sError);
// "a.b.c.d:port": four decimal numbers up to 255 and a port from 1 to 65535.
bool isInvitationAddress(const std::string& sAddress);
