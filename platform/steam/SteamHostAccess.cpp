/*
 * Decides admission from a user id, the access mode and three sets of ids, with refusal ranking
 * above everything else. In passphrase mode admission has two stages: the connection is let in
 * first, then checkPassphrase() puts the user in the authenticated set, which isAdmitted()
 * consults for later messages. m_passphraseDigest is kept matching m_sPassphrase, so a check
 * hashes only the presented text.
 */
#include "platform/steam/SteamHostAccess.h"

#include "platform/steam/SteamIdentity.h"

#include <sodium.h>

SteamHostAccess::SteamHostAccess() {
  // libsodium has to be initialised before the digest below uses it.
  steamCryptoInit();
  m_passphraseDigest = digest(nullptr, 0);
}

SteamHostAccess::~SteamHostAccess() {
  sodium_memzero(m_sPassphrase.data(), m_sPassphrase.size());
  sodium_memzero(m_passphraseDigest.data(), m_passphraseDigest.size());
}

SteamHostAccess::Digest SteamHostAccess::digest(const uint8_t* pText, size_t uSize) {
  // The context string separates these digests from other hashes of the same bytes. The
  // terminating zero is left out by sizeof - 1.
  static const char kContext[] = "rigwork passphrase v1";
  Digest out{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, out.size());
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(kContext), sizeof(kContext) - 1);
  if (uSize > 0) crypto_generichash_update(&state, pText, uSize);
  crypto_generichash_final(&state, out.data(), out.size());
  return out;
}

void SteamHostAccess::setPassphrase(const std::string& sPassphrase) {
  // Wiped before the assignment, which may move to a new buffer and free the old one with its
  // bytes intact.
  sodium_memzero(m_sPassphrase.data(), m_sPassphrase.size());
  m_sPassphrase = sPassphrase;
  m_passphraseDigest = digest(reinterpret_cast<const uint8_t*>(m_sPassphrase.data()), m_sPassphrase.size());
  // A new passphrase does not undo the admission of those already in.
}

bool SteamHostAccess::isAdmittedAtConnect(uint64_t uUserId) const {
  if (uUserId == 0 || m_refusedUsers.count(uUserId) != 0) return false;
  if (m_allowedUsers.count(uUserId) != 0) return true;
  switch (m_iAccessMode) {
  case AccessMode_Friends: return m_friendCheck && m_friendCheck(uUserId);
  // Let in without a passphrase, since it can only be presented over an established connection.
  case AccessMode_Passphrase:
  case AccessMode_Anybody: return true;
  // Reached in allowed-users mode, where the set above has already answered, and for any mode
  // number outside the enum.
  default: return false;
  }
}

bool SteamHostAccess::isAdmitted(uint64_t uUserId) const {
  if (uUserId == 0 || m_refusedUsers.count(uUserId) != 0) return false;
  if (m_allowedUsers.count(uUserId) != 0) return true;
  switch (m_iAccessMode) {
  case AccessMode_Friends: return m_friendCheck && m_friendCheck(uUserId);
  // With user 42 in this mode, isAdmittedAtConnect() is true at once, but this stays false until
  // the passphrase matches, and turns false again after forgetUser(42).
  case AccessMode_Passphrase: return m_authenticatedUsers.count(uUserId) != 0;
  case AccessMode_Anybody: return true;
  default: return false;
  }
}

bool SteamHostAccess::checkPassphrase(uint64_t uUserId, const uint8_t* pText, size_t uSize) {
  Digest presented = digest(pText, uSize);
  // crypto_verify_32 compares exactly 32 bytes, the size of Digest, and returns 0 when they are
  // equal.
  const bool bEqual = crypto_verify_32(presented.data(), m_passphraseDigest.data()) == 0;
  sodium_memzero(presented.data(), presented.size());
  if (bEqual) m_authenticatedUsers.insert(uUserId);
  return bEqual;
}
