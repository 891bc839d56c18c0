#pragma once
// Logging shorthands: the arguments are streamed into one text, so callers write
//   RW_LOG_ERROR("Failed to open ", path, " code ", code);
#include "core/Console.h"

#include <sstream>
#include <string>
#include <utility>

namespace UTILS {

template <typename... Args> std::string concat(Args&&... args) {
  if constexpr (sizeof...(Args) == 1 &&
                (std::is_convertible_v<std::decay_t<Args>, std::string_view> && ...)) {
    return std::string(std::string_view(args)...);
  } else {
    std::ostringstream stream;
    (stream << ... << std::forward<Args>(args));
    return stream.str();
  }
}

} // namespace UTILS

#define RW_LOG_ERROR(...) ::UTILS::logError(__FILE__, __LINE__, ::UTILS::concat(__VA_ARGS__))
#define RW_LOG_WARNING(...) ::UTILS::logWarning(__FILE__, __LINE__, ::UTILS::concat(__VA_ARGS__))
#define RW_LOG_ERROR_ONCE(...)                                                                               \
  ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),             \
                       ::UTILS::LogColour::Error, ::UTILS::LogFlag::Error)
// A progress line: colour 7 with the given categories.
#define RW_LOG(flags, ...)                                                                                   \
  ::UTILS::logText(::UTILS::concat(__VA_ARGS__), ::UTILS::LogColour::Progress, (flags))
#define RW_LOG_COLOUR(colour, flags, ...) ::UTILS::logText(::UTILS::concat(__VA_ARGS__), (colour), (flags))
