// Voxel mesh entities: settings from the asset or from the records, the tile and prefab records
// both ways with their refusals, and the voxelisation the frame step runs into a voxel terrain.
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "VoxelMeshes.h"
#include "VoxelRuns.h"

#include "core/io/BitStream.h"
#include "support/LogCapture.h"
#include "terrain/VoxelTerrainWorld.h"

#include <gtest/gtest.h>

namespace voxel_mesh_entity_type_test {

namespace {

using namespace plotsmith;

// Takes voxel mesh entities from their creation arguments to the voxels they leave in a terrain.
// Meshes are placed through the entity manager, read back through their kind, written as tile or
// prefab records, read again and compared with the arguments of the live entity. The last test
// lets update() run voxelisations into a terrain world and follows them by the number of runs
// applied so far. Three tests share a fixture whose library holds one box; the test of the change
// marks builds a whole Plotsmith, because the marks are kept there.
const Uuid kBoxUuid =
    Uuid::fromBytes(std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}.data());
// Not added to the library by any test, so a placement that names it has to fail.
const Uuid kOtherUuid =
    Uuid::fromBytes(std::array<uint8_t, 16>{0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}.data());

// Each setting differs from the 0, 0, false, 0 and scale 1 passed with a placement from the asset,
// so a value that did not come from here shows up. The box runs from 0.3 to 7.7 on each axis,
// which puts its centre at 4.
VoxelMeshEntityType::MeshAsset boxAsset() {
  VoxelMeshEntityType::MeshAsset asset;
  asset.sName = "Rock box";
  asset.pVertices =
      std::make_shared<const std::vector<float>>(voxeltest::box(glm::vec3(0.3f), glm::vec3(7.7f)));
  asset.localBounds = voxeltest::boundsOf(*asset.pVertices);
  asset.iPriority = 7;
  asset.iMaterial = 2;
  asset.iBlurMode = 4;
  asset.bSubtractive = true;
  asset.vDefaultScale = Vec3(2.0f);
  return asset;
}

Transform at(const Vec3& v) { return Transform(v, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)); }

class VoxelMeshKind : public ::testing::Test {
protected:
  // The manager is built without the game's mesh list, so the box added here is the one mesh the
  // kind can place.
  VoxelMeshKind() {
    m_entities.setOpenTile(OpenTile{});
    m_pKind = m_entities.getEntityType<VoxelMeshEntityType>();
    m_pKind->addMeshAsset(kBoxUuid, boxAsset());
  }
  // With bFromAsset true the four settings and the scale given here give way to the asset's; with
  // false they are kept as passed.
  Entity place(const Transform& transform, int32_t iPriority, int32_t iMaterial, bool bSubtractive,
               int32_t iBlur, bool bFromAsset = false, const Uuid& uuid = kBoxUuid) {
    EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(uuid, transform, iPriority, iMaterial,
                                                            bSubtractive, iBlur, bFromAsset);
    return m_entities.createEntity(args);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  Entities m_entities{false, false};
  // Points into m_entities, which owns the kind, and is valid only as long as that member lives.
  VoxelMeshEntityType* m_pKind = nullptr;
};

TEST_F(VoxelMeshKind, SettingsComeFromTheAssetOnlyWhenPlacedFromIt) {
  const Entity placed = place(at({1, 2, 3}), 0, 0, false, 0, true);
  const Entity read = place(at({1, 2, 3}), -5, 1, false, 3);
  ASSERT_FALSE(placed.isNull());
  ASSERT_FALSE(read.isNull());
  const auto* pPlaced = m_pKind->findVoxelMesh(placed.id);
  EXPECT_EQ(pPlaced->iPriority, 7);
  EXPECT_EQ(pPlaced->iMaterial, 2);
  EXPECT_EQ(pPlaced->iBlurMode, 4);
  EXPECT_TRUE(pPlaced->bSubtractive);
  EXPECT_EQ(pPlaced->transform.getScale(), Vec3(2.0f));
  EXPECT_EQ(pPlaced->uColour, VoxelMeshEntityType::kSubtractiveColour);
  const auto* pRead = m_pKind->findVoxelMesh(read.id);
  // A negative priority has to survive as it is, and the scale stays 1 although the asset's
  // default is 2.
  EXPECT_EQ(pRead->iPriority, -5);
  EXPECT_EQ(pRead->iMaterial, 1);
  EXPECT_EQ(pRead->iBlurMode, 3);
  EXPECT_FALSE(pRead->bSubtractive);
  EXPECT_EQ(pRead->transform.getScale(), Vec3(1.0f));
  EXPECT_EQ(pRead->uColour, VoxelMeshEntityType::kAdditiveColour);
  // The pivot is the centre of the mesh's bounds.
  EXPECT_EQ(m_pKind->getPivotWorldTransform(read.id).getPosition(), Vec3(5.0f, 6.0f, 7.0f));
  EXPECT_EQ(m_pKind->getName(read.id), "Rock box");
  // Together with the bounds this fixes the pivot above: the mesh stands at (1, 2, 3), the box
  // centre is 4 on each axis, which gives (5, 6, 7).
  EXPECT_EQ(m_pKind->getScaleFlags(read.id), 3);
  EXPECT_EQ(m_pKind->getKindMask(read.id), 0x100u);

  // An asset the kind does not know: refused and logged.
  EXPECT_TRUE(place(at({0, 0, 0}), 0, 0, false, 0, false, kOtherUuid).isNull());
  EXPECT_TRUE(m_log.contains("Failed to create VoxelMesh {" + kOtherUuid.toString() + "}"));
  // An id without an instance is reported and answered neutrally.
  EXPECT_EQ(m_pKind->getName(999), "<Null VoxelMesh>");
  // The lookup of id 999 asserts and still returns, so a caller gets the placeholder name instead
  // of a null access.
  EXPECT_TRUE(m_log.asserted("pInstance"));
}

TEST_F(VoxelMeshKind, TileAndPrefabRecordsBothWays) {
  // A normalised rotation and three different scale factors, so that swapped or dropped components
  // cannot go unnoticed in the round trip.
  Transform turned(Vec3(70.0f, 10.5f, -3.0f), glm::normalize(Quat(0.9f, 0.1f, -0.3f, 0.2f)),
                   Vec3(1.5f, 2.0f, 0.5f));
  const std::vector<Entity> vecHandles = {place(turned, -1000, 2, true, 5),
                                          place(at({10, 20, 30}), 1000, 0, false, 0),
                                          place(at({200, 0, 0}), 3, 1, false, 1)};
  // Positions in tile records are relative to this point: the first mesh at x = 70 is stored as 70
  // - 64 = 6.
  const Vec3 vOrigin(64.0f, 0.0f, 0.0f);
  // The cell spans x from 0 to 128; the third mesh starts beyond x = 200 and must not be written.
  const Aabb cellBox = Aabb::fromMinMax(Vec3(0.0f, 0.0f, -1000.0f), Vec3(128.0f, 64.0f, 1000.0f));

  std::vector<uint8_t> vecBytes;
  uint32_t uCount = 0;
  m_pKind->writeTileRecords(vecBytes, vecHandles, vOrigin, cellBox, uCount);
  // The third lies outside the cell box.
  ASSERT_EQ(uCount, 2u);
  ASSERT_EQ(vecBytes.size(), 2 * VoxelMeshEntityType::kTileRecordBytes);
  float fX = 0.0f;
  // The buffer is plain bytes without a promised alignment for float, so the value is copied out.
  // A record begins with the x of its position.
  std::memcpy(&fX, vecBytes.data(), 4);
  EXPECT_EQ(fX, 6.0f); // relative to the origin

  BitStream stream;
  // The prefab writer takes neither origin nor cell box, so the mesh outside the cell is left out
  // by hand to give both formats the same two records.
  m_pKind->writePrefabRecords(stream, {vecHandles[0], vecHandles[1]});

  std::vector<EntityCreateArgs> vecFromTile, vecFromPrefab;
  size_t uPos = 0;
  // The origin used for writing has to be passed again, or the positions would come back shifted
  // by it. The reader moves uPos past what it consumed.
  ASSERT_TRUE(VoxelMeshEntityType::readTileRecords(vecFromTile, vecBytes.data(), vecBytes.size(), uPos,
                                                   vOrigin, uCount, "cell.tile"));
  EXPECT_EQ(uPos, vecBytes.size());
  BitStream reading(stream.GetData(), stream.GetNumberOfBytesUsed(), true);
  ASSERT_TRUE(VoxelMeshEntityType::readPrefabRecords(vecFromPrefab, reading, 2, "rocks.prefab"));
  for (const std::vector<EntityCreateArgs>* pRead : {&vecFromTile, &vecFromPrefab}) {
    ASSERT_EQ(pRead->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EntityCreateArgs expected;
      // The expected values are taken from the live entity, so this compares what was stored with
      // what the kind itself would hand out.
      ASSERT_TRUE(m_pKind->makeCreateArgs(vecHandles[i].id, expected));
      const auto* pGot = (*pRead)[i].payloadAs<EntityCreateArgs::VoxelMesh>();
      const auto* pWant = expected.payloadAs<EntityCreateArgs::VoxelMesh>();
      ASSERT_NE(pGot, nullptr);
      EXPECT_EQ(pGot->uuid, pWant->uuid);
      EXPECT_EQ(pGot->priority, pWant->priority);
      EXPECT_EQ(pGot->material, pWant->material);
      EXPECT_EQ(pGot->subtractive, pWant->subtractive);
      EXPECT_EQ(pGot->blurMode, pWant->blurMode);
      // Must be false after reading, otherwise creating the entity would replace the stored
      // settings with the asset's.
      EXPECT_FALSE(pGot->takeSettingsFromAsset);
      EXPECT_EQ((*pRead)[i].transform, expected.transform);
      EXPECT_EQ((*pRead)[i].transform.getScale(), expected.transform.getScale());
    }
  }

  // Cut short: refused with the file and the record named, nothing added.
  std::vector<EntityCreateArgs> vecNone;
  // The successful read left the position at the end of the buffer; the next one has to start at
  // the first record again.
  uPos = 0;
  // One byte short leaves record 1 whole and cuts record 2, hence the number in the message.
  EXPECT_FALSE(VoxelMeshEntityType::readTileRecords(vecNone, vecBytes.data(), vecBytes.size() - 1, uPos,
                                                    vOrigin, 2, "cell.tile"));
  EXPECT_TRUE(m_log.contains("Record 2 of the 2 voxel mesh records of 'cell.tile'"));
  // The last byte of a bit stream can hold up to 7 unused bits, so three bytes are dropped to be
  // sure that the cut reaches the second record's data.
  BitStream shortStream(stream.GetData(), stream.GetNumberOfBytesUsed() - 3, true);
  EXPECT_FALSE(VoxelMeshEntityType::readPrefabRecords(vecNone, shortStream, 2, "rocks.prefab"));
  EXPECT_TRUE(m_log.contains("Record 2 of the 2 voxel mesh records of 'rocks.prefab'"));
  // Both refused reads were given this vector. Record 1 was complete each time and still must not
  // stay behind: a read adds all its records or none.
  EXPECT_TRUE(vecNone.empty());
}

TEST(VoxelMeshChanges, TheEditorHearsOfPlacingMovingAndDeletingOnceEach) {
  LogCapture log(LogCapture::Asserts::Apart);
  EditorCamera camera;
  Plotsmith core(camera, false, 0, nullptr);
  auto* pKind = core.m_pEntities->getEntityType<VoxelMeshEntityType>();
  pKind->addMeshAsset(kBoxUuid, boxAsset());
  EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(kBoxUuid, at({1, 1, 1}), 0, 0, false, 0, false);
  const Entity mesh = core.m_pEntities->createEntity(args);
  ASSERT_FALSE(mesh.isNull());
  EXPECT_TRUE(core.m_bTileModified);
  EXPECT_NE(core.m_uChangeFlags & ChangeFlag::Entities, 0u);

  // The same transform again changes nothing; a new one marks the move once.
  core.m_bTileModified = false;
  // Both marks were set by the creation, so they are cleared to show what the next call alone
  // does.
  core.m_uChangeFlags = 0;
  pKind->setTransform(mesh.id, at({1, 1, 1}));
  EXPECT_FALSE(core.m_bTileModified);
  // Nothing has reset this flag since the mesh was placed, so it also shows that the creation did
  // not raise it.
  EXPECT_FALSE(pKind->m_bVoxelisationWanted);
  pKind->setTransform(mesh.id, at({2, 1, 1}));
  EXPECT_TRUE(core.m_bTileModified);
  // Comparing with the whole flag demands each of its bits, where the checks on Entities accept
  // any bit.
  EXPECT_EQ(core.m_uChangeFlags & ChangeFlag::Transforms, ChangeFlag::Transforms);
  EXPECT_TRUE(pKind->m_bVoxelisationWanted);

  core.m_uChangeFlags = 0;
  core.m_pEntities->destroyEntity(mesh, true);
  EXPECT_FALSE(pKind->exists(mesh.id));
  EXPECT_NE(core.m_uChangeFlags & ChangeFlag::Entities, 0u);
}

TEST_F(VoxelMeshKind, FrameStepVoxelisesIntoTheVoxelTerrainAndDeletingClearsIt) {
  terrain::VoxelTerrainWorldDesc desc;
  desc.vMin = Vec3(0.0f, 0.0f, -1024.0f);
  desc.vMax = Vec3(64.0f, 64.0f, 1024.0f);
  terrain::VoxelTerrainWorld world(desc);
  m_pKind->setVoxelTerrain(&world);

  // Off: nothing starts.
  const Entity rock = place(at({20, 20, 4}), 0, 1, false, 0);
  m_pKind->update(0.0f);
  EXPECT_EQ(m_pKind->getPendingTasks(), 0u);

  m_pKind->m_bVoxelisationOn = true;
  // The switch alone starts nothing; a run also needs this request, which is raised by hand for
  // the first one.
  m_pKind->m_bVoxelisationWanted = true;
  // The number is the total of applied runs, not the runs to wait for, so it grows from 1 to 3
  // through the test.
  stepUntilApplied(*m_pKind, 1);
  // The mesh at (20, 20, 4) has its centre 4 further on each axis, at (24, 24, 8), well inside the
  // surface. 63 is the highest density six bits can hold.
  EXPECT_EQ(terrain::voxelDensity(world.getVoxel({24, 24, 8})), 63);
  // The material sits above the six density bits and is the 1 the mesh was placed with.
  EXPECT_EQ(world.getVoxel({24, 24, 8}) >> 6, 1);
  EXPECT_EQ(world.getVoxel({40, 40, 8}), 0);
  EXPECT_FALSE(m_pKind->getVoxelChunks().empty());

  // Moving it: the old place empties, the new one fills.
  rock.setTransform(at({36, 36, 4}));
  // No request is made by hand here: setTransform raises it itself.
  stepUntilApplied(*m_pKind, 2);
  EXPECT_EQ(world.getVoxel({24, 24, 8}), 0);
  EXPECT_EQ(terrain::voxelDensity(world.getVoxel({40, 40, 8})), 63);

  // Deleted: gone from the terrain and from what a save writes.
  m_entities.destroyEntity(rock, true);
  stepUntilApplied(*m_pKind, 3);
  EXPECT_EQ(world.getVoxel({40, 40, 8}), 0);
  EXPECT_TRUE(m_pKind->getVoxelChunks().empty());
}

} // namespace

} // namespace voxel_mesh_entity_type_test
