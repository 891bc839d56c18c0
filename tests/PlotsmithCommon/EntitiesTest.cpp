// The entity manager of the tile editor: creation from typed arguments, ids, the entity list and
// its id map, destruction, the selection, the pick spheres in the editor's picking world, the
// reset, the selection's transform edits and its gizmo drag; the engine services it makes and
// steps.
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "core/MessageManager.h"
#include "editor/TransformTool.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "platform/concurrency/Parallel.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TestEntityKind.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <xxhash.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace entities_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

// The quaternion is written with w first, so this is the identity rotation. The scale defaults to
// one, which lets a test compare a whole transform by naming just the position it expects.
Transform at(float fX, float fY, float fZ, const Vec3& vScale = Vec3(1.0f)) {
  return Transform(Vec3(fX, fY, fZ), Quat(1.0f, 0.0f, 0.0f, 0.0f), vScale);
}

// Fixture around a full editor core whose entity kinds are test doubles. The doubles record what
// the manager asks of them, so a test can compare the manager's own list, map and selection with
// what the kinds were told. Tests create entities right away, which relies on the core starting
// with a tile open.
class EntitiesTest : public testing::Test {
protected:
  void SetUp() override {
    // A test kind in every slot but the selector's, which is the editor's own.
    for (plotsmith::EntityTypeId e = 0; e < plotsmith::EntityTypeId_COUNT; ++e) {
      // The selector slot keeps the core's own kind, so its entry in m_arrKinds stays null.
      // kind(EntityTypeId_Selector) would dereference that null, and loops over the array have to
      // test for it.
      if (e == plotsmith::EntityTypeId_Selector) continue;
      // The last argument is the kind's group bit, one per type id: type id 1 gives 0x4 << 1 = 8.
      // The same bit is expected later as the collision group of the pick sphere and in the mask
      // of visible kinds.
      auto pKind = std::make_unique<TestEntityKind>(e, 1, 0x4u << e);
      // The raw pointer has to be taken before the move below, which hands ownership to the
      // manager and leaves pKind empty.
      m_arrKinds[e] = pKind.get();
      entities().setKind(std::move(pKind));
    }
  }

  plotsmith::Entities& entities() { return *m_core.m_pEntities; }
  TestEntityKind& kind(plotsmith::EntityTypeId e) { return *m_arrKinds[e]; }
  // Shortest way to an entity: type and transform are set and the payload is left as a default
  // EntityCreateArgs has it. A refused creation comes back as a null Entity, which the refusal
  // tests rely on.
  Entity make(plotsmith::EntityTypeId e, const Transform& transform = Transform()) {
    EntityCreateArgs args;
    args.eTypeId = e;
    args.transform = transform;
    return entities().createEntity(args);
  }
  // The pick sphere the ray from above meets, or null.
  const btCollisionObject* pickedFromAbove(const Vec3& vPoint) {
    btCollisionWorld* pWorld = m_core.getCollisionWorld().getWorld();
    // The ray runs straight down from 10 above the point to 10 below it, so for z = 3 it goes from
    // 13 to -7. The closest hit wins, which means a sphere higher up in the same column would be
    // returned instead of the one meant.
    const btVector3 from(vPoint.x, vPoint.y, vPoint.z + 10.0f), to(vPoint.x, vPoint.y, vPoint.z - 10.0f);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    // All bits are set in both group and mask, since Bullet tests the filter in both directions
    // and the kinds put their spheres in groups of their own.
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = -1;
    pWorld->rayTest(from, to, callback);
    // Bullet leaves this pointer null when the ray meets nothing, which is the null the callers
    // test for.
    return callback.m_collisionObject;
  }
  // Forgets the changes noted so far. Call it right before the step under test, because creating
  // or selecting entities during preparation raises the same flags.
  void takeChanges() {
    m_core.m_bChanged = false;
    m_core.m_uChangeFlags = 0;
  }

  // The order of these members matters. They are destroyed in reverse, so the two captures are in
  // place before the core is built and outlive it, and the camera exists before the core receives
  // it.
  LogCapture m_log;
  AssertCapture m_asserts;
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  // Borrowed pointers to kinds the manager owns, indexed by type id. An entry is valid only while
  // that kind stays in its slot: replacing or dropping a kind through the manager does not update
  // this array.
  std::array<TestEntityKind*, plotsmith::kEntityKindCount> m_arrKinds{};
};

// Runs each typed factory through createEntity and compares the result from four sides: the
// returned handle, the record the kind stored, the manager's list and map, and the pick sphere in
// the physics world.
TEST_F(EntitiesTest, EveryKindIsCreatedFromItsTypedArguments) {
  plotsmith::ParamList params{plotsmith::createParam("open", plotsmith::ParamType::Bool, Json::Value(true))};
  const Uuid uuid = Uuid::fromString("0b5c4c3e-1b2a-4c77-9f31-8d2c4a5e6f70");
  // One creation and the check of its payload. The check is given the arguments the kind stored,
  // not the ones the test passed in, so it covers what arrives at the far end of createEntity.
  struct Case {
    const char* szName;
    EntityCreateArgs args;
    std::function<bool(const EntityCreateArgs&)> payloadIsRight;
  };
  // The positions all differ in x or y because the pick check looks down a column and returns its
  // highest sphere. A new row needs a column of its own, clear of the others.
  const Case cases[] = {
      {"asset", EntityCreateArgs::makeAsset(uuid, at(1, 2, 3), {{"body", 0xFF00FF00u}}, {"a"}),
       [&](const EntityCreateArgs& a) {
         // payloadAs is tested for null before any field is read, so an argument list that arrived
         // with another payload fails the expectation instead of crashing the test.
         const auto* p = a.payloadAs<EntityCreateArgs::Asset>();
         return p && p->uuid == uuid && p->colorMap.at("body") == 0xFF00FF00u && p->tags.count("a");
       }},
      {"blueprint", EntityCreateArgs::makeBlueprint(at(2, 0, 0), "$GAME_DATA/a.blueprint", 4, {"t"}),
       [](const EntityCreateArgs& a) {
         const auto* p = a.payloadAs<EntityCreateArgs::Blueprint>();
         return p && p->pathOrJson == "$GAME_DATA/a.blueprint" && p->sortingIndex == 4;
       }},
      {"prefab", EntityCreateArgs::makePrefab("$GAME_DATA/p.prefab", at(0, 5, 0), {}, {}, 2),
       [](const EntityCreateArgs& a) {
         const auto* p = a.payloadAs<EntityCreateArgs::Prefab>();
         return p && p->path == "$GAME_DATA/p.prefab" && p->flags == 2;
       }},
      {"node", EntityCreateArgs::makeNode(at(0, 0, 7), {"CAMERA", "x"}, params),
       [&](const EntityCreateArgs& a) {
         const auto* p = a.payloadAs<EntityCreateArgs::Node>();
         return p && p->tags.size() == 2 && p->params.size() == 1 && p->params[0] == params[0];
       }},
      {"decal", EntityCreateArgs::makeDecal(at(3, 3, 0), 0x11223344u, 5, 9, {}),
       [](const EntityCreateArgs& a) {
         const auto* p = a.payloadAs<EntityCreateArgs::Decal>();
         return p && p->color == 0x11223344u && p->decalIndex == 5 && p->layer == 9;
       }},
      {"harvestable", EntityCreateArgs::makeHarvestable(uuid, at(4, 0, 0), 0xFF7F00FFu, params, {"h"}),
       [&](const EntityCreateArgs& a) {
         const auto* p = a.payloadAs<EntityCreateArgs::Harvestable>();
         return p && p->color == 0xFF7F00FFu && p->params == params;
       }},
      {"voxel mesh", EntityCreateArgs::makeVoxelMesh(uuid, at(6, 0, 1), 3, 2, true, 1, true),
       [](const EntityCreateArgs& a) {
         const auto* p = a.payloadAs<EntityCreateArgs::VoxelMesh>();
         return p && p->priority == 3 && p->material == 2 && p->subtractive && p->blurMode == 1 &&
                p->takeSettingsFromAsset;
       }},
  };
  // Ids begin at 1 and rise by one for each accepted creation, so the seven cases get 1 to 7 in
  // table order.
  uint32_t uExpectedId = 1;
  for (const Case& c : cases) {
    // createEntity can write into the arguments it is given, such as the prefab index, so it gets
    // a copy and the table row stays unchanged for the comparisons below.
    EntityCreateArgs args = c.args;
    takeChanges();
    const Entity entity = entities().createEntity(args);
    ASSERT_FALSE(entity.isNull()) << c.szName;
    EXPECT_EQ(entity.id, uExpectedId++) << c.szName;
    EXPECT_EQ(entity.type, entities().getKind(c.args.eTypeId)) << c.szName;
    const TestEntityKind& owner = kind(c.args.eTypeId);
    // This must be an ASSERT: the next line uses at(), which throws when the kind holds no
    // instance under the id.
    ASSERT_TRUE(owner.exists(entity.id)) << c.szName;
    EXPECT_TRUE(c.payloadIsRight(owner.m_mapInstances.at(entity.id).args)) << c.szName;
    EXPECT_EQ(owner.getTransform(entity.id), c.args.transform) << c.szName;
    EXPECT_EQ(entities().getEntities().back(), entity) << c.szName;
    // findEntity answers with a position in the list, not with an id. A new entity is appended, so
    // after the first case the answer is 0 for id 1.
    EXPECT_EQ(entities().findEntity(entity.id), int64_t(entities().getEntities().size() - 1)) << c.szName;
    EXPECT_TRUE(m_core.m_uChangeFlags & plotsmith::ChangeFlag::Entities) << c.szName;
    // Its pick sphere sits at its origin, under its kind's group.
    const btCollisionObject* pPick = pickedFromAbove(c.args.transform.getPosition());
    ASSERT_NE(pPick, nullptr) << c.szName;
    // The sphere carries the id as its user index and the kind as its user pointer, which together
    // are enough to rebuild the Entity handle from a ray hit.
    EXPECT_EQ(pPick->getUserIndex(), int(entity.id)) << c.szName;
    EXPECT_EQ(pPick->getUserPointer(), entity.type) << c.szName;
    EXPECT_EQ(pPick->getBroadphaseHandle()->m_collisionFilterGroup, int(0x4u << c.args.eTypeId)) << c.szName;
  }

  // The editor's own selector kind takes its payload's name and tint.
  EntityCreateArgs::Selector selector;
  selector.name = "spawn point";
  selector.color = {0.25f, 0.5f, 0.75f, 1.0f};
  EntityCreateArgs args = EntityCreateArgs::makeSelector(at(9, 9, 9), selector);
  const Entity chosen = entities().createEntity(args);
  ASSERT_TRUE(chosen.exists());
  EXPECT_EQ(chosen.type->getName(chosen.id), "spawn point");
  // The payload colour has four components and the tint three: the alpha of 1.0 is dropped.
  EXPECT_EQ(chosen.type->getIconTint(chosen.id), Vec3(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(chosen.type->getKindMask(chosen.id), plotsmith::kDefaultKindMask);
  // Covers the whole test, since the capture has been collecting since before the core was built.
  EXPECT_TRUE(m_asserts.empty());
}

// Walks through the refusals in the order createEntity can meet them and reads the id counter
// after each. The counter staying at 1 shows that the refusal came before an id was taken.
TEST_F(EntitiesTest, RefusedCreationsSpendAnIdOnlyWhenAKindWasAsked) {
  // No open tile: nothing happens at all.
  entities().setOpenTile(std::nullopt);
  EXPECT_TRUE(make(plotsmith::EntityTypeId_Asset).isNull());
  EXPECT_EQ(entities().getNextId(), 1u);
  entities().setOpenTile(plotsmith::OpenTile{});

  // Arguments without a kind report the assertion, take no id and ask for no refresh.
  takeChanges();
  // COUNT is the first value past the valid type ids, which makes it the nearest argument that
  // names no kind.
  EXPECT_TRUE(make(plotsmith::EntityTypeId_COUNT).isNull());
  EXPECT_TRUE(m_asserts.saw("args.eTypeId < EntityTypeId_COUNT"));
  EXPECT_EQ(entities().getNextId(), 1u);
  EXPECT_FALSE(m_core.m_bChanged);

  // An empty slot is logged by type id.
  entities().setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Decal));
  // A separate manager is used so that a slot can be emptied without disturbing the fixture's
  // kinds. It needs an open tile of its own, otherwise the creation would be turned down before
  // the slot is looked at and nothing would be logged.
  plotsmith::Entities bare(true, true);
  bare.setOpenTile(plotsmith::OpenTile{});
  bare.dropKind(plotsmith::EntityTypeId_Blueprint);
  EntityCreateArgs args;
  args.eTypeId = plotsmith::EntityTypeId_Blueprint;
  EXPECT_TRUE(bare.createEntity(args).isNull());
  EXPECT_TRUE(m_log.contains("Failed to create entity. No type registered for type id 1"));
  EXPECT_EQ(bare.getNextId(), 1u);

  // A kind that refuses still spends the id, and the refresh is still asked for.
  kind(plotsmith::EntityTypeId_Asset).m_bRefuse = true;
  takeChanges();
  EXPECT_TRUE(make(plotsmith::EntityTypeId_Asset).isNull());
  EXPECT_TRUE(m_core.m_bChanged);
  kind(plotsmith::EntityTypeId_Asset).m_bRefuse = false;
  // The refused attempt took id 1, so the first accepted entity gets 2. Ids may therefore have
  // gaps, and the list size below is 1 although two ids are spent.
  EXPECT_EQ(make(plotsmith::EntityTypeId_Asset).id, 2u);
  EXPECT_EQ(entities().getEntities().size(), 1u);
}

// While a prefab is open as the tile, createEntity numbers the prefabs placed in it, writing the
// number back into the caller's arguments, and hands the kinds a stack holding the hash of the
// open prefab's path.
TEST_F(EntitiesTest, APrefabTileNumbersItsPrefabsAndStacksItsOwnPath) {
  plotsmith::OpenTile tile;
  tile.uType = 1;
  tile.bOpenedFromPrefab = true;
  tile.sFolder = "$GAME_DATA/Prefabs";
  tile.sName = "hut.prefab";
  entities().setOpenTile(tile);
  EntityCreateArgs first = EntityCreateArgs::makePrefab("$GAME_DATA/a.prefab", Transform(), {}, {}, 0);
  // Copied before the first creation, while the index is still unset. The 2 expected below
  // therefore comes from the second creation and not from the copy.
  EntityCreateArgs second = first;
  EntityCreateArgs asset = EntityCreateArgs::makeAsset(Uuid(), Transform(), {}, {});
  entities().createEntity(first);
  // An asset between two prefabs must not use up a number: its own index stays 0 and the next
  // prefab gets 2, not 3.
  entities().createEntity(asset);
  entities().createEntity(second);
  EXPECT_EQ(first.prefabIndex, 1u);
  EXPECT_EQ(second.prefabIndex, 2u);
  EXPECT_EQ(asset.prefabIndex, 0u);
  const std::string sPath = "$GAME_DATA/Prefabs/hut.prefab";
  // The stack has a single entry, the XXH3 hash of folder and name joined by a slash. Any change
  // in how the two are joined changes the hash and with it this expectation.
  const plotsmith::PrefabStack expected{XXH3_64bits(sPath.data(), sPath.size())};
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_vecStacks.back(), expected);

  // A plain tile stacks nothing and numbers no prefab.
  entities().setOpenTile(plotsmith::OpenTile{});
  EntityCreateArgs third = first;
  // The copy still holds the 1 that was written into first, so it is set back to 0. Otherwise the
  // check below could not tell a number left over from one given out on a plain tile.
  third.prefabIndex = 0;
  entities().createEntity(third);
  EXPECT_EQ(third.prefabIndex, 0u);
  EXPECT_TRUE(kind(plotsmith::EntityTypeId_Prefab).m_vecStacks.back().empty());
}

// Removal does not shift the list: the last entity fills the hole, so order is not kept and the
// moved entity's place in the id map has to be corrected. Here c goes from index 2 to index 1 when
// b is removed.
TEST_F(EntitiesTest, DestroyingMovesTheLastEntityIntoThePlaceAndTakesItsPickSphereAway) {
  const Entity a = make(plotsmith::EntityTypeId_Asset, at(0, 0, 0));
  const Entity b = make(plotsmith::EntityTypeId_Decal, at(5, 0, 0));
  const Entity c = make(plotsmith::EntityTypeId_Node, at(10, 0, 0));
  entities().selectEntities({a, b});
  // The undo request is cleared after the selection so that the checks below see only what the
  // destroy calls ask for.
  m_core.m_bUndoRequested = false;

  // An id the list does not hold changes nothing.
  entities().destroyEntity(Entity{99, &kind(plotsmith::EntityTypeId_Asset)}, true);
  EXPECT_EQ(entities().getEntities().size(), 3u);
  EXPECT_FALSE(m_core.m_bUndoRequested);

  entities().destroyEntity(b, true);
  ASSERT_EQ(entities().getEntities().size(), 2u);
  EXPECT_EQ(entities().getEntities()[1], c);
  EXPECT_EQ(entities().findEntity(c.id), 1);
  EXPECT_EQ(entities().findEntity(b.id), -1);
  EXPECT_FALSE(b.exists());
  // The second argument of destroyEntity reaches the kind as its detach flag. clear() passes false
  // instead, as ClearDestroysEverythingAndStartsIdsAgain expects.
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Decal).m_vecDetach, std::vector<bool>{true});
  EXPECT_EQ(entities().getSelection(), std::vector<Entity>{a});
  EXPECT_FALSE(entities().isSelected(b.id));
  EXPECT_TRUE(m_core.m_bUndoRequested);
  EXPECT_TRUE(m_core.m_uUndoChangeFlags & plotsmith::ChangeFlag::Entities);
  EXPECT_EQ(pickedFromAbove(Vec3(5, 0, 0)), nullptr);
  // The entity that was moved within the list must keep its own sphere, so the one at x = 10 is
  // checked along with the one that went.
  EXPECT_NE(pickedFromAbove(Vec3(10, 0, 0)), nullptr);
}

// The selection is an ordered list whose active entity is the one added last. The kinds are told
// about each entity that enters or leaves it, and their records are compared too.
TEST_F(EntitiesTest, TheSelectionKeepsItsOrderAndItsActiveEntity) {
  const Entity a = make(plotsmith::EntityTypeId_Decal);
  const Entity b = make(plotsmith::EntityTypeId_Asset);
  const Entity c = make(plotsmith::EntityTypeId_Decal);
  const Entity inner = make(plotsmith::EntityTypeId_Prefab);
  TestEntityKind& decals = kind(plotsmith::EntityTypeId_Decal);

  entities().selectEntity(a, false);
  entities().selectEntity(b, true);
  entities().selectEntity(a, true); // already selected: keeps its place
  EXPECT_EQ(entities().getSelection(), (std::vector<Entity>{a, b}));
  // Selecting a again neither moves it to the end nor makes it active: b stays active because it
  // was the last one really added.
  EXPECT_EQ(entities().getActiveEntity(), b);
  // One entry although a was selected twice, so the repeated call does not reach the kind.
  EXPECT_EQ(decals.m_vecSelected, std::vector<uint32_t>{a.id});

  // A prefab with flag 8 cannot be selected, not even replacing the selection.
  kind(plotsmith::EntityTypeId_Prefab).m_mapInstances.at(inner.id).uFlags = 8;
  // Even with the adding flag off, a refused entity must leave the old selection alone. The
  // manager therefore has to ask whether the entity can be selected before it clears anything.
  entities().selectEntity(inner, false);
  EXPECT_EQ(entities().getSelection(), (std::vector<Entity>{a, b}));
  kind(plotsmith::EntityTypeId_Prefab).m_mapInstances.at(inner.id).uFlags = 2;
  EXPECT_TRUE(inner.isSelectable());

  // Every top-level decal, in list order.
  entities().selectAllOfKind(plotsmith::EntityTypeId_Decal);
  EXPECT_EQ(entities().getSelection(), (std::vector<Entity>{a, c}));
  // The old selection {a, b} is replaced as a whole, so a is reported as deselected once even
  // though it is also part of the new selection.
  EXPECT_EQ(decals.m_vecDeselected, std::vector<uint32_t>{a.id});

  // A handle that names nothing clears the selection even when adding.
  takeChanges();
  // Id 77 was never given out. The adding flag is true here, yet the selection is emptied and the
  // change is still announced.
  entities().selectEntity(Entity{77, &decals}, true);
  EXPECT_TRUE(entities().getSelection().empty());
  EXPECT_TRUE(m_core.m_uChangeFlags & plotsmith::ChangeFlag::Selection);
}

// clear() empties the list, the id map, the selection and the picking world, and tells each kind
// once. The clipboard and the registered kinds survive it.
TEST_F(EntitiesTest, ClearDestroysEverythingAndStartsIdsAgain) {
  make(plotsmith::EntityTypeId_Asset, at(1, 1, 1));
  const Entity b = make(plotsmith::EntityTypeId_Node, at(2, 2, 2));
  entities().selectEntity(b, false);
  entities().m_vecClipboard.push_back(EntityCreateArgs());
  entities().clear();
  EXPECT_TRUE(entities().getEntities().empty());
  EXPECT_TRUE(entities().getSelection().empty());
  EXPECT_EQ(entities().findEntity(b.id), -1);
  // The detach flag is false here, unlike in a deletion by hand: the whole tile goes, not a single
  // entity.
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Node).m_vecDetach, std::vector<bool>{false});
  for (TestEntityKind* pKind : m_arrKinds)
    if (pKind) {
      EXPECT_EQ(pKind->m_iClears, 1);
    }
  EXPECT_EQ(pickedFromAbove(Vec3(1, 1, 1)), nullptr);
  // What was copied stays for the next tile.
  EXPECT_EQ(entities().m_vecClipboard.size(), 1u);
  // The id counter is reset as well, so a handle kept from before the clear can name a new entity.
  // Drop old handles when the tile is cleared.
  EXPECT_EQ(make(plotsmith::EntityTypeId_Asset).id, 1u);
  entities().initializeKinds();
  // The count is 1 after this one call, which shows that neither setKind nor clear() initializes
  // the kinds.
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_iInitializes, 1);
}

TEST_F(EntitiesTest, TransformEditsFollowTheOriginModeAndKeepTheScaleOfUnscalableKinds) {
  TestEntityKind& assets = kind(plotsmith::EntityTypeId_Asset);
  // The pivot lies 2 above the origin in the entity's own space, so its distance in the world
  // grows with the scale.
  assets.m_vPivot = Vec3(0.0f, 0.0f, 2.0f);
  TestEntityKind& nodes = kind(plotsmith::EntityTypeId_Node);
  nodes.m_uScaleFlags = 0;
  const Entity a = make(plotsmith::EntityTypeId_Asset, at(1, 0, 0));
  const Entity n = make(plotsmith::EntityTypeId_Node, at(4, 0, 0));
  entities().selectEntities({a, n});
  // The callback edits a transform that the manager then writes back through the kind. Both
  // entities are moved and given scale 2, but the manager puts the old scale back for the node
  // because its scale flags are 0.
  entities().transformSelection([](Transform& t) {
    t.setPosition(t.getPosition() + Vec3(0.0f, 1.0f, 0.0f));
    t.setScale(Vec3(2.0f));
  });
  EXPECT_EQ(assets.getTransform(a.id), at(1, 1, 0, Vec3(2.0f)));
  EXPECT_EQ(nodes.getTransform(n.id), at(4, 1, 0)) << "a kind without scale flags keeps its scale";

  // Pivot mode reads and writes the pivot, and moves the pick spheres there.
  EXPECT_FALSE(entities().setOriginMode(false));
  EXPECT_NE(pickedFromAbove(Vec3(1, 1, 4)), nullptr);
  entities().transformSelectionWithEntity([&](Transform& t, Entity entity) {
    if (entity == a) {
      // In pivot mode the callback sees the pivot: origin (1, 1, 0) plus the pivot height 2 times
      // the scale 2 gives z = 4.
      EXPECT_EQ(t.getPosition(), Vec3(1.0f, 1.0f, 4.0f));
    }
  });
  EXPECT_TRUE(entities().setOriginMode(true));
}

// Adds complete drag gestures to the fixture. The manager keeps the state of a drag between start
// and end, so a test that leaves one open would affect the next step.
class EntitiesDragTest : public EntitiesTest {
protected:
  std::vector<Transform> transforms() {
    std::vector<Transform> vec;
    // Read from the kinds in selection order, so index 0 is the entity that was selected first.
    for (const Entity& e : entities().getSelection())
      vec.push_back(e.type->getTransform(e.id));
    return vec;
  }
  void drag(const Transform& delta, bool bLocal = false) {
    // The final false means that the selected entities themselves are moved. With true the drag
    // works on fresh copies. Each call here is a gesture of its own, so a second drag starts from
    // where the first one ended.
    entities().startTransformDrag(9, Vec3(0.0f), false);
    entities().applyTransformDelta(delta, bLocal);
    entities().endTransformDrag();
  }
};

// A row gives flags, start scale, drag factors and expected scale. From the rows, bit 1 allows
// scaling at all, bit 4 applies one factor to all axes and bit 8 leaves the y axis out.
TEST_F(EntitiesDragTest, ScaleFactorsFollowTheKindsScaleFlags) {
  struct Case {
    uint8_t uFlags;
    Vec3 vStart;
    Vec3 vFactors;
    Vec3 vExpected;
  };
  const float e = FLT_EPSILON;
  // A start scale of 0 is first lifted to 0.001, since zero could never be dragged larger: times 2
  // gives 0.002. A factor of 0 ends at FLT_EPSILON instead of a flat zero. With bit 4 the factors
  // 1, 3 and 2 become 3 everywhere, the largest of them, and with bit 8 as well y stays at 1. Flag
  // 2 alone changes nothing.
  const Case cases[] = {
      {1, Vec3(0.0f), Vec3(2.0f), Vec3(0.002f)},
      {1 | 8, Vec3(0.0f), Vec3(2.0f), Vec3(0.002f, e, 0.002f)},
      {1, Vec3(1.0f), Vec3(0.0f), Vec3(e)},
      {1 | 4, Vec3(1.0f), Vec3(1.0f, 3.0f, 2.0f), Vec3(3.0f)},
      {1 | 4 | 8, Vec3(1.0f), Vec3(1.0f, 3.0f, 2.0f), Vec3(3.0f, 1.0f, 3.0f)},
      {2, Vec3(0.5f), Vec3(4.0f), Vec3(0.5f)},
  };
  for (const Case& c : cases) {
    // Starts each row from an empty list and selection, so transforms()[0] below is this row's
    // entity.
    entities().clear();
    kind(plotsmith::EntityTypeId_Asset).m_uScaleFlags = c.uFlags;
    entities().selectEntity(make(plotsmith::EntityTypeId_Asset, at(3, 0, 0, c.vStart)), false);
    drag(Transform(Vec3(0.0f), Quat(1, 0, 0, 0), c.vFactors));
    const Vec3 vScale = transforms()[0].getScale();
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(vScale[k], c.vExpected[k], 1e-6f) << int(c.uFlags) << " axis " << k;
  }
}

// The same quarter turn is applied twice, first on world axes and then on local axes. b is
// selected last, which makes it the active entity and the centre of the first turn.
TEST_F(EntitiesDragTest, TurnsActAroundTheActiveEntityInWorldAxesAndInPlaceOnLocalAxes) {
  const Entity a = make(plotsmith::EntityTypeId_Asset, at(2, 0, 0));
  const Entity b = make(plotsmith::EntityTypeId_Asset, at(0, 0, 0));
  entities().selectEntities({a, b});
  const Quat qQuarter = glm::angleAxis(glm::radians(90.0f), Vec3(0.0f, 0.0f, 1.0f));
  // A quarter turn about z around b at the origin takes a from (2, 0, 0) to (0, 2, 0), while b
  // stays put because it is the centre.
  drag(Transform(Vec3(0.0f), qQuarter, Vec3(1.0f)));
  std::vector<Transform> vecTurned = transforms();
  EXPECT_NEAR(vecTurned[0].getPosition().x, 0.0f, 1e-5f);
  EXPECT_NEAR(vecTurned[0].getPosition().y, 2.0f, 1e-5f) << "turned around the active entity";
  EXPECT_NEAR(glm::length(vecTurned[1].getPosition()), 0.0f, 1e-5f);

  drag(Transform(Vec3(0.0f), qQuarter, Vec3(1.0f)), true);
  vecTurned = transforms();
  EXPECT_NEAR(vecTurned[0].getPosition().x, 0.0f, 1e-5f) << "on local axes each turns in place";
  EXPECT_NEAR(vecTurned[0].getPosition().y, 2.0f, 1e-5f);
  const Vec3 vAxis = vecTurned[0].getRotation() * Vec3(1.0f, 0.0f, 0.0f);
  // The world turn had already rotated a by 90 degrees as well as moving it. The local turn adds
  // another 90, so its x axis now points along -x.
  EXPECT_NEAR(vAxis.x, -1.0f, 1e-5f);
}

// A duplicating drag creates copies, links each to its original, selects them and moves them in
// place of the originals. A deletion during any such drag must leave the entities alive.
TEST_F(EntitiesDragTest, ADuplicatingDragSelectsLinkedCopiesAndDeletingDuringADragDestroysNothing) {
  TestEntityKind& nodes = kind(plotsmith::EntityTypeId_Node);
  const Entity a = make(plotsmith::EntityTypeId_Node, at(1, 0, 0));
  const Entity b = make(plotsmith::EntityTypeId_Node, at(2, 0, 0));
  entities().selectEntities({a, b});
  entities().startTransformDrag(0, Vec3(0.0f), true);
  ASSERT_TRUE(entities().isDragging());
  const std::vector<Entity> vecCopies = entities().getSelection();
  ASSERT_EQ(vecCopies.size(), 2u);
  EXPECT_EQ(vecCopies[0].id, 3u);
  EXPECT_EQ(vecCopies[1].id, 4u);
  // The pairs run from copy to original: 3 was made from 1 and 4 from 2, in selection order.
  EXPECT_EQ(nodes.m_vecConnected, (std::vector<std::pair<uint32_t, uint32_t>>{{3, a.id}, {4, b.id}}));
  // The copies are created from the descriptions their kind gave, and the arguments are marked as
  // restored.
  EXPECT_TRUE(nodes.m_mapInstances.at(3).args.restored);
  entities().applyTransformDelta(at(0, 5, 0), false);
  EXPECT_EQ(nodes.getTransform(3), at(1, 5, 0));
  EXPECT_EQ(nodes.getTransform(a.id), at(1, 0, 0)) << "the originals stay";

  // While the drag is running, deleting only empties the selection: all four entities remain in
  // the list. The same call after endTransformDrag destroys its entity and leaves three.
  entities().deleteSelection();
  EXPECT_TRUE(entities().getSelection().empty());
  EXPECT_EQ(entities().getEntities().size(), 4u);
  entities().endTransformDrag();
  entities().selectEntity(a, false);
  entities().deleteSelection();
  EXPECT_EQ(entities().getEntities().size(), 3u);

  // Kinds that cannot describe their entities give no copies: the drag ends.
  nodes.m_bDescribes = false;
  entities().selectEntity(b, false);
  entities().startTransformDrag(0, Vec3(0.0f), true);
  EXPECT_FALSE(entities().isDragging());
  EXPECT_EQ(entities().getEntities().size(), 3u);
}

} // namespace

namespace {

// Adds whole frames to the fixture. Icons and selection boxes are results of update(), so they
// show a change only after the next call of frame().
class EntitiesFrameTest : public EntitiesTest {
protected:
  void frame(const plotsmith::EntityFrameView& view = {}, const Transform& camera = Transform()) {
    // The step of 0.5 is a value that adds up exactly, so two frames bring a kind's time to 1.0.
    entities().update(0.5f, camera, Mat4(1.0f), 0.1f, view);
  }
  const plotsmith::EntityIcon* iconOf(const Entity& entity) const {
    // Searches by handle because the icons need not follow the entity list: selected and hidden
    // entities have none. The pointer refers into the manager's list and must be fetched again
    // after a frame.
    for (const plotsmith::EntityIcon& icon : m_core.m_pEntities->getIcons())
      if (icon.entity == entity) return &icon;
    return nullptr;
  }
};

TEST_F(EntitiesFrameTest, IconsShrinkWithNearnessAndFadeWithDistance) {
  struct Case {
    float fDistance;
    float fSize;
    float fAlpha;
  };
  // Size is 1.25 up to distance 1 and then grows by a thirtieth per unit, so 31 gives 1.25 + 30 /
  // 30 = 2.25; it stops at 26.25, reached at 751. Alpha is 1 up to 150 and then loses 0.00425 per
  // unit, so 250 gives 1 - 100 * 0.00425 = 0.575; it stops at 0.15, reached at 350.
  const Case cases[] = {{0.5f, 1.25f, 1.0f},        {1.0f, 1.25f, 1.0f},          {31.0f, 2.25f, 1.0f},
                        {150.0f, 6.2166667f, 1.0f}, {250.0f, 9.5499999f, 0.575f}, {350.0f, 12.883333f, 0.15f},
                        {751.0f, 26.25f, 0.15f},    {2000.0f, 26.25f, 0.15f}};
  for (const Case& c : cases) {
    entities().clear();
    const Entity e = make(plotsmith::EntityTypeId_Asset, at(0, c.fDistance, 0));
    plotsmith::OpenTile tile;
    // With bounds in force the far rows would lie outside the tile and get the red error icon, and
    // the colour and gizmo checks below would fail.
    tile.uType = 2; // no tile bounds
    entities().setOpenTile(tile);
    frame();
    const plotsmith::EntityIcon* pIcon = iconOf(e);
    ASSERT_NE(pIcon, nullptr) << c.fDistance;
    EXPECT_NEAR(pIcon->fSize, c.fSize, 1e-4f) << c.fDistance;
    EXPECT_NEAR(pIcon->vColor.w, c.fAlpha, 1e-4f) << c.fDistance;
    EXPECT_EQ(Vec3(pIcon->vColor), Vec3(0.5f, 0.25f, 1.0f)) << c.fDistance;
    EXPECT_EQ(pIcon->uGizmo, 7u) << c.fDistance;
  }
}

// Whether an entity is outside is decided from its position, with the border itself counting as
// inside: x = 64 is in and x = -0.01 is out. The extent of the entity plays no part, since the one
// at 64 has bounds reaching to 65.
TEST_F(EntitiesFrameTest, OutsideTheTileIsRedOnPlainTilesOnlyAndTheEdgeIsInside) {
  kind(plotsmith::EntityTypeId_Asset).m_bounds = Aabb::fromMinMax(Vec3(-1.0f), Vec3(1.0f));
  const Entity edge = make(plotsmith::EntityTypeId_Asset, at(64, 0, 0));
  const Entity outside = make(plotsmith::EntityTypeId_Asset, at(-0.01f, 10, 0));
  const Entity selected = make(plotsmith::EntityTypeId_Asset, at(70, 10, 0, Vec3(2.0f)));
  // This kind is exempt: the grid stands far outside at (-50, -50) and is still not reported.
  const Entity grid = make(plotsmith::EntityTypeId_Grid, at(-50, -50, 0));
  entities().selectEntity(selected, false);
  frame();
  ASSERT_NE(iconOf(edge), nullptr);
  EXPECT_EQ(Vec3(iconOf(edge)->vColor), Vec3(0.5f, 0.25f, 1.0f));
  ASSERT_NE(iconOf(outside), nullptr);
  EXPECT_EQ(Vec3(iconOf(outside)->vColor), Vec3(1.0f, 0.1f, 0.1f));
  EXPECT_EQ(iconOf(outside)->uGizmo,
            uint32_t(plotsmith::Gizmo::getGizmoByHash(plotsmith::Gizmo::hashName("error"))));
  EXPECT_FALSE(entities().isOutsideTile(grid));
  // The selected entity gets a box (its bounds scaled by its scale, red outside) but no icon.
  EXPECT_EQ(iconOf(selected), nullptr);
  ASSERT_EQ(entities().getSelectionBoxes().size(), 1u);
  // The bounds reach to 1 and the scale is 2, so the box reaches to 2. It is given in the entity's
  // own space, without the position of 70.
  EXPECT_EQ(entities().getSelectionBoxes()[0].vMax, Vec3(2.0f));
  EXPECT_EQ(entities().getSelectionBoxes()[0].vColor, Vec4(1.0f, 0.1f, 0.1f, 1.0f));
  EXPECT_TRUE(entities().getTransformTool().isShown(0));

  // On a prefab opened for editing nothing is outside.
  plotsmith::OpenTile prefab;
  prefab.uType = 1;
  entities().setOpenTile(prefab);
  // The tile change by itself moves nothing, so a new frame is needed before the icon can take its
  // normal colour again.
  frame();
  EXPECT_EQ(Vec3(iconOf(outside)->vColor), Vec3(0.5f, 0.25f, 1.0f));
}

// The icons are laid out again only when something they show changed: each change must show in
// the frame after it, never the icon of the frame before.
TEST_F(EntitiesFrameTest, EveryChangeAnIconShowsIsInTheNextFramesIcons) {
  // change runs between two frames and may edit the entities, the outliner's list, the view or the
  // camera, hence the references. check then looks at the icons of the single frame that followed.
  struct Case {
    const char* szChange;
    std::function<void(const Entity& a, std::vector<Entity>& filter, plotsmith::EntityFrameView&,
                       Transform& camera)>
        change;
    std::function<void(const Entity& a)> check;
  };
  const uint32_t uError = uint32_t(plotsmith::Gizmo::getGizmoByHash(plotsmith::Gizmo::hashName("error")));
  // The position is captured by value because the inner function is stored in the table and runs
  // long after the argument is gone.
  const auto placedAt = [this](const Vec3& v) {
    return [this, v](const Entity& a) {
      ASSERT_NE(iconOf(a), nullptr);
      EXPECT_EQ(iconOf(a)->vPosition, v);
    };
  };
  const auto hidden = [this](const Entity& a) { EXPECT_EQ(iconOf(a), nullptr); };
  const Case cases[] = {
      {"moved through its handle", [](const Entity& a, auto&, auto&, auto&) { a.setTransform(at(5, 6, 0)); },
       placedAt(Vec3(5, 6, 0))},
      {"moved by its kind alone",
       [this](const Entity& a, auto&, auto&, auto&) {
         // Writes straight into the kind, so the manager gets no call at all and has to find the
         // move itself when it lays out the frame.
         kind(plotsmith::EntityTypeId_Asset).setTransform(a.id, at(7, 1, 0));
       },
       placedAt(Vec3(7, 1, 0))},
      {"moved by an editing operation",
       [this](const Entity& a, auto&, auto&, auto&) { entities().setEditTransform(a, at(3, 2, 0)); },
       placedAt(Vec3(3, 2, 0))},
      {"selected", [this](const Entity& a, auto&, auto&, auto&) { entities().selectEntity(a, false); },
       hidden},
      {"dragged while selected, then let go",
       [this](const Entity& a, auto&, auto& view, auto& camera) {
         entities().selectEntity(a, false);
         frame(view, camera);
         entities().startTransformDrag(0, Vec3(0.0f), false);
         // Deltas are measured from the start of the drag and do not add up: after 3 and then 4
         // the entity stands at 1 + 4 = 5, not at 8.
         entities().applyTransformDelta(at(3, 0, 0), false);
         frame(view, camera);
         entities().applyTransformDelta(at(4, 0, 0), false);
         frame(view, camera);
         entities().endTransformDrag();
         // A selected entity has no icon, so the selection is dropped to bring it back. The icon
         // must then appear at the dragged place and not where it was last drawn.
         entities().clearSelection();
       },
       placedAt(Vec3(5, 1, 0))},
      {"moved by its kind alone, then a selected entity dragged before the frame",
       [this](const Entity& a, auto&, auto& view, auto& camera) {
         // Index 1 is the node, created second in the loop below.
         const Entity b = entities().getEntities()[1];
         entities().selectEntity(b, false);
         frame(view, camera);
         // This move goes unannounced, and the next line is an announced edit of another entity.
         // Handling the second must not make the manager believe that all icons are up to date.
         kind(plotsmith::EntityTypeId_Asset).setTransform(a.id, at(7, 1, 0));
         entities().setEditTransform(b, at(8, 8, 0));
       },
       placedAt(Vec3(7, 1, 0))},
      {"carried along by a selected entity's move",
       [this](const Entity& a, auto&, auto& view, auto& camera) {
         const Entity b = entities().getEntities()[1];
         entities().selectEntity(b, false);
         frame(view, camera);
         // Stands for a kind that moves other entities along with its own. It updates the icon of
         // a before the kind holds the new transform, so the later write must not be lost or drawn
         // at the old place.
         kind(plotsmith::EntityTypeId_Node).m_fnCarry = [this, a](uint32_t, const Transform&) {
           entities().updateEntityIcon(a, at(6, 6, 0));
           kind(plotsmith::EntityTypeId_Asset).setTransform(a.id, at(6, 6, 0));
         };
         entities().setEditTransform(b, at(8, 8, 0));
         // The kind is reused by the following cases, where a carried handle would name an entity
         // that has since been cleared.
         kind(plotsmith::EntityTypeId_Node).m_fnCarry = nullptr;
       },
       placedAt(Vec3(6, 6, 0))},
      {"removed", [this](const Entity& a, auto&, auto&, auto&) { entities().destroyEntity(a, true); },
       hidden},
      {"another added",
       // The outliner lists it as well, as it lists every new entity its filter lets through.
       [this](const Entity&, std::vector<Entity>& filter, auto&, auto&) {
         // The view draws only what its list contains, so the new entity has to be added there
         // too; the expected count of 3 is a, b and this one.
         filter.push_back(make(plotsmith::EntityTypeId_Decal, at(9, 9, 0)));
       },
       [this](const Entity&) { EXPECT_EQ(entities().getIcons().size(), 3u); }},
      {"moved out of the tile", [](const Entity& a, auto&, auto&, auto&) { a.setTransform(at(-5, 1, 0)); },
       [this, uError](const Entity& a) {
         ASSERT_NE(iconOf(a), nullptr);
         EXPECT_EQ(Vec3(iconOf(a)->vColor), Vec3(1.0f, 0.1f, 0.1f));
         EXPECT_EQ(iconOf(a)->uGizmo, uError);
       }},
      {"the tile made a prefab's",
       [this](const Entity& a, auto&, auto&, auto&) {
         a.setTransform(at(-5, 1, 0));
         // A frame in between draws the entity red first. After it only the type of the tile
         // changes, so the colour can come back only if the tile counts as a reason to lay the
         // icons out again.
         frame();
         plotsmith::OpenTile prefab;
         prefab.uType = 1;
         entities().setOpenTile(prefab);
       },
       [this](const Entity& a) {
         ASSERT_NE(iconOf(a), nullptr);
         EXPECT_EQ(Vec3(iconOf(a)->vColor), Vec3(0.5f, 0.25f, 1.0f));
       }},
      {"shown at its pivot",
       [this](const Entity&, auto&, auto&, auto&) {
         kind(plotsmith::EntityTypeId_Asset).m_vPivot = Vec3(0, 0, 3);
         entities().setOriginMode(false);
       },
       placedAt(Vec3(1, 1, 3))},
      {"its kind hidden",
       [](const Entity&, auto&, plotsmith::EntityFrameView& view, auto&) {
         // All bits but the assets' own remain set, so the node's icon stays and only the asset's
         // goes.
         view.uVisibleKinds = ~(0x4u << plotsmith::EntityTypeId_Asset);
       },
       hidden},
      {"left out of the outliner's list",
       [](const Entity&, std::vector<Entity>& filter, auto&, auto&) { filter.erase(filter.begin()); },
       hidden},
      {"the camera moved", [](const Entity&, auto&, auto&, Transform& camera) { camera = at(1, 301, 0); },
       [this](const Entity& a) {
         ASSERT_NE(iconOf(a), nullptr);
         // The camera is 300 away along y, so the size is 1.25 plus 299 thirtieths, about 11.22,
         // and the alpha is 1 - 150 * 0.00425 = 0.3625.
         EXPECT_NEAR(iconOf(a)->fSize, 1.25f + 299.0f * 0.03333333f, 1e-3f);
         EXPECT_NEAR(iconOf(a)->vColor.w, 1.0f - 150.0f * 0.00425f, 1e-4f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szChange);
    entities().clear();
    // Origin mode and pivot are settings that clear() does not have to restore. They are set here
    // because one case changes both, and the cases after it expect icons at the origin.
    entities().setOriginMode(true);
    kind(plotsmith::EntityTypeId_Asset).m_vPivot = Vec3(0.0f);
    plotsmith::OpenTile tile;
    entities().setOpenTile(tile);
    const Entity a = make(plotsmith::EntityTypeId_Asset, at(1, 1, 0));
    const Entity b = make(plotsmith::EntityTypeId_Node, at(2, 2, 0));
    std::vector<Entity> vecFilter{a, b};
    plotsmith::EntityFrameView view;
    view.pFilteredEntities = &vecFilter;
    Transform camera;
    frame(view, camera);
    // The second frame has nothing new to show, so each case starts from icons that are settled
    // and not from a first layout.
    frame(view, camera);
    ASSERT_NE(iconOf(a), nullptr);
    ASSERT_EQ(entities().getIcons().size(), 2u);
    c.change(a, vecFilter, view, camera);
    frame(view, camera);
    c.check(a);
  }
}

// Two frames with different tools and filters. The first has an entity selected under tool 3, the
// second has no selection, tool 4 and the decals hidden.
TEST_F(EntitiesFrameTest, TheGroundToolsHiddenKindsAndBoundlessKindsShowLess) {
  const Entity a = make(plotsmith::EntityTypeId_Asset, at(1, 1, 0));
  const Entity d = make(plotsmith::EntityTypeId_Decal, at(2, 2, 0));
  entities().selectEntity(a, false);
  plotsmith::EntityFrameView view;
  view.uActiveTool = 3;
  frame(view);
  EXPECT_TRUE(entities().getIcons().empty()) << "no icons with the ground tools";
  EXPECT_TRUE(entities().getSelectionBoxes().empty()) << "an entity without bounds has no box";
  EXPECT_TRUE(entities().getTransformTool().isShown(0)) << "the gizmo still shows";
  view.uActiveTool = 4;
  view.uVisibleKinds = ~(0x4u << plotsmith::EntityTypeId_Decal);
  // The asset gets its icon back only once it is no longer selected, which the next expectation
  // needs.
  entities().clearSelection();
  frame(view);
  EXPECT_NE(iconOf(a), nullptr);
  EXPECT_EQ(iconOf(d), nullptr) << "a kind whose group is hidden";
  EXPECT_FALSE(entities().getTransformTool().isShown(0)) << "no active entity, no gizmo";
  // Two frames of 0.5 each. The kind was stepped in both, although its group was hidden in the
  // second and no icons were drawn in the first.
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Decal).m_fUpdated, 1.0f) << "every kind steps once a frame";
}

} // namespace

namespace {

// The services the editor needs without a running game, each by the global it registers as.
struct ServiceCase {
  const char* szName;
  // A function and not a stored pointer, because the globals change during the test and have to be
  // read anew at each check.
  const void* (*fnGlobal)();
};
const ServiceCase kServices[] = {
    {"unique id provider", [] { return static_cast<const void*>(g_rigworkUniqueIdProvider); }},
    {"uuid network map", [] { return static_cast<const void*>(g_rigworkUuidNetworkMap); }},
    {"message manager", [] { return static_cast<const void*>(g_rigworkMessageManager); }},
    {"particle system manager", [] { return static_cast<const void*>(g_rigworkParticleSystemManager); }},
    {"effect manager", [] { return static_cast<const void*>(g_rigworkEffectManager); }},
};

// Uses no fixture, since the fixture's core brings a manager and the globals must start out null.
// Ownership follows the first maker: it sets the globals and clears them in its destructor, while
// a manager that finds them set takes no part in either.
TEST(EntitiesServices, TheManagerMakesTheServicesNoOtherOwnerHasMadeAndLeavesTheOthersAlone) {
  for (const ServiceCase& service : kServices)
    ASSERT_EQ(service.fnGlobal(), nullptr) << service.szName;
  {
    plotsmith::Entities first(true, true);
    std::vector<const void*> vecMade;
    for (const ServiceCase& service : kServices) {
      EXPECT_NE(service.fnGlobal(), nullptr) << service.szName << " made by the manager";
      // The addresses are kept so that the check after the second manager is gone can tell the
      // same service from one that was replaced.
      vecMade.push_back(service.fnGlobal());
    }
    EXPECT_EQ(first.getEffectManager(), g_rigworkEffectManager);
    EXPECT_EQ(first.getParticleSystemManager(), g_rigworkParticleSystemManager);
    {
      AssertCapture asserts;
      plotsmith::Entities second(true, true);
      EXPECT_TRUE(asserts.empty()) << (asserts.texts().empty() ? "" : asserts.texts()[0]);
      // The getters return what this manager owns, not what the process has, so null is the normal
      // answer here and callers need to expect it.
      EXPECT_EQ(second.getEffectManager(), nullptr) << "the process had one already";
      EXPECT_EQ(second.getParticleSystemManager(), nullptr);
    }
    for (size_t i = 0; i < std::size(kServices); ++i)
      EXPECT_EQ(kServices[i].fnGlobal(), vecMade[i])
          << kServices[i].szName << ": the second manager kept its hands off";
  }
  for (const ServiceCase& service : kServices)
    EXPECT_EQ(service.fnGlobal(), nullptr) << service.szName << " left dangling";
}

// An effect started in the manager's own effect library runs (here to its end: it has no parts)
// only through the manager's frame.
TEST(EntitiesServices, TheManagersFrameStepsTheEffectsOfItsOwnLibrary) {
  plotsmith::Entities entities(false, false);
  ASSERT_NE(entities.getEffectManager(), nullptr);
  EffectManager& effects = *entities.getEffectManager();
  effects.addDefinition("Test - Flash", 4);
  // The shared pointer keeps the effect readable after the manager has finished with it. It is
  // declared after the manager and is therefore released before it.
  const std::shared_ptr<Effect> pEffect =
      effects.createEffect("Test - Flash", EffectManager::kNoWorld, 0, 0, -1);
  ASSERT_NE(pEffect, nullptr);
  pEffect->start(0.0f);
  EXPECT_FALSE(pEffect->isDone()) << "nothing runs before a frame";
  // Three frames of 0.016 are enough for an effect without parts. Nothing else in the test steps
  // it, so reaching its end can only come from these calls.
  for (int i = 0; i < 3; ++i)
    entities.update(0.016f, Transform(), Mat4(1.0f), 1500.0f, plotsmith::EntityFrameView{});
  EXPECT_TRUE(pEffect->isDone());
}

} // namespace

namespace {

// A reload through the reuse index keeps the entities whose arguments and transform are unchanged.
TEST_F(EntitiesTest, AReloadKeepsUnchangedEntitiesOneForOneAndReplacesTurnedOnes) {
  const auto args = [](const Transform& t) { return EntityCreateArgs::makeDecal(t, 5, 1, 0, {"d"}); };
  const Transform place = at(3, 4, 0);
  // Same position as place and turned by one radian about z, so it differs from the indexed decals
  // in rotation alone.
  const Transform turnedPlace(place.getPosition(), glm::angleAxis(1.0f, Vec3(0, 0, 1)), Vec3(1.0f));
  // The first two are identical on purpose: each must be matched with an entity of its own, and
  // neither may be matched twice. The third has no counterpart in the reload.
  std::vector<EntityCreateArgs> vecFirst{args(place), args(place), args(at(9, 9, 0))};
  // With the index off, all three are created new and take ids 1 to 3.
  entities().m_bReuseIndexActive = false;
  entities().createEntities(vecFirst);
  ASSERT_EQ(entities().getEntities().size(), 3u);
  // Index the three as their kind would describe them.
  entities().m_bReuseIndexActive = true;
  for (const Entity& e : entities().getEntities()) {
    EntityCreateArgs described;
    ASSERT_TRUE(e.type->makeCreateArgs(e.id, described));
    // The description is stripped of its entity's id, because the arguments of a reload are built
    // without one and the two must give the same key. The equal decals then share a key, so the
    // index has to hold several entries under it.
    described.id = 0;
    entities().m_mapReuseIndex.emplace(EntityCreateArgs::hash(described),
                                       plotsmith::Entities::ReuseEntry{e, e.type->getTransform(e.id)});
  }
  std::vector<EntityCreateArgs> vecReloaded{args(place), args(place), args(turnedPlace)};
  entities().createEntities(vecReloaded);
  ASSERT_EQ(entities().m_vecCreated.size(), 1u) << "the two unchanged ones are kept, the turned one is new";
  const Entity created = entities().m_vecCreated[0];
  // The kept entities spend no id, so the turned decal gets the next free one after 3.
  EXPECT_EQ(created.id, 4u);
  EXPECT_TRUE(kind(plotsmith::EntityTypeId_Decal).m_mapInstances.at(4).args.restored);
  // Entities still waiting in the index were not asked for by the reload and are destroyed here,
  // which is entity 3. The index is then emptied and switched off, and what was newly created
  // becomes the selection, leaving 1, 2 and 4.
  entities().completeReload(true);
  EXPECT_EQ(entities().getEntities().size(), 3u) << "the one at (9, 9) is gone";
  EXPECT_EQ(entities().findEntity(3), -1);
  EXPECT_FALSE(entities().m_bReuseIndexActive);
  EXPECT_TRUE(entities().m_mapReuseIndex.empty());
  EXPECT_EQ(entities().getSelection(), std::vector<Entity>{created});
}

} // namespace

namespace {

// A manager beside the core's (a data view's own, a tool's) takes its pick spheres out of the
// picking world itself when its entities go.
TEST_F(EntitiesTest, ASecondManagersPickSpheresLeaveThePickingWorldWithTheirEntities) {
  plotsmith::Entities other(true, true);
  other.setOpenTile(plotsmith::OpenTile{});
  auto pKind = std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Asset);
  other.setKind(std::move(pKind));
  EntityCreateArgs args;
  args.eTypeId = plotsmith::EntityTypeId_Asset;
  args.transform = at(20, 20, 0);
  const Entity first = other.createEntity(args);
  args.transform = at(30, 30, 0);
  other.createEntity(args);
  // Taken after both creations, so the count includes the two spheres that this manager put into
  // the core's world. Each removal is measured against it.
  const int iBefore = m_core.getCollisionWorld().getWorld()->getNumCollisionObjects();
  other.destroyEntity(first, true);
  EXPECT_EQ(m_core.getCollisionWorld().getWorld()->getNumCollisionObjects(), iBefore - 1);
  other.clear();
  EXPECT_EQ(m_core.getCollisionWorld().getWorld()->getNumCollisionObjects(), iBefore - 2);
  EXPECT_EQ(pickedFromAbove(Vec3(30, 30, 0)), nullptr);
}

// A node's record, read back, may start its effect or build its track's documents: the reuse
// index writes and reads the nodes on the caller's thread, outside the loop that does the rest.
TEST_F(EntitiesTest, TheReuseIndexReadsNodeRecordsOnTheCallersThread) {
  make(plotsmith::EntityTypeId_Node, at(1, 0, 0));
  for (int i = 0; i < 3; ++i)
    make(plotsmith::EntityTypeId_Decal, at(float(i), 2, 0));
  make(plotsmith::EntityTypeId_Asset, at(5, 5, 0));
  std::map<plotsmith::RecordKind, std::vector<int>> mapWorkers;
  // The callback can be run by several workers at once, and both the map and its vectors are
  // shared between them.
  std::mutex mutex;
  entities().buildReuseIndex(
      "", 13, [&](plotsmith::RecordKind eKind, const std::vector<Entity>& vecList, std::vector<uint8_t>&) {
        std::lock_guard<std::mutex> lock(mutex);
        // Records which thread was asked to write the kind; -1 is the index outside a parallel
        // loop. No bytes are produced, the callback just reports the list as written.
        mapWorkers[eKind].push_back(concurrency::getWorkerIndex());
        return uint32_t(vecList.size());
      });
  // Checked before the map is indexed below, because operator[] would add an empty entry for a
  // missing kind.
  ASSERT_EQ(mapWorkers.count(plotsmith::RecordKind::Node), 1u);
  // A single -1 also says that the nodes were written in one batch. The decals and the asset are
  // not held to a thread, as they may run inside the loop or not.
  EXPECT_EQ(mapWorkers[plotsmith::RecordKind::Node], std::vector<int>{-1}) << "not inside a parallel loop";
  EXPECT_EQ(mapWorkers.size(), 3u) << "nodes, decals and assets";
}

} // namespace

} // namespace entities_test
