// The particle editor's file commands and undo history over a document, without a window: open by
// path with its refusals, edits as undo steps, save only when the text changed and never half a
// file, the workspace rule for a chosen path, and a refused snapshot that leaves the document alone.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "PlotsmithCommon/EditorConfirm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sparkbench_file_commands_test {

namespace {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FileCommands : public testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(particles());
    std::filesystem::create_directories(m_dir / "Data" / "Other");
    std::filesystem::create_directories(particles() / "Sub");
    const std::filesystem::path shipped =
        std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")) / "Data" / "Particles" / "menu_campfire.json";
    std::filesystem::copy_file(shipped, particles() / "fire.json");
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_dir / "Data").string()));
    m_pApp = std::make_unique<Sparkbench>(m_bootstrap);
    m_pApp->getSettings().m_sPath = (m_dir / "settings.json").string();
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, {});
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_TRUE(m_pApp->init(*outcome.result));
  }
  std::filesystem::path particles() const { return m_dir / "Data" / "Particles"; }
  std::string documentText() const { return m_pApp->getDocument()->writeFileText(); }
  void open() {
    m_pApp->openFile("$GAME_DATA/Particles/fire.json");
    ASSERT_NE(m_pApp->getDocument(), nullptr) << m_log.all();
  }
  // An edit of the system's scale that has settled.
  void edit(float fScale) {
    m_pApp->getDocument()->getSystem()->scale = fScale;
    m_pApp->notifyEdited();
    m_pApp->saveState(false);
  }

  TempDir m_dir;
  LogCapture m_log;
  DirectoryManager m_directories;
  RigworkBootstrap m_bootstrap;
  std::unique_ptr<Sparkbench> m_pApp;
};

TEST_F(FileCommands, EditsBecomeStepsThatUndoRedoAndSaveOnlyWhenTheTextChanged) {
  open();
  EXPECT_EQ(m_pApp->getCurrentFile(), "$GAME_DATA/Particles/fire.json");
  EXPECT_TRUE(m_pApp->getUndoStack().isSaved());
  const std::string sOpened = documentText();
  edit(2.5f);
  edit(3.5f);
  EXPECT_EQ(m_pApp->getUndoStack().getPosition(), 2u);
  EXPECT_FALSE(m_pApp->getUndoStack().isSaved());
  m_pApp->undo();
  EXPECT_FLOAT_EQ(m_pApp->getDocument()->getSystem()->scale, 2.5f);
  m_pApp->undo();
  EXPECT_EQ(documentText(), sOpened);
  EXPECT_TRUE(m_pApp->getUndoStack().isSaved());
  m_pApp->redo();
  m_pApp->redo();
  EXPECT_FLOAT_EQ(m_pApp->getDocument()->getSystem()->scale, 3.5f);

  m_pApp->save();
  const std::string sSaved = fileText(particles() / "fire.json");
  EXPECT_EQ(sSaved, documentText());
  EXPECT_NE(sSaved.find("\"scale\":3.5"), std::string::npos) << sSaved;
  EXPECT_TRUE(m_pApp->getUndoStack().isSaved());
  EXPECT_EQ(m_pApp->getSettings().m_sLastOpenFile, "$GAME_DATA/Particles/fire.json");
  // Nothing changed since: the file is not written again.
  std::ofstream(particles() / "fire.json") << "marker";
  m_pApp->save();
  EXPECT_EQ(fileText(particles() / "fire.json"), "marker");
  EXPECT_EQ(m_log.errorOrWarningCount("Failed"), 0u) << m_log.all();
}

TEST_F(FileCommands, AnEditThatIsStillGoingOnIsTakenBeforeAnUndo) {
  open();
  const std::string sOpened = documentText();
  m_pApp->getDocument()->getSystem()->scale = 4.0f;
  m_pApp->notifyEdited();
  EXPECT_TRUE(m_pApp->isEdited());
  m_pApp->undo();
  EXPECT_EQ(documentText(), sOpened);
  m_pApp->redo();
  EXPECT_FLOAT_EQ(m_pApp->getDocument()->getSystem()->scale, 4.0f);
}

TEST_F(FileCommands, AFailedSaveReportsAndLeavesWhatWasThereAsItWas) {
  open();
  edit(2.5f);
  // The file's place is taken by a folder: the write cannot replace it.
  std::filesystem::remove(particles() / "fire.json");
  std::filesystem::create_directories(particles() / "fire.json" / "inside");
  m_pApp->save();
  EXPECT_TRUE(m_log.warned("Failed to write file: Failed to open particle system")) << m_log.all();
  EXPECT_TRUE(std::filesystem::is_directory(particles() / "fire.json" / "inside"));
  EXPECT_FALSE(std::filesystem::exists(FileUtil::replacingPath((particles() / "fire.json").string())));
  EXPECT_FALSE(m_pApp->getUndoStack().isSaved());
  EXPECT_TRUE(m_pApp->getLastSavedText().find("\"scale\":2.5") == std::string::npos);
}

struct ChosenCase {
  const char* szName;
  const char* szChosen;  // below the test folder
  const char* szWritten; // below the test folder; null: refused
};

std::ostream& operator<<(std::ostream& out, const ChosenCase& c) { return out << c.szName; }

class ChosenPath : public FileCommands, public testing::WithParamInterface<ChosenCase> {};

TEST_P(ChosenPath, SavesInAParticleWorkspaceOnly) {
  open();
  const ChosenCase& c = GetParam();
  m_pApp->saveToChosenPath((m_dir / c.szChosen).string());
  if (c.szWritten == nullptr) {
    EXPECT_TRUE(m_log.warned("Can't save file")) << m_log.all();
    EXPECT_EQ(m_pApp->getCurrentFile(), "$GAME_DATA/Particles/fire.json");
    EXPECT_FALSE(std::filesystem::exists(m_dir / c.szChosen));
    return;
  }
  EXPECT_EQ(fileText(m_dir / c.szWritten), documentText()) << m_log.all();
  EXPECT_EQ(m_pApp->getCurrentFile(), "$GAME_DATA/" + std::string(c.szWritten).substr(5));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenPath,
    testing::Values(
        ChosenCase{"WithExtension", "Data/Particles/copy.json", "Data/Particles/copy.json"},
        ChosenCase{"WithoutExtension", "Data/Particles/copy", "Data/Particles/copy.json"},
        // The test of the extension is case-sensitive.
        ChosenCase{"UpperCaseExtension", "Data/Particles/copy.JSON", "Data/Particles/copy.JSON.json"},
        ChosenCase{"InAFolderOfTheWorkspace", "Data/Particles/Sub/copy.json", "Data/Particles/Sub/copy.json"},
        ChosenCase{"OutsideTheWorkspace", "Data/Other/copy.json", nullptr},
        ChosenCase{"OutsideTheDataFolders", "copy.json", nullptr}),
    NameField<&ChosenCase::szName>());

TEST_F(FileCommands, RefusedFilesLeaveTheOpenDocument) {
  open();
  const std::string sOpened = documentText();
  std::ofstream(particles() / "broken.json") << "{\"system\": ";
  m_pApp->openFile("$GAME_DATA/Particles/broken.json");
  EXPECT_TRUE(m_log.warned("Failed to parse file: Failed to parse particle system")) << m_log.all();
  m_pApp->openFile("$GAME_DATA/Particles/missing.json");
  EXPECT_TRUE(m_log.warned("Failed to open file: Failed to open particle system")) << m_log.all();
  m_pApp->openFile("$GAME_DATA/Other/x.json");
  EXPECT_TRUE(m_log.warned("is not located in a $*/Particles/ directory.")) << m_log.all();
  EXPECT_EQ(m_pApp->getCurrentFile(), "$GAME_DATA/Particles/fire.json");
  EXPECT_EQ(documentText(), sOpened);
  // A snapshot the reader refuses does not empty the document, which a save would write out.
  m_pApp->restoreSnapshot("not a particle system", false);
  EXPECT_TRUE(m_log.warned("Failed to read state")) << m_log.all();
  EXPECT_EQ(documentText(), sOpened);
  // Nor does one that parses only in part (an infinity written as "1e+9999" by an older save): the
  // part before the fault is not taken for the whole.
  m_pApp->restoreSnapshot(R"({"system": {"emitters": [{"name": "a"}, {"time_to_live": 1e+9999}]}})", false);
  EXPECT_EQ(documentText(), sOpened);
}

TEST_F(FileCommands, NewDocumentsKeepOneUnsavedEntryAndAskForAPath) {
  open();
  m_pApp->newDocument();
  m_pApp->newDocument();
  ASSERT_NE(m_pApp->getDocument(), nullptr);
  EXPECT_EQ(m_pApp->getCurrentFile(), "");
  EXPECT_FALSE(m_pApp->getUndoStack().isSaved());
  const std::vector<std::string> vecExpected = {"$GAME_DATA/Particles/fire.json", "<Unsaved>"};
  EXPECT_EQ(m_pApp->getFileHistory(), vecExpected);
  m_pApp->saveToChosenPath((m_dir / "Data/Particles/made.json").string());
  EXPECT_EQ(fileText(particles() / "made.json"), documentText());
  const std::vector<std::string> vecAfter = {"$GAME_DATA/Particles/fire.json",
                                             "$GAME_DATA/Particles/made.json"};
  EXPECT_EQ(m_pApp->getFileHistory(), vecAfter);
  EXPECT_TRUE(m_pApp->getUndoStack().isSaved());
}

// A name typed without ".json" names another file than the dialog asked about: where that file is
// there, it is replaced only on Yes; on No nothing is written and the document keeps its path.
TEST_F(FileCommands, ANameWithoutItsExtensionReplacesTheFileItNamesOnlyOnYes) {
  std::filesystem::copy_file(particles() / "fire.json", particles() / "other.json");
  m_pApp->openFile("$GAME_DATA/Particles/other.json");
  ASSERT_NE(m_pApp->getDocument(), nullptr) << m_log.all();
  std::ofstream(particles() / "fire.json") << "kept";
  edit(4.5f);
  for (const bool bYes : {false, true}) {
    SCOPED_TRACE(bYes ? "Yes" : "No");
    plotsmith::removePopUpQuestions();
    plotsmith::setFixedConfirmAnswer(bYes);
    m_pApp->saveToChosenPath((particles() / "fire").string());
    EXPECT_EQ(fileText(particles() / "fire.json"), bYes ? documentText() : "kept");
    EXPECT_EQ(m_pApp->getCurrentFile(),
              bYes ? "$GAME_DATA/Particles/fire.json" : "$GAME_DATA/Particles/other.json");
  }
  plotsmith::setFixedConfirmAnswer(false);
}

} // namespace

} // namespace sparkbench_file_commands_test
