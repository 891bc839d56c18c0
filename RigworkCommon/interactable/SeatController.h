#pragma once
// The seats: the plain seat, the driver's seat that steers its bearings, and the camera seat.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "interactable/SeatComponent.h"
#include "interactable/SteeringComponent.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

class Character;
class Effect;
class Joint;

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
