#pragma once
// The handle of one transport connection, as the send seam's connection table keeps it.
#include <cstdint>

using NetConnection = uint32_t; // 0: no connection

constexpr NetConnection kNetConnectionInvalid = 0;
