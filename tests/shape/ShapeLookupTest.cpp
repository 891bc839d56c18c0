// Lookups by uuid, for defined and undefined uuids.
#include "support/ShapeTestFixture.h"

#include <optional>

namespace shape_lookup_test {

namespace {

// The bodies below use what ShapeTestFixture supplies: uuid constants, writers for the data files,
// the manager and the recorded assertion texts.
class ShapeLookupTest : public ShapeTestFixture {};

TEST_F(ShapeLookupTest, UndefinedUuidsGiveNeutralValues) {
  // Only rotation sets are written, so kUuidA has no definition and each getter below has to fall
  // back.
  writeDefaultRotationSets();
  const ShapeManager& m = manager();
  const Uuid u = uuid(kUuidA);
  EXPECT_FALSE(m.exists(u));
  EXPECT_EQ(m.getShapeFlags(u), 0u);
  // The neutral value is not zero throughout: a stack holds 1, and the slant value further down is
  // 0.15, the same as a slant block gets when it names none.
  EXPECT_EQ(m.getStackSize(u), 1);
  EXPECT_EQ(m.getBuoyancy(u), 0);
  EXPECT_EQ(m.getQualityLevel(u), 0);
  EXPECT_EQ(m.getDefaultColor(u), 0u);
  EXPECT_EQ(m.getControllerType(u), ControllerType_Null);
  EXPECT_EQ(m.getJointType(u), JointType_Null);
  EXPECT_TRUE(m.isNotGenericRotational(u));
  EXPECT_TRUE(m.getPhysicsMaterial(u).empty());
  EXPECT_TRUE(m.getShapeName(u).empty());
  EXPECT_TRUE(m.getBlueprint(u).isNull());
  EXPECT_TRUE(m.getPipeOpenings(u).empty());
  EXPECT_FLOAT_EQ(m.getSlantData(u).m_fValue, 0.15f);
  // The 5 is a marker: a failed lookup must leave the caller's value as it was.
  Json::Value out = 5;
  EXPECT_FALSE(m.getShapeScriptData(u, out));
  EXPECT_EQ(out.asInt(), 5);
  EXPECT_FALSE(m.isPart(u) || m.isBlock(u) || m.isInteractable(u) || m.isItemStack(u));
  // Asking about an undefined uuid is allowed, so none of the calls above may have raised an
  // assertion.
  EXPECT_TRUE(m_asserts->texts().empty());
}

TEST_F(ShapeLookupTest, KindsAndJointTypes) {
  // A is a block, B carries two joint keys at once, C is an item stack and D is a plain part.
  ShapeManager& m = loadSet(std::string(R"({"blockList": [{"uuid": ")") + kUuidA +
                            R"(", "ratings": {"durability": 4}}],
      "partList": [)" + partEntry(kUuidB, R"("bearing": {}, "genericRotational": {})") +
                            ", " + partEntry(kUuidC, R"("itemStack": {})") + ", " + partEntry(kUuidD) + "]}");
  EXPECT_TRUE(m.isBlock(uuid(kUuidA)));
  EXPECT_FALSE(m.isPart(uuid(kUuidA)));
  // The block gives no qualityLevel, so its durability of 4 also sets its quality to 4. The limit
  // is inclusive: 4 passes and 3 does not.
  EXPECT_TRUE(m.hasQualityLevelAtMost(uuid(kUuidA), 4));
  EXPECT_FALSE(m.hasQualityLevelAtMost(uuid(kUuidA), 3));
  EXPECT_FALSE(m.isPart(uuid(kUuidB))); // joints are not plain parts
  EXPECT_TRUE(m.isInteractable(uuid(kUuidB)));
  EXPECT_EQ(m.getJointType(uuid(kUuidB)), JointType_Rotational); // bearing is tested first
  EXPECT_FALSE(m.isNotGenericRotational(uuid(kUuidB)));
  EXPECT_TRUE(m.isItemStack(uuid(kUuidC)));
  EXPECT_FALSE(m.isInteractable(uuid(kUuidC)));
  EXPECT_TRUE(m.isPart(uuid(kUuidD)));
  EXPECT_EQ(m.getUuidsOfControllerType(ControllerType_ItemStack), std::vector<Uuid>{uuid(kUuidC)});
  Json::Value data;
  EXPECT_TRUE(m.getShapeScriptData(uuid(kUuidD), data));
  EXPECT_TRUE(data.isMember("ragdollFile"));
  // Checked just before the next lookup, so that the assertion found afterwards can only come from
  // getJointType on a part that is not a joint.
  EXPECT_TRUE(m_asserts->texts().empty());
  EXPECT_EQ(m.getJointType(uuid(kUuidD)), JointType_Null);
  EXPECT_EQ(m_asserts->texts(), std::vector<std::string>{"0 && \"Unimplemented!\""});
}

TEST_F(ShapeLookupTest, ManagerIsTheGlobalWhileItLives) {
  writeDefaultRotationSets();
  EXPECT_EQ(g_rigworkShapeManager, &manager());
  // Destroying the manager must clear the global too, or it would point at freed memory.
  m_pManager.reset();
  EXPECT_EQ(g_rigworkShapeManager, nullptr);
}

} // namespace

namespace {

// A definition is answered for the manager asked and as it stands now: a value changed in place
// shows at once, a uuid that was missing is found once defined, and a manager made in the place of
// one that went (the same address) answers with its own definitions, not the old one's.
TEST(ShapeDefinitionLookup, AnswersTheManagerAskedWithItsDefinitionsAsTheyStand) {
  const Uuid x = Uuid::fromString("c0ffee00-0000-4000-8000-000000000001");
  const Uuid y = Uuid::fromString("c0ffee00-0000-4000-8000-000000000002");
  // The optional keeps its value in its own storage, so reset followed by emplace builds a second
  // manager at the same address.
  std::optional<ShapeManager> managers;
  managers.emplace();
  const ShapeManager* pFirst = &*managers;
  managers->m_shapeMap[x].m_uFlags = ShapeFlag::Block;
  EXPECT_EQ(managers->getShapeFlags(x), uint32_t(ShapeFlag::Block));
  // The lookup returns the address of the map's own element, not a copy, so edits made through the
  // map are visible through the pointer.
  EXPECT_EQ(managers->findDefinition(x), &managers->m_shapeMap[x]);
  managers->m_shapeMap[x].m_uFlags = ShapeFlag::Slant;
  EXPECT_EQ(managers->getShapeFlags(x), uint32_t(ShapeFlag::Slant)) << "changed in place";
  // This miss comes first on purpose: the later lookup of y must not reuse its result.
  EXPECT_FALSE(managers->exists(y));
  managers->m_shapeMap[y].m_uFlags = ShapeFlag::Block;
  EXPECT_TRUE(managers->exists(y)) << "defined after a miss";
  EXPECT_EQ(managers->getShapeFlags(x), uint32_t(ShapeFlag::Slant));
  managers.reset();
  managers.emplace();
  ASSERT_EQ(&*managers, pFirst) << "the new manager stands where the old one stood";
  // x was found earlier at this very address, so an answer remembered by address and uuid alone
  // would show up here.
  EXPECT_EQ(managers->findDefinition(x), nullptr) << "the old manager's definition is gone with it";
  // This flag differs from both values x had in the old manager, so a stale answer cannot pass for
  // the new one.
  managers->m_shapeMap[x].m_uFlags = ShapeFlag::BoxCollision;
  EXPECT_EQ(managers->getShapeFlags(x), uint32_t(ShapeFlag::BoxCollision));
}

} // namespace

} // namespace shape_lookup_test
