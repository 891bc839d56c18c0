// The tile editor's blueprint body export: blueprint entities become one blueprint that the game's
// importer reads back whole (ids moved apart per blueprint, joints on the children's new indices,
// placements applied, static bodies merged), the neighbours and clusters of static bodies, turned
// blocks written unturned, and a shape that is not a uuid refusing the export without a file.
#include "BlueprintFixture.h"

#include "PlotsmithCommon/BlueprintExport.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "body/Joint.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "creation/ChildShape.h"
#include "request/CreationImporter.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <glm/gtc/quaternion.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace blueprint_body_export_tests {

using namespace blueprinttest;
using plotsmith::BlueprintExportFlags::ApplyTransform;
using plotsmith::BlueprintExportFlags::ComputeNeighbours;
using plotsmith::BlueprintExportFlags::ForceStatic;
using plotsmith::BlueprintExportFlags::MergeStaticBodies;
using plotsmith::BlueprintExportFlags::NoFile;

namespace {

// Blueprint entities as the export reads them: an instance record per id and a placement.
class BlueprintKind : public plotsmith::EntityTypeI {
public:
  plotsmith::EntityTypeId getTypeId() const override { return plotsmith::EntityTypeId_Blueprint; }
  bool create(plotsmith::EntityCreateArgs&, plotsmith::PrefabStack) override { return false; }
  bool exists(uint32_t uId) const override { return m_map.count(uId) != 0; }
  void destroy(uint32_t uId, bool) override { m_map.erase(uId); }
  std::string getName(uint32_t) const override { return "Blueprint"; }
  // An id without a record throws std::out_of_range here, whereas setPivotWorldTransform would
  // create a record with a default instance for it.
  Transform getPivotWorldTransform(uint32_t uId) const override { return m_map.at(uId).second; }
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override {
    m_map[uId].second = transform;
  }
  // Null for an unknown id. The pointer leads into the map itself, and since std::map does not
  // move its nodes it stays valid while further entities are added, until destroy erases the id.
  void* findInstance(uint32_t uId) const override {
    auto it = m_map.find(uId);
    return it == m_map.end() ? nullptr : const_cast<plotsmith::BlueprintInstance*>(&it->second.first);
  }
  // Stores an entity whose blueprint is given as text. The id is the map's size plus one, so the
  // first is 1, the second 2, and they stay unique as long as nothing is destroyed between two
  // adds. The returned entity points back at this object, which must outlive it.
  plotsmith::Entity add(const std::string& sText, int32_t iSorting,
                        std::vector<plotsmith::BlueprintBodySettings> bodies,
                        const Transform& placement = Transform()) {
    const uint32_t uId = uint32_t(m_map.size() + 1);
    plotsmith::BlueprintInstance& instance = m_map[uId].first;
    instance.uSourceKind = plotsmith::BlueprintInstance::kInlineSource;
    // The text is held behind this prefix, paired with the inline source kind set above, so no
    // blueprint file has to exist for the tests.
    instance.sJson = "?JB:" + sText;
    instance.iSortingIndex = iSorting;
    instance.vecBodySettings = std::move(bodies);
    m_map[uId].second = placement;
    return plotsmith::Entity{uId, this};
  }

private:
  std::map<uint32_t, std::pair<plotsmith::BlueprintInstance, Transform>> m_map;
};

// Replaces the placeholder names in a JSON literal with the fixture's uuids. Each search starts
// again from the front, which ends because a uuid's text of hex digits and dashes cannot contain
// any of the names. The match is case-sensitive, so keys such as shapeId stay as they are.
std::string fill(std::string s) {
  const std::pair<const char*, const Uuid*> names[] = {
      {"BLOCK", &kBlock}, {"BEARING", &kBearing}, {"LOGIC", &kLogic}, {"PART", &kPart}};
  for (const auto& [szName, pUuid] : names)
    for (size_t at = s.find(szName); at != std::string::npos; at = s.find(szName))
      s.replace(at, std::string(szName).size(), pUuid->toString());
  return s;
}

// Settings for one body, passed to add in the order of the text's bodies. By default a body is
// unrestricted, which matters when static bodies are merged: one unrestricted body lifts the
// restriction from the result.
plotsmith::BlueprintBodySettings body(bool bDynamic, bool bRestricted = false,
                                      std::map<std::string, bool> restrictions = {}) {
  return plotsmith::BlueprintBodySettings{bDynamic, bRestricted, std::move(restrictions)};
}

// A block and a logic gate on a body and a bearing from the gate to a part on another body; the
// gate drives the bearing.
const char* kJointed = R"({"version": 4, "bodies": [
  {"type": 0, "childs": [
    {"shapeId": "BLOCK", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}, "color": "DF7F00"},
    {"shapeId": "LOGIC", "pos": {"x": 0, "y": 0, "z": 1}, "joints": [{"id": 4}],
     "controller": {"id": 9, "joints": [{"id": 4}]}}]},
  {"type": 0, "childs": [{"shapeId": "PART", "pos": {"x": 0, "y": 0, "z": 2}, "joints": [{"id": 4}]}]}],
 "joints": [{"id": 4, "shapeId": "BEARING", "childA": 1, "childB": 2, "posA": {"x": 0, "y": 0, "z": 2},
             "posB": {"x": 0, "y": 0, "z": 2}, "zaxisA": 3, "xaxisA": 1, "zaxisB": 3, "xaxisB": 1}]})";

// Runs the export on entities of m_kind and hands the text back either parsed or imported again.
// gtest builds a new fixture for each test, so entity ids start at 1 and the export folder is
// empty every time.
class BlueprintBodyExportTest : public BlueprintTest {
protected:
  // The base comes first because it starts the log capture that the tests query. The key then maps
  // $EXPORT_DATA to this test's temporary folder, so paths that begin with it end up there.
  void SetUp() override {
    BlueprintTest::SetUp();
    ASSERT_TRUE(DirectoryManager::addKey("$EXPORT_DATA", m_dir.str()));
  }
  // The folder goes away with the fixture, so the key must not stay behind for the next test,
  // which registers it anew for its own folder.
  void TearDown() override { DirectoryManager::removeKey("$EXPORT_DATA"); }
  // Exports and returns the text. Without a path NoFile is added to the options, so a test that
  // cares about the text alone writes nothing to disk. A failed export is reported but does not
  // end the test, and the text then comes back as the export left it.
  std::string exported(const std::vector<plotsmith::Entity>& vecEntities, uint32_t uOptions,
                       const std::string& sPath = std::string()) {
    std::string sText;
    EXPECT_TRUE(plotsmith::exportEntityBlueprints(sText, vecEntities, sPath,
                                                  uOptions | (sPath.empty() ? NoFile : 0)));
    return sText;
  }
  // Imports at the origin with the identity rotation (w comes first), so nothing is moved on top
  // of what the text says. The importer's return value is dropped here; callers check resultCode
  // instead.
  CreationImport readBack(const std::string& sText) {
    CreationImporter importer(1, 0xFF, *m_pIds);
    CreationImport result;
    importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), result);
    return result;
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  BlueprintKind m_kind;
};

// Without the merge flag an empty export has no bodies key at all. With it the merged body is
// still emitted, as a null entry, and it counts as restricted because no unrestricted body was
// there to free it.
TEST_F(BlueprintBodyExportTest, NothingGatheredIsAVersionAlone) {
  EXPECT_EQ(exported({}, 0), "{\"version\":3}\n");
  const Json::Value merged = parse(exported({}, MergeStaticBodies));
  ASSERT_TRUE(merged["bodies"].isArray());
  ASSERT_EQ(merged["bodies"].size(), 1u);
  EXPECT_TRUE(merged["bodies"][0].isNull());
  EXPECT_TRUE(m_log->contains("Exporting static body with 0 shapes restricted: 1"));
}

TEST_F(BlueprintBodyExportTest, TwoBlueprintsShareOneFileTheGameReadsBack) {
  // The sorting index has to decide the order here: both the entity ids (1 for this one, 2 for the
  // next) and the order of the list passed to the export would put this blueprint first.
  const plotsmith::Entity later = m_kind.add(fill(kJointed), 5, {body(true), body(true)});
  const plotsmith::Entity first = m_kind.add(fill(kJointed), 2, {body(true), body(false)});
  const std::string sText = exported({later, first}, 0);
  const Json::Value root = parse(sText);
  EXPECT_EQ(sText.back(), '\n');
  EXPECT_EQ(sText.find(' '), std::string::npos) << "one line without spaces";
  // Sorting index 2 comes first and keeps its ids; the other's grow by a million.
  ASSERT_EQ(root["joints"].size(), 2u);
  // Keyed by id, so the checks below do not depend on the order in which the joints are written.
  std::map<int32_t, Json::Value> joints;
  for (const Json::Value& joint : root["joints"])
    joints[joint["id"].asInt()] = joint;
  ASSERT_EQ(joints.count(4), 1u);
  ASSERT_EQ(joints.count(1000004), 1u);
  // Bodies in order: the first blueprint's two, then the other's two; children 0-2 and 3-5.
  ASSERT_EQ(root["bodies"].size(), 4u);
  // The text says type 0 for this body, but its settings came from body(false), so it is written
  // as static.
  EXPECT_EQ(root["bodies"][1]["type"].asUInt(), 1u) << "the body settings decide dynamic";
  EXPECT_EQ(joints[4]["childA"].asInt(), 1);
  EXPECT_EQ(joints[4]["childB"].asInt(), 2);
  // The first blueprint has three children, so the second one's indices shift by 3: the gate goes
  // from 1 to 4 and the part from 2 to 5.
  EXPECT_EQ(joints[1000004]["childA"].asInt(), 4);
  EXPECT_EQ(joints[1000004]["childB"].asInt(), 5);
  // The second blueprint's gate. Its controller id 9 becomes 1000009, and both places that refer
  // to joint 4, the controller's list and the shape's own, must move by the same million or they
  // would point at the first blueprint's bearing.
  const Json::Value& gate = root["bodies"][2]["childs"][1];
  EXPECT_EQ(gate["controller"]["id"].asUInt(), 1000009u);
  EXPECT_EQ(gate["controller"]["joints"][0]["id"].asUInt(), 1000004u);
  EXPECT_TRUE(gate["controller"]["controllers"].isNull());
  EXPECT_EQ(gate["joints"][0]["id"].asUInt(), 1000004u);
  EXPECT_EQ(root["bodies"][0]["childs"][0]["color"].asString(), "DF7F00");
  EXPECT_EQ(root["bodies"][1]["childs"][0]["color"].asString(), "FFFFFF") << "no colour reads as white";

  const CreationImport import = readBack(sText);
  ASSERT_EQ(import.resultCode, CreationImport::ResultCode::OK) << sText;
  EXPECT_EQ(import.vecBodies.size(), 4u);
  ASSERT_EQ(import.vecChildShapes.size(), 6u);
  ASSERT_EQ(import.vecJoints.size(), 2u);
  // The importer hands out new ids, so shapes are recognised by their place in vecChildShapes: 1
  // and 2 for the first blueprint, 4 and 5 for the second. A bearing attached to neither gate
  // falls into the second case and fails the check there.
  for (const auto& pJoint : import.vecJoints) {
    // Each bearing joins its own blueprint's gate and part.
    const bool bFirst = pJoint->m_uShapeAId == import.vecChildShapes[1]->getId();
    EXPECT_EQ(pJoint->m_uShapeAId, import.vecChildShapes[bFirst ? 1 : 4]->getId());
    EXPECT_EQ(pJoint->m_uShapeBId, import.vecChildShapes[bFirst ? 2 : 5]->getId());
  }
}

// Two restricted static bodies and an unrestricted dynamic one. The static pair becomes one body
// at index 0 and the dynamic body follows it.
TEST_F(BlueprintBodyExportTest, MergedStaticBodiesPutTheLastBodysChildrenFirst) {
  const std::string sText = fill(R"({"bodies": [
    {"childs": [{"shapeId": "BLOCK", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}}]},
    {"childs": [{"shapeId": "BLOCK", "pos": {"x": 5, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}}]},
    {"childs": [{"shapeId": "PART", "pos": {"x": 0, "y": 4, "z": 0}}]}]})");
  const plotsmith::Entity entity =
      m_kind.add(sText, 0, {body(false, true, {{"erasable", true}}), body(false, true), body(true, false)});
  const Json::Value root = parse(exported({entity}, MergeStaticBodies));
  ASSERT_EQ(root["bodies"].size(), 2u);
  const Json::Value& merged = root["bodies"][0];
  EXPECT_EQ(merged["type"].asUInt(), 1u);
  // The third body is not merged here, yet its missing restriction still counts towards the merged
  // body.
  EXPECT_FALSE(merged["restricted"].asBool()) << "a dynamic body without restrictions frees the merged one";
  ASSERT_EQ(merged["childs"].size(), 2u);
  EXPECT_EQ(merged["childs"][0]["pos"]["x"].asInt(), 5) << "the later body first";
  EXPECT_EQ(merged["childs"][1]["pos"]["x"].asInt(), 0);
  EXPECT_EQ(root["bodies"][1]["type"].asUInt(), 0u);
  // Forced static: all three are static and merged.
  const Json::Value forced = parse(exported({entity}, MergeStaticBodies | ForceStatic));
  // With ForceStatic the dynamic setting of the third body no longer keeps it apart, so the three
  // children end up in a single body.
  ASSERT_EQ(forced["bodies"].size(), 1u);
  EXPECT_EQ(forced["bodies"][0]["childs"].size(), 3u);
  EXPECT_FALSE(forced["bodies"][0]["restricted"].asBool())
      << "forced static, the third is still unrestricted";
  // The first body's settings do carry erasable, but the merged body is unrestricted and so the
  // key is left out.
  EXPECT_FALSE(forced["bodies"][0].isMember("erasable")) << "restrictions are written only when restricted";
  EXPECT_EQ(readBack(exported({entity}, MergeStaticBodies | ForceStatic)).resultCode,
            CreationImport::ResultCode::OK);
}

TEST_F(BlueprintBodyExportTest, StaticChildrenKnowWhatTheyTouchFaceToFace) {
  // Unit blocks at x 0, 1, 2 in a row, and one at (3, 1, 0) touching the third only along an edge;
  // a fifth block overlapping the first is no neighbour of it.
  const char* kBlocks = R"({"bodies": [{"childs": [
    {"shapeId": "BLOCK", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}},
    {"shapeId": "BLOCK", "pos": {"x": 1, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}},
    {"shapeId": "BLOCK", "pos": {"x": 2, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}},
    {"shapeId": "BLOCK", "pos": {"x": 3, "y": 1, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1}},
    {"shapeId": "BLOCK", "pos": {"x": 0, "y": 0, "z": 10}, "bounds": {"x": 1, "y": 1, "z": 1}},
    {"shapeId": "BLOCK", "pos": {"x": 0, "y": 0, "z": 10}, "bounds": {"x": 2, "y": 1, "z": 1}}]}]})";
  const plotsmith::Entity entity = m_kind.add(fill(kBlocks), 0, {body(false)});
  // Copied rather than bound to a reference, because the parsed document is a temporary that is
  // gone at the end of this statement.
  const Json::Value children = parse(exported({entity}, ComputeNeighbours))["bodies"][0]["childs"];
  // The row of three gives {1}, {0, 2}, {1}. The fourth block shares just the edge at x 3, y 1
  // with the third. The last two both start at (0, 0, 10) and span x 0 to 1 and x 0 to 2, so they
  // share volume instead of meeting face to face, and both lists stay empty.
  const std::vector<std::vector<int>> expected = {{1}, {0, 2}, {1}, {}, {}, {}};
  ASSERT_EQ(children.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    std::vector<int> vecRead;
    // Iterating a null or absent value in jsoncpp runs zero times, so a child without neighbours
    // reads as an empty list however it is written.
    for (const Json::Value& n : children[Json::ArrayIndex(i)]["neighbour"])
      vecRead.push_back(n.asInt());
    EXPECT_EQ(vecRead, expected[i]) << "child " << i;
  }
  // Clusters are chains of neighbours: the row of three is the first, and the other three blocks
  // make one each, which gives four clusters and four debug boxes.
  EXPECT_TRUE(m_log->contains("Cluster 1 Shapes: 3"));
  EXPECT_TRUE(m_log->contains("Cluster 2 Shapes: 1"));
  EXPECT_TRUE(m_log->contains("Cluster 4 Shapes: 1"));
  const std::vector<plotsmith::BlueprintDebugBox>& vecBoxes = plotsmith::blueprintDebugBoxes();
  ASSERT_EQ(vecBoxes.size(), 4u);
  EXPECT_EQ(vecBoxes[0].vMin, Vec3(0.0f));
  // Three cells by one by one, at a quarter of a metre per cell: 3 * 0.25 = 0.75.
  EXPECT_EQ(vecBoxes[0].vMax, Vec3(0.75f, 0.25f, 0.25f));
  EXPECT_EQ(vecBoxes[0].vColour, Vec4(0.0f, 1.0f, 0.0f, 0.0f));
  // A dynamic body gets no neighbour lists.
  const plotsmith::Entity moving = m_kind.add(fill(kBlocks), 0, {body(true)});
  EXPECT_FALSE(parse(exported({moving}, ComputeNeighbours))["bodies"][0]["childs"][0].isMember("neighbour"));
}

// A block can be turned and still fill the same cells as an unturned one, so the export rewrites
// it with its lowest corner and the default axes. The second half checks the entity's placement
// being worked into positions, axes and joint ends.
TEST_F(BlueprintBodyExportTest, TurnedBlocksAreWrittenUnturnedAndPlacementsApply) {
  const char* kTurned = R"({"bodies": [{"childs": [
    {"shapeId": "BLOCK", "pos": {"x": 5, "y": 0, "z": 0}, "bounds": {"x": 2, "y": 1, "z": 1}, "xaxis": -1,
     "zaxis": 3, "joints": []}]}]})";
  const plotsmith::Entity entity = m_kind.add(fill(kTurned), 0, {body(true)});
  const Json::Value child = parse(exported({entity}, 0))["bodies"][0]["childs"][0];
  // With x pointing to -X and z to +Z, the block's y points to -Y. From (5, 0, 0) it therefore
  // fills x 3 to 5 and y -1 to 0, so the lowest corner is (3, -1, 0) while the size remains 2 by 1
  // by 1.
  EXPECT_EQ(child["pos"]["x"].asInt(), 3);
  EXPECT_EQ(child["pos"]["y"].asInt(), -1);
  EXPECT_EQ(child["pos"]["z"].asInt(), 0);
  EXPECT_EQ(child["bounds"]["x"].asInt(), 2);
  EXPECT_EQ(child["xaxis"].asInt(), 1);
  EXPECT_EQ(child["zaxis"].asInt(), 3);
  EXPECT_TRUE(child.isMember("joints") && child["joints"].isNull()) << "an empty list is written as null";
  // Placed a metre along x and turned a quarter about z: the grid moves 4 cells and turns.
  const plotsmith::Entity placed =
      m_kind.add(fill(kJointed), 0, {body(true), body(true)},
                 Transform(Vec3(1.0f, 0.0f, 0.0f),
                           glm::angleAxis(glm::half_pi<float>(), Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f)));
  const std::string sText = exported({placed}, ApplyTransform);
  const Json::Value root = parse(sText);
  const Json::Value& part = root["bodies"][1]["childs"][0];
  // The part at (0, 0, 2) lies on the turning axis, so the turn leaves its position alone and the
  // move adds 4 cells: (4, 0, 2).
  EXPECT_EQ(part["pos"]["x"].asInt(), 4);
  EXPECT_EQ(part["pos"]["z"].asInt(), 2);
  EXPECT_EQ(part["xaxis"].asInt(), 2) << "+X turned to +Y";
  // The joint's end keeps its cell: the turn makes x negative, so it steps back one there.
  EXPECT_EQ(root["joints"][0]["posA"]["x"].asInt(), 4 - 1);
  EXPECT_EQ(root["joints"][0]["xaxisA"].asInt(), 2);
  EXPECT_EQ(readBack(sText).resultCode, CreationImport::ResultCode::OK) << sText;
}

TEST_F(BlueprintBodyExportTest, TheFileIsWrittenUnlessAShapeIsNoUuid) {
  const plotsmith::Entity entity = m_kind.add(fill(kJointed), 0, {body(true), body(true)});
  std::string sText;
  // ASSERT rather than EXPECT, because the failing writes below are compared against the file this
  // one leaves behind.
  ASSERT_TRUE(plotsmith::exportEntityBlueprints(sText, {entity}, "$EXPORT_DATA/out.blueprint", 0));
  // Binary mode keeps the line end untranslated, so the comparison with the text is byte for byte.
  std::ifstream file((m_dir / "out.blueprint").string(), std::ios::binary);
  const std::string sFile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(sFile, sText);
  // A file that cannot be written (a folder that is not there, the writer's own place taken, a
  // full disk): the failure is told, the text all the same, and the file before stays whole.
  struct Row {
    const char* szName;
    const char* szPath;
    // Puts a directory at the path that FileUtil::replacingPath gives for the target, so the
    // writer cannot make its own file there.
    bool bBlocked;
    bool bFullDisk;
  };
  for (const Row& row : {Row{"no such folder", "$EXPORT_DATA/none/out.blueprint", false, false},
                         Row{"its own place taken", "$EXPORT_DATA/out.blueprint", true, false},
                         Row{"a full disk", "$EXPORT_DATA/out.blueprint", false, true}}) {
    SCOPED_TRACE(row.szName);
    const std::filesystem::path blocked(FileUtil::replacingPath((m_dir / "out.blueprint").string()));
    if (row.bBlocked) std::filesystem::create_directories(blocked);
    std::string sAgain;
    {
      // The limit is set for one row alone and is lifted at the end of this block, before the log
      // and the files are examined.
      std::optional<FileSizeLimit> limit;
      if (row.bFullDisk) limit.emplace(16);
      EXPECT_FALSE(plotsmith::exportEntityBlueprints(sAgain, {entity}, row.szPath, 0));
    }
    // Removes the directory before the next row, which writes to the same target. For rows that
    // blocked nothing there is nothing at this path, and remove just returns false.
    std::filesystem::remove(blocked);
    // The text is handed out even though the write failed; the return value is what tells the
    // caller about the file.
    EXPECT_EQ(sAgain, sText);
    // The message carries the path as the caller passed it, with the $EXPORT_DATA key unresolved.
    EXPECT_TRUE(logged(std::string("Failed to write the blueprint file '") + row.szPath + "'"));
    EXPECT_EQ(readAll(m_dir / "out.blueprint"), sFile);
    // The writer does not create the missing folder to make the write succeed.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none"));
  }
  // A child naming its shape with something that is not a uuid refuses the whole export.
  const plotsmith::Entity bad =
      m_kind.add(R"({"bodies": [{"childs": [{"shapeId": "not a uuid", "pos": {"x": 0, "y": 0, "z": 0}}]}]})",
                 1, {body(true)});
  // A marker that shows whether a refused export touches the caller's string.
  std::string sRefused = "before";
  // The good entity sorts before the bad one, yet nothing of it comes out: no text, no file.
  EXPECT_FALSE(plotsmith::exportEntityBlueprints(sRefused, {entity, bad}, "$EXPORT_DATA/bad.blueprint", 0));
  EXPECT_EQ(sRefused, "before");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "bad.blueprint"));
  EXPECT_TRUE(logged("has no shape uuid"));
}

// Child indices of a joint are renewed from the children that list it. Here no child lists joint 4
// or 6, so their ends come out as read, and the listing of joint 8 is passed on although nothing
// answers to it.
TEST_F(BlueprintBodyExportTest, JointsTheChildrenDoNotNameKeepTheirEndsAndTheFirstOfAnIdStays) {
  // Joint 4 twice (the first read stays) and joint 6 that no child lists; the gate lists joint 8,
  // which no joint has.
  const std::string sText = fill(R"({"bodies": [{"childs": [
    {"shapeId": "LOGIC", "pos": {"x": 0, "y": 0, "z": 1}, "joints": [{"id": 8}]},
    {"shapeId": "PART", "pos": {"x": 0, "y": 0, "z": 2}}]}],
   "joints": [{"id": 4, "shapeId": "BEARING", "childA": 0, "childB": 1, "color": "112233"},
              {"id": 4, "shapeId": "BEARING", "childA": 1, "childB": 0, "color": "445566"},
              {"id": 6, "shapeId": "BEARING", "childA": 7, "childB": 9}]})");
  const plotsmith::Entity entity = m_kind.add(sText, 0, {body(true)});
  const Json::Value root = parse(exported({entity}, 0));
  ASSERT_EQ(root["joints"].size(), 2u);
  std::map<int32_t, Json::Value> joints;
  for (const Json::Value& joint : root["joints"])
    joints[joint["id"].asInt()] = joint;
  // Colour and ends both tell the two joints with id 4 apart: the first has 112233 and childA 0,
  // the second 445566 and childA 1.
  EXPECT_EQ(joints[4]["color"].asString(), "112233");
  EXPECT_EQ(joints[4]["childA"].asInt(), 0);
  // The blueprint has two children, so 7 and 9 are out of range; they are neither corrected nor a
  // reason to refuse the export.
  EXPECT_EQ(joints[6]["childA"].asInt(), 7) << "a joint whose children are never written keeps them";
  EXPECT_EQ(joints[6]["childB"].asInt(), 9);
  EXPECT_EQ(joints[6]["zaxisA"].asInt(), 3) << "absent axes are +Z and +X";
  EXPECT_EQ(joints[6]["xaxisB"].asInt(), 1);
  EXPECT_EQ(root["bodies"][0]["childs"][0]["joints"][0]["id"].asUInt(), 8u);
}

} // namespace

} // namespace blueprint_body_export_tests
