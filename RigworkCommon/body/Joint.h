#pragma once
// Joints between two child shapes: bearings, springs, pistons and generic rotational joints. A
// joint keeps the uuid of its part, the colour it was placed with and the body its first child
// shape belongs to (its parent body), which gives the joint its frame.
#include "core/Uuid.h"
#include "network/NetObj.h"

#include <cstdint>
#include <memory>

class RigidBody;

class Joint : public NetObj {
public:
  Joint(uint32_t uId, const Uuid& uuid, uint32_t uColor) : NetObj(uId), m_uuid(uuid), m_uColor(uColor) {}
  uint8_t getType() const override { return NetObjType::Joint; }
  const Uuid& getUuid() const { return m_uuid; }
  uint32_t getColor() const { return m_uColor; }
  void setColor(uint32_t uColor) { m_uColor = uColor; }
  // The body of the joint's first child shape; empty while unset or once that body is gone.
  std::shared_ptr<RigidBody> getBodyA() const { return m_pBodyA.lock(); }
  void setBodyA(const std::shared_ptr<RigidBody>& pBody) { m_pBodyA = pBody; }

  // The child shape that hosts the joint and the one attached on its far side (0: none yet).
  uint32_t m_uShapeAId = 0;
  uint32_t m_uShapeBId = 0;

protected:
  Uuid m_uuid;
  uint32_t m_uColor;
  std::weak_ptr<RigidBody> m_pBodyA;
};

class RotationalJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 3; }
};

class SpringJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 4; }
};

class PistonJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 28; }
};

class GenericRotationalJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 41; }
};
