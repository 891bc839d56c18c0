#include "core/io/ReplaceFile.h"

#include "core/io/StaleReplacingFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileUtil {

namespace {

std::string systemReason(int iError) { return std::strerror(iError); }

ReplaceResult failed(ReplaceStep eStep, int iError, const std::string& sTemporary) {
  ::unlink(sTemporary.c_str());
  return {eStep, iError == 0 ? std::string() : systemReason(iError)};
}

bool writeAll(int iFile, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t iWritten = ::write(iFile, bytes.data(), bytes.size());
    if (iWritten < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(iWritten));
  }
  return true;
}

// Makes the writer's own file afresh: never through a link or a file someone else planted at the
// name (O_EXCL does not follow a link, O_NOFOLLOW says so outright). What stands at the name is
// this writer's alone, since the name is made of its process and thread: a file or link left
// there (by an earlier process of the same id, or planted) is removed and the file made again, once;
// a folder is not ours to remove and fails the open. -1 with errno set on failure.
int createOwnFile(const std::string& sTemporary, mode_t uMode) {
  const int iFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int iFile = ::open(sTemporary.c_str(), iFlags, uMode);
  if (iFile >= 0 || errno != EEXIST) return iFile;
  struct stat status {};
  if (::lstat(sTemporary.c_str(), &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  // A link is removed itself, not what it names.
  if (::unlink(sTemporary.c_str()) != 0) return -1;
  iFile = ::open(sTemporary.c_str(), iFlags, uMode);
  return iFile;
}

// The new bytes reach the disk before the file takes the target's name: a power cut after the
// rename would otherwise be able to leave the target empty.
bool syncFile(const std::string& sTemporary) {
  const int iFile = ::open(sTemporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (iFile < 0) return false;
  const bool bSynced = ::fsync(iFile) == 0;
  const int iError = errno;
  ::close(iFile);
  errno = iError;
  return bSynced;
}

// The rename itself is kept by the folder's own entry: syncing the folder makes it last. A file
// system that cannot sync a folder (EINVAL) keeps it without; the target holds the new bytes
// either way, so a failure here is not the write's.
void syncFolderOf(const std::string& sPath) {
  const size_t uSlash = sPath.rfind('/');
  const std::string sFolder = uSlash == std::string::npos ? "." : uSlash == 0 ? "/" : sPath.substr(0, uSlash);
  const int iFolder = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iFolder < 0) return;
  ::fsync(iFolder);
  ::close(iFolder);
}

ReplaceResult takeName(const std::string& sTemporary, const std::string& sPath) {
  if (std::rename(sTemporary.c_str(), sPath.c_str()) != 0)
    return failed(ReplaceStep::Replace, errno, sTemporary);
  syncFolderOf(sPath);
  return {};
}

} // namespace

std::string replacingPath(const std::string& sPath) {
  // One thread writes one file at a time, so the process and thread tell every writer's file apart.
  return sPath + ".part" + std::to_string(::getpid()) + "-" + std::to_string(::gettid());
}

ReplaceResult replaceFile(const std::string& sPath, std::initializer_list<std::string_view> pieces,
                          ReplaceAccess eAccess) {
  removeStaleReplacingFiles(sPath);
  const std::string sTemporary = replacingPath(sPath);
  const mode_t uMode = eAccess == ReplaceAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
  const int iFile = createOwnFile(sTemporary, uMode);
  if (iFile < 0) {
    // Nothing was made, so nothing of another's may be removed.
    return {ReplaceStep::Open, systemReason(errno)};
  }
  bool bOk = true;
  for (std::string_view piece : pieces) {
    if (!bOk) break;
    bOk = writeAll(iFile, piece);
  }
  if (bOk) bOk = ::fsync(iFile) == 0;
  const int iWriteError = bOk ? 0 : errno;
  // Closing reports a write the file system could not finish (a full disk over the network).
  if (::close(iFile) != 0 && bOk) return failed(ReplaceStep::Write, errno, sTemporary);
  if (!bOk) return failed(ReplaceStep::Write, iWriteError, sTemporary);
  return takeName(sTemporary, sPath);
}

ReplaceResult replaceFileFrom(const std::string& sPath,
                              const std::function<bool(const std::string&)>& fnWrite) {
  removeStaleReplacingFiles(sPath);
  const std::string sTemporary = replacingPath(sPath);
  // The writer is handed a fresh, empty file of this writer's own: a library that opens the path
  // with a plain open would otherwise write through a link planted at the name.
  const int iFile = createOwnFile(sTemporary, 0666);
  if (iFile < 0) return {ReplaceStep::Open, systemReason(errno)};
  ::close(iFile);
  bool bWritten = false;
  try {
    bWritten = fnWrite(sTemporary);
  } catch (...) {
    // What the writer left half-written must not stay beside the file it was to replace.
    ::unlink(sTemporary.c_str());
    throw;
  }
  if (!bWritten) return failed(ReplaceStep::Write, 0, sTemporary);
  if (!syncFile(sTemporary)) return failed(ReplaceStep::Write, errno, sTemporary);
  return takeName(sTemporary, sPath);
}

} // namespace FileUtil
