#pragma once
// The local user's identity: an Ed25519 key pair kept in the user directory, from which the
// 64-bit user id is derived. A peer's id is only ever trusted after it proved the matching key
// (SteamSockets does that during the connection handshake).
#include <array>
#include <cstdint>
#include <string>

class SteamIdentity {
public:
  static constexpr size_t kPublicKeySize = 32;
  static constexpr size_t kSecretKeySize = 64;
  static constexpr size_t kSignatureSize = 64;
  using PublicKey = std::array<uint8_t, kPublicKeySize>;
  using Signature = std::array<uint8_t, kSignatureSize>;

  // Loads the key pair from sKeyFile, or creates it there (readable by the owner only) when the
  // file does not exist. Throws RigworkException when the file exists but cannot be used or a new
  // one cannot be written; a damaged key file is never replaced silently.
  static SteamIdentity loadOrCreate(const std::string& sKeyFile);
  // A key pair held only in memory (tests, tools without a user directory).
  static SteamIdentity createEphemeral();

  SteamIdentity(const SteamIdentity&) = default;
  SteamIdentity& operator=(const SteamIdentity&) = default;
  ~SteamIdentity();

  uint64_t getUserId() const { return m_uUserId; }
  const PublicKey& getPublicKey() const { return m_publicKey; }
  Signature sign(const uint8_t* pData, size_t uSize) const;

  // The id that belongs to a public key (never 0).
  static uint64_t deriveUserId(const PublicKey& publicKey);
  static bool verify(const PublicKey& publicKey, const uint8_t* pData, size_t uSize,
                     const Signature& signature);

private:
  SteamIdentity() = default;
  void finish();

  PublicKey m_publicKey{};
  std::array<uint8_t, kSecretKeySize> m_arrSecretKey{};
  uint64_t m_uUserId = 0;
};

// Initialises libsodium once; false (after an error line) when the library cannot start.
bool steamCryptoInit();
