// The part settings windows over the shipped layouts, driven as a player drives them (keys, slider
// drags, button clicks) and wired to real controllers through the interfaces a window manager hands
// out: every control's value reaches the part's settings request within the part's bounds, the host
// bounds what it reads again, and the window shows what the host confirmed.
#include "Boltvale/partguis/InteractablePartGuis.h"
#include "Boltvale/partguis/InteractableSensorGui.h"
#include "Boltvale/partguis/InteractableSequenceGui.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/GameScript.h"
#include "gui/FontLoader.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/InGameGuiManagerInterface.h"
#include "interactable/PartFixture.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace part_windows_test {

namespace {

using parttest::PartTest;

// Tests the settings windows together with the controllers they edit, on a headless graphics
// device with the game's own layout files. A controller's onInteract opens its window through the
// test's window manager, and pumping the manager's interfaces carries the controller's values into
// the window. Simulated keys, drags and clicks then travel back: the controller notes the edit, in
// several cases holds it until updateVisuals has let a short wait run out, and writes it as a
// settings request. Sending that request makes the host apply it, after which the tests compare
// controller, request bytes and window. A few tests leave the controller out and feed records to
// the window directly.
class ShippedAdditions : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

// The game's manager without a local player: it opens its windows as shown and hands out
// interfaces bound to them, which pump runs as the manager's update does.
class WindowManager : public InGameGuiManagerInterface {
public:
  InterfacePtr openEngineGui(OnClose f) override { return open(engine, std::move(f)); }
  InterfacePtr openLightGui(OnClose f) override { return open(light, std::move(f)); }
  InterfacePtr openLogicGui(OnClose f) override { return open(logic, std::move(f)); }
  InterfacePtr openTimerGui(OnClose f) override { return open(timer, std::move(f)); }
  InterfacePtr openPistonGui(OnClose f) override { return open(piston, std::move(f)); }
  InterfacePtr openSequenceGui(OnClose f) override { return open(sequence, std::move(f)); }
  void pump() {
    // Goes through the interfaces in the order they were handed out, including those of windows
    // closed since, as the list is not shortened.
    for (const InterfacePtr& p : vecInterfaces)
      p->update();
  }
  std::vector<GuiBase*> all() {
    // Used for building and shutting down the windows, so a window added to this class has to be
    // listed here too. The sensor window is in the list although no open function above hands it
    // out.
    return {engine.get(), light.get(), logic.get(), timer.get(), piston.get(), sequence.get(), sensor.get()};
  }

  std::shared_ptr<InteractableEngineGui> engine = std::make_shared<InteractableEngineGui>();
  std::shared_ptr<InteractableLightGui> light = std::make_shared<InteractableLightGui>();
  std::shared_ptr<InteractableLogicGui> logic = std::make_shared<InteractableLogicGui>();
  std::shared_ptr<InteractableTimerGui> timer = std::make_shared<InteractableTimerGui>();
  std::shared_ptr<InteractablePistonGui> piston = std::make_shared<InteractablePistonGui>();
  std::shared_ptr<InteractableSequenceGui> sequence = std::make_shared<InteractableSequenceGui>();
  std::shared_ptr<InteractableSensorGui> sensor = std::make_shared<InteractableSensorGui>();
  std::vector<InterfacePtr> vecInterfaces;

private:
  template <class T> InterfacePtr open(const std::shared_ptr<T>& pWindow, OnClose f) {
    pWindow->GuiBase::open();
    // The same window object serves one controller after another (the suspension test opens the
    // engine's window twice), so its former interface is dropped before the new one is made.
    pWindow->setGuiInterface(nullptr);
    auto p = std::make_shared<GuiInterface>(pWindow, std::move(f), false);
    // Keeps the interface alive for pump, which is what brings a controller's values to the
    // window; without a pump after onInteract the tests would read the window's old contents.
    vecInterfaces.push_back(p);
    return p;
  }
};

// Fills in the kind and the key code and leaves the rest of the event at its defaults. The tests
// pass the same event to the handler for released keys, where the handler called tells press from
// release.
InputEvent keyDown(int iVirtualKey) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key.iVirtualKey = iVirtualKey;
  return event;
}
// The Windows virtual-key codes of the arrow keys.
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// Drags a slider's handle by a screen distance along its track and lets go.
void drag(Slider& slider, int iDx, int iDy) {
  MyGUI::Widget* pHandle = slider.getHandle();
  ASSERT_NE(pHandle, nullptr);
  // Grips the handle two pixels inside its corner. Screen y grows downwards, so a negative iDy
  // drags up; the tests use 4000 pixels, far more than the 1280 by 720 screen, to run into a
  // slider's end. A missing handle fails the test but returns from this helper alone.
  const MyGUI::IntPoint at = pHandle->getAbsolutePosition() + MyGUI::IntPoint(2, 2);
  slider.pressHandle(at.left, at.top);
  slider.dragHandle(at.left + iDx, at.top + iDy);
  slider.releaseHandle(at.left + iDx, at.top + iDy);
}

class PartWindows : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    // The order matters: the data key and the fonts folder are needed when the GUI loads its
    // files, the device and the layout resolution are given to the GUI before its platform is
    // created, and the windows are initialised last because they build their widgets from the
    // loaded layouts.
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
    m_windows = std::make_unique<WindowManager>();
    for (GuiBase* pWindow : m_windows->all())
      pWindow->initialize();
  }
  void TearDown() override {
    // The controllers let go of their windows first, as the windows are shut down right after. The
    // windows in turn go before the GUI system whose widgets they use.
    for (const auto& p : m_vecOrder)
      p->m_partWindow.release();
    // googletest runs TearDown even when an assertion ended SetUp early, and then the windows may
    // not have been created.
    if (m_windows)
      for (GuiBase* pWindow : m_windows->all())
        pWindow->shutdown();
    m_windows.reset();
    m_gui.shutdown();
    // The fonts folder is set through a static function, so it would outlast this fixture and its
    // temporary folder if it were not set back.
    FontLoader::setFontsFolder({});
    PartTest::TearDown();
  }
  // The request a client would send now (empty when nothing waits).
  parttest::Bytes request(ControllerBase& controller) {
    // An empty result means that no change is ready to go. Writing the request does not count as
    // sending it: the tests look at the bytes here and then call sendSettings for the same change.
    if (!controller.hasSettingsChanged()) return {};
    BitStream stream;
    controller.writeSettings(stream);
    return parttest::bytesOf(stream);
  }

  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  // Takes the address of m_additions, which therefore stands before it and is destroyed after it.
  // The name hides the base fixture's m_gui, which is why the suspension test writes
  // PartTest::m_gui for that one.
  GuiSystemManager m_gui{&m_additions, true};
  std::unique_ptr<WindowManager> m_windows;
};

// Gears 0 to 3 with velocities 90, 180, 270 and 360, so the last valid gear index is 3.
Json::Value fourGears() {
  Json::Value definition;
  for (int i = 0; i < 4; ++i) {
    Json::Value gear;
    gear["velocity"] = 90.0f * float(i + 1);
    gear["power"] = 100.0f;
    definition["gears"].append(gear);
  }
  return definition;
}

TEST_F(PartWindows, EveryWindowBuildsItsPanelsAndSlidersFromTheShippedLayouts) {
  for (GuiBase* pWindow : m_windows->all()) {
    ASSERT_NE(pWindow->getMainPanel(), nullptr);
    EXPECT_FALSE(pWindow->isActive()) << pWindow->getMainPanel()->getName() << " is built hidden";
  }
  // The engine's window holds four variants of its panel, and each must have found its own slider;
  // the gear test relies on this when it compares the value in all of them.
  ASSERT_EQ(m_windows->engine->getLayouts().size(), 4u);
  for (const auto& layout : m_windows->engine->getLayouts()) {
    EXPECT_NE(layout.pPanel, nullptr);
    EXPECT_NE(layout.pSlider, nullptr);
  }
  EXPECT_NE(m_windows->timer->getSlider("Ticks"), nullptr);
  EXPECT_NE(m_windows->timer->getSlider("Seconds"), nullptr);
  // The piston's window has both sliders twice, once in the panel with the upgrade and once in the
  // one without.
  for (const char* szName : {"RangeSlider", "SpeedSlider"})
    for (bool bUpgrade : {true, false})
      EXPECT_NE(m_windows->piston->getSlider(szName, bUpgrade), nullptr) << szName;
  EXPECT_EQ(m_windows->logic->getSelectedMode(), "And") << "a layout with nothing selected settles on And";
}

TEST_F(PartWindows, EngineStepsReachTheGearRequestWithinTheGearList) {
  auto pEngine = make<ElectricMotor>(1);
  host(*pEngine);
  ASSERT_TRUE(pEngine->loadDefinition(fourGears()));
  // Set before the window opens, and neither the first nor the last gear, so that opening at the
  // right place can be told from a default and there is room to step both ways.
  pEngine->m_uGear = 1;
  ASSERT_TRUE(pEngine->onInteract(nullptr));
  m_windows->pump();
  InteractableEngineGui& window = *m_windows->engine;
  ASSERT_EQ(window.getLayouts()[0].pSlider->getRange(), 4u);
  EXPECT_EQ(window.getSettingValue(), 1u) << "the window opens at the engine's gear";
  EXPECT_TRUE(request(*pEngine).empty()) << "opening sends nothing";

  struct Case {
    const char* szWhat;
    std::function<void()> act;
    int iGear; // the gear requested, -1 for none
  };
  // The cases build on one another, as each starts at the gear the one before left: 1, 2, 3, 3, 2,
  // 0, 0, 3. A change in their order changes the expected gears. Dragging down leads to gear 0 and
  // dragging up to gear 3.
  const std::vector<Case> vecCases = {
      {"up arrow", [&] { window.onKeyEvent(keyDown(kUp)); }, 2},
      {"right arrow", [&] { window.onKeyEvent(keyDown(kRight)); }, 3},
      {"up at the last gear stays", [&] { window.onKeyEvent(keyDown(kUp)); }, -1},
      {"down arrow", [&] { window.onKeyEvent(keyDown(kDown)); }, 2},
      {"a drag far past the bottom", [&] { drag(*window.getLayouts()[0].pSlider, 0, 4000); }, 0},
      {"down at the first gear stays", [&] { window.onKeyEvent(keyDown(kLeft)); }, -1},
      {"a drag far past the top", [&] { drag(*window.getLayouts()[0].pSlider, 0, -4000); }, 3},
  };
  for (const Case& c : vecCases) {
    c.act();
    pEngine->updateVisuals(0.2f); // the edit is sent once the slider was still for 0.1 s
    const parttest::Bytes bytes = request(*pEngine);
    // A step against either end of the list must leave nothing to send, rather than send the same
    // gear again.
    if (c.iGear < 0) {
      EXPECT_TRUE(bytes.empty()) << c.szWhat;
      continue;
    }
    ASSERT_EQ(bytes.size(), 1u) << c.szWhat;
    EXPECT_EQ(bytes[0], c.iGear) << c.szWhat;
    EXPECT_TRUE(sendSettings(*pEngine)) << c.szWhat;
    EXPECT_EQ(pEngine->m_uGear, c.iGear) << c.szWhat;
    // One slider was moved, yet each of the window's panels has to follow, since a different one
    // may be shown next.
    for (const auto& layout : window.getLayouts())
      EXPECT_EQ(layout.pSlider->getValue(), uint64_t(c.iGear)) << c.szWhat << ": every panel shows the step";
  }

  // The host bounds a request past the list, and the window moves to what it confirmed.
  BitStream stream;
  stream.Write(uint8_t(200));
  ASSERT_TRUE(pEngine->readSettings(stream, 0));
  // A request for gear 200 in a list of four ends at 3. The check reads driveGear, the gear the
  // engine runs with.
  EXPECT_EQ(pEngine->driveGear(), 3u);
  pEngine->m_uGear = 0; // a state from the host with another gear
  // No time passes here; the call lets the controller notice the changed gear and the pump after
  // it brings the value to the window.
  pEngine->updateVisuals(0.0f);
  m_windows->pump();
  EXPECT_EQ(window.getSettingValue(), 0u);

  // Closing drops the engine's hold on the window.
  window.close();
  EXPECT_FALSE(pEngine->m_partWindow.isOpen());
}

TEST_F(PartWindows, TimerSlidersReachTheDelayRequestWithinFiftyNineSecondsAndFortyTicks) {
  auto pTimer = make<TimerController>(2);
  host(*pTimer);
  // There are 40 ticks to a second, so 10 ticks read as 250 milliseconds in the caption below.
  pTimer->m_uSeconds = 2;
  pTimer->m_uTicks = 10;
  ASSERT_TRUE(pTimer->onInteract(nullptr));
  m_windows->pump();
  InteractableTimerGui& window = *m_windows->timer;
  VerticalSlider& seconds = *window.getSlider("Seconds");
  VerticalSlider& ticks = *window.getSlider("Ticks");
  EXPECT_EQ(seconds.getValue(), 2u);
  EXPECT_EQ(ticks.getValue(), 10u);
  auto caption = [&](const char* szName) {
    return window.getMainPanel()->findWidget(szName)->castType<MyGUI::TextBox>()->getCaption().asUTF8();
  };
  EXPECT_EQ(caption("SecondsText"), "02");
  EXPECT_EQ(caption("MillisecondsText"), "250");

  // Both sliders go to the top: 59 seconds and 40 ticks. The 40 ticks make a whole second, so the
  // caption reads 60 and 000 while the slider stays at 59, and the delay is 59 * 40 + 40 = 2400
  // ticks.
  drag(seconds, 0, -4000);
  drag(ticks, 0, -4000);
  EXPECT_EQ(seconds.getValue(), 59u) << "the seconds slider stops at its limit";
  EXPECT_EQ(ticks.getValue(), 40u);
  EXPECT_EQ(caption("SecondsText"), "60");
  EXPECT_EQ(caption("MillisecondsText"), "000");
  EXPECT_TRUE(request(*pTimer).empty()) << "nothing goes while the slider is still moving";
  // The 0.2 seconds exceed the wait after the last slider movement, so both sliders' edits are
  // released and go out in one request.
  pTimer->updateVisuals(0.2f);
  ASSERT_FALSE(request(*pTimer).empty());
  ASSERT_TRUE(sendSettings(*pTimer));
  EXPECT_EQ(pTimer->m_uSeconds, 59u);
  EXPECT_EQ(pTimer->m_uTicks, 40u);
  EXPECT_EQ(pTimer->getDelay(), 2400u);

  drag(seconds, 0, 4000);
  drag(ticks, 0, 4000);
  pTimer->updateVisuals(0.2f);
  ASSERT_TRUE(sendSettings(*pTimer));
  EXPECT_EQ(pTimer->getDelay(), 0u);
  EXPECT_EQ(caption("SecondsText"), "00");
}

TEST_F(PartWindows, LogicGateButtonsReachTheModeRequestAndOpeningShowsTheModeWithoutReportingIt) {
  auto pGate = make<LogicController>(3);
  host(*pGate);
  pGate->m_uMode = 4; // Nor
  ASSERT_TRUE(pGate->onInteract(nullptr));
  m_windows->pump();
  InteractableLogicGui& window = *m_windows->logic;
  EXPECT_EQ(window.getSelectedMode(), "Nor");
  // The three lamps agree with the gate's output for no, one and two inputs on. Nor is on with
  // none alone; Xnor, checked further down, is on with none and with two.
  EXPECT_EQ(window.getLamps(), (std::array<std::string, 3>{"on", "off", "off"}));
  EXPECT_TRUE(request(*pGate).empty()) << "showing the gate's mode is no change";

  for (uint8_t uMode = 0; uMode <= LogicController::kMaxMode; ++uMode) {
    // Gives the order 5, 0, 1, 2, 3, 4. The gate starts at 4, so no click repeats the mode already
    // shown and each one must produce a request; the last click ends at 4, which the check after
    // the loop clicks again.
    const uint8_t uClicked = uint8_t((uMode + 5) % 6); // Xnor first, then And, Or ...
    window.getModeButton(uClicked)->_riseMouseButtonClick();
    // A mode click is ready to send at once, without the updateVisuals call that the slider edits
    // need.
    const parttest::Bytes bytes = request(*pGate);
    ASSERT_EQ(bytes.size(), 1u) << int(uClicked);
    EXPECT_EQ(bytes[0], uClicked);
    ASSERT_TRUE(sendSettings(*pGate));
    EXPECT_EQ(pGate->getMode(), uClicked);
    EXPECT_EQ(window.getSelectedMode(), InteractableLogicGui::kModes[uClicked]);
  }
  window.getModeButton(4)->_riseMouseButtonClick();
  EXPECT_TRUE(request(*pGate).empty()) << "clicking the shown mode sends nothing";
  window.getModeButton(5)->_riseMouseButtonClick();
  EXPECT_EQ(window.getLamps(), (std::array<std::string, 3>{"on", "off", "on"}));
  // The host keeps a mode past the list out.
  BitStream stream;
  stream.Write(uint8_t(9));
  pGate->readSettings(stream, 0);
  // Mode 9 is past the end of the list; the test asks that the gate stays within it and leaves
  // open which mode it ends in.
  EXPECT_LE(pGate->getMode(), LogicController::kMaxMode);
}

TEST_F(PartWindows, LightStepsReachTheLuminanceRequestFromTenToAHundred) {
  auto pLight = make<LightController>(4);
  host(*pLight);
  // Below the lowest step the window can show: the steps 0 to 9 stand for 10 to 100 percent, so 5
  // percent is shown at step 0.
  pLight->m_uLuminance = 5;
  ASSERT_TRUE(pLight->onInteract(nullptr));
  m_windows->pump();
  InteractableLightGui& window = *m_windows->light;
  EXPECT_EQ(window.getStep(), 0u) << "a light at 5 % opens at the first step";
  window.onKeyEvent(keyDown(kLeft));
  EXPECT_TRUE(request(*pLight).empty()) << "left at the first step does nothing";
  // Twelve presses from step 0 pass the end by three, and the window must stop at step 9, which is
  // sent as 100. One press back is step 8 and 90.
  for (int i = 0; i < 12; ++i)
    window.onKeyEvent(keyDown(kRight));
  EXPECT_EQ(window.getStep(), 9u);
  EXPECT_EQ(window.getValueItem(), "9");
  ASSERT_EQ(request(*pLight), (parttest::Bytes{100}));
  ASSERT_TRUE(sendSettings(*pLight));
  EXPECT_EQ(pLight->m_uLuminance, 100u);
  window.onKeyEvent(keyDown(kLeft));
  EXPECT_EQ(request(*pLight), (parttest::Bytes{90}));
}

TEST_F(PartWindows, PistonSlidersReachTheLengthAndSpeedRequestWithinThePistonsSteps) {
  auto pPiston = make<PistonController>(5);
  host(*pPiston);
  Json::Value definition;
  // A length of 8 gives the slider 7 positions, 0 to 6, and the three speed levels give it
  // positions 0 to 2.
  definition["length"] = 8;
  for (float fSpeed : {1.0f, 2.0f, 4.0f}) {
    Json::Value level;
    level["speed"] = fSpeed;
    definition["speedLevels"].append(level);
  }
  ASSERT_TRUE(pPiston->loadDefinition(definition));
  pPiston->m_uRange = 2;
  pPiston->m_uSpeedLevel = 1;
  ASSERT_TRUE(pPiston->onInteract(nullptr));
  m_windows->pump();
  InteractablePistonGui& window = *m_windows->piston;
  EXPECT_FALSE(window.isUpgradeable()) << "a plain piston shows the panel without the upgrade";
  HorizontalSlider& length = *window.getSlider("RangeSlider", false);
  HorizontalSlider& speed = *window.getSlider("SpeedSlider", false);
  EXPECT_EQ(length.getRange(), 7u);
  EXPECT_EQ(length.getValue(), 2u);
  EXPECT_EQ(speed.getRange(), 3u);
  EXPECT_EQ(speed.getValue(), 1u);
  EXPECT_TRUE(request(*pPiston).empty()) << "opening sends nothing";

  struct Case {
    const char* szWhat;
    HorizontalSlider& slider;
    int iDx;
    parttest::Bytes expected; // range step, speed level (255: unchanged)
  };
  // Each slider goes to one end and then to the other, so that each drag is a real change: the
  // length from 2 to 6 to 0, the speed from 1 to 2 to 0.
  const std::vector<Case> vecCases = {
      {"the length dragged far right", length, 4000, {6, 255}},
      {"the length dragged far left", length, -4000, {0, 255}},
      {"the speed dragged far right", speed, 4000, {255, 2}},
      {"the speed dragged far left", speed, -4000, {255, 0}},
  };
  for (const Case& c : vecCases) {
    drag(c.slider, c.iDx, 0);
    EXPECT_TRUE(request(*pPiston).empty()) << c.szWhat << ": nothing goes while the slider moves";
    pPiston->updateVisuals(0.2f);
    const parttest::Bytes bytes = request(*pPiston);
    ASSERT_EQ(bytes.size(), 2u) << c.szWhat;
    for (size_t u = 0; u < 2; ++u) {
      // The byte of the slider that was not dragged is left uncompared; 255 in the table marks it.
      if (c.expected[u] != 255) {
        EXPECT_EQ(bytes[u], c.expected[u]) << c.szWhat;
      }
    }
    ASSERT_TRUE(sendSettings(*pPiston)) << c.szWhat;
  }
  EXPECT_EQ(pPiston->m_uRange, 0u);
  EXPECT_EQ(pPiston->m_uSpeedLevel, 0u);

  // The host bounds a request past the piston, and another player's change shows in the window.
  BitStream stream;
  // The host bounds the two bytes separately: 200 becomes range 7 and 9 becomes speed level 2. The
  // host's range reaches one past the slider's last position, so the window shows 6 for it.
  stream.Write(uint8_t(200));
  stream.Write(uint8_t(9));
  ASSERT_TRUE(pPiston->readSettings(stream, 12345));
  EXPECT_EQ(pPiston->m_uRange, 7u);
  EXPECT_EQ(pPiston->m_uSpeedLevel, 2u);
  m_windows->pump();
  EXPECT_EQ(length.getValue(), 6u) << "the slider stops at its last step";
  EXPECT_EQ(speed.getValue(), 2u);

  window.close();
  EXPECT_FALSE(pPiston->m_partWindow.isOpen());
}

// Not a fatal assertion, because those need a function that returns void; after a failed parse the
// test goes on with whatever was read.
Json::Value parse(const std::string& sJson) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(sJson, value)) << sJson;
  return value;
}

std::string captionOf(MyGUI::Widget* pParent, const char* szName) {
  // A missing parent, a missing widget and a widget that is not a text box all give the same
  // marker, so the comparison fails with a readable text instead of following a null pointer.
  // Passing false to castType makes it return null where it would otherwise throw.
  MyGUI::Widget* p = pParent != nullptr ? pParent->findWidget(szName) : nullptr;
  auto* pText = p != nullptr ? p->castType<MyGUI::TextBox>(false) : nullptr;
  return pText != nullptr ? pText->getCaption().asUTF8() : std::string("<none>");
}

// False stands for a widget that is missing as well as for one that is hidden. The flag is the
// widget's own; a hidden parent does not change it.
bool shown(MyGUI::Widget* pParent, const char* szName) {
  MyGUI::Widget* p = pParent != nullptr ? pParent->findWidget(szName) : nullptr;
  return p != nullptr && p->getVisible();
}

// A suspension opens in the engine's window (E on it): its title, the stiffness steps within its
// level list, and a survival suspension's upgrade offer whose button asks the host.
TEST_F(PartWindows, ASuspensionShowsInTheEnginesWindowAndItsStepsReachTheStiffnessRequest) {
  GameScript game;
  game.m_gameClass.bEnableUpgrade = 1;
  m_drawn.world(3);
  auto pBody = std::make_shared<DynamicBody>(1u);
  pBody->setWorldId(3);
  NetObj::setSelf(pBody);
  m_creations.addBody(pBody, nullptr);
  // Puts a spring controller on a joint of its own between shapes 1 and 2 of the body. The joint's
  // id is the controller's plus 100, so controllers 20 and 21 get joints 120 and 121. Controller
  // and joint must name each other, and the joint is registered before the controller refers to
  // it.
  const auto onSpring = [&](auto pController, const Uuid& part) {
    auto pJoint = std::make_shared<SpringJoint>(pController->getId() + 100, part, 0xFFFFFFFFu);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(pBody);
    pJoint->setChildShapeA(1);
    pJoint->setChildShapeB(2);
    m_creations.addJoint(pJoint);
    pController->m_uHostType = ControllerHost::Joint;
    pController->m_uHostId = pJoint->getId();
    pJoint->m_uControllerId = pController->getId();
    return pController;
  };
  InteractableEngineGui& window = *m_windows->engine;
  auto pSpring =
      onSpring(make<SpringController>(20), Uuid::fromString("00000000-0000-4000-8000-0000000000b1"));
  // Three levels with the middle one as default, so the window opens at level 1 and one press up
  // reaches the last level, 2.
  ASSERT_TRUE(pSpring->loadDefinition(parse(
      R"({"stiffnessLevels": [{"stiffness": 1000}, {"stiffness": 2000}, {"stiffness": 3000}], "defaultStiffnessLevel": 1})")));
  ASSERT_TRUE(pSpring->onInteract(nullptr));
  m_windows->pump();
  // The base fixture has a GUI that records what is opened. It must stay empty, or the controller
  // would have gone past the window manager under test.
  EXPECT_TRUE(PartTest::m_gui.vecOpened.empty()) << "the game's window opened, not the recording one";
  EXPECT_EQ(captionOf(window.getMainPanel(), "Name"), "Suspension");
  EXPECT_EQ(window.getLayouts()[0].pSlider->getRange(), 3u);
  EXPECT_EQ(window.getSettingValue(), 1u) << "the window opens at the suspension's level";
  EXPECT_TRUE(request(*pSpring).empty()) << "opening sends nothing";
  window.onKeyEvent(keyDown(kUp));
  // A key step on a suspension is ready to send straight away; the engine test above had to let
  // the wait run out first.
  EXPECT_EQ(request(*pSpring), parttest::Bytes{2});
  ASSERT_TRUE(sendSettings(*pSpring));
  EXPECT_EQ(pSpring->m_uStiffnessLevel, 2u);
  window.onKeyEvent(keyDown(kUp));
  EXPECT_TRUE(request(*pSpring).empty()) << "up at the last level stays";
  window.close();
  EXPECT_FALSE(pSpring->m_partWindow.isOpen());

  auto pSurvival =
      onSpring(make<SurvivalSpringController>(21), Uuid::fromString("4c3f6a7c-45c6-4ed8-bf13-c247c3db6b81"));
  // An empty definition is enough here, as the survival controller gets its levels without one. It
  // opens in the same engine window, which the first suspension closed before.
  ASSERT_TRUE(pSurvival->loadDefinition(Json::Value()));
  ASSERT_TRUE(pSurvival->onInteract(nullptr));
  m_windows->pump();
  MyGUI::Widget* pUpgrade = window.getMainPanel()->findWidget("Upgrade");
  ASSERT_NE(pUpgrade, nullptr);
  EXPECT_TRUE(pUpgrade->getVisible()) << "a suspension below its last level offers the next";
  EXPECT_FALSE(pSurvival->m_bUpgradeRequested);
  pUpgrade->_riseMouseButtonClick();
  EXPECT_TRUE(pSurvival->m_bUpgradeRequested);
  window.close();
}

TEST_F(PartWindows, SequenceRowsShowTheirIndexLockAndSteps) {
  InteractableSequenceGui& window = *m_windows->sequence;
  // No controller takes part: the test holds the interface itself and writes the rows a controller
  // would send.
  InGameGuiManagerInterface::InterfacePtr pInterface = m_windows->openSequenceGui({});
  pInterface->setGridSize("SequenceGrid", 12);
  pInterface->setGridItem("SequenceGrid", 0, parse(R"({"type": "bearing", "sequence": [45, -90, 0, 90]})"));
  pInterface->setGridItem("SequenceGrid", 1, parse(R"({"type": "bearing", "level": 3, "sequence": [1]})"));
  pInterface->setGridItem("SequenceGrid", 2, parse(R"({"type": "bearing", "sequence": 7})"));
  pInterface->setGridItem("SequenceGrid", 3, parse(R"({"type": "piston", "sequence": null})"));
  pInterface->setGridItem("SequenceGrid", 4, parse(R"({"type": "piston", "sequence": [7, 16]})"));
  // Row 99 lies outside the 12 rows of the grid and must neither add a row nor disturb the others.
  pInterface->setGridItem("SequenceGrid", 99, parse(R"({"type": "piston", "sequence": [1]})"));
  m_windows->pump();
  ASSERT_EQ(window.getChannelCount(), 12u);

  struct RowCase {
    size_t uRow;
    std::string sIndex; // "" for a locked row
    bool bUsed;
    size_t uSteps;
  };
  // What decides a row's look: a level locks it whatever steps it carries, a sequence that is no
  // list makes it unused, and a null sequence is a used row without steps. The index shown counts
  // from 1, so row 0 reads 01.
  for (const RowCase& c : std::vector<RowCase>{{0, "01", true, 4},
                                               {1, "", false, 0},
                                               {2, "03", false, 0},
                                               {3, "04", true, 0},
                                               {4, "05", true, 2}}) {
    SCOPED_TRACE(c.uRow);
    MyGUI::Widget* pRow = window.getRow(c.uRow);
    ASSERT_NE(pRow, nullptr);
    const bool bLocked = c.sIndex.empty();
    EXPECT_EQ(shown(pRow, "LockedSequencePanel"), bLocked);
    EXPECT_EQ(shown(pRow, "LockIcon"), bLocked);
    EXPECT_EQ(shown(pRow, "SequencePanel"), !bLocked);
    // A locked row shows just its lock and the level that opens it, so the checks of index and
    // steps do not apply to it.
    if (bLocked) {
      EXPECT_EQ(captionOf(pRow, "UnlockText"), "Unlocks at level 3");
      continue;
    }
    EXPECT_EQ(captionOf(pRow, "Index"), c.sIndex);
    EXPECT_EQ(shown(pRow, "Used"), c.bUsed);
    EXPECT_EQ(shown(pRow, "Unused"), !c.bUsed);
    // Looks at more cells than any of these rows has steps, so a cell left over past the end of a
    // sequence is found as well.
    for (size_t u = 0; u < 6; ++u)
      EXPECT_EQ(window.getStepCell(c.uRow, u) != nullptr, c.bUsed && u < c.uSteps) << u;
  }
  // Rows 0 to 8 get a leading zero, 01 to 09; from row 9 on the number has two digits of its own.
  for (size_t u = 0; u < 12; ++u)
    EXPECT_EQ(InteractableSequenceGui::indexText(u), (u < 9 ? "0" : "") + std::to_string(u + 1));

  // A bearing step shows its signed angle and the rotation frame; a piston step its length.
  struct CellCase {
    size_t uRow, uStep;
    const char* szType;
    std::string sValue;
    bool bZero;
  };
  // A positive bearing angle carries a plus sign and zero has none but shows its own mark; a
  // piston's length is written without a sign.
  for (const CellCase& c : std::vector<CellCase>{{0, 0, "bearing", "+45", false},
                                                 {0, 1, "bearing", "-90", false},
                                                 {0, 2, "bearing", "0", true},
                                                 {4, 0, "piston", "7", false},
                                                 {4, 1, "piston", "16", false}}) {
    SCOPED_TRACE(c.sValue);
    MyGUI::Widget* pCell = window.getStepCell(c.uRow, c.uStep);
    ASSERT_NE(pCell, nullptr);
    MyGUI::Widget* pType = pCell->findWidget(c.szType);
    ASSERT_NE(pType, nullptr);
    EXPECT_TRUE(pType->getVisible());
    EXPECT_EQ(captionOf(pType, "Value"), c.sValue);
    if (std::string(c.szType) == "bearing") {
      EXPECT_EQ(shown(pType, "Zero"), c.bZero);
      EXPECT_FALSE(pCell->findWidget("piston")->getVisible());
    }
  }
  // The pictures of the step angles ship as picture sets.
  for (const char* szSet : {"SequenceRotation", "SteerAngles"})
    EXPECT_TRUE(MyGUI::ResourceManager::getInstance().isExist(szSet)) << szSet;
  auto* pRotation = window.getStepCell(0, 0)->findWidget("Rotation")->castType<MyGUI::ImageBox>();
  ASSERT_NE(pRotation->getItemResource(), nullptr);
  EXPECT_EQ(pRotation->getItemResource()->getResourceName(), "SequenceRotation");
  // The pairs fit a circle cut into 100 parts: frame 0 for no turn, otherwise 1 plus the whole
  // part of the angle's size times 100 / 360. So 3 degrees gives 0.83 and frame 1, 4 gives 1.11
  // and frame 2, 90 gives 25 and frame 26. The sign does not count.
  for (auto [iAngle, iFrame] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 1}, {4, 2}, {90, 26}, {-90, 26}, {360, 101}})
    EXPECT_EQ(InteractableSequenceGui::rotationFrame(iAngle), iFrame) << iAngle;
  pInterface->setGridSize("SequenceGrid", 3);
  m_windows->pump();
  EXPECT_EQ(window.getChannelCount(), 3u);
  window.close();
}

TEST_F(PartWindows, SequenceStepDragsEditTheChannelByWholeStepsWithinTheirBoundsAndReportOnRelease) {
  InteractableSequenceGui& window = *m_windows->sequence;
  InGameGuiManagerInterface::InterfacePtr pInterface = m_windows->openSequenceGui({});
  std::vector<std::pair<int32_t, Json::Value>> vecReports;
  pInterface->setGridItemChangedCallback("SequenceGrid", [&](int32_t iIndex, const Json::Value& record) {
    vecReports.emplace_back(iIndex, record);
  });
  // 25 pixels scaled by 720 / 1080 is 16.67, of which the whole part is kept. The cases measure in
  // this step, so one pixel less must do nothing.
  const int32_t iStep = window.getDragStepPixels();
  ASSERT_EQ(iStep, 16) << "25 pixels at a 1080-line GUI, 16 at 720";
  struct Case {
    const char* szWhat;
    const char* szRecord;
    size_t uStep;
    bool bShift;
    int32_t iDx;
    std::vector<int32_t> expected;
  };
  // A bearing moves by 15 degrees a step, or 1 with Shift, and stays within -360 and 360. A piston
  // moves by 1 and takes the steps after the pressed one along: 3 steps on the middle of 2, 5, 9
  // give 8 and 12, and the limit makes that 10; the 2 before it stays. Shift moves the pressed
  // step alone. Without a limit the end is 15.
  const std::vector<Case> vecCases = {
      {"a step less a pixel right changes nothing",
       R"({"type": "bearing", "id": 9, "sequence": [10, 20]})",
       0,
       false,
       iStep - 1,
       {10, 20}},
      {"a step right adds 15 degrees",
       R"({"type": "bearing", "sequence": [10, 20]})",
       0,
       false,
       iStep,
       {25, 20}},
      {"with Shift a step adds one degree",
       R"({"type": "bearing", "sequence": [10, 20]})",
       1,
       true,
       iStep,
       {10, 21}},
      {"a step less a pixel left changes nothing",
       R"({"type": "bearing", "sequence": [10, 20]})",
       0,
       false,
       -(iStep - 1),
       {10, 20}},
      {"350 two steps right stops at 360",
       R"({"type": "bearing", "sequence": [350]})",
       0,
       false,
       2 * iStep,
       {360}},
      {"-355 a step left stops at -360",
       R"({"type": "bearing", "sequence": [-355]})",
       0,
       false,
       -iStep,
       {-360}},
      {"a piston step moves the later ones within the limit",
       R"({"type": "piston", "rangeLimit": 10, "sequence": [2, 5, 9]})",
       1,
       false,
       3 * iStep,
       {2, 8, 10}},
      {"with Shift only the pressed piston step",
       R"({"type": "piston", "rangeLimit": 10, "sequence": [2, 5, 9]})",
       1,
       true,
       3 * iStep,
       {2, 8, 9}},
      {"a piston without a limit stops at 15",
       R"({"type": "piston", "sequence": [14]})",
       0,
       false,
       5 * iStep,
       {15}},
      {"a piston step stops at 0", R"({"type": "piston", "sequence": [1, 3]})", 0, false, -4 * iStep, {0, 0}},
  };
  pInterface->setGridSize("SequenceGrid", 2);
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szWhat);
    // The record is written anew for each case, so no case starts from the values the last one
    // dragged to. Row 1 of 2 is used so that a report with a wrong index of 0 would show.
    pInterface->setGridItem("SequenceGrid", 1, parse(c.szRecord));
    m_windows->pump();
    // Shift is held state in the window and lasts from case to case, so it is set either way
    // before the press.
    if (c.bShift)
      window.onKeyEvent(keyDown(16));
    else
      window.onKeyReleased(keyDown(16));
    ASSERT_EQ(window.isFineAdjust(), c.bShift);
    MyGUI::Widget* pCell = window.getStepCell(1, c.uStep);
    ASSERT_NE(pCell, nullptr);
    vecReports.clear();
    // The drag then arrives one pixel at a time. Small moves have to add up from the press point:
    // 15 of them change nothing and the sixteenth makes the step.
    window.pressStep(pCell, 500, 300);
    // The drag moves in pixels up to the end point, as a mouse does.
    for (int32_t i = 1; i <= std::abs(c.iDx); ++i)
      window.dragStep(500 + (c.iDx < 0 ? -i : i));
    EXPECT_TRUE(vecReports.empty()) << "nothing goes before the button is let go";
    window.releaseStep();
    // One report per release, including the cases where the values did not change.
    ASSERT_EQ(vecReports.size(), 1u);
    EXPECT_EQ(vecReports[0].first, 1);
    std::vector<int32_t> vecValues;
    for (const Json::Value& v : vecReports[0].second["sequence"])
      vecValues.push_back(v.asInt());
    EXPECT_EQ(vecValues, c.expected);
    EXPECT_EQ(window.getChannel(1)["sequence"], vecReports[0].second["sequence"])
        << "the row shows what went";
  }
  window.onKeyReleased(keyDown(16));

  // Shift pressed in the middle of a drag keeps what was reached and goes on by single degrees.
  pInterface->setGridItem("SequenceGrid", 0, parse(R"({"type": "bearing", "id": 4, "sequence": [0]})"));
  m_windows->pump();
  vecReports.clear();
  window.pressStep(window.getStepCell(0, 0), 500, 300);
  window.dragStep(500 + 2 * iStep);
  EXPECT_EQ(window.getChannel(0)["sequence"][0].asInt(), 30);
  // Puts the GUI's own pointer where the drag has got to, since dragStep tells the window a
  // position without moving that pointer. Pressing Shift starts the fine part of the drag from
  // there.
  MyGUI::InputManager::getInstance().injectMouseMove(500 + 2 * iStep, 300, 0);
  window.onKeyEvent(keyDown(16));
  window.dragStep(500 + 5 * iStep);
  window.releaseStep();
  ASSERT_EQ(vecReports.size(), 1u);
  EXPECT_EQ(vecReports[0].second["id"].asInt(), 4) << "the record's other keys travel back";
  // Two coarse steps gave 30, and the three steps after Shift went down add one degree each.
  // Counting all five steps from the press point at one degree would have given 5.
  EXPECT_EQ(vecReports[0].second["sequence"][0].asInt(), 33);
  window.onKeyReleased(keyDown(16));
  window.close();
}

TEST_F(PartWindows, SequenceControllerHearsTheStepsSpeedAndLoopTheWindowSetsAndTheHostPlaysThem) {
  auto pSequence = make<SequenceController>(6);
  host(*pSequence);
  auto pBearing = std::make_shared<RotationalJoint>(50, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  ASSERT_TRUE(pSequence->addChildJoint(pBearing));
  ASSERT_TRUE(pSequence->onInteract(nullptr));
  m_windows->pump();
  InteractableSequenceGui& window = *m_windows->sequence;
  // The window gets a row for each connection the controller can have; with one bearing linked,
  // row 0 holds its record and row 1 is null.
  ASSERT_EQ(window.getChannelCount(), size_t(pSequence->m_iMaxConnections));
  EXPECT_EQ(window.getChannel(0)["type"].asString(), "bearing");
  EXPECT_EQ(window.getChannel(0)["id"].asInt(), 50);
  EXPECT_TRUE(window.getChannel(1).isNull());
  ASSERT_NE(window.getSpeedSlider(), nullptr);
  EXPECT_EQ(window.getSpeedSlider()->getRange(), 9u);
  EXPECT_EQ(window.getSpeedSlider()->getValue(), SequenceController::speedSliderPosition(1.0f));
  EXPECT_TRUE(request(*pSequence).empty()) << "opening sends nothing";

  // Two drag steps on the first step of the bearing: +30 degrees once the wait ran out.
  MyGUI::Widget* pCell = window.getStepCell(0, 0);
  ASSERT_NE(pCell, nullptr);
  const int32_t iStep = window.getDragStepPixels();
  // Two steps to the right at 15 degrees each, on a row that starts at 0. The release hands the
  // edit to the controller, which holds it until its wait is over.
  window.pressStep(pCell, 400, 300);
  window.dragStep(400 + 2 * iStep);
  window.releaseStep();
  EXPECT_TRUE(request(*pSequence).empty()) << "the edit waits 0.1 s";
  pSequence->updateVisuals(0.2f);
  ASSERT_FALSE(request(*pSequence).empty());
  ASSERT_TRUE(sendSettings(*pSequence));
  // The host files the edited row under the joint's id, 50, and not under the row's place in the
  // window.
  ASSERT_EQ(pSequence->m_settings.mapBearingRows.count(50), 1u);
  EXPECT_EQ(pSequence->m_settings.mapBearingRows.at(50).at(0), 30);
  EXPECT_EQ(pSequence->getJointSettingsRow(50).at(0), 30) << "the host plays the edited row";

  // The speed slider's last step is one second a frame; the loop button sets play mode 2.
  drag(*window.getSpeedSlider(), -4000, 0);
  window.getLoopButton()->_riseMouseButtonClick();
  pSequence->updateVisuals(0.2f);
  ASSERT_TRUE(sendSettings(*pSequence));
  EXPECT_FLOAT_EQ(pSequence->m_settings.fTimePerFrame, 5.0f);
  EXPECT_EQ(pSequence->m_settings.uPlayMode, 2u);
  // Selected state and slider position are read after the pump, so they are what the controller
  // confirmed.
  m_windows->pump();
  auto* pLoop = window.getLoopButton()->castType<MyGUI::Button>(false);
  ASSERT_NE(pLoop, nullptr);
  EXPECT_TRUE(pLoop->getStateSelected());
  EXPECT_EQ(window.getSpeedSlider()->getValue(), 0u);

  window.close();
  EXPECT_FALSE(pSequence->m_partWindow.isOpen());
}

// The record of one linked bearing, as the controller's state record reads it.
struct RecordReadingSequence : SequenceController {
  using SequenceController::readChildJointState;
  using SequenceController::SequenceController;
};

// In the game the part windows are the in-game GUI manager's alone: a bearing's record that reaches
// a client while its sequence window is open shows in the window's row.
TEST_F(PartWindows, AChildsRecordReachingAnOpenSequenceWindowShowsInItsRow) {
  // With no global part GUI set, the record can reach the row only through the interface that the
  // controller got from the window manager.
  g_rigworkPartGui = nullptr;
  auto pSequence = make<RecordReadingSequence>(6);
  host(*pSequence);
  auto pBearing = std::make_shared<RotationalJoint>(50, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  ASSERT_TRUE(pSequence->addChildJoint(pBearing));
  ASSERT_TRUE(pSequence->onInteract(nullptr));
  m_windows->pump();
  InteractableSequenceGui& window = *m_windows->sequence;
  const Json::Value before = window.getChannel(0);
  ASSERT_EQ(before["id"].asInt(), 50);

  // Works on a copy, so the controller's own entry keeps its old angle until the written record is
  // read back. That makes the change of the row the work of readChildJointState.
  SequenceJointEntry entry = pSequence->m_mapJointEntries.at(50);
  entry.arrFrames[0].iAngle = 45;
  BitStream stream;
  entry.write(stream);
  pSequence->readChildJointState(50, stream, false);
  m_windows->pump();
  EXPECT_NE(window.getChannel(0), before);
  EXPECT_EQ(window.getChannel(0), pSequence->jointGridRow(50));
  window.close();
}

TEST_F(PartWindows, ASurvivalSequenceShowsItsLevelAndUpgradeInItsWindowAndTheUpgradeButtonAsksTheHost) {
  GameScript game;
  game.m_gameClass.bEnableUpgrade = 1;
  auto pSequence = make<SurvivalSequenceController>(7);
  // The upgraded id is what places the controller at a level, so it is set before the definition
  // is loaded and the window is opened.
  host(*pSequence)->setUpgradedUuid(Uuid::fromString("598d865c-324c-4129-9c57-21a6abd2cb2e")); // level 1
  ASSERT_TRUE(pSequence->loadDefinition(Json::Value()));
  ASSERT_TRUE(pSequence->onInteract(nullptr));
  m_windows->pump();
  InteractableSequenceGui& window = *m_windows->sequence;
  EXPECT_EQ(window.getChannelCount(), 1u) << "a first-level controller drives one joint";
  // The level's speed bounds how far the slider may go, while its full range stays a separate
  // value.
  EXPECT_EQ(window.getSpeedSlider()->getRangeLimit(), uint64_t(pSequence->m_pUpgradeLevel->iSpeed));
  MyGUI::Widget* pPanel = window.getMainPanel()->findWidget("UpgradePanel");
  MyGUI::Widget* pUpgrade = window.getMainPanel()->findWidget("Upgrade");
  ASSERT_NE(pPanel, nullptr);
  ASSERT_NE(pUpgrade, nullptr);
  EXPECT_TRUE(pPanel->getVisible());
  EXPECT_TRUE(pUpgrade->getVisible());
  EXPECT_FALSE(pUpgrade->getEnabled()) << "the player holds none of the upgrade's cost";
  auto* pInfo = window.getMainPanel()->findWidget("UpgradeInfo")->castType<MyGUI::EditBox>();
  // The text is read without its colour tags, which could otherwise stand in the middle of what is
  // searched for.
  EXPECT_NE(pInfo->getOnlyText().asUTF8().find("Connections"), std::string::npos);
  EXPECT_FALSE(pSequence->m_bUpgradeRequested);
  // Raises the click event on the widget directly, so it arrives although the button is disabled.
  // The controller notes the request all the same.
  pUpgrade->_riseMouseButtonClick();
  EXPECT_TRUE(pSequence->m_bUpgradeRequested);
  pSequence->updateVisuals(0.2f);
  ASSERT_TRUE(pSequence->hasSettingsChanged());
  window.close();
}

TEST_F(PartWindows, TheGateModeAndTimerDelaySetInTheirWindowsChangeWhenTheCircuitTurnsOn) {
  // A switch feeds a logic gate that feeds a timer; the switch is on from the start.
  struct Case {
    const char* szWhat;
    size_t uMode;     // the gate's button clicked
    int iTicksDrag;   // the timer's ticks slider dragged to its top (-) or bottom (+)
    int iFirstOnTick; // the tick the timer's output first shows on, -1 for never
  };
  // Without a delay the timer shows on at tick 2, the time the signal takes from the switch
  // through the gate; a delay of 40 ticks makes that 42. One input that is on satisfies both And
  // and Or, while Nor stays off, so its timer never starts.
  const std::vector<Case> vecCases = {
      {"AND, no delay", 0, 4000, 2},
      {"AND, forty ticks", 0, -4000, 42},
      {"OR, forty ticks", 1, -4000, 42},
      {"NOR, forty ticks: the gate stays off", 4, -4000, -1},
  };
  uint32_t uId = 100;
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szWhat);
    // Drops the controllers of the case before; the running id gives the new circuit ids that have
    // not been used.
    m_vecOrder.clear();
    auto pSwitch = make<LeverController>(uId++);
    auto pGate = make<LogicController>(uId++);
    auto pTimer = make<TimerController>(uId++);
    host(*pSwitch);
    host(*pGate);
    host(*pTimer);
    ASSERT_TRUE(pSwitch->addChild(pGate));
    ASSERT_TRUE(pGate->addChild(pTimer));
    pSwitch->assignActive(true);

    ASSERT_TRUE(pGate->onInteract(nullptr));
    m_windows->pump();
    m_windows->logic->getModeButton(c.uMode)->_riseMouseButtonClick();
    // Clicking the mode the gate already has, as And may be here, leaves nothing to send, so the
    // request is sent on condition. The timer below is treated the same way, for ticks dragged to
    // the bottom from 0 change nothing.
    if (pGate->hasSettingsChanged()) {
      ASSERT_TRUE(sendSettings(*pGate));
    }
    m_windows->logic->close();
    EXPECT_EQ(pGate->getMode(), c.uMode);

    ASSERT_TRUE(pTimer->onInteract(nullptr));
    m_windows->pump();
    drag(*m_windows->timer->getSlider("Ticks"), 0, c.iTicksDrag);
    // Seconds go to 0 in each case, so the delay consists of the ticks alone.
    drag(*m_windows->timer->getSlider("Seconds"), 0, 4000);
    pTimer->updateVisuals(0.2f);
    if (pTimer->hasSettingsChanged()) {
      ASSERT_TRUE(sendSettings(*pTimer));
    }
    m_windows->timer->close();
    EXPECT_EQ(pTimer->getDelay(), c.iTicksDrag < 0 ? 40u : 0u);

    int iFirstOn = -1;
    // Stops at the first tick with the output on. 60 ticks reach well past the longest expected
    // 42, so -1 at the end means that it stayed off.
    for (int iTick = 1; iTick <= 60 && iFirstOn < 0; ++iTick) {
      runTicks(1);
      if (pTimer->isActive()) iFirstOn = iTick;
    }
    EXPECT_EQ(iFirstOn, c.iFirstOnTick);
  }
}

} // namespace

// A script's upgrade records of any shape (texts, tables, arrays where numbers belong) show as
// numbers or nothing, alike in every window with an upgrade panel; none of them ends the game.
TEST_F(PartWindows, UpgradeRecordsOfAnyShapeShowAlikeInEveryUpgradeWindowWithoutThrowing) {
  struct Row {
    const char* szUpgrade;
    const char* szCost; // the cost caption both windows show
    bool bEnabled;
    const char* szInfo;
    const char* szEngineInfo; // what the improvement box holds (the engine colours texts)
    const char* szPistonInfo;
  };
  // Texts, tables and lists count as 0 in an amount, so with cost "5" the player needs nothing and
  // the button is enabled. Fractions are cut: 4.9 of 5.9 is 4 of 5, not enough, which disables the
  // button and changes the colour of the amount held. An amount as large as 1e30 shows as a star.
  // Range comes before Speed because JsonCpp keeps an object's keys sorted.
  const Row arrRows[] = {
      {R"({"cost": "5", "available": 2})", "#cff42b2#9f9e9e/0", true, R"({"Speed": "x2"})",
       "#9f9e9e#{CONTROLLER_UPGRADE_Speed} #c4f42bx2", "#9f9e9e#{CONTROLLER_UPGRADE_Speed} x2"},
      {R"({"cost": {"a": 1}, "available": [3]})", "#cff42b0#9f9e9e/0", true,
       R"({"Force": [1], "Range": 2.9})",
       "#9f9e9e#{CONTROLLER_UPGRADE_Force} \n#9f9e9e#{CONTROLLER_UPGRADE_Range} #c4f42b+2",
       "#9f9e9e#{CONTROLLER_UPGRADE_Force} \n#9f9e9e#{CONTROLLER_UPGRADE_Range} #c4f42b+2"},
      {R"("five")", "#cff42b0#9f9e9e/0", true, R"([1, 2])", "", ""},
      {R"({"cost": 3, "available": 2})", "#f42b2b2#9f9e9e/3", false, "null", "", ""},
      {R"({"cost": 5, "available": 1e30})", "#cff42b*#9f9e9e/5", true, R"("text")", "", ""},
      // A flag counts as 1, a fraction loses its part, a negative amount keeps its sign.
      {R"({"cost": 1, "available": true})", "#cff42b1#9f9e9e/1", true, R"({"Speed": true, "Range": -3})",
       "#9f9e9e#{CONTROLLER_UPGRADE_Range} #c4f42b+-3\n#9f9e9e#{CONTROLLER_UPGRADE_Speed} #c4f42b+1",
       "#9f9e9e#{CONTROLLER_UPGRADE_Range} #c4f42b+-3\n#9f9e9e#{CONTROLLER_UPGRADE_Speed} #c4f42b+1"},
      {R"({"cost": 5.9, "available": 4.9})", "#f42b2b4#9f9e9e/5", false, "{}", "", ""},
  };
  // The labels are localised as the boxes take them.
  auto tags = [](const char* szText) { return MyGUI::LanguageManager::getInstance().replaceTags(szText); };
  InteractableEngineGui& engine = *m_windows->engine;
  InteractablePistonGui& piston = *m_windows->piston;
  InteractableSequenceGui& sequence = *m_windows->sequence;
  InteractableSensorGui& sensor = *m_windows->sensor;
  // The windows are opened without interface or controller, and the records go straight into
  // setData.
  engine.GuiBase::open();
  piston.GuiBase::open();
  sequence.GuiBase::open();
  sensor.GuiBase::open();
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.szUpgrade);
    Json::Value upgrade, info;
    ASSERT_TRUE(Json::Reader().parse(row.szUpgrade, upgrade));
    ASSERT_TRUE(Json::Reader().parse(row.szInfo, info));
    // JsonCpp throws when a value cannot be converted to the type asked for, so a record of the
    // wrong shape would end the test here if a window converted it unchecked.
    ASSERT_NO_THROW(engine.setData("Upgrade", upgrade));
    // The windows are not reset between rows: a record that is no table has to clear the
    // improvements the row before left in the box.
    ASSERT_NO_THROW(engine.setData("UpgradeInfo", info));
    ASSERT_NO_THROW(piston.setData("Upgrade", upgrade));
    ASSERT_NO_THROW(piston.setData("UpgradeInfo", info));
    ASSERT_NO_THROW(sequence.setData("Upgrade", upgrade));
    ASSERT_NO_THROW(sequence.setData("UpgradeInfo", info));
    ASSERT_NO_THROW(sensor.setData("Upgrade", upgrade));
    ASSERT_NO_THROW(sensor.setData("UpgradeInfo", info));
    EXPECT_EQ(engine.getCurrentLayout(), 1u) << "the upgrade panel shows";
    // The engine's panels without an upgrade part have no such widgets, so each pointer is looked
    // at before it is used.
    for (const auto& layout : engine.getLayouts()) {
      if (layout.pUpgradeCost != nullptr) {
        EXPECT_EQ(layout.pUpgradeCost->getCaption().asUTF8(), row.szCost);
      }
      if (layout.pUpgrade != nullptr) {
        EXPECT_EQ(layout.pUpgrade->getEnabled(), row.bEnabled);
      }
      if (layout.pUpgradeInfo != nullptr) {
        EXPECT_EQ(layout.pUpgradeInfo->getCaption().asUTF8(), tags(row.szEngineInfo).asUTF8());
      }
    }
    EXPECT_TRUE(piston.isUpgradeable());
    // The search starts at the panel with the upgrade, which keeps it away from widgets of the
    // piston's other panel.
    MyGUI::Widget* pPanel = piston.getMainPanel()->findWidget("MainPanelUpgrade");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(pPanel->findWidget("UpgradeCost")->castType<MyGUI::TextBox>()->getCaption().asUTF8(),
              row.szCost);
    EXPECT_EQ(pPanel->findWidget("Upgrade")->getEnabled(), row.bEnabled);
    EXPECT_EQ(pPanel->findWidget("UpgradeInfo")->castType<MyGUI::EditBox>()->getCaption().asUTF8(),
              tags(row.szPistonInfo).asUTF8());
    // The sequence window shows text amounts as the piston does, the sensor as the engine does.
    struct Panel {
      const char* szWindow;
      MyGUI::Widget* pPanel;
      const char* szInfo;
    };
    // The two ways differ for a text amount such as x2: the engine and the sensor colour it, the
    // piston and the sequence window leave it in the label's colour. Numbers look the same in all
    // four.
    for (const Panel& panel : {Panel{"sequence", sequence.getMainPanel(), row.szPistonInfo},
                               Panel{"sensor", sensor.getContentPanel(), row.szEngineInfo}}) {
      SCOPED_TRACE(panel.szWindow);
      ASSERT_NE(panel.pPanel, nullptr);
      EXPECT_EQ(panel.pPanel->findWidget("UpgradeCost")->castType<MyGUI::TextBox>()->getCaption().asUTF8(),
                row.szCost);
      EXPECT_EQ(panel.pPanel->findWidget("Upgrade")->getEnabled(), row.bEnabled);
      EXPECT_EQ(panel.pPanel->findWidget("UpgradeInfo")->castType<MyGUI::EditBox>()->getCaption().asUTF8(),
                tags(panel.szInfo).asUTF8());
    }
  }
  engine.close();
  piston.close();
  sequence.close();
  sensor.close();
}

} // namespace part_windows_test
