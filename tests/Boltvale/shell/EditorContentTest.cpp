// The content the game's tile editor works on: the custom game whose content the game installed
// last, while that content is registered; none before a custom game was played, and none for a
// content of another kind.
#include "Boltvale/shell/LayerRegistrations.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "core/GameMode.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace editor_content_test {

namespace {

TEST(EditorContent, IsTheCustomGameTheGameInstalledLast) {
  // The hook must be installed before anything calls it; the assertion ends the test here if it is
  // still empty.
  registerLayerHooks();
  ASSERT_TRUE(plotsmith::g_runningContent);
  LogCapture log;
  TempDir dir;
  UgcManager contents((dir.path() / "ugccache.json").string(), "");
  // Writes a content folder and returns its path. Each stream is a temporary that closes at the
  // end of its statement, so both files are complete before addContentItem gets the folder. The
  // values go into the JSON unescaped, so they must not contain quotes or backslashes.
  const auto write = [&dir](const char* szFolder, const char* szType, const char* szId) {
    const std::filesystem::path folder = dir.path() / szFolder;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "description.json") << R"({"name": ")" << szFolder << R"(", "type": ")" << szType
                                               << R"(", "localId": ")" << szId << "\"}";
    std::ofstream(folder / "config.json") << R"({"baseGameContent": "Creative"})";
    return folder.string();
  };
  const char* kGame = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
  const char* kTile = "2a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
  ASSERT_TRUE(contents.addContentItem(write("Island", "Custom Game", kGame), 0)) << log.all();
  ASSERT_TRUE(contents.addContentItem(write("Hills", "Tile", kTile), 0)) << log.all();

  // These settings are global, so an id left by an earlier test would otherwise spoil the first
  // check.
  g_rigworkCustomGameSettings.reset();
  EXPECT_EQ(plotsmith::g_runningContent(), nullptr) << "no custom game was played";
  g_rigworkCustomGameSettings.m_uidCustomGame = Uuid::fromString(kGame);
  const std::shared_ptr<UgcBase> pRunning = plotsmith::g_runningContent();
  ASSERT_NE(pRunning, nullptr);
  EXPECT_EQ(pRunning->m_sName, "Island");
  g_rigworkCustomGameSettings.m_uidCustomGame = Uuid::fromString(kTile);
  EXPECT_EQ(plotsmith::g_runningContent(), nullptr) << "a tile is no custom game";
  // pRunning still holds a reference to Island here, so the null expected below must come from the
  // missing registration, not from the object having been destroyed.
  contents.removeContent(Uuid::fromString(kGame));
  g_rigworkCustomGameSettings.m_uidCustomGame = Uuid::fromString(kGame);
  EXPECT_EQ(plotsmith::g_runningContent(), nullptr) << "a custom game no longer registered";
  // Leaves no id behind for later tests in the same process.
  g_rigworkCustomGameSettings.reset();
}

} // namespace

} // namespace editor_content_test
