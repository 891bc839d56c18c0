// A second registration of a taken id is refused, keeps the first record and reports what holds
// the id, line by line.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace creation_manager_diagnostics_tests {

namespace {

// Hands the same pointer back, so an object can be created, given its self reference and passed on
// in one expression.
template <typename T> std::shared_ptr<T> owned(std::shared_ptr<T> p) {
  NetObj::setSelf(p);
  return p;
}

// The texts after the "<file>:<line> " prefix of every error line, in order.
std::vector<std::string> errorTexts(const LogCapture& log) {
  std::vector<std::string> vecOut;
  for (const LogCapture::Line& line : log.lines()) {
    // Cuts at the first blank only, so "File:12 Body id: 9" becomes "Body id: 9" with its inner
    // blanks kept. A line without a blank is taken whole.
    const size_t uBlank = line.sText.find(' ');
    vecOut.push_back(uBlank == std::string::npos ? line.sText : line.sText.substr(uBlank + 1));
  }
  return vecOut;
}

// Fills the manager with one holder per id, then registers a second object under each id. The
// dumps must describe the holder and not the newcomer.
TEST(CreationManagerDiagnostics, DuplicateRegistrationsAreRefusedWithTheirDumps) {
  CreationManager creations;
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  auto pProxy = std::make_shared<BodyPhysicsProxy>(0, 9, &box, 1.0f, btTransform::getIdentity(), 0);
  auto pBody = owned(std::make_shared<DynamicBody>(9u));
  // Gives the first body a value the newcomer lacks. A body that is not given one reports -1, as
  // the orphan's dump shows.
  pBody->m_iCreationId = 44;
  ASSERT_TRUE(creations.addBody(pBody, pProxy));
  auto pShape =
      owned(std::make_shared<ChildShape>(21u, Uuid::parse("d1a90000-0000-4000-8000-000000000001"),
                                         Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u));
  ASSERT_TRUE(creations.addChildShape(pShape));
  creations.mergeIntoBody(pShape, pBody);

  struct Case {
    const char* szName;
    // Held as a function so that the registration runs inside the loop, after that case's log
    // capture has been set up.
    std::function<bool()> fnRegister;
    const char* szAssert;
    std::vector<std::string> lines;
  };
  auto pOrphanBody = owned(std::make_shared<StaticBody>(10u)); // never registered
  // Has no uuid, and its expected dump accordingly has no uuid line.
  auto pOrphan = owned(std::make_shared<ChildShape>(22u));
  // Links the shape to the body directly, without mergeIntoBody. The manager knows the shape but
  // not the body, which gives "Parent body exists in manager: 0".
  pOrphan->setBody(pOrphanBody, 0);
  ASSERT_TRUE(creations.addChildShape(pOrphan));
  auto pJoint = owned(std::make_shared<Joint>(31u, Uuid(), 0u));
  // End B is left unset, so the dump has lines for end A alone.
  pJoint->setChildShapeA(21);
  ASSERT_TRUE(creations.addJoint(pJoint));

  // The lists are compared whole, in order and to the letter, down to the missing blank in "Joint
  // body A shape count:1". The refused body is new and empty, so "Creation ID: 44" and "Shape
  // count: 1" can only come from the first one.
  const std::vector<Case> cases = {
      {"body",
       [&] { return creations.addBody(owned(std::make_shared<DynamicBody>(9u)), nullptr); },
       "itr == m_mapBodyState.end()",
       {"Body id: 9", "Body revision: 0", "Physics proxy exists: 1", "Graphics exists: 0", "Creation ID: 44",
        "Shape count: 1"}},
      {"shape in a registered body",
       [&] { return creations.addChildShape(owned(std::make_shared<ChildShape>(21u))); },
       "itr == m_mapShapeState.end()",
       {"Shape id: 21", "Shape revision: 0", "Shape current index in body: 0",
        "Graphics revisions (blocks/parts): 0 0", "Shape uuid: d1a90000-0000-4000-8000-000000000001",
        "Parent body id: 9", "Parent body revision: 0", "Parent body Creation ID: 44",
        "Parent body exists in manager: 1"}},
      {"shape whose body the manager does not hold",
       [&] { return creations.addChildShape(owned(std::make_shared<ChildShape>(22u))); },
       "itr == m_mapShapeState.end()",
       {"Shape id: 22", "Shape revision: 0", "Shape current index in body: 0",
        "Graphics revisions (blocks/parts): 0 0", "Parent body id: 10", "Parent body revision: 0",
        "Parent body Creation ID: -1", "Parent body exists in manager: 0"}},
      {"joint with one end",
       [&] { return creations.addJoint(owned(std::make_shared<Joint>(31u, Uuid(), 0u))); },
       "itr == m_mapJointState.end()",
       {"Joint id: 31", "Joint revision: 0", "Joint Graphics revision: 0", "Joint Physics proxy exists: 0",
        "Joint A Shape id: 21", "Joint A Shape revision: 0", "Joint A Shape current index in body: 0",
        "Joint Shape A uuid: d1a90000-0000-4000-8000-000000000001", "Joint body A id: 9",
        "Joint body A revision: 0", "Joint body A Creation ID: 44", "Joint body A shape count:1",
        "Joint body A exists in manager: 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // A new capture per case keeps the second shape case from counting the assert of the first,
    // which has the same text.
    LogCapture log(LogCapture::Asserts::Apart);
    EXPECT_FALSE(c.fnRegister());
    EXPECT_EQ(log.exactAssertCount(c.szAssert), 1u);
    EXPECT_EQ(errorTexts(log), c.lines);
    EXPECT_EQ(log.errorCount(), c.lines.size());
  }
  // The first records stand.
  EXPECT_EQ(creations.getBody(9), pBody);
  // The refused call passed a null proxy, and that must not replace the one already stored.
  EXPECT_EQ(creations.getBodyProxy(9), pProxy);
  EXPECT_EQ(creations.getChildShape(21), pShape);
  EXPECT_EQ(creations.getJoint(31), pJoint);
  // Takes the shape out of the unregistered body before the locals are destroyed; with no body the
  // index is -1.
  pOrphan->setBody(nullptr, -1);
}

// The dump tells what the tick has made of the first record: a body it has shown reports its
// graphics.
TEST(CreationManagerDiagnostics, DuplicateBodyDumpReportsGraphicsTheTickMade) {
  // Declared before the manager, so it is destroyed after it. Its world 1 is the one the body is
  // put in below.
  DrawnWorlds drawn{1};
  CreationManager creations;
  auto pBody = owned(std::make_shared<StaticBody>(12u));
  pBody->setWorldId(1);
  ASSERT_TRUE(creations.addBody(pBody, nullptr));
  auto pShape =
      owned(std::make_shared<ChildShape>(41u, Uuid::parse("d1a90000-0000-4000-8000-000000000001"),
                                         Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u));
  ASSERT_TRUE(creations.addChildShape(pShape));
  creations.mergeIntoBody(pShape, pBody);
  // Objects made by hand start at revision 0, as the dumps of the test above show. Both are raised
  // before the tick that is to show them.
  pBody->bumpRevision();
  pShape->bumpRevision();
  creations.tick(1);
  // These two asserts secure the starting point: the record must exist before it is dereferenced,
  // and the graphics must really be there, or the search for "Graphics exists: 1" would fail for
  // another reason than the dump.
  ASSERT_NE(creations.findBodyState(12), nullptr);
  ASSERT_TRUE(creations.findBodyState(12)->bGraphics);

  LogCapture log(LogCapture::Asserts::Apart);
  EXPECT_FALSE(creations.addBody(owned(std::make_shared<StaticBody>(12u)), nullptr));
  const std::vector<std::string> vecLines = errorTexts(log);
  // Looks for this one line and leaves the others alone; the full dump is compared in the test
  // above.
  EXPECT_NE(std::find(vecLines.begin(), vecLines.end(), "Graphics exists: 1"), vecLines.end());
  EXPECT_EQ(creations.getBody(12), pBody);
}

} // namespace

} // namespace creation_manager_diagnostics_tests
