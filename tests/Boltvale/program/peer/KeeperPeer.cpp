/*
 * Plays a game that changes what a player holds and waits for the save to record it, or opens a
 * save and writes down what the player holds there. Two hooks share the work through iStep:
 * onFrame only presses Play for the keeper, and onFrameEnded checks the time and runs the steps of
 * the role. Changes are asked for through the player's inventory but confirmed on the host's copy.
 * Both roles write their held file with heldLines, so the two texts can be compared directly.
 */
#include "Boltvale/program/peer/KeeperPeer.h"

#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/Inventory.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/program/peer/PeerShared.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Bounds for a run that hangs, not measures of speed. A keeper plays on until it is killed: its
// bound lies past the test's own, so that it never ends the game itself before the kill.
constexpr auto kRunLimit = std::chrono::seconds(600);
constexpr auto kKeeperRunLimit = std::chrono::seconds(1500);

PlayState* playing(Rigwork& game) {
  if (game.getCurrentStateType() != GameStateType::Game) return nullptr;
  auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
  return pPlay != nullptr && pPlay->getGameInstance() != nullptr ? pPlay : nullptr;
}

// Only queues the event, so the game meets it when it next reads SDL's queue. A key stays down
// until a second call with bDown false. The window is the one of the current GL context, which
// must therefore be current on the calling thread.
void pushKey(SDL_Scancode eCode, SDL_Keycode iSym, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eCode;
  event.key.keysym.sym = iSym;
  event.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&event);
}

// Queues a focus event for the game to read; the desktop's real focus does not change.
void focus() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&event);
}

// Leaves z out: from (0, 0, 0) to (3, 4, 9) it is 5, and a difference in height alone counts as 0.
float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The host's copy of the player's inventory.
const Container* hostInventory(const MyPlayer& me) {
  const Player* pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->findPlayer(me.getPlayerId()) : nullptr;
  // Null as long as a manager or the player is missing. Callers look the container up again each
  // time instead of keeping the pointer over frames.
  return pPlayer != nullptr && g_rigworkContainerManager2 != nullptr
             ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
             : nullptr;
}

// The place comes from the character and the slots from the host's inventory; without that
// inventory the text is empty, so both roles make sure of it first.
std::string heldLines(const MyPlayer& me) {
  const Container* pInventory = hostInventory(me);
  if (pInventory == nullptr) return {};
  const Vec3 place = me.getPosition();
  char szPlace[96];
  std::snprintf(szPlace, sizeof(szPlace), "place %.3f %.3f %.3f\n", place.x, place.y, place.z);
  std::string s = szPlace;
  // Bounded by the container's size too, so a smaller inventory gives fewer lines. After the
  // keeper's changes the third line reads "slot 2 empty".
  for (uint16_t u = 0; u < Inventory::kHotbarRowSize && u < pInventory->getSize(); ++u) {
    const ContainerSlot& slot = pInventory->getSlot(u);
    s += "slot " + std::to_string(u) + " " + (slot.isEmpty() ? std::string("empty") : slot.uuid.toString()) +
         "\n";
  }
  return s;
}

struct KeeperPeer {
  // sPath is the rendezvous file for a keeper and the save to open for a returner.
  std::string sRole, sPath, sHeld;
  Clock::time_point start = Clock::now();
  // iWait counts still frames for standsStill, not all frames of a step; next() sets it back to 0.
  int iStep = 0, iWait = 0;
  bool bTimedOut = false, bDone = false;
  Vec3 spawn{0.0f}, last{0.0f}, held{0.0f};
  Uuid first, sixth;

  void say(const std::string& s) { std::cout << sRole << ": " << s << std::endl; }
  void next(const std::string& s) {
    ++iStep;
    iWait = 0;
    say(s);
  }

  // Whether the character stood still (within a millimetre) for the last 20 frames.
  bool standsStill(const MyPlayer& me) {
    const Vec3 now = me.getPosition();
    // Each position is compared with that of the previous call, so one larger move starts the
    // count again from 0. It counts calls, so a step should call it at most once a frame.
    iWait = glm::distance(now, last) < 0.001f ? iWait + 1 : 0;
    last = now;
    return iWait >= 20;
  }

  // The place the player's saved record holds, and the record's stored bytes; false without one.
  static bool savedRecord(int32_t iPlayerId, Vec3& place, std::string& sHex) {
    if (g_rigworkGenericDataManager == nullptr) return false;
    const BlobDataKey key(Player::kServerRecordChannel, iPlayerId);
    const BlobDataPtr pRecord = g_rigworkGenericDataManager->findRecord(key);
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    // On false the caller's place and sHex are untouched, and the caller simply asks again on a
    // later frame.
    if (!pRecord || pRecord->m_pBlobData == nullptr ||
        g_rigworkGenericDataManager->getData(key, pData, uSize) != BlobDataManager::Result::Success)
      return false;
    Player record;
    BitStream stream(pData, uSize, false);
    record.deserialize(stream, true);
    // The place is decoded from the bytes getData hands out, while the hexadecimal text below is
    // made from the record's own blob and its own size; the two lengths must not be mixed.
    place = record.m_position;
    sHex.clear();
    char szByte[3];
    for (uint32_t u = 0; u < pRecord->m_uBlobSize; ++u) {
      // Two digits and the terminator fill szByte exactly: a byte of 10 becomes "0A".
      std::snprintf(szByte, sizeof(szByte), "%02X", pRecord->m_pBlobData[u]);
      sHex += szByte;
    }
    return true;
  }

  void keeperFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    MyPlayer* pMe = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    if (iStep == 0) return; // the menu's Play is pressed on the presented frame (onFrame)
    if (pMe == nullptr || pMe->getCharacterId() < 0 || game.getLoadingScreen()->isShown()) return;
    switch (iStep) {
    case 1: {
      const std::string sLine = game_peer::rendezvousLine(*pPlay);
      if (sLine.empty() || hostInventory(*pMe) == nullptr) return;
      game_peer::writeFile(sPath, sLine);
      focus();
      // Taken before W goes down, so that step 2 measures the whole walk.
      spawn = pMe->getPosition();
      pushKey(SDL_SCANCODE_W, SDLK_w, true);
      next("listening; W walks away from the spawn");
      return;
    }
    case 2:
      if (flatDistance(pMe->getPosition(), spawn) < 6.0f) return;
      pushKey(SDL_SCANCODE_W, SDLK_w, false);
      // Both items are read before either slot is set; otherwise the second write would copy the
      // new item back and lose the old one.
      first = pMe->getInventory().getUnlimitedHotbarItem(0);
      sixth = pMe->getInventory().getUnlimitedHotbarItem(5);
      pMe->getInventory().setHotbarItem(0, sixth);
      pMe->getInventory().setHotbarItem(5, first);
      pMe->getInventory().setHotbarItem(2, Uuid());
      next("six metres away; the hotbar's first and sixth slots swapped, the third cleared");
      return;
    case 3: {
      const Container* pInventory = hostInventory(*pMe);
      // The size is tested before the slots are read. standsStill comes last, so its count
      // advances only on frames where the host already holds the swapped and cleared slots.
      if (pInventory == nullptr || pInventory->getSize() < 6 || pInventory->getSlot(0).uuid != sixth ||
          pInventory->getSlot(5).uuid != first || !pInventory->getSlot(2).isEmpty() || !standsStill(*pMe))
        return;
      // Kept for step 4, which compares the saved place with it.
      held = pMe->getPosition();
      game_peer::writeFile(sHeld, heldLines(*pMe));
      next("holds it, standing still");
      return;
    }
    case 4: {
      Vec3 saved{0.0f};
      std::string sHex;
      // Asks every frame until the save has caught up. A record from near the spawn lies about six
      // units away, far outside the 0.05 allowed, and is passed over.
      if (!savedRecord(pMe->getPlayerId(), saved, sHex) || flatDistance(saved, held) > 0.05f) return;
      game_peer::writeFile(sHeld + ".saved", sHex + "\n");
      // Success is noted here, but nothing quits: the game goes on in the default case.
      bDone = true;
      next("the saved record holds the place");
      return;
    }
    default:
      return; // plays on until it is killed
    }
  }

  void returnerFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    MyPlayer* pMe = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    switch (iStep) {
    case 0:
      if (pMe == nullptr || pMe->getCharacterId() < 0 || game.getLoadingScreen()->isShown() ||
          hostInventory(*pMe) == nullptr || !standsStill(*pMe))
        return;
      // Written before the leave request, while the character and the host's inventory still
      // exist.
      game_peer::writeFile(sHeld, heldLines(*pMe));
      pPlay->requestLeave();
      next("wrote what it holds; leaving");
      return;
    case 1:
      // The quit waits for the menu, so that leaving the game has run its course first.
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      bDone = true;
      next("back in the menu");
      game.getWindow()->postQuit();
      return;
    default:
      return;
    }
  }

  // The presented frame: the keeper presses the menu's Play as a menu click would.
  void onFrame(Rigwork& game) {
    if (sRole != "keeper" || iStep != 0 || bTimedOut) return;
    if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
    if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get())) {
      pMenu->startNewCreativeGame();
      // Moves iStep to 1, which shuts this hook off and lets keeperFrame begin.
      next("pressed Play");
    }
  }

  // At the frame's end, once the game's logic has finished: the inventory's requests and the
  // reads of the host's copies are the logic's own.
  void onFrameEnded(Rigwork& game) {
    if (bTimedOut) return;
    if (Clock::now() - start > (sRole == "keeper" ? kKeeperRunLimit : kRunLimit)) {
      bTimedOut = true;
      say("out of time at step " + std::to_string(iStep));
      game.getWindow()->postQuit();
      return;
    }
    if (sRole == "keeper")
      keeperFrame(game);
    else
      returnerFrame(game);
  }
};

} // namespace

int runKeeperPeer(const std::string& sRole, const std::string& sPath, const std::string& sHeld) {
  KeeperPeer peer;
  peer.sRole = sRole;
  peer.sPath = sPath;
  peer.sHeld = sHeld;
  std::vector<std::string> vecArgs = {"Boltvale", "-window"};
  if (sRole == "returner") vecArgs.insert(vecArgs.end(), {"-open", sPath});
  std::vector<const char*> vecArgv;
  // These pointers refer into the strings of vecArgs, so it must be complete before this loop and
  // outlive the run. A keeper passes 2 arguments, a returner 4.
  for (const std::string& s : vecArgs)
    vecArgv.push_back(s.c_str());
  GameProgramHooks hooks;
  hooks.onFrame = [&peer](Rigwork& game) { peer.onFrame(game); };
  hooks.onFrameEnded = [&peer](Rigwork& game) { peer.onFrameEnded(game); };
  const int iResult = runGameProgram(int(vecArgv.size()), vecArgv.data(), hooks);
  if (iResult != 0) return 1;
  if (peer.bTimedOut) return 2;
  return peer.bDone ? 0 : 1;
}
