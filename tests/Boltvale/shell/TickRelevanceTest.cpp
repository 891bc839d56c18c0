// The program's layers tell the body layer where a user's character stands, which decides the
// moving bodies whose ticks the host sends that user.
#include "Boltvale/shell/LayerRegistrations.h"
#include "body/BodyHooks.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/blob/BlobDataManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tick_relevance_test {

namespace {

TEST(TickRelevance, AUsersCharacterPositionComesFromItsPlayer) {
  LogCapture reports{LogCapture::Asserts::Apart};
  NetObjManager host;
  UniqueIdProvider ids;
  GenericDataManager genericData;
  CharacterManager characters;
  ContainerManager2 containers;
  PlayerManager players;
  registerLayerHooks();
  const auto fnPosition = getBodyHooks().fnCharacterPosition;
  ASSERT_NE(fnPosition, nullptr);

  auto pCharacter = std::make_shared<Character>(5);
  pCharacter->m_position = Vec3(7, -8, 9);
  characters.addCharacter(pCharacter);
  players.createPlayer(1);
  players.createPlayer(2)->m_iCharacterId = 5;
  players.createPlayer(3)->m_iCharacterId = 6; // a character that is gone

  struct Row {
    uint64_t uUser;
    bool bFound;
  } const rows[] = {{1, false}, {2, true}, {3, false}, {4, false}};
  for (const Row& row : rows) {
    Vec3 position(-1.0f);
    EXPECT_EQ(fnPosition(row.uUser, position), row.bFound) << row.uUser;
    if (row.bFound) {
      EXPECT_EQ(position, Vec3(7, -8, 9)) << row.uUser;
    }
  }
}

} // namespace

} // namespace tick_relevance_test
