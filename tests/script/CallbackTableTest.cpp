// The callback tables built at start-up: each script type's list has its length and its order,
// every descriptor carries the hash of its own name and the side its prefix names, and the name
// hash gives the known values.
#include "script/LuaCallRecord.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace callback_table_test {

namespace {

// Walks the callback tables the program builds and checks them entry by entry against fixed sizes,
// end names and hashes. A table is a plain array closed by an entry with a null name, so listOf
// turns it into a vector of pointers, and a null table gives an empty one. The first test gathers
// names from the class tables and the generic list into one set, which then shows that different
// names hash differently. The second test pins the hash itself to literal values.
std::vector<const LuaCallbackDescriptor*> listOf(const LuaCallbackDescriptor* pTable) {
  std::vector<const LuaCallbackDescriptor*> vecList;
  for (; pTable != nullptr && pTable->szName != nullptr; ++pTable)
    vecList.push_back(pTable);
  return vecList;
}

TEST(CallbackTables, EachScriptTypeListsItsCallbacksInOrderWithTheHashOfTheirNames) {
  struct Case {
    uint8_t uClass;
    size_t uSize;
    const char* szFirst;
    const char* szLast;
  } cases[] = {
      {1, 21, "server_onUnload", "client_canCarry"},
      {2, 6, "client_onEquip", "client_canEquip"},
      {3, 13, "server_onCellCreated", "server_onProjectileFire"},
      {4, 9, "client_onLoadingScreenLifted", nullptr},
      {5, 8, "client_onProjectile", "client_canInteract"},
      {6, 15, "client_onInteract", "server_canErase"},
      {7, 10, "client_onInteract", "server_onInventoryChanges"},
      {8, 7, "server_onProjectile", "server_onCharacterChangedColor"},
      {9, 0, nullptr, nullptr},
  };
  // Names recur across script types, so the set grows slower than the total: 89 class entries and
  // 10 generic ones come to 65 distinct names.
  std::set<std::string> setNames;
  size_t uTotal = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.uClass));
    const std::vector<const LuaCallbackDescriptor*> vecList = listOf(LuaClassCallbacks::getTable(c.uClass));
    // Has to stop the test on a mismatch, because front() and back() below need a non-empty list;
    // type 9 has no entries and null end names, so it skips both.
    ASSERT_EQ(vecList.size(), c.uSize);
    uTotal += vecList.size();
    if (c.szFirst != nullptr) {
      EXPECT_STREQ(vecList.front()->szName, c.szFirst);
    }
    if (c.szLast != nullptr) {
      EXPECT_STREQ(vecList.back()->szName, c.szLast);
    }
    for (const LuaCallbackDescriptor* pDesc : vecList) {
      const std::string sName = pDesc->szName;
      setNames.insert(sName);
      EXPECT_EQ(pDesc->uClassId, c.uClass) << sName;
      EXPECT_EQ(pDesc->uHash, luaNameHash(sName)) << sName;
      // Searching backwards from position 0 can only match at the start, which makes this a prefix
      // test.
      EXPECT_EQ(pDesc->uServerFlag, sName.rfind("server_", 0) == 0 ? 1u : 0u) << sName;
      EXPECT_NE(pDesc->fnDispatch, nullptr) << sName;
      // Compares addresses, so a name listed twice within one type would fail at its second entry.
      EXPECT_EQ(LuaClassCallbacks::find(c.uClass, sName), pDesc) << "the first of its name";
    }
  }
  // The generic entries belong to no script type: class 0 and no dispatcher, unlike the entries
  // checked above.
  const std::vector<const LuaCallbackDescriptor*> vecGeneric = listOf(LuaBaseCallbacks::arrAll);
  ASSERT_EQ(vecGeneric.size(), 10u);
  EXPECT_STREQ(vecGeneric.front()->szName, "server_onCreate");
  EXPECT_STREQ(vecGeneric.back()->szName, "client_onClientDataUpdate");
  for (const LuaCallbackDescriptor* pDesc : vecGeneric) {
    EXPECT_EQ(pDesc->uClassId, 0u);
    EXPECT_EQ(pDesc->fnDispatch, nullptr);
    EXPECT_EQ(pDesc->uHash, luaNameHash(pDesc->szName));
    setNames.insert(pDesc->szName);
  }
  EXPECT_EQ(uTotal, 89u);
  EXPECT_EQ(setNames.size(), 65u);
  std::set<uint64_t> setHashes;
  for (const std::string& sName : setNames)
    setHashes.insert(luaNameHash(sName));
  EXPECT_EQ(setHashes.size(), setNames.size()) << "no two names share a hash";
}

TEST(CallbackTables, TheNameHashGivesItsKnownValues) {
  EXPECT_EQ(luaNameHash(""), 0u);
  EXPECT_EQ(luaNameHash("a"), 97u);
  // The value fits multiplying by 101 and adding the next byte: 97 * 101 + 98 = 9895, then 9895 *
  // 101 + 99 = 999494, which is 0xF4046.
  EXPECT_EQ(luaNameHash("abc"), 0xF4046u);
  EXPECT_EQ(luaNameHash("server_onCreate"), 0xB97E368056DC0BDFu);
  EXPECT_EQ(luaNameHash("server_onCellCreated"), 0x094CDA4F2CFE877Bu);
  // Bytes above 0x7f count as negative.
  EXPECT_EQ(luaNameHash("\xff"), uint64_t(-1));
}

} // namespace

} // namespace callback_table_test
