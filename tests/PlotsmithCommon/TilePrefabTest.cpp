// Prefab instances in a saved tile: the cell keeps the instance's path and placement only, so
// opening the tile reads each prefab's file again and makes its contents the instance's children;
// a prefab file that holds an instance of itself stops at its own file.
#include "PlotsmithCommon/Tile.h"
#include "PrefabTestFixture.h"

#include <glm/gtc/quaternion.hpp>

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

Transform at(const Vec3& vAt, float fTurn = 0.0f) {
  return Transform(vAt, glm::angleAxis(fTurn, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
}

class TilePrefabTest : public PrefabTestFixture {
protected:
  // The top-level prefab instances after the tile at the path was saved and opened again.
  std::vector<Entity> saveAndOpen(const std::string& sName) {
    EXPECT_TRUE(m_pCore->saveOpenTile(sName + ".tile", "$GAME_DATA"));
    entities().clear();
    EXPECT_TRUE(m_pCore->openTile("$GAME_DATA/" + sName + ".tile")) << m_log.all();
    std::vector<Entity> vecPrefabs;
    for (const Entity& entity : entities().getEntities())
      if (entity.type->getTypeId() == plotsmith::EntityTypeId_Prefab) vecPrefabs.push_back(entity);
    return vecPrefabs;
  }
  std::vector<Vec3> childPositions(const Entity& prefab) {
    std::vector<Vec3> vec;
    for (const Entity& child : prefabs().find(prefab.id)->children)
      vec.push_back(child.type->getTransform(child.id).getPosition());
    return vec;
  }
  std::map<uint32_t, TestEntityKind::Instance>& assets() {
    return kind(plotsmith::EntityTypeId_Asset).m_mapInstances;
  }
};

TEST_F(TilePrefabTest, AnInstanceSavedInATileOpensWithItsPrefabsContents) {
  ASSERT_TRUE(save("tile_pair", {asset(Vec3(0.0f)), asset(Vec3(0.6f, 0.0f, 0.0f))}));
  ASSERT_TRUE(save("tile_nest", {asset(Vec3(0.0f, 5.0f, 0.0f)),
                                 entities().loadPrefabContents(prefabPath("tile_pair"),
                                                               at(Vec3(3.0f, 0.0f, 0.0f)), {}, 0, {})}));
  const Transform turned(Vec3(20.0f, 30.0f, 2.0f),
                         glm::angleAxis(glm::half_pi<float>(), Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
  ASSERT_FALSE(place(load("tile_nest", turned)).isNull());
  const std::vector<Vec3> vecPlaced = childPositions(entities().getEntities()[0]);

  const std::vector<Entity> vecOpened = saveAndOpen("nest");
  ASSERT_EQ(vecOpened.size(), 1u) << m_log.all();
  const plotsmith::PrefabInstance* pInstance = prefabs().find(vecOpened[0].id);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->path, prefabPath("tile_nest"));
  ASSERT_EQ(pInstance->children.size(), 2u) << "the nested prefab and the asset";
  const std::vector<Vec3> vecOpenedAt = childPositions(vecOpened[0]);
  for (size_t u = 0; u < vecPlaced.size(); ++u)
    EXPECT_LT(glm::distance(vecOpenedAt[u], vecPlaced[u]), 1e-4f) << "child " << u;
  // The nested instance brought its own pair: three assets in all, every one a prefab's child.
  EXPECT_EQ(assets().size(), 3u);
  for (const auto& [uId, instance] : assets())
    EXPECT_NE(instance.args.parentId, 0u);
  EXPECT_FALSE(m_log.contains("Failed to create prefab")) << m_log.all();
}

TEST_F(TilePrefabTest, APrefabHoldingItselfStopsAtItsOwnFileAndTheRestOpens) {
  // The file holds an asset and an instance of the file itself.
  const std::string sSelf = prefabPath("tile_self");
  ASSERT_TRUE(save("tile_self", {asset(Vec3(1.0f, 0.0f, 0.0f)),
                                 EntityCreateArgs::makePrefab(sSelf, at(Vec3(4.0f, 0.0f, 0.0f)),
                                                              {asset(Vec3(0.0f))}, {}, 0)}));
  ASSERT_TRUE(save("tile_plain", {asset(Vec3(0.0f))}));
  // Placed from records alone, as a tile holds them, so the file is first read by the opening.
  for (const auto& [sPath, fX] : {std::pair{sSelf, 10.0f}, std::pair{prefabPath("tile_plain"), 40.0f}})
    ASSERT_FALSE(
        place(EntityCreateArgs::makePrefab(sPath, at(Vec3(fX, 10.0f, 0.0f)), {asset(Vec3(0.0f))}, {}, 0))
            .isNull());
  EXPECT_FALSE(m_log.contains("Recursive Prefab at path: "));

  std::vector<Entity> vecOpened = saveAndOpen("self");
  ASSERT_EQ(vecOpened.size(), 2u) << m_log.all();
  std::sort(vecOpened.begin(), vecOpened.end(), [&](const Entity& a, const Entity& b) {
    return a.type->getTransform(a.id).getPosition().x < b.type->getTransform(b.id).getPosition().x;
  });
  EXPECT_EQ(prefabs().find(vecOpened[0].id)->path, sSelf);
  const std::vector<Vec3> vecSelf = childPositions(vecOpened[0]);
  ASSERT_EQ(vecSelf.size(), 1u) << "only the asset: the instance of itself is dropped";
  EXPECT_LT(glm::distance(vecSelf[0], Vec3(11.0f, 10.0f, 0.0f)), 1e-4f);
  EXPECT_EQ(m_log.count("Recursive Prefab at path: " + sSelf), 1u) << m_log.all();
  EXPECT_EQ(childPositions(vecOpened[1]).size(), 1u) << "the other prefab of the tile opens whole";
}

TEST_F(TilePrefabTest, APrefabEditedAsATileCannotHoldAnInstanceOfItself) {
  ASSERT_TRUE(save("tile_edited", {asset(Vec3(0.0f))}));
  ASSERT_TRUE(save("tile_other", {asset(Vec3(0.0f))}));
  for (const char* szName : {"tile_edited", "tile_other"})
    ASSERT_FALSE(place(load(szName)).isNull());
  plotsmith::OpenTile edited;
  edited.bOpenedFromPrefab = true;
  edited.sFolder = "$GAME_DATA/Prefabs";
  edited.sName = "tile_edited.prefab";
  entities().setOpenTile(edited);

  const std::vector<Entity> vecOpened = saveAndOpen("edited");
  ASSERT_EQ(vecOpened.size(), 1u) << m_log.all();
  EXPECT_EQ(prefabs().find(vecOpened[0].id)->path, prefabPath("tile_other"));
  EXPECT_EQ(m_log.count("Recursive Prefab at path: " + prefabPath("tile_edited")), 1u) << m_log.all();
}

} // namespace
