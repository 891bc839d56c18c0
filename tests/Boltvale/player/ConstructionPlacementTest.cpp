// Where the build logic puts its candidate: parts on a body take the nearest free cell that still
// covers the aimed cell, a block dragged into an obstacle keeps only the growth that fits, a slant
// drags at most 4 x 8 x 8 cells in its own frame, lifts take builds on their top face while they
// carry nothing, joints never go on the ground, and pipes snap their opening onto the aimed pipe's
// (the turn that sets an opening against a surface, the opening distance).
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/Construction.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"
#include "support/EffectTestSupport.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "visualization/Visualization.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace construction_placement_test {

namespace {

const Uuid kBlock = Uuid::fromString("e1000000-0000-4000-8000-000000000001");
const Uuid kSlant = Uuid::fromString("e1000000-0000-4000-8000-000000000002");
const Uuid kPart = Uuid::fromString("e1000000-0000-4000-8000-000000000003");
const Uuid kLongPart = Uuid::fromString("e1000000-0000-4000-8000-000000000004");
const Uuid kBearing = Uuid::fromString("e1000000-0000-4000-8000-000000000005");
const Uuid kPipe = Uuid::fromString("e1000000-0000-4000-8000-000000000006");
const Uuid kWidePipe = Uuid::fromString("e1000000-0000-4000-8000-000000000007");

constexpr uint32_t kBodyId = 10;

// A hit on a face at a point (the frame is the world's), the eye above and to the south, so a
// block's drag plane (the plane of y through the first hit) is met below the eye.
RaycastResult aimAt(PhysicsProxyType type, uint32_t uObject, uint32_t uChild, const Vec3& point,
                    const Vec3& normal) {
  RaycastResult hit;
  hit.valid = 1;
  hit.type = type;
  hit.objectId = uObject;
  hit.childIndex = uChild;
  hit.originWorld = btVector3(point.x, point.y - 2.0f, point.z + 2.0f);
  hit.directionWorld = btVector3(0.0f, 2.0f, -2.0f);
  hit.pointWorld = btVector3(point.x, point.y, point.z);
  hit.pointLocal = hit.pointWorld;
  hit.normalWorld = btVector3(normal.x, normal.y, normal.z);
  hit.normalLocal = hit.normalWorld;
  return hit;
}

RaycastResult onBody(const Vec3& point, uint32_t uBodyId = kBodyId) {
  return aimAt(PhysicsProxyType::Body, uBodyId, 0, point, Vec3(0, 0, 1));
}

class ConstructionPlacementTest : public ::testing::Test {
protected:
  ConstructionPlacementTest() {
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, Vec3i(1, 1, 1));
    define(kSlant, ShapeFlag::Slant | ShapeFlag::SlantCollision, Vec3i(1, 1, 1));
    define(kPart, ShapeFlag::BoxCollision, Vec3i(1, 1, 1));
    define(kLongPart, ShapeFlag::BoxCollision, Vec3i(2, 1, 1));
    define(kBearing, ShapeFlag::BoxCollision | ShapeFlag::Joint | ShapeFlag::Bearing, Vec3i(1, 1, 1));
    define(kPipe, ShapeFlag::BoxCollision | ShapeFlag::Pipe, Vec3i(1, 1, 1)).m_pipeOpenings = {
        PipeOpening{-3, Vec3(0.0f, 0.0f, -0.5f)}, PipeOpening{3, Vec3(0.0f, 0.0f, 0.5f)}};
    define(kWidePipe, ShapeFlag::BoxCollision | ShapeFlag::Pipe, Vec3i(3, 3, 1)).m_pipeOpenings = {
        PipeOpening{3, Vec3(0.0f, 0.0f, 0.5f)}};
    auto pCharacter = std::make_shared<Character>(40);
    pCharacter->m_uWorldId = 1;
    m_characters.addCharacter(pCharacter);
    m_players.addPlayer(3)->m_iCharacterId = 40;
    m_construction.setRequestQueues(&m_queues);
    m_pBody = std::make_shared<DynamicBody>(kBodyId);
    NetObj::setSelf(m_pBody);
    m_creations.addBody(m_pBody, nullptr);
  }

  ShapeDefinition& define(const Uuid& uuid, uint32_t uFlags, const Vec3i& size) {
    ShapeDefinition& definition = m_shapes.m_shapeMap[uuid];
    definition.m_uuid = uuid;
    definition.m_uFlags = uFlags;
    definition.m_size = size;
    return definition;
  }
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const Vec3i& position,
                                       const Vec3i& size = Vec3i(1, 1, 1), const Uuid& uuid = kBlock,
                                       std::shared_ptr<RigidBody> pBody = nullptr) {
    auto p = std::make_shared<ChildShape>(uId, uuid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0u);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody ? pBody : m_pBody);
    return p;
  }
  std::shared_ptr<RigidBody> addBody(uint32_t uId) {
    auto pBody = std::make_shared<DynamicBody>(uId);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
    return pBody;
  }
  // The hotbar slot the inventory applies this frame, which the build requests name.
  void selectSlot(int32_t iSlot) {
    m_player.getInventory().setRequestedSlot(uint32_t(iSlot));
    m_player.getInventory().updateSelection();
  }
  // A press and one update held at the second aim; the release that follows.
  void drag(const Uuid& item, const RaycastResult& press, const RaycastResult& held) {
    m_construction.setItem({item, 1, 1});
    m_construction.update(Construction::KeyPressed, press, 0.025f);
    m_construction.update(Construction::KeyHeld, held, 0.025f);
  }

  NetObjManager m_netObjs;
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  CreationManager m_creations;
  PlayerManager m_players;
  CharacterManager m_characters;
  MyPlayer m_player{3};
  Client2ServerEvents m_queues;
  AudioManager m_audio;
  DefinedEffectManager m_effects{{"Arrow"}};
  Construction m_construction;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(ConstructionPlacementTest, PartsOnABodyTakeTheNearestCellThatStillCoversTheAimedCell) {
  struct Case {
    const char* szName;
    Uuid item;
    std::vector<Vec3i> obstacles; // blocks on top of the 3 x 1 x 1 base
    Vec3 aim;                     // on the base's top face
    int32_t iValidity;
    Vec3i position;
  };
  uint32_t uBodyId = 20, uShapeId = 200;
  for (const Case& c : {
           Case{"free cell on top", kPart, {}, {0.3f, 0.125f, 0.25f}, Construction::Valid, {1, 0, 1}},
           // Centred on the aim the long part would cover (0..1, 0, 1); the cell x 0 is taken, one
           // step toward +x still covers the aimed cell 1.
           Case{"long part beside a block",
                kLongPart,
                {{0, 0, 1}},
                {0.3f, 0.125f, 0.25f},
                Construction::Valid,
                {1, 0, 1}},
           // Both cells beside the aimed one are taken: nothing covers it without overlapping.
           Case{"long part boxed in",
                kLongPart,
                {{0, 0, 1}, {2, 0, 1}},
                {0.3f, 0.125f, 0.25f},
                Construction::None,
                {0, 0, 0}},
       }) {
    SCOPED_TRACE(c.szName);
    const std::shared_ptr<RigidBody> pBody = addBody(uBodyId);
    addShape(uShapeId++, Vec3i(0, 0, 0), Vec3i(3, 1, 1), kBlock, pBody);
    for (const Vec3i& obstacle : c.obstacles)
      addShape(uShapeId++, obstacle, Vec3i(1, 1, 1), kBlock, pBody);
    m_construction.setItem({c.item, 1, 1});
    m_construction.update(Construction::NoInput, onBody(c.aim, uBodyId++), 0.025f);
    EXPECT_EQ(m_construction.getValidity(), c.iValidity);
    if (c.iValidity == Construction::Valid) {
      EXPECT_EQ(m_construction.getPosition(), c.position);
      EXPECT_EQ(m_construction.getAttach(), Vec3i(1, 0, 1));
    }
  }
}

TEST_F(ConstructionPlacementTest, ABlockDraggedIntoAnObstacleKeepsTheGrowthThatFits) {
  addShape(100, Vec3i(0, 0, 0), Vec3i(8, 1, 1));
  addShape(101, Vec3i(4, 0, 1));
  drag(kBlock, onBody({0.125f, 0.125f, 0.25f}), onBody({0.625f, 0.125f, 0.25f}));
  ASSERT_EQ(m_construction.getSize(), Vec3i(3, 1, 1)) << "three cells are free";
  EXPECT_EQ(m_construction.getValidity(), Construction::Valid);
  // Further would run through the block at x 4: the drag stays at the last size that fitted.
  m_construction.update(Construction::KeyHeld, onBody({1.625f, 0.125f, 0.25f}), 0.025f);
  EXPECT_EQ(m_construction.getSize(), Vec3i(3, 1, 1));
  EXPECT_EQ(m_construction.getPosition(), Vec3i(0, 0, 1));
  EXPECT_EQ(m_construction.getState(), Construction::Dragging);
  EXPECT_TRUE(m_construction.update(Construction::KeyReleased, onBody({1.625f, 0.125f, 0.25f}), 0.025f));
  EXPECT_EQ(m_construction.makeRequest().size, Vec3i(3, 1, 1));
  EXPECT_EQ(m_construction.makeRequest().uTargetId, kBodyId);

  // Toward negative x the position moves so that the box still ends at the first cell.
  drag(kBlock, onBody({0.875f, 0.125f, 0.25f}), onBody({0.375f, 0.125f, 0.25f}));
  EXPECT_EQ(m_construction.getPosition(), Vec3i(1, 0, 1));
  EXPECT_EQ(m_construction.getSize(), Vec3i(3, 1, 1));
  EXPECT_EQ(m_construction.getValidity(), Construction::Valid);
}

TEST_F(ConstructionPlacementTest, ASlantDragsAtMostFourByEightByEightInItsOwnFrame) {
  struct Case {
    const char* szName;
    Vec3 to; // the second aim, on the ground
  };
  for (const Case& c : {Case{"far along +x", {9.1f, 0.1f, 0.0f}}, Case{"far along -y", {0.1f, -9.1f, 0.0f}},
                        Case{"one cell", {0.35f, 0.1f, 0.0f}}}) {
    SCOPED_TRACE(c.szName);
    drag(kSlant, aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.1f, 0.1f, 0.0f}, {0, 0, 1}),
         aimAt(PhysicsProxyType::TerrainSurface, 0, 0, c.to, {0, 0, 1}));
    const Vec3i size = m_construction.getSize();
    EXPECT_LE(size.x, 4);
    EXPECT_LE(size.y, 8);
    EXPECT_LE(size.z, 8);
    // The box in the world covers the first cell and reaches toward the aim as far as allowed.
    const Vec3i z = m_construction.getZAxis(), x = m_construction.getXAxis();
    const Vec3i y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    const Vec3i world = x * size.x + y * size.y + z * size.z;
    const Vec3i p = m_construction.getPosition();
    for (int i = 0; i < 2; ++i) {
      const int32_t lo = std::min(p[i], p[i] + world[i]), hi = std::max(p[i], p[i] + world[i]);
      EXPECT_LE(lo, 0) << i;
      EXPECT_GE(hi, 1) << i;
      const int32_t iAimCell = int32_t(std::floor(c.to[i] * 4.0f));
      const int32_t iReach = hi - lo;
      EXPECT_TRUE((iAimCell >= lo && iAimCell < hi) || iReach == 4 || iReach == 8)
          << i << " reach " << iReach;
    }
    EXPECT_EQ(m_construction.getValidity(), Construction::Valid);
    m_construction.update(Construction::KeyReleased,
                          aimAt(PhysicsProxyType::TerrainSurface, 0, 0, c.to, {0, 0, 1}), 0.025f);
    EXPECT_EQ(m_construction.makeRequest().size, size) << "a slant sends its size";
  }
  EXPECT_EQ(m_queues.getQueuedCount(), 3u);
  ASSERT_TRUE(m_construction.getArrowEffect());
  EXPECT_EQ(m_construction.getArrowEffect()->getName(), "Arrow");
  EXPECT_FALSE(m_construction.getArrowEffect()->isPlaying()) << "only a Shift drag shows it";
}

TEST_F(ConstructionPlacementTest, AShiftDragShowsTheArrowACellWideAtTheSlantAndHidesItWithoutShift) {
  InputManager input;
  input.m_arrKeyDown[VirtualKey::Shift] = 1;
  const RaycastResult ground = aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.1f, 0.1f, 0.0f}, {0, 0, 1});
  drag(kSlant, ground, ground);
  const std::shared_ptr<Effect>& pArrow = m_construction.getArrowEffect();
  ASSERT_TRUE(pArrow);
  EXPECT_TRUE(pArrow->isPlaying());
  EXPECT_EQ(pArrow->getScale(), Vec3(0.25f));
  ASSERT_EQ(pArrow->getParameters().count(nameHash("marker")), 1u);
  EXPECT_EQ(pArrow->getParameters().at(nameHash("marker")).asFloat(), 1.0f);
  // At the candidate, the ground's frame being the world's.
  const btVector3& at = m_construction.getCandidateTransform().getOrigin();
  EXPECT_EQ(pArrow->getPosition(), Vec3(at.x(), at.y(), at.z()));
  input.m_arrKeyDown[VirtualKey::Shift] = 0;
  m_construction.update(Construction::KeyHeld, ground, 0.025f);
  EXPECT_FALSE(pArrow->isPlaying());
  // A destroyed effect keeps the scale it had.
  pArrow->destroy();
  pArrow->setScale(Vec3(2.0f));
  EXPECT_EQ(pArrow->getScale(), Vec3(0.25f));
}

// What the request offers to spend: 1 in the free modes, what the hands carry, or with the limited
// inventory what the selected hotbar slot holds (a block or slant counts every stack of it on the
// hotbar), and a candidate that needs more cells than that is blocked.
TEST_F(ConstructionPlacementTest, TheQuantityComesFromTheHandsOrTheHotbarAndLimitsTheCandidate) {
  GameScript rules;
  ContainerManager2 containers;
  Player& player = *m_players.getPlayer(3);
  player.m_iInventoryContainerId = 70;
  player.m_iCarryContainerId = 71;
  Container& hotbar = *containers.createContainer(70, 30, 256);
  Container& hands = *containers.createContainer(71, 1, 256);
  hotbar.setSlot(2, ContainerSlot{kBlock, 2});
  hotbar.setSlot(5, ContainerSlot{kBlock, 3});
  hotbar.setSlot(3, ContainerSlot{kPart, 7});
  hotbar.setSlot(4, ContainerSlot{kPart, 4});
  // The hotbar container's other rows count for blocks too: it is one container.
  hotbar.setSlot(12, ContainerSlot{kBlock, 50});
  struct Case {
    const char* szName;
    bool bLimited;
    ContainerSlot carried;
    int32_t iHotbarSlot;
    Uuid item;
    int32_t iQuantity, iSlot;
  };
  const Case arrCases[] = {
      {"free modes offer one", false, {}, 2, kBlock, 1, 2},
      {"the hands offer what they carry", false, {kPart, 3}, 4, kPart, 3, 0},
      {"the host's copy of a hotbar item is not carried", false, {kBlock, 64}, 2, kBlock, 1, 2},
      {"carried wins in the limited mode too", true, {kBlock, 9}, 2, kBlock, 9, 0},
      {"a block counts every stack of it", true, {}, 2, kBlock, 55, 2},
      {"a part counts its own slot", true, {}, 3, kPart, 7, 3},
      {"an empty slot offers nothing", true, {}, 7, kPart, 0, 7},
  };
  // Without a limited inventory the host keeps the held hotbar item in the hands.
  m_player.setHotbarItem(5, kBlock);
  const RaycastResult ground = aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.1f, 0.1f, 0.0f}, {0, 0, 1});
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    rules.m_gameClass.bEnableLimitedInventory = c.bLimited ? 1 : 0;
    hands.setSlot(0, c.carried);
    selectSlot(c.iHotbarSlot);
    m_construction.setItem({c.item, -1, 1});
    m_construction.update(Construction::NoInput, ground, 0.025f);
    EXPECT_EQ(m_construction.getQuantity(), c.iQuantity);
    const CreateShapeRecord record = m_construction.makeRequest();
    EXPECT_EQ(int32_t(record.uQuantity), c.iQuantity);
    EXPECT_EQ(record.iInventorySlot, c.iSlot);
  }
  // Limited: a part with nothing in its slot is blocked; a block dragged to three cells with two
  // on the hotbar is blocked, with more it is valid again.
  hands.setSlot(0, ContainerSlot{});
  rules.m_gameClass.bEnableLimitedInventory = 1;
  m_construction.update(Construction::NoInput, ground, 0.025f);
  EXPECT_EQ(m_construction.getValidity(), Construction::Blocked) << "empty slot";
  hotbar.setSlot(12, ContainerSlot{});
  hotbar.setSlot(5, ContainerSlot{});
  selectSlot(2);
  drag(kBlock, ground, aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.6f, 0.1f, 0.0f}, {0, 0, 1}));
  const RaycastResult far = aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.6f, 0.1f, 0.0f}, {0, 0, 1});
  m_construction.update(Construction::KeyHeld, far, 0.025f);
  ASSERT_EQ(m_construction.getSize().x * m_construction.getSize().y * m_construction.getSize().z, 3);
  EXPECT_EQ(m_construction.getValidity(), Construction::Blocked) << "three cells, two blocks";
  hotbar.setSlot(5, ContainerSlot{kBlock, 1});
  m_construction.update(Construction::KeyHeld, far, 0.025f);
  m_construction.update(Construction::KeyHeld, far, 0.025f);
  EXPECT_EQ(m_construction.getValidity(), Construction::Valid) << "three cells, three blocks";
}

// A part with rotation variants is built as the variant its rotation names, turned no further, and
// its rotation steps through the variants and is remembered apart from the other parts'.
TEST_F(ConstructionPlacementTest, APartWithRotationVariantsIsBuiltAsTheVariantOfItsRotation) {
  const Uuid kTurning = Uuid::fromString("e1000000-0000-4000-8000-000000000010");
  const std::vector<Uuid> vecVariants = {Uuid::fromString("e1000000-0000-4000-8000-000000000011"),
                                         Uuid::fromString("e1000000-0000-4000-8000-000000000012"),
                                         Uuid::fromString("e1000000-0000-4000-8000-000000000013")};
  define(kTurning, ShapeFlag::BoxCollision, Vec3i(1, 1, 1));
  for (const Uuid& variant : vecVariants) {
    define(variant, ShapeFlag::BoxCollision, Vec3i(1, 1, 1));
    m_shapes.m_rotationVariantOwnerMap[variant] = kTurning;
  }
  m_shapes.m_rotationVariantMap[kTurning] = vecVariants;
  const RaycastResult ground = aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.1f, 0.1f, 0.0f}, {0, 0, 1});
  auto built = [&]() {
    m_construction.update(Construction::NoInput, ground, 0.025f);
    return m_construction.makeRequest();
  };
  m_construction.setItem({kTurning, -1, 1});
  struct Step {
    int iTurns; // + forward, - back
    size_t uVariant;
  };
  EXPECT_EQ(built().shapeUuid, vecVariants[0]);
  for (const Step& step : {Step{1, 1}, Step{2, 0}, Step{-1, 2}}) {
    for (int i = 0; i < std::abs(step.iTurns); ++i)
      m_construction.rotate(step.iTurns > 0);
    const CreateShapeRecord record = built();
    EXPECT_EQ(record.shapeUuid, vecVariants[step.uVariant]) << step.iTurns;
    EXPECT_EQ(record.selectedItemUuid, kTurning);
    EXPECT_EQ(m_construction.getZAxis(), Vec3i(0, 0, 1)) << "the variant is the turn";
    EXPECT_EQ(m_construction.getXAxis(), Vec3i(1, 0, 0));
  }
  // Another part and back: each keeps its own rotation.
  m_construction.setItem({kPart, -1, 1});
  built();
  m_construction.rotate(true);
  m_construction.setItem({kTurning, -1, 1});
  EXPECT_EQ(m_construction.getRotation(), 2);
  EXPECT_EQ(built().shapeUuid, vecVariants[2]);
}

// A kit's blueprint is parsed once as a preview with ids no real object has; the candidate is blocked
// unless every shape of the kit is free where the kit would go, and a kit whose blueprint is no
// creation cannot be aimed with.
TEST_F(ConstructionPlacementTest, AKitIsBlockedUnlessEveryShapeOfItsBlueprintIsFree) {
  TempDir dir;
  DirectoryManager directories;
  DirectoryManager::addKey("$KIT_PREVIEW_DATA", dir.str());
  const Uuid kKit = Uuid::fromString("e1000000-0000-4000-8000-000000000020");
  define(kKit, ShapeFlag::BoxCollision | ShapeFlag::Blueprint, Vec3i(1, 1, 1)).m_blueprintPath =
      "$KIT_PREVIEW_DATA/kit.json";
  // Two blocks along x.
  writeAll(dir / "kit.json", R"({"version": 4, "bodies": [{"type": 0, "childs": [
      {"shapeId": ")" + kBlock.toString() +
                                 R"(", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1},
       "xaxis": 1, "zaxis": 3},
      {"shapeId": ")" + kBlock.toString() +
                                 R"(", "pos": {"x": 1, "y": 0, "z": 0}, "bounds": {"x": 1, "y": 1, "z": 1},
       "xaxis": 1, "zaxis": 3}]}]})");
  addShape(100, Vec3i(0, 0, 0), Vec3i(3, 1, 1));
  const RaycastResult top = onBody({0.125f, 0.125f, 0.25f});
  m_construction.setItem({kKit, -1, 1});
  m_construction.update(Construction::NoInput, top, 0.025f);
  ASSERT_NE(m_construction.getPreview(), nullptr);
  ASSERT_EQ(m_construction.getPreview()->vecChildShapes.size(), 2u);
  ASSERT_EQ(m_construction.getPreview()->vecBodies.size(), 1u);
  EXPECT_EQ(m_construction.getPreview()->vecBodies[0]->getBodyId(), int32_t(0x80000000u))
      << "a body id no real body has";
  EXPECT_EQ(m_construction.getPosition(), Vec3i(0, 0, 1));
  EXPECT_EQ(m_construction.getValidity(), Construction::Valid);
  // A block where the kit's second shape would go.
  addShape(101, Vec3i(1, 0, 1));
  m_construction.update(Construction::NoInput, top, 0.025f);
  EXPECT_EQ(m_construction.getValidity(), Construction::Blocked);
  // A blueprint that is no creation: the aim fails until the key is released.
  writeAll(dir / "kit.json", R"({"bodies": [{"childs": [{"shapeId": "not a uuid"}]}]})");
  const Uuid kBrokenKit = Uuid::fromString("e1000000-0000-4000-8000-000000000021");
  define(kBrokenKit, ShapeFlag::BoxCollision | ShapeFlag::Blueprint, Vec3i(1, 1, 1)).m_blueprintPath =
      "$KIT_PREVIEW_DATA/kit.json";
  m_construction.setItem({kBrokenKit, -1, 1});
  m_construction.update(Construction::KeyPressed, top, 0.025f);
  EXPECT_EQ(m_construction.getState(), Construction::BlockedUntilRelease);
  EXPECT_EQ(m_construction.getPreview(), nullptr);
}

// An item that cannot be aimed with leaves no candidate of the last aim standing: what the frame
// shows as valid (the ghost, the cross-hair) is what a click builds.
TEST_F(ConstructionPlacementTest, AnItemThatCannotBeAimedWithLeavesNoValidCandidateOfTheLastAim) {
  TempDir dir;
  DirectoryManager directories;
  DirectoryManager::addKey("$KIT_PREVIEW_DATA", dir.str());
  writeAll(dir / "kit.json", R"({"bodies": [{"childs": [{"shapeId": "not a uuid"}]}]})");
  const Uuid kBrokenKit = Uuid::fromString("e1000000-0000-4000-8000-000000000022");
  define(kBrokenKit, ShapeFlag::BoxCollision | ShapeFlag::Blueprint, Vec3i(1, 1, 1)).m_blueprintPath =
      "$KIT_PREVIEW_DATA/kit.json";
  addShape(100, Vec3i(0, 0, 0), Vec3i(3, 1, 1));
  const RaycastResult top = onBody({0.125f, 0.125f, 0.25f});
  m_construction.setItem({kBlock, -1, 1});
  m_construction.update(Construction::NoInput, top, 0.025f);
  ASSERT_EQ(m_construction.getValidity(), Construction::Valid);
  m_construction.setItem({kBrokenKit, -1, 1});
  m_construction.update(Construction::NoInput, top, 0.025f);
  EXPECT_EQ(m_construction.getState(), Construction::BlockedUntilRelease);
  EXPECT_EQ(m_construction.getValidity(), Construction::None) << "the block's candidate shown for the kit";
  EXPECT_TRUE(m_construction.getAttachJoints().empty());
  m_construction.update(Construction::KeyPressed, top, 0.025f);
  m_construction.update(Construction::KeyReleased, top, 0.025f);
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
}

// What the frame shows of the build: the candidate where it stands with its state, the drag preview
// once the key was held a moment, and nothing over a shape that forbids building on it.
TEST_F(ConstructionPlacementTest, TheVisualisationShowsTheCandidateTheDragAndNothingOverAForbiddingShape) {
  Visualization visualization;
  const RaycastResult ground = aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.1f, 0.1f, 0.0f}, {0, 0, 1});
  m_construction.setItem({kPart, -1, 1});
  m_construction.update(Construction::NoInput, ground, 0.025f);
  m_construction.updateVisualization();
  const Visualization::ShapePreview& preview = visualization.getShapePreview();
  EXPECT_TRUE(preview.bShown);
  EXPECT_EQ(preview.iState, 1);
  EXPECT_FALSE(preview.bBlocked);
  EXPECT_EQ(preview.shapeUuid, kPart);
  const btVector3& at = m_construction.getCandidateTransform().getOrigin();
  EXPECT_EQ(preview.position, Vec3(at.x(), at.y(), at.z()));
  EXPECT_EQ(preview.zAxis, Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(visualization.getDragPreview().bShown);
  // Held for 0.1 s: the drag preview from where the press was; the release hides it.
  m_construction.update(Construction::KeyPressed, ground, 0.025f);
  m_construction.update(Construction::KeyHeld, ground, 0.05f);
  m_construction.updateVisualization();
  EXPECT_FALSE(visualization.getDragPreview().bShown) << "not yet";
  m_construction.update(Construction::KeyHeld, ground, 0.05f);
  m_construction.updateVisualization();
  EXPECT_TRUE(visualization.getDragPreview().bShown);
  EXPECT_EQ(visualization.getDragPreview().point, Vec3(0.1f, 0.1f, 0.0f));
  m_construction.update(Construction::KeyReleased, ground, 0.025f);
  m_construction.updateVisualization();
  EXPECT_FALSE(visualization.getDragPreview().bShown);
  // An item that cannot be built: nothing computed.
  m_construction.setItem({Uuid::fromString("e1000000-0000-4000-8000-0000000000ff"), -1, 1});
  m_construction.update(Construction::NoInput, ground, 0.025f);
  m_construction.updateVisualization();
  EXPECT_EQ(visualization.getShapePreview().iState, 0);
  // Aimed at a shape that forbids building: hidden.
  GameScript rules;
  rules.m_gameClass.bEnableRestrictions = 1;
  m_shapes.m_shapeMap[kBlock].m_uRestrictionMask = 0x02;
  m_shapes.m_shapeMap[kBlock].m_uRestrictions = 0x02;
  addShape(100, Vec3i(0, 0, 0));
  m_construction.setItem({kPart, -1, 1});
  m_construction.update(Construction::NoInput, onBody({0.125f, 0.125f, 0.25f}), 0.025f);
  m_construction.updateVisualization();
  EXPECT_FALSE(visualization.getShapePreview().bShown);
}

TEST_F(ConstructionPlacementTest, AShapeOverAFreeJointEndAttachesItHighlightedAndDrilled) {
  // A block at the origin carries a bearing on its top face: its free end is its own cell (0,0,1).
  const std::shared_ptr<ChildShape> pHost = addShape(100, Vec3i(0, 0, 0));
  addShape(101, Vec3i(3, 0, 0));
  auto pBearing = std::make_shared<RotationalJoint>(70, kBearing, 0u);
  NetObj::setSelf(pBearing);
  pBearing->setBodyA(m_pBody);
  pBearing->setChildShapeA(100);
  pBearing->m_posA = Vec3i(0, 0, 1);
  pHost->addJoint(70, pBearing->m_posA);
  ASSERT_TRUE(m_creations.addJoint(pBearing));
  m_effects.addDefinition("BearingDrill - Use", 4);
  Visualization visualization;
  struct Case {
    const char* szName;
    Vec3 aim;           // on the top face of a block of the body
    uint32_t uShapeBId; // the bearing's other end: 0 while free
    bool bAttached;
  };
  for (const Case& c : {Case{"over the free end", {0.125f, 0.125f, 0.25f}, 0, true},
                        Case{"over another block", {0.875f, 0.125f, 0.25f}, 0, false},
                        Case{"over a complete joint", {0.125f, 0.125f, 0.25f}, 55, false}}) {
    SCOPED_TRACE(c.szName);
    pBearing->setChildShapeB(c.uShapeBId);
    RaycastResult hit = onBody(c.aim);
    hit.childIndex = c.aim.x > 0.5f ? 1 : 0;
    m_construction.setItem({kBlock, 1, 1});
    m_construction.update(Construction::NoInput, hit, 0.025f);
    ASSERT_EQ(m_construction.getValidity(), Construction::Valid);
    EXPECT_EQ(m_construction.getAttachJoints().size(), c.bAttached ? 1u : 0u);
    m_construction.updateVisualization();
    EXPECT_EQ(visualization.isJointHighlightOn(), c.bAttached);
    EXPECT_EQ(visualization.getHighlightedJoints(),
              c.bAttached ? std::vector<uint32_t>{70} : std::vector<uint32_t>{});
    // Building there drills every attached joint, at the joint in the character's world.
    m_effects.takePlayedEffects();
    m_construction.update(Construction::KeyPressed, hit, 0.025f);
    m_construction.update(Construction::KeyReleased, hit, 0.025f);
    const std::vector<PlayedEffect> vecPlayed = m_effects.takePlayedEffects();
    ASSERT_EQ(vecPlayed.size(), c.bAttached ? 1u : 0u);
    if (c.bAttached) {
      EXPECT_EQ(vecPlayed[0].uNameHash, EffectManager::hashName("BearingDrill - Use"));
      EXPECT_EQ(vecPlayed[0].uWorldId, 1);
      const btVector3 at = pBearing->getLocalTransformA().getOrigin();
      EXPECT_NEAR(vecPlayed[0].position.z, float(at.z()), 1e-5f);
    }
    // Released, nothing is attached any more.
    EXPECT_TRUE(m_construction.getAttachJoints().empty());
  }
}

// A shape aimed at a face whose shape hosts a joint at the attach cell is requested onto that
// joint; the character hears a build onto a bearing apart from other builds, and nothing of a
// carried item built with the limited inventory.
TEST_F(ConstructionPlacementTest, AJointAtTheAttachCellBecomesTheRequestsTarget) {
  const Uuid kSpring = Uuid::fromString("e1000000-0000-4000-8000-000000000008");
  const Uuid kCarried = Uuid::fromString("e1000000-0000-4000-8000-000000000009");
  define(kSpring, ShapeFlag::BoxCollision | ShapeFlag::Joint | ShapeFlag::Spring, Vec3i(1, 1, 1));
  define(kCarried, ShapeFlag::BoxCollision | ShapeFlag::CarryItem, Vec3i(1, 1, 1));
  // Blocks at x 0, 3 and 6; a bearing on top of the first, a spring on top of the second.
  const std::shared_ptr<ChildShape> pFirst = addShape(100, Vec3i(0, 0, 0));
  const std::shared_ptr<ChildShape> pSecond = addShape(101, Vec3i(3, 0, 0));
  addShape(102, Vec3i(6, 0, 0));
  auto hostJoint = [&](std::shared_ptr<Joint> pJoint, const std::shared_ptr<ChildShape>& pHost) {
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_pBody);
    pJoint->setChildShapeA(pHost->getId());
    pJoint->m_posA = pHost->getPosition() + Vec3i(0, 0, 1);
    pHost->addJoint(pJoint->getId(), pJoint->m_posA);
    EXPECT_TRUE(m_creations.addJoint(pJoint));
  };
  hostJoint(std::make_shared<RotationalJoint>(70, kBearing, 0u), pFirst);
  // A spring of no length: a shape in its cell covers its free end, as with the bearing.
  auto pSpring = std::make_shared<SpringJoint>(71, kSpring, 0u);
  pSpring->m_uSpringLength = 0;
  hostJoint(pSpring, pSecond);
  std::vector<int> vecEvents;
  m_construction.m_buildListener = [&vecEvents](int iEvent) { vecEvents.push_back(iEvent); };
  struct Case {
    const char* szName;
    Uuid item;
    float fAimX; // on the top face of the block below
    uint32_t uChild;
    uint8_t uKind;
    uint32_t uTargetId, uTargetShapeId;
    std::vector<int> vecEvents;
  };
  for (const Case& c : {
           Case{"onto a bearing's end", kBlock, 0.125f, 0, 8, 70, 0, {2}},
           Case{"onto a spring's end", kBlock, 0.875f, 1, 8, 71, 0, {1}},
           Case{"onto a block with no joint", kBlock, 1.625f, 2, 4, kBodyId, 102, {1}},
           Case{"a part onto a bearing's end", kPart, 0.125f, 0, 8, 70, 0, {2}},
       }) {
    SCOPED_TRACE(c.szName);
    vecEvents.clear();
    RaycastResult hit = onBody({c.fAimX, 0.125f, 0.25f});
    hit.childIndex = c.uChild;
    m_construction.setItem({c.item, 1, 1});
    m_construction.update(Construction::NoInput, hit, 0.025f);
    ASSERT_EQ(m_construction.getValidity(), Construction::Valid);
    const CreateShapeRecord record = m_construction.makeRequest();
    EXPECT_EQ(record.uTargetType, c.uKind);
    EXPECT_EQ(record.uTargetId, c.uTargetId);
    EXPECT_EQ(record.uTargetShapeId, c.uTargetShapeId);
    const size_t uBefore = m_queues.getQueuedCount();
    m_construction.update(Construction::KeyPressed, hit, 0.025f);
    EXPECT_TRUE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
    ASSERT_EQ(m_queues.getQueuedCount(), uBefore + 1);
    EXPECT_EQ(m_queues.getQueued<ID_R_CREATE_SHAPE_CLIENT2SERVER>().back().uTargetId, c.uTargetId);
    EXPECT_EQ(vecEvents, c.vecEvents);
  }

  // A second joint in the bearing's cell is reported; the first one added takes the shape.
  auto pSecondSpring = std::make_shared<SpringJoint>(72, kSpring, 0u);
  pSecondSpring->m_uSpringLength = 0;
  hostJoint(pSecondSpring, pFirst);
  {
    AssertCapture asserts;
    RaycastResult hit = onBody({0.125f, 0.125f, 0.25f});
    m_construction.setItem({kBlock, 1, 1});
    const size_t uBefore = m_queues.getQueuedCount();
    m_construction.update(Construction::KeyPressed, hit, 0.025f);
    EXPECT_TRUE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
    ASSERT_EQ(m_queues.getQueuedCount(), uBefore + 1);
    EXPECT_EQ(m_queues.getQueued<ID_R_CREATE_SHAPE_CLIENT2SERVER>().back().uTargetId, 70u);
    EXPECT_EQ(asserts.exactCount("joints.size() == 1"), 1u);
  }

  // What the hands carry, built with the limited inventory, raises no build event.
  GameScript rules;
  ContainerManager2 containers;
  m_players.getPlayer(3)->m_iCarryContainerId = 71;
  containers.createContainer(71, 1, 256)->setSlot(0, ContainerSlot{kCarried, 1});
  for (const bool bLimited : {false, true}) {
    SCOPED_TRACE(bLimited ? "limited" : "free");
    rules.m_gameClass.bEnableLimitedInventory = bLimited ? 1 : 0;
    vecEvents.clear();
    RaycastResult hit = onBody({1.625f, 0.125f, 0.25f});
    hit.childIndex = 2;
    m_construction.setItem({kCarried, 1, 1});
    m_construction.update(Construction::NoInput, hit, 0.025f);
    m_construction.update(Construction::KeyPressed, hit, 0.025f);
    EXPECT_TRUE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
    EXPECT_EQ(vecEvents, bLimited ? std::vector<int>{} : std::vector<int>{1});
  }
}

// With the limited inventory the slot offered is the selected slot of the hotbar row the
// inventory shows: row r, slot s is container slot r x 10 + s.
TEST_F(ConstructionPlacementTest, TheInventorysHotbarRowNamesTheSlotOffered) {
  GameScript rules;
  rules.m_gameClass.bEnableLimitedInventory = 1;
  ContainerManager2 containers;
  m_players.getPlayer(3)->m_iInventoryContainerId = 70;
  Container& inventory = *containers.createContainer(70, 30, 256);
  inventory.setSlot(3, ContainerSlot{kPart, 2});
  inventory.setSlot(13, ContainerSlot{kPart, 6});
  inventory.setSlot(23, ContainerSlot{kPart, 8});
  const RaycastResult ground = aimAt(PhysicsProxyType::TerrainSurface, 0, 0, {0.1f, 0.1f, 0.0f}, {0, 0, 1});
  m_player.selectHotbarSlot(3);
  for (const auto& [uRow, iQuantity] : {std::pair{1u, 6}, std::pair{2u, 8}, std::pair{0u, 2}}) {
    SCOPED_TRACE(testing::Message() << "row " << uRow);
    m_player.getInventory().setHotbarRow(uRow);
    m_player.getInventory().updateSelection();
    m_construction.setItem({kPart, -1, 1});
    m_construction.update(Construction::NoInput, ground, 0.025f);
    EXPECT_EQ(m_construction.getQuantity(), iQuantity);
    EXPECT_EQ(m_construction.makeRequest().iInventorySlot, 3) << "the request names the slot of the row";
  }
}

TEST_F(ConstructionPlacementTest, LiftsGroundAndJointsDecideWhatMayBeBuilt) {
  LiftManager lifts;
  auto pLift = std::make_shared<Lift>(7, 1, 99);
  ASSERT_TRUE(lifts.addLift(pLift));
  struct Case {
    const char* szName;
    Uuid item;
    RaycastResult hit;
    int32_t iValidity;
    int32_t iState; // after a press
  };
  const Vec3 top(0.1f, 0.1f, 0.5f);
  // A side face seen from +x.
  auto side = [&](uint32_t uLift) {
    RaycastResult hit = aimAt(PhysicsProxyType::Lift, uLift, 1, top, {1, 0, 0});
    hit.originWorld = btVector3(top.x + 2.0f, top.y, top.z + 2.0f);
    hit.directionWorld = btVector3(-2.0f, 0.0f, -2.0f);
    return hit;
  };
  for (const Case& c : {
           Case{"lift top", kPart, aimAt(PhysicsProxyType::Lift, 7, 1, top, {0, 0, 1}), Construction::Valid,
                Construction::Dragging},
           // The side of a lift refuses quietly: no placement, and no block until release.
           Case{"lift side", kPart, side(7), Construction::None, Construction::Dragging},
           Case{"gone lift side is ground", kPart, side(8), Construction::Valid, Construction::Dragging},
           Case{"joint on the ground", kBearing,
                aimAt(PhysicsProxyType::TerrainSurface, 0, 0, top, {0, 0, 1}), Construction::None,
                Construction::BlockedUntilRelease},
       }) {
    SCOPED_TRACE(c.szName);
    m_construction.setItem({c.item, 1, 1});
    m_construction.update(Construction::KeyReleased, c.hit, 0.025f);
    m_construction.update(Construction::NoInput, c.hit, 0.025f);
    m_construction.update(Construction::KeyPressed, c.hit, 0.025f);
    EXPECT_EQ(m_construction.getValidity(), c.iValidity);
    EXPECT_EQ(m_construction.getState(), c.iState);
    m_construction.update(Construction::KeyReleased, c.hit, 0.025f);
  }
  // A lift that carries a creation takes nothing more, even on its top.
  pLift->placeBody(m_pBody);
  m_construction.setItem({kPart, 1, 1});
  m_construction.update(Construction::NoInput, aimAt(PhysicsProxyType::Lift, 7, 1, top, {0, 0, 1}), 0.025f);
  EXPECT_EQ(m_construction.getValidity(), Construction::None);
}

TEST_F(ConstructionPlacementTest, APipeSnapsItsOpeningOntoTheAimedPipe) {
  // The wide pipe's opening is the middle of its top; aimed at a corner cell, the new pipe moves
  // there.
  addShape(100, Vec3i(0, 0, 0), Vec3i(3, 3, 1), kWidePipe);
  m_construction.setItem({kPipe, 1, 1});
  m_construction.update(Construction::NoInput, onBody({0.125f, 0.125f, 0.25f}), 0.025f);
  EXPECT_EQ(m_construction.getPosition(), Vec3i(1, 1, 1));
  EXPECT_EQ(m_construction.getValidity(), Construction::Valid);
  // A part that is no pipe stays where it was aimed.
  m_construction.setItem({kPart, 1, 1});
  m_construction.update(Construction::NoInput, onBody({0.125f, 0.125f, 0.25f}), 0.025f);
  EXPECT_EQ(m_construction.getPosition(), Vec3i(0, 0, 1));
}

TEST(ConstructionPipes, TheTurnSetsTheOpeningAgainstTheSurfaceAndTurnsAboutIt) {
  const std::vector<Vec3i> vecAxes = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3i& opening : vecAxes) {
    for (const Vec3i& normal : vecAxes) {
      Vec3i previousX;
      for (int32_t iRotation = 0; iRotation < 5; ++iRotation) {
        Vec3i z, x;
        Construction::reorientToOpening(opening, normal, iRotation, z, x);
        const Vec3i y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
        const Vec3i facing = x * opening.x + y * opening.y + z * opening.z;
        EXPECT_EQ(facing, -normal) << "opening " << Vec3i::toAxis(opening) << " normal "
                                   << Vec3i::toAxis(normal);
        EXPECT_EQ(z.x * x.x + z.y * x.y + z.z * x.z, 0);
        if (iRotation > 0) {
          // One more quarter turn about the normal each step, back where it started after four.
          const Vec3i turned(normal.y * previousX.z - normal.z * previousX.y,
                             normal.z * previousX.x - normal.x * previousX.z,
                             normal.x * previousX.y - normal.y * previousX.x);
          const int32_t iAlong = previousX.x * normal.x + previousX.y * normal.y + previousX.z * normal.z;
          EXPECT_EQ(x, iAlong != 0 ? previousX : turned) << iRotation;
        }
        previousX = x;
      }
    }
  }
}

TEST(ConstructionPipes, OpeningDistanceIsTheSquaredRoundedGap) {
  struct Case {
    Vec3 target, candidate;
    btVector3 targetShift, candidateShift;
    int32_t iScore;
  };
  for (const Case& c : {Case{{0, 0, 0.5f}, {0, 0, -0.5f}, {0, 0, 0}, {0, 0, 1}, 0},
                        Case{{1.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 4},  // 1.5 rounds away to 2
                        Case{{0, -1.5f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 4}, // and -1.5 to -2
                        Case{{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {0, 4, 0}, 25}}) {
    PipeOpening target{3, c.target}, candidate{-3, c.candidate};
    const btTransform a(btMatrix3x3::getIdentity(), c.targetShift),
        b(btMatrix3x3::getIdentity(), c.candidateShift);
    EXPECT_EQ(Construction::pipeOpeningDistance(target, a, candidate, b), c.iScore);
  }
}

} // namespace

} // namespace construction_placement_test
