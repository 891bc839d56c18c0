// Nodes in the tile editor: placed with tags and parameters they take a definition, keep the tags
// it knows and the parameters it names, show their names, save into their cells where the game's
// reader finds the same fields, and open again; linked nodes keep their links, actions and
// conditions through a save, draw them as lines, and a damaged node record is refused by name.
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainRecords.h"
#include "terrain/TerrainTileReader.h"

#include <fstream>
#include <gtest/gtest.h>

namespace node_entity_type_test {

namespace {

using plotsmith::ConnectionsParam;
using plotsmith::EntityCreateArgs;
using plotsmith::NodeEntityType;

// The one tile id these tests use: save() puts it on the tile before writing, and the game's
// reader is then asked for cells under the same id.
const Uuid kTile = Uuid::fromString("5c0ffee0-0000-4000-8000-0000000000a1");

// Two definitions that differ in what the tests need. Water has no connections parameter, so it
// stands for the node that cannot be linked; Waypoint requires one, so a placed waypoint has
// pConnections without the test passing it.
constexpr const char* kNodeList = R"({"nodeList": [
  {"name": "Water", "tags": ["WATER"], "optionalParams": [{"name": "name", "type": "string", "default": ""}]},
  {"name": "Waypoint", "tags": ["WAYPOINT"], "optionalTags": ["START"],
   "params": [{"name": "connections", "type": "connections"}],
   "optionalParams": [{"name": "name", "type": "string", "default": ""},
                      {"name": "speed", "type": "float", "default": 1.0}]}
]})";

// The String type matches the list's "name" parameter, which is what the tests pass through here.
std::shared_ptr<plotsmith::IParam> text(const std::string& sName, const std::string& sValue) {
  auto pParam = plotsmith::createParam(sName, plotsmith::ParamType::String, Json::Value(sValue));
  return pParam;
}

std::shared_ptr<plotsmith::IParam> number(const std::string& sName, float fValue) {
  return plotsmith::createParam(sName, plotsmith::ParamType::Float, Json::Value(fValue));
}

// The three scale factors differ, so a scale stored with swapped axes would fail the comparison
// after saving.
Transform at(float fX, float fY, float fZ) {
  return Transform(Vec3(fX, fY, fZ), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f, 3.0f, 4.0f));
}

// Holds two editors: m_core places and saves, m_reader opens the saved tile. They share the camera
// but not their entities, so what m_reader shows after opening has come through the file.
class NodeEntityTypeTest : public testing::Test {
protected:
  void SetUp() override {
    // The key and the file come before the loop below, because the kinds made there are given a
    // path that starts with this key.
    DirectoryManager::addKey("$NODE_DATA", m_dir.str());
    std::ofstream(m_dir / "nodelist.json") << kNodeList;
    for (plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
      // Puts a node kind reading the small list above in place of the editor's own, before the
      // tile is made and any node is placed. nodes() relies on this type for its cast.
      pCore->m_pEntities->setKind(
          std::make_unique<NodeEntityType>(std::vector<std::string>{"$NODE_DATA/nodelist.json"}));
      // Cells are 64 units wide, so two by two cells reach to 128 and hold the positions used
      // below, such as 100, 120.
      pCore->newTile(2, 2);
    }
  }
  // Keys are added through a static call, so the key is taken out again before the next test adds
  // its own temporary directory under the same name.
  void TearDown() override { DirectoryManager::removeKey("$NODE_DATA"); }

  // The cast is unchecked: it holds because SetUp registered a NodeEntityType under this id in
  // both editors.
  static NodeEntityType& nodes(plotsmith::Plotsmith& core) {
    return *static_cast<NodeEntityType*>(core.m_pEntities->getKind(plotsmith::EntityTypeId_Node));
  }
  plotsmith::Entity place(const Transform& transform, std::vector<std::string> vecTags,
                          plotsmith::ParamList params = {}) {
    EntityCreateArgs args = EntityCreateArgs::makeNode(transform, vecTags, params);
    return m_core.m_pEntities->createEntity(args);
  }
  // Writes n.tile into the temporary directory, where the game's reader and m_reader.openTile look
  // for it. The id has to be set before the write, since the reader's query uses it.
  bool save() {
    m_core.getTile().m_uuid = kTile;
    return m_core.saveOpenTile("n.tile", "$NODE_DATA");
  }

  // Members are destroyed in reverse order, so the directory keys, the temporary directory and the
  // camera outlive both editors declared after them.
  DirectoryManager m_directories;
  TempDir m_dir;
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  plotsmith::Plotsmith m_reader{m_camera, false, 0, nullptr};
};

// The names of a stored parameter block, with their texts or numbers as text.
std::map<std::string, std::string> paramsOf(const std::shared_ptr<BitStream>& pBlock) {
  std::map<std::string, std::string> map;
  if (!pBlock) return map;
  // Reading moves a stream's position, so a copy is read and the node's own block stays at its
  // start.
  BitStream copy(*pBlock);
  for (const auto& pParam : plotsmith::readParamBlock(copy)) {
    // Strings and floats are turned into text; a parameter of another type becomes "?", which
    // records that it is present without comparing its value. The connections of a waypoint show
    // up this way.
    if (auto* pText = dynamic_cast<plotsmith::SimpleParam<std::string>*>(pParam.get()))
      map[pParam->name] = pText->value;
    else if (auto* pFloat = dynamic_cast<plotsmith::SimpleParam<float>*>(pParam.get()))
      map[pParam->name] = std::to_string(pFloat->value);
    else
      map[pParam->name] = "?";
  }
  return map;
}

// The same four nodes are checked at three stages: in the editor after placing, in the saved cells
// through the game's reader, and in a second editor that opens the file.
TEST_F(NodeEntityTypeTest, PlacedNodesKeepTheirDefinitionsTagsAndParametersThroughTheGamesReader) {
  struct Case {
    const char* szWhat;
    Vec3 position;
    std::vector<std::string> vecTags;
    plotsmith::ParamList params;
    // What the kind keeps and the game reads back.
    std::vector<std::string> vecKeptTags;
    // Written in the form paramsOf() returns: floats through std::to_string, a connections block
    // as "?".
    std::map<std::string, std::string> mapKeptParams;
    std::string sName;
  };
  // The four positions fall into four different cells: 10, 10 in (0, 0), 70, 12 in (1, 0), 20, 80
  // in (0, 1) and 90, 90 in (1, 1). The last case passes START before WAYPOINT and expects the
  // required tag first.
  const std::vector<Case> vecCases = {
      {"a plain water volume", {10.0f, 10.0f, -2.0f}, {"WATER"}, {}, {"WATER"}, {}, "Water"},
      {"a named water volume in another cell",
       {70.0f, 12.0f, 1.0f},
       {"WATER"},
       {text("name", "pond")},
       {"WATER"},
       {{"name", "pond"}},
       "pond - Water"},
      {"an unknown tag and parameter are dropped",
       {20.0f, 80.0f, 0.0f},
       {"WATER", "LAVA"},
       {number("depth", 3.0f)},
       {"WATER"},
       {},
       "Water"},
      {"an optional tag and parameter kept, a required one added",
       {90.0f, 90.0f, 5.0f},
       {"START", "WAYPOINT"},
       {number("speed", 2.5f)},
       {"WAYPOINT", "START"},
       {{"speed", std::to_string(2.5f)}, {"connections", "?"}},
       "Waypoint"},
  };
  // Opened before the nodes are placed, because the messages about dropped tags and parameters are
  // logged while a node is created.
  LogCapture log;
  std::vector<plotsmith::Entity> vecPlaced;
  for (const Case& c : vecCases) {
    vecPlaced.push_back(place(at(c.position.x, c.position.y, c.position.z), c.vecTags, c.params));
    ASSERT_TRUE(vecPlaced.back().exists()) << c.szWhat;
  }
  // The misspelling is part of the logged text and has to stay as it is for the match.
  EXPECT_TRUE(log.contains("has tag 'LAVA' which dosen't exist in node description. Ignored!")) << log.all();
  EXPECT_TRUE(log.contains("Loaded parameter 'depth' does not exist in node description. Ignored!"));
  nodes(m_core).refresh();
  for (size_t u = 0; u < vecCases.size(); ++u) {
    EXPECT_EQ(nodes(m_core).getTags(vecPlaced[u].id), vecCases[u].vecKeptTags) << vecCases[u].szWhat;
    EXPECT_EQ(nodes(m_core).getName(vecPlaced[u].id), vecCases[u].sName) << vecCases[u].szWhat;
  }
  // The frame draws the one name as a label a metre above its node.
  nodes(m_core).render();
  // Only the pond was given a name. The other three show their definition's name in getName() but
  // get no label, so one label is expected for four nodes.
  ASSERT_EQ(nodes(m_core).getLabels().size(), 1u);
  EXPECT_EQ(nodes(m_core).getLabels()[0].text, "pond");
  EXPECT_EQ(nodes(m_core).getLabels()[0].position, Vec3(70.0f, 12.0f, 2.0f));

  ASSERT_TRUE(save());
  // The reader asks this function for the file of a tile id. There is a single tile here, so the
  // id is ignored.
  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$NODE_DATA/n.tile"); });
  for (const Case& c : vecCases) {
    // Whole-number division gives the cell: 70 / 64 is 1 and 12 / 64 is 0. It rounds towards zero,
    // which is right only because the positions here are not negative.
    const int iX = int(c.position.x) / 64, iY = int(c.position.y) / 64;
    const std::vector<terrain::TerrainNode>& vecNodes = game.getNodes({kTile, {iX, iY}});
    // The game's nodes are stored relative to their cell, so x 70 in cell 1 is looked for at 6,
    // while z is unchanged. The exact comparison works because these small whole numbers have
    // exact float values.
    const auto it = std::find_if(vecNodes.begin(), vecNodes.end(), [&](const terrain::TerrainNode& node) {
      return node.pos == c.position - Vec3(64.0f * float(iX), 64.0f * float(iY), 0.0f);
    });
    ASSERT_NE(it, vecNodes.end()) << c.szWhat;
    EXPECT_EQ(it->tags, c.vecKeptTags) << c.szWhat;
    EXPECT_EQ(it->scale, Vec3(2.0f, 3.0f, 4.0f)) << c.szWhat;
    EXPECT_EQ(paramsOf(it->params), c.mapKeptParams) << c.szWhat;
  }
  ASSERT_TRUE(m_reader.openTile("$NODE_DATA/n.tile"));
  nodes(m_reader).refresh();
  std::vector<std::string> vecNames;
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities())
    vecNames.push_back(entity.type->getName(entity.id));
  // Sorting makes the check independent of the order the entities are opened in. Capitals sort
  // before small letters, which puts "pond - Water" last; the two "Water" are the plain volume and
  // the one whose unknown tag and parameter were dropped.
  std::sort(vecNames.begin(), vecNames.end());
  EXPECT_EQ(vecNames, (std::vector<std::string>{"Water", "Water", "Waypoint", "pond - Water"}));
}

// Links, as the connect action makes and removes them: (first, second) pairs in order, then the
// links each of the three waypoints holds.
TEST_F(NodeEntityTypeTest, ConnectingTogglesLinksBothWays) {
  // The pairs are indexes into the three waypoints made for the case, and arrLinks holds the
  // number of links expected on waypoint 0, 1 and 2.
  struct Case {
    const char* szWhat;
    std::vector<std::pair<int, int>> vecConnects;
    std::array<size_t, 3> arrLinks;
  };
  const std::vector<Case> vecCases = {
      {"A to B links both ways", {{0, 1}}, {1, 1, 0}},
      {"then B to A removes both", {{0, 1}, {1, 0}}, {0, 0, 0}},
      {"a chain", {{0, 1}, {1, 2}}, {1, 2, 1}},
      {"a node to itself is refused", {{0, 0}}, {0, 0, 0}},
  };
  for (const Case& c : vecCases) {
    // Starts the case with no nodes, so links from the case before cannot add to the counts.
    m_core.m_pEntities->clear();
    std::vector<plotsmith::Entity> vec;
    for (int i = 0; i < 3; ++i)
      vec.push_back(place(at(float(i) * 4.0f, 1.0f, 0.0f), {"WAYPOINT"}));
    // connect() toggles, so the order matters: 0 to 1 adds a link at both ends, and 1 to 0 then
    // finds it and removes both. In the chain the middle node takes part in two calls and ends
    // with two links.
    for (const auto& [a, b] : c.vecConnects)
      vec[size_t(a)].type->connect(vec[size_t(a)].id, vec[size_t(b)]);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(nodes(m_core).getNodeInstance(vec[i].id)->pConnections->uConnectionCount, c.arrLinks[i])
          << c.szWhat << ", node " << i;
  }
  // A node without a connections parameter cannot be linked.
  const plotsmith::Entity water = place(at(1.0f, 1.0f, 1.0f), {"WATER"});
  // The water node is the target here, so the refusal comes from checking the other end: the
  // waypoint that starts the link does have connections.
  const plotsmith::Entity way = place(at(2.0f, 1.0f, 1.0f), {"WAYPOINT"});
  LogCapture log;
  EXPECT_FALSE(way.type->connect(way.id, water));
  EXPECT_TRUE(log.contains("Attempt to connect to node without the 'Connectable' tag!"));
}

// A name two nodes share shows red; a copy of a linked node has a connection id of its own and
// none of the links; removing a node with its links leaves no link to it.
TEST_F(NodeEntityTypeTest, SharedNamesCopiesAndRemovalWithLinks) {
  NodeEntityType& kind = nodes(m_core);
  // Two waypoints share the name "gate" and the third has none, so two labels are expected below
  // and c keeps its plain definition name.
  const plotsmith::Entity a = place(at(1.0f, 1.0f, 0.0f), {"WAYPOINT"}, {text("name", "gate")});
  const plotsmith::Entity b = place(at(5.0f, 1.0f, 0.0f), {"WAYPOINT"}, {text("name", "gate")});
  const plotsmith::Entity c = place(at(9.0f, 1.0f, 0.0f), {"WAYPOINT"});
  kind.refresh();
  // The mark for a shared name is a colour code in front of the text itself, so code comparing
  // names from getName() meets it too.
  EXPECT_EQ(kind.getName(a.id), "#ff3333gate - Waypoint");
  EXPECT_EQ(kind.getName(c.id), "Waypoint");
  kind.render();
  ASSERT_EQ(kind.getLabels().size(), 2u);
  EXPECT_TRUE(kind.getLabels()[0].bRed);

  // After both calls b holds two links, while a and c hold one each, to b.
  ASSERT_TRUE(kind.connect(a.id, b));
  ASSERT_TRUE(kind.connect(c.id, b));
  plotsmith::Entity copy;
  ASSERT_TRUE(kind.duplicate(a.id, copy));
  const NodeEntityType::NodeInstance* pCopy = kind.getNodeInstance(copy.id);
  ASSERT_NE(pCopy, nullptr);
  ASSERT_TRUE(pCopy->pConnections);
  // Links are stored as the connection id of the node they lead to. With the same id on the
  // original and the copy, a link to one could not be told from a link to the other.
  EXPECT_NE(pCopy->pConnections->iId, kind.getNodeInstance(a.id)->pConnections->iId);
  EXPECT_EQ(pCopy->pConnections->uConnectionCount, 0u);
  EXPECT_EQ(kind.getNodeInstance(a.id)->pConnections->uConnectionCount, 1u) << "the original keeps its link";

  // Both partners had b as their only link, so a count of 0 on each shows that the links were
  // taken out at the far ends and not just with b.
  b.destroy(true);
  EXPECT_EQ(kind.getNodeInstance(a.id)->pConnections->uConnectionCount, 0u);
  EXPECT_EQ(kind.getNodeInstance(c.id)->pConnections->uConnectionCount, 0u);
}

// The nodes a and b lie in cell 0 and c, at x 80, in cell 1, so one link stays within a cell and
// the other crosses a border. One is one-way with a rule and the other is two-way, and both are
// compared before and after saving.
TEST_F(NodeEntityTypeTest, LinksWithActionsAndConditionsSaveAcrossCellsAndDraw) {
  const plotsmith::Entity a = place(at(10.0f, 10.0f, 0.0f), {"WAYPOINT"});
  const plotsmith::Entity b = place(at(20.0f, 10.0f, 0.0f), {"WAYPOINT"});
  const plotsmith::Entity c = place(at(80.0f, 10.0f, 0.0f), {"WAYPOINT"});
  NodeEntityType& kind = nodes(m_core);
  ASSERT_TRUE(kind.connect(b.id, c));
  // A one-way link from a to b with a jump under a height condition.
  ConnectionsParam& fromA = *kind.getNodeInstance(a.id)->pConnections;
  // addConnection() changes only the node it is called on, so b gets no link back, unlike with
  // connect(). It takes the target's connection id, not its entity id.
  fromA.addConnection(uint32_t(kind.getNodeInstance(b.id)->pConnections->iId));
  // The index is the link's position in a's list, here its only one; the value pushed is the
  // action's number, which linkLabel() shows as "Jump".
  fromA.pActions[0].push_back(0);
  // The first number is the variable, 2 for "Height", and the last is the value it is compared
  // with; both are read back after the file is opened.
  fromA.pConditions[0].push_back({2, 1, 0.5f});
  kind.refresh();
  kind.render();
  // Only the link from a to b lacks a return link. The pair b and c is counted once from b and
  // once from c, which gives the two plain lines.
  EXPECT_EQ(kind.getLinkLines(NodeEntityType::OneWayLinks).size(), 1u);
  EXPECT_EQ(kind.getLinkLines(NodeEntityType::PlainLinks).size(), 2u)
      << "a two-way link is drawn from each end";
  EXPECT_EQ(kind.getLinkLines(NodeEntityType::OneWayLinks)[0].uColour, NodeEntityType::kLinkColour);
  // Actions come first, then a line break, then the conditions, and a space follows the name in
  // both parts.
  EXPECT_EQ(NodeEntityType::linkLabel(fromA, 0), "Jump \nHeight ");

  // Saved and opened again: the same links between the same places, with the rule and the
  // offset of the link into the next cell.
  ASSERT_TRUE(save());
  ASSERT_TRUE(m_reader.openTile("$NODE_DATA/n.tile"));
  NodeEntityType& read = nodes(m_reader);
  // Nodes are matched by their x, since nothing here relies on entity ids staying the same in the
  // second editor. The keys 10, 20 and 80 are exact as floats, so looking them up by value works.
  std::map<float, const NodeEntityType::NodeInstance*> byX;
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities())
    byX[read.getPivotWorldTransform(entity.id).getPosition().x] = read.getNodeInstance(entity.id);
  ASSERT_EQ(byX.size(), 3u);
  const ConnectionsParam& readA = *byX[10.0f]->pConnections;
  const ConnectionsParam& readB = *byX[20.0f]->pConnections;
  const ConnectionsParam& readC = *byX[80.0f]->pConnections;
  ASSERT_EQ(readA.uConnectionCount, 1u);
  // Compared with the id b has after opening, not the one it had before saving, so the check is
  // that the link still leads to the right node even if ids were given anew.
  EXPECT_EQ(readA.pConnectionIds[0], uint32_t(readB.iId));
  EXPECT_EQ(readA.pActions[0], std::vector<int32_t>{0});
  ASSERT_EQ(readA.pConditions[0].size(), 1u);
  EXPECT_EQ(readA.pConditions[0][0].iVariable, 2);
  EXPECT_EQ(readA.pConditions[0][0].fValue, 0.5f);
  // A single link, the one to c: the one-way link from a has not gained a return link on the way
  // through the file.
  ASSERT_EQ(readB.uConnectionCount, 1u);
  EXPECT_EQ(readB.pConnectionIds[0], uint32_t(readC.iId));
  // The offset is the target's cell minus the node's own: c in cell 1, b in cell 0, so 1.
  EXPECT_EQ(readB.pCells[0].x, 1);
  ASSERT_EQ(readC.uConnectionCount, 1u);
  EXPECT_EQ(readC.pConnectionIds[0], uint32_t(readB.iId));
  read.refresh();
  read.render();
  EXPECT_EQ(read.getLinkLines(NodeEntityType::OneWayLinks).size(), 1u);
  EXPECT_EQ(read.getLinkLines(NodeEntityType::PlainLinks).size(), 2u);
}

// A tile of a kind other than ground writes every node into each of its cells: reopened (and
// read back as an undo state), each node is made once, where it was.
TEST_F(NodeEntityTypeTest, ATileOfSeveralCellsOfAnotherKindOpensEachNodeOnce) {
  for (plotsmith::Plotsmith* pCore : {&m_core, &m_reader})
    pCore->newDocument({2, 2, 2});
  // Listed by rising x so that the sorted read-back can be compared directly. The places fall into
  // cells (0, 0), (1, 0) and (1, 1).
  const std::vector<Vec3> vecPlaced = {{10.0f, 10.0f, 0.0f}, {80.0f, 10.0f, 0.0f}, {100.0f, 120.0f, 0.0f}};
  for (const Vec3& vAt : vecPlaced)
    ASSERT_TRUE(place(at(vAt.x, vAt.y, vAt.z), {"WAYPOINT"}).exists());
  ASSERT_TRUE(save());
  ASSERT_TRUE(m_reader.openTile("$NODE_DATA/n.tile"));
  EXPECT_EQ(m_reader.getTile().m_iType, 2);
  std::vector<Vec3> vecRead;
  for (const plotsmith::Entity& entity : m_reader.m_pEntities->getEntities())
    vecRead.push_back(nodes(m_reader).getPivotWorldTransform(entity.id).getPosition());
  // Comparing the whole list also checks the count: three nodes made again from each of four cells
  // would give twelve entries instead of three.
  std::sort(vecRead.begin(), vecRead.end(), [](const Vec3& a, const Vec3& b) { return a.x < b.x; });
  EXPECT_EQ(vecRead, vecPlaced);
}

TEST_F(NodeEntityTypeTest, CellOffsetsRepeatedIdsAndDamagedRecords) {
  NodeEntityType& kind = nodes(m_core);
  // The two nodes lie one unit apart on either side of the border at 0. The cell of -0.5 has to be
  // -1, rounded down; rounding towards zero would put both in cell 0 and lose the offset.
  const plotsmith::Entity a = place(at(-0.5f, 1.0f, 0.0f), {"WAYPOINT"});
  const plotsmith::Entity b = place(at(0.5f, 1.0f, 0.0f), {"WAYPOINT"});
  ASSERT_TRUE(kind.connect(a.id, b));
  // Works out the cell offsets from where the nodes are now, so it has to run before pCells and
  // uCrossCellCount are read.
  kind.updateConnectionCells();
  EXPECT_EQ(kind.getNodeInstance(a.id)->pConnections->pCells[0].x, 1);
  EXPECT_EQ(kind.getNodeInstance(b.id)->pConnections->pCells[0].x, -1);
  EXPECT_EQ(kind.getNodeInstance(b.id)->pConnections->uCrossCellCount, 1u);

  // Two nodes stored with the same id: the first keeps it, the other gets the next free one.
  m_core.m_pEntities->clear();
  // The entities and the kind are both emptied before the next part, whose expected new id, 6,
  // takes it that no other node holds that number.
  kind.clear();
  std::vector<plotsmith::Entity> vec;
  for (int i = 0; i < 2; ++i) {
    // Made by hand so that the id can be set in advance, and anew on each pass: one shared object
    // would give both nodes the same links instead of two that only carry the same id.
    auto pLinks = std::make_shared<ConnectionsParam>();
    pLinks->name = "connections";
    pLinks->type = plotsmith::ParamType::Connections;
    pLinks->iId = 5;
    vec.push_back(place(at(float(i), 1.0f, 0.0f), {"WAYPOINT"}, {pLinks}));
  }
  LogCapture log;
  kind.fixDuplicateConnectionIds();
  // The node placed first keeps 5, so links stored with that id go on leading to it.
  EXPECT_EQ(kind.getNodeInstance(vec[0].id)->pConnections->iId, 5);
  EXPECT_EQ(kind.getNodeInstance(vec[1].id)->pConnections->iId, 6);
  EXPECT_TRUE(log.contains("Replaced duplicate connections id: 5 -> 6")) << log.all();

  // A node record cut short is refused, naming the file and the record.
  std::vector<uint8_t> bytes;
  std::vector<EntityCreateArgs> vecArgs;
  // Two water nodes are placed and turned back into creation arguments, so that just these two go
  // into the byte buffer and not the waypoints from the part before.
  for (const plotsmith::Entity& entity :
       {place(at(1.0f, 2.0f, 0.0f), {"WATER"}), place(at(2.0f, 2.0f, 0.0f), {"WATER"})}) {
    vecArgs.emplace_back();
    ASSERT_TRUE(kind.makeCreateArgs(entity.id, vecArgs.back()));
  }
  // The return value is the number of records written. Both have to be whole here, so that the
  // refusal below can come only from the bytes taken off afterwards.
  ASSERT_EQ(plotsmith::writeByteRecords(plotsmith::RecordKind::Node, bytes, vecArgs), 2u);
  // The last node's parameter length (water nodes carry none) cut short.
  bytes.resize(bytes.size() - 3);
  // The records are read from memory; sSource only gives the name that the message puts to them.
  plotsmith::RecordReadContext context;
  context.sSource = "$NODE_DATA/cut.tile";
  std::vector<EntityCreateArgs> vecRead;
  size_t uOffset = 0;
  LogCapture refused;
  EXPECT_FALSE(plotsmith::readByteRecords(plotsmith::RecordKind::Node, vecRead, bytes.data(), bytes.size(),
                                          uOffset, 2, context));
  EXPECT_TRUE(refused.contains("Record 2 of the 2 node records of '$NODE_DATA/cut.tile'")) << refused.all();
  // Record 1 was complete, yet it is not handed out either: a failed read leaves the caller's list
  // empty, so a tile cannot be opened with part of its nodes.
  EXPECT_TRUE(vecRead.empty());
}

} // namespace

} // namespace node_entity_type_test
