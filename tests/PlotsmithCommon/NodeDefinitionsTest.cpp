// Node definitions read from a node list, and the definition a node gets by its tags.
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcCustomGameMod.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <memory>

namespace node_definitions_test {

namespace {

using plotsmith::NodeCatalogue;
using plotsmith::NodeDesc;

// The fixture points the key $NODE_DATA at a temporary folder, so tests name their list by the
// same kind of path the catalogue uses elsewhere. The log is captured because skipped input is
// reported there and not through a return value.
class NodeDefinitions : public testing::Test {
protected:
  void SetUp() override { DirectoryManager::addKey("$NODE_DATA", m_dir.str()); }
  void TearDown() override { DirectoryManager::removeKey("$NODE_DATA"); }
  // Each call overwrites the same file, and the temporary stream closes before readLists opens it.
  // A test that needs two lists at once must write a second file itself.
  void read(const std::string& sList) {
    std::ofstream(m_dir.path() / "nodelist.json") << sList;
    m_catalogue.readLists({"$NODE_DATA/nodelist.json"});
  }

  // The directory manager is declared first, so it exists before SetUp adds the key and is still
  // there when TearDown removes it.
  DirectoryManager m_directories;
  TempDir m_dir;
  LogCapture m_log;
  NodeCatalogue m_catalogue;
};

// The first definition sets most members, the second gives the other accepted forms, and the third
// has nothing but an unknown scale flags text, so it shows the defaults. The list key that sets
// bMoveByGrid is spelled moveByGird; keep that spelling in the text.
TEST_F(NodeDefinitions, MembersTakeTheirValuesOrTheirDefaults) {
  read(R"({"nodeList": [
    {"name": "spawn", "tags": ["SPAWN"], "color": "#ff0000", "initScale": 2, "scaleFlags": "ScaleXZ",
     "billboardColor": [0, 1, 0], "moveByGird": true, "initYUp": false, "scale": 2,
     "params": [{"name": "team", "type": "float", "default": 1}]},
    {"name": "light", "color": [1, 0, 0], "scaleFlags": "ScaleUniform", "icon": "$NODE_DATA/light.png",
     "renderable": "$NODE_DATA/light.rend", "initScale": [1, 2, 3]},
    {"scaleFlags": "Other"}]})");
  // This has to be fatal, since the next lines index three definitions and would read past the end
  // of a shorter list.
  ASSERT_EQ(m_catalogue.getDescs().size(), 3u);
  const NodeDesc& spawn = *m_catalogue.getDescs()[0];
  const NodeDesc& light = *m_catalogue.getDescs()[1];
  const NodeDesc& bare = *m_catalogue.getDescs()[2];
  // The conditions are all evaluated while the table is built, and the loop then reports each
  // failed one by its text. Note the two colour forms: "#ff0000" gives alpha 1, while [1, 0, 0]
  // leaves the fourth value at 0.
  struct Row {
    const char* szWhat;
    bool bHolds;
  } arrRows[] = {
      {"the list is kept as listed", spawn.sSourceList == "$NODE_DATA/nodelist.json"},
      {"an icon by default is the name and Icon.png", spawn.sIcon == "spawnIcon.png"},
      {"an icon given", light.sIcon == "$NODE_DATA/light.png"},
      {"without a renderable, the node cube", spawn.sRenderable == NodeCatalogue::kDefaultRenderable},
      {"a renderable given", light.sRenderable == "$NODE_DATA/light.rend"},
      {"colour text is opaque", spawn.color == std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}},
      {"a colour list of three has no alpha", light.color == std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}},
      {"no colour is all 0", bare.color == std::array<float, 4>{}},
      {"an initial scale number is every axis", spawn.vInitScale == Vec3(2.0f)},
      {"an initial scale list", light.vInitScale == Vec3(1.0f, 2.0f, 3.0f)},
      {"no initial scale is 0", bare.vInitScale == Vec3(0.0f)},
      {"ScaleXZ", spawn.uScaleFlags == 15},
      {"ScaleUniform", light.uScaleFlags == 5},
      {"other scale flags text", bare.uScaleFlags == 1},
      {"the billboard colour", spawn.billboardColor == Vec3(0.0f, 1.0f, 0.0f)},
      {"the billboard colour by default", bare.billboardColor == Vec3(1.0f)},
      {"placement rules", spawn.bMoveByGrid && !spawn.bInitYUp && bare.bInitYUp && !bare.bMoveByGrid},
      {"the drawing scale", spawn.fScale == 2.0f && bare.fScale == 0.0f},
      {"parameters", spawn.vecParams.size() == 1 && spawn.vecParams[0].name == "team"},
      {"no renderable without a renderer: no box",
       !spawn.pRenderable && spawn.bounds.m_uState == Aabb::Empty},
  };
  for (const Row& row : arrRows)
    EXPECT_TRUE(row.bHolds) << row.szWhat;
}

// Of the six items the second "A", the empty text and the number 3 are dropped, each with its own
// message, and the rest keep their order. A value that is no array gives an empty list.
TEST_F(NodeDefinitions, TagListsKeepEachTextOnceAndSayWhatTheyLeftOut) {
  Json::Value value;
  ASSERT_TRUE(Json::Reader().parse(R"(["A", "B", "A", "", 3, "C"])", value));
  EXPECT_EQ(plotsmith::readNodeTagList(value), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(m_log.contains("Duplicate tag ignored: 'A'"));
  EXPECT_TRUE(m_log.contains("Tag string must not be empty"));
  EXPECT_TRUE(m_log.contains("Tag must be string type"));
  EXPECT_TRUE(plotsmith::readNodeTagList(Json::Value("A")).empty());
  EXPECT_TRUE(m_log.contains("Must be array type"));
  EXPECT_TRUE(plotsmith::readNodeTagList(Json::Value()).empty());
}

// The first tag of a definition is its primary one, so the order inside "tags" matters. For B, C
// and O the first, second and fourth definitions tie with two required tags; O leaves the second
// and the fourth, and the earlier of them wins.
TEST_F(NodeDefinitions, ANodeGetsTheDefinitionOfItsPrimaryTagElseTheBestMatch) {
  read(R"({"nodeList": [
    {"name": "first", "tags": ["A", "B", "C"]},
    {"name": "second", "tags": ["X", "B", "C"], "optionalTags": ["O"]},
    {"name": "third", "tags": ["P", "Q"]},
    {"name": "fourth", "tags": ["Y", "B", "C"], "optionalTags": ["O"]}]})");
  struct Case {
    std::vector<std::string> vecTags;
    const char* szDefinition;
  } arrCases[] = {
      {{"B", "C", "P"}, "third"},    // the third's primary tag wins over two matches of the first
      {{"B", "C"}, "first"},         // a tie of required tags: the earlier
      {{"B", "C", "O"}, "second"},   // then the optional ones decide
      {{"Y"}, "fourth"},             // a primary tag
      {{"none", "of", "these"}, ""}, // the default
      {{}, ""},
  };
  for (const Case& c : arrCases) {
    const NodeDesc& desc = m_catalogue.find(c.vecTags);
    EXPECT_EQ(desc.sName, c.szDefinition) << c.vecTags.size();
    // No listed definition has an empty name, so an empty name in the table stands for the
    // default. Comparing addresses shows that find returns the catalogue's own default object and
    // not a copy.
    if (c.szDefinition[0] == '\0') {
      EXPECT_EQ(&desc, &m_catalogue.getDefault());
      EXPECT_EQ(desc.color, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f}));
      EXPECT_TRUE(desc.sRenderable.empty());
      EXPECT_EQ(desc.uGizmo, 0u);
    }
  }
}

TEST_F(NodeDefinitions, AMissingOrDamagedListAddsNothing) {
  m_catalogue.readLists({"$NODE_DATA/absent.json"});
  EXPECT_TRUE(m_catalogue.getDescs().empty());
  // The text breaks off inside the array, so the whole list is refused and no part of it is kept.
  read("{\"nodeList\": [");
  EXPECT_TRUE(m_catalogue.getDescs().empty());
  EXPECT_TRUE(m_log.contains("Failed to parse '$NODE_DATA/nodelist.json'"));
  // No active content is passed and none is running here, so only the game's list is named.
  EXPECT_EQ(NodeCatalogue::listPaths(true, true), std::vector<std::string>{NodeCatalogue::kGameNodeList});
  EXPECT_TRUE(NodeCatalogue::listPaths(false, true).empty());
}

// The lists a catalogue reads follow the active content: none, a custom game on each base content
// (with and without a node set of its own), and content of another kind.
TEST(NodeListPaths, TheGameAndContentListsFollowTheActiveContent) {
  const std::string kGame = NodeCatalogue::kGameNodeList, kSurvival = NodeCatalogue::kSurvivalNodeList;
  // No file stands behind this path, and none is needed: listPaths only names the lists and does
  // not read them.
  const std::string kOwn = "$CONTENT_0f0e0d0c-0000-4000-8000-000000000001/Nodes/nodes.nodeset";
  const auto customGame = [](uint32_t uBase, const std::string& sNodes) {
    auto pGame = std::make_shared<UgcCustomGameMod>();
    pGame->m_eBaseGameContent = uBase;
    pGame->m_sNodesPath = sNodes;
    return pGame;
  };
  const auto tile = std::make_shared<UgcTile>();
  // The order of the expected lists is part of the check: game, survival, then the content's own.
  // Base 1 gives only the game's list here, unlike the asset catalogue, where a custom game on
  // base 1 brings the survival sets too.
  const struct {
    const char* szCase;
    std::shared_ptr<UgcBase> pActive;
    bool bGame, bContent;
    std::vector<std::string> vecExpected;
  } arrCases[] = {
      {"no content: the game's", nullptr, true, true, {kGame}},
      {"no content, no game lists", nullptr, false, true, {}},
      {"creative custom game", customGame(1, kOwn), true, true, {kGame, kOwn}},
      {"survival custom game", customGame(3, kOwn), true, true, {kGame, kSurvival, kOwn}},
      {"custom game on nothing", customGame(0, kOwn), true, true, {kOwn}},
      {"custom game without a node set", customGame(3, ""), true, true, {kGame, kSurvival}},
      {"content lists only", customGame(3, kOwn), false, true, {kOwn}},
      {"game lists only", customGame(1, kOwn), true, false, {kGame}},
      {"content of another kind", tile, true, true, {}},
  };
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szCase);
    EXPECT_EQ(NodeCatalogue::listPaths(c.bGame, c.bContent, c.pActive.get()), c.vecExpected);
    // The running content is the active one when none is given.
    plotsmith::g_runningContent = [&c] { return c.pActive; };
    EXPECT_EQ(NodeCatalogue::listPaths(c.bGame, c.bContent), c.vecExpected);
    // The function holds a reference to this row, so it is cleared before the loop moves on and
    // before the table goes out of scope.
    plotsmith::g_runningContent = nullptr;
  }
}

} // namespace

} // namespace node_definitions_test
