// The voxel mesh kind's library: the meshes a list names, with their triangles, boxes, settings
// and icon folders; entries that do not read are named and left out.
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"

#include "core/io/DirectoryManager.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace voxel_mesh_library_test {

namespace {

using namespace plotsmith;

// Reads voxel mesh lists into the kind's library and checks what each entry turns into. The first
// tests write a small list, its models and a mesh into a temporary folder that $GAME_DATA points
// to, and expect broken entries to be logged and left out. The others read the shipped list, first
// straight through the kind and then through the entity manager, and place its meshes; they are
// skipped where the shipped data is not available. The directory keys have to be set before a list
// is loaded, since its paths are written with them.
constexpr const char* kCube = "7d1a0c00-3b5e-4e11-9a40-2c7f0000fe01";
// Its renderable exists but names a mesh file that is not written, so the failure comes from
// loading the mesh.
constexpr const char* kNoMesh = "7d1a0c00-3b5e-4e11-9a40-2c7f0000fe02";
// Its entry has no renderable, so it is refused before any file is opened for it.
constexpr const char* kNoModel = "7d1a0c00-3b5e-4e11-9a40-2c7f0000fe03";

// A closed box from (0, 0, 0) to (2, 3, 4), twelve triangles, as OBJ text.
constexpr const char* kBoxObj = "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\nv 0 0 4\nv 2 0 4\nv 2 3 4\nv 0 3 4\n"
                                "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                                "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

// Each test gets a fresh kind with an empty library and a folder of its own, so an entry found in
// the library was read by that test.
class VoxelMeshLibrary : public testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir / "Mesh");
    // Paths in the lists and models begin with this key, so from here on they resolve into the
    // temporary folder.
    DirectoryManager::addKey("$GAME_DATA", m_dir.str());
  }
  // The key is set through a static call and has to go before the members are destroyed, or it
  // would still name a folder that TempDir has given up.
  void TearDown() override { DirectoryManager::removeKey("$GAME_DATA"); }
  // Writes a model with one level of detail that refers to the mesh by name. The mesh file itself
  // is left to the caller, which lets a test leave it out.
  void writeModel(const std::string& sName, const std::string& sMesh) {
    writeAll(m_dir / (sName + ".rend"), R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/)" + sMesh +
                                            R"(", "subMeshList": [{"material": "Dif"}]}]})");
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  LogCapture m_log{LogCapture::Asserts::Apart};
  VoxelMeshEntityType m_kind;
};

TEST_F(VoxelMeshLibrary, AListsMeshesAreReadWithTheirTrianglesBoxAndSettingsBrokenEntriesAreNamed) {
  writeAll(m_dir / "Mesh/box.mesh", kBoxObj);
  writeModel("box", "box.mesh");
  writeModel("nomesh", "missing.mesh");
  // Four entries: a whole one, one whose mesh file is missing, one without a renderable and one
  // without a uuid.
  writeAll(m_dir / "list.json",
           std::string(R"({"voxelMeshList": [)") + R"({"uuid": ")" + kCube +
               R"(", "name": "cube", "renderable": "$GAME_DATA/box.rend", "priority": 5,)"
               R"( "material": 2, "blurMode": 3, "subtractive": true, "scale": [0.5, 0.5, 1]},)"
               R"({"uuid": ")" +
               kNoMesh +
               R"(", "name": "hole", "renderable": "$GAME_DATA/nomesh.rend"},)"
               R"({"uuid": ")" +
               kNoModel +
               R"(", "name": "bare"},)"
               R"({"name": "nameless", "renderable": "$GAME_DATA/box.rend"}]})");
  // A list counts as read even though three of its four entries are dropped; only the list as a
  // whole can fail.
  ASSERT_TRUE(m_kind.loadVoxelMeshList("$GAME_DATA/list.json"));
  ASSERT_EQ(m_kind.getLibrary(), std::vector<Uuid>{Uuid::fromString(kCube)});
  const VoxelMeshEntityType::MeshAsset* pCube = m_kind.findMeshAsset(Uuid::fromString(kCube));
  ASSERT_NE(pCube, nullptr);
  EXPECT_EQ(pCube->sName, "cube");
  EXPECT_EQ(pCube->sRenderable, "$GAME_DATA/box.rend");
  ASSERT_TRUE(pCube->pVertices);
  // The triangles are stored without an index list: 12 triangles of 3 corners with 3 coordinates
  // make 108 floats.
  EXPECT_EQ(pCube->pVertices->size(), 12u * 9u) << "every triangle, three corners each";
  EXPECT_EQ(pCube->localBounds.m_min, Vec3(0.0f));
  EXPECT_EQ(pCube->localBounds.m_max, Vec3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(pCube->iPriority, 5);
  EXPECT_EQ(pCube->iMaterial, 2);
  EXPECT_EQ(pCube->iBlurMode, 3);
  EXPECT_TRUE(pCube->bSubtractive);
  EXPECT_EQ(pCube->vDefaultScale, Vec3(0.5f, 0.5f, 1.0f));
  EXPECT_EQ(m_kind.getIconDirectory(Uuid::fromString(kCube)), "$GAME_DATA/Gui/VoxelMeshIcons");
  EXPECT_TRUE(m_log.contains(std::string("hole {") + kNoMesh + "}")) << "a mesh that does not load is named";
  // Counts "bare", which has no renderable, and "nameless", which has no uuid. "hole" has both and
  // fails later with its own message.
  EXPECT_EQ(m_log.count("has no uuid or no renderable"), 2u);
  // A mesh the library lacks has its icon nowhere.
  EXPECT_EQ(m_kind.getIconDirectory(Uuid::fromString(kNoMesh)), "./");
  EXPECT_TRUE(m_log.contains(std::string("Failed to find icon directory for Voxel Mesh {") + kNoMesh + "}"));
}

// A file that is not valid JSON and a file that does not exist both make the load return false,
// and neither leaves anything in the library.
TEST_F(VoxelMeshLibrary, AListThatDoesNotReadIsRefused) {
  writeAll(m_dir / "list.json", "{ no list");
  EXPECT_FALSE(m_kind.loadVoxelMeshList("$GAME_DATA/list.json"));
  EXPECT_FALSE(m_kind.loadVoxelMeshList("$GAME_DATA/missing.json"));
  EXPECT_TRUE(m_kind.getLibrary().empty());
}

TEST(ShippedVoxelMeshes, EveryShippedMeshIsClosedAndHasABox) {
  DirectoryManager directories;
  // Has to run before the list is loaded, because it sets up the roots through which the shipped
  // paths are found.
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set";
  VoxelMeshEntityType kind;
  ASSERT_TRUE(kind.loadVoxelMeshList(VoxelMeshEntityType::kGameVoxelMeshes));
  ASSERT_GE(kind.getLibrary().size(), 3u);
  for (const Uuid& uuid : kind.getLibrary()) {
    const VoxelMeshEntityType::MeshAsset* pMesh = kind.findMeshAsset(uuid);
    ASSERT_NE(pMesh, nullptr);
    SCOPED_TRACE(pMesh->sName);
    // A closed surface wound outwards encloses a positive volume (the voxeliser fills inside it).
    const std::vector<float>& v = *pMesh->pVertices;
    // Adds up the signed volumes of the tetrahedra between the origin and each triangle. For the
    // box in kBoxObj the faces x = 2, y = 3 and z = 4 give 8 each and the three faces through the
    // origin give 0, together 24 = 2 * 3 * 4. Triangles wound inwards count negative.
    double fVolume = 0.0;
    // Steps by one triangle of nine floats; the bound keeps v[i + 8] inside the array and lets an
    // empty mesh pass through with volume 0.
    for (size_t i = 0; i + 8 < v.size(); i += 9) {
      const glm::dvec3 a(v[i], v[i + 1], v[i + 2]), b(v[i + 3], v[i + 4], v[i + 5]),
          c(v[i + 6], v[i + 7], v[i + 8]);
      fVolume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    const Vec3 vSize = pMesh->localBounds.m_max - pMesh->localBounds.m_min;
    // The share of the box leaves room for shapes that fill only part of it. A 2 x 3 x 4 box would
    // need more than 7.2, and a mesh wound inwards fails with its negative sum.
    EXPECT_GT(fVolume, 0.3 * double(vSize.x * vSize.y * vSize.z));
    EXPECT_EQ(kind.getIconDirectory(uuid), "$GAME_DATA/Gui/VoxelMeshIcons");
  }
}

} // namespace

namespace {

// The shipped list's meshes with the settings a placement from the library takes from them.
struct ShippedMesh {
  const char* szUuid;
  const char* szName;
  int32_t iPriority, iMaterial, iBlurMode;
  bool bSubtractive;
};
// Has to match the shipped list: the library must have exactly as many meshes as there are rows
// here, and each row is looked up by its uuid.
constexpr ShippedMesh kShippedMeshes[] = {
    {"7d1a0c00-3b5e-4e11-9a40-2c7f00000201", "vm_mound", 0, 0, 4, false},
    {"7d1a0c00-3b5e-4e11-9a40-2c7f00000202", "vm_ramp", 10, 1, 0, false},
    {"7d1a0c00-3b5e-4e11-9a40-2c7f00000203", "vm_tunnel", 20, 0, 1, true},
};

} // namespace

// The editor's entity manager reads the game's voxel mesh list itself: a placement of each of its
// meshes takes the list's settings and scale, and one from a record keeps its own.
TEST(ShippedVoxelMeshes, TheEditorsManagerPlacesTheGamesMeshesWithTheirListSettings) {
  DirectoryManager directories;
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set";
  LogCapture log;
  AssertCapture asserts;
  // The first argument makes the manager load the game's list on its own; no test code calls
  // loadVoxelMeshList here.
  Entities entities(true, false);
  entities.setOpenTile(OpenTile{});
  auto& kind = *entities.getEntityType<VoxelMeshEntityType>();
  EXPECT_EQ(kind.getLibrary().size(), std::size(kShippedMeshes));
  const Transform placement(Vec3(4.0f, 5.0f, 6.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  for (const ShippedMesh& mesh : kShippedMeshes) {
    SCOPED_TRACE(mesh.szName);
    const Uuid uuid = Uuid::fromString(mesh.szUuid);
    // Material 2 and blur mode 5 occur in no row of the table, and the placement's scale is 1, so
    // values that were not replaced by the list's are noticed for each mesh.
    EntityCreateArgs placed = EntityCreateArgs::makeVoxelMesh(uuid, placement, 0, 2, false, 5, true);
    const Entity entity = entities.createEntity(placed);
    ASSERT_TRUE(entity.exists());
    EXPECT_EQ(kind.getName(entity.id), mesh.szName);
    const VoxelMeshEntityType::VoxelMeshInstance* pMesh = kind.findVoxelMesh(entity.id);
    ASSERT_NE(pMesh, nullptr);
    EXPECT_EQ(pMesh->iPriority, mesh.iPriority);
    EXPECT_EQ(pMesh->iMaterial, mesh.iMaterial);
    EXPECT_EQ(pMesh->iBlurMode, mesh.iBlurMode);
    EXPECT_EQ(pMesh->bSubtractive, mesh.bSubtractive);
    EXPECT_EQ(pMesh->transform.getScale(), Vec3(0.25f));
    EXPECT_EQ(pMesh->uColour, mesh.bSubtractive ? VoxelMeshEntityType::kSubtractiveColour
                                                : VoxelMeshEntityType::kAdditiveColour);
    // The counterpart with the last argument false: priority -7 and the flipped subtractive flag
    // contradict the list, and the record's values have to win.
    EntityCreateArgs stored =
        EntityCreateArgs::makeVoxelMesh(uuid, placement, -7, 2, !mesh.bSubtractive, 5, false);
    const Entity read = entities.createEntity(stored);
    ASSERT_TRUE(read.exists());
    EXPECT_EQ(kind.findVoxelMesh(read.id)->iPriority, -7);
    EXPECT_EQ(kind.findVoxelMesh(read.id)->iMaterial, 2);
    EXPECT_EQ(kind.findVoxelMesh(read.id)->transform.getScale(), Vec3(1.0f));
  }
  // The missing first letter lets the search match both "Voxel" and "voxel". It covers the loading
  // of the list as well as the placements.
  EXPECT_EQ(log.errorOrWarningCount("oxel"), 0u) << log.all();
}

// Without the game's data the manager reads no list and knows no mesh.
TEST(ShippedVoxelMeshes, AManagerWithoutTheGamesDataKnowsNoMesh) {
  DirectoryManager directories;
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set";
  AssertCapture asserts;
  // The data roots are set here too, so the empty library follows from the first argument being
  // false and not from a list that could not be found.
  Entities entities(false, false);
  EXPECT_TRUE(entities.getEntityType<VoxelMeshEntityType>()->getLibrary().empty());
}

} // namespace voxel_mesh_library_test
