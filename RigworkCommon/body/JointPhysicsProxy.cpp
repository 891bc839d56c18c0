/*
 * Sets up the empty compound that joint pieces of a body are added to, with a negative capacity
 * counted as zero, and hands the tracked allocator's result straight to a unique_ptr, so a failed
 * allocation arrives as null.
 */
#include "body/JointPhysicsProxy.h"

#include "core/memory/MemoryManager.h"

BodyJointPhysicsProxy::BodyJointPhysicsProxy(bool bIsDynamic, uint16_t uWorldId, int32_t iCapacity)
    : m_bIsDynamic(bIsDynamic),
      m_pCompound(std::make_unique<btCompoundShape>(true, iCapacity > 0 ? iCapacity : 0)) {
  m_uWorldId = uWorldId;
}

std::unique_ptr<BodyJointPhysicsProxy> newBodyJointPhysicsProxy(const char* szFile, int iLine,
                                                                bool bIsDynamic, uint16_t uWorldId,
                                                                int32_t iCapacity) {
  return std::unique_ptr<BodyJointPhysicsProxy>(
      MemoryManager::allocateSingle<BodyJointPhysicsProxy>(szFile, iLine, bIsDynamic, uWorldId, iCapacity));
}
