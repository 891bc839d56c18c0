// A client script's debug shapes are drawn in the real game's frame: the player's script names a
// magenta sphere a few metres ahead of the camera with bv.debugDraw.addSphere and the frame shows
// it around that point, frame after frame, until the script removes it. A timed sphere handed to the
// program's debug drawer is drawn while its seconds last and goes once the frames' time used them up.
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "renderer/DebugDrawer.h"
#include "renderer/WorldLabels.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>
#include <string>

namespace script_debug_draw_program_test {

namespace {

using namespace building_driver;

Rigwork& game() { return *g_rigwork; }

// A point the camera looks at, fMetres ahead of it.
Vec3 ahead(float fMetres) {
  const glm::mat4 inverse = glm::inverse(glm::mat4(game().getCurrentState()->getViewMatrix()));
  return Vec3(inverse[3]) - glm::normalize(Vec3(inverse[2])) * fMetres;
}

// Pixels within iRadius of the point's place on the screen that are magenta now and were not in
// the frame before.
int newMagentaPixels(const frame_readback::Frame& before, const frame_readback::Frame& now, const Vec3& point,
                     int iRadius) {
  if (!before.valid() || !now.valid() || before.uWidth != now.uWidth || before.uHeight != now.uHeight)
    return 0;
  const Vec2 centre = projectToScreen(point, game().getCurrentState()->getViewMatrix(),
                                      game().getCurrentState()->getProjectionMatrix(), int32_t(now.uWidth),
                                      int32_t(now.uHeight));
  auto magenta = [](const std::array<int, 3>& c) { return c[0] > 170 && c[2] > 170 && c[1] < 110; };
  int iCount = 0;
  for (int y = std::max(int(centre.y) - iRadius, 0); y < std::min(int(centre.y) + iRadius, int(now.uHeight));
       ++y)
    for (int x = std::max(int(centre.x) - iRadius, 0); x < std::min(int(centre.x) + iRadius, int(now.uWidth));
         ++x)
      if (magenta(now.at(x, y)) && !magenta(before.at(x, y))) ++iCount;
  return iCount;
}

TEST_F(BuildingProgram, AScriptsDebugSphereIsDrawnUntilRemovedAndATimedOneUntilItsTimeIsUp) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  frame_readback::Frame before;
  Vec3 point(0.0f), lastPoint(NAN);
  int32_t iRef = -2;
  std::string sError;
  int iSeen = 0, iShownFrames = 0;
  rend::DebugDrawer* pDrawer = nullptr;
  const std::vector<Step> vecSteps = {
      {"the camera comes to rest and the frame before the shapes is kept", [](MyPlayer&) {},
       [&](MyPlayer&) {
         pDrawer = rend::DebugDrawer::getInstance();
         point = ahead(4.0f);
         const bool bStill = glm::length(point - lastPoint) < 1e-4f;
         lastPoint = point;
         before = frame_readback::readFrame(game());
         return pDrawer != nullptr && bStill && before.valid();
       }},
      {"the script names a sphere ahead and the frame draws it there",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player,
             "bv.debugDraw.addSphere( 'marker', bv.vec3.new(" + std::to_string(point.x) + ", " +
                 std::to_string(point.y) + ", " + std::to_string(point.z) +
                 "), 0.5, bv.color.new( 1, 0, 1, 1 ) )\n",
             iRef);
       },
       [&](MyPlayer&) {
         iSeen = newMagentaPixels(before, frame_readback::readFrame(game()), point, 200);
         if (!sError.empty()) return true;
         if (iSeen > 150) ++iShownFrames;
         return iShownFrames >= 5; // frame after frame, not once
       },
       "script-debug-sphere"},
      {"removed by the script, the sphere is no longer drawn",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(player, "bv.debugDraw.removeSphere( 'marker' )\n", iRef);
       },
       [&](MyPlayer&) {
         iSeen = newMagentaPixels(before, frame_readback::readFrame(game()), point, 200);
         return !sError.empty() || (iSeen == 0 && pDrawer->getPersistentShapeCount() == 0);
       }},
      {"a timed sphere is drawn while its seconds last",
       [&](MyPlayer&) { pDrawer->drawTimedSphere(point, 0.5f, Vec4(1.0f, 0.0f, 1.0f, 1.0f), 3.0f); },
       [&](MyPlayer&) {
         iSeen = newMagentaPixels(before, frame_readback::readFrame(game()), point, 200);
         return iSeen > 150;
       }},
      {"and goes once the frames' time used them up", [](MyPlayer&) {},
       [&](MyPlayer&) {
         iSeen = newMagentaPixels(before, frame_readback::readFrame(game()), point, 200);
         return iSeen == 0 && pDrawer->getTimedShapeCount() == 0;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sError, "");
  EXPECT_EQ(sFailed, "") << "magenta pixels around the point: " << iSeen << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace

} // namespace script_debug_draw_program_test
