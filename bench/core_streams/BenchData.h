#pragma once
// A 64 KiB payload that compresses about as well as game data does: words and numbers with repeats.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline constexpr size_t kPayloadBytes = 64 * 1024;

inline std::vector<uint8_t> makePayload(uint32_t uSeed) {
  static const char* const kWords[] = {"position", "rotation", "shape",  "uuid",   "color",  "joint", "body",
                                       "{",        "}",        "\"x\":", "\"y\":", "\"z\":", ",",     " "};
  std::mt19937 generator(uSeed);
  std::string s;
  while (s.size() < kPayloadBytes) {
    s += kWords[generator() % (sizeof(kWords) / sizeof(kWords[0]))];
    if (generator() % 3 == 0) s += std::to_string(generator() % 100000);
  }
  return std::vector<uint8_t>(s.begin(), s.begin() + kPayloadBytes);
}
