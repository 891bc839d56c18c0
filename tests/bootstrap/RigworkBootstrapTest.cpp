/*
 * Starts the tool bootstrap with different flags and settings and checks what it creates, refuses
 * and releases. A shared fixture points the start-up locations and the game folder at a temporary
 * directory, and the parameterised suites derive from it to run their tables of cases. Results are
 * read from the bootstrap's getters, from global pointers such as g_rigworkToolWindow, and from
 * captured output. The event tests queue their input first and then call pumpWindow, which hands
 * it on.
 */
#include "bootstrap/RigworkBootstrap.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"
#include "bootstrap/ExeFileVersion.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace rigwork_bootstrap_test {

namespace {

// A tool's start-up in a folder of its own: the shipped data as its install tree, a fresh user
// and log folder, and the game's version stamp where the test puts it.
class BootstrapTest : public testing::Test {
protected:
  // RIGWORK_TEST_DATA must be set, and the install tree is the parent of the folder it names. The
  // ASSERT leaves SetUp before a path is built from null, and GoogleTest then skips the test body.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    StartupLocations locations;
    locations.sInstallDir = std::filesystem::path(szData).parent_path().string();
    locations.sUserDir = (m_dir / "user").string();
    locations.sLogDir = (m_dir / "logs").string();
    setStartupLocations(locations);
    // The last argument overwrites a value already in the environment, so the stamp is looked for
    // in this test's folder whatever the machine has set.
    setenv("RIGWORK_GAME_DIR", m_dir.str().c_str(), 1);
    m_settings.programName = "Probe";
    m_settings.windowTitle = "Probe Window";
    m_settings.windowClass = "PROBE_WINDOWS_CLASS";
  }
  // The variable and the locations are process-wide and would otherwise reach later tests. The
  // variable goes first, so that fromEnvironment runs without it.
  void TearDown() override {
    unsetenv("RIGWORK_GAME_DIR");
    setStartupLocations(StartupLocations::fromEnvironment());
  }

  void writeStamp(const std::string& sText) { std::ofstream(m_dir / "Boltvale.version") << sText; }

  TempDir m_dir;
  BootstrapSettings m_settings;
};

std::string stampOf(const ExeFileVersion::FileVersion& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) +
         "." + std::to_string(version[3]) + "\n";
}

struct VersionCase {
  const char* szName;
  int iMinorStep; // the game's minor part against the tool's; 100 for no stamp at all
  bool bStarts;
  const char* szMessage; // null for none
};

class BootstrapVersion : public BootstrapTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(BootstrapVersion, RefusesAGameOfAnotherVersion) {
  const VersionCase& c = GetParam();
  ExeFileVersion::FileVersion game = ExeFileVersion::ownVersion();
  // The sum is an int cast back to 16 bits. A step of -1 from a minor part of 0 would wrap to
  // 65535 and make the game the newer one, so the GameOlder row needs a tool whose minor part is
  // at least 1.
  game[1] = uint16_t(game[1] + c.iMinorStep);
  if (c.iMinorStep != 100) writeStamp(stampOf(game));
  m_settings.checkGameVersion = true;
  // The two streams are captured apart because the version lines are expected on stdout and the
  // error on stderr. The inner scope destroys the bootstrap before the captures are read, so
  // output from its destructor is included.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  bool bStarted = false;
  {
    RigworkBootstrap bootstrap;
    // Flags of 0 ask for neither window nor GUI, so the version check is tested by itself. The
    // shutdown that follows also runs after a refused init.
    bStarted = bootstrap.init(0, m_settings);
    bootstrap.shutdown();
  }
  const std::string sOut = testing::internal::GetCapturedStdout();
  const std::string sErr = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bStarted, c.bStarts);
  // Expected in every row: the tool's own version is printed even when there is no stamp to
  // compare it with.
  EXPECT_NE(sOut.find("Application Version Major: "), std::string::npos) << sOut;
  if (c.szMessage != nullptr) {
    EXPECT_NE(sErr.find("Version Error"), std::string::npos) << sErr;
    EXPECT_NE(sErr.find(c.szMessage), std::string::npos) << sErr;
  } else {
    EXPECT_EQ(sErr.find("Version Error"), std::string::npos) << sErr;
  }
}

// The messages speak of the tool, the row names of the game: a game one minor step behind gives
// the tool-newer text. A missing stamp is reported with the same text as a newer game.
INSTANTIATE_TEST_SUITE_P(Cases, BootstrapVersion,
                         testing::Values(VersionCase{"Equal", 0, true, nullptr},
                                         VersionCase{"GameOlder", -1, false, kToolNewerText},
                                         VersionCase{"GameNewer", 1, false, kToolOlderText},
                                         VersionCase{"NoStamp", 100, false, kToolOlderText}),
                         NameField<&VersionCase::szName>());

// The stamp is no version text and checkGameVersion keeps its default. A successful start with no
// version line on stdout therefore shows that the check was left out, not that it passed.
TEST_F(BootstrapTest, WithoutTheCheckNoStampIsRead) {
  writeStamp("garbage");
  testing::internal::CaptureStdout();
  RigworkBootstrap bootstrap;
  const bool bStarted = bootstrap.init(0, m_settings);
  bootstrap.shutdown();
  const std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(bStarted);
  EXPECT_EQ(sOut.find("Application Version"), std::string::npos);
}

// The Gui flag has an effect only together with Window. Alone it is no error: init still returns
// true, but the window, the GUI manager and the global window pointer stay null.
TEST_F(BootstrapTest, GuiWithoutWindowMakesNeither) {
  RigworkBootstrap bootstrap;
  ASSERT_TRUE(bootstrap.init(BootstrapFlags::Gui, m_settings));
  EXPECT_EQ(bootstrap.getWindow(), nullptr);
  EXPECT_EQ(bootstrap.getGuiSystemManager(), nullptr);
  EXPECT_EQ(g_rigworkToolWindow, nullptr);
  EXPECT_EQ(bootstrap.getDataLibrary(), nullptr);
}

// An empty subclass is enough, since the test only asks which object the bootstrap holds and how
// many owners share it.
class ProbeAdditions : public CommonGuiAdditions {};

TEST_F(BootstrapTest, WindowWithGuiOpensDrawsAndCloses) {
  auto pAdditions = std::make_shared<ProbeAdditions>();
  m_settings.guiAdditions = pAdditions;
  // Without fitting, the GUI keeps its own layout size and the offset can be negative: a GUI width
  // of 1920 in the 1280 view gives (1280 - 1920) / 2 = -320.
  m_settings.guiFitsWindow = false;
  {
    RigworkBootstrap bootstrap;
    ASSERT_TRUE(bootstrap.init(BootstrapFlags::Window | BootstrapFlags::Gui | BootstrapFlags::DataLibrary,
                               m_settings));
    ASSERT_NE(bootstrap.getWindow(), nullptr);
    EXPECT_EQ(g_rigworkToolWindow, bootstrap.getWindow()->pWindow.get());
    EXPECT_EQ(bootstrap.getWindow()->iClientWidth, 1280);
    EXPECT_EQ(bootstrap.getWindow()->iClientHeight, 720);
    ASSERT_NE(bootstrap.getGuiSystemManager(), nullptr);
    EXPECT_TRUE(bootstrap.getGuiSystemManager()->isCreated());
    // Not fitted to the window: laid out for 1920 x 1080 and centred in the 1280 x 720 view.
    EXPECT_EQ(bootstrap.getGuiSystemManager()->getGuiOffsetX(),
              (1280 - bootstrap.getGuiSystemManager()->getGuiWidth()) / 2);
    EXPECT_EQ(bootstrap.getGuiAdditions(), pAdditions);
    EXPECT_EQ(pAdditions.use_count(), 3); // the test's, the settings' and the bootstrap's
    EXPECT_NE(g_rigworkPopUpManager, nullptr);
    EXPECT_NE(bootstrap.getDataLibrary(), nullptr);
    EXPECT_TRUE(bootstrap.pumpWindow());
    bootstrap.shutdown();
    // Checked while the bootstrap object still exists, so shutdown itself has to clear the globals
    // and cannot leave that to the destructor.
    EXPECT_EQ(g_rigworkToolWindow, nullptr);
    EXPECT_EQ(g_rigworkPopUpManager, nullptr);
  }
  // The bootstrap kept the tool's additions alive while it ran and let them go with itself.
  m_settings.guiAdditions.reset();
  // Down from 3 to the test's own share; 2 would mean that something still holds the additions
  // after both the bootstrap and the settings gave them up.
  EXPECT_EQ(pAdditions.use_count(), 1);
}

TEST_F(BootstrapTest, EmptyAdditionsGetTheCommonOnes) {
  RigworkBootstrap bootstrap;
  // The settings carry no additions, and init has to supply an object of its own instead of
  // passing the null on.
  ASSERT_TRUE(bootstrap.init(BootstrapFlags::Window | BootstrapFlags::Gui, m_settings));
  EXPECT_NE(bootstrap.getGuiAdditions(), nullptr);
}

// Hears what the window hands on.
class Receiver : public IWindowEventReceiver {
public:
  void onFilesDropped(const std::vector<std::string>& vecPaths, int32_t, int32_t) override {
    // One entry per call, so the size of vecDrops counts drops handed on, not files.
    vecDrops.push_back(vecPaths);
  }
  void onResize(uint16_t uWidth, uint16_t uHeight) override { vecSizes.emplace_back(uWidth, uHeight); }
  std::vector<std::vector<std::string>> vecDrops;
  std::vector<std::pair<uint16_t, uint16_t>> vecSizes;
};

// Queues a drop as SDL reports it: one begin event, one event for each file, one complete event.
// Nothing reaches a receiver until pumpWindow reads the queue.
void dropFiles(const std::vector<std::string>& vecFiles) {
  SDL_Event begin{};
  begin.type = SDL_DROPBEGIN;
  SDL_PushEvent(&begin);
  for (const std::string& sFile : vecFiles) {
    SDL_Event event{};
    event.type = SDL_DROPFILE;
    // SDL2 leaves the name in a drop event to the code that reads it, which frees it with
    // SDL_free. It must come from SDL's allocator; a pointer into sFile would be memory the string
    // owns.
    event.drop.file = SDL_strdup(sFile.c_str());
    SDL_PushEvent(&event);
  }
  SDL_Event complete{};
  complete.type = SDL_DROPCOMPLETE;
  SDL_PushEvent(&complete);
}

struct DropCase {
  const char* szName;
  bool bAccept;
  bool bReceiver;
  // Calls expected over both drops of the test together.
  size_t uDrops;
};

class BootstrapDrops : public BootstrapTest, public testing::WithParamInterface<DropCase> {};

// The first drop mixes a file outside the data folder with one inside; the second holds only the
// outside one. The outside path is taken out of the first, and the inside path arrives in its
// $GAME_DATA form. The second is left with no file and causes no call, hence 1 and not 2 in the
// Accepted row.
TEST_P(BootstrapDrops, OnlyFilesInADataFolderReachTheReceiver) {
  const DropCase& c = GetParam();
  m_settings.acceptDroppedFiles = c.bAccept;
  RigworkBootstrap bootstrap;
  ASSERT_TRUE(bootstrap.init(BootstrapFlags::Window, m_settings));
  Receiver receiver;
  if (c.bReceiver) g_rigworkWindowEventReceiver = &receiver;
  const std::string sInside = std::string(std::getenv("RIGWORK_TEST_DATA")) + "/Data/Gui/guiResolutions.json";
  const std::string sOutside = (m_dir / "elsewhere.json").string();
  // The file really exists, so it is its folder that keeps it out and not a failed lookup.
  std::ofstream(sOutside) << "{}";
  dropFiles({sOutside, sInside});
  EXPECT_TRUE(bootstrap.pumpWindow());
  dropFiles({sOutside});
  EXPECT_TRUE(bootstrap.pumpWindow());
  // The global points at a local object and must be cleared before that object is destroyed. It is
  // done ahead of the ASSERT, which could return from the test early.
  g_rigworkWindowEventReceiver = nullptr;
  ASSERT_EQ(receiver.vecDrops.size(), c.uDrops);
  if (c.uDrops > 0) {
    EXPECT_EQ(receiver.vecDrops[0], std::vector<std::string>{"$GAME_DATA/Gui/guiResolutions.json"});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BootstrapDrops,
                         testing::Values(DropCase{"Accepted", true, true, 1},
                                         DropCase{"NotAccepted", false, true, 0},
                                         DropCase{"NoReceiver", true, false, 0}),
                         NameField<&DropCase::szName>());

// With nobody registered to answer the close, the quit makes the next pumpWindow return false. The
// true result before it shows that the false comes from the quit.
TEST_F(BootstrapTest, ClosingWithoutReceiverEndsThePump) {
  RigworkBootstrap bootstrap;
  ASSERT_TRUE(bootstrap.init(BootstrapFlags::Window, m_settings));
  EXPECT_TRUE(bootstrap.pumpWindow());
  bootstrap.getWindow()->pWindow->postQuit();
  EXPECT_FALSE(bootstrap.pumpWindow());
}

TEST_F(BootstrapTest, ResizesReachTheReceiverAndTheRecord) {
  RigworkBootstrap bootstrap;
  ASSERT_TRUE(bootstrap.init(BootstrapFlags::Window, m_settings));
  Receiver receiver;
  g_rigworkWindowEventReceiver = &receiver;
  bootstrap.getWindow()->pWindow->setClientSize(800, 600);
  EXPECT_TRUE(bootstrap.pumpWindow());
  g_rigworkWindowEventReceiver = nullptr;
  ASSERT_FALSE(receiver.vecSizes.empty());
  // How many resize calls arrive is left open; the last one has to carry the final size, and the
  // window's own record has to agree with it.
  EXPECT_EQ(receiver.vecSizes.back(), (std::pair<uint16_t, uint16_t>(800, 600)));
  EXPECT_EQ(bootstrap.getWindow()->iClientWidth, 800);
  EXPECT_EQ(bootstrap.getWindow()->iClientHeight, 600);
}

TEST_F(BootstrapTest, WithoutAPlatformUserNothingElseStarts) {
  // A user folder that cannot be made: no identity can be loaded or created.
  std::ofstream(m_dir / "blocker") << "a file";
  StartupLocations locations = getStartupLocations();
  // A folder cannot be made beneath a plain file, so creating this path fails. Only the user
  // folder changes; the other locations stay as the fixture set them.
  locations.sUserDir = (m_dir / "blocker" / "user").string();
  setStartupLocations(locations);
  testing::internal::CaptureStderr();
  RigworkBootstrap bootstrap;
  // Window is requested as well, to show the order of start-up: the Steam step fails first, and
  // neither the log folder nor the window has been made by then.
  const bool bStarted = bootstrap.init(BootstrapFlags::Steam | BootstrapFlags::Window, m_settings);
  const std::string sErr = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bStarted);
  EXPECT_NE(sErr.find("SteamAPI_Init() failed"), std::string::npos) << sErr;
  EXPECT_FALSE(std::filesystem::exists(m_dir / "logs"));
  EXPECT_EQ(bootstrap.getWindow(), nullptr);
}

struct TextureCase {
  const char* szName;
  bool bDefer;             // the settings' resourceManagerFlag
  bool bLoadedBeforeDrawn; // a streamable texture is loaded with no draw asking for it
};

class BootstrapTextures : public BootstrapTest, public testing::WithParamInterface<TextureCase> {};

// Every load the manager has queued, and those their completions queued, done.
void finishTextureLoads() {
  // A load's completion can queue another one that only a later pass finishes, so one pass would
  // not be enough; eight leave room for such chains.
  for (int i = 0; i < 8; ++i)
    g_rigworkResourceManager->finishLoadTasks();
}

// A tool's pictures show its textures as the game at its best quality does: all of a texture's
// levels, the largest first, none left out. A tool that does not defer its streamable textures has them
// loaded as soon as they are asked for; one that does waits for a draw to ask.
TEST_P(BootstrapTextures, TexturesLoadWholeAndAsSoonAsTheSettingsSay) {
  const TextureCase& c = GetParam();
  m_settings.resourceManagerFlag = c.bDefer;
  RigworkBootstrap bootstrap;
  ASSERT_TRUE(bootstrap.init(BootstrapFlags::Window, m_settings));
  ASSERT_NE(g_rigworkResourceManager, nullptr);
  EXPECT_TRUE(g_rigworkResourceManager->isFastStreaming());
  const std::string sPath = "$TEMP_DATA/probe_dif.tga";
  // The lowest bit of x ^ y makes a checkerboard: the first channel is 0 at (0,0) and 255 at
  // (1,0), so pixels side by side differ by the full range.
  writeTga(DirectoryManager::resolvePath(sPath), 256, 256, [](uint32_t uX, uint32_t uY) {
    return TestPixel{uint8_t(((uX ^ uY) & 1) * 255), 90, 40, 255};
  });
  // The DEFERRED flag is the same in both rows, so the load state checked first can differ only
  // through the settings' resourceManagerFlag.
  TextureResource* pTexture = g_rigworkResourceManager->loadFileTexture(
      sPath, -1, -1, getTextureLayoutFromName(sPath), 0, TextureFlags::TextureFlags_DEFERRED);
  ASSERT_NE(pTexture, nullptr);
  finishTextureLoads();
  EXPECT_EQ(pTexture->getLoadState() == TextureLoadState_Loaded, c.bLoadedBeforeDrawn);
  // What a draw asks for.
  g_rigworkResourceManager->loadStreamedTextureNow(pTexture);
  finishTextureLoads();
  // From here both rows agree: once a draw's request is made, the texture has to be loaded at its
  // full width of 256.
  ASSERT_EQ(pTexture->getLoadState(), uint32_t(TextureLoadState_Loaded));
  EXPECT_EQ(pTexture->getWidth(), 256u);
  bootstrap.shutdown();
}

INSTANTIATE_TEST_SUITE_P(Cases, BootstrapTextures,
                         testing::Values(TextureCase{"Deferred", true, false},
                                         TextureCase{"LoadedAtOnce", false, true}),
                         NameField<&TextureCase::szName>());

// The result is the place of the highest set bit among the lowest three, counted from 1, or 0 when
// none is set. 3 is binary 011 and gives 2; 9 is 1001, whose top bit is ignored, which leaves 001
// and gives 1.
TEST(MaterialRegistrationMode, HighestOfTheLowThreeBits) {
  const std::pair<int32_t, uint32_t> arrCases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2},
                                                   {4, 3}, {7, 3}, {8, 0}, {9, 1}};
  for (const auto& [iMode, uWanted] : arrCases)
    EXPECT_EQ(materialRegistrationMode(iMode), uWanted) << iMode;
}

} // namespace

} // namespace rigwork_bootstrap_test
