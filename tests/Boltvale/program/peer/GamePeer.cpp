// One side of the two-process game test over UDP: the real program (runGameProgram on SDL's
// offscreen driver) with a frame hook that plays it as a player would.
//   boltvale_game_peer host <rendezvous file> <creation file> [-open <save>]
//   boltvale_game_peer client <rendezvous file> <creation file>
//   boltvale_game_peer refused <rendezvous file> <result file>
// A host without a save presses the menu's "Play" (a new creative save); with "-open" it hosts that
// save. Once it plays it writes "<user id> <address> <passphrase> <save path>" to the rendezvous
// file. A host that opened a save writes the creations it holds and leaves; a new game waits for a
// client to join, build and leave (its player answers the client's chat line through its own chat
// window), then writes its creations and leaves. Both quit from the menu.
// The client waits for the rendezvous file, lists the host as a friend with its address and
// passphrase, starts the program with the join arguments, and once it plays builds with the mouse
// and the number keys through the window's event queue: two blocks and a part. It writes the
// creation it was sent once the part has arrived, turns to the host's character and reads back its
// name tag and its drawn body (".tag" and ".body" files), then leaves and quits.
// A refused client joins with a wrong passphrase; once it is back in the menu it writes the pop-up
// it shows ("<title>: <text>") and quits.
//   boltvale_game_peer messenger <rendezvous file> <result file>
// A messenger joins like a client; once it plays, its player's client script sends a message to
// its server side, which answers that player and sets the instance's client data (the host gives
// every player script that answer when it starts playing). The messenger writes what came back,
// and what a server-only call gave on its side, then leaves and quits. The host writes the message
// its server side heard to "<creation file>.ping". A host started with "-until <file>" hosts a new game
// until that file exists, then leaves and quits.
//   boltvale_game_peer dresser <rendezvous file> <result file>
// A dresser joins like a client; once it plays, its player script opens the customisation window
// and a click on the hair's next choice changes its look, which its machine wears only once the
// host sent it back: it writes "hair <before> -> <after>" and leaves. A host started with
// "-until" writes to "<creation file>.dress" how it dressed another player's character when that
// player's hair changed ("hair <before> -> <after>, dressed" once its drawing took the change).
//   boltvale_game_peer friend <rendezvous file> <creation file>
// A friend joins like a client and plays along with the host's car scenario (the whole-program
// test that hosts it), asked by files beside the creation file: once "<creation file>.sit" exists
// it walks up to the car's passenger seat and sits in it, and writes "<creation file>.trail" while
// seated (its copy of the seat and its character, a line a frame); once ".build" exists it gets up
// and builds a block onto the car (aimed at its plate), written to ".built" once its copy holds
// it. It quits when the host leaves.
//   boltvale_game_peer rejoin <rendezvous file> <creation file>
// A friend joining again waits until its copy of the creations matches "<creation file>.expect"
// (the host's) shape for shape (the bodies' origins follow them about), writes them, leaves and
// quits.
//   boltvale_game_peer tinkerer <rendezvous file> <world file>
// A tinkerer joins like a client and, once a second client plays too, uses every building tool
// through the window as the single-machine building test does: a row of blocks from the hotbar, a
// part turned with Q before it is built, a switch and a lamp wired with the connect tool and the
// switch turned on with E, a block painted with the paint tool and one broken with the sledgehammer,
// and a block built on its lift, let fall free by putting the lift down elsewhere and welded onto
// the row with the weld tool (the two welded shapes' lines to "<world file>.weld"). Each step is
// done once its own copy of the world, which only the host changes, holds the change. It then
// writes its world (every shape, link and part's state, and which shapes share a body) and leaves.
//   boltvale_game_peer watcher <rendezvous file> <world file>
// A watcher joins like a client and only looks: once "<world file>.expect" exists it waits until
// its own copy of the world matches it, writes it, turns its view to the highest block, leaves and
// quits. A host started with "-until" writes its world to its file when told to end, and its
// creations (as a host that opened a save writes them) to "<creation file>.creations".
// The invitation roles (inviter, invitee) are InvitePeer.h's, the roles that carry the host's messages
// (herald, hearer) NoticePeer.h's, the roles that keep a player across games (keeper, returner)
// KeeperPeer.h's.
// The creation file lists every body's shapes of world 1, one sorted line per shape. Exit 0 when
// every step was reached, 2 when the run ran out of time, 1 otherwise.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/InGameCharacterCustomizationGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/player/WeldTool.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/math/Transform.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/PopUpManager.h"
#include "network/ClientCommunication.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "platform/steam/SteamSockets.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/CharacterGraphics.h"

#include "Boltvale/program/CarScenario.h"
#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/PlayerScript.h"
#include "Boltvale/program/peer/InvitePeer.h"
#include "Boltvale/program/peer/KeeperPeer.h"
#include "Boltvale/program/peer/NoticePeer.h"
#include "Boltvale/program/peer/PeerShared.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"
#include "visualization/SkinnedModel.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// A bound for a run that hangs, not a measure of speed: on a machine loaded many times over, the
// client's steps (building, then reading back the other player's name tag and body) took past two
// and a half minutes; the suite's own limit a test is ten.
constexpr auto kRunLimit = std::chrono::seconds(420);
// A friend plays along with a whole scenario of the host's, which takes minutes on a loaded machine.
constexpr auto kFriendRunLimit = std::chrono::seconds(1500);

using game_peer::creationLines;
using game_peer::writeFile;

void push(SDL_Event event) {
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&event);
}

void focus() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(event);
}

void moveMouse(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

void mouseButton(bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = 640;
  event.button.y = 360;
  push(event);
}

void key(SDL_Scancode eCode, SDL_Keycode iSym, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eCode;
  event.key.keysym.sym = iSym;
  push(event);
}

// Typed characters: each a key press with its text (lower-case letters, digits and spaces).
void typeText(const std::string& sText) {
  for (const char c : sText) {
    SDL_Scancode eCode = SDL_SCANCODE_SPACE;
    if (c >= 'a' && c <= 'z') eCode = SDL_Scancode(SDL_SCANCODE_A + (c - 'a'));
    if (c >= '1' && c <= '9') eCode = SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
    key(eCode, SDL_Keycode(c), true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = c;
    push(text);
    key(eCode, SDL_Keycode(c), false);
  }
}

// The line the client sends through its chat window.
constexpr const char* kChatLine = "hello from the client";
// The line the host's player answers with.
constexpr const char* kHostChatLine = "hello from the host";

PlayState* playing(Rigwork& game) {
  if (game.getCurrentStateType() != GameStateType::Game) return nullptr;
  auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
  return pPlay != nullptr && pPlay->getGameInstance() != nullptr ? pPlay : nullptr;
}

struct Peer {
  std::string sRole, sRendezvous, sCreationFile, sOpen, sUntil;
  Clock::time_point start = Clock::now();
  Clock::duration limit = kRunLimit;
  int iStep = 0;
  int iWait = 0;
  int iDelay = 0;
  bool bTimedOut = false;
  bool bDone = false;
  bool bQuit = false;
  std::string sLast;

  void say(const std::string& s) { std::cout << sRole << ": " << s << std::endl; }
  void next(const std::string& s) {
    ++iStep;
    iWait = 0;
    iDelay = 0;
    say(s);
  }

  // The frame's end, once the game's logic task has finished: the steps that run Lua in the player's
  // script instance go here, as the VM is the logic's while that task runs (the presented frame's
  // hook runs beside it). So do the friend's, which read what the build logic made of this frame's
  // aim: read beside the task, its validity may still be the last frame's, for the last aim.
  void onFrameEnded(Rigwork& game) {
    if (bQuit || bTimedOut) return;
    if (sRole == "host") {
      watchPing(playing(game));
      if (iStep == 1) hostListen(game);
    } else if (sRole == "messenger")
      messengerFrame(game);
    else if (sRole == "friend" || sRole == "rejoin")
      friendFrame(game);
  }

  void onFrame(Rigwork& game) {
    if (Clock::now() - start > limit && !bTimedOut) {
      bTimedOut = true;
      say("out of time at step " + std::to_string(iStep));
      game.getWindow()->postQuit();
      return;
    }
    if (bQuit) {
      game.getWindow()->postQuit();
      return;
    }
    if (sRole == "host")
      hostFrame(game);
    else if (sRole == "refused")
      refusedFrame(game);
    else if (sRole == "messenger" || sRole == "friend" || sRole == "rejoin")
      return; // at the frame's end
    else if (sRole == "dresser")
      dresserFrame(game);
    else if (sRole == "tinkerer" || sRole == "watcher")
      tinkererFrame(game);
    else
      clientFrame(game);
  }

  void leaveAndQuit(Rigwork& game, PlayState* pPlay, int iLeaveStep) {
    if (iStep == iLeaveStep) {
      pPlay->requestLeave();
      next("leaving");
    } else if (iStep == iLeaveStep + 1 && game.getCurrentStateType() == GameStateType::Menu &&
               !game.getLoadingScreen()->isShown()) {
      bDone = true;
      next("back in the menu");
      game.getWindow()->postQuit();
    }
  }

  // The host's chat log, once it shows the client's line, goes to the creation file's ".chat" file.
  bool bChatSeen = false;
  void watchChat(PlayState* pPlay) {
    if (bChatSeen || pPlay == nullptr || g_rigworkInGameGuiManager == nullptr) return;
    const std::string& sLog = g_rigworkInGameGuiManager->getChatGui().getLogText();
    if (sLog.find(kChatLine) == std::string::npos) return;
    bChatSeen = true;
    writeFile(sCreationFile + ".chat", sLog + "\n");
    say("the client's chat line arrived");
    // The host's player answers through its own chat window: the client's chat shows it.
    g_rigworkInGameGuiManager->getChatGui().sendLine(kHostChatLine);
  }

  // The player scripts' server side answers a message "sv_ping" from a client: the sending player
  // hears back "cl_pong" with the number one up and its own name, every client gets the number as
  // the instance's client data, and the class keeps what was heard.
  static std::string answerMessages(PlayState& play) {
    MyPlayer* pPlayer = play.getGameInstance()->getLocalPlayer();
    if (pPlayer == nullptr) return "no local player to answer messages";
    int32_t iRef = 0;
    return player_script::runInPlayerScript(*pPlayer, R"(
      local class = getmetatable( self )
      function class.sv_ping( self, data, player )
        class.heard = tostring( data.n ) .. " from " .. player.name .. " to " .. self.player.name
        self.network:sendToClient( player, "cl_pong", { n = data.n + 1, name = player.name } )
        self.network:setClientData( { seen = data.n }, 2 )
      end)",
                                            iRef);
  }

  // What the host's server side heard, once, to the creation file's ".ping" file.
  bool bPingSeen = false;
  void watchPing(PlayState* pPlay) {
    if (bPingSeen || pPlay == nullptr || pPlay->getGameInstance()->getLocalPlayer() == nullptr) return;
    int32_t iRef = 0;
    if (!player_script::runInPlayerScript(*pPlay->getGameInstance()->getLocalPlayer(),
                                          "self.heardCopy = getmetatable( self ).heard", iRef)
             .empty())
      return;
    const std::string sHeard = player_script::instanceField(iRef, "heardCopy");
    if (sHeard.empty()) return;
    bPingSeen = true;
    writeFile(sCreationFile + ".ping", sHeard + "\n");
    say("heard a message: " + sHeard);
  }

  // Each other player's hair as the host first held it; once it changes and the host's drawing of
  // that player's character took the change, the creation file's ".dress" file says so.
  std::map<int32_t, uint32_t> mapHairSeen;
  bool bDressSeen = false;
  void watchDress(PlayState* pPlay) {
    if (bDressSeen || pPlay == nullptr || g_rigworkPlayerManager == nullptr ||
        g_rigworkCharacterManagerClient == nullptr)
      return;
    MyPlayer* pMe = pPlay->getGameInstance()->getLocalPlayer();
    for (const std::shared_ptr<Player>& pOther : g_rigworkPlayerManager->getAllPlayers()) {
      if (!pOther || pMe == nullptr || pOther->m_iId == pMe->getPlayerId() || pOther->m_iCharacterId < 0)
        continue;
      const std::shared_ptr<CharacterGraphics> pGraphics =
          g_rigworkCharacterManagerClient->getCharacterGraphics(pOther->m_iCharacterId);
      if (!pGraphics) continue;
      const uint32_t uHair = pOther->m_customization.colourIndex[CustomizationCategory_Hair];
      const auto [it, bNew] = mapHairSeen.emplace(pOther->m_iId, uHair);
      if (bNew || it->second == uHair ||
          pGraphics->getCustomizationRevision() != pOther->m_uCustomizationRevision)
        continue;
      bDressSeen = true;
      const std::string sLine =
          "hair " + std::to_string(it->second) + " -> " + std::to_string(uHair) + ", dressed";
      writeFile(sCreationFile + ".dress", sLine + "\n");
      say(sLine);
    }
  }

  // Step 1 of the host, at the frame's end: the answer to the friends' messages runs Lua in the
  // player's script instance, which the game's logic task owns while it runs beside the presented
  // frame's hook.
  void hostListen(Rigwork& game) {
    PlayState* pPlay = playing(game);
    if (pPlay == nullptr) return;
    const std::string sLine = game_peer::rendezvousLine(*pPlay);
    if (sLine.empty()) return;
    if (g_rigworkSteamApi->getFriends()->getRichPresence("passphrase") !=
        pPlay->getListenServer()->getNetworkServer()->m_passphrase)
      say("the published passphrase is not the host's");
    // The local player's script instance is made by the game's first ticks, which may come after
    // the host listens: the answer waits for it (a while) before the friends are told where.
    if (const std::string sError = answerMessages(*pPlay); !sError.empty()) {
      if (++iWait < 600) return;
      say(sError);
    }
    writeFile(sRendezvous, sLine);
    next("listening: " + sLine.substr(0, sLine.size() - 1));
    return;
  }

  void hostFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    watchChat(pPlay);
    watchDress(pPlay);
    switch (iStep) {
    case 0:
      if (!sOpen.empty()) {
        if (pPlay != nullptr) ++iStep;
        return;
      }
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      if (auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get())) {
        pMenu->startNewCreativeGame();
        next("pressed Play");
      }
      return;
    case 1:
      // At the frame's end (hostListen): the answer runs Lua in the player's script instance.
      return;
    case 2:
      if (pPlay == nullptr) return;
      if (!sUntil.empty()) {
        if (!std::filesystem::exists(sUntil)) return;
        writeFile(sCreationFile, worldLines());
        // What a host opening its save is to hold again.
        writeFile(sCreationFile + ".creations", creationLines());
        next("told to end");
        iStep = 10;
        return;
      }
      if (!sOpen.empty()) {
        // The reopened save's creations arrive with the areas around the player.
        if (creationLines().empty() && ++iWait < 2000) return;
        writeFile(sCreationFile, creationLines());
        next("wrote the creations it holds");
        iStep = 10;
        return;
      }
      if (pPlay->getListenServer()->getNetworkServer()->getClientCommunication()->getClients().size() < 2)
        return;
      next("a client joined");
      return;
    case 3:
      if (pPlay == nullptr) return;
      if (pPlay->getListenServer()->getNetworkServer()->getClientCommunication()->getClients().size() > 1)
        return;
      next("the client left");
      return;
    case 4:
      if (pPlay == nullptr || ++iWait < 10) return;
      writeFile(sCreationFile, creationLines());
      next("wrote its creations");
      iStep = 10;
      return;
    default:
      if (pPlay != nullptr || iStep > 10) leaveAndQuit(game, pPlay, 10);
      return;
    }
  }

  // The other player's character, as this side holds it.
  static std::shared_ptr<Character> otherCharacter(const MyPlayer& player) {
    if (g_rigworkPlayerManager == nullptr || g_rigworkCharacterManager == nullptr) return nullptr;
    for (const std::shared_ptr<Player>& pOther : g_rigworkPlayerManager->getAllPlayers()) {
      if (!pOther || pOther->m_iCharacterId < 0 || pOther->m_iCharacterId == player.getCharacterId())
        continue;
      if (auto pCharacter = g_rigworkCharacterManager->getCharacter(pOther->m_iCharacterId))
        return pCharacter;
    }
    return nullptr;
  }

  // Turns the view with the mouse until it looks at the other character's head, then checks that
  // its name tag shows that player's name with its bottom centre on the head's projection and its
  // text drawn there; the result goes to the creation file's ".tag" file.
  int iTurnFrames = 0;
  float fRadPerPixel = 0.0f, fYawBefore = 0.0f, fPitchBefore = 0.0f;
  bool faceOtherCharacter(Rigwork& game, PlayState& play, MyPlayer& player) {
    std::shared_ptr<Character> pOther = otherCharacter(player);
    auto finish = [&](const std::string& sResult) {
      writeFile(sCreationFile + ".tag", sResult + "\n");
      say(sResult);
      return true;
    };
    if (++iTurnFrames > 1500) return finish("no name tag seen");
    if (iTurnFrames % 300 == 0)
      say("turning: other " + std::string(pOther ? "seen" : "none") + " yaw " +
          std::to_string(player.getYaw()) + " pitch " + std::to_string(player.getPitch()));
    if (!pOther) return false;
    // A standing character's head is 0.85 m above its position.
    const Vec3 head = pOther->getWorldPosition() + Vec3(0.0f, 0.0f, 0.85f);
    const Vec3 d = head - player.getEyePosition();
    // Yaw 0 looks along +y, and the view turns towards -x as the yaw grows.
    const float fWantYaw = std::atan2(-d.x, d.y);
    const float fWantPitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
    auto wrap = [](float f) { return std::remainder(f, 2.0f * float(M_PI)); };
    if (fRadPerPixel == 0.0f) {
      // Learn how far and which way a pixel turns the view.
      if (iTurnFrames == 1) {
        fYawBefore = player.getYaw();
        moveMouse(40, 0);
        return false;
      }
      if (iTurnFrames < 6) return false;
      fRadPerPixel = wrap(player.getYaw() - fYawBefore) / 40.0f;
      if (std::abs(fRadPerPixel) < 1e-5f) return finish("the mouse does not turn the view");
      return false;
    }
    const float fYawError = wrap(fWantYaw - player.getYaw());
    const float fPitchError = fWantPitch - player.getPitch();
    if (std::abs(fYawError) > 0.01f || std::abs(fPitchError) > 0.01f) {
      if (iTurnFrames % 4 == 0) {
        // The pitch turns the other way to the screen's y.
        const float fAbs = std::abs(fRadPerPixel);
        moveMouse(int(std::lround(fYawError / fRadPerPixel)), int(std::lround(-fPitchError / fAbs)));
      }
      iWait = 0;
      return false;
    }
    if (++iWait < 15) return false;
    TagSeen seen;
    if (!readTag(game, play, *pOther, head, seen)) return false;
    const std::shared_ptr<Player> pOwner = g_rigworkPlayerManager->getPlayerByCharacterId(pOther->getId());
    const std::string sName = pOwner ? pOwner->m_sName : std::string("?");
    return finish(std::string("name tag '") + seen.sText + "' of '" + sName + "' " + seen.describe(""));
  }

  // The other character's name tag as drawn this frame: the head's point on the screen, the tag's
  // bottom centre and its bright text pixels.
  struct TagSeen {
    std::string sText;
    float fHeadX = 0.0f, fHeadY = 0.0f, fBottomX = 0.0f, fBottomY = 0.0f;
    int iBright = 0;
    bool onHead() const { return std::abs(fBottomX - fHeadX) <= 3.0f && std::abs(fBottomY - fHeadY) <= 3.0f; }
    std::string describe(const std::string& sThere) const {
      return (onHead() ? "on the head" + sThere
                       : "off the head" + sThere + " (" + std::to_string(fBottomX) + "," +
                             std::to_string(fBottomY) + " vs " + std::to_string(fHeadX) + "," +
                             std::to_string(fHeadY) + ")") +
             (iBright > 20 ? ", text drawn" + sThere
                           : ", no text drawn" + sThere + " (" + std::to_string(iBright) + ")");
    }
  };
  bool readTag(Rigwork& game, PlayState& play, const Character& other, const Vec3& head, TagSeen& seen) {
    std::shared_ptr<CharacterGraphics> pGraphics =
        g_rigworkCharacterManagerClient != nullptr
            ? g_rigworkCharacterManagerClient->getCharacterGraphics(other.getId())
            : nullptr;
    auto* pTag = pGraphics && pGraphics->getNameTag()
                     ? dynamic_cast<NameTagGui*>(pGraphics->getNameTag()->getWindow().get())
                     : nullptr;
    if (pTag == nullptr || pTag->getPanel() == nullptr || !pTag->getPanel()->getVisible()) return false;
    // Where the head is on the screen.
    const glm::vec4 clip =
        glm::mat4(play.getProjectionMatrix()) * (glm::mat4(play.getViewMatrix()) * glm::vec4(head, 1.0f));
    std::vector<uint8_t> vecPixels;
    if (!game.getRenderDevice()->readBackBuffer(vecPixels)) return false;
    const int iWidth = int(game.getRenderDevice()->getBackBufferWidth());
    const int iHeight = iWidth != 0 ? int(vecPixels.size() / 4 / size_t(iWidth)) : 0;
    seen.sText = pTag->getText();
    seen.fHeadX = (clip.x / clip.w + 1.0f) * 0.5f * float(iWidth);
    seen.fHeadY = (1.0f - clip.y / clip.w) * 0.5f * float(iHeight);
    const MyGUI::IntCoord c = pTag->getPanel()->getAbsoluteCoord();
    seen.fBottomX = float(c.left) + float(c.width) * 0.5f;
    seen.fBottomY = float(c.top + c.height);
    // The text's pixels: bright ones inside the panel.
    seen.iBright = 0;
    for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, iHeight); ++y)
      for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, iWidth); ++x) {
        const uint8_t* p = &vecPixels[(size_t(y) * size_t(iWidth) + size_t(x)) * 4];
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++seen.iBright;
      }
    {
      // The frame, to look at.
      std::ofstream shot(sCreationFile + ".tag.ppm", std::ios::binary);
      shot << "P6\n" << iWidth << " " << iHeight << "\n255\n";
      for (size_t i = 0; i < vecPixels.size(); i += 4)
        shot.write(reinterpret_cast<const char*>(&vecPixels[i]), 3);
    }
    return true;
  }

  // With the tag read at the head, the view turns by a fixed mouse move so that the head stands
  // elsewhere on the screen; the tag is read again there, and the result appended to the ".tag" file.
  int iSecondFrames = 0;
  TagSeen firstTag;
  bool faceOtherCharacterAgain(Rigwork& game, PlayState& play, MyPlayer& player) {
    std::shared_ptr<Character> pOther = otherCharacter(player);
    auto finish = [&](const std::string& sResult) {
      std::ofstream(sCreationFile + ".tag", std::ios::app) << sResult << "\n";
      say(sResult);
      return true;
    };
    if (!pOther) return finish("second place: no other character");
    const Vec3 head = pOther->getWorldPosition() + Vec3(0.0f, 0.0f, 0.85f);
    if (iSecondFrames == 0 && !readTag(game, play, *pOther, head, firstTag)) return false;
    if (iSecondFrames == 0) moveMouse(60, 25);
    if (++iSecondFrames < 20) return false;
    TagSeen seen;
    if (!readTag(game, play, *pOther, head, seen))
      return iSecondFrames > 600 && finish("second place: no tag");
    const float fMoved = std::hypot(seen.fHeadX - firstTag.fHeadX, seen.fHeadY - firstTag.fHeadY);
    return finish("second place: the head moved " + std::to_string(int(std::lround(fMoved))) +
                  " px on the screen" + (fMoved >= 30.0f ? " (moved)" : " (not moved)") + ", the tag " +
                  seen.describe(" there"));
  }

  // With the view still on the other character's head: the frame with its body drawn, then the
  // frame once its body is hidden. The pixels that change are the body's: they lie round where its
  // bones project (head, chest, hips, hands and feet, as its skeleton poses them), they cover a
  // good share of that box and round each bone, and the rest of the frame stays as it was. The
  // result goes to the creation file's ".body" file.
  int iBodyPhase = 0, iBodyFrames = 0, iHiddenFrames = 0;
  frame_readback::Frame bodyShown;
  std::vector<std::pair<float, float>> vecBones;
  bool seeOtherBody(Rigwork& game, PlayState& play, MyPlayer& player) {
    std::shared_ptr<Character> pOther = otherCharacter(player);
    std::shared_ptr<CharacterGraphics> pGraphics =
        pOther && g_rigworkCharacterManagerClient != nullptr
            ? g_rigworkCharacterManagerClient->getCharacterGraphics(pOther->getId())
            : nullptr;
    auto finish = [&](const std::string& sResult) {
      if (pGraphics) pGraphics->setBodyShown(true);
      writeFile(sCreationFile + ".body", sResult + "\n");
      say(sResult);
      return true;
    };
    if (++iBodyFrames > 1500) return finish("the other body was never compared");
    const std::shared_ptr<AnimatedMesh> pMesh = pGraphics ? pGraphics->getMesh() : nullptr;
    const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
    const SkinnedModel* pModel = pGraphics ? pGraphics->getModel() : nullptr;
    if (pSkeleton == nullptr || pModel == nullptr) return false;
    // How many of the body's renderables the last placement left drawn.
    auto drawnParts = [&]() {
      size_t uDrawn = 0;
      for (const auto& [uSlot, part] : pMesh->getParts()) {
        const RenderHandle* pHandle = pModel->getHandle(uSlot);
        if (pHandle != nullptr && pHandle->getRenderable() && pHandle->getRenderable()->m_bVisible != 0)
          ++uDrawn;
      }
      return uDrawn;
    };
    const int iWidth = int(game.getRenderDevice()->getBackBufferWidth());
    if (iBodyPhase == 0) {
      // The view turns down from the head to the body's middle, so that all of it shows.
      const Vec3 d = pOther->getWorldPosition() - player.getEyePosition();
      const float fYawError = std::remainder(std::atan2(-d.x, d.y) - player.getYaw(), 2.0f * float(M_PI));
      const float fPitchError = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) - player.getPitch();
      if (std::abs(fYawError) > 0.01f || std::abs(fPitchError) > 0.01f) {
        if (iBodyFrames % 4 == 0)
          moveMouse(int(std::lround(fYawError / fRadPerPixel)),
                    int(std::lround(-fPitchError / std::abs(fRadPerPixel))));
        iHiddenFrames = 0;
        return false;
      }
      if (++iHiddenFrames < 15) return false;
      iHiddenFrames = 0;
      iBodyPhase = 1;
      return false;
    }
    if (iBodyPhase == 1) {
      if (drawnParts() == 0) return false;
      bodyShown = frame_readback::readFrame(game);
      if (!bodyShown.valid()) return false;
      const Mat4 model =
          Transform(pGraphics->getModelPosition(), pGraphics->getModelRotation(), Vec3(1.0f)).makeMatrix();
      const glm::mat4 viewProjection =
          glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix());
      vecBones.clear();
      for (const char* szBone : {"jnt_head", "jnt_spine2", "jnt_hips", "jnt_left_hand", "jnt_right_hand",
                                 "jnt_left_foot", "jnt_right_foot"}) {
        const Vec3 at(model * pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3]);
        const glm::vec4 clip = viewProjection * glm::vec4(at, 1.0f);
        if (clip.w < 0.1f) return finish(std::string("the other body's ") + szBone + " is behind the view");
        vecBones.emplace_back((clip.x / clip.w + 1.0f) * 0.5f * float(bodyShown.uWidth),
                              (1.0f - clip.y / clip.w) * 0.5f * float(bodyShown.uHeight));
      }
      pGraphics->setBodyShown(false);
      iBodyPhase = 2;
      return false;
    }
    // Hidden from the next placement on; a few frames more for the frame to show it.
    if (drawnParts() != 0) return false;
    if (++iHiddenFrames < 4) return false;
    const frame_readback::Frame hidden = frame_readback::readFrame(game);
    if (!hidden.valid() || int(hidden.uWidth) != iWidth || hidden.uHeight != bodyShown.uHeight) return false;
    pGraphics->setBodyShown(true);
    {
      std::ofstream shot(sCreationFile + ".body.ppm", std::ios::binary);
      shot << "P6\n" << bodyShown.uWidth << " " << bodyShown.uHeight << "\n255\n";
      for (size_t i = 0; i < bodyShown.vecPixels.size(); i += 4)
        shot.write(reinterpret_cast<const char*>(&bodyShown.vecPixels[i]), 3);
    }
    // The bones' box, widened by a fifth of its height on each side for the skin round them.
    float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
    for (const auto& [fX, fY] : vecBones) {
      fLeft = std::min(fLeft, fX), fRight = std::max(fRight, fX);
      fTop = std::min(fTop, fY), fBottom = std::max(fBottom, fY);
    }
    const float fGrow = 0.2f * (fBottom - fTop);
    fLeft -= fGrow, fRight += fGrow, fTop -= fGrow, fBottom += fGrow;
    int iInside = 0, iInsideChanged = 0, iOutside = 0, iOutsideChanged = 0;
    for (uint32_t y = 0; y < hidden.uHeight; ++y)
      for (uint32_t x = 0; x < hidden.uWidth; ++x) {
        const float fX = float(x) + 0.5f, fY = float(y) + 0.5f;
        const bool bChanged = hidden.difference(bodyShown, x, y) > 30;
        if (fX > fLeft && fX < fRight && fY > fTop && fY < fBottom) {
          ++iInside;
          iInsideChanged += bChanged;
        } else {
          ++iOutside;
          iOutsideChanged += bChanged;
        }
      }
    // Round each bone on the screen, the pixels the body covered.
    int iBonesSeen = 0, iBonesOnScreen = 0;
    for (const auto& [fX, fY] : vecBones) {
      if (fX < 3.0f || fY < 3.0f || fX > float(hidden.uWidth) - 4.0f || fY > float(hidden.uHeight) - 4.0f)
        continue;
      ++iBonesOnScreen;
      int iChanged = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          iChanged += hidden.difference(bodyShown, uint32_t(int(fX) + dx), uint32_t(int(fY) + dy)) > 30;
      iBonesSeen += iChanged >= 10;
    }
    const bool bCovered = iInside > 0 && iInsideChanged * 10 > iInside;
    // Beside the box only the body's shadow and the skin reaching past the bones change.
    const bool bQuietOutside = iOutsideChanged * 4 < iInsideChanged && iOutsideChanged * 25 < iOutside;
    const std::string sCounts = " (" + std::to_string(iInsideChanged) + " of " + std::to_string(iInside) +
                                " in its box, " + std::to_string(iOutsideChanged) + " of " +
                                std::to_string(iOutside) + " outside, bones " + std::to_string(iBonesSeen) +
                                " of " + std::to_string(iBonesOnScreen) + " on screen)";
    return finish(std::string(bCovered && bQuietOutside && iBonesOnScreen >= 5 && iBonesSeen == iBonesOnScreen
                                  ? "body drawn where it stands"
                                  : "body not drawn where it stands") +
                  sCounts);
  }

  // The first hotbar slot that holds a part (not a block).
  static int partSlot(const MyPlayer& player) {
    for (int i = 0; i < 10; ++i) {
      const ShapeDefinition* pDefinition =
          g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(player.getHotbarItem(i))
                                           : nullptr;
      if (pDefinition != nullptr && (pDefinition->m_uFlags & ShapeFlag::Block) == 0) return i;
    }
    return -1;
  }

  // Presses and releases the build button over a few frames, then waits for the creation to change.
  bool build(const std::string& sWhat, MyPlayer& player) {
    if (iWait == 0 || iWait == 5 || iWait % 400 == 399) {
      const RaycastResult hit = player.raycast();
      Construction& c = player.getConstruction();
      say("build " + std::to_string(iWait) + ": state " + std::to_string(c.getState()) + " validity " +
          std::to_string(c.getValidity()) + " hit " + std::to_string(hit.valid) + " type " +
          std::to_string(int(hit.type)) + " eye z " + std::to_string(player.getEyePosition().z) + " at " +
          std::to_string(c.getPosition().x) + "," + std::to_string(c.getPosition().y) + "," +
          std::to_string(c.getPosition().z));
    }
    // A press that meets the host's reply to the new held item (the hands' container changes under
    // the aim) is not a build; nothing changing for 400 frames means the click was lost, and it is
    // made again, as a player would.
    switch (iWait++ % 400) {
    case 0:
      mouseButton(true);
      return false;
    case 4:
      mouseButton(false);
      return false;
    default:
      if (iWait < 6) return false;
      if (creationLines() == sLast) {
        if (iWait > 1200 && !bTimedOut) {
          say("no change after building " + sWhat);
          bTimedOut = true;
          bQuit = true;
        }
        return false;
      }
      sLast = creationLines();
      return true;
    }
  }

  void refusedFrame(Rigwork& game) {
    switch (iStep) {
    case 0:
      if (game.getCurrentStateType() == GameStateType::Game) next("in the play state");
      if (game.getLoadState() != nullptr && game.getCurrentStateType() == GameStateType::Load && iWait++ == 0)
        say("loading");
      if (game.getCurrentStateType() != GameStateType::Menu || iWait == 0) return;
      next("in the menu");
      [[fallthrough]];
    case 1: {
      if (game.getCurrentStateType() != GameStateType::Menu || g_rigworkPopUpManager == nullptr ||
          !g_rigworkPopUpManager->isActive())
        return;
      const PopUpManager::PopUpRequest* pShown = g_rigworkPopUpManager->getShown();
      writeFile(sCreationFile, pShown->sTitle + ": " + pShown->sMessage + "\n");
      next("back in the menu with " + pShown->sTitle);
      bDone = true;
      game.getWindow()->postQuit();
      return;
    }
    default:
      return;
    }
  }

  // The messenger's player script: the answers land in fields of the instance; a server-only call
  // made here leaves its error text.
  static constexpr const char* kMessengerScript = R"(
    local class = getmetatable( self )
    function class.cl_pong( self, data )
      self.pong = tostring( data.n ) .. " for " .. data.name
    end
    function class.client_onClientDataUpdate( self, data, channel )
      self.clientData = tostring( data.seen ) .. " on channel " .. tostring( channel )
    end
    local ok, err = pcall( function() self.network:sendToClients( "cl_pong", { n = 0 } ) end )
    self.serverOnly = ok and "sent" or err
    self.network:sendToServer( "sv_ping", { n = 41 } ))";

  void messengerFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    if (iStep < 10 && game.getCurrentStateType() == GameStateType::Menu && iStep > 0) {
      say("back in the menu before the end");
      game.getWindow()->postQuit();
      return;
    }
    MyPlayer* pPlayer = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    switch (iStep) {
    case 0:
      if (pPlayer == nullptr || pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown()) return;
      next("playing with character " + std::to_string(pPlayer->getCharacterId()));
      return;
    case 1: {
      int32_t iRef = 0;
      if (const std::string sError = player_script::runInPlayerScript(*pPlayer, kMessengerScript, iRef);
          !sError.empty()) {
        say("the player script failed: " + sError);
        bTimedOut = true;
        bQuit = true;
        return;
      }
      next("sent a message to its server side");
      return;
    }
    case 2: {
      int32_t iRef = 0;
      player_script::runInPlayerScript(*pPlayer, "", iRef);
      const std::string sPong = player_script::instanceField(iRef, "pong");
      const std::string sData = player_script::instanceField(iRef, "clientData");
      if ((sPong.empty() || sData.empty()) && ++iWait < 3000) {
        // A message that reached the host before it held this player's script is dropped there
        // (logged): sent again now and then until the answers are in.
        if (iWait % 300 == 0 && sPong.empty())
          player_script::runInPlayerScript(*pPlayer, "self.network:sendToServer( 'sv_ping', { n = 41 } )",
                                           iRef);
        return;
      }
      writeFile(sCreationFile, "pong " + sPong + "\nclient data " + sData + "\nserver only: " +
                                   player_script::instanceField(iRef, "serverOnly") + "\n");
      next("wrote what came back");
      iStep = 10;
      return;
    }
    default:
      leaveAndQuit(game, pPlay, 10);
      return;
    }
  }

  // The dresser's steps: the customisation window its player script opens, a click on the Hair
  // tab and on the hair's next swatch, and the look coming back from the host.
  static InGameCharacterCustomizationGui* shownCustomization() {
    return g_rigworkInGameGuiManager != nullptr
               ? dynamic_cast<InGameCharacterCustomizationGui*>(g_rigworkInGameGuiManager->getExclusiveGui())
               : nullptr;
  }
  uint32_t uHairBefore = 0;
  bool bHairTabShown = false;
  void dresserFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    if (iStep < 10 && game.getCurrentStateType() == GameStateType::Menu && iStep > 0) {
      say("back in the menu before the end");
      game.getWindow()->postQuit();
      return;
    }
    MyPlayer* pPlayer = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    const std::shared_ptr<Player> pOwn = pPlayer != nullptr && g_rigworkPlayerManager != nullptr
                                             ? g_rigworkPlayerManager->getPlayer(pPlayer->getPlayerId())
                                             : nullptr;
    constexpr uint32_t kHair = CustomizationCategory_Hair;
    switch (iStep) {
    case 0:
      if (pPlayer == nullptr || !pOwn || pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      focus();
      uHairBefore = pOwn->m_customization.colourIndex[kHair];
      next("playing with hair " + std::to_string(uHairBefore));
      return;
    case 1: {
      int32_t iRef = 0;
      const std::string sError = player_script::runInPlayerScript(
          *pPlayer, "self.custom = bv.gui.createCharacterCustomizationGui()\nself.custom:open()\n", iRef);
      if (!sError.empty()) {
        say("the player script failed: " + sError);
        bTimedOut = true;
        bQuit = true;
        return;
      }
      next("opened the customisation window");
      return;
    }
    case 2: {
      // The Hair tab, clicked (again after a click lost under the loading of the window) until the
      // window shows the hair's swatches; then the swatch after the worn one.
      InGameCharacterCustomizationGui* pWindow = shownCustomization();
      if (pWindow == nullptr) return;
      const bool bHairShown = pWindow->getCurrentCategory() == CustomizationCategory_Hair &&
                              pWindow->getColorGrid()->getVisible() &&
                              pWindow->getColorGrid()->getItemCount() > 1;
      if (bHairShown && !bHairTabShown) {
        bHairTabShown = true; // the swatch's click starts at once
        iWait = 0;
      }
      MyGUI::Widget* pTarget = nullptr;
      if (!bHairShown) {
        pTarget = GuiHelpersCommon::findWidget(pWindow->getMainPanel(), "Hair");
      } else {
        const uint32_t uNext = (uHairBefore + 1) % uint32_t(pWindow->getColorGrid()->getItemCount());
        pTarget = pWindow->getColorGrid()->getWidgetByIndex(uNext);
      }
      if (pTarget == nullptr) return;
      const int iPhase = iWait++ % 300;
      const MyGUI::IntPoint at = building_driver::centreOf(pTarget);
      if (iPhase == 1) building_driver::pointTo(at.left, at.top);
      if (iPhase == 3) building_driver::button(SDL_BUTTON_LEFT, true);
      if (iPhase == 4) building_driver::button(SDL_BUTTON_LEFT, false);
      if (iPhase < 5 || pWindow->getCustomization().colourIndex[kHair] == uHairBefore) return;
      next("clicked the hair's next swatch");
      return;
    }
    case 3: {
      // Worn here once the host's record of the player brings it back, and drawn.
      InGameCharacterCustomizationGui* pWindow = shownCustomization();
      const std::shared_ptr<CharacterGraphics> pGraphics = pPlayer->getOwnGraphics();
      const bool bBack = pWindow != nullptr && pOwn->m_customization == pWindow->getCustomization() &&
                         pGraphics && pGraphics->getCustomizationRevision() == pOwn->m_uCustomizationRevision;
      if (!bBack) {
        if (++iWait > 3000) {
          say("the host never sent the look back");
          iStep = 10;
        }
        return;
      }
      building_driver::writeShot(game, "dresser-dressed");
      writeFile(sCreationFile, "hair " + std::to_string(uHairBefore) + " -> " +
                                   std::to_string(pOwn->m_customization.colourIndex[kHair]) + "\n");
      key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
      key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
      next("wore the look the host sent back");
      return;
    }
    case 4:
      // The host draws the new look a tick after it sent it: a little time before leaving.
      if (++iWait < 120) return;
      iStep = 10;
      return;
    default:
      leaveAndQuit(game, pPlay, 10);
      return;
    }
  }

  // The friend's steps, on its own copy of the host's world: asked (by the file "<creation
  // file>.sit") it walks up to the car's passenger seat and sits in it as a player does, rides while
  // the host drives, and asked again (".build") it gets up, steps off behind the car and builds a
  // block onto a free cell of the plate, which it writes to ".built" once its copy holds it.
  car_scenario::CarBuilder friendCar;
  std::vector<car_scenario::ScenarioStep> vecFriendSteps;
  car_scenario::StepRunner friendRunner;
  std::string sFriendFailed, sFriendShot;
  std::ofstream trail;
  Vec3 trailFrom{NAN};
  float fRidden = 0.0f; // the seat's way since the friend sat, in metres
  bool bRidingShot = false;

  // The car's plate as this side holds it: the twenty-block shape on the passenger seat's body.
  static std::shared_ptr<ChildShape> plate() {
    const std::shared_ptr<ControllerBase> pSeat =
        building_driver::controllerOfKind(car_scenario::kPassengerSeat);
    const std::shared_ptr<RigidBody> pBody = pSeat ? pSeat->getBody() : nullptr;
    if (!pBody) return nullptr;
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
      Vec3i lo, hi;
      pShape->getCellBounds(lo, hi);
      const Vec3i d = hi - lo;
      if (d.x * d.y * d.z == 20) return pShape;
    }
    return nullptr;
  }

  // Whether the look ray is on a shape of the car's plate's body.
  static bool onTheCar(MyPlayer& player) {
    const std::shared_ptr<ChildShape> pPlate = plate();
    const std::shared_ptr<ChildShape> pAimed = building_driver::aimedShape(player);
    return pPlate && pAimed && pAimed->getBody() == pPlate->getBody();
  }

  // Whether a click now builds on the plate's body: the ray is on it, the build there is valid, and
  // no look move is still on its way to the view (one that arrives after the click's frame turns
  // the aim elsewhere, a wheel beside the cell, before the click is read).
  static bool aimRestsOnThePlate(MyPlayer& player) {
    return onTheCar(player) && player.getConstruction().getValidity() == Construction::Valid &&
           look_steering::settled(player);
  }

  // The top of a plate cell that nothing stands on, in the world: the uNth nearest the player (round
  // the free cells again past the last).
  static Vec3 freePlateCell(const MyPlayer& player, size_t uNth) {
    const std::shared_ptr<ChildShape> pPlate = plate();
    const std::shared_ptr<BodyPhysicsProxy> pProxy =
        pPlate ? g_rigworkCreationManager->getBodyProxy(pPlate->getBody()->getBodyId()) : nullptr;
    if (!pProxy) return Vec3(NAN);
    Vec3i lo, hi;
    pPlate->getCellBounds(lo, hi);
    const btTransform frame = pProxy->computeBodyWorldMatrix();
    const std::vector<std::shared_ptr<ChildShape>>& vecShapes =
        g_rigworkCreationManager->getBodyChildShapes(pPlate->getBody()->getBodyId());
    std::vector<std::pair<float, Vec3>> vecFree;
    for (int32_t x = lo.x; x < hi.x; ++x)
      for (int32_t y = lo.y; y < hi.y; ++y) {
        bool bTaken = false;
        for (const auto& pShape : vecShapes) {
          Vec3i a, b;
          pShape->getCellBounds(a, b);
          bTaken = bTaken || (x >= a.x && x < b.x && y >= a.y && y < b.y && hi.z >= a.z && hi.z < b.z);
        }
        if (bTaken) continue;
        const btVector3 w =
            frame * btVector3((float(x) + 0.5f) * 0.25f, (float(y) + 0.5f) * 0.25f, float(hi.z) * 0.25f);
        const Vec3 point(w.x(), w.y(), w.z());
        vecFree.emplace_back(glm::distance(point, player.getEyePosition()), point);
      }
    if (vecFree.empty()) return Vec3(NAN);
    std::sort(vecFree.begin(), vecFree.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return vecFree[uNth % vecFree.size()].second;
  }

  // What the friend's build aims at and what it has asked the host so far, for a failing run's
  // report.
  void sayAim(MyPlayer& player, const char* szWhat) {
    Construction& c = player.getConstruction();
    const RaycastResult hit = player.raycast();
    const Vec3i at = c.getPosition();
    say(std::string(szWhat) + ": state " + std::to_string(c.getState()) + " validity " +
        std::to_string(c.getValidity()) + " hit " + std::to_string(hit.valid) + " type " +
        std::to_string(int(hit.type)) + " object " + std::to_string(hit.objectId) + " child " +
        std::to_string(hit.childIndex) + " at " + std::to_string(at.x) + "," + std::to_string(at.y) + "," +
        std::to_string(at.z) + " slot " + std::to_string(player.getInventory().getSelectedSlot()) +
        " queued " +
        std::to_string(g_rigworkClient2ServerEvents ? g_rigworkClient2ServerEvents->getQueuedCount() : 0));
  }

  void friendSteps() {
    using car_scenario::ScenarioStep;
    friendCar.seatKind = car_scenario::kPassengerSeat;
    const std::string sAsked = sCreationFile;
    vecFriendSteps.push_back({"the friend stands and waits to be asked to sit",
                              [this](MyPlayer& player) { friendCar.ground = player.getPosition(); },
                              [sAsked](MyPlayer&) { return std::filesystem::exists(sAsked + ".sit"); },
                              nullptr, 1 << 30});
    friendCar.sitIn(vecFriendSteps);
    vecFriendSteps.push_back({"the friend rides until it is asked to build", [](MyPlayer&) {},
                              [sAsked](MyPlayer&) { return std::filesystem::exists(sAsked + ".build"); },
                              nullptr, 1 << 30});
    // Seated facing along the car, S steps back off it.
    friendCar.standUp(vecFriendSteps, SDL_SCANCODE_S, SDLK_s);
    struct Aim {
      int32_t iSlot = -1;
      size_t uCell = 0; // which free cell, nearest first
      int iFrames = 0;
      int iStrafe = 0; // frames left of a step to the right around the car
    };
    auto pAim = std::make_shared<Aim>();
    vecFriendSteps.push_back({"the block's key and the view onto a free cell of the plate",
                              [pAim](MyPlayer& player) {
                                for (int32_t i = 0; i < MyPlayer::kConnectToolSlot && pAim->iSlot < 0; ++i)
                                  if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i)))
                                    pAim->iSlot = i;
                                car_scenario::pressSlot(pAim->iSlot);
                                building_driver::steer(player, freePlateCell(player, pAim->uCell));
                              },
                              [pAim](MyPlayer& player) {
                                // The car may rock on its tyres, and the free cell may be hidden
                                // behind another part (a wheel, seen from where the friend stands):
                                // the ray on the car is what counts, and a cell not reached in a
                                // while gives way to the next nearest. Once the aim is valid no
                                // further look move is sent, so the click lands where it was seen.
                                // Where a wheel hides every free cell from where the friend got
                                // off, a few cells tried in vain send it a step to the right,
                                // round the cell it looks at, as a player walks round the car.
                                if (pAim->iStrafe > 0 && --pAim->iStrafe == 0)
                                  building_driver::key(SDL_SCANCODE_D, SDLK_d, false);
                                if (pAim->iStrafe == 0 &&
                                    player.getInventory().getSelectedSlot() == pAim->iSlot &&
                                    aimRestsOnThePlate(player))
                                  return true;
                                if (++pAim->iFrames % 90 == 0) ++pAim->uCell;
                                if (pAim->iFrames % 270 == 0 && pAim->iStrafe == 0) {
                                  pAim->iStrafe = 12;
                                  building_driver::key(SDL_SCANCODE_D, SDLK_d, true);
                                }
                                building_driver::steer(player, freePlateCell(player, pAim->uCell));
                                return false;
                              },
                              nullptr, 3000});
    struct Built {
      std::set<uint32_t> setBefore;
      std::set<int32_t> setCarBodies; // the bodies holding shapes before the click (the car's)
      int iFrames = 0;
      bool bAiming = false;               // turning to the next free cell after a click the host did not take
      Vec3i clicked{-9999, -9999, -9999}; // the cell of the last click
      int iReport = 0;                    // frames after a click whose build state goes to the report
    };
    auto pBuilt = std::make_shared<Built>();
    vecFriendSteps.push_back({"a click builds the block on the car",
                              [this, pBuilt](MyPlayer& player) {
                                for (const auto& pShape : building_driver::hostShapes()) {
                                  pBuilt->setBefore.insert(pShape->getId());
                                  pBuilt->setCarBodies.insert(pShape->getBody()->getBodyId());
                                }
                                // A frame has passed since the aim was seen on the plate: where it
                                // has moved off (onto a wheel, say), the click waits for the aim to
                                // come back, or the block is built where it now points.
                                if (!aimRestsOnThePlate(player)) {
                                  sayAim(player, "the aim left the plate before the click");
                                  pBuilt->bAiming = true;
                                  return;
                                }
                                sayAim(player, "click");
                                pBuilt->clicked = player.getConstruction().getPosition();
                                pBuilt->iReport = 3;
                                car_scenario::click(SDL_BUTTON_LEFT);
                              },
                              [this, pAim, pBuilt, sAsked](MyPlayer& player) {
                                // The aim is taken on the plate, but the car rocks on its tyres
                                // and a wheel stands beside the nearest free cells: a block the
                                // click put on a wheel is on the car as much as one on the plate
                                // (one on the ground would be a body of its own).
                                for (const auto& pShape : building_driver::hostShapes())
                                  if (!pBuilt->setBefore.count(pShape->getId()) &&
                                      pBuilt->setCarBodies.count(pShape->getBody()->getBodyId())) {
                                    writeFile(sAsked + ".built", car_scenario::describe(*pShape) + "\n");
                                    return true;
                                  }
                                // A click the host did not take is made again on the next free cell, as a
                                // player would: the aim may have moved with the rocking car, or the host's
                                // world may hold what this copy does not show there yet (its log names it).
                                if (++pBuilt->iFrames % 400 == 0) {
                                  sayAim(player, "not built");
                                  ++pAim->uCell;
                                  pBuilt->bAiming = true;
                                }
                                // What the build logic made of the click, in the frames it reaches it.
                                if (pBuilt->iReport > 0 && --pBuilt->iReport < 3)
                                  sayAim(player, "after the click");
                                // A click goes in a frame that sends no look move, on an aim seen valid
                                // on another cell than the one the host did not take.
                                if (pBuilt->bAiming) {
                                  if (aimRestsOnThePlate(player) &&
                                      player.getConstruction().getPosition() != pBuilt->clicked) {
                                    pBuilt->bAiming = false;
                                    sayAim(player, "click again");
                                    pBuilt->clicked = player.getConstruction().getPosition();
                                    pBuilt->iReport = 3;
                                    car_scenario::click(SDL_BUTTON_LEFT);
                                  } else {
                                    building_driver::steer(player, freePlateCell(player, pAim->uCell));
                                  }
                                }
                                return false;
                              },
                              "friend-built", 3000});
  }

  // While seated, the friend's copy of the passenger seat and its own character, a line a frame:
  // "<steady clock ms> <seat x y z> <character x y z> <drawn seat x y z> <drawn character x y z>"
  // (the seat as drawn and the player's own place; then the seat and the character's drawn objects
  // as the frame draws them).
  void recordTrail(Rigwork& game, MyPlayer& player) {
    const std::shared_ptr<Character> pCharacter = car_scenario::hostCharacter(player);
    if (!pCharacter || !pCharacter->isSeated()) return;
    const Vec3 seat = car_scenario::seatPoint(car_scenario::kPassengerSeat);
    if (std::isnan(seat.x)) return;
    if (!trail.is_open()) trail.open(sCreationFile + ".trail", std::ios::trunc);
    const Vec3 me = player.getPosition();
    const long long iMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    const Vec3 drawnSeat = car_scenario::drawnSeatPoint(car_scenario::kPassengerSeat);
    const Vec3 drawnMe = car_scenario::drawnCharacterPoint(*pCharacter);
    trail << iMs << ' ' << seat.x << ' ' << seat.y << ' ' << seat.z << ' ' << me.x << ' ' << me.y << ' '
          << me.z << ' ' << drawnSeat.x << ' ' << drawnSeat.y << ' ' << drawnSeat.z << ' ' << drawnMe.x << ' '
          << drawnMe.y << ' ' << drawnMe.z << std::endl;
    if (!std::isnan(trailFrom.x)) fRidden += car_scenario::flatDistance(seat, trailFrom);
    trailFrom = seat;
    if (!bRidingShot && fRidden > 5.0f) {
      bRidingShot = true;
      building_driver::writeShot(game, "friend-riding");
    }
  }

  void friendFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    MyPlayer* pPlayer = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    if (iStep > 0 && iStep < 10 && game.getCurrentStateType() == GameStateType::Menu) {
      // The host ended the game: the friend is done when it got through its steps.
      bDone = sRole == "friend" && friendRunner.uStep >= vecFriendSteps.size() && sFriendFailed.empty();
      say(bDone ? "back in the menu after the host left" : "back in the menu before the end");
      game.getWindow()->postQuit();
      iStep = 20;
      return;
    }
    // The frame after a step with a shot name was done.
    if (!sFriendShot.empty() && pPlay != nullptr) building_driver::writeShot(game, sFriendShot);
    sFriendShot.clear();
    switch (iStep) {
    case 0:
      if (pPlayer == nullptr || pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown()) return;
      focus();
      if (sRole == "friend") {
        friendSteps();
        friendRunner.pSteps = &vecFriendSteps;
      }
      next("playing with character " + std::to_string(pPlayer->getCharacterId()));
      return;
    case 1:
      if (pPlayer == nullptr) return;
      if (sRole == "rejoin") {
        // The host wrote what it holds: the friend's copy is to match it once the areas arrive.
        const std::string sExpected = readText(sCreationFile + ".expect");
        const std::string sHeld = game_peer::withoutOrigins(creationLines());
        if ((sHeld.empty() || sHeld != game_peer::withoutOrigins(sExpected)) && ++iWait < 3000) return;
        building_driver::writeShot(game, "friend-rejoined");
        writeFile(sCreationFile, creationLines());
        next("wrote the creation it was sent");
        iStep = 10;
        return;
      }
      recordTrail(game, *pPlayer);
      if (!friendRunner.frame(*pPlayer, sFriendFailed, sFriendShot)) return;
      if (!sFriendFailed.empty()) {
        // It leaves the game and ends with a failure (the steps below run at the frame's end, so
        // the run must not be marked timed out: that would stop them and leave the host waiting).
        say("step failed: " + sFriendFailed);
        iStep = 10;
        return;
      }
      next("built on the car; plays until the host leaves");
      return;
    default:
      if (pPlay != nullptr || iStep > 10) leaveAndQuit(game, pPlay, 10);
      bDone = bDone && sFriendFailed.empty(); // a friend that failed a step ends with a failure
      return;
    }
  }

  // This side's world in terms both machines share: every shape, joint and link (as the car
  // scenario's snapshot gives them), then every part with whether it is on.
  static std::string worldLines() {
    std::string sOut = car_scenario::join(car_scenario::creationSnapshot());
    std::vector<std::string> vecParts;
    if (g_rigworkCreationManager != nullptr)
      for (const auto& [uId, pPart] : g_rigworkCreationManager->getControllers())
        if (pPart && pPart->getHostShape())
          vecParts.push_back("part " + car_scenario::describe(*pPart->getHostShape()) +
                             (pPart->isActive() ? " on" : " off"));
    std::sort(vecParts.begin(), vecParts.end());
    for (const std::string& s : vecParts)
      sOut += "  " + s + "\n";
    // Which shapes share a body (a weld makes one body of two): every body of more than one shape,
    // its shapes sorted.
    std::vector<std::string> vecBodies;
    if (g_rigworkCreationManager != nullptr)
      for (int32_t iBody : g_rigworkCreationManager->getBodyIds()) {
        std::vector<std::string> vecShapes;
        for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
          if (pShape) vecShapes.push_back(car_scenario::describe(*pShape));
        if (vecShapes.size() < 2) continue;
        std::sort(vecShapes.begin(), vecShapes.end());
        std::string sBody = "body of";
        for (const std::string& s : vecShapes)
          sBody += "\n    " + s;
        vecBodies.push_back(sBody);
      }
    std::sort(vecBodies.begin(), vecBodies.end());
    for (const std::string& s : vecBodies)
      sOut += "  " + s + "\n";
    return sOut;
  }

  // The tinkerer's steps. A click or key that its copy of the world does not answer within a while
  // is made again, as a player would: under long frames a click may meet the host's reply to the
  // newly held item.
  std::vector<car_scenario::ScenarioStep> vecTinkerSteps;
  car_scenario::StepRunner tinkerRunner;
  std::string sTinkerFailed, sTinkerShot;
  Vec3 watchFrom{0.0f};
  bool bSteppedAside = false;
  static constexpr uint32_t kTinkerPaint = 0xFF2040C0u;
  void tinkererSteps() {
    using building_driver::aimedShape;
    using building_driver::button;
    using building_driver::controllerOfKind;
    using building_driver::hostShapes;
    using building_driver::partPoint;
    using building_driver::shapeCentre;
    using building_driver::steer;
    using car_scenario::click;
    using car_scenario::pressSlot;
    const Uuid kSwitch = Uuid::fromString("c8c15449-e14c-54f6-8a03-e4d691feaa6d");
    const Uuid kLamp = Uuid::fromString("adaebf9c-1f01-5548-b46a-e8d7f235ca20"); // the headlight
    struct Shared {
      Vec3 ground{NAN};
      Uuid block, part;
      int32_t iBlockSlot = -1, iPartSlot = -1;
      size_t uBefore = 0;
      int32_t iRotation = 0;
      Vec3i partZ, partX;
      std::vector<Vec3> vecRow; // the centres of the row's blocks
      std::shared_ptr<ControllerBase> pSwitch, pLamp;
      int iFrames = 0;
    };
    auto p = std::make_shared<Shared>();
    auto cell = [p](int i) {
      return look_steering::groundCell(p->ground + Vec3(0.5f + 0.25f * float(i), 1.5f, 0.0f));
    };
    auto count = [p]() {
      size_t u = 0;
      for (const auto& pShape : hostShapes())
        u += pShape->getUuid() == p->block ? 1 : 0;
      return u;
    };
    auto nearestBlock = [p](const Vec3& point) {
      Vec3 best(NAN);
      for (const auto& pShape : hostShapes())
        if (pShape->getUuid() == p->block &&
            !(glm::distance(shapeCentre(*pShape), point) >= glm::distance(best, point)))
          best = shapeCentre(*pShape);
      return best;
    };
    auto row = [p](size_t i) { return i < p->vecRow.size() ? p->vecRow[i] : Vec3(NAN); };
    auto aimsAtBlock = [p, row](MyPlayer& player, size_t i) {
      const std::shared_ptr<ChildShape> pShape = aimedShape(player);
      return pShape != nullptr && pShape->getUuid() == p->block &&
             glm::distance(shapeCentre(*pShape), row(i)) < 0.01f;
    };
    // Done once the check holds; the act made again every 400 frames until then.
    auto retried = [p](std::function<void()> act, std::function<bool(MyPlayer&)> check) {
      return [p, act, check](MyPlayer& player) {
        if (check(player)) {
          p->iFrames = 0;
          return true;
        }
        if (++p->iFrames % 400 == 0) act();
        return false;
      };
    };
    auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
      building_driver::key(eCode, iSym, true);
      building_driver::key(eCode, iSym, false);
    };
    auto& v = vecTinkerSteps;
    v.push_back({"the other client joins and its character stands clear of where the tools will aim",
                 [](MyPlayer&) {},
                 [p](MyPlayer& player) {
                   if (g_rigworkPlayerManager->getAllPlayers().size() < 3) return false;
                   // The building goes on ahead of this character and up to 3.5 m to its left: a
                   // character standing there would take the look ray (the watcher steps aside
                   // once it plays; on a slow machine it may still be on its way).
                   const Vec3 at = player.getPosition();
                   for (const auto& pOther : g_rigworkPlayerManager->getAllPlayers()) {
                     const std::shared_ptr<Character> pCharacter =
                         pOther && pOther->m_iCharacterId != player.getCharacterId() &&
                                 g_rigworkCharacterManager
                             ? g_rigworkCharacterManager->getCharacter(pOther->m_iCharacterId)
                             : nullptr;
                     if (!pCharacter) continue;
                     const Vec3 d = pCharacter->getWorldPosition() - at;
                     if (d.x > -4.0f && d.x < 1.3f && d.y > 0.2f && d.y < 3.5f && ++p->iFrames < 1500)
                       return false;
                   }
                   p->iFrames = 0;
                   return true;
                 },
                 nullptr, 6000});
    v.push_back({"the view turns down to the ground", [](MyPlayer&) { building_driver::move(0, 726); },
                 [p](MyPlayer& player) {
                   if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
                   const Vec3 at = player.getPosition();
                   p->ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
                   return true;
                 }});
    v.push_back({"a number key selects the hotbar's block and the view turns to the first cell",
                 [p, cell](MyPlayer& player) {
                   for (int32_t i = 0; i < MyPlayer::kConnectToolSlot; ++i) {
                     const Uuid item = player.getHotbarItem(i);
                     if (item.isNil()) continue;
                     if (g_rigworkShapeManager->isBlock(item)) p->iBlockSlot = i, p->block = item;
                     if (!g_rigworkShapeManager->isBlock(item) && p->iPartSlot < 0)
                       p->iPartSlot = i, p->part = item;
                   }
                   pressSlot(p->iBlockSlot);
                   steer(player, cell(0));
                 },
                 [p, cell](MyPlayer& player) {
                   // The switch and the lamp go on the first two slots.
                   return p->iBlockSlot >= 2 && p->iPartSlot >= 0 && steer(player, cell(0)) &&
                          player.getInventory().getSelectedSlot() == p->iBlockSlot &&
                          player.getConstruction().getValidity() == Construction::Valid;
                 }});
    // Three blocks of a row.
    for (int i : {0, 1, 2}) {
      if (i != 0)
        v.push_back({"the view turns to cell " + std::to_string(i),
                     [cell, i](MyPlayer& player) { steer(player, cell(i)); },
                     [cell, i](MyPlayer& player) {
                       return steer(player, cell(i)) &&
                              player.getConstruction().getValidity() == Construction::Valid;
                     }});
      v.push_back({"a click builds the block of cell " + std::to_string(i),
                   [p, count](MyPlayer&) {
                     p->uBefore = count();
                     click(SDL_BUTTON_LEFT);
                   },
                   retried([] { click(SDL_BUTTON_LEFT); },
                           [p, count, cell, nearestBlock, i](MyPlayer&) {
                             if (count() != p->uBefore + 1) return false;
                             p->vecRow.push_back(nearestBlock(cell(i) + Vec3(0.0f, 0.0f, 0.125f)));
                             return true;
                           }),
                   i == 2 ? "tinkerer-row" : nullptr});
    }
    auto front = [row](size_t i) { return row(i) - Vec3(0.0f, 0.12f, 0.0f); };
    // The sledgehammer breaks the row's middle block, before any part stands beside it.
    v.push_back({"key 0 takes the sledgehammer and the view turns onto the middle block's front",
                 [front](MyPlayer& player) {
                   pressSlot(MyPlayer::kSledgehammerSlot);
                   steer(player, front(1));
                 },
                 [front, aimsAtBlock](MyPlayer& player) {
                   const auto pHammer = std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
                   return steer(player, front(1)) && aimsAtBlock(player, 1) && pHammer &&
                          pHammer->getSwingDuration(0) > 0.0f;
                 }});
    v.push_back({"the button held swings blow after blow until the block breaks",
                 [p, count](MyPlayer&) {
                   p->uBefore = count();
                   button(SDL_BUTTON_LEFT, true);
                 },
                 [p, count](MyPlayer&) {
                   if (count() >= p->uBefore) return false;
                   button(SDL_BUTTON_LEFT, false);
                   return true;
                 },
                 "tinkerer-broken", 3000});
    v.push_back({"the view turns to the last block's front and the part's key selects it",
                 [p, front](MyPlayer& player) {
                   pressSlot(p->iPartSlot);
                   steer(player, front(2));
                 },
                 [p, front, aimsAtBlock](MyPlayer& player) {
                   return steer(player, front(2)) && aimsAtBlock(player, 2) &&
                          player.getInventory().getSelectedSlot() == p->iPartSlot &&
                          player.getConstruction().getValidity() == Construction::Valid;
                 }});
    v.push_back({"Q turns the part",
                 [p, press](MyPlayer& player) {
                   p->iRotation = player.getConstruction().getRotation();
                   press(SDL_SCANCODE_Q, SDLK_q);
                 },
                 [p](MyPlayer& player) {
                   if (player.getConstruction().getRotation() == p->iRotation ||
                       player.getConstruction().getValidity() != Construction::Valid)
                     return false;
                   p->partZ = player.getConstruction().getZAxis();
                   p->partX = player.getConstruction().getXAxis();
                   return true;
                 }});
    v.push_back({"a click builds the turned part", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                 retried([] { click(SDL_BUTTON_LEFT); },
                         [p](MyPlayer&) {
                           for (const auto& pShape : hostShapes())
                             if (pShape->getUuid() == p->part && pShape->getZAxis() == p->partZ &&
                                 pShape->getXAxis() == p->partX)
                               return true;
                           return false;
                         })});
    v.push_back({"the switch goes on the first slot, its key selects it and the view turns to the first "
                 "block's front",
                 [kSwitch, front](MyPlayer& player) {
                   player.setHotbarItem(0, kSwitch);
                   pressSlot(0);
                   steer(player, front(0));
                 },
                 [front, aimsAtBlock](MyPlayer& player) {
                   return steer(player, front(0)) && aimsAtBlock(player, 0) &&
                          player.getInventory().getSelectedSlot() == 0 &&
                          player.getConstruction().getValidity() == Construction::Valid;
                 }});
    v.push_back(
        {"a click builds the switch", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
         retried([] { click(SDL_BUTTON_LEFT); },
                 [p, kSwitch](MyPlayer&) { return (p->pSwitch = controllerOfKind(kSwitch)) != nullptr; })});
    auto top = [row]() { return row(0) + Vec3(0.0f, 0.0f, 0.12f); };
    v.push_back({"the lamp goes on the second slot, its key selects it and the view rises to the block's top",
                 [kLamp, top](MyPlayer& player) {
                   player.setHotbarItem(1, kLamp);
                   pressSlot(1);
                   steer(player, top());
                 },
                 [top](MyPlayer& player) {
                   return steer(player, top()) && player.getLookTarget().normalWorld.z() > 0.9f &&
                          player.getInventory().getSelectedSlot() == 1 &&
                          player.getConstruction().getValidity() == Construction::Valid;
                 }});
    v.push_back({"a click builds the lamp", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                 retried([] { click(SDL_BUTTON_LEFT); },
                         [p, kLamp](MyPlayer&) { return (p->pLamp = controllerOfKind(kLamp)) != nullptr; })});
    v.push_back({"key 8 takes the connect tool and the view turns onto the switch",
                 [p](MyPlayer& player) {
                   pressSlot(MyPlayer::kConnectToolSlot);
                   steer(player, partPoint(p->pSwitch));
                 },
                 [p](MyPlayer& player) {
                   // The host has put the tool in the hands: its buttons reach it.
                   return steer(player, partPoint(p->pSwitch)) &&
                          std::dynamic_pointer_cast<ConnectTool>(player.getEquippedTool()) != nullptr &&
                          player.getConnectTool().getHoveredController() == int32_t(p->pSwitch->getId());
                 }});
    v.push_back({"the build key goes down on the switch", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
                 [p](MyPlayer& player) {
                   return player.getConnectTool().getSelectedController() == int32_t(p->pSwitch->getId());
                 }});
    v.push_back({"the view turns onto the lamp",
                 [p](MyPlayer& player) { steer(player, partPoint(p->pLamp)); },
                 [p](MyPlayer& player) {
                   return steer(player, partPoint(p->pLamp)) &&
                          player.getConnectTool().getHoveredController() == int32_t(p->pLamp->getId());
                 }});
    v.push_back({"the key comes up on the lamp and the host links them",
                 [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
                 [p](MyPlayer&) { return p->pLamp->hasParent(p->pSwitch.get()); }, "tinkerer-connected"});
    v.push_back({"the view turns onto the switch again",
                 [p](MyPlayer& player) { steer(player, partPoint(p->pSwitch)); },
                 [p, kSwitch](MyPlayer& player) {
                   const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                   return steer(player, partPoint(p->pSwitch)) && pShape != nullptr &&
                          pShape->getUuid() == kSwitch;
                 }});
    v.push_back({"E switches it on, and the lamp with it",
                 [press](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                 retried([press] { press(SDL_SCANCODE_E, SDLK_e); },
                         [p](MyPlayer&) { return p->pSwitch->isActive() && p->pLamp->isActive(); })});
    auto left = [row]() { return row(0) - Vec3(0.12f, 0.0f, 0.0f); };
    v.push_back({"key 9 takes the paint tool and the view turns to the first block's left side",
                 [left](MyPlayer& player) {
                   pressSlot(MyPlayer::kPaintToolSlot);
                   steer(player, left());
                 },
                 [left, aimsAtBlock](MyPlayer& player) {
                   return steer(player, left()) && aimsAtBlock(player, 0) &&
                          player.getPaintTool() != nullptr &&
                          player.getEquippedTool() == player.getPaintTool();
                 }});
    v.push_back({"a click paints the block",
                 [](MyPlayer& player) {
                   player.getPaintTool()->setColor(kTinkerPaint);
                   click(SDL_BUTTON_LEFT);
                 },
                 retried([] { click(SDL_BUTTON_LEFT); },
                         [](MyPlayer& player) {
                           const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                           return pShape && pShape->getColor() == kTinkerPaint;
                         }),
                 "tinkerer-painted"});
    weldSteps(p->ground, p->block, p->iBlockSlot, p->iPartSlot);
    // A step that takes a few frames when all goes well fails within a few minutes when it does not.
    for (car_scenario::ScenarioStep& step : v)
      if (step.iFrameBound == car_scenario::ScenarioStep{}.iFrameBound) step.iFrameBound = 600;
  }

  // The weld: a block is built on the ground beyond the row, clear of it; the lift tool puts the
  // player's lift down, a block built on it falls free when the lift is put down elsewhere, and the
  // weld tool picks that block up by its top and welds it onto the standing block's top. Done on
  // this copy only once the host welded it; the two shapes' lines then go to "<world file>.weld".
  // The ground, the block and the slots are read when the steps run.
  void weldSteps(const Vec3& ground, const Uuid& block, const int32_t& iBlockSlot, const int32_t& iPartSlot) {
    const Vec3* pGround = &ground;
    const Uuid* pBlock = &block;
    const int32_t *pBlockSlot = &iBlockSlot, *pPartSlot = &iPartSlot;
    using building_driver::aimedShape;
    using building_driver::hostShapes;
    using building_driver::shapeCentre;
    using building_driver::steer;
    using car_scenario::click;
    using car_scenario::ownLift;
    using car_scenario::pressSlot;
    using look_steering::groundCell;
    const Uuid kWelder = Uuid::fromString("3cbe7ddb-f57f-43e8-b2bd-18a6df88da12");
    struct Shared {
      int32_t iLiftSlot = -1, iWelderSlot = -1;
      uint32_t uFirstLift = 0, uFreeId = 0, uStandingId = 0;
      std::set<uint32_t> setBefore;
      Vec3 liftTop{NAN};
      int iStill = 0, iLanded = 0;
    };
    auto w = std::make_shared<Shared>();
    // Beyond the row and to its left, clear of it and of the players' characters.
    const Vec3 standSpot(0.0f, 2.25f, 0.0f), liftSpot(-1.25f, 2.5f, 0.0f), liftAway(-3.5f, 0.75f, 0.0f);
    auto shapeOf = [](uint32_t uId) {
      return g_rigworkCreationManager != nullptr && uId != 0 ? g_rigworkCreationManager->getChildShape(uId)
                                                             : nullptr;
    };
    auto topOf = [shapeOf](uint32_t uId) {
      const std::shared_ptr<ChildShape> pShape = shapeOf(uId);
      return pShape ? shapeCentre(*pShape) + Vec3(0.0f, 0.0f, 0.125f) : Vec3(NAN);
    };
    auto welder = [](MyPlayer& player) {
      return std::dynamic_pointer_cast<WeldTool>(player.getEquippedTool());
    };
    auto aimsAtTop = [shapeOf](MyPlayer& player, uint32_t uId) {
      const std::shared_ptr<ChildShape> pShape = aimedShape(player);
      return pShape && pShape == shapeOf(uId) && player.getLookTarget().normalWorld.z() > 0.9f;
    };
    auto liftTool = [](MyPlayer& player) {
      const auto pTool = std::dynamic_pointer_cast<LuaTool>(player.getEquippedTool());
      return pTool && pTool->isScriptEquipped();
    };
    auto& v = vecTinkerSteps;
    v.push_back({"the block's key takes it and the view turns to the ground beyond the row",
                 [=](MyPlayer& player) {
                   pressSlot(*pBlockSlot);
                   steer(player, groundCell(*pGround + standSpot));
                 },
                 [=](MyPlayer& player) {
                   return steer(player, groundCell(*pGround + standSpot)) &&
                          player.getInventory().getSelectedSlot() == *pBlockSlot &&
                          player.getConstruction().getValidity() == Construction::Valid;
                 }});
    v.push_back({"a click builds the block the free one is to go onto",
                 [=](MyPlayer&) {
                   for (const auto& pShape : hostShapes())
                     w->setBefore.insert(pShape->getId());
                   w->iStill = 0;
                   click(SDL_BUTTON_LEFT);
                 },
                 [=](MyPlayer&) {
                   for (const auto& pShape : hostShapes())
                     if (!w->setBefore.count(pShape->getId()) && pShape->getUuid() == *pBlock &&
                         pShape->getBody() && pShape->getBody()->isStaticBody()) {
                       w->uStandingId = pShape->getId();
                       return true;
                     }
                   if (++w->iStill % 400 == 0) click(SDL_BUTTON_LEFT);
                   return false;
                 }});
    v.push_back({"the lift tool and the weld tool go on two free slots; the lift's key takes it and the view "
                 "turns to where it goes",
                 [=](MyPlayer& player) {
                   for (int32_t i = 2; i < MyPlayer::kConnectToolSlot; ++i) {
                     if (i == *pBlockSlot || i == *pPartSlot) continue;
                     (w->iLiftSlot < 0 ? w->iLiftSlot : w->iWelderSlot) = i;
                     if (w->iWelderSlot >= 0) break;
                   }
                   player.setHotbarItem(w->iLiftSlot, car_scenario::kLiftTool);
                   player.setHotbarItem(w->iWelderSlot, kWelder);
                   pressSlot(w->iLiftSlot);
                   steer(player, groundCell(*pGround + liftSpot));
                 },
                 [=](MyPlayer& player) {
                   return steer(player, groundCell(*pGround + liftSpot)) && liftTool(player);
                 }});
    v.push_back({"a click puts the lift there", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                 [=](MyPlayer& player) {
                   const std::shared_ptr<Lift> pLift = ownLift(player);
                   if (!pLift || pLift->getBaseProxy() == nullptr) {
                     if (++w->iStill % 400 == 0) click(SDL_BUTTON_LEFT);
                     return false;
                   }
                   w->iStill = 0;
                   w->uFirstLift = pLift->getId();
                   const Vec3i at = pLift->getPosition();
                   w->liftTop = Vec3(float(at.x), float(at.y), float(at.z + pLift->getLevel() + 2)) * 0.25f;
                   return true;
                 },
                 "tinkerer-lift"});
    v.push_back({"the block's key takes it and the view turns to the platform",
                 [=](MyPlayer& player) {
                   pressSlot(*pBlockSlot);
                   steer(player, w->liftTop + Vec3(0.125f, 0.125f, 0.0f));
                 },
                 [=](MyPlayer& player) {
                   return steer(player, w->liftTop + Vec3(0.125f, 0.125f, 0.0f)) &&
                          player.getLookTarget().type == PhysicsProxyType::Lift &&
                          player.getInventory().getSelectedSlot() == *pBlockSlot &&
                          player.getConstruction().getValidity() == Construction::Valid;
                 }});
    v.push_back({"a click builds a block on the lift",
                 [=](MyPlayer&) {
                   for (const auto& pShape : hostShapes())
                     w->setBefore.insert(pShape->getId());
                   w->iStill = 0;
                   click(SDL_BUTTON_LEFT);
                 },
                 [=](MyPlayer&) {
                   for (const auto& pShape : hostShapes())
                     if (!w->setBefore.count(pShape->getId()) && pShape->getUuid() == *pBlock &&
                         pShape->getBody() && pShape->getBody()->isOnLift()) {
                       w->uFreeId = pShape->getId();
                       w->iStill = 0;
                       return true;
                     }
                   if (++w->iStill % 400 == 0) click(SDL_BUTTON_LEFT);
                   return false;
                 }});
    v.push_back({"the lift's key takes it again and the view turns to a spot further off",
                 [=](MyPlayer& player) {
                   pressSlot(w->iLiftSlot);
                   steer(player, groundCell(*pGround + liftAway));
                 },
                 [=](MyPlayer& player) {
                   return steer(player, groundCell(*pGround + liftAway)) && liftTool(player);
                 }});
    v.push_back({"a click moves the lift there and the block on it falls free",
                 [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                 [=](MyPlayer& player) {
                   const std::shared_ptr<Lift> pLift = ownLift(player);
                   const std::shared_ptr<ChildShape> pFree = shapeOf(w->uFreeId);
                   const std::shared_ptr<RigidBody> pBody = pFree ? pFree->getBody() : nullptr;
                   if (!pLift || pLift->getId() == w->uFirstLift || !pBody || !pBody->isDynamicBody() ||
                       pBody->isOnLift()) {
                     if (++w->iStill % 400 == 0) click(SDL_BUTTON_LEFT);
                     return false;
                   }
                   // Some frames to land.
                   return ++w->iLanded > 40;
                 }});
    v.push_back({"the weld tool's key takes it and the view turns to the free block's top",
                 [=](MyPlayer& player) {
                   pressSlot(w->iWelderSlot);
                   steer(player, topOf(w->uFreeId));
                 },
                 [=](MyPlayer& player) {
                   // The block may still stir on the ground: the view follows it.
                   const std::shared_ptr<WeldTool> pTool = welder(player);
                   return steer(player, topOf(w->uFreeId)) && pTool && aimsAtTop(player, w->uFreeId) &&
                          pTool->getPick().iShapeId == int32_t(w->uFreeId);
                 }});
    v.push_back({"a click picks the free block up", [](MyPlayer&) {},
                 [=](MyPlayer& player) {
                   // The click comes in a frame in which the tool has it under the crosshair.
                   const std::shared_ptr<WeldTool> pTool = welder(player);
                   steer(player, topOf(w->uFreeId));
                   if (!pTool) return false;
                   if (pTool->getState() == WeldTool::kIdle && aimsAtTop(player, w->uFreeId) &&
                       pTool->getPick().iShapeId == int32_t(w->uFreeId))
                     click(SDL_BUTTON_LEFT);
                   return pTool->getState() == WeldTool::kMoving;
                 }});
    v.push_back({"the view turns to the standing block's top, where the free one's ghost shows",
                 [=](MyPlayer& player) { steer(player, topOf(w->uStandingId)); },
                 [=](MyPlayer& player) {
                   const std::shared_ptr<WeldTool> pTool = welder(player);
                   return steer(player, topOf(w->uStandingId)) && pTool &&
                          pTool->getState() == WeldTool::kMoving && aimsAtTop(player, w->uStandingId) &&
                          pTool->getShown().bPlacementValid;
                 },
                 "tinkerer-weld-ghost"});
    v.push_back({"a click welds it there on the host", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                 [=, this](MyPlayer&) {
                   const std::shared_ptr<ChildShape> pWelded = shapeOf(w->uFreeId);
                   const std::shared_ptr<ChildShape> pStanding = shapeOf(w->uStandingId);
                   if (!pWelded || !pStanding || !pWelded->getBody() ||
                       pWelded->getBody() != pStanding->getBody() ||
                       pWelded->getPosition() != pStanding->getPosition() + Vec3i(0, 0, 1))
                     return false;
                   writeFile(sCreationFile + ".weld", car_scenario::describe(*pStanding) + "\n" +
                                                          car_scenario::describe(*pWelded) + "\n");
                   return true;
                 },
                 "tinkerer-welded"});
  }

  void tinkererFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    MyPlayer* pPlayer = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    if (iStep > 0 && iStep < 10 && game.getCurrentStateType() == GameStateType::Menu) {
      say("back in the menu before the end");
      game.getWindow()->postQuit();
      iStep = 20;
      return;
    }
    if (!sTinkerShot.empty() && pPlay != nullptr) building_driver::writeShot(game, sTinkerShot);
    sTinkerShot.clear();
    switch (iStep) {
    case 0:
      if (pPlayer == nullptr || pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown()) return;
      focus();
      if (sRole == "tinkerer") {
        tinkererSteps();
        tinkerRunner.pSteps = &vecTinkerSteps;
      }
      next("playing with character " + std::to_string(pPlayer->getCharacterId()));
      return;
    case 1: {
      if (pPlayer == nullptr) return;
      if (sRole == "watcher" && !bSteppedAside) {
        // First a few steps to the right, out of the way of the tinkerer's look ray (both face the
        // same way when they come in).
        if (iDelay == 0) {
          watchFrom = pPlayer->getPosition();
          building_driver::key(SDL_SCANCODE_D, SDLK_d, true);
        }
        if (pPlayer->getPosition().x < watchFrom.x + 1.8f && ++iDelay < 600) return;
        building_driver::key(SDL_SCANCODE_D, SDLK_d, false);
        bSteppedAside = true;
        iDelay = 0;
        return;
      }
      if (sRole == "watcher") {
        // What the tinkerer's copy held, once it is there: this copy is to match it.
        if (!std::filesystem::exists(sCreationFile + ".expect")) return;
        if (iDelay == 0) {
          if (worldLines() != readText(sCreationFile + ".expect") && ++iWait < 3000) return;
          building_driver::writeShot(game, "watcher-sees");
          writeFile(sCreationFile, worldLines());
          // A few steps to the right, past the other player, then the view turns to the highest
          // block, the welded one, for a person to look at.
          building_driver::key(SDL_SCANCODE_D, SDLK_d, true);
          iDelay = 1;
          return;
        }
        if (iDelay < 60) {
          ++iDelay;
          return;
        }
        if (iDelay == 60) building_driver::key(SDL_SCANCODE_D, SDLK_d, false);
        Vec3 highest(NAN);
        for (const auto& pShape : building_driver::hostShapes())
          if (g_rigworkShapeManager->isBlock(pShape->getUuid()) &&
              !(building_driver::shapeCentre(*pShape).z <= highest.z))
            highest = building_driver::shapeCentre(*pShape);
        if (!(building_driver::steer(*pPlayer, highest) && ++iDelay > 70) && ++iDelay < 700 && ++iWait < 4000)
          return;
        building_driver::writeShot(game, "watcher-sees-weld");
        next("wrote the world it was sent");
        bDone = true;
        iStep = 10;
        return;
      }
      if (!tinkerRunner.frame(*pPlayer, sTinkerFailed, sTinkerShot)) return;
      if (!sTinkerFailed.empty()) {
        say("step failed: " + sTinkerFailed);
        bTimedOut = true;
        iStep = 10;
        return;
      }
      building_driver::button(SDL_BUTTON_LEFT, false);
      next("used every tool");
      return;
    }
    case 2:
      // The last change reaches the other client a tick or two after this copy.
      if (++iWait < 60) return;
      writeFile(sCreationFile, worldLines());
      bDone = true;
      iStep = 10;
      return;
    default:
      if (pPlay != nullptr || iStep > 10) leaveAndQuit(game, pPlay, 10);
      return;
    }
  }

  static std::string readText(const std::string& sPath) {
    std::ifstream in(sPath);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void clientFrame(Rigwork& game) {
    PlayState* pPlay = playing(game);
    if (iStep < 10 && game.getCurrentStateType() == GameStateType::Menu && iStep > 0) {
      say("back in the menu before the end");
      game.getWindow()->postQuit();
      return;
    }
    MyPlayer* pPlayer = pPlay != nullptr ? pPlay->getGameInstance()->getLocalPlayer() : nullptr;
    switch (iStep) {
    case 0:
      if (pPlayer == nullptr || pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown()) return;
      focus();
      next("playing with character " + std::to_string(pPlayer->getCharacterId()));
      return;
    case 1:
      // Look down ahead at the ground 4.4 m away, into the middle of a quarter-metre cell, and a
      // little to the left: the character stands on a grid line (x = 1 m), which an aim straight
      // ahead would graze, and a ray meeting the ground in the first 2 cm of a cell passes under
      // the block later built there (the ground lies 2 cm below the grid's z = 0).
      // At the aim sensitivity that turns 0.003 radians a count, where these counts were measured.
      if (iWait == 0 && g_rigworkGameSettings != nullptr)
        g_rigworkGameSettings->setFloat("MouseSpeed", 0.003f / MyPlayer::kRadiansPerCount);
      if (++iWait == 3) moveMouse(-10, 164);
      if (iWait < 8) return;
      key(SDL_SCANCODE_1, SDLK_1, true);
      key(SDL_SCANCODE_1, SDLK_1, false);
      sLast = creationLines();
      next("looks down at pitch " + std::to_string(pPlayer->getPitch()) + ", holds slot 1");
      return;
    case 2:
      if (++iDelay < 5) return;
      if (!build("the first block", *pPlayer)) return;
      next("first block arrived");
      return;
    case 3:
      // The same aim now meets the first block: the second one goes onto it.
      if (!build("the second block", *pPlayer)) return;
      next("second block arrived");
      return;
    case 4: {
      const int iSlot = partSlot(*pPlayer);
      if (iSlot < 0) {
        say("no part on the hotbar");
        bTimedOut = true;
        game.getWindow()->postQuit();
        return;
      }
      const SDL_Scancode eCode = iSlot == 9 ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + iSlot);
      const SDL_Keycode iSym = iSlot == 9 ? SDLK_0 : SDL_Keycode(SDLK_1 + iSlot);
      key(eCode, iSym, true);
      key(eCode, iSym, false);
      next("holds the part of slot " + std::to_string(iSlot + 1));
      return;
    }
    case 5:
      // The host builds with what it last heard the hands hold, and a frame's build requests go
      // out before its held item: the new held item is sent well before the click.
      if (++iDelay < 40) return;
      if (!build("the part", *pPlayer)) return;
      next("the part arrived");
      return;
    case 6:
      if (++iWait < 20) return;
      writeFile(sCreationFile, creationLines());
      next("wrote the creation it was sent");
      return;
    case 7:
      // The host's character is turned to, and its name tag read back.
      if (iDelay == 0 && !faceOtherCharacter(game, *pPlay, *pPlayer)) return;
      iDelay = std::max(iDelay, 1);
      // Then again with the head elsewhere on the screen.
      if (iDelay == 1 && !faceOtherCharacterAgain(game, *pPlay, *pPlayer)) return;
      // Then its body, drawn against hidden.
      iDelay = 2;
      if (!seeOtherBody(game, *pPlay, *pPlayer)) return;
      next("checked the host's name tag and body");
      return;
    case 8: {
      // Return opens the chat; the line is typed and Return sends it.
      ChatGui& chat = g_rigworkInGameGuiManager->getChatGui();
      if (iWait == 0) {
        key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
        key(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
      }
      if (++iWait > 600) {
        say("the chat did not take the line: '" + chat.getInputText() + "'");
        bTimedOut = true;
        iStep = 10;
        return;
      }
      if (iDelay == 0 && chat.isOpen()) {
        typeText(kChatLine);
        iDelay = 1;
        return;
      }
      if (iDelay != 1 || chat.getInputText() != kChatLine) return;
      key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
      key(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
      next("sent a chat line");
      return;
    }
    case 9: {
      // The host sends every line back to every player: the client's own log shows it, and the
      // host player's answer after it, on the window as it shows them.
      const std::string& sLog = g_rigworkInGameGuiManager->getChatGui().getShownLogText();
      if (sLog.find(kChatLine) == std::string::npos || sLog.find(kHostChatLine) == std::string::npos) {
        if (++iWait > 1200) {
          say("the chat line never came back, or the host's answer never came: " + sLog);
          iStep = 10;
        }
        return;
      }
      writeFile(sCreationFile + ".chat", sLog + "\n");
      // The chat as the client sees it: the join notice, its own line and the host's answer.
      frame_readback::keepShot(frame_readback::readFrame(game), "client-chat");
      next("its chat line came back");
      iStep = 10;
      return;
    }
    default:
      leaveAndQuit(game, pPlay, 10);
      return;
    }
  }
};

int joinAsClient(Peer& peer, std::vector<std::string>& vecArgs, bool bWrongPassphrase) {
  if (game_peer::joinArguments(peer.sRendezvous, peer.start + peer.limit, bWrongPassphrase, vecArgs))
    return 0;
  peer.say("no host");
  return 2;
}

} // namespace

int main(int iArgc, char** ppArgv) {
  if (iArgc < 4) {
    std::cerr << "usage: boltvale_game_peer host|client <rendezvous> <creation file> [-open <save>]\n";
    return 1;
  }
  // A peer of the tests opens no browser: a web page the game asks for is only noted.
  SteamFriends::setWebPageOpener([](const std::string& sUrl) {
    std::cerr << "A web page the peer does not open: " << sUrl << "\n";
    return false;
  });
  if (std::string(ppArgv[1]) == "inviter" || std::string(ppArgv[1]) == "invitee")
    return runInvitePeer(ppArgv[1], ppArgv[2], ppArgv[3]);
  if (std::string(ppArgv[1]) == "herald" || std::string(ppArgv[1]) == "hearer")
    return runNoticePeer(ppArgv[1], ppArgv[2], ppArgv[3]);
  if (std::string(ppArgv[1]) == "keeper" || std::string(ppArgv[1]) == "returner")
    return runKeeperPeer(ppArgv[1], ppArgv[2], ppArgv[3]);
  Peer peer;
  peer.sRole = ppArgv[1];
  peer.sRendezvous = ppArgv[2];
  peer.sCreationFile = ppArgv[3];
  std::vector<std::string> vecArgs = {"Boltvale", "-window"};
  if (peer.sRole == "host" && iArgc >= 6 && std::string(ppArgv[4]) == "-open") {
    peer.sOpen = ppArgv[5];
    vecArgs.insert(vecArgs.end(), {"-open", peer.sOpen});
  } else if (peer.sRole == "host" && iArgc >= 6 && std::string(ppArgv[4]) == "-until") {
    peer.sUntil = ppArgv[5];
    // It hosts until it is told to end, however long the clients play.
    peer.limit = kFriendRunLimit;
  } else if (peer.sRole == "client" || peer.sRole == "refused" || peer.sRole == "messenger" ||
             peer.sRole == "dresser" || peer.sRole == "friend" || peer.sRole == "rejoin" ||
             peer.sRole == "tinkerer" || peer.sRole == "watcher") {
    if (peer.sRole == "friend" || peer.sRole == "rejoin" || peer.sRole == "tinkerer" ||
        peer.sRole == "watcher")
      peer.limit = kFriendRunLimit;
    if (const int iResult = joinAsClient(peer, vecArgs, peer.sRole == "refused"); iResult != 0)
      return iResult;
  }
  std::vector<const char*> vecArgv;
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
