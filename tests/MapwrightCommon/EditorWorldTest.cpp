// The world editor's world commands in the order a person meets them: a new world, an edit,
// saving without a file, save as (a refused name, then a good one), undo and redo back and forth
// across the saved state, opening other files (one that fails to load changes nothing).
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "WorldDataFixture.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <filesystem>
#include <functional>

namespace editor_world_test {

namespace {

using mw::EditorWorld;
using mw::IntPos;

// Keeps what was posted and answers nothing by itself.
class RecordedPopUps : public PopUpManager {
public:
  void postMessage(const std::string& sTitle, const std::string&, bool, Action onOk) override {
    vecTitles.push_back(sTitle);
    onLastOk = std::move(onOk);
  }
  void postInput(const std::string& sTitle, TextAction onText, uint64_t uMaxLength) override {
    vecTitles.push_back(sTitle + " " + std::to_string(uMaxLength));
    onLastText = std::move(onText);
  }
  std::vector<std::string> vecTitles;
  Action onLastOk;
  TextAction onLastText;
};

class EditorWorldCommands : public WorldDataFixture {
protected:
  void SetUp() override {
    WorldDataFixture::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(m_dir / "Worlds");
    m_sPreviousWorlds = g_sWorldsPath;
    g_sWorldsPath = (m_dir / "Worlds").string();
    m_pContents = std::make_unique<UgcManager>((m_dir / "ugccache.json").string(), "");
  }
  void TearDown() override { g_sWorldsPath = m_sPreviousWorlds; }

  int32_t cornerType(const EditorWorld& editor) const {
    const DynamicData::Object* pCorner = editor.getWorldData()->getCorner({0, 0}).getObject();
    return pCorner ? pCorner->find(DynamicData::nameHash("type")).asInt(-1) : -1;
  }

  std::string m_sPreviousWorlds;
  std::unique_ptr<UgcManager> m_pContents;
  RecordedPopUps m_popUps;
};

// A Save As that cannot write the world (here a file name longer than the file system takes) says
// so and registers nothing: no world card in the list, no folder left, the edits still unsaved.
TEST_F(EditorWorldCommands, AFailedSaveAsRegistersNoWorld) {
  EditorWorld editor;
  editor.initialise();
  editor.newWorld({-2, -2}, {2, 2});
  editor.paintCorners({0, 0}, 2, 1);
  g_rigworkPopUpManager = &m_popUps;
  EXPECT_FALSE(editor.saveAs(std::string(252, 'w')));
  g_rigworkPopUpManager = nullptr;
  ASSERT_FALSE(m_popUps.vecTitles.empty());
  EXPECT_EQ(m_popUps.vecTitles.back(), "#{ERRMSG_TITLE_ERROR}");
  EXPECT_TRUE(m_pContents->getContentsOfKind(UgcContentType::World).empty()) << "an empty world card";
  EXPECT_TRUE(std::filesystem::is_empty(m_dir / "Worlds")) << "the folder made for it stayed";
  EXPECT_TRUE(editor.hasUnsavedChanges());
}

TEST_F(EditorWorldCommands, CreateOpenSaveSaveAsUndoAndRedo) {
  mw::WorldData other({-3, -1}, {1, 2}, nullptr);
  ASSERT_TRUE(other.saveAs(path("other.world"), {}));
  write("broken.world", "{ \"version\": 1, \"cellData\": [ ");

  EditorWorld editor;
  editor.initialise();
  std::string sSaved;
  struct Row {
    const char* szName;
    std::function<bool()> command;
    bool bResult;
    bool bUnsaved;
    int32_t iCornerType;
    const char* szPopUp; // the last pop-up's title, "" for none new
  };
  const Row rows[] = {
      {"new world",
       [&] {
         editor.newWorld({-2, -2}, {2, 2});
         return true;
       },
       true, false, 0, ""},
      {"paint",
       [&] {
         editor.paintCorners({0, 0}, 2, 1);
         return true;
       },
       true, true, 2, ""},
      {"save without a file asks for a name", [&] { return editor.save(); }, false, true, 2,
       "#{MAPWRIGHT_WORLD_SAVEAS} 100"},
      {"a name with a slash is refused", [&] { return editor.saveAs("bad/name"); }, false, true, 2,
       "#{MAPWRIGHT_INVALID_NAME}"},
      {"its OK asks again",
       [&] {
         m_popUps.onLastOk();
         return true;
       },
       true, true, 2, "#{MAPWRIGHT_WORLD_SAVEAS} 100"},
      {"save as",
       [&] {
         m_popUps.onLastText("Meadow");
         return !editor.getWorldPath().empty();
       },
       true, false, 2, ""},
      {"paint again",
       [&] {
         editor.paintCorners({0, 0}, 3, 1);
         return true;
       },
       true, true, 3, ""},
      {"undo back to the saved state",
       [&] {
         editor.undo();
         return true;
       },
       true, false, 2, ""},
      {"redo",
       [&] {
         editor.redo();
         return true;
       },
       true, true, 3, ""},
      {"save", [&] { return editor.save(); }, true, false, 3, ""},
      {"open another file",
       [&] {
         editor.openWorld(path("other.world"));
         return editor.getWorldPath() == path("other.world");
       },
       true, false, 0, ""},
      {"a broken file leaves the open world and says why",
       [&] {
         editor.openWorld(path("broken.world"));
         return editor.getWorldPath() == path("broken.world");
       },
       false, false, 0, "#{ERRMSG_TITLE_ERROR}"},
      {"open the saved world",
       [&] {
         editor.openWorld(sSaved);
         return editor.getWorldPath() == sSaved;
       },
       true, false, 3, ""},
  };
  g_rigworkPopUpManager = &m_popUps;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const size_t uPopUps = m_popUps.vecTitles.size();
    EXPECT_EQ(row.command(), row.bResult);
    EXPECT_EQ(editor.hasUnsavedChanges(), row.bUnsaved);
    EXPECT_EQ(cornerType(editor), row.iCornerType);
    if (row.szPopUp[0] != 0) {
      ASSERT_EQ(m_popUps.vecTitles.size(), uPopUps + 1);
      EXPECT_EQ(m_popUps.vecTitles.back(), row.szPopUp);
    } else {
      EXPECT_EQ(m_popUps.vecTitles.size(), uPopUps);
    }
    if (std::string(row.szName) == "save as") sSaved = editor.getWorldPath();
  }
  g_rigworkPopUpManager = nullptr;

  // Save as made a world content of the user's: its folder holds the description and the file.
  const std::vector<std::shared_ptr<UgcBase>> vecWorlds =
      m_pContents->getContentsOfKind(UgcContentType::World);
  ASSERT_EQ(vecWorlds.size(), 1u) << m_log.all();
  EXPECT_EQ(vecWorlds[0]->m_sName, "Meadow");
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::path(vecWorlds[0]->m_sFolderPath) / "Meadow.world"));
  EXPECT_TRUE(mw::UgcIdPairEqual()(editor.getWorldId(), vecWorlds[0]->m_idPair));
  // The saved file holds the last save, and the game's loader reads it back.
  std::unique_ptr<mw::WorldData> pReread = mw::WorldData::load(sSaved);
  ASSERT_NE(pReread, nullptr);
  EXPECT_EQ(pReread->getCorner({0, 0}).getObject()->find(DynamicData::nameHash("type")).asInt(-1), 3);
  EXPECT_EQ(pReread->m_minCell, (IntPos{-2, -2}));
  // Every command handed its cells to the generator, which the preview takes next.
  EXPECT_FALSE(editor.getGenerator()->takePendingCells().empty());
}

} // namespace

} // namespace editor_world_test
