#include "network/GameInfo.h"

// The content files host and client must share, in the order both sides hash them.
const std::vector<std::string>& getCrcFileList() {
  static const std::vector<std::string> s_vecFiles = {
#include "CrcFileList.inc"
  };
  return s_vecFiles;
}
