// The writer's documents as exact text (key order, null link lists, the flags' keys), and the
// importer making the same creation of them again.
#include "BlueprintFixture.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "network/NetObj.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>
#include <json/writer.h>

#include <set>
#include <string>

namespace blueprint_golden_tests {

using namespace blueprinttest;

namespace {

// One small creation shared by the tests: static body 5 carries block 11 and driver's seat 12,
// dynamic body 6 carries part 13, and bearing 30 runs from the seat to the part and is driven by
// the seat's controller. Written out, the children are numbered across both bodies, so the block
// is 0, the seat 1 and the part 2.
class BlueprintGoldenTest : public BlueprintTest {
protected:
  void SetUp() override {
    BlueprintTest::SetUp();
    // Bodies come first, since shape() merges each new shape into one that exists already.
    m_pStatic = body(5, false);
    m_pDynamic = body(6, true);
    m_pBlock = shape(11, kBlock, Vec3i(1, 2, 3), Vec3i(0, 0, 1), Vec3i(1, 0, 0), m_pStatic, Vec3i(2, 1, 3));
    m_pLogic = shape(12, kDriver, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), m_pStatic);
    m_pPart = shape(13, kPart, Vec3i(1, 0, 1), Vec3i(0, 0, 1), Vec3i(0, 1, 0), m_pDynamic);
    m_pJoint = std::make_shared<RotationalJoint>(30, kBearing, 0xFF007FDFu);
    NetObj::setSelf(m_pJoint);
    m_pJoint->setChildShapeA(12);
    m_pJoint->setChildShapeB(13);
    m_pJoint->m_posA = Vec3i(0, 0, 1);
    m_pJoint->m_zAxisA = Vec3i(0, 0, 1);
    m_pJoint->m_xAxisA = Vec3i(1, 0, 0);
    m_pJoint->m_posB = Vec3i(0, 0, 1);
    // The z axis of this end is left at its default, which the exact text below shows as zaxisB 3,
    // that is +Z.
    m_pJoint->m_xAxisB = Vec3i(0, 1, 0);
    m_pCreations->addJoint(m_pJoint);
    // The link is kept on both sides: the joint holds the ids of its shapes, and each shape lists
    // the joint. The "joints" entries of the children in the text come from this side.
    m_pLogic->addJoint(30, m_pJoint->m_posA);
    m_pPart->addJoint(30, m_pJoint->m_posB);
    // A driver's seat: a part that drives bearings.
    m_pController = m_pShapes->createController(kDriver, *m_pIds);
    ASSERT_TRUE(m_pController);
    m_pController->addChildJoint(30);
    m_pLogic->m_uControllerId = m_pController->getId();
    m_pCreations->addController(m_pController->getId(), m_pController);
  }
  std::shared_ptr<RigidBody> body(uint32_t uId, bool bDynamic) {
    std::shared_ptr<RigidBody> p;
    if (bDynamic)
      p = std::make_shared<DynamicBody>(uId);
    else
      p = std::make_shared<StaticBody>(uId);
    NetObj::setSelf(p);
    m_pCreations->addBody(p, nullptr);
    return p;
  }
  // Makes a shape and merges it into the body. The order of calls for one body sets the order of
  // its children in the text. The colour is stored with red in the lowest byte, so 0xFF71F0F5 is
  // written as "F5F071" and the top byte is dropped.
  std::shared_ptr<ChildShape> shape(uint32_t uId, const Uuid& uuid, const Vec3i& pos, const Vec3i& zAxis,
                                    const Vec3i& xAxis, const std::shared_ptr<RigidBody>& pBody,
                                    const Vec3i& size = Vec3i(1, 1, 1)) {
    auto p = std::make_shared<ChildShape>(uId, uuid, pos, zAxis, xAxis, size, 0xFF71F0F5u);
    NetObj::setSelf(p);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, pBody);
    return p;
  }

  std::shared_ptr<RigidBody> m_pStatic, m_pDynamic;
  std::shared_ptr<ChildShape> m_pBlock, m_pLogic, m_pPart;
  std::shared_ptr<RotationalJoint> m_pJoint;
  std::shared_ptr<ControllerBase> m_pController;
};

TEST_F(BlueprintGoldenTest, TwoBodiesWithAJointAndAControllerAsExactText) {
  // The controller's id comes from the id provider instead of being fixed like the others, so it
  // is spliced into the expected text.
  const std::string sController = std::to_string(m_pController->getId());
  // Keys stand in alphabetical order, as jsoncpp writes objects. An axis is one signed number, 1
  // for +X, 2 for +Y and 3 for +Z. The block alone has bounds, a shape without joints gets no
  // "joints" key, and a controller without children gets "controllers" as null. The joint names
  // its shapes by child index, 1 and 2, not by their ids 12 and 13.
  const std::string sExpected =
      R"({"bodies":[{"childs":[{"bounds":{"x":2,"y":1,"z":3},"color":"F5F071","pos":{"x":1,"y":2,"z":3},)"
      R"("shapeId":"b0000000-0000-4000-8000-000000000001","xaxis":1,"zaxis":3},)"
      R"({"color":"F5F071","controller":{"controllers":null,"id":)" +
      sController +
      R"(,"joints":[{"id":30,"reverse":0}]},"joints":[{"id":30}],"pos":{"x":0,"y":0,"z":0},)"
      R"("shapeId":"b0000000-0000-4000-8000-000000000006","xaxis":1,"zaxis":3}],"type":1},)"
      R"({"childs":[{"color":"F5F071","joints":[{"id":30}],"pos":{"x":1,"y":0,"z":1},)"
      R"("shapeId":"b0000000-0000-4000-8000-000000000005","xaxis":2,"zaxis":3}],"type":0}],)"
      R"("joints":[{"childA":1,"childB":2,"color":"DF7F00","id":30,"posA":{"x":0,"y":0,"z":1},)"
      R"("posB":{"x":0,"y":0,"z":1},"shapeId":"b0000000-0000-4000-8000-000000000003","xaxisA":1,"xaxisB":2,)"
      R"("zaxisA":3,"zaxisB":3}],"version":4})"
      "\n";
  EXPECT_EQ(RigidBody::exportBodiesToBlueprintText(
                std::vector<std::shared_ptr<RigidBody>>{m_pStatic, m_pDynamic}, ExportFlag::BodyType),
            sExpected);
  EXPECT_TRUE(m_log->asserts().empty());
}

// A moving body is exported where the last physics tick has it, not at the placement stored when
// its frame last ended.
BodyPhysicsProxy* g_pExportedProxy = nullptr;
TEST_F(BlueprintGoldenTest, TransformsAreTheBodiesTickTransforms) {
  // Differs from the tick transform in all three coordinates, so exporting the stored placement
  // would fail every position check.
  m_pDynamic->setGridOrigin(Vec3(1.0f, 1.0f, 1.0f));
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  // A quarter turn about z: w and z are the cosine and sine of 45 degrees, 0.7071 each, and x and
  // y are 0.
  const btTransform tick(btQuaternion(btVector3(0, 0, 1), 1.5707964f), btVector3(4.0f, -2.0f, 7.5f));
  BodyPhysicsProxy proxy(1, m_pDynamic->getBodyId(), &box, 10.0f, tick, BodyPhysicsProxyFlags::Dynamic);
  g_pExportedProxy = &proxy;
  const BodyHooks previous = getBodyHooks();
  BodyHooks hooks = previous;
  // The lambda captures nothing and reaches the proxy through the global. For other bodies it
  // answers null.
  hooks.fnBodyProxy = [](const RigidBody& body) -> BodyPhysicsProxy* {
    return body.getBodyId() == g_pExportedProxy->getBodyId() ? g_pExportedProxy : nullptr;
  };
  setBodyHooks(hooks);
  Json::Value doc(Json::objectValue);
  const bool bExported = CreationExporter::exportToJson({m_pDynamic}, ExportFlag::Transforms, doc);
  // The old hooks go back before the ASSERT, because a failing ASSERT leaves the test at once and
  // the hook would then still point at a proxy on a stack frame that is gone.
  setBodyHooks(previous);
  ASSERT_TRUE(bExported);
  const Json::Value& transform = doc["bodies"][0]["transform"];
  EXPECT_FLOAT_EQ(transform["pos"]["x"].asFloat(), 4.0f);
  EXPECT_FLOAT_EQ(transform["pos"]["y"].asFloat(), -2.0f);
  EXPECT_FLOAT_EQ(transform["pos"]["z"].asFloat(), 7.5f);
  EXPECT_NEAR(transform["rot"]["w"].asFloat(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(transform["rot"]["z"].asFloat(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(transform["rot"]["x"].asFloat(), 0.0f, 1e-6f);
}

// Each row gives the flags and the keys that must appear. As the rows show, 0x04 writes the real
// type, 0x10 writes 0 for both bodies with or without 0x04, 0x08 adds the transform and 0x40 the
// render ids. 0x01 and 0x02 change none of the keys checked here.
TEST_F(BlueprintGoldenTest, FlagsChooseTheBodyAndShapeKeys) {
  m_pStatic->setGridOrigin(Vec3(1.5f, 0.0f, -2.0f));
  struct Case {
    uint8_t uFlags;
    const char* szStaticType; // nullptr: no "type"
    const char* szDynamicType;
    bool bTransform, bRenderIds;
  };
  const Case cases[] = {
      {0x00, nullptr, nullptr, false, false}, {0x01, nullptr, nullptr, false, false},
      {0x04, "1", "0", false, false},         {0x14, "0", "0", false, false},
      {0x10, "0", "0", false, false},         {0x08, nullptr, nullptr, true, false},
      {0x40, nullptr, nullptr, false, true},  {0x42, nullptr, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.uFlags));
    Json::Value doc(Json::objectValue);
    ASSERT_TRUE(CreationExporter::exportToJson({m_pStatic, m_pDynamic}, c.uFlags, doc));
    const Json::Value& bodies = doc["bodies"];
    ASSERT_EQ(bodies.size(), 2u);
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
      const char* szType = i == 0 ? c.szStaticType : c.szDynamicType;
      EXPECT_EQ(bodies[i].isMember("type"), szType != nullptr);
      if (szType) {
        // The type is a number in the document; asString turns it into text, so one table column
        // can hold either a value or null for "no key".
        EXPECT_EQ(bodies[i]["type"].asString(), szType);
      }
      EXPECT_EQ(bodies[i].isMember("transform"), c.bTransform);
      for (const Json::Value& child : bodies[i]["childs"])
        EXPECT_EQ(child.isMember("renderId"), c.bRenderIds);
    }
    EXPECT_EQ(doc["joints"][0].isMember("renderId"), c.bRenderIds);
    if (c.bTransform) {
      // No proxy hook is installed by this test, so the stored origin is what comes out, with the
      // identity rotation.
      EXPECT_EQ(bodies[0]["transform"]["pos"]["x"].asFloat(), 1.5f);
      EXPECT_EQ(bodies[0]["transform"]["rot"]["w"].asFloat(), 1.0f);
    }
  }
}

// Ids change on import, so the comparison goes by position in the result and checks that every
// reference (joint ends, driven joints, group root and group joints) was carried over to the new
// ids.
TEST_F(BlueprintGoldenTest, TheImporterMakesTheSameCreationOfTheText) {
  auto pGroup = std::make_shared<ShapeGroup>(40);
  NetObj::setSelf(pGroup);
  pGroup->m_iRootId = 11;
  pGroup->m_vecChildIds = {11, 12};
  pGroup->m_vecJointIds = {30};
  // Membership is recorded twice, in the group's id lists and on each shape, and both have to
  // agree before the export.
  m_pBlock->m_iShapeGroupId = m_pLogic->m_iShapeGroupId = 40;
  m_pCreations->addShapeGroup(pGroup);
  const std::string sText = RigidBody::exportBodiesToBlueprintText(
      std::vector<std::shared_ptr<RigidBody>>{m_pStatic, m_pDynamic}, ExportFlag::BodyType);

  CreationImporter importer(1, 0xFF, *m_pIds);
  CreationImport result;
  ASSERT_TRUE(importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), result))
      << sText << int(result.resultCode);
  ASSERT_EQ(result.vecBodies.size(), 2u);
  EXPECT_TRUE(result.vecBodies[0]->isStaticBody());
  EXPECT_TRUE(result.vecBodies[1]->isDynamicBody());
  // In the order of the text: the static body's two shapes, then the dynamic body's one. Hence
  // index 0 and 1 belong to body 0 and index 2 to body 1.
  const std::shared_ptr<ChildShape> originals[] = {m_pBlock, m_pLogic, m_pPart};
  ASSERT_EQ(result.vecChildShapes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ChildShape& before = *originals[i];
    const ChildShape& after = *result.vecChildShapes[i];
    EXPECT_EQ(after.getUuid(), before.getUuid());
    EXPECT_EQ(after.getPosition(), before.getPosition());
    EXPECT_EQ(after.getZAxis(), before.getZAxis());
    EXPECT_EQ(after.getXAxis(), before.getXAxis());
    EXPECT_EQ(after.getColor(), before.getColor());
    EXPECT_EQ(after.getBody(), result.vecBodies[i < 2 ? 0 : 1]);
  }
  // Checked for the block alone, as it is the one child whose bounds are in the text.
  EXPECT_EQ(result.vecChildShapes[0]->getSize(), Vec3i(2, 1, 3));
  ASSERT_EQ(result.vecJoints.size(), 1u);
  const Joint& joint = *result.vecJoints[0];
  EXPECT_EQ(joint.getUuid(), kBearing);
  EXPECT_EQ(joint.getColor(), 0xFF007FDFu);
  EXPECT_EQ(joint.m_uShapeAId, result.vecChildShapes[1]->getId());
  EXPECT_EQ(joint.m_uShapeBId, result.vecChildShapes[2]->getId());
  EXPECT_EQ(joint.m_posA, m_pJoint->m_posA);
  EXPECT_EQ(joint.m_zAxisA, m_pJoint->m_zAxisA);
  EXPECT_EQ(joint.m_posB, m_pJoint->m_posB);
  EXPECT_EQ(joint.m_xAxisB, m_pJoint->m_xAxisB);
  ASSERT_EQ(result.vecControllers.size(), 1u);
  const auto& driven = result.vecControllers[0]->getChildJoints();
  EXPECT_EQ(std::vector<uint32_t>(driven.begin(), driven.end()), std::vector<uint32_t>{joint.getId()});
  ASSERT_EQ(result.vecShapeGroups.size(), 1u);
  // The root was shape 11 in the original and must now be the id given to the first imported
  // child.
  EXPECT_EQ(result.vecShapeGroups[0]->m_iRootId, int32_t(result.vecChildShapes[0]->getId()));
  EXPECT_EQ(result.vecShapeGroups[0]->m_vecJointIds, std::vector<int32_t>{int32_t(joint.getId())});
}

// The text is written without building the document; it must be the very bytes jsoncpp writes of
// the document, whatever the flags and whatever holes the body list has.
TEST_F(BlueprintGoldenTest, TheTextIsTheWrittenDocumentForEveryFlagAndBodyList) {
  const Uuid excluded = Uuid::fromString(CreationExporter::kExcludedShapeUuid);
  // The uuid gets a definition like any other shape, so body 8 holds a shape the database knows.
  define(excluded, ShapeFlag::BoxCollision, ControllerType_Null);
  std::shared_ptr<RigidBody> pEmpty = body(7, true);
  std::shared_ptr<RigidBody> pOnlyExcluded = body(8, false);
  shape(14, excluded, Vec3i(4, 4, 4), Vec3i(0, 0, 1), Vec3i(1, 0, 0), pOnlyExcluded);
  auto pGroup = std::make_shared<ShapeGroup>(40);
  NetObj::setSelf(pGroup);
  pGroup->m_iRootId = 11;
  // The group spans both bodies, with 11 on the static and 13 on the dynamic one. A list with just
  // one of these bodies therefore holds part of the group, and one end of joint 30, while the
  // other lies outside the export.
  pGroup->m_vecChildIds = {11, 13};
  m_pBlock->m_iShapeGroupId = m_pPart->m_iShapeGroupId = 40;
  m_pCreations->addShapeGroup(pGroup);
  // Numbers whose spelling is easy to get different in two writers: 1.1 and 0.333 have no exact
  // float, -0.0 has a sign, and 1e-7 and 1e20 are far from one. They matter for the flag values
  // that contain 0x08, which are 0x08 itself and 0x5E.
  m_pStatic->setGridOrigin(Vec3(1.1f, -0.0f, 1e-7f));
  m_pStatic->setGridRotation(Quat(0.70710677f, 0.0f, 0.70710677f, 0.0f));
  m_pDynamic->setGridOrigin(Vec3(-3.0f, 1e20f, 0.333f));

  // No indentation puts the document on one line, and emitUTF8 keeps characters outside ASCII
  // unescaped. writeString adds no line end, so the comparison appends the one the text export
  // has.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // Holes come at the front, in the middle and at the end, both as null pointers and as bodies
  // without shapes, and the last two lists hold nothing else.
  const std::vector<std::shared_ptr<RigidBody>> lists[] = {
      {m_pStatic, m_pDynamic},
      {nullptr, m_pStatic, nullptr, m_pDynamic, nullptr},
      {pEmpty, m_pDynamic, pEmpty},
      {pOnlyExcluded, m_pStatic},
      {pEmpty},
      {nullptr},
  };
  // 0x5E is 0x40, 0x10, 0x08, 0x04 and 0x02 together, so the flags are also tried in combination.
  for (uint8_t uFlags : {0x00, 0x02, 0x04, 0x08, 0x10, 0x40, 0x5E}) {
    for (size_t i = 0; i < std::size(lists); ++i) {
      SCOPED_TRACE(testing::Message() << "flags " << int(uFlags) << ", list " << i);
      // A new document for each case, so no key of an earlier flag value can remain in it.
      Json::Value doc;
      ASSERT_TRUE(CreationExporter::exportToJson(lists[i], uFlags, doc));
      EXPECT_EQ(RigidBody::exportBodiesToBlueprintText(lists[i], uFlags),
                Json::writeString(builder, doc) + "\n");
    }
  }
}

} // namespace

} // namespace blueprint_golden_tests
