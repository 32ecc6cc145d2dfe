#pragma once
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

// The few window operations the program needs from the windowing system, over Qt's top-level widgets.
// Every function taking a widget does nothing for nullptr, so "window not found" needs no check at the caller.
namespace platform {

// A top-level widget, shown or hidden, whose caption is exactly the text; nullptr when none (or empty text).
// When several match, the active one wins, then a shown one, then a hidden one.
QWidget* findWindow(const QString& exactCaption);

// Shown maximised and activated (restored from minimised first).
void showMaximized(QWidget* window);

// Put in the topmost band with the frame's top-left corner at left/top; the size is kept. A visible window
// stays visible (changing window flags hides it, so it is shown again).
void placeTopmost(QWidget* window, int left, int top);

// Raised and activated; a minimised window is restored first. A hidden window stays hidden.
void bringToFront(QWidget* window);

// Size of the primary screen in pixels; 0 x 0 without a screen.
QSize primaryScreenSize();

// The centring rule: ((W - w) / 2, (H - h) / 2), each quotient truncated toward zero.
QPoint centeredOnScreen(QSize outer, int screenWidth, int screenHeight);

// The outer (frame) size of a window, which is what the centring rule uses. Before the window has been
// shown the frame is not known, so the widget's own size is given.
QSize outerSize(const QWidget* window);

} // namespace platform
