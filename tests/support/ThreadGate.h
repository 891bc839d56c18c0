#pragma once
// A gate a worker thread waits at until the test opens it (e.g. in a hook the worker calls between
// chunks), so that a test can look at work held half done; it opens itself when the test ends
// early, so that no shutdown waits on a held worker.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

class ThreadGate {
public:
  ~ThreadGate() { open(); }
  void open() {
    std::lock_guard lock(m_mutex);
    m_bOpen = true;
    m_opened.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_mutex);
    m_opened.wait(lock, [this] { return m_bOpen; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_bOpen = false;
};

// Replaces the file with the text, making its folders first.
inline void writeTreeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << sText;
}
