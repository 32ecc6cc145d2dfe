/*
 * Checks the window helpers: finding a top-level window by caption, maximising, placing on top,
 * bringing to front, and the arithmetic for centring. The tests use real Qt widgets, and where a
 * state may change only after events are handled, they pump the event loop before checking it. The
 * centring function is checked with plain numbers and needs no window.
 */
#include "platform/Window.h"

#include "EventLoop.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// The window is returned hidden and is owned by the caller; tests that need it visible call show()
// themselves.
std::unique_ptr<QWidget> makeWindow(const QString& caption, QSize size = {300, 200})
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(caption);
    window->resize(size);
    return window;
}

} // namespace

TEST(FindWindow, MatchesWholeCaptionExactlyHiddenOrShown)
{
    auto shown = makeWindow(QStringLiteral("Murrelix Таблицы - Temp.xls"));
    shown->show();
    auto hidden = makeWindow(QStringLiteral("Murrelix Таблицы - catalog.xls"));
    // Declared after its parent, so it is destroyed first and the parent never tries to delete an
    // object on the stack.
    QWidget child(shown.get());
    child.setWindowTitle(QStringLiteral("child"));

    EXPECT_EQ(findWindow(QStringLiteral("Murrelix Таблицы - Temp.xls")), shown.get());
    EXPECT_EQ(findWindow(QStringLiteral("Murrelix Таблицы - catalog.xls")), hidden.get());

    const QString misses[] = {
        QString(),                                     // empty caption names no window
        QStringLiteral("Murrelix Таблицы - temp.xls"), // case matters
        QStringLiteral("Murrelix Таблицы - Temp"),     // a prefix is not the caption
        QStringLiteral("Murrelix Таблицы - Temp.xls "),
        QStringLiteral("child"), // child widgets are not windows
    };
    for (const QString& caption : misses)
        EXPECT_EQ(findWindow(caption), nullptr) << caption.toStdString();
}

// A hidden namesake is created both before and after the shown one, so neither "first found" nor
// "last found" would give the right answer.
TEST(FindWindow, PrefersTheShownWindowAmongNamesakes)
{
    const QString name = QStringLiteral("Murrelix Таблицы - Книга1");
    auto hidden = makeWindow(name);
    auto shown = makeWindow(name);
    auto alsoHidden = makeWindow(name);
    shown->show();
    EXPECT_EQ(findWindow(name), shown.get());
    shown->hide();
    // With all three hidden no particular one is promised, only that some match is found.
    EXPECT_NE(findWindow(name), nullptr);
}

// The lookup must reflect the present captions and live windows; a remembered pointer would dangle
// after the reset() below.
TEST(FindWindow, ForgetsDestroyedAndRenamedWindows)
{
    auto window = makeWindow(QStringLiteral("Murrelix Таблицы - A.xls"));
    window->show();
    ASSERT_EQ(findWindow(QStringLiteral("Murrelix Таблицы - A.xls")), window.get());

    window->setWindowTitle(QStringLiteral("Murrelix Таблицы - B.xls"));
    EXPECT_EQ(findWindow(QStringLiteral("Murrelix Таблицы - A.xls")), nullptr);
    EXPECT_EQ(findWindow(QStringLiteral("Murrelix Таблицы - B.xls")), window.get());

    window.reset();
    EXPECT_EQ(findWindow(QStringLiteral("Murrelix Таблицы - B.xls")), nullptr);
}

// The calls must return without touching the pointer, and the size query answers with an invalid
// QSize.
TEST(WindowCalls, NullWindowIsIgnored)
{
    showMaximized(nullptr);
    placeTopmost(nullptr, 10, 10);
    bringToFront(nullptr);
    EXPECT_FALSE(outerSize(nullptr).isValid());
}

TEST(ShowMaximized, ShowsHiddenOrMinimisedWindowMaximisedAndActive)
{
    for (const bool minimisedFirst : {false, true}) {
        auto window = makeWindow(QStringLiteral("host"));
        if (minimisedFirst) {
            window->showMinimized();
            // The minimised state may arrive only with later events, so the test waits for it
            // before asking for the opposite.
            processEventsUntil([&] { return window->isMinimized(); });
        }
        showMaximized(window.get());
        EXPECT_TRUE(processEventsUntil([&] { return window->isActiveWindow(); })) << minimisedFirst;
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMaximized());
        EXPECT_FALSE(window->isMinimized());
    }
}

TEST(PlaceTopmost, PutsFrameAtPointKeepsSizeAndVisibility)
{
    struct Case {
        bool shownBefore;
        QPoint at;
    };
    // Offscreen Qt pushes a frame placed at a negative position back onto the screen, so the table stays
    // on-screen here; centeredOnScreen's tests cover the negative positions.
    const Case cases[] = {{true, {204, 272}}, {false, {10, 20}}, {true, {0, 0}}};
    for (const Case& c : cases) {
        auto window = makeWindow(QStringLiteral("main"), {615, 223});
        if (c.shownBefore) {
            window->show();
            processEventsUntil([&] { return window->isVisible(); });
        }
        // Taken after the optional show(), so the comparison covers only what the placement itself
        // changes.
        const QSize sizeBefore = window->size();

        placeTopmost(window.get(), c.at.x(), c.at.y());
        processEventsFor(20);

        // In Qt, changing the flags of a visible widget hides it, so the placement has to show the
        // window again, but only if it was shown before.
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window->isVisible(), c.shownBefore) << "changing flags must not hide a shown window";
        // The point refers to the corner of the outer frame, not of the client area inside it.
        EXPECT_EQ(window->frameGeometry().topLeft(), c.at);
        EXPECT_EQ(window->size(), sizeBefore);
    }
}

// On the second call the stay-on-top flag is already set, and the move must still happen: the
// final point is 50, 60, not 5, 5.
TEST(PlaceTopmost, RepeatedPlacementMovesWithoutHiding)
{
    auto window = makeWindow(QStringLiteral("main"));
    window->show();
    placeTopmost(window.get(), 5, 5);
    placeTopmost(window.get(), 50, 60);
    processEventsFor(20);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(50, 60));
}

TEST(BringToFront, RestoresMinimisedAndActivates)
{
    auto other = makeWindow(QStringLiteral("other"));
    auto window = makeWindow(QStringLiteral("main"));
    window->show();
    // Both flags together describe a window that was maximised and then minimised; restoring it
    // must remove only the minimised flag.
    window->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    other->show();
    // Another window is made active first, so that the activation checked below is a real change.
    other->activateWindow();
    processEventsUntil([&] { return other->isActiveWindow(); });

    bringToFront(window.get());
    EXPECT_TRUE(processEventsUntil([&] { return window->isActiveWindow(); }));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized()) << "restoring keeps the state the window had before it was minimised";
}

// Bringing to front is not a way of showing: a window that was never shown stays hidden.
TEST(BringToFront, LeavesHiddenWindowHidden)
{
    auto window = makeWindow(QStringLiteral("main"));
    bringToFront(window.get());
    processEventsFor(20);
    EXPECT_FALSE(window->isVisible());
}

TEST(Screen, PrimaryScreenSizeIsTheScreenGeometry)
{
    const QSize size = primaryScreenSize();
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(size, QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
}

// Each coordinate is half the difference between screen and window. For 615x223 on 1024x768 that
// is 409/2 = 204.5 and 545/2 = 272.5, giving 204 and 272.
TEST(CenteredOnScreen, TruncatesTowardZero)
{
    struct Case {
        QSize outer;
        int width, height;
        QPoint expected;
    };
    const Case cases[] = {
        {{615, 223}, 1024, 768, {204, 272}}, {{616, 224}, 1024, 768, {204, 272}}, // even difference
        {{1027, 768}, 1024, 768, {-1, 0}},                                        // 3 px wider: -1.5 -> -1, not -2
        {{1025, 771}, 1024, 768, {0, -1}},                                        // 1 px wider: -0.5 -> 0
        {{1024, 768}, 1024, 768, {0, 0}},    {{0, 0}, 1920, 1080, {960, 540}},
        {{100, 100}, 0, 0, {-50, -50}}, // no screen known
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centeredOnScreen(c.outer, c.width, c.height), c.expected)
            << c.outer.width() << "x" << c.outer.height() << " on " << c.width << "x" << c.height;
    }
}

// The difference is 2147483647 + 2147483648 = 4294967295, too large for a 32-bit int, so it must
// be computed in a wider type. Its half, cut to 2147483647, just fits again.
TEST(CenteredOnScreen, ExtremeSizesDoNotOverflow)
{
    EXPECT_EQ(centeredOnScreen({-2147483647 - 1, 0}, 2147483647, 0), QPoint(2147483647, 0));
}

TEST(OuterSize, IsTheFrameOnceShown)
{
    auto window = makeWindow(QStringLiteral("main"), {615, 223});
    // Before the first show there is no frame yet, so the outer size equals the size the window
    // was given.
    EXPECT_EQ(outerSize(window.get()), QSize(615, 223));
    window->show();
    processEventsUntil([&] { return window->isVisible(); });
    EXPECT_EQ(outerSize(window.get()), window->frameGeometry().size());
}
