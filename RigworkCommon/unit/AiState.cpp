/*
 * Lets Lua scripts read and write the fields of AI states by name, and runs two states that are
 * driven by countdown timers. A key goes first to the most derived class and then down to the
 * base, and an answer of false or 0 means that nobody knew it. Both timed states load their timers
 * in start, lower them in onFixedUpdate and are judged through isDone, so start has to come before
 * the steps. The script checks raise Lua errors, which do not return to the caller. State ids and
 * the event generator are shared by the whole process.
 */
#include "unit/AiState.h"

#include "core/Uuid.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "unit/Unit.h"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <sstream>

namespace {

// A timer counts as run out once it is below this, which covers zero and the negative remainder
// left by a last step longer than the time still to go.
constexpr float kEpsilon = 1.1920929e-7f;

// Ids are never reused; states are made on the logic side only.
int32_t s_iNextStateId = 0;

float uniformValue() { return aiUniform(); }

bool keyIs(std::string_view key, const char* szName) { return key == szName; }

// Does not return: luaL_error leaves the running C function, so callers go on without an else
// branch.
void raiseTypeError(lua_State* L, int iIndex, const char* szExpected) {
  luaL_error(L, "%s expected, got %s", szExpected, ScriptApi::typeNameOf(L, iIndex));
}

// Strings only: numbers are not taken for text.
std::string checkStrictString(lua_State* L, int iIndex) {
  if (lua_type(L, iIndex) != LUA_TSTRING) raiseTypeError(L, iIndex, "string");
  // The length is taken along with the pointer so that text with embedded zero bytes is copied
  // whole.
  size_t uLength = 0;
  const char* sz = lua_tolstring(L, iIndex, &uLength);
  return std::string(sz, uLength);
}

} // namespace

int32_t aiRand() { return std::rand() & 0x7fff; }

// Both ends can come up: a draw of 0 gives 0.0 and a draw of 32767 gives exactly 1.0.
float aiUniform() { return float(aiRand()) / 32767.0f; }

// The first entry with the key decides. pValue has no type of its own, so eKind must name the real
// type of the field it points to, or the cast writes the wrong bytes. In each case the check runs
// before the store, so a refused value leaves the field as it was.
bool setAiParameter(lua_State* L, int iIndex, std::string_view key,
                    std::initializer_list<AiParameter> params) {
  for (const AiParameter& param : params) {
    if (key != param.szKey) continue;
    // A read-only key answers like an unknown one, so the caller passes it on to its base class.
    if (!param.bSettable) return false;
    switch (param.eKind) {
    case AiParameter::Float:
      *static_cast<float*>(param.pValue) = ScriptApi::checkFiniteNumber(L, iIndex);
      break;
    case AiParameter::Double:
      *static_cast<double*>(param.pValue) = ScriptApi::checkFiniteDouble(L, iIndex);
      break;
    case AiParameter::Integer:
      if (lua_type(L, iIndex) != LUA_TNUMBER) raiseTypeError(L, iIndex, "integer");
      *static_cast<int32_t*>(param.pValue) = int32_t(ScriptApi::checkInteger(L, iIndex));
      break;
    case AiParameter::Boolean:
      *static_cast<bool*>(param.pValue) = ScriptApi::checkBoolean(L, iIndex);
      break;
    case AiParameter::Vector: {
      const Vec3 v = ScriptApi::checkVec3(L, iIndex);
      // One infinite or NaN component is enough to refuse the whole vector.
      if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)))
        luaL_error(L, "finite number expected, got %s", "a vector that is not finite");
      *static_cast<Vec3*>(param.pValue) = v;
      break;
    }
    case AiParameter::Text:
      *static_cast<std::string*>(param.pValue) = checkStrictString(L, iIndex);
      break;
    case AiParameter::UuidValue: {
      const void* pBytes = luaL_checkudata(L, iIndex, "Uuid");
      std::memcpy(static_cast<Uuid*>(param.pValue)->m_arrBytes.data(), pBytes, 16);
      break;
    }
    // Text that names no movement is not refused here; it is stored as MovementType::Unknown.
    case AiParameter::Movement:
      *static_cast<MovementType*>(param.pValue) = movementTypeFromName(checkStrictString(L, iIndex));
      break;
    }
    return true;
  }
  return false;
}

// Mirrors setAiParameter, with the same demand that eKind fits the field. The result is the number
// of Lua values pushed, so a caller can return it directly or take 0 as the sign to ask its base
// class.
int pushAiParameter(lua_State* L, std::string_view key, std::initializer_list<AiParameter> params) {
  for (const AiParameter& param : params) {
    if (key != param.szKey) continue;
    if (!param.bReadable) return 0;
    switch (param.eKind) {
    case AiParameter::Float:
      lua_pushnumber(L, *static_cast<const float*>(param.pValue));
      break;
    case AiParameter::Double:
      lua_pushnumber(L, *static_cast<const double*>(param.pValue));
      break;
    case AiParameter::Integer:
      lua_pushinteger(L, *static_cast<const int32_t*>(param.pValue));
      break;
    case AiParameter::Boolean:
      lua_pushboolean(L, *static_cast<const bool*>(param.pValue));
      break;
    case AiParameter::Vector:
      ScriptApi::pushVec3(L, *static_cast<const Vec3*>(param.pValue));
      break;
    case AiParameter::Text: {
      const std::string& s = *static_cast<const std::string*>(param.pValue);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case AiParameter::UuidValue:
      ScriptApi::pushUuid(L, *static_cast<const Uuid*>(param.pValue));
      break;
    case AiParameter::Movement:
      lua_pushstring(L, movementTypeName(*static_cast<const MovementType*>(param.pValue)));
      break;
    }
    return 1;
  }
  return 0;
}

std::string aiVec3Text(const Vec3& v) {
  std::ostringstream out;
  // Significant digits, not decimals: 12.3456789 prints as 12.346 and 123456 as 1.2346e+05.
  out.precision(5);
  out << "(" << v.x << "," << v.y << "," << v.z << ")";
  return out.str();
}

MovementType movementTypeFromName(std::string_view name) {
  if (name == "stand") return MovementType::Stand;
  if (name == "walk") return MovementType::Walk;
  if (name == "sprint") return MovementType::Sprint;
  if (name == "crouch") return MovementType::Crouch;
  return MovementType::Unknown;
}

const char* movementTypeName(MovementType eType) {
  switch (eType) {
  case MovementType::Stand:
    return "stand";
  case MovementType::Walk:
    return "walk";
  case MovementType::Sprint:
    return "sprint";
  case MovementType::Crouch:
    return "crouch";
  default:
    return "Unknown MovementType!";
  }
}

AiState::AiState(std::shared_ptr<Unit> pUnit) : m_pUnit(std::move(pUnit)), m_iId(s_iNextStateId++) {}

AiState::~AiState() = default;

bool AiState::isDone(std::string&) { return true; }

Vec3 AiState::getFacingDirection() const {
  return m_pUnit ? m_pUnit->getCurrentFacingDirection() : Vec3(0.0f, 1.0f, 0.0f);
}

// The end of the lookup chain: derived states come here once their own keys have not matched, so
// false from here means that the key is unknown to the whole state.
bool AiState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  if (!keyIs(key, "debugName")) return false;
  m_sDebugName = checkStrictString(L, iIndex);
  return true;
}

int AiState::pushParameter(lua_State* L, std::string_view key) {
  if (!keyIs(key, "debugName")) return 0;
  lua_pushlstring(L, m_sDebugName.data(), m_sDebugName.size());
  return 1;
}

// ---- IdleState ------------------------------------------------------------------------------

float IdleState::newCooldown() const {
  // Linear between the bounds: with 4 and 8, a draw of 0.25 gives 4 + 4 * 0.25 = 5. Bounds given
  // the wrong way round still yield a value between them.
  return m_fCooldownMin + (m_fCooldownMax - m_fCooldownMin) * uniformValue();
}

void IdleState::start() {
  m_fEventTimeLeft = 0.0f;
  m_fCooldownLeft = newCooldown();
}

float IdleState::drawEventValue() {
  // Seeded once, on the first call. All idle states draw from this one generator, and since a draw
  // changes its state, the lock lets one caller in at a time.
  static std::mt19937 s_generator(uint32_t(std::time(nullptr)) + 27212917u);
  static std::mutex s_mutex;
  std::lock_guard<std::mutex> lock(s_mutex);
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(s_generator);
}

void IdleState::onFixedUpdate(float fDt) { stepWith(fDt, nullptr); }

void IdleState::step(float fDt, float fDraw) { stepWith(fDt, &fDraw); }

// A null pDraw means that the draw is made here, and only when the cooldown has run out, so
// waiting steps use up no random values.
void IdleState::stepWith(float fDt, const float* pDraw) {
  // The event timer goes first, so the step that ends an event already counts towards the
  // cooldown. With steps of 0.025 an event of 0.05 ends in the second step; its index is cleared
  // one step later.
  if (m_fEventTimeLeft >= kEpsilon)
    m_fEventTimeLeft -= fDt;
  else
    m_iCurrentEvent = -1;
  if (m_fCooldownLeft >= kEpsilon) {
    // The cooldown runs only while no event does.
    if (m_fEventTimeLeft >= kEpsilon) return;
    m_fCooldownLeft -= fDt;
    if (m_fCooldownLeft >= kEpsilon) return;
  }
  float d = pDraw ? *pDraw : drawEventValue();
  int32_t iPicked = -1;
  // Each chance is a slice of 0 to 1, and the draw loses the slices it passes. With chances 0.3
  // and 0.5, a draw of 0.6 passes the first, becomes 0.3 and picks the second; a draw of 0.9
  // becomes 0.6, passes both and picks nothing.
  for (size_t i = 0; i < m_vecRandomEvents.size(); ++i) {
    if (d <= m_vecRandomEvents[i].fChance) {
      iPicked = int32_t(i);
      break;
    }
    d -= m_vecRandomEvents[i].fChance;
  }
  if (iPicked >= 0) {
    const RandomEvent& event = m_vecRandomEvents[size_t(iPicked)];
    if (m_pUnit) m_pUnit->sendCharacterEvent(event.sName);
    m_fEventTimeLeft = event.fTime;
    m_iCurrentEvent = iPicked;
  }
  // Renewed even when nothing was picked, so a miss also waits a full cooldown before the next
  // draw.
  m_fCooldownLeft = newCooldown();
}

bool IdleState::isDone(std::string& sEvent) {
  // No running event counts as done, which also holds right after start. While one runs, the
  // answer is whether it may be interrupted.
  if (m_fEventTimeLeft < kEpsilon) {
    sEvent = "done";
    return true;
  }
  sEvent = "started";
  // The index may point past a list replaced while its event ran: such an event is not current.
  return m_iCurrentEvent >= 0 && size_t(m_iCurrentEvent) < m_vecRandomEvents.size() &&
         m_vecRandomEvents[size_t(m_iCurrentEvent)].bInterruptible;
}

void IdleState::setRandomEvents(std::vector<RandomEvent> vecEvents) {
  m_vecRandomEvents = std::move(vecEvents);
  float fSum = 0.0f;
  for (const RandomEvent& event : m_vecRandomEvents)
    fSum += event.fChance;
  // Only a sum above 1 is scaled: chances 1 and 3 become 0.25 and 0.75, while 0.2 and 0.3 stay and
  // leave 0.5 for no event.
  if (fSum > 1.0f)
    for (RandomEvent& event : m_vecRandomEvents)
      event.fChance *= 1.0f / fSum;
}

bool IdleState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  if (keyIs(key, "randomEventCooldownMin")) {
    m_fCooldownMin = ScriptApi::checkFiniteNumber(L, iIndex);
    return true;
  }
  if (keyIs(key, "randomEventCooldownMax")) {
    m_fCooldownMax = ScriptApi::checkFiniteNumber(L, iIndex);
    return true;
  }
  if (!keyIs(key, "randomEvents")) return AiState::setParameter(L, iIndex, key);
  m_vecRandomEvents.clear();
  // A relative index would point elsewhere once the loop pushes keys and values, so it is made
  // absolute: -1 with three values on the stack becomes 3.
  if (iIndex < 0) iIndex = lua_gettop(L) + iIndex + 1;
  ScriptApi::checkTable(L, iIndex);
  if (lua_objlen(L, iIndex) == 0) return true;
  std::vector<RandomEvent> vecEvents;
  lua_pushnil(L);
  while (lua_next(L, iIndex) != 0) {
    const int iEvent = lua_gettop(L);
    // Each value is an event table; anything else is refused like any other wrong kind.
    if (lua_type(L, iEvent) != LUA_TTABLE) raiseTypeError(L, iEvent, "table");
    RandomEvent event;
    lua_pushnil(L);
    while (lua_next(L, iEvent) != 0) {
      // The key's type is tested before lua_tostring, which would turn a number key into a string
      // in place and confuse lua_next.
      if (lua_type(L, -2) != LUA_TSTRING) raiseTypeError(L, lua_gettop(L) - 1, "string");
      const std::string sKey = lua_tostring(L, -2);
      const int iValue = lua_gettop(L);
      if (sKey == "name")
        event.sName = checkStrictString(L, iValue);
      else if (sKey == "chance")
        event.fChance = ScriptApi::checkFiniteNumber(L, iValue);
      else if (sKey == "time")
        event.fTime = ScriptApi::checkFiniteNumber(L, iValue);
      else if (sKey == "interruptible")
        event.bInterruptible = ScriptApi::checkBoolean(L, iValue);
      // Drops the value only; lua_next needs the key left on the stack to find the following
      // entry. Unknown keys are passed over, and absent ones keep the defaults of RandomEvent.
      lua_pop(L, 1);
    }
    vecEvents.push_back(std::move(event));
    lua_pop(L, 1);
  }
  setRandomEvents(std::move(vecEvents));
  return true;
}

// The list is built anew on each read, so a script that changes the table does not change the
// state. The chances are the stored ones, after any scaling.
int IdleState::pushParameter(lua_State* L, std::string_view key) {
  if (keyIs(key, "randomEventCooldownMin")) {
    lua_pushnumber(L, m_fCooldownMin);
    return 1;
  }
  if (keyIs(key, "randomEventCooldownMax")) {
    lua_pushnumber(L, m_fCooldownMax);
    return 1;
  }
  if (!keyIs(key, "randomEvents")) return AiState::pushParameter(L, key);
  lua_createtable(L, int(m_vecRandomEvents.size()), 0);
  int iSlot = 1;
  for (const RandomEvent& event : m_vecRandomEvents) {
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, event.sName.data(), event.sName.size());
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, event.fTime);
    lua_setfield(L, -2, "time");
    lua_pushboolean(L, event.bInterruptible);
    lua_setfield(L, -2, "interruptible");
    lua_pushnumber(L, event.fChance);
    lua_setfield(L, -2, "chance");
    // Takes the finished event table off the stack, leaving the outer table on top for the next
    // round.
    lua_rawseti(L, -2, iSlot++);
  }
  return 1;
}

void IdleState::describe(std::ostream& out) const {
  out << "minCooldownTime = " << m_fCooldownMin << ", maxCooldownTime = " << m_fCooldownMax
      << ", randomEvents = {";
  bool bFirst = true;
  for (const RandomEvent& event : m_vecRandomEvents) {
    if (!bFirst) out << ", ";
    bFirst = false;
    out << "{ name = " << event.sName << ", time = " << event.fTime
        << ", interruptible = " << (event.bInterruptible ? 1 : 0) << ", chance = " << event.fChance << " }";
  }
  out << "}";
}

// ---- WaitState ------------------------------------------------------------------------------

void WaitState::start() {
  // The time is copied here, so a new "time" set during the wait does not move its end.
  m_fRemaining = m_fTime;
  if (!m_sName.empty() && m_pUnit) m_pUnit->sendCharacterEvent(m_sName);
}

void WaitState::stop() {
  // With nothing remaining, isDone reports "done" after a stop, even when the wait was cut short.
  m_fRemaining = 0.0f;
  if (m_pUnit) m_pUnit->sendCharacterEvent("stop");
}

void WaitState::onFixedUpdate(float fDt) {
  // Counting ends once the time is used up, so the remainder falls below zero by less than one
  // step.
  if (m_fRemaining >= kEpsilon) m_fRemaining -= fDt;
}

bool WaitState::isDone(std::string& sEvent) {
  if (m_fRemaining < kEpsilon) {
    sEvent = "done";
    return true;
  }
  sEvent = "started";
  return m_bInterruptible;
}

bool WaitState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  if (keyIs(key, "name")) {
    m_sName = checkStrictString(L, iIndex);
    return true;
  }
  if (keyIs(key, "time")) {
    m_fTime = ScriptApi::checkFiniteNumber(L, iIndex);
    return true;
  }
  if (keyIs(key, "interruptible")) {
    m_bInterruptible = ScriptApi::checkBoolean(L, iIndex);
    return true;
  }
  return AiState::setParameter(L, iIndex, key);
}

int WaitState::pushParameter(lua_State* L, std::string_view key) {
  if (keyIs(key, "name")) {
    lua_pushlstring(L, m_sName.data(), m_sName.size());
    return 1;
  }
  if (keyIs(key, "time")) {
    lua_pushnumber(L, m_fTime);
    return 1;
  }
  if (keyIs(key, "interruptible")) {
    lua_pushboolean(L, m_bInterruptible);
    return 1;
  }
  if (keyIs(key, "elapsedTime")) {
    // Derived from the two timers: a time of 2 with 0.5 remaining reads as 1.5. Before start and
    // after stop nothing remains, so it reads as the full time.
    lua_pushnumber(L, m_fTime - m_fRemaining);
    return 1;
  }
  return AiState::pushParameter(L, key);
}

void WaitState::describe(std::ostream& out) const {
  out << "cooldownRemaining = " << m_fRemaining << ", CharacterEvent = {{ name = " << m_sName
      << ", time = " << m_fTime << ", interruptible = " << (m_bInterruptible ? 1 : 0) << " }}";
}
