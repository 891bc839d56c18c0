// Two game programs over UDP on 127.0.0.1: a host starts a new creative game from its menu, a
// client joins it by the join arguments, builds two blocks and a part with the mouse and the number
// keys, turns to the host's character and sees its player's name over its head and its body drawn
// where it stands, types a line into its chat window that the host's chat shows and sends back to
// its own, shows the line the host's player answers with, and leaves; the host merges the requests
// into one creation, which both sides hold alike, and saves it on leaving. A new host process opening the
// same save holds the same creation. Scripts on the two machines message each other through their Network
// handles.
#include "PeerProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace two_process_game_test {

namespace {

using namespace peer_process;

TEST(TwoProcessGame, AClientBuildsInAHostedCreativeGameAndTheSaveHoldsItsCreation) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const pid_t host = spawnPeer({"host", rendezvous.string(), (dir / "host.txt").string()}, dir / "host");
  const pid_t client =
      spawnPeer({"client", rendezvous.string(), (dir / "client.txt").string()}, dir / "client");
  const int iClient = waitExit(client);
  const int iHost = waitExit(host);
  ASSERT_EQ(iClient, 0) << report(dir / "client") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iHost, 0) << report(dir / "host");

  const std::string sHost = readAll(dir / "host.txt");
  const std::string sClient = readAll(dir / "client.txt");
  // Two blocks and a part in one creation: at least two shapes, one of each body origin.
  EXPECT_GE(std::count(sHost.begin(), sHost.end(), '\n'), 2) << sHost;
  EXPECT_EQ(sClient, sHost);
  // The client turned to the host's character: the tag over its head names the host's player, and
  // its text is drawn there.
  const std::string sTag = readAll(dir / "client.txt.tag");
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS"))
    std::filesystem::copy_file(dir / "client.txt.tag.ppm", std::filesystem::path(szShots) / "name-tag.ppm",
                               std::filesystem::copy_options::overwrite_existing);
  EXPECT_NE(sTag.find("on the head, text drawn"), std::string::npos) << sTag;
  // The view turned: the head stands elsewhere on the screen, and its tag is drawn over it there.
  EXPECT_NE(sTag.find("(moved), the tag on the head there, text drawn there"), std::string::npos) << sTag;
  const size_t uOpen = sTag.find('\''), uClose = sTag.find('\'', uOpen + 1);
  const size_t uNameOpen = sTag.find('\'', uClose + 1), uNameClose = sTag.find('\'', uNameOpen + 1);
  ASSERT_NE(uNameClose, std::string::npos) << sTag;
  EXPECT_EQ(sTag.substr(uOpen + 1, uClose - uOpen - 1),
            sTag.substr(uNameOpen + 1, uNameClose - uNameOpen - 1));
  EXPECT_GT(uClose, uOpen + 1) << "the tag has a name";
  // Below its tag the host's character's body is drawn: hidden for a frame, the pixels round its
  // bones change, the rest of the frame does not.
  const std::string sBody = readAll(dir / "client.txt.body");
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS"))
    if (std::filesystem::exists(dir / "client.txt.body.ppm"))
      std::filesystem::copy_file(dir / "client.txt.body.ppm",
                                 std::filesystem::path(szShots) / "other-body.ppm",
                                 std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(sBody.rfind("body drawn where it stands", 0), 0u) << sBody << report(dir / "client");
  // The client's chat line: the host's chat log shows it, and the client's
  // own log shows it as the host sent it back.
  const std::string sHostChat = readAll(dir / "host.txt.chat");
  const std::string sClientChat = readAll(dir / "client.txt.chat");
  EXPECT_NE(sHostChat.find("hello from the client"), std::string::npos) << sHostChat << report(dir / "host");
  EXPECT_NE(sClientChat.find("hello from the client"), std::string::npos)
      << sClientChat << report(dir / "client");
  // The host's player answered through its chat window: the joined client's chat shows the line
  // under the host's player's name.
  EXPECT_NE(sClientChat.find(": hello from the host"), std::string::npos)
      << sClientChat << report(dir / "client");
  // The host told everyone of the client's joining in the chat: a line of the host's own (no sender)
  // that the client's chat shows in words.
  EXPECT_NE(sHostChat.find(" #{CHAT_PLAYER_JOINED}"), std::string::npos) << sHostChat << report(dir / "host");
  EXPECT_NE(sClientChat.find(" joined the game"), std::string::npos) << sClientChat << report(dir / "client");
  // The client's leaving takes its character away before its player's script stops: no script of
  // the host errs on the way.
  const std::string sHostReport = report(dir / "host");
  EXPECT_EQ(sHostReport.find("Calling world dependent functions"), std::string::npos) << sHostReport;

  std::istringstream words(readAll(rendezvous));
  std::string sId, sAddress, sPassphrase, sSave;
  ASSERT_TRUE(words >> sId >> sAddress >> sPassphrase >> sSave);
  ASSERT_TRUE(std::filesystem::exists(sSave)) << sSave;
  std::filesystem::remove(rendezvous);

  const pid_t reopened = spawnPeer(
      {"host", rendezvous.string(), (dir / "reopened.txt").string(), "-open", sSave}, dir / "reopened");
  ASSERT_EQ(waitExit(reopened), 0) << report(dir / "reopened");
  EXPECT_EQ(readAll(dir / "reopened.txt"), sHost);
}

// Counts of the rows a new player adds to a save: saved player records, tools and containers; -1
// each while the file cannot be read (the game may hold its write lock for a moment).
struct SaveRows {
  int iPlayers = -1, iTools = -1, iContainers = -1;
  bool operator==(const SaveRows&) const = default;
};
SaveRows saveRows(const std::string& sSave) {
  SaveRows rows;
  sqlite3* pDb = nullptr;
  if (sqlite3_open_v2(sSave.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    const auto count = [&](const char* szSql) {
      sqlite3_stmt* pStatement = nullptr;
      int iCount = -1;
      if (sqlite3_prepare_v2(pDb, szSql, -1, &pStatement, nullptr) == SQLITE_OK &&
          sqlite3_step(pStatement) == SQLITE_ROW)
        iCount = sqlite3_column_int(pStatement, 0);
      sqlite3_finalize(pStatement);
      return iCount;
    };
    // A player's saved record: the host's record world 0xFFFE, kept with the save (flags 3).
    rows.iPlayers = count("SELECT COUNT(*) FROM GenericData WHERE worldId = 65534 AND flags = 3");
    rows.iTools = count("SELECT COUNT(*) FROM Tool");
    rows.iContainers = count("SELECT COUNT(*) FROM Container");
  }
  sqlite3_close_v2(pDb);
  return rows;
}

// The player record the save holds, as hexadecimal text; empty while there is none or the file
// cannot be read.
std::string savedPlayerRecord(const std::string& sSave) {
  std::string sHex;
  sqlite3* pDb = nullptr;
  if (sqlite3_open_v2(sSave.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* pStatement = nullptr;
    if (sqlite3_prepare_v2(pDb, "SELECT hex(data) FROM GenericData WHERE worldId = 65534 AND flags = 3", -1,
                           &pStatement, nullptr) == SQLITE_OK &&
        sqlite3_step(pStatement) == SQLITE_ROW)
      if (const unsigned char* sz = sqlite3_column_text(pStatement, 0))
        sHex = reinterpret_cast<const char*>(sz);
    sqlite3_finalize(pStatement);
  }
  sqlite3_close_v2(pDb);
  return sHex;
}

// What a keeper or returner wrote it holds: its place, and its first hotbar row's items by slot.
struct Held {
  float fX = NAN, fY = NAN, fZ = NAN;
  std::vector<std::string> vecSlots;
};
Held readHeld(const std::filesystem::path& file) {
  Held held;
  std::istringstream lines(readAll(file));
  for (std::string sLine; std::getline(lines, sLine);) {
    std::istringstream words(sLine);
    std::string sWord;
    words >> sWord;
    if (sWord == "place")
      words >> held.fX >> held.fY >> held.fZ;
    else if (sWord == "slot")
      held.vecSlots.push_back(sLine);
  }
  return held;
}

// The host's program is killed (SIGKILL) while it plays a new creative game: no leaving, no
// shutdown save. Before that its character walked away from the spawn and its hotbar changed (two
// slots swapped, one cleared), and the save came to hold that player's record with the place it
// stands at. The next game of the same user finds that player, with the same items in the same
// slots and the character where it stood, and the save gains no tools and containers; nor does it
// when that game is left and the world opened once more.
TEST(TwoProcessGame, AHostKilledInPlayFindsTheSamePlayerInventoryAndPlaceInTheNextGame) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const std::filesystem::path held = dir / "held.txt";
  const pid_t host = spawnPeer({"keeper", rendezvous.string(), held.string()}, dir / "home");
  ASSERT_GT(host, 0);
  // Playing: the rendezvous file names the save. Then the keeper walks, changes its hotbar and
  // waits for the periodic save of its player's record (half a minute of play at most).
  std::string sId, sAddress, sPassphrase, sSave, sSavedRecord;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (sSavedRecord.empty() && std::chrono::steady_clock::now() < end &&
         waitpid(host, nullptr, WNOHANG) == 0) {
    std::istringstream words(readAll(rendezvous));
    if (sSave.empty() && !(words >> sId >> sAddress >> sPassphrase >> sSave)) sSave.clear();
    std::istringstream saved(readAll(held.string() + ".saved"));
    saved >> sSavedRecord;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(sSave.empty()) << report(dir / "home");
  ASSERT_FALSE(sSavedRecord.empty()) << report(dir / "home");
  // The game is killed once the file holds that record and the player's tools and containers have
  // stood still for a while (the ones made as play starts are all in the file).
  SaveRows seen;
  auto stillSince = std::chrono::steady_clock::now();
  bool bRecordStored = false;
  const auto storeBound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < storeBound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const SaveRows now = saveRows(sSave);
    if (now.iPlayers < 0 || now.iTools < 0 || now.iContainers < 0) continue;
    if (!(now == seen)) {
      seen = now;
      stillSince = std::chrono::steady_clock::now();
    }
    const std::string sRow = savedPlayerRecord(sSave);
    bRecordStored = sRow.size() >= sSavedRecord.size() &&
                    sRow.compare(sRow.size() - sSavedRecord.size(), sSavedRecord.size(), sSavedRecord) == 0;
    if (bRecordStored && std::chrono::steady_clock::now() - stillSince > std::chrono::seconds(4)) break;
  }
  ASSERT_EQ(kill(host, SIGKILL), 0);
  waitpid(host, nullptr, 0);
  ASSERT_TRUE(bRecordStored) << "the save never held the player's record with its place\n"
                             << report(dir / "home");
  const SaveRows killed = saveRows(sSave);
  EXPECT_EQ(killed.iPlayers, 1) << "the save holds no player record when the game is killed";
  const Held before = readHeld(held);
  ASSERT_EQ(before.vecSlots.size(), 10u) << readAll(held);
  EXPECT_EQ(before.vecSlots[2], "slot 2 empty");

  // The next game, killed before and left through the menu after, and the one after that.
  for (const char* szGame : {"reopened after the kill", "reopened after leaving"}) {
    SCOPED_TRACE(szGame);
    const SaveRows previous = saveRows(sSave);
    const std::filesystem::path reopened = dir / "reopened.txt";
    std::filesystem::remove(reopened);
    std::filesystem::remove_all(dir / "home" / "logs");
    const pid_t returner = spawnPeer({"returner", sSave, reopened.string()}, dir / "home");
    ASSERT_EQ(waitExit(returner), 0) << report(dir / "home");
    const std::string sReport = report(dir / "home");
    EXPECT_NE(sReport.find("Loaded player 1 (for user "), std::string::npos) << sReport;
    EXPECT_EQ(sReport.find("Created player "), std::string::npos) << sReport;
    const Held after = readHeld(reopened);
    EXPECT_EQ(after.vecSlots, before.vecSlots) << readAll(reopened);
    EXPECT_LT(std::hypot(after.fX - before.fX, after.fY - before.fY), 0.5f)
        << "left at " << readAll(held) << "found at " << readAll(reopened);
    // A loaded player's kept tools are its own from the save: none is made anew, and no second
    // player's tools and containers come.
    const SaveRows now = saveRows(sSave);
    EXPECT_EQ(now.iPlayers, previous.iPlayers);
    EXPECT_EQ(now.iTools, previous.iTools) << "tools added at the load";
    EXPECT_EQ(now.iContainers, previous.iContainers) << "containers added at the load";
  }
}

// A friend joins with no files made by hand: the host's pause menu's "Invite a friend" shows its
// invitation in the friends overlay; the friend, in its main menu, opens its own overlay with
// Shift+Tab, is told why a malformed line is refused, types the invitation in and clicks Join, plays in the
// host's world and leaves. The host's log holds no error, neither of the join nor of the leaving.
TEST(TwoProcessGame, AFriendJoinsByTheInvitationInTheOverlayAndLeavesCleanly) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const pid_t host = spawnPeer({"inviter", rendezvous.string(), (dir / "host.txt").string()}, dir / "host",
                               {"RIGWORK_HOST_ADDRESS=127.0.0.1"});
  const pid_t guest =
      spawnPeer({"invitee", rendezvous.string(), (dir / "guest.txt").string()}, dir / "guest");
  const int iGuest = waitExit(guest);
  const int iHost = waitExit(host);
  ASSERT_EQ(iGuest, 0) << report(dir / "guest") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iHost, 0) << report(dir / "host");
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS"))
    std::filesystem::copy_file(dir / "host.txt.ppm", std::filesystem::path(szShots) / "invitation.ppm",
                               std::filesystem::copy_options::overwrite_existing);

  // The invitation names the host, where it listens (as its log says) and its passphrase.
  std::istringstream words(readAll(rendezvous));
  std::string sKeyword, sId, sAddress, sPassphrase;
  ASSERT_TRUE(words >> sKeyword >> sId >> sAddress >> sPassphrase);
  EXPECT_EQ(sKeyword, "invite");
  EXPECT_EQ(readAll(dir / "guest.txt"), "joined " + sId + "\n");
  const std::string sGuest = report(dir / "guest");
  EXPECT_NE(sGuest.find("shown: This invitation cannot be used: the host's address is not a.b.c.d:port"),
            std::string::npos)
      << sGuest;
  EXPECT_NE(sGuest.find("An invitation is refused: the host's address"), std::string::npos) << sGuest;
  const std::string sHostLog = report(dir / "host");
  const std::string sPort = sAddress.substr(sAddress.rfind(':'));
  EXPECT_NE(sHostLog.find("Hosting: listening on 0.0.0.0" + sPort + ", friends join at " + sAddress),
            std::string::npos)
      << sHostLog;
  EXPECT_EQ(sHostLog.find(sPassphrase), std::string::npos) << "the passphrase is never logged";
  // From hosting on, through the friend's joining and leaving, the host logs no error.
  const size_t uHosting = sHostLog.find("Hosting: listening on ");
  ASSERT_NE(uHosting, std::string::npos) << sHostLog;
  EXPECT_EQ(sHostLog.find("ERROR", uHosting), std::string::npos) << sHostLog.substr(uHosting);
  EXPECT_EQ(sHostLog.find("Calling world dependent functions"), std::string::npos) << sHostLog;
  // The guest's friends file holds the host now, readable by its owner only.
  const std::filesystem::path friends = dir / "guest" / "user" / "friends.json";
  EXPECT_NE(readAll(friends).find("\"" + sId + "\""), std::string::npos);
  EXPECT_EQ(std::filesystem::status(friends).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The host's messages to its players show on every player's window, a joined client's and the
// host's own: a server line in the chat, the HUD text of a full inventory and an alert on the HUD's
// alert line, and the warning of a creation moving too fast as a pop-up.
TEST(TwoProcessGame, TheHostsServerLineHudTextWarningAndAlertShowOnEveryPlayersWindow) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const pid_t host = spawnPeer({"herald", rendezvous.string(), (dir / "host.txt").string()}, dir / "host");
  const pid_t client =
      spawnPeer({"hearer", rendezvous.string(), (dir / "client.txt").string()}, dir / "client");
  const int iClient = waitExit(client);
  const int iHost = waitExit(host);
  ASSERT_EQ(iClient, 0) << report(dir / "client") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iHost, 0) << report(dir / "host");
  for (const char* szSide : {"client", "host"}) {
    const std::string sShown = "\n" + readAll(dir / (std::string(szSide) + ".txt"));
    SCOPED_TRACE(std::string("on the ") + szSide + "'s window:" + sShown);
    EXPECT_NE(sShown.find("\nchat: Herald: a line from the host\n"), std::string::npos);
    EXPECT_NE(sShown.find("\nalert line: The inventory is full\n"), std::string::npos);
    EXPECT_NE(sShown.find("\npop-up: Creation too fast / A creation moved so fast that it may pass through "
                          "walls. It was slowed down.\n"),
              std::string::npos);
    EXPECT_NE(sShown.find("\nalert line: The host's alert\n"), std::string::npos);
  }
}

// A client whose passphrase is wrong is refused: it returns to the menu showing why, and the host
// plays on until it is told to end.
TEST(TwoProcessGame, ARefusedJoinReturnsToTheMenuWithItsMessage) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const std::filesystem::path until = dir / "end";
  const pid_t host = spawnPeer(
      {"host", rendezvous.string(), (dir / "host.txt").string(), "-until", until.string()}, dir / "host");
  const pid_t client =
      spawnPeer({"refused", rendezvous.string(), (dir / "refused.txt").string()}, dir / "client");
  const int iClient = waitExit(client);
  std::ofstream(until) << "end\n";
  const int iHost = waitExit(host);
  ASSERT_EQ(iClient, 0) << report(dir / "client") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iHost, 0) << report(dir / "host");
  const std::string sShown = readAll(dir / "refused.txt");
  EXPECT_EQ(sShown.rfind("CONNECTION_LOST: ", 0), 0u) << sShown;
  const std::string sHostLog = report(dir / "host");
  EXPECT_EQ(sHostLog.find("Created character: id=2"), std::string::npos) << sHostLog;
}

// Scripts across the two machines: a joined client's player script sends its server side a
// message over the network; the host's side hears it from that player, answers that player alone
// and sets the instance's client data, and both reach the same instance on the client. A call
// only a host may make raises its error on the client.
TEST(TwoProcessGame, APlayerScriptsMessagesReachItsOtherSideOnTheOtherMachine) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const std::filesystem::path until = dir / "end";
  const pid_t host = spawnPeer(
      {"host", rendezvous.string(), (dir / "host.txt").string(), "-until", until.string()}, dir / "host");
  const pid_t client =
      spawnPeer({"messenger", rendezvous.string(), (dir / "messenger.txt").string()}, dir / "client");
  const int iClient = waitExit(client);
  std::ofstream(until) << "end\n";
  const int iHost = waitExit(host);
  ASSERT_EQ(iClient, 0) << report(dir / "client") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iHost, 0) << report(dir / "host");

  // The host heard 41 from the client's player, in that player's own script instance.
  const std::string sHeard = readAll(dir / "host.txt.ping");
  const size_t uFrom = sHeard.find(" from "), uTo = sHeard.find(" to ");
  ASSERT_EQ(sHeard.rfind("41 from ", 0), 0u) << sHeard << report(dir / "host");
  ASSERT_NE(uTo, std::string::npos) << sHeard;
  const std::string sName = sHeard.substr(uFrom + 6, uTo - uFrom - 6);
  EXPECT_EQ(sHeard.substr(uTo + 4), sName + "\n") << "the instance of the sending player";
  EXPECT_FALSE(sName.empty());
  // The client got the answer addressed to it and the client data on their channel.
  const std::string sGot = readAll(dir / "messenger.txt");
  EXPECT_EQ(sGot.rfind("pong 42 for " + sName + "\nclient data 41 on channel 2\nserver only: ", 0), 0u)
      << sGot << report(dir / "client");
  EXPECT_NE(sGot.find("Sandbox violation: calling server function from client callback."), std::string::npos)
      << sGot;
}

// A joined client changes its look in the customisation window of play: its machine does not wear
// it until the host has taken it, dressed the client's character in it and sent it back; the host's
// drawing of that character takes the same change.
TEST(TwoProcessGame, AClientsNewLookIsWornByTheHostAndComesBackToIt) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const std::filesystem::path until = dir / "end";
  const pid_t host = spawnPeer(
      {"host", rendezvous.string(), (dir / "host.txt").string(), "-until", until.string()}, dir / "host");
  const pid_t client =
      spawnPeer({"dresser", rendezvous.string(), (dir / "dresser.txt").string()}, dir / "client");
  const int iClient = waitExit(client);
  std::ofstream(until) << "end\n";
  const int iHost = waitExit(host);
  ASSERT_EQ(iClient, 0) << report(dir / "client") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iHost, 0) << report(dir / "host");

  const std::string sWorn = readAll(dir / "dresser.txt");
  unsigned uBefore = 0, uAfter = 0;
  ASSERT_EQ(std::sscanf(sWorn.c_str(), "hair %u -> %u", &uBefore, &uAfter), 2)
      << sWorn << report(dir / "client");
  EXPECT_NE(uBefore, uAfter);
  // The host dressed the client's character in the same change.
  EXPECT_EQ(readAll(dir / "host.txt.dress"),
            "hair " + std::to_string(uBefore) + " -> " + std::to_string(uAfter) + ", dressed\n")
      << report(dir / "host");
}

// Three game programs: a host and two clients joined over UDP. One client builds through its window
// with the hotbar's tools (a row of blocks, one of them broken with the sledgehammer, a part turned
// before it is built, a switch wired to a lamp with the connect tool and turned on with E, a block
// painted, a block let fall free from its lift and welded onto the row with the weld tool); its own
// copy of the world shows each change only once the host made it. The other client, which only
// looks on, and the host then hold the same world: the same shapes and colours, the switch driving
// the lamp, both on, the welded block in the row's body. A new host opening the save holds the
// same creations.
TEST(TwoProcessGame, AClientsToolsReachTheHostAndTheOtherClient) {
  TempDir dir;
  const std::filesystem::path rendezvous = dir / "rendezvous";
  const std::filesystem::path until = dir / "end";
  const pid_t host = spawnPeer(
      {"host", rendezvous.string(), (dir / "host.txt").string(), "-until", until.string()}, dir / "host");
  const pid_t watcher =
      spawnPeer({"watcher", rendezvous.string(), (dir / "watcher.txt").string()}, dir / "watcher");
  const pid_t tinkerer =
      spawnPeer({"tinkerer", rendezvous.string(), (dir / "tinkerer.txt").string()}, dir / "tinkerer");
  const int iTinkerer = waitExit(tinkerer);
  // What the tinkerer's copy holds is what the watcher's must come to hold.
  if (std::filesystem::exists(dir / "tinkerer.txt"))
    std::filesystem::copy_file(dir / "tinkerer.txt", dir / "watcher.txt.expect");
  else
    std::ofstream(dir / "watcher.txt.expect") << "the tinkerer wrote nothing\n";
  const int iWatcher = waitExit(watcher);
  std::ofstream(until) << "end\n";
  const int iHost = waitExit(host);
  ASSERT_EQ(iTinkerer, 0) << report(dir / "tinkerer") << "\n---- host ----\n" << report(dir / "host");
  ASSERT_EQ(iWatcher, 0) << report(dir / "watcher");
  ASSERT_EQ(iHost, 0) << report(dir / "host");

  const std::string sTinkerer = readAll(dir / "tinkerer.txt");
  const std::string sWatcher = readAll(dir / "watcher.txt");
  const std::string sHost = readAll(dir / "host.txt");
  EXPECT_EQ(sWatcher, sTinkerer);
  EXPECT_EQ(sHost, sTinkerer);
  // The painted block, the switch driving the lamp, and both on (each line found after a line end).
  const std::string sSeen = "\n" + sHost;
  EXPECT_NE(sSeen.find("colour ff2040c0"), std::string::npos) << sSeen;
  const size_t uSwitch = sSeen.find("\n  Switch ");
  ASSERT_NE(uSwitch, std::string::npos) << sSeen;
  EXPECT_EQ(sSeen.find("\n    drives part Headlight ", uSwitch), sSeen.find('\n', uSwitch + 1)) << sSeen;
  for (const char* szPart : {"Switch", "Headlight"}) {
    const size_t uPart = sSeen.find(std::string("\n  part ") + szPart + " ");
    ASSERT_NE(uPart, std::string::npos) << szPart << "\n" << sSeen;
    const std::string sLine = sSeen.substr(uPart + 1, sSeen.find('\n', uPart + 1) - uPart - 1);
    EXPECT_EQ(sLine.substr(sLine.size() - 3), " on") << sLine;
  }
  // The weld: the block the tinkerer picked up and the standing block it went onto are shapes of
  // one body on the host (and so, above, on the watcher).
  std::istringstream weld(readAll(dir / "tinkerer.txt.weld"));
  std::string sStanding, sWelded;
  ASSERT_TRUE(std::getline(weld, sStanding) && std::getline(weld, sWelded)) << report(dir / "tinkerer");
  bool bOneBody = false;
  for (size_t uBody = sSeen.find("\n  body of\n"); uBody != std::string::npos && !bOneBody;
       uBody = sSeen.find("\n  body of\n", uBody + 1)) {
    const size_t uEnd = sSeen.find("\n  body of\n", uBody + 1);
    const std::string sBody =
        sSeen.substr(uBody, uEnd == std::string::npos ? std::string::npos : uEnd - uBody) + "\n";
    bOneBody = sBody.find("\n    " + sStanding + "\n") != std::string::npos &&
               sBody.find("\n    " + sWelded + "\n") != std::string::npos;
  }
  EXPECT_TRUE(bOneBody) << sStanding << "\n" << sWelded << "\n" << sSeen;

  // A new host opening the save holds the same creations, the weld with them.
  std::istringstream words(readAll(rendezvous));
  std::string sId, sAddress, sPassphrase, sSave;
  ASSERT_TRUE(words >> sId >> sAddress >> sPassphrase >> sSave);
  ASSERT_TRUE(std::filesystem::exists(sSave)) << sSave;
  std::filesystem::remove(rendezvous);
  const pid_t reopened = spawnPeer(
      {"host", rendezvous.string(), (dir / "reopened.txt").string(), "-open", sSave}, dir / "reopened");
  ASSERT_EQ(waitExit(reopened), 0) << report(dir / "reopened");
  EXPECT_EQ(readAll(dir / "reopened.txt"), readAll(dir / "host.txt.creations"));
}

} // namespace

} // namespace two_process_game_test
