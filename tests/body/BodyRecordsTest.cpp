// The byte layouts of the joint and body records and of a dynamic body's tick data, and how their
// readers treat values a save or a peer should not send.
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace body_records_test {

namespace {

// Expected bytes, each value in network order.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint8_t u) {
    v.push_back(u);
    return *this;
  }
  Bytes& u16(uint16_t u) { return u8(uint8_t(u >> 8)).u8(uint8_t(u)); }
  Bytes& u32(uint32_t u) { return u16(uint16_t(u >> 16)).u16(uint16_t(u)); }
  Bytes& i32(int32_t i) { return u32(uint32_t(i)); }
  Bytes& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
  Bytes& raw(std::initializer_list<uint8_t> l) {
    v.insert(v.end(), l.begin(), l.end());
    return *this;
  }
};

std::vector<uint8_t> bytesOf(const BitStream& s) {
  return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

BitStream streamOf(const std::vector<uint8_t>& v) { return BitStream(v.data(), uint32_t(v.size()), true); }

const Uuid kPart = Uuid::parse("00112233-4455-6677-8899-aabbccddeeff");
const Uuid kBearing = Uuid::parse("4a1b886b-913e-4aad-b5b6-6e41b0db23a6");
const Uuid kSpring = Uuid::parse("aa8d89eb-919b-42f4-8b58-af6f0d5856bc");
const Uuid kPiston = Uuid::parse("260b4597-f1ac-409c-8e6b-90c998c5fe94");
const Uuid kOther = Uuid::parse("99999999-0000-0000-0000-000000000001");
const std::initializer_list<uint8_t> kPartOnWire = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88,
                                                    0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};

TEST(JointRecord, TheStateWritesCellsAsOneUnitZFirstAndPacksTheAxesInNibbles) {
  RotationalJoint joint(7, kPart, 0xFF7F00FFu);
  joint.setChildShapeA(11);
  joint.setChildShapeB(12);
  joint.m_posA = Vec3i(1, -2, 3);
  joint.m_posB = Vec3i(0, 0, -1);
  joint.m_zAxisA = Vec3i(0, 0, 1);  // 3 -> 7
  joint.m_zAxisB = Vec3i(-1, 0, 0); // -1 -> 3
  joint.m_xAxisA = Vec3i(1, 0, 0);  // 1 -> 5
  joint.m_xAxisB = Vec3i(0, 1, 0);  // 2 -> 6
  Bytes body;
  body.i32(11).i32(12).i32(3).i32(-2).i32(1).i32(-1).i32(0).i32(0).u8(0x37).u8(0x65).u32(0xFF7F00FFu);

  BitStream full;
  joint.writeState(full, true);
  Bytes expectedFull;
  expectedFull.raw(kPartOnWire).v.insert(expectedFull.v.end(), body.v.begin(), body.v.end());
  EXPECT_EQ(bytesOf(full), expectedFull.v);

  // Without a network id map the part goes as the unknown id.
  BitStream net;
  joint.writeState(net, false);
  Bytes expectedNet;
  expectedNet.u16(0xFFFF).v.insert(expectedNet.v.end(), body.v.begin(), body.v.end());
  EXPECT_EQ(bytesOf(net), expectedNet.v);

  RotationalJoint back(7, Uuid(), 0);
  BitStream in = streamOf(expectedFull.v);
  back.readState(in, true);
  EXPECT_EQ(back.getUuid(), kPart);
  EXPECT_EQ(back.m_uShapeAId, 11u);
  EXPECT_EQ(back.m_uShapeBId, 12u);
  EXPECT_EQ(back.m_posA, Vec3i(1, -2, 3));
  EXPECT_EQ(back.m_posB, Vec3i(0, 0, -1));
  EXPECT_EQ(back.m_zAxisA, Vec3i(0, 0, 1));
  EXPECT_EQ(back.m_zAxisB, Vec3i(-1, 0, 0));
  EXPECT_EQ(back.m_xAxisA, Vec3i(1, 0, 0));
  EXPECT_EQ(back.m_xAxisB, Vec3i(0, 1, 0));
  EXPECT_EQ(back.getColor(), 0xFF7F00FFu);
}

TEST(JointRecord, AnUnsetEndBWritesMinusOneWithDefaultAxesAndItsNibblesAreIgnoredOnRead) {
  PistonJoint joint(8, kPart, 0x11223344u);
  joint.setChildShapeA(5);
  joint.m_zAxisA = Vec3i(0, -1, 0); // -2 -> 2
  BitStream full;
  joint.writeState(full, true);
  Bytes expected;
  expected.raw(kPartOnWire).i32(5).i32(-1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  expected.u8(0x72).u8(0x55).u32(0x11223344u); // end B's default axes +z (7) and +x (5)
  EXPECT_EQ(bytesOf(full), expected.v);

  // High nibbles of 0 are no axis at all; with B unset they are never looked at.
  expected.v[16 + 24] = 0x02;
  expected.v[16 + 25] = 0x05;
  AssertCapture asserts;
  PistonJoint back(8, Uuid(), 0);
  back.m_zAxisB = Vec3i(0, 1, 0);
  BitStream in = streamOf(expected.v);
  back.readState(in, true);
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(back.m_zAxisA, Vec3i(0, -1, 0));
  EXPECT_EQ(back.m_zAxisB, Vec3i(0, 1, 0));
  EXPECT_EQ(back.m_uShapeBId, 0u);
}

// Attaching one end gives it its link, cell and both axes; the other end and the revision (the
// caller's to bump) stay as they were.
TEST(JointEnds, AttachingOneEndSetsAllOfItAndNothingElse) {
  struct End {
    uint32_t uShape;
    Vec3i pos, zAxis, xAxis;
  };
  const End kFreeA{0, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0)};
  const End kFreeB = kFreeA;
  const End kPlaced{7, Vec3i(2, -3, 4), Vec3i(0, -1, 0), Vec3i(0, 0, 1)};
  struct Case {
    const char* szName;
    bool bEndB;
    End expectedA, expectedB;
  } cases[] = {{"end A", false, kPlaced, kFreeB}, {"end B", true, kFreeA, kPlaced}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    PistonJoint joint(8, kPart, 0u);
    const int32_t iRevision = joint.getRevision();
    if (c.bEndB)
      joint.attachChildB(kPlaced.uShape, kPlaced.pos, kPlaced.zAxis, kPlaced.xAxis);
    else
      joint.attachChildA(kPlaced.uShape, kPlaced.pos, kPlaced.zAxis, kPlaced.xAxis);
    const End a{joint.m_uShapeAId, joint.m_posA, joint.m_zAxisA, joint.m_xAxisA};
    const End b{joint.m_uShapeBId, joint.m_posB, joint.m_zAxisB, joint.m_xAxisB};
    for (const auto& [actual, expected] : {std::pair(a, c.expectedA), std::pair(b, c.expectedB)}) {
      EXPECT_EQ(actual.uShape, expected.uShape);
      EXPECT_EQ(actual.pos, expected.pos);
      EXPECT_EQ(actual.zAxis, expected.zAxis);
      EXPECT_EQ(actual.xAxis, expected.xAxis);
    }
    EXPECT_EQ(joint.getRevision(), iRevision);
  }
}

TEST(JointRecord, ASavedPartTheShapeDatabaseLacksFallsBackToTheStandardPartOfItsKind) {
  struct Case {
    const char* szName;
    std::shared_ptr<Joint> pJoint;
    std::set<Uuid> known;
    Uuid expected;
  } cases[] = {
      {"known part kept", std::make_shared<RotationalJoint>(1, kOther, 0), {kPart, kBearing}, kPart},
      {"bearing", std::make_shared<RotationalJoint>(1, kOther, 0), {kBearing}, kBearing},
      {"spring", std::make_shared<SpringJoint>(1, kOther, 0), {kSpring}, kSpring},
      {"piston", std::make_shared<PistonJoint>(1, kOther, 0), {kPiston}, kPiston},
      {"bearing without its standard part",
       std::make_shared<RotationalJoint>(1, kOther, 0),
       {kSpring},
       kOther},
      {"piston does not take the bearing's", std::make_shared<PistonJoint>(1, kOther, 0), {kBearing}, kOther},
      {"generic rotational has none",
       std::make_shared<GenericRotationalJoint>(1, kOther, 0),
       {kBearing, kSpring, kPiston},
       kOther},
  };
  RotationalJoint writer(1, kPart, 0);
  BitStream record;
  writer.writeState(record, true);
  for (Case& c : cases) {
    setKnownShapeQuery([&c](const Uuid& uuid) { return c.known.count(uuid) != 0; });
    BitStream in = streamOf(bytesOf(record));
    c.pJoint->readState(in, true);
    EXPECT_EQ(c.pJoint->getUuid(), c.expected) << c.szName;
  }
  setKnownShapeQuery(nullptr);
}

TEST(BodyRecord, AStaticBodyWritesItsRotationAsOneSixteenByteUnitThenItsOrigin) {
  StaticBody body(3);
  body.setWorldId(0x0102);
  body.setGridRotation(Quat(0.5f, 0.5f, -0.5f, 0.5f)); // w, x, y, z
  body.setGridOrigin(Vec3(2.0f, 3.0f, -0.5f));
  body.m_uRestrictions = 0x05;
  body.m_iLiftId = 7;
  BitStream data;
  body.writeDatabaseData(data, true);
  Bytes expected;
  expected.u16(0x0102).f32(0.5f).f32(0.5f).f32(-0.5f).f32(0.5f).f32(2.0f).f32(3.0f).f32(-0.5f);
  EXPECT_EQ(bytesOf(data), expected.v);
  BitStream state;
  body.writeState(state, true);
  EXPECT_EQ(bytesOf(state), Bytes().u8(0x05).i32(7).v);

  StaticBody back(3);
  BitStream in = streamOf(expected.v);
  ASSERT_TRUE(back.readDatabaseData(in, true));
  EXPECT_EQ(back.getWorldId(), 0x0102);
  EXPECT_EQ(back.getGridRotation(), body.getGridRotation());
  EXPECT_EQ(back.getGridOrigin(), body.getGridOrigin());
}

TEST(BodyRecord, ADynamicBodyKeepsItsSavedVelocitiesAndWritesThemBack) {
  Bytes expected;
  expected.u16(4).f32(0.0f).f32(0.0f).f32(1.0f).f32(0.0f).f32(1.0f).f32(-2.0f).f32(3.5f);
  expected.f32(0.25f).f32(-1.0f).f32(9.0f).f32(0.0f).f32(0.5f).f32(-0.125f);
  DynamicBody body(9);
  BitStream in = streamOf(expected.v);
  ASSERT_TRUE(body.readDatabaseData(in, true));
  EXPECT_EQ(body.getGridRotation(), Quat(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(body.getGridOrigin(), Vec3(1.0f, -2.0f, 3.5f));
  EXPECT_EQ(body.m_initialLinearVelocity, Vec3(0.25f, -1.0f, 9.0f));
  EXPECT_EQ(body.m_initialAngularVelocity, Vec3(0.0f, 0.5f, -0.125f));
  BitStream out;
  body.writeDatabaseData(out, true);
  EXPECT_EQ(bytesOf(out), expected.v);

  // The network state adds the revision's low byte, which the receiver keeps; the save has none.
  for (int i = 0; i < 0x105; ++i)
    body.bumpRevision();
  body.m_uRestrictions = 0x80;
  BitStream saved, sent;
  body.writeState(saved, true);
  body.writeState(sent, false);
  EXPECT_EQ(bytesOf(saved), Bytes().u8(0x80).v);
  EXPECT_EQ(bytesOf(sent), Bytes().u8(0x80).u8(0x05).v);
  DynamicBody client(9);
  BitStream received = streamOf(bytesOf(sent));
  client.readState(received, false);
  EXPECT_EQ(client.getReceivedRevisionByte(), 0x05);
}

TEST(BodyRecord, APlacementThatIsNotANumberBecomesTheUprightFallback) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* szName;
    float arrRotation[4]; // x, y, z, w
    float arrOrigin[3];
    bool bFallback;
  } cases[] = {
      {"origin x NaN", {0, 0, 0, 1}, {fNaN, 1, 2}, true},
      {"origin z infinite", {0, 0, 0, 1}, {1, 2, fInf}, true},
      {"rotation NaN", {fNaN, 0, 0, 1}, {1, 2, 3}, true},
      {"rotation of length 0", {0, 0, 0, 0}, {1, 2, 3}, true},
      {"good placement kept", {0, 0, 1, 0}, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    Bytes staticRecord;
    staticRecord.u16(1);
    for (int i = 3; i >= 0; --i)
      staticRecord.f32(c.arrRotation[i]);
    for (float f : c.arrOrigin)
      staticRecord.f32(f);
    Bytes dynamicRecord;
    dynamicRecord.u16(1);
    for (float f : c.arrRotation)
      dynamicRecord.f32(f);
    for (float f : c.arrOrigin)
      dynamicRecord.f32(f);
    dynamicRecord.f32(1).f32(fNaN).f32(0).f32(2).f32(0).f32(0);

    StaticBody staticBody(1);
    DynamicBody dynamicBody(2);
    BitStream staticIn = streamOf(staticRecord.v), dynamicIn = streamOf(dynamicRecord.v);
    ASSERT_TRUE(staticBody.readDatabaseData(staticIn, true)) << c.szName;
    ASSERT_TRUE(dynamicBody.readDatabaseData(dynamicIn, true)) << c.szName;
    for (const RigidBody* pBody :
         {static_cast<const RigidBody*>(&staticBody), static_cast<const RigidBody*>(&dynamicBody)}) {
      if (c.bFallback) {
        EXPECT_EQ(pBody->getGridRotation(), Quat(1.0f, 0.0f, 0.0f, 0.0f)) << c.szName;
        EXPECT_EQ(pBody->getGridOrigin(), Vec3(0.0f, 0.0f, 16.0f)) << c.szName;
      } else {
        EXPECT_EQ(pBody->getGridRotation(), Quat(0.0f, 0.0f, 0.0f, 1.0f)) << c.szName;
        EXPECT_EQ(pBody->getGridOrigin(), Vec3(1.0f, 2.0f, 3.0f)) << c.szName;
      }
    }
    // A body moved to the fallback starts at rest; a velocity that is not finite reads as zero.
    EXPECT_EQ(dynamicBody.m_initialLinearVelocity, Vec3(0.0f)) << c.szName;
    EXPECT_EQ(dynamicBody.m_initialAngularVelocity, c.bFallback ? Vec3(0.0f) : Vec3(2.0f, 0.0f, 0.0f))
        << c.szName;
  }
}

// A placement is stored as a basis, which does not give back the low bits or the sign of the
// quaternion it was built from: a body loaded and saved again must still write the bytes it read.
TEST(BodyRecord, ASavedRotationComesBackBitForBitThroughTheStoredTransform) {
  const float fUlp = std::numeric_limits<float>::epsilon();
  const float fHalf = 0.70710677f;
  struct Case {
    const char* szName;
    float arrRotation[4]; // x, y, z, w
  } cases[] = {
      {"a few ulps long", {0.0f, 0.0f, 0.0f, 1.0f + 3.0f * fUlp}},
      {"a few ulps short", {0.5f - 2.0f * fUlp, 0.5f, -0.5f, 0.5f}},
      {"negative w", {0.1f, -0.2f, 0.3f, -0.92736185f}},
      {"near half a turn", {0.99999f, 0.0f, 0.0044721f, 0.0001f}},
      {"half a turn, negative w", {0.0f, fHalf, fHalf, -1e-7f}},
      {"quarter turn, odd bits", {0.0f, 0.0f, fHalf, fHalf + fUlp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    Bytes staticRecord, dynamicRecord;
    staticRecord.u16(3);
    dynamicRecord.u16(3);
    // The static record's rotation is one 16-byte unit (w first on the wire), the dynamic one's
    // four floats x first.
    for (int i = 3; i >= 0; --i)
      staticRecord.f32(c.arrRotation[i]);
    for (float f : c.arrRotation)
      dynamicRecord.f32(f);
    staticRecord.f32(1.5f).f32(-2.25f).f32(1e-7f);
    dynamicRecord.f32(1.5f).f32(-2.25f).f32(1e-7f).f32(0.0f).f32(0.0f).f32(0.0f).f32(0.0f).f32(0.0f).f32(
        0.0f);

    StaticBody staticBody(1);
    DynamicBody dynamicBody(2);
    BitStream staticIn = streamOf(staticRecord.v), dynamicIn = streamOf(dynamicRecord.v);
    ASSERT_TRUE(staticBody.readDatabaseData(staticIn, true));
    ASSERT_TRUE(dynamicBody.readDatabaseData(dynamicIn, true));
    BitStream staticOut, dynamicOut;
    staticBody.writeDatabaseData(staticOut, true);
    dynamicBody.writeDatabaseData(dynamicOut, true);
    EXPECT_EQ(bytesOf(staticOut), staticRecord.v);
    EXPECT_EQ(bytesOf(dynamicOut), dynamicRecord.v);

    // The stored transform is the rotation read: it turns x as the quaternion does.
    const btQuaternion read(c.arrRotation[0], c.arrRotation[1], c.arrRotation[2], c.arrRotation[3]);
    for (const RigidBody* pBody :
         {static_cast<const RigidBody*>(&staticBody), static_cast<const RigidBody*>(&dynamicBody)}) {
      const btTransform& stored = pBody->getPlacementTransform();
      const btVector3 expected = quatRotate(read.normalized(), btVector3(1, 2, 3));
      EXPECT_NEAR((stored.getBasis() * btVector3(1, 2, 3) - expected).length(), 0.0, 1e-5);
      EXPECT_EQ(stored.getOrigin(), btVector3(1.5f, -2.25f, 1e-7f));
    }
  }
}

// The quaternion read stays with the rotation only: moving the origin keeps it, a placement given
// as a transform replaces it with the basis's own.
TEST(BodyRecord, TheReadRotationLastsUntilTheRotationChanges) {
  const Quat read(-0.92736185f, 0.1f, -0.2f, 0.3f); // w, x, y, z; negative w
  StaticBody body(1);
  body.setPlacement(Vec3(1.0f, 2.0f, 3.0f), read);
  body.setGridOrigin(Vec3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(body.getGridRotation(), read);
  EXPECT_EQ(body.getGridOrigin(), Vec3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(body.getPlacementTransform().getOrigin(), btVector3(4.0f, 5.0f, 6.0f));

  const btTransform turned(btQuaternion(btVector3(0, 0, 1), 0.5f), btVector3(7, 8, 9));
  body.setTransform(turned);
  btQuaternion q;
  turned.getBasis().getRotation(q);
  EXPECT_EQ(body.getGridRotation(), Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())));
  EXPECT_EQ(body.getPlacementTransform().getBasis(), turned.getBasis());
  EXPECT_EQ(body.getGridOrigin(), Vec3(7.0f, 8.0f, 9.0f));
}

TEST(BodyRecord, OnlyAPositiveLiftIdPutsAStaticBodyOnALift) {
  StaticBody body(1);
  for (int32_t iId : {-2, -1, 0})
    EXPECT_FALSE((body.m_iLiftId = iId, body.isOnLift())) << iId;
  body.m_iLiftId = 1;
  EXPECT_TRUE(body.isOnLift());
}

// The host's tick data is 53 bytes: the simulated body's rotation (x, y, z, w), origin and two
// velocities as 13 floats, then the revision's low 7 bits with bit 7 set while it is awake.
class TickDataFixture : public ::testing::Test {
protected:
  void SetUp() override {
    s_pProxy = nullptr;
    BodyHooks hooks = getBodyHooks();
    m_saved = hooks;
    hooks.fnBodyProxy = [](const RigidBody&) { return s_pProxy; };
    setBodyHooks(hooks);
  }
  void TearDown() override {
    setBodyHooks(m_saved);
    s_pProxy = nullptr;
  }
  static inline BodyPhysicsProxy* s_pProxy = nullptr;
  BodyHooks m_saved;
};

TEST_F(TickDataFixture, TheRecordIsFiftyThreeBytesAndTheClientKeepsItAsSent) {
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  btTransform frame(btQuaternion(0.0f, 0.0f, 1.0f, 0.0f), btVector3(1.0f, 2.0f, 3.0f));
  BodyPhysicsProxy proxy(1, 40, &box, 10.0f, frame, BodyPhysicsProxyFlags::Dynamic);
  proxy.m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(0.5f, -0.25f, 4.0f));
  proxy.m_pDynamicsWorldRigidBody->setAngularVelocity(btVector3(0.0f, 1.5f, -2.0f));
  s_pProxy = &proxy;
  DynamicBody body(40);
  for (int i = 0; i < 0x83; ++i)
    body.bumpRevision();

  Bytes expected;
  expected.f32(0).f32(0).f32(1).f32(0).f32(1).f32(2).f32(3).f32(0.5f).f32(-0.25f).f32(4).f32(0).f32(1.5f).f32(
      -2);
  BitStream awake;
  body.writeTickData(awake);
  EXPECT_EQ(bytesOf(awake), Bytes(expected).u8(0x83).v);
  EXPECT_EQ(awake.GetNumberOfBytesUsed(), 53u);

  proxy.m_pDynamicsWorldRigidBody->setActivationState(ISLAND_SLEEPING);
  BitStream asleep;
  body.writeTickData(asleep);
  EXPECT_EQ(bytesOf(asleep).back(), 0x03);

  DynamicBody client(40);
  BitStream in = streamOf(bytesOf(awake));
  client.readTickData(12, in);
  BodyTickState state;
  ASSERT_EQ(client.findTickState(12, state), DynamicBody::TickLookup::Exact);
  EXPECT_EQ(state.rotation, Quat(0.0f, 0.0f, 0.0f, 1.0f)); // w, x, y, z
  EXPECT_EQ(state.origin, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(state.linearVelocity, Vec3(0.5f, -0.25f, 4.0f));
  EXPECT_EQ(state.angularVelocity, Vec3(0.0f, 1.5f, -2.0f));
  EXPECT_EQ(state.uRevisionByte, 0x83);
}

} // namespace

// A change or a received state stamps the body with the tick in progress + 1 on either side; only
// the host counts a change as a revision, and a received state is one everywhere.
TEST(BodyChangeStamp, AChangeOrAReceivedStateStampsTheTickAfterTheCurrentOneOnBothSides) {
  struct Case {
    const char* sName;
    bool bHost;
    bool bReceived;
    int32_t iRevisionStep;
  };
  const Case arrCases[] = {
      {"host change", true, false, 1},
      {"client change", false, false, 0},
      {"host receives a state", true, true, 1},
      {"client receives a state", false, true, 1},
  };
  static int s_marker = 0;
  NetObjManager* const pPrevious = g_rigworkNetObjManager;
  const uint32_t uPreviousTick = g_uCurrentTick;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.sName);
    g_rigworkNetObjManager = c.bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
    StaticBody body(5);
    EXPECT_EQ(body.getChangedTick(), 0u);
    EXPECT_FALSE(body.hasChanged(0));
    g_uCurrentTick = 41;
    const int32_t iRevision = body.getRevision();
    if (c.bReceived) {
      BitStream in = streamOf(Bytes().u8(0x03).i32(-1).v);
      body.readState(in, false);
      EXPECT_EQ(body.m_uRestrictions, 0x03);
    } else {
      body.setRestrictionFlags(0x03);
    }
    EXPECT_EQ(body.getRevision(), iRevision + c.iRevisionStep);
    EXPECT_EQ(body.getChangedTick(), 42u);
    // A script that last looked in tick 41 sees the change; one that looked in tick 42 does not.
    EXPECT_TRUE(body.hasChanged(41));
    EXPECT_FALSE(body.hasChanged(42));
    // The same byte again is no change: the stamp stays.
    g_uCurrentTick = 50;
    body.setRestrictionFlags(0x03);
    EXPECT_EQ(body.getChangedTick(), 42u);
  }
  g_uCurrentTick = uPreviousTick;
  g_rigworkNetObjManager = pPrevious;
}

// The host sends a body's state only while it holds shapes: a client that receives one for an
// empty body reports it, and takes the state all the same.
TEST(BodyRecord, AClientReportsTheStateOfABodyWithoutShapes) {
  struct Case {
    const char* sName;
    bool bHost;
    bool bWithShape;
    size_t uReports;
  };
  const Case arrCases[] = {
      {"client, empty body", false, false, 1},
      {"client, body with a shape", false, true, 0},
      {"host, empty body", true, false, 0},
  };
  static int s_marker = 0;
  NetObjManager* const pPrevious = g_rigworkNetObjManager;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.sName);
    g_rigworkNetObjManager = c.bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
    AssertCapture asserts;
    DynamicBody body(6);
    // Only the list's length matters here; the shape class lives in the creation layer.
    if (c.bWithShape) body.m_shapeVector.push_back(nullptr);
    BitStream in = streamOf(Bytes().u8(0x05).u8(0x2A).v);
    body.readState(in, false);
    EXPECT_EQ(asserts.exactCount("0 && \"Received empty RigidBody from server!\""), c.uReports);
    EXPECT_EQ(body.m_uRestrictions, 0x05) << "the state is kept";
    body.m_shapeVector.clear();
  }
  g_rigworkNetObjManager = pPrevious;
}

} // namespace body_records_test
