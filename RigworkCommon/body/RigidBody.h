#pragma once
// A body of a creation: the rigid group of child shapes that moves as one. Static bodies stand
// still, dynamic bodies are simulated; the creation id names the creation the body belongs to.
#include "network/NetObj.h"

#include <cstdint>

class RigidBody : public NetObj {
public:
  explicit RigidBody(uint32_t uId) : NetObj(uId) {}

  int32_t getBodyId() const { return static_cast<int32_t>(getId()); }
  virtual bool isStatic() const { return false; }
  virtual bool isDynamicBody() const { return false; }
  // The world the body is placed in; its parts and their scripts belong to it.
  void setWorldId(uint16_t uWorldId) { m_uWorldId = uWorldId; }

  int32_t m_iCreationId = -1;
};

class StaticBody : public RigidBody {
public:
  using RigidBody::RigidBody;
  uint8_t getSubType() const override { return 1; }
  bool isStatic() const override { return true; }
};

class DynamicBody : public RigidBody {
public:
  using RigidBody::RigidBody;
  uint8_t getSubType() const override { return 2; }
  bool isDynamicBody() const override { return true; }
};

// A body that others pass through: it takes part in queries but not in collisions.
class GhostBody : public RigidBody {
public:
  using RigidBody::RigidBody;
  uint8_t getSubType() const override { return 19; }
};
