#pragma once
// Joining a friend's game through the platform's friends service: the join arguments on the
// command line or in a join request, the friend's published rich presence, and the service's own
// warnings.
#include "platform/steam/SteamOverlay.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Reads "-connect_steam_id <id>" and "-friend_steam_id <id>" from a command-line text (a later
// occurrence replaces an earlier one). True when both ids are non-zero; an id that is not a
// number logs its parse error and gives false.
bool parseSteamJoinArguments(std::string_view text, uint64_t& uConnectId, uint64_t& uFriendId);

// The friends service's rich presence of a friend ("passphrase"); the service installs the
// lookup, without it every value is empty.
using RichPresenceLookup = std::function<std::string(uint64_t uFriendId, const std::string& sKey)>;
void setRichPresenceLookup(RichPresenceLookup lookup);
std::string getFriendRichPresence(uint64_t uFriendId, const std::string& sKey);

// The service's warning hook: messages (severity 0) are logged, warnings also shown as an
// "ERROR_MESSAGE" pop-up, except the duplicated cloud-upload warning.
void logSteamWarning(int iSeverity, const char* szText);

// A join request raised while the game runs (the friend's id and the connect text) is the
// platform's GameRichPresenceJoinRequested.
