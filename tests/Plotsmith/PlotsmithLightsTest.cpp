// The Plotsmith program shows a blueprint's spot lights as the game's editor does: it registers the
// part controllers and plays the game's effects, so a light part placed in a blueprint starts its
// light where the part stands.
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithDriver.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "shape/ShapeManager.h"

#include <glm/geometric.hpp>

namespace {

using namespace plotsmith_driver;

class PlotsmithLights : public ProgramSteps {};

TEST_F(PlotsmithLights, ABlueprintsSpotLightShinesWhereItsPartStands) {
  const char* kSpot = "3c1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  std::string sSet;
  const auto writeSet = [&] {
    // Shape sets are read from the data roots: the user's temporary folder is one.
    const std::filesystem::path set = DirectoryManager::resolvePath("$TEMP_DATA/lights.json");
    std::filesystem::create_directories(set.parent_path());
    sSet = "$TEMP_DATA/lights.json";
    std::ofstream(set) << R"({"partList": [{"uuid": ")" << kSpot
                       << R"(", "renderable": {"lodList": []}, "box": {"x": 1, "y": 1, "z": 1},
         "color": "40C0FF", "spotLight": {"effect": "Headlight - Light", "defaultLuminance": 30}}]})";
  };
  const std::string sText = std::string(R"(?JB:{"version": 4, "bodies": [{"childs": [{"shapeId": ")") +
                            kSpot + R"(", "pos": [8, 0, 4], "xaxis": 1, "zaxis": 3}]}]})";
  plotsmith::Entity placed;
  std::vector<const Effect*> vecLights;
  runSteps({
      {"the editor runs",
       [](PlotsmithStandalone& app) { return app.getRenderedFrames() > 2 && app.getCore(); },
       [&](PlotsmithStandalone& app) {
         ASSERT_NE(g_rigworkShapeManager, nullptr);
         writeSet();
         ASSERT_TRUE(g_rigworkShapeManager->loadShapeSet(sSet, 0, 0));
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeBlueprint(
             Transform(Vec3(10.0f, 20.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), sText, 0, {});
         placed = app.getCore()->m_pEntities->createEntity(args);
       }},
      {"the light plays", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone& app) {
         ASSERT_TRUE(placed.exists());
         auto* pKind = app.getCore()->m_pEntities->getEntityType<plotsmith::BlueprintEntityType>();
         ASSERT_NE(pKind, nullptr);
         vecLights = pKind->getLightEffects(placed.id);
         ASSERT_EQ(vecLights.size(), 1u) << "the program registered the controller classes and effects";
         ASSERT_NE(vecLights[0], nullptr);
         EXPECT_TRUE(vecLights[0]->isPlaying());
         pKind->updateLights();
         // The part's cell centre: (8, 0, 4) cells and half a cell, from the blueprint's placement.
         EXPECT_LT(glm::distance(vecLights[0]->getPosition(), Vec3(12.125f, 20.125f, 2.125f)), 1e-4f);
       }},
  });
}

} // namespace
