// Kits in the create-shape request: the kit's blueprint enters the world as one shape group, turned
// and placed by the request, paid with one kit; every refusal leaves neither objects nor a spent item.
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include "RequestTestWorld.h"
#include "body/Lift.h"
#include "core/io/DirectoryManager.h"
#include "creation/ShapeGroup.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kit_placement_tests {

namespace {

// The requests below set neither world nor inventory, so the ids given to addPlayer in SetUp have
// to match the world and the container registered there.
constexpr uint64_t kUser = 0x2200002;
constexpr uint16_t kWorld = 3;
constexpr int32_t kInventory = 200;
const Uuid kTestKit = Uuid::fromString("c0000000-0000-4000-8000-000000000001");

// Drives whole create-shape requests against the default content's kit. SetUp leaves one player
// with an empty inventory and one static base block in the world; each test then puts kits into
// slot 0, sends a record through BuildRequests and reads the outcome from the managers, the
// console or the recorded sounds.
class KitPlacementTest : public RequestTestWorld {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // GTEST_SKIP returns from SetUp and the test body is not run, so m_kit and m_pInventory are
    // not used unset.
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$KIT_TEST_DATA", m_dir.str());
    // Made again now that the data roots are known: it reads their rotation sets.
    m_pShapes.reset();
    // Because of the reset above, the old manager is destroyed before the new one is constructed;
    // plain assignment would let both exist for a moment.
    m_pShapes = std::make_unique<ShapeManager>();
    m_pShapes->loadGameShapeSets();
    // The content is searched by display name, so renaming either shape in the data leaves its id
    // unset here.
    for (const auto& [uuid, def] : m_pShapes->m_shapeMap) {
      if (def.m_name == "Frame kit") m_kit = uuid;
      if (def.m_name == "Wood block") m_wood = uuid;
    }
    ASSERT_FALSE(m_kit.isNil()) << "the default content has no kit";

    // Payment depends on this switch: with it on, a placed kit lowers the inventory count by one.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    addPlayer(1, kUser, 9, kWorld, kInventory);
    // Ten slots of up to 256 items. The container belongs to m_pContainers; the fixture keeps a
    // plain pointer.
    m_pInventory = m_pContainers->createContainer(kInventory, 10, 256);
    m_comm.addClient(kUser);

    // A cell is 0.25 m, so the origin at x = 4 m is world cell 16. The block of 4 by 4 by 1 cells
    // then fills world cells x 16 to 19, y 0 to 3, z 0.
    m_pBody = addBody(70, kWorld, true, Vec3(4.0f, 0.0f, 0.0f));
    m_pBase = addChildShape(m_pBody, 71, m_wood, Vec3i(0, 0, 0), Vec3i(4, 4, 1), 0xFFFFFFFFu);
  }

  // A test kit whose blueprint is the given text.
  void defineTestKit(const std::string& sBlueprint, uint8_t uRestrictions = 0) {
    // Writing again replaces the file, and the map entry below is replaced with it, so a test can
    // call this once per blueprint under the same id.
    writeAll(m_dir / "kit.json", sBlueprint);
    // Copied by value from the real kit, so everything but the id, the path and the restrictions
    // stays as in the default content.
    ShapeDefinition def = *m_pShapes->findDefinition(m_kit);
    def.m_uuid = kTestKit;
    def.m_blueprintPath = "$KIT_TEST_DATA/kit.json";
    def.m_uRestrictions = uRestrictions;
    m_pShapes->m_shapeMap[kTestKit] = def;
  }

  CreateShapeRecord onTerrain(const Uuid& uuid, const Vec3i& position) const {
    CreateShapeRecord r;
    r.uTargetType = BuildTarget::TerrainSurface;
    r.shapeUuid = uuid;
    r.position = position;
    return r;
  }
  // Position is counted in the grid of body 70, not in world cells; 70 and 71 are the ids SetUp
  // gave the base body and its block.
  CreateShapeRecord onBody(const Uuid& uuid, const Vec3i& position) const {
    CreateShapeRecord r = onTerrain(uuid, position);
    r.uTargetType = BuildTarget::Body;
    r.uTargetId = 70;
    r.uTargetShapeId = 71;
    return r;
  }

  // Every registered child shape other than the base one.
  std::vector<std::shared_ptr<ChildShape>> newShapes() const {
    std::vector<std::shared_ptr<ChildShape>> vec;
    // Ids are tried in rising order and unregistered ones give null. The result is sorted by id,
    // and a shape numbered 400 or above would not be seen.
    for (uint32_t u = 0; u < 400; ++u)
      if (auto p = m_pCreations->getChildShape(u); p && p != m_pBase) vec.push_back(p);
    return vec;
  }

  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
  Uuid m_kit, m_wood;
  // Not owned: valid as long as m_pContainers keeps the container.
  Container* m_pInventory = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<ChildShape> m_pBase;
};

} // namespace

TEST_F(KitPlacementTest, KitOnTerrainBecomesOneShapeGroupForOneKit) {
  m_pInventory->setSlot(0, ContainerSlot{m_kit, 2});
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onTerrain(m_kit, Vec3i(8, 4, 0))));
  EXPECT_EQ(m_pInventory->count(m_kit), 1);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  const auto vecShapes = newShapes();
  // Has to stop the test on failure, since the first element is read next.
  ASSERT_EQ(vecShapes.size(), 3u);
  const int32_t iGroup = vecShapes[0]->m_iShapeGroupId;
  std::shared_ptr<ShapeGroup> pGroup = m_pCreations->getShapeGroup(iGroup);
  ASSERT_TRUE(pGroup);
  EXPECT_EQ(pGroup->m_vecChildIds.size(), 3u);
  std::shared_ptr<ChildShape> pRoot = pGroup->getRootShape();
  ASSERT_TRUE(pRoot);
  EXPECT_EQ(pRoot->getUuid(), m_wood);
  std::shared_ptr<RigidBody> pKitBody = pRoot->getBody();
  ASSERT_TRUE(pKitBody);
  EXPECT_NE(pKitBody, m_pBody);
  // The kit stands in a body of its own, so the world has to be handed on from the sender.
  EXPECT_EQ(pKitBody->getWorldId(), kWorld);
  // The static body's origin lies on 16 cells; the root block stands at the requested cell.
  const Vec3 world = pKitBody->getGridOrigin() * 4.0f + Vec3(pRoot->getPosition());
  // Origin and local cell are checked as a sum, so any split between them passes: origin (0, 0, 0)
  // with cell (8, 4, 0) gives 8, 4, 0.
  EXPECT_FLOAT_EQ(world.x, 8.0f);
  EXPECT_FLOAT_EQ(world.y, 4.0f);
  EXPECT_FLOAT_EQ(world.z, 0.0f);
}

TEST_F(KitPlacementTest, KitTurnsWithTheRequestAxes) {
  m_pInventory->setSlot(0, ContainerSlot{m_kit, 1});
  CreateShapeRecord r = onTerrain(m_kit, Vec3i(0, 0, 0));
  r.xAxis = Vec3i(0, 1, 0); // the kit's long block runs along +Y
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  std::shared_ptr<ChildShape> pRoot;
  // Shapes come back by id, which says nothing about their role, so the root is found by its flag.
  for (const auto& p : newShapes())
    if (p->m_bShapeGroupRoot) pRoot = p;
  ASSERT_TRUE(pRoot);
  Vec3i min, max;
  pRoot->getCellBounds(min, max);
  // Comparing the extent leaves the position out. Unturned, the block is 4 cells long in X; with X
  // mapped to +Y the 4 moves to the second component.
  EXPECT_EQ(max - min, Vec3i(1, 4, 1));
}

// The base block fills z = 0 of its body's grid, so cell (0, 0, 0) is taken and (0, 0, 1) is the
// first free layer. The same single kit serves both requests, which works because the refusal
// gives it back or leaves it alone.
TEST_F(KitPlacementTest, KitOnABodyStandsInItsGridAndMayNotOverlapIt) {
  m_pInventory->setSlot(0, ContainerSlot{m_kit, 1});
  // Into the base block: refused, nothing stays, nothing is spent.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), onBody(m_kit, Vec3i(0, 0, 0))));
  EXPECT_TRUE(newShapes().empty());
  EXPECT_EQ(m_pInventory->count(m_kit), 1);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(70).size(), 1u);
  // On top of it.
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onBody(m_kit, Vec3i(0, 0, 1))));
  EXPECT_EQ(m_pInventory->count(m_kit), 0);
  const auto vecShapes = newShapes();
  ASSERT_EQ(vecShapes.size(), 3u);
  std::shared_ptr<RigidBody> pKitBody = vecShapes[0]->getBody();
  // Turns the kit's place into cells of the base body: the distance between the two origins in
  // cells plus the shape's local cell. A z of 1 is the layer that was asked for, whichever origin
  // the kit's body received.
  const Vec3 cell =
      (pKitBody->getGridOrigin() - m_pBody->getGridOrigin()) * 4.0f + Vec3(vecShapes[0]->getPosition());
  EXPECT_FLOAT_EQ(cell.z, 1.0f);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(70).size(), 1u); // the target body keeps its own shapes
}

TEST_F(KitPlacementTest, BrokenBlueprintsAreRefusedAndLeaveNothing) {
  const std::string sBlock = m_wood.toString();
  // szLine is the text the console has to show for the case. The two-group blueprint holds groups
  // that would each be valid alone, so their number is what fails; in the last case root 4 points
  // past a list whose single shape has index 0.
  struct Case {
    const char* szName;
    std::string sBlueprint;
    const char* szLine;
  } cases[] = {
      {"not json", "{\"bodies\": [", ""},
      {"no group", R"({"bodies": [{"childs": [{"shapeId": ")" + sBlock + R"(", "bounds": [1, 1, 1]}]}]})",
       "didnt contain a shape group definition"},
      {"two groups", R"({"bodies": [{"childs": [{"shapeId": ")" + sBlock + R"(", "bounds": [1, 1, 1]}]}],
          "shapeGroups": [{"root": 0, "childs": [0]}, {"root": 0, "childs": [0]}]})",
       "didnt contain a shape group definition"},
      {"unknown shape", R"({"bodies": [{"childs": [{"shapeId": "c0000000-0000-4000-8000-0000000000ee"}]}],
          "shapeGroups": [{"root": 0}]})",
       "does not exist"},
      {"group beyond the shapes",
       R"({"bodies": [{"childs": [{"shapeId": ")" + sBlock + R"(", "bounds": [1, 1, 1]}]}],
          "shapeGroups": [{"root": 4}]})",
       "Json importer exception"},
  };
  for (const Case& c : cases) {
    defineTestKit(c.sBlueprint);
    m_pInventory->setSlot(0, ContainerSlot{kTestKit, 1});
    // Without clearing, a warning from an earlier case could satisfy the checks of this one.
    m_console.clear();
    EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), onTerrain(kTestKit, Vec3i(0, 0, 0))))
        << c.szName;
    EXPECT_TRUE(newShapes().empty()) << c.szName;
    EXPECT_EQ(m_pInventory->count(kTestKit), 1) << c.szName;
    EXPECT_FALSE(m_pContainers->isTransactionOpen()) << c.szName;
    EXPECT_GT(m_console.errorOrWarningCount(""), 0) << c.szName;
    EXPECT_TRUE(m_console.warned(c.szLine)) << c.szName;
  }
}

// The flag 0x08 is set on the kit's definition, not on the block in its blueprint, and has to
// arrive on the new body.
TEST_F(KitPlacementTest, KitKeepsTheRestrictionsOfItsDefinition) {
  defineTestKit(R"({"bodies": [{"childs": [{"shapeId": ")" + m_wood.toString() +
                    R"(", "bounds": [1, 1, 1]}]}], "shapeGroups": [{"root": 0}]})",
                0x08);
  m_pInventory->setSlot(0, ContainerSlot{kTestKit, 1});
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onTerrain(kTestKit, Vec3i(0, 0, 0))));
  const auto vecShapes = newShapes();
  ASSERT_EQ(vecShapes.size(), 1u);
  EXPECT_EQ(vecShapes[0]->getBody()->m_uRestrictions, 0x08);
}

TEST_F(KitPlacementTest, KitWhosePathLeavesTheDataRootsIsBuiltAsItsPart) {
  // Built by hand rather than with defineTestKit, which would point the path at its own temporary
  // file.
  ShapeDefinition def = *m_pShapes->findDefinition(m_kit);
  def.m_uuid = kTestKit;
  def.m_blueprintPath = "$GAME_DATA/../../../etc/hostname";
  m_pShapes->m_shapeMap[kTestKit] = def;
  m_pInventory->setSlot(0, ContainerSlot{kTestKit, 1});
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onBody(kTestKit, Vec3i(0, 0, 1))));
  // The logged path is the one from the definition, with its $GAME_DATA key still unexpanded.
  EXPECT_TRUE(m_console.warned("Failed to build blueprint shape {" + kTestKit.toString() + "} path '" +
                               def.m_blueprintPath + "' is invalid."));
  // The part itself went into the target body; no group came with it.
  ASSERT_EQ(m_pCreations->getBodyChildShapes(70).size(), 2u);
  // Index 0 is the base block and index 1 the added part; a group id of -1 marks a shape that
  // belongs to no group.
  EXPECT_EQ(m_pCreations->getBodyChildShapes(70)[1]->getUuid(), kTestKit);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(70)[1]->m_iShapeGroupId, -1);
}

TEST_F(KitPlacementTest, KitStandsOnlyOnTheSendersOwnEmptyLift) {
  auto addLift = [&](uint32_t uId, uint64_t uOwner) {
    auto pLift = std::make_shared<Lift>(uId, kWorld, uOwner);
    // Gives the object its own shared pointer, as the other hand-made net objects in these tests
    // get before they are registered.
    NetObj::setSelf(pLift);
    pLift->place(Vec3i(0, 0, 0), 0);
    m_pLifts->addLift(pLift);
    return pLift;
  };
  std::shared_ptr<Lift> pOwn = addLift(500, kUser);
  // Owned by a user id other than the sender's, so ownership is what sets it apart from lift 500:
  // both are empty and stand at the same cell.
  std::shared_ptr<Lift> pOther = addLift(501, kUser + 1);
  m_pInventory->setSlot(0, ContainerSlot{m_kit, 3});
  CreateShapeRecord r = onTerrain(m_kit, Vec3i(0, 0, 4));
  r.uTargetType = BuildTarget::Lift;

  r.uTargetId = 501;
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_TRUE(pOther->getBodies().empty());
  r.uTargetId = 999; // no such lift
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_TRUE(newShapes().empty());
  EXPECT_EQ(m_pInventory->count(m_kit), 3);

  // The record is unchanged apart from the lift id, which shows that the earlier refusals came
  // from the target.
  r.uTargetId = 500;
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  ASSERT_EQ(pOwn->getBodies().size(), 1u);
  EXPECT_TRUE((*pOwn->getBodies().begin())->isStaticBody());
  EXPECT_EQ(m_pInventory->count(m_kit), 2);
  // The lift carries a creation now.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_EQ(m_pInventory->count(m_kit), 2);
  EXPECT_EQ(newShapes().size(), 3u);
}

// The target is the terrain here, yet cells held by a body still count. (17, 1, 0) lies inside the
// base block's x 16 to 19 and y 0 to 3; one layer up, (17, 1, 1) is free.
TEST_F(KitPlacementTest, KitMayNotTakeTheCellsOfAStandingCreation) {
  m_pInventory->setSlot(0, ContainerSlot{m_kit, 1});
  // The static base body stands at (16, 0, 0) cells in the world; a kit on the terrain there is
  // refused and nothing of it stays.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), onTerrain(m_kit, Vec3i(17, 1, 0))));
  EXPECT_TRUE(newShapes().empty());
  EXPECT_EQ(m_pInventory->count(m_kit), 1);
  EXPECT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onTerrain(m_kit, Vec3i(17, 1, 1))));
}

TEST_F(KitPlacementTest, APlacedKitSoundsPlacedThenLandsAsItsMainShape) {
  m_pInventory->setSlot(0, ContainerSlot{m_kit, 1});
  // Refused (into the base block): silent.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser), onBody(m_kit, Vec3i(0, 0, 0))));
  // Nothing clears the events later in this test, so the count of two below belongs to the
  // accepted request.
  EXPECT_TRUE(m_comm.getAudioEvents().empty());

  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), onTerrain(m_kit, Vec3i(8, 4, 0))));
  std::shared_ptr<ChildShape> pRoot;
  for (const auto& p : newShapes())
    if (p->m_bShapeGroupRoot) pRoot = p;
  ASSERT_TRUE(pRoot);
  const auto& events = m_comm.getAudioEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sEventName, "Construction - Block placed");
  // Cell (8, 4, 0) times 0.25 m gives (2, 1, 0).
  EXPECT_EQ(events[0].position, Vec3(2.0f, 1.0f, 0.0f));
  EXPECT_TRUE(events[0].mapParameters.empty());
  EXPECT_EQ(events[1].sEventName, "Collision - Single");
  EXPECT_EQ(events[1].position, events[0].position);
  ASSERT_EQ(events[1].mapParameters.size(), 4u);
  // Size follows the mass of the root block, not that of all three shapes.
  EXPECT_FLOAT_EQ(events[1].mapParameters.at("Size"),
                  m_pShapes->getMass(m_wood, pRoot->getSize()) * 1.3020834e-5f);
  // A mass of zero would make both sides of the comparison above zero and let it pass, hence the
  // separate check.
  EXPECT_GT(events[1].mapParameters.at("Size"), 0.0f);
}

} // namespace kit_placement_tests
