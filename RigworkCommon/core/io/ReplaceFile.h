#pragma once
// Writing a file whole or not at all: the new bytes go to a file of the writer's own beside the
// target, which takes the target's name in one rename once it is written and closed. A reader (or
// a crash) sees the old file or the new one, never one cut short or two writers' bytes mixed; on
// any failure the old file is left as it was and the writer's own file is removed. The new bytes
// are synced to the disk before the rename and the folder after it, so a power cut leaves the old
// file or the new one as well. The writer's own file is always made afresh (exclusively, never
// through a link): a link planted at its name is removed, never written through. Any thread;
// two writers of one target at once leave one of the two files whole.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace FileUtil {

// Where a replacing write stopped.
enum class ReplaceStep : uint8_t {
  Done,    // the target holds the new bytes
  Open,    // the file beside the target could not be made (no such folder, a folder in its place)
  Write,   // writing, syncing or closing it failed (a full disk), or the caller's writer gave up
  Replace, // it could not take the target's name (a folder stands at the target)
};

struct ReplaceResult {
  ReplaceStep eStep = ReplaceStep::Done;
  // The system's reason for the failure ("No space left on device"); empty on success and when
  // the caller's own writer failed.
  std::string sReason;
  explicit operator bool() const { return eStep == ReplaceStep::Done; }
};

// Who may read the new file: everyone the process's file mask allows, or its owner only (the
// file is made that way, so it is never readable by others, not even for a moment).
enum class ReplaceAccess : uint8_t { Shared, OwnerOnly };

// The file-system path of the file this process and thread write beside sPath before it takes
// sPath's name: sPath followed by ".part", the process id, "-" and the thread id.
std::string replacingPath(const std::string& sPath);

// Writes the pieces one after another as the file at sPath (a file-system path, not a data path).
ReplaceResult replaceFile(const std::string& sPath, std::initializer_list<std::string_view> pieces,
                          ReplaceAccess eAccess = ReplaceAccess::Shared);
inline ReplaceResult replaceFile(const std::string& sPath, std::string_view bytes,
                                 ReplaceAccess eAccess = ReplaceAccess::Shared) {
  return replaceFile(sPath, {bytes}, eAccess);
}
// For a writer that makes the file itself from a path (an image library's save): fnWrite writes
// the file at the path it is given (an empty file of this writer's own, made before the call) and
// says whether it wrote it whole. A writer that throws leaves no
// file behind: the exception goes on to the caller, the file at sPath untouched.
ReplaceResult replaceFileFrom(const std::string& sPath,
                              const std::function<bool(const std::string&)>& fnWrite);

} // namespace FileUtil
