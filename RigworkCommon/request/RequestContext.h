#pragma once
// What every client-request handler knows of the request's sender, looked up once by the router
// before the handler runs: the sender's client entry, player, character, the world that character
// is in (the only world the sender may change) and the managers the handlers apply requests
// through. Missing pieces are null (the world id 0xffff): each handler decides which it needs, and
// refuses, with its own line, when one is missing.
//
// Threads: the logic side, inside the host's receive step; a context lives for one request.
#include "core/math/Vec3.h"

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
class ChildShape;

struct RequestContext {
  static constexpr uint16_t kNoWorld = 0xFFFF;

  // How far from the sender's character a request may act. A player aims with a 7.5 m look ray from
  // a camera that may stand a few metres behind the character (third person), at creations that
  // move on while the request travels; kReach covers all of that for every request at a place. A
  // lift stands where the creation on it needs it (its foot under the creation's centre, well away
  // from where its owner aimed), so a lift's own place is taken within kLiftReach.
  static constexpr float kReach = 24.0f;
  static constexpr float kLiftReach = 64.0f;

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
  // Whether a point of the sender's world lies within fReach of its character; else false after
  // the warning "Client <id> asked to <what> at (x, y, z), <d> m from its character, past its reach
  // of <r> m" (a sender without a character reaches nothing).
  bool withinReach(const Vec3& point, const char* szWhat, float fReach = kReach) const;
  // The same for a cell of a body (cells of a quarter metre, placed by the body's transform), for a
  // child shape on its body (its cell nearest to the character: a long block is reached at either
  // end) and for a body (the nearest cell of its shapes; its origin when it has none).
  bool cellWithinReach(const RigidBody& body, const Vec3i& cell, const char* szWhat,
                       float fReach = kReach) const;
  bool shapeWithinReach(const ChildShape& shape, const char* szWhat, float fReach = kReach) const;
  bool bodyWithinReach(const RigidBody& body, const char* szWhat, float fReach = kReach) const;
  // A lift's foot (a cell of the world grid), within kLiftReach.
  bool liftWithinReach(const Lift& lift, const char* szWhat) const;
  // A HUD text to the sender (nothing without a send interface).
  void sendHudText(const char* szText) const;
};
