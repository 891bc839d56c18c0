/*
 * Drives a running game from its per-frame hook through one side of a friend's invitation and
 * turns the outcome into an exit code. runInvitePeer keeps the state on its stack, and onFrame
 * passes each frame to the steps of the role. Those steps form a state machine on iStep: a frame
 * does at most one step's work and returns, so that the game can react before the next. The
 * inviter's rendezvous file releases the waiting invitee. Both roles end at step 100, after
 * success and failure alike, from where leaveAndQuit goes back to the menu and quits.
 */
#include "Boltvale/program/peer/InvitePeer.h"

#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/program/MenuDriver.h"
#include "Boltvale/program/peer/PeerShared.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "network/ClientCommunication.h"
#include "network/SteamNetworkServer.h"
#include "platform/steam/SteamApi.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
// A bound for a run that hangs, not a measure of speed.
constexpr auto kRunLimit = std::chrono::seconds(420);
// What a friend might paste by mistake: an invitation without its address's port.
constexpr const char* kMalformed = "invite 7 127.0.0.1 abc Host";

// Null until the play state has a game instance, so callers may use getGameInstance() on the
// result without a check of their own.
PlayState* playing(Rigwork& game) {
  if (game.getCurrentStateType() != GameStateType::Game) return nullptr;
  auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
  return pPlay != nullptr && pPlay->getGameInstance() != nullptr ? pPlay : nullptr;
}

bool inMenu(Rigwork& game) {
  return game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown() &&
         !game.getLoadingScreen()->isVisible();
}

// castType(false) gives null instead of throwing for a widget of another type. A missing box and
// an empty one both come back as an empty string.
std::string editText(MyGUI::Widget* pWidget) {
  auto* pEdit = pWidget != nullptr ? pWidget->castType<MyGUI::EditBox>(false) : nullptr;
  return pEdit != nullptr ? pEdit->getOnlyText().asUTF8() : std::string();
}

// For the hosting side: the listen server is used unchecked. The host itself counts as one client,
// so 2 means that a friend is in.
size_t clientCount(PlayState& play) {
  return play.getListenServer()->getNetworkServer()->getClientCommunication()->getClients().size();
}

struct InvitePeer {
  std::string sRole, sRendezvous, sResult, sInvitation, sFailed;
  bool bTriedMalformed = false;
  Clock::time_point start = Clock::now();
  // onFrame raises iFrames before the step runs, so a step sees 1 on its first frame; a wait of
  // "iFrames < 5" lets the fifth frame through.
  int iStep = 0, iFrames = 0;
  bool bTimedOut = false, bDone = false;

  void say(const std::string& s) { std::cout << sRole << ": " << s << std::endl; }
  void next(const std::string& s) {
    ++iStep;
    iFrames = 0;
    say(s);
  }
  // Failing does not stop the game at once: step 100 still leaves and quits in order, and the text
  // kept in sFailed is what holds bDone at false.
  void fail(const std::string& s) {
    sFailed = s;
    say("failed: " + s);
    iStep = 100;
  }

  void onFrame(Rigwork& game) {
    // This is the only bound on steps that wait without a frame limit, such as the inviter's wait
    // for a friend. The flag makes the quit go out once.
    if (Clock::now() - start > kRunLimit && !bTimedOut) {
      bTimedOut = true;
      say("out of time at step " + std::to_string(iStep));
      game.getWindow()->postQuit();
      return;
    }
    ++iFrames;
    if (iStep >= 100) {
      leaveAndQuit(game);
      return;
    }
    if (sRole == "inviter")
      inviterFrame(game);
    else
      inviteeFrame(game);
  }

  // Leaves a game it plays and quits from the menu.
  bool bLeaving = false;
  // Runs on every frame from step 100 on. bLeaving keeps the leave request to one while the game
  // winds down; a run that failed in the menu goes straight to the quit.
  void leaveAndQuit(Rigwork& game) {
    if (PlayState* pPlay = playing(game)) {
      if (!bLeaving) pPlay->requestLeave();
      bLeaving = true;
      return;
    }
    if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
    bDone = sFailed.empty();
    game.getWindow()->postQuit();
  }

  void inviterFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    switch (iStep) {
    case 0:
      if (!inMenu(game) || iFrames < 5) return;
      menu_driver::focus();
      // If the cast fails the step stays at 0 and the next frame tries again.
      if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get())) {
        pMenu->startNewCreativeGame();
        next("pressed Play");
      }
      return;
    case 1:
      // Once it listens and has published its passphrase, and the loading screen has gone (it
      // takes the clicks while it fades), Escape opens the pause menu.
      if (pPlay == nullptr || g_rigworkSteamApi->getInvitationText().empty() || iFrames < 20 ||
          game.getLoadingScreen()->isVisible())
        return;
      menu_driver::focus();
      menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      next("opened the pause menu");
      return;
    case 2:
      if (menu_driver::visible("InviteFriend") == nullptr || iFrames < 5) {
        if (iFrames > 600) fail("the pause menu shows no \"Invite a friend\"");
        return;
      }
      menu_driver::clickWidget("InviteFriend");
      next("clicked Invite a friend");
      return;
    case 3: {
      MyGUI::Widget* pShown = menu_driver::visible("FriendsOverlayInvitation");
      if (pShown == nullptr || iFrames < 10) {
        if (iFrames > 600) {
          SteamOverlayView* pView = g_rigworkSteamApi->getOverlayView();
          fail(std::string("the friends overlay did not open (") +
               (pView == nullptr   ? "no view"
                : pView->isShown() ? "shown"
                                   : "not shown") +
               ", pause menu " + (menu_driver::visible("InviteFriend") != nullptr ? "open" : "closed") + ")");
        }
        return;
      }
      sInvitation = editText(pShown);
      // rfind with position 0 can match at the start only, so this tests for a prefix.
      if (sInvitation.rfind("invite ", 0) != 0)
        return fail("the overlay shows no invitation: " + sInvitation);
      // The picture has to be taken before the Escape below, while the overlay is still open.
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      {
        std::ofstream shot(sResult + ".ppm", std::ios::binary);
        shot << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
        // The frame has four entries a pixel and a P6 picture three bytes, so the fourth is
        // dropped: a 2x1 frame of 8 entries is written from i = 0 and i = 4, as 6 bytes.
        for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
          shot.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
      }
      game_peer::writeFile(sRendezvous, sInvitation + "\n");
      // Escape closes the overlay (and only it: the pause menu stays).
      menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      next("read the invitation the overlay shows");
      return;
    }
    case 4:
      if (menu_driver::visible("FriendsOverlayInvitation") != nullptr) {
        if (iFrames > 300) fail("Escape did not close the overlay");
        return;
      }
      // Looked at only once the overlay is gone, so a missing button here means that one Escape
      // closed both.
      if (menu_driver::visible("InviteFriend") == nullptr) return fail("Escape closed the pause menu too");
      next("Escape closed the overlay");
      return;
    case 5:
      if (pPlay == nullptr || clientCount(*pPlay) < 2) return;
      next("a friend joined");
      return;
    case 6:
      if (pPlay == nullptr || clientCount(*pPlay) > 1) return;
      next("the friend left");
      return;
    case 7:
      // What the host does about the leaving shows in its log within a few ticks.
      if (iFrames < 120) return;
      // The result is written while the game still runs; leaving starts on the next frame.
      writeFile("hosted, a friend joined and left\n");
      iStep = 100;
      return;
    default:
      return;
    }
  }

  void writeFile(const std::string& sText) { game_peer::writeFile(sResult, sText); }

  void inviteeFrame(Rigwork& game) {
    switch (iStep) {
    case 0: {
      if (!inMenu(game) || iFrames < 5) return;
      std::ifstream in(sRendezvous);
      // The file is opened anew each frame until it yields a line, so the invitee may start before
      // the inviter has written anything. getline also drops the newline the inviter added.
      if (!std::getline(in, sInvitation) || sInvitation.empty()) return;
      menu_driver::focus();
      next("has the invitation");
      return;
    }
    case 1:
      // Shift+Tab opens the overlay in the menu too.
      menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_TAB, SDLK_TAB, true, KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_TAB, SDLK_TAB, false, KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
      next("pressed Shift+Tab");
      return;
    case 2:
      if (menu_driver::visible("FriendsOverlayAccept") == nullptr || iFrames < 5) {
        if (iFrames > 600) fail("Shift+Tab did not open the friends overlay");
        return;
      }
      menu_driver::clickWidget("FriendsOverlayAccept");
      next("clicked the accept box");
      return;
    case 3:
      // A line that is no invitation first: it is refused in the overlay, which stays open.
      if (iFrames < 3) return;
      // Steps 3 and 4 run twice, so the whole order is 3, 4, 5 for the malformed line, then 3, 4,
      // 6 for the real one.
      menu_driver::type(bTriedMalformed ? sInvitation : kMalformed);
      next("typed " + std::string(bTriedMalformed ? "the invitation" : "a malformed invitation"));
      return;
    case 4: {
      if (iFrames < 3) return;
      const std::string sWanted = bTriedMalformed ? sInvitation : kMalformed;
      const std::string sTyped = editText(menu_driver::visible("FriendsOverlayAccept"));
      // The exact comparison also catches remains of the malformed line that the erasing in step 5
      // left in the box.
      if (sTyped != sWanted) return fail("the accept box holds '" + sTyped + "'");
      menu_driver::clickWidget("FriendsOverlayJoin");
      next("clicked Join");
      // next() has just moved 4 to 5; on the second pass this makes it 6 and skips the wait for a
      // refusal.
      if (bTriedMalformed) ++iStep;
      return;
    }
    case 5: {
      const std::string sShown = menu_driver::caption(menu_driver::visible("FriendsOverlayMessage"));
      if (sShown.find("This invitation cannot be used: ") == std::string::npos) {
        if (iFrames > 300) fail("no refusal shown for a malformed invitation: '" + sShown + "'");
        return;
      }
      say("shown: " + sShown);
      // One Backspace for each byte, which fits because the line is plain ASCII: 27 characters, 27
      // taps.
      for (size_t u = 0; u < std::string(kMalformed).size(); ++u)
        menu_driver::tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
      bTriedMalformed = true;
      // Set by hand because next() would go on to step 6; the frame count must then be reset here
      // as well.
      iStep = 3;
      iFrames = 0;
      return;
    }
    case 6: {
      PlayState* pPlay = playing(game);
      if (pPlay == nullptr) {
        if (iFrames > 6000) fail("the join never reached play");
        return;
      }
      // Splits at blanks, so "invite 7 ..." gives "7" as sId, which is compared as text with the
      // host's id in decimal.
      std::istringstream words(sInvitation);
      std::string sKeyword, sId;
      words >> sKeyword >> sId;
      const std::string sHost = std::to_string(pPlay->getGameInstance()->getHostUserId());
      if (sHost != sId) return fail("it plays in the world of " + sHost + ", not of " + sId);
      // The host's id is checked from the first frame in play, but success is reported only after
      // the join has had 200 frames since the click.
      if (iFrames < 200) return;
      writeFile("joined " + sHost + "\n");
      next("plays in the host's world");
      iStep = 100;
      return;
    }
    default:
      return;
    }
  }
};

} // namespace

int runInvitePeer(const std::string& sRole, const std::string& sRendezvous, const std::string& sResult) {
  InvitePeer peer;
  peer.sRole = sRole;
  peer.sRendezvous = sRendezvous;
  peer.sResult = sResult;
  const char* arrArgs[] = {"Boltvale", "-window"};
  GameProgramHooks hooks;
  // The hook holds a reference to the local peer, which stays alive because runGameProgram returns
  // before this function does.
  hooks.onFrame = [&peer](Rigwork& game) { peer.onFrame(game); };
  const int iResult = runGameProgram(2, arrArgs, hooks);
  if (iResult != 0) return 1;
  // Running out of time is tested before bDone, so it gives 2 whatever the steps reached.
  if (peer.bTimedOut) return 2;
  return peer.bDone ? 0 : 1;
}
