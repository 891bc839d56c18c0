// The H key of the editor: it flips the process-wide voxel mesh hide switch and hides or shows the
// selected voxel meshes and those inside the selected prefabs, and nothing else.
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "PrefabTestFixture.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <string>
#include <vector>

namespace voxel_mesh_hide_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::VoxelMeshEntityType;

const Uuid kSlab = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f0000ab01");

class VoxelMeshHide : public PrefabTestFixture {
protected:
  void SetUp() override {
    PrefabTestFixture::SetUp();
    auto pMeshes = std::make_unique<VoxelMeshEntityType>();
    m_pMeshes = pMeshes.get();
    entities().setKind(std::move(pMeshes));
    VoxelMeshEntityType::MeshAsset slab;
    slab.sName = "slab";
    slab.pVertices =
        std::make_shared<const std::vector<float>>(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    slab.localBounds = Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f, 1.0f, 0.1f));
    m_pMeshes->addMeshAsset(kSlab, slab);
    m_pCore->m_readInputGates = [](bool& bView, bool& bNoFocus) { bView = bNoFocus = true; };
    plotsmith::Plotsmith::s_bVoxelMeshesHidden = false;
  }
  void TearDown() override { plotsmith::Plotsmith::s_bVoxelMeshesHidden = false; }
  static EntityCreateArgs slab(float fX) {
    return EntityCreateArgs::makeVoxelMesh(
        kSlab, Transform(Vec3(fX, 0.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), 0, 0, false, 0, false);
  }
  // One frame in which H goes down (with the modifiers given: shift 1, control 2, alt 4).
  void pressH(uint32_t uModifiers = 0) {
    InputManager input;
    input.m_arrKeyDown[VirtualKey::Shift] = (uModifiers & 1) ? 1 : 0;
    input.m_arrKeyDown[VirtualKey::Control] = (uModifiers & 2) ? 1 : 0;
    input.m_arrKeyDown[VirtualKey::Menu] = (uModifiers & 4) ? 1 : 0;
    input.m_arrKeyStates['H'] = InputManager::State_Pressed;
    input.m_arrKeyDown['H'] = 1;
    m_pCore->update(0.016f, &input);
  }
  // Which of the voxel meshes are hidden, as a string of 0 and 1 in the given order.
  std::string hidden(const std::vector<Entity>& vecMeshes) const {
    std::string s;
    for (const Entity& mesh : vecMeshes) {
      const VoxelMeshEntityType::VoxelMeshInstance* pMesh = m_pMeshes->findVoxelMesh(mesh.id);
      s += pMesh == nullptr ? '?' : pMesh->bHidden ? '1' : '0';
    }
    return s;
  }
  // The voxel meshes inside a prefab, depth first.
  std::vector<Entity> meshesIn(const Entity& prefab) {
    std::vector<Entity> vecMeshes;
    const auto* pPrefab = static_cast<const plotsmith::PrefabInstance*>(prefabs().findInstance(prefab.id));
    if (pPrefab == nullptr) return vecMeshes;
    for (const Entity& child : pPrefab->children) {
      if (child.type == m_pMeshes) vecMeshes.push_back(child);
      if (child.type == &prefabs()) {
        const std::vector<Entity> vecInner = meshesIn(child);
        vecMeshes.insert(vecMeshes.end(), vecInner.begin(), vecInner.end());
      }
    }
    return vecMeshes;
  }
  VoxelMeshEntityType* m_pMeshes = nullptr;
};

TEST_F(VoxelMeshHide, HHidesAndShowsTheSelectedMeshesAndThoseInSelectedPrefabs) {
  // The prefab holds two meshes and a prefab of one more.
  ASSERT_TRUE(save("inner", {slab(9.0f)}));
  ASSERT_TRUE(save("outer", {slab(5.0f), slab(6.0f), load("inner")}));
  const Entity loose = place(slab(0.0f)), other = place(slab(1.0f));
  const Entity prefab = place(load("outer", Transform(Vec3(20.0f), Quat(1, 0, 0, 0), Vec3(1.0f))));
  const Entity elsewhere = place(load("inner", Transform(Vec3(40.0f), Quat(1, 0, 0, 0), Vec3(1.0f))));
  ASSERT_TRUE(loose.exists() && other.exists() && prefab.exists() && elsewhere.exists());
  // The meshes in the order: loose, other, the outer prefab's three, the other prefab's one.
  std::vector<Entity> vecMeshes{loose, other};
  const std::vector<Entity> vecInOuter = meshesIn(prefab), vecInElsewhere = meshesIn(elsewhere);
  ASSERT_EQ(vecInOuter.size(), 3u);
  ASSERT_EQ(vecInElsewhere.size(), 1u);
  vecMeshes.insert(vecMeshes.end(), vecInOuter.begin(), vecInOuter.end());
  vecMeshes.push_back(vecInElsewhere[0]);

  struct Step {
    const char* szName;
    std::vector<Entity> vecSelect;
    uint32_t uModifiers;
    const char* szHidden;
  };
  const Step steps[] = {
      {"H with nothing selected flips the switch alone (on)", {}, 0, "000000"},
      {"off: the selected mesh stays shown", {loose}, 0, "000000"},
      {"on: the selected mesh is hidden", {loose}, 0, "100000"},
      {"off: a selected prefab's meshes, nested ones too, stay shown", {prefab}, 0, "100000"},
      {"with Alt held H does nothing", {prefab, other}, 4, "100000"},
      {"on: a selected prefab's meshes, nested ones too, and a selected mesh are hidden",
       {prefab, other},
       0,
       "111110"},
      {"off: only the selected mesh is shown again", {other}, 0, "101110"},
      {"on: the hidden prefab's meshes stay hidden", {prefab}, 0, "101110"},
      {"off: the selected prefab's meshes and mesh are shown", {prefab, loose}, 0, "000000"},
  };
  // Each step's result follows from the switch before it: the first H turns it on.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    entities().selectEntities(step.vecSelect);
    const bool bBefore = plotsmith::Plotsmith::s_bVoxelMeshesHidden;
    pressH(step.uModifiers);
    EXPECT_EQ(plotsmith::Plotsmith::s_bVoxelMeshesHidden, step.uModifiers == 0 ? !bBefore : bBefore);
    EXPECT_EQ(hidden(vecMeshes), step.szHidden);
  }
}

} // namespace

} // namespace voxel_mesh_hide_test
