/*
 * Exercises what a player's services keep on disk in one directory: the identity key, the friends
 * list and the player's own presence. The tests write a file or let the services create it, then
 * open a second object on the same directory to see what was really saved. Damaged files must be
 * reported and left as they are, but with different results: a bad identity stops the start, while
 * a bad friends file costs only a warning. The lifecycle tests join these parts through SteamApi,
 * from construction to shutdown.
 */
#include "support/SteamTestSupport.h"

#include "core/GameSettings.h"
#include "core/RigworkException.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace steam_services_test {

namespace {

// A failed stat leaves the zeroed struct, so the result is 0 and the comparison with 0600 fails.
mode_t permissionsOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

} // namespace

TEST(SteamIdentityFile, IsCreatedPrivateAndGivesTheSameIdAgain) {
  LogCapture log;
  TempDir dir;
  const std::string sFile = (dir / "identity.key").string();
  // The first call finds an empty directory and creates the key; the second has to load that same
  // key. The id is derived from the public key, so equal keys mean equal ids, and a fresh
  // ephemeral identity gets another one.
  SteamIdentity first = SteamIdentity::loadOrCreate(sFile);
  EXPECT_EQ(permissionsOf(sFile), 0600u);
  SteamIdentity again = SteamIdentity::loadOrCreate(sFile);
  EXPECT_EQ(again.getUserId(), first.getUserId());
  EXPECT_EQ(again.getPublicKey(), first.getPublicKey());
  EXPECT_NE(first.getUserId(), 0u);
  EXPECT_EQ(first.getUserId(), SteamIdentity::deriveUserId(first.getPublicKey()));
  EXPECT_NE(SteamIdentity::createEphemeral().getUserId(), first.getUserId());
  // A loosened file is tightened again.
  ::chmod(sFile.c_str(), 0644);
  SteamIdentity loosened = SteamIdentity::loadOrCreate(sFile);
  EXPECT_EQ(loosened.getUserId(), first.getUserId());
  EXPECT_EQ(permissionsOf(sFile), 0600u);
}

TEST(SteamIdentityFile, DamagedFileIsRefusedAndKept) {
  LogCapture log;
  TempDir dir;
  // Lengths of 10, 65 and 64 bytes are all refused, each by an exception and with the file still
  // at its old size.
  for (const std::string& sContent : {std::string(10, 'x'), std::string(65, 'x'), std::string(64, 'x')}) {
    const std::filesystem::path path = dir / "identity.key";
    writeAll(path, sContent);
    EXPECT_THROW(SteamIdentity::loadOrCreate(path.string()), RigworkException) << sContent.size();
    EXPECT_EQ(std::filesystem::file_size(path), sContent.size()); // never replaced silently
  }
  EXPECT_TRUE(log.contains("is damaged"));
}

TEST(SteamIdentitySignature, OnlyTheKeyHoldersSignatureOfTheSameBytesVerifies) {
  SteamIdentity a = SteamIdentity::createEphemeral();
  SteamIdentity b = SteamIdentity::createEphemeral();
  const uint8_t arr[5] = {1, 2, 3, 4, 5};
  SteamIdentity::Signature signature = a.sign(arr, sizeof(arr));
  EXPECT_TRUE(SteamIdentity::verify(a.getPublicKey(), arr, sizeof(arr), signature));
  EXPECT_FALSE(SteamIdentity::verify(b.getPublicKey(), arr, sizeof(arr), signature));
  EXPECT_FALSE(SteamIdentity::verify(a.getPublicKey(), arr, 4, signature));
}

struct AccessCase {
  int32_t iMode;
  bool bAllowedAtConnect; // a stranger
  bool bFriendAtConnect;
  bool bStrangerAdmittedBeforePassphrase;
};

TEST(SteamFriendsState, ReadsFriendsAndKeepsOwnPresencePrivate) {
  LogCapture log;
  TempDir dir;
  // One good entry and two that are skipped: an id that is not a number and the id 0, which stands
  // for no user. load() still succeeds, because a bad entry costs only itself and a log line.
  writeAll(dir / "friends.json", R"({"friends": [
      {"id": "76561198000000001", "name": "Ada", "address": "127.0.0.1:27015", "presence": {"passphrase": "pw"}},
      {"id": "not a number", "name": "Broken"},
      {"id": "0"}]})");
  SteamFriends friends(dir.str());
  EXPECT_TRUE(friends.load());
  EXPECT_TRUE(friends.isFriend(76561198000000001ull));
  EXPECT_EQ(friends.getFriendRelationship(76561198000000001ull), SteamFriends::k_EFriendRelationshipFriend);
  EXPECT_EQ(friends.getFriendRelationship(42), SteamFriends::k_EFriendRelationshipNone);
  EXPECT_FALSE(friends.isFriend(0));
  EXPECT_EQ(friends.getFriendPersonaName(76561198000000001ull), "Ada");
  EXPECT_EQ(friends.getFriendAddress(76561198000000001ull), "127.0.0.1:27015");
  EXPECT_EQ(friends.getFriendRichPresence(76561198000000001ull, "passphrase"), "pw");
  // An unknown user gives an empty string, the same answer as a friend without that key.
  EXPECT_EQ(friends.getFriendRichPresence(42, "passphrase"), "");
  EXPECT_EQ(log.count("Skipped a friend entry"), 2u);

  EXPECT_TRUE(friends.setRichPresence("status", "Hosting game"));
  EXPECT_TRUE(friends.setRichPresence("connect", "-connect_steam_id 1 -friend_steam_id 1"));
  EXPECT_TRUE(friends.setRichPresence("connect", ""));
  // A value of 257 characters is refused and the earlier "status" stays, as the reread below
  // shows. Setting "connect" to an empty string, by contrast, succeeds and leaves nothing to read
  // back.
  EXPECT_FALSE(friends.setRichPresence("status", std::string(257, 'x')));
  EXPECT_EQ(permissionsOf(friends.getPresenceFile()), 0600u);
  SteamFriends reread(dir.str());
  reread.load();
  EXPECT_EQ(reread.getRichPresence("status"), "Hosting game");
  EXPECT_EQ(reread.getRichPresence("connect"), "");
  // Clearing has to reach the file as well, which is why a third object checks it.
  reread.clearRichPresence();
  SteamFriends cleared(dir.str());
  cleared.load();
  EXPECT_EQ(cleared.getRichPresence("status"), "");
}

TEST(SteamFriendsState, DamagedFileIsLoggedAndLeftAlone) {
  LogCapture log;
  TempDir dir;
  writeAll(dir / "friends.json", "{ not json");
  SteamFriends friends(dir.str());
  EXPECT_FALSE(friends.load());
  EXPECT_FALSE(friends.isFriend(1));
  EXPECT_TRUE(log.contains("Failed to parse"));
  // The start-up passes it on to the warning hook, and still starts.
  SteamApi api;
  std::vector<std::pair<int, std::string>> vecWarnings;
  // The hook is set before init, because the warning about the friends file is raised during the
  // start.
  api.setWarningMessageHook(
      [&](int iSeverity, const char* szText) { vecWarnings.emplace_back(iSeverity, szText); });
  ASSERT_TRUE(api.init(dir.str(), nullptr));
  ASSERT_EQ(vecWarnings.size(), 1u);
  EXPECT_EQ(vecWarnings[0].first, 1);
  EXPECT_NE(vecWarnings[0].second.find("could not be read"), std::string::npos);
  std::ifstream file(dir / "friends.json");
  std::string sText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(sText, "{ not json");
}

TEST(SteamApiLifecycle, StartsWithAStableIdTheSettingsNameAndShutsDown) {
  LogCapture log;
  TempDir dir;
  GameSettings settings((dir / "settings.json").string());
  uint64_t uId = 0;
  {
    // The constructor alone publishes the global pointer, while id, friends and sockets exist only
    // between init and shutdown. Callers must therefore expect null from getFriends and getSockets
    // outside that span.
    SteamApi api;
    EXPECT_EQ(g_rigworkSteamApi, &api);
    EXPECT_FALSE(api.isLoggedOn());
    EXPECT_EQ(api.getSteamId(), 0u);
    EXPECT_EQ(api.getFriends(), nullptr) << "no friends before the start";
    EXPECT_EQ(api.getSockets(), nullptr);
    ASSERT_TRUE(api.init(dir.str(), &settings));
    uId = api.getSteamId();
    EXPECT_NE(uId, 0u);
    EXPECT_EQ(api.getSockets()->getLocalUserId(), uId);
    EXPECT_EQ(api.getPersonaName(), SteamApi::kDefaultPersonaName);
    // The name is looked up in the settings at each call, so a change shows without a restart. The
    // settings are declared outside this block and so outlive the api that holds them.
    settings.setText("PlayerName", "Grace");
    EXPECT_EQ(api.getPersonaName(), "Grace");
    api.getFriends()->setRichPresence("status", "Hosting game");
    api.runCallbacks();
    api.shutdown();
    EXPECT_FALSE(api.isLoggedOn());
    EXPECT_EQ(api.getFriends(), nullptr) << "nor after the end";
    EXPECT_EQ(api.getSockets(), nullptr);
  }
  EXPECT_EQ(g_rigworkSteamApi, nullptr);
  // Presence does not outlive the session; the identity does.
  SteamFriends friends(dir.str());
  friends.load();
  EXPECT_EQ(friends.getRichPresence("status"), "");
  // A second start in the same directory, this time without settings, finds the stored key and so
  // gets the same id.
  SteamApi again;
  ASSERT_TRUE(again.init(dir.str(), nullptr));
  EXPECT_EQ(again.getSteamId(), uId);
}

TEST(SteamApiLifecycle, UnusableIdentityFailsTheStart) {
  LogCapture log;
  TempDir dir;
  // Five bytes are no usable key. init catches the failure, logs it and returns false, so no
  // exception reaches the caller.
  writeAll(dir / "identity.key", "short");
  SteamApi api;
  EXPECT_FALSE(api.init(dir.str(), nullptr));
  EXPECT_FALSE(api.isLoggedOn());
  EXPECT_TRUE(log.contains("Platform services unavailable"));
}

} // namespace steam_services_test
