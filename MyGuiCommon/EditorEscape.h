#pragma once
// What Escape means to an editor, the same in every tool and in the game's editor states: a text
// box that has the keyboard, or a shown pop-up, takes it (the box lets go of the keys, the pop-up
// answers) and nothing else sees it; an editor window that has the keyboard takes it as its close
// key (it hides). A tool program never quits on Escape: it leaves by its window, its menu or its
// exit button, which ask first over unsaved work. Only an editor state of the game, left for its
// menu by Escape, asks `leavesEditor` when the key went down.

namespace editor_escape {

// True when Escape, going down now, is nobody's but the editor's: no widget has the keyboard
// focus and no pop-up is shown.
bool isFree();

// Whether an editor hosted in the game leaves for its menu on this key: Escape while it is free.
bool leavesEditor(int iVirtualKey);

} // namespace editor_escape
