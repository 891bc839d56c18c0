// The checksum of the content this build ships, as the host computes it over its content files at
// start-up (each file's XXH32 seeded with the checksum so far; missing and empty files are left
// out of the chain). The build writes it into a header, so that a host whose files hash otherwise
// knows it runs modified files, and a depfile naming every file read.
//
// content_checksum <header> <depfile> <game data folder> <survival data folder>
#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFiles[] = {
#include "CrcFileList.inc"
};

std::string resolve(const std::string& sPath, const std::string& sGame, const std::string& sSurvival) {
  for (const auto& [szMacro, sFolder] :
       {std::pair<const char*, const std::string&>{"$GAME_DATA", sGame},
        std::pair<const char*, const std::string&>{"$SURVIVAL_DATA", sSurvival}}) {
    const std::string sMacro = szMacro;
    if (sPath.rfind(sMacro + "/", 0) == 0) return sFolder + sPath.substr(sMacro.size());
  }
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: content_checksum <header> <depfile> <game data> <survival data>\n");
    return 2;
  }
  const std::string sHeader = argv[1], sDepfile = argv[2];
  uint32_t uRunning = 0;
  std::ostringstream deps;
  deps << sHeader << ":";
  for (const char* szFile : kFiles) {
    const std::string sResolved = resolve(szFile, argv[3], argv[4]);
    if (sResolved.empty()) {
      std::fprintf(stderr, "content_checksum: %s names no data folder this tool knows\n", szFile);
      return 1;
    }
    deps << " \\\n  " << sResolved;
    std::ifstream file(sResolved, std::ios::binary);
    const std::string sBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (sBytes.empty()) continue;
    uRunning = XXH32(sBytes.data(), sBytes.size(), uRunning);
  }
  deps << "\n";
  std::ofstream header(sHeader, std::ios::trunc);
  header << "#pragma once\n// Written by the build (tools/content_checksum.cpp): the checksum of the shipped "
            "content.\n"
         << "#include <cstdint>\n\ninline constexpr uint32_t kShippedContentChecksum = " << uRunning
         << "u;\n";
  std::ofstream(sDepfile, std::ios::trunc) << deps.str();
  return header ? 0 : 1;
}
