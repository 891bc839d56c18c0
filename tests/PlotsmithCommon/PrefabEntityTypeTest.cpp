// Prefab entities in the entity manager: placed from a prefab file with their contents as children
// that belong to them, moved with their children, opened as a document, dissolved into top-level
// entities; creation refused whole when the prefab is empty or a child cannot be made.
#include "PrefabTestFixture.h"

#include <glm/gtc/quaternion.hpp>

namespace prefab_entity_type_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

// The turn is in radians about z and the scale is one, so at(v) alone is a plain move.
Transform at(const Vec3& vAt, float fTurn = 0.0f) {
  return Transform(vAt, glm::angleAxis(fTurn, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
}

// Each test starts with two saved prefabs: "pair" with two assets, and "nested" with one asset of
// its own plus an instance of "pair". Placing "nested" therefore makes two direct children but
// three assets in all.
class PrefabEntityTypeTest : public PrefabTestFixture {
protected:
  // The base fixture is set up first, and "pair" is saved before "nested" because the contents of
  // "nested" are loaded from it.
  void SetUp() override {
    PrefabTestFixture::SetUp();
    // Two assets 0.6 apart along x: their boxes' centre is at x = 0.3.
    ASSERT_TRUE(save("pair", {asset(Vec3(0.0f)), asset(Vec3(0.6f, 0.0f, 0.0f))}));
    // The asset is listed before the prefab on purpose: the placement test expects the children in
    // group order, which is the reverse of this list.
    ASSERT_TRUE(save("nested", {asset(Vec3(0.0f, 5.0f, 0.0f)), load("pair", at(Vec3(10.0f, 0.0f, 0.0f)))}));
  }
  // The test kind's own instances by id, however deep they are nested, so the size also shows
  // children that were left behind or never made.
  std::map<uint32_t, TestEntityKind::Instance>& assets() {
    return kind(plotsmith::EntityTypeId_Asset).m_mapInstances;
  }
  // Clears what the core has recorded so far, so that the checks after the next call see only what
  // that call caused and not the placing before it.
  void takeChanges() {
    m_pCore->m_bChanged = false;
    m_pCore->m_uChangeFlags = 0;
    m_pCore->m_bUndoRequested = false;
  }
};

TEST_F(PrefabEntityTypeTest, PlacedItsContentsAreChildrenAtTheirPlaceInsideIt) {
  const Entity prefab = place(load("nested", at(Vec3(100.0f, 0.0f, 0.0f), glm::half_pi<float>())));
  ASSERT_FALSE(prefab.isNull());
  EXPECT_EQ(entities().getEntities().size(), 1u) << "only the instance is a top-level entity";
  EXPECT_EQ(prefab.type->getName(prefab.id), "nested.prefab");
  EXPECT_EQ(prefabs().getPath(prefab.id), prefabPath("nested"));
  const plotsmith::PrefabInstance* pInstance = prefabs().find(prefab.id);
  ASSERT_NE(pInstance, nullptr);
  ASSERT_EQ(pInstance->children.size(), 2u);
  // In the file's group order: prefabs before assets.
  EXPECT_EQ(pInstance->children[0].type->getTypeId(), plotsmith::EntityTypeId_Prefab);
  EXPECT_EQ(pInstance->children[1].type->getTypeId(), plotsmith::EntityTypeId_Asset);
  // One asset directly in "nested" and two in the pair inside it.
  EXPECT_EQ(assets().size(), 3u);
  for (const auto& [uId, instance] : assets())
    EXPECT_NE(instance.args.parentId, 0u) << "every asset belongs to a prefab";
  // The instance turns its contents a quarter about z: (0, 5) goes to (-5, 0); the nested pair's
  // second asset at (10.6, 0) to (0, 10.6).
  const Entity first = pInstance->children[1];
  // The turned offset (-5, 0) is added to the instance's place: 100 - 5 = 95.
  EXPECT_LT(glm::distance(first.type->getTransform(first.id).getPosition(), Vec3(95.0f, 0.0f, 0.0f)), 1e-4f);
  // The nested asset is looked for by its place, since the test does not assume which id it was
  // given. Its turned offset (0, 10.6) plus the instance's (100, 0) gives (100, 10.6).
  bool bFound = false;
  for (const auto& [uId, instance] : assets())
    bFound = bFound || glm::distance(instance.transform.getPosition(), Vec3(100.0f, 10.6f, 0.0f)) < 1e-4f;
  EXPECT_TRUE(bFound);

  // The pair's boxes are centred at x = 0.3; its pivot sits on the quarter grid.
  const Entity pair = place(load("pair"));
  // 0.3 / 0.25 = 1.2, which rounds to one grid step, 0.25. That value is exact in a float, so it
  // can be compared without a tolerance.
  EXPECT_EQ(prefabs().find(pair.id)->pivot.getPosition(), Vec3(0.25f, 0.0f, 0.0f));
  Aabb box;
  ASSERT_TRUE(pair.type->getBounds(pair.id, box));
  // The asset boxes reach 0.5 to each side, so along x the union runs from 0 - 0.5 to 0.6 + 0.5 =
  // 1.1.
  EXPECT_LT(glm::distance(box.m_min, Vec3(-0.5f)), 1e-5f);
  EXPECT_LT(glm::distance(box.m_max, Vec3(1.1f, 0.5f, 0.5f)), 1e-5f);
}

TEST_F(PrefabEntityTypeTest, NodesCountForBoundsOnlyInAPrefabOfNodesAndScalingNeedsEveryChild) {
  // Set before any prefab is made. The mixed case then expects Uniform although assets alone give
  // Scalable: one child's limit holds for the whole prefab.
  kind(plotsmith::EntityTypeId_Node).m_uScaleFlags = plotsmith::ScaleFlag::Uniform;
  struct ContentsCase {
    const char* szName;
    std::vector<EntityCreateArgs> vecContents;
    float fPivotX;
    uint8_t uScaleFlags;
  };
  // The expected pivots are the centres of the boxes that count: nodes at 0 and 2 give 1, assets
  // at 0 and 4 give 2. With an asset present the node at 10 is left out, so the pivot stays at 0.
  // All of them lie on the quarter grid, so snapping does not shift them.
  const std::vector<ContentsCase> vecCases = {
      {"nodes only",
       {EntityCreateArgs::makeNode(at(Vec3(0.0f)), {}, {}),
        EntityCreateArgs::makeNode(at(Vec3(2.0f, 0, 0)), {}, {})},
       1.0f,
       plotsmith::ScaleFlag::Uniform},
      {"a node and an asset",
       {EntityCreateArgs::makeNode(at(Vec3(10.0f, 0, 0)), {}, {}), asset(Vec3(0.0f))},
       0.0f,
       plotsmith::ScaleFlag::Uniform},
      {"assets only", {asset(Vec3(0.0f)), asset(Vec3(4.0f, 0, 0))}, 2.0f, plotsmith::ScaleFlag::Scalable},
  };
  for (const ContentsCase& test : vecCases) {
    // The contents are handed over in the arguments, so the test saves no file under this path.
    const Entity prefab =
        place(EntityCreateArgs::makePrefab(prefabPath("made"), Transform(), test.vecContents, {}, 0));
    ASSERT_FALSE(prefab.isNull()) << test.szName;
    EXPECT_EQ(prefabs().find(prefab.id)->pivot.getPosition(), Vec3(test.fPivotX, 0.0f, 0.0f)) << test.szName;
    EXPECT_EQ(prefab.type->getScaleFlags(prefab.id), test.uScaleFlags) << test.szName;
    entities().destroyEntity(prefab, false);
  }
}

TEST_F(PrefabEntityTypeTest, ChildrenTakeTheParentsPrefabIndexUpTo1024) {
  // Pairs of the parent's index and the one its children should get: 1024 is the last that is
  // passed on, and 1025 falls back to 0.
  for (const auto& [uIndex, uChild] :
       std::vector<std::pair<uint32_t, uint32_t>>{{1024, 1024}, {1025, 0}, {3, 3}}) {
    EntityCreateArgs args = load("pair");
    args.id = 0;
    args.prefabIndex = uIndex;
    const Entity child = entities().createChildEntity(args, {});
    ASSERT_FALSE(child.isNull());
    // Both children of "pair" are assets, so their ids can be looked up in the asset kind's map.
    for (const Entity& handle : prefabs().find(child.id)->children)
      EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_mapInstances[handle.id].args.prefabIndex, uChild)
          << uIndex;
    child.destroy(false);
  }
}

TEST_F(PrefabEntityTypeTest, MovedItsChildrenFollowAndAnUnchangedTransformNotifiesNothing) {
  const Entity prefab = place(load("pair"));
  takeChanges();
  prefab.setTransform(at(Vec3(0.0f, 0.0f, 7.0f)));
  EXPECT_TRUE(m_pCore->m_bUndoRequested);
  EXPECT_NE(m_pCore->m_uChangeFlags & plotsmith::ChangeFlag::Transforms, 0u);
  const Entity second = prefabs().find(prefab.id)->children[1];
  EXPECT_EQ(second.type->getTransform(second.id).getPosition(), Vec3(0.6f, 0.0f, 7.0f));
  EXPECT_EQ(prefab.type->getCreateTransform(prefab.id), Transform()) << "the creation transform stays";

  takeChanges();
  // The step of 0.00005 is large enough to change the float, so this checks that the comparison
  // has a tolerance and not merely that equal values are skipped.
  prefab.type->setTransform(prefab.id, at(Vec3(0.0f, 0.0f, 7.00005f)));
  EXPECT_FALSE(m_pCore->m_bUndoRequested);
  EXPECT_EQ(m_pCore->m_uChangeFlags, 0u);

  // Moving the pivot moves the instance so that its pivot lands there.
  prefab.setPivotWorldTransform(at(Vec3(1.25f, 0.0f, 0.0f)));
  // The pivot lies 0.25 along x inside the pair, so the instance goes to 1.25 - 0.25 = 1, and its
  // height returns from 7 to 0.
  EXPECT_LT(glm::distance(prefab.type->getTransform(prefab.id).getPosition(), Vec3(1.0f, 0.0f, 0.0f)), 1e-5f);
}

TEST_F(PrefabEntityTypeTest, OpenedItsFileIsAskedForAsADocument) {
  const Entity prefab = place(load("pair"));
  std::vector<std::string> vecOpened;
  // The hook holds a reference to the local list, so it must not be called after this test's body
  // ends.
  m_pCore->m_openDocument = [&](const std::string& sPath) { vecOpened.push_back(sPath); };
  prefabs().openPrefab(prefab.id);
  EXPECT_EQ(vecOpened, std::vector<std::string>{prefabPath("pair")});
}

TEST_F(PrefabEntityTypeTest, DissolvedItsChildrenBecomeTopLevelEntitiesWhereTheyWere) {
  const Entity prefab = place(load("nested", at(Vec3(0.0f, 0.0f, 3.0f))));
  // Only one level is dissolved: the nested pair comes out still a prefab, with its own two
  // children.
  prefabs().unprefab(prefab.id);
  EXPECT_FALSE(prefab.exists());
  ASSERT_EQ(entities().getEntities().size(), 2u) << "the asset and the nested prefab";
  size_t uPrefabs = 0;
  for (const Entity& entity : entities().getEntities()) {
    if (entity.type->getTypeId() == plotsmith::EntityTypeId_Prefab) {
      ++uPrefabs;
      EXPECT_EQ(entity.type->getTransform(entity.id).getPosition(), Vec3(10.0f, 0.0f, 3.0f));
      EXPECT_EQ(prefabs().find(entity.id)->children.size(), 2u);
    } else {
      EXPECT_EQ(entity.type->getTransform(entity.id).getPosition(), Vec3(0.0f, 5.0f, 3.0f));
      EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_mapInstances[entity.id].args.parentId, 0u);
    }
  }
  EXPECT_EQ(uPrefabs, 1u);
  // Old children left beside the new ones would raise this count above three.
  EXPECT_EQ(assets().size(), 3u) << "the old children went with the instance";
}

TEST_F(PrefabEntityTypeTest, AnEmptyPrefabOrAChildThatCannotBeMadeRefusesTheWholeInstance) {
  ASSERT_TRUE(save("empty", {}));
  EXPECT_TRUE(place(load("empty")).isNull());
  EXPECT_TRUE(m_log.contains("Failed to create prefab: " + prefabPath("empty")));

  // The node is made, then the asset is refused: the instance fails and its node goes again.
  ASSERT_TRUE(save("mixed", {EntityCreateArgs::makeNode(at(Vec3(1.0f)), {"path"}, {}), asset(Vec3(0.0f))}));
  EntityCreateArgs args = load("mixed");
  // Refusal is switched on only after the file is saved, because saving creates the contents once
  // as well and would fail with it.
  kind(plotsmith::EntityTypeId_Asset).m_bRefuse = true;
  EXPECT_TRUE(place(args).isNull());
  EXPECT_TRUE(m_log.contains("Failed to create prefab type: 0"));
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Node).m_iCreates, 2) << "once for the file, once in the instance";
  // The node made before the refusal must not outlive the failed instance, neither in its kind nor
  // as a top-level entity.
  EXPECT_TRUE(kind(plotsmith::EntityTypeId_Node).m_mapInstances.empty());
  EXPECT_TRUE(entities().getEntities().empty());
}

TEST_F(PrefabEntityTypeTest, AnIdWithoutAnInstanceAnswersNeutrally) {
  EXPECT_EQ(prefabs().getName(99), "<Null Prefab>");
  EXPECT_EQ(prefabs().getPath(99), "");
  EXPECT_EQ(prefabs().getTransform(99), Transform());
  EXPECT_EQ(prefabs().getScaleFlags(99), 0u);
  // An unknown id counts as restricted, so nothing is offered to move where there is no instance.
  EXPECT_TRUE(prefabs().isTransformRestricted(99));
  EXPECT_GE(m_asserts.count("pPrefabInstance"), 4u);
}

} // namespace

namespace {

// What comes out of a dissolved prefab inherits its tags and those it inherited itself; a
// destroyed entity's inherited tags go with it.
TEST_F(PrefabEntityTypeTest, DissolvedItsChildrenInheritItsTags) {
  // The pair carries "inner" inside the file, and "outer" is given only when the whole is placed,
  // so the two tags enter at different levels.
  ASSERT_TRUE(save("tagged", {asset(Vec3(0.0f, 5.0f, 0.0f)),
                              entities().loadPrefabContents(prefabPath("pair"), at(Vec3(10.0f, 0.0f, 0.0f)),
                                                            {"inner"}, 0, {})}));
  const Entity outer =
      place(entities().loadPrefabContents(prefabPath("tagged"), Transform(), {"outer"}, 0, {}));
  ASSERT_FALSE(outer.isNull());
  EXPECT_TRUE(entities().getInheritedTags(outer.id).empty()) << "placed, not dissolved";
  prefabs().unprefab(outer.id);
  ASSERT_EQ(entities().getEntities().size(), 2u);
  Entity inner;
  for (const Entity& entity : entities().getEntities()) {
    EXPECT_EQ(entities().getInheritedTags(entity.id), plotsmith::TagSet{"outer"});
    // The handle is kept for the second dissolving, which runs after the loop because it changes
    // the entity list.
    if (entity.type->getTypeId() == plotsmith::EntityTypeId_Prefab) inner = entity;
  }
  ASSERT_FALSE(inner.isNull());
  prefabs().unprefab(inner.id);
  EXPECT_TRUE(entities().getInheritedTags(inner.id).empty()) << "the dissolved prefab is gone";
  // The outer prefab's own asset and the pair's two. The first keeps only "outer", so it is not
  // counted below.
  ASSERT_EQ(entities().getEntities().size(), 3u);
  size_t uFromInner = 0;
  for (const Entity& entity : entities().getEntities())
    if (entities().getInheritedTags(entity.id) == plotsmith::TagSet{"inner", "outer"}) ++uFromInner;
  EXPECT_EQ(uFromInner, 2u) << "the pair's assets inherit both prefabs' tags";
  // A copy of the handle, since its id is still needed after the entity has left the list.
  const Entity last = entities().getEntities().back();
  entities().destroyEntity(last, false);
  EXPECT_TRUE(entities().getInheritedTags(last.id).empty());
}

} // namespace

} // namespace prefab_entity_type_test
