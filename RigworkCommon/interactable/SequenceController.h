#pragma once
// The sequence controller with its per-link entries and the settings its window edits.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Character;
class Effect;
class RotationalJoint;
class Joint;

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
  // What the logic tick computed for the physics step (radians, radians per second).
  double dTargetAngle = 0.0;
  double dSpeed = 0.0;
  // The tracking fields above came from a record: the physics step takes them at the next frame.
  bool bTrackingFromRecord = false;
  // The bearing's sound, made by the logic tick; a record read into the entry drops it and the next
  // tick makes a new one.
  std::shared_ptr<Effect> pEffect;
  void write(BitStream& stream) const;
  void read(BitStream& stream);
};

// What the sequence window edits: the play mode, the time per frame and one row of values per
// bearing (angle steps in degrees) and per piston (settings), keyed by network id.
struct SequenceSettings {
  static constexpr uint32_t kMaxRowValues = 255;
  uint8_t uPlayMode = 0;
  float fTimePerFrame = 1.0f;
  std::map<int32_t, std::vector<int32_t>> mapBearingRows;
  std::map<int32_t, std::vector<int32_t>> mapPistonRows;
  // The settings record: play mode, time per frame, the two row counts, then the rows (id, value
  // count, values). Reading fills the rows it names; false when the record is cut short.
  void write(BitStream& stream) const;
  static bool read(BitStream& stream, SequenceSettings& out);
};

class SequenceController : public ControllerBase {
public:
  explicit SequenceController(uint32_t uId) : ControllerBase(uId, ControllerType_Sequence) {
    m_uMaxParentCount = 1;
    m_bChildControllerState = true;
  }
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Bearing | ConnectionType::Piston; }
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Power; }
  uint32_t getColorNormal() const override { return 0xFFD00068u; }
  uint32_t getColorHighlight() const override { return 0xFFFF0986u; }
  // Bearings and pistons together, at most m_iMaxConnections (a survival level may lower it).
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override;
  // Only piston controllers are children of a sequence.
  bool addChild(const std::shared_ptr<ControllerBase>& pChild) override;
  using ControllerBase::addChild;
  int32_t m_iMaxConnections = 10;
  // The settings record of the window (SequenceSettings).
  // Sent once the window has been still for 0.1 s.
  bool hasSettingsChanged() const override { return m_bSettingsPending && m_fGuiRefreshDelay <= 0.0f; }
  void clearSettingsChanged() override { m_bSettingsPending = false; }
  void writeSettings(BitStream& stream) const override { m_settings.write(stream); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // Host: puts a received record in force (its rows merged into the kept ones) and marks the
  // controller changed.
  void applyReceivedSettings(const SequenceSettings& received);
  // The running sequence takes the play mode, the time per frame and the frames of the rows.
  void applySettings(const SequenceSettings& settings);
  // Play modes 0 to 3; times per frame between one tick and a minute.
  static constexpr uint8_t kMaxPlayMode = 3;
  static constexpr float kMinTimePerFrame = 0.025f, kMaxTimePerFrame = 60.0f;
  SequenceSettings m_settings;
  bool m_bSettingsPending = false;
  // Opens the sequence window: its icon, grid, speed slider (positions 0..8 are 5.0 to 1.0 s per
  // frame) and loop button.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: each edit changes the settings only and waits 0.1 s before it is sent.
  void onSpeedSlider(uint32_t uPosition);
  void onLoopButton();
  // One edited grid row: {"type": "bearing" or "piston", "id", "sequence": the row's values}.
  void onSequenceGridChanged(const Json::Value& row);
  // The grid: m_iMaxConnections rows, each link's row at its index (links past the grid still play).
  void refreshSequenceGrid() const;
  Json::Value jointGridRow(uint32_t uJointId) const;
  // One row of an open window (the in-game GUI manager's, else the part GUI's); nothing when closed.
  void showGridRow(int32_t iIndex, const Json::Value& row) const;
  Json::Value controllerGridRow(uint32_t uControllerId) const;
  // The wait after an edit runs down; at its end the slider and the loop button show the settings.
  void updateVisuals(float fDt) override;
  static uint32_t speedSliderPosition(float fTimePerFrame);
  float m_fGuiRefreshDelay = 0.0f;
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override;
  void readTickData(uint32_t uServerTick, BitStream& stream) override;
  // "playMode", "timePerFrame" and, in the writer's link lists, each link's entry and row. Read
  // back, the rows become pending settings (sent like an edit); wrong types refuse the blueprint.
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;

  uint8_t m_uPlayMode = 0;
  float m_fTimePerFrame = 1.0f;
  float m_fPower = 0.0f;
  bool m_bParentActive = false;
  int32_t m_iFrameCount = 1;
  double m_dTime = 0.0;
  int32_t m_iFromFrame = -1;
  int32_t m_iCurrentFrame = 0;
  int32_t m_iLoopCount = 0;
  // Entries by the network id of the linked piston controller or joint; they follow the links.
  std::map<uint32_t, SequenceControllerEntry> m_mapControllerEntries;
  std::map<uint32_t, SequenceJointEntry> m_mapJointEntries;

  // Links keep the entries and the settings rows in step; on the host a new link takes the next
  // window row and a removed one moves the rows after it up.
  bool removeChild(const std::shared_ptr<ControllerBase>& pChild) override;
  bool addChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  bool removeChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  using ControllerBase::addChildJoint;
  using ControllerBase::removeChild;
  using ControllerBase::removeChildJoint;
  bool toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) override;
  bool isChildJointReversed(const Joint* pJoint) const override;
  void detachForRemoval(uint16_t uWorldId) override;
  // The angle steps of a joint's row (frame 0's angle, then each frame's change); empty without one.
  std::vector<int32_t> getJointSettingsRow(uint32_t uJointId) const;
  std::vector<int32_t> getControllerSettingsRow(uint32_t uControllerId) const;
  // What a linked piston is set to in the current frame step, and at what speed.
  int32_t getJointInteger(const ControllerBase* pController) const override;
  float getJointFloat(const ControllerBase* pController) const override;

  // Logic tick: reads the parent, moves the playback time, sets the bearings' targets and the
  // pistons' lengths.
  void tick() override;
  void updateFramePosition();
  // Each linked bearing's sound: at the bearing, playing with its speed and load while it turns.
  void updateJointEffects();
  void driveChildJoints() override;
  void updatePistons();
  // Physics step: unwraps each bearing's angle and steers it towards its applied target. It walks
  // only the list frameUpdate built, never the entry map that links change.
  void prePhysicsTick() override;
  // Tasks joined: the tracking state goes back to the entries and the targets to the physics list.
  void frameUpdate(uint32_t uTickCount) override;
  bool loadDefinition(const Json::Value& definition) override;
  std::string m_strEffectName = "Controller - Default";

  struct PhysicsJoint {
    std::shared_ptr<RotationalJoint> pJoint;
    uint32_t uJointId = 0;
    double dAppliedTargetAngle = 0.0;
    double dAppliedSpeed = 0.0;
    int32_t iRevolutions = 0;
    double dMeasuredAngle = 0.0;
    double dCommandedAngle = 0.0;
  };
  const std::vector<PhysicsJoint>& getPhysicsJoints() const { return m_vecPhysicsJoints; }

protected:
  bool isWindowOpen() const;
  void markEdited();
  void showSpeedAndLoop() const;
  // Settings another player sent: the open window follows them unless an edit here waits.
  void refreshWindowAfterSettings(float fOldTimePerFrame, uint64_t uSender) const;
  std::vector<PhysicsJoint> m_vecPhysicsJoints;
  bool m_bAppliedOnLift = false;
  bool isHostOnLift() const;
  // The row index of the next link (host).
  int32_t nextLinkIndex() const {
    return int32_t(m_listChildControllers.size() + m_listChildJoints.size()) - 1;
  }
  void removeEntryIndex(int32_t iIndex);

  SequenceController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {
    m_uMaxParentCount = 1;
    m_bChildControllerState = true;
  }
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildControllerState(uint32_t uChildId, BitStream& stream, bool bToDatabase) const override;
  void readChildControllerState(uint32_t uChildId, BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool bToDatabase) const override;
  void readChildJointState(uint32_t uJointId, BitStream& stream, bool bFromDatabase) override;
};
