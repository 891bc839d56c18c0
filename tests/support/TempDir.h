/*
 * The constructor makes a randomly named directory, and the destructor deletes its tree, so paths
 * from these accessors are valid only while the object lives.
 */
#pragma once
// A fresh directory under the system temporary folder, removed with everything in it.
#include <filesystem>
#include <random>
#include <string>

class TempDir {
public:
  TempDir() {
    std::random_device device;
    m_path = std::filesystem::temp_directory_path() /
             ("rigwork-test-" + std::to_string(device()) + "-" + std::to_string(device()));
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    // Passing an error code makes a failed removal set it instead of throwing, since an exception
    // leaving a destructor ends the program.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }
  std::filesystem::path operator/(const std::string& sName) const { return m_path / sName; }

private:
  std::filesystem::path m_path;
};
