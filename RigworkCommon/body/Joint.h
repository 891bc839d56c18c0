#pragma once
// Joints between two child shapes: bearings, springs, pistons and generic rotational joints. A
// joint keeps the uuid of its part and the colour it was placed with.
#include "core/Uuid.h"
#include "network/NetObj.h"

#include <cstdint>

class Joint : public NetObj {
public:
  Joint(uint32_t uId, const Uuid& uuid, uint32_t uColor) : NetObj(uId), m_uuid(uuid), m_uColor(uColor) {}
  const Uuid& getUuid() const { return m_uuid; }
  uint32_t getColor() const { return m_uColor; }

protected:
  Uuid m_uuid;
  uint32_t m_uColor;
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
