// The connect tool through the real window: a switch on a block's top and a lamp on its front; key 8
// takes the connect tool, which the host puts in the character's hands and the first-person hands
// show. Pressed on the switch it holds the tool out ("use_idle"), released on the lamp the host links
// them and the tool flicks ("use_connect"); E on the switch then turns the lamp on and off.
#include "Boltvale/player/ConnectTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "character/AnimatedMesh.h"
#include "gameplay/Tool.h"
#include "visualization/FirstPersonHands.h"

#include <string>

namespace connect_tool_program_test {

namespace {

using namespace building_driver;

// The cast yields null when nothing is equipped and also when another kind of tool is, so the
// steps below test the pointer before they read its state machines.
std::shared_ptr<ConnectTool> heldConnectTool(const MyPlayer& player) {
  return std::dynamic_pointer_cast<ConnectTool>(player.getEquippedTool());
}

// The hands show the connect tool's models: its own tool is loaded and the mesh is drawn.
bool handsShowTheTool(const MyPlayer& player, const ConnectTool& tool) {
  const std::shared_ptr<Tool> pTool = tool.getTool();
  const std::shared_ptr<FirstPersonHands>& pHands = player.getHands();
  // The conditions run left to right, so a pointer is tested before the next call goes through it.
  // The last one compares the kind's uuid and the instance's id together: hands loaded with
  // another tool of the same kind do not pass.
  return pTool && pHands && pHands->getMesh() && pHands->getMesh()->isVisible() &&
         pHands->getLoadedTool() == FirstPersonHands::ToolRef{pTool->getToolUuid(), int32_t(pTool->getId())};
}

// The steps share state through the captured locals: the build steps fill pSwitch and pLamp from
// the host, and the later steps dereference both without a null test, so the order of the list
// matters. The link itself is one long drag spread over three steps, with the button pressed on
// the switch, the view turned, and the button released on the lamp.
TEST_F(BuildingProgram, TheConnectToolInTheHandsWiresASwitchToALampAndTheSwitchThenLightsIt) {
  const Uuid kSwitch = Uuid::fromString("c8c15449-e14c-54f6-8a03-e4d691feaa6d");
  const Uuid kLamp = Uuid::fromString("adaebf9c-1f01-5548-b46a-e8d7f235ca20"); // the headlight
  std::shared_ptr<ControllerBase> pSwitch, pLamp;
  Vec3 ground(NAN);
  // The lambda holds ground by reference, so a cell is worked out when a step asks for it and not
  // while the list is built. Until ground has a value its NaN runs through the sum.
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.25f * float(i), 1.5f, 0.0f)); };
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  // These record what the checks saw. sFpOnPress and sAimed serve the failure message, while
  // sFpOnRelease also helps decide the step that makes the link.
  std::string sFpOnPress, sFpOnRelease, sAimed;
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kSwitch))
    vecSteps.push_back(step);
  // The check assigns and tests in one expression, so pSwitch is looked up afresh until the host
  // has the controller and stays set for the later steps.
  vecSteps.push_back({"a click builds the switch on the block", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                      [&](MyPlayer&) { return (pSwitch = controllerOfKind(kSwitch)) != nullptr; }});
  // The lamp goes on the same block's front: one creation.
  auto blockCentre = [] {
    // The first block found is taken, which is enough while the test lays a single one. With no
    // block the point is NaN.
    for (const auto& pShape : hostShapes())
      if (g_rigworkShapeManager->isBlock(pShape->getUuid())) return shapeCentre(*pShape);
    return Vec3(NAN);
  };
  auto front = [&] { return blockCentre() - Vec3(0.0f, 0.12f, 0.0f); };
  vecSteps.insert(
      vecSteps.end(),
      {
          {"the view turns to the block's front", [&](MyPlayer& player) { steer(player, front()); },
           [&](MyPlayer& player) {
             const std::shared_ptr<ChildShape> pShape = aimedShape(player);
             sAimed = pShape ? pShape->getUuid().toString() : "nothing";
             return steer(player, front());
           }},
          {"the lamp goes on the second slot and its key selects it",
           [&](MyPlayer& player) {
             // The slot index counts from zero, so index 1 belongs to key 2. The item goes in
             // before the key, so that the selection finds the lamp there.
             player.setHotbarItem(1, kLamp);
             press(SDL_SCANCODE_2, SDLK_2);
           },
           [](MyPlayer& player) {
             // Waiting for a valid placement here keeps the next step's click from coming before
             // the lamp can be built.
             return player.getInventory().getSelectedSlot() == 1 &&
                    player.getConstruction().getValidity() == Construction::Valid;
           }},
          {"a click builds the lamp on the block's front", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
           [&](MyPlayer&) { return (pLamp = controllerOfKind(kLamp)) != nullptr; }},
          {"key 8 takes the connect tool into the hands and its pick-up runs into its idle",
           [&](MyPlayer&) { press(SDL_SCANCODE_8, SDLK_8); },
           [&](MyPlayer& player) {
             // Being equipped is not enough: the check waits until the pick-up has given way to
             // "idle", so that the press on the switch starts from rest.
             const std::shared_ptr<ConnectTool> pTool = heldConnectTool(player);
             return pTool && pTool->isActive() && pTool->getFpMachine().m_sCurrent == "idle" &&
                    pTool->getTpMachine().m_mapStates["equip"].fDuration > 0.0f &&
                    handsShowTheTool(player, *pTool);
           }},
          {"the view turns onto the switch", [&](MyPlayer& player) { steer(player, partPoint(pSwitch)); },
           [&](MyPlayer& player) {
             return steer(player, partPoint(pSwitch)) &&
                    player.getConnectTool().getHoveredController() == int32_t(pSwitch->getId());
           }},
          {"the build key goes down on it and the tool is held out",
           [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
           [&](MyPlayer& player) {
             const std::shared_ptr<ConnectTool> pTool = heldConnectTool(player);
             // The selection is tested before the state is noted, so sFpOnPress keeps a state seen
             // while the switch was picked.
             if (!pTool || pTool->getSelectedController() != int32_t(pSwitch->getId())) return false;
             sFpOnPress = pTool->getFpMachine().m_sCurrent;
             return sFpOnPress == "use_idle" && pTool->getTpMachine().m_sCurrent == "use_idle";
           }},
          {"the view turns onto the lamp", [&](MyPlayer& player) { steer(player, partPoint(pLamp)); },
           [&](MyPlayer& player) {
             // The button is still down from the step before. The hover has to reach the lamp
             // before the next step lets go, since the release takes the part under the aim as the
             // link's other end.
             return steer(player, partPoint(pLamp)) &&
                    player.getConnectTool().getHoveredController() == int32_t(pLamp->getId());
           },
           "connect-tool-held-out"},
          {"the key comes up there, the host links them and the tool flicks",
           [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
           [&](MyPlayer& player) {
             const std::shared_ptr<ConnectTool> pTool = heldConnectTool(player);
             // The flick is a passing state and may be over before the link shows on the host, or
             // the other way round. Noting it in sFpOnRelease lets the two be seen on different
             // calls of the check.
             if (pTool && pTool->getFpMachine().m_sCurrent == "use_connect") sFpOnRelease = "use_connect";
             return pLamp->hasParent(pSwitch.get()) && sFpOnRelease == "use_connect";
           }},
          {"the view turns onto the switch again",
           [&](MyPlayer& player) { steer(player, partPoint(pSwitch)); },
           [&](MyPlayer& player) {
             const std::shared_ptr<ChildShape> pShape = aimedShape(player);
             // Noted for the failure message alone; the step passes on the aim.
             sAimed = pShape ? pShape->getUuid().toString() : "nothing";
             return steer(player, partPoint(pSwitch));
           }},
          {"E switches it on and the lamp with it", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
           [&](MyPlayer&) { return pSwitch->isActive() && pLamp->isActive(); }},
          {"E again switches both off", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
           [&](MyPlayer&) { return !pSwitch->isActive() && !pLamp->isActive(); }},
      });
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  // An early failure leaves pSwitch or pLamp null, hence the tests before isActive. The log is cut
  // to its last 20000 characters: one of 50000 is printed from 30000, a shorter one from 0, and
  // the comparison keeps the unsigned subtraction from wrapping.
  EXPECT_EQ(sFailed, "") << "first person on the press: " << sFpOnPress << "; aimed at " << sAimed
                         << "; switch " << (pSwitch && pSwitch->isActive()) << ", lamp "
                         << (pLamp && pLamp->isActive()) << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace

} // namespace connect_tool_program_test
