// The part settings windows over the shipped layouts, driven as a player drives them (keys, slider
// drags, button clicks) and wired to real controllers through the interfaces a window manager hands
// out: every control's value reaches the part's settings request within the part's bounds, the host
// bounds what it reads again, and the window shows what the host confirmed.
#include "Boltvale/InteractablePartGuis.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/InGameGuiManagerInterface.h"
#include "interactable/PartFixture.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using parttest::PartTest;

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
  void pump() {
    for (const InterfacePtr& p : vecInterfaces)
      p->update();
  }
  std::vector<GuiBase*> all() { return {engine.get(), light.get(), logic.get(), timer.get(), piston.get()}; }

  std::shared_ptr<InteractableEngineGui> engine = std::make_shared<InteractableEngineGui>();
  std::shared_ptr<InteractableLightGui> light = std::make_shared<InteractableLightGui>();
  std::shared_ptr<InteractableLogicGui> logic = std::make_shared<InteractableLogicGui>();
  std::shared_ptr<InteractableTimerGui> timer = std::make_shared<InteractableTimerGui>();
  std::shared_ptr<InteractablePistonGui> piston = std::make_shared<InteractablePistonGui>();
  std::vector<InterfacePtr> vecInterfaces;

private:
  template <class T> InterfacePtr open(const std::shared_ptr<T>& pWindow, OnClose f) {
    pWindow->GuiBase::open();
    pWindow->setGuiInterface(nullptr);
    auto p = std::make_shared<GuiInterface>(pWindow, std::move(f), false);
    vecInterfaces.push_back(p);
    return p;
  }
};

InputEvent keyDown(int iVirtualKey) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key.iVirtualKey = iVirtualKey;
  return event;
}
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// Drags a slider's handle by a screen distance along its track and lets go.
void drag(Slider& slider, int iDx, int iDy) {
  MyGUI::Widget* pHandle = slider.getHandle();
  ASSERT_NE(pHandle, nullptr);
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
    for (const auto& p : m_vecOrder)
      p->m_partWindow.release();
    if (m_windows)
      for (GuiBase* pWindow : m_windows->all())
        pWindow->shutdown();
    m_windows.reset();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
    PartTest::TearDown();
  }
  // The request a client would send now (empty when nothing waits).
  parttest::Bytes request(ControllerBase& controller) {
    if (!controller.hasSettingsChanged()) return {};
    BitStream stream;
    controller.writeSettings(stream);
    return parttest::bytesOf(stream);
  }

  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  std::unique_ptr<WindowManager> m_windows;
};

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
  ASSERT_EQ(m_windows->engine->getLayouts().size(), 4u);
  for (const auto& layout : m_windows->engine->getLayouts()) {
    EXPECT_NE(layout.pPanel, nullptr);
    EXPECT_NE(layout.pSlider, nullptr);
  }
  EXPECT_NE(m_windows->timer->getSlider("Ticks"), nullptr);
  EXPECT_NE(m_windows->timer->getSlider("Seconds"), nullptr);
  for (const char* szName : {"RangeSlider", "SpeedSlider"})
    for (bool bUpgrade : {true, false})
      EXPECT_NE(m_windows->piston->getSlider(szName, bUpgrade), nullptr) << szName;
  EXPECT_EQ(m_windows->logic->getSelectedMode(), "And") << "a layout with nothing selected settles on And";
}

TEST_F(PartWindows, EngineStepsReachTheGearRequestWithinTheGearList) {
  auto pEngine = make<ElectricMotor>(1);
  host(*pEngine);
  ASSERT_TRUE(pEngine->loadDefinition(fourGears()));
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
    if (c.iGear < 0) {
      EXPECT_TRUE(bytes.empty()) << c.szWhat;
      continue;
    }
    ASSERT_EQ(bytes.size(), 1u) << c.szWhat;
    EXPECT_EQ(bytes[0], c.iGear) << c.szWhat;
    EXPECT_TRUE(sendSettings(*pEngine)) << c.szWhat;
    EXPECT_EQ(pEngine->m_uGear, c.iGear) << c.szWhat;
    for (const auto& layout : window.getLayouts())
      EXPECT_EQ(layout.pSlider->getValue(), uint64_t(c.iGear)) << c.szWhat << ": every panel shows the step";
  }

  // The host bounds a request past the list, and the window moves to what it confirmed.
  BitStream stream;
  stream.Write(uint8_t(200));
  ASSERT_TRUE(pEngine->readSettings(stream, 0));
  EXPECT_EQ(pEngine->driveGear(), 3u);
  pEngine->m_uGear = 0; // a state from the host with another gear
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

  drag(seconds, 0, -4000);
  drag(ticks, 0, -4000);
  EXPECT_EQ(seconds.getValue(), 59u) << "the seconds slider stops at its limit";
  EXPECT_EQ(ticks.getValue(), 40u);
  EXPECT_EQ(caption("SecondsText"), "60");
  EXPECT_EQ(caption("MillisecondsText"), "000");
  EXPECT_TRUE(request(*pTimer).empty()) << "nothing goes while the slider is still moving";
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
  EXPECT_EQ(window.getLamps(), (std::array<std::string, 3>{"on", "off", "off"}));
  EXPECT_TRUE(request(*pGate).empty()) << "showing the gate's mode is no change";

  for (uint8_t uMode = 0; uMode <= LogicController::kMaxMode; ++uMode) {
    const uint8_t uClicked = uint8_t((uMode + 5) % 6); // Xnor first, then And, Or ...
    window.getModeButton(uClicked)->_riseMouseButtonClick();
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
  EXPECT_LE(pGate->getMode(), LogicController::kMaxMode);
}

TEST_F(PartWindows, LightStepsReachTheLuminanceRequestFromTenToAHundred) {
  auto pLight = make<LightController>(4);
  host(*pLight);
  pLight->m_uLuminance = 5;
  ASSERT_TRUE(pLight->onInteract(nullptr));
  m_windows->pump();
  InteractableLightGui& window = *m_windows->light;
  EXPECT_EQ(window.getStep(), 0u) << "a light at 5 % opens at the first step";
  window.onKeyEvent(keyDown(kLeft));
  EXPECT_TRUE(request(*pLight).empty()) << "left at the first step does nothing";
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

} // namespace
