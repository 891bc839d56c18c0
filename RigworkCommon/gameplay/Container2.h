#pragma once
// The replicated face of a container of the container manager: its records for the network and
// the save database. The content itself stays in the manager's container of the same id; a
// record read before the container is registered is held here until the manager takes it.
// Game-logic side only.
#include "core/Uuid.h"
#include "gameplay/ContainerManager2.h"
#include "network/NetObj.h"

#include <climits>
#include <cstdint>
#include <vector>

class Container2 : public NetObj {
public:
  explicit Container2(uint32_t uId) : NetObj(uId) {}

  uint8_t getType() const override { return NetObjType::Container; }
  bool isPersistent() const override { return true; }
  // Slot count, stack size, every slot (uuid, instance, quantity) and the filters.
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  // The slots that changed since the last state written and the filters; nothing for a save,
  // whose create data already holds every slot.
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;
  // Host: the slots (and filters) that differ from what the receivers were last told, found once
  // per revision, so that every user written at that revision gets the same changes. The
  // manager's tick calls it; writing a state does too, for a revision not looked at yet.
  void updateNetworkChanges() const;

  // What a create record gave, until the manager registers the container.
  uint16_t m_uReadSize = 0;
  uint16_t m_uReadStackSize = 0;
  std::vector<ContainerSlot> m_vecReadSlots;
  std::vector<Uuid> m_vecReadFilters;

private:
  struct SlotChange {
    ContainerSlot slot;
    uint16_t uIndex;
  };
  // The slots as the receivers last got them, and what the current revision changed.
  mutable std::vector<ContainerSlot> m_vecNetworkCopy;
  mutable std::vector<Uuid> m_vecNetworkFilters;
  mutable std::vector<SlotChange> m_vecChanges;
  mutable bool m_bFiltersChanged = false;
  mutable int64_t m_iChangeListRevision = INT64_MIN;
};
