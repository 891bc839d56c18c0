#pragma once
// The roles of the two-process game peer that carry the host's messages to its players
// (NoticePeer.cpp):
//   boltvale_game_peer herald <rendezvous file> <result file>
// A herald hosts a new creative game from its menu and writes the rendezvous file once it listens.
// Once "<rendezvous file>.ready" exists (a hearer plays in its world) it sends every player, its own
// included, one message of each kind in turn, each through the host's own sending path: a server
// line under a title ("Herald"), the HUD text a full inventory sends, a player warning as the
// physics sends for a creation moving too fast, and an alert. It sends the next once its own window
// and the hearer's ("<rendezvous file>.seen") show the last, or a minute has gone. Then it writes
// "<rendezvous file>.end", waits for the hearer to leave, writes what its own window showed to the
// result file, leaves and quits.
//   boltvale_game_peer hearer <rendezvous file> <result file>
// A hearer joins the host the rendezvous file names; once it plays with its interface built it
// writes "<rendezvous file>.ready", then writes what its window shows of the host's messages to
// "<rendezvous file>.seen" as they come, until "<rendezvous file>.end" exists; then it writes them
// to its result file, leaves and quits.
// What a window showed, a line each: "chat: <a chat log line>", "alert line: <the HUD's alert line>",
// "pop-up: <title> / <message>". Exit 0 when every step was reached, 2 when the run ran out of
// time, 1 otherwise.
#include <string>

int runNoticePeer(const std::string& sRole, const std::string& sRendezvous, const std::string& sResult);
