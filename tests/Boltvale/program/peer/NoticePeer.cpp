/*
 * Runs one side of a two-process message check from a per-frame hook: runNoticePeer hands
 * NoticePeer::onFrame to the game program and turns the flags it leaves into an exit code. Each
 * frame first gathers newly shown lines into vecSeen, then advances a step counter whose steps
 * depend on the role. The two processes meet through files named after the rendezvous path: the
 * hearer writes .ready and .seen, the herald writes .end. A step that has to wait returns and is
 * tried again next frame. Step 100 is shared by both roles: leave the world, then quit from the
 * menu.
 */
#include "Boltvale/program/peer/NoticePeer.h"

#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/program/MenuDriver.h"
#include "Boltvale/program/peer/PeerShared.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/PopUpManager.h"
#include "network/ClientCommunication.h"
#include "network/SteamNetworkServer.h"
#include "physics/PhysicsHooks.h"

#include <MyGUI.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Bounds for a run that hangs, not measures of speed.
constexpr auto kRunLimit = std::chrono::seconds(600);
constexpr auto kKindLimit = std::chrono::seconds(90);

// What the herald sends, one kind at a time, and the line each side's window is to show of it.
struct Kind {
  // Used in the log alone; szShown is what gets compared with the seen lines.
  const char* szName;
  const char* szShown;
};
// The order is tied to send(), whose cases are indices into this table. The pop-up entry stops
// after the slash, so its message text is not compared.
constexpr Kind kKinds[] = {
    {"a server line", "chat: Herald: a line from the host"},
    {"a HUD text", "alert line: The inventory is full"},
    {"a warning", "pop-up: Creation too fast / "},
    {"an alert", "alert line: The host's alert"},
};

// Null unless the game state is a PlayState that already has its game instance, so callers need
// not check that instance again.
PlayState* playing(Rigwork& game) {
  if (game.getCurrentStateType() != GameStateType::Game) return nullptr;
  auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
  return pPlay != nullptr && pPlay->getGameInstance() != nullptr ? pPlay : nullptr;
}

bool inMenu(Rigwork& game) {
  return game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown() &&
         !game.getLoadingScreen()->isVisible();
}

// A null widget, or one that is not a text box, gives an empty string.
std::string captionOf(MyGUI::Widget* pWidget) {
  auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr;
  std::string s = pText != nullptr ? pText->getCaption().asUTF8() : std::string();
  // A caption has to stay on one line, because the seen lines are stored and searched line by
  // line.
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

// What the window shows of the host's messages this frame, added to the lines seen so far: the
// chat log's lines while it shows, the HUD's alert line while it shows and the pop-up shown.
bool observe(std::vector<std::string>& vecSeen) {
  const size_t uBefore = vecSeen.size();
  // Widgets keep showing the same text for many frames, so a line is recorded the first time only.
  auto add = [&](const std::string& sLine) {
    if (std::find(vecSeen.begin(), vecSeen.end(), sLine) == vecSeen.end()) vecSeen.push_back(sLine);
  };
  InGameGuiManager* pGuis = g_rigworkInGameGuiManager;
  if (pGuis == nullptr || !pGuis->areGuisCreated()) return false;
  ChatGui& chat = pGuis->getChatGui();
  if (chat.getLogBox() != nullptr && chat.getLogBox()->getInheritedVisible() && chat.getLogAlpha() > 0.0f) {
    std::istringstream lines(chat.getLogBox()->getOnlyText().asUTF8());
    for (std::string sLine; std::getline(lines, sLine);)
      if (!sLine.empty()) add("chat: " + sLine);
  }
  HudGui2& hud = pGuis->getHud();
  if (hud.isAlertShown() && hud.getAlertWidget() != nullptr && hud.getAlertWidget()->getInheritedVisible())
    if (const std::string sAlert = captionOf(hud.getAlertWidget()); !sAlert.empty())
      add("alert line: " + sAlert);
  PopUpManager* pPopUps = g_rigworkPopUpManager;
  MyGUI::Widget* pRoot =
      pPopUps != nullptr && pPopUps->getShown() != nullptr ? pPopUps->getCurrentRoot() : nullptr;
  if (pRoot != nullptr && pRoot->getInheritedVisible())
    add("pop-up: " + captionOf(pRoot->findWidget("Title")) + " / " + captionOf(pRoot->findWidget("Message")));
  // The list only grows, so a changed size means this frame added something.
  return vecSeen.size() != uBefore;
}

std::string joined(const std::vector<std::string>& vecLines) {
  std::string s;
  for (const std::string& sLine : vecLines)
    s += sLine + "\n";
  return s;
}

// A file that does not exist yet reads as empty text, so the herald can poll .seen before the
// hearer has written it.
std::string readText(const std::string& sPath) {
  std::ifstream in(sPath);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The newline put before both strings ties the match to the start of a line, while its end stays
// open: "pop-up: Creation too fast / " matches whatever message follows.
bool shows(const std::string& sSeen, const char* szShown) {
  return ("\n" + sSeen).find(std::string("\n") + szShown) != std::string::npos;
}

struct NoticePeer {
  std::string sRole, sRendezvous, sResult;
  // The run limit counts from construction, so a hearer's wait for its host uses up the same 600
  // seconds.
  Clock::time_point start = Clock::now(), kindStart;
  // iFrames counts the frames since the current step began; next() resets it.
  int iStep = 0, iFrames = 0;
  size_t uKind = 0;
  bool bTimedOut = false, bDone = false, bLeaving = false;
  std::vector<std::string> vecSeen;

  void say(const std::string& s) { std::cout << sRole << ": " << s << std::endl; }
  void next(const std::string& s) {
    ++iStep;
    iFrames = 0;
    say(s);
  }
  std::string side(const char* szSuffix) const { return sRendezvous + szSuffix; }

  void onFrame(Rigwork& game) {
    // Reported once. Frames that still arrive go on through the steps, but bTimedOut is tested
    // before bDone at the end, so the run does not count as completed.
    if (Clock::now() - start > kRunLimit && !bTimedOut) {
      bTimedOut = true;
      say("out of time at step " + std::to_string(iStep));
      game.getWindow()->postQuit();
      return;
    }
    ++iFrames;
    // Gathering comes before the role's step, so a line shown this frame already counts in it.
    if (playing(game) != nullptr && observe(vecSeen)) {
      say("shown: " + vecSeen.back());
      if (sRole == "hearer") game_peer::writeFile(side(".seen"), joined(vecSeen));
    }
    if (iStep >= 100) return leaveAndQuit(game);
    if (sRole == "herald")
      heraldFrame(game);
    else
      hearerFrame(game);
  }

  // Called every frame from step 100 on. The leave is requested once, then the frames pass until
  // the menu is back without its loading screen; only then is bDone set, so exit code 0 also means
  // that the world was left.
  void leaveAndQuit(Rigwork& game) {
    if (PlayState* pPlay = playing(game)) {
      if (!bLeaving) pPlay->requestLeave();
      bLeaving = true;
      return;
    }
    if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
    bDone = true;
    game.getWindow()->postQuit();
  }

  // Sends every player the kind, through the paths the host's own code sends it by.
  void send(PlayState& play, size_t uWhich) {
    SteamNetworkServer& server = *play.getListenServer()->getNetworkServer();
    ClientCommunication& communication = *server.getClientCommunication();
    std::vector<uint64_t> vecUsers;
    for (const auto& entry : communication.getClients())
      vecUsers.push_back(entry.first);
    switch (uWhich) {
    case 0:
      communication.queueServerMessage(0, "Herald", "a line from the host");
      break;
    case 1:
      for (uint64_t uUser : vecUsers)
        communication.sendHudText(*server.getSendInterface(), uUser, "#{INFO_INVENTORY_FULL}");
      break;
    case 2:
      // The warning is addressed by character id, so players with a negative one are passed over.
      for (const std::shared_ptr<Player>& pPlayer : g_rigworkPlayerManager->getAllPlayers())
        if (pPlayer && pPlayer->m_iCharacterId >= 0)
          getPhysicsHooks().fnPlayerWarning(pPlayer->m_iCharacterId, "WARNING_TUNNELING");
      break;
    default:
      for (uint64_t uUser : vecUsers)
        communication.queueAlert(uUser, "The host's alert");
      break;
    }
  }

  void heraldFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    switch (iStep) {
    case 0:
      if (!inMenu(game) || iFrames < 5) return;
      menu_driver::focus();
      if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get())) {
        pMenu->startNewCreativeGame();
        next("pressed Play");
      }
      return;
    case 1: {
      // The line stays empty until the server listens and its passphrase is published, which keeps
      // the hearer from reading a host it cannot join yet.
      const std::string sLine = pPlay != nullptr ? game_peer::rendezvousLine(*pPlay) : std::string();
      if (sLine.empty()) return;
      game_peer::writeFile(sRendezvous, sLine);
      next("listening");
      return;
    }
    case 2:
      if (pPlay == nullptr || !std::filesystem::exists(side(".ready"))) return;
      next("a hearer plays");
      return;
    case 3:
      send(*pPlay, uKind);
      kindStart = Clock::now();
      next(std::string("sent ") + kKinds[uKind].szName);
      return;
    case 4: {
      const bool bHere = shows(joined(vecSeen), kKinds[uKind].szShown);
      const bool bThere = shows(readText(side(".seen")), kKinds[uKind].szShown);
      // Waits for both windows or the time limit. A kind that fails to show is logged and the run
      // goes on, without changing the exit code.
      if (!(bHere && bThere) && Clock::now() - kindStart < kKindLimit) return;
      say(std::string(kKinds[uKind].szName) + (bHere ? " shows here" : " does not show here") +
          (bThere ? ", shows there" : ", does not show there"));
      // After the first kind uKind goes from 0 to 1 and step 3 sends again; after the fourth it
      // reaches 4, the table's size, and step 5 follows.
      iStep = ++uKind < std::size(kKinds) ? 3 : 5;
      return;
    }
    case 5:
      game_peer::writeFile(side(".end"), "end\n");
      next("told the hearer to end");
      return;
    case 6:
      if (pPlay == nullptr) return;
      // Goes on once at most one client is left, or after 6000 frames in this step.
      if (pPlay->getListenServer()->getNetworkServer()->getClientCommunication()->getClients().size() > 1 &&
          iFrames < 6000)
        return;
      game_peer::writeFile(sResult, joined(vecSeen));
      next("the hearer left");
      // Overrides the increment next() has just made.
      iStep = 100;
      return;
    default:
      return;
    }
  }

  void hearerFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    switch (iStep) {
    case 0:
      // Playing, its interface built and its character there: what comes now can show.
      if (pPlay == nullptr || g_rigworkInGameGuiManager == nullptr ||
          !g_rigworkInGameGuiManager->areGuisCreated() ||
          pPlay->getGameInstance()->getLocalPlayer() == nullptr || game.getLoadingScreen()->isVisible()) {
        // Restarting the count makes the 30 frames below consecutive ready ones.
        iFrames = 0;
        return;
      }
      if (iFrames < 30) return;
      game_peer::writeFile(side(".ready"), "ready\n");
      next("plays, ready");
      return;
    case 1:
      if (!std::filesystem::exists(side(".end"))) return;
      game_peer::writeFile(sResult, joined(vecSeen));
      next("told to end");
      iStep = 100;
      return;
    default:
      return;
    }
  }
};

} // namespace

int runNoticePeer(const std::string& sRole, const std::string& sRendezvous, const std::string& sResult) {
  NoticePeer peer;
  peer.sRole = sRole;
  peer.sRendezvous = sRendezvous;
  peer.sResult = sResult;
  std::vector<std::string> vecArgs = {"Boltvale", "-window"};
  // Blocks before the game starts, polling for the host's line until the shared deadline.
  if (sRole == "hearer" && !game_peer::joinArguments(sRendezvous, peer.start + kRunLimit, false, vecArgs)) {
    peer.say("no host");
    return 2;
  }
  // These pointers refer into vecArgs, which must stay unchanged until the program returns.
  std::vector<const char*> vecArgv;
  for (const std::string& s : vecArgs)
    vecArgv.push_back(s.c_str());
  GameProgramHooks hooks;
  hooks.onFrame = [&peer](Rigwork& game) { peer.onFrame(game); };
  const int iResult = runGameProgram(int(vecArgv.size()), vecArgv.data(), hooks);
  if (iResult != 0) return 1;
  if (peer.bTimedOut) return 2;
  return peer.bDone ? 0 : 1;
}
