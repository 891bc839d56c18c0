/*
 * Runs a game shell frame by frame on a state that only counts its GUI calls, to check when the
 * interface is rebuilt and which language and texts it shows. A changed setting, the rebuild flag
 * and a new client size each wait for the next runFrame, which answers with one destroyGui and
 * createGui; applyLanguage takes up the setting without a frame. Tests compare counts with a
 * baseline taken after a first frame.
 */
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/shell/Rigwork.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/GameSettings.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace language_test {

namespace {

class MenuLikeState : public GameState {
public:
  using GameState::GameState;
  void frameUpdate(float) override {}
  LoadProgress load() override { return LoadProgress::done(); }
  void createGui() override { ++iCreated; }
  void destroyGui() override { ++iDestroyed; }
  GameStateType getStateType() override { return GameStateType::Menu; }
  GameStateType getRequestedState() override { return GameStateType::Null; }
  int iCreated = 0, iDestroyed = 0;
};

// Members are destroyed in reverse order, so the game goes before the screen, the GUI manager, the
// settings and the folders it was set up with.
class Language : public testing::Test {
protected:
  void SetUp() override {
    // Only these two languages have a folder, which is what makes "Klingon" fall back.
    for (const char* szLanguage : {"English", "German"})
      std::filesystem::create_directories(m_data / "Gui" / "Language" / szLanguage);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_data.str()));
    m_pState = std::make_shared<MenuLikeState>(&m_game.getStartupParams());
    m_game.setGameState(GameStateType::Menu, m_pState);
    m_game.attachForFrames(nullptr, nullptr, &m_screen);
    m_game.setRunning(true);
    m_game.changeState(GameStateType::Menu);
  }

  TempDir m_data;
  TempDir m_user;
  DirectoryManager m_directories;
  GameSettings m_settings{(m_user / "settings.json").string()};
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  LoadingScreen m_screen;
  Rigwork m_game;
  std::shared_ptr<MenuLikeState> m_pState;
};

TEST_F(Language, ChangedSettingAppliesAtTheNextFrameWithoutAResize) {
  m_settings.setText("Language", "English");
  m_game.applyLanguage();
  m_game.runFrame(0.01);
  const int iRebuilds = m_pState->iCreated;
  m_settings.setText("Language", "German");
  EXPECT_EQ(m_gui.getLanguage(), "English");
  m_game.runFrame(0.01);
  EXPECT_EQ(m_gui.getLanguage(), "German");
  EXPECT_EQ(m_pState->iCreated, iRebuilds + 1);
  // The baseline counted creations, yet destructions must reach the same number: with a baseline
  // of 1 both are now 2, so every createGui, the first included, had its destroyGui.
  EXPECT_EQ(m_pState->iDestroyed, iRebuilds + 1);
  m_game.runFrame(0.01); // unchanged: no further rebuild
  EXPECT_EQ(m_pState->iCreated, iRebuilds + 1);
}

TEST_F(Language, LanguageWithoutAFolderFallsBackToEnglishKeepingTheSetting) {
  m_settings.setText("Language", "Klingon");
  m_game.applyLanguage();
  EXPECT_EQ(m_gui.getLanguage(), "English");
  std::string sSetting;
  ASSERT_TRUE(m_settings.getText("Language", sSetting));
  EXPECT_EQ(sSetting, "Klingon");
}

TEST_F(Language, RebuildFlagForcesOneRebuild) {
  m_settings.setText("Language", "English");
  m_game.runFrame(0.01);
  const int iRebuilds = m_pState->iCreated;
  // The language stays the same here, so only the flag can cause the rebuild.
  m_gui.m_bRebuildPending = true;
  m_game.runFrame(0.01);
  EXPECT_FALSE(m_gui.m_bRebuildPending);
  EXPECT_EQ(m_pState->iCreated, iRebuilds + 1);
  m_game.runFrame(0.01);
  EXPECT_EQ(m_pState->iCreated, iRebuilds + 1);
}

TEST_F(Language, ResizeRebuildsOnceForTheNewClientSize) {
  m_settings.setText("Language", "English");
  m_game.runFrame(0.01);
  const int iRebuilds = m_pState->iCreated;
  m_game.setClientSize(1600, 900);
  EXPECT_TRUE(m_game.isResizePending());
  m_game.runFrame(0.01);
  EXPECT_FALSE(m_game.isResizePending());
  EXPECT_EQ(m_pState->iCreated, iRebuilds + 1);
  EXPECT_EQ(m_gui.m_layoutResolution.uWidth, 1600u);
  EXPECT_EQ(m_gui.m_iOffsetX, 0);
}

// Text set from code reaches the toolkit with its tags replaced; what the tables lack is shown as
// written instead of being read as a colour code.
TEST_F(Language, TagsAreReplacedWhereverTheyStandInAText) {
  // One tag a line, its name and its text; a line that starts with a blank is no tag.
  std::ofstream(m_data / "Gui" / "Language" / "German" / "InterfaceTags.txt")
      << "MENU_INGAME_EXIT Spiel beenden\nMENU_YES Ja\n COUNT 3\n";
  // The stream above was a temporary, closed at the end of its statement, so the tags are on disk
  // before applyLanguage runs.
  m_settings.setText("Language", "German");
  m_game.applyLanguage();
  struct Case {
    const char* szText;
    const char* szShown;
  };
  // A known tag is replaced each time it occurs, and the colour code #ff8000 passes through. An
  // unknown tag gets its # doubled, which the toolkit shows as a single #; COUNT is unknown
  // because its line began with a blank. Without a closing brace nothing is a tag, and the text
  // stays as it was.
  for (const Case& c :
       {Case{"#{MENU_INGAME_EXIT}", "Spiel beenden"}, Case{"Sure? #{MENU_YES}/#{MENU_YES}!", "Sure? Ja/Ja!"},
        Case{"#ff8000#{MENU_YES}", "#ff8000Ja"}, Case{"#{MENU_MISSING}", "##{MENU_MISSING}"},
        Case{"#{COUNT}", "##{COUNT}"}, Case{"half #{MENU_YES", "half #{MENU_YES"}, Case{"no tags", "no tags"},
        Case{"", ""}}) {
    SCOPED_TRACE(c.szText);
    EXPECT_EQ(m_gui.localise(c.szText), c.szShown);
  }
  // A pop-up title may be a bare key of the tables.
  EXPECT_EQ(m_gui.localiseKey("MENU_INGAME_EXIT"), "Spiel beenden");
  EXPECT_EQ(m_gui.localiseKey("#{MENU_INGAME_EXIT}"), "Spiel beenden");
  // Text that is no key comes back unchanged.
  EXPECT_EQ(m_gui.localiseKey("A warning text"), "A warning text");
}

} // namespace

} // namespace language_test
