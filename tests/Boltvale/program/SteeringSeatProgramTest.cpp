// The steering seat in the whole program: a creative player builds the seat on a block, a bearing on
// its side and wires the seat to it; E at the bearing opens the steering bearing window the seat's
// script makes, at the host's settings for that bearing. A drag of the left angle's handle sets the
// host's left turn (the window then shows what the host holds); with a wheel on the bearing, seated
// the A key turns the bearing that far and no further, and it turns back when A comes up; the crawl
// key seated steps the vehicle camera and names its new mode.
#include "BuildingDriver.h"
#include "FrameReadBack.h"

#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/partguis/InteractableSteeringBearingGui.h"
#include "interactable/SteeringComponent.h"

namespace steering_seat_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;

// Null both while there is no manager and while no window holds the screen, so the step that
// closes the window can wait for null and the step that opens it can cast the result directly.
GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

class SteeringSeatProgram : public BuildingProgram {};

// The steps form one chain: each starts from the world, hotbar slot and view the step before it
// left, so a step can't be moved or dropped alone. The locals declared first are the shared state,
// which the lambdas capture by reference and fill in as the run goes on.
TEST_F(SteeringSeatProgram, EAtASteeredBearingOpensItsWindowWhoseTurnTheHostKeepsAndTheSeatSteersBy) {
  std::string sFailed, sState;
  std::array<frame_readback::BoxShares, 2> pictureShares;
  int iWait = 0;
  std::shared_ptr<ControllerBase> pSeat;
  std::shared_ptr<RotationalJoint> pBearing;
  InteractableSteeringBearingGui* pWindow = nullptr;
  int32_t iBlockSlot = -1;
  size_t uShapes = 0;
  uint64_t uShownAngle = 0;
  // NAN until the first step has measured the ground; comparisons with NAN are false, so an aim or
  // a distance worked out too early can't pass for a good one.
  Vec3 ground(NAN);
  const Vec3 kCell(0.5f, 1.5f, 0.0f);
  const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
  const Uuid kWheel = Uuid::fromString("0bdd55a7-e832-5e8f-9b32-b6f085be2a3d");
  Uuid seatKind;
  std::string sCameraMode;
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  // Press and release go out in one call, unlike the wiring and the handle drag, which hold the
  // button down over many frames.
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  // The host's settings for the bearing.
  auto settings = [&]() -> const SteeringJointSettings* {
    // Looked up afresh on each call, as the result points into the seat's joint map. It is null
    // until the seat exists, the bearing exists and the seat has an entry for that bearing, which
    // is how the wiring step knows that the host took the connection.
    const SteeringComponent* pSteering = pSeat ? pSeat->getSteeringComponent() : nullptr;
    if (pSteering == nullptr || !pBearing) return nullptr;
    const auto it = pSteering->m_mapJoints.find(pBearing->getId());
    return it != pSteering->m_mapJoints.end() ? &it->second.applied : nullptr;
  };
  // The interactable the host has the character locked to, so being seated is judged by the host's
  // state and not by the view or the keys.
  auto holder = [](MyPlayer& player) -> std::shared_ptr<ControllerBase> {
    const std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager != nullptr
            ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
            : nullptr;
    return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
  };
  auto seatSide = [&] {
    for (const auto& pShape : hostShapes())
      if (pSeat && pShape->m_uControllerId == pSeat->getId()) {
        // Half a 0.25 m cell for each cell of width leads from the centre to the face towards -x,
        // and 0.005 less keeps the point just inside it. A seat 4 cells wide gives 0.5 - 0.005 =
        // 0.495. The offset is along the world's x axis, so it holds only while the seat stands
        // square to it.
        Vec3i lo, hi;
        pShape->getCellBounds(lo, hi);
        return shapeCentre(*pShape) - Vec3(0.125f * float(hi.x - lo.x) - 0.005f, 0, 0);
      }
    return Vec3(NAN);
  };
  auto bearingPoint = [&] {
    Vec3 point(NAN);
    if (pBearing) ConnectTool::jointPoint(*pBearing, point);
    return point;
  };
  // NAN without a bearing makes both angle checks further down fail instead of reading as an angle
  // of 0.
  auto bearingAngle = [&] { return pBearing ? pBearing->m_dAngle : double(NAN); };
  // A drag of a handle sideways by some pixels, a frame for each event.
  auto dragHandle = [&](MyGUI::Widget* pHandle, int iDx) {
    // Counts calls, one for each frame, so the step using this has to set iWait to 0 first. Once
    // past 13 it sends no more input and keeps returning true, which lets the caller go on polling
    // until the host's answer has arrived.
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pHandle);
    // Kept from the first call on, because the handle moves along with the drag: measuring from
    // its present centre would add the distance already covered again in every frame.
    static MyGUI::IntPoint s_start;
    if (iWait == 1) {
      s_start = at;
      pointTo(at.left, at.top);
    }
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    // Eight even moves, from frame 4 to frame 11. With iDx 80 the pointer is 10 pixels off at
    // frame 4 and the full 80 at frame 11, and the button comes up two frames later, at rest.
    if (iWait > 3 && iWait <= 11) pointTo(s_start.left + iDx * (iWait - 3) / 8, s_start.top);
    if (iWait == 13) button(SDL_BUTTON_LEFT, false);
    return iWait > 13;
  };
  // A step is a name, an action done once, a check repeated until it holds and, for some, the name
  // of a picture. Checks that call steer therefore keep correcting the view while they wait.
  const std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         // The seat's kind is found by its shown name among the loaded shapes; until one matches,
         // seatKind stays nil and the step goes on waiting.
         for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
           if (g_rigworkShapeManager->getShapeName(uuid) == "Steering seat") seatKind = uuid;
         if (seatKind.isNil() || player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         // Height comes from the point looked at and x and y from the player, so ground lies under
         // the player and kCell can be added to it as a plain offset.
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"the view turns to a cell ahead", [&](MyPlayer& player) { steer(player, groundCell(ground + kCell)); },
       [&](MyPlayer& player) { return steer(player, groundCell(ground + kCell)); }},
      {"the block's key selects it",
       [&](MyPlayer& player) {
         // The last block in the hotbar before the paint tool's slot wins. It must not be slot 0,
         // which the seat takes over later. The key follows from the slot: slot 1 gives
         // SDL_SCANCODE_2 and SDLK_2.
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) iBlockSlot = i;
         ASSERT_GE(iBlockSlot, 1) << "the seat goes on the first slot";
         press(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
       },
       [&](MyPlayer& player) {
         return player.getInventory().getSelectedSlot() == iBlockSlot &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the block",
       [&](MyPlayer&) {
         // Counted before the click, so that exactly one new shape shows the block was built,
         // whatever the world held already.
         uShapes = hostShapes().size();
         click(SDL_BUTTON_LEFT);
       },
       [&](MyPlayer&) { return hostShapes().size() == uShapes + 1; }},
      {"the view rises to the block's top and the seat's key selects it",
       [&](MyPlayer& player) {
         player.setHotbarItem(0, seatKind);
         press(SDL_SCANCODE_1, SDLK_1);
       },
       [&](MyPlayer& player) {
         const Vec3 top = groundCell(ground + kCell) + Vec3(0.0f, 0.0f, 0.245f);
         // The upward normal makes sure that the view rests on the block's top; a point this close
         // to the edge of a side face could otherwise have the seat placed against the side.
         return steer(player, top) && player.getLookTarget().normalWorld.z() > 0.9f &&
                player.getInventory().getSelectedSlot() == 0 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the steering seat on it", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) { return (pSeat = controllerOfKind(seatKind)) != nullptr; }},
      {"key 3 selects a bearing and the view turns to the seat's side",
       [&](MyPlayer& player) {
         player.setHotbarItem(2, kBearing);
         // The wheel is laid ready here but is first used with key 4, after the window has closed.
         player.setHotbarItem(3, kWheel);
         press(SDL_SCANCODE_3, SDLK_3);
       },
       [&](MyPlayer& player) {
         // The normal towards -x belongs to the same face that seatSide aims at.
         return steer(player, seatSide()) && player.getLookTarget().normalWorld.x() < -0.9f &&
                player.getInventory().getSelectedSlot() == 2 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the bearing on the seat's side", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) {
         // All bodies are searched and the last rotational joint found is kept, which is enough as
         // long as the test's own bearing is the only one.
         for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
           for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
             if (auto pRotational = std::dynamic_pointer_cast<RotationalJoint>(pJoint))
               pBearing = pRotational;
         return pBearing != nullptr;
       }},
      {"key 8 takes the connect tool and the view turns onto the seat",
       [&](MyPlayer&) {
         press(SDL_Scancode(SDL_SCANCODE_1 + MyPlayer::kConnectToolSlot),
               SDLK_1 + MyPlayer::kConnectToolSlot);
       },
       [&](MyPlayer& player) {
         return steer(player, partPoint(pSeat)) &&
                player.getConnectTool().getHoveredController() == int32_t(pSeat->getId());
       }},
      {"the build key goes down on the seat", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
       [&](MyPlayer& player) {
         // The button stays down from here through the next step and comes up on the bearing; that
         // one hold, from seat to joint, makes the connection.
         return player.getConnectTool().getSelectedController() == int32_t(pSeat->getId());
       }},
      {"the view turns onto the bearing", [&](MyPlayer& player) { steer(player, bearingPoint()); },
       [&](MyPlayer& player) {
         return steer(player, bearingPoint()) &&
                player.getConnectTool().getHoveredJoint() == int32_t(pBearing->getId());
       }},
      {"the key comes up there and the host gives the seat the bearing to steer",
       [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
       [&](MyPlayer&) { return pBearing->getConnectedController() == pSeat && settings() != nullptr; }},
      {"key 1 puts the connect tool away", [&](MyPlayer&) { press(SDL_SCANCODE_1, SDLK_1); },
       [&](MyPlayer& player) {
         // The connect tool must be out of the hand before E is pressed, and the view is held on
         // the bearing so that E is meant for it.
         return player.getInventory().getSelectedSlot() == 0 && steer(player, bearingPoint());
       }},
      {"E at the bearing opens its window at the host's settings",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         pWindow = dynamic_cast<InteractableSteeringBearingGui*>(exclusive());
         if (pWindow == nullptr || !pWindow->isActive() || settings() == nullptr) return false;
         const HorizontalSlider* pLeft = pWindow->getSlider("LeftAngle");
         const HorizontalSlider* pRight = pWindow->getSlider("RightAngle");
         // The sliders count from 0 while the angles count from 1 degree: a limit of 27 rounds to
         // 27, matches slider value 26 and is labelled 27 with the degree sign in UTF-8. A range
         // of 90 thus covers 1 to 90 degrees.
         return pLeft != nullptr && pRight != nullptr && pLeft->getRange() == 90 &&
                pLeft->getValue() + 1 == uint64_t(settings()->fLeftAngleLimit + 0.5f) &&
                pRight->getValue() + 1 == uint64_t(settings()->fRightAngleLimit + 0.5f) &&
                pWindow->getAngleText(true)->getCaption() == "27\xc2\xb0" &&
                pWindow->getPowerButton(0)->getStateSelected() &&
                !pWindow->getPowerButton(1)->getStateSelected();
       },
       "h45-steering-window"},
      // Each side's picture: the ring of its turn, the turned part in the window's green, over the
      // window, not a square filled flat.
      {"both sides show their turn as an arc in green", [](MyPlayer&) {},
       [&](MyPlayer&) {
         for (bool bLeft : {true, false}) {
           const MyGUI::IntCoord c = pWindow->getRotation(bLeft)->getAbsoluteCoord();
           pictureShares[bLeft ? 0 : 1] = frame_readback::boxShares(
               frame_readback::readFrame(*g_rigwork), c.left, c.top, c.width, c.height, {0xc4, 0xf4, 0x2b});
         }
         // At least 1% of the box must be green and 10% to 60% must differ from the backdrop: an
         // empty picture falls below the lower bound and a flat filled square goes over the upper
         // one. The shares live outside the step so that the failure message can print them.
         for (const frame_readback::BoxShares& shares : pictureShares)
           if (shares.fOfColour < 0.01 || shares.fUnlikeBackdrop < 0.1 || shares.fUnlikeBackdrop > 0.6)
             return false;
         return true;
       },
       "h59-steering-window"},
      {"a drag of the left angle's handle to the right sets a smaller turn that the host keeps",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         const HorizontalSlider* pLeft = pWindow->getSlider("LeftAngle");
         // A sixth of the track is about 15 of the 90 steps, so 26 should fall to about 11, well
         // inside the bounds below. The right limit has to stay at exactly 27, which shows that
         // the drag changed one side only.
         if (!dragHandle(pLeft->getHandle(), pLeft->getHandle()->getParent()->getWidth() / 6)) return false;
         uShownAngle = pLeft->getValue();
         return uShownAngle + 1 < 20 && uShownAngle > 0 &&
                uint64_t(settings()->fLeftAngleLimit + 0.5f) == uShownAngle + 1 &&
                pWindow->getAngleText(true)->getCaption() == std::to_string(uShownAngle + 1) + "\xc2\xb0" &&
                settings()->fRightAngleLimit == 27.0f;
       }},
      {"E closes the window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
      // A bearing with nothing on its far side has no hinge to turn: the wheel completes it.
      {"key 4 selects a wheel and the view turns to the bearing's end",
       [&](MyPlayer&) { press(SDL_SCANCODE_4, SDLK_4); },
       [&](MyPlayer& player) {
         return steer(player, bearingPoint() + Vec3(-0.011f, 0, 0)) &&
                player.getInventory().getSelectedSlot() == 3 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds a wheel on the bearing, clear of the ground",
       [&](MyPlayer&) { click(SDL_BUTTON_LEFT); }, [&](MyPlayer&) { return pBearing->isComplete(); }},
      {"the view turns onto the seat", [&](MyPlayer& player) { steer(player, partPoint(pSeat)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pSeat)) && pShape != nullptr &&
                pShape->m_uControllerId == pSeat->getId();
       }},
      {"E sits the character in the seat", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) { return holder(player) == pSeat; }},
      {"A held turns the bearing as far as the new left turn and no further",
       [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, true); },
       [&](MyPlayer&) {
         // Slider value plus one, in radians: value 11 means 12 degrees, about 0.209.
         const double dLimit = double(uShownAngle + 1) * 3.14159265 / 180.0;
         const SteeringComponent* pSteering = pSeat->getSteeringComponent();
         sState = "bearing angle " + std::to_string(bearingAngle()) + ", limit " + std::to_string(dLimit) +
                  ", input " + std::to_string(pSteering->m_uInputFlags) + ", steering " +
                  std::to_string(pSteering->m_uSteeringFlags) + ", steer " +
                  std::to_string(pSteering->m_fSteerInput) + ", joints " +
                  std::to_string(pSteering->m_mapJoints.size());
         // Counts checks in a row within 0.03 radians, about 1.7 degrees, of the limit on either
         // side of zero; one outside starts it over, so swinging past the limit doesn't pass. The
         // count left from the drag is cleared by the first check: even the smallest limit let
         // through, 2 degrees or 0.035, is more than 0.03 from a bearing at rest.
         iWait = std::fabs(std::fabs(bearingAngle()) - dLimit) < 0.03 ? iWait + 1 : 0;
         // Held there for a while: the turn has settled at the limit.
         return iWait > 20;
       }},
      {"A comes up and the bearing turns back", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, false); },
       [&](MyPlayer&) { return std::fabs(bearingAngle()) < 0.05; }},
      // Seated, the crawl key steps the vehicle camera to its next mode and the alert line names
      // it for two seconds.
      {"Ctrl seated steps the vehicle camera and the alert names the new mode",
       [&](MyPlayer&) {
         // Taken before the key goes down, since the check asks for a change of mode and not for a
         // certain one.
         sCameraMode = getCurrentVehicleCameraModeName();
         press(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
       },
       [&](MyPlayer& player) {
         const HudGui2& hud = g_rigworkInGameGuiManager->getHud();
         sState = "alert '" + hud.getAlertText() + "', mode " + getCurrentVehicleCameraModeName();
         // More than one second left of at most two means the alert was raised just now. The crawl
         // flag must be clear as well: seated, the key goes to the camera and not to the
         // character's movement.
         return holder(player) == pSeat && getCurrentVehicleCameraModeName() != sCameraMode &&
                hud.isAlertShown() && hud.getAlertText() == getCurrentVehicleCameraModeName() &&
                hud.getAlertTimeLeft() <= 2.0f && hud.getAlertTimeLeft() > 1.0f &&
                (player.getInputRecord().uFlags & MyPlayer::kInputCrawl) == 0;
       }},
      {"E gets the character up", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) { return holder(player) == nullptr; }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  // sState is written only by the steering and camera steps, so it is empty when an earlier step
  // fails; the picture shares then tell about the window.
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << "; pictures "
                               << pictureShares[0].fOfColour << "/" << pictureShares[0].fUnlikeBackdrop
                               << " and " << pictureShares[1].fOfColour << "/"
                               << pictureShares[1].fUnlikeBackdrop << " green/unlike the window)\n"
                               << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace steering_seat_program_test
