/*
 * Ends a running stage by exception once its elapsed time reaches the limit, exactly 60 seconds
 * included.
 */
#include "network/ConnectionStageTimer.h"

#include "core/RigworkException.h"
#include "network/NetLog.h"

void ConnectionStageTimer::check() const {
  if (!m_bRunning || m_now() - m_started < kStageLimit) return;
  NET_LOG_ERROR("Timeout exception triggered");
  throw ConnectionTimeoutException("");
}
