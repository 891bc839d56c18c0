// Node connections: the stored table both ways (bare and full links, presets, cells, high ids),
// growth and removal, the id-shifting move, damaged tables refused with a line naming the owner,
// a saved tile that keeps only the links to nodes still in it, and the "Connect" button.
#include "PlotsmithCommon/ConnectionsParam.h"
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "script/LuaObjectSerializer.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestEntityKind.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace connections_param_test {

namespace {

using plotsmith::ConnectionCondition;
using plotsmith::ConnectionsParam;
using plotsmith::ParamType;

// The parameter comes from the general factory with a null Json value, so it starts without links.
// Should the factory give another type, the cast yields null and the owner id is left unset, which
// is why a caller that dereferences the result may want to assert it first.
std::shared_ptr<ConnectionsParam> makeConnections(int32_t iOwner) {
  auto pParam = std::dynamic_pointer_cast<ConnectionsParam>(
      plotsmith::createParam("connections", ParamType::Connections, Json::Value()));
  if (pParam) pParam->iId = iOwner;
  return pParam;
}

// Copies whole bytes, the last of which may be partly filled, so equal vectors do not by
// themselves prove equal bit lengths.
std::vector<uint8_t> bytesOf(const BitStream& stream) {
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Writes a plain serialized string. Keys and text values share this form, so the damaged-table
// cases also use it to put a text where a link belongs.
void key(BitStream& out, const std::string& s) {
  LuaObjectSerializer::writeString(out, s.data(), uint32_t(s.size()));
}
// A one-byte integer is its tag, 8, followed by the signed byte.
void int8(BitStream& out, int8_t i) {
  out.Write<uint8_t>(8);
  out.Write<int8_t>(i);
}

// The parameter's value as read back from a block of just it; null when the block gave none.
std::shared_ptr<ConnectionsParam> roundTrip(const std::shared_ptr<ConnectionsParam>& pParam,
                                            bool bOnlyExisting = false) {
  // bOnlyExisting goes straight to the block writer. Whether links are dropped is therefore
  // decided while writing, and the reader gets no say in it.
  std::vector<uint8_t> vecBytes = plotsmith::paramBlockBytes({pParam}, bOnlyExisting);
  BitStream in(vecBytes.data(), uint32_t(vecBytes.size()), false);
  const plotsmith::ParamList read = plotsmith::readParamBlock(in);
  // A refused parameter leaves the list empty, so a failed read reaches the caller as null and not
  // as an empty parameter.
  if (read.size() != 1) return nullptr;
  return std::dynamic_pointer_cast<ConnectionsParam>(read[0]);
}

// A block of one "connections" entry whose table (after its tag) the writer gives.
plotsmith::ParamList readHandWritten(const std::function<void(BitStream&)>& fnTable) {
  // The outer table announces one entry, so fnTable has to write exactly one value: the
  // connections table itself. Going around the real writer is what lets a test produce tables that
  // serialize would not.
  BitStream out;
  LuaObjectSerializer::writeHeader(out);
  LuaObjectSerializer::writeTableHeader(out, 1, false);
  key(out, "connections");
  fnTable(out);
  BitStream in(out.GetData(), out.GetNumberOfBytesUsed(), false);
  return plotsmith::readParamBlock(in);
}

// Compares the writer's output with streams built by hand, so a change of key order, integer width
// or entry count shows up here even when the reader would still accept it.
TEST(ConnectionsParam, StoredTablesHaveTheirLayout) {
  // fnSetUp changes a fresh parameter of owner 7, and fnExpected writes the table that parameter
  // must produce, without the block header or the "connections" key.
  struct Case {
    const char* szWhat;
    std::function<void(ConnectionsParam&)> fnSetUp;
    std::function<void(BitStream&)> fnExpected;
  };
  const Case cases[] = {
      {"no links: id and an empty array", [](ConnectionsParam&) {},
       [](BitStream& e) {
         LuaObjectSerializer::writeTableHeader(e, 2, false);
         key(e, "id");
         LuaObjectSerializer::writeInt32(e, 7);
         key(e, "otherIds");
         LuaObjectSerializer::writeTableHeader(e, 0, true);
       }},
      {"a bare link is one Int32", [](ConnectionsParam& p) { p.addConnection(0x10009); },
       [](BitStream& e) {
         LuaObjectSerializer::writeTableHeader(e, 2, false);
         key(e, "id");
         LuaObjectSerializer::writeInt32(e, 7);
         key(e, "otherIds");
         LuaObjectSerializer::writeTableHeader(e, 1, true);
         // The link was added as 0x10009 and comes out as 9: just the low sixteen bits of an id
         // are kept, although the bare form has room for 32.
         LuaObjectSerializer::writeInt32(e, 9);
       }},
      {"one action makes the link a table; ccount follows the id",
       [](ConnectionsParam& p) {
         // A count other than zero adds the "ccount" entry, which raises the table's size from 2
         // to 3. The cases that leave it at zero expect no such key.
         p.uCrossCellCount = 3;
         p.addConnection(9);
         p.pActions[0].push_back(0);
       },
       [](BitStream& e) {
         LuaObjectSerializer::writeTableHeader(e, 3, false);
         key(e, "id");
         LuaObjectSerializer::writeInt32(e, 7);
         key(e, "ccount");
         int8(e, 3);
         key(e, "otherIds");
         LuaObjectSerializer::writeTableHeader(e, 1, true);
         // The link's table counts just the parts it has. Here these are the id and the actions,
         // so 2; with a cell and conditions instead, as in the next case, it is 3.
         LuaObjectSerializer::writeTableHeader(e, 2, false);
         key(e, "id");
         // Inside a link table the id takes an Int16, while the bare form uses an Int32.
         LuaObjectSerializer::writeInt16(e, 9);
         key(e, "actions");
         LuaObjectSerializer::writeTableHeader(e, 1, true);
         LuaObjectSerializer::writeTableHeader(e, 1, false);
         key(e, "name");
         int8(e, 0);
       }},
      {"a cell and a preset condition",
       [](ConnectionsParam& p) {
         p.addConnection(9);
         p.pCells[0] = {-1, 2};
         // Variable 1 has a preset: the comparison 0 and the value 5.0 given here are replaced on
         // writing by comparison 4 and value -1.0, as the expected bytes below show.
         p.pConditions[0].push_back(ConnectionCondition{1, 0, 5.0f});
       },
       [](BitStream& e) {
         LuaObjectSerializer::writeTableHeader(e, 2, false);
         key(e, "id");
         LuaObjectSerializer::writeInt32(e, 7);
         key(e, "otherIds");
         LuaObjectSerializer::writeTableHeader(e, 1, true);
         LuaObjectSerializer::writeTableHeader(e, 3, false);
         key(e, "id");
         LuaObjectSerializer::writeInt16(e, 9);
         key(e, "cell");
         // The cell is an array of two Int16 values, x then y, without keys. It stands between the
         // id and the conditions.
         LuaObjectSerializer::writeTableHeader(e, 2, true);
         LuaObjectSerializer::writeInt16(e, -1);
         LuaObjectSerializer::writeInt16(e, 2);
         key(e, "conditions");
         LuaObjectSerializer::writeTableHeader(e, 1, true);
         LuaObjectSerializer::writeTableHeader(e, 3, false);
         key(e, "variable");
         int8(e, 1);
         key(e, "condition");
         int8(e, 4);
         key(e, "value");
         LuaObjectSerializer::writeFloat(e, -1.0f);
       }},
  };
  for (const Case& c : cases) {
    auto pParam = makeConnections(7);
    ASSERT_TRUE(pParam);
    c.fnSetUp(*pParam);
    BitStream written;
    // The flag false asks for all links, so no target scope is needed here.
    pParam->serialize(written, false);
    BitStream expected;
    c.fnExpected(expected);
    // The bit counts are compared as well because the byte comparison rounds up: streams of 17 and
    // 24 bits both fill three bytes.
    EXPECT_EQ(written.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed()) << c.szWhat;
    EXPECT_EQ(bytesOf(written), bytesOf(expected)) << c.szWhat;
  }
}

TEST(ConnectionsParam, LinksReadBackAsTheyWereExceptPresetsAndTheCrossCellCount) {
  // The owner's id is also above 32767, so a signed sixteen-bit read of it would come back
  // negative.
  auto pParam = makeConnections(40001);
  pParam->uCrossCellCount = 3;
  pParam->addConnection(5);     // bare
  pParam->addConnection(40000); // an id past 32767 in table form
  pParam->pActions[1] = {0, 0};
  pParam->addConnection(6);
  pParam->pCells[2] = {-3, 4};
  pParam->pConditions[2] = {ConnectionCondition{0, 0, -1.0f}, ConnectionCondition{2, 0, 0.5f},
                            ConnectionCondition{1, 2, 8.0f}};

  // Created after the set-up, so what it records comes from the round trip alone.
  AssertCapture asserts;
  const auto pRead = roundTrip(pParam);
  ASSERT_TRUE(pRead);
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(pRead->iId, 40001);
  EXPECT_EQ(pRead->uCrossCellCount, 0u) << "the count is recomputed, never taken back";
  ASSERT_EQ(pRead->uConnectionCount, 3u);
  EXPECT_EQ(pRead->pConnectionIds[0], 5u);
  // In sixteen bits 40000 has the same pattern as -25536, so the reader has to take a link's id as
  // unsigned.
  EXPECT_EQ(pRead->pConnectionIds[1], 40000u);
  EXPECT_EQ(pRead->pActions[1], (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(pRead->pCells[2].x, -3);
  EXPECT_EQ(pRead->pCells[2].y, 4);
  struct Triple {
    int32_t iVariable, iCompare;
    float fValue;
  };
  // Variable 0 was stored with comparison 0 and returns with 1, and variable 1 went from
  // comparison 2 and value 8.0 to 4 and -1.0. Variable 2 has no preset here and keeps its
  // comparison 0 and value 0.5.
  const Triple expected[] = {{0, 1, -1.0f}, {2, 0, 0.5f}, {1, 4, -1.0f}};
  ASSERT_EQ(pRead->pConditions[2].size(), 3u);
  for (size_t u = 0; u < 3; ++u) {
    EXPECT_EQ(pRead->pConditions[2][u].iVariable, expected[u].iVariable) << u;
    EXPECT_EQ(pRead->pConditions[2][u].iCompare, expected[u].iCompare) << u;
    EXPECT_EQ(pRead->pConditions[2][u].fValue, expected[u].fValue) << u;
  }
  // The bare link in slot 0 must stay without lists. Anything found here would mean that the lists
  // of a later link had been read into the wrong slot.
  EXPECT_TRUE(pRead->pActions[0].empty() && pRead->pConditions[0].empty());
}

TEST(ConnectionsParam, OnlyLinksToNodesOfTheTileAreWrittenWhenAsked) {
  auto pParam = makeConnections(1);
  for (uint32_t u : {2u, 3u, 4u})
    pParam->addConnection(u);
  // The action belongs to the link to 4, at index 2. Once the link to 3 is left out, that link is
  // read back at index 1, and its action must have moved with it.
  pParam->pActions[2].push_back(0);
  // The predicate tells the writer which target ids still exist. The scope object stays alive
  // through both round trips below.
  plotsmith::ConnectionTargetScope scope([](uint32_t uId) { return uId != 3; });
  const auto pKept = roundTrip(pParam, true);
  ASSERT_TRUE(pKept);
  ASSERT_EQ(pKept->uConnectionCount, 2u);
  EXPECT_EQ(pKept->pConnectionIds[0], 2u);
  EXPECT_EQ(pKept->pConnectionIds[1], 4u);
  EXPECT_EQ(pKept->pActions[1].size(), 1u);
  // The same scope is still in force, yet all three links are written: without the flag the
  // predicate has no effect.
  const auto pAll = roundTrip(pParam, false);
  ASSERT_TRUE(pAll);
  EXPECT_EQ(pAll->uConnectionCount, 3u);
}

TEST(ConnectionsParam, ArraysGrowToPowersOfTwoAndRemovalFillsTheHoleWithTheLast) {
  auto pParam = makeConnections(1);
  // reserve takes an index, not a count, and grows to the smallest power of two above it: index 2
  // needs three slots and gets 4, index 4 gets 8. Index 3 afterwards leaves 8, since a smaller
  // request does not shrink the arrays.
  const std::pair<uint64_t, uint64_t> growth[] = {{0, 1}, {2, 4}, {4, 8}, {3, 8}};
  for (const auto& [uIndex, uCapacity] : growth) {
    pParam->reserve(uIndex);
    EXPECT_EQ(pParam->uCapacity, uCapacity) << uIndex;
  }

  auto pLinks = makeConnections(1);
  for (uint32_t u : {10u, 11u, 12u})
    pLinks->addConnection(u);
  pLinks->pActions[2] = {0};
  pLinks->pConditions[2] = {ConnectionCondition{}};
  // Removal does not keep the order: 10, 11, 12 becomes 12, 11. An index held across a removal may
  // therefore name another link afterwards.
  pLinks->removeConnection(0);
  ASSERT_EQ(pLinks->uConnectionCount, 2u);
  EXPECT_EQ(pLinks->pConnectionIds[0], 12u);
  EXPECT_EQ(pLinks->pConnectionIds[1], 11u);
  EXPECT_EQ(pLinks->pActions[0].size(), 1u) << "the moved link keeps its actions";
  // The new link takes slot 2, which the moved link has just left. Its lists must be empty there,
  // or 13 would inherit the action and condition of 12.
  pLinks->addConnection(13);
  EXPECT_TRUE(pLinks->pActions[2].empty() && pLinks->pConditions[2].empty());
  pLinks->addConnection(14);
  EXPECT_EQ(pLinks->uCapacity, 4u);
  // The fourth link filled the capacity of 4, so this one, at index 4, forces the arrays to 8.
  pLinks->addConnection(15);
  EXPECT_EQ(pLinks->uCapacity, 8u) << "the fifth link";
  EXPECT_EQ(pLinks->pConnectionIds[4], 15u);
  EXPECT_EQ(pLinks->pActions[0].size(), 1u) << "growth keeps the lists";
}

// The ids wrap at 65536. With an offset of 2, the owner 65535 becomes 1, the link 65534 becomes 0
// and the link 3 becomes 5.
TEST(ConnectionsParam, MovingShiftsEveryIdInSixteenBitsAndEmptiesTheSource) {
  auto pParam = makeConnections(65535);
  pParam->uCrossCellCount = 2;
  pParam->addConnection(65534);
  pParam->addConnection(3);
  pParam->pActions[1] = {0};
  // Starts recording before the first move, which must report nothing even though two of its ids
  // wrap around.
  AssertCapture asserts;
  const auto pMoved = pParam->moveWithIdOffset(2);
  ASSERT_TRUE(pMoved);
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(pMoved->iId, 1);
  ASSERT_EQ(pMoved->uConnectionCount, 2u);
  EXPECT_EQ(pMoved->pConnectionIds[0], 0u);
  EXPECT_EQ(pMoved->pConnectionIds[1], 5u);
  EXPECT_EQ(pMoved->pActions[1].size(), 1u);
  // A move carries the cross-cell count along, unlike a trip through the stored form, which drops
  // it.
  EXPECT_EQ(pMoved->uCrossCellCount, 2u);
  // The source gives up its links, capacity and count, so after a move the result is the object to
  // go on with.
  EXPECT_EQ(pParam->uConnectionCount, 0u);
  EXPECT_EQ(pParam->uCapacity, 0u);
  EXPECT_EQ(pParam->uCrossCellCount, 0u);
  EXPECT_FALSE(pParam->clone()) << "connections are carried over, never cloned";

  // The moved link to 0 is no id at all: the next move reports it (and shifts it anyway).
  const auto pAgain = pMoved->moveWithIdOffset(1);
  EXPECT_TRUE(asserts.saw("pParam->pConnectionIds[uIndex] > 0"));
  EXPECT_EQ(pAgain->pConnectionIds[0], 1u);
  EXPECT_EQ(pAgain->iId, 2);
  // An owner id of 0 is reported by a check of its own. This parameter has no links, so the link
  // check cannot be what fires.
  makeConnections(0)->moveWithIdOffset(1);
  EXPECT_TRUE(asserts.saw("this->iId > 0"));
}

TEST(ConnectionsParam, TablesOfAnotherShapeAreRefusedWithALineNamingTheOwner) {
  // Writes the id first, so that the reader already knows entity 12 when it meets the damage and
  // can name it. uCount includes the id itself: a count of 2 leaves room for one more entry.
  const auto head = [](BitStream& out, uint32_t uCount) {
    LuaObjectSerializer::writeTableHeader(out, uCount, false);
    key(out, "id");
    LuaObjectSerializer::writeInt32(out, 12);
  };
  struct Case {
    const char* szWhat;
    std::function<void(BitStream&)> fnTable;
    const char* szAssert; // "" when none is due
    const char* szWhy;
  };
  const Case cases[] = {
      {"a key of no connections table",
       [&](BitStream& out) {
         head(out, 2);
         key(out, "colour");
         int8(out, 1);
       },
       "false && \"Key not implemented!\"", "the key 'colour' is not one of a connections table"},
      {"a link that is a text",
       [&](BitStream& out) {
         head(out, 2);
         key(out, "otherIds");
         LuaObjectSerializer::writeTableHeader(out, 1, true);
         // A string in the place of a link. It carries tag 4, which the refusal line reports.
         key(out, "nine");
       },
       "false && \"Invalid path!\"", "link 0 is a value of tag 4"},
      {"a key of no link",
       [&](BitStream& out) {
         head(out, 2);
         key(out, "otherIds");
         LuaObjectSerializer::writeTableHeader(out, 1, true);
         LuaObjectSerializer::writeTableHeader(out, 2, false);
         key(out, "id");
         LuaObjectSerializer::writeInt16(out, 3);
         key(out, "speed");
         int8(out, 1);
       },
       "false && \"Key not implemented!\"", "the key 'speed' is not one of a link"},
      {"an action of the wrong tag",
       [&](BitStream& out) {
         head(out, 2);
         key(out, "otherIds");
         LuaObjectSerializer::writeTableHeader(out, 1, true);
         LuaObjectSerializer::writeTableHeader(out, 2, false);
         key(out, "id");
         LuaObjectSerializer::writeInt16(out, 3);
         key(out, "actions");
         LuaObjectSerializer::writeTableHeader(out, 1, true);
         LuaObjectSerializer::writeTableHeader(out, 1, false);
         key(out, "name");
         // The action's name belongs in a one-byte integer with tag 8. A float carries tag 3, so
         // the value is refused for its type although 0.0 would be a plausible number.
         LuaObjectSerializer::writeFloat(out, 0.0f);
       },
       "", "a value of tag 3 where tag 8 belongs"},
      {"more links claimed than the data holds",
       [&](BitStream& out) {
         head(out, 2);
         key(out, "otherIds");
         // The header claims 100000 links and nothing follows it. The expected line speaks of the
         // count, so the claim is checked against the remaining data and not discovered link by
         // link.
         LuaObjectSerializer::writeTableHeader(out, 100000, true);
       },
       "", "a count of 100000 entries runs past the data"},
      {"a table cut short",
       [&](BitStream& out) {
         head(out, 2);
         key(out, "otherIds");
         LuaObjectSerializer::writeTableHeader(out, 1, true);
         // These raw writes begin the value of the one announced link and then stop, so the data
         // runs out inside the table.
         out.Write<uint8_t>(6);
         out.Write<uint16_t>(4);
       },
       "", "the table ends early"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps a line or assertion of an earlier case from satisfying
    // this one.
    LogCapture log;
    // One bad entry costs the whole parameter: the list is empty, even where the id had been read
    // correctly.
    EXPECT_TRUE(readHandWritten(c.fnTable).empty()) << c.szWhat;
    EXPECT_TRUE(
        log.contains(std::string("Refused the stored 'connections' parameter of entity 12: ") + c.szWhy))
        << c.szWhat << "\n"
        << log.all();
    // An empty szAssert skips this check; it does not demand that no assertion was raised.
    if (*c.szAssert != '\0') {
      EXPECT_TRUE(log.asserted(c.szAssert)) << c.szWhat;
    }
  }

  // A table before its id names no entity; one with a shape fault it can read past is kept.
  LogCapture log;
  EXPECT_TRUE(readHandWritten([](BitStream& out) {
                LuaObjectSerializer::writeTableHeader(out, 1, false);
                key(out, "links");
              }).empty());
  EXPECT_TRUE(log.contains("Refused the stored 'connections' parameter of an entity of no stored id"))
      << log.all();
  AssertCapture asserts;
  const plotsmith::ParamList kept = readHandWritten([&](BitStream& out) {
    head(out, 2);
    key(out, "otherIds");
    // The links are marked as a keyed table although a bare link without a key follows. The reader
    // reports the wrong mark, reads the entries as an array all the same and keeps the link to 4.
    LuaObjectSerializer::writeTableHeader(out, 1, false);
    LuaObjectSerializer::writeInt32(out, 4);
  });
  EXPECT_TRUE(asserts.saw("bOtherIdsTblIsArray == true"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(static_cast<ConnectionsParam&>(*kept[0]).pConnectionIds[0], 4u);
}

// Two separate editors share one temporary folder: m_core places the nodes and saves the tile,
// m_reader opens it. What the reader holds can therefore have come from the file alone.
class ConnectionsTileTest : public testing::Test {
protected:
  void SetUp() override {
    // Both the save and the open path go through this key, which keeps the tile inside the
    // temporary folder. TearDown removes it again.
    DirectoryManager::addKey("$ENTITY_DATA", m_dir.str());
    for (plotsmith::Plotsmith* pCore : {&m_core, &m_reader}) {
      // Nodes are handled by a test kind whose instances, with their creation arguments, can be
      // inspected after loading.
      pCore->m_pEntities->setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Node));
      pCore->newTile(2, 2);
    }
  }
  void TearDown() override { DirectoryManager::removeKey("$ENTITY_DATA"); }
  plotsmith::Entity place(float fX, const plotsmith::ParamList& params) {
    auto args = plotsmith::EntityCreateArgs::makeNode(
        Transform(Vec3(fX, 10.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {}, params);
    return m_core.m_pEntities->createEntity(args);
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  // Declared before the two editors that are constructed with it. Members are destroyed in reverse
  // order, so the camera outlives both.
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  plotsmith::Plotsmith m_reader{m_camera, false, 0, nullptr};
};

TEST_F(ConnectionsTileTest, ASavedTileKeepsOnlyTheLinksToNodesStillInIt) {
  const plotsmith::Entity first = place(10.0f, {});
  const plotsmith::Entity gone = place(20.0f, {});
  // The owner's id is not known until its entity exists, so the parameter starts with 0 and gets
  // the real id below. The links added after creation still have to reach the saved file, so the
  // entity must share this object and not hold a copy.
  auto pLinks = makeConnections(0);
  const plotsmith::Entity owner = place(30.0f, {pLinks});
  ASSERT_TRUE(first.exists() && gone.exists() && owner.exists());
  pLinks->iId = int32_t(owner.id);
  pLinks->addConnection(first.id);
  pLinks->addConnection(gone.id);
  // The action sits on the link that is about to lose its target, so it has to disappear from the
  // file together with that link.
  pLinks->pActions[1] = {0};
  // Destroying the node does not touch the link to it in pLinks. The filtering happens when the
  // tile is saved.
  gone.destroy(true);
  ASSERT_TRUE(m_core.saveOpenTile("n.tile", "$ENTITY_DATA"));
  EXPECT_EQ(pLinks->uConnectionCount, 2u) << "saving leaves the editor's links alone";

  ASSERT_TRUE(m_reader.openTile("$ENTITY_DATA/n.tile"));
  const auto* pNodes =
      static_cast<const TestEntityKind*>(m_reader.m_pEntities->getKind(plotsmith::EntityTypeId_Node));
  std::vector<std::shared_ptr<ConnectionsParam>> vecRead;
  for (const auto& [uId, instance] : pNodes->m_mapInstances)
    for (const auto& pParam : instance.args.payloadAs<plotsmith::EntityCreateArgs::Node>()->params)
      if (auto pConnections = std::dynamic_pointer_cast<ConnectionsParam>(pParam))
        vecRead.push_back(pConnections);
  // The two instances are the first node and the owner. Only the owner was given a connections
  // parameter, hence the single entry in vecRead.
  ASSERT_EQ(pNodes->m_mapInstances.size(), 2u);
  ASSERT_EQ(vecRead.size(), 1u);
  EXPECT_EQ(vecRead[0]->iId, int32_t(owner.id));
  ASSERT_EQ(vecRead[0]->uConnectionCount, 1u);
  // Comparing with the id from the first editor works because a node's id is stored in its links
  // as it is and not renumbered on opening.
  EXPECT_EQ(vecRead[0]->pConnectionIds[0], first.id);
}

class ConnectButton : public EditorGuiFixture {
protected:
  void SetUp() override {
    // The base set-up has to come first, since the scroll view is created through the GUI
    // singleton.
    EditorGuiFixture::SetUp();
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 300), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
  }
  void TearDown() override {
    // Undoes the set-up in reverse: the layout goes before the base takes down the GUI whose
    // widgets it uses. Connect mode lives outside the fixture, so it is switched off here to keep
    // a failed test from leaving it on for the next.
    m_pLayout.reset();
    plotsmith::setConnectMode(false);
    EditorGuiFixture::TearDown();
  }
  // Runs one full layout pass and then looks up the row by its label and parameter. A missing row
  // gives null, which the test checks on its first draw.
  EditorButton* draw(ConnectionsParam& param) {
    m_pLayout->begin();
    param.drawProperties(*m_pLayout, plotsmith::Entity{});
    m_pLayout->end();
    static const std::string sLabel = "Connect";
    WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, &param));
    return pRow == nullptr ? nullptr : pRow->get("button")->castType<EditorButton>();
  }

  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
};

TEST_F(ConnectButton, PressingItEntersConnectModeAndTheButtonShowsIt) {
  auto pParam = makeConnections(3);
  EditorButton* pButton = draw(*pParam);
  ASSERT_NE(pButton, nullptr);
  EXPECT_FALSE(pButton->mSelected);
  const MyGUI::IntCoord coord = pButton->getAbsoluteCoord();
  // The panel is 420 wide, so a width above 300 means the button is not confined to a value
  // column.
  EXPECT_GT(coord.width, 300) << "the button spans the panel";
  m_gui.frameUpdate(0.5f);
  // Clicks the middle of the button, worked out from its absolute position because the scroll view
  // itself sits at 100, 100.
  click(coord.left + coord.width / 2, coord.top + coord.height / 2);
  endFrame();
  EXPECT_TRUE(plotsmith::isConnectMode());
  // The panel is drawn again before looking, since the button takes its selected state from the
  // mode during drawing.
  EXPECT_TRUE(draw(*pParam)->mSelected);
  plotsmith::setConnectMode(false);
  // Here the mode is ended from outside, without a press. The button still follows, so it keeps no
  // state of its own between draws.
  EXPECT_FALSE(draw(*pParam)->mSelected);
}

} // namespace

} // namespace connections_param_test
