// The game rules travel from the host to its clients as one byte, a bit a rule from the top; a
// client takes every record the host sent, in order, and the last one wins.
#include "gameplay/GameScript.h"

#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GameScriptRulesTest, EachRuleHasItsOwnBitFromTheTop) {
  struct Case {
    uint8_t GameScriptClass::*pRule;
    uint8_t uBit;
  };
  // The ammunition rule goes before the fuel rule.
  const Case cases[] = {
      {&GameScriptClass::bEnableLimitedInventory, 0x80}, {&GameScriptClass::bEnableRestrictions, 0x40},
      {&GameScriptClass::bEnableAmmoConsumption, 0x20},  {&GameScriptClass::bEnableFuelConsumption, 0x10},
      {&GameScriptClass::bEnableUpgrade, 0x08},          {&GameScriptClass::bEnableAggro, 0x04}};
  for (const Case& c : cases) {
    GameScriptClass rules;
    rules.bEnableAggro = 0;
    rules.*c.pRule = 1;
    EXPECT_EQ(GameScript::packGameRules(rules), c.uBit);
    GameScriptClass read;
    read.bEnableAggro = 1;
    GameScript::unpackGameRules(c.uBit, read);
    EXPECT_EQ(read.*c.pRule, 1) << int(c.uBit);
    EXPECT_EQ(GameScript::packGameRules(read), c.uBit) << "every other rule off";
  }
  EXPECT_EQ(GameScript::packGameRules(GameScriptClass{}), 0x04) << "the defaults: only aggro";
}

TEST(GameScriptRulesTest, AClientTakesTheHostsRecordsInOrderAndTheLastWins) {
  constexpr uint64_t kHostUser = 1, kClientUser = 2;
  std::vector<SentMessage> vecSent;
  {
    ScopedRole role(ScopedRole::Host, kHostUser);
    GenericDataManager host;
    host.addUser(kClientUser);
    GameScript game;
    RecordingSend send;
    uint32_t uTick = 1;
    // Two changes in two ticks: limited inventory, then restrictions instead.
    for (uint8_t uLimited : {1, 0}) {
      game.m_gameClass.bEnableLimitedInventory = uLimited;
      game.m_gameClass.bEnableRestrictions = uint8_t(1 - uLimited);
      game.sendGameRules();
      host.sendToUser(kClientUser, send, uTick++);
      host.endTick();
    }
    const uint8_t* pValue = nullptr;
    uint32_t uSize = 0;
    ASSERT_EQ(host.getData(BlobDataKey(GameScript::gameRulesChannel(), nullptr, 0), pValue, uSize),
              BlobDataManager::Result::Success);
    ASSERT_EQ(uSize, 1u);
    EXPECT_EQ(pValue[0], 0x40 | 0x04);
    vecSent = send.take();
  }
  ScopedRole role(ScopedRole::Client, kClientUser);
  GenericDataManager client;
  for (const SentMessage& message : vecSent) {
    BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
    uint8_t uId = 0;
    uint32_t uTick = 0;
    stream.Read(uId);
    stream.Read(uTick);
    client.receiveFromServer(stream);
  }
  GameScript game;
  game.update();
  EXPECT_EQ(game.m_gameClass.bEnableLimitedInventory, 0);
  EXPECT_EQ(game.m_gameClass.bEnableRestrictions, 1);
  EXPECT_EQ(game.m_gameClass.bEnableAggro, 1);
  // Taken once: rules changed since on this side stay.
  game.m_gameClass.bEnableRestrictions = 0;
  game.update();
  EXPECT_EQ(game.m_gameClass.bEnableRestrictions, 0);
}

} // namespace
