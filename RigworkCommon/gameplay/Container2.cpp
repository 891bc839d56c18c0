/*
 * Turns a container's slots and filters into bits and back, both as a full record and as a list of
 * changed slots. Slot content is looked up in the manager by id on each call. The full record is
 * read into the object's own read fields, from which registration fills the manager's container,
 * while a change list is written straight into that container. Writing changes relies on a copy of
 * what was last listed, refreshed at most once per revision.
 */
#include "gameplay/Container2.h"

#include "core/Log.h"
#include "core/io/BitStream.h"

#include <algorithm>

namespace {

// Bits of one stored slot: uuid, instance and quantity.
constexpr uint32_t kSlotBits = 128 + 32 + 16;

void writeFilters(BitStream& stream, const std::vector<Uuid>& vecFilters) {
  // The count and the loop below share the bound 0xFFFF, so the count written matches the entries
  // that follow: 70000 filters give a count of 65535 and 65535 entries.
  stream.Write(uint16_t(std::min<size_t>(vecFilters.size(), 0xFFFF)));
  for (size_t i = 0; i < vecFilters.size() && i < 0xFFFF; ++i) {
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(vecFilters[i].m_arrBytes.data(), 16);
  }
}

bool readFilters(BitStream& stream, std::vector<Uuid>& vecOut) {
  uint16_t uCount = 0;
  if (!stream.Read(uCount)) return false;
  // Checked before the vector is allocated. Alignment padding is not counted, so the reads below
  // can still fail.
  if (uint64_t(uCount) * 128 > stream.GetNumberOfUnreadBits()) return false;
  std::vector<Uuid> vec(uCount);
  for (Uuid& uid : vec) {
    stream.AlignReadToByteBoundary();
    if (!stream.ReadBits(uid.m_arrBytes.data(), 128)) return false;
  }
  // The output is replaced only after every entry was read; a failed read leaves it as it was.
  vecOut = std::move(vec);
  return true;
}

bool sameSlot(const ContainerSlot& a, const ContainerSlot& b) {
  return a.uuid == b.uuid && a.uQuantity == b.uQuantity && a.uInstance == b.uInstance;
}

// A slot is kept as stored unless it names more than a stack holds or a quantity of nothing;
// such a slot stays empty.
ContainerSlot validated(const ContainerSlot& slot, uint16_t uStackSize) {
  if (slot.uQuantity == 0 || slot.uuid == UidNil || slot.uQuantity > uStackSize) return ContainerSlot();
  return slot;
}

Container* managedContainer(uint32_t uId) {
  return g_rigworkContainerManager2 ? g_rigworkContainerManager2->getContainer(int32_t(uId)) : nullptr;
}

} // namespace

void Container2::writeDatabaseData(BitStream& stream, bool) const {
  const Container* pContainer = managedContainer(getId());
  const uint16_t uSize = pContainer ? pContainer->getSize() : 0;
  stream.Write(uSize);
  stream.Write(uint16_t(pContainer ? pContainer->getStackSize() : 0));
  // With no container uSize is 0, so the null pointer is never dereferenced here.
  for (uint16_t i = 0; i < uSize; ++i) {
    const ContainerSlot& slot = pContainer->getSlot(i);
    stream.Write<Uuid>(slot.uuid);
    stream.Write(slot.uInstance);
    stream.Write(slot.uQuantity);
  }
  writeFilters(stream, pContainer ? pContainer->m_vecFilters : std::vector<Uuid>());
}

bool Container2::readDatabaseData(BitStream& stream, bool) {
  uint16_t uSize = 0, uStack = 0;
  if (!stream.Read(uSize) || !stream.Read(uStack)) return false;
  // A slot takes 176 bits, so a claim of 100 slots needs 17600 unread bits before anything is
  // allocated for them.
  if (uint64_t(uSize) * kSlotBits > stream.GetNumberOfUnreadBits()) {
    RW_LOG_ERROR("Container ", getId(), " claims ", uSize, " slots, more than its record holds");
    return false;
  }
  // A stored stack size of 0 sets no limit below what a 16-bit quantity can hold.
  const uint16_t uStackSize = uStack == 0 ? 0xFFFF : uStack;
  std::vector<ContainerSlot> vecSlots(uSize);
  for (ContainerSlot& slot : vecSlots) {
    ContainerSlot read;
    if (!stream.Read(read.uuid) || !stream.Read(read.uInstance) || !stream.Read(read.uQuantity)) return false;
    // A refused slot still occupies its index, so the slots after it keep their places.
    slot = validated(read, uStackSize);
  }
  std::vector<Uuid> vecFilters;
  if (!readFilters(stream, vecFilters)) return false;
  // The members are set only once the whole record has been read, so a failure part way changes
  // none of them.
  m_uReadSize = uSize;
  m_uReadStackSize = uStackSize;
  m_vecReadSlots = std::move(vecSlots);
  m_vecReadFilters = std::move(vecFilters);
  return true;
}

void Container2::updateNetworkChanges() const {
  // A second comparison at the same revision would find the copy already updated and leave later
  // users an empty list.
  if (m_iChangeListRevision == getRevision()) return;
  m_iChangeListRevision = getRevision();
  m_vecChanges.clear();
  const Container* pContainer = managedContainer(getId());
  const uint16_t uSize = pContainer ? pContainer->getSize() : 0;
  // Added slots start empty in the copy, so on the first call just the slots that hold something
  // are listed.
  m_vecNetworkCopy.resize(uSize);
  for (uint16_t i = 0; i < uSize; ++i) {
    if (sameSlot(m_vecNetworkCopy[i], pContainer->getSlot(i))) continue;
    m_vecChanges.push_back({pContainer->getSlot(i), i});
    m_vecNetworkCopy[i] = pContainer->getSlot(i);
  }
  const std::vector<Uuid> vecFilters = pContainer ? pContainer->m_vecFilters : std::vector<Uuid>();
  // The order of the filters counts: the same filters rearranged are sent again.
  m_bFiltersChanged = vecFilters != m_vecNetworkFilters;
  if (m_bFiltersChanged) m_vecNetworkFilters = vecFilters;
}

void Container2::writeState(BitStream& stream, bool bToDatabase) const {
  if (bToDatabase) return;
  // Every user written at this revision gets the same changes.
  updateNetworkChanges();
  stream.Write(uint16_t(m_vecChanges.size()));
  for (const SlotChange& change : m_vecChanges) {
    stream.Write<Uuid>(change.slot.uuid);
    stream.Write(change.slot.uInstance);
    stream.Write(change.slot.uQuantity);
    stream.Write(change.uIndex);
  }
  stream.WriteBool(m_bFiltersChanged);
  if (m_bFiltersChanged) writeFilters(stream, m_vecNetworkFilters);
}

void Container2::readState(BitStream& stream, bool bFromDatabase) {
  if (bFromDatabase) {
    bumpRevision();
    return;
  }
  Container* pContainer = managedContainer(getId());
  uint16_t uCount = 0;
  stream.Read(uCount);
  for (uint32_t i = 0; i < uCount; ++i) {
    ContainerSlot slot;
    uint16_t uIndex = 0;
    // The index is read even when no container takes the slot, which keeps the stream in step. A
    // record that ends early keeps the slots already applied.
    if (!stream.Read(slot.uuid) || !stream.Read(slot.uInstance) || !stream.Read(slot.uQuantity) ||
        !stream.Read(uIndex))
      break;
    if (pContainer && uIndex < pContainer->getSize())
      pContainer->setSlot(uIndex, validated(slot, pContainer->getStackSize()));
  }
  bool bFiltersChanged = false;
  if (stream.ReadBit(bFiltersChanged) && bFiltersChanged) {
    std::vector<Uuid> vecFilters;
    if (readFilters(stream, vecFilters) && pContainer) pContainer->m_vecFilters = std::move(vecFilters);
  }
  bumpRevision();
}
