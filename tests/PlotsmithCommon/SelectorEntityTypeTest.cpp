// Selector entities, the stand-ins of the data views: what they answer comes from their payload
// and what happens to them is reported through the payload's callbacks.
#include "PlotsmithCommon/SelectorEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "support/LogCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selector_entity_type_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

TEST(SelectorEntityType, ReportsThroughItsCallbacksAndAnswersFromItsPayload) {
  LogCapture log;
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  plotsmith::Entities& entities = *core.m_pEntities;
  std::vector<std::string> vecHeard;
  EntityCreateArgs::Selector payload;
  payload.name = "light 3";
  payload.scaleFlags = 5;
  payload.roleFlags = plotsmith::RoleFlag::Camera;
  payload.fieldOfView = 60.0f;
  payload.bounds = Aabb::fromMinMax(Vec3(-1.0f), Vec3(1.0f));
  payload.onTransformChanged = [&](const Transform&) { vecHeard.push_back("moved"); };
  payload.onSelected = [&] { vecHeard.push_back("selected"); };
  payload.onDeselected = [&] { vecHeard.push_back("deselected"); };
  payload.onDestroyed = [&](bool bDetach) { vecHeard.push_back(bDetach ? "deleted" : "cleared"); };
  EntityCreateArgs args = EntityCreateArgs::makeSelector(Transform(), payload);
  const Entity entity = entities.createEntity(args);
  ASSERT_TRUE(entity.exists());

  EXPECT_EQ(entity.type->getName(entity.id), "light 3");
  EXPECT_EQ(entity.type->getScaleFlags(entity.id), 5);
  EXPECT_EQ(entity.type->getRoleFlags(entity.id), plotsmith::RoleFlag::Camera);
  EXPECT_EQ(entity.type->getFieldOfView(entity.id), 60.0f);
  Aabb box;
  EXPECT_TRUE(entity.type->getBounds(entity.id, box));
  EXPECT_EQ(box, payload.bounds);
  EXPECT_EQ(entity.type->getTransform(entity.id), entity.type->getPivotWorldTransform(entity.id));
  EXPECT_EQ(entity.type->getCreateTransform(entity.id), Transform()) << "no create transform of its own";

  EXPECT_FALSE(core.m_bTileModified) << "making a selector leaves the tile unmodified";
  entities.selectEntity(entity, false);
  entity.setTransform(Transform(Vec3(1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)));
  entity.setTransform(Transform(Vec3(1.0f), Quat(1, 0, 0, 0), Vec3(1.0f))); // the same: no report
  entities.clearSelection();
  Entity copy;
  EXPECT_FALSE(entity.type->duplicate(entity.id, copy)) << "no duplicate callback";
  EXPECT_FALSE(entity.type->connect(entity.id, entity));
  entities.destroyEntity(entity, true);
  EXPECT_EQ(vecHeard, (std::vector<std::string>{"selected", "moved", "deselected", "deleted"}));
  EXPECT_FALSE(entity.exists());
  EXPECT_EQ(entity.type->getName(entity.id), "");
}

// A selector's marker stands where the selector does; a renderable scale other than 1 replaces the
// selector's own scale for the marker alone.
TEST(SelectorEntityType, TheMarkerTakesTheRenderableScaleUnlessItIsOne) {
  const Transform placed(Vec3(3.0f, 4.0f, 5.0f), glm::angleAxis(0.5f, Vec3(0.0f, 0.0f, 1.0f)), Vec3(0.5f));
  const struct {
    Vec3 vRenderableScale, vExpected;
  } arrCases[] = {
      {Vec3(2.0f), Vec3(2.0f)}, {Vec3(1.0f), Vec3(0.5f)}, {Vec3(1.0f, 3.0f, 1.0f), Vec3(1.0f, 3.0f, 1.0f)}};
  for (const auto& c : arrCases) {
    plotsmith::SelectorEntityType::Instance instance;
    instance.transform = placed;
    instance.payload.renderableScale = c.vRenderableScale;
    const Transform marker = plotsmith::SelectorEntityType::markerTransform(instance);
    EXPECT_EQ(marker.getPosition(), placed.getPosition());
    EXPECT_EQ(marker.getRotation(), placed.getRotation());
    EXPECT_EQ(marker.getScale(), c.vExpected);
    EXPECT_EQ(instance.transform.getScale(), Vec3(0.5f)) << "the selector keeps its own scale";
  }
}

} // namespace

namespace {

// The operations a kind leaves to the interface: the own transform is the pivot's, the creation
// transforms are the identity, the icon is the default one in the default kind group; an asset
// keeps a pivot of its own apart from its origin.
TEST(EntityKindDefaults, TheSlotsAKindLeavesAnswerThroughItsOwn) {
  LogCapture log;
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  plotsmith::Entities& entities = *core.m_pEntities;
  const Transform placedAt(Vec3(4.0f, -2.0f, 1.0f), Quat(0.0f, 0.0f, 0.0f, 1.0f), Vec3(2.0f));
  EntityCreateArgs args = EntityCreateArgs::makeSelector(placedAt, EntityCreateArgs::Selector());
  const Entity selector = entities.createEntity(args);
  ASSERT_TRUE(selector.exists());
  plotsmith::EntityTypeI& kind = *selector.type;
  struct Row {
    const char* szSlot;
    Transform answer;
    Transform expected;
  } arrRows[] = {
      {"own transform is the pivot's", kind.getTransform(selector.id),
       kind.getPivotWorldTransform(selector.id)},
      {"the pivot is where it was placed", kind.getPivotWorldTransform(selector.id), placedAt},
      {"creation pivot", kind.getCreatePivotTransform(selector.id), Transform()},
      {"creation transform is the creation pivot", kind.getCreateTransform(selector.id),
       kind.getCreatePivotTransform(selector.id)},
  };
  for (const Row& row : arrRows)
    EXPECT_EQ(row.answer, row.expected) << row.szSlot;
  // Setting the own transform sets the pivot.
  const Transform moved(Vec3(-1.0f, 3.0f, 0.5f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  kind.setTransform(selector.id, moved);
  EXPECT_EQ(kind.getPivotWorldTransform(selector.id), moved);
  EXPECT_EQ(kind.getKindMask(selector.id), plotsmith::kDefaultKindMask);
  EXPECT_EQ(kind.getGizmo(selector.id), 0u);
  // Without bounds of its own, a unit box about its origin.
  Aabb box;
  ASSERT_TRUE(kind.getBounds(selector.id, box));
  EXPECT_EQ(box.m_min, Vec3(-0.5f));
  EXPECT_EQ(box.m_max, Vec3(0.5f));
  EXPECT_EQ(box.m_uState, Aabb::Finite);
  // A second selector under a live id is refused: the first keeps its owner.
  EntityCreateArgs again = EntityCreateArgs::makeSelector(Transform(), EntityCreateArgs::Selector());
  again.id = selector.id;
  EXPECT_FALSE(kind.create(again, {}));
  EXPECT_TRUE(log.contains("Failed to create selector: entity " + std::to_string(selector.id)));
  EXPECT_EQ(kind.getPivotWorldTransform(selector.id), moved);
}

} // namespace

} // namespace selector_entity_type_test
