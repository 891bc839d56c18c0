// The sensor's and the tone box's settings windows and the seat's HUD in the whole program: a
// creative player builds the part, presses E at it and, with synthesised clicks and keys, changes its
// settings (the sensor's mode, range, colour mode and colour; the tone's note and sound). Each choice
// reaches the host's part, and the window shows the settings the host then holds. Seated, the seat's
// HUD takes the hotbar's place until the player gets up; in a camera part the camera's frame covers
// the view while keys and the mouse stay with the game.
#include "BuildingDriver.h"
#include "FrameReadBack.h"

#include "Boltvale/partguis/InteractableCameraGui.h"
#include "Boltvale/partguis/InteractableSeatGui.h"
#include "Boltvale/partguis/InteractableSensorGui.h"
#include "Boltvale/partguis/InteractableToneGui.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/Visualization.h"

namespace sensor_window_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;

// Shared by the first test and the last one, which both open this part's window.
const Uuid kSensor = Uuid::fromString("813841b3-b92c-5494-ab53-44802863b248");

// Dereferences the GUI manager unchecked, so it may be called only while the manager exists; the
// tests call it from inside their steps and never while building the step list.
InteractableSensorGui& window() { return g_rigworkInGameGuiManager->getSensorGui(); }

// Unlike window(), this bears a missing manager and then answers null, the same as for an empty
// slot.
GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

// A name without a button counts as not selected, so the steps pair each negative check with a
// positive one on the button that should be lit.
bool selected(const char* szButton) {
  const MyGUI::Button* p = window().getButton(szButton);
  return p != nullptr && p->getStateSelected();
}

// Adds nothing to its base but the suite's name.
class SensorWindowProgram : public BuildingProgram {};

// The test runs three lists of steps as one: look down at the ground, place the part's item on a
// block, then work the window. Each step relies on the state the one before it reached.
TEST_F(SensorWindowProgram, EAtASensorOpensItsWindowAndItsButtonsRangeAndColourReachTheHost) {
  // Mostly the count of checks within a step, but the right arrow step keeps the old range in it.
  // Steps that count therefore reset it when they start.
  int iWait = 0;
  std::string sFailed;
  // Still NaN while the step list is built; cell reads it by reference when a step calls it, not
  // when it is defined.
  Vec3 ground(NAN);
  std::shared_ptr<ControllerBase> pPart;
  // Casts anew at each call, so it is null until the part has been found and follows pPart after
  // that.
  auto sensor = [&] { return dynamic_cast<SensorController*>(pPart.get()); };
  // Cells lie half a metre apart along x: cell 0 is taken at ground plus (0.5, 1.5, 0) and cell 1
  // at ground plus (1.0, 1.5, 0).
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  // Press and release are sent together, which makes one tap of the key.
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  // A click on a widget's centre, a frame for each event.
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    ++iWait;
    // A widget that is not there yet keeps the step waiting instead of being dereferenced.
    if (pWidget == nullptr) return false;
    const MyGUI::IntPoint at = centreOf(pWidget);
    // The pointer arrives two checks before the button goes down, so the window has seen it over
    // the widget by then. After the release no more events are sent, and the result stays true
    // while the caller waits for the host.
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  // The part goes on the block of cell 0, and these steps end with the item ready to be built by
  // the click below.
  for (Step& step : placeOnBlock(0, kSensor))
    vecSteps.push_back(step);
  const std::vector<Step> vecWindow = {
      {"a click builds the sensor",
       [&](MyPlayer&) {
         // The click lands where the placing steps left the aim. The check then looks the part up
         // by its kind and keeps it in pPart, which every later step uses; once it is found the
         // lookup is not repeated.
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) { return sensor() != nullptr || ((pPart = controllerOfKind(kSensor)) && sensor()); }},
      {"the view turns onto the sensor", [&](MyPlayer& player) { steer(player, partPoint(pPart)); },
       [&](MyPlayer& player) {
         // steer is called at every check because it both turns the view and tells whether it has
         // arrived. The aimed shape must also belong to this very part, since the E of the next
         // step acts on what the player aims at.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pPart)) && pShape != nullptr &&
                pShape->m_uControllerId == pPart->getId();
       }},
      {"E opens the sensor's window showing its button mode and range",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // The state of a newly built sensor: button mode, sound off, colour off and so no swatch.
         // The window's step counts from 0 and the host's range from 1, so range 1 is shown as
         // step 0.
         return exclusive() == &window() && window().isActive() && selected("ModeButton") &&
                !selected("ModeSwitch") && selected("SoundOff") && selected("ColorOff") &&
                window().getStep() + 1 == sensor()->m_uRange && !window().getColorHolder()->getVisible();
       }},
      {"a click on Switch puts the host's sensor in switch mode", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // clickOn has to stand first: behind a condition that is still false it would not be
         // called, and the click would never be sent. The host's value and the window's buttons
         // are both checked, as either could change without the other.
         return clickOn(window().getButton("ModeSwitch")) && !sensor()->m_bButtonMode &&
                selected("ModeSwitch") && !selected("ModeButton");
       }},
      {"the right arrow widens the host's range by one",
       [&](MyPlayer&) {
         // Holds the range before the key here, not a count, and has to be read before the key is
         // sent.
         iWait = int(sensor()->m_uRange);
         press(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
       },
       [&](MyPlayer&) {
         // From a range of 3, for example, the host must reach exactly 4 and the window step 3; a
         // key that counted twice would give 5 and never match.
         return sensor()->m_uRange == iWait + 1 && window().getStep() + 1 == sensor()->m_uRange;
       }},
      {"a click on colour On turns the host's colour mode on and shows the swatch",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The swatch was hidden when the window opened, so its being visible here comes from the
         // colour mode.
         return clickOn(window().getButton("ColorOn")) && sensor()->m_bColorMode && selected("ColorOn") &&
                window().getColorHolder()->getInheritedVisible();
       }},
      {"a click on the swatch opens the palette", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // This only opens the palette; the host's colour is set by the next step, which needs the
         // palette open.
         return clickOn(window().getColorHolder()) && window().getColorPicker()->getInheritedVisible();
       }},
      {"the palette's green sets the host's colour and the palette closes", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The list is fetched at each check and must hold more than three items before the
         // fourth, at index 3, is asked for. Until then clickOn is given null and the step waits.
         // The host's colour and the window's own must both end at the same packed value.
         MyGUI::ItemBox* pList = window().getColorList();
         return clickOn(pList != nullptr && pList->getItemCount() > 3 ? pList->getWidgetByIndex(3)
                                                                      : nullptr) &&
                sensor()->m_uColor == 0xff88ff68u && !window().getColorPicker()->getVisible() &&
                InteractableSensorGui::packColor(window().getCurrentColor()) == 0xff88ff68u;
       }},
      {"the window is drawn over the world", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // Three checks pass first, so that the closed palette is no longer in the frame that is
         // read.
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-sensor");
         // The swatch shows the picked green.
         const MyGUI::IntCoord c = window().getColorHolder()->getAbsoluteCoord();
         // The picked colour has 0xff, or 255, as its green byte, well over 200. Its other two
         // colour bytes are 0x88 and 0x68, or 136 and 104, so the first channel stays under 140
         // whichever of them it is.
         const auto p = frame.at(c.left + c.width / 2, c.top + c.height / 2);
         EXPECT_GT(p[1], 200) << "green";
         EXPECT_LT(p[0], 140);
         return true;
       }},
      {"E closes the window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) { return exclusive() == nullptr && !window().isActive(); }},
  };
  // Appended last because these steps need the part that the earlier ones put in the player's
  // hand.
  vecSteps.insert(vecSteps.end(), vecWindow.begin(), vecWindow.end());

  // None of these checks stops the test, so a failed run reports its exit code, the step it stuck
  // at and the log together.
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

TEST_F(SensorWindowProgram, EAtAToneBoxOpensItsWindowAndItsNoteKeysAndSoundButtonReachTheHost) {
  const Uuid kTone = Uuid::fromString("88afec2d-185f-5fa7-b838-ea6386318cf5");
  int iWait = 0;
  std::string sFailed;
  Vec3 ground(NAN);
  std::shared_ptr<ControllerBase> pPart;
  // Taken just before the key is sent, so the next note is measured against what the host held
  // then and not against an assumed starting note.
  float fPitchBefore = 0.0f;
  auto tone = [&] { return dynamic_cast<ToneController*>(pPart.get()); };
  // Gives a pointer so that it can be compared with the window in the exclusive slot, and is
  // evaluated only when a step calls it.
  auto gui = [] { return &g_rigworkInGameGuiManager->getToneGui(); };
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kTone))
    vecSteps.push_back(step);
  const std::vector<Step> vecWindow = {
      {"a click builds the tone box",
       [&](MyPlayer&) {
         // The lookup is repeated at every check until the part exists and is also a tone
         // controller.
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) { return (pPart = controllerOfKind(kTone)) != nullptr && tone() != nullptr; }},
      {"the view turns onto the tone box", [&](MyPlayer& player) { steer(player, partPoint(pPart)); },
       [&](MyPlayer& player) {
         // As with the sensor, the view must have arrived and the aimed shape must be this part's
         // before E is pressed.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pPart)) && pShape != nullptr &&
                pShape->m_uControllerId == pPart->getId();
       }},
      {"E opens the tone window at the part's note and sound",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // The slider holds whole steps of 1/24 of the pitch and the cast drops the fraction: a
         // pitch of 0.5 stands at 12. The first sound button is lit and the tone controls are
         // shown in place of the drum ones.
         return exclusive() == gui() && gui()->isActive() && gui()->getToneSlider() != nullptr &&
                gui()->getToneSlider()->getValue() == uint64_t(tone()->m_fPitch * 24.0f) &&
                gui()->getSoundButton(0)->getStateSelected() &&
                !gui()->getSoundButton(1)->getStateSelected() && gui()->getToneHost()->getVisible() &&
                !gui()->getDrumContainer()->getVisible();
       }},
      {"the right arrow raises the host's note by a step",
       [&](MyPlayer&) {
         // One step is 1/24, about 0.0417, so a pitch of 0.5 must become about 0.5417. The
         // tolerance of 0.0001 allows for float rounding but not for a missed or doubled step.
         fPitchBefore = tone()->m_fPitch;
         press(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
       },
       [&](MyPlayer&) { return std::abs(tone()->m_fPitch - (fPitchBefore + 1.0f / 24.0f)) < 1e-4f; }},
      {"a click on Dance gives the host's tone the dance sound", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The same click as in the sensor test: move at the first check, press at the third,
         // release at the fourth. Sound button 1 must give audio index 1 on the host, and the
         // first button must go out.
         ++iWait;
         const MyGUI::IntPoint at = centreOf(gui()->getSoundButton(1));
         if (iWait == 1) pointTo(at.left, at.top);
         if (iWait == 3) button(SDL_BUTTON_LEFT, true);
         if (iWait == 4) button(SDL_BUTTON_LEFT, false);
         return iWait > 4 && tone()->m_uAudioIndex == 1 && gui()->getSoundButton(1)->getStateSelected() &&
                !gui()->getSoundButton(0)->getStateSelected();
       }},
      {"the window is drawn", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // No pixel is judged here; the step only needs a readable frame to keep as a picture.
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-tone");
         return true;
       }},
      {"E closes the window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) { return exclusive() == nullptr && !gui()->isActive(); }},
  };
  vecSteps.insert(vecSteps.end(), vecWindow.begin(), vecWindow.end());
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

TEST_F(SensorWindowProgram, SeatedTheSeatsHudTakesTheHotbarsPlaceUntilThePlayerGetsUp) {
  const Uuid kDriverSeat = Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d");
  int iWait = 0;
  std::string sFailed;
  Vec3 ground(NAN);
  std::shared_ptr<ControllerBase> pSeat;
  auto hud = [] { return &g_rigworkInGameGuiManager->getSeatGui(); };
  // The seat's HUD does not take the exclusive slot but stands in the list of overlapped windows,
  // so it is searched for there by address.
  auto overlapped = [&] {
    const std::vector<GuiBase*>& vec = g_rigworkInGameGuiManager->getOverlappedGuis();
    return std::find(vec.begin(), vec.end(), hud()) != vec.end();
  };
  // The panel is asked for at each call and is used both for its visibility and, while hidden, for
  // its position.
  auto hotbar = [] { return g_rigworkInGameGuiManager->getInventoryGui().getHotbarPanel(); };
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kDriverSeat))
    vecSteps.push_back(step);
  const std::vector<Step> vecSeat = {
      {"a click builds the driver's seat",
       [&](MyPlayer&) {
         // The seat is found by its kind after the click, and pSeat then serves for aiming at it.
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) { return (pSeat = controllerOfKind(kDriverSeat)) != nullptr; }},
      {"the view turns onto the seat", [&](MyPlayer& player) { steer(player, partPoint(pSeat)); },
       [&](MyPlayer& player) {
         // Without the seat under the aim, the E of the next step would not seat the player.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pSeat)) && pShape != nullptr &&
                pShape->m_uControllerId == pSeat->getId();
       }},
      {"E seats the player: the seat's HUD opens over the hotbar's place and the hotbar hides",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // Opening the HUD and hiding the hotbar are both required, as they share one place on the
         // screen. The exclusive slot stays empty, so the HUD does not hold the game's input as a
         // settings window does.
         return overlapped() && hud()->isActive() && hud()->getMainPanel()->getInheritedVisible() &&
                !hotbar()->getInheritedVisible() && hud()->getButtonGrid()->getItemCount() == 10 &&
                exclusive() == nullptr;
       }},
      {"the HUD's ten slots are drawn where the hotbar was, with their keys", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // Waits three checks so that the frame read shows the HUD and no longer the hotbar.
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-seat-hud");
         const MyGUI::IntCoord grid = hud()->getButtonGrid()->getAbsoluteCoord();
         // The hidden hotbar still has its coordinates, which makes it the measure for the HUD's
         // place; two pixels are allowed for rounding.
         EXPECT_NEAR(grid.top, hotbar()->getAbsoluteCoord().top, 2);
         // All ten slots lie inside the grid, over the hotbar's place.
         MyGUI::Widget* pLast = hud()->getButtonGrid()->getWidgetByIndex(9);
         // The tenth slot must end within the grid's right edge and start at the grid's top. If
         // the slots had wrapped into a second row, its top would lie lower.
         EXPECT_TRUE(pLast != nullptr && pLast->getInheritedVisible() &&
                     pLast->getAbsoluteRect().right <= grid.left + grid.width &&
                     pLast->getAbsoluteTop() == grid.top);
         MyGUI::Widget* pFirst = hud()->getButtonGrid()->getWidgetByIndex(0);
         EXPECT_NE(pFirst, nullptr);
         // The expectation above records a missing slot but does not stop the step, so the pointer
         // still has to be tested before use. An ASSERT would not compile here, because the lambda
         // returns a value.
         if (pFirst != nullptr) {
           MyGUI::Widget* pBinding = pFirst->findWidget("Binding");
           EXPECT_TRUE(pBinding != nullptr && pBinding->castType<MyGUI::TextBox>()->getCaption() == "1");
           // The cell's dark panel covers the grass.
           const MyGUI::IntCoord c = pFirst->getAbsoluteCoord();
           // The middle of the slot is read, and its green channel must stay under 90: the panel
           // is dark, while grass showing through would be greener.
           const auto p = frame.at(c.left + c.width / 2, c.top + c.height / 2);
           EXPECT_LT(p[1], 90) << "the slot panel, not the grass";
         }
         return true;
       }},
      {"E gets the player up: the HUD closes and the hotbar shows again",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // Getting up must undo all that sitting down did: the HUD leaves the list, goes inactive
         // and hides its own panel, and the hotbar is visible again.
         return !overlapped() && !hud()->isActive() && !hud()->getMainPanel()->getVisible() &&
                hotbar()->getInheritedVisible();
       }},
  };
  vecSteps.insert(vecSteps.end(), vecSeat.begin(), vecSeat.end());
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

TEST_F(SensorWindowProgram, InACameraItsFrameCoversTheViewWhileKeysAndTheMouseStayWithTheGame) {
  const Uuid kCamera = Uuid::fromString("010c15f1-0df4-5713-830b-f0b28a1952c8");
  int iWait = 0;
  // The yaw before the mouse moves, kept for the step that checks that the view still turns.
  float fYaw = 0.0f;
  std::string sFailed;
  Vec3 ground(NAN);
  std::shared_ptr<ControllerBase> pCamera;
  auto overlay = [] { return &g_rigworkInGameGuiManager->getCameraGui(); };
  auto hotbar = [] { return g_rigworkInGameGuiManager->getInventoryGui().getHotbarPanel(); };
  // True only when the character is locked to this very camera. The null tests matter before the
  // camera is built, when a character locked to nothing would otherwise compare equal to a null
  // pCamera.
  auto seated = [&] {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId());
    return pCharacter != nullptr && pCamera != nullptr && pCharacter->getLockingInteractable() == pCamera;
  };
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  // Builds the events itself so that a modifier can go with the key, as Alt does with Z; with the
  // default of 0 it is a plain tap.
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym, uint16_t uMod = 0) {
    for (bool bDown : {true, false}) {
      // Zeroed first, so that the fields not set below, such as the key's repeat count, hold no
      // leftover values.
      SDL_Event event{};
      event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
      event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = eCode;
      event.key.keysym.sym = iSym;
      event.key.keysym.mod = uMod;
      push(event);
    }
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kCamera))
    vecSteps.push_back(step);
  const std::vector<Step> vecCamera = {
      {"a click builds the camera",
       [&](MyPlayer&) {
         // The camera is looked up by its kind from then on, and pCamera is also what seated()
         // compares with.
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) { return (pCamera = controllerOfKind(kCamera)) != nullptr; }},
      {"the view turns onto the camera", [&](MyPlayer& player) { steer(player, partPoint(pCamera)); },
       [&](MyPlayer& player) {
         // The aim is settled before the interface is hidden, and it stays on the camera for the E
         // that follows.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pCamera)) && pShape != nullptr &&
                pShape->m_uControllerId == pCamera->getId();
       }},
      {"Alt+Z hides the interface", [&](MyPlayer&) { press(SDL_SCANCODE_Z, SDLK_z, KMOD_LALT); },
       [&](MyPlayer&) {
         // Sets up the next step, which must find the interface shown again: without hiding it
         // here, that check would pass without testing anything.
         return g_rigworkInGameGuiManager->isHiddenByPlayer() && !hotbar()->getInheritedVisible();
       }},
      {"E seats the player: the frame opens over the view, showing the interface again; the hotbar hides",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // Unlike the seat's HUD, the camera's frame takes the exclusive slot. No cursor may be
         // wanted all the same, or the mouse would go to the interface instead of turning the
         // view.
         return seated() && exclusive() == overlay() && overlay()->isActive() &&
                overlay()->getMainPanel()->getInheritedVisible() &&
                !g_rigworkInGameGuiManager->isHiddenByPlayer() && !hotbar()->getInheritedVisible() &&
                !g_rigworkInGameGuiManager->getSeatGui().isActive() &&
                !g_rigworkInGameGuiManager->isCursorWanted();
       }},
      {"the frame and its icon are drawn over the world", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-camera");
         MyGUI::Widget* pIcon = overlay()->getMainPanel()->findWidget("Icon");
         EXPECT_NE(pIcon, nullptr);
         // The missing icon has already failed the test; ending the step here avoids using the
         // null pointer below.
         if (pIcon == nullptr) return true;
         const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
         // The icon's size follows from the height of the view, so the expected place is worked
         // out from the real window: the view's lower right corner, less the size and the margin.
         const MyGUI::IntSize size = InteractableCameraGui::iconSize(view.height);
         const MyGUI::IntCoord c = pIcon->getAbsoluteCoord();
         EXPECT_EQ(c.width, size.width);
         EXPECT_EQ(c.left, view.width - size.width - InteractableCameraGui::kIconMargin);
         EXPECT_EQ(c.top, view.height - size.height - InteractableCameraGui::kIconMargin);
         // The icon's light body, and the frame's upper-left bracket: near white, whatever the world.
         for (const auto& [iX, iY, szWhat] :
              {std::tuple{c.left + c.width * 6 / 10, c.top + c.height * 3 / 10, "icon"},
               std::tuple{view.width * 45 / 480, view.height * 42 / 270, "bracket"}}) {
           // The points scale with the view, and multiplying before dividing keeps the
           // whole-number result: at 1920 by 1080 the bracket is read at 180, 168. Taking the
           // smallest channel means that all three must be over 185, so a bright but coloured
           // background does not pass.
           const auto p = frame.at(iX, iY);
           EXPECT_GT(std::min({p[0], p[1], p[2]}), 185) << szWhat << " at " << iX << "," << iY;
         }
         return true;
       }},
      {"the view leaves the character and looks down on the middle of the world's creations",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         // Gives the view a few frames to leave the character before its matrix is read.
         if (++iWait < 3) return false;
         std::shared_ptr<Character> pCharacter =
             g_rigworkCharacterManager->getCharacter(player.getCharacterId());
         if (pCharacter == nullptr) return false;
         std::vector<Aabb> vecBoxes;
         // Creations of other worlds are left out, because they would pull the middle away from
         // what this view looks at.
         for (const auto& [iId, creation] : g_rigworkCreationManager->getCreations())
           if (creation.m_uWorldId == pCharacter->getWorldId()) vecBoxes.push_back(creation.m_aabb);
         // Only the centre of this result is used below; the eye's own place is checked just for
         // being above it and not on it.
         const MyPlayer::Overview expected = MyPlayer::frameOverview(vecBoxes, 45.0f, 1.0f, 0.0f);
         // The inverse of the view matrix places the camera in the world: its fourth column is the
         // eye, and its third points backwards, so the direction of view is that column negated.
         const glm::mat4 world = glm::inverse(static_cast<const glm::mat4&>(player.getViewMatrix()));
         const Vec3 eye(world[3]), look(-Vec3(world[2]));
         EXPECT_TRUE(player.isOverview());
         EXPECT_FALSE(player.isFirstPerson());
         EXPECT_FALSE(vecBoxes.empty());
         // Both vectors have length 1, so a dot product over 0.999 means that the view points
         // within about 2.6 degrees of the centre.
         EXPECT_GT(glm::dot(glm::normalize(expected.centre - eye), look), 0.999f) << "looks at the middle";
         EXPECT_GT(eye.z, expected.centre.z) << "from above";
         EXPECT_GT(glm::distance(eye, expected.centre), 0.5f);
         // A seated character builds nothing: the block still selected on the hotbar shows no ghost.
         EXPECT_FALSE(g_rigworkVisualization->getShapeVisualization().isShown());
         // The picture is optional: an unreadable frame does not hold the step back, since trying
         // again would repeat all the expectations above.
         if (const Frame frame = readFrame(*g_rigwork); frame.valid()) keepShot(frame, "h98-camera-overview");
         return true;
       }},
      {"a mouse move still turns the view",
       [&](MyPlayer& player) {
         // Read before the mouse moves, so that the difference comes from this move.
         fYaw = player.getYaw();
         move(120, 0);
       },
       [&](MyPlayer& player) {
         // Only the size of the turn counts, not its direction. The frame must still hold the
         // exclusive slot, which shows that the mouse reached the game through it.
         return std::fabs(player.getYaw() - fYaw) > 0.05f && exclusive() == overlay();
       }},
      {"E reaches the camera and gets the player up: the frame closes and the hotbar shows again",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // The key has to pass the open frame to reach the camera. The character's lock, the slot,
         // the frame and the hotbar are all checked, since closing the frame alone would leave the
         // player seated.
         return !seated() && exclusive() == nullptr && !overlay()->isActive() &&
                !overlay()->getMainPanel()->getVisible() && hotbar()->getInheritedVisible();
       }},
  };
  vecSteps.insert(vecSteps.end(), vecCamera.begin(), vecCamera.end());
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

// A part's window hands the keyboard to the window its key names: the Inventory key (I) puts the
// inventory in its place and the Handbook key (H) the handbook; from the inventory, H opens the
// handbook. Each time the first window is closed and the new one holds the exclusive slot.
TEST_F(SensorWindowProgram, TheInventoryAndHandbookKeysSwitchFromAPartsWindowToThoseWindows) {
  std::string sFailed;
  Vec3 ground(NAN);
  std::shared_ptr<ControllerBase> pPart;
  // The two windows are handed out as pointers, so that onlyOpen can compare them with its
  // argument.
  auto inventory = [] { return &g_rigworkInGameGuiManager->getInventoryGui(); };
  auto handbook = [] { return &g_rigworkInGameGuiManager->getHandbook(); };
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  // True when pGui holds the slot and is active while the other windows are closed. Each of the
  // last two clauses excuses its window only if that is the one asked about: for the handbook, the
  // inventory must be inactive. The sensor's window must always be inactive, so it cannot be asked
  // about here.
  auto onlyOpen = [&](GuiBase* pGui) {
    return exclusive() == pGui && pGui->isActive() && !window().isActive() &&
           (pGui == inventory() || !inventory()->isActive()) &&
           (pGui == handbook() || !handbook()->isActive());
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kSensor))
    vecSteps.push_back(step);
  // The keys go sensor, inventory, nothing, sensor, handbook, nothing, inventory, handbook,
  // nothing. Each step starts from the state the last one confirmed, and the view stays on the
  // sensor so that E can open it a second time without aiming again.
  const std::vector<Step> vecKeys = {
      {"a click builds the sensor",
       [&](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) { return (pPart = controllerOfKind(kSensor)) != nullptr; }},
      {"the view turns onto the sensor", [&](MyPlayer& player) { steer(player, partPoint(pPart)); },
       [&](MyPlayer& player) {
         // This aim has to last through both openings of the sensor's window.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pPart)) && pShape != nullptr &&
                pShape->m_uControllerId == pPart->getId();
       }},
      {"E opens the sensor's window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) { return exclusive() == &window() && window().isActive(); }},
      {"I closes the sensor's window and opens the inventory",
       [&](MyPlayer&) { press(SDL_SCANCODE_I, SDLK_i); },
       [&](MyPlayer& player) { return onlyOpen(inventory()) && player.getInventory().isGuiOpen(); }},
      {"I closes the inventory", [&](MyPlayer&) { press(SDL_SCANCODE_I, SDLK_i); },
       [&](MyPlayer&) { return exclusive() == nullptr && !inventory()->isActive(); }},
      {"E opens the sensor's window again", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) { return exclusive() == &window() && window().isActive(); }},
      {"H closes the sensor's window and opens the handbook",
       [&](MyPlayer&) { press(SDL_SCANCODE_H, SDLK_h); }, [&](MyPlayer&) { return onlyOpen(handbook()); }},
      {"H closes the handbook", [&](MyPlayer&) { press(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer&) { return exclusive() == nullptr && !handbook()->isActive(); }},
      {"I opens the inventory", [&](MyPlayer&) { press(SDL_SCANCODE_I, SDLK_i); },
       [&](MyPlayer&) { return onlyOpen(inventory()); }},
      {"H in the inventory closes it and opens the handbook",
       [&](MyPlayer&) { press(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer& player) { return onlyOpen(handbook()) && !player.getInventory().isGuiOpen(); }},
      {"H closes the handbook again", [&](MyPlayer&) { press(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer&) { return exclusive() == nullptr && !handbook()->isActive(); }},
  };
  // The key steps come last, as they need the sensor's item already placed for building.
  vecSteps.insert(vecSteps.end(), vecKeys.begin(), vecKeys.end());
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace sensor_window_program_test
