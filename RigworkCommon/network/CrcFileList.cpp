#include "network/GameInfo.h"

// The content files host and client must share, in the order both sides hash them: the list the
// configure writes from the shipped data (see this folder's CMakeLists.txt).
const std::vector<std::string>& getCrcFileList() {
  static const std::vector<std::string> s_vecFiles = {
#include "CrcFileList.inc"
  };
  return s_vecFiles;
}
