// What a shape's restrictions forbid: its body's bits, except those its part's definition fixes,
// and only ConvertToDynamic while the game does not enforce restrictions.
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace shape_restrictions_tests {

namespace {

const Uuid kPart = Uuid::fromString("e1500000-0000-4000-8000-000000000001");
// No case registers this id, so a shape carrying it has no definition to fix any bit.
const Uuid kUnknown = Uuid::fromString("e1500000-0000-4000-8000-0000000000ff");

// The expected flags follow (uBody & ~uMask) | (uValues & uMask), cut down to 0x80 when bEnforced
// is false. Body 0x02 with mask and values 0x04 gives 0x02 | 0x04 = 0x06; body 0x81 with an empty
// mask and no enforcement gives 0x80.
struct RestrictionCase {
  const char* szName;
  uint8_t uBody;   // the body's bits
  uint8_t uMask;   // the bits the definition fixes
  // Counts only under uMask: values 0x21 with mask 0x01 forbid just 0x01.
  uint8_t uValues; // which of them it forbids
  bool bEnforced;
  bool bKnownPart;
  uint8_t uExpected;
};

TEST(ShapeRestrictions, BodyBitsGiveWayToWhatTheDefinitionFixes) {
  const RestrictionCase cases[] = {
      {"the body forbids erasing", 0x01, 0, 0, true, true, 0x01},
      {"the body's bits without enforcement", 0x01, 0, 0, false, true, 0},
      {"only converting survives without enforcement", 0x81, 0, 0, false, true, 0x80},
      {"the definition forbids erasing", 0, 0x01, 0x01, true, true, 0x01},
      {"the definition's erase without enforcement", 0, 0x01, 0x01, false, true, 0},
      {"the definition allows what the body forbids", 0x40, 0x40, 0, true, true, 0},
      {"the body's other bits stay", 0x02, 0x04, 0x04, true, true, 0x06},
      {"the definition forbids converting without enforcement", 0, 0x80, 0x80, false, true, 0x80},
      {"values outside the mask count for nothing", 0, 0x01, 0x21, true, true, 0x01},
      {"an unknown part leaves the body to decide", 0x10, 0, 0, true, false, 0x10},
  };
  for (const RestrictionCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // Both managers are built anew in each round, so a definition or shape from one case cannot
    // reach the next.
    ShapeManager shapes;
    ShapeDefinition definition;
    definition.m_uuid = kPart;
    definition.m_uRestrictionMask = c.uMask;
    definition.m_uRestrictions = c.uValues;
    shapes.registerDefinition(definition);
    CreationRuleHooks rules;
    const bool bEnforced = c.bEnforced;
    // Captures a copy of the flag, so the hook does not refer to the loop's row.
    rules.fnRestrictionsEnabled = [bEnforced] { return bEnforced; };
    setCreationRuleHooks(rules);

    CreationManager creations;
    auto pBody = std::make_shared<StaticBody>(7);
    NetObj::setSelf(pBody);
    pBody->m_uRestrictions = c.uBody;
    creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(8u, c.bKnownPart ? kPart : kUnknown, Vec3i(0, 0, 0),
                                               Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    NetObj::setSelf(pShape);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
    // Compared as int because a uint8_t would print as a character when the check fails.
    EXPECT_EQ(int(pShape->getRestrictionFlags()), int(c.uExpected));
    // The hooks outlive the round's locals, so they are cleared here; the check above is an
    // EXPECT, which lets a failing case still get this far.
    setCreationRuleHooks({});
  }
}

TEST(ShapeRestrictions, NoRuleSourceMeansRestrictionsAreNotEnforced) {
  // Empty hooks hold no function to ask, and the answer must then be false.
  setCreationRuleHooks({});
  EXPECT_FALSE(creationRestrictionsEnabled());
  CreationRuleHooks rules;
  rules.fnRestrictionsEnabled = [] { return true; };
  setCreationRuleHooks(rules);
  EXPECT_TRUE(creationRestrictionsEnabled());
  // Leaves no rule source behind for tests that run later in the same process.
  setCreationRuleHooks({});
}

} // namespace

} // namespace shape_restrictions_tests
