#pragma once
// The part controller classes, one per controller kind of the shape database. Each stores its own
// kind; springs and pistons read their level tables from their definitions.
#include "core/Assert.h"
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "core/math/Vec3.h"
#include "interactable/ControllerBase.h"
#include "interactable/GyroComponent.h"
#include "interactable/InlineList.h"
#include "interactable/SeatComponent.h"
#include "interactable/SteeringComponent.h"
#include "script/LuaScriptClasses.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <algorithm>
#include <array>

class AudioEvent;
class BlobData;
class BlobDataKey;
class Character;
class Effect;
class RotationalJoint;

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class PartGui;

// A controller whose visible output (one bit) is sent apart from its state whenever it changes.
class ActiveBitController : public ControllerBase {
public:
  ActiveBitController(uint32_t uId, int32_t iControllerType) : ControllerBase(uId, iControllerType) {
    m_bReportsActive = true;
  }
  bool hasActiveBit() const override { return true; }
  bool isActiveBitChanged() const override { return m_bActiveChanged; }
  void clearActiveBitChanged() override { m_bActiveChanged = false; }
  void writeActiveBit(BitStream& stream) const override { stream.WriteBool(m_bActive); }
  void readActiveBit(BitStream& stream) override;
  // The output is the bit and nothing else: the children's counts rely on it.
  bool isActive() const final { return m_bActive; }
  float getPower() const override { return m_bActive ? 1.0f : 0.0f; }
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_bActive ? 1.0f : 0.0f; }
  // Host: a new output marks the bit for sending.
  void setActive(bool bActive);
  // Every change of the bit goes through here (records, blueprints, lifts, sensors and the host's
  // own changes alike): the children that count this output follow it.
  void assignActive(bool bActive) {
    if (bActive == m_bActive) return;
    m_bActive = bActive;
    tellChildrenActive(bActive);
  }

private:
  bool m_bActive = false;

public:
  bool m_bActiveChanged = false;
  // Host: the output the last tick computed, published at the end of the tick.
  bool m_bNextActive = false;

protected:
  // Host: publishes what the tick computed.
  void publishNextActive() {
    if (SharedCore::isServer()) setActive(m_bNextActive);
  }
};

// An engine: turns its bearings (child joints) with a drive computed from its one parent each tick.
// The drive goes to the bearings as the copy frameUpdate made of the previous frame's last tick.
class MotorController : public ControllerBase {
public:
  MotorController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) { m_uMaxParentCount = 1; }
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
  // The gear and the bearings come first: the state record reads them beside the link ids.
  uint8_t m_uGear = 0;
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
  float m_fTargetVelocity = 0.0f;
  float m_fMaxImpulse = 0.0f;
  float m_fAppliedVelocity = 0.0f;
  float m_fAppliedImpulse = 0.0f;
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

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool bToDatabase) const override;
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
// A seat: who sits in it travels as a character id (never saved: a loaded seat is empty).
// A seat request travels as the settings: the character id that asks to sit down or get up. While
// somebody sits, the item keys press and release the seat's children (in link order).
class SeatController : public ControllerBase {
public:
  explicit SeatController(uint32_t uId) : ControllerBase(uId, ControllerType_Seat) { m_uMaxParentCount = 0; }
  ~SeatController() override;
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Seated; }
  uint32_t getColorNormal() const override { return 0xFF80FF00u; }
  uint32_t getColorHighlight() const override { return 0xFFB6FF6Au; }
  // Ten seated children (the parts the seat's keys use).
  static constexpr int32_t kMaxSeatChildren = 10;
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override;
  uint32_t countSeatChildren() const { return uint32_t(m_seat.getChildren().size()); }
  // The seated pose ("bones", "ragdollFile") and the seat's "effect".
  bool loadDefinition(const Json::Value& definition) override;
  // Whether the character may use the seat: not a character type that may only use camera seats,
  // nor one that tumbles. Whether the creation forbids use does not matter.
  bool canSeat(const Character* pCharacter) const;
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // A client's use of the seat: the character asks to sit down (or to get up); the host decides.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Somebody sitting gets up (the part leaves, the character goes or is carried away).
  void releaseInteraction() override;
  // The seated player's keys: item keys use the children, use and jump ask to get up, attack and
  // create are swallowed, the rest go on to the player.
  bool onAction(uint32_t uAction) override;
  bool onActionRelease(uint32_t uAction) override;
  bool isActive() const override { return m_seat.getUser() != nullptr; }
  bool addChild(const std::shared_ptr<ControllerBase>& pChild) override;
  bool removeChild(const std::shared_ptr<ControllerBase>& pChild) override;
  uint32_t removeAllChildren() override;
  using ControllerBase::addChild;
  using ControllerBase::removeChild;
  void validateConnections() override;
  void detachForRemoval(uint16_t uWorldId) override;
  // The window's grid mirrors the children and their states while the window is open.
  void updateVisuals(float fDt) override;
  // The seat effect plays while somebody sits.
  void tick() override;
  bool hasSettingsChanged() const override { return m_seat.m_iPendingUserId > 0; }
  void clearSettingsChanged() override { m_seat.m_iPendingUserId = -1; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_seat.m_iPendingUserId); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  SeatComponent* getSeatComponent() override { return &m_seat; }
  // The seated character's id; -1 while nobody sits.
  int32_t getSeatedCharacterId() const { return m_seat.getUserId(); }
  // Host: the character gets up when this seat holds it (a portal takes the seat away from it).
  void releaseCharacter(Character& character);

  SeatComponent m_seat{*this};
  std::string m_effectName;
  std::shared_ptr<Effect> m_pEffect;

protected:
  SeatController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) { m_uMaxParentCount = 0; }
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A switch: a settings message with no bytes of its own is a use, which toggles it. Its input is a
// seat it is linked to (the seat uses it); a projectile hit toggles it at the end of the tick.
class LeverController : public ActiveBitController {
public:
  explicit LeverController(uint32_t uId) : ActiveBitController(uId, ControllerType_Lever) {
    m_uMaxParentCount = 1;
  }
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Logic; }
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Seated; }
  uint32_t getColorNormal() const override { return 0xFF7B2AEEu; }
  uint32_t getColorHighlight() const override { return 0xFF9443FFu; }
  // Switches and buttons are usable whatever the creation's use restriction says.
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // The alert shows whenever no place is left, asked or not.
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool) const override {
    return availableLogicChildren(uType, true);
  }
  bool addChildJoint(const std::shared_ptr<Joint>&) override { return false; }
  using ControllerBase::addChildJoint;
  // A use waits to be sent; a part with no children tells the player (the use still goes).
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  void postTick() override;
  // A switch works at the end of the tick only.
  uint8_t getFramePasses() const final { return FramePass::PostTick; }
  PassCall getPassCall(uint8_t uPass) const override;
  void tick() final {}
  void prePhysicsTick() final {}
  void frameUpdate(uint32_t) final {}
  void onPlacedOnLift() override;
  void onProjectile(const LuaProjectileHitArgs&) override { m_bHitPending = true; }
  void readActiveBit(BitStream& stream) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  bool hasSettingsChanged() const override { return m_bSettingsPending; }
  void clearSettingsChanged() override { m_bSettingsPending = false; }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // "Lever on"/"Lever off" at the part (not when every child is a tone generator).
  virtual void playToggleSound();
  bool m_bSettingsPending = false;
  bool m_bHitPending = false;

protected:
  LeverController(uint32_t uId, int32_t iType) : ActiveBitController(uId, iType) { m_uMaxParentCount = 1; }
  // The world position of the host shape; false without a physics proxy (the local position then).
  bool getSoundPosition(Vec3& out) const;
  // Host: a new output with its click.
  void toggleTo(bool bActive) {
    setActive(bActive);
    playToggleSound();
  }
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A horn sounds "Horn" while its one logic parent is on, at its saved pitch.
class HornController : public ControllerBase {
public:
  explicit HornController(uint32_t uId) : HornController(uId, ControllerType_Horn) {}
  ~HornController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF8C8C8Cu; }
  uint32_t getColorHighlight() const override { return 0xFFA8A8A8u; }
  // Every peer: the sound follows the parent, the part's motion and the pitch.
  void tick() override;
  // The press pose follows the sound; the pitch request's delay runs down.
  void updateVisuals(float fDt) override;
  bool addParent(const std::shared_ptr<ControllerBase>& pParent) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fPressWeight; }
  // One bit, then the requested pitch when it is set; sent once the request's delay ran out.
  bool hasSettingsChanged() const override { return m_bPitchRequest && m_fPitchRequestDelay <= 0.0f; }
  void clearSettingsChanged() override { m_bPitchRequest = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  void requestPitch(float fPitch) {
    m_fRequestedPitch = fPitch;
    m_bPitchRequest = true;
  }
  // The current sound's event name; empty without one.
  virtual std::string getAudioEventName() const;

  std::shared_ptr<AudioEvent> m_pAudioEvent;
  float m_fPressWeight = 0.0f;
  float m_fPitch = 0.5f;
  bool m_bPlaying = false;
  float m_fRequestedPitch = 0.5f;
  bool m_bPitchRequest = false;
  float m_fPitchRequestDelay = 0.0f;

protected:
  HornController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) { m_uMaxParentCount = 1; }
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The open window's pitch slider follows a new pitch (not while the player's own change waits).
  virtual void updatePitchWindow(float fOldPitch);
};

// A light glows in its part's colour with the luminance chosen in its window. A point light is
// always on; a spot light follows its one logic parent (on without one) and drives an effect that
// carries its colour and luminance and follows the part. Its colours (m_uColor and the others) are
// packed 0xRRGGBBAA: a child shape's colour byte-reversed.
class LightController : public ControllerBase {
public:
  explicit LightController(uint32_t uId) : LightController(uId, ControllerType_PointLight) {}
  LightController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  ~LightController() override;
  // "defaultLuminance" (50 when missing).
  bool loadDefinition(const Json::Value& definition) override;
  // Takes the host shape's current colour, then marks the controller changed.
  void setChanged() override;
  // Every peer: the effect once the part has a body, and the on state from the parent.
  void tick() override;
  // Every rendered frame: an effect on a moving body follows the part.
  void updateVisuals(float fDt) override;
  // Opens the light window with its slider at the luminance's step.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: step s of the ten-step slider is luminance (s + 1) x 10.
  void onSliderChanged(uint32_t uStep);
  bool isActive() const override { return m_bOn; }
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_bOn ? 1.0f : 0.0f; }
  // The part's emissive surfaces glow while the light is on and show plain while it is off.
  float getGlowMultiplier() const override { return m_bOn ? 1.0f : 0.0f; }
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // One byte, the luminance in per cent.
  bool hasSettingsChanged() const override { return m_bPendingSettings; }
  void clearSettingsChanged() override { m_bPendingSettings = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingLuminance); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // Editor: the light of a part of that uuid and shape colour, its effect started in world 1.
  void setupPreview(const Uuid& uuid, uint32_t uShapeColor);
  // The effect's "color" (unpainted: the effect's own) and "luminance"; nothing without an effect.
  void refreshEffectParameters() const;
  // A shape colour (0xAABBGGRR) as this class keeps colours, and back.
  static uint32_t reversed(uint32_t uColor) { return __builtin_bswap32(uColor); }

  bool m_bPendingSettings = false;
  std::string m_effectName;
  std::shared_ptr<Effect> m_pEffect;
  uint32_t m_uDefaultColor = 0;
  uint32_t m_uEffectColor = 0;
  bool m_bOn = false;
  uint32_t m_uColor = 0;
  uint8_t m_uLuminance = 0;
  uint32_t m_uPendingColor = 0;
  uint8_t m_uPendingLuminance = 0;
  bool m_bStaticBody = false;
  // The host's luminance when the open window last took it: a new one from the host moves the window.
  uint8_t m_uWindowLuminance = 0;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The effect at the host shape's drawn pose; false without a body proxy.
  bool placeEffect();
  // The part's default colour and the effect definition's colour, then the parameters.
  void takeEffectColors(const Uuid& uuid);
};

class SpringController : public ControllerBase {
public:
  explicit SpringController(uint32_t uId) : ControllerBase(uId, ControllerType_Spring) {}
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  bool loadDefinition(const Json::Value& definition) override;
  // One byte, the stiffness level; the host keeps it within the level list.
  bool hasSettingsChanged() const override { return m_bPendingSettings; }
  void clearSettingsChanged() override { m_bPendingSettings = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingStiffnessLevel); }
  // The suspension's window (the engine window's layout): title, interaction hint, the level
  // slider and the part's icon. False when no window opened.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The level slider: each step is sent with the next settings flush; the window does not follow
  // later changes.
  void onSettingSlider(uint32_t uPosition) {
    m_uPendingStiffnessLevel = uint8_t(std::min<uint32_t>(uPosition, 255));
    m_bPendingSettings = true;
  }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  uint8_t lastStiffnessLevel() const;
  // The host joint's stiffness becomes the current level's (a level past the list is held to the
  // last one first); the joint rebuilds its spring when the value changed.
  void applyStiffness();
  std::vector<float> m_vecStiffnessLevels;
  std::string m_sEffectName; // the joint's, played while it moves
  int32_t m_iDefaultStiffnessLevel = 0;
  int32_t m_iLength = 1;
  uint8_t m_uStiffnessLevel = 0;
  uint8_t m_uPendingStiffnessLevel = 0;
  bool m_bPendingSettings = false;

protected:
  SpringController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

class PistonController : public ControllerBase {
public:
  explicit PistonController(uint32_t uId) : ControllerBase(uId, ControllerType_Piston) {
    m_uMaxParentCount = 1;
  }
  ~PistonController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Piston; }
  uint32_t getColorNormal() const override { return 0xFFE44C10u; }
  uint32_t getColorHighlight() const override { return 0xFFEE5C23u; }
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  bool loadDefinition(const Json::Value& definition) override;
  // Two bytes, the range step and the speed level; 255 leaves that one as it is. The host keeps
  // the range within the piston's length and the level within the level list. A choice leaves
  // once the window's echo timers ran out, so a dragged slider sends its resting place.
  bool hasSettingsChanged() const override {
    return (m_bPendingRange || m_bPendingSpeed) && m_fRangeEchoTimer == 0.0f && m_fSpeedEchoTimer == 0.0f;
  }
  void clearSettingsChanged() override { m_bPendingRange = m_bPendingSpeed = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  uint8_t clampRange(uint8_t uRange) const;
  uint8_t clampSpeedLevel(uint8_t uLevel) const;
  uint8_t m_uPendingRange = 0;
  uint8_t m_uPendingSpeedLevel = 0;
  bool m_bPendingRange = false;
  bool m_bPendingSpeed = false;
  std::vector<float> m_vecSpeedLevels;
  int32_t m_iDefaultSpeedLevel = 0;
  int32_t m_iLength = 1;
  int32_t m_iDefaultRange = 1;
  float m_fForce = 0.0f;
  uint8_t m_uRange = 1;
  uint8_t m_uSpeedLevel = 0;
  std::string m_sEffectName;

  // The range steps the window offers: the joint's length less 1.
  uint32_t getMaxRange() const { return uint32_t(std::max(m_iLength - 1, 0)); }
  // Refused while a parent that drives pistons (a sequence) holds it; a player trying is told so.
  bool canInteract(const std::shared_ptr<Character>& pCharacter) const override;
  // The piston's window: the range and speed sliders at the piston's values, no upgrade part.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The sliders: the choice waits 0.1 s (restarted by each step) before it is sent and shown.
  void onRangeSlider(uint32_t uPosition);
  void onSpeedSlider(uint32_t uPosition);
  // Runs the echo timers down; one that reaches 0 shows its pending value in the open window.
  // Drawn or not: a piston read from a blueprint sends its choice once they ran out.
  void updateVisuals(float fDt) override;
  bool updatesVisualsUndrawn() const override { return true; }
  // The open window shows a range or speed that another player's settings or the host's state
  // changed, unless this machine's own choice is still on its way.
  void echoToWindow(uint8_t uOldRange, uint8_t uOldSpeed) const;
  // The open window (of either kind) shows a slider at the value.
  void showSliderPosition(const char* szSlider, uint8_t uValue) const;
  static constexpr float kEchoSeconds = 0.1f;
  float m_fRangeEchoTimer = 0.0f;
  float m_fSpeedEchoTimer = 0.0f;
  // A logic parent extends the piston to its range while on and retracts it while off; a parent
  // that drives pistons itself (a sequence) or a script commands it through setTargetLength.
  void tick() override;
  // On every peer: each extension that started since the last call puffs the exhaust once (the
  // effect is made when the joint first has a body); the next call stops it.
  void postTick() override;
  // The scripted and sequenced drive: a length in cells (1 retracted), a speed and a force (-1 for
  // the default); non-finite values are refused.
  void setTargetLength(float fLength, float fSpeed, float fForce);
  float getCommandedLength() const { return m_fCommandLength; }
  float getCommandedSpeed() const { return m_fCommandSpeed; }
  bool m_bExtended = false;
  bool m_bExtendStarted = false;
  std::shared_ptr<Effect> m_pEffect; // the exhaust

protected:
  PistonController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) { m_uMaxParentCount = 1; }
  // Puts the commanded length, speed and force into the host joint.
  void applyCommand();
  float m_fCommandLength = 1.0f;
  float m_fCommandSpeed = 0.0f;
  float m_fCommandForce = -1.0f;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// A thruster pushes its body at the part, against the part's z axis, while its parent gives power.
// The logic tick decides the run state, frameUpdate copies it and the level for the physics step,
// which reads only those copies and writes only the phase of the force's slowly turning sideways
// part (the host sends the phase with every tick; clients follow it). Its flame (an effect hosted
// on the part) burns while it runs, and a ground effect sits where the exhaust meets the ground.
class ThrusterController : public ControllerBase {
public:
  explicit ThrusterController(uint32_t uId) : ThrusterController(uId, ControllerType_Thruster) {}
  ~ThrusterController() override;
  // Every peer: the effects once the part has a body, the run state from the parent, the flame's
  // parameters and the ground ray.
  void tick() override;
  void prePhysicsTick() override;
  void frameUpdate(uint32_t uTickCount) override;
  // Every rendered frame: the flicker phases, the flame's ramp and its "radius" and "intensity".
  void updateVisuals(float fDt) override;
  bool isActive() const override { return m_fActive != 0.0f; }
  // The run condition besides the parent's power.
  virtual bool canThrust() const { return true; }
  // The highest level this part may run at (the last of its list).
  virtual uint8_t getMaxLevel() const;
  // The host's phase for a tick, interpolated between the samples received; false without any.
  bool findPhaseAtTick(uint32_t uTick, float& fPhase) const;
  static constexpr float kMinCycleTime = 0.2f;
  static constexpr float kMaxCycleTime = 0.5f;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Power; }
  uint32_t getColorNormal() const override { return 0xFFC9C520u; }
  uint32_t getColorHighlight() const override { return 0xFFF3EB2Cu; }
  // "levels": 1 to 254 force levels, the middle one chosen at first; "effect": the flame.
  bool loadDefinition(const Json::Value& definition) override;
  // One byte, the force level; the host keeps it within the level list.
  bool hasSettingsChanged() const override { return m_bPendingSettings; }
  void clearSettingsChanged() override { m_bPendingSettings = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingLevel); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // "level": a blueprint's level goes the settings path.
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // The settings window: its level slider ("Setting") over the level list.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: the slider moved to a level.
  void onLevelSlider(uint32_t uPosition) {
    m_uPendingLevel = uint8_t(std::min<uint32_t>(uPosition, 0xFF));
    m_bPendingSettings = true;
  }
  // The flame's three poses: low level, high level and their flicker.
  uint32_t getPoseWeightCount() const override { return 3; }
  float getPoseWeight(uint32_t uIndex) const override;
  struct Level {
    float fAverageForce = 7500.0f;
    float fForceVariation = 200.0f;
  };
  std::vector<Level> m_vecLevels;
  uint8_t m_uPendingLevel = 0;
  bool m_bPendingSettings = false;
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_fCycle_l); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  float m_fCycleTime_s = 0.0f;
  float m_fCycle_l = 0.0f;
  // The flame's flicker phases (3.7 and 7.3 turns a second), the poses' (10) and its ramp 0..1.
  float m_fVisualPhaseA = 0.0f;
  float m_fVisualPhaseB = 0.0f;
  float m_fFlickerPhase = 0.0f;
  float m_fThrustAmount = 0.0f;
  uint8_t m_uLevel = 0;
  // The phases the host sent, by tick, newest at m_uNextSample - 1.
  struct PhaseSample {
    uint32_t uTick = 0;
    float fPhase = 0.0f;
  };
  PhaseSample m_arrSamples[10];
  uint32_t m_uSampleCount = 0;
  uint32_t m_uNextSample = 0;
  // Written by the logic tick; the applied copies the physics step reads, made by frameUpdate.
  float m_fTargetActive = 0.0f;
  float m_fActive = 0.0f;
  Level m_currentLevel{0.0f, 0.0f};
  std::string m_strEffectName = "Thruster - Level 1";
  std::shared_ptr<Effect> m_pEffect;
  std::shared_ptr<Effect> m_pGroundEffect;

protected:
  // Draws the wobble's speed and phase: the host's values travel in the creation data.
  ThrusterController(uint32_t uId, int32_t iType);
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The level's share of the list (0 at the first, 1 at the last) that the effects and poses show.
  float levelShare() const;
  // The ray along the exhaust: the ground effect where it meets the ground.
  void castGroundRay();
  // Stops the ground effect at its far end.
  void stopGroundEffect();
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

class VisionPhysicsProxy;

// A sensor looks along its part's +z axis and is on while something is within its range (button
// mode), or toggles on each new detection (switch mode); in colour mode only shapes of its colour
// count and projectiles never do. The host sweeps a tiny sphere each logic tick; a box in front of
// the part (the vision volume) lets projectiles that cross the view count too.
class SensorController : public ActiveBitController {
public:
  explicit SensorController(uint32_t uId) : SensorController(uId, ControllerType_Sensor) {}
  ~SensorController() override;
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF400691u; }
  uint32_t getColorHighlight() const override { return 0xFF550EB6u; }
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override {
    return availableLogicChildren(uType, bShowMessage);
  }
  bool addChildJoint(const std::shared_ptr<Joint>&) override { return false; }
  using ControllerBase::addChildJoint;
  bool isActiveBitChanged() const override { return m_bActiveBitChanged; }
  void clearActiveBitChanged() override { m_bActiveBitChanged = false; }
  // "onEffect" and "offEffect" (default "Sensor on" and "Sensor off").
  bool loadDefinition(const Json::Value& definition) override;

  // Every creation-manager tick (every peer): makes the vision volume once the body exists and
  // keeps it in front of the part at the drawn pose.
  void updateTick(uint32_t uTickCount) override;
  // Host: the sweep of this tick.
  void tick() override;
  // Host: detection to output; the sound waits for the frame update.
  void postTick() override;
  // Host: the pending on or off effect.
  void frameUpdate(uint32_t uTickCount) override;
  // Host, switch mode: a sensor put on a lift turns off.
  void onPlacedOnLift() override;
  // Host: a projectile crossed the vision volume (ignored in colour mode).
  void onVisionCrossed() {
    if (!m_bColorMode) m_bProjectileDetected = true;
  }
  void detachForRemoval(uint16_t uWorldId) override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  void readActiveBit(BitStream& stream) override;
  // The open window follows the settings in force.
  void updateVisuals(float fDt) override;
  // The window's upgrade button (only the survival sensor offers one).
  virtual void onWindowUpgrade() {}

  // Window side: the mode buttons turn the setting in force; the range slider (positions 0..19
  // are ranges 1..20) and the colour grid set pending values.
  void onButtonModeToggle() {
    m_bPendingButtonMode = !m_bButtonMode;
    m_bButtonModePending = true;
  }
  void onAudioToggle() {
    m_bPendingAudio = !m_bAudioEnabled;
    m_bAudioPending = true;
  }
  void onColorModeToggle() {
    m_bPendingColorMode = !m_bColorMode;
    m_bColorModePending = true;
  }
  void onRangeSlider(uint32_t uPosition);
  void onColorGridItem(uint32_t uColor) {
    m_uPendingColor = uColor;
    m_bColorPending = true;
  }
  // The range slider's limit (positions 0 to limit - 1); 20 for a plain sensor.
  virtual uint32_t getRangeLimit() const { return 20; }

  // Five presence bits (range, audio, button mode, colour mode, colour), then each present value.
  bool hasSettingsChanged() const override {
    return m_bRangePending || m_bAudioPending || m_bButtonModePending || m_bColorModePending ||
           m_bColorPending;
  }
  void clearSettingsChanged() override {
    m_bRangePending = m_bAudioPending = m_bButtonModePending = m_bColorModePending = m_bColorPending = false;
  }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;

  // Where the sweep starts and ends for a part at a world frame (the sphere's centre).
  static constexpr float kSweepRadius = 0.0040001f;
  static constexpr float kSweepExtra = 0.0669998f;
  static constexpr int32_t kSweepMask = 0x9787;

  // Settings.
  uint8_t m_uRange = 10;
  bool m_bAudioEnabled = false;
  bool m_bButtonMode = true;
  bool m_bColorMode = false;
  uint32_t m_uColor = 0;
  // What the open window was last told.
  struct ShownWindow {
    bool bButtonMode = true, bAudio = false, bColorMode = false;
    uint32_t uColor = 0;
    bool operator==(const ShownWindow&) const = default;
  };
  ShownWindow m_shownWindow;
  // State.
  bool m_bActiveBitChanged = false;
  bool m_bSweepDetected = false;
  bool m_bProjectileDetected = false;
  bool m_bPrevDetected = false;
  bool m_bSoundPending = false;
  std::string m_strOnEffect;
  std::string m_strOffEffect;
  std::shared_ptr<VisionPhysicsProxy> m_pVisionProxy;
  // Pending settings.
  bool m_bRangePending = false, m_bAudioPending = false, m_bButtonModePending = false,
       m_bColorModePending = false, m_bColorPending = false;
  uint8_t m_uPendingRange = 10;
  bool m_bPendingAudio = false;
  bool m_bPendingButtonMode = true;
  bool m_bPendingColorMode = false;
  uint32_t m_uPendingColor = 0;

protected:
  SensorController(uint32_t uId, int32_t iType);
  // The settings in a record, read whole before any is applied.
  struct SettingsRecord {
    bool bRange = false, bAudio = false, bButtonMode = false, bColorMode = false, bColor = false;
    uint8_t uRange = 0;
    bool bAudioEnabled = false, bButtonModeOn = false, bColorModeOn = false;
    uint32_t uColor = 0;
  };
  static bool readSettingsRecord(BitStream& stream, SettingsRecord& out);
  // Host: the present values in force (the range at least 1), then the controller marked changed.
  void applySettings(const SettingsRecord& settings);
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The one-shot on or off effect on the part, in its body's world.
  void playOutputEffect() const;
  // The vision volume in the body's world; false (reported) without a host, body or physics.
  bool createVisionProxy();
};

// Host, the upgrade bit of a survival part: the sender pays the level's cost in upgrade material
// from its inventory (nothing while the game does not ask for payment), the part's joint or shape
// becomes the next level's part and the controller takes that level's values. A part at its last
// level, or whose part is in no level table of its kind, is not upgraded; a shortfall changes
// nothing.
bool upgradeSurvivalPart(ControllerBase& controller, uint64_t uSender);
// The range steps a survival piston's upgrade level lets its window reach (7 at level 1 to 15 at
// level 5); a part that is no piston level counts as the last level.
uint32_t survivalPistonRangeLimit(const Uuid& part);
// The item survival parts are upgraded with.
const Uuid& upgradeMaterialUuid();
// "Part - Upgrade" once on the part, in the world of its host's body (a joint's first body).
void playUpgradeEffect(const ControllerBase& controller);
// The part whose uuid names a survival part's upgrade level: its host shape's, or its host
// joint's for a piston or suspension; nil without either.
Uuid upgradeHostPart(const ControllerBase& controller);
// Whether the game asks for payment for upgrades (its rules' "enableUpgrade").
bool survivalUpgradesPaid();
// How much upgrade material the local player's inventory holds (0 without a player or inventory);
// upgrade windows show it beside the cost.
int64_t localUpgradeMaterial();
// The upgrade part of a survival part's open window: the next level's part as its icon (hidden at
// the last level, pNextPart null), the next level's gains, and the "Upgrade" button with the
// material the player holds beside the cost, shown only when bOffered.
void showUpgradeOffer(PartGui& gui, uint32_t uId, const Uuid* pNextPart, const Json::Value& info,
                      bool bOffered, const Json::Value& cost);

// A survival part in upgrade levels, one part per level: its row comes from its host part's uuid,
// its settings end with one bit that asks for the next level, and a client takes the next level
// once its host part shows it. Each kind says how it takes a row and fills its window.
template <class Base, class Level> class UpgradableController : public Base {
public:
  using Base::Base;

  // The row of a part (the last level for a part of none): the part's values and its window's
  // limits. False, logged, when not even the last level is known.
  virtual bool setupUpgradable(const Uuid& part) = 0;
  // The open window's upgrade part.
  virtual void updateUpgradeGui() = 0;
  // Window side, the "Upgrade" button: the request goes at once, without waiting for the sliders.
  void onUpgradeButton() { m_bUpgradeRequested = true; }
  // Whether "Upgrade" shows: upgrades are paid and this level has a cost.
  bool showsUpgrade() const {
    return m_pUpgradeLevel && survivalUpgradesPaid() && m_pUpgradeLevel->uCost != 0;
  }

  bool hasSettingsChanged() const override { return m_bUpgradeRequested || Base::hasSettingsChanged(); }
  void clearSettingsChanged() override {
    Base::clearSettingsChanged();
    m_bUpgradeRequested = false;
  }
  void writeSettings(BitStream& stream) const override {
    Base::writeSettings(stream);
    stream.WriteBool(m_bUpgradeRequested);
  }

  const Level* m_pUpgradeLevel = nullptr;
  bool m_bUpgradeRequested = false;

protected:
  // A part made from a record gets no definition: its row comes from its host part when first
  // needed.
  bool ensureUpgradeLevel() {
    if (!m_pUpgradeLevel) {
      const Uuid part = upgradeHostPart(*this);
      if (!part.isNil()) setupUpgradable(part);
    }
    return m_pUpgradeLevel != nullptr;
  }
  // The new level's row, its window and "Part - Upgrade" on the part.
  void takeUpgrade(const Uuid& part) {
    if (!setupUpgradable(part)) RW_ASSERT_TEXT("bSuccess");
    updateUpgradeGui();
    playUpgradeEffect(*this);
  }
  // Host, the settings' closing upgrade bit: the sender pays and the host part becomes the next
  // level's part, whose row the part then takes. False when the record ends before the bit.
  bool readUpgradeBit(BitStream& stream, uint64_t uSender) {
    bool bUpgrade = false;
    if (!stream.ReadBit(bUpgrade)) return false;
    if (bUpgrade && ensureUpgradeLevel() && upgradeSurvivalPart(*this, uSender)) {
      const Uuid part = upgradeHostPart(*this);
      if (!part.isNil()) takeUpgrade(part);
    }
    return true;
  }
  // A client follows the host's upgrade once its host part shows the next level's part.
  void followUpgrade() {
    if (!m_pUpgradeLevel) {
      ensureUpgradeLevel();
      return;
    }
    const Uuid next = m_pUpgradeLevel->next;
    if (!next.isNil() && upgradeHostPart(*this) == next) takeUpgrade(next);
  }
};

// One upgrade level of a survival sensor: its part, window title, effects, the next level's part,
// the cost of going there, the range slider's limit and whether the colour grid is unlocked.
struct SensorUpgradeLevel {
  Uuid uuid;
  std::string strTitle;
  std::string strOnEffect;
  std::string strOffEffect;
  Uuid next;
  uint32_t uCost = 0;
  uint32_t uRangeLimit = 0;
  uint32_t uColors = 0;
};

// A sensor in five upgrade levels, one part each: a level limits the range slider and the last
// one unlocks the colour grid. The window's upgrade bit follows the settings.
class SurvivalSensorController : public UpgradableController<SensorController, SensorUpgradeLevel> {
public:
  explicit SurvivalSensorController(uint32_t uId);
  // The row of the host part's uuid (the last level when it has none); the definition is not read.
  bool loadDefinition(const Json::Value& definition) override;
  bool setupUpgradable(const Uuid& part) override;
  // The row of a part, null when none.
  static const SensorUpgradeLevel* findUpgradeLevel(const Uuid& part);
  static const std::unordered_map<Uuid, SensorUpgradeLevel, UuidHash>& upgradeLevels();

  uint32_t getRangeLimit() const override { return m_pUpgradeLevel ? m_pUpgradeLevel->uRangeLimit : 20; }
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The window's upgrade part: the next level's gains ("UpgradeInfo": null at the last level), the
  // colour grid shown while no upgrade is for sale.
  bool showsColorGrid() const { return !showsUpgrade(); }
  Json::Value upgradeInfo() const;
  void updateUpgradeGui() override;
  void onWindowUpgrade() override { onUpgradeButton(); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;

protected:
  void readClassState(BitStream& stream, bool bFromDatabase) override;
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
// The driver's seat: a seat that steers its bearings (its steering component) and gives engines and
// thrusters the forward and backward keys as its power. Its state is the seat's, then the flags in
// force, which also go with every tick; its joint records carry each bearing's reversed flag and
// target angle.
class SteeringController : public SeatController {
public:
  explicit SteeringController(uint32_t uId) : SeatController(uId, ControllerType_Steering) {}
  // Power, bearings, seated parts and the unnamed bit 64.
  uint32_t getConnectionTypeOut() const override { return 78; }
  uint32_t getColorNormal() const override { return 0xFF00FF80u; }
  uint32_t getColorHighlight() const override { return 0xFF68FFB4u; }
  // Bearings and other children each against 255; seated children against ten.
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override;
  // The steering part (the keys, 0x40 joint settings, 0x80 a seat request), then the seat request.
  // Only the seated driver steers.
  bool hasSettingsChanged() const override {
    return m_steering.hasSettingsChanged() || SeatController::hasSettingsChanged();
  }
  void clearSettingsChanged() override {
    m_steering.clearSettingsChanged();
    SeatController::clearSettingsChanged();
  }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_steering.m_uSteeringFlags); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override {
    m_steering.readTickData(uServerTick, stream);
  }
  bool loadDefinition(const Json::Value& definition) override;
  void updateTick(uint32_t uTick) override { m_steering.updateTick(uTick); }
  void updateVisuals(float fDt) override;
  void prePhysicsTick() override { m_steering.prePhysicsTick(); }
  // The steering takes the tick's commands at its end, and the frame shows the wheel angle.
  void postTick() override {
    SeatController::postTick();
    m_steering.handOver();
  }
  void frameUpdate(uint32_t) override { m_steering.frameUpdate(); }
  // Direction keys set and clear the steering keys; every other action is the seat's.
  bool onAction(uint32_t uAction) override;
  bool onActionRelease(uint32_t uAction) override;
  // Somebody sits in it; the forward and backward keys.
  float getPower() const override { return m_steering.m_fDrivePower; }
  bool addChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  bool removeChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  using ControllerBase::addChildJoint;
  using ControllerBase::removeChildJoint;
  bool toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) override;
  bool isChildJointReversed(const Joint* pJoint) const override;
  void detachForRemoval(uint16_t uWorldId) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fSteeringPose; }
  SteeringComponent* getSteeringComponent() override { return &m_steering; }

  SteeringComponent m_steering;
  float m_fSteeringPose = 0.5f;

protected:
  SteeringController(uint32_t uId, int32_t iType) : SeatController(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool) const override {
    m_steering.writeJointState(uJointId, stream, false);
  }
  void readChildJointState(uint32_t uJointId, BitStream& stream, bool) override {
    m_steering.readJointState(uJointId, stream, false);
  }
};
// A camera seat replicates only its links: who looks through it stays with that player, who
// takes and leaves it on the spot without asking the host.
class CameraController : public SeatController {
public:
  explicit CameraController(uint32_t uId) : SeatController(uId, ControllerType_Camera) {}
  uint32_t getConnectionTypeOut() const override { return 0; }
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // Seats the character at once.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Use, jump and exit get up at once; every key is the camera's.
  bool onAction(uint32_t uAction) override;
  bool onActionRelease(uint32_t) override { return false; }
  // A camera seat sends no settings.
  bool hasSettingsChanged() const override { return false; }
  void clearSettingsChanged() override {}
  void writeSettings(BitStream&) const override {}
  bool readSettings(BitStream&, uint64_t) override { return true; }

protected:
  void writeClassState(BitStream&, bool, bool) const override {}
  void readClassState(BitStream&, bool) override {}
};
// A button: one bit, 1 for a release; a press turns it on, a release or a second press off. A
// projectile presses it for one tick.
class ButtonController : public LeverController {
public:
  explicit ButtonController(uint32_t uId) : LeverController(uId, ControllerType_Button) {}
  uint32_t getColorNormal() const override { return 0xFFB04AEEu; }
  uint32_t getColorHighlight() const override { return 0xFFC272F6u; }
  bool onInteractRelease(const std::shared_ptr<Character>& pCharacter) override {
    m_bSettingsPending = m_bReleasePending = true;
    return true;
  }
  void postTick() override;
  PassCall getPassCall(uint8_t uPass) const override;
  // A button has no blueprint keys of its own: it always starts released.
  void writeJson(Json::Value&) const override {}
  void readJson(const Json::Value&, uint16_t, int32_t, const BlueprintConnections&) override {}
  void clearSettingsChanged() override { m_bSettingsPending = m_bReleasePending = false; }
  void writeSettings(BitStream& stream) const override { stream.WriteBool(m_bReleasePending); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void playToggleSound() override;
  bool m_bReleasePending = false;
  bool m_bHitActivated = false;
};
// A tone generator: a horn whose sound is one of its definition's "audio" events, at a volume,
// chosen in its window, with a short preview of each pitch change.
class ToneController : public HornController {
public:
  explicit ToneController(uint32_t uId) : HornController(uId, ControllerType_Tone) {}
  ~ToneController() override;
  uint32_t getColorNormal() const override { return 0xFFA2A2A2u; }
  uint32_t getColorHighlight() const override { return 0xFFBBBBBBu; }
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // "audio": at most 254 entries, each an "event" name.
  bool loadDefinition(const Json::Value& definition) override;
  // The horn's tick, the volume, then the preview countdown.
  void tick() override;
  void updateVisuals(float fDt) override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: the sound buttons, the volume slider (0..100) and the pitch slider (0..24).
  void onSoundButton(uint8_t uIndex);
  void onVolumeSlider(uint32_t uPosition);
  void onPitchSlider(uint32_t uPosition);
  // Three presence bits (pitch, sound, volume), the horn's pitch record when present, then the
  // sound index and the volume (0..100) when present.
  bool hasSettingsChanged() const override {
    return ((m_bPitchRequest && m_fPitchRequestDelay <= 0.0f) || m_bAudioIndexRequest || m_bVolumeRequest) &&
           m_fVolumeRequestDelay <= 0.0f;
  }
  void clearSettingsChanged() override { m_bPitchRequest = m_bAudioIndexRequest = m_bVolumeRequest = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  static constexpr size_t kMaxAudioEvents = 254;

  uint8_t m_uAudioIndex = 0;
  uint8_t m_uRequestedAudioIndex = 0;
  uint8_t m_uRequestedVolume = 100;
  uint8_t m_uVolume = 100;
  float m_fVolumeRequestDelay = 0.0f;
  std::vector<std::shared_ptr<AudioEvent>> m_vecAudioEvents;
  std::shared_ptr<AudioEvent> m_pPreviewEvent;
  int32_t m_iPreviewCountdown = 0;
  bool m_bAudioIndexRequest = false;
  bool m_bVolumeRequest = false;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // A new index stops the current sound and takes the list's entry (an index past the list keeps
  // the old sound); the open window follows.
  void takeAudioIndex(uint8_t uOldIndex, uint8_t uOldVolume, float fOldPitch);
};
class SpotLightController : public LightController {
public:
  explicit SpotLightController(uint32_t uId) : LightController(uId, ControllerType_SpotLight) {
    m_uMaxParentCount = 1;
  }
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF6AE4F6u; }
  uint32_t getColorHighlight() const override { return 0xFF99EBF7u; }
  // "defaultLuminance" and "effect".
  bool loadDefinition(const Json::Value& definition) override;
  // The light's keys, then "coneAngle".
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  uint8_t m_uConeAngle = 0;
};
// A radio plays "Radio" while it is on (its own switch, or its one parent when it has one).
class RadioController : public ControllerBase {
public:
  explicit RadioController(uint32_t uId) : ControllerBase(uId, ControllerType_Radio) {
    m_uMaxParentCount = 1;
  }
  ~RadioController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Seated; }
  uint32_t getColorNormal() const override { return 0xFF767676u; }
  uint32_t getColorHighlight() const override { return 0xFF979797u; }
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // Every peer: the sound follows the part and plays while wanted.
  void tick() override;
  void frameUpdate(uint32_t uTickCount) override;
  // Without a parent a use asks the host to toggle; with one the player is told the parent rules.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Host: a hit toggles a radio without parent or under a seat.
  void onProjectile(const LuaProjectileHitArgs& hit) override;
  bool isActive() const override { return m_bOn; }
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_bShownPlaying ? 1.0f : 0.0f; }
  // A settings message with no bytes of its own toggles the radio.
  bool hasSettingsChanged() const override { return m_bToggleRequest; }
  void clearSettingsChanged() override { m_bToggleRequest = false; }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override { object["active"] = m_bOn; }
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;

  std::shared_ptr<AudioEvent> m_pAudioEvent;
  bool m_bPlaying = false;
  bool m_bShownPlaying = false;
  bool m_bOn = false;
  bool m_bToggleRequest = false;

protected:
  void writeClassState(BitStream& stream, bool, bool) const override { stream.WriteBool(m_bOn); }
  void readClassState(BitStream& stream, bool) override { stream.ReadBit(m_bOn); }
};
// A logic gate: combines its parents' outputs in one of six modes, one tick late.
class LogicController : public ActiveBitController {
public:
  explicit LogicController(uint32_t uId) : ActiveBitController(uId, ControllerType_Logic) {}
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Logic; }
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFFBB681Eu; }
  uint32_t getColorHighlight() const override { return 0xFFD38138u; }
  float getConnectionPointScale() const override { return 0.75f; }
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override {
    return availableLogicChildren(uType, bShowMessage);
  }
  bool addChildJoint(const std::shared_ptr<Joint>&) override { return false; }
  using ControllerBase::addChildJoint;
  bool hasUvFrameIndex() const override { return true; }
  uint32_t getUvFrameIndex() const override { return m_uMode + (isActive() ? 6u : 0u); }
  // Host: the next output from the parents' published ones (a mode past 5 keeps it).
  void tick() override;
  void postTick() override { publishNextActive(); }
  uint8_t getFramePasses() const final { return FramePass::Tick | FramePass::PostTick; }
  PassCall getPassCall(uint8_t uPass) const override;
  void prePhysicsTick() final {}
  void frameUpdate(uint32_t) final {}
  void onPlacedOnLift() override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The output of a mode over n parents of which k are on (false without parents).
  static bool combine(uint8_t uMode, uint32_t uParents, uint32_t uActive, bool bKeep);
  // What tick does, for the frame's direct call.
  void tickGate();
  uint8_t getMode() const { return m_uMode; }
  // "mode" and "active".
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // One byte, the mode: 0 and, 1 or, 2 xor, 3 nand, 4 nor, 5 xnor.
  static constexpr uint8_t kMaxMode = 5;
  bool hasSettingsChanged() const override { return m_bSettingsPending; }
  void clearSettingsChanged() override { m_bSettingsPending = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingMode); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void setPendingMode(uint8_t uMode) {
    m_uPendingMode = uMode;
    m_bSettingsPending = true;
  }
  uint8_t m_uMode = 0;
  uint8_t m_uPendingMode = 0;
  bool m_bSettingsPending = false;
  // The mode the open window shows, and the host's mode when the window last took it: a new one
  // from the host moves the window.
  uint8_t m_uWindowMode = 0;
  uint8_t m_uSeenMode = 0;
  static constexpr const char* kModeNames[kMaxMode + 1] = {"And", "Or", "Xor", "Nand", "Nor", "Xnor"};
  void updateVisuals(float fDt) override;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// A delay line of 2432 ticks: the input enters at the delay and leaves at bit 0. Bit i of the line
// is bit i % 8 of byte i / 8 (the little-endian bytes of 38 64-bit words) in every record. In memory
// the line is a ring: bit i lives at (m_uLineHead + i) mod 2432 of m_arrLineRing, so a tick moves the
// head instead of shifting 304 bytes.
class TimerController : public ActiveBitController {
public:
  static constexpr uint32_t kLineBytes = 304;
  static constexpr uint32_t kLineBits = kLineBytes * 8;
  explicit TimerController(uint32_t uId) : ActiveBitController(uId, ControllerType_Timer) {
    m_uMaxParentCount = 1;
  }
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Logic; }
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFFAA5A6Bu; }
  uint32_t getColorHighlight() const override { return 0xFFBD6D7Eu; }
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override {
    return availableLogicChildren(uType, bShowMessage);
  }
  bool addChildJoint(const std::shared_ptr<Joint>&) override { return false; }
  using ControllerBase::addChildJoint;
  bool hasUvFrameIndex() const override { return true; }
  uint32_t getUvFrameIndex() const override { return m_uDisplayMask; }
  // Every peer: the parent's value enters the line at the delay, the line moves one place towards
  // bit 0 (the host takes bit 0 as the next output), and the lights follow.
  void tick() override;
  void postTick() override { publishNextActive(); }
  uint8_t getFramePasses() const final { return FramePass::Tick | FramePass::PostTick; }
  PassCall getPassCall(uint8_t uPass) const override;
  void prePhysicsTick() final {}
  void frameUpdate(uint32_t) final {}
  void onPlacedOnLift() override;
  void updateVisuals(float fDt) override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // The delay in ticks; never past the line.
  uint32_t getDelay() const;
  static constexpr uint32_t kLineWords = kLineBits / 64;
  bool getLineBit(uint32_t uBit) const {
    if (uBit >= kLineBits) return false;
    const uint32_t uAt = ringBit(uBit);
    return ((m_arrLineRing[uAt >> 6] >> (uAt & 63)) & 1) != 0;
  }
  void setLineBit(uint32_t uBit) {
    if (uBit >= kLineBits) return;
    const uint32_t uAt = ringBit(uBit);
    m_arrLineRing[uAt >> 6] |= uint64_t(1) << (uAt & 63);
  }
  // Whether any bit from uFirst to uFirst + uCount - 1 is set (bits past the line count as clear).
  bool anyLineBit(uint32_t uFirst, uint32_t uCount) const;
  bool isLineEmpty() const;
  // The line in its record form (bit i is bit i % 8 of byte i / 8), and back.
  void getLineBytes(uint8_t (&arrBytes)[kLineBytes]) const;
  void setLineBytes(const uint8_t (&arrBytes)[kLineBytes]);
  // The ten lights over the first d places of the line (bit 9 the first tenth).
  uint16_t computeDisplay() const;
  void clearLine() {
    std::fill(std::begin(m_arrLineRing), std::end(m_arrLineRing), uint64_t(0));
    m_uLineHead = 0;
  }
  // Window side: a slider moved (the value is sent once the slider was still for 0.1 s).
  void setPendingSeconds(uint8_t uSeconds);
  void setPendingTicks(uint8_t uTicks);
  float m_fGuiEchoTimer = 0.0f;
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_uDisplayMask); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  // Two presence bits, then the seconds (0..59) and the ticks (0..40) that are present.
  static constexpr uint8_t kMaxSeconds = 59, kMaxTicks = 40;
  bool hasSettingsChanged() const override {
    return (m_bSecondsPending || m_bTicksPending) && m_fGuiEchoTimer <= 0.0f;
  }
  void clearSettingsChanged() override { m_bSecondsPending = m_bTicksPending = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  uint8_t m_uSeconds = 0;
  uint8_t m_uTicks = 0;
  uint8_t m_uPendingSeconds = 0;
  uint8_t m_uPendingTicks = 0;
  bool m_bSecondsPending = false;
  bool m_bTicksPending = false;
  // The host's values when the open window last took them: new ones from the host move the window.
  uint8_t m_uWindowSeconds = 0;
  uint8_t m_uWindowTicks = 0;
  uint16_t m_uDisplayMask = 0;

protected:
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;

private:
  uint32_t ringBit(uint32_t uBit) const {
    const uint32_t uAt = m_uLineHead + uBit;
    return uAt >= kLineBits ? uAt - kLineBits : uAt;
  }
  // The 64 line bits from uBit on (bits past the line read as clear).
  uint64_t lineWordAt(uint32_t uBit) const;
  // The 64 line bits from bit 0 on (the line is longer than a word, so all of them are on it).
  uint64_t headWord() const {
    const uint32_t uWord = m_uLineHead >> 6, uShift = m_uLineHead & 63;
    uint64_t uBits = m_arrLineRing[uWord] >> uShift;
    if (uShift != 0) uBits |= m_arrLineRing[uWord + 1 == kLineWords ? 0 : uWord + 1] << (64 - uShift);
    return uBits;
  }
  // The ten lights over the first d places of uBits, for d from 1 to 64: below 10 places a light
  // shows one place, from 10 on, d / 10 places each.
  static uint16_t lightsInWord(uint64_t uBits, uint32_t d) {
    const uint32_t s = d < 10 ? 1 : d / 10;
    const uint64_t uSpan = (uint64_t(1) << s) - 1;
    uint16_t uMask = 0;
    for (uint32_t k = 0; k < 10; ++k)
      if ((uBits >> (k * d / 10)) & uSpan) uMask |= uint16_t(1u << (9 - k));
    return uMask;
  }
  // What tick does, for the frame's direct call.
  void tickLine();
  // The head before the ring: a tick reads it beside the delay and the lights.
  uint32_t m_uLineHead = 0;
  uint64_t m_arrLineRing[kLineWords] = {};
};
// A part that shows a named effect. The name its definition or a blueprint asks for travels the
// settings path; the host's name in force comes back with the state, and a changed name is shown,
// hosted on the part, at the next rendered frame.
class ParticlePreviewController : public ControllerBase {
public:
  explicit ParticlePreviewController(uint32_t uId) : ControllerBase(uId, ControllerType_ParticlePreview) {
    m_uMaxParentCount = 0;
  }
  ~ParticlePreviewController() override;
  // The effect's name as a bit-stream string of at most 255 bytes, ending at its first zero byte.
  static constexpr uint32_t kMaxEffectName = 255;
  static std::string effectName(std::string sName);
  // "effect" ("" when missing) is the name asked for.
  bool loadDefinition(const Json::Value& definition) override;
  bool hasSettingsChanged() const override { return m_bSettingsPending; }
  void clearSettingsChanged() override { m_bSettingsPending = false; }
  void writeSettings(BitStream& stream) const override { stream.WriteString(m_strEffect); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // "effect": written from the name in force, read as the name asked for ("preview" when missing).
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // Shows the name in force once it changed (nothing for the empty name).
  void updateVisuals(float fDt) override;
  // A new name waits to be sent.
  void setEffect(const std::string& sName) {
    if (sName == m_strEffect) return;
    m_strEffect = sName;
    m_bSettingsPending = true;
  }
  std::string m_strActiveEffect = "preview";
  std::string m_strEffect;
  bool m_bSettingsPending = false;
  bool m_bActiveEffectChanged = true;
  std::shared_ptr<Effect> m_pPreview;

protected:
  // A different name in force is taken and marked changed.
  void takeActiveEffect(const std::string& sName);
  void writeClassState(BitStream& stream, bool, bool) const override {
    stream.WriteString(m_strActiveEffect);
  }
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
// An item a blueprint's container brings along, before the container is made.
struct BlueprintItem {
  Uuid uuid;
  uint16_t uQuantity = 0;
};
// A chest: its items are a container of its own, created before the chest and named by id.
class ChestController : public ControllerBase {
public:
  explicit ChestController(uint32_t uId) : ControllerBase(uId, ControllerType_Chest) {}
  uint32_t m_uContainerId = 0;
  int32_t getContainerId() const override {
    return m_uContainerId != 0 ? int32_t(m_uContainerId) : m_iContainerId;
  }
  // Host: the chest's container, once: "slots" of the blueprint object kept by readJson, else of
  // the definition data (10 when neither has it), "stackSize" of the blueprint object (65535),
  // and the blueprint's items. A bad item (uuid that does not parse, quantity that is no number)
  // refuses the set-up with a logged error: no container is made and nothing is stored.
  bool setupContainer(const Json::Value& definition);
  static constexpr int32_t kMaxSlots = 1024;
  // The items the set-up would put into the container (none once it has one, or when the set-up
  // would refuse the chest): what a blueprint's chest brings along.
  std::vector<BlueprintItem> pendingItems() const;
  // Keeps the definition data for the set-up.
  bool loadDefinition(const Json::Value& definition) override;
  // Host, when the creation manager registers the chest (and every creation-manager tick after,
  // until it has one): the container's set-up. A refused set-up is not tried again.
  void setupAtRegistration();
  void updateTick(uint32_t uTickCount) override { setupAtRegistration(); }
  // Host: the container goes with the chest.
  void setWantsDestroy() override;
  uint32_t moveContainerItemsTo(int32_t iTargetContainerId) override;
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // Opens the chest window over the chest's container and the player's inventory.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  bool canCarry() const override;
  // The lid opens while the window is open, at ten units a second.
  void updateVisuals(float fDt) override;
  void frameUpdate(uint32_t uTickCount) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fShownLidOpening; }
  // "slots", "stackSize" and "container" (the items by slot) of the chest's container.
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t, int32_t,
                const BlueprintConnections& connections) override {
    m_jsonPendingContainer = object;
  }

  float m_fLidOpening = 0.0f;
  float m_fShownLidOpening = 0.0f;
  Json::Value m_jsonPendingContainer;
  Json::Value m_jsonDefinition;
  bool m_bSetupRefused = false;

private:
  struct Contents {
    uint16_t uSlots = 0, uStackSize = 0;
    std::vector<BlueprintItem> vecItems;
  };
  // The container the pending blueprint object and the definition describe; empty when refused
  // (logged with bReport).
  std::optional<Contents> readContents(const Json::Value& definition, bool bReport) const;

protected:
  bool addContainer(int32_t iContainerId) override;
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
};
// A stack of one item placed in the world; its quantity is what building it spent.
class ItemStackController : public ControllerBase {
public:
  explicit ItemStackController(uint32_t uId) : ControllerBase(uId, ControllerType_ItemStack) {}
  ~ItemStackController() override;
  // The item of the stack: its own, or the host shape's when it names none.
  Uuid getStackedItem() const;
  // Every rendered frame: a stack of two or more shows its quantity on a label over the part.
  void updateVisuals(float fDt) override;
  static constexpr const char* kLabelLayout = "ItemStackLabel";
  uint16_t m_uQuantity = 1;
  Uuid m_uidItem;
  bool m_bQuantityLabel = false;
  uint16_t m_uShownQuantity = 0;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// A part without logic of its own: it sweeps one pose between 0 and 1 in its animation time while
// its one logic parent is on and back while it is off, plays its "enableAudio" and "disableAudio"
// as the parent switches, and keeps its "sustainedAudio" running while the parent is on.
class SimpleController : public ControllerBase {
public:
  explicit SimpleController(uint32_t uId) : ControllerBase(uId, ControllerType_SimpleInteractive) {
    m_uMaxParentCount = 1;
  }
  ~SimpleController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF8C8C8Cu; }
  uint32_t getColorHighlight() const override { return 0xFFA8A8A8u; }
  // "animationTime" (1.0 s; one that is not above 0 logs and gives 1.0) and "sustainedAudio".
  bool loadDefinition(const Json::Value& definition) override;
  // Every peer: samples the first parent and plays the switching sounds.
  void tick() override;
  void frameUpdate(uint32_t) override { m_bActive = m_bParentActive; }
  // Every rendered frame: the pose moves towards the state.
  void updateVisuals(float fDt) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fAnimationValue; }

  std::shared_ptr<AudioEvent> m_pSustainedAudio;
  float m_fAnimationTime = 1.0f;
  float m_fAnimationValue = 0.0f;
  bool m_bActive = false;
  bool m_bParentActive = false;

protected:
  // The one-shot of that kind at the part (nothing without the name or a body).
  void playSwitchSound(uint32_t uKind) const;
};
// One upgrade level of a survival thruster: its part, window title, flame, the next level's part,
// the cost of going there, the fuel points one fuel item gives and how many force levels it unlocks.
struct ThrusterUpgradeLevel {
  Uuid uuid;
  std::string strTitle;
  std::string strEffectName;
  Uuid next;
  uint32_t uCost = 0;
  float fFuelPointsPerItem = 0.0f;
  uint32_t uUsableLevels = 0;
};

// A thruster burning fuel from a container of its own (one slot of twenty fuel items) or from a
// connected gas container, in five upgrade levels (one part each). The host burns the fuel and
// decides whether it has any; clients see that flag as its active bit. The fuel points are saved.
class SurvivalThrusterController : public UpgradableController<ThrusterController, ThrusterUpgradeLevel> {
public:
  // Two parents: its power or logic, and its gasoline.
  explicit SurvivalThrusterController(uint32_t uId)
      : UpgradableController(uId, ControllerType_SurvivalThruster) {
    m_uMaxParentCount = 2;
  }
  static constexpr const char* kFuelItem = "d4d68946-aa03-4b8f-b1af-96b81ad4e305";
  // Power or logic, and gasoline: one parent of each.
  uint32_t getConnectionTypeIn() const override {
    return ConnectionType::Logic | ConnectionType::Power | ConnectionType::Gasoline;
  }
  int32_t getAvailableParentConnectionCount(uint32_t uType) const override;
  // The row of the host part's uuid (the last level when it has none); the definition is not read.
  // Every level has the same seven force levels, each 1.5 times the one before; the level starts at
  // the first.
  bool loadDefinition(const Json::Value& definition) override;
  bool setupUpgradable(const Uuid& part) override;
  static const ThrusterUpgradeLevel* findUpgradeLevel(const Uuid& part);
  static const std::unordered_map<Uuid, ThrusterUpgradeLevel, UuidHash>& upgradeLevels();
  static const std::vector<Level>& forceLevels();
  // Host, when the creation manager registers it: its fuel container (once).
  void createFuelContainer();
  // The thruster's level, then one bit that asks for the next upgrade level.
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  bool hasActiveBit() const override { return true; }
  bool isActiveBitChanged() const override { return m_bActiveBitChanged; }
  void clearActiveBitChanged() override { m_bActiveBitChanged = false; }
  void writeActiveBit(BitStream& stream) const override { stream.WriteBool(m_bHasFuelLatched); }
  void readActiveBit(BitStream& stream) override;
  // Host: the fuel container goes with the part.
  void setWantsDestroy() override;

  // Host: the fuel step, then (every peer) the thruster's tick.
  void tick() override;
  // Runs on the fuel the host found; pushes only while a container is set and the flag is latched.
  bool canThrust() const override { return m_bHasFuel; }
  void prePhysicsTick() override {
    if (m_iFuelContainerId > 0 && m_bHasFuelLatched) ThrusterController::prePhysicsTick();
  }
  void frameUpdate(uint32_t uTickCount) override;
  // Within the force levels the part's upgrade level unlocks.
  uint8_t getMaxLevel() const override;
  // The thruster's window, then its upgrade part (title, slider limit, fuel grid, next level).
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  void updateUpgradeGui() override;
  // "UpgradeInfo": the next level's gains; null at the last level.
  Json::Value upgradeInfo() const;
  // "#{INFO_OUT_OF_FUEL}" when the local player's character stands within 10 units of the part.
  void showOutOfFuelAlert() const;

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
  // Host: burns fuel while the power parent gives power and decides whether any is left.
  void burnFuel();
};
// One upgrade level of a survival piston or suspension, a part of its own: its window title, the
// joint's effect, the next level's part (nil at the last), the cost of going there, and the
// window's limits: a piston's range steps and speed levels (and its force), a suspension's
// stiffness levels.
struct JointUpgradeLevel {
  Uuid uuid;
  std::string strTitle;
  std::string strEffectName;
  Uuid next;
  uint32_t uCost = 0;
  uint32_t uRangeLimit = 0;
  uint32_t uSpeedLimit = 0;
  float fForce = 0.0f;
  uint32_t uLevelLimit = 0;
};
using JointUpgradeTable = std::unordered_map<Uuid, JointUpgradeLevel, UuidHash>;

// A piston in five upgrade levels: its level (by its joint's part) sets its effect, force and
// window limits, and its settings end with one bit that asks for the next level.
class SurvivalPistonController : public UpgradableController<PistonController, JointUpgradeLevel> {
public:
  explicit SurvivalPistonController(uint32_t uId)
      : UpgradableController(uId, ControllerType_SurvivalPiston) {}
  static const JointUpgradeTable& upgradeLevels();
  static const JointUpgradeLevel* findUpgradeLevel(const Uuid& part);
  // The level of the host joint's part; the definition is not read.
  bool loadDefinition(const Json::Value& definition) override;
  // The level's row (the last level for a part of none): effect, joint length 16 and target,
  // force and the survival speed levels. False, logged, when not even the last level is known.
  bool setupUpgradable(const Uuid& part) override;
  // The open window's upgrade part: title, icons, slider limits (hidden while a piston output
  // drives it), the next level's gains and the "Upgrade" button while upgrades are paid for.
  void updateUpgradeGui() override;
  Json::Value upgradeInfo() const;
  // A survival piston opens even while a sequence drives it (its sliders are hidden then).
  bool canInteract(const std::shared_ptr<Character>& pCharacter) const override {
    return ControllerBase::canInteract(pCharacter);
  }
  // The piston's window with its upgrade part.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;

  bool readSettings(BitStream& stream, uint64_t uSender) override;

protected:
  // A client follows the host's upgrade once the joint shows the next level's part.
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// A suspension in two series of five upgrade levels: its level sets its effect and how many
// stiffness levels its window offers; its settings end with the upgrade bit.
class SurvivalSpringController : public UpgradableController<SpringController, JointUpgradeLevel> {
public:
  explicit SurvivalSpringController(uint32_t uId) : UpgradableController(uId, ControllerType_SurvivalSpring) {
    m_uStiffnessLevel = m_uPendingStiffnessLevel = 1;
  }
  static const JointUpgradeTable& upgradeLevels();
  static const JointUpgradeLevel* findUpgradeLevel(const Uuid& part);
  // The level of the host joint's part, then the joint's length ("length", 2 when missing).
  bool loadDefinition(const Json::Value& definition) override;
  // The level's row (series A's last level for a part of none): effect and the survival stiffness
  // levels. False, logged, when not even that level is known.
  bool setupUpgradable(const Uuid& part) override;
  void updateUpgradeGui() override;
  Json::Value upgradeInfo() const;
  // The suspension's window with its upgrade part.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;

  bool readSettings(BitStream& stream, uint64_t uSender) override;

protected:
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// One upgrade level of a survival sequence: its window title, effect, the next level's part, the
// cost of going there, the links it accepts and the speed slider's limit.
struct SequenceUpgradeLevel {
  std::string strTitle;
  std::string strEffectName;
  Uuid next;
  uint32_t uCost = 0;
  int32_t iConnections = 0;
  int32_t iSpeed = 0;
};

// A sequence in five upgrade levels, one part each: a level sets its effect, how many links it
// accepts and how far its speed slider goes. The window's upgrade bit follows the settings.
class SurvivalSequenceController : public UpgradableController<SequenceController, SequenceUpgradeLevel> {
public:
  explicit SurvivalSequenceController(uint32_t uId);
  // The row of the host part's uuid (the last level when it has none); the definition is not read.
  bool loadDefinition(const Json::Value& definition) override;
  bool setupUpgradable(const Uuid& part) override;
  static const SequenceUpgradeLevel* findUpgradeLevel(const Uuid& part);
  static const std::unordered_map<Uuid, SequenceUpgradeLevel, UuidHash>& upgradeLevels();
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The window's upgrade part: "UpgradeInfo" (the next level's gains; null at the last level).
  Json::Value upgradeInfo() const;
  void updateUpgradeGui() override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;

protected:
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// The controller of a scripted part: its script instance, the class record the script's class
// filled, the part's script data and the creation parameters handed to the instance.
class ScriptController : public ControllerBase {
public:
  static constexpr int32_t kControllerType = ControllerType_Script;
  explicit ScriptController(uint32_t uId) : ControllerBase(uId, kControllerType) {}

  // Loads the class into the record, takes its connection limits, type masks and colours, and
  // queues the creation of the instance in the world of the part's body.
  void startScript(const std::string& sScriptPath, const std::string& sClassName);

  // -2 while no instance exists.
  int32_t m_iScriptRef = -2;
  // The table the script made public (a registry reference); -2 while there is none.
  int32_t m_iPublicDataScriptRef = -2;
  ShapeScriptClass m_scriptClassValues;
  Json::Value m_jsonFeatureData; // null when the part's script feature data has none
  BitStream m_paramsStream;      // one serialised Lua value, empty when none was given
  // Children and joints together (the parents' limit is the base's); both come from the class.
  uint32_t m_uMaxChildCount = kMaxLinks;
  // Until a class says otherwise the part links with every type.
  uint32_t m_uConnectionTypeIn = ConnectionType::All;
  uint32_t m_uConnectionTypeOut = ConnectionType::All;
  uint32_t m_uColorNormal = 0xFFFFFFFFu; // RGBA, red in the low byte
  uint32_t m_uColorHighlight = 0xFFFFFFFFu;

  uint32_t getConnectionTypeIn() const override { return m_uConnectionTypeIn; }
  uint32_t getConnectionTypeOut() const override { return m_uConnectionTypeOut; }
  uint32_t getColorNormal() const override { return m_uColorNormal; }
  uint32_t getColorHighlight() const override { return m_uColorHighlight; }
  bool isActive() const override { return m_bActive; }
  float getPower() const override { return m_fPower; }

  // Host: what the script sets during a tick waits until the end of the tick, so every child
  // reads one value for a whole tick. A changed active state marks the part changed; a changed
  // power only when the part's output carries power (others never send it).
  void setActive(bool bActive);
  void setPower(float fPower);
  // The steering's and gyro's hand-over at the end of a tick.
  void handOverComponents();
  void postTick() override;

  // --- the instance's callbacks ---
  // Each is raised only when the class defines it. Queries run the callback at once and take its
  // answer (the default when the script gives none of the right type or cannot run); events are
  // queued for the script manager's next update. Server callbacks run only on the host.
  bool canErase() const override;
  bool canEraseOnServer() const override;
  bool canCarry() const override;
  bool canInteract(const std::shared_ptr<Character>& pCharacter) const override;
  bool takesSettingsFromPlayers() const override { return isUseAllowed(); }
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  bool onInteractRelease(const std::shared_ptr<Character>& pCharacter) override;
  bool canTinker(const std::shared_ptr<Character>& pCharacter) const override;
  bool onTinker(const std::shared_ptr<Character>& pCharacter) override;
  bool onTinkerRelease(const std::shared_ptr<Character>& pCharacter) override;
  bool canInteractThroughJoint(const std::shared_ptr<Character>& pCharacter) const override;
  bool onInteractThroughJoint(const std::shared_ptr<Character>& pCharacter,
                              const std::shared_ptr<Joint>& pJoint) override;
  bool onAction(uint32_t uAction) override;
  bool onActionRelease(uint32_t uAction) override;
  void onProjectile(const LuaProjectileHitArgs& hit) override;
  void onExplosion(const Vec3& centre, int32_t iLevel) override;
  void onMelee(const LuaMeleeArgs& hit) override;
  void onCollision(const LuaCollisionArgs& hit) override;
  void onUnload() override;
  // Releases the public table and the instance (at once); on the host a destroyed part also takes
  // its script's stored data with it.
  void onDestroy() override;
  int32_t getAvailableParentConnectionCount(uint32_t uType) const override;
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override;

  // Replicated state of the part: what children and clients see, and what the script set during
  // the tick that runs.
  bool m_bActive = false;
  float m_fPower = 0.0f;
  bool m_bPendingActive = false;
  float m_fPendingPower = 0.0f;
  // Containers the script gave the part, by index (container ids).
  std::map<uint8_t, uint32_t> m_mapContainers;
  // The "containers" of the part's blueprint object, kept by readJson until setupContainers.
  Json::Value m_jsonPendingContainers;
  // The stored data ("data") of the part's blueprint object, checked by readJson and kept until
  // setupContainers: a blueprint that never enters the world leaves nothing in the store.
  std::shared_ptr<BlobData> m_pPendingStorage;
  // Host, when the creation manager registers the part (before its script starts): the kept
  // stored data goes to the store, and the kept blueprint containers are made, each with its
  // "slots" (10), "stackSize" (65535), "filters" and items ("container") and entered under its
  // "id" (its low byte; the first container of an index wins). A malformed element is refused
  // alone with a logged error and makes no container. False when nothing was kept.
  bool setupContainers();
  // The items the kept containers would be made with (the malformed ones make none).
  std::vector<BlueprintItem> pendingItems() const;
  // "containers": the part's containers by index (null without any).
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  void writeJson(Json::Value& object) const override;
  // Host: the containers go with the part.
  void setWantsDestroy() override;
  // What the stored form carries (0x2 a seat record, 0x4 a steering record; bit 0x1 while the part
  // has no steering). Saves written before the flags existed carry 0.
  uint16_t m_uScriptCreateControllerFlags = 1;
  uint16_t m_uScriptCreateControllerFlagsFromDatabase = 0;

  int32_t getContainerId() const override;
  // Host: enters the container under the index (the part is marked changed either way); false
  // when the index already has one.
  bool addContainer(int32_t iContainerId, uint8_t uIndex);
  // Host: a new container of the container manager (no filters) under a free index; its id, or -1
  // when the index is taken or no container could be made (nothing is left behind then).
  int32_t createContainer(uint8_t uIndex, uint16_t uSize, uint16_t uStackSize);
  // Host: the index leaves the part (the container stays with the container manager); false when
  // the part had none there.
  bool removeContainer(uint8_t uIndex);
  // The id of the container under the index; -1 when none.
  int32_t getContainer(uint8_t uIndex) const;
  // The items of every container in index order, slot by slot, collected into the target (inside
  // the caller's transaction, as it has them so far); the part's containers stay as they are.
  uint32_t moveContainerItemsTo(int32_t iTargetContainerId) override;

  // --- what its script shows (pushed to the part's renderable while m_bVisualsChanged is set) ---
  // The class's pose weight count, at most kMaxPoseWeights.
  static constexpr uint32_t kMaxPoseWeights = 3;
  static constexpr uint16_t kNoUvFrame = 0xFFFF;
  uint32_t getPoseWeightCount() const override;
  float getPoseWeight(uint32_t uIndex) const override {
    return uIndex < kMaxPoseWeights ? m_arrPoseWeights[uIndex] : 0.0f;
  }
  bool hasUvFrameIndex() const override { return m_uUvFrameIndex != kNoUvFrame; }
  uint32_t getUvFrameIndex() const override { return m_uUvFrameIndex; }
  float getGlowMultiplier() const override { return m_fGlowMultiplier; }
  uint32_t getSubMeshVisibilityCount() const override { return uint32_t(m_vecSubMeshVisibility.size()); }
  SubMeshVisibility getSubMeshVisibility(uint32_t uIndex) const override {
    return uIndex < m_vecSubMeshVisibility.size() ? m_vecSubMeshVisibility[uIndex] : SubMeshVisibility{};
  }
  // Each marks the visuals changed when the value changes. A weight is clamped to [0, 1]; false
  // (nothing changed) for an index not below the pose weight count.
  bool setPoseWeight(uint32_t uIndex, float fWeight);
  void setGlowMultiplier(float fGlow);
  void setUvFrameIndex(uint16_t uIndex);
  // A hidden sub-mesh gets an entry; showing it again flips the entry (entries stay).
  void setSubMeshVisible(std::string_view sName, bool bVisible);
  // h = h * 101 + byte over the name's bytes taken as signed, from 0, in 32-bit wrapping arithmetic.
  static int32_t subMeshNameHash(std::string_view sName);
  std::array<float, kMaxPoseWeights> m_arrPoseWeights{};
  uint16_t m_uUvFrameIndex = kNoUvFrame;
  float m_fGlowMultiplier = 1.0f;
  std::vector<SubMeshVisibility> m_vecSubMeshVisibility;
  uint32_t getMaxChildCount() const { return m_uMaxChildCount; }

  // --- components a part definition asks for ---
  // "seat" makes a seat component (flag 0x2), "steering" a steering component (flag 0x4 in place
  // of 0x1), "gyro" a gyro component; each stays null otherwise.
  bool loadDefinition(const Json::Value& definition) override;
  SeatComponent* getSeatComponent() override { return m_pSeatComponent.get(); }
  SteeringComponent* getSteeringComponent() override { return m_pSteeringComponent.get(); }
  GyroComponent* getGyroComponent() override { return m_pGyroComponent.get(); }
  void updateTick(uint32_t uTickCount) override;
  // The steering's physics step, then the gyro's.
  void prePhysicsTick() override;
  void frameUpdate(uint32_t uTickCount) override;
  // Whoever sits gets up, and an open window closes.
  void releaseInteraction() override;
  // Host: a part on a lift stops: no active state and no power from the next end of tick on, and
  // its gyro points nowhere (the targets are cleared).
  void onPlacedOnLift() override;
  // Seat children follow the part's own child links.
  bool addChild(const std::shared_ptr<ControllerBase>& pChild) override;
  bool removeChild(const std::shared_ptr<ControllerBase>& pChild) override;
  uint32_t removeAllChildren() override;
  using ControllerBase::addChild;
  using ControllerBase::removeChild;
  void validateConnections() override;
  void detachForRemoval(uint16_t uWorldId) override;
  // Settings: the seat request (a character id), the steering part (keys and joint settings), then
  // the gyro's target as the client's script set it, sent once it moved more than
  // kGyroSendThreshold on an axis since the last send. While somebody sits, only the seated
  // player's keys and target are taken.
  bool hasSettingsChanged() const override;
  void clearSettingsChanged() override;
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // Tick data of a part that steers or has a gyro: the steering flags in force (0 without
  // steering), then the host's gyro target (with a gyro).
  bool hasTickData() const override { return m_pSteeringComponent || m_pGyroComponent; }
  void writeTickData(BitStream& stream) const override;
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  static constexpr float kGyroSendThreshold = 0.025f;
  std::unique_ptr<SeatComponent> m_pSeatComponent;
  std::unique_ptr<SteeringComponent> m_pSteeringComponent;
  std::unique_ptr<GyroComponent> m_pGyroComponent;

  // --- child joints ---
  // Each child joint has a reversed flag (false when linked), which the connect tool toggles on the
  // host; its per-joint record carries it as one bit, or, for a part that steers, the steering
  // entry with its applied settings.
  bool addChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  bool removeChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  using ControllerBase::addChildJoint;
  using ControllerBase::removeChildJoint;
  bool toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) override;
  bool isChildJointReversed(const Joint* pJoint) const override;
  std::map<uint32_t, bool> m_mapChildJointReversed; // by joint network id

protected:
  bool addContainer(int32_t iContainerId) override;
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool bToDatabase) const override;
  void readChildJointState(uint32_t uJointId, BitStream& stream, bool bFromDatabase) override;

private:
  BlobDataKey storageKey() const;
  bool readStorageData(const Json::Value& data, uint16_t uWorldId);
  bool hasCallback(const char* szName) const;
  // Queues the callback when the class has it; false when it has not.
  bool queueCallback(const char* szName, const void* pArgs, uint32_t uSize) const;
  // Runs a query at once; the default when the class lacks it, the call does not run or the
  // answer has another type.
  bool askBool(const char* szName, const void* pArgs, uint32_t uSize, bool bDefault) const;
  int32_t askInt(const char* szName, const void* pArgs, uint32_t uSize, int32_t iDefault) const;
  // The answer of a can-query: use must be allowed and the class must have the matching event; its
  // own query (while the instance exists) then decides, with that as the default.
  bool askUse(const std::shared_ptr<Character>& pCharacter, const char* szEvent, const char* szQuery) const;
};
