/*
 * Uuids are held as 16 bytes in text order, and parsing, generation, printing and hashing all work
 * on that array. The three parsers share tryParse and differ only in how they answer bad text:
 * false, the nil uuid or an exception. Both generators take their bytes from Boost through
 * fromBytes.
 */
#include "core/Uuid.h"

#include "core/RigworkException.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <xxhash.h>

#include <cstring>
#include <mutex>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// pBytes must point to at least 16 readable bytes.
Uuid Uuid::fromBytes(const uint8_t* pBytes) {
  Uuid uuid;
  std::memcpy(uuid.m_arrBytes.data(), pBytes, 16);
  return uuid;
}

bool Uuid::tryParse(std::string_view text, Uuid& out) {
  // Cleared first, so out is nil after a failure; digits parsed so far stay in result.
  out = Uuid();
  if (text.size() != 36) return false;
  Uuid result;
  size_t uByte = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    const int iHigh = hexValue(text[i]);
    // Digits come in pairs between the hyphens and the last pair starts at 34, so i + 1 stays
    // within the 36 characters.
    const int iLow = hexValue(text[i + 1]);
    if (iHigh < 0 || iLow < 0) return false;
    result.m_arrBytes[uByte++] = static_cast<uint8_t>(iHigh << 4 | iLow);
    i += 2;
  }
  out = result;
  return true;
}

Uuid Uuid::fromString(std::string_view text) {
  Uuid uuid;
  // Text after the first 36 characters is ignored, and malformed text gives the nil uuid.
  tryParse(text.substr(0, 36), uuid);
  return uuid;
}

Uuid Uuid::parse(std::string_view text) {
  Uuid uuid;
  if (!tryParse(text, uuid)) throw BadUuidException("Bad uuid: '" + std::string(text.substr(0, 64)) + "'");
  return uuid;
}

Uuid Uuid::generateRandom() {
  static std::mutex s_mutex;
  static boost::uuids::random_generator s_generator;
  boost::uuids::uuid value;
  {
    // The generator is shared by all threads and changes its state with each call.
    std::lock_guard<std::mutex> lock(s_mutex);
    value = s_generator();
  }
  return fromBytes(value.data);
}

// The same namespace and name give the same uuid each time.
Uuid Uuid::generateNamed(const Uuid& nameSpace, std::string_view name) {
  boost::uuids::uuid ns;
  std::memcpy(ns.data, nameSpace.m_arrBytes.data(), 16);
  boost::uuids::name_generator_sha1 generator(ns);
  const boost::uuids::uuid value = generator(name.data(), name.size());
  return fromBytes(value.data);
}

std::string Uuid::toString() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string sOut;
  sOut.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) sOut += '-';
    sOut += kHex[m_arrBytes[i] >> 4];
    sOut += kHex[m_arrBytes[i] & 0xF];
  }
  return sOut;
}

bool Uuid::isNil() const {
  // Two words at once: held items and shape kinds are asked this many times a frame.
  uint64_t uLow = 0, uHigh = 0;
  // Copying avoids reading the byte array through a pointer of another type.
  std::memcpy(&uLow, m_arrBytes.data(), sizeof(uLow));
  std::memcpy(&uHigh, m_arrBytes.data() + sizeof(uLow), sizeof(uHigh));
  return (uLow | uHigh) == 0;
}

size_t UuidHash::operator()(const Uuid& uuid) const noexcept {
  return static_cast<size_t>(XXH3_64bits(uuid.m_arrBytes.data(), 16));
}
