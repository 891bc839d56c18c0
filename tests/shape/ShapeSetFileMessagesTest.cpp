// Shape-set and rotation-set files that hold no usable content are named in the log with the key
// that is wrong, instead of dropping their shapes without a word; a shape defined twice is warned
// about; a set file listed by several lists is read (and its faults logged) once.
#include "support/CaseNames.h"
#include "support/ShapeTestFixture.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace shape_set_file_messages_test {

namespace {

constexpr const char* kSetPath = "$GAME_DATA/Objects/Database/ShapeSets/parts.json";

struct SetFileCase {
  const char* szName;
  const char* szText; // null: no file at all
  bool bFolder;       // a folder where the file should be
  const char* szLine; // what the log line says after "Shape set '<path>'"
  bool bError;        // error (else warning)
};

void PrintTo(const SetFileCase& c, std::ostream* pOut) { *pOut << c.szName; }

class ShapeSetFileCaseTest : public ShapeTestFixture, public ::testing::WithParamInterface<SetFileCase> {};

TEST_P(ShapeSetFileCaseTest, NamesTheFileAndTheKeyAndReadsNoShapes) {
  const SetFileCase& c = GetParam();
  writeDefaultRotationSets();
  if (c.szText) write("Data/Objects/Database/ShapeSets/parts.json", c.szText);
  if (c.bFolder) std::filesystem::create_directories(m_dir / "Data/Objects/Database/ShapeSets/parts.json");
  ShapeManager& m = manager();
  m.loadShapeSet(kSetPath, 1, 0);
  const std::string sLine = std::string("Shape set '") + kSetPath + "'" + c.szLine;
  EXPECT_TRUE(c.bError ? errorContains(sLine) : warningContains(sLine)) << allErrors();
  EXPECT_EQ(m.getDefinitionCount(), 0u);
  EXPECT_TRUE(m_asserts->texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeSetFileCaseTest,
    ::testing::Values(
        SetFileCase{"EmptyObject", "{}", false, " has neither \"blockList\" nor \"partList\"", false},
        SetFileCase{"Array", "[]", false,
                    " must be a JSON object with \"blockList\" and \"partList\", not array", true},
        SetFileCase{"Null", "null", false,
                    " must be a JSON object with \"blockList\" and \"partList\", not null", true},
        SetFileCase{"Number", "5", false,
                    " must be a JSON object with \"blockList\" and \"partList\", not int", true},
        SetFileCase{"EmptyFile", "", false, " is empty; no shapes are read from it", true},
        SetFileCase{"Missing", nullptr, false, " could not be read; no shapes are read from it", true},
        SetFileCase{"Folder", nullptr, true, " could not be read; no shapes are read from it", true},
        SetFileCase{"PartListNumber", R"({"partList": 5})", false,
                    ": \"partList\" must be an array, not int; read as an empty list", true},
        SetFileCase{"BlockListText", R"({"blockList": "blocks"})", false,
                    ": \"blockList\" must be an array, not string; read as an empty list", true}),
    NameField<&SetFileCase::szName>());

class ShapeSetFileMessagesTest : public ShapeTestFixture {};

TEST_F(ShapeSetFileMessagesTest, DuplicateUuidWarnsAndTheLaterDefinitionWins) {
  ShapeManager& m = loadSet(R"({"partList": [)" + partEntry(kUuidA, R"("name": "First")") + ", " +
                            partEntry(kUuidA, R"("name": "Second")") + "]}");
  const std::string sUuidLine = std::string("partList[1].uuid {") + kUuidA + "} is defined again";
  EXPECT_TRUE(warningContains(sUuidLine)) << allErrors();
  ASSERT_NE(m.findDefinition(uuid(kUuidA)), nullptr);
  EXPECT_EQ(m.findDefinition(uuid(kUuidA))->m_name, "Second");

  // Across files, and for blocks: the warning names the later file.
  write("Data/Objects/Database/ShapeSets/more.json",
        std::string(R"({"blockList": [{"uuid": ")") + kUuidA + R"("}]})");
  m.loadShapeSet("$GAME_DATA/Objects/Database/ShapeSets/more.json", 1, 0);
  EXPECT_TRUE(
      warningContains("Shape set '$GAME_DATA/Objects/Database/ShapeSets/more.json': blockList[0].uuid {" +
                      std::string(kUuidA) + "} is defined again"));
  EXPECT_EQ(warnings().size(), 2u);
}

// The game's, survival's and challenge's lists all name the same set file: one wrong value in it is
// logged once, and its shapes are registered once.
TEST_F(ShapeSetFileMessagesTest, ASetFileOfSeveralListsIsReadOnce) {
  writeDefaultRotationSets();
  write("Data/Objects/Database/ShapeSets/parts.json",
        R"({"partList": [)" + partEntry(kUuidA) + ", " + partEntry(kUuidB, R"("stackSize": "five")") + "]}");
  const std::string sList = std::string(R"({"shapeSetList": [")") + kSetPath + R"("]})";
  write("Data/Objects/Database/shapesets.json", sList);
  write("Survival/Objects/Database/shapesets.json", sList);
  write("ChallengeData/Objects/Database/shapesets.json", sList);
  ShapeManager& m = manager();
  m.loadGameShapeSets();
  m.loadSurvivalShapeSets();
  m.loadChallengeShapeSets();
  size_t uLines = 0;
  for (const std::string& s : errors())
    uLines += s.find("partList[1].stackSize must be a number") != std::string::npos;
  EXPECT_EQ(uLines, 1u) << allErrors();
  EXPECT_TRUE(warnings().empty()); // no "defined again" for the second and third reading
  EXPECT_NE(m.findDefinition(uuid(kUuidA)), nullptr);
  EXPECT_EQ(m.findDefinition(uuid(kUuidB)), nullptr);
}

TEST_F(ShapeSetFileMessagesTest, RotationSetFileWithoutSetsIsNamedAndItsPartsSayTheDefaultIsMissing) {
  struct Case {
    const char* szText;
    const char* szLine;
  };
  const Case cases[] = {
      {"{}", ": \"rotationSet\" must be an array, not missing; no rotation sets are read from it"},
      {R"({"rotationSet": {"name": "Default"}})",
       ": \"rotationSet\" must be an array, not object; no rotation sets are read from it"},
      {"[]",
       " must be a JSON object with a \"rotationSet\" array, not array; no rotation sets are read from it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szText);
    clearLog();
    m_asserts->clear();
    m_pManager.reset();
    write("Data/Objects/Database/rotationsets.json", c.szText);
    write("Data/Objects/Database/ShapeSets/parts.json", R"({"partList": [)" + partEntry(kUuidA) + "]}");
    ShapeManager& m = manager();
    EXPECT_TRUE(errorContains("Rotation set file '$GAME_DATA/Objects/Database/rotationsets.json'" +
                              std::string(c.szLine)))
        << allErrors();
    m.loadShapeSet(kSetPath, 1, 0);
    EXPECT_TRUE(errorContains(std::string("Shape set '") + kSetPath +
                              "': no \"Default\" rotation set is loaded; its parts use rotation set 0"));
    EXPECT_EQ(m_asserts->texts().size(), 1u);
  }
}

} // namespace

} // namespace shape_set_file_messages_test
