#include "Boltvale/MyPlayer.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include <glm/gtc/matrix_transform.hpp>

MyPlayer* g_rigworkMyPlayer = nullptr;

MyPlayer::MyPlayer(int32_t iPlayerId) : m_iPlayerId(iPlayerId) {
  RW_ASSERT(g_rigworkMyPlayer == nullptr);
  g_rigworkMyPlayer = this;
}

MyPlayer::~MyPlayer() {
  if (g_rigworkMyPlayer == this) g_rigworkMyPlayer = nullptr;
}

void MyPlayer::initialize() {}
void MyPlayer::shutdown() {}
void MyPlayer::preTick() {}
void MyPlayer::update(float /*fDt*/) {}
void MyPlayer::logicUpdate(float /*fDt*/) {}
void MyPlayer::frameUpdate(float /*fDt*/) {}
void MyPlayer::postTick(uint32_t /*uTickCount*/) {}

bool MyPlayer::onKeyPressed(const InputEvent& /*event*/) { return false; }
bool MyPlayer::onKeyReleased(const InputEvent& /*event*/) { return false; }
bool MyPlayer::onMousePressed(const InputEvent& /*event*/) { return false; }
bool MyPlayer::onMouseReleased(const InputEvent& /*event*/) { return false; }
bool MyPlayer::onMouseWheel(const InputEvent& /*event*/) { return false; }
bool MyPlayer::onMouseMoved(const InputEvent& /*event*/) { return false; }

int32_t MyPlayer::getCharacterId() const {
  if (g_rigworkPlayerManager == nullptr) return -1;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(m_iPlayerId);
  return pPlayer ? pPlayer->m_iCharacterId : -1;
}

Vec3 MyPlayer::getPosition() const {
  if (g_rigworkCharacterManager == nullptr) return Vec3(0.0f);
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(getCharacterId());
  return pCharacter ? pCharacter->m_position : Vec3(0.0f);
}

Mat4 MyPlayer::getViewMatrix() const {
  const Vec3 eye = getPosition() + Vec3(0.0f, 0.0f, 1.6f);
  return Mat4(glm::lookAt(eye, eye + Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)));
}
