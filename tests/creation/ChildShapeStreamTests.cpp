// The child shape's state stream, byte for byte in both forms, what reading does with a definition
// that is gone or changed, the refusals of positions and sizes the 16-bit fields cannot carry, the
// checked upgrade of a part, the thread rule of shape removal, and the body a record names.
#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/UuidNetworkMap.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <vector>

namespace child_shape_stream_tests {

namespace {

// The text is 24 fixed characters plus i as twelve hex digits, 36 in all, so it fits sz with its
// end mark. uid(10) ends in 00000000000a; different numbers give different uuids.
Uuid uid(int i) {
  char sz[40];
  std::snprintf(sz, sizeof(sz), "c4a9e000-0000-4000-8000-%012x", i);
  return Uuid::parse(sz);
}
// What tells these apart is the definition SetUp registers for them. kPart and kPartTwin get equal
// definitions, as do kScriptA and kScriptA2, while kScriptB differs from kScriptA in its class
// name alone. The upgrade cases rest on these pairs.
const Uuid kBlock = uid(1), kSlant = uid(2), kPart = uid(3), kPartTwin = uid(4), kCylinder = uid(5),
           kPartLong = uid(6), kScriptA = uid(7), kScriptB = uid(8), kScriptA2 = uid(9), kBearing = uid(10),
           kOrphan = uid(11); // indexed for the network, defined nowhere

// Copies the written bytes from the start of the buffer, whatever the read offset, so the result
// can be compared or fed to another stream after this one is gone.
std::vector<uint8_t> bytesOf(const BitStream& stream) {
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

class ChildShapeStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision);
    define(kSlant, ShapeFlag::Slant | ShapeFlag::SlantCollision);
    define(kPart, ShapeFlag::BoxCollision);
    define(kPartTwin, ShapeFlag::BoxCollision);
    define(kCylinder, ShapeFlag::CylinderCollision);
    define(kPartLong, ShapeFlag::BoxCollision, Vec3i(2, 1, 1));
    define(kScriptA, ShapeFlag::BoxCollision, Vec3i(1, 1, 1), "a.lua", "A");
    define(kScriptB, ShapeFlag::BoxCollision, Vec3i(1, 1, 1), "a.lua", "B");
    define(kScriptA2, ShapeFlag::BoxCollision, Vec3i(1, 1, 1), "a.lua", "A");
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::CylinderCollision);
    // kOrphan is in this list but has no define call above. A stream can therefore carry a valid
    // network index for it that leads to no shape definition.
    for (const Uuid& u : {kBlock, kSlant, kPart, kPartTwin, kCylinder, kPartLong, kScriptA, kScriptB,
                          kScriptA2, kBearing, kOrphan})
      m_map.addUuid(0, u);
    // Body id 5 is repeated by hand in readNew, netUpdate and the expected bytes of the first
    // test. Changing it here means changing it there too, or reads no longer find this body.
    m_pBody = std::make_shared<StaticBody>(5u);
    m_pBody->setWorldId(1);
    NetObj::setSelf(m_pBody);
    m_creations.addBody(m_pBody, nullptr);
  }
  // The flags are or-ed onto those a new definition already has. szClass is used only together
  // with szFile; without a file the controller type stays at its default, and such a shape counts
  // as not interactable in the upgrade cases.
  void define(const Uuid& u, uint32_t uFlags, const Vec3i& size = Vec3i(1, 1, 1),
              const char* szFile = nullptr, const char* szClass = nullptr) {
    ShapeDefinition definition;
    definition.m_uuid = u;
    definition.m_uFlags |= uFlags;
    definition.m_size = size;
    if (szFile) {
      definition.m_eControllerType = ControllerType_Script;
      definition.m_controllerData["filename"] = szFile;
      definition.m_controllerData["classname"] = szClass;
    }
    m_shapes.registerDefinition(definition);
  }
  // Registers the shape first and merges it into the fixture's body second. The id must be new
  // within the test, since a taken id is refused and fails the expectation.
  std::shared_ptr<ChildShape> place(uint32_t uId, const Uuid& u, const Vec3i& pos, const Vec3i& size,
                                    const Vec3i& zAxis = Vec3i(0, 0, 1), const Vec3i& xAxis = Vec3i(1, 0, 0),
                                    uint32_t uColor = 0x11223344u) {
    auto pShape = std::make_shared<ChildShape>(uId, u, pos, zAxis, xAxis, size, uColor);
    NetObj::setSelf(pShape);
    EXPECT_TRUE(m_creations.addChildShape(pShape));
    m_creations.mergeIntoBody(pShape, m_pBody);
    return pShape;
  }
  // A fresh registered shape that reads the stream from its start (network form) or after the
  // record header the save writes before it (database form).
  std::shared_ptr<ChildShape> readNew(uint32_t uId, const std::vector<uint8_t>& state, bool bDatabase,
                                      uint8_t uSubType) {
    BitStream record;
    // The header is 1 + 1 + 4 + 4 = 10 bytes, so a database read starts at bit 80 and a network
    // read at bit 0. The state bytes hold no sub type; in the database form it stands in this
    // header, and uSubType is ignored for the network form.
    if (bDatabase) {
      record.Write(uSubType);
      record.Write(uint8_t(1));
      record.Write(uId);
      record.Write(int32_t(5));
    }
    // Must be taken before the state is appended, as it marks the first bit of the state.
    const uint32_t uStart = record.GetNumberOfBitsUsed();
    for (uint8_t u : state)
      record.Write(u);
    record.SetReadOffset(uStart);
    // Built from its id alone, so the uuid, position, colour and body checked afterwards must have
    // come out of the stream.
    auto pShape = std::make_shared<ChildShape>(uId);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    pShape->readState(record, bDatabase);
    // The read has to use up the state exactly. A field skipped, or read in a narrower width,
    // would leave bits over here even if the getters happened to agree.
    EXPECT_EQ(record.GetNumberOfUnreadBits(), 0u);
    return pShape;
  }
  // Builds a network state by hand, independent of writeState: index 2 bytes, body 4, position 6,
  // colour 4. A block then adds three 16-bit sizes, 22 bytes in all, and other shapes one axes
  // byte, 17 in all. The size argument is therefore ignored for anything but a block.
  std::vector<uint8_t> netUpdate(const Uuid& u, uint32_t uColor, const Vec3i& size) {
    BitStream state;
    state.Write(m_map.getNetworkId(0, u));
    state.Write(int32_t(5));
    for (int i = 0; i < 3; ++i)
      state.Write(uint16_t(2));
    state.Write(uColor);
    if (m_shapes.isBlock(u))
      for (int i = 0; i < 3; ++i)
        state.Write(uint16_t(int16_t(size[i])));
    else
      state.Write(uint8_t(0x75));
    return bytesOf(state);
  }

  ShapeManager m_shapes;
  UuidNetworkMap m_map;
  CreationManager m_creations;
  std::shared_ptr<RigidBody> m_pBody;
};

// The save stores the uuid's bytes from last to first, so the expected bytes are built by walking
// the array backwards.
std::vector<uint8_t> reversedUuid(const Uuid& u) {
  return std::vector<uint8_t>(u.m_arrBytes.rbegin(), u.m_arrBytes.rend());
}

// Checks writing against literal bytes and then reads those bytes into a second shape. A round
// trip alone would miss an error made the same way in both directions.
TEST_F(ChildShapeStreamTest, BothFormsAreByteExactAndReadBack) {
  struct Case {
    const char* szName;
    Uuid uuid;
    uint8_t uSubType;
    bool bDatabase;
    Vec3i pos, size, zAxis, xAxis;
    std::vector<uint8_t> tail; // after the shape id: body, position, colour, size, axes
  };
  // High byte first: body 5 is 00 00 00 05, then x = 1 is 00 01, y = -2 is FF FE, z = -32768 is 80
  // 00, and the colour follows as 11 22 33 44.
  const std::vector<uint8_t> kBodyPos = {0,    0,    0,    5,    0x00, 0x01, 0xFF,
                                         0xFE, 0x80, 0x00, 0x11, 0x22, 0x33, 0x44};
  // Works on a copy of the common prefix, so one case's tail does not run into the next.
  auto with = [&](std::vector<uint8_t> extra) {
    std::vector<uint8_t> v = kBodyPos;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  // The position mixes a positive value, a small negative one and the lowest 16-bit value. Read
  // back without sign extension, -2 would become 65534.
  const Vec3i kDefZ(0, 0, 1), kDefX(1, 0, 0), kPos(1, -2, -32768);
  // In the axes byte the high half is the z axis and the low half the x axis, and the values here
  // follow signed axis number plus 4. Z at +Z (3 + 4 = 7) with X at +X (1 + 4 = 5) gives 0x75; z
  // at -Y (-2 + 4 = 2) with x at +Z gives 0x27; z at -X with x at +Y gives 0x36.
  const Case cases[] = {
      {"part, default axes: one byte 0x75", kPart, 32, false, kPos, Vec3i(1, 1, 1), kDefZ, kDefX,
       with({0x75})},
      {"part turned: z -Y, x +Z", kPart, 32, true, kPos, Vec3i(1, 1, 1), Vec3i(0, -1, 0), Vec3i(0, 0, 1),
       with({0x27})},
      {"block: sizes, no axes byte", kBlock, 31, false, kPos, Vec3i(2, 3, 32767), kDefZ, kDefX,
       with({0, 2, 0, 3, 0x7F, 0xFF})},
      {"block in the save", kBlock, 31, true, kPos, Vec3i(2, 3, 4), kDefZ, kDefX, with({0, 2, 0, 3, 0, 4})},
      {"slant: sizes then axes", kSlant, 40, false, kPos, Vec3i(1, 2, 1), Vec3i(-1, 0, 0), Vec3i(0, 1, 0),
       with({0, 1, 0, 2, 0, 1, 0x36})},
  };
  uint32_t uId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pShape = place(uId, c.uuid, c.pos, c.size, c.zAxis, c.xAxis);
    BitStream stream;
    pShape->writeState(stream, c.bDatabase);
    std::vector<uint8_t> expected;
    // The two forms differ in how they name the definition: 16 uuid bytes in the save, a 2-byte
    // index with the high byte first on the network. What follows is the same.
    if (c.bDatabase) {
      expected = reversedUuid(c.uuid);
    } else {
      const uint16_t uIndex = m_map.getNetworkId(0, c.uuid);
      expected = {uint8_t(uIndex >> 8), uint8_t(uIndex)};
    }
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(bytesOf(stream), expected);

    // The copy takes an id 1000 higher because the written shape is still registered under uId.
    auto pRead = readNew(uId + 1000, bytesOf(stream), c.bDatabase, c.uSubType);
    EXPECT_EQ(pRead->getUuid(), c.uuid);
    // For a network state no sub type was passed on, so the value must be worked out from the
    // definition the index leads to.
    EXPECT_EQ(pRead->getSubType(), c.uSubType);
    EXPECT_EQ(pRead->getPosition(), c.pos); // sign extended
    EXPECT_EQ(pRead->getColor(), 0x11223344u);
    // A block's record has no axes byte, so a block reads back with the default axes.
    EXPECT_EQ(pRead->getZAxis(), c.uSubType == 31 ? kDefZ : c.zAxis);
    EXPECT_EQ(pRead->getXAxis(), c.uSubType == 31 ? kDefX : c.xAxis);
    // A part's record carries no size, hence nothing to compare for sub type 32.
    if (c.uSubType != 32) {
      EXPECT_EQ(pRead->getSize(), c.size);
    }
    EXPECT_EQ(pRead->getBody(), m_pBody);
    EXPECT_EQ(pRead->getRevision(), 1);
    uId += 1;
  }
}

// Each of the three scopes breaks one reference in the state: the definition, the kind of the
// definition, or the host body. The fields that do not depend on it must still arrive.
TEST_F(ChildShapeStreamTest, ReadingAGoneOrChangedDefinitionKeepsTheRestOfTheState) {
  // Apart keeps failed asserts out of the error lines, so the two can be counted separately.
  LogCapture log(LogCapture::Asserts::Apart);
  // regex_match needs the whole line to fit, so an empty string, which is what find gives when
  // there is no such line, fails as well.
  const std::regex prefix("^ChildShape:[0-9]+ .*");
  {
    SCOPED_TRACE("network index of no definition: the error part, with its line");
    // Written out here instead of through netUpdate to give three different coordinates and a
    // distinctive colour; a field lost or shifted by the missing definition would show.
    BitStream state;
    state.Write(m_map.getNetworkId(0, kOrphan));
    state.Write(int32_t(5));
    for (uint16_t u : {uint16_t(3), uint16_t(4), uint16_t(5)})
      state.Write(u);
    state.Write(uint32_t(0xABCDEF01u));
    state.Write(uint8_t(0x75));
    auto pRead = readNew(200, bytesOf(state), false, 0);
    const std::string sLine = log.find("Failed to create 'Part' {" + kOrphan.toString() + "}.");
    ASSERT_FALSE(sLine.empty()) << log.all();
    EXPECT_TRUE(std::regex_match(sLine, prefix)) << sLine;
    // The failed lookup leaves a nil uuid, yet the state is still parsed in the part layout with
    // its one axes byte, or readNew would have found unread bits.
    EXPECT_TRUE(pRead->getUuid().isNil());
    EXPECT_EQ(pRead->getPosition(), Vec3i(3, 4, 5));
    EXPECT_EQ(pRead->getColor(), 0xABCDEF01u);
    EXPECT_EQ(pRead->getBody(), m_pBody);
  }
  // Without this the searches in the next scope could match lines left by the previous one.
  log.clear();
  {
    SCOPED_TRACE("stored block whose uuid now names a part: two lines, error block");
    auto pStored = place(201, kPart, Vec3i(7, 8, 9), Vec3i(2, 2, 3));
    // Forces the block sub type onto a shape whose definition is a part. writeState then stores
    // sizes under the part's uuid, which is what a save looks like after its definition has
    // changed from block to part.
    pStored->setShapeKind(31);
    BitStream stream;
    pStored->writeState(stream, true);
    auto pRead = readNew(202, bytesOf(stream), true, 31);
    const std::string sFirst = log.find("Invalid database deserialize Shape {" + kPart.toString() +
                                        "} is no longer Block sub type. Defaults to error block shape.");
    const std::string sSecond = log.find("Failed to create 'Block' {" + kPart.toString() + "}.");
    EXPECT_TRUE(std::regex_match(sFirst, prefix)) << log.all();
    EXPECT_TRUE(std::regex_match(sSecond, prefix)) << log.all();
    // The stored sub type wins over the definition's present kind. Only so are the six size bytes
    // read as sizes and the size of 2, 2, 3 kept.
    EXPECT_EQ(pRead->getSubType(), 31);
    EXPECT_EQ(pRead->getPosition(), Vec3i(7, 8, 9));
    EXPECT_EQ(pRead->getSize(), Vec3i(2, 2, 3));
  }
  log.clear();
  {
    SCOPED_TRACE("host body unknown: the shape stays out of any body");
    BitStream state;
    state.Write(m_map.getNetworkId(0, kPart));
    // No body 77 is registered. The read reports it and still runs to the end of the state.
    state.Write(int32_t(77));
    for (int i = 0; i < 3; ++i)
      state.Write(uint16_t(0));
    state.Write(uint32_t(0));
    state.Write(uint8_t(0x75));
    auto pRead = readNew(203, bytesOf(state), false, 0);
    EXPECT_EQ(pRead->getBody(), nullptr);
    EXPECT_TRUE(std::regex_match(log.find("Could not find host body 77 for shape 203"), prefix)) << log.all();
  }
}

TEST_F(ChildShapeStreamTest, NetworkUpdatesUpgradeThroughTheCreationManager) {
  struct Case {
    const char* szName;
    Uuid from, to;
    const char* szLine; // nullptr: the upgrade is taken
  };
  // Each refused pair is meant to fail one check. kPartLong has the same collision type but is 2
  // cells long instead of 1; kScriptA matches kPart in type and bounds but has a script; kBlock
  // and kBearing are turned away as not being parts.
  const Case cases[] = {
      {"same kind and size", kPart, kPartTwin, nullptr},
      {"box to cylinder", kPart, kCylinder, ": Mismatching shape type."},
      {"other bounds", kPart, kPartLong, ": Bounds do not match."},
      {"to a block", kPart, kBlock, "Failed to upgrade shape is not a part {"},
      {"to a bearing", kPart, kBearing, "Failed to upgrade shape is not a part {"},
      {"other script class", kScriptA, kScriptB, ": Mismatching shape type."},
      {"other interactable", kPart, kScriptA, ": Mismatching interactable type."},
      {"same script", kScriptA, kScriptA2, nullptr},
  };
  uint32_t uId = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    LogCapture log(LogCapture::Asserts::Apart);
    // The first read creates the shape with colour 1 and revision 1. The second read, on the same
    // shape, finds another uuid in the state and so asks for an upgrade.
    auto pShape = readNew(uId, netUpdate(c.from, 0x1u, Vec3i()), false, 0);
    ASSERT_EQ(pShape->getUuid(), c.from);
    BitStream update;
    for (uint8_t u : netUpdate(c.to, 0x2u, Vec3i()))
      update.Write(u);
    // Unread bits are not checked here: the update to a block carries six size bytes where the
    // shape, still a part, has one axes byte.
    pShape->readState(update, false);
    EXPECT_EQ(pShape->getUuid(), c.szLine ? c.from : c.to);
    EXPECT_EQ(pShape->getColor(), 0x2u); // the rest of the update applies either way
    EXPECT_EQ(pShape->getBody(), m_pBody);
    EXPECT_EQ(pShape->getRevision(), 2);
    if (c.szLine) {
      // One refusal gives one line, and the next check requires the uuid that was asked for to be
      // named in the log.
      EXPECT_EQ(log.count(c.szLine), 1u) << log.all();
      EXPECT_TRUE(log.contains(c.to.toString())) << log.all();
    } else {
      EXPECT_EQ(log.errorCount(), 0u) << log.all();
    }
    ++uId;
  }
  LogCapture log(LogCapture::Asserts::Apart);
  EXPECT_FALSE(m_creations.upgradeShape(999, kPartTwin)); // no record: no line
  EXPECT_EQ(log.errorCount(), 0u);
}

TEST_F(ChildShapeStreamTest, SizesAndPositionsOutsideTheStreamAreRefused) {
  LogCapture log(LogCapture::Asserts::Apart);
  auto pBlock = place(400, kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 2));
  struct Case {
    const char* szName;
    Vec3i pos, size;
    bool bTaken;
  };
  // Positions may run from -32768 to 32767 and sizes from 1 to 32767. The refused cases step just
  // over an edge or well past it, one component at a time.
  const Case cases[] = {
      {"edges of the range", Vec3i(-32768, 32767, 0), Vec3i(32767, 1, 1), true},
      {"zero size", Vec3i(1, 1, 1), Vec3i(0, 1, 1), false},
      {"negative size", Vec3i(1, 1, 1), Vec3i(1, -1, 1), false},
      {"size past 16 bits", Vec3i(1, 1, 1), Vec3i(1, 32768, 1), false},
      {"position past 16 bits", Vec3i(0, 0, 40000), Vec3i(1, 1, 1), false},
      {"position below 16 bits", Vec3i(-32769, 0, 0), Vec3i(1, 1, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Fetched anew each time because the first case is taken, so later ones start from its box. A
    // refusal must keep both values: the zero size comes with a valid position, which must not be
    // applied either.
    const Vec3i oldPos = pBlock->getPosition(), oldSize = pBlock->getSize();
    log.clear();
    EXPECT_EQ(pBlock->setBox(c.pos, c.size), c.bTaken);
    EXPECT_EQ(pBlock->getPosition(), c.bTaken ? c.pos : oldPos);
    EXPECT_EQ(pBlock->getSize(), c.bTaken ? c.size : oldSize);
    // A refusal raises an assert and an error line; an accepted box gives neither.
    EXPECT_EQ(log.asserts().empty(), c.bTaken);
    EXPECT_EQ(log.errorCount() == 0, c.bTaken) << log.all();
  }

  // A network state with a zero size keeps the block's size, reported.
  log.clear();
  auto pRead = readNew(401, netUpdate(kBlock, 0x5u, Vec3i(3, 0, 2)), false, 0);
  // The whole size is dropped, not just the bad component: 3, 0, 2 leaves 1, 1, 1 rather than 3,
  // 1, 2.
  EXPECT_EQ(pRead->getSize(), Vec3i(1, 1, 1));
  EXPECT_EQ(log.exactAssertCount("vNewSize.y > 0"), 1u);

  // A shape built outside the range (never through the setters) is not saved in a cut form.
  auto pFar = place(402, kPart, Vec3i(70000, 0, 0), Vec3i(1, 1, 1));
  // Cut to 16 bits, 70000 would be stored as 70000 - 65536 = 4464, a valid looking position in the
  // wrong place.
  EXPECT_FALSE(pFar->isPersistent());
  EXPECT_TRUE(pBlock->isPersistent());
}

TEST_F(ChildShapeStreamTest, RemovalRefusedByTheThreadRuleChangesNothing) {
  LogCapture log(LogCapture::Asserts::Apart);
  auto pShape = place(500, kPart, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  std::vector<uint32_t> vecJoints;
  // The scope sets the context for one pass and restores it at the end of the loop body, so the
  // three refusals are independent and give the three asserts counted below.
  for (ThreadContext eContext : {ThreadContext::Physics, ThreadContext::Render, ThreadContext::Trigger}) {
    ThreadContextScope scope(eContext);
    EXPECT_FALSE(m_creations.removeShapeWithJoints(m_pBody, 500, vecJoints));
  }
  EXPECT_EQ(log.exactAssertCount("Attempting to add shape to body in a non thread safe way!"), 3u);
  // The refusal has to come before any change: id record, body link, the body's child list and the
  // destroy mark are all as before.
  EXPECT_EQ(m_creations.getChildShape(500), pShape);
  EXPECT_EQ(pShape->getBody(), m_pBody);
  EXPECT_EQ(m_creations.getBodyChildShapes(5).size(), 1u);
  EXPECT_FALSE(pShape->wantsDestroyOrUnload());
  {
    // The same call with the same arguments now succeeds, which shows that the context alone
    // caused the refusals.
    ThreadContextScope scope(ThreadContext::Synchronized);
    EXPECT_TRUE(m_creations.removeShapeWithJoints(m_pBody, 500, vecJoints));
  }
  EXPECT_EQ(m_creations.getChildShape(500), nullptr);
  EXPECT_TRUE(m_creations.getBodyChildShapes(5).empty());
}

// What a shape's records say of its body is the body it is in now: after a move to another body,
// into a body others pass through (not saved), and once its body is gone (no body, saved alone).
TEST_F(ChildShapeStreamTest, RecordsNameTheBodyTheShapeIsInNow) {
  struct Case {
    const char* szName;
    int iBody; // 0: the fixture's body, 1: another, 2: a ghost body, 3: a body that is then released
    int32_t iBodyId;
    bool bPersistent;
  };
  const Case arrCases[] = {{"fixture's body", 0, 5, true},
                           {"moved to another body", 1, 6, true},
                           {"moved to a ghost body", 2, 7, false},
                           {"its body released", 3, -1, true}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    LogCapture log(LogCapture::Asserts::Apart);
    // Neither this shape nor the other bodies are registered with the manager, so id 600 can be
    // reused in each pass and the body is known through setBody alone.
    auto pShape = std::make_shared<ChildShape>(600, kBlock, Vec3i(1, 2, 3), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), 0x11223344u);
    NetObj::setSelf(pShape);
    pShape->setBody(m_pBody, 0);
    std::shared_ptr<RigidBody> pOther;
    if (c.iBody == 1) pOther = std::make_shared<StaticBody>(6u);
    if (c.iBody == 2) pOther = std::make_shared<GhostBody>(7u);
    if (c.iBody == 3) pOther = std::make_shared<StaticBody>(8u);
    if (pOther) pShape->setBody(pOther, 0);
    // Drops the test's reference to body 8. The shape must not keep its body alive, or it would go
    // on naming 8 instead of -1.
    if (c.iBody == 3) pOther.reset();

    EXPECT_EQ(pShape->isPersistent(), c.bPersistent);
    EXPECT_EQ(pShape->getParentBodyId(), c.iBodyId);
    BitStream keys;
    // The body id is the first value of the keys, and in the state it follows the uuid. Both must
    // agree with getParentBodyId, or a saved record would be filed under one body and state
    // another.
    pShape->writeDatabaseKeys(keys);
    int32_t iKey = 0;
    ASSERT_TRUE(keys.Read(iKey));
    EXPECT_EQ(iKey, c.iBodyId);
    BitStream state;
    pShape->writeState(state, true);
    Uuid uuid;
    int32_t iStated = 0;
    ASSERT_TRUE(state.Read(uuid));
    ASSERT_TRUE(state.Read(iStated));
    EXPECT_EQ(iStated, c.iBodyId);
    // For the released body, the calls above together raise this assert once, not once per call.
    EXPECT_EQ(log.exactAssertCount("m_parentBody"), c.iBody == 3 ? 1u : 0u);
  }
}

} // namespace

} // namespace child_shape_stream_tests
