// A survivor's bed and the pond of the survival world, through the real window. The bed, taken into
// the inventory, is built with a click where the view aims; E lies the survivor down in it and gets
// it up again; knocked out far away, the survivor wakes standing on that bed. In the pond near the
// spawn the survivor swims with its head above the surface and dives under it, where its breath
// runs out; on land it walks again. A wooden block let go under the pond's surface floats up. A bed
// on a creation that slid off after the survivor lay in it has the survivor wake where it is now.
#include "BuildingDriver.h"
#include "PlayerScript.h"

#include <cmath>

namespace survival_bed_water_program_test {

namespace {

using namespace building_driver;

const Uuid kBed = Uuid::fromString("0caa3758-224d-5779-a9db-5f572ea62712");

class SurvivalBedWaterProgram : public BuildingProgram {
protected:
  SurvivalBedWaterProgram() { m_bPlayAtFrameEnd = true; }

  // The host's character of the local player.
  static std::shared_ptr<Character> character(MyPlayer& player) {
    return g_rigworkCharacterManager != nullptr
               ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
               : nullptr;
  }

  // Runs a chunk in the player's host script; its errors gather in m_sErrors.
  void host(MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sErrors += player_script::runInPlayerScript(player, sCode, iRef, true);
  }
  // Whether a condition holds in the player's host script.
  static bool holds(MyPlayer& player, const std::string& sCondition) {
    int32_t iRef = 0;
    return player_script::runInPlayerScript(player, "assert( " + sCondition + " )", iRef, true).empty();
  }

  // The bed tests' last steps: the survivor goes off far from its bed, its health runs out and it
  // is knocked out (bDowned), and it wakes standing on the bed, whose centre is at bed by then
  // (sState says where each stands).
  void wakeOnTheBed(std::vector<Step>& vec, const char* szWakes, const char* szShot, const Vec3& bed,
                    bool& bDowned, std::string& sState) {
    vec.push_back({"the survivor goes off far from the bed",
                   [this](MyPlayer& player) {
                     host(player, "self.player:getCharacter():setWorldPosition( bv.vec3.new( 30, 30, 1 ) )");
                   },
                   [&bed](MyPlayer& player) {
                     const std::shared_ptr<Character> pCharacter = character(player);
                     return pCharacter && std::hypot(pCharacter->getWorldPosition().x - bed.x,
                                                     pCharacter->getWorldPosition().y - bed.y) > 20.0f;
                   }});
    vec.push_back({"its health runs out and it is knocked out",
                   [this](MyPlayer& player) { host(player, "self.sv.stats.Health = 0"); },
                   [&bDowned](MyPlayer& player) {
                     const std::shared_ptr<Character> pCharacter = character(player);
                     return (bDowned = pCharacter && pCharacter->isDowned());
                   }});
    vec.push_back({szWakes, [](MyPlayer&) {},
                   [&bed, &sState](MyPlayer& player) {
                     const std::shared_ptr<Character> pCharacter = character(player);
                     if (!pCharacter) return false;
                     const Vec3 at = pCharacter->getWorldPosition();
                     sState = "at " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
                              std::to_string(at.z) + ", bed at " + std::to_string(bed.x) + " " +
                              std::to_string(bed.y) + " " + std::to_string(bed.z) +
                              (pCharacter->isDowned() ? ", downed" : "");
                     // Standing: settled onto the mattress after the teleport.
                     return !pCharacter->isDowned() && std::hypot(at.x - bed.x, at.y - bed.y) < 1.0f &&
                            at.z > bed.z && at.z < bed.z + 2.0f && pCharacter->m_bOnGround;
                   },
                   szShot});
  }

  std::string m_sErrors;
};

TEST_F(SurvivalBedWaterProgram, ASurvivorLiesDownInABuiltBedAndWhenKnockedOutWakesStandingOnIt) {
  std::string sFailed, sState;
  Vec3 ground(NAN);
  int32_t iBedSlot = -1;
  std::shared_ptr<ControllerBase> pBed;
  Vec3 bedCentre(NAN);
  bool bDowned = false;
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  auto holder = [](MyPlayer& player) -> std::shared_ptr<ControllerBase> {
    const std::shared_ptr<Character> pCharacter = character(player);
    return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
  };
  // Behind the spawn, clear of the stations beside it.
  const Vec3 kAhead(-2.5f, -3.0f, 0.0f);
  std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"the view turns to the ground behind the spawn",
       [&](MyPlayer& player) { steer(player, groundCell(ground + kAhead)); },
       [&](MyPlayer& player) { return steer(player, groundCell(ground + kAhead)); }},
      {"a bed goes into the inventory and its key selects it",
       [&](MyPlayer& player) {
         host(player, "local inventory = self.player:getInventory() bv.container.beginTransaction() "
                      "bv.container.collect( inventory, bv.uuid.new( '" +
                          kBed.toString() + "' ), 1 ) assert( bv.container.endTransaction() )");
       },
       [&](MyPlayer& player) {
         if (iBedSlot < 0) {
           for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i)
             if (player.getHotbarItem(i) == kBed) iBedSlot = i;
           if (iBedSlot >= 0) press(SDL_Scancode(SDL_SCANCODE_1 + iBedSlot), SDLK_1 + iBedSlot);
           return false;
         }
         return player.getInventory().getSelectedSlot() == iBedSlot &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the bed",
       [](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) {
         pBed = controllerOfKind(kBed);
         return pBed != nullptr;
       }},
      {"the view turns onto the bed",
       [&](MyPlayer& player) {
         for (const auto& pShape : hostShapes())
           if (pShape->m_uControllerId == pBed->getId()) bedCentre = shapeCentre(*pShape);
         steer(player, bedCentre);
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, bedCentre) && pShape != nullptr && pShape->m_uControllerId == pBed->getId();
       }},
      {"E lies the survivor down and the bed becomes its respawn point",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) { return holder(player) == pBed && holds(player, "self.sv.bed ~= nil"); },
       "survival-bed-lying"},
      {"E gets it up again", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) { return holder(player) == nullptr; }},
  };
  wakeOnTheBed(vecSteps, "it wakes standing on its bed", "survival-bed-woken", bedCentre, bDowned, sState);
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(bDowned);
  EXPECT_EQ(m_sErrors, "");
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// A bed on a creation of its own that slid off after the survivor lay in it: the survivor wakes by
// the bed where it has gone, not where it stood then.
TEST_F(SurvivalBedWaterProgram, ASurvivorWhoseBedSlidOffOnItsCreationWakesWhereTheBedIsNow) {
  std::string sFailed, sState;
  Vec3 lainAt(NAN), bedNow(NAN), lastCentre(NAN);
  int iResting = 0;
  bool bDowned = false;
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  auto bedCentre = [] {
    const std::shared_ptr<ControllerBase> pBed = controllerOfKind(kBed);
    if (pBed)
      for (const auto& pShape : hostShapes())
        if (pShape->m_uControllerId == pBed->getId()) return shapeCentre(*pShape);
    return Vec3(NAN);
  };
  auto holder = [](MyPlayer& player) -> std::shared_ptr<ControllerBase> {
    const std::shared_ptr<Character> pCharacter = character(player);
    return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
  };
  std::vector<Step> vecSteps = {
      {"a bed is made on a dynamic body of its own behind the spawn",
       [&](MyPlayer& player) {
         host(player, "self.testBed = bv.shape.createPart( bv.uuid.new( '" + kBed.toString() +
                          "' ), bv.vec3.new( -3, -4, 0.3 ), bv.quat.identity(), true )");
       },
       [&](MyPlayer&) {
         // Come to rest on the ground.
         const Vec3 c = bedCentre();
         iResting = !std::isnan(c.x) && !std::isnan(lastCentre.x) && glm::distance(c, lastCentre) < 0.002f
                        ? iResting + 1
                        : 0;
         lastCentre = c;
         return iResting > 20;
       }},
      {"the view turns onto the bed",
       [&](MyPlayer& player) {
         lainAt = bedCentre();
         steer(player, lainAt);
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         const std::shared_ptr<ControllerBase> pBed = controllerOfKind(kBed);
         return steer(player, lainAt) && pShape != nullptr && pBed != nullptr &&
                pShape->m_uControllerId == pBed->getId();
       }},
      {"E lies the survivor down and the bed becomes its respawn point",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) {
         return holder(player) == controllerOfKind(kBed) && holds(player, "self.sv.bed ~= nil");
       }},
      {"E gets it up again", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) { return holder(player) == nullptr; }},
      // Pushed every frame, as a creation that drives, until it is 2.5 m off; then it stops.
      {"the survivor steps aside and the bed's creation is pushed off along the ground",
       [&](MyPlayer& player) {
         // The push is the player script's own event, so that it runs in the game's logic, as a
         // script's physics requests do.
         host(player, "self.player:getCharacter():setWorldPosition( bv.vec3.new( 0, -8, 1 ) ) "
                      "self.sv_e_testPush = function( self ) local body = self.testBed:getBody() "
                      "bv.physics.applyImpulse( body, bv.vec3.new( -3 * body:getMass(), 0, 0 ), true ) end");
         iResting = 0;
         lastCentre = Vec3(NAN);
       },
       [&](MyPlayer& player) {
         const Vec3 c = bedCentre();
         sState = "bed at " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z) +
                  ", lain in at " + std::to_string(lainAt.x) + " " + std::to_string(lainAt.y);
         if (std::hypot(c.x - lainAt.x, c.y - lainAt.y) < 2.5f) {
           host(player, "bv.event.sendToPlayer( self.player, 'sv_e_testPush' )");
           return false;
         }
         iResting = !std::isnan(lastCentre.x) && glm::distance(c, lastCentre) < 0.002f ? iResting + 1 : 0;
         lastCentre = c;
         if (iResting <= 20) return false;
         bedNow = c;
         return true;
       }},
  };
  wakeOnTheBed(vecSteps, "it wakes standing on its bed where the bed is now", "survival-moved-bed-woken",
               bedNow, bDowned, sState);
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(bDowned);
  EXPECT_EQ(m_sErrors, "");
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

TEST_F(SurvivalBedWaterProgram, InThePondNearTheSpawnTheSurvivorSwimsDivesAndLosesBreathUnderTheSurface) {
  std::string sFailed, sState;
  const Uuid kWoodBlock = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
  int iFloating = 0;
  // The wooden block's centre in the pond, NAN before it is there.
  auto blockHeight = [&] {
    for (const auto& pShape : hostShapes()) {
      const Vec3 c = shapeCentre(*pShape);
      if (pShape->getUuid() == kWoodBlock && c.x > 5.0f && c.x < 15.0f && c.y > -28.0f && c.y < -8.0f)
        return c.z;
    }
    return float(NAN);
  };
  auto flags = [&](MyPlayer& player, bool bSwimming, bool bDiving) {
    return swimsAndDives(player, bSwimming, bDiving, sState);
  };
  // The pond's middle: its bowl 3 m deep, the surface 0.3 m below the field.
  const std::vector<Step> vecSteps = {
      {"the survivor stands on land and neither swims nor dives", [](MyPlayer&) {},
       [&](MyPlayer& player) { return flags(player, false, false); }},
      {"in the pond's middle with its head under the surface it dives",
       [&](MyPlayer& player) {
         host(player, "self.player:getCharacter():setWorldPosition( bv.vec3.new( 6, -18, -1.6 ) )");
       },
       [&](MyPlayer& player) { return flags(player, true, true); }},
      {"under water its breath runs down", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         return flags(player, true, true) && holds(player, "self.sv.stats.Breath < 90");
       },
       "survival-pond-diving"},
      {"with its eyes above the surface it swims and breathes again",
       [&](MyPlayer& player) {
         host(player, "self.player:getCharacter():setWorldPosition( bv.vec3.new( 6, -18, -0.7 ) )");
       },
       [&](MyPlayer& player) {
         return flags(player, true, false) && holds(player, "self.sv.stats.Breath == self.maxBreath");
       }},
      {"back on land it walks",
       [&](MyPlayer& player) {
         host(player, "self.player:getCharacter():setWorldPosition( bv.vec3.new( 0, -2, 1 ) )");
       },
       [&](MyPlayer& player) { return flags(player, false, false); }},
      // A metre of wood let go 2.3 m under the surface, above the bowl's 3 m deep middle: without the
      // water's push it would lie on the bottom, its centre 2.5 m down.
      {"a wooden block let go under the surface floats up and stays there",
       [&](MyPlayer& player) {
         host(player, "bv.shape.createBlock( bv.uuid.new( '" + kWoodBlock.toString() +
                          "' ), bv.vec3.new( 4, 4, 4 ), bv.vec3.new( 9.5, -18.5, -2.3 ) )");
       },
       [&](MyPlayer&) {
         const float fZ = blockHeight();
         sState = "block centre at " + std::to_string(fZ);
         iFloating = fZ > -1.0f && fZ < 0.5f ? iFloating + 1 : 0;
         return iFloating > 60;
       },
       "survival-pond-float"},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_EQ(m_sErrors, "");
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace survival_bed_water_program_test
