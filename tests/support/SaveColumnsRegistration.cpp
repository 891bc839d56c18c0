// Linked into the programs that store or check save records: hands the kind table's save columns
// (key bits, tables) to the network layer and the save database before anything runs, as the
// program's start-up does.
#include "network/objects/NetObjTypes.h"

namespace {
const bool s_bSaveColumnsRegistered = (NetObjUtil::registerSaveColumns(), true);
}
