#pragma once
// A tile editor with prefab files under a temporary "$GAME_DATA": a test kind (with a box) in
// every slot but the prefab's and the selector's, and helpers that write prefab files through the
// entity manager and read them back.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestEntityKind.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class PrefabTestFixture : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_root / "Data").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", (m_root / "Survival").string()));
    std::filesystem::create_directories(m_root / "Data" / "Prefabs");
    std::filesystem::create_directories(m_root / "Survival");
    // The editor's ground reads the game's standard ground material set when it is made.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    const std::filesystem::path materials = m_root / "Data" / "Terrain" / "Materials";
    std::filesystem::create_directories(materials);
    std::filesystem::copy_file(std::filesystem::path(szData) /
                                   "Data/Terrain/Materials/gnd_standard_materialset.json",
                               materials / "gnd_standard_materialset.json");
    // The transform gizmo reads its handles' collision meshes when the editor is made.
    const std::filesystem::path editor = m_root / "Data" / "Plotsmith";
    std::filesystem::create_directories(editor);
    for (const char* szMesh :
         {"gui_gizmo_translate_col.fbx", "gui_gizmo_rotation_col.fbx", "gui_gizmo_scale_col.fbx"})
      std::filesystem::copy_file(std::filesystem::path(szData) / "Data/Plotsmith" / szMesh, editor / szMesh);
    // The editor's effect library reads the game's effect set list (none listed here).
    const std::filesystem::path effects = m_root / "Data" / "Effects" / "Database";
    std::filesystem::create_directories(effects);
    std::ofstream(effects / "effectsets.json") << R"({"effectSetList": []})";
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    ASSERT_NE(m_pCore->getDataLibrary(), nullptr);
    m_pCore->getDataLibrary()->finishLoad();
    for (plotsmith::EntityTypeId e = 0; e < plotsmith::EntityTypeId_COUNT; ++e) {
      if (e == plotsmith::EntityTypeId_Selector || e == plotsmith::EntityTypeId_Prefab) continue;
      auto pKind = std::make_unique<TestEntityKind>(e, 1, 0x4u << e);
      pKind->m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
      m_arrKinds[e] = pKind.get();
      entities().setKind(std::move(pKind));
    }
  }

  plotsmith::Entities& entities() { return *m_pCore->m_pEntities; }
  plotsmith::PrefabEntityType& prefabs() { return *entities().getEntityType<plotsmith::PrefabEntityType>(); }
  TestEntityKind& kind(plotsmith::EntityTypeId e) { return *m_arrKinds[e]; }
  static std::string prefabPath(const std::string& sName) {
    return "$GAME_DATA/Prefabs/" + sName + ".prefab";
  }
  std::filesystem::path filePath(const std::string& sName) const {
    return m_root / "Data" / "Prefabs" / (sName + ".prefab");
  }
  std::vector<uint8_t> fileBytes(const std::string& sName) const {
    std::ifstream file(filePath(sName), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }
  static uint32_t word(const std::vector<uint8_t>& vecBytes, size_t uOffset) {
    return uint32_t(vecBytes[uOffset]) << 24 | uint32_t(vecBytes[uOffset + 1]) << 16 |
           uint32_t(vecBytes[uOffset + 2]) << 8 | uint32_t(vecBytes[uOffset + 3]);
  }

  plotsmith::Entity place(plotsmith::EntityCreateArgs args) { return entities().createEntity(args); }
  // Places the arguments as entities, writes them as the named prefab and takes them away again.
  bool save(const std::string& sName, std::vector<plotsmith::EntityCreateArgs> vecArgs) {
    std::vector<plotsmith::Entity> vecHandles;
    for (plotsmith::EntityCreateArgs& args : vecArgs) {
      const plotsmith::Entity entity = entities().createEntity(args);
      EXPECT_FALSE(entity.isNull()) << "a " << plotsmith::entityTypeName(args.eTypeId) << " for " << sName;
      vecHandles.push_back(entity);
    }
    const bool bWritten = entities().exportPrefab(prefabPath(sName), vecHandles);
    for (const plotsmith::Entity& entity : vecHandles)
      entities().destroyEntity(entity, false);
    return bWritten;
  }
  // The named prefab read back at a placement, as a top-level instance would be.
  plotsmith::EntityCreateArgs load(const std::string& sName, const Transform& transform = Transform()) {
    return entities().loadPrefabContents(prefabPath(sName), transform, {}, 0, {});
  }
  static plotsmith::EntityCreateArgs asset(const Vec3& vAt) {
    return plotsmith::EntityCreateArgs::makeAsset(Uuid::fromString("0b5c4c3e-1b2a-4c77-9f31-8d2c4a5e6f70"),
                                                  Transform(vAt, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)),
                                                  {}, {"rock"});
  }

  LogCapture m_log;
  AssertCapture m_asserts;
  TempDir m_root;
  DirectoryManager m_directories;
  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
  std::array<TestEntityKind*, plotsmith::kEntityKindCount> m_arrKinds{};
};
