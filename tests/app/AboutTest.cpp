// The About window as the Info button shows it: modal, over the middle of the main window wherever that has
// been moved, kept open by its links, closed by its button.
#include "../platform/EventLoop.h"
#include "AppTestSupport.h"

#include "app/About.h"
#include "app/AboutForm.h"
#include "app/LinkLabel.h"
#include "app/MainForm.h"
#include "app/Program.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

using namespace app;
using namespace apptest;

namespace {

void clickLabel(QWidget* label)
{
    const QPointF inside(label->width() / 2.0, label->height() / 2.0);
    const QPointF global = label->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
}

class AboutTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        registerCountingHost();
        createForms(nullptr);
        ASSERT_NE(AboutForm, nullptr);
        AboutForm->urlOpener = [this](const QUrl& url) { m_opened << url.toString(); };
    }

    void TearDown() override
    {
        destroyForms();
        AppTest::TearDown();
    }

    // Clicks Info and runs `whileOpen` inside the About window's modal loop. A window that never came up, or
    // was not closed by `whileOpen`, is closed after a while so that a broken test fails instead of hanging.
    void openAbout(const std::function<void()>& whileOpen)
    {
        bool ran = false;
        QTimer::singleShot(0, AboutForm, [&] {
            if (!processEventsUntil([] { return AboutForm->isVisible(); }))
                return;
            ran = true;
            whileOpen();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, AboutForm, [] { AboutForm->close(); });
        watchdog.start(10000);
        MainForm->btInfo->click();
        EXPECT_TRUE(watchdog.isActive()) << "the About window had to be closed by force";
        EXPECT_TRUE(ran) << "the About window did not come up";
    }

    QStringList m_opened;
};

TEST_F(AboutTest, OpensModallyOverTheMiddleOfTheMainWindowWhereverItIs)
{
    MainForm->show();
    ASSERT_TRUE(processEventsUntil([] { return MainForm->isVisible(); }));
    for (const QPoint place : {QPoint(40, 30), QPoint(400, 260)}) {
        SCOPED_TRACE(place.x());
        MainForm->move(place);
        processEventsUntil([&] { return MainForm->pos() == place; }, 1000);
        openAbout([&] {
            EXPECT_EQ(QApplication::activeModalWidget(), AboutForm);
            const QRect owner = MainForm->geometry();
            const QRect about = AboutForm->geometry();
            EXPECT_EQ(about.topLeft(), QPoint(owner.x() + (owner.width() - about.width()) / 2,
                                              owner.y() + (owner.height() - about.height()) / 2));
            // Over a topmost main window it has to be topmost too, or it would open underneath.
            EXPECT_EQ(AboutForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                      MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            AboutForm->btClose->click();
        });
        EXPECT_FALSE(AboutForm->isVisible());
    }
    EXPECT_TRUE(MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(AboutTest, TheLinksOpenSiteAndMailAndLeaveTheWindowOpen)
{
    openAbout([&] {
        clickLabel(AboutForm->Label2);
        clickLabel(AboutForm->Label3);
        processEventsFor(50);
        EXPECT_TRUE(AboutForm->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), AboutForm);
        AboutForm->btClose->click();
    });
    EXPECT_EQ(m_opened, (QStringList{kSiteAddress, QStringLiteral("mailto:") + kMailAddress +
                                                       QStringLiteral("?Subject=Murrelix_v.1.0.0")}));
    EXPECT_FALSE(AboutForm->isVisible());
    EXPECT_TRUE(m_dialogs.shown().empty());
}

} // namespace
