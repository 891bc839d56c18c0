/*
 * Builds small file trees in a temporary folder, loads them into a DataLibrary and checks the
 * paths, key lists and file contents it then gives out. A load has two halves: loadAsync starts a
 * scan of the roots, and finishLoad waits until the results are merged into the index, so queries
 * normally come after it. Files are written to disk paths but looked up by key paths such as
 * "$GAME_DATA/a.json", or by the number pathKey makes of them. Tests that need to act between scan
 * and merge set the m_afterScan hook before they call loadAsync. Expected lists are often taken
 * from a plain walk of the same tree, so they follow the real disk.
 */
#include "editor/DataLibrary.h"

#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "platform/concurrency/Scheduler.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ThreadGate.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace data_library_test {

namespace fs = std::filesystem;

namespace {

// Members are destroyed in reverse order, after the test's own locals: the key table goes first,
// then the folder its keys point into, and the log capture last, so it still records what the
// others report on the way out.
class DataLibraryTest : public ::testing::Test {
protected:
  // The keys must exist before a test loads anything, since both the roots and the listed paths
  // are written in terms of them.
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_root / "Data").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", (m_root / "Survival").string()));
    fs::create_directories(m_root / "Data");
    fs::create_directories(m_root / "Survival");
  }

  // Gives the path on disk; the same file is known to the library as "$GAME_DATA/" plus sRest.
  fs::path game(const std::string& sRest) const { return m_root.path() / "Data" / sRest; }
  void write(const std::string& sRest, const std::string& sText) const { writeTreeFile(game(sRest), sText); }

  // Returns a count instead of a yes or no, because the list may hold a path more than once and
  // several tests expect exactly 2.
  size_t listed(const DataLibrary& library, const std::string& sDataPath) const {
    const auto& files = library.getFiles();
    return size_t(std::count(files.begin(), files.end(), sDataPath));
  }

  // Runs both halves of a load, so the index is complete on return. Calling it again on the same
  // library adds to what is there.
  void load(DataLibrary& library, const std::vector<std::string>& vecRoots = {"$GAME_DATA"}) {
    library.loadAsync(vecRoots);
    library.finishLoad();
  }

  LogCapture m_log;
  TempDir m_root;
  DirectoryManager m_directories;
};

// A folder the user may not read under a root (the tile roots the editors search) is named and
// passed over; the load does not fail, and the files beside it are listed.
TEST_F(DataLibraryTest, AnUnreadableFolderIsNamedAndTheRestOfTheRootListed) {
  write("Terrain/Tiles/a.tile", "a");
  write("Terrain/Tiles/locked/b.tile", "b");
  write("Terrain/Tiles/z/c.tile", "c");
  // Permission bits do not stop a superuser from reading a folder, so the body goes through
  // runUnprivileged; otherwise locked/b.tile could be listed and the test would fail.
  runUnprivileged(
      [&] {
        fs::permissions(game("Terrain/Tiles/locked"), fs::perms::none);
        DataLibrary library;
        EXPECT_NO_THROW(load(library, {"$GAME_DATA/Terrain/Tiles"}));
        // The rights come back before the checks, so that the temporary tree can be removed
        // whatever they find.
        fs::permissions(game("Terrain/Tiles/locked"), fs::perms::owner_all);
        EXPECT_EQ(listed(library, "$GAME_DATA/Terrain/Tiles/a.tile"), 1u);
        EXPECT_EQ(listed(library, "$GAME_DATA/Terrain/Tiles/z/c.tile"), 1u);
        EXPECT_EQ(listed(library, "$GAME_DATA/Terrain/Tiles/locked/b.tile"), 0u);
        EXPECT_EQ(library.getTileKeys().size(), 2u);
        // The message names the folder by its full disk path with forward slashes, not by its key
        // path.
        EXPECT_TRUE(m_log.contains("DataLibrary cannot read the folder " +
                                   FileUtil::toForwardSlashes(game("Terrain/Tiles/locked").string())))
            << m_log.all();
      },
      {m_root.path()});
}

TEST_F(DataLibraryTest, ClassifiesEveryFileByItsExtension) {
  write("a.prefab", "{}");
  write("b.blueprint", "{}");
  write("Tiles/c.TILE", "x");
  write("d.json", "{\"v\": 1}");
  write("e.rend", "{}");
  write("f.export", "x");
  write("g.fbx", "x");
  write("h.dae", "x");
  write("i.txt", "plain");
  writeTreeFile(m_root.path() / "Survival" / "s.json", "{}");
  DataLibrary library;
  // The last root has no registered key; it must not keep the other two from being indexed.
  load(library, {"$SURVIVAL_DATA", "$GAME_DATA", "$NO_SUCH_ROOT"});

  // The order is by bytes and not by load order: "$G" sorts before "$S" although the survival root
  // came first, and the capital T of "Tiles" sorts before "a". The blueprint and the text file are
  // absent, as getFiles leaves those kinds out.
  const std::vector<std::string> expected = {
      "$GAME_DATA/Tiles/c.TILE", "$GAME_DATA/a.prefab", "$GAME_DATA/d.json", "$GAME_DATA/e.rend",
      "$GAME_DATA/f.export",     "$GAME_DATA/g.fbx",    "$GAME_DATA/h.dae",  "$SURVIVAL_DATA/s.json"};
  EXPECT_EQ(library.getFiles(), expected);
  EXPECT_EQ(library.getPrefabKeys(), std::vector<uint64_t>{DataLibrary::pathKey("$GAME_DATA/a.prefab")});
  EXPECT_EQ(library.getBlueprintKeys(),
            std::vector<uint64_t>{DataLibrary::pathKey("$GAME_DATA/b.blueprint")});
  // The capitals stay in the path; the tile is still a tile.
  EXPECT_EQ(library.getTileKeys(), std::vector<uint64_t>{DataLibrary::pathKey("$GAME_DATA/Tiles/c.TILE")});

  // Unlisted kinds are still reachable by key.
  const uint64_t uText = DataLibrary::pathKey("$GAME_DATA/i.txt");
  EXPECT_EQ(library.getPath(uText), "$GAME_DATA/i.txt");
  ASSERT_NE(library.getFileData(uText), nullptr);
  // The string is built from the pointer and the size, so the check does not depend on a
  // terminating zero after the bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(library.getFileData(uText)->bytes),
                        library.getFileData(uText)->size),
            "plain");
  // hasFile asks the whole index, so it finds the blueprint that getFiles does not list.
  EXPECT_TRUE(library.hasFile("$GAME_DATA/b.blueprint"));
  EXPECT_EQ(library.getPath(DataLibrary::pathKey("$GAME_DATA/none.json")), "");
  EXPECT_EQ(library.getJson(DataLibrary::pathKey("$GAME_DATA/none.json")), nullptr);
  EXPECT_EQ(library.getFileData(DataLibrary::pathKey("$GAME_DATA/none.json")), nullptr);
  EXPECT_EQ(DataLibrary::pathKey(""), 0u);
}

TEST_F(DataLibraryTest, ListsInTheOrderOfOneWalkAndStopsTenFoldersDown) {
  // The path grows by one folder a turn, which puts one file at each depth from d0 down to
  // d0/.../d11.
  std::string sDeep;
  for (int i = 0; i < 12; ++i) {
    sDeep += "d" + std::to_string(i) + "/";
    write(sDeep + "f.json", "{}");
  }
  DataLibrary library;
  load(library);
  // Folders 1 to 9 below the root are walked (d0 ... d8), d9 and below are not.
  for (int i = 0; i < 12; ++i) {
    std::string sPath = "$GAME_DATA/";
    for (int j = 0; j <= i; ++j)
      sPath += "d" + std::to_string(j) + "/";
    // The root itself counts as the first of the ten levels. For i = 8 the file lies nine folders
    // down, in d8, and is listed; for i = 9 it lies in d9 and is not.
    EXPECT_EQ(listed(library, sPath + "f.json"), i < 9 ? 1u : 0u) << i;
  }
  // One message for the whole chain: the walk stops at d9, so d10 and d11 are never reached to be
  // reported.
  EXPECT_EQ(m_log.count("DataLibrary walks folders at most 10 levels deep"), 1u);
}

// A big folder whose subfolders are listed by tasks of their own while it is still being named: its
// files still come in the order of one walk (the prefab keys are in discovery order), and links
// are not followed.
TEST_F(DataLibraryTest, ABigFolderKeepsTheOrderOfOneWalk) {
  // Gives 70 files directly in Big, plus one in each of sub0, sub20, sub40 and sub60: 74 prefabs.
  for (int i = 0; i < 70; ++i) {
    write("Big/p" + std::to_string(i) + ".prefab", "{}");
    if (i % 20 == 0) write("Big/sub" + std::to_string(i) + "/q.prefab", "{}");
  }
  // If links were followed, BigLink would bring all 74 prefabs in a second time and link.prefab
  // would add one more.
  fs::create_directory_symlink(game("Big"), game("BigLink"));
  fs::create_symlink(game("Big/p0.prefab"), game("link.prefab"));
  std::vector<uint64_t> vecWalk;
  // The order of a directory's entries is up to the file system, so the expected order is read
  // from disk. This iterator does not enter linked folders by default, but is_regular_file looks
  // through a link to its target, so link.prefab has to be ruled out with is_symlink.
  for (auto it = fs::recursive_directory_iterator(game("")); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && !it->is_symlink())
      vecWalk.push_back(
          DataLibrary::pathKey("$GAME_DATA/" + fs::relative(it->path(), game("")).generic_string()));
  ASSERT_EQ(vecWalk.size(), 74u);
  DataLibrary library;
  load(library);
  // Comparing the vectors whole checks the order as well as the contents.
  EXPECT_EQ(library.getPrefabKeys(), vecWalk);
  EXPECT_EQ(library.getFiles().size(), 74u);
  EXPECT_EQ(library.getPath(DataLibrary::pathKey("$GAME_DATA/link.prefab")), "");
}

// The same tree indexed on one processor and on eight: the same list, key lists and paths, each
// path the one that resolving the file's whole path gives (a name with a backslash too, which the
// resolution turns into a separator, and capitals in an extension).
TEST_F(DataLibraryTest, TheSameIndexOnOneProcessorAndOnEight) {
  // The remainder of i by 3 picks the extension, which gives 50 prefabs, 50 tiles and 50 JSON
  // files. With 12 blueprints, the two files in Odd and the survival tile, the tree holds 165.
  for (int i = 0; i < 150; ++i)
    write("Big/p" + std::to_string(i) + (i % 3 == 0 ? ".prefab" : i % 3 == 1 ? ".TILE" : ".json"), "{}");
  for (int i = 0; i < 12; ++i)
    write("Tree/t" + std::to_string(i % 4) + "/u" + std::to_string(i) + "/b" + std::to_string(i) +
              ".blueprint",
          "{}");
  write("Odd/with\\slash.json", "{}");
  write("Odd/plain.rend", "{}");
  writeTreeFile(m_root.path() / "Survival" / "Tiles" / "s.tile", "x");
  // Each path is resolved here on its own from the full disk path, as the yardstick for what the
  // library must produce.
  std::vector<std::string> vecResolved;
  for (const char* szRoot : {"Survival", "Data"})
    for (const auto& entry : fs::recursive_directory_iterator(m_root.path() / szRoot))
      if (entry.is_regular_file())
        vecResolved.push_back(
            DirectoryManager::replacePathWithKey(FileUtil::toForwardSlashes(entry.path().string()), true));
  ASSERT_EQ(vecResolved.size(), 165u);
  // Makes sure the yardstick really contains the backslash case, now with one more separator,
  // before the library is measured against it.
  EXPECT_NE(std::find(vecResolved.begin(), vecResolved.end(), "$GAME_DATA/Odd/with/slash.json"),
            vecResolved.end());

  // Holds copies, so the results can be compared after the library they came from is gone.
  struct Index {
    std::vector<std::string> vecFiles;
    std::vector<uint64_t> vecPrefabs, vecBlueprints, vecTiles;
    std::vector<std::string> vecPaths;
  };
  // Builds the index on a scheduler of its own, limited to uProcessors. The inner block destroys
  // the library before the scheduler it was given is released.
  auto indexOn = [&](unsigned uProcessors) {
    concurrency::SchedulerPolicy policy;
    policy.uMaxConcurrency = uProcessors;
    policy.eProtocol = concurrency::SchedulingProtocol::ForwardProgress;
    concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(policy);
    Index index;
    {
      DataLibrary library(pScheduler);
      load(library, {"$SURVIVAL_DATA", "$GAME_DATA"});
      index = {
          library.getFiles(), library.getPrefabKeys(), library.getBlueprintKeys(), library.getTileKeys(), {}};
      // Looks up each file by the key of its resolved path, in the order of vecResolved, so
      // equality with that list means that no file is lost or known by another path.
      for (const std::string& sPath : vecResolved)
        index.vecPaths.push_back(library.getPath(DataLibrary::pathKey(sPath)));
    }
    pScheduler->release();
    return index;
  };
  const Index one = indexOn(1), eight = indexOn(8);
  EXPECT_EQ(one.vecPaths, vecResolved) << "every file is known by the path its whole resolution gives";
  EXPECT_EQ(eight.vecPaths, vecResolved);
  EXPECT_EQ(one.vecFiles, eight.vecFiles);
  // The 165 files less the 12 blueprints, which getFiles leaves out.
  EXPECT_EQ(one.vecFiles.size(), 153u);
  EXPECT_TRUE(std::is_sorted(eight.vecFiles.begin(), eight.vecFiles.end()));
  EXPECT_EQ(one.vecPrefabs, eight.vecPrefabs);
  EXPECT_EQ(one.vecPrefabs.size(), 50u);
  EXPECT_EQ(one.vecBlueprints, eight.vecBlueprints);
  EXPECT_EQ(one.vecBlueprints.size(), 12u);
  EXPECT_EQ(one.vecTiles, eight.vecTiles);
  EXPECT_EQ(one.vecTiles.size(), 51u);
}

// The list comes out sorted byte-wise whatever the names (a folder's files beside names that sort
// before, between and after its "/"), over several roots and after an earlier load; with a key's
// folder inside another root, its files take that key, as resolving their whole paths does.
TEST_F(DataLibraryTest, TheListIsSortedAndEveryPathResolvedOverNestedKeysAndRoots) {
  // The characters around "/" are what matters: "-" and "." sort before it and "0" after it, so
  // the order is b-c.json, b.json, the files under b/, then b0.json. Listing a folder's files next
  // to its name without regard to this would break the order.
  for (const char* szFile :
       {"b/x.json", "b/y/z.json", "b.json", "b-c.json", "b0.json", "B.json", "b/a.b/c.json",
        "Challenge/c.json", "Challenge/Sub/d.prefab", "Challenge.json", "Challengf/e.json"})
    write(szFile, "{}");
  // Uses the keys registered at the moment of the call, so it must run after a row has added its
  // nested key.
  auto resolved = [&](const fs::path& root) {
    std::vector<std::string> vecPaths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file())
        vecPaths.push_back(DirectoryManager::replacePathWithKey(entry.path().string(), true));
    return vecPaths;
  };
  // Each inner list of vecLoads is one load call. vecWalked names the folders whose files are
  // expected, and a folder reached twice counts twice: with "$GAME_DATA" and "$GAME_DATA/b" the
  // files under b appear two times.
  struct Case {
    const char* szName;
    bool bNestedKey;
    std::vector<std::vector<std::string>> vecLoads;
    std::vector<fs::path> vecWalked;
  };
  const std::vector<Case> cases = {
      {"one root", false, {{"$GAME_DATA"}}, {game("")}},
      {"two roots, the second inside the first",
       false,
       {{"$GAME_DATA", "$GAME_DATA/b"}},
       {game(""), game("b")}},
      {"a second load after a first", false, {{"$GAME_DATA/b"}, {"$GAME_DATA"}}, {game("b"), game("")}},
      {"a key's folder inside the root", true, {{"$GAME_DATA"}}, {game("")}},
      {"a key's folder inside the root, loaded first",
       true,
       {{"$CHALLENGE_DATA"}, {"$GAME_DATA"}},
       {game("Challenge"), game("")}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.szName);
    if (row.bNestedKey) {
      ASSERT_TRUE(DirectoryManager::addKey("$CHALLENGE_DATA", game("Challenge").string()));
    }
    std::vector<std::string> vecExpected;
    for (const fs::path& root : row.vecWalked)
      for (std::string& sPath : resolved(root))
        vecExpected.push_back(std::move(sPath));
    std::sort(vecExpected.begin(), vecExpected.end());
    DataLibrary library;
    for (const std::vector<std::string>& vecRoots : row.vecLoads)
      load(library, vecRoots);
    EXPECT_EQ(library.getFiles(), vecExpected);
    const char* szNested =
        row.bNestedKey ? "$CHALLENGE_DATA/Sub/d.prefab" : "$GAME_DATA/Challenge/Sub/d.prefab";
    EXPECT_EQ(library.getPath(DataLibrary::pathKey(szNested)), szNested);
    // With the nested key in place the file is known only under "$CHALLENGE_DATA", and without it
    // only under "$GAME_DATA", so the two values must differ.
    EXPECT_NE(library.hasFile("$GAME_DATA/Challenge/c.json"), row.bNestedKey);
    // The key would otherwise stay registered for the next row and change how its paths resolve.
    DirectoryManager::removeKey("$CHALLENGE_DATA");
  }
}

TEST_F(DataLibraryTest, CachesJsonUntilTheFileIsRemovedAndRetriesABrokenOne) {
  write("d.json", "{\"v\": 1}");
  write("bad.json", "{ not json");
  DataLibrary library;
  load(library);
  const uint64_t uGood = DataLibrary::pathKey("$GAME_DATA/d.json");
  const Json::Value* pFirst = library.getJson(uGood);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ((*pFirst)["v"].asInt(), 1);
  write("d.json", "{\"v\": 2}");
  // Comparing pointers shows that the same parsed value is handed out again, even though the file
  // on disk now says 2.
  EXPECT_EQ(library.getJson(uGood), pFirst) << "cached until dropped";
  // Drops the cached value, yet the key can still be used: the next getJson parses the file again
  // and sees 2.
  library.removeFile("$GAME_DATA/d.json");
  ASSERT_NE(library.getJson(uGood), nullptr);
  EXPECT_EQ((*library.getJson(uGood))["v"].asInt(), 2);

  const uint64_t uBad = DataLibrary::pathKey("$GAME_DATA/bad.json");
  EXPECT_EQ(library.getJson(uBad), nullptr);
  EXPECT_EQ(library.getJson(uBad), nullptr);
  // No removeFile is needed here, unlike for d.json, because the failed attempts left nothing in
  // the cache.
  write("bad.json", "{\"fixed\": true}");
  ASSERT_NE(library.getJson(uBad), nullptr) << "a failed parse is not cached";
  EXPECT_TRUE((*library.getJson(uBad))["fixed"].asBool());
}

TEST_F(DataLibraryTest, AddFileListsAgainAndRefusesPathsOutsideTheRoots) {
  write("a.json", "{}");
  DataLibrary library;
  load(library);
  // Takes a disk path and turns it into a key path. There is no check for duplicates, so the file
  // that the load already listed now counts 2.
  library.addFile(game("a.json").string());
  EXPECT_EQ(listed(library, "$GAME_DATA/a.json"), 2u);
  // p.prefab is never written, so adding a path does not require the file to exist.
  library.addFile(game("p.prefab").string());
  EXPECT_EQ(library.getPrefabKeys().size(), 1u);
  library.addFile(game("p.prefab").string());
  EXPECT_EQ(library.getPrefabKeys().size(), 2u);
  EXPECT_TRUE(std::is_sorted(library.getFiles().begin(), library.getFiles().end()));

  const size_t uBefore = library.getFiles().size();
  library.addFile((m_root.path() / "elsewhere.json").string());
  // The text begins with the Data folder, but its ".." parts lead out: Data/.. is the temporary
  // root, and Survival/../.. then ends one folder above it. Comparing only the start of the path
  // would let it in.
  library.addFile(game("../Survival/../../escape.json").string());
  EXPECT_EQ(library.getFiles().size(), uBefore);
  EXPECT_TRUE(m_log.contains("Unable to find suitable key for path: "));
}

TEST_F(DataLibraryTest, ASecondLoadWarnsWaitsAndListsEverythingTwice) {
  write("a.json", "{}");
  DataLibrary library;
  library.loadAsync({"$GAME_DATA"});
  library.loadAsync({"$GAME_DATA"});
  // One call is enough for both loads.
  library.finishLoad();
  EXPECT_TRUE(m_log.warned("DataLibrary Load Async called twice"));
  EXPECT_EQ(listed(library, "$GAME_DATA/a.json"), 2u);
  library.finishLoad(); // nothing pending: returns at once
}

TEST_F(DataLibraryTest, DestroyingBeforeFinishLoadAssertsAndStillWaitsForTheLoad) {
  write("a.json", "{}");
  ThreadGate gate;
  {
    DataLibrary library;
    // The hook holds the load back after its scan, so it is certainly still pending when the
    // library goes out of scope.
    library.m_afterScan = [&gate] { gate.wait(); };
    library.loadAsync({"$GAME_DATA"});
    EXPECT_TRUE(library.hasPendingLoad());
    // The gate has to be opened from another thread, because this one will be waiting in the
    // destructor of the library for the load to end.
    std::thread opener([&gate] { gate.open(); });
    opener.detach();
  }
  EXPECT_TRUE(m_log.asserted("Call Shutdown First"));
  EXPECT_EQ(DataLibrary::pInstance, nullptr);
}

TEST_F(DataLibraryTest, NothingIsIndexedBeforeTheMergeAndTheReleaseStepGivesTheLockBack) {
  write("a.json", "{}");
  // Both gates are declared before the library, so they outlive it and the hook that refers to
  // them.
  ThreadGate scanned;
  ThreadGate release;
  DataLibrary library;
  // The first gate tells the test that the scan is done; the second keeps the merge from starting
  // until the test has looked.
  library.m_afterScan = [&] {
    scanned.open();
    release.wait();
  };
  library.loadAsync({"$GAME_DATA"});
  scanned.wait();
  EXPECT_EQ(library.getPath(DataLibrary::pathKey("$GAME_DATA/a.json")), "") << "nothing merged yet";
  // Must come before finishLoad, which would otherwise wait for a hook that nothing lets go.
  release.open();
  library.finishLoad();
  EXPECT_FALSE(library.getFileLock().isHeldExclusive()) << "the release step gave the lock back";
  EXPECT_EQ(library.getPath(DataLibrary::pathKey("$GAME_DATA/a.json")), "$GAME_DATA/a.json");
}

// Files that change between the scan and the merge: the index holds what the scan saw, the caches
// never hold what cannot be read, and addFile brings in what the editor wrote since.
struct ChangeCase {
  const char* szName;
  // Runs inside the m_afterScan hook, so it changes the disk after the files were seen and before
  // they are merged.
  std::function<void(const fs::path& data)> change;
  // Runs once the load has finished, against the index made from the older view of the disk.
  std::function<void(DataLibrary& library, const fs::path& data)> check;
};

TEST_F(DataLibraryTest, FilesAddedRemovedAndRenamedWhileItLoads) {
  const auto key = [](const char* sz) { return DataLibrary::pathKey(sz); };
  const std::vector<ChangeCase> cases = {
      {"added", [](const fs::path& data) { writeTreeFile(data / "new.json", "{\"n\": 1}"); },
       [&](DataLibrary& library, const fs::path& data) {
         // The file is on disk by now, but the lookup goes by the index, which does not know it
         // until addFile.
         EXPECT_FALSE(library.hasFile("$GAME_DATA/new.json"));
         EXPECT_EQ(library.getJson(key("$GAME_DATA/new.json")), nullptr);
         library.addFile((data / "new.json").string());
         EXPECT_EQ(listed(library, "$GAME_DATA/new.json"), 1u);
         ASSERT_NE(library.getJson(key("$GAME_DATA/new.json")), nullptr);
       }},
      {"removed", [](const fs::path& data) { fs::remove(data / "keep.prefab"); },
       [&](DataLibrary& library, const fs::path&) {
         // The entry outlives its file: it stays listed, while reading its contents gives null.
         EXPECT_EQ(listed(library, "$GAME_DATA/keep.prefab"), 1u);
         EXPECT_EQ(library.getPrefabKeys().size(), 1u);
         EXPECT_EQ(library.getFileData(key("$GAME_DATA/keep.prefab")), nullptr);
         EXPECT_EQ(library.getJson(key("$GAME_DATA/keep.prefab")), nullptr);
       }},
      {"renamed",
       [](const fs::path& data) { fs::rename(data / "Tiles/old.tile", data / "Tiles/moved.tile"); },
       [&](DataLibrary& library, const fs::path& data) {
         EXPECT_EQ(library.getFileData(key("$GAME_DATA/Tiles/old.tile")), nullptr);
         EXPECT_FALSE(library.hasFile("$GAME_DATA/Tiles/moved.tile"));
         library.addFile((data / "Tiles/moved.tile").string());
         // Two keys, because old.tile stays in the index from the scan and moved.tile is added
         // beside it.
         EXPECT_EQ(library.getTileKeys().size(), 2u);
         ASSERT_NE(library.getFileData(key("$GAME_DATA/Tiles/moved.tile")), nullptr);
         EXPECT_EQ(library.getFileData(key("$GAME_DATA/Tiles/moved.tile"))->size, 4u);
       }},
      {"rewritten", [](const fs::path& data) { writeTreeFile(data / "keep.json", "{\"k\": 2}"); },
       [&](DataLibrary& library, const fs::path&) {
         ASSERT_NE(library.getJson(key("$GAME_DATA/keep.json")), nullptr);
         // The value is 2 because the load does not read JSON contents; the file is parsed at the
         // first getJson.
         EXPECT_EQ((*library.getJson(key("$GAME_DATA/keep.json")))["k"].asInt(), 2);
       }},
  };
  for (const ChangeCase& row : cases) {
    SCOPED_TRACE(row.szName);
    const fs::path data = m_root.path() / "Data";
    // Each row starts from the same three files, without what the row before it left behind.
    fs::remove_all(data);
    write("keep.prefab", "{}");
    write("keep.json", "{\"k\": 1}");
    write("Tiles/old.tile", "tile");
    DataLibrary library;
    library.m_afterScan = [&] { row.change(data); };
    load(library);
    EXPECT_EQ(listed(library, "$GAME_DATA/keep.json"), 1u);
    row.check(library, data);
  }
}

// A background thread keeps creating, renaming and deleting files in Churn while twenty loads run
// over the same root. Only the files in Stable are checked, since what a scan sees of Churn
// depends on timing.
TEST_F(DataLibraryTest, ChurnDuringTheScanNeverFailsTheLoadAndKeepsTheStableFiles) {
  for (int i = 0; i < 40; ++i)
    write("Stable/s" + std::to_string(i) + ".json", "{}");
  std::atomic<bool> bStop{false};
  std::thread churn([&] {
    const fs::path data = m_root.path() / "Data" / "Churn";
    for (int i = 0; !bStop.load(); ++i) {
      // Many renames and removals hit names that do not exist, as c7 on the first turn. The
      // overloads with an error code ignore that; an exception leaving the thread would end the
      // whole process.
      std::error_code error;
      // Indices wrap at 20, so the folder stays at no more than 20 "c" and 20 "r" files however
      // long the loop runs.
      writeTreeFile(data / ("c" + std::to_string(i % 20) + ".json"), "{}");
      fs::rename(data / ("c" + std::to_string((i + 7) % 20) + ".json"),
                 data / ("r" + std::to_string(i % 20) + ".json"), error);
      fs::remove(data / ("r" + std::to_string((i + 3) % 20) + ".json"), error);
    }
  });
  for (int iRound = 0; iRound < 20; ++iRound) {
    DataLibrary library;
    // The checks in this loop are EXPECT and not ASSERT, so a failure does not return early and
    // skip the join; destroying a thread that is still joinable terminates the program.
    EXPECT_NO_THROW(load(library));
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(listed(library, "$GAME_DATA/Stable/s" + std::to_string(i) + ".json"), 1u);
  }
  // The flag has to be set before the join, as the thread's loop has no other end.
  bStop = true;
  churn.join();
}

} // namespace

} // namespace data_library_test
