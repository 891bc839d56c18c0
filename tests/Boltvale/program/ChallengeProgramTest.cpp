// The challenge pack that ships with the game, played as a player plays it through the real window:
// Play, the challenge card, the pack, its first level; the level's pad is drawn ahead, the character
// walks onto it and the level is recorded as completed with its time; the level-won pop-up names the
// level and its time, stays through Escape, and its "Next" button builds the second level (its wall
// stands where the pad was) with the player back at the spawn; back in the menu the pack shows the
// level completed with its record time and the next one open. A level built in the challenge builder
// is saved, tested and built again from what was saved.
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/ChallengeGuis.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/ChallengeModeMenu.h"
#include "Boltvale/menus/ChallengePack.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "PictureFile.h"
#include "ProgramFolders.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/io/PathGlobals.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "gui/PopUpManager.h"
#include "physics/PhysicsBase.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamUgc.h"
#include "ugc/ProgressionManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/WorldManager.h"

#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/LookSteering.h"
#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern MyPlayer* g_rigworkMyPlayer;

namespace challenge_program_test {

namespace {

namespace drive = menu_driver;
using frame_readback::Frame;

const Uuid kPack = Uuid::fromString("a21a5191-0e40-49f1-8c26-3b0c1a5968f5");
const Uuid kFirstLevel = Uuid::fromString("f5c38cff-7531-4c60-bb39-76b704276800");
const Uuid kSecondLevel = Uuid::fromString("41c0ad7e-b15a-4ab1-bd3a-5524f7f7ca34");

class ChallengeProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_user.path());
  }

  int runWith(const std::function<void(Rigwork&)>& onFrame) {
    GameProgramHooks hooks;
    hooks.onFrameEnded = m_onFrameEnded;
    int iFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == 6000) game.getWindow()->postQuit();
      onFrame(game);
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    const int iResult = runGameProgram(2, arrArgs, hooks);
    m_sLog = readAll(g_sLogFilePath);
    if (iResult == 0 && !HasFailure()) start_cache::publish(m_user.path());
    return iResult;
  }

  static bool inMenu(Rigwork& game) {
    return game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown();
  }

  static ChallengeModeMenu* challengeMenu(Rigwork& game) {
    auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
    return pMenu != nullptr && pMenu->getRootGui() != nullptr ? pMenu->getRootGui()->getChallengeMenu()
                                                              : nullptr;
  }

  // A click on the builder page's row of the level with this local id, once the page lists its
  // levels: true once clicked. A list that is there without the level fails the test.
  static bool clickBuilderLevelRow(Rigwork& game, const Uuid& id) {
    ChallengeModeMenu* pMenu = challengeMenu(game);
    auto* pBox = dynamic_cast<MyGUI::ItemBox*>(drive::visible("ChallengeBuilderLevelList"));
    if (pMenu == nullptr || pBox == nullptr) return false;
    ItemListBox& list = pMenu->getBuilder().getLevelList();
    for (size_t u = 0; u < list.getItemCount(); ++u)
      if (list.getItemData(u)->id == id)
        if (MyGUI::Widget* pRow = pBox->getWidgetByIndex(u)) {
          const MyGUI::IntPoint point = drive::middle(pRow);
          drive::click(point.left, point.top);
          return true;
        }
    ADD_FAILURE() << "the level is not listed";
    return false;
  }

  // From the main menu to the challenge page as a player gets there, one move a call: focus the
  // window once the menu shows, click "Play", click the challenge card. True once the card was
  // clicked; iPhase (0 at first) and iWait (the frames since the last move, reset here) carry the
  // way between calls.
  static bool toChallengePage(Rigwork& game, int& iPhase, int& iWait) {
    switch (iPhase) {
    case 0:
      if (!inMenu(game)) return false;
      drive::focus();
      break;
    case 1:
      if (iWait < 3) return false;
      if (!drive::clickWidget("Play")) {
        ADD_FAILURE() << "no Play button in the menu";
        return false;
      }
      break;
    default: {
      MyGUI::Widget* pCard = drive::visible("Challenge");
      if (pCard == nullptr) return false;
      const MyGUI::IntPoint point = drive::middle(pCard->findWidget("ClickArea"));
      drive::click(point.left, point.top);
      iWait = 0;
      return true;
    }
    }
    ++iPhase;
    iWait = 0;
    return false;
  }

  // The row of the challenge page's pack list that shows the pack of this id, -1 while it shows
  // none; bPublished: whether the row tells of a workshop item.
  static int packRow(Rigwork& game, const Uuid& pack, bool& bPublished) {
    ChallengeModeMenu* pMenu = challengeMenu(game);
    if (pMenu == nullptr) return -1;
    for (size_t u = 0; u < pMenu->getPackList().getItemCount(); ++u)
      if (const ItemListBox::ItemData* pData = pMenu->getPackList().getItemData(u); pData->id == pack) {
        bPublished = pData->bHasWorkshopItem;
        return int(u);
      }
    return -1;
  }

  TempDir m_user;
  std::string m_sLog;
  // Run at the end of every frame, once the logic task has finished, when set.
  std::function<void(Rigwork&)> m_onFrameEnded;
};

// The share of pixels in the lower middle of the frame that show the pad's yellow rim (the grey sky
// and the green field are not yellow).
double padShare(const Frame& frame) {
  int iPad = 0, iAll = 0;
  for (uint32_t y = frame.uHeight / 2 + 8; y < frame.uHeight * 3 / 4; y += 2)
    for (uint32_t x = frame.uWidth * 3 / 8; x < frame.uWidth * 5 / 8; x += 2) {
      const auto rgb = frame.at(int(x), int(y));
      iPad += rgb[0] > rgb[2] + 80 && rgb[1] > rgb[2] + 60 && rgb[0] > 150;
      ++iAll;
    }
  return iAll != 0 ? double(iPad) / iAll : 0.0;
}

// The share of pixels in the band just below the horizon that are a plain grey, as the second
// level's wall is (the green field, the yellow pad and the sky above are not).
double wallShare(const Frame& frame) {
  int iWall = 0, iAll = 0;
  for (uint32_t y = frame.uHeight / 2 + 4; y < frame.uHeight / 2 + frame.uHeight / 10; y += 2)
    for (uint32_t x = frame.uWidth * 3 / 8; x < frame.uWidth * 5 / 8; x += 2) {
      const auto rgb = frame.at(int(x), int(y));
      const int iLow = std::min({rgb[0], rgb[1], rgb[2]}), iHigh = std::max({rgb[0], rgb[1], rgb[2]});
      iWall += iHigh - iLow < 24 && iHigh > 40;
      ++iAll;
    }
  return iAll != 0 ? double(iWall) / iAll : 0.0;
}

// The share of the pixels around the middle of the view, a little below it, that show the green field.
double fieldShare(const Frame& frame) {
  int iField = 0, iAll = 0;
  for (uint32_t y = frame.uHeight / 2; y < frame.uHeight * 5 / 8; y += 2)
    for (uint32_t x = frame.uWidth * 3 / 8; x < frame.uWidth * 5 / 8; x += 2) {
      const auto rgb = frame.at(int(x), int(y));
      iField += rgb[1] > rgb[0] + 40 && rgb[1] > rgb[2] + 40;
      ++iAll;
    }
  return iAll != 0 ? double(iField) / iAll : 0.0;
}

// The field a player walks on reaches well past the spawn on every side (the way around the
// second level's wall may be taken on either side): the view turns to a ground point left of,
// behind and right of the spawn in turn, and for each keeps the share of the view that shows the
// field and whether a ray down at the point meets ground to stand on. True once all are kept.
bool lookAroundTheField(Rigwork& game, int& iWait, std::vector<double>& vecField,
                        std::vector<bool>& vecGround) {
  static const Vec3 arrPoints[] = {{-10.0f, -2.0f, 0.0f}, {0.0f, -10.0f, 0.0f}, {10.0f, -6.0f, 0.0f}};
  if (vecField.size() >= std::size(arrPoints)) return true;
  MyPlayer& player = *g_rigworkMyPlayer;
  const Vec3& point = arrPoints[vecField.size()];
  if (!look_steering::steer(player, point) || iWait < 30) return false;
  const Frame frame = frame_readback::readFrame(game);
  if (!frame.valid()) return false;
  if (vecField.empty()) frame_readback::keepShot(frame, "challenge-field-left");
  vecField.push_back(fieldShare(frame));
  const std::shared_ptr<Character> pCharacter = player.getCharacter();
  PhysicsBase* pPhysics = pCharacter ? getWorldPhysics(pCharacter->getWorldId()) : nullptr;
  RaycastResult hit;
  vecGround.push_back(
      pPhysics != nullptr &&
      pPhysics->raycast(btVector3(point.x, point.y, 5.0f), btVector3(0.0f, 0.0f, -10.0f), hit, -1) &&
      hit.valid != 0);
  iWait = 0;
  return false;
}

ChallengeMessageGui* shownMessage() {
  auto* pMessage = g_rigworkInGameGuiManager != nullptr
                       ? dynamic_cast<ChallengeMessageGui*>(g_rigworkInGameGuiManager->getExclusiveGui())
                       : nullptr;
  return pMessage != nullptr && pMessage->isActive() ? pMessage : nullptr;
}

TEST(ChallengeTimeText, MinutesSecondsAndCutMilliseconds) {
  const std::pair<double, const char*> arrCases[] = {{0.0, "00:00:000"},     {61.5, "01:01:500"},
                                                     {60.0625, "01:00:062"}, {0.0078125, "00:00:007"},
                                                     {7500.0, "125:00:000"}, {599.999, "09:59:999"}};
  for (const auto& [dSeconds, szText] : arrCases)
    EXPECT_EQ(formatChallengeTime(dSeconds), szText) << dSeconds;
}

// The texts of the level list's heading row (those above the list), left to right and joined by
// spaces; each text that is wider than its box, or whose box runs into the next one, is named.
void readCountRow(MyGUI::Widget* pPanel, std::string& sRow, std::string& sProblems) {
  if (pPanel == nullptr) return;
  const MyGUI::Widget* pList = pPanel->findWidget("ChallengesList");
  std::vector<MyGUI::TextBox*> vecTexts;
  for (size_t u = 0; u < pPanel->getChildCount(); ++u) {
    auto* pText = pPanel->getChildAt(u)->castType<MyGUI::TextBox>(false);
    if (pText == nullptr || !pText->getVisible() || pText->getCaption().empty()) continue;
    if (pList != nullptr && pText->getBottom() > pList->getTop()) continue;
    vecTexts.push_back(pText);
  }
  std::sort(vecTexts.begin(), vecTexts.end(),
            [](const MyGUI::TextBox* a, const MyGUI::TextBox* b) { return a->getLeft() < b->getLeft(); });
  for (size_t u = 0; u < vecTexts.size(); ++u) {
    const std::string sText = vecTexts[u]->getCaption().asUTF8();
    sRow += (u == 0 ? "" : " ") + sText;
    if (vecTexts[u]->getTextSize().width > vecTexts[u]->getWidth()) sProblems += "\"" + sText + "\" is cut; ";
    if (u + 1 < vecTexts.size() && vecTexts[u]->getRight() > vecTexts[u + 1]->getLeft())
      sProblems += "\"" + sText + "\" runs into the next text; ";
  }
}

TEST_F(ChallengeProgram, TheFirstLevelIsPlayedFromTheMenuCompletedOnItsPadAndRecorded) {
  enum class Step {
    WaitForMenu,
    Play,
    ChallengeCard,
    OpenPack,
    PlayLevel,
    Loading,
    Walking,
    Message,
    EscapeKept,
    NextLevel,
    FieldAround,
    Leaving,
    Reopen,
    Record,
    Ending
  };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iWalked = 0;
  bool bWalking = false, bSecondRun = false;
  double fPadBefore = -1.0, fWallBefore = -1.0, fWallAfter = -1.0;
  // The field seen at ground points around the spawn (left, behind, right of it), by point.
  std::vector<double> vecFieldAround;
  std::vector<bool> vecGroundAround;
  std::string sLevelShown, sMessageLevel, sMessageTime, sMessageNext, sRecordShown, sNameShown, sRowShown;
  // The count over the level list as the player reads it, left to right, and what of it is cut or
  // drawn over another of its texts.
  std::string sCountRow, sCountProblems;
  bool bKeptThroughEscape = false;
  Vec3 spawnAfterNext(99.0f, 99.0f, 99.0f);
  std::vector<bool> vecCompleted, vecLocked;
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              switch (eStep) {
              case Step::WaitForMenu:
                if (!inMenu(game)) return;
                drive::focus();
                next(Step::Play);
                return;
              case Step::Play:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Play"));
                next(Step::ChallengeCard);
                return;
              case Step::ChallengeCard: {
                MyGUI::Widget* pCard = drive::visible("Challenge");
                if (pCard == nullptr) return;
                MyGUI::Widget* pArea = pCard->findWidget("ClickArea");
                ASSERT_NE(pArea, nullptr);
                const MyGUI::IntPoint point = drive::middle(pArea);
                drive::click(point.left, point.top);
                next(Step::OpenPack);
                return;
              }
              case Step::OpenPack: {
                if (iWait < 3 || drive::visible("ChallengePackPanel") == nullptr) return;
                ChallengeModeMenu* pMenu = challengeMenu(game);
                ASSERT_NE(pMenu, nullptr);
                ASSERT_NE(pMenu->getPackList().getSelectedData(), nullptr) << "no challenge pack listed";
                EXPECT_EQ(pMenu->getPackList().getSelectedData()->id, kPack);
                EXPECT_EQ(pMenu->getPackList().getSelectedData()->uLevelCount, 3u);
                ASSERT_TRUE(drive::clickWidget("SelectChallengePack"));
                next(Step::PlayLevel);
                return;
              }
              case Step::PlayLevel: {
                MyGUI::Widget* pInfo = drive::visible("ChallengeInfoPanel");
                if (iWait < 3 || pInfo == nullptr) return;
                ChallengeModeMenu* pMenu = challengeMenu(game);
                ASSERT_NE(pMenu, nullptr);
                const ItemListBox::ItemData* pLevel = pMenu->getLevelList().getSelectedData();
                ASSERT_NE(pLevel, nullptr);
                if (bSecondRun) {
                  for (size_t u = 0; u < pMenu->getLevelList().getItemCount(); ++u) {
                    vecCompleted.push_back(pMenu->getLevelList().getItemData(u)->bCompleted);
                    vecLocked.push_back(pMenu->getLevelList().getItemData(u)->bLocked);
                  }
                  sLevelShown = pLevel->sTitle;
                  // The first level's row is clicked: its record shows.
                  auto* pBox = dynamic_cast<MyGUI::ItemBox*>(drive::visible("ChallengesList"));
                  ASSERT_NE(pBox, nullptr);
                  MyGUI::Widget* pRow = pBox->getWidgetByIndex(0);
                  ASSERT_NE(pRow, nullptr);
                  const MyGUI::IntPoint point = drive::middle(pRow);
                  drive::click(point.left, point.top);
                  next(Step::Record);
                  return;
                }
                EXPECT_EQ(pLevel->id, kFirstLevel);
                // The selected level's name heads the panel beside the list and its row, whole.
                sNameShown = drive::caption(pInfo->findWidget("ChallengeName"));
                if (auto* pLevels = dynamic_cast<MyGUI::ItemBox*>(drive::visible("ChallengesList")))
                  if (MyGUI::Widget* pFirstRow = pLevels->getWidgetByIndex(0))
                    sRowShown = drive::caption(pFirstRow->findWidget("Title"));
                readCountRow(drive::visible("ChallengePanel"), sCountRow, sCountProblems);
                MyGUI::Widget* pPlay = pInfo->findWidget("Play");
                ASSERT_NE(pPlay, nullptr);
                const MyGUI::IntPoint point = drive::middle(pPlay);
                drive::click(point.left, point.top);
                next(Step::Loading);
                return;
              }
              case Step::Loading:
                if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
                    g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
                  return;
                drive::focus();
                next(Step::Walking);
                return;
              case Step::Walking: {
                MyPlayer& player = *g_rigworkMyPlayer;
                if (iWait < 30) return; // the level's creations are built and drawn
                if (fPadBefore < 0.0) {
                  const Frame frame = frame_readback::readFrame(game);
                  frame_readback::keepShot(frame, "challenge-level-start");
                  fPadBefore = padShare(frame);
                  fWallBefore = wallShare(frame);
                }
                // Face the pad at eye height, then walk until the level is recorded.
                if (!bWalking) {
                  const Vec3 eye = player.getEyePosition();
                  if (!look_steering::steer(player, Vec3(0.0f, 8.0f, eye.z))) return;
                  drive::key(SDL_SCANCODE_W, SDLK_w, true);
                  bWalking = true;
                }
                ++iWalked;
                if (g_rigworkProgressionManager->isLevelCompleted(kPack, kFirstLevel) || iWalked > 1200) {
                  drive::key(SDL_SCANCODE_W, SDLK_w, false);
                  next(Step::Message);
                }
                return;
              }
              case Step::Message: {
                ChallengeMessageGui* pMessage = shownMessage();
                if (pMessage == nullptr && iWait < 400) return;
                ASSERT_NE(pMessage, nullptr) << "no level-won pop-up";
                if (iWait < 10) return; // its texts are set and drawn
                frame_readback::keepShot(frame_readback::readFrame(game), "challenge-level-done");
                if (MyGUI::Widget* p = drive::visible("LevelName")) sMessageLevel = drive::caption(p);
                if (MyGUI::Widget* p = drive::visible("Time")) sMessageTime = drive::caption(p);
                if (MyGUI::Widget* p = drive::visible("Next")) sMessageNext = drive::caption(p);
                drive::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
                next(Step::EscapeKept);
                return;
              }
              case Step::EscapeKept:
                if (iWait < 10) return;
                bKeptThroughEscape = shownMessage() != nullptr;
                ASSERT_TRUE(drive::clickWidget("Next"));
                next(Step::NextLevel);
                return;
              case Step::NextLevel: {
                MyPlayer& player = *g_rigworkMyPlayer;
                if (iWait < 40 || shownMessage() != nullptr) {
                  ASSERT_LT(iWait, 600) << "the pop-up stays after Next";
                  return;
                }
                const Vec3 eye = player.getEyePosition();
                if (spawnAfterNext.x > 90.0f) spawnAfterNext = eye;
                if (!look_steering::steer(player, Vec3(0.0f, 8.0f, eye.z))) return;
                const Frame frame = frame_readback::readFrame(game);
                frame_readback::keepShot(frame, "challenge-next-level");
                fWallAfter = wallShare(frame);
                next(Step::FieldAround);
                return;
              }
              case Step::FieldAround: {
                if (!lookAroundTheField(game, iWait, vecFieldAround, vecGroundAround)) return;
                auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
                ASSERT_NE(pPlay, nullptr);
                pPlay->requestLeave();
                next(Step::Leaving);
                return;
              }
              case Step::Leaving:
                if (!inMenu(game)) return;
                drive::focus();
                next(Step::Reopen);
                return;
              case Step::Reopen:
                if (iWait < 3) return;
                bSecondRun = true;
                ASSERT_TRUE(drive::clickWidget("Play"));
                next(Step::ChallengeCard);
                return;
              case Step::Record:
                if (iWait < 5) return;
                if (MyGUI::Widget* pTime = drive::visible("RecordTime")) sRecordShown = drive::caption(pTime);
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              case Step::Ending:
                return;
              }
            }),
            0);
  EXPECT_EQ(eStep, Step::Ending) << m_sLog;
  EXPECT_GT(fPadBefore, 0.05) << "the level's pad is drawn ahead of the player";
  EXPECT_EQ(sNameShown, "Walk to the pad");
  EXPECT_EQ(sRowShown, "Walk to the pad");
  EXPECT_NE(m_sLog.find("Challenge level 'Walk to the pad' completed in "), std::string::npos) << m_sLog;
  EXPECT_EQ(m_sLog.find("Load failed"), std::string::npos) << m_sLog;
  EXPECT_EQ(m_sLog.find("cannot be read and is refused"), std::string::npos) << m_sLog;

  // The pop-up told the player which level was won and in what time, and offered the next level;
  // Escape did not close it; Next put the player back at the spawn before the second level's wall.
  EXPECT_EQ(sMessageLevel, "Walk to the pad");
  EXPECT_EQ(sMessageNext, "Next level");
  EXPECT_TRUE(bKeptThroughEscape);
  EXPECT_LT(std::hypot(spawnAfterNext.x, spawnAfterNext.y), 1.0f)
      << spawnAfterNext.x << ", " << spawnAfterNext.y;
  EXPECT_LT(fWallBefore, 0.2);
  EXPECT_GT(fWallAfter, 0.5) << "the second level's wall stands ahead";
  ASSERT_EQ(vecFieldAround.size(), 3u);
  EXPECT_GT(vecFieldAround[0], 0.8) << "the field to the left of the spawn";
  EXPECT_GT(vecFieldAround[1], 0.8) << "the field behind the spawn";
  EXPECT_GT(vecFieldAround[2], 0.8) << "the field to the right of the spawn";
  EXPECT_EQ(vecGroundAround, (std::vector<bool>{true, true, true})) << "ground to stand on at each";

  // The completion is in the pack's progress file: a time a walk of some metres takes, and the
  // checksum of the level's files.
  Json::Value progress;
  std::ifstream file(m_user / "user/User/DefaultUser/Progress" / (kPack.toString() + ".json"));
  ASSERT_TRUE(file.good());
  file >> progress;
  const Json::Value& entry = progress[kFirstLevel.toString()];
  ASSERT_TRUE(entry.isObject()) << progress.toStyledString();
  EXPECT_GT(entry["time"].asDouble(), 1.0);
  EXPECT_LT(entry["time"].asDouble(), 30.0);
  EXPECT_NE(entry["checksum"].asUInt(), 0u);
  EXPECT_EQ(sMessageTime, formatChallengeTime(entry["time"].asDouble()));
  EXPECT_EQ(sRecordShown, formatChallengeTime(entry["time"].asDouble()));
  EXPECT_FALSE(progress.isMember(kSecondLevel.toString()));

  // Back in the menu: the first level shows completed, the second is open and selected.
  EXPECT_EQ(vecCompleted, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(vecLocked, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(sLevelShown, "Around the wall");
  EXPECT_EQ(sCountRow, "Levels completed 0 / 3");
  EXPECT_EQ(sCountProblems, "");
}

// The pack's last level, open once the first two are completed: the player reaches its pad (put
// there at once: the walk around its walls is the first test's kind), the pop-up says the pack is
// complete and offers the way back to the menu, which its button takes; the level is the first
// pack's reward level, so its six garments are now the player's.
TEST_F(ChallengeProgram, TheLastLevelCompletesThePackRewardsItsGarmentsAndLeadsBackToTheMenu) {
  const std::filesystem::path user = m_user / "user" / "User" / "DefaultUser";
  std::filesystem::create_directories(user / "Progress");
  writeAll(user / "Progress" / (kPack.toString() + ".json"),
           "{\"" + kFirstLevel.toString() + "\": {\"time\": 4.5}, \"" + kSecondLevel.toString() +
               "\": {\"time\": 9.25}}");
  const Uuid kLastLevel = Uuid::fromString("e666d218-855a-4ee8-9816-72a322de4f0f");
  enum class Step {
    WaitForMenu,
    Play,
    ChallengeCard,
    OpenPack,
    PlayLevel,
    Loading,
    Goal,
    Message,
    Reset,
    Back,
    Ending
  };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iCompletions = 0;
  std::string sSelected, sTitle, sNext;
  Vec3 afterReset(99.0f);
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              if (eStep != Step::Ending && eStep != Step::Loading && iWait > 900) {
                ADD_FAILURE() << "step " << int(eStep) << " timed out";
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              }
              switch (eStep) {
              case Step::WaitForMenu:
                if (!inMenu(game)) return;
                drive::focus();
                next(Step::Play);
                return;
              case Step::Play:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Play"));
                next(Step::ChallengeCard);
                return;
              case Step::ChallengeCard: {
                MyGUI::Widget* pCard = drive::visible("Challenge");
                if (pCard == nullptr) return;
                const MyGUI::IntPoint point = drive::middle(pCard->findWidget("ClickArea"));
                drive::click(point.left, point.top);
                next(Step::OpenPack);
                return;
              }
              case Step::OpenPack:
                if (iWait < 3 || drive::visible("ChallengePackPanel") == nullptr) return;
                ASSERT_TRUE(drive::clickWidget("SelectChallengePack"));
                next(Step::PlayLevel);
                return;
              case Step::PlayLevel: {
                ChallengeModeMenu* pMenu = challengeMenu(game);
                MyGUI::Widget* pInfo = drive::visible("ChallengeInfoPanel");
                if (iWait < 3 || pMenu == nullptr || pInfo == nullptr) return;
                const ItemListBox::ItemData* pLevel = pMenu->getLevelList().getSelectedData();
                ASSERT_NE(pLevel, nullptr);
                sSelected = pLevel->sTitle;
                const MyGUI::IntPoint point = drive::middle(pInfo->findWidget("Play"));
                drive::click(point.left, point.top);
                next(Step::Loading);
                return;
              }
              case Step::Loading:
                if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
                    g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
                  return;
                drive::focus();
                next(Step::Goal);
                return;
              case Step::Goal: {
                if (iWait < 30) return;
                const std::shared_ptr<Character> pCharacter =
                    g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId());
                ASSERT_NE(pCharacter, nullptr);
                if (iWait == 30) pCharacter->requestTeleport(Vec3(0.0f, 28.0f, 0.8f));
                if (shownMessage() == nullptr) return;
                next(Step::Message);
                return;
              }
              case Step::Message:
                if (iWait < 10) return;
                // The first time the player tries the level again; then goes back to the menu.
                if (++iCompletions == 1) {
                  ASSERT_TRUE(drive::clickWidget("Reset"));
                  next(Step::Reset);
                  return;
                }
                frame_readback::keepShot(frame_readback::readFrame(game), "challenge-pack-complete");
                if (MyGUI::Widget* p = drive::visible("Title")) sTitle = drive::caption(p);
                if (MyGUI::Widget* p = drive::visible("Next")) sNext = drive::caption(p);
                ASSERT_TRUE(drive::clickWidget("Next"));
                next(Step::Back);
                return;
              case Step::Reset:
                if (iWait < 20 || shownMessage() != nullptr) return;
                afterReset = g_rigworkMyPlayer->getEyePosition();
                next(Step::Goal);
                return;
              case Step::Back:
                if (!inMenu(game)) return;
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              default:
                return;
              }
            }),
            0);
  EXPECT_EQ(eStep, Step::Ending) << m_sLog;
  EXPECT_EQ(sSelected, "The long way");
  EXPECT_EQ(iCompletions, 2) << "completed, tried again and completed again";
  EXPECT_LT(std::hypot(afterReset.x, afterReset.y), 1.0f) << "Reset put the player back at the spawn";
  EXPECT_EQ(sTitle, "Challenge pack complete!");
  EXPECT_EQ(sNext, "Back to the menu");
  EXPECT_TRUE(g_rigworkProgressionManager == nullptr ||
              g_rigworkProgressionManager->isLevelCompleted(kPack, kLastLevel));
  Json::Value progress;
  std::ifstream(user / "Progress" / (kPack.toString() + ".json")) >> progress;
  EXPECT_TRUE(progress[kLastLevel.toString()].isMember("time")) << progress.toStyledString();
  // The six reward garments were granted into the user's unlock file, none refused.
  EXPECT_TRUE(std::filesystem::exists(user / "unlock")) << m_sLog;
  EXPECT_EQ(m_sLog.find("dosent exist"), std::string::npos) << m_sLog;
  EXPECT_EQ(m_sLog.find("to unlock file"), std::string::npos) << m_sLog;
}

// A pack of the player's own is shared through the challenge menu: Share, yes, yes to the upgrade of
// its old format, a progress pop-up while its folder is copied into the workshop folder; the copy
// is workshop item 1 with its description, the pack's own description knows the item, its row now
// offers Update, and the workshop browser lists the pack.
TEST_F(ChallengeProgram, AnOwnPackIsSharedIntoTheWorkshopFolderAndTheBrowserListsIt) {
  const std::filesystem::path user = m_user / "user" / "User" / "DefaultUser";
  const Uuid ownPack = Uuid::fromString("5e1f0c2a-7b3d-4e8f-9a10-2b3c4d5e6f70");
  std::filesystem::create_directories(user / "Challenges" / "MyPack");
  writeAll(user / "Challenges" / "MyPack" / "description.json",
           R"({"type": "Challenge Pack", "name": "My pack", "description": "Two walls", "localId": ")" +
               ownPack.toString() + R"(", "version": 0})");
  writeAll(user / "Challenges" / "MyPack" / "challengePack.json", R"({"levelList": []})");
  enum class Step {
    WaitForMenu,
    SelectOwn,
    Share,
    Confirm,
    Upgrade,
    Copying,
    Reselect,
    Caption,
    Browse,
    Ending
  };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iPhase = 0;
  std::string sShareCaption, sBrowserText;
  bool bProgressShown = false;
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              // The menu comes after the start-up's content scan, which a loaded machine slows.
              if (eStep != Step::Ending && iWait > (eStep == Step::WaitForMenu ? 6000 : 600)) {
                ADD_FAILURE() << "step " << int(eStep) << " timed out";
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              }
              switch (eStep) {
              case Step::WaitForMenu:
                if (toChallengePage(game, iPhase, iWait)) next(Step::SelectOwn);
                return;
              case Step::SelectOwn:
              case Step::Reselect: {
                auto* pBox = dynamic_cast<MyGUI::ItemBox*>(drive::visible("ChallengePackList"));
                bool bPublished = false;
                const int iRow = packRow(game, ownPack, bPublished);
                if (iWait < 3 || challengeMenu(game) == nullptr || pBox == nullptr) return;
                ASSERT_GE(iRow, 0) << "the own pack is not listed";
                MyGUI::Widget* pRow = pBox->getWidgetByIndex(size_t(iRow));
                ASSERT_NE(pRow, nullptr);
                const MyGUI::IntPoint point = drive::middle(pRow);
                drive::click(point.left, point.top);
                next(eStep == Step::SelectOwn ? Step::Share : Step::Caption);
                return;
              }
              case Step::Caption:
                if (iWait < 5) return;
                if (MyGUI::Widget* pShare = drive::visible("ShareChallengePack"))
                  sShareCaption = drive::caption(pShare);
                ASSERT_TRUE(drive::clickWidget("BrowseMods"));
                next(Step::Browse);
                return;
              case Step::Share:
                if (iWait < 5) return;
                ASSERT_TRUE(drive::clickWidget("ShareChallengePack"));
                next(Step::Confirm);
                return;
              case Step::Confirm:
              case Step::Upgrade:
                // The share question, then the upgrade question of the old format.
                if (iWait < 5 || drive::visible("Yes") == nullptr) return;
                ASSERT_TRUE(drive::clickWidget("Yes"));
                next(eStep == Step::Confirm ? Step::Upgrade : Step::Copying);
                return;
              case Step::Copying: {
                bProgressShown = bProgressShown || drive::visible("LoadingBar") != nullptr;
                ChallengeModeMenu* pMenu = challengeMenu(game);
                if (pMenu == nullptr || pMenu->getUploadHandle() != 0 || iWait < 5) return;
                next(Step::Reselect);
                return;
              }
              case Step::Browse:
                if (iWait < 5 || drive::visible("Message") == nullptr) return;
                sBrowserText = drive::caption(drive::visible("Message"));
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              default:
                return;
              }
            }),
            0);
  // The copy in the workshop folder: the pack's files, its description with the item's id.
  const std::filesystem::path item = user / "Workshop" / "1";
  EXPECT_TRUE(std::filesystem::exists(item / "challengePack.json")) << m_sLog;
  Json::Value published, own;
  std::ifstream(item / "description.json") >> published;
  std::ifstream(user / "Challenges" / "MyPack" / "description.json") >> own;
  EXPECT_EQ(published["fileId"].asUInt64(), 1u);
  EXPECT_EQ(published["name"].asString(), "My pack");
  EXPECT_EQ(own["fileId"].asUInt64(), 1u);
  EXPECT_EQ(own["version"].asUInt(), 1u) << "upgraded before sharing";
  EXPECT_TRUE(bProgressShown);
  EXPECT_EQ(sShareCaption, "Update");
  EXPECT_NE(sBrowserText.find("My pack"), std::string::npos) << sBrowserText;
  EXPECT_NE(sBrowserText.find("Workshop"), std::string::npos) << sBrowserText;
}

// A pack that appears in the workshop folder while the menu runs is downloaded: the rescan finds
// it, its copy runs in the background under the "Downloading" progress pop-up (held here at its
// first chunk so that the pop-up can be seen), and the pack then loads from its own install folder.
TEST_F(ChallengeProgram, APackPublishedInTheWorkshopFolderIsDownloadedWithItsProgressShown) {
  const std::filesystem::path user = m_user / "user" / "User" / "DefaultUser";
  const Uuid pack = Uuid::fromString("5e1f0c2a-7b3d-4e8f-9a10-2b3c4d5e6f72");
  enum class Step { WaitForMenu, Downloading, Arrived, Ending };
  Step eStep = Step::WaitForMenu;
  int iWait = 0;
  int iShown = 0;
  std::atomic<bool> bRelease{false};
  std::string sTitle, sMessage, sFolder;
  frame_readback::Frame frame;
  MyGUI::IntCoord box;
  // The rescan that finds the pack runs every 2 s of game time: the steps after the menu wait by
  // the clock, not by frames.
  auto stepStart = std::chrono::steady_clock::now();
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
    stepStart = std::chrono::steady_clock::now();
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              const bool bLate = eStep == Step::WaitForMenu ? iWait > 6000
                                                            : std::chrono::steady_clock::now() - stepStart >
                                                                  std::chrono::seconds(30);
              if (eStep != Step::Ending && bLate) {
                ADD_FAILURE() << "step " << int(eStep) << " timed out; service "
                              << (g_rigworkSteamWorkshopManager->getContentService() != nullptr)
                              << ", downloads " << g_rigworkSteamWorkshopManager->getDownloads().size()
                              << ", items " << g_rigworkSteamWorkshopManager->getWorkshopItems().size();
                bRelease = true;
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              }
              switch (eStep) {
              case Step::WaitForMenu: {
                if (!inMenu(game)) return;
                SteamUgc* pService = g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getUgc() : nullptr;
                ASSERT_NE(pService, nullptr);
                // Bounded, so that a failing test never holds the shutdown.
                pService->setChunkHook([&bRelease](uint64_t, uint64_t) {
                  for (int i = 0; i < 20000 && !bRelease; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
                const std::filesystem::path item = user / "Workshop" / "7";
                std::filesystem::create_directories(item / "Data");
                writeAll(item / "challengePack.json", R"({"levelList": []})");
                writeAll(item / "Data" / "filler.bin", std::string(3 * SteamUgc::kChunkBytes, 'f'));
                writeAll(item / "description.json",
                         R"({"type": "Challenge Pack", "name": "Downloaded pack", "localId": ")" +
                             pack.toString() + R"(", "version": 1})");
                next(Step::Downloading);
                return;
              }
              case Step::Downloading: {
                const PopUpManager::PopUpRequest* pShown =
                    g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
                if (pShown == nullptr || pShown->iKind != PopUpManager::Kind_LoadingBar) {
                  iShown = 0;
                  return;
                }
                if (++iShown < 8) return; // laid out and drawn
                sTitle = pShown->sTitle;
                sMessage = pShown->sMessage;
                frame = frame_readback::readFrame(game);
                if (MyGUI::Widget* pRoot = g_rigworkPopUpManager->getCurrentRoot())
                  box = pRoot->getAbsoluteCoord();
                bRelease = true;
                next(Step::Arrived);
                return;
              }
              case Step::Arrived: {
                const std::shared_ptr<UgcBase> pPack =
                    g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getContentByLocalId(pack) : nullptr;
                if (pPack == nullptr || g_rigworkPopUpManager->isActive()) return;
                sFolder = pPack->m_sFolderPath;
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              }
              default:
                return;
              }
            }),
            0);
  frame_readback::keepShot(frame, "workshop-download");
  EXPECT_EQ(sTitle, "#{STEAM_WORKSHOP_DOWNLOADING}") << m_sLog;
  EXPECT_EQ(sMessage, "Downloaded pack");
  EXPECT_EQ(std::filesystem::path(sFolder), user / "WorkshopContent" / "7");
  EXPECT_TRUE(std::filesystem::exists(user / "WorkshopContent" / "7" / "Data" / "filler.bin"));
  ASSERT_TRUE(frame.valid());
  ASSERT_GT(box.width, 0);
  EXPECT_GT(frame_readback::boxShares(frame, box.left, box.top, box.width, box.height, {255, 255, 255})
                .fUnlikeBackdrop,
            0.01);
}

// The challenge menu's workshop button shows the folder's packs one at a time: the player's Yes on a
// subscribed pack unsubscribes from it (it leaves the content list and its copy the install folder,
// the choice is kept in the folder's subscriptions) and the same pack is shown again, now not
// subscribed to.
TEST_F(ChallengeProgram, TheWorkshopBrowserUnsubscribesFromAPackAtThePlayersYes) {
  const std::filesystem::path user = m_user / "user" / "User" / "DefaultUser";
  const Uuid sharedPack = Uuid::fromString("5e1f0c2a-7b3d-4e8f-9a10-2b3c4d5e6f71");
  std::filesystem::create_directories(user / "Workshop" / "5");
  writeAll(user / "Workshop" / "5" / "description.json",
           R"({"type": "Challenge Pack", "name": "Shared pack", "localId": ")" + sharedPack.toString() +
               R"(", "version": 1, "fileId": 5})");
  writeAll(user / "Workshop" / "5" / "challengePack.json", R"({"levelList": []})");
  enum class Step { WaitForMenu, Play, ChallengeCard, Browse, Answer, Again, Ending };
  Step eStep = Step::WaitForMenu;
  int iWait = 0;
  std::string sFirst, sAgain;
  bool bListedBefore = false, bListedAfter = true;
  bool bCopyBefore = false, bCopyAfter = true;
  const std::filesystem::path copy = user / "WorkshopContent" / "5";
  frame_readback::Frame frame;
  MyGUI::IntCoord box;
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  auto listed = [&] {
    return g_rigworkUgcManager != nullptr && g_rigworkUgcManager->getContentByLocalId(sharedPack) != nullptr;
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              // The menu comes after the start-up's content scan, which a loaded machine slows.
              if (eStep != Step::Ending && iWait > (eStep == Step::WaitForMenu ? 6000 : 600)) {
                ADD_FAILURE() << "step " << int(eStep) << " timed out";
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              }
              switch (eStep) {
              case Step::WaitForMenu:
                if (!inMenu(game)) return;
                drive::focus();
                next(Step::Play);
                return;
              case Step::Play:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Play"));
                next(Step::ChallengeCard);
                return;
              case Step::ChallengeCard: {
                MyGUI::Widget* pCard = drive::visible("Challenge");
                if (pCard == nullptr) return;
                const MyGUI::IntPoint point = drive::middle(pCard->findWidget("ClickArea"));
                drive::click(point.left, point.top);
                next(Step::Browse);
                return;
              }
              case Step::Browse:
                if (iWait < 5 || drive::visible("BrowseMods") == nullptr) return;
                bListedBefore = listed();
                bCopyBefore = std::filesystem::is_directory(copy);
                ASSERT_TRUE(drive::clickWidget("BrowseMods"));
                next(Step::Answer);
                return;
              case Step::Answer:
                if (iWait < 5 || drive::visible("Message") == nullptr || drive::visible("Yes") == nullptr)
                  return;
                sFirst = drive::caption(drive::visible("Message"));
                frame = frame_readback::readFrame(game);
                if (g_rigworkPopUpManager && g_rigworkPopUpManager->getCurrentRoot())
                  box = g_rigworkPopUpManager->getCurrentRoot()->getAbsoluteCoord();
                ASSERT_TRUE(drive::clickWidget("Yes"));
                next(Step::Again);
                return;
              case Step::Again:
                if (iWait < 5 || drive::visible("Message") == nullptr) return;
                sAgain = drive::caption(drive::visible("Message"));
                bListedAfter = listed();
                bCopyAfter = std::filesystem::exists(copy);
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              default:
                return;
              }
            }),
            0);
  frame_readback::keepShot(frame, "workshop-browser");
  EXPECT_TRUE(bListedBefore);
  EXPECT_FALSE(bListedAfter);
  EXPECT_TRUE(bCopyBefore) << "the pack is used from its own copy";
  EXPECT_FALSE(bCopyAfter) << "the copy of a pack unsubscribed from is removed";
  EXPECT_NE(sFirst.find("Shared pack"), std::string::npos) << sFirst;
  EXPECT_NE(sFirst.find("Subscribed in the Workshop"), std::string::npos) << sFirst;
  EXPECT_NE(sAgain.find("Shared pack"), std::string::npos) << sAgain;
  EXPECT_NE(sAgain.find("Not subscribed in the Workshop"), std::string::npos) << sAgain;
  EXPECT_NE(sFirst.find(" - installed"), std::string::npos) << sFirst;
  EXPECT_EQ(sAgain.find(" - installed"), std::string::npos) << "it is leaving: " << sAgain;
  Json::Value subscriptions;
  std::ifstream(user / "Workshop" / "subscriptions.json") >> subscriptions;
  ASSERT_EQ(subscriptions["unsubscribed"].size(), 1u) << subscriptions;
  EXPECT_EQ(subscriptions["unsubscribed"][0].asUInt64(), 5u) << subscriptions;
  // The question is drawn where its pop-up stands.
  ASSERT_TRUE(frame.valid());
  ASSERT_GT(box.width, 0);
  EXPECT_GT(frame_readback::boxShares(frame, box.left, box.top, box.width, box.height, {255, 255, 255})
                .fUnlikeBackdrop,
            0.01);
}

// A pack of the player's own that is shared is taken off the workshop through the challenge menu's
// workshop button: the browser shows it as the player's, Yes asks whether to delete it, Yes deletes
// it; its folder leaves the workshop folder, the pack stays with its description no longer naming
// the item, and its row in the list (told by the workshop's item listener) offers Share again.
TEST_F(ChallengeProgram, AnOwnSharedPackIsDeletedFromTheWorkshopThroughTheBrowser) {
  const std::filesystem::path user = m_user / "user" / "User" / "DefaultUser";
  const Uuid ownPack = Uuid::fromString("5e1f0c2a-7b3d-4e8f-9a10-2b3c4d5e6f72");
  const std::string sDescription = R"({"type": "Challenge Pack", "name": "My shared pack", "localId": ")" +
                                   ownPack.toString() + R"(", "version": 1, "fileId": 3})";
  for (const std::filesystem::path& folder : {user / "Challenges" / "MyPack", user / "Workshop" / "3"}) {
    std::filesystem::create_directories(folder);
    writeAll(folder / "description.json", sDescription);
    writeAll(folder / "challengePack.json", R"({"levelList": []})");
  }
  enum class Step {
    WaitForMenu,
    SelectOwn,
    Caption,
    Browse,
    Answer,
    Confirm,
    Gone,
    Reselect,
    CaptionAfter,
    Ending
  };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iPhase = 0;
  std::string sCaptionBefore, sCaptionAfter, sBrowserText, sQuestion;
  bool bRowPublishedBefore = false, bRowPublishedAfter = true;
  frame_readback::Frame frame;
  MyGUI::IntCoord box;
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              if (eStep != Step::Ending && iWait > (eStep == Step::WaitForMenu ? 6000 : 600)) {
                ADD_FAILURE() << "step " << int(eStep) << " timed out";
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              }
              switch (eStep) {
              case Step::WaitForMenu:
                if (toChallengePage(game, iPhase, iWait)) next(Step::SelectOwn);
                return;
              case Step::SelectOwn:
              case Step::Reselect: {
                auto* pBox = dynamic_cast<MyGUI::ItemBox*>(drive::visible("ChallengePackList"));
                bool bPublished = false;
                const int iRow = packRow(game, ownPack, bPublished);
                if (iWait < 3 || pBox == nullptr || iRow < 0) return;
                if (eStep == Step::SelectOwn) bRowPublishedBefore = bPublished;
                MyGUI::Widget* pRow = pBox->getWidgetByIndex(size_t(iRow));
                ASSERT_NE(pRow, nullptr);
                const MyGUI::IntPoint point = drive::middle(pRow);
                drive::click(point.left, point.top);
                next(eStep == Step::SelectOwn ? Step::Caption : Step::CaptionAfter);
                return;
              }
              case Step::Caption:
              case Step::CaptionAfter: {
                MyGUI::Widget* pShare = drive::visible("ShareChallengePack");
                if (iWait < 5 || pShare == nullptr) return;
                if (eStep == Step::CaptionAfter) {
                  sCaptionAfter = drive::caption(pShare);
                  game.getWindow()->postQuit();
                  next(Step::Ending);
                  return;
                }
                sCaptionBefore = drive::caption(pShare);
                ASSERT_TRUE(drive::clickWidget("BrowseMods"));
                next(Step::Browse);
                return;
              }
              case Step::Browse:
                if (iWait < 5 || drive::visible("Message") == nullptr || drive::visible("Yes") == nullptr)
                  return;
                sBrowserText = drive::caption(drive::visible("Message"));
                ASSERT_TRUE(drive::clickWidget("Yes"));
                next(Step::Confirm);
                return;
              case Step::Confirm: {
                MyGUI::Widget* pMessage = drive::visible("Message");
                if (iWait < 5 || pMessage == nullptr || drive::visible("Yes") == nullptr) return;
                sQuestion = drive::caption(pMessage);
                frame = frame_readback::readFrame(game);
                if (g_rigworkPopUpManager && g_rigworkPopUpManager->getCurrentRoot())
                  box = g_rigworkPopUpManager->getCurrentRoot()->getAbsoluteCoord();
                ASSERT_TRUE(drive::clickWidget("Yes"));
                next(Step::Gone);
                return;
              }
              case Step::Gone: {
                // The service tells of the deletion at its next frame; the list follows without a click.
                bool bPublished = true;
                if (packRow(game, ownPack, bPublished) < 0 || bPublished) return;
                bRowPublishedAfter = bPublished;
                next(Step::Reselect);
                return;
              }
              default:
                return;
              }
            }),
            0);
  frame_readback::keepShot(frame, "workshop-delete-question");
  EXPECT_TRUE(bRowPublishedBefore);
  EXPECT_EQ(sCaptionBefore, "Update");
  EXPECT_NE(sBrowserText.find("My shared pack"), std::string::npos) << sBrowserText;
  EXPECT_NE(sBrowserText.find("You shared this item in the Workshop."), std::string::npos) << sBrowserText;
  EXPECT_EQ(sBrowserText.find("Subscribed in the Workshop"), std::string::npos) << sBrowserText;
  EXPECT_NE(sQuestion.find("Delete this item from the workshop for good?"), std::string::npos) << sQuestion;
  EXPECT_FALSE(bRowPublishedAfter);
  EXPECT_EQ(sCaptionAfter, "Share");
  EXPECT_FALSE(std::filesystem::exists(user / "Workshop" / "3")) << m_sLog;
  Json::Value own;
  std::ifstream(user / "Challenges" / "MyPack" / "description.json") >> own;
  EXPECT_EQ(own["fileId"].asUInt64(), 0u) << own;
  EXPECT_EQ(own["name"].asString(), "My shared pack") << "the pack itself stays";
  EXPECT_NE(m_sLog.find("Workshop item 3 was deleted by its owner"), std::string::npos) << m_sLog;
  // The question is drawn where its pop-up stands.
  ASSERT_TRUE(frame.valid());
  ASSERT_GT(box.width, 0);
  EXPECT_GT(frame_readback::boxShares(frame, box.left, box.top, box.width, box.height, {255, 255, 255})
                .fUnlikeBackdrop,
            0.01);
}

// A level just made for the challenge builder is played from the menu: its default file names a
// world script its folder does not hold, so the challenge's own world is built with a logged line,
// and the player stands in it.
TEST_F(ChallengeProgram, ANewBuilderLevelIsPlayedInTheChallengeWorld) {
  enum class Step { WaitForMenu, Loading, Ending };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iShown = 0;
  std::shared_ptr<UgcBase> pLevel;
  Json::Value levelFile;
  bool bPlayed = false;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              if (eStep != Step::Ending && iWait > 1500) {
                ADD_FAILURE() << "step " << int(eStep) << " timed out";
                game.getWindow()->postQuit();
                eStep = Step::Ending;
                return;
              }
              switch (eStep) {
              case Step::WaitForMenu: {
                if (!inMenu(game)) return;
                auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
                ASSERT_NE(pMenu, nullptr);
                pLevel = ChallengePack::createLevel();
                ASSERT_NE(pLevel, nullptr);
                ASSERT_TRUE(ChallengePack::setDescriptionValue(*pLevel, "name", "Bare level"));
                // As the builder's Play starts a single level.
                ASSERT_TRUE(ChallengePack::readLevelFile(*pLevel, levelFile));
                Json::Value entry = levelFile;
                entry["uuid"] = pLevel->getLocalId().toString();
                Json::Value list(Json::arrayValue);
                list.append(entry);
                g_rigworkProgressionManager->setCurrentPack(pLevel->getLocalId());
                ASSERT_TRUE(GameStartupParams::create(":memory:", 5, ChallengePack::makePlayData(list, 1),
                                                      UgcIdPair{}, UgcIdPair{}, {},
                                                      pMenu->getStartRequest()));
                pMenu->requestState(GameStateType::Game);
                eStep = Step::Loading;
                iWait = 0;
                return;
              }
              case Step::Loading:
                if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
                    g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
                  return;
                if (++iShown < 30) return; // the world is drawn around the player
                frame_readback::keepShot(frame_readback::readFrame(game), "challenge-new-level-played");
                bPlayed = true;
                game.getWindow()->postQuit();
                eStep = Step::Ending;
                return;
              case Step::Ending:
                return;
              }
            }),
            0);
  ASSERT_NE(pLevel, nullptr);
  EXPECT_TRUE(bPlayed);
  EXPECT_EQ(pLevel->m_uKind, uint32_t(UgcContentType::ChallengeLevel));
  EXPECT_EQ(std::filesystem::path(pLevel->m_sFolderPath).parent_path(),
            std::filesystem::path(g_sUserChallengesPath));
  EXPECT_EQ(levelFile["data"]["world"]["filename"].asString(), "$CONTENT_DATA/Scripts/ChallengeWorld.lua");
  EXPECT_NE(m_sLog.find("Created new challenge level"), std::string::npos);
  EXPECT_NE(m_sLog.find("/Scripts/ChallengeWorld.lua' is missing; the challenge world is used"),
            std::string::npos)
      << m_sLog;
  EXPECT_EQ(m_sLog.find("has no level"), std::string::npos);
  EXPECT_EQ(m_sLog.find("could not be read from"), std::string::npos) << "the world has its script";
}

// A level of the player's own, started from the challenge builder's page as a player does: the
// builder's row of the level, then "Build" (game mode 6, the level being built) or "Play" (mode 5,
// the level played alone). Either way the challenge game takes the level up, the player stands in
// its world and the challenge HUD names it.
TEST_F(ChallengeProgram, ALevelBuiltOrPlayedFromTheBuilderIsTakenUpAndNamedInTheHud) {
  struct Case {
    const char* szButton;
    uint32_t uGameMode;
    const char* szShot;
  };
  const Case cases[] = {{"Build", EGameMode::ChallengeBuilder, "challenge-builder-build-hud"},
                        {"Play", EGameMode::Challenge, "challenge-builder-play-hud"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.szButton);
    enum class Step { WaitForMenu, Play, ChallengeCard, Builder, SelectLevel, Start, Loading, Ending };
    Step eStep = Step::WaitForMenu;
    int iWait = 0, iShown = 0;
    std::shared_ptr<UgcBase> pLevel;
    std::string sNameField, sHudName;
    uint32_t uGameMode = 0;
    auto next = [&](Step e) {
      eStep = e;
      iWait = 0;
    };
    EXPECT_EQ(runWith([&](Rigwork& game) {
                ++iWait;
                if (eStep != Step::Ending && iWait > (eStep == Step::WaitForMenu ? 6000 : 1500)) {
                  ADD_FAILURE() << "step " << int(eStep) << " timed out";
                  game.getWindow()->postQuit();
                  next(Step::Ending);
                  return;
                }
                switch (eStep) {
                case Step::WaitForMenu:
                  if (!inMenu(game)) return;
                  pLevel = ChallengePack::createLevel();
                  ASSERT_NE(pLevel, nullptr);
                  ASSERT_TRUE(ChallengePack::setDescriptionValue(*pLevel, "name", "Ramp run"));
                  drive::focus();
                  next(Step::Play);
                  return;
                case Step::Play:
                  if (iWait < 3) return;
                  ASSERT_TRUE(drive::clickWidget("Play"));
                  next(Step::ChallengeCard);
                  return;
                case Step::ChallengeCard: {
                  MyGUI::Widget* pCard = drive::visible("Challenge");
                  if (pCard == nullptr) return;
                  const MyGUI::IntPoint point = drive::middle(pCard->findWidget("ClickArea"));
                  drive::click(point.left, point.top);
                  next(Step::Builder);
                  return;
                }
                case Step::Builder:
                  if (iWait < 5 || drive::visible("ChallengeBuilder") == nullptr) return;
                  ASSERT_TRUE(drive::clickWidget("ChallengeBuilder"));
                  next(Step::SelectLevel);
                  return;
                case Step::SelectLevel:
                  if (iWait >= 5 && clickBuilderLevelRow(game, pLevel->getLocalId())) next(Step::Start);
                  return;
                case Step::Start: {
                  ChallengeModeMenu* pMenu = challengeMenu(game);
                  if (iWait < 5 || pMenu == nullptr) return;
                  sNameField = pMenu->getBuilder().getNameEdit().getText();
                  ASSERT_TRUE(drive::clickWidget(test.szButton));
                  next(Step::Loading);
                  return;
                }
                case Step::Loading: {
                  if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
                      g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
                    return;
                  MyGUI::Widget* pName = drive::visible("LevelName");
                  if (++iShown < 30 || pName == nullptr || drive::caption(pName).empty()) {
                    if (iShown < 600) return;
                  }
                  sHudName = pName != nullptr ? drive::caption(pName) : std::string();
                  if (g_rigworkWorldManager != nullptr) uGameMode = g_rigworkWorldManager->getGameMode();
                  frame_readback::keepShot(frame_readback::readFrame(game), test.szShot);
                  game.getWindow()->postQuit();
                  next(Step::Ending);
                  return;
                }
                default:
                  return;
                }
              }),
              0);
    EXPECT_EQ(sNameField, "Ramp run");
    EXPECT_EQ(sHudName, "Ramp run") << m_sLog;
    EXPECT_EQ(uGameMode, test.uGameMode);
    EXPECT_EQ(m_sLog.find("has no level"), std::string::npos) << m_sLog;
  }
}

// The level file of a level of the player's, read from its folder; null when it cannot be read.
Json::Value levelFileOf(const UgcBase& level) {
  Json::Value root;
  std::ifstream in(std::filesystem::path(level.m_sFolderPath) / ChallengePack::kLevelFile);
  Json::CharReaderBuilder builder;
  std::string sErrors;
  if (!in || !Json::parseFromStream(builder, in, &root, &sErrors)) return Json::Value();
  return root;
}

// The log's script lines, errors and warnings, to tell why a step did not come.
std::string scriptAndErrorLines(const std::string& sLog) {
  std::string sLines, sLine;
  std::istringstream in(sLog);
  while (std::getline(in, sLine))
    if (sLine.find("[Lua]") != std::string::npos || sLine.find("ERROR") != std::string::npos ||
        sLine.find("WARNING") != std::string::npos)
      sLines += sLine + "\n";
  return sLines;
}

// The host's shapes that stand in the world, not on a lift.
std::vector<std::shared_ptr<ChildShape>> groundShapes() {
  std::vector<std::shared_ptr<ChildShape>> vec;
  for (const auto& pShape : building_driver::hostShapes())
    if (const std::shared_ptr<RigidBody> pBody = pShape->getBody(); pBody && !pBody->isOnLift())
      vec.push_back(pShape);
  return vec;
}

// The bodies of the host's world that hold shapes and stand on the ground, by id.
std::set<int32_t> shapeBodies() {
  std::set<int32_t> set;
  for (const auto& pShape : groundShapes())
    if (const std::shared_ptr<RigidBody> pBody = pShape->getBody()) set.insert(pBody->getBodyId());
  return set;
}

// What the local player's lift holds: its bodies' ids and their shapes' count.
struct LiftLoad {
  std::set<int32_t> setBodies;
  size_t uShapes = 0;
};
LiftLoad localLiftLoad() {
  LiftLoad load;
  const std::shared_ptr<Lift> pLift =
      g_rigworkLiftManager != nullptr ? g_rigworkLiftManager->getLiftByOwner(g_localUserId) : nullptr;
  if (pLift)
    for (const std::shared_ptr<RigidBody>& pBody : pLift->getBodies())
      if (pBody && !pBody->wantsDestroyOrUnload()) {
        load.setBodies.insert(pBody->getBodyId());
        load.uShapes += pBody->getChildShapes().size();
      }
  return load;
}

// A picture the builder saved for the menus: its size, and the share of its pixels that show
// something other than the pictures' clear colour (59, 61, 69).
struct Picture {
  uint32_t uWidth = 0, uHeight = 0;
  double dDrawn = 0.0;
};
Picture readPicture(const std::filesystem::path& path) {
  const program_pictures::PictureFile file = program_pictures::loadPictureFile(path.string());
  Picture picture{file.uWidth, file.uHeight, 0.0};
  size_t uDrawn = 0;
  for (const std::array<int, 3>& p : file.vecPixels)
    uDrawn += std::abs(p[0] - 59) + std::abs(p[1] - 61) + std::abs(p[2] - 69) > 40;
  picture.dDrawn = file.vecPixels.empty() ? 0.0 : double(uDrawn) / double(file.vecPixels.size());
  return picture;
}

// Whether the local player's character is the challenge builder's (false without a character).
bool localCharacterIsBuilder() {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer != nullptr && g_rigworkCharacterManager != nullptr
          ? g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId(), false)
          : nullptr;
  return pCharacter != nullptr && pCharacter->isBuilder();
}

// The share of pixels in the middle of the frame that show the start creation's yellow (E2DB13),
// lit or in shade: red and green alike, blue far below them. The green field, the orange lift and
// its dark frame are not yellow.
double startCreationShare(const Frame& frame) {
  int iYellow = 0, iAll = 0;
  for (uint32_t y = frame.uHeight * 3 / 8; y < frame.uHeight * 5 / 8; y += 2)
    for (uint32_t x = frame.uWidth * 3 / 8; x < frame.uWidth * 5 / 8; x += 2) {
      const auto rgb = frame.at(int(x), int(y));
      const int iHigh = std::max(rgb[0], rgb[1]);
      iYellow += iHigh > 25 && rgb[0] * 2 > rgb[2] * 5 && rgb[1] * 2 > rgb[2] * 5 &&
                 std::abs(rgb[0] - rgb[1]) * 5 <= iHigh + 10;
      ++iAll;
    }
  return iAll != 0 ? double(iYellow) / iAll : 0.0;
}

// A blueprint of one concrete block in a moving body.
std::string oneBlockBlueprint(const char* szColour) {
  return std::string(
             R"({"bodies": [{"type": 0, "childs": [{"bounds": {"x": 1, "y": 1, "z": 1}, "color": ")") +
         szColour +
         R"(", "pos": {"x": 0, "y": 0, "z": 0}, "shapeId": "4fb73361-df4a-58ab-a0ea-a64754965521", )"
         R"("xaxis": 1, "zaxis": 3}]}], "version": 4})";
}

// A level of the player's built in the challenge builder, as a player does it: Build from the
// builder's page, a block built on the ground, then the pause menu. The level names a start
// creation, which the builder finds on the lift. Save and Test writes the block as the level's one
// creation and the lift's as its start creation, removes the blueprint an earlier save left of a
// creation the level no longer holds, takes the level's pictures for the menus, and plays the level
// built again from those files (the test flag set, the menu offering Stop Test and Reset instead of
// Save and Test, the player's lift holding a new copy of the start creation); a block built during
// the run goes with Stop Test, which builds the saved level again for building and gives back Save
// and Test.
TEST_F(ChallengeProgram, ALevelBuiltInTheBuilderIsSavedTestedAndBuiltAgainAsItWasSaved) {
  enum class Step {
    WaitForMenu,
    Page,
    Builder,
    SelectLevel,
    Start,
    Loading,
    LookDown,
    Hold,
    Place,
    Pause,
    Testing,
    PlaceMore,
    ShowLift,
    PauseTesting,
    Stopped,
    PauseBuilding,
    Ending
  };
  const Uuid kConcrete = Uuid::fromString("4fb73361-df4a-58ab-a0ea-a64754965521");
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iPhase = 0, iSettled = 0;
  std::shared_ptr<UgcBase> pLevel;
  std::set<int32_t> setBuilt, setTested;
  // What the pause menu showed: before the run, during it and after it.
  struct Shown {
    bool bSaveAndTest = false, bStopTest = false, bSaveEnabled = false, bResetEnabled = false;
  };
  Shown before, during, after;
  bool bFlagDuring = false, bFlagAfter = true;
  // Whether the player played the builder's character: building, in the run and after it.
  bool bBuilderBuilding = false, bBuilderDuring = true, bBuilderAfter = false;
  double dStartCreationShown = 0.0;
  LiftLoad liftBuilding, liftTesting;
  size_t uShapesDuring = 0, uShapesAfter = 0;
  Json::Value savedFile, fileAfter; // read only through const references below
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
    iSettled = 0;
  };
  auto menuShows = [](Shown& shown) {
    shown.bSaveAndTest = drive::visible("SaveAndTest") != nullptr;
    shown.bStopTest = drive::visible("StopTest") != nullptr;
    MyGUI::Widget* pSave = drive::visible("Save");
    MyGUI::Widget* pReset = drive::visible("Reset");
    shown.bSaveEnabled = pSave != nullptr && pSave->getEnabled();
    shown.bResetEnabled = pReset != nullptr && pReset->getEnabled();
  };
  auto escape = [] { drive::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); };
  auto click = [] {
    building_driver::button(SDL_BUTTON_LEFT, true);
    building_driver::button(SDL_BUTTON_LEFT, false);
  };
  // A valid placement on the ground (not on the start creation, which takes blocks too). The
  // logic task writes the construction's validity: it is read in the frame's end hook, where that
  // task has finished, and the frame hook uses what the last one read.
  int iValidity = -1;
  bool bCanBuild = false;
  m_onFrameEnded = [&](Rigwork&) {
    iValidity = g_rigworkMyPlayer ? int(g_rigworkMyPlayer->getConstruction().getValidity()) : -1;
    bCanBuild = g_rigworkMyPlayer != nullptr && iValidity == int(Construction::Valid) &&
                g_rigworkMyPlayer->getLookTarget().type == PhysicsProxyType::TerrainSurface;
  };
  auto canBuild = [&] { return bCanBuild; };
  EXPECT_EQ(
      runWith([&](Rigwork& game) {
        ++iWait;
        if (eStep != Step::Ending && iWait > (eStep == Step::WaitForMenu ? 6000 : 1500)) {
          ADD_FAILURE() << "step " << int(eStep) << " timed out; testing " << g_bChallengeTest << ", "
                        << groundShapes().size() << " shapes in " << shapeBodies().size()
                        << " bodies on the ground, " << localLiftLoad().uShapes << " on the lift, settled "
                        << iSettled << ", validity " << iValidity;
          game.getWindow()->postQuit();
          next(Step::Ending);
          return;
        }
        switch (eStep) {
        case Step::WaitForMenu:
          if (!inMenu(game)) return;
          {
            pLevel = ChallengePack::createLevel();
            ASSERT_NE(pLevel, nullptr);
            ASSERT_TRUE(ChallengePack::setDescriptionValue(*pLevel, "name", "Test run"));
            // The level hands out a start creation; an earlier save of two creations left the
            // second one's blueprint; a blueprint the level never named lies beside them.
            const std::filesystem::path folder(pLevel->m_sFolderPath);
            writeAll(folder / "startCreation1.blueprint", oneBlockBlueprint("E2DB13"));
            writeAll(folder / "levelCreation2.blueprint", oneBlockBlueprint("8A8A8A"));
            writeAll(folder / "notes.blueprint", oneBlockBlueprint("8A8A8A"));
            Json::Value level;
            ASSERT_TRUE(ChallengePack::readLevelFile(*pLevel, level));
            level["data"]["startCreations"].append("$CONTENT_DATA/startCreation1.blueprint");
            writeAll(folder / ChallengePack::kLevelFile, level.toStyledString());
            next(Step::Page);
            return;
          }
        case Step::Page:
          if (toChallengePage(game, iPhase, iWait)) next(Step::Builder);
          return;
        case Step::Builder:
          if (iWait < 5 || drive::visible("ChallengeBuilder") == nullptr) return;
          ASSERT_TRUE(drive::clickWidget("ChallengeBuilder"));
          next(Step::SelectLevel);
          return;
        case Step::SelectLevel:
          if (iWait >= 5 && clickBuilderLevelRow(game, pLevel->getLocalId())) next(Step::Start);
          return;
        case Step::Start:
          if (iWait < 5) return;
          ASSERT_TRUE(drive::clickWidget("Build"));
          next(Step::Loading);
          return;
        case Step::Loading:
          if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
              g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
            return;
          if (iWait < 30) return;
          drive::focus();
          next(Step::LookDown);
          return;
        case Step::LookDown:
          if (iWait == 2) building_driver::move(0, 726);
          if (iWait < 4 || g_rigworkMyPlayer->getPitch() > -1.0f ||
              g_rigworkMyPlayer->getLookTarget().valid == 0)
            return;
          // The block goes on the hotbar as the inventory window puts it there in a game
          // without a limited inventory; its number key takes it up.
          g_rigworkMyPlayer->setHotbarItem(1, kConcrete);
          drive::tap(SDL_SCANCODE_2, SDLK_2);
          next(Step::Hold);
          return;
        case Step::Hold:
          if (g_rigworkMyPlayer->getSelectedSlot() != 1 || !canBuild()) return;
          click();
          next(Step::Place);
          return;
        case Step::Place:
          if (groundShapes().size() != 1 || localLiftLoad().uShapes != 1) return;
          setBuilt = shapeBodies();
          liftBuilding = localLiftLoad();
          bBuilderBuilding = localCharacterIsBuilder();
          escape();
          next(Step::Pause);
          return;
        case Step::Pause:
          if (iWait < 3 || drive::visible("SaveAndTest") == nullptr) return;
          if (iSettled++ == 0) {
            menuShows(before);
            frame_readback::keepShot(frame_readback::readFrame(game), "challenge-builder-pause-building");
          }
          if (iSettled < 3) return;
          ASSERT_TRUE(drive::clickWidget("SaveAndTest"));
          next(Step::Testing);
          return;
        case Step::Testing: {
          // The level is played again from its file: the block stands in a body of its own.
          const std::set<int32_t> setNow = shapeBodies();
          if (!g_bChallengeTest || groundShapes().size() != 1 || setNow.empty() ||
              *setNow.begin() == *setBuilt.begin())
            return;
          if (const LiftLoad load = localLiftLoad();
              load.uShapes != 1 || !std::none_of(load.setBodies.begin(), load.setBodies.end(),
                                                 [&](int32_t i) { return liftBuilding.setBodies.count(i); }))
            return;
          if (++iSettled < 20) return;
          if (iSettled == 20) {
            liftTesting = localLiftLoad();
            bBuilderDuring = localCharacterIsBuilder();
            frame_readback::keepShot(frame_readback::readFrame(game), "challenge-builder-test-run");
          }
          // The run's character stands at the spawn looking ahead: the view turns down again.
          if (g_rigworkMyPlayer->getPitch() > -1.0f) {
            if (iSettled % 10 == 0) building_driver::move(0, 726);
            return;
          }
          // The level's own creations take no blocks while it is played: the view turns along the
          // ground until it finds a free cell.
          if (!canBuild()) {
            if (iSettled % 20 == 0) building_driver::move(60, 0);
            return;
          }
          setTested = setNow;
          savedFile = levelFileOf(*pLevel);
          click();
          next(Step::PlaceMore);
          return;
        }
        case Step::PlaceMore:
          // A click that came as the view still turned may have met no free cell: another one.
          if (groundShapes().size() != 2) {
            if (iWait % 40 == 0 && canBuild()) click();
            return;
          }
          // The empty first slot: no block's ghost hides what the view turns to.
          drive::tap(SDL_SCANCODE_1, SDLK_1);
          next(Step::ShowLift);
          return;
        case Step::ShowLift: {
          // The view turns to the start creation on the player's lift.
          const LiftLoad load = localLiftLoad();
          const std::shared_ptr<RigidBody> pBody =
              load.setBodies.empty() ? nullptr : g_rigworkCreationManager->getBody(*load.setBodies.begin());
          if (pBody == nullptr) return;
          const btVector3 origin = pBody->getPhysicsTransform() * btVector3(0.125f, 0.125f, 0.125f);
          if (!look_steering::steer(*g_rigworkMyPlayer, Vec3(origin.x(), origin.y(), origin.z()))) return;
          if (++iSettled < 20) return;
          const Frame frame = frame_readback::readFrame(game);
          dStartCreationShown = startCreationShare(frame);
          frame_readback::keepShot(frame, "challenge-builder-test-run-lift");
          escape();
          next(Step::PauseTesting);
          return;
        }
        case Step::PauseTesting:
          if (iWait < 3 || drive::visible("StopTest") == nullptr) return;
          if (iSettled++ == 0) {
            menuShows(during);
            bFlagDuring = SharedCore::isChallengeTest();
            uShapesDuring = groundShapes().size();
            frame_readback::keepShot(frame_readback::readFrame(game), "challenge-builder-pause-testing");
          }
          if (iSettled < 3) return;
          ASSERT_TRUE(drive::clickWidget("StopTest"));
          next(Step::Stopped);
          return;
        case Step::Stopped: {
          const std::set<int32_t> setNow = shapeBodies();
          if (g_bChallengeTest || setNow.empty() || setNow == setTested) return;
          if (++iSettled < 20) return;
          bFlagAfter = SharedCore::isChallengeTest();
          uShapesAfter = groundShapes().size();
          bBuilderAfter = localCharacterIsBuilder();
          fileAfter = levelFileOf(*pLevel);
          escape();
          next(Step::PauseBuilding);
          return;
        }
        case Step::PauseBuilding:
          if (iWait < 3 || drive::visible("Resume") == nullptr) return;
          if (iSettled++ < 3) return;
          menuShows(after);
          game.getWindow()->postQuit();
          next(Step::Ending);
          return;
        default:
          return;
        }
      }),
      0);
  ASSERT_NE(pLevel, nullptr);
  // Building: Save and Save and Test offered, Stop Test and Reset not.
  EXPECT_TRUE(before.bSaveAndTest);
  EXPECT_FALSE(before.bStopTest);
  EXPECT_TRUE(before.bSaveEnabled);
  EXPECT_FALSE(before.bResetEnabled);
  // The level file names the block's blueprint as its one creation, and the blueprint holds it.
  const Json::Value& saved = savedFile;
  const Json::Value& creations = saved["data"]["levelCreations"];
  ASSERT_TRUE(creations.isArray()) << savedFile.toStyledString();
  ASSERT_EQ(creations.size(), 1u);
  const std::string sCreation = creations[0].asString();
  EXPECT_EQ(sCreation.rfind("$CONTENT_DATA/", 0), 0u) << sCreation;
  EXPECT_EQ(saved["data"]["world"]["classname"].asString(), "ChallengeWorld") << "the rest is kept";
  std::ifstream blueprint(std::filesystem::path(pLevel->m_sFolderPath) /
                          sCreation.substr(std::string("$CONTENT_DATA/").size()));
  Json::Value blueprintRoot;
  ASSERT_TRUE(blueprint &&
              Json::parseFromStream(Json::CharReaderBuilder(), blueprint, &blueprintRoot, nullptr));
  const Json::Value& bodies = static_cast<const Json::Value&>(blueprintRoot)["bodies"];
  ASSERT_TRUE(bodies.isArray()) << blueprintRoot.toStyledString();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["childs"].size(), 1u);
  // The lift's creation is the level's one start creation, written again over the file it came
  // from; the blueprint left of a creation the level no longer holds is gone, the unnamed one stays.
  const std::filesystem::path folder(pLevel->m_sFolderPath);
  const Json::Value& starts = saved["data"]["startCreations"];
  ASSERT_TRUE(starts.isArray()) << savedFile.toStyledString();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].asString(), "$CONTENT_DATA/startCreation1.blueprint");
  Json::Value startRoot;
  std::ifstream startBlueprint(folder / "startCreation1.blueprint");
  ASSERT_TRUE(startBlueprint &&
              Json::parseFromStream(Json::CharReaderBuilder(), startBlueprint, &startRoot, nullptr));
  const Json::Value& startBodies = static_cast<const Json::Value&>(startRoot)["bodies"];
  ASSERT_EQ(startBodies.size(), 1u) << startRoot.toStyledString();
  EXPECT_EQ(startBodies[0]["childs"].size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "levelCreation2.blueprint"));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.blueprint"));
  // The menus' pictures of the level: their sizes, each showing the level's creations.
  struct ExpectedPicture {
    const char* szFile;
    uint32_t uWidth, uHeight;
  };
  for (const ExpectedPicture& expected :
       {ExpectedPicture{"icon_small.png", 115, 90}, ExpectedPicture{"icon_large.png", 330, 185},
        ExpectedPicture{"preview.jpg", 1920, 1080}}) {
    SCOPED_TRACE(expected.szFile);
    const Picture picture = readPicture(folder / expected.szFile);
    EXPECT_EQ(picture.uWidth, expected.uWidth);
    EXPECT_EQ(picture.uHeight, expected.uHeight);
    EXPECT_GT(picture.dDrawn, 0.02) << "the picture shows only its clear colour";
  }
  // Building, the start creation stood on the player's lift; the run hands out a copy of its own.
  EXPECT_EQ(liftBuilding.uShapes, 1u);
  EXPECT_EQ(liftTesting.uShapes, 1u);
  EXPECT_GT(dStartCreationShown, 0.03) << "the start creation's yellow block is seen on the lift";
  EXPECT_TRUE(bBuilderBuilding) << "the builder builds with its flying character";
  EXPECT_FALSE(bBuilderDuring) << "the run plays with the level's own character";
  EXPECT_TRUE(bBuilderAfter) << "Stop Test gives the builder's character back";
  // The run: the flag set, Stop Test and Reset offered, Save and Save and Test not.
  EXPECT_TRUE(bFlagDuring);
  EXPECT_EQ(uShapesDuring, 2u);
  EXPECT_TRUE(during.bStopTest);
  EXPECT_FALSE(during.bSaveAndTest);
  EXPECT_FALSE(during.bSaveEnabled);
  EXPECT_TRUE(during.bResetEnabled);
  // Back to building with the level as it was saved: the run's block is gone, the file unchanged.
  EXPECT_FALSE(bFlagAfter);
  EXPECT_EQ(uShapesAfter, 1u);
  EXPECT_EQ(fileAfter, savedFile);
  EXPECT_TRUE(after.bSaveAndTest);
  EXPECT_FALSE(after.bStopTest);
  EXPECT_NE(m_sLog.find("Challenge level 'Test run' saved with 1 creations and 1 start creations"),
            std::string::npos)
      << m_sLog;
  EXPECT_NE(m_sLog.find("Saving texture icon to: "), std::string::npos);
  EXPECT_NE(m_sLog.find("SAVE AND TEST CLICKED"), std::string::npos);
  EXPECT_NE(m_sLog.find("STOP TEST CLICKED"), std::string::npos);
  EXPECT_EQ(m_sLog.find("ChallengeGame.lua:"), std::string::npos) << "no script error";
  EXPECT_EQ(m_sLog.find("ChallengeWorld.lua:"), std::string::npos) << "no script error";
  if (HasFailure())
    ADD_FAILURE() << "the log's script lines, errors and warnings:\n" << scriptAndErrorLines(m_sLog);
}

} // namespace

} // namespace challenge_program_test
