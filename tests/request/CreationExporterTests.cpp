// Bodies written as blueprints, and what the importer makes of the writer's own documents.
#include "BlueprintFixture.h"
#include "support/TempDir.h"

#include "body/BodyHooks.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/BlueprintUtil.h"
#include "creation/ChildShape.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"
#include "ugc/UgcManager.h"

#include <json/writer.h>

#include <set>
#include <vector>

namespace creation_exporter_tests {

using namespace blueprinttest;

namespace {

// Builds small creations straight in the creation manager, with ids chosen by the test, so the
// exported documents can be checked against known numbers.
class CreationExporterTest : public BlueprintTest {
protected:
  std::shared_ptr<RigidBody> addBody(uint32_t uId, bool bDynamic) {
    std::shared_ptr<RigidBody> pBody;
    if (bDynamic)
      pBody = std::make_shared<DynamicBody>(uId);
    else
      pBody = std::make_shared<StaticBody>(uId);
    NetObj::setSelf(pBody);
    m_pCreations->addBody(pBody, nullptr);
    return pBody;
  }
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const Uuid& uuid, const Vec3i& pos,
                                       const std::shared_ptr<RigidBody>& pBody,
                                       const Vec3i& size = Vec3i(1, 1, 1)) {
    // Every shape has its z axis along +z, its x axis along +x, and the same colour. These come
    // out in the document as zaxis 3, xaxis 1 and F5F071.
    auto pShape =
        std::make_shared<ChildShape>(uId, uuid, pos, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0xFF71F0F5u);
    m_pCreations->mergeIntoBody(pShape, pBody);
    m_pCreations->addChildShape(pShape);
    return pShape;
  }
};

} // namespace

TEST_F(CreationExporterTest, OneBodyWithoutJointsWritesOnlyVersionAndBodies) {
  auto pBody = addBody(5, true);
  addShape(11, kBlock, Vec3i(1, 2, 3), pBody, Vec3i(2, 1, 1));
  auto pPart = addShape(12, kLogic, Vec3i(0, 0, 0), pBody);
  auto pController = m_pShapes->createController(kLogic, *m_pIds);
  ASSERT_TRUE(pController);
  // The exporter gets from a shape to its controller by this id, so the controller must also be
  // registered with the manager.
  pPart->m_uControllerId = pController->getId();
  m_pCreations->addController(pController->getId(), pController);
  const std::string sText = RigidBody::exportBodiesToBlueprintText(
      std::vector<std::shared_ptr<RigidBody>>{pBody}, ExportFlag::BodyType);
  ASSERT_FALSE(sText.empty());
  EXPECT_EQ(sText.back(), '\n');
  // The first line feed found is also the last character, so there is no other in the text.
  EXPECT_EQ(sText.find('\n'), sText.size() - 1);                  // one line
  EXPECT_LT(sText.find("\"bodies\""), sText.find("\"version\"")); // keys ascending
  const Json::Value doc = parse(sText);
  EXPECT_EQ(doc.getMemberNames(), (std::vector<std::string>{"bodies", "version"}));
  // The document has no joints member at all when the bodies have none. An empty list would show
  // up among the member names above.
  EXPECT_EQ(doc["version"].asInt(), 4);
  const Json::Value& body = doc["bodies"][0];
  EXPECT_EQ(body["type"].asInt(), 0);
  ASSERT_EQ(body["childs"].size(), 2u);
  EXPECT_EQ(body["childs"][0]["bounds"], vec3iToJson(Vec3i(2, 1, 1)));
  // The colour is written from the lowest byte up and without the highest one: 0xFF71F0F5 gives
  // F5, F0, 71.
  EXPECT_EQ(body["childs"][0]["color"].asString(), "F5F071");
  EXPECT_EQ(body["childs"][0]["xaxis"].asInt(), 1);
  EXPECT_EQ(body["childs"][0]["zaxis"].asInt(), 3);
  EXPECT_FALSE(body["childs"][1].isMember("bounds")); // parts have no bounds
  // A controller without connections still names both lists.
  const Json::Value& controller = body["childs"][1]["controller"];
  // In JSON a null member and a missing one read alike, so isMember has to be asked as well. Both
  // lists must be present and null.
  EXPECT_TRUE(controller.isMember("controllers"));
  EXPECT_TRUE(controller["controllers"].isNull());
  EXPECT_TRUE(controller.isMember("joints"));
  EXPECT_TRUE(controller["joints"].isNull());
  EXPECT_EQ(controller["mode"].asUInt(), 0u); // the logic gate's own keys follow the links
  EXPECT_FALSE(controller["active"].asBool());
}

TEST_F(CreationExporterTest, ExcludedShapeTakesNoIndexAndStaticTypeFollowsTheFlags) {
  // The shape must be known to the shape manager before a body can carry it. It is the body's only
  // shape, so nothing is left to write among its children.
  define(Uuid::fromString(CreationExporter::kExcludedShapeUuid), ShapeFlag::BoxCollision,
         ControllerType_Null);
  auto pBody = addBody(5, false);
  addShape(11, Uuid::fromString(CreationExporter::kExcludedShapeUuid), Vec3i(), pBody);
  Json::Value typed(Json::objectValue);
  // The results show what the flags do to a static body without children. With 0x06 it appears
  // with type 1. With 0x02 no type is written, nothing remains to say about the body, and the list
  // stays null. With 0x14 the body is written as type 0, as if it were dynamic.
  CreationExporter::exportToJson({pBody}, 0x06, typed);
  EXPECT_EQ(typed["bodies"][0]["type"].asInt(), 1);
  EXPECT_FALSE(typed["bodies"][0].isMember("childs"));
  Json::Value bare(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0x02, bare);
  EXPECT_TRUE(bare["bodies"].isNull());
  Json::Value allDynamic(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0x14, allDynamic);
  EXPECT_EQ(allDynamic["bodies"][0]["type"].asInt(), 0);
}

TEST_F(CreationExporterTest, SharedJointIsWrittenOnceAndControllerListsBothConnections) {
  auto pBody = addBody(5, true);
  auto pA = addShape(11, kLogic, Vec3i(0, 0, 0), pBody);
  auto pB = addShape(12, kLogic, Vec3i(0, 0, 1), pBody);
  auto pJoint = std::make_shared<RotationalJoint>(30, kBearing, 0xFFFFFFFFu);
  pJoint->setChildShapeA(11);
  pJoint->setChildShapeB(12);
  // Both shapes stand on the same body and both list joint 30 below, so the exporter meets the
  // joint twice on its way through the shapes.
  pJoint->m_posA = pJoint->m_posB = Vec3i(0, 0, 1);
  m_pCreations->addJoint(pJoint);
  pA->addJoint(30, Vec3i(0, 0, 1));
  pB->addJoint(30, Vec3i(0, 0, 1));
  auto pController = m_pShapes->createController(kDriver, *m_pIds);
  ASSERT_TRUE(pController);
  // The engine sits on no shape and is not registered with the creation manager. It is still
  // listed, because the driver's own connections are what is written.
  auto pEngine = m_pShapes->createController(kEngine, *m_pIds);
  ASSERT_TRUE(pEngine);
  ASSERT_TRUE(pController->addChild(pEngine));
  ASSERT_TRUE(pController->addChildJoint(pJoint));
  pA->m_uControllerId = pController->getId();
  m_pCreations->addController(pController->getId(), pController);

  Json::Value doc(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0, doc);
  // One entry although two shapes refer to it. Its ends are positions in the document's run of
  // shapes, 0 for shape 11 and 1 for shape 12, while the shapes and controllers refer to the joint
  // by its id, 30.
  ASSERT_EQ(doc["joints"].size(), 1u);
  EXPECT_EQ(doc["joints"][0]["childA"].asInt(), 0);
  EXPECT_EQ(doc["joints"][0]["childB"].asInt(), 1);
  EXPECT_EQ(doc["bodies"][0]["childs"][0]["joints"][0]["id"].asUInt(), 30u);
  EXPECT_EQ(doc["bodies"][0]["childs"][1]["joints"][0]["id"].asUInt(), 30u);
  const Json::Value& controller = doc["bodies"][0]["childs"][0]["controller"];
  EXPECT_EQ(controller["id"].asUInt(), pController->getId());
  EXPECT_EQ(controller["controllers"][0]["id"].asUInt(), pEngine->getId());
  EXPECT_EQ(controller["joints"][0]["id"].asUInt(), 30u);
  EXPECT_EQ(controller["joints"][0]["reverse"].asInt(), 0);

  // A joint the controller runs reversed is written reversed, and only that one.
  NetObjManager host; // reversing is the host's
  ASSERT_TRUE(pController->toggleChildJointReversed(pJoint));
  Json::Value reversed(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0, reversed);
  EXPECT_EQ(reversed["bodies"][0]["childs"][0]["controller"]["joints"][0]["reverse"].asInt(), 1);
  // Switching back and exporting again shows that the flag follows the connection's present state
  // and does not stick once it was set.
  ASSERT_TRUE(pController->toggleChildJointReversed(pJoint));
  Json::Value back(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0, back);
  EXPECT_EQ(back["bodies"][0]["childs"][0]["controller"]["joints"][0]["reverse"].asInt(), 0);
}

TEST_F(CreationExporterTest, JointEndOutsideTheExportIsWrittenAsNone) {
  auto pBody = addBody(5, true);
  auto pOther = addBody(6, true);
  auto pA = addShape(11, kLogic, Vec3i(0, 0, 0), pBody);
  // Shape 12 is on a body that is left out of the export, so it gets no position in the document.
  // Writing 0 for it would tie the joint's two ends to shape 11.
  addShape(12, kLogic, Vec3i(0, 0, 1), pOther);
  auto pJoint = std::make_shared<RotationalJoint>(30, kBearing, 0xFFFFFFFFu);
  pJoint->setChildShapeA(11);
  pJoint->setChildShapeB(12);
  m_pCreations->addJoint(pJoint);
  pA->addJoint(30, Vec3i(0, 0, 1));
  Json::Value doc(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0, doc);
  EXPECT_EQ(doc["joints"][0]["childA"].asInt(), 0);
  EXPECT_EQ(doc["joints"][0]["childB"].asInt(), -1); // not the first shape of the document
}

TEST_F(CreationExporterTest, ImportOfAnExportGivesTheSameCreation) {
  auto pBody = addBody(5, false);
  auto pRoot = addShape(11, kBlock, Vec3i(1, 0, 0), pBody, Vec3i(1, 2, 3));
  auto pPart = addShape(12, kLogic, Vec3i(1, 0, 3), pBody);
  auto pGroup = std::make_shared<ShapeGroup>(40);
  NetObj::setSelf(pGroup);
  // The group names its root and its members by shape id, and each member names the group in turn.
  // The importer has to rebuild these links with new ids.
  pGroup->m_iRootId = 11;
  pGroup->m_vecChildIds = {11, 12};
  pRoot->m_iShapeGroupId = pPart->m_iShapeGroupId = 40;
  m_pCreations->addShapeGroup(pGroup);

  // The type flag is needed here: the check below that the body comes back static depends on the
  // type being in the text.
  const std::string sText = RigidBody::exportBodiesToBlueprintText(
      std::vector<std::shared_ptr<RigidBody>>{pBody}, ExportFlag::BodyType);
  CreationImporter importer(1, 0xFF, *m_pIds);
  CreationImport result;
  // Imported at the origin without rotation, so the positions can be compared as they stand.
  ASSERT_TRUE(importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), result)) << sText;
  ASSERT_EQ(result.vecChildShapes.size(), 2u);
  EXPECT_TRUE(result.vecBodies[0]->isStaticBody());
  for (size_t i = 0; i < 2; ++i) {
    const auto& pOld = i == 0 ? pRoot : pPart;
    const auto& pNew = result.vecChildShapes[i];
    // An import is a new creation beside the old one, with ids drawn from the same source. What
    // the shapes are must be equal, who they are must not.
    EXPECT_NE(pNew->getId(), pOld->getId());
    EXPECT_EQ(pNew->getUuid(), pOld->getUuid());
    EXPECT_EQ(pNew->getPosition(), pOld->getPosition());
    EXPECT_EQ(pNew->getColor(), pOld->getColor());
  }
  EXPECT_EQ(result.vecChildShapes[0]->getSize(), Vec3i(1, 2, 3));
  ASSERT_EQ(result.vecShapeGroups.size(), 1u);
  // The root has to be translated to the new shape's id. Had 11 been carried over, the group would
  // point into the old creation.
  EXPECT_EQ(result.vecShapeGroups[0]->m_iRootId, int32_t(result.vecChildShapes[0]->getId()));
}

TEST(BlueprintText, CompressedTextComesBackOnlyAtItsOwnSize) {
  // The long run of spaces keeps it a valid text that packs well. It is 514 bytes long: 11 before
  // the spaces, 500 spaces and 3 after them.
  const std::string sText = std::string(R"({"bodies":[)") + std::string(500, ' ') + "]}\n";
  const std::vector<uint8_t> vecPacked = compressBlueprintText(sText);
  ASSERT_FALSE(vecPacked.empty());
  // An upper limit for the packed size. For 514 bytes it is 514 + 2 + 16 = 532.
  EXPECT_LE(vecPacked.size(), sText.size() + sText.size() / 255 + 16);
  std::string sOut;
  ASSERT_TRUE(
      decompressBlueprintText(vecPacked.data(), uint32_t(vecPacked.size()), uint32_t(sText.size()), sOut));
  EXPECT_EQ(sOut, sText);
  // The stated size must match exactly: one byte too many fails although the packed data is whole.
  // Packed data cut in half fails as well, so neither a wrong size nor a short block passes for a
  // text.
  EXPECT_FALSE(decompressBlueprintText(vecPacked.data(), uint32_t(vecPacked.size()),
                                       uint32_t(sText.size() + 1), sOut));
  EXPECT_FALSE(decompressBlueprintText(vecPacked.data(), uint32_t(vecPacked.size() / 2),
                                       uint32_t(sText.size()), sOut));
  EXPECT_TRUE(compressBlueprintText("").empty());
}

TEST_F(CreationExporterTest, ContentShapesAreListedOnlyWhileTheContentRegistryExists) {
  const Uuid pack = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
  // Both shapes belong to the same pack, so the dependency list must join them into one entry.
  m_pShapes->m_shapeMap[kLogic].m_contentUuid = pack;
  m_pShapes->m_shapeMap[kPart].m_contentUuid = pack;
  auto pBody = addBody(5, true);
  // The shapes are added with kPart first. The list below has kLogic first, so it is sorted by id
  // and does not follow the order in the body.
  addShape(11, kPart, Vec3i(0, 0, 0), pBody);
  addShape(12, kLogic, Vec3i(0, 0, 1), pBody);
  addShape(13, kBlock, Vec3i(0, 0, 2), pBody); // built in: never listed
  Json::Value without(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0, without);
  EXPECT_FALSE(without.isMember("dependencies"));

  // Declared before the registry, so it is destroyed after it, and the folder outlasts the object
  // that was given paths inside it.
  TempDir dir;
  UgcManager ugc((dir / "ugccache.json").string(), (dir / "BuiltIn").string());
  Json::Value with(Json::objectValue);
  CreationExporter::exportToJson({pBody}, 0, with);
  ASSERT_EQ(with["dependencies"].size(), 1u);
  const Json::Value& entry = with["dependencies"][0];
  EXPECT_EQ(entry["contentId"].asString(), pack.toString());
  // The entry is still written when nothing more than the pack's id is known, so a reader can tell
  // what is lacking.
  EXPECT_FALSE(entry.isMember("name")); // the pack is not installed
  ASSERT_EQ(entry["shapeIds"].size(), 2u);
  EXPECT_EQ(entry["shapeIds"][0].asString(), kLogic.toString()); // ascending
  EXPECT_EQ(entry["shapeIds"][1].asString(), kPart.toString());
}

// A set of bodies has no order of its own: the same bodies must give the same text however the
// set happens to hold them, in body id order like a list in that order.
TEST_F(CreationExporterTest, ASetOfBodiesIsWrittenInBodyIdOrder) {
  // The body with the higher id is made first, so the order of making cannot pass for the order of
  // ids. A std::set of shared pointers sorts by address, which can differ from run to run.
  auto pHigh = addBody(9, false);
  addShape(21, kBlock, Vec3i(0, 0, 0), pHigh);
  auto pLow = addBody(4, true);
  addShape(22, kPart, Vec3i(3, 0, 0), pLow);
  const std::string sFromSet =
      RigidBody::exportBodiesToBlueprintText(std::set<std::shared_ptr<RigidBody>>{pHigh, pLow}, 0);
  EXPECT_EQ(sFromSet,
            RigidBody::exportBodiesToBlueprintText(std::vector<std::shared_ptr<RigidBody>>{pLow, pHigh}, 0));
  // A list keeps the order it is given. This also shows that the two orders yield different texts,
  // without which the equality above would prove nothing.
  EXPECT_NE(sFromSet,
            RigidBody::exportBodiesToBlueprintText(std::vector<std::shared_ptr<RigidBody>>{pHigh, pLow}, 0));
}

// No writer, or nothing to write: no text, never a lone line feed.
TEST_F(CreationExporterTest, WithoutAWriterOrBodiesThereIsNoText) {
  auto pBody = addBody(5, false);
  addShape(11, kBlock, Vec3i(0, 0, 0), pBody);
  // Checked while a writer is still registered, so the empty text comes from the empty list alone.
  EXPECT_EQ(RigidBody::exportBodiesToBlueprintText(std::vector<std::shared_ptr<RigidBody>>{}, 0), "");
  // Takes a copy of the current hooks and clears just the one, so the others keep working while
  // the writer is gone.
  BodyHooks hooks = getBodyHooks();
  hooks.fnWriteBlueprintText = nullptr;
  setBodyHooks(hooks);
  EXPECT_EQ(RigidBody::exportBodiesToBlueprintText(std::vector<std::shared_ptr<RigidBody>>{pBody}, 0), "");
  EXPECT_TRUE(m_log->contains("No blueprint writer: 1 bodies not exported"));
  // The hooks are shared beyond this test, so the writer must be put back or later exports would
  // find none. The last check confirms that the same body gives a text again.
  registerBlueprintWriter();
  EXPECT_FALSE(
      RigidBody::exportBodiesToBlueprintText(std::vector<std::shared_ptr<RigidBody>>{pBody}, 0).empty());
}

} // namespace creation_exporter_tests
