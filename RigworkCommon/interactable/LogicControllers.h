#pragma once
// The logic parts: the switch and the button, the logic gate and the timer.
#include "core/io/BitStream.h"
#include "core/math/Vec3.h"
#include "interactable/ActiveBitController.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <memory>

class Character;
class Joint;

// A switch: a settings message with no bytes of its own is a use, which toggles it. Its input is a
// seat it is linked to (the seat uses it); a projectile hit toggles it at the end of the tick.
class LeverController : public ActiveBitController {
public:
  explicit LeverController(uint32_t uId) : ActiveBitController(uId, ControllerType_Lever) {
    m_uMaxParentCount = 1;
    m_eRunRecord = RunRecord::Lever;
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
  LeverController(uint32_t uId, int32_t iType) : ActiveBitController(uId, iType) {
    m_uMaxParentCount = 1;
    m_eRunRecord = RunRecord::Lever;
  }
  // The world position of the host shape; false without a physics proxy (the local position then).
  bool getSoundPosition(Vec3& out) const;
  // Host: a new output with its click.
  void toggleTo(bool bActive) {
    setActive(bActive);
    playToggleSound();
  }

public:
  // The links and the class's fields in one run of value writes (see writeStateRecord).
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iPreviousRevision) const final;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const final;
  void writeChildControllerState(uint32_t, BitStream&, bool) const final {}
  void readClassState(BitStream& stream, bool bFromDatabase) override;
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

// A logic gate: combines its parents' outputs in one of six modes, one tick late.
class LogicController : public ActiveBitController {
public:
  explicit LogicController(uint32_t uId) : ActiveBitController(uId, ControllerType_Logic) {
    m_eRunRecord = RunRecord::Logic;
  }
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

  // The links and the class's fields in one run of value writes (see writeStateRecord).
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iPreviousRevision) const final;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const final;
  void writeChildControllerState(uint32_t, BitStream&, bool) const final {}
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
    m_eRunRecord = RunRecord::Timer;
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

public:
  // The links and the class's fields in one run of value writes (see writeStateRecord).
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iPreviousRevision) const final;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const final;
  void writeChildControllerState(uint32_t, BitStream&, bool) const final {}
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
