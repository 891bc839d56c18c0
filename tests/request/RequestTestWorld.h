#pragma once
// The host's managers that client requests work on, for the tests of the request handlers, and a
// fixture that puts a request handler with its own client communication over them.
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Uuid.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "request/BuildRequests.h"
#include "request/ContainerRequests.h"
#include "request/ImportExportRequests.h"
#include "request/LiftRequests.h"
#include "request/PartSettingsRequests.h"
#include "request/RemovePaintRequests.h"
#include "request/RequestRouter.h"
#include "request/WeldRequests.h"
#include "request/WorldObjectRequests.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/LoopbackHost.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// Each manager is the registered one while it lives. They are built in this order and go in
// reverse, so that the unique ids outlast everything that may still take one (a split check among
// them).
struct HostManagers {
  ShapeDefinition& define(const Uuid& uuid, uint32_t uFlags, uint32_t uColor) {
    ShapeDefinition& def = m_pShapes->m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
    def.m_uColor = uColor;
    return def;
  }
  // The definition of uuid fixes the given restriction bits as forbidden (as its "restrictions"
  // naming them false would); they count while the game enforces restrictions.
  void forbidByDefinition(const Uuid& uuid, uint8_t uBits) {
    ShapeDefinition& def = m_pShapes->m_shapeMap[uuid];
    def.m_uRestrictionMask = uBits;
    def.m_uRestrictions = uBits;
  }
  std::shared_ptr<Character> addCharacter(int32_t iId, uint16_t uWorld, const Uuid& type = UidNil) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_uWorldId = uWorld;
    pCharacter->m_uidCharacterType = type;
    m_pCharacters->addCharacter(pCharacter);
    return pCharacter;
  }
  // The user's player, its character standing in the world; -1 for a container it has none of.
  std::shared_ptr<Player> addPlayer(int32_t iPlayerId, uint64_t uUser, int32_t iCharacter, uint16_t uWorld,
                                    int32_t iInventory, int32_t iCarry = -1) {
    addCharacter(iCharacter, uWorld);
    auto pPlayer = m_pPlayers->addPlayer(iPlayerId);
    pPlayer->m_uUserId = uUser;
    pPlayer->m_iCharacterId = iCharacter;
    pPlayer->m_iInventoryContainerId = iInventory;
    pPlayer->m_iCarryContainerId = iCarry;
    return pPlayer;
  }
  std::shared_ptr<RigidBody> addBody(uint32_t uId, uint16_t uWorld, bool bStatic = false,
                                     const Vec3& gridOrigin = Vec3(0.0f)) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, bStatic);
    pBody->setWorldId(uWorld);
    pBody->setGridOrigin(gridOrigin);
    m_pCreations->addBody(pBody, nullptr);
    return pBody;
  }
  // A shape of the body, upright and facing +X.
  std::shared_ptr<ChildShape> addChildShape(const std::shared_ptr<RigidBody>& pBody, uint32_t uId,
                                            const Uuid& uuid, const Vec3i& position, const Vec3i& size,
                                            uint32_t uColor) {
    auto pShape =
        std::make_shared<ChildShape>(uId, uuid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, uColor);
    m_pCreations->addChildShape(pShape);
    m_pCreations->mergeIntoBody(pShape, pBody);
    return pShape;
  }

  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  std::unique_ptr<ShapeManager> m_pShapes = std::make_unique<ShapeManager>();
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::unique_ptr<ContainerManager2> m_pContainers = std::make_unique<ContainerManager2>();
  std::unique_ptr<PlayerManager> m_pPlayers = std::make_unique<PlayerManager>();
  std::unique_ptr<CharacterManager> m_pCharacters = std::make_unique<CharacterManager>();
  std::unique_ptr<LiftManager> m_pLifts = std::make_unique<LiftManager>();
  std::unique_ptr<WorldManager> m_pWorlds = std::make_unique<WorldManager>();
  std::unique_ptr<GameScript> m_pGameScript = std::make_unique<GameScript>();
};

// A console that keeps every line, as a base ahead of the managers: it hears them from their first
// line to their last.
struct ConsoleFirst {
  LogCapture m_console{LogCapture::Asserts::Apart};
};

// A host's request handler over the managers, answering through a client communication of its own
// to which the test adds the clients it sends as.
class RequestTestWorld : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  RequestTestWorld() { m_comm.init(); }
  // A request that cut a body queues split checks, which workers run over the creations.
  ~RequestTestWorld() override { m_pCreations->waitForSplitChecks(); }

  // This process hosts: the host's objects are made and owned here.
  NetObjManager m_netObjects;
  ClientCommunication m_comm;
  RequestRouter m_handler{m_comm};
};

// A host's server on a loopback network over the managers, for the tests that send requests as the
// clients do and read what the host answers them.
struct LoopbackRequestHost : ::testing::Test, ConsoleFirst, HostManagers, LoopbackHost {
  explicit LoopbackRequestHost(uint64_t uHost) : LoopbackHost(uHost) {}

  // The server started with the users connected and greeted, and a request handler that answers
  // through the server's send interface installed.
  void startWithClients(std::initializer_list<uint64_t> users) {
    start();
    for (uint64_t uUser : users)
      connectClient(uUser);
    pHandler = std::make_unique<RequestRouter>(*server.getClientCommunication());
    pHandler->setSendInterface(server.getSendInterface());
    server.setRequestHandler(pHandler.get());
  }

  std::unique_ptr<RequestRouter> pHandler;
};
