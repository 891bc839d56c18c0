// How a client keeps the host's tick states of a dynamic body, picks the one of a tick, and blends
// its own simulation towards it without a jump.
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/io/BitStream.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace body_correction_test {

namespace {

// One tick record as the host writes it: rotation (x, y, z, w), origin, two velocities, the byte.
void writeTick(BitStream& s, const btTransform& t, const btVector3& v, const btVector3& w, uint8_t uByte) {
  // The rotation is taken out of the transform's matrix as a quaternion; q and -q are the same
  // rotation, so a reader must not depend on the sign that comes out.
  const btQuaternion q = t.getRotation();
  // The casts fix each value at four bytes whatever precision btScalar has. The record is then 13
  // x 4 + 1 = 53 bytes, and a reader has to take the values in just this order.
  const float arr[13] = {float(q.x()),
                         float(q.y()),
                         float(q.z()),
                         float(q.w()),
                         float(t.getOrigin().x()),
                         float(t.getOrigin().y()),
                         float(t.getOrigin().z()),
                         float(v.x()),
                         float(v.y()),
                         float(v.z()),
                         float(w.x()),
                         float(w.y()),
                         float(w.z())};
  for (float f : arr)
    s.Write(f);
  s.Write(uByte);
}

// Feeds one record through the same read path that network data takes. The default byte 0x80 is an
// awake state with revision bits of zero, enough for tests that only look states up; fX gives a
// state an origin by which it can be recognised.
void receive(DynamicBody& body, uint32_t uTick, float fX = 0.0f, uint8_t uByte = 0x80) {
  BitStream s;
  writeTick(s, btTransform(btQuaternion::getIdentity(), btVector3(fX, 0, 0)), btVector3(0, 0, 0),
            btVector3(0, 0, 0), uByte);
  BitStream in(s.GetData(), s.GetNumberOfBytesUsed(), true);
  body.readTickData(uTick, in);
}

// The network state of a dynamic body carries the revision's low byte; a client keeps it.
void receiveRevision(DynamicBody& body, uint8_t uRevisionByte) {
  BitStream s;
  s.Write(uint8_t(0)); // restriction byte
  s.Write(uRevisionByte);
  BitStream in(s.GetData(), s.GetNumberOfBytesUsed(), true);
  body.readState(in, false);
}

// Asked for a tick it doesn't hold, the lookup still hands out a neighbour and says which kind:
// the newest state when the tick lies beyond it, the oldest when it lies before, and the lower one
// inside a gap. With 5 and 7 kept, asking for 6 gives Between and state 5.
TEST(TickStates, LookupByTickFromTheNewestBack) {
  struct Case {
    std::vector<uint32_t> vTicks;
    uint32_t uAsked;
    DynamicBody::TickLookup result;
    uint32_t uGiven;
  };
  using L = DynamicBody::TickLookup;
  const Case arrCases[] = {
      {{}, 5, L::Empty, 0},        {{5, 6, 7}, 8, L::Newer, 7}, {{5, 6, 7}, 6, L::Exact, 6},
      {{5, 6, 7}, 4, L::Older, 5}, {{5, 7}, 6, L::Between, 5},  {{5}, 6, L::Newer, 5},
      {{5}, 4, L::Older, 5},       {{5}, 5, L::Exact, 5},
  };
  for (const Case& c : arrCases) {
    DynamicBody body(1);
    // The tick doubles as the x origin, so the check further down proves that the pose belongs to
    // the tick found and not to another slot.
    for (uint32_t u : c.vTicks)
      receive(body, u, float(u));
    BodyTickState state;
    EXPECT_EQ(body.findTickState(c.uAsked, state), c.result) << c.uAsked;
    // For Empty there is no state to hand out, so the contents of the output are not looked at.
    if (c.result != L::Empty) {
      EXPECT_EQ(state.uTick, c.uGiven) << c.uAsked;
      EXPECT_EQ(state.origin.x, float(c.uGiven)) << c.uAsked;
    }
  }
}

// Ten states are kept. After ticks 1 to 11, tick 1 is gone and 2 is the oldest, so asking for 1
// gives Older with state 2, while 11 is found exactly.
TEST(TickStates, TheEleventhStateOverwritesTheOldest) {
  DynamicBody body(1);
  for (uint32_t u = 1; u <= 11; ++u)
    receive(body, u);
  EXPECT_EQ(body.getTickStateCount(), 10u);
  BodyTickState state;
  EXPECT_EQ(body.findTickState(1, state), DynamicBody::TickLookup::Older);
  EXPECT_EQ(state.uTick, 2u);
  EXPECT_EQ(body.findTickState(11, state), DynamicBody::TickLookup::Exact);
}

TEST(TickStates, AStateCutShortOrNotFiniteIsNotKept) {
  DynamicBody body(1);
  BitStream cut;
  // Twelve floats are one short of the thirteen in a record, so reading fails inside the last
  // velocity and before the byte. The count has to stay zero: a partly read state must not take a
  // slot.
  for (int i = 0; i < 12; ++i)
    cut.Write(1.0f);
  BitStream inCut(cut.GetData(), cut.GetNumberOfBytesUsed(), true);
  body.readTickData(3, inCut);
  EXPECT_EQ(body.getTickStateCount(), 0u);

  // The bad value goes into the x origin of a record of full length, so only a check of the values
  // themselves can turn it down.
  for (float fBad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    receive(body, 4, fBad);
    EXPECT_EQ(body.getTickStateCount(), 0u);
  }
}

// Gives each test one real proxy and routes the body hook to it. The hook ignores which body asks,
// so a DynamicBody made in a test finds this proxy without a world or any registration.
class CorrectionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The hooks are shared by the whole process. They are saved here and put back in TearDown, or
    // later tests would go on asking for a proxy that has been destroyed.
    m_saved = getBodyHooks();
    BodyHooks hooks = m_saved;
    hooks.fnBodyProxy = [](const RigidBody&) { return s_pProxy; };
    setBodyHooks(hooks);
    m_pProxy = std::make_unique<BodyPhysicsProxy>(1, 7, &m_box, 10.0f, btTransform::getIdentity(),
                                                  BodyPhysicsProxyFlags::Dynamic);
    s_pProxy = m_pProxy.get();
  }
  void TearDown() override {
    setBodyHooks(m_saved);
    s_pProxy = nullptr;
  }
  btRigidBody& simulated() { return *m_pProxy->m_pDynamicsWorldRigidBody; }

  // Static because the hook's lambda captures nothing and can't reach a member of the fixture.
  // Tests set it to null to play a body without a proxy.
  static inline BodyPhysicsProxy* s_pProxy = nullptr;
  BodyHooks m_saved;
  // Declared before the proxy, which is given its address: members are destroyed in reverse order,
  // so the box outlives the proxy that uses it.
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::unique_ptr<BodyPhysicsProxy> m_pProxy;
};

// Only an exact state whose revision agrees with the body's network state in its low 7 bits is
// applied; the tick byte's bit 7 is the awake bit, so revisions 128 apart look the same.
TEST_F(CorrectionFixture, AStateIsAppliedOnlyForTheRevisionTheClientKnows) {
  struct Case {
    uint8_t uStateByte; // low 8 bits of the revision, from the network state
    uint8_t uTickByte;  // revision & 0x7F, bit 7 awake
    bool bApplied;
  };
  const Case arrCases[] = {
      {0x01, 0x81, true},  {0x7F, 0xFF, true},  {0x80, 0x80, true}, // revision 128 wraps the 7 bits
      {0xC8, 0xC8, true},  {0x00, 0x80, true},                      // 200; 256
      {0xC8, 0xC9, false}, {0x02, 0x81, false},                     // a newer or older revision
  };
  for (const Case& c : arrCases) {
    DynamicBody body(7);
    // Revision 200 is 0xC8; its low 7 bits are 0x48, and with the awake bit the tick byte is 0xC8
    // again. Revision 1 gives 0x81, so the two bytes can't be compared as they are: bit 7 has to
    // be masked off both.
    receiveRevision(body, c.uStateByte);
    EXPECT_EQ(body.getReceivedRevisionByte(), c.uStateByte);
    receive(body, 50, 2.0f, c.uTickByte);
    // The proxy is shared by all cases, so the pose of an applied case would still be there in the
    // next. Starting from zero lets an x of 0 prove that nothing was applied.
    simulated().setCenterOfMassTransform(btTransform::getIdentity());
    // The two arguments add up to the tick looked for: 48 + 2 is the 50 received above.
    EXPECT_EQ(body.applyTickState(48, 2), c.bApplied) << int(c.uStateByte) << " " << int(c.uTickByte);
    EXPECT_FLOAT_EQ(float(simulated().getWorldTransform().getOrigin().x()), c.bApplied ? 2.0f : 0.0f);
  }
}

TEST_F(CorrectionFixture, OnlyTheExactTickIsApplied) {
  DynamicBody body(7);
  receiveRevision(body, 1);
  receive(body, 10, 1.0f, 0x81);
  receive(body, 12, 3.0f, 0x81);
  // These are the Older, Between and Newer cases of the lookup. Each finds a neighbouring state
  // with the right revision, and still none may be applied, since it describes another moment.
  for (uint32_t uTick : {9u, 11u, 13u})
    EXPECT_FALSE(body.applyTickState(uTick, 0)) << uTick;
  EXPECT_TRUE(body.applyTickState(12, 0));
  EXPECT_EQ(m_pProxy->m_uLastAppliedTick, 12u);
  // The correction belongs to the tick after the applied one, 12 + 1.
  EXPECT_EQ(m_pProxy->m_uCorrectionTick, 13u);
  EXPECT_FLOAT_EQ(float(simulated().getWorldTransform().getOrigin().x()), 3.0f);

  s_pProxy = nullptr; // a body without a proxy applies nothing
  EXPECT_FALSE(body.applyTickState(10, 0));
}

// The drawn pose starts where the body was seen and reaches the received one over 0.15 s of
// frame time: after 0.05 s a third of the way, with the rotation slerped by the same weight.
TEST_F(CorrectionFixture, TheDrawnPoseBlendsFromTheOldPoseToTheReceivedOne) {
  const btQuaternion quarter(btVector3(0, 0, 1), SIMD_HALF_PI);
  // The body is seen at the origin and the host puts it 1 m along x with a quarter turn about z,
  // so position and angle both show how far the blend has come.
  m_pProxy->applyReceivedState(100, btTransform(quarter, btVector3(1, 0, 0)), btVector3(0, 0, 0),
                               btVector3(0, 0, 0), true);
  EXPECT_FLOAT_EQ(m_pProxy->m_fCorrectionTimeLeft, 0.15f);
  EXPECT_EQ(m_pProxy->m_uCorrectionTick, 101u);
  EXPECT_EQ(m_pProxy->m_correctionStart.getOrigin(), btVector3(0, 0, 0));
  EXPECT_NEAR(float(m_pProxy->m_correctionTransform.getOrigin().x()), 1.0f, 1e-6f);

  m_pProxy->updateAfterStep(0.05f, 101, 1, 0.025f);
  EXPECT_NEAR(m_pProxy->m_fCorrectionTimeLeft, 0.10f, 1e-6f);
  // The weight is the share of the old pose that is left, 0.10 / 0.15 = 0.6667, and it falls to
  // zero. The drawn x is therefore 1 - 0.6667 = 0.3333, and the angle 30 of the 90 degrees.
  EXPECT_NEAR(m_pProxy->m_fCorrectionWeight, 0.6667f, 1e-4f);
  const btTransform drawn = m_pProxy->computeBodyWorldMatrix();
  EXPECT_NEAR(float(drawn.getOrigin().x()), 1.0f / 3.0f, 1e-4f);
  EXPECT_NEAR(float(drawn.getRotation().getAngle()), SIMD_HALF_PI / 3.0f, 1e-4f);
  // The visual offset carries the extrapolated pose onto the blended one.
  const btTransform viaOffset =
      m_pProxy->m_visualOffset * m_pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform();
  EXPECT_NEAR(float(viaOffset.getOrigin().x()), 1.0f / 3.0f, 1e-4f);

  // A second state inside the blend starts from the pose drawn now: no jump back.
  m_pProxy->applyReceivedState(101, btTransform(quarter, btVector3(1, 0, 0)), btVector3(0, 0, 0),
                               btVector3(0, 0, 0), true);
  EXPECT_NEAR(float(m_pProxy->m_correctionStart.getOrigin().x()), 1.0f / 3.0f, 1e-4f);
  EXPECT_EQ(m_pProxy->m_uCorrectionTick, 102u);

  m_pProxy->updateAfterStep(0.2f, 102, 1, 0.025f); // longer than what is left ends it
  // Zero marks that no correction is running. Weight and visual offset are cleared with it, so the
  // drawn pose is the simulated one again and nothing of the blend lingers.
  EXPECT_EQ(m_pProxy->m_uCorrectionTick, 0u);
  EXPECT_EQ(m_pProxy->m_fCorrectionWeight, 0.0f);
  EXPECT_EQ(m_pProxy->m_visualOffset.getOrigin(), btVector3(0, 0, 0));
  EXPECT_NEAR(float(m_pProxy->computeBodyWorldMatrix().getOrigin().x()), 1.0f, 1e-5f);
}

// Sleep is copied from the host with both factors at zero, so contacts and forces on the client
// can't push the body away from where the host has it at rest. The next awake state must restore
// the factors, or the body would stay immovable while active.
TEST_F(CorrectionFixture, ABodyAsleepOnTheHostIsFrozenAndWakesWithTheNextAwakeState) {
  m_pProxy->applyReceivedState(5, btTransform::getIdentity(), btVector3(1, 0, 0), btVector3(0, 0, 0), false);
  EXPECT_EQ(simulated().getActivationState(), ISLAND_SLEEPING);
  EXPECT_EQ(simulated().getLinearFactor(), btVector3(0, 0, 0));
  EXPECT_EQ(simulated().getAngularFactor(), btVector3(0, 0, 0));
  EXPECT_TRUE(m_pProxy->m_uFlags & BodyPhysicsProxyFlags::Sleeping);

  m_pProxy->applyReceivedState(6, btTransform::getIdentity(), btVector3(1, 0, 0), btVector3(0, 0, 0), true);
  EXPECT_EQ(simulated().getActivationState(), ACTIVE_TAG);
  EXPECT_EQ(simulated().getLinearFactor(), btVector3(1, 1, 1));
  EXPECT_FALSE(m_pProxy->m_uFlags & BodyPhysicsProxyFlags::Sleeping);
}

// The position is taken from the host but the rotation is not: the sent one is only stored in
// m_receivedRotation, and the simulated body keeps the turn it had.
TEST_F(CorrectionFixture, AClientControlledBodyKeepsItsOwnRotation) {
  m_pProxy->m_uFlags |= BodyPhysicsProxyFlags::ClientControlled;
  const btQuaternion own(btVector3(1, 0, 0), 0.3f);
  simulated().setCenterOfMassTransform(btTransform(own, btVector3(0, 0, 0)));
  const btQuaternion sent(btVector3(0, 1, 0), 1.0f);
  m_pProxy->applyReceivedState(5, btTransform(sent, btVector3(0, 2, 0)), btVector3(0, 0, 0),
                               btVector3(0, 0, 0), true);
  EXPECT_NEAR(float(m_pProxy->m_receivedRotation.angleShortestPath(sent)), 0.0f, 1e-5f);
  EXPECT_NEAR(float(simulated().getWorldTransform().getRotation().angleShortestPath(own)), 0.0f, 1e-5f);
  EXPECT_EQ(simulated().getWorldTransform().getOrigin(), btVector3(0, 2, 0));
}

// For q and -q a plain mix at 0.5 would cancel to zero. The result has to be the first argument
// exactly, hence the comparison without a tolerance.
TEST(Slerp, EqualOppositeAndHalfway) {
  const btQuaternion q(btVector3(0, 0, 1), 0.4f);
  const btQuaternion minusQ(-q.x(), -q.y(), -q.z(), -q.w());
  for (const btQuaternion& other : {q, minusQ}) {
    const btQuaternion r = slerpQuaternion(q, other, 0.5f);
    EXPECT_EQ(r.x(), q.x());
    EXPECT_EQ(r.w(), q.w());
  }
  const btQuaternion a = btQuaternion::getIdentity();
  const btQuaternion b(btVector3(0, 0, 1), SIMD_HALF_PI);
  const btQuaternion half = slerpQuaternion(a, b, 0.5f);
  EXPECT_NEAR(float(half.angleShortestPath(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI / 2))), 0.0f, 1e-5f);
  // The shorter arc: the far sign of b gives the same halfway rotation.
  const btQuaternion halfFar = slerpQuaternion(a, btQuaternion(-b.x(), -b.y(), -b.z(), -b.w()), 0.5f);
  EXPECT_NEAR(float(halfFar.angleShortestPath(half)), 0.0f, 1e-5f);
  EXPECT_EQ(identityQuat(), btQuaternion(0, 0, 0, 1));
}

} // namespace

namespace {

Vec3 s_characterPosition{0.0f};
bool s_bHasCharacter = true;

TEST_F(CorrectionFixture, ABodyIsSentToAUserOnlyWhileAwakeAndWithin32MetresOfTheirCharacter) {
  // This is a copy of the hooks set by the fixture, so the proxy hook stays in place beside the
  // new one; TearDown takes both away.
  BodyHooks hooks = getBodyHooks();
  hooks.fnCharacterPosition = [](uint64_t, Vec3& out) {
    out = s_characterPosition;
    return s_bHasCharacter;
  };
  setBodyHooks(hooks);
  DynamicBody body(7);
  struct Case {
    const char* szName;
    Vec3 character;
    bool bHasCharacter;
    bool bAsleep;
    uint64_t uUser;
    bool bRelevant;
  };
  // The limit itself is outside: 31.9 m is sent and 32.0 m is not. User 0 skips both the sleep and
  // the distance test, as the last case is asleep and 100 m off.
  const Case arrCases[] = {
      {"near", Vec3(31.9f, 0, 0), true, false, 5, true},
      {"32 m away", Vec3(32.0f, 0, 0), true, false, 5, false},
      {"no character", Vec3(0.0f), false, false, 5, false},
      {"asleep", Vec3(0.0f), true, true, 5, false},
      {"the save takes every one", Vec3(100.0f, 0, 0), true, true, 0, true},
  };
  for (const Case& c : arrCases) {
    s_characterPosition = c.character;
    s_bHasCharacter = c.bHasCharacter;
    // Forced, because Bullet's plain setter leaves a body alone whose state is one of those that
    // disable deactivation or simulation.
    simulated().forceActivationState(c.bAsleep ? ISLAND_SLEEPING : ACTIVE_TAG);
    m_pProxy->m_pTickRaycastCollisionObject->setWorldTransform(btTransform::getIdentity());
    EXPECT_EQ(body.isTickRelevantTo(c.uUser), c.bRelevant) << c.szName;
  }
  s_pProxy = nullptr;
  EXPECT_FALSE(body.isTickRelevantTo(5)); // no proxy, nothing to send
}

} // namespace

} // namespace body_correction_test
