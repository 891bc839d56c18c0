// A file written whole or not at all: the old file kept on every failure, the writer's own file
// never left behind, owner-only files never readable by others, two writers at once.
#include "core/io/ReplaceFile.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace replace_file_test {

namespace {

namespace fs = std::filesystem;
using FileUtil::ReplaceStep;

// The iteration order of a directory is unspecified, so the names are sorted to compare equal to a
// fixed list. Folders count too, since an entry is taken whatever its type.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> vecNames;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    vecNames.push_back(entry.path().filename().string());
  std::sort(vecNames.begin(), vecNames.end());
  return vecNames;
}

// Each row runs in its own temporary folder: write the old file if there is one, prepare the
// obstacle, write, then check the step reached, the reason, the names left and the content. A null
// fnWrite means a plain replaceFile with sNew.
TEST(ReplaceFile, TheTargetHoldsTheNewBytesOrTheOldFileWholeAndNoWritersFileIsLeft) {
  // Long enough to fail part way through: the row with the size limit allows 4096 of these 100000
  // bytes.
  const std::string sNew(100000, 'n');
  struct Row {
    const char* szName;
    const char* szOld; // null: no file at the target
    std::function<void(const fs::path& target)> fnPrepare;
    std::function<FileUtil::ReplaceResult(const fs::path& target)> fnWrite;
    ReplaceStep eStep;
    std::vector<std::string> vecLeft; // the folder's names afterwards
  } rows[] = {
      {"a new file", nullptr, nullptr, nullptr, ReplaceStep::Done, {"file"}},
      {"over an old file", "old", nullptr, nullptr, ReplaceStep::Done, {"file"}},
      {"written in pieces",
       "old",
       nullptr,
       [&](const fs::path& target) {
         // The pieces are 7 and 99993 bytes and must join to exactly sNew. They are views into
         // sNew, which outlives the call.
         return FileUtil::replaceFile(
             target.string(), {std::string_view(sNew).substr(0, 7), std::string_view(sNew).substr(7)});
       },
       ReplaceStep::Done,
       {"file"}},
      {"a folder stands at the target",
       nullptr,
       [](const fs::path& target) { fs::create_directory(target); },
       nullptr,
       ReplaceStep::Replace,
       {"file"}},
      {"the writer's own place is taken by a folder",
       "old",
       [](const fs::path& target) { fs::create_directory(FileUtil::replacingPath(target.string())); },
       nullptr,
       ReplaceStep::Open,
       {}},
      {"a folder that does not exist",
       nullptr,
       nullptr,
       [&](const fs::path& target) { return FileUtil::replaceFile((target / "below").string(), sNew); },
       ReplaceStep::Open,
       {}},
      {"the disk fills up",
       "old",
       nullptr,
       [&](const fs::path& target) {
         // The limit is a local of this lambda, so it covers the one write and not the setup
         // before it or the reads after it.
         FileSizeLimit limit(4096);
         return FileUtil::replaceFile(target.string(), sNew);
       },
       ReplaceStep::Write,
       {"file"}},
      {"the caller's writer gives up half way",
       "old",
       nullptr,
       [&](const fs::path& target) {
         // Returning false is how the caller's writer reports failure. By then 10 bytes are on
         // disk at sPath, so the row also proves that a partly written file is removed.
         return FileUtil::replaceFileFrom(target.string(), [&](const std::string& sPath) {
           writeAll(sPath, sNew.substr(0, 10));
           return false;
         });
       },
       ReplaceStep::Write,
       {"file"}},
      {"the caller's writer gives up half way by throwing",
       "old",
       nullptr,
       [&](const fs::path& target) {
         // The exception has to pass through replaceFileFrom unchanged. It is turned into a Write
         // result with an empty reason here, so that the row goes through the same checks as the
         // one that returns false.
         try {
           FileUtil::replaceFileFrom(target.string(), [&](const std::string& sPath) -> bool {
             writeAll(sPath, sNew.substr(0, 10));
             throw std::runtime_error("the image library failed");
           });
         } catch (const std::runtime_error&) {
           return FileUtil::ReplaceResult{ReplaceStep::Write, {}};
         }
         ADD_FAILURE() << "the writer's exception did not reach the caller";
         return FileUtil::ReplaceResult{};
       },
       ReplaceStep::Write,
       {"file"}},
      {"the caller's writer makes the file",
       "old",
       nullptr,
       [&](const fs::path& target) {
         return FileUtil::replaceFileFrom(target.string(), [&](const std::string& sPath) {
           writeAll(sPath, sNew);
           return true;
         });
       },
       ReplaceStep::Done,
       {"file"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    TempDir dir;
    const fs::path target = dir / "file";
    // The old file comes before fnPrepare, so a row can have both an old target and an obstacle
    // beside it.
    if (r.szOld) writeAll(target, r.szOld);
    if (r.fnPrepare) r.fnPrepare(target);
    const FileUtil::ReplaceResult result =
        r.fnWrite ? r.fnWrite(target) : FileUtil::replaceFile(target.string(), sNew);
    EXPECT_EQ(int(result.eStep), int(r.eStep)) << result.sReason;
    EXPECT_EQ(bool(result), r.eStep == ReplaceStep::Done);
    // A writer that gives up hands over no reason, so an empty sReason is expected there as well
    // as on success. The two rows are recognised by "gives up" in their names, so renaming them
    // changes what is checked.
    const bool bWriterGaveUp = std::string(r.szName).find("gives up") != std::string::npos;
    EXPECT_EQ(result.sReason.empty(), r.eStep == ReplaceStep::Done || bWriterGaveUp) << result.sReason;
    std::vector<std::string> vecLeft = r.vecLeft;
    // The name of the writer's own file depends on the target's path, which exists only once the
    // row runs, so this row's list is built here and not in the table. The old file and the
    // obstructing folder must both still be there.
    if (std::string(r.szName).find("own place") != std::string::npos) {
      // Another's folder is not the writer's to remove.
      vecLeft = {"file", fs::path(FileUtil::replacingPath(target.string())).filename().string()};
      std::sort(vecLeft.begin(), vecLeft.end());
    }
    EXPECT_EQ(namesIn(dir.path()), vecLeft);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 100000-byte strings. A
    // failing row without an old file has no content to compare; its names were checked above.
    if (r.eStep == ReplaceStep::Done) {
      EXPECT_TRUE(readAll(target) == sNew);
    } else if (r.szOld) {
      EXPECT_EQ(readAll(target), r.szOld);
    }
  }
}

TEST(ReplaceFile, AnOwnerOnlyFileIsNeverReadableByOthersWhateverTheMask) {
  TempDir dir;
  const fs::path target = dir / "secret";
  // Left by an earlier writer of the same process and thread with a mode open to all.
  writeAll(FileUtil::replacingPath(target.string()), "stale");
  fs::permissions(FileUtil::replacingPath(target.string()), fs::perms::all);
  // With a mask of 0 the system strips no permission bits, so the modes seen below are the ones
  // the writer asked for. The mask belongs to the whole process and is put back before the ASSERT
  // lines, which leave the test on failure.
  const mode_t uMask = ::umask(0);
  const FileUtil::ReplaceResult result =
      FileUtil::replaceFile(target.string(), "key", FileUtil::ReplaceAccess::OwnerOnly);
  // The control case: under the same mask, a write with the default access stays readable by
  // others, so the tight mode of the first file comes from OwnerOnly alone.
  const FileUtil::ReplaceResult shared = FileUtil::replaceFile((dir / "open").string(), "text");
  ::umask(uMask);
  ASSERT_TRUE(result) << result.sReason;
  ASSERT_TRUE(shared) << shared.sReason;
  // The whole mode is compared, 0600, so bits carried over from the stale file's 0777 would show.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readAll(target), "key");
  EXPECT_EQ(fs::status(dir / "open").permissions() & fs::perms::others_read, fs::perms::others_read);
}

// The writer's own name is predictable, so a link may be planted there (by another process of the
// user, or left by one): the new bytes go to a file made afresh, never through the link to the file
// (or the missing file) it names, and the link itself goes.
TEST(ReplaceFile, ALinkPlantedAtTheWritersOwnNameIsNotWrittenThrough) {
  struct Row {
    const char* szName;
    bool bVictimExists;
    bool bFromPath; // replaceFileFrom, whose writer opens the path itself
  } rows[] = {
      {"a link to a file", true, false},
      {"a link to a missing file", false, false},
      {"a link to a file, the caller's writer", true, true},
      {"a link to a missing file, the caller's writer", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    TempDir dir;
    // The victim lives in a second folder, so the listing of the first one shows only what the
    // writer left.
    TempDir elsewhere;
    const fs::path target = dir / "file";
    const fs::path victim = elsewhere / "victim";
    if (r.bVictimExists) writeAll(victim, "victim");
    writeAll(target, "old");
    // A symbolic link can be made to a path that does not exist, which gives the rows with a
    // missing victim a dangling link.
    fs::create_symlink(victim, FileUtil::replacingPath(target.string()));
    const FileUtil::ReplaceResult result = r.bFromPath
                                               ? FileUtil::replaceFileFrom(target.string(),
                                                                           [](const std::string& sPath) {
                                                                             writeAll(sPath, "new");
                                                                             return true;
                                                                           })
                                               : FileUtil::replaceFile(target.string(), "new");
    ASSERT_TRUE(result) << result.sReason;
    EXPECT_EQ(readAll(target), "new");
    // Reading the target follows links, so the content check above would also pass if the link
    // itself had been moved onto the target. symlink_status looks at the entry without following
    // it.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(target)));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"file"});
    if (r.bVictimExists)
      EXPECT_EQ(readAll(victim), "victim");
    else
      EXPECT_FALSE(fs::exists(victim));
  }
}

// Writers on four threads replace one file over and over while it is read: every read is one
// writer's file whole, and only the target is left.
TEST(ReplaceFile, WritersAtOnceLeaveOneWholeFileAndNothingElse) {
  TempDir dir;
  const fs::path target = dir / "shared.json";
  std::vector<std::string> vecTexts;
  // The texts are 200000, 201000, 202000 and 203000 bytes, each of a single letter. A cut-off
  // text, a mix of two, or a short one over the tail of a longer one therefore equals none of
  // them.
  for (char c : {'a', 'b', 'c', 'd'})
    vecTexts.push_back(std::string(size_t(200000 + (c - 'a') * 1000), c));
  // The target exists before the first writer starts, so even the earliest read has a whole text
  // to find.
  writeAll(target, vecTexts[0]);
  std::atomic<int> iWritersLeft{4};
  std::atomic<int> iFailed{0};
  std::vector<std::thread> vecWriters;
  // w is captured by value because the loop changes it while the threads run. The other captures
  // are references to locals that live until the threads are joined.
  for (int w = 0; w < 4; ++w)
    vecWriters.emplace_back([&, w] {
      for (int i = 0; i < 40; ++i)
        if (!FileUtil::replaceFile(target.string(), vecTexts[size_t(w)])) ++iFailed;
      // Counted down after the loop whether or not replacements failed, so the reading loop always
      // ends.
      --iWritersLeft;
    });
  int iReads = 0;
  int iNotWhole = 0;
  // The second condition forces at least one read, even if the writers finish all 160 replacements
  // before this thread gets going.
  while (iWritersLeft > 0 || iReads == 0) {
    const std::string sRead = readAll(target);
    ++iReads;
    if (std::find(vecTexts.begin(), vecTexts.end(), sRead) == vecTexts.end()) ++iNotWhole;
  }
  // Joining first makes the failure count final and ensures that no writer is still at work when
  // the folder is listed.
  for (std::thread& thread : vecWriters)
    thread.join();
  EXPECT_EQ(iFailed, 0);
  EXPECT_EQ(iNotWhole, 0) << "of " << iReads << " reads";
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"shared.json"});
}

} // namespace

} // namespace replace_file_test
