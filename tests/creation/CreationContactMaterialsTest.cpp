// The contact callback's materials come from the creations: the shape definition of the child a
// contact touches, found by child index or through the body's tree of its children's boxes around a point.
#include "creation/CreationContactMaterials.h"
#include "body/BodyHooks.h"
#include "body/ContactCallback.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <LinearMath/btVector3.h>
#include <gtest/gtest.h>

#include <memory>

namespace creation_contact_materials_test {

namespace {

const Uuid kRubber = Uuid::parse("5d1e8a00-0000-4000-8000-000000000001");
const Uuid kIce = Uuid::parse("5d1e8a00-0000-4000-8000-000000000002");
// Never registered, so the child that uses it exists in the body but has no material to give.
const Uuid kUnknown = Uuid::parse("5d1e8a00-0000-4000-8000-000000000003");

class CreationContactMaterialsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The four values are exact in binary, which lets the test compare floats with plain equality.
    for (const auto& [uid, fFriction, fRestitution] :
         {std::tuple{kRubber, 2.0f, 0.75f}, std::tuple{kIce, 0.125f, 0.5f}}) {
      ShapeDefinition definition;
      definition.m_uuid = uid;
      definition.m_uFlags |= ShapeFlag::Block;
      definition.m_fFriction = fFriction;
      definition.m_fRestitution = fRestitution;
      m_shapes.registerDefinition(definition);
    }
    // Id 7 is what the queries below pass to name this body.
    m_pBody = std::make_shared<StaticBody>(7u);
    NetObj::setSelf(m_pBody);
    m_creations.addBody(m_pBody, nullptr);
    // Child 0: rubber at cell (0, 0, 0); child 1: ice over cells (4..5, 0, 0); child 2: unknown.
    addChild(101, kRubber, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
    addChild(102, kIce, Vec3i(4, 0, 0), Vec3i(2, 1, 1));
    addChild(103, kUnknown, Vec3i(0, 0, 8), Vec3i(1, 1, 1));
  }
  // The child index is the order of the merges: shape 101 becomes child 0, 102 child 1 and 103
  // child 2. Reordering the calls in SetUp would change what the index cases find.
  void addChild(uint32_t uId, const Uuid& uid, const Vec3i& position, const Vec3i& size) {
    auto pShape =
        std::make_shared<ChildShape>(uId, uid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0xFFFFFFFFu);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, m_pBody);
  }

  ShapeManager m_shapes;
  CreationManager m_creations;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(CreationContactMaterialsTest, TheCreationManagerRegistersTheCreationsMaterials) {
  // Creating the fixture's manager has already set the hook; nothing in the test registers it. The
  // assert must stop the test here, as the next line dereferences the pointer.
  ASSERT_NE(getBodyHooks().pContactMaterials, nullptr);
  const IContactMaterialSource& source = *getBodyHooks().pContactMaterials;
  struct Case {
    const char* szName;
    int iIndex; // -1: by point
    btVector3 point;
    bool bFound;
    float fFriction, fRestitution;
  };
  // The points fit cells of 0.25: the rubber spans x from 0 to 0.25, the ice from 4 * 0.25 = 1.0
  // to 1.5. So 0.95 is 0.05 short of the ice and is found, while 0.6 lies 0.35 from the rubber and
  // 0.4 from the ice and finds nothing. The negative index is -2 because -1 selects the search by
  // point.
  const Case cases[] = {
      {"index 0", 0, btVector3(0, 0, 0), true, 2.0f, 0.75f},
      {"index 1", 1, btVector3(0, 0, 0), true, 0.125f, 0.5f},
      {"definition unknown", 2, btVector3(0, 0, 0), false, 0, 0},
      {"index past the children", 3, btVector3(0, 0, 0), false, 0, 0},
      {"negative index", -2, btVector3(0, 0, 0), false, 0, 0},
      {"point inside the rubber cell", -1, btVector3(0.125f, 0.125f, 0.125f), true, 2.0f, 0.75f},
      {"point within 0.1 of the ice", -1, btVector3(0.95f, 0.1f, 0.1f), true, 0.125f, 0.5f},
      {"point inside the ice", -1, btVector3(1.4f, 0.1f, 0.1f), true, 0.125f, 0.5f},
      {"point too far from every child", -1, btVector3(0.6f, 0.1f, 0.1f), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Starting at -1, which no material here uses, shows that a successful query really wrote both
    // values. After a failed one they are not looked at.
    float fFriction = -1.0f, fRestitution = -1.0f;
    const bool bFound = c.iIndex == -1 ? source.getChildMaterialAtPoint(7, c.point, fFriction, fRestitution)
                                       : source.getChildMaterialByIndex(7, c.iIndex, fFriction, fRestitution);
    EXPECT_EQ(bFound, c.bFound);
    if (c.bFound) {
      EXPECT_EQ(fFriction, c.fFriction);
      EXPECT_EQ(fRestitution, c.fRestitution);
    }
  }
  float f = 0, r = 0;
  EXPECT_FALSE(source.getChildMaterialByIndex(99, 0, f, r)); // no such body
}

// Uses no fixture, since the fixture's own manager would keep a source registered. The hook is a
// plain pointer into the manager's side, so it has to be null again once the manager is destroyed.
TEST(CreationContactMaterials, TheSourceLeavesWithTheCreationManager) {
  {
    CreationManager creations;
    EXPECT_NE(getBodyHooks().pContactMaterials, nullptr);
  }
  EXPECT_EQ(getBodyHooks().pContactMaterials, nullptr);
}

} // namespace

} // namespace creation_contact_materials_test
