#pragma once
// The ids of the message pop-ups that the pop-up manager shows with texts of their own (a failed
// load or join, a lost connection, a few errors and warnings): a pop-up queued with one of them is
// shown with that id's localised title and text; any other id is shown as its own title. Compared
// by exact text.
#include <array>

namespace PopUpId {
inline constexpr const char* kVersionMismatch = "VERSION_MISMATCH";
inline constexpr const char* kConnectionTimeout = "CONNECTION_TIMEOUT";
inline constexpr const char* kConnectionLost = "CONNECTION_LOST";
inline constexpr const char* kConnectionFailed = "CONNECTION_FAILED";
inline constexpr const char* kServerShutdown = "SERVER_SHUTDOWN";
inline constexpr const char* kKickedFromServer = "KICKED_FROM_SERVER";
inline constexpr const char* kInvalidShapeId = "INVALID_SHAPE_ID";
inline constexpr const char* kDatabaseErrorMessage = "DATABASE_ERROR_MESSAGE";
inline constexpr const char* kErrorMessage = "ERROR_MESSAGE";
inline constexpr const char* kUnloadMod = "UNLOAD_MOD";

// The ten, in the order they are defined.
inline constexpr std::array<const char*, 10> kAll = {
    kVersionMismatch,  kConnectionTimeout, kConnectionLost,       kConnectionFailed, kServerShutdown,
    kKickedFromServer, kInvalidShapeId,    kDatabaseErrorMessage, kErrorMessage,     kUnloadMod};
} // namespace PopUpId
