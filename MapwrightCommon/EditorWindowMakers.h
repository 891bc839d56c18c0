#pragma once
// The world editor's own windows in its interface's window slots: the tile browser, the world
// browser and the create-world window. A host calls installEditorWindows before it builds the
// editor core, whose interface then makes them over its layout widgets. Main thread only.

namespace mw {

void installEditorWindows();

} // namespace mw
