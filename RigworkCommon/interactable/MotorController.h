#pragma once
// The engines: the controller that turns its bearings with a drive computed from its parent, and
// its electric and gas kinds.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "interactable/InlineList.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

class AudioEvent;
class Character;
class Effect;
class RotationalJoint;
class Joint;

// An engine: turns its bearings (child joints) with a drive computed from its one parent each tick.
// The drive goes to the bearings as the copy frameUpdate made of the previous frame's last tick.
class MotorController : public ControllerBase {
public:
  MotorController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {
    m_uMaxParentCount = 1;
    m_eRunRecord = RunRecord::Motor;
  }
  // The effect goes with the engine.
  ~MotorController() override;
  uint32_t getConnectionTypeOut() const override { return 132; }
  uint32_t getConnectionTypeIn() const override { return 3; }
  uint32_t getColorNormal() const override { return 0xFF0080FFu; }
  uint32_t getColorHighlight() const override { return 0xFF3A9FFFu; }
  // Five links in all (bearings and controllers) for a bearing or bit-128 child.
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override;
  static constexpr int32_t kMaxLinks = 5;
  // "gears": at most 254 of them, each a velocity (degrees per second in the definition, radians
  // here) and a power; "effect".
  bool loadDefinition(const Json::Value& definition) override;
  // One byte, the chosen gear; the host keeps it within the gear list.
  bool hasSettingsChanged() const override { return m_bPendingGear && m_fGuiEchoTimer <= 0.0f; }
  void clearSettingsChanged() override { m_bPendingGear = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingGear); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void setPendingGear(uint8_t uGear) {
    m_uPendingGear = uGear;
    m_bPendingGear = true;
  }
  // Window side: the slider moved; the gear is sent once it was still for 0.1 s.
  void onGearSlider(uint8_t uGear) {
    setPendingGear(uGear);
    m_fGuiEchoTimer = 0.1f;
  }
  void updateVisuals(float fDt) override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // "gear": the chosen gear goes the settings path.
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;

  // Logic tick: input and throttle from the parent, the drive, the sound, the bearings.
  void tick() override;
  void driveChildJoints() final;
  // The tick through a reference of the drive's class: the drive's own final members are called
  // directly when it is one of the drives, through the virtual table when it is the base.
  template <class Drive> static void tickDrive(Drive& engine);
  // An engine works in the tick, at its end and in the frame (its bearings latch with every joint).
  uint8_t getFramePasses() const final {
    return FramePass::Tick | FramePass::PostTick | FramePass::FrameUpdate;
  }
  // The drive this tick computed is what the next tick hands the bearings: handed over tick by
  // tick, not frame by frame, so that a creation drives the same path however the ticks fall into
  // frames.
  void postTick() final {
    m_fAppliedVelocity = m_fTargetVelocity;
    m_fAppliedImpulse = m_fMaxImpulse;
  }
  void prePhysicsTick() final {}
  // The effect follows the state the ticks left.
  void frameUpdate(uint32_t) override {
    if (m_pEffect || m_pHostShape) updateEffect();
  }
  // Main thread: the effect ("effect" of the definition, hosted by the part) is made once the host
  // part is on a body; it starts when driving begins, takes "rpm" and "load" while it plays and
  // stops with "rpm" 0 and "load" 0.5 when driving ends.
  void updateEffect();
  // The drive from the input (-1..1), the throttle (0..1) and whether the parent is on.
  virtual void setDrive(float /*fInput*/, float /*fThrottle*/, bool /*bParentActive*/) {}
  virtual void updateSound(float /*fDt*/) {}
  // Host: a driver's seat as the parent puts an engine in neutral into the first gear.
  bool addParent(const std::shared_ptr<ControllerBase>& pParent) override;
  bool addChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  bool removeChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  using ControllerBase::addChildJoint;
  using ControllerBase::removeChildJoint;
  bool toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) override;
  bool isChildJointReversed(const Joint* pJoint) const override;
  void detachForRemoval(uint16_t uWorldId) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override {
    return float(m_uGear) / float(std::max<size_t>(m_vecGears.size(), 2) - 1);
  }
  // The gear setDrive uses: the current one, or the last when past the list.
  uint8_t driveGear() const {
    return m_vecGears.empty() ? 0 : uint8_t(std::min<size_t>(m_uGear, m_vecGears.size() - 1));
  }

  struct Gear {
    float fVelocity = 0.0f;
    float fPower = 0.0f;
  };
  // The gear and the bearings come first: the state record reads them beside the link ids. The
  // drive and its handed-over copy sit between them, in the first line of the engine's own
  // members, which the frame's passes fetch ahead of each controller: the tick's end touches only
  // these four.
  uint8_t m_uGear = 0;
  float m_fTargetVelocity = 0.0f;
  float m_fMaxImpulse = 0.0f;
  float m_fAppliedVelocity = 0.0f;
  float m_fAppliedImpulse = 0.0f;
  // A child bearing by joint id with its reversed flag and its smoothed load (what the sound's
  // load follows; back to 0 whenever the bearing is linked again).
  struct BearingLink {
    uint32_t uJointId = 0;
    bool bReversed = false;
    float fLoad = 0.0f;
  };
  // The child bearings in joint id order (an engine drives a handful, so they stay inline).
  InlineList<BearingLink, kMaxLinks> m_vecBearings;
  const BearingLink* findBearingLink(uint32_t uJointId) const;
  BearingLink* findBearingLink(uint32_t uJointId) {
    return const_cast<BearingLink*>(std::as_const(*this).findBearingLink(uJointId));
  }
  // What linkedBearing answers for the first kMaxLinks entries, and the joint link revision it
  // was found at.
  RotationalJoint* m_arrBearings[kMaxLinks] = {};
  uint64_t m_uBearingsRevision = ~uint64_t(0);
  // The gears (the shipped engines have up to five, which stay in the object the tick reads).
  InlineList<Gear, 5> m_vecGears;
  uint8_t m_uPendingGear = 0;
  bool m_bPendingGear = false;
  float m_fGuiEchoTimer = 0.0f;
  // The host's gear when the open window last took it: a new one from the host moves the window.
  uint8_t m_uWindowGear = 0;
  float m_fThrottle = 0.0f;
  float m_fInput = 0.0f;
  bool m_bParentActive = false;
  // The engine's audio event (made once the host part is on a body) and its effect's state: whether
  // it plays and its "rpm" and "load" parameters.
  std::shared_ptr<AudioEvent> m_pAudioEvent;
  bool m_bEffectPlaying = false;
  float m_fEffectRpm = 0.0f;
  float m_fEffectLoad = 0.5f;
  // The ticks decide (on the logic task); the effect object is touched only in frameUpdate.
  std::shared_ptr<Effect> m_pEffect;
  // Read only while the part has an audio event or an effect, so they follow what every tick reads.
  std::string m_sEffectName;
  // The smoothed load of a linked bearing; 0 for a joint id the engine does not drive.
  float getBearingLoad(uint32_t uJointId) const {
    const BearingLink* pLink = findBearingLink(uJointId);
    return pLink ? pLink->fLoad : 0.0f;
  }

  // The links and the class's fields in one run of value writes (see writeStateRecord).
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iPreviousRevision) const final;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const final;
  void writeChildControllerState(uint32_t, BitStream&, bool) const final {}
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool bToDatabase) const final;
  void readChildJointState(uint32_t uJointId, BitStream& stream, bool bFromDatabase) override;
  // Takes a gear from a record or settings (bounded to the list); true when it changed.
  bool takeGear(uint8_t uGear);
  // The bearings' loads move towards the impulse they used; returns the sum of the loads.
  float smoothLoads(float fDt, float fPower);
  // The linked bearing of that id (held by the joint list while linked); null for another kind.
  RotationalJoint* findBearing(uint32_t uJointId) const;
  // The i-th entry of m_vecBearings as findBearing answers it. The first kMaxLinks are kept until
  // any controller's joint links or this engine's bearing list change, so a tick drives and reads
  // its bearings without walking the joint list.
  RotationalJoint* linkedBearing(uint32_t i) {
    if (i >= uint32_t(kMaxLinks)) return findBearing(m_vecBearings[i].uJointId);
    if (m_uBearingsRevision != getJointLinkRevision()) resolveBearings();
    return m_arrBearings[i];
  }
  void resolveBearings();
  // What driveChildJoints does, for the engines' own tick.
  void driveBearings();
  void bearingsChanged() { m_uBearingsRevision = ~uint64_t(0); }
};

// A velocity drive: the gear sets the speed, the impulse is the gear's power.
class ElectricMotor : public MotorController {
public:
  explicit ElectricMotor(uint32_t uId) : MotorController(uId, ControllerType_ElectricEngine) {}
  void setDrive(float fInput, float fThrottle, bool bParentActive) final;
  void updateSound(float fDt) final;
  PassCall getPassCall(uint8_t uPass) const override;
};
// A torque drive: a fixed high speed target, the gear and throttle set the impulse.
class PetrolMotor : public MotorController {
public:
  static constexpr float kTargetSpeed = 74.07407f;
  explicit PetrolMotor(uint32_t uId) : MotorController(uId, ControllerType_GasEngine) {}
  void setDrive(float fInput, float fThrottle, bool bParentActive) final;
  void updateSound(float fDt) final;
  PassCall getPassCall(uint8_t uPass) const override;
};
