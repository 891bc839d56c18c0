/*
 * Sends chat lines through a command manager and checks the reply text together with the state the
 * commands change: the stored frame rate cap, the settings' dirty flags and the chat's timestamp
 * switch. The fixture gives each test its own settings file and manager and registers the commands
 * before the test body runs. Registration is passed none of these objects, so the tests read
 * settings and GUI directly to see the effect.
 */
#include "Boltvale/ClientChatCommands.h"
#include "Boltvale/InGameGuiManager.h"
#include "core/GameSettings.h"
#include "gameplay/ChatCommandManager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class ClientChatCommands : public testing::Test {
protected:
  void SetUp() override { registerClientChatCommands(); }

  // Drops the result of execute, so a caller sees the reply alone; a test that needs to know
  // whether the line was taken calls execute itself.
  std::string run(const std::string& sLine) {
    std::string sResult;
    m_commands.execute(sLine, sResult);
    return sResult;
  }

  TempDir m_dir;
  // Built from m_dir's path, so m_dir has to be declared first; members are destroyed in reverse,
  // so the settings go before their directory.
  GameSettings m_settings{(m_dir / "settings.json").string()};
  ChatCommandManager m_commands;
};

TEST_F(ClientChatCommands, FrameRateCapIsClampedAndStored) {
  // A positive cap below 30 is raised to 30 and a negative one becomes 0: 10 gives 30, -5 gives 0.
  // The reply shows the stored value, not the typed one.
  const std::pair<const char*, float> arrCases[] = {{"/frameratecap 10", 30.0f},
                                                    {"/frameratecap -5", 0.0f},
                                                    {"/frameratecap 0", 0.0f},
                                                    {"/frameratecap 144", 144.0f},
                                                    {"/frameratecap 30", 30.0f}};
  for (const auto& [szLine, fStored] : arrCases) {
    // Saving leaves no change flag but the game group's.
    m_settings.save();
    ASSERT_EQ(m_settings.getDirtyFlags() & ~uint32_t(GameSettings::Group_Game), 0u);
    EXPECT_EQ(run(szLine), "FrameRateCap set to " + std::to_string(fStored)) << szLine;
    float fValue = -1.0f;
    ASSERT_TRUE(m_settings.getFloat("FrameRateCap", fValue));
    EXPECT_EQ(fValue, fStored) << szLine;
    // The cap has no key information of its own: every group but the game settings' is marked.
    EXPECT_EQ(m_settings.getDirtyFlags(), 0xFFFFFFFEu) << szLine;
  }
}

TEST_F(ClientChatCommands, FrameRateCapAloneReportsWithoutChanging) {
  m_settings.m_floatSettings["FrameRateCap"] = 75.0f;
  // Read after the direct write above, so the comparison covers the command alone.
  const uint32_t uDirty = m_settings.getDirtyFlags();
  EXPECT_EQ(run("/frameratecap"), "FrameRateCap set to 75.000000");
  EXPECT_EQ(m_settings.getDirtyFlags(), uDirty);
  float fValue = 0.0f;
  m_settings.getFloat("FrameRateCap", fValue);
  EXPECT_EQ(fValue, 75.0f);
}

TEST_F(ClientChatCommands, MalformedCapGetsUsageAndChangesNothing) {
  m_settings.m_floatSettings["FrameRateCap"] = 75.0f;
  EXPECT_EQ(run("/frameratecap fast"), "Usage: /frameratecap [cap:float]");
  EXPECT_EQ(run("/frameratecap 60 90"), "Usage: /frameratecap [cap:float]");
  float fValue = 0.0f;
  m_settings.getFloat("FrameRateCap", fValue);
  EXPECT_EQ(fValue, 75.0f);
}

TEST_F(ClientChatCommands, TimeTogglesChatTimestamps) {
  EXPECT_EQ(run("/time"), ""); // without the in-game GUI nothing happens
  // Constructing the manager is enough for /time to find it.
  InGameGuiManager gui;
  EXPECT_FALSE(gui.getChatGui().isShowingTimestamps());
  EXPECT_EQ(run("/time"), "");
  EXPECT_TRUE(gui.getChatGui().isShowingTimestamps());
  run("/time");
  EXPECT_FALSE(gui.getChatGui().isShowingTimestamps());
}

TEST_F(ClientChatCommands, HelpHidesConsole) {
  EXPECT_TRUE(m_commands.hasCommand("/console"));
  EXPECT_EQ(run("/console"), "");
  const std::string sHelp = run("/help");
  EXPECT_EQ(sHelp.find("/console"), std::string::npos);
  EXPECT_NE(sHelp.find("/time - Toggles timestamps in chat"), std::string::npos);
  EXPECT_NE(sHelp.find("/frameratecap [cap:float] - Cap frame rate (FPS). 0=unlimited"), std::string::npos);
}

TEST_F(ClientChatCommands, NonCommandsAreNotRun) {
  std::string sResult;
  EXPECT_FALSE(m_commands.execute("hello", sResult));
  // The reply names just the first word: "/nosuch 1" is reported as "/nosuch".
  EXPECT_FALSE(m_commands.execute("/nosuch 1", sResult));
  EXPECT_EQ(sResult, "Unknown command: /nosuch");
}

} // namespace
