#pragma once
// A shape placed on a body: its network id, the body that carries it and the controller of its part
// (empty for parts that have none). The body is held weakly: a shape outlives neither.
#include "network/NetObj.h"

#include <cstdint>
#include <memory>

class ControllerBase;
class RigidBody;

class ChildShape : public NetObj {
public:
  explicit ChildShape(uint32_t uId) : NetObj(uId) {}

  int32_t getShapeId() const { return static_cast<int32_t>(getId()); }
  // Empty while unset or once the body is gone.
  std::shared_ptr<RigidBody> getParentBody() const { return m_pParentBody.lock(); }
  void setParentBody(const std::shared_ptr<RigidBody>& pBody) { m_pParentBody = pBody; }
  const std::shared_ptr<ControllerBase>& getController() const { return m_pController; }
  void setController(const std::shared_ptr<ControllerBase>& pController) { m_pController = pController; }

  int32_t m_iShapeGroupId = -1;

private:
  std::weak_ptr<RigidBody> m_pParentBody;
  std::shared_ptr<ControllerBase> m_pController;
};
