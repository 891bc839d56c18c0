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

ReplaceResult takeName(const std::string& sTemporary, const std::string& sPath) {
  if (std::rename(sTemporary.c_str(), sPath.c_str()) != 0)
    return failed(ReplaceStep::Replace, errno, sTemporary);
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
  // A file left by an earlier process of the same id is this writer's to overwrite.
  const int iFile = ::open(sTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, uMode);
  if (iFile < 0) {
    // Nothing was made, so nothing of another's may be removed.
    return {ReplaceStep::Open, systemReason(errno)};
  }
  // A left file keeps the mode it was made with: owner-only is set again.
  bool bOk = eAccess == ReplaceAccess::Shared || ::fchmod(iFile, uMode) == 0;
  for (std::string_view piece : pieces) {
    if (!bOk) break;
    bOk = writeAll(iFile, piece);
  }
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
  bool bWritten = false;
  try {
    bWritten = fnWrite(sTemporary);
  } catch (...) {
    // What the writer left half-written must not stay beside the file it was to replace.
    ::unlink(sTemporary.c_str());
    throw;
  }
  if (!bWritten) return failed(ReplaceStep::Write, 0, sTemporary);
  return takeName(sTemporary, sPath);
}

} // namespace FileUtil
