#pragma once
// The roles of the two-process game peer that keep a player across games (KeeperPeer.cpp):
//   boltvale_game_peer keeper <rendezvous file> <held file>
// A keeper hosts a new creative game from its menu and writes the rendezvous file once it listens.
// Its character walks away from the spawn with W; its hotbar changes as a player's would (the
// first and sixth slots' items swapped, the third cleared, through the inventory's own requests);
// once the host's inventory holds that and the character stands still it writes what it holds to
// the held file. Once the player's saved record (the one the save stores) holds that place, it
// writes the record's stored bytes (hexadecimal) to "<held file>.saved". It then plays on until it
// is killed.
//   boltvale_game_peer returner <save> <held file>
// A returner opens the save, and once its character has stood a moment writes what it holds to
// the held file, leaves and quits.
// What a player holds: "place <x> <y> <z>" (its character's position), then "slot <i> <item uuid>"
// (or "slot <i> empty") for each of the first row's ten slots as the host's inventory holds them.
// Exit 0 when every step was reached, 2 when the run ran out of time, 1 otherwise.
#include <string>

int runKeeperPeer(const std::string& sRole, const std::string& sPath, const std::string& sHeld);
