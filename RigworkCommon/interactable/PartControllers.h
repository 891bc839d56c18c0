#pragma once
// The part controller classes, one per controller kind of the shape database. Each stores its own
// kind; springs and pistons read their level tables from their definitions.
#include "core/BitStream.h"
#include "interactable/ControllerBase.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <vector>

#define RW_CONTROLLER_CLASS(Name, Base, iType)                                                     \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    explicit Name(uint32_t uId) : Base(uId, iType) {}                                              \
                                                                                                   \
  protected:                                                                                       \
    Name(uint32_t uId, int32_t iControllerType) : Base(uId, iControllerType) {}                    \
  }

class MotorController : public ControllerBase {
public:
  using ControllerBase::ControllerBase;
};
class SeatController : public ControllerBase {
public:
  explicit SeatController(uint32_t uId) : ControllerBase(uId, 4) {}

protected:
  SeatController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};
class LeverController : public ControllerBase {
public:
  explicit LeverController(uint32_t uId) : ControllerBase(uId, 7) {}

protected:
  LeverController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};
class HornController : public ControllerBase {
public:
  explicit HornController(uint32_t uId) : ControllerBase(uId, 11) {}

protected:
  HornController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};
class LightController : public ControllerBase {
public:
  using ControllerBase::ControllerBase;
};

class SpringController : public ControllerBase {
public:
  explicit SpringController(uint32_t uId) : ControllerBase(uId, 16) {}
  bool loadDefinition(const Json::Value& definition) override;
  std::vector<float> m_vecStiffnessLevels;
  int32_t m_iDefaultStiffnessLevel = 0;
  int32_t m_iLength = 1;

protected:
  SpringController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};

class PistonController : public ControllerBase {
public:
  explicit PistonController(uint32_t uId) : ControllerBase(uId, 22) {}
  bool loadDefinition(const Json::Value& definition) override;
  std::vector<float> m_vecSpeedLevels;
  int32_t m_iDefaultSpeedLevel = 0;
  int32_t m_iLength = 1;
  int32_t m_iDefaultRange = 1;
  float m_fForce = 0.0f;

protected:
  PistonController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};

class ThrusterController : public ControllerBase {
public:
  explicit ThrusterController(uint32_t uId) : ControllerBase(uId, 9) {}

protected:
  ThrusterController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};
class SequenceController : public ControllerBase {
public:
  explicit SequenceController(uint32_t uId) : ControllerBase(uId, 5) {}

protected:
  SequenceController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};
class SensorController : public ControllerBase {
public:
  explicit SensorController(uint32_t uId) : ControllerBase(uId, 8) {}

protected:
  SensorController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
};

class ElectricMotor : public MotorController {
public:
  explicit ElectricMotor(uint32_t uId) : MotorController(uId, 1) {}
};
class PetrolMotor : public MotorController {
public:
  explicit PetrolMotor(uint32_t uId) : MotorController(uId, 2) {}
};
RW_CONTROLLER_CLASS(SteeringController, SeatController, 3);
RW_CONTROLLER_CLASS(CameraController, SeatController, 24);
RW_CONTROLLER_CLASS(ButtonController, LeverController, 6);
RW_CONTROLLER_CLASS(ToneController, HornController, 12);
class SpotLightController : public LightController {
public:
  explicit SpotLightController(uint32_t uId) : LightController(uId, 17) {}
};
RW_CONTROLLER_CLASS(RadioController, ControllerBase, 10);
RW_CONTROLLER_CLASS(LogicController, ControllerBase, 13);
RW_CONTROLLER_CLASS(TimerController, ControllerBase, 14);
RW_CONTROLLER_CLASS(ParticlePreviewController, ControllerBase, 15);
RW_CONTROLLER_CLASS(ChestController, ControllerBase, 19);
// A stack of one item placed in the world; its quantity is what building it spent.
class ItemStackController : public ControllerBase {
public:
  explicit ItemStackController(uint32_t uId) : ControllerBase(uId, 20) {}
  uint16_t m_uQuantity = 1;
};
RW_CONTROLLER_CLASS(SimpleController, ControllerBase, 23);
RW_CONTROLLER_CLASS(SurvivalThrusterController, ThrusterController, 26);
RW_CONTROLLER_CLASS(SurvivalPistonController, PistonController, 27);
RW_CONTROLLER_CLASS(SurvivalSpringController, SpringController, 28);
RW_CONTROLLER_CLASS(SurvivalSequenceController, SequenceController, 29);
RW_CONTROLLER_CLASS(SurvivalSensorController, SensorController, 30);

#undef RW_CONTROLLER_CLASS

// The controller of a scripted part: its script instance, the class record the script's class
// filled, the part's script data and the creation parameters handed to the instance.
class ScriptController : public ControllerBase {
public:
  static constexpr int32_t kControllerType = 21;
  explicit ScriptController(uint32_t uId) : ControllerBase(uId, kControllerType) {}

  // Loads the class into the record, takes its connection limits, type masks and colours, and
  // queues the creation of the instance in the world of the part's body.
  void startScript(const std::string& sScriptPath, const std::string& sClassName);

  // -2 while no instance exists.
  int32_t m_iScriptRef = -2;
  ShapeScriptClass m_scriptClass;
  Json::Value m_scriptData;  // null when the part's script feature data has none
  BitStream m_params;        // one serialised Lua value, empty when none was given
  uint8_t m_uMaxParentCount = 0;
  uint8_t m_uMaxChildCount = 0;
  int32_t m_iConnectionInput = 0;
  int32_t m_iConnectionOutput = 0;
  uint32_t m_uColorNormal = 0;     // RGBA, red in the low byte
  uint32_t m_uColorHighlight = 0;
};
