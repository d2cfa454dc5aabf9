// Where top-level windows stand on the screen, in the Win32 manner under a
// window manager: a window's rectangle (GetWindowRect, MoveWindow,
// SetWindowPos, CreateEx) is its frame's, title bar and borders included,
// so a window placed at (0, 0) keeps its title bar and close button on the
// screen; a window with an owner is transient for the owner's window (the
// window manager keeps it in front of the owner and gives it the owner's
// place in the stacking order); CenterWindow centres a window on its owner
// while the owner is visible, otherwise on the work area, and keeps it
// within the work area.
//
// Qt sets a window's inner (client) geometry, and learns the frame a window
// manager puts around it only once the window is shown; before that the
// frame of the last window shown stands for it. Without a window manager
// (or offscreen) windows have no frame.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

namespace afx {

// The frame around a top-level window's client area.
QMargins FrameMargins(const QWidget* window);
// The window's rectangle on the screen, frame included.
QRect WindowRect(const QWidget* window);
// Places a top-level window so that its frame has `windowRect`.
void PlaceWindow(QWidget* window, const QRect& windowRect);
// Moves a top-level window's frame to `topLeft`, its size kept.
void MoveWindowFrame(QWidget* window, const QPoint& topLeft);

// Makes `window` transient for the top-level window of `owner` (none: no
// owner), from when its native window is made at its first showing.
void SetWindowOwner(QWidget* window, const QWidget* owner);
// The owner's top-level widget set by SetWindowOwner; nullptr for none.
QWidget* WindowOwner(const QWidget* window);

// Centres a top-level window on `centre` (its frame on the other's frame)
// when that is visible and not minimised, else on the work area of the
// monitor nearest to it, and keeps it within that work area.
void CentreWindow(QWidget* window, const QWidget* centre);

// Brings a top-level window in front and gives it the focus.
void BringToFront(QWidget* window);

}  // namespace afx
