/*
 * Creates the program's windows with no spreadsheet registered and compares their geometry, texts,
 * hints, window flags and starting values with literal expectations. The LayoutTest fixture calls
 * createForms before each test and destroyForms after it, and the tests read the forms through
 * shared pointers such as MainForm and StatusForm. Control positions go through expectPlaced,
 * which takes one expected row at a time and adds its name to any failure. The clamping test at
 * the end needs none of this and works on a gauge of its own.
 */
#include "AppTestSupport.h"

#include "app/AboutForm.h"
#include "app/FormNumber.h"
#include "app/Gauge.h"
#include "app/LinkLabel.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/RadioGroup.h"
#include "app/SheetList.h"
#include "app/StatusForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>

using namespace app;
using namespace apptest;

namespace {

// The forms are built once (unlinked: no spreadsheet registered) and only looked at.
class LayoutTest : public AppTest {
protected:
    void SetUp() override
    {
        // Has to precede createForms: it sets the program folder to a temporary one and empties
        // the registry, so the forms start without a spreadsheet program to link to.
        AppTest::SetUp();
        createForms(nullptr);
        // Follows createForms so that the tests begin with a fresh dialog record;
        // AppTest::TearDown expects hadUnexpected() to be false at the end.
        m_dialogs.reset();
    }
    void TearDown() override
    {
        // The forms go first, while the program folder set in SetUp is still in force; the base
        // class then clears it.
        destroyForms();
        AppTest::TearDown();
    }
};

// One expected control. `place` is x, y, width and height in the coordinates of `parent`, not of
// the window: btOpenMyCat at (270, 16) inside gbMyCat at (3, 1) lies at (273, 17) in the main
// window. `name` only labels failures.
struct Placed {
    const char* name;
    QWidget* widget;
    QWidget* parent;
    QRect place;
    QString hint;
};

// Position and height must match exactly for every kind of widget; only the width has some play
// for labels and check boxes. With an expected width of 211, a size hint of 240 demands at least
// 211, while a size hint of 180 lets 180 pass.
void expectPlaced(const Placed& p)
{
    SCOPED_TRACE(p.name);
    // A fatal check in a helper leaves only the helper, so a null widget ends this row and the
    // caller's loop goes on to the next.
    ASSERT_NE(p.widget, nullptr);
    // pos() is relative to the parent, so the coordinates below mean something only if the parent
    // is the expected one.
    EXPECT_EQ(p.widget->parentWidget(), p.parent);
    EXPECT_EQ(p.widget->pos(), p.place.topLeft());
    EXPECT_EQ(p.widget->height(), p.place.height());
    // Labels and the check box grow to their text when the fallback font is wider than the design's.
    if (qobject_cast<QLabel*>(p.widget) || qobject_cast<QCheckBox*>(p.widget))
        EXPECT_GE(p.widget->width(), std::min(p.place.width(), p.widget->sizeHint().width()));
    else
        EXPECT_EQ(p.widget->width(), p.place.width());
    // A row with {} as its hint requires that the widget has no tooltip at all.
    EXPECT_EQ(p.widget->toolTip(), p.hint);
}

} // namespace

TEST_F(LayoutTest, MainWindowFrame)
{
    TMainForm& f = *MainForm;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Murrelix v.1.0.0"));
    EXPECT_EQ(f.size(), QSize(609, 197));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // pixelSize() returns -1 for a font sized in points, so this also requires the size to have
    // been set in pixels.
    EXPECT_EQ(f.font().pixelSize(), 11);
    EXPECT_EQ(f.Timer1->interval(), 50);
    EXPECT_EQ(f.SelFile.filter, QStringLiteral("Файл Excel|*.xls"));
    EXPECT_EQ(f.SaveDialog.filter, QStringLiteral("Файл Excel|*.xls"));
    EXPECT_EQ(f.SaveDialog.defaultSuffix, QStringLiteral("xls"));
}

TEST_F(LayoutTest, MainWindowControls)
{
    TMainForm& f = *MainForm;
    const Placed placed[] = {
        {"gbMyCat", f.gbMyCat, &f, {3, 1, 300, 109}, {}},
        {"gbOtherCat", f.gbOtherCat, &f, {306, 1, 300, 109}, {}},
        {"rgDoWork", f.rgDoWork, &f, {3, 110, 301, 83}, {}},
        {"chbCleanSymbols",
         f.chbCleanSymbols,
         &f,
         {310, 117, 211, 18},
         QStringLiteral("Игнорировать при сравнении небуквенно-цифровые символы, пробелы и артикль \"THE\"")},
        {"Panel1", f.Panel1, &f, {307, 138, 298, 56}, {}},
        {"btFind", f.btFind, f.Panel1, {6, 5, 56, 47}, QStringLiteral("Запуск поиска")},
        {"btSave", f.btSave, f.Panel1, {63, 5, 56, 47}, QStringLiteral("Сохранить Report")},
        {"btInfo", f.btInfo, f.Panel1, {120, 5, 58, 47}, QStringLiteral("Инфо")},
        {"btHelp", f.btHelp, f.Panel1, {179, 5, 56, 47}, QStringLiteral("Помощь")},
        {"btClose", f.btClose, f.Panel1, {236, 5, 56, 47}, QStringLiteral("Выход")},
        {"Label2", f.Label2, f.gbMyCat, {9, 19, 26, 13}, {}},
        {"edMyCatPath", f.edMyCatPath, f.gbMyCat, {44, 16, 225, 21}, {}},
        {"btOpenMyCat", f.btOpenMyCat, f.gbMyCat, {270, 16, 21, 21}, QStringLiteral("Открыть Master - файл")},
        {"cbMyCatLists", f.cbMyCatLists, f.gbMyCat, {44, 38, 246, 20}, QStringLiteral("Выбрать лист")},
        {"btViewMyAlbCol", f.btViewMyAlbCol, f.gbMyCat, {102, 81, 21, 21}, QStringLiteral("Выбрать номер колонки")},
        {"Label9", f.Label9, f.gbMyCat, {133, 86, 99, 13}, {}},
        {"Label4", f.Label4, f.gbOtherCat, {9, 20, 26, 13}, {}},
        {"btOpenOtherCat", f.btOpenOtherCat, f.gbOtherCat, {271, 16, 21, 21}, QStringLiteral("Открыть Slave - файл")},
        {"cbOtherCatLists", f.cbOtherCatLists, f.gbOtherCat, {45, 38, 246, 20}, QStringLiteral("Выбрать лист")},
        {"edOtherArtCol", f.edOtherArtCol, f.gbOtherCat, {45, 59, 57, 21}, {}},
        {"btViewOtherArtCol",
         f.btViewOtherArtCol,
         f.gbOtherCat,
         {103, 59, 21, 21},
         QStringLiteral("Выбрать номер колонки")},
        {"Label8", f.Label8, f.gbOtherCat, {9, 85, 29, 13}, {}},
        {"Label10", f.Label10, f.gbOtherCat, {129, 85, 99, 13}, {}},
    };
    for (const Placed& p : placed)
        expectPlaced(p);

    // Every button shows a picture and no caption.
    for (QPushButton* button : f.findChildren<QPushButton*>()) {
        // The search descends into Panel1 and the group boxes, so a button added anywhere in the
        // window must have an icon and a hint. With no caption, the hint is its only text.
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
    // Every control fits in the client area.
    for (QWidget* child : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(f.rect().contains(child->geometry())) << child->metaObject()->className();
}

TEST_F(LayoutTest, MainWindowTextsAndDefaults)
{
    TMainForm& f = *MainForm;
    EXPECT_EQ(f.gbMyCat->title(), QStringLiteral("Master - файл"));
    EXPECT_EQ(f.gbOtherCat->title(), QStringLiteral("Slave - файл"));
    EXPECT_EQ(f.rgDoWork->title(), QStringLiteral(" Действие"));
    // Fatal, because the next lines use buttons 0 to 2.
    ASSERT_EQ(f.rgDoWork->count(), 3);
    EXPECT_EQ(f.rgDoWork->button(0)->text(), QStringLiteral("Сделать WishList [То, чего нет в Master - файле]"));
    EXPECT_EQ(f.rgDoWork->button(1)->text(), QStringLiteral("Искать в Slave - файле дубликаты с Master - файлом."));
    EXPECT_EQ(f.rgDoWork->button(2)->text(), QStringLiteral("Искать дубликаты в Master - файле."));
    EXPECT_EQ(f.rgDoWork->itemIndex(), 0);
    EXPECT_EQ(f.chbCleanSymbols->text(), QStringLiteral("Игнорировать незначащие символы"));
    EXPECT_TRUE(f.chbCleanSymbols->isChecked());

    struct Text {
        QLabel* label;
        QString text;
    };
    // The comparison is exact, so the leading space in the sheet captions counts.
    for (const Text& t : {Text{f.Label1, QStringLiteral(" Лист")}, Text{f.Label2, QStringLiteral("Файл")},
                          Text{f.Label3, QStringLiteral(" Лист")}, Text{f.Label4, QStringLiteral("Файл")},
                          Text{f.Label5, QStringLiteral("Artist")}, Text{f.Label6, QStringLiteral("Artist")},
                          Text{f.Label7, QStringLiteral("Album")}, Text{f.Label8, QStringLiteral("Album")}})
        EXPECT_EQ(t.label->text(), t.text);

    struct Edit {
        QLineEdit* edit;
        QString text;
    };
    // The path fields start empty, while the column fields start at 1 and 2 in both group boxes.
    for (const Edit& e : {Edit{f.edMyCatPath, QString()}, Edit{f.edOtherCatPath, QString()},
                          Edit{f.edMyArtCol, QStringLiteral("1")}, Edit{f.edMyAlbCol, QStringLiteral("2")},
                          Edit{f.edOtherArtCol, QStringLiteral("1")}, Edit{f.edOtherAlbCol, QStringLiteral("2")}}) {
        EXPECT_EQ(e.edit->text(), e.text);
        EXPECT_EQ(e.edit->echoMode(), QLineEdit::Normal);
        EXPECT_TRUE(e.edit->hasFrame());
    }
    // No workbook has been opened, so both lists are empty and the index is -1, meaning no
    // selection.
    for (SheetList* list : {f.cbMyCatLists, f.cbOtherCatLists}) {
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->itemIndex(), -1);
        EXPECT_EQ(list->maxVisibleItems(), 8);
    }
    // The hint style of the whole program.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(166, 202, 240));
}

TEST_F(LayoutTest, OtherWindows)
{
    // Each window's pointer is checked fatally before use, so a missing window stops the test
    // instead of crashing it.
    ASSERT_NE(FormNumber, nullptr);
    EXPECT_EQ(FormNumber->windowTitle(), QStringLiteral("Выбор значения"));
    EXPECT_EQ(FormNumber->size(), QSize(206, 40));
    EXPECT_TRUE(FormNumber->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(FormNumber->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(FormNumber->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(FormNumber->edMyCatHeaderCol->text(), QStringLiteral("0"));
    // The timer is configured but must not run just because the form was created.
    EXPECT_FALSE(FormNumber->Timer1->isActive());
    EXPECT_EQ(FormNumber->Timer1->interval(), 50);
    expectPlaced({"edMyCatHeaderCol", FormNumber->edMyCatHeaderCol, FormNumber, {6, 10, 57, 21}, {}});
    // The name carries its form because other windows have a btClose too.
    expectPlaced(
        {"FormNumber.btClose", FormNumber->btClose, FormNumber, {172, 5, 30, 30}, QStringLiteral("Применить")});

    ASSERT_NE(StatusForm, nullptr);
    EXPECT_EQ(StatusForm->windowTitle(), QStringLiteral("Выполнение..."));
    EXPECT_EQ(StatusForm->size(), QSize(307, 62));
    EXPECT_FALSE(StatusForm->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(StatusForm->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    // The gauge ends at x = 3 + 267 = 270, which leaves three pixels before btStop at 273.
    expectPlaced({"Gauge1", StatusForm->Gauge1, StatusForm, {3, 32, 267, 24}, {}});
    expectPlaced({"btStop", StatusForm->btStop, StatusForm, {273, 29, 30, 30}, QStringLiteral("Остановить")});
    EXPECT_EQ(StatusForm->Label1->pos(), QPoint(8, 12));
    EXPECT_EQ(StatusForm->Gauge1->progress(), 0);

    ASSERT_NE(AboutForm, nullptr);
    EXPECT_EQ(AboutForm->windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(AboutForm->size(), QSize(361, 151));
    EXPECT_TRUE(AboutForm->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(AboutForm->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The trailing space is part of the expected text; the main window's title has none.
    EXPECT_EQ(AboutForm->Label1->text(), QStringLiteral("Murrelix v.1.0.0 "));
    EXPECT_TRUE(AboutForm->Label1->font().italic());
    EXPECT_EQ(AboutForm->Label1->font().pixelSize(), 19);
    EXPECT_EQ(AboutForm->Label2->text(), QStringLiteral("Сайт"));
    EXPECT_EQ(AboutForm->Label3->text(), QStringLiteral("E-Mail"));
    EXPECT_TRUE(AboutForm->Label2->font().underline());
    EXPECT_EQ(AboutForm->Label2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(AboutForm->Label4->text(), QStringLiteral("Программа для сравнения музыкальных каталогов"));
    EXPECT_EQ(AboutForm->Label5->text(), QStringLiteral("в XLS - формате и поиска дубликатов и различий."));
    expectPlaced({"About.btClose", AboutForm->btClose, AboutForm, {326, 115, 30, 30}, QStringLiteral("Закрыть")});
    // Labels may grow with a wider font, but not beyond the window's edge.
    for (QWidget* child : AboutForm->findChildren<QWidget*>())
        EXPECT_TRUE(AboutForm->rect().contains(child->geometry())) << child->objectName().toStdString();
}

TEST(Gauge, ClampsValuesToItsRange)
{
    Gauge gauge;
    // Pairs of the value given and the value expected back, covering both ends of the range 0 to
    // 100. One gauge takes them in turn, so 50 after -5 also shows that a clamped value does not
    // affect the next. INT32_MIN is the lowest possible input.
    const std::pair<int, int> cases[] = {{0, 0}, {37, 37}, {100, 100}, {101, 100}, {-5, 0}, {50, 50}, {INT32_MIN, 0}};
    for (const auto& [given, shown] : cases) {
        gauge.setProgress(given);
        EXPECT_EQ(gauge.progress(), shown) << given;
    }
}
