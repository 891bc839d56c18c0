#pragma once
// Whole-file reads and writes for tests that check what a component wrote or feed it a file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The file's bytes; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// Replaces the file with the text.
inline void writeAll(const std::filesystem::path& path, const std::string& sText) {
  std::ofstream file(path, std::ios::binary);
  file << sText;
}
