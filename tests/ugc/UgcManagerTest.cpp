// The content manager over real folders: description ids, the cache file (and its refusal when
// malformed), lookups, listener dispatch, and the local workshop folder.
#include "ugc/UgcManager.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "ugc/ProgressionManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"

#include "core/io/ReplaceFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <json/json.h>
#include <set>
#include <sstream>
#include <string>

namespace ugc_manager_test {

namespace {

// Binary mode matters here because several tests compare a file byte for byte with the text
// written to it.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// The stream operator throws on text that is not JSON, so a test that reads back a badly written
// file fails here and does not go on with an empty value.
Json::Value parse(const std::string& sText) {
  Json::Value root;
  std::istringstream stream(sText);
  stream >> root;
  return root;
}

// Three different ids in the form that loading keeps, so a test can look content up by the
// constant it wrote into the description.
constexpr const char* kIdA = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
constexpr const char* kIdB = "0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02";
constexpr const char* kIdC = "2d4f6a8c-0e1f-4a3b-9c5d-7e9f1a2b3c03";

class UgcManagerTest : public testing::Test {
protected:
  // Writes a folder holding nothing but its description and returns the folder's path. Calling it
  // again with the same names replaces the description and leaves other files there alone.
  std::filesystem::path item(const std::string& sFolder, const std::string& sName,
                             const std::string& sDescription) {
    const std::filesystem::path path = m_dir / sFolder / sName;
    writeFile(path / "description.json", sDescription);
    return path;
  }
  // The name goes in unescaped, so it must not hold quotes or backslashes. Type 3 is a tile. One
  // test inserts a member right after the opening brace, so the text has to keep starting with it.
  static std::string description(const std::string& sName, const std::string& sLocalId) {
    return "{ \"name\": \"" + sName + "\", \"type\": 3, \"version\": 1, \"localId\": \"" + sLocalId + "\" }";
  }
  // Lies in the test's own folder and does not exist until a test writes it or a manager saves it.
  std::string cacheFile() const { return (m_dir / "ugccache.json").string(); }

  // Outlives the managers, which are local to the test bodies: the fixture is destroyed only after
  // the body has returned.
  DirectoryManager m_directoryManager;
  TempDir m_dir;
};

// The cast in the loop is needed because tolower is undefined for negative values, which a plain
// char can hold. Used where the file's spelling of an id may differ from Uuid's lower-case text.
std::string lowerCase(std::string sText) {
  for (char& c : sText)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return sText;
}

// A description without a readable local id is refused (its file left as it was); one that reads
// but is not a lower-case version-4 uuid gets a new one, written back.
TEST_F(UgcManagerTest, LocalIdsAreRefusedWhenMissingAndRenewedWhenNotLowerCaseVersion4) {
  enum class Outcome { Kept, Renewed, Refused };
  struct Case {
    const char* szLocalId; // null: no member at all
    Outcome eOutcome;
  };
  // Counting from 0, character 14 is the version digit and character 19 the variant digit, which
  // must be 8, 9, a or b. The all-zero id has the right shape but is refused, not renewed. Letter
  // case is checked everywhere except in the variant digit, so "Ba36" is kept while the fully
  // upper-case id is not.
  const Case cases[] = {
      {kIdA, Outcome::Kept},
      {nullptr, Outcome::Refused},
      {"not a uuid", Outcome::Refused},
      {"00000000-0000-0000-0000-000000000000", Outcome::Refused},
      {"6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a0", Outcome::Refused},  // 35 characters
      {"6f1b1f0e-8d47-1f4e-9a36-3b2b1c7f0a01", Outcome::Renewed}, // a version-1 uuid
      {"6F1B1F0E-8D47-4F4E-9A36-3B2B1C7F0A01", Outcome::Renewed}, // upper-case digits
      {"6f1b1f0e-8d47-4f4e-7a36-3b2b1c7f0a01", Outcome::Renewed}, // variant digit 7
      {"6f1b1f0e-8d47-4f4e-ca36-3b2b1c7f0a01", Outcome::Renewed}, // variant digit c
      {"6f1b1f0e-8d47-4f4e-8a36-3b2b1c7f0a01", Outcome::Kept},
      {"6f1b1f0e-8d47-4f4e-ba36-3b2b1c7f0a01", Outcome::Kept},
      {"6f1b1f0e-8d47-4f4e-Ba36-3b2b1c7f0a01", Outcome::Kept}, // an upper-case variant digit passes
  };
  int iIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szLocalId ? c.szLocalId : "(none)");
    const std::string sText =
        c.szLocalId ? description("x", c.szLocalId) : std::string("{ \"name\": \"x\" }");
    // A folder for each case, so an id written back by one case cannot reach the next.
    const std::filesystem::path folder = item("Mods", "item" + std::to_string(iIndex++), sText);
    // Loading without a registry tests the description alone; the cases may share ids because
    // nothing here checks for duplicates.
    UgcBase content;
    if (c.eOutcome == Outcome::Refused) {
      EXPECT_FALSE(content.load(folder.string(), false, 0));
      EXPECT_EQ(readAll(folder / "description.json"), sText);
      continue;
    }
    ASSERT_TRUE(content.load(folder.string(), false, 0));
    EXPECT_FALSE(content.m_idPair.m_localId.isNil());
    // Read back from disk, since a renewed id has to be in the file too: otherwise the content
    // would get yet another id on the next load. Lower-casing covers the kept "Ba36" case, where
    // the file still has the capital.
    const Json::Value written = parse(readAll(folder / "description.json"));
    EXPECT_EQ(lowerCase(written["localId"].asString()), content.m_idPair.m_localId.toString());
    EXPECT_EQ(written["name"].asString(), "x");
    if (c.eOutcome == Outcome::Kept) {
      EXPECT_EQ(content.m_idPair.m_localId.toString(), lowerCase(c.szLocalId));
      EXPECT_EQ(readAll(folder / "description.json"), sText) << "a kept id is not written again";
    } else {
      EXPECT_NE(content.m_idPair.m_localId.toString(), c.szLocalId);
      // The new id must itself be of version 4, or the next load would renew it again.
      EXPECT_EQ(content.m_idPair.m_localId.toString()[14], '4');
    }
  }
}

// A description without "type" is a blueprint's; a type no kind has is refused by name.
TEST_F(UgcManagerTest, ADescriptionsTypeNamesItsKindOrRefusesIt) {
  // szType is pasted into the description as it stands, so "\"Tile\"" is a JSON string and "3" a
  // number; both name the tile kind. Names are matched with their letter case, so "blueprint" is
  // as unknown as "Something".
  const struct {
    const char* szType; // the JSON text of the member; null: none
    bool bLoads;
    uint32_t uKind;
  } cases[] = {
      {nullptr, true, UgcContentType::Blueprint},
      {"\"Tile\"", true, UgcContentType::Tile},
      {"3", true, UgcContentType::Tile},
      {"\"blueprint\"", false, 0},
      {"\"Something\"", false, 0},
      {"42", false, 0},
  };
  int iIndex = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szType ? c.szType : "(none)");
    const std::string sType = c.szType ? std::string(", \"type\": ") + c.szType : std::string();
    const std::filesystem::path folder =
        item("Types", "item" + std::to_string(iIndex++),
             std::string("{ \"name\": \"x\", \"localId\": \"") + kIdA + "\"" + sType + " }");
    // A new capture for each case keeps an earlier case's message from satisfying this one.
    LogCapture log;
    UgcBase content;
    EXPECT_EQ(content.load(folder.string(), false, 0), c.bLoads);
    if (c.bLoads) {
      EXPECT_EQ(content.m_uKind, c.uKind);
    } else {
      // The message shows the type without its JSON quotes: "\"Something\"" has 11 characters and
      // the 9 between the quotes are compared, while 42 is compared as it is. szType cannot be
      // null here, as the case without a type loads.
      const std::string sShown =
          c.szType[0] == '"' ? std::string(c.szType + 1, strlen(c.szType) - 2) : c.szType;
      EXPECT_TRUE(log.contains("Unknown UGC type: " + sShown)) << log.all();
    }
  }
}

TEST_F(UgcManagerTest, MalformedDescriptionIsRefusedAndLeftAlone) {
  const std::filesystem::path folder = item("Mods", "broken", "{ \"name\": ");
  UgcManager manager(cacheFile(), "");
  // The broken folder is skipped without an exception or a failed registration; it simply adds no
  // content, and the user's file keeps its bytes so that it can still be repaired by hand.
  manager.registerContentFolder((m_dir / "Mods").string());
  EXPECT_TRUE(manager.getActiveContents().empty());
  EXPECT_EQ(readAll(folder / "description.json"), "{ \"name\": ");
}

TEST_F(UgcManagerTest, ContentIsFoundByIdAndItsKeyResolvesToItsFolder) {
  const std::filesystem::path folderA = item("Content", "a", description("A", kIdA));
  const std::filesystem::path folderB = item("Blueprints", "b", description("B", kIdB));
  // The second constructor argument is the manager's own folder. Content below it counts as built
  // in, as the flags of A and B show.
  UgcManager manager(cacheFile(), (m_dir / "Content").generic_string());
  manager.registerContentFolder(manager.getOwnFolder());
  manager.registerContentFolder((m_dir / "Blueprints").generic_string());
  // A folder that does not exist may be registered; it adds nothing and raises no error.
  manager.registerContentFolder((m_dir / "Missing").generic_string());

  const auto vecContents = manager.getActiveContents();
  // The contents come in the order in which their folders were registered, and the checks by index
  // depend on that.
  ASSERT_EQ(vecContents.size(), 2u);
  EXPECT_EQ(vecContents[0]->m_sName, "A");
  EXPECT_TRUE(vecContents[0]->m_bBuiltIn);
  EXPECT_FALSE(vecContents[1]->m_bBuiltIn);
  EXPECT_EQ(vecContents[0]->m_uKind, 3u);
  EXPECT_EQ(vecContents[0]->getJsonVersion(), 1u);

  Uuid idB;
  ASSERT_TRUE(Uuid::tryParse(kIdB, idB));
  EXPECT_EQ(manager.getContentByLocalId(idB), vecContents[1]);
  EXPECT_EQ(manager.getContent(UgcIdPair{0, idB}), vecContents[1]);
  // Both contents have file id 0 here, yet the empty pair finds neither: a zero file id and a nil
  // local id mean "not given" and are not compared.
  EXPECT_EQ(manager.getContent(UgcIdPair{}), nullptr);
  EXPECT_EQ(manager.getContentByLocalId(Uuid::generateRandom()), nullptr);

  EXPECT_EQ(vecContents[1]->m_sDirectoryKey, std::string("$CONTENT_") + kIdB);
  // Only the key at the front is replaced by the folder. No blueprint.json was written, so
  // resolving a path says nothing about whether the file exists.
  EXPECT_EQ(DirectoryManager::resolvePath(vecContents[1]->m_sDirectoryKey + "/blueprint.json"),
            folderB.generic_string() + "/blueprint.json");
}

// What the menus and editors read of a description, the dependencies a content writes (named by
// the registry, never itself), its tile and world listings and its folder key, which leaves with
// the registry.
TEST_F(UgcManagerTest, DescriptionMembersDependenciesListingsAndTheFolderKey) {
  item("Content", "a",
       std::string(
           "{ \"name\": \"A\", \"type\": 3, \"version\": 1, \"allow_add_mods\": false, \"count\": 2, ") +
           "\"tags\": [\"x\"], \"localId\": \"" + kIdA + "\" }");
  const std::filesystem::path folderB = item("Content", "b", description("B", kIdB));
  writeFile(folderB / "Tiles" / "hill.tile", "tile");
  writeFile(folderB / "Tiles" / "notes.txt", "text");
  std::string sKeyB;
  {
    // The manager lives in its own block so that the test can look at the folder key after it is
    // gone.
    UgcManager manager(cacheFile(), "");
    manager.registerContentFolder((m_dir / "Content").generic_string());
    Uuid idA, idB;
    ASSERT_TRUE(Uuid::tryParse(kIdA, idA) && Uuid::tryParse(kIdB, idB));
    const std::shared_ptr<UgcBase> pA = manager.getContentByLocalId(idA);
    const std::shared_ptr<UgcBase> pB = manager.getContentByLocalId(idB);
    ASSERT_TRUE(pA && pB);

    EXPECT_FALSE(pA->getDescriptionBool("allow_add_mods"));
    // The value is the number 2, which reads as true: any non-zero number does, not just a JSON
    // boolean.
    EXPECT_TRUE(pA->getDescriptionBool("count"));
    EXPECT_TRUE(pB->getDescriptionBool("allow_add_mods")) << "missing reads as true";
    EXPECT_EQ(pA->getDescriptionValue("tags")[0].asString(), "x");
    EXPECT_TRUE(pA->getDescriptionValue("missing").isNull());

    const Uuid unknown = Uuid::generateRandom();
    // Three ids go in and two come out. The content's own id is dropped, B gets its name from the
    // registry, and the unknown one is kept with its file id 7 but has no name to write.
    ASSERT_TRUE(pA->setDependencies({UgcIdPair{0, idA}, UgcIdPair{0, idB}, UgcIdPair{7, unknown}}));
    const Json::Value written = parse(readAll(m_dir / "Content" / "a" / "description.json"));
    ASSERT_EQ(written["dependencies"].size(), 2u) << "its own id is left out";
    EXPECT_EQ(written["dependencies"][0]["localId"].asString(), kIdB);
    EXPECT_EQ(written["dependencies"][0]["name"].asString(), "B");
    EXPECT_EQ(written["dependencies"][1]["fileId"].asUInt64(), 7u);
    EXPECT_FALSE(written["dependencies"][1].isMember("name"));
    EXPECT_EQ(written["allow_add_mods"].asBool(), false) << "the rest of the description stays";
    // With only its own id given, nothing is left to list. The check accepts both a member that is
    // null and one that is absent.
    ASSERT_TRUE(pA->setDependencies({UgcIdPair{0, idA}}));
    EXPECT_TRUE(parse(readAll(m_dir / "Content" / "a" / "description.json"))["dependencies"].isNull());

    EXPECT_TRUE(pA->listTiles().empty());
    // The tile folder is set by hand to a folder of the test's own. The listing follows whatever
    // key path this field holds and takes tile files only, so one of the two files there is found.
    pB->m_sTilesFolder = pB->m_sDirectoryKey + "/Tiles";
    const std::vector<std::string> vecTiles = pB->listTiles();
    ASSERT_EQ(vecTiles.size(), 1u);
    EXPECT_NE(vecTiles[0].find("hill.tile"), std::string::npos);
    EXPECT_TRUE(pB->listWorlds().empty());

    // Copied out because the content leaves with the manager at the end of this block, while the
    // key is still needed after it.
    sKeyB = pB->m_sDirectoryKey;
    std::string sFolder;
    EXPECT_TRUE(DirectoryManager::getDirectoryForKey(sKeyB, sFolder));
  }
  std::string sFolder;
  EXPECT_FALSE(DirectoryManager::getDirectoryForKey(sKeyB, sFolder));
}

TEST_F(UgcManagerTest, SecondItemWithTheSameLocalIdIsRefused) {
  item("Mods", "a", description("A", kIdA));
  item("Mods", "b", description("B", kIdA));
  UgcManager manager(cacheFile(), "");
  manager.registerContentFolder((m_dir / "Mods").string());
  // The first one found keeps the id. The second is dropped and does not replace it, so an id
  // never stands for two folders at once.
  ASSERT_EQ(manager.getActiveContents().size(), 1u);
  EXPECT_EQ(manager.getActiveContents()[0]->m_sName, "A");
}

// Puts all events into one string, so a single comparison checks their number, their order and
// whether each was an addition or a removal.
class RecordingListener : public UgcListener {
public:
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override {
    m_sEvents += "+" + pContent->m_sName;
  }
  void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) override {
    m_sEvents += "-" + pContent->m_sName;
  }
  std::string m_sEvents;
};

TEST_F(UgcManagerTest, ListenersHearEachChangeOnce) {
  item("Mods", "a", description("A", kIdA));
  item("Mods", "b", description("B", kIdB));
  UgcManager manager(cacheFile(), "");
  RecordingListener listener;
  manager.addListener(&listener);
  manager.registerContentFolder((m_dir / "Mods").string());
  // Additions are waiting at this point, but this call delivers removals only, so the listener
  // hears nothing yet.
  manager.dispatchRemovedContent();
  EXPECT_EQ(listener.m_sEvents, "");
  manager.dispatchAddedContent();
  // The second call finds nothing waiting: a delivered change is not sent again, which is what
  // keeps "+A+B" from doubling.
  manager.dispatchAddedContent();
  EXPECT_EQ(listener.m_sEvents, "+A+B");

  Uuid idA;
  ASSERT_TRUE(Uuid::tryParse(kIdA, idA));
  manager.removeContent(idA);
  // Removal takes the same two steps as addition: removeContent records it and the dispatch tells
  // the listeners. The second dispatch must again be silent.
  manager.dispatchRemovedContent();
  manager.dispatchRemovedContent();
  EXPECT_EQ(listener.m_sEvents, "+A+B-A");
  EXPECT_EQ(manager.getContentByLocalId(idA), nullptr);
}

TEST_F(UgcManagerTest, CacheKeepsFileIdsAndEntriesOfItemsNotSeenThisRun) {
  const std::filesystem::path workshop = m_dir / "Workshop";
  item("Workshop", "4242", description("W", kIdA));
  item("Mods", "b", description("B", kIdB));
  {
    UgcManager manager(cacheFile(), "");
    manager.registerContentFolder((m_dir / "Mods").string());
    SteamWorkshopManager workshopManager(workshop.string());
    // Here the manager learns of the workshop items; the folder name 4242 becomes the item's file
    // id, which the cache then has to remember.
    workshopManager.init(manager);
    ASSERT_EQ(manager.getActiveContents().size(), 2u);
    ASSERT_TRUE(manager.saveCache());
  }
  const Json::Value saved = parse(readAll(cacheFile()));
  ASSERT_EQ(saved["contents"].size(), 2u);

  // A later run that only sees the mods folder still writes the workshop item's entry back.
  UgcManager manager(cacheFile(), "");
  // This manager finds one content but writes two entries. Entries read from the old cache and not
  // matched by content are carried over, or the file ids of items missing for a while would be
  // lost.
  manager.registerContentFolder((m_dir / "Mods").string());
  ASSERT_TRUE(manager.saveCache());
  const Json::Value again = parse(readAll(cacheFile()));
  ASSERT_EQ(again["contents"].size(), 2u);
  bool bFound = false;
  for (const Json::Value& entry : again["contents"])
    if (entry["fileId"].asUInt64() == 4242) bFound = entry["localId"].asString() == kIdA;
  EXPECT_TRUE(bFound) << again.toStyledString();

  // The cached file id comes back for the item's folder even without the workshop.
  UgcManager third(cacheFile(), "");
  // Registered as an ordinary folder, so the folder name is not read as a file id. The 4242 can
  // only come from the cache entry with the same path.
  third.registerContentFolder(workshop.string());
  EXPECT_NE(third.getContent(UgcIdPair{4242, Uuid()}), nullptr);
}

// A content's file id: the workshop item it came from, else its description's "fileId" (a published
// content of the user's), else what the cache remembers for its folder; a "fileId" that is no whole
// number names no item.
TEST_F(UgcManagerTest, AContentsFileIdComesFromItsItemThenItsDescriptionThenTheCache) {
  // The cases in order of precedence: item 91 beats "77" in the description, "77" beats 55 in the
  // cache, and 55 is used only if the description has no such member. A negative number and a
  // quoted one both leave the file id at 0.
  const struct {
    const char* szFileId; // the description's member as written; null: none
    uint64_t uCached;     // the cache's entry for the folder (0: none)
    uint64_t uItem;       // the workshop item it was added as (0: a local folder)
    uint64_t uExpected;
  } kCases[] = {
      {"77", 0, 0, 77},    {"77", 55, 0, 77}, {nullptr, 55, 0, 55}, {"-3", 0, 0, 0},
      {"\"77\"", 0, 0, 0}, {"77", 0, 91, 91}, {nullptr, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.szFileId ? c.szFileId : "none") + " cached " + std::to_string(c.uCached));
    // Folder and cache are both cleared, since a file id remembered from the previous case would
    // otherwise turn up in this one.
    std::filesystem::remove_all(m_dir / "Mods");
    std::filesystem::remove(cacheFile());
    const std::string sFolder = (m_dir / "Mods" / "a").generic_string();
    std::string sDescription = description("A", kIdA);
    // Position 1 is just after the opening brace, so the text becomes { "fileId": 77, "name": and
    // so on.
    if (c.szFileId) sDescription.insert(1, std::string(" \"fileId\": ") + c.szFileId + ",");
    item("Mods", "a", sDescription);
    // Written before the manager is made, because the manager takes in the cache at construction.
    // The path has to be spelled exactly as the folder passed in below, with forward slashes, as
    // the entry is found by it.
    if (c.uCached != 0)
      writeFile(cacheFile(), "{ \"contents\": [ { \"path\": \"" + sFolder + "\", \"localId\": \"" + kIdA +
                                 "\", \"fileId\": " + std::to_string(c.uCached) + ", \"version\": 1 } ] }");
    UgcManager manager(cacheFile(), "");
    const std::shared_ptr<UgcBase> pContent = manager.addContentItem(sFolder, c.uItem);
    ASSERT_NE(pContent, nullptr);
    EXPECT_EQ(pContent->m_idPair.m_uFileId, c.uExpected);
    // File id 0 means none, so such content cannot be looked up by it.
    if (c.uExpected != 0) {
      EXPECT_EQ(manager.getContent(UgcIdPair{c.uExpected, Uuid()}), pContent);
    }
  }
}

TEST_F(UgcManagerTest, IdPairsAreCompletedFromKnownContentAndRepeatedFileIdsDropped) {
  UgcManager manager(cacheFile(), "");
  ASSERT_NE(manager.addContentItem(item("Workshop", "4242", description("W", kIdA)).string(), 4242), nullptr);
  manager.registerContentFolder((m_dir / "Mods").string());
  const Uuid idA = Uuid::fromString(kIdA);
  const Uuid unknown = Uuid::fromString(kIdB);
  // Traced through: {0, A} gains 4242 from the known content, {4242, nil} then repeats that file
  // id and goes, {0, B} and {99, nil} are unknown and stay, and the last pair repeats 4242 and
  // goes as well. Three pairs are left, in their old order.
  std::vector<UgcIdPair> pairs = {{0, idA}, {4242, Uuid()}, {0, unknown}, {99, Uuid()}, {4242, idA}};
  EXPECT_TRUE(manager.completeIdPairs(pairs));
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].m_uFileId, 4242u); // the local id's file id
  EXPECT_EQ(pairs[0].m_localId, idA);
  EXPECT_EQ(pairs[1].m_localId, unknown); // unknown content stays as it was
  EXPECT_EQ(pairs[1].m_uFileId, 0u);
  EXPECT_EQ(pairs[2].m_uFileId, 99u);
  EXPECT_TRUE(pairs[2].m_localId.isNil());
  // The result says whether anything was changed. A second pass finds nothing more to complete or
  // drop, so callers may repeat the call.
  EXPECT_FALSE(manager.completeIdPairs(pairs));
}

TEST_F(UgcManagerTest, MalformedCacheIsRefusedAndNeverOverwritten) {
  // Text cut short, a root that is not an object, "contents" that is not an array, and an empty
  // file. An existing empty file is refused, whereas a file that is not there counts as a fresh
  // start.
  for (const char* szCache : {"{ \"contents\": [ ", "[]", "{ \"contents\": 5 }", ""}) {
    SCOPED_TRACE(szCache);
    writeFile(cacheFile(), szCache);
    item("Mods", "a", description("A", kIdA));
    UgcManager manager(cacheFile(), "");
    manager.registerContentFolder((m_dir / "Mods").string());
    EXPECT_TRUE(manager.isCacheRefused());
    // Once the cache is refused, saving fails for that manager even though it has content to
    // record. Writing would replace entries that may still be recovered from the damaged file.
    EXPECT_FALSE(manager.saveCache());
    EXPECT_EQ(readAll(cacheFile()), szCache);
  }
}

// A cache of names alone (each a content's local id with its "name") is read; members that name
// no local id in its lower-case form, or hold no name text, are passed over.
TEST_F(UgcManagerTest, ACacheOfNamesAloneIsReadAndItsNamesAreWrittenBack) {
  std::string sUpper = kIdB;
  for (char& c : sUpper)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  // Four members, of which only the first is usable: the second spells its id in capitals, the
  // third names no id, and the fourth has a number for its name. A bad member does not make the
  // whole cache refused.
  writeFile(cacheFile(), std::string("{ \"") + kIdA + "\": { \"name\": \"Old mod\" }, \"" + sUpper +
                             "\": { \"name\": \"Shouting\" }, \"nonsense\": { \"name\": \"x\" }, \"" + kIdC +
                             "\": { \"name\": 5 } }");
  UgcManager manager(cacheFile(), "");
  EXPECT_FALSE(manager.isCacheRefused());
  EXPECT_EQ(manager.getCachedName(Uuid::fromString(kIdA)), "Old mod");
  EXPECT_EQ(manager.getCachedName(Uuid::fromString(kIdB)), "");
  EXPECT_EQ(manager.getCachedName(Uuid::fromString(kIdC)), "");
  // Saving keeps the one name that was read and drops what was passed over, so the file is tidied
  // by the first save.
  ASSERT_TRUE(manager.saveCache());
  const Json::Value saved = parse(readAll(cacheFile()));
  EXPECT_EQ(saved[kIdA]["name"].asString(), "Old mod");
  EXPECT_FALSE(saved.isMember("nonsense"));
}

TEST_F(UgcManagerTest, MissingCacheIsCreatedOnSave) {
  UgcManager manager(cacheFile(), "");
  EXPECT_FALSE(manager.isCacheRefused());
  ASSERT_TRUE(manager.saveCache());
  // An array is written even when there is no content, which is the shape the next run accepts.
  EXPECT_TRUE(parse(readAll(cacheFile()))["contents"].isArray());
  // The cache is written under a second name and then put in place of the old file; that second
  // file must not be left behind after a successful save.
  EXPECT_FALSE(std::filesystem::exists(FileUtil::replacingPath(cacheFile())));
}

TEST_F(UgcManagerTest, WorkshopItemsAreFolderNamedByFileId) {
  const std::filesystem::path workshop = m_dir / "Workshop";
  item("Workshop", "100", description("Hundred", kIdA));
  // A folder name has to be a number as a whole: "12abc" is not taken as item 12. Both of these
  // folders are ignored, so their shared local id does not matter.
  item("Workshop", "notanid", description("Other", kIdB));
  item("Workshop", "12abc", description("Other", kIdB));
  UgcManager manager(cacheFile(), "");
  SteamWorkshopManager workshopManager(workshop.string());
  workshopManager.init(manager);
  ASSERT_EQ(manager.getActiveContents().size(), 1u);
  EXPECT_EQ(manager.getContent(UgcIdPair{100, Uuid()})->m_sName, "Hundred");

  // The state covers the whole list: one missing item, 200, makes it Failed although 100 is there,
  // and an empty list is Complete because nothing is waited for.
  EXPECT_EQ(workshopManager.getDownloadState({100}).uCode, SteamWorkshopManager::Complete);
  EXPECT_EQ(workshopManager.getDownloadState({}).uCode, SteamWorkshopManager::Complete);
  EXPECT_EQ(workshopManager.getDownloadState({100, 200}).uCode, SteamWorkshopManager::Failed);

  // An unknown file id and an unknown local id both give a result other than zero. The item is
  // only placed in the folder afterwards, so the later success for 200 shows that the failure was
  // not remembered.
  EXPECT_NE(manager.installContents({UgcIdPair{200, Uuid()}}), 0);
  Uuid unknown = Uuid::generateRandom();
  EXPECT_NE(manager.installContents({UgcIdPair{0, unknown}}), 0);
  EXPECT_EQ(manager.installContents({UgcIdPair{100, Uuid()}}), 0);

  // An item placed later is installed on demand, and picked up by the update on its own.
  item("Workshop", "200", description("Two hundred", kIdB));
  EXPECT_EQ(manager.installContents({UgcIdPair{200, Uuid()}}), 0);
  item("Workshop", "300", description("Three hundred", "3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e03"));
  // The folder is scanned at intervals, not at each update: a step of 0.5 is too short to reach a
  // scan, and 2.0 more brings one about.
  workshopManager.update(0.5f);
  EXPECT_EQ(manager.getContent(UgcIdPair{300, Uuid()}), nullptr);
  workshopManager.update(2.0f);
  EXPECT_NE(manager.getContent(UgcIdPair{300, Uuid()}), nullptr);
}

// The items a game uses leave the content manager at its end and are taken up again by the next
// scan; items the game did not use, and ids of no known item, are left alone.
TEST_F(UgcManagerTest, AGamesWorkshopItemsAreLetGoAtItsEndAndFoundAgainLater) {
  const std::filesystem::path workshop = m_dir / "Workshop";
  item("Workshop", "100", description("Hundred", kIdA));
  item("Workshop", "200", description("Two hundred", kIdB));
  UgcManager manager(cacheFile(), "");
  SteamWorkshopManager workshopManager(workshop.string());
  workshopManager.init(manager);
  ASSERT_EQ(manager.getActiveContents().size(), 2u);
  // 999 is no known item and is not recorded, so the later release has only 100 to let go.
  workshopManager.useItems({100, 999});
  EXPECT_EQ(workshopManager.getItemsInUse(), (std::set<uint64_t>{100}));
  // Releasing clears three places: the set of items in use, the content manager's entry and the
  // workshop manager's own item list. The last one matters, since an item still listed there would
  // not be taken up as new by the next scan.
  workshopManager.releaseItemsInUse();
  EXPECT_TRUE(workshopManager.getItemsInUse().empty());
  EXPECT_EQ(manager.getContent(UgcIdPair{100, Uuid()}), nullptr);
  EXPECT_NE(manager.getContent(UgcIdPair{200, Uuid()}), nullptr);
  EXPECT_EQ(workshopManager.getWorkshopItems().count(100), 0u);
  // A step of 2.0 is long enough for a scan, which finds the folder that the release left on disk.
  workshopManager.update(2.0f);
  EXPECT_NE(manager.getContent(UgcIdPair{100, Uuid()}), nullptr) << "the folder is still there";
  // Nothing in use: nothing goes.
  workshopManager.releaseItemsInUse();
  EXPECT_EQ(manager.getActiveContents().size(), 2u);
}

// A queued item stays queued until it is in the workshop folder, however it is then taken up
// (the folder scan, an install on demand); one that was there already leaves at the next scan.
TEST_F(UgcManagerTest, AQueuedWorkshopItemLeavesTheQueueWhenItHasArrived) {
  const std::filesystem::path workshop = m_dir / "Workshop";
  item("Workshop", "100", description("Hundred", kIdA));
  UgcManager manager(cacheFile(), "");
  SteamWorkshopManager workshopManager(workshop.string());
  workshopManager.init(manager);
  // Four items are queued in this order and only 100 is in the folder already. It still enters the
  // queue and leaves it at the next scan, while the others keep their order.
  for (uint64_t uFileId : {400, 100, 500, 600})
    workshopManager.queueDownload(uFileId);
  EXPECT_TRUE(workshopManager.isQueuedForDownload(100));
  EXPECT_FALSE(workshopManager.isQueuedForDownload(700));
  workshopManager.update(2.0f);
  EXPECT_EQ(workshopManager.getDownloadQueue(), (std::deque<uint64_t>{400, 500, 600}));

  item("Workshop", "500", description("Five hundred", kIdB));
  // This description has no local id, so the item can never become content. It shows that leaving
  // the queue depends on arrival and not on a successful load; otherwise such an item would stay
  // queued for good.
  item("Workshop", "600", "{ \"name\": \"Six hundred\" }");
  // Installing on demand looks at the one item asked for. 500 leaves the queue at once, while 600,
  // also in the folder by now, has to wait for the next scan.
  EXPECT_EQ(manager.installContents({UgcIdPair{500, Uuid()}}), 0);
  EXPECT_EQ(workshopManager.getDownloadQueue(), (std::deque<uint64_t>{400, 600}));
  workshopManager.update(2.0f);
  EXPECT_EQ(workshopManager.getDownloadQueue(), (std::deque<uint64_t>{400}))
      << "a refused item has arrived too";
  EXPECT_TRUE(workshopManager.isQueuedForDownload(400));
}

TEST(ProgressionManagerTest, LoadsWholeNumbersAndRefusesMalformedFiles) {
  TempDir dir;
  {
    ProgressionManager manager(dir.str());
    // A file that does not exist is a success with no values, unlike the malformed one further
    // down.
    EXPECT_TRUE(manager.load());
    EXPECT_TRUE(manager.getValues().empty());
  }
  // The xp value is above what 32 bits can hold, so it must be kept in a wider type. The text and
  // the fraction are passed over without failing the load, which leaves two values.
  writeFile(dir / "progress.json", "{ \"level\": 4, \"xp\": 12000000000, \"name\": \"x\", \"ratio\": 0.5 }");
  {
    ProgressionManager manager(dir.str());
    EXPECT_TRUE(manager.load());
    EXPECT_EQ(manager.getValue("level"), 4);
    EXPECT_EQ(manager.getValue("xp"), 12000000000);
    EXPECT_EQ(manager.getValues().size(), 2u);
  }
  writeFile(dir / "progress.json", "{ \"level\": ");
  ProgressionManager manager(dir.str());
  // A new manager starts without values, and the failed load must not leave part of the file in
  // it. The file keeps its text, so nothing is lost to a later repair.
  EXPECT_FALSE(manager.load());
  EXPECT_TRUE(manager.getValues().empty());
  EXPECT_EQ(readAll(dir / "progress.json"), "{ \"level\": ");
}

} // namespace

namespace {

TEST_F(UgcManagerTest, AnItemsCharacterSetsAreFoundOnlyWhereTheFileIs) {
  const std::filesystem::path folderA = item("Content", "a", description("A", kIdA));
  const std::filesystem::path folderB = item("Content", "b", description("B", kIdB));
  writeFile(folderB / "Characters/Database/charactersets.characterdb", "{\"characterSetList\": []}");
  UgcManager manager(cacheFile(), (m_dir / "Content").generic_string());
  manager.registerContentFolder(manager.getOwnFolder());
  Uuid idA, idB;
  ASSERT_TRUE(Uuid::tryParse(kIdA, idA));
  ASSERT_TRUE(Uuid::tryParse(kIdB, idB));
  const std::shared_ptr<UgcBase> pA = manager.getContentByLocalId(idA);
  const std::shared_ptr<UgcBase> pB = manager.getContentByLocalId(idB);
  ASSERT_TRUE(pA && pB);
  // A path from an earlier search must not survive a failed one, or callers would go on to open a
  // file that is not there.
  pA->m_sCharacterSetsPath = "stale";
  EXPECT_FALSE(pA->locateCharacterSets());
  EXPECT_EQ(pA->m_sCharacterSetsPath, "");
  EXPECT_TRUE(pB->locateCharacterSets());
  // The path is stored in key form and gives the real file once resolved, so it follows the folder
  // the key stands for.
  EXPECT_EQ(pB->m_sCharacterSetsPath,
            std::string("$CONTENT_") + kIdB + "/Characters/Database/charactersets.characterdb");
  EXPECT_EQ(DirectoryManager::resolvePath(pB->m_sCharacterSetsPath),
            folderB.generic_string() + "/Characters/Database/charactersets.characterdb");
}

} // namespace

// A blueprint saved for the first time: a new folder with its description, found by name in any
// letter case only once registered; a description string rewritten keeps the rest of the
// description, and a file broken on disk after the load is written whole again from it.
TEST_F(UgcManagerTest, ANewBlueprintIsFoundByNameOnceRegisteredAndItsDescriptionKeepsTheRest) {
  UgcManager manager(cacheFile(), "");
  RecordingListener listener;
  manager.addListener(&listener);
  const std::string sBlueprints = (m_dir / "Blueprints").string();
  // Makes the folder and its description but does not register anything. The folder is named after
  // the new local id and not after "Cart", so two blueprints of one name do not collide on disk.
  const std::shared_ptr<UgcBase> pNew = manager.createBlueprint(sBlueprints, "Cart");
  ASSERT_NE(pNew, nullptr);
  EXPECT_EQ(std::filesystem::path(pNew->m_sFolderPath).parent_path(), std::filesystem::path(sBlueprints));
  EXPECT_EQ(std::filesystem::path(pNew->m_sFolderPath).filename().string(), pNew->getLocalId().toString());
  EXPECT_EQ(manager.findBlueprintByName("Cart"), nullptr) << "not registered before its files are written";
  writeFile(std::filesystem::path(pNew->m_sFolderPath) / "blueprint.json", "{}");
  // Use the returned content from here on: the registry is given the new one by reference and
  // hands back its own shared pointer. The local id stays the same, which ties it to the folder
  // already made.
  const std::shared_ptr<UgcBase> pRegistered = manager.addContent(*pNew);
  ASSERT_NE(pRegistered, nullptr);
  EXPECT_EQ(pRegistered->getLocalId(), pNew->getLocalId());
  EXPECT_EQ(pRegistered->m_uKind, uint32_t(UgcContentType::Blueprint));
  manager.dispatchAddedContent();
  EXPECT_EQ(listener.m_sEvents, "+Cart");
  for (const char* szName : {"Cart", "cART", "CART"})
    EXPECT_EQ(manager.findBlueprintByName(szName), pRegistered) << szName;
  // The whole name has to match; the beginning of one is not enough.
  EXPECT_EQ(manager.findBlueprintByName("Car"), nullptr);
  EXPECT_EQ(manager.getContentsOfKind(UgcContentType::Blueprint).size(), 1u);
  EXPECT_TRUE(manager.getContentsOfKind(UgcContentType::Tile).empty());

  EXPECT_TRUE(pRegistered->setDescriptionString("description", "Four wheels"));
  // Changing "name" also updates m_sName, which the lookup by name and the listeners' events use.
  // Other members are changed in the description only.
  EXPECT_TRUE(pRegistered->setDescriptionString("name", "Big cart"));
  EXPECT_EQ(pRegistered->m_sName, "Big cart");
  const Json::Value root = parse(readAll(std::filesystem::path(pNew->m_sFolderPath) / "description.json"));
  EXPECT_EQ(root["description"].asString(), "Four wheels");
  EXPECT_EQ(root["name"].asString(), "Big cart");
  EXPECT_EQ(root["localId"].asString(), pNew->getLocalId().toString());
  EXPECT_EQ(pRegistered->getDescription(), "Four wheels");

  const std::filesystem::path broken = std::filesystem::path(pNew->m_sFolderPath) / "description.json";
  // The file is damaged behind the content's back. The getter still answers "Big cart" from
  // memory, and the next change writes the whole description from there, which also repairs the
  // file.
  writeFile(broken, "{ not json");
  EXPECT_EQ(pRegistered->getDescriptionString("name"), "Big cart");
  EXPECT_TRUE(pRegistered->setDescriptionString("name", "Renamed"));
  const Json::Value rewritten = parse(readAll(broken));
  EXPECT_EQ(rewritten["name"].asString(), "Renamed");
  EXPECT_EQ(rewritten["description"].asString(), "Four wheels");
  EXPECT_EQ(rewritten["localId"].asString(), pNew->getLocalId().toString());
}

// The description is read when the content is loaded and kept: what the menus and editors show
// does not follow edits made to the file behind the program's back until the folder is read
// again, and a change made through the content reaches the file and the content at once.
TEST_F(UgcManagerTest, TheDescriptionIsReadAtLoadAndEveryChangeIsWrittenThrough) {
  const std::filesystem::path folder =
      item("Content", "a",
           std::string("{ \"name\": \"Old\", \"description\": \"Old words\", \"type\": 3, \"version\": 1, ") +
               "\"allow_add_mods\": false, \"tags\": [\"old\"], \"localId\": \"" + kIdA + "\" }");
  UgcManager manager(cacheFile(), "");
  manager.registerContentFolder((m_dir / "Content").generic_string());
  Uuid id;
  ASSERT_TRUE(Uuid::tryParse(kIdA, id));
  const std::shared_ptr<UgcBase> pContent = manager.getContentByLocalId(id);
  ASSERT_NE(pContent, nullptr);

  // Every member read below differs from the loaded text, and "author" is new, so a getter that
  // went to the disk would be caught whichever it is.
  writeFile(
      folder / "description.json",
      std::string("{ \"name\": \"New\", \"description\": \"New words\", \"type\": 3, \"version\": 0, ") +
          "\"allow_add_mods\": true, \"tags\": [\"new\"], \"author\": \"Someone\", \"localId\": \"" + kIdA +
          "\" }");
  // One way of reading a member with both of its expected results, so the same table serves before
  // and after the folder is read again. Numbers and booleans are turned into text to fit; false is
  // "0".
  struct Seen {
    const char* szWhat;
    std::function<std::string(const UgcBase&)> read;
    const char* szLoaded;
    const char* szOnDisk;
  };
  const Seen seen[] = {
      {"getDescription", [](const UgcBase& c) { return c.getDescription(); }, "Old words", "New words"},
      {"name", [](const UgcBase& c) { return c.getDescriptionString("name"); }, "Old", "New"},
      {"author", [](const UgcBase& c) { return c.getDescriptionString("author"); }, "", "Someone"},
      {"version", [](const UgcBase& c) { return std::to_string(c.getJsonVersion()); }, "1", "0"},
      {"allow_add_mods",
       [](const UgcBase& c) { return std::to_string(c.getDescriptionBool("allow_add_mods")); }, "0", "1"},
      {"tags", [](const UgcBase& c) { return c.getDescriptionValue("tags")[0].asString(); }, "old", "new"},
  };
  for (const Seen& s : seen)
    EXPECT_EQ(s.read(*pContent), s.szLoaded) << s.szWhat << ": the file changed on disk after the load";

  ASSERT_TRUE(pContent->setDescriptionString("description", "Set words"));
  EXPECT_EQ(pContent->getDescription(), "Set words");
  const Json::Value written = parse(readAll(folder / "description.json"));
  EXPECT_EQ(written["description"].asString(), "Set words");
  EXPECT_EQ(written["name"].asString(), "Old") << "the file is written from the loaded description";
  // The author was only in the edited file. Writing from memory drops such an edit, so a folder
  // changed on disk has to be loaded again before anything is set through the content.
  EXPECT_FALSE(written.isMember("author"));
  // In JsonCpp, indexing a non-const value with a missing name adds a null member. Getters that
  // did so on the kept description would leak such members into the file at the next write.
  for (const char* szUnset : {"fileId", "dependencies"})
    EXPECT_FALSE(written.isMember(szUnset)) << szUnset << ": reading the description added it";

  // Reading the folder again takes up what the file holds; this time the edit on disk is redone
  // first, as a download over the folder would.
  writeFile(
      folder / "description.json",
      std::string("{ \"name\": \"New\", \"description\": \"New words\", \"type\": 3, \"version\": 0, ") +
          "\"allow_add_mods\": true, \"tags\": [\"new\"], \"author\": \"Someone\", \"localId\": \"" + kIdA +
          "\" }");
  // The object already held by the registry is loaded a second time, so all its holders see the
  // new description.
  ASSERT_TRUE(pContent->load(folder.generic_string(), false, 0));
  for (const Seen& s : seen)
    EXPECT_EQ(s.read(*pContent), s.szOnDisk) << s.szWhat << ": after the folder was read again";
}

// The description's "version" as a whole unsigned 64-bit number; the registry refuses a folder
// written for a later layout than its kind reads, however large the number.
TEST_F(UgcManagerTest, TheDescriptionVersionIsReadAsAnUnsigned64BitNumber) {
  struct Case {
    const char* szVersion; // the member's JSON text; null leaves it out
    uint64_t uVersion;
    bool bRegistered; // as a tile, which reads layouts up to 1
  };
  // A quoted number and a negative one read as 0, the same as a missing member. 4294967296 is 2 to
  // the power of 32, whose low 32 bits are all zero: cut down to 32 bits it would pass for version
  // 0 and be registered.
  const Case cases[] = {
      {nullptr, 0, true},
      {"1", 1, true},
      {"\"1\"", 0, true},
      {"-1", 0, true},
      {"2", 2, false},
      {"4294967296", 4294967296ull, false},
      {"18446744073709551615", UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    const std::string sText = std::string("{ \"name\": \"T\", \"type\": 3, ") +
                              (c.szVersion ? std::string("\"version\": ") + c.szVersion + ", " : "") +
                              "\"localId\": \"" + kIdA + "\" }";
    const std::filesystem::path folder = item("Versions", c.szVersion ? c.szVersion : "none", sText);
    UgcBase content;
    // Loading accepts any version and reports it in full. The limit belongs to the kind and is
    // applied by the registry, so the refusal only shows in the next step.
    ASSERT_TRUE(content.load(folder.generic_string(), false, 0)) << sText;
    EXPECT_EQ(content.getJsonVersion(), c.uVersion) << sText;
    // A new manager for each case, as they all use the same local id and a second one would be
    // refused as a duplicate.
    UgcManager manager(cacheFile(), "");
    EXPECT_EQ(manager.addContentItem(folder.generic_string(), 0) != nullptr, c.bRegistered) << sText;
    std::filesystem::remove_all(folder);
  }
}

TEST_F(UgcManagerTest, ARemovedItemOfThePlayersOwnFoldersLeavesTheDiskAndOthersKeepTheirs) {
  struct Case {
    const char* szParent;
    bool bUserFolder;
    bool bDeleted;
  };
  for (const Case& c :
       {Case{"Blueprints", true, true}, Case{"Workshop", false, false}, Case{"Builtin", false, false}}) {
    SCOPED_TRACE(c.szParent);
    const std::filesystem::path folder = item(c.szParent, "a", description("A", kIdA));
    writeFile(folder / "blueprint.json", "{}");
    {
      UgcManager manager(cacheFile(), "");
      // Set before the content is registered. The path ends in a slash here while the registered
      // one does not, so the comparison must cope with both spellings.
      if (c.bUserFolder) manager.setUserFolders({(m_dir / c.szParent).string() + "/"});
      manager.registerContentFolder((m_dir / c.szParent).string());
      manager.dispatchAddedContent();
      Uuid idA;
      ASSERT_TRUE(Uuid::tryParse(kIdA, idA));
      ASSERT_NE(manager.getContentByLocalId(idA), nullptr);
      // What the removal will do is known before.
      EXPECT_EQ(manager.isInUserFolder(*manager.getContentByLocalId(idA)), c.bDeleted);
      // Takes the content out of the registry but leaves the disk alone; the folder is deleted in
      // dispatchRemovedContent, after the listeners have been called. Without a dispatch the
      // folder would stay.
      manager.removeContent(idA);
      // Listeners hear of it first, with the folder still there to read.
      EXPECT_TRUE(std::filesystem::exists(folder / "blueprint.json"));
      manager.dispatchRemovedContent();
      EXPECT_EQ(std::filesystem::exists(folder), !c.bDeleted);
      // Only the item's own folder may go, never the folder that holds the player's other items.
      EXPECT_TRUE(std::filesystem::exists(m_dir / c.szParent));
    }
    // The next run finds the item again only when its folder was kept.
    UgcManager manager(cacheFile(), "");
    manager.registerContentFolder((m_dir / c.szParent).string());
    EXPECT_EQ(manager.getActiveContents().size(), c.bDeleted ? 0u : 1u);
    // Needed for the cases where the item was kept, so nothing remains for the test's later cases.
    std::filesystem::remove_all(m_dir / c.szParent);
  }
}

TEST_F(UgcManagerTest, AContentIsFoundByItsFileIdOrByItsLocalIdWhenTheFileIdNamesNone) {
  UgcManager manager(cacheFile(), "");
  // Added one by one and without a scan: 0 marks a local folder, and 4242 is passed in as the
  // item's file id and not read from the folder name.
  const std::shared_ptr<UgcBase> pLocal =
      manager.addContentItem(item("Mods", "a", description("A", kIdA)).string(), 0);
  const std::shared_ptr<UgcBase> pWorkshop =
      manager.addContentItem(item("Workshop", "4242", description("W", kIdB)).string(), 4242);
  ASSERT_NE(pLocal, nullptr);
  ASSERT_NE(pWorkshop, nullptr);
  const Uuid idA = Uuid::fromString(kIdA), idB = Uuid::fromString(kIdB);
  // The file id is tried first and the local id is the fallback: {777, A} finds A because no
  // content has file id 777, whereas {777, nil} has nothing to fall back on.
  const struct {
    UgcIdPair query;
    const UgcBase* pExpected;
  } kCases[] = {
      {{0, idA}, pLocal.get()},
      {{777, idA}, pLocal.get()},
      {{4242, Uuid()}, pWorkshop.get()},
      {{4242, idB}, pWorkshop.get()},
      {{0, idB}, pWorkshop.get()},
      {{777, Uuid()}, nullptr},
      {{0, Uuid::generateRandom()}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.query.m_uFileId) + " " + c.query.m_localId.toString());
    EXPECT_EQ(manager.getContent(c.query).get(), c.pExpected);
  }
  // A game whose list names the local content under a file id it was never given installs it.
  EXPECT_EQ(manager.installContents({{777, idA}}), 0);
  // The installed entry is the registered content itself, so the made-up file id 777 is not
  // carried into the list.
  ASSERT_EQ(manager.getInstalledContents().size(), 1u);
  EXPECT_EQ(manager.getInstalledContents()[0], pLocal);
  manager.uninstallAll();
}

// What a world file's content needs, found by any path inside that content, and the number of
// mods a custom game's content list holds, as its menu shows it.
TEST_F(UgcManagerTest, TheDependenciesAtAPathAndTheModsAmongPairs) {
  item("Content", "mod",
       std::string("{ \"name\": \"M\", \"type\": 2, \"version\": 1, \"fileId\": 77, \"localId\": \"") + kIdA +
           "\" }");
  // Two dependencies: one gives both ids and is in the registry, the other gives only a local id
  // that no content here has.
  const std::filesystem::path tile =
      item("Content", "tile",
           std::string("{ \"name\": \"T\", \"type\": 3, \"version\": 1, \"localId\": \"") + kIdB +
               "\", \"dependencies\": [ { \"fileId\": 77, \"localId\": \"" + kIdA +
               "\" }, { \"localId\": \"" + kIdC + "\" } ] }");
  UgcManager manager(cacheFile(), "");
  manager.registerContentFolder((m_dir / "Content").generic_string());
  Uuid idA, idB, idC;
  ASSERT_TRUE(Uuid::tryParse(kIdA, idA) && Uuid::tryParse(kIdB, idB) && Uuid::tryParse(kIdC, idC));
  ASSERT_EQ(manager.getContentsOfKind(UgcContentType::BlocksAndPartsMod).size(), 1u);

  // None of these files has to exist, since only the path is compared. "Content/tiles" begins with
  // the text "Content/tile" but is another folder, so a match has to end at a folder boundary. The
  // mod is found by its path yet has no dependencies, which also gives 0.
  const struct {
    std::string sPath;
    size_t uCount;
  } paths[] = {
      {(tile / "Terrain" / "hill.tile").generic_string(), 2},
      {tile.generic_string(), 2},
      {std::string("$CONTENT_") + kIdB + "/Terrain/hill.tile", 2},
      {(m_dir / "Content" / "mod" / "a.json").generic_string(), 0},
      {(m_dir / "Content" / "tiles" / "a.json").generic_string(), 0},
      {(m_dir / "elsewhere").generic_string(), 0},
      {"", 0},
  };
  for (const auto& c : paths) {
    const std::vector<UgcIdPair> vecFound = manager.getDependenciesAt(c.sPath);
    ASSERT_EQ(vecFound.size(), c.uCount) << c.sPath;
    // There are no entries to look at, and indexing the empty vector would be undefined.
    if (c.uCount == 0) continue;
    EXPECT_EQ(vecFound[0].m_uFileId, 77u) << c.sPath;
    EXPECT_EQ(vecFound[0].m_localId, idA) << c.sPath;
    // The dependency without a registered content is still returned, with file id 0 and in the
    // order of the description, so a caller can tell what is absent.
    EXPECT_EQ(vecFound[1].m_uFileId, 0u) << c.sPath;
    EXPECT_EQ(vecFound[1].m_localId, idC) << c.sPath;
  }

  const UgcIdPair modById{0, idA}, modByFile{77, Uuid()}, tileById{0, idB}, unknown{0, idC};
  // The count goes by pairs and not by different mods: naming the one mod by its local id and
  // again by its file id gives 2. A pair whose content is not known counts as 0, because its kind
  // cannot be told.
  const struct {
    const char* szWhat;
    std::vector<UgcIdPair> vecPairs;
    int32_t iMods;
  } lists[] = {
      {"none", {}, 0},
      {"the mod by its local id", {modById}, 1},
      {"the mod by its file id", {modByFile}, 1},
      {"the mod twice", {modById, modByFile}, 2},
      {"a tile", {tileById}, 0},
      {"one not installed", {unknown}, 0},
      {"all of them", {tileById, unknown, modById}, 1},
  };
  for (const auto& c : lists)
    EXPECT_EQ(manager.countBlocksAndPartsMods(c.vecPairs), c.iMods) << c.szWhat;
}

} // namespace ugc_manager_test
