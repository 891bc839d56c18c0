#include "ProgramFolders.h"

#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace test_settings {

float frameRateCap() { return 60.0f; }

void capFrameRate(const std::filesystem::path& temporary) {
  namespace fs = std::filesystem;
  const fs::path file = settingsFile(temporary);
  Json::Value root(Json::objectValue);
  std::error_code error;
  if (fs::exists(file, error)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string sText = text.str();
    const std::unique_ptr<Json::CharReader> pReader(Json::CharReaderBuilder().newCharReader());
    std::string sErrors;
    // A file that is not a settings object is the test's own: it stays as it is.
    if (!pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors) || !root.isObject())
      return;
    if (root.isMember("FrameRateCap")) return;
  }
  root["FrameRateCap"] = double(frameRateCap());
  fs::create_directories(file.parent_path(), error);
  // Written as the game writes its settings.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  Json::StyledStreamWriter("\t").write(out, root);
}

} // namespace test_settings
