#include "platform/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {

QWidget* findWindow(const QString& exactCaption)
{
    if (exactCaption.isEmpty())
        return nullptr;
    // The window system would answer with the match highest in z-order; Qt keeps no z-order across
    // top-levels, so the active window ranks first, then shown ones, then hidden ones.
    QWidget* best = nullptr;
    int bestRank = -1;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        // Menus, tooltips and the like are top-level too but are no windows a caption can name.
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            continue;
        if (widget->windowTitle() != exactCaption)
            continue;
        const int rank = widget->isActiveWindow() ? 2 : widget->isVisible() ? 1 : 0;
        if (rank > bestRank) {
            best = widget;
            bestRank = rank;
        }
    }
    return best;
}

void showMaximized(QWidget* window)
{
    if (!window)
        return;
    // Maximising is the window manager's job; without one (a bare X server, a kiosk session) the window would
    // keep its old size, so it is given the screen's free area first.
    if (QScreen* screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    window->show();
    window->raise();
    window->activateWindow();
}

void placeTopmost(QWidget* window, int left, int top)
{
    if (!window)
        return;
    if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        const bool wasVisible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (wasVisible)
            window->show();
    }
    // QWidget::move places the frame's top-left corner, which is what the centring rule computes.
    window->move(left, top);
    if (window->isVisible())
        window->raise();
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

QSize primaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

QPoint centeredOnScreen(QSize outer, int screenWidth, int screenHeight)
{
    // Integer division in C++ truncates toward zero, as the rule asks (a window wider than the screen by an
    // odd number of pixels goes to -1, not -2). Done in 64 bits so no pair of ints can overflow.
    const auto left = (static_cast<long long>(screenWidth) - outer.width()) / 2;
    const auto top = (static_cast<long long>(screenHeight) - outer.height()) / 2;
    return {static_cast<int>(left), static_cast<int>(top)};
}

QSize outerSize(const QWidget* window)
{
    if (!window)
        return {};
    const QSize frame = window->frameGeometry().size();
    return frame.isValid() && !frame.isEmpty() ? frame : window->size();
}

} // namespace platform
