// The editor's voxel meshes as the game's renderer draws them: an additive mesh tinted blue, a
// subtractive one red, a change of the flag recolouring the drawn mesh at once, and a hidden mesh
// gone from the frame until it is shown again.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "support/FrameReadBack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace voxel_mesh_draw_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::VoxelMeshEntityType;

const Uuid kMound = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000201");

class VoxelMeshDraw : public FrameReadBackFixture {
protected:
  VoxelMeshDraw() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    m_pCore->newTile(2, 2);
  }
  void TearDown() override {
    m_pCore.reset();
    FrameReadBackFixture::TearDown();
  }
  VoxelMeshEntityType& meshes() const { return *m_pCore->m_pEntities->getEntityType<VoxelMeshEntityType>(); }
  Entity place(const Vec3& vAt, bool bSubtractive) {
    EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(
        kMound, Transform(vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), 0, 0, bSubtractive, 0, false);
    return m_pCore->m_pEntities->createEntity(args);
  }
  // The frame's pixel at the centre of the mesh's box.
  Rgba centreOf(const std::vector<Rgba>& vecFrame, const Entity& mesh) const {
    const Vec3 p = project(mesh.type->getPivotWorldTransform(mesh.id).getPosition());
    return pixel(vecFrame, uint32_t(p.x), uint32_t(p.y));
  }
  static bool bluish(const Rgba& p) { return p[2] > p[0] + 20 && p[2] > p[1] + 20; }
  static bool reddish(const Rgba& p) { return p[0] > p[1] + 20 && p[0] > p[2] + 20; }
  // Keeps the frame as a PPM in RIGWORK_SHOT_DIR when it is set.
  void keep(const std::vector<Rgba>& vecPixels, const char* szName) const {
    const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
    if (szDir == nullptr) return;
    std::ofstream file(std::string(szDir) + "/" + szName + ".ppm", std::ios::binary);
    file << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecPixels)
      file.write(reinterpret_cast<const char*>(p.data()), 3);
  }

  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
};

TEST_F(VoxelMeshDraw, MeshesAreDrawnTintedByTheirFlagAndHiddenOnesLeaveTheFrame) {
  const VoxelMeshEntityType::MeshAsset* pMound = meshes().findMeshAsset(kMound);
  ASSERT_NE(pMound, nullptr) << "the game's voxel mesh list is read by the editor";
  const Vec3 vSize = pMound->localBounds.m_max - pMound->localBounds.m_min;
  const float fStep = std::max(vSize.x, vSize.y) * 1.5f;
  const Entity additive = place(Vec3(-fStep * 0.5f, 0.0f, 0.0f), false);
  const Entity subtractive = place(Vec3(fStep * 0.5f, 0.0f, 0.0f), true);
  ASSERT_TRUE(additive.exists() && subtractive.exists());
  const Vec3 vCentre = pMound->localBounds.m_min + 0.5f * vSize;
  m_frameSettings.m_fFarPlane = 50.0f * fStep;
  look(vCentre + Vec3(0.0f, -2.2f * fStep, 0.8f * fStep), vCentre);
  renderFrame();
  renderFrame();
  std::vector<Rgba> vecFrame = backBuffer();
  keep(vecFrame, "h241-voxel-meshes-tinted");
  Rgba a = centreOf(vecFrame, additive), s = centreOf(vecFrame, subtractive);
  EXPECT_FALSE(isSky(a));
  EXPECT_TRUE(bluish(a)) << int(a[0]) << " " << int(a[1]) << " " << int(a[2]);
  EXPECT_TRUE(reddish(s)) << int(s[0]) << " " << int(s[1]) << " " << int(s[2]);

  // The panel's flag change recolours the drawn mesh in the next frame.
  meshes().updateInstanceColour(additive.id, true);
  meshes().findVoxelMesh(additive.id)->bSubtractive = true;
  renderFrame();
  vecFrame = backBuffer();
  a = centreOf(vecFrame, additive);
  EXPECT_TRUE(reddish(a)) << int(a[0]) << " " << int(a[1]) << " " << int(a[2]);

  // Hidden, it leaves the frame; the other stays; shown again, it is back in its colour.
  meshes().setInstanceHidden(additive.id, true);
  renderFrame();
  vecFrame = backBuffer();
  EXPECT_TRUE(isSky(centreOf(vecFrame, additive)));
  EXPECT_TRUE(reddish(centreOf(vecFrame, subtractive)));
  meshes().setInstanceHidden(additive.id, false);
  renderFrame();
  vecFrame = backBuffer();
  EXPECT_TRUE(reddish(centreOf(vecFrame, additive)));
}

// A voxel mesh the tool record names is placed with its list entry's settings and drawn in its
// colour: the subtractive tunnel red.
TEST_F(VoxelMeshDraw, APlacementOfAListedMeshTakesItsSettingsAndIsDrawnInItsColour) {
  const Uuid tunnel = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000203");
  plotsmith::ToolState& tool = m_pCore->getToolState();
  tool.ePlacementKind = plotsmith::EntityTypeId_VoxelMesh;
  std::memcpy(tool.arrPlacementData.data(), tunnel.m_arrBytes.data(), 16);
  Transform at;
  at.setPosition(Vec3(2.0f, 3.0f, 0.0f));
  EntityCreateArgs args;
  ASSERT_TRUE(m_pCore->makePlacementArgs(at, args));
  const Entity placed = m_pCore->m_pEntities->createEntity(args);
  ASSERT_TRUE(placed.exists());
  const VoxelMeshEntityType::VoxelMeshInstance* pMesh = meshes().findVoxelMesh(placed.id);
  ASSERT_NE(pMesh, nullptr);
  EXPECT_EQ(pMesh->iPriority, 20);
  EXPECT_EQ(pMesh->iBlurMode, 1);
  EXPECT_TRUE(pMesh->bSubtractive);
  EXPECT_EQ(pMesh->transform.getScale(), Vec3(0.25f));
  const Vec3 vPivot = placed.type->getPivotWorldTransform(placed.id).getPosition();
  const Vec3 vSize =
      meshes().findMeshAsset(tunnel)->localBounds.m_max - meshes().findMeshAsset(tunnel)->localBounds.m_min;
  const float fReach = 0.25f * std::max({vSize.x, vSize.y, vSize.z});
  m_frameSettings.m_fFarPlane = 100.0f * fReach;
  look(vPivot + Vec3(0.0f, -2.5f * fReach, 1.0f * fReach), vPivot);
  renderFrame();
  renderFrame();
  const std::vector<Rgba> vecFrame = backBuffer();
  EXPECT_TRUE(reddish(centreOf(vecFrame, placed)));
}

} // namespace

} // namespace voxel_mesh_draw_test
