#pragma once
// The part controller classes, one per controller kind of the shape database. Each stores its own
// kind; springs and pistons read their level tables from their definitions.
#include "core/BitStream.h"
#include "interactable/ControllerBase.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#define RW_CONTROLLER_CLASS(Name, Base, iType)                                                     \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    explicit Name(uint32_t uId) : Base(uId, iType) {}                                              \
                                                                                                   \
  protected:                                                                                       \
    Name(uint32_t uId, int32_t iControllerType) : Base(uId, iControllerType) {}                    \
  }

// A controller whose visible output (one bit) is sent apart from its state whenever it changes.
class ActiveBitController : public ControllerBase {
public:
  using ControllerBase::ControllerBase;
  bool hasActiveBit() const override { return true; }
  bool isActiveBitChanged() const override { return m_bActiveChanged; }
  void clearActiveBitChanged() override { m_bActiveChanged = false; }
  void writeActiveBit(BitStream& stream) const override { stream.WriteBool(m_bActive); }
  void readActiveBit(BitStream& stream) override;
  // Host: a new output marks the bit for sending.
  void setActive(bool bActive);

  bool m_bActive = false;
  bool m_bActiveChanged = false;
};

class MotorController : public ControllerBase {
public:
  using ControllerBase::ControllerBase;
  uint8_t m_uGear = 0;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A seat: who sits in it travels as a character id (never saved: a loaded seat is empty).
class SeatController : public ControllerBase {
public:
  explicit SeatController(uint32_t uId) : ControllerBase(uId, 4) {}
  int32_t m_iSeatedCharacterId = -1;

protected:
  SeatController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
class LeverController : public ActiveBitController {
public:
  explicit LeverController(uint32_t uId) : ActiveBitController(uId, 7) {}

protected:
  LeverController(uint32_t uId, int32_t iType) : ActiveBitController(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
class HornController : public ControllerBase {
public:
  explicit HornController(uint32_t uId) : ControllerBase(uId, 11) {}
  float m_fPitch = 0.5f;

protected:
  HornController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
class LightController : public ControllerBase {
public:
  using ControllerBase::ControllerBase;
  uint32_t m_uColor = 0xFFFFFFFFu;
  uint8_t m_uLuminance = 50;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

class SpringController : public ControllerBase {
public:
  explicit SpringController(uint32_t uId) : ControllerBase(uId, 16) {}
  bool loadDefinition(const Json::Value& definition) override;
  std::vector<float> m_vecStiffnessLevels;
  int32_t m_iDefaultStiffnessLevel = 0;
  int32_t m_iLength = 1;
  uint8_t m_uStiffnessLevel = 0;

protected:
  SpringController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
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
  uint8_t m_uRange = 1;
  uint8_t m_uSpeedLevel = 0;

protected:
  PistonController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

class ThrusterController : public ControllerBase {
public:
  explicit ThrusterController(uint32_t uId) : ControllerBase(uId, 9) {}
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_fCycle_l); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  float m_fCycleTime_s = 0.0f;
  float m_fCycle_l = 0.0f;
  uint8_t m_uLevel = 0;
  // The phases the host sent, by tick, newest at m_uNextSample - 1.
  struct PhaseSample {
    uint32_t uTick = 0;
    float fPhase = 0.0f;
  };
  PhaseSample m_arrSamples[10];
  uint32_t m_uSampleCount = 0;
  uint32_t m_uNextSample = 0;

protected:
  ThrusterController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// Per-link data of a sequence: what the sequence plays on each connected controller and joint.
struct SequenceControllerEntry {
  static constexpr uint8_t kFrameCount = 11;
  int32_t arrSettings[kFrameCount] = {};
  int32_t iFirstSetting = 0;
  int32_t iIndex = -1;
  void write(BitStream& stream) const;
  void read(BitStream& stream);
};
struct SequenceJointEntry {
  static constexpr uint8_t kFrameCount = 11;
  struct Frame {
    int32_t iAngle = 0;
    float fSpeed = 0.0f;
  };
  Frame arrFrames[kFrameCount];
  int32_t iStartAngle = 0;
  int32_t iEndAngle = 0;
  int32_t iIndex = -1;
  bool bReverse = false;
  int32_t iRevolutions = 0;
  double dMeasuredAngle = 0.0;
  double dCommandedAngle = 0.0;
  void write(BitStream& stream) const;
  void read(BitStream& stream);
};

class SequenceController : public ControllerBase {
public:
  explicit SequenceController(uint32_t uId) : ControllerBase(uId, 5) {}
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override;
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  uint8_t m_uPlayMode = 0;
  float m_fTimePerFrame = 1.0f;
  float m_fPower = 0.0f;
  int32_t m_iFrameCount = 0;
  double m_dTime = 0.0;
  std::map<uint32_t, SequenceControllerEntry> m_mapControllerEntries;
  std::map<uint32_t, SequenceJointEntry> m_mapJointEntries;

protected:
  SequenceController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildControllerState(uint32_t uChildId, BitStream& stream, bool bToDatabase) const override;
  void readChildControllerState(uint32_t uChildId, BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool bToDatabase) const override;
  void readChildJointState(uint32_t uJointId, BitStream& stream, bool bFromDatabase) override;
};

class SensorController : public ActiveBitController {
public:
  explicit SensorController(uint32_t uId) : ActiveBitController(uId, 8) {}
  uint8_t m_uRange = 1;
  uint32_t m_uColor = 0xFFFFFFFFu;
  bool m_bButtonMode = true;
  bool m_bAudioEnabled = true;
  bool m_bColorMode = false;

protected:
  SensorController(uint32_t uId, int32_t iType) : ActiveBitController(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

class ElectricMotor : public MotorController {
public:
  explicit ElectricMotor(uint32_t uId) : MotorController(uId, 1) {}
};
class PetrolMotor : public MotorController {
public:
  explicit PetrolMotor(uint32_t uId) : MotorController(uId, 2) {}
};
// The driver's seat: the seat, then the steering flags, which also go with every tick.
class SteeringController : public SeatController {
public:
  explicit SteeringController(uint32_t uId) : SeatController(uId, 3) {}
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_uSteeringFlags); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override;
  uint8_t m_uSteeringFlags = 0;
  // The flags the host sent, by tick.
  std::vector<std::pair<uint32_t, uint8_t>> m_vecFlagHistory;

protected:
  SteeringController(uint32_t uId, int32_t iType) : SeatController(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A camera seat replicates only its links: who looks through it stays with that player.
class CameraController : public SeatController {
public:
  explicit CameraController(uint32_t uId) : SeatController(uId, 24) {}

protected:
  void writeClassState(BitStream&, bool, bool) const override {}
  void readClassState(BitStream&, bool) override {}
};
RW_CONTROLLER_CLASS(ButtonController, LeverController, 6);
class ToneController : public HornController {
public:
  explicit ToneController(uint32_t uId) : HornController(uId, 12) {}
  uint8_t m_uAudioIndex = 0;
  uint8_t m_uVolume = 100;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
class SpotLightController : public LightController {
public:
  explicit SpotLightController(uint32_t uId) : LightController(uId, 17) {}
};
class RadioController : public ControllerBase {
public:
  explicit RadioController(uint32_t uId) : ControllerBase(uId, 10) {}
  bool m_bOn = false;

protected:
  void writeClassState(BitStream& stream, bool, bool) const override { stream.WriteBool(m_bOn); }
  void readClassState(BitStream& stream, bool) override { stream.ReadBit(m_bOn); }
};
class LogicController : public ActiveBitController {
public:
  explicit LogicController(uint32_t uId) : ActiveBitController(uId, 13) {}
  // "mode" and "active".
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion) override;
  uint8_t m_uMode = 0;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A delay line of 2432 ticks: the input enters at the delay and leaves at bit 0.
class TimerController : public ActiveBitController {
public:
  static constexpr uint32_t kLineBytes = 304;
  explicit TimerController(uint32_t uId) : ActiveBitController(uId, 14) {}
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_uDisplayMask); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  uint8_t m_uSeconds = 0;
  uint8_t m_uTicks = 0;
  uint16_t m_uDisplayMask = 0;
  uint8_t m_arrLine[kLineBytes] = {};

protected:
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
class ParticlePreviewController : public ControllerBase {
public:
  explicit ParticlePreviewController(uint32_t uId) : ControllerBase(uId, 15) {}
  std::string m_strActiveEffect;

protected:
  void writeClassState(BitStream& stream, bool, bool) const override { stream.WriteString(m_strActiveEffect); }
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A chest: its items are a container of its own, created before the chest and named by id.
class ChestController : public ControllerBase {
public:
  explicit ChestController(uint32_t uId) : ControllerBase(uId, 19) {}
  uint32_t m_uContainerId = 0;

protected:
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
};
// A stack of one item placed in the world; its quantity is what building it spent.
class ItemStackController : public ControllerBase {
public:
  explicit ItemStackController(uint32_t uId) : ControllerBase(uId, 20) {}
  uint16_t m_uQuantity = 1;
  Uuid m_uidItem;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
RW_CONTROLLER_CLASS(SimpleController, ControllerBase, 23);
// A thruster burning fuel from a container: the fuel points are saved, clients only see whether
// the fuel ran out (its active bit).
class SurvivalThrusterController : public ThrusterController {
public:
  explicit SurvivalThrusterController(uint32_t uId) : ThrusterController(uId, 26) {}
  bool hasActiveBit() const override { return true; }
  bool isActiveBitChanged() const override { return m_bActiveBitChanged; }
  void clearActiveBitChanged() override { m_bActiveBitChanged = false; }
  void writeActiveBit(BitStream& stream) const override { stream.WriteBool(m_bHasFuelLatched); }
  void readActiveBit(BitStream& stream) override;

  int32_t m_iFuelContainerId = 0;
  float m_fFuelPoints = 0.0f;
  bool m_bHasFuelLatched = false;
  bool m_bHasFuel = false;
  bool m_bActiveBitChanged = false;

protected:
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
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

  // Replicated state of the part.
  bool m_bActive = false;
  float m_fPower = 0.0f;
  // Containers the script gave the part, by index (container ids).
  std::map<uint8_t, uint32_t> m_mapContainers;
  // What the stored form carries (0x2 a seat record, 0x4 a steering record); 0 in saves written
  // before the flags existed.
  uint16_t m_uScriptCreateControllerFlags = 0;
  uint16_t m_uScriptCreateControllerFlagsFromDatabase = 0;

protected:
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
