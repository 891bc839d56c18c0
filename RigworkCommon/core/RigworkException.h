#pragma once
// The exception family of load, join and connection failures. Recoverable failures return
// results instead; these are caught by the game state that started the operation.
#include <exception>
#include <stdexcept>
#include <string>

class RigworkException : public std::runtime_error {
public:
  explicit RigworkException(const std::string& sMessage) : std::runtime_error(sMessage) {}
};

#define RW_DECLARE_EXCEPTION(Name)                                                                 \
  class Name : public RigworkException {                                                           \
  public:                                                                                          \
    using RigworkException::RigworkException;                                                      \
  }

RW_DECLARE_EXCEPTION(InvalidShapeException);
RW_DECLARE_EXCEPTION(MissingUuidException);
RW_DECLARE_EXCEPTION(BadUuidException);
RW_DECLARE_EXCEPTION(OpenSaveFailedException);
RW_DECLARE_EXCEPTION(UpgradeFailedException);
RW_DECLARE_EXCEPTION(ConnectionTimeoutException);
RW_DECLARE_EXCEPTION(VersionMismatchException);
RW_DECLARE_EXCEPTION(DatabaseException);
RW_DECLARE_EXCEPTION(InvalidChecksumException);
RW_DECLARE_EXCEPTION(ModDeveloperFlagMismatch);
RW_DECLARE_EXCEPTION(KickedFromServerException);
RW_DECLARE_EXCEPTION(ServerShutdownException);
RW_DECLARE_EXCEPTION(ConnectionLostException);

#undef RW_DECLARE_EXCEPTION

// Cancels a background loading task; deliberately outside the family.
class LightTaskCancelException : public std::exception {
public:
  const char* what() const noexcept override { return "LightTaskCancelException"; }
};
