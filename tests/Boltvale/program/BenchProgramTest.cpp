// The bench of a new survival world, through the real window: it stands drawn beside the stations
// at the spawn; the player walks up to it, looks at its seat and presses E, and its character sits
// on it (the seat request goes to the host, which seats it and sends the seat's user back); E
// seated gets the character up again and the bench is free.
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "character/KinematicSeatComponent.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace bench_program_test {

namespace {

using namespace building_driver;

const Uuid kBench = Uuid::fromString("32e94e8b-300d-5c53-ae1b-4bcaf9ade62f");

class BenchProgram : public BuildingProgram {
protected:
  BenchProgram() { m_bPlayAtFrameEnd = true; }

  // Script errors are collected in m_sErrors rather than failing here, because this runs inside a
  // step while the program is still going. The test compares the collected text with the empty
  // string once the run is over.
  void host(MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sErrors += player_script::runInPlayerScript(player, sCode, iRef, true);
  }

  std::string m_sErrors;
};

// Null both when the manager does not exist and when it has no character for the player's id. The
// steps call this afresh on each poll and treat null as "not yet", so no pointer is kept from one
// step to the next.
std::shared_ptr<Character> characterOf(MyPlayer& player) {
  return g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
             : nullptr;
}

// Press and release go out together, so one call is one tap of the key. It belongs in a step's
// action, not in its repeated check: a second tap would undo the first, since E both seats the
// character and gets it up.
void pressUse() {
  key(SDL_SCANCODE_E, SDLK_e, true);
  key(SDL_SCANCODE_E, SDLK_e, false);
}

// The steps share the locals below by reference: the first fills iBench and bench, on which the
// later ones depend, so their order is fixed. The steps only gather positions and frames, and the
// measurements are judged after the program has ended.
TEST_F(BenchProgram, APlayerSitsOnTheSpawnsBenchWithEAndGetsUpWithEAgain) {
  int32_t iBench = -1;
  Vec3 bench(0.0f), stand(0.0f);
  int iWait = 0;
  std::string sState;
  frame_readback::Frame aimed, seated;
  // NaN stands for "never measured". Every comparison with NaN is false, so a position that no
  // step has filled in cannot satisfy the expectations at the end.
  Vec3 seatedAt(NAN), upAt(NAN);
  const std::vector<Step> vecSteps = {
      {"the spawn's bench stands drawn, with its seat and its collision", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         if (g_rigworkHarvestableManager == nullptr) return false;
         const Vec3 at = player.getPosition();
         // The scan covers ids 1 to 4095 and stops at the first match. While iBench is still -1
         // each poll scans again, so a bench that appears late is found; afterwards the loop is
         // skipped and only the conditions below are polled.
         for (int32_t iId = 1; iId < 4096 && iBench < 0; ++iId) {
           const std::shared_ptr<Harvestable> p = g_rigworkHarvestableManager->getHarvestable(iId);
           // The distance is horizontal only, so a difference in height between player and bench
           // does not matter. A bench of the same uuid 30 units or more away is passed over.
           if (p && p->m_uuid == kBench &&
               std::hypot(p->m_vPosition.x - at.x, p->m_vPosition.y - at.y) < 30.0f) {
             iBench = iId;
             bench = p->m_vPosition;
           }
         }
         // The test of iBench comes first because the last condition dereferences the harvestable
         // found under that id.
         return iBench > 0 && g_rigworkHarvestableManager->hasGraphics(iBench) &&
                g_rigworkHarvestableManager->getPhysicsProxy(iBench) != nullptr &&
                g_rigworkHarvestableManager->getHarvestable(iBench)->getSeat() != nullptr;
       }},
      {"the player stands before the bench",
       [&](MyPlayer& player) {
         // The spot lies 1.4 units from the bench along negative y. With the bench at (10, 20, 5),
         // stand is (10, 18.6, 5) and the script puts the character at z 5.9, above the bench's
         // own height.
         stand = bench + Vec3(0.0f, -1.4f, 0.0f);
         char szCode[160];
         std::snprintf(szCode, sizeof(szCode),
                       "self.player.character:setWorldPosition( bv.vec3.new( %.3f, %.3f, %.3f ) )", stand.x,
                       stand.y, bench.z + 0.9f);
         host(player, szCode);
         iWait = 0;
       },
       [&](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         // The counter stands after the distance test, so only polls that find the player within
         // 0.3 units count. The step passes on the 21st of them, which gives the move time to
         // settle.
         return std::hypot(at.x - stand.x, at.y - stand.y) < 0.3f && ++iWait > 20;
       }},
      {"the view turns to the bench's seat and finds the bench", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // Steering is repeated on each poll until it reports that the view has arrived. Only then
         // is the look target worth reading.
         if (!look_steering::steer(player, bench + Vec3(0.0f, 0.0f, -0.05f))) return false;
         const RaycastResult& target = player.getLookTarget();
         if (!target.valid || target.type != PhysicsProxyType::Harvestable ||
             int32_t(target.objectId) != iBench)
           return false;
         // The frame is read in the same poll that found the bench as look target, so the middle
         // of the picture can be judged as the bench further down.
         aimed = frame_readback::readFrame(*g_rigwork);
         return aimed.valid();
       }},
      {"E sits the character down on the bench",
       [&](MyPlayer&) {
         iWait = 0;
         pressUse();
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<Character> pCharacter = characterOf(player);
         const std::shared_ptr<Harvestable> pBench = g_rigworkHarvestableManager->getHarvestable(iBench);
         if (!pCharacter || !pBench || !pBench->getSeat()) return false;
         // Recorded before the conditions are tested, so that when the step fails the message
         // shows the last state seen.
         sState = std::string(pCharacter->isSeated() ? "seated" : "standing") + ", lock " +
                  std::to_string(pCharacter->getLockingHarvestableId());
         // Both ends of the link must agree: the character is locked to this bench, and the seat
         // names that same character as its user. The stance is checked as well, since being
         // locked to a seat says nothing about the pose.
         if (!pCharacter->isSeated() || pCharacter->getLockingHarvestableId() != iBench ||
             pBench->getSeat()->getUser() != pCharacter ||
             pCharacter->getStance() != Character::kStanceSeated)
           return false;
         // Overwritten on each poll that gets this far, so the value kept is from the 30th, when
         // the frame is read too.
         seatedAt = pCharacter->getWorldPosition();
         if (++iWait < 30) return false;
         seated = frame_readback::readFrame(*g_rigwork);
         frame_readback::keepShot(seated, "bench-seated");
         return true;
       },
       "bench-seated"},
      {"E seated gets the character up and the bench is free", [](MyPlayer&) { pressUse(); },
       [&](MyPlayer& player) {
         const std::shared_ptr<Character> pCharacter = characterOf(player);
         const std::shared_ptr<Harvestable> pBench = g_rigworkHarvestableManager->getHarvestable(iBench);
         if (!pCharacter || !pBench || !pBench->getSeat()) return false;
         sState = std::string(pCharacter->isSeated() ? "seated" : "standing") + ", lock " +
                  std::to_string(pCharacter->getLockingHarvestableId());
         // The release must have reached both ends as well: a lock id of -1 on the character and
         // no user on the seat.
         if (pCharacter->isSeated() || pCharacter->getLockingHarvestableId() != -1 ||
             pBench->getSeat()->getUser())
           return false;
         upAt = pCharacter->getWorldPosition();
         return true;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  // At most the last 8000 characters of the log are printed. A log of 10000 starts at offset 2000,
  // a shorter one is shown whole.
  EXPECT_EQ(sFailed, "") << "bench " << iBench << " at " << bench.x << " " << bench.y << " " << bench.z
                         << ", " << sState << "\n"
                         << m_sLog.substr(m_sLog.size() > 8000 ? m_sLog.size() - 8000 : 0);
  EXPECT_EQ(m_sErrors, "");
  ASSERT_TRUE(aimed.valid());
  // Looked at from a step away, round the crosshair the view is the bench's wood (brown: red over
  // green over blue), neither the green field nor the sky behind it.
  int iWood = 0, iCount = 0;
  // The grid has 31 rows and 31 columns, 961 points. The crosshair gap removes 11 rows of 5
  // columns, 55 points, leaving 906, so more than 543 must be wood.
  for (int y = 360 - 30; y <= 360 + 30; y += 2)
    for (int x = 640 - 60; x <= 640 + 60; x += 4) {
      if (std::abs(x - 640) < 12 && std::abs(y - 360) < 12) continue;
      const std::array<int, 3> p = aimed.at(x, y);
      ++iCount;
      // Both steps from red to green and from green to blue must exceed 8. A pixel of (120, 90,
      // 60) counts, while grey or (90, 120, 60) does not.
      iWood += p[0] > p[1] + 8 && p[1] > p[2] + 8;
    }
  EXPECT_GT(iWood, iCount * 6 / 10) << iWood << " of " << iCount << " pixels are the bench's wood";
  // Seated, the character is held on the bench's seat; standing up it is put above it.
  EXPECT_LT(glm::length(seatedAt - bench), 0.05f) << seatedAt.x << " " << seatedAt.y << " " << seatedAt.z;
  EXPECT_LT(std::hypot(upAt.x - bench.x, upAt.y - bench.y), 0.3f) << upAt.x << " " << upAt.y;
  // The height tells standing up from merely being released: a character left at the seat's
  // position would pass the horizontal check above but not this one.
  EXPECT_GT(upAt.z, bench.z + 0.5f) << upAt.z;
}

} // namespace

} // namespace bench_program_test
