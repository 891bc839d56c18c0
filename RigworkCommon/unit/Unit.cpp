#include "unit/Unit.h"

#include "character/Character.h"
#include "core/Log.h"
#include "script/LuaManager.h"

#include <cmath>

namespace {

// The script callback-name hash: h * 101 + c over the name's bytes taken as signed.
constexpr uint64_t nameHash(std::string_view name) {
  uint64_t h = 0;
  for (char c : name)
    h = h * 101 + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
}

} // namespace

Vec3 Unit::getCurrentFacingDirection() const {
  return Vec3(-std::sin(m_fFacingYaw), std::cos(m_fFacingYaw), 0.0f);
}

AiState* Unit::createState(std::string_view name) {
  if (name.empty()) return nullptr;
  std::shared_ptr<Unit> pSelf = std::static_pointer_cast<Unit>(getSelf());
  std::unique_ptr<AiState> pState;
  switch (nameHash(name)) {
  case nameHash("idle"):
    pState = std::make_unique<IdleState>(std::move(pSelf));
    break;
  case nameHash("wait"):
    pState = std::make_unique<WaitState>(std::move(pSelf));
    break;
  case nameHash("flee"):
  case nameHash("followDirection"):
  case nameHash("positioning"):
  case nameHash("roam"):
  case nameHash("flockingRoam"):
  case nameHash("rangedAttack"):
  case nameHash("meleeAttack"):
    RW_LOG_ERROR_ONCE("The AI state '", name, "' cannot be made yet: no state was created");
    return nullptr;
  default:
    return nullptr;
  }
  m_vecAiStates.push_back(std::move(pState));
  return m_vecAiStates.back().get();
}

AiState* Unit::findState(int32_t iStateId) const {
  for (const std::unique_ptr<AiState>& pState : m_vecAiStates)
    if (pState && pState->getId() == iStateId) return pState.get();
  return nullptr;
}

void Unit::sendCharacterEvent(std::string_view name) { Character::sendEvent(m_iCharacterId, name); }

void Unit::destroyScript() {
  if (g_rigworkLuaManager != nullptr)
    g_rigworkLuaManager->pushDestroy(m_iScriptRef);
  else
    m_iScriptRef = -2;
}

void Unit::releaseStates() {
  // A state's destructor may let go of the last other reference to this unit: keep it alive.
  std::shared_ptr<NetObj> pSelf = getSelf();
  std::vector<std::unique_ptr<AiState>> vecStates;
  vecStates.swap(m_vecAiStates);
  vecStates.clear();
}
