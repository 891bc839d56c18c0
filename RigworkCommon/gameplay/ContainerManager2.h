#pragma once
// The item containers of a game (inventories, carry containers, part containers) and the
// transactions that change them. A transaction stages every change on copies of the containers it
// touches; commit applies them all at once, abort drops them, so a refused request never loses or
// creates an item. One transaction at a time; game-logic side only.
#include "core/Uuid.h"

#include <cstdint>
#include <map>
#include <vector>

struct ContainerSlot {
  Uuid uuid;
  uint16_t uQuantity = 0;
  bool isEmpty() const { return uQuantity == 0 || uuid == UidNil; }
};

class Container {
public:
  Container(int32_t iId, uint16_t uSize, uint16_t uStackSize) : m_iId(iId), m_uStackSize(uStackSize), m_vecSlots(uSize) {}
  int32_t getId() const { return m_iId; }
  uint16_t getSize() const { return uint16_t(m_vecSlots.size()); }
  uint16_t getStackSize() const { return m_uStackSize; }
  const ContainerSlot& getSlot(uint16_t uSlot) const { return m_vecSlots[uSlot]; }
  void setSlot(uint16_t uSlot, const ContainerSlot& slot) { m_vecSlots[uSlot] = slot; }
  bool isEmpty() const;
  int64_t count(const Uuid& uuid) const;
  // Set by a committed change; the container's next update sends it.
  bool m_bChanged = false;

private:
  friend class ContainerManager2;
  int32_t m_iId;
  uint16_t m_uStackSize;
  std::vector<ContainerSlot> m_vecSlots;
};

class ContainerManager2 {
public:
  ContainerManager2();
  ~ContainerManager2();
  ContainerManager2(const ContainerManager2&) = delete;
  ContainerManager2& operator=(const ContainerManager2&) = delete;

  Container* createContainer(int32_t iId, uint16_t uSize, uint16_t uStackSize);
  void removeContainer(int32_t iId);
  // The committed state; null when no container has the id.
  Container* getContainer(int32_t iId);

  // False while another transaction is open.
  bool beginTransaction();
  bool isTransactionOpen() const { return m_bOpen; }
  // Takes uCount of the item from one slot. Strict: all or nothing, and a shortfall fails the
  // transaction. Not strict: as much as the slot has. Gives what was taken.
  int64_t spendFromSlot(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid, int64_t iCount, bool bStrict);
  // Takes the item from any slots, first slot first.
  int64_t spend(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict);
  // Puts items into free room of matching or empty slots; strict fails the transaction when not all fit.
  int64_t collect(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict);
  bool hasFailed() const { return m_bFailed; }
  // Commit: false (nothing applied) when the transaction failed or none is open.
  bool endTransaction();
  void abortTransaction();

private:
  Container* staged(int32_t iContainerId);

  std::map<int32_t, Container> m_mapContainers;
  std::map<int32_t, Container> m_mapStaged;
  bool m_bOpen = false;
  bool m_bFailed = false;
};

extern ContainerManager2* g_rigworkContainerManager2;
