/*
 * Runs chat lines through ChatCommandManager::execute and checks both the reply text and the state
 * left in the settings, the chat GUI or the log. The fixture builds a settings object and a
 * command manager for each test, then registers the client commands before the body runs. Replies
 * are compared whole, so colour codes, line breaks and trailing spaces are part of what is
 * checked.
 */
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/shell/ClientChatCommands.h"
#include "core/GameSettings.h"
#include "gameplay/ChatCommandManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace chat_commands_test {

namespace {

class ClientChatCommands : public testing::Test {
protected:
  // Registration is handed no manager, so m_commands must already exist; gtest constructs the
  // fixture's members before it calls SetUp.
  void SetUp() override { registerClientChatCommands(); }

  // Drops execute's return value. An unknown command leaves the reply empty, just as a silent one
  // does, so tests of silent commands also check hasCommand or the state changed.
  std::string run(const std::string& sLine) {
    std::string sResult;
    m_commands.execute(sLine, sResult);
    return sResult;
  }

  TempDir m_dir;
  // Declared after m_dir because its path is built from it; destruction runs in reverse, so the
  // directory outlives the settings.
  GameSettings m_settings{(m_dir / "settings.json").string()};
  ChatCommandManager m_commands;
};

TEST_F(ClientChatCommands, FrameRateCapIsClampedAndStored) {
  // Values between 0 and 30 rise to 30 and negative ones become 0, which means unlimited: 10 gives
  // 30, -5 gives 0, while 144 and the bound 30 itself stay.
  const std::pair<const char*, float> arrCases[] = {{"/frameratecap 10", 30.0f},
                                                    {"/frameratecap -5", 0.0f},
                                                    {"/frameratecap 0", 0.0f},
                                                    {"/frameratecap 144", 144.0f},
                                                    {"/frameratecap 30", 30.0f}};
  for (const auto& [szLine, fStored] : arrCases) {
    // Saving leaves no change flag but the game group's.
    m_settings.save();
    ASSERT_EQ(m_settings.getDirtyFlags() & ~uint32_t(GameSettings::Group_Game), 0u);
    // The reply shows the stored value, not the typed one: "/frameratecap 10" answers 30.000000.
    EXPECT_EQ(run(szLine), "FrameRateCap set to " + std::to_string(fStored)) << szLine;
    float fValue = -1.0f;
    ASSERT_TRUE(m_settings.getFloat("FrameRateCap", fValue));
    EXPECT_EQ(fValue, fStored) << szLine;
    // The cap has no key information of its own: every group but the game settings' is marked.
    EXPECT_EQ(m_settings.getDirtyFlags(), 0xFFFFFFFEu) << szLine;
  }
}

TEST_F(ClientChatCommands, FrameRateCapAloneReportsWithoutChanging) {
  // Written straight into the map, before the flags are read, so a later difference can come only
  // from the command.
  m_settings.m_floatSettings["FrameRateCap"] = 75.0f;
  const uint32_t uDirty = m_settings.getDirtyFlags();
  EXPECT_EQ(run("/frameratecap"), "FrameRateCap set to 75.000000");
  EXPECT_EQ(m_settings.getDirtyFlags(), uDirty);
  float fValue = 0.0f;
  m_settings.getFloat("FrameRateCap", fValue);
  EXPECT_EQ(fValue, 75.0f);
}

constexpr const char* kCapHelp =
    "#ffffff/frameratecap [(float)cap] \n#ccccccCap frame rate (FPS). 0=unlimited";

TEST_F(ClientChatCommands, MalformedCapGetsTheErrorAndHelpAndChangesNothing) {
  m_settings.m_floatSettings["FrameRateCap"] = 75.0f;
  // The parameter count and the number's range are both checked: 1e99 is a well-formed number but
  // lies beyond what a float can hold.
  const std::pair<const char*, std::string> arrCases[] = {
      {"/frameratecap fast", std::string("#ff0000Could not interpret parameter 1 as float\n") + kCapHelp},
      {"/frameratecap 60 90", std::string("#ff0000Too many parameters provided\n") + kCapHelp},
      // Two spaces make an empty word: two parameters.
      {"/frameratecap  60", std::string("#ff0000Too many parameters provided\n") + kCapHelp},
      {"/frameratecap 1e99", std::string("#ff0000Could not interpret parameter 1 as float\n") + kCapHelp},
  };
  for (const auto& [szLine, sReply] : arrCases)
    EXPECT_EQ(run(szLine), sReply) << szLine;
  // One check covers all four lines, as nothing in the loop puts 75 back. It has to precede the
  // two accepted commands below, which do change the cap.
  float fValue = 0.0f;
  m_settings.getFloat("FrameRateCap", fValue);
  EXPECT_EQ(fValue, 75.0f);
  // A number followed by letters passes the number; a trailing space adds no word.
  EXPECT_EQ(run("/frameratecap 60fps"), "FrameRateCap set to " + std::to_string(60.0f));
  EXPECT_EQ(run("/frameratecap 45 "), "FrameRateCap set to " + std::to_string(45.0f));
}

TEST_F(ClientChatCommands, TimeTogglesChatTimestamps) {
  EXPECT_EQ(run("/time"), ""); // without the in-game GUI nothing happens
  // Constructing the GUI is enough for the command to find it; nothing passes it on.
  InGameGuiManager gui;
  EXPECT_FALSE(gui.getChatGui().isShowingTimestamps());
  EXPECT_EQ(run("/time"), "");
  EXPECT_TRUE(gui.getChatGui().isShowingTimestamps());
  run("/time");
  EXPECT_FALSE(gui.getChatGui().isShowingTimestamps());
}

TEST_F(ClientChatCommands, HelpListsTheVisibleCommandsAndDescribesOne) {
  EXPECT_TRUE(m_commands.hasCommand("/console"));
  EXPECT_EQ(run("/console"), "");
  // The list leaves out /console, though it is registered and runs. Lookup takes the name without
  // its slash, hence '/time' is not found. A true second word drops the description, "f" counts as
  // false, and "maybe" brings up the help of /help itself, not of /time.
  const std::pair<const char*, std::string> arrCases[] = {
      {"/help", "#ffffffAvailable commands:\n#cccccc/frameratecap\n/help\n/time"},
      {"/help frameratecap", kCapHelp},
      {"/help frameratecap true", "#ffffff/frameratecap [(float)cap] "},
      {"/help frameratecap f", kCapHelp},
      {"/help help", "#ffffff/help [(string)command] [(bool)brief] \n#ccccccShows help text"},
      {"/help /time", "#ff0000Command '/time' not found"},
      {"/help nosuch", "#ff0000Command 'nosuch' not found"},
      {"/help time maybe", "#ff0000Could not interpret parameter 2 as bool\n#ffffff/help [(string)command] "
                           "[(bool)brief] \n#ccccccShows help text"},
  };
  for (const auto& [szLine, sReply] : arrCases)
    EXPECT_EQ(run(szLine), sReply) << szLine;
  // "/help" is a command of its own: completion offers it.
  const std::vector<std::string> vecNames = m_commands.getVisibleCommandNames();
  EXPECT_NE(std::find(vecNames.begin(), vecNames.end(), "/help"), vecNames.end());
}

TEST_F(ClientChatCommands, MisdeclaredCommandsAreRefused) {
  LogCapture log;
  // Returns text, so a reply of "ran" proves the parameters were accepted and the callback
  // reached.
  const auto noop = [](const ChatCommandManager::Arguments&) { return std::string("ran"); };
  m_commands.registerCommand("noslash", {}, noop, "", false);
  m_commands.registerCommand(
      "/order",
      {{ChatCommandManager::ParamType::Int, "a", true}, {ChatCommandManager::ParamType::String, "b", false}},
      noop, "", false);
  EXPECT_TRUE(log.contains("Invalid chat command syntax: 'noslash'. Must start with '/'"));
  EXPECT_TRUE(log.contains("Invalid chat command params: Optional paramesters must be after non optional"));
  EXPECT_FALSE(m_commands.hasCommand("noslash"));
  EXPECT_FALSE(m_commands.hasCommand("/order"));
  // Required ones before optional ones are fine, and too few words name the error.
  m_commands.registerCommand(
      "/pair",
      {{ChatCommandManager::ParamType::Int, "a", false}, {ChatCommandManager::ParamType::Bool, "b", true}},
      noop, "Two", false);
  EXPECT_EQ(run("/pair"), "#ff0000Too few parameters provided\n#ffffff/pair (int)a [(bool)b] \n#ccccccTwo");
  EXPECT_EQ(run("/pair x"),
            "#ff0000Could not interpret parameter 1 as int\n#ffffff/pair (int)a [(bool)b] \n#ccccccTwo");
  // 99999999999 is all digits but exceeds the 32-bit maximum of 2147483647, so it fails like "x".
  EXPECT_EQ(run("/pair 99999999999"),
            "#ff0000Could not interpret parameter 1 as int\n#ffffff/pair (int)a [(bool)b] \n#ccccccTwo");
  // "3x" is read as 3 and "t" as true.
  EXPECT_EQ(run("/pair 3x t"), "ran");
}

TEST_F(ClientChatCommands, NonCommandsAreNotRun) {
  // Preset so that the last check can show a refused line leaves the caller's string untouched.
  std::string sResult = "kept";
  EXPECT_FALSE(m_commands.execute("hello", sResult));
  EXPECT_FALSE(m_commands.execute("/nosuch 1", sResult));
  EXPECT_EQ(sResult, "kept");
}

} // namespace

} // namespace chat_commands_test
