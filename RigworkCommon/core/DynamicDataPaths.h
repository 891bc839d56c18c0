#pragma once
// The few data path services that dynamic data needs, in one place.
#include <cstddef>
#include <string>
#include <string_view>

class Uuid;

namespace DynamicDataPaths {

// The content uuid of a "$CONTENT_<uuid>" path; nil for every other path.
Uuid contentUuidOfPath(std::string_view path);
// Whether something exists at the resolved path.
bool fileExists(std::string_view path);
// How many characters of the path its leading "$" key takes; 0 without a registered key.
size_t keyLengthOfPath(std::string_view path);
// Whether the path lies inside a data root (or is a plain file-system path that is allowed).
bool isValidPath(std::string_view path);
// The file-system path of a data path.
std::string resolve(std::string_view path);

} // namespace DynamicDataPaths
