#pragma once
// The keyboard's way to a context menu: the Menu key and Shift+F10 open the
// menu of the focused control, as a right click opens it under the mouse.
// Qt on X11 makes a menu only of the Menu key (other platforms of neither),
// so both keys are turned into one keyboard context menu event here, for the
// focused widget at its focus point, and the window system's own is dropped.
#pragma GCC visibility push(default)

class QObject;

// Installs the handling for the whole application while owner lives.
void InstallContextMenuKeys(QObject* owner);

#pragma GCC visibility pop
