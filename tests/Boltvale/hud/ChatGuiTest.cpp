// The chat window and the HUD: a typed line goes to the host as one chat record and shows only
// when it comes back; a command runs here with its reply in the log; the history keeps each line
// once, newest first, at most 100; the log keeps the last 50 lines; the HUD shows the removal
// progress the logic task wrote only once the frame's tasks are done.
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/ChatCommandManager.h"
#include "gui/GuiSystemManager.h"
#include "network/NetObjManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace chat_gui_test {

namespace {

class ChatGuiTest : public ::testing::Test {
protected:
  // The records the window sent to the host, read back.
  std::vector<ChatMessage> sent() {
    std::vector<ChatMessage> vecOut;
    BlobData::forEachRequest(
        m_data, ChatMessage::s_channelUuid,
        [&](const BlobDataKey& key, uint16_t uWorldId, uint64_t, const uint8_t* p, uint32_t u) {
          EXPECT_EQ(uWorldId, ChatMessage::kWorldId);
          EXPECT_EQ(key.getIdSize(), 4u);
          BitStream stream(p, u, false);
          ChatMessage message;
          message.read(stream);
          vecOut.push_back(message);
        });
    return vecOut;
  }
  NetObjManager m_host;
  GenericDataManager m_data;
  ChatCommandManager m_commands;
  InGameGuiManager m_guis;
  ChatGui& m_chat = m_guis.getChatGui();
};

TEST_F(ChatGuiTest, ATypedLineGoesToTheHostAsOneRecordAndIsNotShownUntilItComesBack) {
  m_chat.setLocalName("Ann");
  struct Case {
    std::string sTyped;
    std::string sSent;
  };
  for (const Case& c : {Case{"hello", "hello"}, Case{"a ##ff0000red", "a #ff0000red"},
                        Case{"####00ff00", "#00ff00"}, Case{std::string(600, 'y'), std::string(512, 'y')}}) {
    m_chat.sendLine(c.sTyped);
    const std::vector<ChatMessage> vecSent = sent();
    ASSERT_EQ(vecSent.size(), 1u) << c.sTyped;
    EXPECT_EQ(vecSent[0].m_sSender, "#ff8000Ann");
    EXPECT_EQ(vecSent[0].m_sText, c.sSent);
    EXPECT_GT(vecSent[0].m_time, 0);
  }
  m_chat.tick(0.1f);
  EXPECT_TRUE(m_chat.getMessages().empty());
  // The host's line comes back.
  BitStream stream;
  ChatMessage{7, "#ff8000Ann", "hello"}.write(stream);
  m_data.setRawData(BlobDataKey(ChatMessage::s_channelUuid, 0), ChatMessage::kWorldId, 0x14, stream.GetData(),
                    stream.GetNumberOfBytesUsed());
  m_chat.tick(0.1f);
  ASSERT_EQ(m_chat.getMessages().size(), 1u);
  EXPECT_EQ(m_chat.getLogText(), "#ff8000Ann#ffffff: hello");
  EXPECT_EQ(m_chat.getDisplayTimeLeft(), ChatGui::kDisplayTime);
  m_chat.sendLine("");
  EXPECT_TRUE(sent().empty());
}

// A line arriving while the chat is closed shows the log at full alpha for nine seconds, then it
// fades over the last second; opening brings the log and both backgrounds in within 0.15 s, closing
// takes the backgrounds out within 0.25 s while the log stays as long as its display time.
TEST_F(ChatGuiTest, TheLogShowsNineSecondsAfterALineThenFadesAndTheBackgroundsFollowTheOpening) {
  m_chat.addLocalMessage("hi");
  m_chat.tick(0.05f);
  ASSERT_EQ(m_chat.getMessages().size(), 1u);
  struct Step {
    const char* szWhen;
    float fDt;
    float fLog, fBackground;
  };
  // Closed: 10 s of display time from the line's tick.
  for (const Step& s : {Step{"just after the line", 0.05f, 1.0f, 0.0f}, Step{"at 8.5 s", 8.45f, 1.0f, 0.0f},
                        Step{"at 9.5 s", 1.0f, 0.5f, 0.0f}, Step{"at 9.9 s", 0.4f, 0.1f, 0.0f},
                        Step{"past the end", 1.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(s.szWhen);
    m_chat.tick(s.fDt);
    EXPECT_NEAR(m_chat.getLogAlpha(), s.fLog, 1e-4f);
    EXPECT_NEAR(m_chat.getBackgroundAlpha(), s.fBackground, 1e-4f);
    EXPECT_NEAR(m_chat.getInputBackgroundAlpha(), s.fBackground, 1e-4f);
  }
  // Opened: the backgrounds rise to their full alphas (1 without a layout) in 0.15 s.
  ASSERT_TRUE(m_chat.open());
  for (const Step& s : {Step{"opened 0.075 s", 0.075f, 0.5f, 0.5f}, Step{"opened 0.15 s", 0.075f, 1.0f, 1.0f},
                        Step{"opened long", 5.0f, 1.0f, 1.0f}}) {
    SCOPED_TRACE(s.szWhen);
    m_chat.tick(s.fDt);
    EXPECT_NEAR(m_chat.getLogAlpha(), s.fLog, 1e-4f);
    EXPECT_NEAR(m_chat.getBackgroundAlpha(), s.fBackground * m_chat.getFullBackgroundAlpha(), 1e-4f);
    EXPECT_NEAR(m_chat.getInputBackgroundAlpha(), s.fBackground * m_chat.getFullInputBackgroundAlpha(),
                1e-4f);
  }
  // Closed again: the display time restarted at the opening and did not run while open.
  m_chat.close();
  for (const Step& s :
       {Step{"closed 0.125 s", 0.125f, 1.0f, 0.5f}, Step{"closed 0.25 s", 0.125f, 1.0f, 0.0f}}) {
    SCOPED_TRACE(s.szWhen);
    m_chat.tick(s.fDt);
    EXPECT_NEAR(m_chat.getLogAlpha(), s.fLog, 1e-4f);
    EXPECT_NEAR(m_chat.getBackgroundAlpha(), s.fBackground, 1e-4f);
  }
  EXPECT_NEAR(m_chat.getDisplayTimeLeft(), ChatGui::kDisplayTime - 0.25f, 1e-4f);
}

TEST_F(ChatGuiTest, ACommandRunsHereAndTimeTypedTwiceLeavesTheTimestampsAsTheyWere) {
  m_commands.registerCommand(
      "/echo", {}, [](const ChatCommandManager::Arguments&) { return std::string("pong"); }, "", false);
  m_chat.sendLine("/echo");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(m_chat.getLogText(), "#ffffff/echo\n#ffffffpong");
  m_chat.sendLine("/time");
  EXPECT_TRUE(m_chat.isShowingTimestamps());
  m_chat.sendLine("/time");
  EXPECT_FALSE(m_chat.isShowingTimestamps());
  // Each line once in the history, newest first.
  EXPECT_EQ(m_chat.getHistory(), (std::deque<std::string>{"/time", "/echo"}));
}

// The log shows a player's line as the text it is: a tag in it is not looked up, a "#" that
// starts no colour code is shown as a "#" (it would swallow the characters after it), and the
// line's colour codes end with it. The game's own lines (a notice without a sender) are localised.
TEST_F(ChatGuiTest, APlayersLineShowsAsTextWhileTheGamesOwnLinesAreLocalised) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
  GuiSystemManager gui(nullptr, true);
  gui.setLanguage("English");
  std::string sJoined;
  ASSERT_TRUE(gui.findTag("CHAT_PLAYER_JOINED", sJoined));
  struct Case {
    const char* szName;
    ChatMessage message;
    std::string sShown;
  };
  const std::vector<Case> vecCases = {
      {"a plain line", {1, "#ff8000Ann", "hello"}, "#ff8000Ann#ffffff: hello"},
      {"a tag typed by a player",
       {1, "#ff8000Ann", "#{CHAT_PLAYER_JOINED}"},
       "#ff8000Ann#ffffff: ##{CHAT_PLAYER_JOINED}"},
      {"a colour code and an escaped hash",
       {1, "#ff8000Ann", "#00ff00green ## #12"},
       "#ff8000Ann#ffffff: #00ff00green ## ##12"},
      {"a hash at the end", {1, "#ff8000Ann", "end#"}, "#ff8000Ann#ffffff: end##"},
      {"a name with a tag",
       {1, "#ff8000#{CHAT_PLAYER_JOINED}", "hi"},
       "#ff8000##{CHAT_PLAYER_JOINED}#ffffff: hi"},
      {"the host's notice", {1, "", "Ann #{CHAT_PLAYER_JOINED}"}, "#ffffffAnn " + sJoined},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    BitStream stream;
    c.message.write(stream);
    m_data.setRawData(BlobDataKey(ChatMessage::s_channelUuid, 0), ChatMessage::kWorldId, 0x14,
                      stream.GetData(), stream.GetNumberOfBytesUsed());
    m_chat.tick(0.1f);
    const std::string& sShown = m_chat.getShownLogText();
    const size_t uLast = sShown.rfind('\n');
    EXPECT_EQ(uLast == std::string::npos ? sShown : sShown.substr(uLast + 1), c.sShown);
  }
  // The next line starts white again whatever colour the last one ended in.
  EXPECT_NE(m_chat.getShownLogText().find("#00ff00green ## ##12\n#ff8000Ann#ffffff: end##"),
            std::string::npos)
      << m_chat.getShownLogText();
}

TEST_F(ChatGuiTest, TheHistoryKeeps100LinesAndTheLog50) {
  for (int i = 0; i < 120; ++i)
    m_chat.sendLine("line " + std::to_string(i));
  sent();
  ASSERT_EQ(m_chat.getHistory().size(), ChatGui::kMaxHistory);
  EXPECT_EQ(m_chat.getHistory().front(), "line 119");
  EXPECT_EQ(m_chat.getHistory().back(), "line 20");
  for (int i = 0; i < 60; ++i)
    m_chat.addLocalMessage("local " + std::to_string(i));
  m_chat.tick(0.1f);
  ASSERT_EQ(m_chat.getMessages().size(), ChatGui::kMaxMessages);
  EXPECT_EQ(m_chat.getMessages().front().m_sText, "local 10");
}

TEST_F(ChatGuiTest, UpAndDownWalkTheHistoryAndEnterSendsAndCloses) {
  for (const char* sz : {"oldest", "middle", "newest"})
    m_chat.sendLine(sz);
  sent();
  m_chat.open();
  struct Step {
    int32_t iKey;
    const char* szShown;
  };
  // Up walks back to the oldest line and then empties; Down from there starts at the oldest.
  for (const Step& step :
       {Step{ScanCode::Up, "newest"}, Step{ScanCode::Up, "middle"}, Step{ScanCode::Up, "oldest"},
        Step{ScanCode::Up, ""}, Step{ScanCode::Down, "oldest"}, Step{ScanCode::Down, "middle"},
        Step{ScanCode::Down, "newest"}, Step{ScanCode::Down, ""}, Step{ScanCode::Up, "newest"},
        Step{0x1E, "newest"}}) {
    m_chat.onInputKey(step.iKey);
    EXPECT_EQ(m_chat.getInputText(), step.szShown) << step.iKey;
  }
  m_chat.onInputKey(ScanCode::NumpadEnter);
  EXPECT_FALSE(m_chat.isOpen());
  EXPECT_EQ(m_chat.getInputText(), "");
  const std::vector<ChatMessage> vecSent = sent();
  ASSERT_EQ(vecSent.size(), 1u);
  EXPECT_EQ(vecSent[0].m_sText, "newest");
  // Escape closes without sending and empties the line.
  m_chat.open();
  m_chat.setInputText("never sent");
  m_chat.onInputKey(ScanCode::Escape);
  EXPECT_FALSE(m_chat.isOpen());
  EXPECT_EQ(m_chat.getInputText(), "");
  EXPECT_TRUE(sent().empty());
}

TEST_F(ChatGuiTest, TabCompletesCommandNamesFromTheVisibleCommands) {
  auto none = [](const ChatCommandManager::Arguments&) { return std::string(); };
  m_commands.registerCommand("/frameratecap", {{ChatCommandManager::ParamType::Float, "cap", true}}, none,
                             "Cap frame rate", false);
  m_commands.registerCommand("/framedump", {}, none, "Dumps a frame", false);
  m_commands.registerCommand("/crashthegame", {}, none, "Crashes the game", true);
  struct Case {
    const char* szTyped;
    const char* szLine;  // the input line after Tab
    const char* szShown; // the local line it adds, "" for none
  };
  for (const Case& c : {
           Case{"/ti", "/time ", "#ffffff/time \n#ccccccToggles timestamps in chat"},
           Case{"/fr", "/frame", "#ffffffMatching commands:\n#cccccc/framedump\n/frameratecap"},
           Case{"/framer", "/frameratecap ", "#ffffff/frameratecap [(float)cap] \n#ccccccCap frame rate"},
           Case{"/help fr", "/help frame", "#ffffffMatching commands:\n#ccccccframedump\nframeratecap"},
           Case{"/help framed", "/help framedump ", ""},
           // Several matches that share nothing more than was typed leave the line as it is.
           Case{"/", "/", "#ffffffMatching commands:\n#cccccc/framedump\n/frameratecap\n/help\n/time"},
           // "/help" is a command like the others.
           Case{"/he", "/help ", "#ffffff/help [(string)command] [(bool)brief] \n#ccccccShows help text"},
           // Hidden commands are never offered; an unknown start and plain text change nothing.
           Case{"/cr", "/cr", ""},
           Case{"hello", "hello", ""},
       }) {
    SCOPED_TRACE(c.szTyped);
    const size_t uBefore = m_chat.getMessages().size();
    m_chat.setInputText(c.szTyped);
    m_chat.onInputKey(ScanCode::Tab);
    EXPECT_EQ(m_chat.getInputText(), c.szLine);
    m_chat.tick(0.0f);
    const bool bShows = *c.szShown != 0;
    ASSERT_EQ(m_chat.getMessages().size(), uBefore + (bShows ? 1u : 0u));
    if (bShows) {
      EXPECT_EQ(m_chat.getMessages().back().m_sText, c.szShown);
      EXPECT_EQ(m_chat.getMessages().back().m_time, 0);
      EXPECT_EQ(m_chat.getMessages().back().m_sSender, "");
    }
  }
}

// A key press as the window layer reports it.
InputEvent keyPress(int32_t iVirtualKey, int32_t iScanCode, uint32_t uCharacter) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key = KeyEventData{0, iVirtualKey, iScanCode, uCharacter, 0};
  return event;
}

TEST_F(ChatGuiTest, AnOpenChatTakesTheTypedLineAndItsActionKeysCloseIt) {
  KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
  bindings.setDefaults();
  bindings.bindKey(KeyBindings::kActionChat, 0, 113); // F2 as well as Enter
  EXPECT_FALSE(m_chat.onKeyEvent(keyPress('H', 0x23, 'h'))) << "closed, it takes nothing";
  m_chat.open();
  // "hé€" and a blank: one, two and three UTF-8 bytes; a control character types nothing.
  for (const InputEvent& event :
       {keyPress('H', 0x23, 'h'), keyPress(0, 0x1A, 0xE9), keyPress(0, 0x1B, 0x20AC),
        keyPress(' ', 0x39, ' '), keyPress('C', 0x2E, 0x03)})
    EXPECT_TRUE(m_chat.onKeyEvent(event));
  EXPECT_EQ(m_chat.getInputText(), "h\xc3\xa9\xe2\x82\xac ");
  // Enter, the Chat key, is the line's own first: it sends, then closes.
  EXPECT_TRUE(m_chat.onKeyEvent(keyPress(13, ScanCode::Enter, '\r')));
  EXPECT_FALSE(m_chat.isActive());
  const std::vector<ChatMessage> vecSent = sent();
  ASSERT_EQ(vecSent.size(), 1u);
  EXPECT_EQ(vecSent[0].m_sText, "h\xc3\xa9\xe2\x82\xac ");
  // Another Chat key closes without sending; so does Cancel.
  for (int32_t iKey : {113, 27}) {
    m_chat.open();
    m_chat.setInputText("draft");
    EXPECT_TRUE(m_chat.onKeyEvent(keyPress(iKey, 0x3C, 0)));
    EXPECT_FALSE(m_chat.isActive()) << iKey;
    EXPECT_EQ(m_chat.getInputText(), "");
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(ChatGuiTest, TheHudShowsTheRemovalProgressOnceTheFramesTasksAreDone) {
  HudGui2& hud = m_guis.getHud();
  hud.setRemovalProgress(0.5f); // the logic task, mid-frame
  m_guis.tick(0.025f);
  EXPECT_EQ(hud.getRemovalProgress(), 0.0f);
  m_guis.postTick();
  EXPECT_EQ(hud.getRemovalProgress(), 0.5f);
  hud.showAlert("Too far", 0.05f);
  m_guis.tick(0.025f);
  EXPECT_TRUE(hud.isAlertShown());
  m_guis.tick(0.025f);
  EXPECT_FALSE(hud.isAlertShown());
  EXPECT_EQ(hud.getAlertText(), "");
  // Shut down, the windows take no further steps.
  m_guis.shutdown();
  hud.setRemovalProgress(1.0f);
  m_guis.postTick();
  EXPECT_EQ(hud.getRemovalProgress(), 0.5f);
}

// The ring has 360 frames: a fraction past 1 (a script's huge number among them) shows the last,
// where its integer frame number was once computed past the integers' range.
TEST_F(ChatGuiTest, TheProgressRingShowsAFrameOfItsOwnForAnyFraction) {
  HudGui2& hud = m_guis.getHud();
  const struct {
    float fFraction;
    const char* szFrame;
  } cases[] = {{0.001f, "1"}, {0.5f, "180"},  {1.0f, "360"},
               {2.0f, "360"}, {1e30f, "360"}, {std::numeric_limits<float>::max(), "360"},
               {0.0f, ""},    {-1e30f, ""}};
  for (const auto& c : cases) {
    hud.setRemovalProgress(c.fFraction);
    m_guis.postTick();
    hud.update(0.0f);
    EXPECT_EQ(hud.getProgressFrame(), c.szFrame) << c.fFraction;
  }
}

} // namespace

} // namespace chat_gui_test
