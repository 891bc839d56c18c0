#include "PlotsmithCommon/TerrainBrushPanel.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/Tile.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/DebugDrawer.h"
#include "renderer/Terrain3ClutterManager.h"

#include <glm/gtc/quaternion.hpp>

namespace plotsmith {

namespace {
// A water plane's placement: a quarter turn about x stands the prefab's volume upright, 64 m
// square and 93 m deep, its middle 48.5 m below the ground's rest height.
constexpr float kWaterDepth = -48.5f;
const Quat kWaterRotation(0.7071068f, 0.7071068f, 0.0f, 0.0f); // w, x, y, z
const Vec3 kWaterScale(64.0f, 93.0f, 64.0f);

// A prefab document keeps a surface to stand its contents on, but it is no ground of its own.
bool hasGround(const Plotsmith& core) {
  return core.hasDocument() && !core.getTile().m_bPrefabEdit && core.getSurface().getVertexBufferBytes() != 0;
}
} // namespace

bool isWaterPlane(const Plotsmith& core, const Entity& entity) {
  // The kind first: every frame asks this of every entity, and only prefabs need the lookup.
  if (entity.type == nullptr || entity.type->getTypeId() != EntityTypeId_Prefab || !entity.exists())
    return false;
  const auto* pPrefabs = static_cast<const PrefabEntityType*>(entity.type);
  const PrefabInstance* pInstance = pPrefabs->find(entity.id);
  (void)core;
  return pInstance != nullptr && (pInstance->flags & kWaterPlaneFlag) != 0;
}

std::vector<Entity> findWaterPlanes(const Plotsmith& core) {
  std::vector<Entity> vecPlanes;
  // Every frame asks for them: a tile without prefabs has none, and its entities are not walked.
  const auto* pPrefabs =
      dynamic_cast<const PrefabEntityType*>(core.m_pEntities->getKind(EntityTypeId_Prefab));
  if (pPrefabs == nullptr || pPrefabs->getInstanceCount() == 0) return vecPlanes;
  for (const Entity& entity : core.m_pEntities->getEntities())
    if (isWaterPlane(core, entity)) vecPlanes.push_back(entity);
  return vecPlanes;
}

void toggleWaterPlanes(Plotsmith& core) {
  if (!hasGround(core)) return;
  Entities& entities = *core.m_pEntities;
  const std::vector<Entity> vecPlanes = findWaterPlanes(core);
  if (!vecPlanes.empty()) {
    for (const Entity& entity : vecPlanes)
      entities.destroyEntity(entity, true);
  } else {
    // The stored half sizes are the ground's quads, each 2 m: a plane per 64 m.
    const EditorTerrainSurface& surface = core.getSurface();
    const int iCountX = (surface.getQuadsX() * 2) / 64, iCountY = (surface.getQuadsY() * 2) / 64;
    for (int i = 0; i < iCountX; ++i)
      for (int j = 0; j < iCountY; ++j) {
        const Transform placement(Vec3(64.0f * float(i) + 32.0f, 64.0f * float(j) + 32.0f, kWaterDepth),
                                  kWaterRotation, kWaterScale);
        EntityCreateArgs args = entities.loadPrefabContents(kWaterPrefabPath, placement, TagSet(),
                                                            kWaterPlaneFlag, PrefabStack());
        if (args.eTypeId != EntityTypeId_Prefab) {
          RW_LOG_ERROR("Failed to place a water plane: ", kWaterPrefabPath, " is not a prefab");
          return;
        }
        entities.createEntity(args);
      }
  }
  core.requestUndoSnapshot(EditChange::EntitiesCreatedOrRemoved);
  core.markChanged(ChangeFlag::Entities);
}

void drawWaterPlanes(const Plotsmith& core) {
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  if (pDrawer == nullptr || !core.hasDocument()) return;
  const Vec4 vBlue(0.2f, 0.45f, 0.95f, 1.0f);
  for (const Entity& entity : findWaterPlanes(core)) {
    // The plane's volume is the unit box of its placement; its local +y is the world's up.
    const Mat4 matrix = entity.type->getTransform(entity.id).getMatrix();
    const auto top = [&matrix](float fU, float fV) {
      return Vec3(matrix * Vec4(fU - 0.5f, 0.5f, fV - 0.5f, 1.0f));
    };
    constexpr int kLines = 16;
    for (int i = 0; i <= kLines; ++i) {
      const float f = float(i) / float(kLines);
      pDrawer->drawLine(top(f, 0.0f), top(f, 1.0f), vBlue);
      pDrawer->drawLine(top(0.0f, f), top(1.0f, f), vBlue);
    }
  }
}

std::array<bool, kGrassSlots>& grassValues() {
  static std::array<bool, kGrassSlots> s_values{};
  return s_values;
}

void updateTerrainBrushPanel(WidgetLayout& layout, Plotsmith& core) {
  static const char* const s_arrTools[] = {"Height", "Flatten", "Smooth"};
  layout.begin();
  for (uint8_t u = 0; u < 3; ++u)
    layout.button(
        s_arrTools[u], &s_arrTools[u],
        [&core, u] {
          core.m_groundPaint.uGroundTool = u;
          core.markChanged(0);
        },
        {}, core.m_groundPaint.uGroundTool == u);
  if (hasGround(core)) {
    static const int s_iSeparator = 0;
    layout.separator(&s_iSeparator);
    layout.button(
        "Water (on/off)", &kWaterPrefabPath, [&core] { toggleWaterPlanes(core); }, {},
        !findWaterPlanes(core).empty());
  }
  layout.end();
}

void updateGrassList(WidgetLayout& layout, Plotsmith& core, const std::vector<std::string>& vecNames) {
  layout.begin();
  if (core.getToolState().uToolMode == 3) {
    std::array<bool, kGrassSlots>& values = grassValues();
    if (vecNames.size() >= kGrassSlots)
      RW_ASSERT_TEXT("grassNameList.size() < (sizeof(*RtlpNumberOf(GrassValues)))");
    // The list holds at most 254 kinds: indices are bytes and the slots end there.
    const size_t uCount = std::min(vecNames.size(), kGrassSlots - 1);
    for (size_t k = 0; k < uCount; ++k) {
      LayoutOptions options;
      layout.nextId = uint64_t(k + 1);
      layout.checkBox(vecNames[k], &values[k], {}, options);
    }
    std::vector<uint8_t>& vecSelected = core.m_groundPaint.vecClutter;
    vecSelected.clear();
    for (size_t k = 0; k < uCount; ++k)
      if (values[k]) vecSelected.push_back(uint8_t(k));
  }
  layout.end();
}

std::vector<std::string> clutterKindNames() {
  std::vector<std::string> vecNames;
  for (const ClutterKind& kind : Terrain3ClutterManager::getKinds())
    vecNames.push_back(kind.sName);
  return vecNames;
}

} // namespace plotsmith
