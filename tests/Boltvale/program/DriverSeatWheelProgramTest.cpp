// The driver's seat's steering wheel in the whole program: a creative player builds the shipped
// driver's seat on a block and sits in it; the wheel the renderer poses stands straight, turns to
// full right lock while D is held and to full left lock while A is, and comes back straight when
// the key comes up.
#include "BuildingDriver.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "renderer/CreationRendering.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>

namespace driver_seat_wheel_program_test {

namespace {

using namespace building_driver;

const Uuid kDriverSeat = Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d");
// The steering column the wheel turns about, in the seat's frame (the one a driver's hands turn
// about: "j_ratt"'s -z).
const Vec3 kColumn(0.0f, 0.8660254f, 0.5f);

class DriverSeatWheelProgram : public BuildingProgram {};

// The turn of the seat's drawn wheel about the column, in degrees (a right turn positive); NaN
// while the seat is not drawn with its skeleton.
float wheelTurn(const std::shared_ptr<ControllerBase>& pSeat) {
  if (!pSeat || g_rigworkCreationManager == nullptr) return NAN;
  const CreationManager::ControllerState* pState =
      g_rigworkCreationManager->findControllerState(pSeat->getId());
  CreationRendering::WorldInstance* pRendering =
      pState && pState->uRenderId != CreationRendering::kNone && pState->uWorldId != 0xFFFF
          ? g_rigworkCreationManager->getWorldRendering(pState->uWorldId)
          : nullptr;
  const Skeleton* pSkeleton = pRendering ? pRendering->getSkeleton(pState->uRenderId) : nullptr;
  const uint32_t uWheel = SkeletonResource::hashName("j_wheel");
  if (!pSkeleton || !pSkeleton->hasBone(uWheel)) return NAN;
  const glm::quat turn =
      glm::normalize(glm::quat_cast(glm::mat3(glm::mat4(pSkeleton->getBoneAnimatedTransform(uWheel)))));
  const float fAlong = glm::dot(glm::vec3(turn.x, turn.y, turn.z), glm::vec3(kColumn));
  return glm::degrees(2.0f * std::atan2(fAlong, turn.w));
}

TEST_F(DriverSeatWheelProgram, TheDrawnWheelTurnsWithTheSeatedDriversSteeringKeys) {
  std::string sFailed;
  Vec3 ground(NAN);
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  std::shared_ptr<ControllerBase> pSeat;
  float fTurn = NAN;
  int iWait = 0;
  auto holder = [](MyPlayer& player) -> std::shared_ptr<ControllerBase> {
    const std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager != nullptr
            ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
            : nullptr;
    return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
  };
  // The wheel held at a turn for a while (the seat eases it there in about a quarter second).
  auto heldAt = [&](float fDegrees) {
    fTurn = wheelTurn(pSeat);
    iWait = std::fabs(fTurn - fDegrees) < 1.0f ? iWait + 1 : 0;
    return iWait > 10;
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kDriverSeat))
    vecSteps.push_back(step);
  vecSteps.insert(
      vecSteps.end(),
      {
          {"a click builds the driver's seat on the block",
           [](MyPlayer&) {
             button(SDL_BUTTON_LEFT, true);
             button(SDL_BUTTON_LEFT, false);
           },
           [&](MyPlayer&) { return (pSeat = controllerOfKind(kDriverSeat)) != nullptr; }},
          {"the view turns onto the seat", [&](MyPlayer& player) { steer(player, partPoint(pSeat)); },
           [&](MyPlayer& player) {
             const std::shared_ptr<ChildShape> pShape = aimedShape(player);
             return steer(player, partPoint(pSeat)) && pShape != nullptr &&
                    pShape->m_uControllerId == pSeat->getId();
           }},
          {"E sits the character in the seat, its wheel drawn straight",
           [&](MyPlayer&) {
             iWait = 0;
             key(SDL_SCANCODE_E, SDLK_e, true);
             key(SDL_SCANCODE_E, SDLK_e, false);
           },
           [&](MyPlayer& player) { return holder(player) == pSeat && heldAt(0.0f); }},
          {"D held turns the wheel to full right lock", [](MyPlayer&) { key(SDL_SCANCODE_D, SDLK_d, true); },
           [&](MyPlayer&) { return heldAt(90.0f); }},
          {"D up brings it back straight", [](MyPlayer&) { key(SDL_SCANCODE_D, SDLK_d, false); },
           [&](MyPlayer&) { return heldAt(0.0f); }},
          {"A held turns it to full left lock", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, true); },
           [&](MyPlayer&) { return heldAt(-90.0f); }},
          {"A up and E get the character up", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, false); },
           [&](MyPlayer& player) {
             if (!heldAt(0.0f)) return false;
             key(SDL_SCANCODE_E, SDLK_e, true);
             key(SDL_SCANCODE_E, SDLK_e, false);
             return true;
           }},
          {"standing again", [](MyPlayer&) {}, [&](MyPlayer& player) { return holder(player) == nullptr; }},
      });
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (the wheel turned " << fTurn
                               << " degrees)\n"
                               << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
}

} // namespace

} // namespace driver_seat_wheel_program_test
