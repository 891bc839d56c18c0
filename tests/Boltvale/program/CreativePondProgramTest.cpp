// The pond of a new creative terrain world, through the real window: made from the menu's Terrain
// card, its bowl beyond the build field holds water. In its middle the player's character swims
// with its head above the surface and dives under it; with reflections from medium quality up the
// pond's reflection probe is drawn and then reflected by what lies in its box; a wooden block let
// go under the surface floats up; back on land the character walks again.
#include "BuildingDriver.h"
#include "PlayerScript.h"
#include "core/GameSettings.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderStateManager.h"

#include <cstring>

#include <cmath>

namespace creative_pond_program_test {

namespace {

using namespace building_driver;

class CreativePondProgram : public BuildingProgram {
protected:
  CreativePondProgram() {
    m_bPlayAtFrameEnd = true;
    m_sNewWorldCard = "Terrain";
  }

  // Runs a chunk in the player's host script; its errors gather in m_sErrors.
  void host(MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sErrors += player_script::runInPlayerScript(player, sCode, iRef, true);
  }

  std::string m_sErrors;
};

// Whether the pond's probe, a box about (420, 0), is complete and among the probes the frame
// reflects, as the reflection manager last chose them; sState tells how far it got.
bool pondProbeShown(std::string& sState) {
  const ReflectionManager* pProbes =
      g_rigworkRenderStateManager ? g_rigworkRenderStateManager->getReflectionManager() : nullptr;
  if (pProbes == nullptr) return false;
  sState = "no probe about the pond";
  for (uint32_t i = 0; i < pProbes->getSlotLimit(); ++i) {
    const ReflectionProbeSlot& slot = pProbes->getSlot(i);
    if (slot.uId == 0 || std::hypot(slot.centre.x - 420.0f, slot.centre.y) > 1.0f) continue;
    sState = "the pond's probe has " + std::to_string(slot.uFacesDone) + " faces, " +
             std::to_string(pProbes->getActiveCount()) + " probes active";
    if (slot.uFacesDone != 6 || pProbes->getActiveCount() == 0) return false;
    // The box handed to the shaders: the first active record's centre, then its corners.
    float arrRecord[12];
    std::memcpy(arrRecord, pProbes->getBufferBytes().data(), sizeof(arrRecord));
    sState += ", first record at " + std::to_string(arrRecord[0]) + " " + std::to_string(arrRecord[1]);
    return std::hypot(arrRecord[0] - 420.0f, arrRecord[1]) < 1.0f && arrRecord[4] < 420.0f - 70.0f &&
           arrRecord[8] > 420.0f + 70.0f && arrRecord[6] < -6.0f && arrRecord[10] > 0.0f;
  }
  return false;
}

TEST_F(CreativePondProgram, InThePondOfANewTerrainWorldThePlayerSwimsDivesAndAWoodenBlockFloats) {
  std::string sFailed, sState;
  const Uuid kWoodBlock = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
  int iFloating = 0;
  auto blockHeight = [&] {
    for (const auto& pShape : hostShapes()) {
      const Vec3 c = shapeCentre(*pShape);
      if (pShape->getUuid() == kWoodBlock && std::hypot(c.x - 420.0f, c.y) < 10.0f) return c.z;
    }
    return float(NAN);
  };
  auto flags = [&](MyPlayer& player, bool bSwimming, bool bDiving) {
    return swimsAndDives(player, bSwimming, bDiving, sState);
  };
  // The pond's middle lies 420 m east of the spawn: its bowl 6 m deep, the surface half a metre
  // below the build field.
  const std::vector<Step> vecSteps = {
      {"the player stands on the build field and neither swims nor dives", [](MyPlayer&) {},
       [&](MyPlayer& player) { return flags(player, false, false); }},
      {"in the pond's middle with its head under the surface it dives",
       [&](MyPlayer& player) {
         host(player, "self.player.character:setWorldPosition( bv.vec3.new( 420, 0, -1.8 ) )");
       },
       [&](MyPlayer& player) { return flags(player, true, true); }, "creative-pond-diving"},
      {"with its eyes above the surface it swims",
       [&](MyPlayer& player) {
         host(player, "self.player.character:setWorldPosition( bv.vec3.new( 420, 0, -0.9 ) )");
       },
       [&](MyPlayer& player) { return flags(player, true, false); }, "creative-pond-swimming"},
      {"with medium reflections the pond's probe is drawn face by face and reflected",
       [&](MyPlayer&) { g_rigworkGameSettings->setInt("ReflectionQuality", 2); },
       [&](MyPlayer&) { return pondProbeShown(sState); }, "creative-pond-probe"},
      // A metre of wood let go well under the surface, above the bowl's 6 m deep middle: without
      // the water's push it would lie on the bottom.
      {"a wooden block let go under the surface floats up and stays there",
       [&](MyPlayer& player) {
         host(player, "bv.shape.createBlock( bv.uuid.new( '" + kWoodBlock.toString() +
                          "' ), bv.vec3.new( 4, 4, 4 ), bv.vec3.new( 424, 2, -4 ) )");
       },
       [&](MyPlayer&) {
         const float fZ = blockHeight();
         sState = "block centre at " + std::to_string(fZ);
         iFloating = fZ > -1.2f && fZ < 0.3f ? iFloating + 1 : 0;
         return iFloating > 60;
       }},
      {"back on the build field it walks",
       [&](MyPlayer& player) {
         host(player, "self.player.character:setWorldPosition( bv.vec3.new( 0, 0, 1 ) )");
       },
       [&](MyPlayer& player) { return flags(player, false, false); }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_EQ(m_sErrors, "");
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace creative_pond_program_test
