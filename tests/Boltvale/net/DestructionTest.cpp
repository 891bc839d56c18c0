// The local player's removal logic: a part goes once its removal time (its shape definition's)
// has passed (never on the update that passes it), long holds report their start, end and
// abandonment, a box dragged over a body's blocks is asked for whole and clamped to the reach (the
// builder's is longer), a drag that loses its plane ends without a request, and unit characters
// and harvestables are taken or removed only when their definitions allow it; a shape on its way
// out is not held; the dragged box is shown as the removal box with its sound following it.
#include "Boltvale/player/Destruction.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/ControllerBase.h"
#include "network/NetObj.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/Visualization.h"

#include "support/AudioMeasure.h"
#include "support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <json/value.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace destruction_test {

namespace {

class DestructionTest : public ::testing::Test {
protected:
  DestructionTest() {
    ShapeDefinition& block = m_shapes.m_shapeMap[m_block];
    block.m_uuid = m_block;
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    ShapeDefinition& part = m_shapes.m_shapeMap[m_part];
    part.m_uuid = m_part;
    part.m_uFlags = ShapeFlag::BoxCollision;
    auto pBody = std::make_shared<StaticBody>(5);
    NetObj::setSelf(pBody);
    pBody->setWorldId(1);
    m_creations.addBody(pBody, nullptr);
    for (const auto& [uId, uuid, x] :
         {std::tuple{11u, m_block, 0}, std::tuple{12u, m_part, 4}, std::tuple{13u, m_part, 6}}) {
      auto pShape = std::make_shared<ChildShape>(uId, uuid, Vec3i(x, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(1, 1, 1), 0xFFFFFFFFu);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
    m_destruction.m_eventCallback = [this](uint8_t uEvent) { m_vecEvents.push_back(uEvent); };
  }

  // A hit on the child shape at index uChild of body 5, from straight above its cell.
  RaycastResult shapeHit(uint32_t uChild) const {
    const auto& vecShapes = m_creations.getBodyChildShapes(5);
    const Vec3i cell = vecShapes.at(uChild)->getPosition();
    RaycastResult hit;
    hit.valid = 1;
    hit.type = PhysicsProxyType::Body;
    hit.objectId = 5;
    hit.childIndex = uChild;
    const btVector3 top(float(cell.x) * 0.25f + 0.125f, 0.125f, 0.25f);
    hit.pointWorld = hit.pointLocal = top;
    hit.normalWorld = hit.normalLocal = btVector3(0, 0, 1);
    hit.originWorld = top + btVector3(0, 0, 2);
    hit.directionWorld = btVector3(0, 0, -5);
    return hit;
  }
  uint32_t indexOf(uint32_t uShapeId) const {
    const auto& vecShapes = m_creations.getBodyChildShapes(5);
    for (uint32_t i = 0; i < vecShapes.size(); ++i)
      if (vecShapes[i] && vecShapes[i]->getId() == uShapeId) return i;
    return 0;
  }

  const Uuid m_block = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
  const Uuid m_part = Uuid::fromString("5ae6a1c9-0000-4000-8000-00000000000a");
  ShapeManager m_shapes;
  CreationManager m_creations;
  Client2ServerEvents m_queues;
  AudioManager m_audio; // before the removal logic, which makes its sound there
  Destruction m_destruction;
  std::vector<uint8_t> m_vecEvents;
};

TEST_F(DestructionTest, APartGoesOnTheFirstUpdateAfterItsRemovalTimeHasPassed) {
  m_shapes.m_shapeMap[m_part].m_fDestroyTime = 0.5f;
  const RaycastResult hit = shapeHit(indexOf(12));
  EXPECT_TRUE(m_destruction.update(Destruction::Pressed, hit, 0.1f)); // starts the hold
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(m_destruction.update(Destruction::Held, hit, 0.1f)); // 0.5 s held: not yet more than 0.5
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  EXPECT_TRUE(m_destruction.update(Destruction::Held, hit, 0.1f)); // 0.6 s
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  EXPECT_TRUE(m_destruction.update(Destruction::Held, hit, 0.1f));
  const auto& queued = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().uBodyId, 5u);
  EXPECT_EQ(queued.front().uShapeId, 12u);
  EXPECT_EQ(queued.front().uTargetType, 4);
  EXPECT_EQ(m_vecEvents, std::vector<uint8_t>{Destruction::ShortHoldCompleted});
}

TEST_F(DestructionTest, LongHoldsReportTheirStartCompletionAndAbandonment) {
  m_destruction.m_removalTime = [](const Uuid&) { return 2.0f; };
  const RaycastResult first = shapeHit(indexOf(12));
  m_destruction.update(Destruction::Pressed, first, 0.5f);
  m_destruction.update(Destruction::Held, first, 0.5f);
  // Another part: the long hold is abandoned.
  EXPECT_FALSE(m_destruction.update(Destruction::Held, shapeHit(indexOf(13)), 0.5f));
  EXPECT_EQ(m_vecEvents,
            (std::vector<uint8_t>{Destruction::LongHoldStarted, Destruction::LongHoldAbandoned}));
  m_vecEvents.clear();
  const RaycastResult second = shapeHit(indexOf(13));
  m_destruction.update(Destruction::Held, second, 0.5f); // starts the hold
  // Held 2.5 s after five more; the next update completes it.
  for (int i = 0; i < 5; ++i)
    m_destruction.update(Destruction::Held, second, 0.5f);
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  m_destruction.update(Destruction::Held, second, 0.5f);
  EXPECT_EQ(m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>().size(), 1u);
  EXPECT_EQ(m_vecEvents,
            (std::vector<uint8_t>{Destruction::LongHoldStarted, Destruction::LongHoldCompleted}));
}

TEST_F(DestructionTest, ABoxDraggedOverTheBlocksIsAskedForWholeWithinTheReach) {
  struct Case {
    bool bBuilder;
    float fCells; // where the ray meets the top plane along x
    int32_t iEnd;
  };
  for (const Case& c : {Case{false, 20.0f, 15}, Case{true, 20.0f, 20}, Case{true, 90.0f, 63}}) {
    const size_t uBefore = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>().size();
    m_vecEvents.clear();
    m_destruction.m_bBuilderCharacter = c.bBuilder;
    const RaycastResult press = shapeHit(indexOf(11));
    EXPECT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
    EXPECT_EQ(m_destruction.getDrag().iValid, 1);
    RaycastResult drag = press;
    drag.originWorld = btVector3(c.fCells * 0.25f + 0.125f, 0.125f, 2.25f);
    EXPECT_TRUE(m_destruction.update(Destruction::Held, drag, 0.025f));
    EXPECT_EQ(m_destruction.getDrag().secondCorner, Vec3i(c.iEnd, 0, 0));
    EXPECT_TRUE(m_destruction.update(Destruction::Released, drag, 0.025f));
    const auto& queued = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>();
    ASSERT_EQ(queued.size(), uBefore + 1);
    EXPECT_EQ(queued.back().uBodyId, 5u);
    EXPECT_EQ(queued.back().uShapeId, 0u);
    EXPECT_EQ(queued.back().areaStart, Vec3i(0, 0, 0));
    EXPECT_EQ(queued.back().areaEnd, Vec3i(c.iEnd + 1, 1, 1));
    EXPECT_EQ(m_vecEvents,
              (std::vector<uint8_t>{Destruction::LongHoldStarted, Destruction::ShortHoldCompleted}));
    EXPECT_EQ(m_destruction.getDrag().iValid, 0);
  }
}

TEST_F(DestructionTest, ADragWhoseRayLeavesItsPlaneEndsWithoutARequest) {
  const RaycastResult press = shapeHit(indexOf(11));
  ASSERT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
  RaycastResult away = press;
  away.directionWorld = btVector3(0, 0, 5); // looking up, away from the plane below
  EXPECT_FALSE(m_destruction.update(Destruction::Held, away, 0.025f));
  EXPECT_EQ(m_destruction.getDrag().iValid, 0);
  EXPECT_FALSE(m_destruction.update(Destruction::Released, away, 0.025f));
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
}

TEST_F(DestructionTest, AShapeOnItsWayOutIsNotHeld) {
  m_shapes.m_shapeMap[m_part].m_fDestroyTime = 0.1f;
  struct Case {
    const char* szName;
    uint32_t uShapeId;
    std::function<void()> going;
  };
  for (const Case& c : {
           Case{"shape being destroyed", 12, [this] { m_creations.getChildShape(12)->setWantsDestroy(); }},
           Case{"its body being destroyed", 13, [this] { m_creations.getBody(5)->setWantsDestroy(); }},
       }) {
    const RaycastResult hit = shapeHit(indexOf(c.uShapeId));
    c.going();
    for (int i = 0; i < 10; ++i)
      EXPECT_FALSE(m_destruction.update(i == 0 ? Destruction::Pressed : Destruction::Held, hit, 0.1f))
          << c.szName;
    EXPECT_FALSE(m_destruction.isHolding()) << c.szName;
    EXPECT_EQ(m_queues.getQueuedCount(), 0u) << c.szName;
  }
}

TEST_F(DestructionTest, TheDraggedBoxIsShownWithItsSoundFollowingItsVolume) {
  Visualization visualization;
  m_creations.getBody(5)->setGridOrigin(Vec3(10.0f, 0.0f, 0.0f));
  const std::shared_ptr<AudioEvent> pSound = m_destruction.getRemovalSound();
  ASSERT_TRUE(pSound);
  EXPECT_EQ(pSound->getName(), "Destruction - Resize");
  const RaycastResult press = shapeHit(indexOf(11));
  ASSERT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
  struct Frame {
    float fCells; // where the ray meets the top plane along x
    int32_t iSizeX;
    bool bTriggered; // the volume changed since the last frame
  };
  std::vector<float> vecTriggeredSizes;
  for (const Frame& f : {Frame{0.0f, 1, false}, Frame{3.0f, 4, true}, Frame{3.0f, 4, false},
                         Frame{7.0f, 8, true}, Frame{-2.0f, 3, true}}) {
    RaycastResult drag = press;
    drag.originWorld = btVector3(f.fCells * 0.25f + 0.125f + 10.0f, 0.125f, 2.25f);
    ASSERT_TRUE(m_destruction.update(Destruction::Held, drag, 0.025f));
    m_destruction.refreshBodyTransform();
    m_destruction.updateVisualization();
    const Visualization::RemovalBox& box = visualization.getRemovalBox();
    EXPECT_EQ(box.iState, 1) << f.fCells;
    EXPECT_EQ(box.iBodyId, 5) << f.fCells;
    EXPECT_EQ(box.size, Vec3i(f.iSizeX, 1, 1)) << f.fCells;
    // The centre of the box's cells, carried into the world by the body's frame.
    const float fMinX = std::min(0.0f, float(f.iSizeX - 1) * (f.fCells < 0.0f ? -1.0f : 1.0f));
    const Vec3 centre((float(f.iSizeX) * 0.5f + fMinX) * 0.25f + 10.0f, 0.125f, 0.125f);
    EXPECT_NEAR(box.transform[3].x, centre.x, 1e-5f) << f.fCells;
    EXPECT_NEAR(box.transform[3].y, centre.y, 1e-5f) << f.fCells;
    EXPECT_NEAR(box.transform[3].z, centre.z, 1e-5f) << f.fCells;
    EXPECT_NEAR(pSound->getPosition().x, centre.x, 1e-5f) << f.fCells;
    EXPECT_EQ(pSound->isStarting(), f.bTriggered) << f.fCells;
    if (pSound->isStarting()) vecTriggeredSizes.push_back(float(f.iSizeX) / 225.0f);
    pSound->requests().bStartRequested = false; // what the hand-over to the audio side does
  }
  // The "size" parameter has no smoothing window: it holds the size of the last trigger.
  ASSERT_FALSE(vecTriggeredSizes.empty());
  EXPECT_NEAR(pSound->getParameter("size"), vecTriggeredSizes.back(), 1e-6f);
  // Released: the request goes and the box is cleared.
  RaycastResult drag = press;
  drag.originWorld = btVector3(-2.0f * 0.25f + 0.125f + 10.0f, 0.125f, 2.25f);
  ASSERT_TRUE(m_destruction.update(Destruction::Released, drag, 0.025f));
  m_destruction.updateVisualization();
  EXPECT_FALSE(visualization.hasRemovalBox());
  EXPECT_EQ(visualization.getRemovalBox().iBodyId, -1);
  EXPECT_EQ(visualization.getRemovalBox().size, Vec3i(1, 1, 1));
  EXPECT_EQ(m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>().size(), 1u);
}

// A creation that stands turned (a quarter turn and a tilt off the world's axes): the dragged cells
// are the body's own, found through its whole frame, and the box is drawn turned with the body.
TEST_F(DestructionTest, ABoxDraggedOverATurnedCreationTakesItsOwnCellsAndIsDrawnTurnedWithIt) {
  Visualization visualization;
  struct Case {
    const char* szName;
    Quat rotation;
  };
  for (const Case& c :
       {Case{"a quarter turn about the vertical", glm::angleAxis(glm::half_pi<float>(), Vec3(0, 0, 1))},
        Case{"tipped off every axis", glm::angleAxis(0.7f, glm::normalize(Vec3(1, 2, 3)))}}) {
    SCOPED_TRACE(c.szName);
    const Vec3 origin(10.0f, -3.0f, 2.0f);
    m_creations.getBody(5)->setPlacement(origin, c.rotation);
    const glm::mat4 frame = glm::translate(glm::mat4(1.0f), origin) * glm::mat4_cast(c.rotation);
    auto toWorld = [&](const Vec3& local, float w) {
      const glm::vec4 v = frame * glm::vec4(local, w);
      return btVector3(v.x, v.y, v.z);
    };
    // Pressed on the block's top, then the ray moves (in the body's frame) over its cell 5 along x.
    RaycastResult press = shapeHit(indexOf(11));
    press.pointWorld = toWorld(Vec3(0.125f, 0.125f, 0.25f), 1.0f);
    press.normalWorld = toWorld(Vec3(0, 0, 1), 0.0f);
    press.originWorld = toWorld(Vec3(0.125f, 0.125f, 2.25f), 1.0f);
    press.directionWorld = toWorld(Vec3(0, 0, -5), 0.0f);
    const size_t uBefore = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>().size();
    ASSERT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
    RaycastResult drag = press;
    drag.originWorld = toWorld(Vec3(5.0f * 0.25f + 0.125f, 0.125f, 2.25f), 1.0f);
    ASSERT_TRUE(m_destruction.update(Destruction::Held, drag, 0.025f));
    EXPECT_EQ(m_destruction.getDrag().secondCorner, Vec3i(5, 0, 0));
    m_destruction.refreshBodyTransform();
    m_destruction.updateVisualization();
    const Visualization::RemovalBox& box = visualization.getRemovalBox();
    EXPECT_EQ(box.size, Vec3i(6, 1, 1));
    // Centred on the six cells in the body's frame, its axes the body's.
    const Vec3 centre = Vec3(frame * glm::vec4(6.0f * 0.125f, 0.125f, 0.125f, 1.0f));
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(box.transform[3][i], centre[i], 1e-4f) << i;
    const glm::mat3 turn(box.transform);
    const glm::mat3 expected = glm::mat3_cast(c.rotation);
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(turn[col][row], expected[col][row], 1e-4f) << col << "," << row;
    ASSERT_TRUE(m_destruction.update(Destruction::Released, drag, 0.025f));
    const auto& queued = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>();
    ASSERT_EQ(queued.size(), uBefore + 1);
    EXPECT_EQ(queued.back().areaStart, Vec3i(0, 0, 0));
    EXPECT_EQ(queued.back().areaEnd, Vec3i(6, 1, 1));
  }
}

// What the player hears of the box: the resize sound, mixed at the box, each time the dragged box's
// volume changes and only then.
TEST_F(DestructionTest, TheResizeSoundIsHeardEachTimeTheDraggedBoxChangesItsVolume) {
  audiotest::GameData data;
  if (!data.isRegistered()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  m_audio.initialize(audiotest::loopbackOutput());
  ASSERT_TRUE(m_audio.getSystem() && m_audio.getSystem()->hasOutput());
  for (const AudioGroupInfo& group : m_audio.getAudioGroups())
    m_audio.setAudioGroupVolume(group.sName, 1.0f);
  Visualization visualization;
  const std::shared_ptr<AudioEvent> pSound = m_destruction.getRemovalSound();
  ASSERT_TRUE(pSound);
  const RaycastResult press = shapeHit(indexOf(11));
  ASSERT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
  struct Frame {
    const char* szName;
    float fCells; // where the ray meets the top plane along x
    bool bHeard;
  };
  uint32_t uSounded = 0;
  for (const Frame& f :
       {Frame{"one block: the box has not changed", 0.0f, false}, Frame{"grown to four", 3.0f, true},
        Frame{"still four", 3.0f, false}, Frame{"shrunk to two", 1.0f, true}}) {
    SCOPED_TRACE(f.szName);
    RaycastResult drag = press;
    drag.originWorld = btVector3(f.fCells * 0.25f + 0.125f, 0.125f, 2.25f);
    ASSERT_TRUE(m_destruction.update(Destruction::Held, drag, 0.025f));
    m_destruction.refreshBodyTransform();
    m_destruction.updateVisualization();
    const std::vector<float> vecMix = audiotest::frames(m_audio, 0.15f);
    if (f.bHeard) {
      EXPECT_GT(audiotest::rms(vecMix), 0.001);
      ++uSounded;
    } else {
      EXPECT_EQ(audiotest::peak(vecMix), 0.0f);
    }
    EXPECT_EQ(pSound->getTimesSounded(), uSounded);
    audiotest::frames(m_audio, 0.3f); // the click has died away
  }
}

// A part whose controller says it may not be erased.
class FixedPart : public ControllerBase {
public:
  explicit FixedPart(uint32_t uId) : ControllerBase(uId, 0) {}
  bool canErase() const override { return false; }
};

TEST_F(DestructionTest, APartItsControllerKeepsIsNotHeld) {
  auto pController = std::make_shared<FixedPart>(40);
  NetObj::setSelf(pController);
  m_creations.addController(40, pController);
  m_creations.getChildShape(12)->m_uControllerId = 40;
  const RaycastResult hit = shapeHit(indexOf(12));
  for (int i = 0; i < 30; ++i)
    EXPECT_FALSE(m_destruction.update(i == 0 ? Destruction::Pressed : Destruction::Held, hit, 0.1f));
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  EXPECT_FALSE(m_destruction.isHolding());
}

// Unit characters are taken when their definition names the item they become; harvestables are
// removed when removable with a removal time (0: on the update after the one that started it).
TEST_F(DestructionTest, CharactersAndHarvestablesGoOnlyWhenTheirDefinitionsAllowIt) {
  CharacterManagerClient characters;
  HarvestableManager harvestables;
  const Uuid kCarried = Uuid::fromString("e0000000-0000-4000-8000-0000000000c1");
  const Uuid kTakeable = Uuid::fromString("e0000000-0000-4000-8000-0000000000c2");
  const Uuid kPlain = Uuid::fromString("e0000000-0000-4000-8000-0000000000c3");
  CharacterDefinition takeable, plain;
  takeable.uuid = kTakeable;
  takeable.characterShape = kCarried;
  plain.uuid = kPlain;
  characters.addCharacterDefinition(takeable);
  characters.addCharacterDefinition(plain);
  for (const auto& [iId, uuid] : {std::pair{21, kTakeable}, std::pair{22, kPlain}}) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_uidCharacterType = uuid;
    characters.addCharacter(pCharacter);
  }
  struct Harvest {
    int32_t iId;
    bool bRemovable;
    std::optional<double> time;
  };
  for (const Harvest& h : {Harvest{31, true, 0.0}, Harvest{32, true, std::nullopt}, Harvest{33, false, 0.0},
                           Harvest{34, true, 1.0}}) {
    auto pHarvestable = std::make_shared<Harvestable>(h.iId, uint16_t(1));
    NetObj::setSelf(pHarvestable);
    pHarvestable->m_bRemovable = h.bRemovable;
    if (h.time) pHarvestable->m_data["removalTime"] = *h.time;
    harvestables.addHarvestable(pHarvestable, "", "");
  }

  struct Case {
    const char* szName;
    PhysicsProxyType eType;
    uint32_t uId;
    int iUpdates;     // updates of 0.125 s on the target, the first a press
    int iQueuedAfter; // the update (1-based) after which the request is queued; 0 never
    bool bConsumed;   // what the first update answers
  };
  for (const Case& c : {
           Case{"takeable unit", PhysicsProxyType::Character, 21, 6, 5, true},
           Case{"character without an item", PhysicsProxyType::Character, 22, 6, 0, false},
           Case{"harvestable of time 0", PhysicsProxyType::Harvestable, 31, 3, 2, true},
           Case{"harvestable without a removal time", PhysicsProxyType::Harvestable, 32, 3, 0, false},
           Case{"harvestable not removable", PhysicsProxyType::Harvestable, 33, 3, 0, false},
           Case{"harvestable of 1 s", PhysicsProxyType::Harvestable, 34, 12, 11, true},
           Case{"harvestable gone", PhysicsProxyType::Harvestable, 35, 3, 0, false},
       }) {
    const size_t uBefore = m_queues.getQueuedCount();
    RaycastResult hit;
    hit.valid = 1;
    hit.type = c.eType;
    hit.objectId = c.uId;
    int iQueuedAt = 0;
    for (int i = 1; i <= c.iUpdates; ++i) {
      const bool bConsumed =
          m_destruction.update(i == 1 ? Destruction::Pressed : Destruction::Held, hit, 0.125f);
      if (i == 1) {
        EXPECT_EQ(bConsumed, c.bConsumed) << c.szName;
      }
      if (iQueuedAt == 0 && m_queues.getQueuedCount() > uBefore) iQueuedAt = i;
    }
    EXPECT_EQ(iQueuedAt, c.iQueuedAfter) << c.szName;
    EXPECT_LE(m_queues.getQueuedCount(), uBefore + 1) << c.szName;
    if (c.iQueuedAfter == 0) continue;
    const auto& vecIds = c.eType == PhysicsProxyType::Character
                             ? m_queues.getQueued<ID_R_COLLECT_UNIT_CLIENT2SERVER>()
                             : m_queues.getQueued<ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER>();
    ASSERT_FALSE(vecIds.empty()) << c.szName;
    EXPECT_EQ(vecIds.back().uObjectId, c.uId) << c.szName;
    m_destruction.update(Destruction::Released, RaycastResult{}, 0.125f);
  }
}

TEST(DestructionTargets, SameTargetByKind) {
  struct Case {
    PhysicsProxyType eType;
    uint32_t a, aChild, b, bChild;
    bool bSame;
  };
  for (const Case& c :
       {Case{PhysicsProxyType::None, 1, 1, 2, 2, true},
        Case{PhysicsProxyType::TerrainSurface, 1, 0, 2, 0, true},
        Case{PhysicsProxyType::Body, 5, 1, 5, 1, true}, Case{PhysicsProxyType::Body, 5, 1, 5, 2, false},
        Case{PhysicsProxyType::Lift, 3, 0, 4, 0, false}, Case{PhysicsProxyType::Joint, 7, 1, 7, 9, true},
        Case{PhysicsProxyType::Harvestable, 7, 0, 8, 0, false},
        Case{PhysicsProxyType::BodyJoint, 7, 0, 7, 0, false}})
    EXPECT_EQ(Destruction::isSameTarget(c.eType, c.a, c.aChild, c.b, c.bChild), c.bSame) << int(c.eType);
}

} // namespace

} // namespace destruction_test
