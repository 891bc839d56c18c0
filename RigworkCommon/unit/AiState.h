#pragma once
// The AI states a unit's script makes by name (Unit::createState): small behaviour objects that
// compute wishes (a movement and a facing direction, a movement type, a jump) and send character
// events; the script reads the wishes and hands them to its unit. Scripts read and write a state's
// named parameters through setParameter and pushParameter. A state holds its unit strongly; the
// unit owns its states and lets them go when it is released (Unit::releaseStates).
//
// Threads: the logic side only (the server scripts and the game instance's AI steps); not locked.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
class Unit;

enum class MovementType : uint8_t { Stand = 0, Walk = 1, Sprint = 2, Crouch = 3, Unknown = 4 };
// The AI's draws: integers 0 to 32767 from the runtime library's generator (glibc's reaches 2^31 - 1,
// so only its low 15 bits are taken) and the uniform value r / 32767 made of one.
int32_t aiRand();
float aiUniform();

// One named parameter of a state for the table-driven set and push below. Read-only entries
// refuse assignment (the key is unknown for setting); write-only ones push nothing.
struct AiParameter {
  enum Kind : uint8_t { Float, Double, Integer, Boolean, Vector, Text, UuidValue, Movement };
  const char* szKey;
  Kind eKind;
  void* pValue;
  bool bSettable = true;
  bool bReadable = true;
};
// Stores the value at iIndex into the parameter named key (checked as its kind): false for a key
// the list does not hold or cannot set.
bool setAiParameter(lua_State* L, int iIndex, std::string_view key,
                    std::initializer_list<AiParameter> params);
// Pushes the named parameter: 1, or 0 for a key the list does not hold or cannot read.
int pushAiParameter(lua_State* L, std::string_view key, std::initializer_list<AiParameter> params);
// "(x,y,z)" with five significant digits.
std::string aiVec3Text(const Vec3& v);

// "stand", "walk", "sprint", "crouch"; any other text is Unknown.
MovementType movementTypeFromName(std::string_view name);
// The name of 0 to 3; "Unknown MovementType!" for anything else.
const char* movementTypeName(MovementType eType);

class AiState {
public:
  explicit AiState(std::shared_ptr<Unit> pUnit);
  virtual ~AiState();
  AiState(const AiState&) = delete;
  AiState& operator=(const AiState&) = delete;

  virtual void start() {}
  virtual void stop() {}
  virtual void onFixedUpdate(float /*fDt*/) {}
  virtual void onUnitUpdate(float /*fTime*/) {}
  // Host, once per logic tick: the index of the tick within the frame (0 for the first).
  virtual void tick(uint32_t /*uTickIndex*/) {}
  // Whether the state is done; sEvent gets the state's word for how it stands (left as passed when
  // the state has none).
  virtual bool isDone(std::string& sEvent);
  virtual Vec3 getMovementDirection() const { return Vec3(0.0f); }
  virtual Vec3 getFacingDirection() const;
  virtual MovementType getMovementType() const { return MovementType::Stand; }
  virtual bool getWantsJump() const { return false; }
  // A named parameter from the Lua value at iIndex: false for a key no class of the state knows.
  // A value of the wrong kind raises the script error at once and keeps the old value.
  virtual bool setParameter(lua_State* L, int iIndex, std::string_view key);
  // Pushes the named parameter's value: 1, or 0 (nothing pushed) for an unknown key.
  virtual int pushParameter(lua_State* L, std::string_view key);
  virtual void describe(std::ostream& /*out*/) const {}
  // Host, once per frame.
  virtual void frameUpdate() {}

  int32_t getId() const { return m_iId; }
  const std::shared_ptr<Unit>& getUnit() const { return m_pUnit; }
  const std::string& getDebugName() const { return m_sDebugName; }

protected:
  std::shared_ptr<Unit> m_pUnit;

private:
  int32_t m_iId;
  std::string m_sDebugName;
};

// Sends random character events: after a cooldown drawn between its two bounds, one event of the
// list is drawn by its chance (the chances summing to at most 1, the rest meaning none) and runs
// for its time; the cooldown counts down only while no event runs.
class IdleState : public AiState {
public:
  struct RandomEvent {
    float fChance = 0.0f;
    std::string sName;
    float fTime = 0.0f;
    bool bInterruptible = true;
  };

  using AiState::AiState;
  void start() override;
  void onFixedUpdate(float fDt) override;
  bool isDone(std::string& sEvent) override;
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  // The chances scaled down to sum to 1 when they sum to more.
  void setRandomEvents(std::vector<RandomEvent> vecEvents);
  const std::vector<RandomEvent>& getRandomEvents() const { return m_vecRandomEvents; }
  float getCooldownLeft() const { return m_fCooldownLeft; }
  float getEventTimeLeft() const { return m_fEventTimeLeft; }
  int32_t getCurrentEvent() const { return m_iCurrentEvent; }
  // The draw in [0, 1) that picks an event; the game's draws come from one process-wide generator.
  static float drawEventValue();
  // One fixed step with the event draw given (the step's work after the draw's source).
  void step(float fDt, float fDraw);

  float m_fCooldownMin = 4.0f;
  float m_fCooldownMax = 8.0f;

private:
  float newCooldown() const;
  void stepWith(float fDt, const float* pDraw);
  float m_fCooldownLeft = 0.0f;
  float m_fEventTimeLeft = 0.0f;
  int32_t m_iCurrentEvent = -1;
  std::vector<RandomEvent> m_vecRandomEvents;
};

// Waits for its time, sending its character event at the start and "stop" at the stop.
class WaitState : public AiState {
public:
  using AiState::AiState;
  void start() override;
  void stop() override;
  void onFixedUpdate(float fDt) override;
  bool isDone(std::string& sEvent) override;
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  float getRemaining() const { return m_fRemaining; }

  std::string m_sName;
  float m_fTime = 0.0f;
  bool m_bInterruptible = true;

private:
  float m_fRemaining = 0.0f;
};
