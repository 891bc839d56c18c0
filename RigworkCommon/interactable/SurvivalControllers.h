#pragma once
// The survival parts in upgrade levels: sensor, thruster, piston, suspension and sequence, each
// with its level record.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "interactable/JointControllers.h"
#include "interactable/SensorController.h"
#include "interactable/SequenceController.h"
#include "interactable/SurvivalUpgrades.h"
#include "interactable/ThrusterController.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Character;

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
