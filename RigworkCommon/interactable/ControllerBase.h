#pragma once
// The base of the interactable part controllers: the controller kind, what hosts it (a child shape
// or a joint), its animation names and audio event names, and the definition it is set up from.
#include "network/NetObj.h"

class BitStream;

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class ChildShape;
class RigidBody;

namespace Json {
class Value;
}

namespace ControllerHost {
enum : uint8_t { None = 0, ChildShape = 1, Joint = 2 };
}

namespace ControllerAudioEvent {
enum : uint32_t { Enter = 0, Exit = 1, Enable = 2, Disable = 3 };
}

class ControllerBase : public NetObj {
public:
  ControllerBase(uint32_t uId, int32_t iControllerType) : NetObj(uId), m_iControllerType(iControllerType) {}

  int32_t getControllerType() const { return m_iControllerType; }

  // --- records ---
  // Create data: host id (32 bits) and host kind (8 bits), then the class's own; reading it
  // attaches the controller to its host when the host is known. State: the child controllers and
  // child joints (a count byte and ids each, with per-link extras of the class), then the class's
  // state. Classes extend the record through the protected hooks below.
  uint8_t getType() const override { return NetObjType::Controller; }
  // The object subtype of the class (5-38; 0 for a kind without one).
  uint8_t getSubType() const override;
  static uint8_t subTypeOfControllerType(int32_t iControllerType);
  bool isPersistent() const override { return true; }
  void writeDatabaseKeys(BitStream& stream) const override;
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  bool readFromDatabase(BitStream& stream) override { return readDatabaseData(stream, true); }
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iPreviousRevision) const override;
  void writeState(BitStream& stream, bool bToDatabase) const override {
    writeNetState(stream, bToDatabase, false, 0);
  }
  void readState(BitStream& stream, bool bFromDatabase) override;
  // Set when a received state or active bit changed what the part shows.
  bool m_bVisualsChanged = false;

  // The child shape that hosts the controller; empty when a joint hosts it.
  const std::shared_ptr<ChildShape>& getHostShape() const { return m_pHostShape; }
  // The body of the host: the host shape's body, else body A of the host joint (looked up in the
  // creation manager); empty when the host or its body is gone.
  std::shared_ptr<RigidBody> getBody() const;

  // Reads the controller's settings from its definition; false when it cannot use them.
  virtual bool loadDefinition(const Json::Value& definition);

  void addAnimation(const std::string& sName) { m_setAnimations.insert(sName); }
  const std::set<std::string>& getAnimations() const { return m_setAnimations; }
  void setAudioEventName(uint32_t uEvent, const std::string& sName) { m_mapAudioEventNames[uEvent] = sName; }
  const std::map<uint32_t, std::string>& getAudioEventNames() const { return m_mapAudioEventNames; }

  // Connections to other controllers and to joints, by network id. Adding an id already present
  // and removing one that is absent both give false.
  bool isChild(uint32_t uId) const { return m_setChildren.count(uId) != 0; }
  bool addChild(uint32_t uId) { return m_setChildren.insert(uId).second; }
  bool removeChild(uint32_t uId) { return m_setChildren.erase(uId) != 0; }
  bool isChildJoint(uint32_t uId) const { return m_setChildJoints.count(uId) != 0; }
  bool addChildJoint(uint32_t uId) { return m_setChildJoints.insert(uId).second; }
  bool removeChildJoint(uint32_t uId) { return m_setChildJoints.erase(uId) != 0; }
  const std::set<uint32_t>& getChildren() const { return m_setChildren; }
  const std::set<uint32_t>& getChildJoints() const { return m_setChildJoints; }
  // Toggles of a connection; the controllers here keep no toggled state, so they do nothing.
  virtual bool toggleChild(uint32_t) { return false; }
  virtual bool toggleChildAlt(uint32_t) { return false; }
  virtual bool toggleChildJoint(uint32_t) { return false; }
  virtual bool toggleChildJointAlt(uint32_t uId) { return toggleChildJoint(uId); }

  // Whether a player may erase the part (a part busy with something may refuse), and whether the
  // part goes to the player's hands when erased.
  // The class's own keys of a blueprint "controller" object, beside the links the writer puts
  // there; read back when a blueprint is imported (the links are made before).
  virtual void writeJson(Json::Value&) const {}
  virtual void readJson(const Json::Value&, uint16_t /*uWorldId*/, int32_t /*iVersion*/) {}

  // Whether a player may use the part: not when its shape forbids use, nor when the body of its
  // joint does while the game enforces restrictions; never without a host. Parts that anybody may
  // use whatever the creation says (seats, tone generators, radios) answer true.
  virtual bool canInteract() const;

  // --- settings ---
  // A client's edits wait as pending settings until the client sends them (the controller id, then
  // writeSettings) and clears them. The host reads them with readSettings: it bounds every value to
  // what the part can use, applies it and marks the controller changed, so the state carries the
  // result to every peer. The record is read whole before anything is applied: a record cut short
  // gives false and changes nothing. The base has no settings.
  virtual bool hasPendingSettings() const { return false; }
  virtual void clearPendingSettings() {}
  virtual void writeSettings(BitStream&) const {}
  virtual bool readSettings(BitStream&, uint64_t /*uSender*/) { return true; }

  virtual bool canErase() const { return true; }
  virtual bool canCarry() const { return false; }

  // The container the part keeps its items in (a scripted part's container 0); -1 when none.
  virtual int32_t getContainerId() const { return m_iContainerId; }
  // Host: the part was placed from the player's hands, which still hold what the part held when it
  // was carried (the part itself was in slot 0, its items in the slots after it). Every carried
  // slot i moves into slot i - 1 of the part's container, in one transaction. A part that stores
  // items but has no container yet gets one of the carried size less one slot and the carried
  // stack size. False, with an error line and every item where it was, when there is nowhere to
  // put them or they do not all fit.
  bool inheritCarryContainer(int32_t iCarriedContainerId);

  uint32_t m_uHostId = 0;
  uint8_t m_uHostType = ControllerHost::None;
  // The container the part holds its items in (chests and other storing parts); -1 when none.
  int32_t m_iContainerId = -1;
  std::shared_ptr<ChildShape> m_pHostShape; // the child shape that hosts it, when a shape does

protected:
  // Makes a new container the part's own (container 0 of a scripted part); false, changing
  // nothing, for a part that keeps no items or already has a container there.
  virtual bool addContainer(int32_t /*iContainerId*/) { return false; }
  virtual void writeCreateData(BitStream&, bool /*bToDatabase*/) const {}
  virtual bool readCreateData(BitStream&, bool /*bFromDatabase*/) { return true; }
  virtual void writeClassState(BitStream&, bool /*bToDatabase*/, bool /*bIsCreate*/) const {}
  virtual void readClassState(BitStream&, bool /*bFromDatabase*/) {}
  virtual void writeChildControllerState(uint32_t, BitStream&, bool /*bToDatabase*/) const {}
  virtual void readChildControllerState(uint32_t, BitStream&, bool /*bFromDatabase*/) {}
  virtual void writeChildJointState(uint32_t, BitStream&, bool /*bToDatabase*/) const {}
  virtual void readChildJointState(uint32_t, BitStream&, bool /*bFromDatabase*/) {}

  int32_t m_iControllerType;
  std::set<std::string> m_setAnimations;
  std::map<uint32_t, std::string> m_mapAudioEventNames;
  std::set<uint32_t> m_setChildren;
  std::set<uint32_t> m_setChildJoints;
};
