/*
 * Stores one resolver per proxy kind in a table indexed by the enum value; kinds outside it are
 * ignored when set and read as empty.
 */
#include "body/ProxyResolvers.h"

#include <array>
#include <cstddef>

namespace {
// TunnelCatcher is 14, giving 15 rows.
constexpr size_t kKinds = static_cast<size_t>(PhysicsProxyType::TunnelCatcher) + 1;
std::array<ProxyResolver, kKinds> s_rows;
const ProxyResolver s_empty;
} // namespace

void setProxyResolver(PhysicsProxyType eType, const ProxyResolver& resolver) {
  const size_t uIndex = static_cast<size_t>(eType);
  if (uIndex < kKinds) s_rows[uIndex] = resolver;
}

const ProxyResolver& getProxyResolver(PhysicsProxyType eType) {
  const size_t uIndex = static_cast<size_t>(eType);
  return uIndex < kKinds ? s_rows[uIndex] : s_empty;
}
