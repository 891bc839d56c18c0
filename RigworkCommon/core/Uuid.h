#pragma once
// 128-bit content identifier, printed as 36 lowercase characters (8-4-4-4-12).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Uuid {
public:
  std::array<uint8_t, 16> m_arrBytes{};

  constexpr Uuid() = default;
  static Uuid fromBytes(const uint8_t* pBytes);

  // The nil uuid for malformed or short text (data paths rely on this).
  static Uuid fromString(std::string_view text);
  // Strict parse: exactly the 36-character form, else BadUuidException.
  static Uuid parse(std::string_view text);
  // False and nil for malformed text; never throws.
  static bool tryParse(std::string_view text, Uuid& out);

  static Uuid generateRandom();
  // Name-based (SHA-1) uuid in a namespace.
  static Uuid generateNamed(const Uuid& nameSpace, std::string_view name);

  std::string toString() const;
  bool isNil() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

inline constexpr Uuid UidNil{};

struct UuidHash {
  size_t operator()(const Uuid& uuid) const noexcept;
};

template <> struct std::hash<Uuid> : UuidHash {};
