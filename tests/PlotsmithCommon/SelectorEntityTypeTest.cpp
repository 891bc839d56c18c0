// Selector entities, the stand-ins of the data views: what they answer comes from their payload
// and what happens to them is reported through the payload's callbacks.
#include "PlotsmithCommon/SelectorEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

} // namespace
