#pragma once
// The invitation roles of the two-process game peer (InvitePeer.cpp):
//   boltvale_game_peer inviter <rendezvous file> <result file>
// An inviter hosts a new creative game from its menu; once it plays it opens the pause menu with
// Escape, clicks "Invite a friend" and reads the invitation the friends overlay shows, which it
// writes to the rendezvous file (and the frame it saw to "<result file>.ppm"). It hosts until a
// friend has joined and left again, then leaves and quits.
//   boltvale_game_peer invitee <rendezvous file> <result file>
// An invitee, in its main menu, opens the friends overlay with Shift+Tab, types a malformed line into
// its accept box and clicks Join (the overlay shows why it is refused), erases it, types the
// invitation and clicks Join; once it plays in the host's world it writes "joined <host id>" and
// leaves and quits.
// Exit 0 when every step was reached, 2 when the run ran out of time, 1 otherwise.
#include <string>

int runInvitePeer(const std::string& sRole, const std::string& sRendezvous, const std::string& sResult);
