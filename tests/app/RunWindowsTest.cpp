// A comparison run as the windows live it: the progress window alone enabled and on top, the host hidden, the
// main window's timer still ticking at the message points; the Stop button at any stage; and every way out of a
// run, errors included, leaving the windows and the host as they were between runs.
#include "SearchTestSupport.h"

#include "app/Gauge.h"
#include "app/GuiRunHooks.h"
#include "app/RadioGroup.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

using namespace app;
using namespace apptest;

namespace {

const QString kStopped = QStringLiteral("Отменено пользователем!.");
const QString kReadingMaster = QStringLiteral("Читаю - master.xls");
const QString kReadingSlave = QStringLiteral("Читаю - slave.xls");
const QString kComparing = QStringLiteral("Сравниваю позиции...");
constexpr int kRows = 30;

struct Snapshot {
    QString status;
    int gauge = 0;
    bool mainEnabled = false;
    bool progressVisible = false;
    bool progressEnabled = false;
    bool progressTopmost = false;
    QPoint progressPlace;
    bool hostVisible = false;
    bool hostEvents = false;
};

// Looks at the windows every time the run lets messages through, and may act there as a user would. Each look
// takes a little time, so that the main window's 50 ms timer falls due during a run of a few dozen rows.
class MessagePointWatcher {
public:
    using Act = std::function<void(const Snapshot&, int indexInPhase)>;

    explicit MessagePointWatcher(Act act = {}) : m_act(std::move(act))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    ~MessagePointWatcher() { m_timer.stop(); }

    std::vector<Snapshot> seen;

    // The status texts in the order they were first seen.
    QStringList phases() const
    {
        QStringList texts;
        for (const Snapshot& s : seen) {
            if (texts.isEmpty() || texts.back() != s.status)
                texts << s.status;
        }
        return texts;
    }

private:
    void look()
    {
        Snapshot s;
        s.status = StatusForm->Label1->text();
        s.gauge = StatusForm->Gauge1->progress();
        s.mainEnabled = MainForm->isEnabled();
        s.progressVisible = StatusForm->isVisible();
        s.progressEnabled = StatusForm->isEnabled() && StatusForm->btStop->isEnabled();
        s.progressTopmost = StatusForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        s.progressPlace = StatusForm->pos();
        s.hostVisible = MSExcel::ExcelApp->Visible();
        s.hostEvents = MSExcel::ExcelApp->EnableEvents();
        m_inPhase = !seen.empty() && seen.back().status == s.status ? m_inPhase + 1 : 0;
        seen.push_back(s);
        if (m_act)
            m_act(s, m_inPhase);
        QThread::msleep(2);
    }

    Act m_act;
    QTimer m_timer;
    int m_inPhase = 0;
};

class RunWindowsTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        GuiRunHooks::setPumpInterval(std::chrono::nanoseconds(0));
        // Every Slave row is missing from the Master, so every compared row is copied.
        SheetSpec master{QStringLiteral("Master"), {}};
        SheetSpec slave{QStringLiteral("Slave"), {}};
        for (int r = 1; r <= kRows; ++r) {
            master.rows << QStringList{QStringLiteral("Artist %1").arg(r), QStringLiteral("Album %1").arg(r)};
            slave.rows << QStringList{QStringLiteral("Other %1").arg(r), QStringLiteral("Album %1").arg(r),
                                      QString::number(r)};
        }
        m_master = userFile(QStringLiteral("master.xls"));
        m_slave = userFile(QStringLiteral("slave.xls"));
        writeXls(m_master, {master});
        writeXls(m_slave, {slave});
        openAs(true, m_master);
        openAs(false, m_slave);
    }

    void TearDown() override
    {
        GuiRunHooks::setPumpInterval(std::nullopt);
        SearchTest::TearDown();
    }

    void expectCompletedAgain()
    {
        m_dialogs.reset();
        MainForm->btFind->click();
        EXPECT_EQ(m_dialogs.count(Kind::Message), 1);
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        EXPECT_EQ(FoundCount, kRows);
        expectRestored();
    }

    QString m_master;
    QString m_slave;
};

} // namespace

TEST_F(RunWindowsTest, TheProgressWindowAloneTakesInputWhileTheHostIsHidden)
{
    int ticks = 0;
    QObject::connect(MainForm->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
    std::vector<Snapshot> seen;
    {
        MessagePointWatcher watcher;
        MainForm->btFind->click();
        seen = watcher.seen;
        EXPECT_EQ(watcher.phases(), (QStringList{kReadingMaster, kReadingSlave, kComparing}));
    }

    // Every row read and every compared row is a message point, and each of them let messages through.
    ASSERT_EQ(seen.size(), 3u * kRows);
    const QPoint centre = platform::centeredOnScreen(platform::outerSize(StatusForm), ScreenWidth, ScreenHeight);
    int previousGauge = 0;
    QString previousStatus;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Snapshot& s = seen[i];
        SCOPED_TRACE(testing::Message() << "message point " << i << ", " << s.status.toStdString());
        EXPECT_FALSE(s.mainEnabled);
        EXPECT_TRUE(s.progressVisible);
        EXPECT_TRUE(s.progressEnabled);
        EXPECT_TRUE(s.progressTopmost);
        EXPECT_EQ(s.progressPlace, centre);
        EXPECT_FALSE(s.hostVisible);
        EXPECT_FALSE(s.hostEvents);
        // Within a phase the gauge only climbs.
        if (s.status == previousStatus) {
            EXPECT_GE(s.gauge, previousGauge);
        }
        previousGauge = s.gauge;
        previousStatus = s.status;
    }
    // The last rows of each phase show (almost) all of it done: PercentOf(30, 28) is 93.
    EXPECT_GE(std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.gauge < b.gauge; })->gauge,
              93);
    // The main window's timer, with the panel watchdog, ran at the message points.
    EXPECT_GT(ticks, 0);

    EXPECT_EQ(m_dialogs.count(Kind::Message), 1);
    EXPECT_EQ(FoundCount, kRows);
    EXPECT_EQ(StatusForm->Gauge1->progress(), 100);
    expectRestored();
}

TEST_F(RunWindowsTest, StopEndsTheRunAtTheNextMessagePointAndOnlyOnce)
{
    struct Case {
        QString phase;
        int at; // the message point of that phase, counted from 0, where Stop is clicked
        int clicks;
    };
    const Case cases[] = {
        {kReadingMaster, 3, 1},
        {kReadingSlave, 0, 1},
        {kComparing, 6, 1},
        // Several clicks before the run looks at the flag again: one cancellation, one message.
        {kComparing, 2, 3},
        {kReadingMaster, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase.toStdString() << " at " << c.at << ", clicks " << c.clicks);
        m_dialogs.reset();
        bool clicked = false;
        size_t clickedAt = 0;
        size_t points = 0;
        {
            MessagePointWatcher watcher([&](const Snapshot& s, int indexInPhase) {
                if (s.status == c.phase && indexInPhase == c.at) {
                    clicked = true;
                    clickedAt = points;
                    for (int i = 0; i < c.clicks; ++i)
                        StatusForm->btStop->click();
                }
                ++points;
            });
            MainForm->btFind->click();
            points = watcher.seen.size();
        }
        ASSERT_TRUE(clicked);
        // The flag is tested right after the messages that delivered the click: no further message point.
        EXPECT_EQ(points, clickedAt + 1);
        EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{kStopped});
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        EXPECT_EQ(StatusForm->Gauge1->progress(), 0);
        expectRestored();

        // What was copied before the stop stays, under the header.
        EXPECT_EQ(outRow(1, 1), QStringList{QStringLiteral("Diff. Report - ")});
        if (c.phase == kComparing) {
            // The message point of outer item i comes after its row was copied.
            EXPECT_EQ(FoundCount, c.at + 1);
            for (int i = 1; i <= FoundCount; ++i)
                EXPECT_EQ(outRow(3 + i), (QStringList{QStringLiteral("Other %1").arg(i),
                                                      QStringLiteral("Album %1").arg(i), QString::number(i)}));
        } else {
            EXPECT_EQ(FoundCount, 0);
        }
        EXPECT_EQ(outRowCount(), 3 + FoundCount);

        // The next search starts with the flag down and runs to its end.
        expectCompletedAgain();
    }
}

TEST_F(RunWindowsTest, AnErrorInTheMiddleOfARunRestoresTheWindowsAndTheHost)
{
    struct Case {
        const char* what;
        std::function<void(TMainForm&)> prepare;
        std::function<void(const Snapshot&, int)> act;
        const char* inMessage;
        std::function<void(TMainForm&)> repair;
    };
    const auto closeSlaveWhileComparing = [](const Snapshot& s, int indexInPhase) {
        if (s.status == kComparing && indexInPhase == 4 && MSExcel::IsWorkbookOpen(QStringLiteral("slave.xls")))
            MSExcel::ExcelApp->Workbooks().Item("slave.xls").Close();
    };
    const Case cases[] = {
        {"the Slave workbook closed while comparing",
         {},
         closeSlaveWhileComparing,
         "slave.xls",
         [this](TMainForm&) { openAs(false, m_slave); }},
        {"a Master column beyond the sheet",
         [](TMainForm& f) { f.edMyArtCol->setText(QStringLiteral("300")); },
         {},
         "300",
         [](TMainForm& f) { f.edMyArtCol->setText(QStringLiteral("1")); }},
        {"a Slave column that fits no integer",
         [](TMainForm& f) { f.edOtherAlbCol->setText(QStringLiteral("99999999999")); },
         {},
         "99999999999",
         [](TMainForm& f) { f.edOtherAlbCol->setText(QStringLiteral("2")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.reset();
        if (c.prepare)
            c.prepare(*MainForm);
        {
            MessagePointWatcher watcher(c.act);
            MainForm->btFind->click();
        }
        const QStringList errors = m_dialogs.texts(Kind::Error);
        ASSERT_EQ(errors.size(), 1) << m_dialogs.shown().size();
        EXPECT_TRUE(errors.front().contains(QString::fromUtf8(c.inMessage))) << errors.front().toStdString();
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        expectRestored();

        c.repair(*MainForm);
        expectCompletedAgain();
    }
}
