// The name a player is known by in a game: the host's record of the player (which the others'
// name tags and the chat show) carries the user's own name on the platform, the "PlayerName"
// setting (which the user writes into its settings file), or the platform's default name without
// one, never a name of the game's own.
#include "Boltvale/program/BuildingDriver.h"
#include "core/GameSettings.h"
#include "platform/steam/SteamApi.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace player_name_program_test {

namespace {

using namespace building_driver;

TEST_F(BuildingProgram, APlayerIsKnownInTheGameByTheUsersOwnName) {
  struct Case {
    const char* szWhat;
    const char* szFile;    // the name the user wrote into its settings file, none when null
    const char* szSetting; // the "PlayerName" setting set in the running game, none when null
    std::string sKnownAs;
  };
  for (const Case& c : {Case{"a user without a name", nullptr, nullptr, SteamApi::kDefaultPersonaName},
                        Case{"a user who wrote its name into its settings", "Ada", nullptr, "Ada"},
                        Case{"a user who named itself", nullptr, "Grace", "Grace"}}) {
    SCOPED_TRACE(c.szWhat);
    if (c.szFile != nullptr) {
      // The settings as a user edits them: the file the game wrote, with the name added.
      const std::filesystem::path file = test_settings::settingsFile(m_user.path());
      Json::Value root(Json::objectValue);
      std::ifstream in(file, std::ios::binary);
      Json::CharReaderBuilder builder;
      std::string sErrors;
      ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &sErrors)) << sErrors;
      in.close();
      root["PlayerName"] = c.szFile;
      std::ofstream(file, std::ios::binary | std::ios::trunc) << Json::StyledWriter().write(root);
    }
    m_fnAtMenu = [&c] {
      if (c.szSetting != nullptr && g_rigworkGameSettings != nullptr)
        g_rigworkGameSettings->setText("PlayerName", c.szSetting);
    };
    std::string sKnownAs;
    const std::vector<Step> vecSteps = {
        {"the host knows the player", [](MyPlayer&) {},
         [&](MyPlayer& player) {
           const std::shared_ptr<Player> pPlayer =
               g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId())
                                                 : nullptr;
           if (!pPlayer) return false;
           sKnownAs = pPlayer->m_sName;
           return true;
         }},
    };
    std::string sFailed;
    ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
    EXPECT_EQ(sFailed, "");
    EXPECT_EQ(sKnownAs, c.sKnownAs);
  }
}

} // namespace

} // namespace player_name_program_test
