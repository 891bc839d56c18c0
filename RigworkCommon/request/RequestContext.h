#pragma once
// What every client-request handler knows of the request's sender, looked up once by the router
// before the handler runs: the sender's client entry, player, character, the world that character
// is in (the only world the sender may change) and the managers the handlers apply requests
// through. Missing pieces are null (the world id 0xffff): each handler decides which it needs, and
// refuses, with its own line, when one is missing.
//
// Threads: the logic side, inside the host's receive step; a context lives for one request.
#include <cstdint>
#include <memory>

class Character;
class CharacterManager;
class LiftManager;
class ClientCommunication;
class ClientInstance;
class ContainerManager2;
class CreationManager;
class Lift;
class NetworkSendInterface;
class Player;
class PlayerManager;
class RigidBody;
class ShapeManager;
class World;

struct RequestContext {
  static constexpr uint16_t kNoWorld = 0xFFFF;

  RequestContext(uint64_t uUser, ClientCommunication& communication, NetworkSendInterface* pSendTo)
      : uUserId(uUser), clientCommunication(communication), pSend(pSendTo) {}

  uint64_t uUserId = 0;
  ClientCommunication& clientCommunication;
  // Where HUD texts to the sender go; none: not sent.
  NetworkSendInterface* pSend = nullptr;
  std::shared_ptr<ClientInstance> pClient;
  std::shared_ptr<Player> pPlayer;
  std::shared_ptr<Character> pCharacter;
  uint16_t uWorldId = kNoWorld;
  std::shared_ptr<World> pWorld; // the sender's world when it is loaded
  CreationManager* pCreations = nullptr;
  ContainerManager2* pContainers = nullptr;
  ShapeManager* pShapes = nullptr;
  PlayerManager* pPlayers = nullptr;
  CharacterManager* pCharacters = nullptr;
  LiftManager* pLifts = nullptr;

  // The sender as it stands now.
  static RequestContext of(uint64_t uUserId, ClientCommunication& clientCommunication,
                           NetworkSendInterface* pSend);
  // The world of the user's character; 0xffff without a player or character.
  static uint16_t worldOf(uint64_t uUserId);

  // The sender's world when it is loaded; else false after the warning "A client tried to <what>
  // in a non-existent world".
  bool findWorld(const char* szWhat, uint16_t& uWorldIdOut) const;
  // The body when it exists, is not on its way out and lies in the sender's world.
  std::shared_ptr<RigidBody> findBodyInWorld(uint32_t uBodyId) const;
  // The lift when it exists, is the sender's own and stands in the sender's world (warned when it
  // is someone else's or elsewhere).
  std::shared_ptr<Lift> findOwnLift(uint32_t uLiftId) const;
  // A HUD text to the sender (nothing without a send interface).
  void sendHudText(const char* szText) const;
};
