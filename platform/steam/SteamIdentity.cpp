/*
 * Creates or loads a signing key pair and derives the user id from its public half, so the same
 * key file gives the same id on each start. Both factories initialise libsodium, fill in the keys
 * and call finish() before handing the object out. The key file holds just the 64 raw bytes of the
 * secret key, from which loading recovers the public key. Failures in the factories are thrown,
 * and the destructor then wipes whatever key was already in memory.
 */
#include "platform/steam/SteamIdentity.h"

#include "core/Log.h"
#include "core/RigworkException.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool steamCryptoInit() {
  // The static runs the lambda once, even with several threads calling. A failure is remembered
  // too and not retried. sodium_init returns 1 when it was already initialised, so only negative
  // values are errors.
  static const bool s_bReady = [] {
    if (sodium_init() < 0) {
      RW_LOG_ERROR("Failed to initialise libsodium");
      return false;
    }
    return true;
  }();
  return s_bReady;
}

// Each copy of an identity holds its own secret key and wipes it here.
SteamIdentity::~SteamIdentity() { sodium_memzero(m_arrSecretKey.data(), m_arrSecretKey.size()); }

// The context string, the hash size and the byte order below all shape the id; changing any of
// them would give existing users new ids.
uint64_t SteamIdentity::deriveUserId(const PublicKey& publicKey) {
  static const char kContext[] = "rigwork user id v1";
  uint8_t arrHash[crypto_generichash_BYTES];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof(arrHash));
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(kContext), sizeof(kContext) - 1);
  crypto_generichash_update(&state, publicKey.data(), publicKey.size());
  crypto_generichash_final(&state, arrHash, sizeof(arrHash));
  uint64_t uId = 0;
  // Reads the first eight hash bytes with the lowest byte first, whatever the machine's byte
  // order: 02 01 followed by six zero bytes gives 0x0102, or 258.
  for (int i = 7; i >= 0; --i)
    uId = (uId << 8) | arrHash[i];
  // 0 is kept free because the friends, host access and invitation code treat it as no valid user.
  return uId == 0 ? 1 : uId;
}

void SteamIdentity::finish() { m_uUserId = deriveUserId(m_publicKey); }

SteamIdentity SteamIdentity::createEphemeral() {
  if (!steamCryptoInit()) throw RigworkException("Crypto library unavailable");
  SteamIdentity identity;
  crypto_sign_keypair(identity.m_publicKey.data(), identity.m_arrSecretKey.data());
  identity.finish();
  return identity;
}

SteamIdentity SteamIdentity::loadOrCreate(const std::string& sKeyFile) {
  if (!steamCryptoInit()) throw RigworkException("Crypto library unavailable");
  SteamIdentity identity;
  // O_NOFOLLOW makes the open fail when the path itself is a symbolic link; that error is not
  // ENOENT, so it ends in an exception and no new key is made.
  int fd = ::open(sKeyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    struct stat info {};
    // Any permission bit for group or others triggers this: mode 0644 leaves 044 under the mask
    // and becomes 0600. Working on the descriptor ensures that the file checked is the file
    // changed and read.
    if (::fstat(fd, &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      RW_LOG_WARNING("Identity key file ", sKeyFile, " was readable by others; restricting it to the owner");
      ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    ssize_t iRead = ::read(fd, identity.m_arrSecretKey.data(), identity.m_arrSecretKey.size());
    uint8_t uExtra = 0;
    // Tries for one byte past the key: a 65-byte file gives iMore 1 and is refused, as is a
    // shorter one through iRead.
    ssize_t iMore = ::read(fd, &uExtra, 1);
    ::close(fd);
    if (iRead != static_cast<ssize_t>(identity.m_arrSecretKey.size()) || iMore != 0) {
      RW_LOG_ERROR("Identity key file ", sKeyFile, " is damaged");
      throw RigworkException("Identity key file is damaged: " + sKeyFile);
    }
    // libsodium's secret key is the 32-byte seed followed by the public key, so this only copies
    // the second half out and checks nothing.
    crypto_sign_ed25519_sk_to_pk(identity.m_publicKey.data(), identity.m_arrSecretKey.data());
    // A secret key whose stored public half does not match its seed is corrupt.
    uint8_t arrSeed[crypto_sign_SEEDBYTES];
    crypto_sign_ed25519_sk_to_seed(arrSeed, identity.m_arrSecretKey.data());
    std::array<uint8_t, kPublicKeySize> check{};
    std::array<uint8_t, kSecretKeySize> checkSecret{};
    crypto_sign_seed_keypair(check.data(), checkSecret.data(), arrSeed);
    sodium_memzero(arrSeed, sizeof(arrSeed));
    sodium_memzero(checkSecret.data(), checkSecret.size());
    // The public key rebuilt from the seed must equal the stored one; otherwise the user id would
    // belong to a key that the signatures do not match.
    if (sodium_memcmp(check.data(), identity.m_publicKey.data(), check.size()) != 0) {
      RW_LOG_ERROR("Identity key file ", sKeyFile, " is damaged");
      throw RigworkException("Identity key file is damaged: " + sKeyFile);
    }
    identity.finish();
    return identity;
  }
  // Only a file that does not exist leads on to a new key. errno still comes from the open above,
  // as nothing runs in between on this path.
  if (errno != ENOENT) {
    RW_LOG_ERROR("Cannot open identity key file ", sKeyFile, ": ", std::strerror(errno));
    throw RigworkException("Cannot open identity key file: " + sKeyFile);
  }
  crypto_sign_keypair(identity.m_publicKey.data(), identity.m_arrSecretKey.data());
  // O_EXCL fails if the file has appeared since the first open, for instance from a second running
  // game, so that key is not overwritten.
  fd = ::open(sKeyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    RW_LOG_ERROR("Cannot create identity key file ", sKeyFile, ": ", std::strerror(errno));
    throw RigworkException("Cannot create identity key file: " + sKeyFile);
  }
  ssize_t iWritten = ::write(fd, identity.m_arrSecretKey.data(), identity.m_arrSecretKey.size());
  // A short write counts as failure, and fsync makes sure the key has been handed to the disk
  // before the new id is used.
  bool bOk = iWritten == static_cast<ssize_t>(identity.m_arrSecretKey.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // The partial file is removed, since the next start would reject it as damaged.
  if (!bOk) {
    ::unlink(sKeyFile.c_str());
    RW_LOG_ERROR("Cannot write identity key file ", sKeyFile);
    throw RigworkException("Cannot write identity key file: " + sKeyFile);
  }
  identity.finish();
  RW_LOG(UTILS::LogFlag::Steam, "Created a new user identity ", identity.m_uUserId);
  return identity;
}

SteamIdentity::Signature SteamIdentity::sign(const uint8_t* pData, size_t uSize) const {
  Signature signature{};
  // The length pointer may be null because an Ed25519 signature has a fixed size of 64 bytes.
  crypto_sign_detached(signature.data(), nullptr, pData, uSize, m_arrSecretKey.data());
  return signature;
}

bool SteamIdentity::verify(const PublicKey& publicKey, const uint8_t* pData, size_t uSize,
                           const Signature& signature) {
  return crypto_sign_verify_detached(signature.data(), pData, uSize, publicKey.data()) == 0;
}
