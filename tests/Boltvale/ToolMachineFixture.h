#pragma once
// The world a held tool's animation machines are tested in: the local player (kMe) owns character
// 40 in world 2, another player (kOther) has none; tools of the given item are made on the host for
// either of them; the takes get lengths where no loaded animation gives one.
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/ToolAnimationMachine.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace tool_machine {

constexpr float kFrame = 0.025f;
constexpr int32_t kMe = 3, kOther = 4;

class Fixture : public ::testing::Test {
protected:
  explicit Fixture(const Uuid& item) : m_item(item) {
    auto pCharacter = std::make_shared<Character>(40);
    pCharacter->m_uWorldId = 2;
    m_characters.addCharacter(pCharacter);
    m_players.addPlayer(kMe)->m_iCharacterId = 40;
    m_players.addPlayer(kOther)->m_iCharacterId = -1;
  }
  std::shared_ptr<Tool> toolOf(uint32_t uId, int32_t iPlayer) {
    auto pTool = std::make_shared<Tool>(uId, m_item);
    ScopedRole asHost(ScopedRole::Host, 1);
    pTool->setPlayerId(iPlayer);
    return pTool;
  }
  // Lengths for the takes, which no loaded animation gives here.
  template <typename HeldTool> static void giveLengths(HeldTool& tool) {
    for (ToolAnimationMachine* pMachine : {&tool.getTpMachine(), &tool.getFpMachine()})
      for (auto& [sName, state] : pMachine->m_mapStates)
        if (state.fDuration == 0.0f) state.fDuration = state.bLooping ? 1.0f : 0.3f;
  }

  Uuid m_item;
  LogCapture m_log{LogCapture::Asserts::Apart};
  ScopedRole m_host{ScopedRole::Host, 1};
  PlayerManager m_players;
  CharacterManager m_characters;
  MyPlayer m_me{kMe};
};

} // namespace tool_machine
