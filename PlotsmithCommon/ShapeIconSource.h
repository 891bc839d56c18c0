#pragma once
// The item icon lookups of a program without the game's items: a shape's icon set is the atlas of
// its data root (the game's, the challenge's or survival's "Gui/IconMap*.xml") or of its content,
// read the first time one of its shapes shows its icon. The tile editor program registers it at
// start-up, so that the library's part cells show the content tool's pictures; the game registers
// its own, which also knows its tools. Main thread.

namespace plotsmith {

void registerShapeIconSource();
// Whether a shape lookup is registered (the start-up check).
bool hasShapeIconSource();

} // namespace plotsmith
