// What registering a controller with the creation manager sets up: a scripted part's script data
// and script, a steering wheel's pivot and axis from its part's skeleton, and the refusal of a
// steering controller whose host shape has no definition (its record stays).
#include "Resources/SkeletonResource.h"
#include "body/Joint.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "interactable/SteeringComponent.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/ShapeTestFixture.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace controller_registration_tests {

namespace {

// Builds a controller already tied to a host shape, so a test can hand it straight to
// addController and look at what registration alone adds. The hosting fields are filled in by hand
// here; HostedControllerCreation below has the creation manager do that work itself.
class ControllerRegistration : public ShapeTestFixture {
protected:
  // Makes a shape of the given part and a controller of type T, then links the controller to the
  // shape by type, id and pointer. The shape's id is uId + 100, so controller 1 sits on shape 101.
  // Neither object is registered: a test must call addController itself, and the shape is never
  // added to m_creations.
  template <typename T> std::shared_ptr<T> hosted(uint32_t uId, const char* szPartUuid) {
    auto pShape = std::make_shared<ChildShape>(uId + 100, uuid(szPartUuid), Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    // Both objects are made with make_shared before setSelf, which takes the shared pointer itself
    // and so cannot be called from inside their constructors.
    NetObj::setSelf(pShape);
    auto pController = std::make_shared<T>(uId);
    NetObj::setSelf(pController);
    pController->m_uHostType = ControllerHost::ChildShape;
    pController->m_uHostId = pShape->getId();
    pController->m_pHostShape = pShape;
    return pController;
  }
  // Counts the logged errors that contain sText. Each comparison adds 0 or 1, so an error that
  // holds the text twice still counts once.
  size_t errorCount(const std::string& sText) const {
    size_t n = 0;
    for (const std::string& s : errors())
      n += s.find(sText) != std::string::npos;
    return n;
  }
  CreationManager m_creations;
};

// Three parts share the same data but differ in their script names: one has both, one lacks the
// class name and one has an empty filename. An empty name counts as missing, just like an absent
// one. In all three cases addController succeeds and the data is kept; what differs is which
// single error is logged.
TEST_F(ControllerRegistration, AScriptedPartTakesItsScriptDataAndNeedsBothNames) {
  struct Case {
    const char* szUuid;
    const char* szScripted; // the part's "scripted" object
    bool bStarts;
  };
  const Case cases[] = {
      {kUuidA, R"({"filename": "$CONTENT_DATA/Scripts/Door.lua", "classname": "Door", "data": {"open": 2}})",
       true},
      {kUuidB, R"({"filename": "$CONTENT_DATA/Scripts/Door.lua", "data": {"open": 2}})", false},
      {kUuidC, R"({"classname": "Door", "filename": "", "data": {"open": 2}})", false},
  };
  // The entries are joined into one partList, with a comma put in front of each entry but the
  // first, so the set is loaded once for all the cases.
  std::string sParts;
  for (const Case& c : cases)
    sParts +=
        (sParts.empty() ? "" : ", ") + partEntry(c.szUuid, std::string(R"("scripted": )") + c.szScripted);
  loadSet(R"({"partList": [)" + sParts + "]}");
  uint32_t uId = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szUuid);
    // Emptying the log per case keeps the counts below at 0 or 1; without it the second missing
    // name would be counted on top of the first.
    clearLog();
    auto pScript = hosted<ScriptController>(uId, c.szUuid);
    EXPECT_TRUE(m_creations.addController(uId, pScript));
    EXPECT_EQ(m_creations.getController(uId), pScript);
    EXPECT_EQ(pScript->m_jsonFeatureData["open"].asInt(), 2) << "kept with or without a script";
    EXPECT_EQ(errorCount("Failed to setup script, filename or classname missing from feature data"),
              c.bStarts ? 0u : 1u);
    // Without a script manager in this test the start itself is reported.
    EXPECT_EQ(errorCount("No script manager to start the script of controller " + std::to_string(uId)),
              c.bStarts ? 1u : 0u);
    ++uId;
  }
}

// The return value and the record are separate results: addController returns false for controller
// 2, yet getController(2) still finds it. A caller must not read false as "not registered".
TEST_F(ControllerRegistration, ASteeringControllerWithoutADefinedHostIsRefusedButKept) {
  loadSet(R"({"partList": [)" + partEntry(kUuidA, R"("steering": {})") + "]}");
  auto pDefined = hosted<SteeringController>(1, kUuidA);
  EXPECT_TRUE(m_creations.addController(1, pDefined));
  auto pUnknown = hosted<SteeringController>(2, kUuidD); // no such part
  EXPECT_FALSE(m_creations.addController(2, pUnknown));
  EXPECT_EQ(m_creations.getController(2), pUnknown);
  // The log is not cleared between the two registrations, so a count of 1 also shows that the
  // defined host raised no such warning.
  EXPECT_EQ(
      errorCount("CreationManager::addController: WARNING: controller->getHostChildShape()->getShape() == "
                 "null"),
      1u);
  // A part without a model skeleton keeps a zero reference.
  EXPECT_EQ(pDefined->m_steering.m_vWheelPivot, Vec3(0.0f));
  EXPECT_EQ(pDefined->m_steering.m_vWheelAxis, Vec3(0.0f));
}

// Makes a bone with its name and the hash of that name kept in step. The default rotation is the
// identity, as glm's quaternion constructor takes w first.
SkeletonBone bone(const char* szName, const Vec3& translation,
                  const glm::quat& rotation = glm::quat(1, 0, 0, 0)) {
  SkeletonBone b;
  b.name = szName;
  b.uNameHash = SkeletonResource::hashName(szName);
  b.translation = translation;
  b.rotation = rotation;
  return b;
}

// The expected pivots are a quarter of the bone positions: the root at (1, 2, 0) gives (0.25, 0.5,
// 0). In the mesh file row the axis is the attachment's own translation made unit length, (0, 3,
// 4) / 5 = (0, 0.6, 0.8); the root's position is not subtracted from it.
TEST(SteeringWheelReference, FromTheRootAndAttachmentBones) {
  const glm::quat quarterAboutZ = glm::angleAxis(float(M_PI / 2.0), Vec3(0.0f, 0.0f, 1.0f));
  const glm::quat quarterAboutX = glm::angleAxis(float(M_PI / 2.0), Vec3(1.0f, 0.0f, 0.0f));
  struct Case {
    const char* szName;
    bool bFromMeshFile;
    bool bWithRoot;
    bool bSet;
    Vec3 pivot, axis;
  };
  // Second row traced: the quarter turn about Z takes (0, 3, 4) to (-3, 0, 4), the parent's move
  // gives (-3, 0, 8), and a quarter of that is (-0.75, 0, 2). For the axis, the turn about X takes
  // (0, 0, -1) to (0, 1, 0), and the turn about Z takes that to (-1, 0, 0).
  const Case cases[] = {
      // Read from a mesh file: the root's place, the direction towards the attachment bone.
      {"mesh file", true, true, true, Vec3(0.25f, 0.5f, 0.0f), Vec3(0.0f, 0.6f, 0.8f)},
      // Otherwise the attachment bone placed by its parent (turned a quarter about Z and moved by
      // (0, 0, 4)), and its -Z turned by both rotations.
      {"placed by its parents", false, true, true, Vec3(-0.75f, 0.0f, 2.0f), Vec3(-1.0f, 0.0f, 0.0f)},
      {"without the root bone", false, false, false, Vec3(0.0f), Vec3(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    SkeletonResource skeleton;
    skeleton.m_pBones.reserve(3);
    skeleton.m_pBones.push_back(bone(c.bWithRoot ? "j_root" : "j_other", Vec3(1.0f, 2.0f, 0.0f)));
    skeleton.m_pBones.push_back(bone("j_parent", Vec3(0.0f, 0.0f, 4.0f), quarterAboutZ));
    skeleton.m_pBones.push_back(bone("j_ratt", Vec3(0.0f, 3.0f, 4.0f), quarterAboutX));
    // The parent pointer points into the bone array itself, so it is taken after the last
    // push_back; a bone added later could move the elements and leave it dangling.
    skeleton.m_pBones[2].pParent = &skeleton.m_pBones[1];
    // The flag is set on the first bone alone, and that is enough to choose between the two ways
    // of reading the reference.
    skeleton.m_pBones[0].bFromMeshFile = c.bFromMeshFile;
    SteeringComponent steering;
    // When the root bone is missing the call returns false and both vectors keep their zeros,
    // which the loop below checks with the same comparison.
    EXPECT_EQ(steering.setWheelReference(skeleton), c.bSet);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(steering.m_vWheelPivot[i], c.pivot[i], 1e-5f) << i;
      EXPECT_NEAR(steering.m_vWheelAxis[i], c.axis[i], 1e-5f) << i;
    }
  }
}

} // namespace

// The host's placing of a part: the creation manager asks the shape database for the part's
// controller, hosts it on the new shape or joint with the part's definition, and registers it.
class HostedControllerCreation : public ShapeTestFixture {
protected:
  // Loads an engine part, a spring part and a part with no controller, and makes shape 40 from the
  // engine part. The id provider goes into a global because the creation calls take no id from the
  // test.
  void SetUp() override {
    ShapeTestFixture::SetUp();
    loadSet(R"({"partList": [)" +
            partEntry(kUuidA, R"("electricEngine": {"gears": [{"velocity": 30, "power": 100}]})") + ", " +
            partEntry(kUuidB, R"("spring": {"length": 2, "defaultStiffnessLevel": 1,
                                 "stiffnessLevels": [{"stiffness": 0}, {"stiffness": 7500}]})") +
            ", " + partEntry(kUuidC) + "]}");
    m_pShape = std::make_shared<ChildShape>(40, uuid(kUuidA), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                            Vec3i(1, 1, 1), 0u);
    NetObj::setSelf(m_pShape);
    g_rigworkUniqueIdProvider = &m_ids;
  }
  void TearDown() override {
    // The provider is a member of this fixture, so the global is cleared before the fixture and
    // its members are destroyed.
    g_rigworkUniqueIdProvider = nullptr;
    ShapeTestFixture::TearDown();
  }
  // Held in an optional so that a test can drop it halfway through and carry on as a client.
  std::optional<NetObjManager> m_netObjects{std::in_place}; // this process hosts
  UniqueIdProvider m_ids;
  CreationManager m_creations;
  std::shared_ptr<ChildShape> m_pShape;
};

// The link must hold in both directions: the shape stores the controller's id, and the controller
// stores the shape's type, id and pointer. The gear count shows that the part's definition was
// loaded as well, not just the right class created.
TEST_F(HostedControllerCreation, AShapesControllerIsHostedSetUpAndRegistered) {
  std::shared_ptr<ControllerBase> pController = m_creations.createShapeController(uuid(kUuidA), m_pShape);
  ASSERT_TRUE(pController) << allErrors();
  EXPECT_EQ(m_creations.getController(pController->getId()), pController);
  EXPECT_EQ(m_pShape->m_uControllerId, pController->getId());
  EXPECT_EQ(pController->m_uHostType, ControllerHost::ChildShape);
  EXPECT_EQ(pController->m_uHostId, 40u);
  EXPECT_EQ(pController->getHostShape(), m_pShape);
  auto* pEngine = dynamic_cast<ElectricMotor*>(pController.get());
  ASSERT_NE(pEngine, nullptr);
  EXPECT_EQ(pEngine->m_vecGears.size(), 1u) << "the part's definition is loaded";
}

TEST_F(HostedControllerCreation, AJointsControllerIsHostedByTheJoint) {
  // The joint comes first, since the controller records the joint's id as its host id.
  std::shared_ptr<Joint> pJoint = m_creations.createJoint(uuid(kUuidB), 0u);
  ASSERT_TRUE(pJoint) << allErrors();
  std::shared_ptr<ControllerBase> pController = m_creations.createJointController(uuid(kUuidB), pJoint);
  ASSERT_TRUE(pController) << allErrors();
  EXPECT_EQ(m_creations.getController(pController->getId()), pController);
  EXPECT_EQ(pJoint->m_uControllerId, pController->getId());
  EXPECT_EQ(pController->m_uHostType, ControllerHost::Joint);
  EXPECT_EQ(pController->m_uHostId, pJoint->getId());
  EXPECT_EQ(pController->getHostJoint(), pJoint);
  auto* pSpring = dynamic_cast<SpringController*>(pController.get());
  ASSERT_NE(pSpring, nullptr);
  EXPECT_EQ(pSpring->m_vecStiffnessLevels.size(), 2u);
}

// Five creation calls are refused for four reasons: no controller in the part, an unknown part, a
// null host and not being the host process.
TEST_F(HostedControllerCreation, NoControllerWithoutAControllerPartOrOnAClient) {
  EXPECT_FALSE(m_creations.createShapeController(uuid(kUuidC), m_pShape)) << "a part without a controller";
  EXPECT_FALSE(m_creations.createShapeController(uuid(kUuidD), m_pShape)) << "an unknown part";
  EXPECT_FALSE(m_creations.createShapeController(uuid(kUuidA), nullptr));
  EXPECT_FALSE(m_creations.createJointController(uuid(kUuidB), nullptr));
  // This comes last because the earlier refusals must be seen while the process still hosts. The
  // call after it uses the same part and shape that succeed in the first test, so the lost host
  // role is the one thing that can refuse it.
  m_netObjects.reset(); // a client
  EXPECT_FALSE(m_creations.createShapeController(uuid(kUuidA), m_pShape));
  EXPECT_TRUE(m_asserts->saw("SharedCore::isServer()"));
  // A refused call leaves nothing behind: the shape still has controller id 0 and the manager's
  // list is empty.
  EXPECT_EQ(m_pShape->m_uControllerId, 0u);
  EXPECT_TRUE(m_creations.getControllers().empty());
}

} // namespace controller_registration_tests
