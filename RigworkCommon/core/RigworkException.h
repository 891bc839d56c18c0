#pragma once
// The exception family of load, join and connection failures. Recoverable failures return
// results instead; these are caught by the game state that started the operation.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

class RigworkException : public std::runtime_error {
public:
  explicit RigworkException(const std::string& sMessage) : std::runtime_error(sMessage) {}
};

// Writes the one error line of a family member ("EXCEPTION: <class> thrown '<text>'"), at
// construction, so each failure is logged once where it arises; copies made while the exception
// propagates do not log again.
void logRigworkException(const char* szClass, const std::string& sText);

#define RW_DECLARE_EXCEPTION(Name)                                                                           \
  class Name : public RigworkException {                                                                     \
  public:                                                                                                    \
    explicit Name(const std::string& sMessage) : RigworkException(sMessage) {                                \
      logRigworkException(#Name, sMessage);                                                                  \
    }                                                                                                        \
    Name(const Name&) = default;                                                                             \
    Name& operator=(const Name&) = default;                                                                  \
  }

RW_DECLARE_EXCEPTION(InvalidShapeException);
RW_DECLARE_EXCEPTION(MissingUuidException);
RW_DECLARE_EXCEPTION(BadUuidException);
RW_DECLARE_EXCEPTION(OpenSaveFailedException);
RW_DECLARE_EXCEPTION(UpgradeFailedException);
RW_DECLARE_EXCEPTION(ConnectionTimeoutException);
RW_DECLARE_EXCEPTION(VersionMismatchException);
// A failed SQLite call: logs its codes, not its (usually empty) message.
class DatabaseException : public RigworkException {
public:
  explicit DatabaseException(const std::string& sMessage) : RigworkException(sMessage) {
    logRigworkException("DatabaseException", sMessage);
  }
  DatabaseException(const std::string& sMessage, int32_t iResultCode, int32_t iExtendedCode)
      : RigworkException(sMessage), m_strErrorCode("Error code: " + std::to_string(iResultCode) +
                                                   ". Extended: " + std::to_string(iExtendedCode)) {
    logRigworkException("DatabaseException", m_strErrorCode);
  }
  DatabaseException(const DatabaseException&) = default;
  DatabaseException& operator=(const DatabaseException&) = default;
  std::string m_strErrorCode;
};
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
