// Blueprints at the edges of what a save can hold and of what the format allows, through every
// entry point: the result code each one gets, the line it leaves, and what the record then holds.
#include "BlueprintFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/ShapeGroup.h"
#include "interactable/PartControllers.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"

#include <functional>
#include <string>

namespace creation_importer_edge_tests {

using namespace blueprinttest;
using Code = CreationImport::ResultCode;

namespace {

// The lever has an id of its own beside the fixture's parts. SetUp() has to define it before an
// import, since a blueprint naming an undefined shape ends with NonExistingShape.
const Uuid kLever = Uuid::fromString("b0000000-0000-4000-8000-000000000006");

// Lets the cases name shapes by readable words. Each search starts again from the front and ends
// because a uuid's text holds only hex digits and hyphens, so no replacement can bring one of
// these names back. Any capitalised use of such a word in a case is replaced too, so keys and
// other values must not contain one.
std::string fill(std::string s) {
  const std::pair<const char*, const Uuid*> names[] = {
      {"BLOCK", &kBlock}, {"LOGIC", &kLogic}, {"PISTON", &kPiston}, {"LEVER", &kLever}, {"PART", &kPart}};
  for (const auto& [szName, pUuid] : names)
    for (size_t at = s.find(szName); at != std::string::npos; at = s.find(szName))
      s.replace(at, std::string(szName).size(), pUuid->toString());
  return s;
}

// Builds one list under the given key: links("controllers", 2) gives "controllers": [{"id": 1},
// {"id": 1}]. The entries all name id 1, which in the cases below is the controller that holds the
// list, so only the length decides the outcome. A count of 0 gives an empty list.
std::string links(const char* szKey, int iCount) {
  std::string s = std::string("\"") + szKey + "\": [";
  for (int i = 0; i < iCount; ++i)
    s += (i ? ", " : "") + std::string("{\"id\": 1}");
  return s + "]";
}

// Repeats child 0, so members(3) gives [0,0,0]. The index is a valid one however long the list is,
// which leaves the length as the only reason for a refusal.
std::string members(int iCount) {
  std::string s = "[";
  for (int i = 0; i < iCount; ++i)
    s += (i ? ",0" : "0");
  return s + "]";
}

// One dynamic body with two parts side by side, children 0 and 1. It is a bare member without the
// outer braces, so that a case can put "{" before it and add joints, groups or a version. The
// names in it are still to be replaced by fill().
const std::string kTwoParts =
    R"("bodies": [{"type": 0, "childs": [{"shapeId": "LOGIC", "pos": [0, 0, 1]}, {"shapeId": "LOGIC", "pos": [1, 0, 1]}]}])";

struct EdgeCase {
  const char* szName;
  std::string sText;
  uint32_t uFlags;
  Code code;
  const char* szLine; // a fragment of an error or warning line, or empty
  // May be left empty with {}; the loop then checks only the code and the log.
  std::function<void(const CreationImport&)> fnCheck;
};

class CreationImporterEdgeTest : public BlueprintTest {
protected:
  // The lever is added after the base set-up, on top of the shapes that one prepares, and again
  // for each test, as gtest makes a new fixture object every time.
  void SetUp() override {
    BlueprintTest::SetUp();
    define(kLever, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_Lever);
  }
  // Each call has its own importer and result, so nothing one text leaves behind can change the
  // next. The creation is placed at the origin without a turn (the quaternion's first number is
  // w), and positions in the text are therefore the positions expected in the record. The return
  // value is dropped because the cases compare the result code.
  CreationImport importText(const std::string& sText, uint32_t uFlags) {
    CreationImporter importer(1, uFlags, *m_pIds);
    CreationImport result;
    importer.importFromString(fill(sText), Vec3(0.0f), Quat(1, 0, 0, 0), result);
    return result;
  }
};

} // namespace

// Each row is a whole import, and the row's name says which limit it touches. Limits are tried
// from both sides where that tells more: 255 links pass and 300 are refused. The block at 32760 is
// ten cells long, so it reaches 32770, and it gets the same line as a part placed at 40000.
TEST_F(CreationImporterEdgeTest, EachBlueprintGetsItsCodeAndItsLine) {
  const std::vector<EdgeCase> cases = {
      {"a flat block is the one-cell block it becomes",
       R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "bounds": [2, 2, -3]}]}]})", 0xFF, Code::OK,
       "becomes 2 2 1",
       [](const CreationImport& r) {
         // An ASSERT inside one of these lambdas leaves only the lambda, so the index after it is
         // guarded while the loop still goes on to the next case.
         ASSERT_EQ(r.vecChildShapes.size(), 1u);
         // The third side of -3 is raised to 1 and the other two are kept. The import stays OK,
         // but the change has to be logged.
         EXPECT_EQ(r.vecChildShapes[0]->getSize(), Vec3i(2, 2, 1));
       }},
      {"a position beyond a shape record",
       R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [0, 40000, 0]}]}]})",
       0xFF,
       Code::InvalidJson,
       "beyond the cells a body can hold",
       {}},
      {"a block reaching beyond a shape record",
       R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "pos": [32760, 0, 0], "bounds": [10, 1, 1]}]}]})",
       0xFF,
       Code::InvalidJson,
       "beyond the cells a body can hold",
       {}},
      {"a joint beyond a record",
       "{" + kTwoParts +
           R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "posA": [0, 0, 40000]}]})",
       0xFF,
       Code::InvalidJson,
       "beyond the cells a body can hold",
       {}},
      {"255 links of a kind fit",
       R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "controller": {"id": 1, )" +
           links("controllers", 255) + "}}]}]}",
       0xFF,
       Code::OK,
       "",
       {}},
      {"300 links do not",
       R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "controller": {"id": 1, )" +
           links("controllers", 300) + "}}]}]}",
       0xFF,
       Code::InvalidJson,
       "too many entries",
       {}},
      {"a group of 70000 members",
       "{" + kTwoParts + R"(, "shapeGroups": [{"root": 0, "childs": )" + members(70000) + "}]}",
       0xFF,
       Code::InvalidJson,
       "too many entries",
       {}},
      {"a group without root takes child 0", "{" + kTwoParts + R"(, "shapeGroups": [{"childs": [0, 1]}]})",
       0xFF, Code::OK, "",
       [](const CreationImport& r) {
         ASSERT_EQ(r.vecShapeGroups.size(), 1u);
         // The expected root is the new id of the first shape, not the index 0 of the blueprint.
         // The cast is there because the group keeps its root as a signed number while shape ids
         // are unsigned.
         EXPECT_EQ(r.vecShapeGroups[0]->m_iRootId, int32_t(r.vecChildShapes[0]->getId()));
         EXPECT_TRUE(r.vecChildShapes[0]->m_bShapeGroupRoot);
       }},
      {"a null document is an empty creation", "null", 0xFF, Code::OK, "",
       [](const CreationImport& r) { EXPECT_TRUE(r.vecBodies.empty()); }},
      {"a string in pos",
       R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": ["1", 0, 0]}]}]})",
       0xFF,
       Code::InvalidJson,
       "not a number",
       {}},
      {"a pos of two numbers",
       R"({"bodies": [{"childs": [{"shapeId": "LOGIC", "pos": [1, 0]}]}]})",
       0xFF,
       Code::InvalidJson,
       "three numbers",
       {}},
      {"a kind-2 body names no lift", R"({"bodies": [{"type": 2, "childs": [{"shapeId": "LOGIC"}]}]})", 0xFF,
       Code::OK, "",
       [](const CreationImport& r) {
         ASSERT_EQ(r.vecBodies.size(), 1u);
         EXPECT_TRUE(r.vecBodies[0]->isStaticBody());
         // A body of type 2 is imported as a static one, and its lift id of -2 is a value for
         // which isOnLift() answers no.
         EXPECT_EQ(r.vecBodies[0]->m_iLiftId, -2);
         EXPECT_FALSE(r.vecBodies[0]->isOnLift());
       }},
      {"an empty childs list",
       R"({"bodies": [{"childs": []}]})",
       0xFF,
       Code::EmptyRigidBody,
       "Empty rigid body",
       {}},
      {"a zero quaternion",
       R"({"bodies": [{"transform": {"pos": [1, 0, 0], "rot": [0, 0, 0, 0]}, "childs": [{"shapeId": "LOGIC"}]}]})",
       0x4FF, Code::OK, "zero quaternion",
       [](const CreationImport& r) {
         ASSERT_EQ(r.vecBodies.size(), 1u);
         // A quaternion of length zero describes no rotation and cannot be normalised, so the body
         // is expected to stand unturned. The import goes on and leaves a line about it.
         EXPECT_EQ(r.vecBodies[0]->getGridRotation(), Quat(1, 0, 0, 0));
       }},
      {"a negative piston length",
       "{" + kTwoParts +
           R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "posA": [0, 0, 2], "controller": {"length": -1}}]})",
       0xFF,
       Code::InvalidJson,
       "must not be negative",
       {}},
      {"piston settings are read",
       "{" + kTwoParts +
           R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "posA": [0, 0, 2], "controller": {"length": 2, "speed": 0}}]})",
       0xFF, Code::OK, "",
       [](const CreationImport& r) {
         // Neither LOGIC part has a "controller" key, yet each gets a controller. With the
         // piston's own that makes three, and the piston's comes last, at index 2, because its
         // joint follows the bodies.
         ASSERT_EQ(r.vecControllers.size(), 3u);
         auto pPiston = std::dynamic_pointer_cast<PistonController>(r.vecControllers[2]);
         ASSERT_TRUE(pPiston);
         // The length of 2 is expected as a pending range with its flag set, so a blueprint's
         // setting waits there to be applied.
         EXPECT_EQ(pPiston->m_uPendingRange, 2);
         EXPECT_TRUE(pPiston->m_bPendingRange);
       }},
      {"a switch keeps its state",
       R"({"bodies": [{"childs": [{"shapeId": "LEVER", "controller": {"id": 1, "active": true}}]}]})", 0xFF,
       Code::OK, "",
       [](const CreationImport& r) {
         ASSERT_EQ(r.vecControllers.size(), 1u);
         auto pLever = std::dynamic_pointer_cast<LeverController>(r.vecControllers[0]);
         ASSERT_TRUE(pLever);
         EXPECT_TRUE(pLever->isActive());
       }},
      {"an inactive import switches it off",
       R"({"bodies": [{"childs": [{"shapeId": "LEVER", "controller": {"id": 1, "active": true}}]}]})", 0x10FF,
       Code::OK, "",
       [](const CreationImport& r) {
         // Here at(0) stands in for a size check: with no controller it throws, which gtest
         // reports as a failure, where [0] would read past the end.
         auto pLever = std::dynamic_pointer_cast<LeverController>(r.vecControllers.at(0));
         ASSERT_TRUE(pLever);
         // The text is the one of the case before, with "active": true. Only the flags differ,
         // 0x10FF against 0xFF, so the import's flags win over the state saved in the blueprint.
         EXPECT_FALSE(pLever->isActive());
       }},
      {"a switch state that is no boolean",
       R"({"bodies": [{"childs": [{"shapeId": "LEVER", "controller": {"id": 1, "active": "yes"}}]}]})",
       0xFF,
       Code::InvalidJson,
       "must be a boolean",
       {}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // The log is shared by all cases of the test. Without clearing it, a line left by an earlier
    // case could satisfy this one's search or break its demand for silence.
    m_log->clear();
    const CreationImport result = importText(c.sText, c.uFlags);
    EXPECT_EQ(result.resultCode, c.code);
    // An empty fragment on an OK case means that nothing may be reported, apart from the piston's
    // set-up line. A refused case with an empty fragment would have its log left unchecked, so
    // such a row should name its line.
    if (*c.szLine) {
      EXPECT_TRUE(logged(c.szLine)) << "no line with \"" << c.szLine << "\"";
    } else if (c.code == Code::OK) {
      // (The fixture's piston has no speed levels, which its set-up reports.)
      for (const std::string& sLine : reported())
        EXPECT_NE(sLine.find("Failed to setup controller"), std::string::npos) << sLine;
    }
    // An empty std::function counts as false, and calling one would throw.
    if (c.fnCheck) c.fnCheck(result);
  }
}

TEST_F(CreationImporterEdgeTest, AClientsBlockIsBoundedBeforeItIsReadAndACorruptOneRefused) {
  // The names are replaced before the text is compressed, because importRequested() gets bytes
  // that fill() cannot change, and because the announced sizes below are counted from the finished
  // text.
  const std::string sText = fill(R"({"bodies": [{"childs": [{"shapeId": "LOGIC"}]}]})");
  const std::vector<uint8_t> block = compressBlueprintText(sText);
  std::vector<uint8_t> corrupt = block;
  // The damage is twofold: a different first byte, and a block cut down to three bytes. The
  // announced size stays right in its case, so only the content can cause the refusal.
  corrupt[0] = 0xFF;
  corrupt.resize(3);
  struct Case {
    const char* szName;
    const std::vector<uint8_t>* pBlock;
    // The length the text is said to have once unpacked. It is passed beside the block's own
    // compressed length and need not agree with it: 40 too many is accepted, while 0 and one more
    // than kMaxRequestedText are refused.
    uint32_t uSize;
    Code code;
  } cases[] = {
      {"as sent", &block, uint32_t(sText.size()), Code::OK},
      {"announced longer than it is", &block, uint32_t(sText.size() + 40), Code::OK}, // the text as it came
      {"announced beyond the limit", &block, CreationImporter::kMaxRequestedText + 1,
       Code::FailedToParseJson},
      {"nothing announced", &block, 0, Code::FailedToParseJson},
      {"a corrupt block", &corrupt, uint32_t(sText.size()), Code::FailedToParseJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    CreationImporter importer(1, 0x1FF, *m_pIds);
    CreationImport result;
    importer.importRequested(result, 7, c.pBlock->data(), uint32_t(c.pBlock->size()), c.uSize, 99);
    EXPECT_EQ(result.resultCode, c.code);
    // The user and lift ids are expected after a refusal as well, so the result can be matched to
    // its request whatever became of the text.
    EXPECT_EQ(result.userId, 99u);
    EXPECT_EQ(result.liftId, 7);
    if (c.code == Code::OK) {
      ASSERT_EQ(result.vecBodies.size(), 1u);
      EXPECT_TRUE(result.vecBodies[0]->isStaticBody());
    }
  }
}

TEST_F(CreationImporterEdgeTest, ACancelledImportStopsQuietlyWhereItWas) {
  const std::string sText = fill(
      "{" + kTwoParts + R"(, "joints": [{"id": 1, "shapeId": "PISTON", "childA": 0, "posA": [0, 0, 2]}]})");
  // Asked before each body of both passes, each child and each joint: cancelling at the first
  // question leaves nothing; cancelling at the joint leaves the bodies complete and OK.
  struct Case {
    // The number of the first question answered with yes, counted from 0. One body asked about in
    // two passes and two children use up questions 0 to 3, so the joint asks question 4. With 100
    // the answer is never yes.
    int iAnswerTrueAt;
    Code code;
    size_t uBodies, uJoints;
  } cases[] = {{0, Code::Unknown, 0, 0}, {4, Code::OK, 1, 0}, {100, Code::OK, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iAnswerTrueAt);
    m_log->clear();
    int iAsked = 0;
    CreationImporter importer(1, 0xFF, *m_pIds);
    // The counter goes up with every question, and once the limit is reached the answer stays yes.
    // The lambda holds iAsked by reference, so the counter is declared before the importer and
    // outlives it.
    importer.setCancelCheck([&] { return iAsked++ >= c.iAnswerTrueAt; });
    CreationImport result;
    importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), result);
    EXPECT_EQ(result.resultCode, c.code);
    EXPECT_EQ(result.vecBodies.size(), c.uBodies);
    EXPECT_EQ(result.vecJoints.size(), c.uJoints);
    // Being cancelled is an ordinary end, not a broken state, so it must not raise an assert, even
    // with the joint left out.
    EXPECT_TRUE(m_log->asserts().empty());
  }
}

// Documents before version 2 keep a spring's stiffness on the joint; later ones in its controller.
TEST_F(CreationImporterEdgeTest, ASpringsStiffnessComesFromWhereItsVersionKeptIt) {
  const Uuid kSpring = Uuid::fromString("b0000000-0000-4000-8000-000000000007");
  // The shape needs the Joint flag to be accepted under "joints" and the Controller flag to get a
  // controller that can hold the level. It has to be defined before the first case is imported.
  define(kSpring, ShapeFlag::Spring | ShapeFlag::Joint | ShapeFlag::Controller | ShapeFlag::BoxCollision,
         ControllerType_Spring);
  // The joint's key is "stiffnesLevel" and the controller's is "stiffnessLevel"; the spelling
  // decides which one is read, so keep both as they are. In old documents an explicit controller
  // level comes first, then the joint's, then 2. In version 4 the joint's key has no effect.
  const struct {
    const char* szName;
    const char* szVersion;
    const char* szJointKeys;
    Code code;
    int iLevel; // the pending stiffness level read, -1 when refused
  } cases[] = {
      {"old document, level on the joint", "1", R"("spring": {"stiffnesLevel": 4})", Code::OK, 4},
      {"old document, spring without a level", "1", R"("spring": {})", Code::OK, 2},
      {"old document, its controller's explicit level over the joint's", "0",
       R"("spring": {"stiffnesLevel": 1}, "controller": {"stiffnessLevel": 3})", Code::OK, 3},
      {"old document, joint level where its controller has none", "0",
       R"("spring": {"stiffnesLevel": 1}, "controller": {"id": 5})", Code::OK, 1},
      {"old document without spring keeps its controller's", "1", R"("controller": {"stiffnessLevel": 3})",
       Code::OK, 3},
      {"current document ignores the joint's key", "4",
       R"("spring": {"stiffnesLevel": 4}, "controller": {"stiffnessLevel": 1})", Code::OK, 1},
      {"old document, spring of the wrong type", "1", R"("spring": 4)", Code::InvalidJson, -1},
      {"old document, negative level", "1", R"("spring": {"stiffnesLevel": -2})", Code::InvalidJson, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    // The spring's uuid is written in directly because fill() has no name for it. The case's keys
    // close the joint object, so they must not end with a comma.
    const std::string sText = std::string("{\"version\": ") + c.szVersion + ", " + kTwoParts +
                              R"(, "joints": [{"id": 1, "shapeId": ")" + kSpring.toString() +
                              R"(", "childA": 0, "posA": [0, 0, 2], )" + c.szJointKeys + "}]}";
    const CreationImport result = importText(sText, 0xFF);
    EXPECT_EQ(result.resultCode, c.code);
    if (c.iLevel < 0) continue;
    std::shared_ptr<SpringController> pSpring;
    // The two parts of kTwoParts have controllers in the same vector, so the spring's is found by
    // its type and not by an index.
    for (const std::shared_ptr<ControllerBase>& pController : result.vecControllers)
      if (auto p = std::dynamic_pointer_cast<SpringController>(pController)) pSpring = p;
    ASSERT_TRUE(pSpring);
    EXPECT_EQ(int(pSpring->m_uPendingStiffnessLevel), c.iLevel);
  }
}

// A player's creation may hold more shapes than a shape group can count: its blueprint comes back
// whole, block for block.
TEST_F(CreationImporterEdgeTest, ACreationOfMoreShapesThanAGroupCountsIsImportedWhole) {
  // The same number that is refused as the member count of one group in the first test. This text
  // has no "shapeGroups", so no group's limit may apply to it.
  constexpr int kShapes = 70000;
  std::string sText = R"({"bodies": [{"type": 0, "childs": [)";
  sText.reserve(size_t(kShapes) * 48);
  // The blocks fill rows of 256, so each has a cell to itself: number 255 is at (255, 0, 0) and
  // number 256 at (0, 1, 0).
  for (int i = 0; i < kShapes; ++i) {
    sText += i ? "," : "";
    sText += R"({"shapeId": "BLOCK", "pos": [)" + std::to_string(i % 256) + ", " + std::to_string(i / 256) +
             R"(, 0], "bounds": [1, 1, 1]})";
  }
  sText += "]}]}";
  const CreationImport result = importText(sText, 0xFF);
  ASSERT_EQ(result.resultCode, Code::OK) << testing::PrintToString(reported());
  ASSERT_EQ(result.vecBodies.size(), 1u);
  ASSERT_EQ(result.vecChildShapes.size(), size_t(kShapes));
  Vec3i min, max;
  result.vecChildShapes.back()->getCellBounds(min, max);
  // The last block is number 69999, and 69999 = 273 * 256 + 111, so it must start at (111, 273,
  // 0). Finding it at the back also shows that the order of the text was kept.
  EXPECT_EQ(min, Vec3i((kShapes - 1) % 256, (kShapes - 1) / 256, 0));
}

// The check a window makes before it offers an import gives the code the import itself ends with
// for a text that is no blueprint, with a reason to log, and passes the texts an import starts on
// (whether or not their contents then build).
TEST_F(CreationImporterEdgeTest, TheTextCheckGivesTheCodeTheImportEndsWithForATextThatIsNoBlueprint) {
  const struct {
    const char* szName;
    std::string sText;
    Code code; // of the check; the import's too when it is not OK
  } cases[] = {
      {"an empty text", "", Code::FailedToParseJson},
      {"a text cut short", R"({"bodies": [{"childs": [{"shapeId": "BLOCK")", Code::FailedToParseJson},
      {"not JSON at all", "blueprint", Code::FailedToParseJson},
      {"a list", "[1, 2, 3]", Code::InvalidJson},
      {"a number", "42", Code::InvalidJson},
      {"bodies that are no list", R"({"bodies": 7})", Code::InvalidJson},
      {"joints that are no list", R"({"bodies": [], "joints": {"id": 1}})", Code::InvalidJson},
      {"a blueprint", R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "bounds": [2, 2, 1]}]}]})", Code::OK},
      {"a blueprint whose part is unknown (the import says so)",
       R"({"bodies": [{"childs": [{"shapeId": "0e0e0e0e-0e0e-4e0e-8e0e-0e0e0e0e0e0e"}]}]})", Code::OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    // Starts out filled, so that an accepted text shows that the check empties the reason and does
    // not merely leave it alone.
    std::string sReason = "left over";
    EXPECT_EQ(CreationImporter::checkBlueprintText(fill(c.sText), sReason), c.code);
    if (c.code == Code::OK) {
      EXPECT_TRUE(sReason.empty()) << sReason;
      continue;
    }
    EXPECT_FALSE(sReason.empty());
    EXPECT_EQ(sReason.find('\n'), std::string::npos) << "one line: " << sReason;
    // Only refused texts are imported as well. An accepted one may still fail later, as the
    // blueprint with the unknown part would. importText() fills in the names itself, so it is
    // given the raw text.
    EXPECT_EQ(importText(c.sText, 0xFF).resultCode, c.code) << "the import ends the same way";
  }
}

} // namespace creation_importer_edge_tests
