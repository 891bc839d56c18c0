/*
 * Checks the one-line text by which a host invites a friend, first as pure formatting and parsing,
 * then through two SteamApi instances. The line carries the word invite, the host's id, its
 * address with port, the passphrase and the name, in that order and parted by spaces. Formatting
 * answers an empty string for fields it could not read back, while parsing answers false with a
 * reason. Accepting a line writes the host into friends.json and queues a join request, which is
 * delivered by runCallbacks. Throughout, the passphrase must stay out of logs and error texts.
 */
#include "support/SteamTestSupport.h"

#include "support/LogCapture.h"

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "platform/steam/SteamInvitation.h"
#include "platform/steam/SteamSockets.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace steam_invitation_test {

namespace {

// Also the needle of the searches in logs and error texts, so it has to be a string that would not
// turn up there by chance. It holds no space, as the format demands of a passphrase.
const std::string kPassphrase = "5e0b1a52-8d4c-4f0e-9a51-2b7c3d9e6f10";

TEST(SteamInvitationText, ReadsBackWhatItWrote) {
  // The cases sit on the limits that must still pass: ids 1 and UINT64_MAX, ports 1 and 65535, a
  // passphrase of exactly the largest size. Names may hold spaces and non-ASCII letters; a space
  // is no trouble there because the name is the last field.
  const std::vector<SteamInvitation> vecCases = {
      {76561198000000001ull, "Ada", "127.0.0.1:41234", kPassphrase},
      {1, "Two Words", "10.0.0.255:1", "x"},
      {UINT64_MAX, "Grüße ü", "255.255.255.255:65535", std::string(kMaxInvitationPassphraseSize, 'p')},
  };
  for (const SteamInvitation& invitation : vecCases) {
    const std::string sText = formatSteamInvitation(invitation);
    ASSERT_FALSE(sText.empty()) << invitation.sName;
    EXPECT_EQ(sText.find('\n'), std::string::npos);
    SteamInvitation back;
    std::string sError;
    // A pasted line often brings white space along.
    ASSERT_TRUE(parseSteamInvitation("  " + sText + "\r\n", back, sError)) << sText << ": " << sError;
    EXPECT_EQ(back.uHostId, invitation.uHostId);
    EXPECT_EQ(back.sName, invitation.sName);
    EXPECT_EQ(back.sAddress, invitation.sAddress);
    EXPECT_EQ(back.sPassphrase, invitation.sPassphrase);
  }
}

TEST(SteamInvitationText, FieldsThatWouldNotReadBackMakeNoInvitation) {
  // Each case spoils one field of an otherwise good invitation. A passphrase of "two words", for
  // example, would read back as the passphrase "two" and the name "words Ada", so the formatter
  // has to refuse it.
  const std::vector<SteamInvitation> vecCases = {
      {0, "Ada", "127.0.0.1:41234", kPassphrase},
      {7, "Ada", "0.0.0.1", kPassphrase},
      {7, "Ada", "127.0.0.1:41234", ""},
      {7, "Ada", "127.0.0.1:41234", "two words"},
      {7, "", "127.0.0.1:41234", kPassphrase},
      {7, std::string(kMaxInvitationNameSize + 1, 'n'), "127.0.0.1:41234", kPassphrase},
      {7, "Line\nbreak", "127.0.0.1:41234", kPassphrase},
  };
  for (const SteamInvitation& invitation : vecCases)
    EXPECT_EQ(formatSteamInvitation(invitation), "") << invitation.sName << " " << invitation.sAddress;
}

TEST(SteamInvitationText, MalformedTooLongAndWrongFieldsAreRefusedWithoutThePassphrase) {
  struct Case {
    std::string sText;
    const char* szReason;
  };
  const std::string sGood = "invite 7 127.0.0.1:41234 " + kPassphrase + " Ada";
  // Each reason is a fragment that the error must contain, which shows that the intended check
  // refused the text. 18446744073709551616 is UINT64_MAX + 1. The control character's literal is
  // split because "\x01da" would read d and a as further hex digits. The last case exceeds the
  // limit by trailing spaces alone, so these count towards the length.
  const std::vector<Case> vecCases = {
      {"", "too few fields"},
      {"hello there", "too few fields"},
      {"invite 7 127.0.0.1:41234 " + kPassphrase, "too few fields"},
      {"invitation 7 127.0.0.1:41234 " + kPassphrase + " Ada", "not an invitation"},
      {"invite 0 127.0.0.1:41234 " + kPassphrase + " Ada", "user id"},
      {"invite -7 127.0.0.1:41234 " + kPassphrase + " Ada", "user id"},
      {"invite 18446744073709551616 127.0.0.1:41234 " + kPassphrase + " Ada", "user id"},
      {"invite 7 127.0.0.1 " + kPassphrase + " Ada", "address"},
      {"invite 7 127.0.0.1:0 " + kPassphrase + " Ada", "address"},
      {"invite 7 127.0.0.1:65536 " + kPassphrase + " Ada", "address"},
      {"invite 7 256.0.0.1:41234 " + kPassphrase + " Ada", "address"},
      {"invite 7 1.2.3:41234 " + kPassphrase + " Ada", "address"},
      {"invite 7 host.example:41234 " + kPassphrase + " Ada", "address"},
      {"invite 7 127.0.0.1:41234 " + std::string(kMaxInvitationPassphraseSize + 1, 'p') + " Ada",
       "passphrase"},
      {"invite 7 127.0.0.1:41234 " + kPassphrase + " " + std::string(kMaxInvitationNameSize + 1, 'n'),
       "name"},
      {"invite 7 127.0.0.1:41234 " + kPassphrase +
           " A\x01"
           "da",
       "name"},
      {sGood + "\n" + sGood, "more than one line"},
      {sGood + std::string(kMaxInvitationSize, ' '), "longer than"},
  };
  for (const Case& c : vecCases) {
    SteamInvitation out;
    // A value that no case contains, so the zero expected below proves that a refused parse resets
    // the output rather than leaving it untouched.
    out.uHostId = 99;
    std::string sError;
    EXPECT_FALSE(parseSteamInvitation(c.sText, out, sError)) << c.sText;
    EXPECT_NE(sError.find(c.szReason), std::string::npos) << c.sText << ": " << sError;
    EXPECT_EQ(sError.find(kPassphrase), std::string::npos) << sError;
    EXPECT_EQ(out.uHostId, 0u) << "nothing half read is handed out";
  }
  SteamInvitation out;
  std::string sError;
  // The counterpart: the unspoilt line parses, so the refusals above come from what was changed in
  // it.
  EXPECT_TRUE(parseSteamInvitation(sGood, out, sError)) << sError;
}

// The low nine permission bits, without the file type. The struct starts zeroed, so a failed stat
// gives 0, which does not match the expected 0600.
mode_t permissionsOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// A host's invitation, accepted by a friend's services: the host is recorded in the friend's
// friends.json beside the friends it had, and the join request naming the host is heard in the
// next runCallbacks, once.
TEST(SteamInvitationAccept, RecordsTheHostAndRaisesTheJoinRequest) {
  LogCapture log;
  TempDir dir;
  // Sets the address that the invitation will name. It is unset again after the host's block, so
  // neither the guest nor later tests in this process inherit it.
  setenv("RIGWORK_HOST_ADDRESS", "127.0.0.1", 1);
  std::string sInvitation;
  uint64_t uHostId = 0;
  {
    // The host lives only in this block. The guest therefore accepts from the text alone, with no
    // host running.
    SteamApi host;
    ASSERT_TRUE(host.init((dir / "host").string(), nullptr));
    EXPECT_EQ(host.getInvitationText(), "") << "no invitation before it hosts";
    SteamConnectOptions options;
    ASSERT_NE(host.getSockets()->createListenSocket(0, options), k_HSteamListenSocket_Invalid);
    EXPECT_EQ(host.getInvitationText(), "") << "no invitation before the passphrase is published";
    host.getFriends()->setRichPresence("passphrase", kPassphrase);
    sInvitation = host.getInvitationText();
    uHostId = host.getSteamId();
    const std::string sBound = host.getSockets()->getListenAddresses().at(0);
    EXPECT_EQ(sInvitation, "invite " + std::to_string(uHostId) + " 127.0.0.1" +
                               sBound.substr(sBound.rfind(':')) + " " + kPassphrase + " " +
                               SteamApi::kDefaultPersonaName);
  }
  unsetenv("RIGWORK_HOST_ADDRESS");

  std::filesystem::create_directories(dir / "friend");
  writeAll(dir / "friend" / "friends.json",
           R"({"friends": [{"id": "42", "name": "Old", "address": "127.0.0.1:1"}]})");
  SteamApi guest;
  ASSERT_TRUE(guest.init((dir / "friend").string(), nullptr));
  std::vector<GameRichPresenceJoinRequested> vecHeard;
  guest.setJoinRequestedHandler([&](const GameRichPresenceJoinRequested& r) { vecHeard.push_back(r); });
  std::string sError;
  ASSERT_TRUE(guest.acceptInvitation(sInvitation, sError)) << sError;
  EXPECT_TRUE(vecHeard.empty()) << "heard in runCallbacks, not inside the accept";
  guest.runCallbacks();
  ASSERT_EQ(vecHeard.size(), 1u);
  EXPECT_EQ(vecHeard[0].m_steamIDFriend, uHostId);
  EXPECT_EQ(std::string(vecHeard[0].m_rgchConnect),
            "-connect_steam_id " + std::to_string(uHostId) + " -friend_steam_id " + std::to_string(uHostId));
  guest.runCallbacks();
  EXPECT_EQ(vecHeard.size(), 1u);

  SteamFriends* pFriends = guest.getFriends();
  EXPECT_TRUE(pFriends->isFriend(uHostId));
  EXPECT_EQ(pFriends->getFriendRichPresence(uHostId, "passphrase"), kPassphrase);
  // rfind with start 0 returns 0 only when the address begins with this text; the port differs
  // from run to run.
  EXPECT_EQ(pFriends->getFriendAddress(uHostId).rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(pFriends->getFriendPersonaName(uHostId), SteamApi::kDefaultPersonaName);
  // The file holds both friends, readable by its owner only (it holds a passphrase).
  EXPECT_EQ(permissionsOf(dir / "friend" / "friends.json"), 0600u);
  // A separate object reads the file afresh, so these checks see what was saved and not what the
  // guest holds in memory. Friend 42 shows that the older entry survived the rewrite.
  SteamFriends reread((dir / "friend").string());
  ASSERT_TRUE(reread.load());
  EXPECT_TRUE(reread.isFriend(42));
  EXPECT_EQ(reread.getFriendRichPresence(uHostId, "passphrase"), kPassphrase);
  EXPECT_FALSE(log.contains(kPassphrase)) << "the passphrase is never logged";
}

TEST(SteamInvitationAccept, AMalformedInvitationOrADamagedFriendsFileWritesNothing) {
  LogCapture log;
  TempDir dir;
  SteamApi guest;
  ASSERT_TRUE(guest.init(dir.path().string(), nullptr));
  int iHeard = 0;
  guest.setJoinRequestedHandler([&](const GameRichPresenceJoinRequested&) { ++iHeard; });
  std::string sError;
  EXPECT_FALSE(guest.acceptInvitation("invite 7 127.0.0.1 " + kPassphrase + " Ada", sError));
  EXPECT_NE(sError.find("address"), std::string::npos) << sError;
  EXPECT_TRUE(log.contains("An invitation is refused: the host's address"));
  EXPECT_FALSE(std::filesystem::exists(dir / "friends.json"));
  // This player's own invitation is no friend's.
  sError.clear();
  EXPECT_FALSE(guest.acceptInvitation(
      "invite " + std::to_string(guest.getSteamId()) + " 127.0.0.1:5 " + kPassphrase + " Me", sError));
  EXPECT_FALSE(std::filesystem::exists(dir / "friends.json"));
  // A damaged friends file is kept as it is, and the join is not raised.
  writeAll(dir / "friends.json", "{ damaged");
  sError.clear();
  // This invitation is well formed and from another user, so only the unreadable friends file can
  // refuse it.
  EXPECT_FALSE(guest.acceptInvitation("invite 7 127.0.0.1:5 " + kPassphrase + " Ada", sError));
  EXPECT_EQ(readAll(dir / "friends.json"), "{ damaged");
  // Callbacks run once after all three refusals, so a join request queued by any of them would be
  // counted here.
  guest.runCallbacks();
  EXPECT_EQ(iHeard, 0);
  EXPECT_FALSE(log.contains(kPassphrase));
}

} // namespace

} // namespace steam_invitation_test
