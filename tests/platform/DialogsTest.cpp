/*
 * Exercises the program's message and file dialogs at two levels. Filter conversion and
 * ScriptedDialogs need no window: answers are queued first, the code asks through dialogs(), and
 * the recorded boxes are read back. QtDialogs opens real modal boxes whose calls return only after
 * the box closes, so those tests arm a polling timer before the call and read what it recorded
 * afterwards.
 */
#include "platform/Dialogs.h"
#include "platform/QtDialogs.h"
#include "platform/ScriptedDialogs.h"

#include "EventLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace platform;
using Kind = ScriptedDialogs::Kind;

// The input alternates labels and masks separated by '|'; the result joins the pairs with ";;",
// the separator Qt expects.
TEST(QtFilter, ConvertsLabelMaskPairs)
{
    struct Case {
        const char* given;
        const char* expected;
    };
    // For "Книги|*.xls;*.xlt" the mask's semicolon becomes a space and the mask goes in
    // parentheses after the label. An empty label leaves the bare mask, and an empty mask drops
    // its pair.
    const Case cases[] = {
        {"Файл Excel|*.xls", "Файл Excel (*.xls)"},
        {"Файл Excel|*.xls|Все файлы|*.*", "Файл Excel (*.xls);;Все файлы (*.*)"},
        {"Книги|*.xls;*.xlt", "Книги (*.xls *.xlt)"},
        {"Excel (*.xls)|*.xls", "Excel (*.xls)"}, // label already names its mask
        {"|*.xls", "*.xls"},
        {"Файл Excel|*.xls|Хвост", "Файл Excel (*.xls)"}, // dangling label dropped
        {"Пусто|", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toQtFilter(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
}

TEST(ScriptedDialogs, RecordsEveryBoxWithCaptionAndButtons)
{
    // This name is application-wide; the recorded caption of a plain message is compared with it
    // below.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Murrelix"));
    ScriptedDialogs scripted;
    // Constructing the object is enough to install it. The assertion stops the test here if that
    // failed, because the calls below would then go to some other implementation.
    ASSERT_EQ(&dialogs(), &scripted);
    // Answers are taken in queue order, so the first question gets Yes and the second Cancel.
    scripted.queueYesCancel(Answer::Yes);
    scripted.queueYesCancel(Answer::Cancel);

    dialogs().warning(QStringLiteral("Необходимо сначала открыть рабочую книгу!."));
    EXPECT_EQ(dialogs().warningYesCancel(QStringLiteral("Продолжить?")), Answer::Yes);
    EXPECT_EQ(dialogs().warningYesCancel(QStringLiteral("Продолжить?")), Answer::Cancel);
    dialogs().message(QStringLiteral("Ничего не найдено!"));
    dialogs().error(QStringLiteral("сбой"));

    const auto& shown = scripted.shown();
    // One warning, two questions, one message and one error make five entries, at indices 0 to 4
    // in call order. Asserted, since the indexing below relies on it.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].kind, Kind::Warning);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(shown[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(shown[1].buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("Cancel")}));
    EXPECT_EQ(shown[3].caption, QStringLiteral("Murrelix"));
    EXPECT_EQ(shown[4].kind, Kind::Error);
    EXPECT_EQ(scripted.texts(Kind::Message), QStringList{QStringLiteral("Ничего не найдено!")});
    EXPECT_EQ(scripted.count(Kind::WarningYesCancel), 2);
    EXPECT_FALSE(scripted.hadUnexpected());
    EXPECT_TRUE(scripted.allAnswersUsed());
}

// With nothing queued, a question must still return, and it returns the cancelling answer while
// raising the unexpected flag.
TEST(ScriptedDialogs, UnansweredBoxesCancelAndAreFlagged)
{
    struct Case {
        const char* name;
        // Asks one kind of question and returns true when the result means Cancel.
        std::function<bool(ScriptedDialogs&)> askAndCheckCancel;
    };
    const Case cases[] = {
        {"yes/cancel", [](ScriptedDialogs& d) { return d.warningYesCancel(QStringLiteral("?")) == Answer::Cancel; }},
        {"open", [](ScriptedDialogs& d) { return !d.openFile({}).has_value(); }},
        {"save", [](ScriptedDialogs& d) { return !d.saveFile({}).has_value(); }},
    };
    for (const Case& c : cases) {
        // A new object for each row, so a flag raised by one kind of box cannot satisfy the check
        // for the next.
        ScriptedDialogs scripted;
        EXPECT_TRUE(c.askAndCheckCancel(scripted)) << c.name;
        EXPECT_TRUE(scripted.hadUnexpected()) << c.name;
    }
}

// Open and save answers sit in separate queues: the save answer is queued last here but asked for
// first.
TEST(ScriptedDialogs, FileAnswersInOrderPerKindWithSpecRecorded)
{
    ScriptedDialogs scripted;
    scripted.queueOpenFile(QStringLiteral("/tmp/a.xls"));
    scripted.queueOpenFile(std::nullopt);
    scripted.queueSaveFile(QStringLiteral("/tmp/r.xls"));

    FileDialogSpec spec;
    spec.filter = QStringLiteral("Файл Excel|*.xls");
    spec.fileName = QStringLiteral("Report_(1).xls");
    spec.defaultSuffix = QStringLiteral("xls");
    spec.overwritePrompt = true;
    EXPECT_EQ(dialogs().saveFile(spec), QStringLiteral("/tmp/r.xls"));
    EXPECT_EQ(dialogs().openFile(spec), QStringLiteral("/tmp/a.xls"));
    // The second open answer is a queued nullopt, which gives the same result as an empty queue
    // but must not count as unexpected.
    EXPECT_EQ(dialogs().openFile(spec), std::nullopt);
    EXPECT_FALSE(scripted.hadUnexpected()) << "a queued Cancel is an answer, not a surprise";

    ASSERT_EQ(scripted.shown().size(), 3u);
    // The record follows the order of the calls, not of the queueing, so the save dialog is entry
    // 0.
    const auto& save = scripted.shown()[0];
    EXPECT_EQ(save.kind, Kind::SaveFile);
    // The recorded text is the filter as the caller gave it, with its '|' separators, not the form
    // converted for Qt.
    EXPECT_EQ(save.text, spec.filter);
    EXPECT_EQ(save.spec.fileName, spec.fileName);
    EXPECT_TRUE(save.spec.overwritePrompt);

    scripted.queueSaveFile(QStringLiteral("left over"));
    EXPECT_FALSE(scripted.allAnswersUsed());
    // Clears both the waiting answers and the list of shown boxes; the two checks below cover one
    // each.
    scripted.reset();
    EXPECT_TRUE(scripted.allAnswersUsed());
    EXPECT_TRUE(scripted.shown().empty());
}

// Each ScriptedDialogs puts back its predecessor when destroyed, so they must be destroyed in the
// reverse order of creation, as nested scopes do.
TEST(ScriptedDialogs, NestedInstallsRestoreInOrder)
{
    Dialogs* const original = &dialogs();
    {
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            EXPECT_EQ(&dialogs(), &inner);
        }
        EXPECT_EQ(&dialogs(), &outer);
    }
    EXPECT_EQ(&dialogs(), original);
    // Null selects the real Qt boxes rather than leaving dialogs() without an implementation.
    setDialogs(nullptr);
    EXPECT_NE(dynamic_cast<QtDialogs*>(&dialogs()), nullptr);
}

// The real boxes, answered by a timer that finds the modal box, records what it shows and presses a button.
namespace {

// What a box showed at the moment the timer found it. If no box appeared, the fields keep these
// defaults, and the AutoText default differs from the plain format the markup test expects.
struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Call it before the call that opens the box, because that call blocks. The record is shared
// between the caller and the timer's handler, which fills it in later. The timer keeps polling
// until a message box appears, so one box should follow each arming. The label must match the
// button text exactly, including the '&' of "&Yes".
std::shared_ptr<SeenBox> armBoxAnswer(const QString& pressLabel)
{
    auto seen = std::make_shared<SeenBox>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    // This runs inside the event loop the modal box spins while the test itself is waiting for the
    // box to close.
    QObject::connect(timer, &QTimer::timeout, [timer, seen, pressLabel] {
        // The cast gives null both when nothing is modal yet and when the modal widget is of
        // another type; the next tick tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click so that one arming answers one box. Deletion is deferred
        // because the handler is running from this timer's own signal.
        timer->stop();
        timer->deleteLater();
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->format = box->textFormat();
        QAbstractButton* press = nullptr;
        // The loop goes on after a match so that the record holds the full set of labels.
        for (QAbstractButton* button : box->buttons()) {
            seen->buttons << button->text();
            if (button->text() == pressLabel)
                press = button;
        }
        if (press)
            press->click();
        else
            box->reject(); // the wanted button was missing; the test sees that in the labels
    });
    timer->start();
    return seen;
}

} // namespace

TEST(QtDialogs, BoxesShowCaptionIconTextAndToolkitButtons)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Murrelix"));
    QtDialogs qt;
    const QString ok = QStringLiteral("OK"), yes = QStringLiteral("&Yes"), cancel = QStringLiteral("Cancel");

    auto seen = armBoxAnswer(ok);
    qt.warning(QStringLiteral("Вы пытаетесь сравнить два одинаковых файла!"));
    EXPECT_EQ(seen->caption, QStringLiteral("Warning"));
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->text, QStringLiteral("Вы пытаетесь сравнить два одинаковых файла!"));
    EXPECT_EQ(seen->buttons, QStringList{ok});

    seen = armBoxAnswer(yes);
    EXPECT_EQ(qt.warningYesCancel(QStringLiteral("Продолжить?")), Answer::Yes);
    EXPECT_EQ(seen->caption, QStringLiteral("Warning"));
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    // Membership and count are checked instead of a fixed list, because the order of buttons
    // depends on the platform's style.
    EXPECT_TRUE(seen->buttons.contains(yes) && seen->buttons.contains(cancel) && seen->buttons.size() == 2)
        << seen->buttons.join(QLatin1Char(',')).toStdString();

    seen = armBoxAnswer(cancel);
    EXPECT_EQ(qt.warningYesCancel(QStringLiteral("Продолжить?")), Answer::Cancel);

    seen = armBoxAnswer(QStringLiteral("no such button")); // closing the box by Escape
    EXPECT_EQ(qt.warningYesCancel(QStringLiteral("Продолжить?")), Answer::Cancel);

    seen = armBoxAnswer(ok);
    qt.message(QStringLiteral("Найдено 3 позиций!"));
    EXPECT_EQ(seen->caption, QStringLiteral("Murrelix"));
    EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen->buttons, QStringList{ok});

    seen = armBoxAnswer(ok);
    // Errors carry the application's display name as caption, unlike warnings, whose caption is
    // "Warning".
    qt.error(QStringLiteral("Лист защищён"));
    EXPECT_EQ(seen->caption, QStringLiteral("Murrelix"));
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_EQ(seen->text, QStringLiteral("Лист защищён"));
}

// With Qt's automatic format detection the tags would be rendered as bold text and vanish from
// view, so the box has to set the plain format itself.
TEST(QtDialogs, TextIsShownPlainNotAsMarkup)
{
    QtDialogs qt;
    auto seen = armBoxAnswer(QStringLiteral("OK"));
    qt.message(QStringLiteral("<b>Отчёт</b>"));
    EXPECT_EQ(seen->format, Qt::PlainText);
    EXPECT_EQ(seen->text, QStringLiteral("<b>Отчёт</b>"));
}

namespace {

// State of a file dialog taken before any choice is made in it, so the selection here is what the
// program proposed.
struct SeenFileDialog {
    QStringList nameFilters;
    QString defaultSuffix;
    bool confirmOverwrite = false;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString directory;
    QStringList selected;
};

// Finds the modal file dialog, records it, then either chooses `choose` or cancels when it is empty.
std::shared_ptr<SeenFileDialog> armFileDialog(const QString& choose)
{
    auto seen = std::make_shared<SeenFileDialog>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, choose] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        seen->nameFilters = dialog->nameFilters();
        seen->defaultSuffix = dialog->defaultSuffix();
        // Qt stores the opposite option: with DontConfirmOverwrite set this becomes false.
        seen->confirmOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        seen->mode = dialog->acceptMode();
        seen->directory = dialog->directory().absolutePath();
        // Has to be read before selectFile() below replaces the proposed name.
        seen->selected = dialog->selectedFiles();
        if (choose.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(choose);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides accept(); the override still runs
        }
    });
    timer->start();
    return seen;
}

} // namespace

TEST(QtDialogs, FileDialogsTakeFilterNameSuffixAndOverwriteSetting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is really created, and closed at the end of the inner scope, so the open dialog is
    // given an existing file to accept.
    const QString existing = dir.filePath(QStringLiteral("catalog.xls"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtDialogs qt;

    FileDialogSpec open;
    open.filter = QStringLiteral("Файл Excel|*.xls|Все файлы|*.*");
    open.fileName = existing;
    auto seen = armFileDialog(existing);
    EXPECT_EQ(qt.openFile(open), existing);
    EXPECT_EQ(seen->mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen->nameFilters,
              (QStringList{QStringLiteral("Файл Excel (*.xls)"), QStringLiteral("Все файлы (*.*)")}));
    // Only a full file name was given, so the starting folder comes from its directory part.
    // Comparing as QDir ignores differences in how the path is spelled.
    EXPECT_EQ(QDir(seen->directory), QDir(dir.path()));

    // An empty choice makes the helper reject the dialog, which must come back as no file name.
    seen = armFileDialog(QString());
    EXPECT_EQ(qt.openFile(open), std::nullopt);

    FileDialogSpec save;
    save.filter = QStringLiteral("Файл Excel|*.xls");
    save.fileName = dir.filePath(QStringLiteral("Report_(01.02.2024 10_00_00).xls"));
    save.defaultSuffix = QStringLiteral("xls");
    save.overwritePrompt = true;
    // This file does not exist and choosing it does not create it, so neither save below raises an
    // overwrite question that would need an answer of its own.
    const QString target = dir.filePath(QStringLiteral("new.xls"));
    seen = armFileDialog(target);
    EXPECT_EQ(qt.saveFile(save), target);
    EXPECT_EQ(seen->mode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen->defaultSuffix, QStringLiteral("xls"));
    EXPECT_TRUE(seen->confirmOverwrite);
    ASSERT_FALSE(seen->selected.isEmpty());
    EXPECT_EQ(seen->selected.first(), save.fileName) << "the proposed report name is preselected";

    // Same request with only the overwrite setting changed, which shows that the Qt option follows
    // it both ways.
    save.overwritePrompt = false;
    seen = armFileDialog(target);
    EXPECT_EQ(qt.saveFile(save), target);
    EXPECT_FALSE(seen->confirmOverwrite);
}
