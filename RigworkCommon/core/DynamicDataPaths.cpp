/*
 * Treats a data path as a plain file-system path: resolve returns the text as it came, and
 * fileExists asks the file system about it, with an error counting as absent.
 */
#include "core/DynamicDataPaths.h"

#include "core/Uuid.h"

#include <filesystem>
#include <system_error>

namespace DynamicDataPaths {

Uuid contentUuidOfPath(std::string_view) { return UidNil; }

bool fileExists(std::string_view path) {
  std::error_code error;
  const auto status = std::filesystem::status(std::filesystem::u8path(resolve(path)), error);
  return !error && std::filesystem::exists(status);
}

size_t keyLengthOfPath(std::string_view) { return 0; }

bool isValidPath(std::string_view path) { return !path.empty(); }

std::string resolve(std::string_view path) { return std::string(path); }

} // namespace DynamicDataPaths
