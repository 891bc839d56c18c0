// The effects windows play over the interface and the survival HUD's pickup rows: the shipped GUI
// effects play on the 2D layer, flashes end on their own and loops run until stopped; the HUD's
// logbook flash follows its notice and the HUD's opening; pickup rows stack from the bottom, slide
// up a row per newer pickup, fade in, fade out from the oldest down once pickups stop, leave at
// once when pushed over the panel and are used again before a new row is loaded; the logbook's
// unread rows flash while it is open and its waypoint button glows while it shows.
#include "Boltvale/hud/LogbookGui.h"
#include "Boltvale/hud/SurvivalHudGui.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiEffect.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace gui_effects_test {

namespace {

// Without the variable the path is relative, so the tests then depend on the working directory.
std::string dataRoot() {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  return szData != nullptr ? szData : "data";
}

// The shipped effects and particle systems in managers of their own.
class ShippedGuiEffects {
public:
  // The path keys are registered before anything loads, and the particle systems finish loading
  // before the effects are read. The hooks capture this, so the object must stay where it was
  // built.
  ShippedGuiEffects() {
    DirectoryManager::addKey("$GAME_DATA", dataRoot() + "/Data");
    DirectoryManager::addKey("$SURVIVAL_DATA", dataRoot() + "/Survival");
    DirectoryManager::addKey("$CHALLENGE_DATA", dataRoot() + "/ChallengeData");
    m_particles.init();
    m_particles.loadParticles(true, false);
    m_particles.finishLoading();
    m_particles.m_fnPlacementHook = [this](uint32_t u) { m_effects.updateParticlePlacement(u); };
    m_particles.m_fnReleaseHook = [this](uint32_t u) { m_effects.releaseParticleSystem(u); };
    m_effects.loadEffects(true, false, false);
    // GuiEffect::create() returns null while no manager is set, so effects can be made from here
    // on.
    g_rigworkEffectManager = &m_effects;
    g_rigworkParticleSystemManager = &m_particles;
  }
  // Clears the globals so that no later test reaches managers that are gone. The test for a
  // missing manager relies on finding none at its start.
  ~ShippedGuiEffects() {
    g_rigworkEffectManager = nullptr;
    g_rigworkParticleSystemManager = nullptr;
  }
  // A frame: the particles, the instances' update, then the post-render step.
  void frame(float fDt) {
    // Holds the PreRend context for the whole frame and gives it up on return.
    ThreadContextScope context(ThreadContext::PreRend);
    m_particles.update(fDt, Vec3(0.0f));
    m_effects.updateInstances(fDt);
    m_effects.update();
  }
  DirectoryManager m_directories;
  ParticleSystemManager m_particles;
  EffectManager m_effects;
};

TEST(GuiEffect, FlashesEndOnTheirOwnLoopsRunUntilStoppedAndStopEndsAtOnce) {
  // Capturing starts before the effects load, so the count below covers warnings from loading too.
  LogCapture log{LogCapture::Asserts::Apart};
  ShippedGuiEffects effects;
  EXPECT_EQ(log.errorOrWarningCount(), 0u) << log.all();
  for (const char* szSystem :
       {"gui_logbook_flash", "gui_photograph_flash", "gui_waypoint_loop", "gui_waypoint_flash"})
    EXPECT_EQ(
        effects.m_particles.getParticleScene(GuiEffect::kLayer)->m_mapDefinitions.count(nameHash(szSystem)),
        1u)
        << szSystem << " in the 2D scene";
  struct Case {
    const char* szName;
    float fEndsBy; // 0: runs until stopped
  };
  const Case cases[] = {{"Gui - LogbookIcon Flash", 1.0f},
                        {"Gui - LogbookPhotograph Flash", 1.2f},
                        {"Gui - Setwaypoint Flash", 0.8f},
                        {"Gui - Setwaypoint Loop", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    ASSERT_TRUE(effects.m_effects.hasEffect(c.szName));
    std::shared_ptr<GuiEffect> pEffect = GuiEffect::create(c.szName);
    ASSERT_TRUE(pEffect);
    EXPECT_EQ(pEffect->getEffect()->getLayer(), GuiEffect::kLayer) << "drawn over the interface";
    EXPECT_EQ(pEffect->getEffect()->getPlacedWorldId(), EffectManager::kNoWorld);
    EXPECT_FALSE(pEffect->isPlaying()) << "made, not started";
    pEffect->start();
    EXPECT_TRUE(pEffect->isPlaying());
    float fTime = 0.0f;
    // The 3 s limit ends the wait for a loop, which would never leave on its own. It is well past
    // the longest flash, 1.2 s.
    while (fTime < 3.0f && pEffect->isPlaying()) {
      effects.frame(0.05f);
      fTime += 0.05f;
    }
    if (c.fEndsBy > 0.0f) {
      EXPECT_FALSE(pEffect->isPlaying());
      // Time advances in steps of 0.05 s, so the tolerance allows about two steps either way: a
      // 0.8 s flash may be seen to end between 0.69 and 0.91 s.
      EXPECT_NEAR(fTime, c.fEndsBy, 0.11f) << "a flash lasts its part's time";
      // Starting again also means that flashes and loops alike are playing when stop() is tested
      // below.
      pEffect->start();
      EXPECT_TRUE(pEffect->isPlaying()) << "and plays again when started again";
    } else {
      EXPECT_TRUE(pEffect->isPlaying()) << "a loop plays on";
    }
    pEffect->stop();
    EXPECT_FALSE(pEffect->isPlaying()) << "a stop counts at once";
    // Counted after the stop and before the reset: a stopped effect keeps its handle, and the
    // count is checked once the reference is dropped and one more frame has run.
    const size_t uHandles = effects.m_effects.getHandleCount();
    pEffect.reset();
    effects.frame(0.05f);
    EXPECT_EQ(effects.m_effects.getHandleCount(), uHandles - 1) << "a dropped effect leaves the manager";
  }
}

TEST(GuiEffect, AnEffectWithoutAManagerIsNoneAndAnUnknownNameWarnsAndPlaysNothing) {
  LogCapture log{LogCapture::Asserts::Apart};
  // Must come before ShippedGuiEffects is built, since its constructor sets the global manager.
  EXPECT_EQ(GuiEffect::create("Gui - LogbookIcon Flash"), nullptr);
  ShippedGuiEffects effects;
  std::shared_ptr<GuiEffect> pEffect = GuiEffect::create("Gui - No such effect");
  // An unknown name still yields an object, unlike a missing manager, so a caller may start it
  // without a null check and nothing plays.
  ASSERT_TRUE(pEffect);
  EXPECT_TRUE(log.warned("Effect not found: 'Gui - No such effect'"));
  pEffect->start();
  EXPECT_FALSE(pEffect->isPlaying());
}

// The shipped GUI on a headless device at 1280 x 720 with the shipped effects.
class SurvivalHudRows : public ::testing::Test {
protected:
  // The device comes first, as the GUI draws through it. The HUD is initialized once the platform
  // and language are set, and is opened last.
  void SetUp() override {
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_gui.setLanguage("English");
    m_hud.initialize();
    ASSERT_NE(m_hud.getMainPanel(), nullptr);
    m_hud.open();
  }
  // Shuts down in reverse: the HUD before the GUI that holds its widgets. The fonts folder is a
  // static setting, so it is reset to keep this fixture's folder from reaching later tests.
  void TearDown() override {
    m_hud.shutdown();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }
  // The margin of 1e-4 keeps float rounding from adding a step: 0.2 s at 0.05 s is four steps. The
  // HUD updates before the effects, so an effect it starts or stops is handled in the same step.
  void run(float fSeconds, float fDt = 0.05f) {
    for (float f = 0.0f; f < fSeconds - 1e-4f; f += fDt) {
      m_hud.update(fDt);
      m_effects.frame(fDt);
    }
  }
  MyGUI::Widget* panel() { return m_hud.getMainPanel()->findWidget("PickupPanel"); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  rend::D3D11Device m_device;
  CommonGuiAdditions m_additions;
  // Takes the address of m_additions, which must therefore be declared before it.
  GuiSystemManager m_gui{&m_additions, true};
  ShippedGuiEffects m_effects;
  SurvivalHudGui m_hud;
  const Uuid m_item = Uuid::parse("0f0e0d0c-0b0a-4908-8706-050403020100");
};

TEST_F(SurvivalHudRows, RowsStackFromTheBottomSlideUpFadeAndComeBackFromTheSpares) {
  MyGUI::Widget* pPanel = panel();
  ASSERT_NE(pPanel, nullptr);
  MyGUI::Widget* pBindings = m_hud.getMainPanel()->findWidget("BindingPanel");
  ASSERT_NE(pBindings, nullptr);
  EXPECT_EQ(pPanel->getAbsoluteRect().bottom, pBindings->getAbsoluteTop()) << "over the key icons";
  for (int i = 0; i < 3; ++i) {
    m_hud.addToPickupDisplay(m_item, 2 + i); // the same item: each pickup its own row
    run(0.2f);
  }
  const auto& rows = m_hud.getPickups();
  ASSERT_EQ(rows.size(), 3u);
  // Slot 0 is the bottom row, so its top is the panel's height less one row. The expected
  // positions are worked out from the loaded layout rather than fixed in pixels.
  const int iRow = rows[0].pRoot->getHeight();
  const int iBase = pPanel->getHeight() - iRow;
  struct Expect {
    int iSlot;
    const char* szNumber;
  };
  // The list runs from oldest to newest while slots count up from the bottom, so the first entry,
  // "+2", sits highest in slot 2.
  const Expect expect[] = {{2, "+2"}, {1, "+3"}, {0, "+4"}};
  for (size_t u = 0; u < 3; ++u) {
    SCOPED_TRACE(expect[u].szNumber);
    EXPECT_EQ(rows[u].iSlot, expect[u].iSlot);
    EXPECT_EQ(rows[u].pRoot->getTop(), iBase - expect[u].iSlot * iRow) << "one row up per newer pickup";
    EXPECT_EQ(rows[u].pNumber->getCaption().asUTF8(), expect[u].szNumber);
    EXPECT_TRUE(rows[u].pRoot->getVisible());
  }
  // r is about 0.4286, and (2 - 0.4286) * 0.4286 = 0.6735.
  EXPECT_NEAR(rows[2].pRoot->getAlpha(), 0.6735f, 0.01f)
      << "fading in: (2 - r) r at r = 0.15 / 0.35, its age before the last step";
  // Pickups stop: the oldest goes first, 0.27 s before the next, the newest 7.85 s after the last.
  run(7.3f - 0.2f);
  // The clock stands at 7.3 s since the last pickup, as 0.2 s had already run. The oldest is due
  // at 7.85 - 2 * 0.27 = 7.31 s, so it is still fully opaque.
  EXPECT_EQ(m_hud.getPickups().size(), 3u);
  EXPECT_FLOAT_EQ(m_hud.getPickups()[0].pRoot->getAlpha(), 1.0f);
  // Reaches 7.65 s: the second row, due at 7.58 s, has begun to go but is still listed.
  run(0.35f);
  ASSERT_EQ(m_hud.getPickups().size(), 2u) << "the oldest has faded out";
  EXPECT_EQ(m_hud.getSparePickups().size(), 1u);
  EXPECT_FALSE(m_hud.getSparePickups()[0].pRoot->getVisible());
  // Reaches 8.25 s, past the newest row's 7.85 s and its fade.
  run(0.6f);
  EXPECT_TRUE(m_hud.getPickups().empty());
  ASSERT_EQ(m_hud.getSparePickups().size(), 3u);
  // A new pickup takes a spare row: no layout is loaded for it.
  MyGUI::Widget* pSpare = m_hud.getSparePickups().back().pRoot;
  // Taken while all three rows are spare, so an unchanged count after the next pickup shows that
  // no widget was added to the panel.
  const size_t uChildren = pPanel->getChildCount();
  m_hud.addToPickupDisplay(m_item, 1);
  EXPECT_EQ(pPanel->getChildCount(), uChildren);
  ASSERT_EQ(m_hud.getPickups().size(), 1u);
  // The spare is taken from the back of the list, and it has its slot and position at once, before
  // any update runs.
  EXPECT_EQ(m_hud.getPickups()[0].pRoot, pSpare);
  EXPECT_EQ(m_hud.getPickups()[0].iSlot, 0);
  EXPECT_EQ(m_hud.getPickups()[0].pRoot->getTop(), iBase);
}

TEST_F(SurvivalHudRows, ARowPushedOverThePanelLeavesAtOnce) {
  MyGUI::Widget* pPanel = panel();
  ASSERT_NE(pPanel, nullptr);
  m_hud.addToPickupDisplay(m_item, 1);
  // The whole rows that fit. With the pickup above, the loop makes one more than that: if five
  // fit, six are added. The 0.2 s between pickups is far too short for a row to fade out by age.
  const int iRows = pPanel->getHeight() / m_hud.getPickups()[0].pRoot->getHeight();
  for (int i = 1; i <= iRows; ++i) {
    m_hud.addToPickupDisplay(m_item, 1);
    run(0.2f);
  }
  EXPECT_EQ(int(m_hud.getPickups().size()), iRows) << "the first row went over the top";
  EXPECT_EQ(m_hud.getSparePickups().size(), 1u);
  for (const SurvivalHudGui::PickupEntry& entry : m_hud.getPickups())
    EXPECT_GE(entry.pRoot->getTop(), 0);
}

TEST_F(SurvivalHudRows, TheLogbookFlashPlaysWhileItsNoticeShowsAndTheHudIsOpen) {
  const GuiEffect* pFlash = m_hud.getLogbookFlash();
  ASSERT_NE(pFlash, nullptr);
  MyGUI::Widget* pNotice = m_hud.getMainPanel()->findWidget("LogbookNotification");
  ASSERT_NE(pNotice, nullptr);
  struct Step {
    const char* szName;
    bool bNotice, bOpen;
    float fRun;
    bool bPlaying;
  };
  // The steps build on each other, each starting from the state the last one left. In the second,
  // 1.5 s outlasts the 1.0 s flash, so still playing means it was started again.
  const Step steps[] = {
      {"the notice shows", true, true, 0.1f, true},
      {"it flashes again after its flash ended", true, true, 1.5f, true},
      {"the notice hides", false, true, 0.1f, false},
      {"it shows again", true, true, 0.1f, true},
      {"the HUD closes", true, false, 0.1f, false},
      {"the HUD opens again", true, true, 0.1f, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    pNotice->setVisible(step.bNotice);
    // open() and close() are called only on a change, so a step that keeps the HUD open does not
    // restart anything by itself.
    if (step.bOpen != m_hud.isActive()) step.bOpen ? m_hud.open() : m_hud.close();
    run(step.fRun);
    EXPECT_EQ(pFlash->isPlaying(), step.bPlaying);
  }
  // Placed at the centre of the logbook key's icon.
  const MyGUI::IntCoord icon = m_hud.getMainPanel()->findWidget("LogbookIconBackground")->getAbsoluteCoord();
  const Vec3 at = pFlash->getEffect()->getPosition();
  // The 2D layer is 9 units high whatever the pixel height, and z grows upwards while pixels count
  // down. At a height of 720 the factor is 0.0125, so a centre at x = 640 lies at 8.0, and one at
  // y = 680 at z = 0.5.
  const float f = 9.0f / float(m_gui.getGuiHeight());
  EXPECT_NEAR(at.x, (float(icon.left) + float(icon.width) / 2.0f) * f, 1e-3f);
  EXPECT_NEAR(at.z, (720.0f - (float(icon.top) + float(icon.height) / 2.0f)) * f, 1e-3f);
}

TEST_F(SurvivalHudRows, TheLogbooksUnreadRowsFlashAndItsWaypointGlowsWhileItIsOpen) {
  LogbookGui logbook;
  logbook.initialize();
  ASSERT_NE(logbook.getMainPanel(), nullptr);
  Json::Value logs(Json::arrayValue);
  const char* kEntries[] = {"6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01", "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a02",
                            "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a03"};
  // One read row between two unread ones, so rows 0 and 2 should flash and row 1 should not.
  const bool kRead[] = {false, true, false};
  for (size_t u = 0; u < 3; ++u) {
    Json::Value entry;
    entry["uuid"] = kEntries[u];
    entry["read"] = kRead[u];
    logs.append(entry);
  }
  logbook.setData("Logs", logs);
  ASSERT_EQ(logbook.getLogCount(), 3u);
  ASSERT_EQ(logbook.getRowEffects().size(), 3u) << "one flash per row";
  auto frames = [&](int iFrames) {
    for (int i = 0; i < iFrames; ++i) {
      logbook.update(0.05f);
      m_effects.frame(0.05f);
    }
  };
  // Frames run while the logbook is still closed, to show that unread rows alone do not start the
  // flashes.
  frames(2);
  for (const auto& [pEffect, uRow] : logbook.getRowEffects())
    EXPECT_FALSE(pEffect->isPlaying()) << "closed: row " << uRow;
  logbook.open(); // shows row 0, which has a place: the waypoint button shows
  frames(2);
  for (const auto& [pEffect, uRow] : logbook.getRowEffects())
    EXPECT_EQ(pEffect->isPlaying(), !kRead[uRow]) << "row " << uRow;
  ASSERT_NE(logbook.getWaypointLoop(), nullptr);
  EXPECT_TRUE(logbook.getWaypointLoop()->isPlaying());
  // 30 frames are 1.5 s, longer than any flash timed in the first test.
  frames(30);
  EXPECT_TRUE(logbook.getRowEffects()[0].first->isPlaying()) << "an unread row flashes on";
  logbook.selectLogEntry(1); // a note without a place
  frames(1);
  EXPECT_FALSE(logbook.getWaypointLoop()->isPlaying());
  // No frame runs between closing and the checks, so close() itself has to stop the flashes.
  logbook.close();
  for (const auto& [pEffect, uRow] : logbook.getRowEffects())
    EXPECT_FALSE(pEffect->isPlaying()) << "closing stops row " << uRow;
  // The logbook is local to the test, so it is shut down here, before TearDown() shuts down the
  // GUI.
  logbook.shutdown();
  EXPECT_TRUE(logbook.getRowEffects().empty());
}

} // namespace

} // namespace gui_effects_test
