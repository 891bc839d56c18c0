// The entity manager's editing operations in the editor core, each taken back by undo and done
// again by redo through the tile's undo history; the entity menu's entries and what enables them;
// and the reload of an undo state keeping the entities whose records it did not change.
#include "MyGuiCommon/EditorMenu.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/input/InputManager.h"
#include "support/AssertCapture.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TestEntityKind.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace entity_editing_test {

namespace {

using plotsmith::Entities;
using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::EntityTypeId;

const Uuid kRock = Uuid::fromString("4c0ffee0-0000-4000-8000-000000000004");
// Quat takes w first, so this is the turn that changes nothing.
const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// One entity a case starts with: its kind (asset: scaled in quarter units; harvestable: scaled
// uniformly; blueprint: never scaled), place, scale and turn.
struct Placed {
  // The tables below write the kind as its number: 0 is an asset, 1 a blueprint, 8 a harvestable.
  EntityTypeId eKind = plotsmith::EntityTypeId_Asset;
  Vec3 vPosition{0.0f};
  Vec3 vScale{1.0f};
  Quat rotation = kIdentity;
};

std::string describe(const Vec3& v) {
  // Works in double to round to thousandths. Adding 0.0 turns a negative zero into a plain one:
  // -0.0004 rounds to -0.0, which would otherwise print as "-0.000" and differ from "0.000" in the
  // text comparisons.
  const auto rounded = [](float f) { return std::round(double(f) * 1000.0) / 1000.0 + 0.0; };
  char sz[96];
  std::snprintf(sz, sizeof(sz), "(%.3f, %.3f, %.3f)", rounded(v.x), rounded(v.y), rounded(v.z));
  return sz;
}

// Holds a whole editor core whose entity kinds are replaced by test kinds that count creations and
// record destroyed ids. Cases make entities, edit them through the manager and compare the results
// as sorted text, because an undo may give an entity a new id and a new place in the list.
class EntityEditing : public testing::Test {
public:
  void SetUp() override {
    // Both gates are answered with true, so the frame run by `settle` meets the same input
    // conditions in each case.
    m_core.m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
    kinds(plotsmith::EntityTypeId_Asset, 3, 0x4);
    kinds(plotsmith::EntityTypeId_Harvestable, 5, 0x10);
    kinds(plotsmith::EntityTypeId_Blueprint, 0, 0x8);
    kinds(plotsmith::EntityTypeId_Grid, 1, 0x40);
    kinds(plotsmith::EntityTypeId_Prefab, 1, 0x80);
  }
  // Registers a test kind and keeps a plain pointer to it. The pointer must be read before the
  // move, which leaves `pKind` null; from then on the manager owns the kind, and the pointer is
  // good for as long as the manager keeps it.
  void kinds(EntityTypeId e, uint8_t uFlags, uint32_t uMask) {
    auto pKind = std::make_unique<TestEntityKind>(e, uFlags, uMask);
    m_arrKinds[e] = pKind.get();
    entities().setKind(std::move(pKind));
  }
  Entities& entities() { return *m_core.m_pEntities; }
  // Valid just for the five kinds registered in `SetUp`; the other slots are null.
  TestEntityKind& kind(EntityTypeId e) { return *m_arrKinds[e]; }

  // Kinds other than asset and harvestable fall through to a blueprint, so this cannot make a grid
  // or a prefab. The returned handle may name no entity, which is why the parameterised test
  // checks `exists()` after each call.
  Entity make(const Placed& placed) {
    const Transform transform(placed.vPosition, placed.rotation, placed.vScale);
    EntityCreateArgs args;
    if (placed.eKind == plotsmith::EntityTypeId_Asset)
      args = EntityCreateArgs::makeAsset(kRock, transform, {{"body", 0xFF0000FFu}}, {"rock"});
    else if (placed.eKind == plotsmith::EntityTypeId_Harvestable)
      args = EntityCreateArgs::makeHarvestable(kRock, transform, 0x00FF00FFu, {}, {});
    else
      args = EntityCreateArgs::makeBlueprint(transform, "$GAME_DATA/Blueprints/crate.blueprint", 0, {});
    return entities().createEntity(args);
  }
  // The tile's saved entities, each as its kind and transform, in a fixed order.
  std::vector<std::string> state() {
    // Leaves out ids and colours: two states are equal when the same kinds stand at the same
    // transforms, whichever entity holds which.
    std::vector<std::string> vecState;
    for (const Entity& entity : entities().getEntities()) {
      const EntityTypeId e = entity.type->getTypeId();
      // The grid is a helper and not one of the tile's saved entities, so it must not count as a
      // difference.
      if (e == plotsmith::EntityTypeId_Grid) continue;
      const Transform t = entity.type->getTransform(entity.id);
      Quat q = t.getRotation();
      // q and -q are the same turn. Forcing w to be non-negative gives each turn one spelling, and
      // w itself need not be printed because x, y and z of a unit quaternion then fix it.
      if (q.w < 0.0f) q = -q;
      vecState.push_back(std::to_string(int(e)) + " " + describe(t.getPosition()) + " " +
                         describe(Vec3(q.x, q.y, q.z)) + " " + describe(t.getScale()));
    }
    // Undo can put remade entities at other places in the list, so list order must not matter.
    std::sort(vecState.begin(), vecState.end());
    return vecState;
  }
  std::vector<std::string> positionsOf(EntityTypeId e) {
    std::vector<std::string> vec;
    for (const Entity& entity : entities().getEntities())
      if (entity.type->getTypeId() == e)
        vec.push_back(describe(entity.type->getTransform(entity.id).getPosition()));
    // The order is that of text and not of numbers: "(10.000" comes before "(2.000". Expected
    // lists in the cases have to be written in that order.
    std::sort(vec.begin(), vec.end());
    return vec;
  }
  // A frame after the edits have rested for longer than the settle time.
  void settle() {
    // Backdates the last change by 0.2 seconds so that the next update finds the edits at rest and
    // records an undo state, without the test having to sleep.
    m_core.m_changes.fChangeTime = plotsmith::monotonicSeconds() - 0.2;
    m_core.update(0.016f, &m_input);
  }
  // The grid entity at a place, with a radius.
  void gridAt(const Vec3& vPosition, float fRadius = 16.0f) {
    // The call is a toggle, so it is made just when there is no grid yet; on an existing grid it
    // would not create one.
    if (!m_core.getGridEntity().exists()) m_core.toggleGridEntity();
    const Entity grid = m_core.getGridEntity();
    // A failed ASSERT leaves this helper alone, not the calling test, but it does keep the next
    // line from using a missing entity.
    ASSERT_TRUE(grid.exists());
    // The grid's radius is carried as its uniform scale.
    grid.type->setTransform(grid.id, Transform(vPosition, kIdentity, Vec3(fRadius)));
  }

  // Members are built in this order and destroyed in reverse. The captures come first so that they
  // span the core's whole life, and the camera must come before the core, which is constructed
  // with it.
  LogCapture m_log;
  AssertCapture m_asserts;
  EditorCamera m_camera;
  InputManager m_input;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  // Non-owning, indexed by type id; the manager owns the kinds.
  std::array<TestEntityKind*, plotsmith::kEntityKindCount> m_arrKinds{};
};

// One editing operation with its scene. `prepare` may be left empty, but `operation` and `check`
// are called without a test and must be set. `check` sees the scene right after the operation,
// before the undo state is recorded, so it should read and not edit.
struct Case {
  const char* szName;
  std::vector<Placed> vecPlaced;
  // The entities selected, in order (their places in vecPlaced).
  std::vector<size_t> vecSelected;
  std::function<void(EntityEditing&)> prepare;
  std::function<void(Entities&)> operation;
  std::function<void(EntityEditing&)> check;
};

Vec3 upOf(const Transform& t) { return t.getRotation() * Vec3(0.0f, 1.0f, 0.0f); }
// Assets are made z up: their own z axis is the one that stands up.
Vec3 assetUpOf(const Transform& t) { return t.getRotation() * Vec3(0.0f, 0.0f, 1.0f); }

// Each row's entities are made in the order listed, so an index in `vecSelected` is an index into
// the row's placements. The checks also count on `getEntities()` keeping that order until an undo.
const Case kCases[] = {
    {"paste centres the clipboard's group on the point",
     {{0, {0, 0, 0}}, {0, {2, 0, 0}}, {0, {4, 0, 0}}},
     {0, 1, 2},
     [](EntityEditing& t) { t.entities().copySelection(); },
     [](Entities& e) { e.paste(Vec3(10, 10, 0)); },
     [](EntityEditing& t) {
       // The group's middle is (2, 0, 0), so pasting at (10, 10, 0) shifts by (8, 10, 0): x of 0,
       // 2 and 4 becomes 8, 10 and 12. The three originals stay, and the list is in text order.
       EXPECT_EQ(t.positionsOf(0),
                 (std::vector<std::string>{describe({0, 0, 0}), describe({10, 10, 0}), describe({12, 10, 0}),
                                           describe({2, 0, 0}), describe({4, 0, 0}), describe({8, 10, 0})}));
       EXPECT_EQ(t.entities().getSelection().size(), 3u) << "the pasted entities are the selection";
       EXPECT_EQ(t.entities().m_vecClipboard.size(), 3u) << "a paste keeps the clipboard";
     }},
    {"replace puts the last clipboard entry at every selected entity's place",
     {{0, {0, 0, 0}, Vec3(0.5f)},
      {0, {50, 50, 0}, Vec3(0.75f)},
      {8, {5, 0, 0}},
      {8, {6, 0, 0}},
      {1, {7, 0, 0}}},
     {2, 3, 4},
     [](EntityEditing& t) {
       // Copies two assets so that "last" means something: the clipboard's last entry is the one
       // from (50, 50, 0).
       t.entities().selectEntities({t.entities().getEntities()[0], t.entities().getEntities()[1]});
       t.entities().copySelection();
       // The remaining three become the selection again, since copying needed a selection of its
       // own. Their handles are collected first and then selected.
       std::vector<Entity> vecTargets(t.entities().getEntities().begin() + 2,
                                      t.entities().getEntities().end());
       t.entities().selectEntities(vecTargets);
     },
     [](Entities& e) { e.replaceSelection(); },
     [](EntityEditing& t) {
       // Harvestables and blueprint are gone, and assets stand at x of 5, 6 and 7 in their stead.
       // The two copied assets are untouched.
       EXPECT_TRUE(t.positionsOf(8).empty());
       EXPECT_TRUE(t.positionsOf(1).empty());
       EXPECT_EQ(t.positionsOf(0),
                 (std::vector<std::string>{describe({0, 0, 0}), describe({5, 0, 0}), describe({50, 50, 0}),
                                           describe({6, 0, 0}), describe({7, 0, 0})}));
       EXPECT_EQ(t.entities().getSelection().size(), 3u);
     }},
    {"delete destroys the selection",
     {{0, {1, 0, 0}}, {0, {2, 0, 0}}, {8, {3, 0, 0}}},
     {0, 2},
     {},
     [](Entities& e) { e.deleteSelection(); },
     [](EntityEditing& t) {
       // The asset at x = 1 was selected and is gone; the unselected one at x = 2 remains.
       EXPECT_EQ(t.positionsOf(0), std::vector<std::string>{describe({2, 0, 0})});
     }},
    {"round takes turns to 45 degrees and places to quarters",
     {{0, {2.125f, 2.875f, 0.3f}, Vec3(0.25f), glm::angleAxis(glm::radians(22.4f), Vec3(0, 0, 1))}},
     {0},
     {},
     [](Entities& e) { e.roundTransform(); },
     [](EntityEditing& t) {
       const Entity e = t.entities().getEntities()[0];
       const Transform tr = e.type->getTransform(e.id);
       // 2.125 is 8.5 quarters and goes up to 9, giving 2.25; 2.875 is 11.5 and goes up to 12,
       // giving 3; 0.3 is 1.2 and goes down to 1, giving 0.25.
       EXPECT_EQ(describe(tr.getPosition()), describe({2.25f, 3.0f, 0.25f}));
       // 22.4 degrees lies just below half of 45, so it rounds to no turn. The dot product's
       // absolute value is compared because q and -q are the same turn.
       EXPECT_NEAR(std::fabs(glm::dot(tr.getRotation(), kIdentity)), 1.0f, 1e-4f);
     }},
    {"reset gives an asset its upright turn and a quarter scale",
     {{0, {1, 1, 1}, Vec3(2.0f), glm::angleAxis(1.0f, Vec3(0, 1, 0))}},
     {0},
     {},
     [](Entities& e) { e.resetTransform(); },
     [](EntityEditing& t) {
       const Entity e = t.entities().getEntities()[0];
       const Transform tr = e.type->getTransform(e.id);
       EXPECT_EQ(describe(tr.getScale()), describe(Vec3(0.25f)));
       // Just the up axis is compared; the check leaves open how far the asset is spun about it.
       EXPECT_EQ(describe(assetUpOf(tr)), describe({0, 0, 1}));
     }},
    {"the pasted transform scales by the kind's flags",
     {{0, {1, 2, 3}, Vec3(0.5f, 0.25f, 0.75f), glm::angleAxis(0.5f, Vec3(0, 0, 1))},
      {8, {9, 9, 9}},
      {1, {7, 7, 7}}},
     {1, 2},
     [](EntityEditing& t) {
       // Copying a selection also fills `m_vecCopiedTransforms`, which `pasteTransform` works
       // from. The source is copied first, then the two targets are selected.
       t.entities().selectEntity(t.entities().getEntities()[0], false);
       t.entities().copySelection();
       t.entities().selectEntities({t.entities().getEntities()[1], t.entities().getEntities()[2]});
     },
     [](Entities& e) { e.pasteTransform(); },
     [](EntityEditing& t) {
       // Quarter units are divided out on copying: 0.5, 0.25 and 0.75 over 0.25 give 2, 1 and 3.
       EXPECT_EQ(describe(t.entities().m_vecCopiedTransforms[0].getScale()), describe({2, 1, 3}))
           << "a quarter-unit scale is copied as its own";
       const Entity uniform = t.entities().getEntities()[1], fixed = t.entities().getEntities()[2];
       // A uniformly scaled kind takes one number for all axes. From (2, 1, 3) that is 2, which is
       // both the x value and the mean.
       EXPECT_EQ(describe(uniform.type->getTransform(uniform.id).getScale()), describe({2, 2, 2}));
       EXPECT_EQ(describe(uniform.type->getTransform(uniform.id).getPosition()), describe({1, 2, 3}));
       EXPECT_EQ(describe(fixed.type->getTransform(fixed.id).getScale()), describe({1, 1, 1}))
           << "a kind that is never scaled keeps its scale";
       EXPECT_EQ(describe(fixed.type->getTransform(fixed.id).getPosition()), describe({1, 2, 3}));
     }},
    {"center meets the entities in their middle",
     {{0, {0, 0, 0}}, {0, {4, 0, 0}}},
     {0, 1},
     {},
     [](Entities& e) { e.centerSelection(); },
     [](EntityEditing& t) {
       // Both land on the mean of x = 0 and x = 4.
       EXPECT_EQ(t.positionsOf(0), (std::vector<std::string>{describe({2, 0, 0}), describe({2, 0, 0})}));
     }},
    {"move to origin brings the active entity to the origin and the others with it",
     {{0, {5, 5, 5}}, {0, {3, 4, 5}}},
     {0, 1},
     {},
     [](Entities& e) { e.moveToOrigin(); },
     [](EntityEditing& t) {
       // The active entity is the last one selected. Subtracting its place (3, 4, 5) from both
       // leaves it at the origin and takes (5, 5, 5) to (2, 1, 0).
       EXPECT_EQ(t.positionsOf(0), (std::vector<std::string>{describe({0, 0, 0}), describe({2, 1, 0})}));
     }},
    {"move to grid keeps the group's shape about the grid",
     {{0, {0, 0, 0}}, {0, {2, 0, 0}}},
     {0, 1},
     [](EntityEditing& t) { t.gridAt(Vec3(10, 10, 0)); },
     [](Entities& e) { e.moveToGrid(); },
     [](EntityEditing& t) {
       // The group's middle (1, 0, 0) moves to the grid at (10, 10, 0), a shift of (9, 10, 0), so
       // x of 0 and 2 becomes 9 and 11. In text order 11 stands first.
       EXPECT_EQ(t.positionsOf(0), (std::vector<std::string>{describe({11, 10, 0}), describe({9, 10, 0})}));
     }},
    {"place in-between spreads the middle ones from the first to the last",
     {{0, {0, 0, 0}}, {0, {5, 5, 5}}, {0, {7, 7, 7}}, {0, {3, 0, 0}}},
     {0, 1, 2, 3},
     {},
     [](Entities& e) { e.placeInBetween(); },
     [](EntityEditing& t) {
       // The first and last stay at x = 0 and x = 3, and the two between them divide the line into
       // thirds. Their own earlier places have no influence.
       EXPECT_EQ(t.positionsOf(0), (std::vector<std::string>{describe({0, 0, 0}), describe({1, 0, 0}),
                                                             describe({2, 0, 0}), describe({3, 0, 0})}));
     }},
    {"correct tangent continues the first step past the second",
     {{0, {0, 0, 0}}, {0, {1, 2, 0}}, {0, {9, 9, 9}}},
     {0, 1, 2},
     {},
     [](Entities& e) { e.correctTangent(); },
     [](EntityEditing& t) {
       const Entity third = t.entities().getEntities()[2];
       // The step from first to second is (1, 2, 0); added to the second it gives (2, 4, 0),
       // whatever the third's place was.
       EXPECT_EQ(describe(third.type->getTransform(third.id).getPosition()), describe({2, 4, 0}));
     }},
    {"look at turns the local Y axis to the last selected entity",
     {{0, {0, 0, 0}}, {0, {10, 0, 0}}},
     {0, 1},
     {},
     [](Entities& e) { e.lookAt(); },
     [](EntityEditing& t) {
       const Entity first = t.entities().getEntities()[0];
       // The target lies along +x, so the first entity's local Y axis must end up as (1, 0, 0).
       EXPECT_EQ(describe(upOf(first.type->getTransform(first.id))), describe({1, 0, 0}));
     }},
    {"a random turn about the up axis stands the entity upright",
     {{0, {0, 0, 0}}},
     {0},
     {},
     [](Entities& e) { e.randomRotationY(); },
     [](EntityEditing& t) {
       const Entity e = t.entities().getEntities()[0];
       // The angle is random and cannot be predicted, but a turn about the up axis leaves that
       // axis where it was.
       EXPECT_EQ(describe(assetUpOf(e.type->getTransform(e.id))), describe({0, 0, 1}));
     }},
    {"random in sphere scatters the selection over the whole ball about the grid",
     {{0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}},
      {0, {0, 0, 0}}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     [](EntityEditing& t) {
       // The grid gives the ball both its centre and its radius of 4.
       t.gridAt(Vec3(10, 10, 0), 4.0f);
       // A fixed seed makes draws from `std::rand` repeat from run to run, so the spread checked
       // below does not depend on luck.
       std::srand(11);
     },
     [](Entities& e) { e.randomInSphere(); },
     [](EntityEditing& t) {
       bool bWest = false, bSouth = false;
       for (const Entity& entity : t.entities().getEntities()) {
         // The grid is in the entity list too and is not one of the scattered points.
         if (entity.type->getTypeId() != 0) continue;
         const Vec3 d = entity.type->getTransform(entity.id).getPosition() - Vec3(10, 10, 0);
         EXPECT_LE(glm::length(d), 4.0f + 1e-3f) << describe(d);
         // At least one point must fall on the negative side in x and one in z. Offsets drawn from
         // positive numbers alone would stay within the radius and still fail here.
         bWest |= d.x < 0.0f;
         bSouth |= d.z < 0.0f;
       }
       EXPECT_TRUE(bWest && bSouth) << "twelve points all in one quarter of the ball";
     }},
    {"move to ground sets the entity on the ground below it",
     {{8, {10, 12, 5}}},
     {0},
     [](EntityEditing& t) { t.m_core.getSurface().rebuild(); },
     [](Entities& e) { e.moveToGround(); },
     [](EntityEditing& t) {
       // x and y are kept and z drops from 5 to the ground's 0. The surface was rebuilt beforehand
       // so that there is ground to find.
       EXPECT_EQ(t.positionsOf(8), std::vector<std::string>{describe({10, 12, 0})});
     }},
};

// The parameter is an index into `kCases`, a plain number that the generator can range over,
// instead of the case itself with its callbacks.
class EntityEditingCase : public EntityEditing, public testing::WithParamInterface<size_t> {};

// Runs one row: build the scene, record it as the undo baseline, do the operation, let it settle
// into a new undo state, then step back and forth. Comparing whole states before and after catches
// side effects the row's own check does not look at.
TEST_P(EntityEditingCase, DoesItsEditAndUndoAndRedoStepOverIt) {
  const Case& c = kCases[GetParam()];
  SCOPED_TRACE(c.szName);
  std::vector<Entity> vecMade;
  for (const Placed& placed : c.vecPlaced) {
    vecMade.push_back(make(placed));
    ASSERT_TRUE(vecMade.back().exists());
  }
  std::vector<Entity> vecSelected;
  for (size_t u : c.vecSelected)
    vecSelected.push_back(vecMade[u]);
  // The row's selection is set before `prepare`, which may copy from it or replace it.
  entities().selectEntities(vecSelected);
  if (c.prepare) c.prepare(*this);
  plotsmith::Tile& tile = m_core.getTile();
  // The baseline comes after `prepare`, so one undo returns to the prepared scene and not to an
  // empty tile.
  tile.pushUndoState(false);
  // Forgets the changes noted while the scene was built; otherwise `settle` could record them
  // along with the operation's.
  m_core.m_changes = {};
  const size_t uStates = tile.getHistory().size();
  const std::vector<std::string> before = state();

  c.operation(entities());
  c.check(*this);
  const std::vector<std::string> after = state();
  // An operation that did nothing would make the undo and redo comparisons below pass without
  // meaning.
  EXPECT_NE(after, before);
  settle();
  // Exactly one more: with several states a single undo would stop halfway, and with none it would
  // step past the baseline.
  ASSERT_EQ(tile.getHistory().size(), uStates + 1) << "the edit is an undo state of its own";

  ASSERT_TRUE(m_core.undo());
  // Compared as text and not through `vecMade`, since undo may have remade entities and left those
  // handles stale.
  EXPECT_EQ(state(), before);
  ASSERT_TRUE(m_core.redo());
  EXPECT_EQ(state(), after);
}

// The indices run from 0 up to but not including the table's size, so a new row is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(Operations, EntityEditingCase, testing::Range<size_t>(0, std::size(kCases)),
                         namedBy([](size_t uCase) { return kCases[uCase].szName; }));

// Operations that lack what they need change nothing and record nothing.
TEST_F(EntityEditing, OperationsWithoutWhatTheyNeedChangeNothing) {
  const Entity a = make({0, {1, 0, 0}}), b = make({0, {3, 0, 0}});
  // Gives the calls below a recorded state to start from, with the noted changes cleared as in the
  // parameterised test.
  m_core.getTile().pushUndoState(false);
  m_core.m_changes = {};
  const std::vector<std::string> before = state();
  entities().copySelection(); // nothing selected: the clipboard stays empty
  entities().paste(Vec3(5, 5, 0));
  // With one entity selected there is no second to centre with or look at, let alone the third
  // that the in-between and tangent operations need.
  entities().selectEntities({a});
  entities().centerSelection();
  entities().lookAt();
  entities().placeInBetween();
  entities().correctTangent();
  entities().moveToGrid(); // no grid
  // The copy above had no selection, so no transform or colours are there to paste.
  entities().pasteTransform();
  entities().pasteColors();
  entities().selectEntities({a, b});
  entities().lookAt();         // b is a's target: a turns
  entities().placeInBetween(); // two only
  EXPECT_EQ(entities().getEntities().size(), 2u);
  EXPECT_TRUE(entities().m_vecClipboard.empty());
  // Unmoved places show that centring and placing did nothing. The state still differs because it
  // also holds turns, and the look at of two changed one.
  EXPECT_EQ(describe(a.type->getTransform(a.id).getPosition()), describe({1, 0, 0}));
  EXPECT_EQ(describe(b.type->getTransform(b.id).getPosition()), describe({3, 0, 0}));
  EXPECT_NE(state(), before) << "only the look at of two did something";
}

// ---- the menu ----

const EditorMenu::Item* find(const EditorMenu::Item& root, const std::string& sCaption) {
  // Searches depth first, testing a child before its own children, and returns the first match;
  // the root's own caption is not compared. The pointer leads into the caller's tree and is good
  // just while that tree lives unchanged.
  for (const EditorMenu::Item& child : root.children) {
    if (child.caption == sCaption) return &child;
    if (const EditorMenu::Item* pFound = find(child, sCaption)) return pFound;
  }
  return nullptr;
}

bool enabled(const EditorMenu::Item& root, const std::string& sCaption) {
  // A caption that is not found fails the test and counts as disabled, so
  // `EXPECT_FALSE(enabled(...))` cannot pass unnoticed on a misspelt caption.
  const EditorMenu::Item* pItem = find(root, sCaption);
  EXPECT_NE(pItem, nullptr) << sCaption;
  return pItem != nullptr && pItem->enabled;
}

TEST_F(EntityEditing, TheMenuEnablesWhatTheSelectionAllows) {
  const Entity a = make({0, {1, 0, 0}}), b = make({0, {3, 0, 0}});
  make({8, {5, 0, 0}});
  // Captions contain the hotkey's text, so they are built from the bindings in force instead of
  // being written out.
  const std::string sCopy = "Copy " + m_core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::Copy);
  const std::string sPaste = "Paste " + m_core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::Paste);
  // Pins the format of such a caption once, colour code included, since the other captions are
  // built with the same function they are compared against.
  EXPECT_EQ(sCopy, "Copy #BBBBBB(ctrl+c)");
  {
    EditorMenu::Item root;
    entities().buildContextMenu(root, Vec3(0.0f));
    // Flattens the top level into captions with "-" for a separator, so that one comparison covers
    // both entries and order.
    std::vector<std::string> vecTop;
    for (const EditorMenu::Item& item : root.children)
      vecTop.push_back(item.separator ? "-" : item.caption);
    // Outside a custom game there are no prefab entries: one separator before Copy.
    EXPECT_EQ(
        vecTop,
        (std::vector<std::string>{
            "Transform", "-", "Camera", "-", "Place", "-", "[Select All (3)]", "-", sCopy, sPaste,
            "[Paste Transform " + m_core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::PasteTransform) + "]",
            "Paste Colors", "-", "Replace " + m_core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::Replace),
            "Delete " + m_core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::DeleteSelection)}));
    EXPECT_TRUE(enabled(root, "Transform"));
    EXPECT_TRUE(enabled(root, "Place"));
    // Nothing is selected yet. Select All counts the two assets and the harvestable, and a kind
    // with a count of 0 is disabled.
    EXPECT_TRUE(enabled(root, "[Select All (3)]"));
    EXPECT_TRUE(enabled(root, "Assets (2)"));
    EXPECT_TRUE(enabled(root, "Harvestables (1)"));
    EXPECT_FALSE(enabled(root, "Decals (0)"));
    EXPECT_FALSE(enabled(root, sCopy));
    EXPECT_FALSE(enabled(root, sPaste)) << "an empty clipboard";
    EXPECT_FALSE(enabled(root, "Look At"));
    const EditorMenu::Item* pRound = find(root, "[Round " + m_core.getHotkeys().getHotkeyText(54) + "]");
    // Stops here if the submenu is missing, as the next lines read its children.
    ASSERT_NE(pRound, nullptr);
    // The steps go from coarse to fine: 90 degrees first, 1 degree as the fourth entry.
    EXPECT_EQ(pRound->children[0].caption, "Rotation 90'");
    EXPECT_EQ(pRound->children[3].caption, "Rotation 1'");
  }
  entities().selectEntities({a, b});
  // Copying fills the clipboard, which is what enables Paste in the menu built next. A new menu is
  // needed because each item stores its enabled flag when it is built.
  entities().copySelection();
  EditorMenu::Item root;
  entities().buildContextMenu(root, Vec3(20, 20, 0));
  EXPECT_TRUE(enabled(root, "Look At"));
  EXPECT_TRUE(enabled(root, "Center " + m_core.getHotkeys().getHotkeyText(59)));
  // Two selected entities suffice for Look At and Center, but this and the in-between entry need
  // three.
  EXPECT_FALSE(enabled(root, "Correct Tangent"));
  EXPECT_FALSE(enabled(root, "[Place In-between]"));
  EXPECT_FALSE(enabled(root, "[Move to Grid " + m_core.getHotkeys().getHotkeyText(41) + "]")) << "no grid";
  EXPECT_TRUE(enabled(root, sPaste));
  // The paste entry pastes at the ground point the menu was made for.
  const EditorMenu::Item* pPaste = find(root, sPaste);
  ASSERT_NE(pPaste, nullptr);
  pPaste->onClick();
  // The copied pair's middle (2, 0, 0) moves to (20, 20, 0), so x of 1 and 3 becomes 19 and 21
  // while the originals stay.
  EXPECT_EQ(positionsOf(0), (std::vector<std::string>{describe({1, 0, 0}), describe({19, 20, 0}),
                                                      describe({21, 20, 0}), describe({3, 0, 0})}));
}

// ---- keeping unchanged entities on an undo ----

TEST_F(EntityEditing, AnUndoRemakesOnlyTheEntitiesItsStateChanged) {
  std::vector<Entity> vecMade;
  // Six assets at x of 0.5, 3.5, 6.5, 9.5, 12.5 and 15.5, each at a place of its own.
  for (int i = 0; i < 6; ++i)
    vecMade.push_back(make({0, Vec3(float(i) * 3.0f + 0.5f, 7.0f, 0.0f)}));
  // Two alike at one place are matched one for one.
  vecMade.push_back(make({8, {40, 40, 0}}));
  // A kept entity may serve one record only. If both records took the same twin, the other would
  // be lost and the final count would fall short.
  vecMade.push_back(make({8, {40, 40, 0}}));
  m_core.getTile().pushUndoState(false);
  TestEntityKind& assets = kind(0);
  TestEntityKind& harvestables = kind(8);
  // One asset moves, another only turns: both are new states of their records.
  const Entity moved = vecMade[2], turned = vecMade[4];
  moved.type->setTransform(moved.id, Transform(Vec3(30, 30, 0), kIdentity, Vec3(1.0f)));
  // Place and scale stay the same, so only the rotation tells the records apart.
  // `EntityCreateArgs::hash` leaves rotation out, so equal hashes alone would not be enough to
  // keep this entity.
  turned.type->setTransform(turned.id, Transform(turned.type->getTransform(turned.id).getPosition(),
                                                 glm::angleAxis(1.0f, Vec3(0, 0, 1)), Vec3(1.0f)));
  // The second recorded state; undo goes back from it to the one pushed before the edits.
  ASSERT_TRUE(m_core.getTile().pushUndoState(false));
  // Counters are read after the edits, so the differences below belong to the undo alone.
  const int iAssetCreates = assets.m_iCreates, iHarvestableCreates = harvestables.m_iCreates;
  const size_t uDestroyed = assets.m_vecDestroyed.size();

  ASSERT_TRUE(m_core.undo());
  EXPECT_EQ(assets.m_iCreates, iAssetCreates + 2) << "the moved and the turned asset, nothing else";
  EXPECT_EQ(harvestables.m_iCreates, iHarvestableCreates);
  ASSERT_EQ(assets.m_vecDestroyed.size(), uDestroyed + 2);
  // Ids are appended as entities are destroyed, so the part past `uDestroyed` is what this undo
  // removed.
  std::vector<uint32_t> vecGone(assets.m_vecDestroyed.begin() + std::ptrdiff_t(uDestroyed),
                                assets.m_vecDestroyed.end());
  // The order of destruction does not matter. The expected pair is ascending because `moved` was
  // made before `turned` and has the lower id.
  std::sort(vecGone.begin(), vecGone.end());
  EXPECT_EQ(vecGone, (std::vector<uint32_t>{moved.id, turned.id}));
  // The others are the same entities: the same ids, the same instance records.
  for (const Entity& entity : vecMade) {
    // The handles of the two remade entities refer to the destroyed ones, so they are passed over.
    if (entity == moved || entity == turned) continue;
    EXPECT_TRUE(entity.exists()) << entity.id;
    EXPECT_GE(entities().findEntity(entity.id), 0) << entity.id;
  }
  EXPECT_EQ(entities().getEntities().size(), vecMade.size());
  // The index of reusable entities serves a single reload and must be switched off and emptied
  // afterwards, or a later creation could be matched against stale entries.
  EXPECT_FALSE(entities().m_bReuseIndexActive);
  EXPECT_TRUE(entities().m_mapReuseIndex.empty());

  ASSERT_TRUE(m_core.redo());
  // Counted from before the undo: two creations for the undo and two more for the redo, again just
  // the moved and the turned asset.
  EXPECT_EQ(assets.m_iCreates, iAssetCreates + 4);
  EXPECT_EQ(harvestables.m_iCreates, iHarvestableCreates);
  EXPECT_EQ(entities().getEntities().size(), vecMade.size());
  // Last in text order, not the largest x: "(9.500" sorts after "(30.000", where the redone move
  // put the asset.
  EXPECT_EQ(positionsOf(0).back(), describe({9.5f, 7, 0}));
}

} // namespace

} // namespace entity_editing_test
