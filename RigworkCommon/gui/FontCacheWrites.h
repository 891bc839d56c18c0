#pragma once
// The font cache files a start rendered and hands to the task threads to compress and write: the
// GUI takes the rendered fonts at once, so no start waits on a cache write, and each language's
// checksum (which says its cache is whole) follows its files. Main thread only.
namespace FontCacheWrites {

// Takes the finished writes and writes the checksum of each language whose files are all written;
// with bWait it first waits for every write (the GUI's shutdown, before the task threads stop).
void finish(bool bWait);
// Whether any write or checksum is still to come.
bool isPending();

} // namespace FontCacheWrites
