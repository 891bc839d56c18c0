// A unit that goes: a destroyed unit's script storage record goes with it on the host; an
// unloaded one keeps it for its return, and a client never removes it.
#include "core/blob/BlobDataManager.h"
#include "network/NetObjManager.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "unit/Unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace unit_clean_up_test {

namespace {

// A removal is kept as a deletion record (the save drops the row): the value is what tells.
bool holds(BlobDataManager& storage, const BlobDataKey& key) {
  const uint8_t* pValue = nullptr;
  uint32_t uSize = 0;
  return storage.getData(key, pValue, uSize) == BlobDataManager::Result::Success;
}

TEST(UnitCleanUp, ADestroyedUnitOnTheHostTakesItsScriptStorageAlong) {
  struct Case {
    const char* szName;
    bool bHost;
    bool bDestroyed; // else unloaded
    bool bKept;
  };
  const Case arrCases[] = {
      {"destroyed on the host", true, true, false},
      {"unloaded on the host", true, false, true},
      {"destroyed on a client", false, true, true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::optional<NetObjManager> host;
    host.emplace(); // the host stores the records
    ScriptDataManager storage;
    const BlobDataKey key(LuaManager::getStorageChannel(LuaScriptClassId::Unit), 7);
    const BlobDataKey other(LuaManager::getStorageChannel(LuaScriptClassId::Unit), 8);
    const char szValue[] = "kept";
    storage.setRawData(key, 1, 0, szValue, sizeof(szValue));
    storage.setRawData(other, 1, 0, szValue, sizeof(szValue));
    if (!c.bHost) host.reset();
    auto pUnit = std::make_shared<Unit>(7, -1);
    pUnit->m_iPublicDataRef = -2;
    if (c.bDestroyed)
      pUnit->setWantsDestroy();
    else
      pUnit->setWantsUnload();
    pUnit->cleanUp();
    EXPECT_EQ(holds(storage, key), c.bKept);
    EXPECT_TRUE(holds(storage, other)) << "another unit's record stays";
    EXPECT_EQ(pUnit->m_iPublicDataRef, -2);
    EXPECT_EQ(pUnit->m_iScriptRef, -2);
  }
}

} // namespace

} // namespace unit_clean_up_test
