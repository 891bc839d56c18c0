#pragma once
// Log lines of the networking code: every line carries the Network category; errors and warnings
// begin with their source location.
#include "core/Log.h"

#define NET_LOG_ERROR(...)                                                                                   \
  ::UTILS::logText(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),                 \
                   ::UTILS::LogColour::Error, ::UTILS::LogFlag::Error | ::UTILS::LogFlag::Network)
#define NET_LOG_WARNING(...)                                                                                 \
  ::UTILS::logText(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),                 \
                   ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning | ::UTILS::LogFlag::Network)
#define NET_LOG(...)                                                                                         \
  ::UTILS::logText(::UTILS::concat(__VA_ARGS__), ::UTILS::LogColour::Progress, ::UTILS::LogFlag::Network)
