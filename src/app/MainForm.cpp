/*
 * Builds the main window from fixed coordinates, wires its controls to their handlers, and ties
 * the spreadsheet host's life to its own. The constructor creates the controls, connects them,
 * starts the watchdog timer and then runs FormCreate, which starts the host and prepares the
 * result workbook; the destructor runs FormDestroy, which makes the host quit. Handlers and both
 * of these steps run through guarded. The variables at the top are shared with the other windows,
 * and the screen size among them must be set before placeTopmostCentered is used.
 */
#include "app/MainForm.h"

#include "app/Guarded.h"
#include "app/Icons.h"
#include "app/MSExcel.h"
#include "app/RadioGroup.h"
#include "app/SheetList.h"
#include "engine/PercentOf.h"
#include "host/Host.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace app {

// Both stay 0 until FormCreate measures the screen.
std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;
// Set when a catalog is opened. The path fields may differ from these, since the user can type
// there and a panel reset empties only the field.
QString MasterPath;
QString SlavePath;
std::int32_t MasterRowCount = 0;
std::int32_t SlaveRowCount = 0;
std::int32_t FoundCount = 0;
bool StopRequested = false;
// Set by startPick before the picker window is shown: "MyArt", "MyAlb", "OtherArt" or "OtherAlb",
// according to the button pressed.
QString PickTarget;

TMainForm* MainForm = nullptr;

namespace {

const QString kExcelFilter = QStringLiteral("Файл Excel|*.xls");
// A bare name on purpose: FormCreate compares it with workbook names and builds the host's window
// caption from it.
const QString kResultWorkbook = QStringLiteral("Temp.xls");
const QString kRowCountPrefix = QStringLiteral("Позиций в листе - ");

QLabel* makeLabel(QWidget* parent, const QString& text, QRect place)
{
    // The parent owns the control and deletes it, here and in the two helpers below; the place is
    // relative to that parent.
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    fitToText(label);
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const QString& text, QRect place)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(place);
    edit->setEchoMode(QLineEdit::Normal);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const QIcon& icon, const QString& hint, QRect place)
{
    auto* button = new QPushButton(parent);
    button->setGeometry(place);
    button->setIcon(icon);
    // The shorter side decides: a 56 x 47 command button gets a 32-pixel icon, a 21 x 21 one
    // beside a field gets 15.
    const int side = std::min(place.width(), place.height()) >= 40 ? 32 : 15;
    button->setIconSize(QSize(side, side));
    button->setToolTip(hint);
    // Reached with Tab but not focused by a click, so the field being edited keeps the focus when
    // a button is pressed.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

void placeTopmostCentered(QWidget* window)
{
    if (!window)
        return;
    // Centres by the size measured in FormCreate and not by a fresh one, so a later change of
    // resolution is not followed.
    const QPoint place = platform::centeredOnScreen(platform::outerSize(window), ScreenWidth, ScreenHeight);
    platform::placeTopmost(window, place.x(), place.y());
}

TMainForm::TMainForm(platform::SingleInstance* oneInstance)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      OneInstance(oneInstance)
{
    // Set first, so that code reached from the steps below already finds the window through the
    // global pointer.
    MainForm = this;
    setWindowTitle(kProgramTitle);
    setFont(tahomaFont());
    // The children sit at fixed coordinates with no layout, so the window must not be resized.
    setFixedSize(609, 197);

    SelFile.filter = kExcelFilter;
    SaveDialog.filter = kExcelFilter;
    SaveDialog.defaultSuffix = QStringLiteral("xls");

    // The controls must exist before connectHandlers, which uses their pointers. Values set while
    // building also reach no handler, because nothing is connected yet.
    buildMasterPanel();
    buildSlavePanel();
    buildActionAndCommands();

    Timer1 = new QTimer(this);
    // Twenty ticks a second; each one lets Timer1Timer check that both catalogs are still there.
    Timer1->setInterval(50);

    if (OneInstance) {
        // Reparenting hands the guard to this window, which deletes it with its other children.
        OneInstance->setParent(this);
        connect(OneInstance, &platform::SingleInstance::activationRequested, this, &TMainForm::bringToFrontOnRequest);
    }
    connectHandlers();

    // The design position: the centre of the desktop. Only the linked start also makes the window topmost.
    const QSize screen = platform::primaryScreenSize();
    // Measured separately because FormCreate has not yet filled the shared screen size. This
    // position also remains when FormCreate returns early for want of a host.
    move(platform::centeredOnScreen(platform::outerSize(this), screen.width(), screen.height()));

    // Ticks that arrive while FormCreate shows a message are harmless: the path fields are still
    // empty, and Timer1Timer returns at once then.
    Timer1->start();
    guarded([this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    // An exception that left a destructor would end the program on the spot, and quitting the host
    // may fail.
    guarded([this] { FormDestroy(); });
    // The pointer is cleared only if it still means this window, not one created later.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildMasterPanel()
{
    gbMyCat = new QGroupBox(QStringLiteral("Master - файл"), this);
    gbMyCat->setGeometry(3, 1, 300, 109);
    gbMyCat->setFont(tahomaFont());
    Label2 = makeLabel(gbMyCat, QStringLiteral("Файл"), {9, 19, 26, 13});
    edMyCatPath = makeEdit(gbMyCat, QString(), {44, 16, 225, 21});
    btOpenMyCat = makeButton(gbMyCat, icons::open(), QStringLiteral("Открыть Master - файл"), {270, 16, 21, 21});
    Label1 = makeLabel(gbMyCat, QStringLiteral(" Лист"), {7, 41, 27, 13});
    cbMyCatLists = new SheetList(gbMyCat);
    cbMyCatLists->setGeometry(44, 38, 246, 20);
    cbMyCatLists->setToolTip(QStringLiteral("Выбрать лист"));
    Label5 = makeLabel(gbMyCat, QStringLiteral("Artist"), {9, 63, 26, 13});
    // Columns 1 and 2 are the starting choice for artist and album; ResetMasterPanel writes the
    // same two values, so change both together.
    edMyArtCol = makeEdit(gbMyCat, QStringLiteral("1"), {44, 59, 57, 21});
    btViewMyArtCol =
        makeButton(gbMyCat, icons::pickColumn(), QStringLiteral("Выбрать номер колонки"), {102, 59, 21, 21});
    Label7 = makeLabel(gbMyCat, QStringLiteral("Album"), {9, 85, 29, 13});
    edMyAlbCol = makeEdit(gbMyCat, QStringLiteral("2"), {44, 81, 57, 21});
    btViewMyAlbCol =
        makeButton(gbMyCat, icons::pickColumn(), QStringLiteral("Выбрать номер колонки"), {102, 81, 21, 21});
    // With the box 300 wide and the label at x = 133, the width set below is 300 - 133 - 3 = 164.
    Label9 = makeLabel(gbMyCat, kRowCountPrefix + QLatin1Char('0'), {133, 86, 99, 13});
    // The count may grow to five digits: the label runs on to the box's edge, as a label sized to its text would.
    Label9->resize(gbMyCat->width() - Label9->x() - 3, Label9->height());
}

// The twin of the Master panel, with most controls one unit further right. ResetSlavePanel
// restores the same column numbers, "1" and "2".
void TMainForm::buildSlavePanel()
{
    gbOtherCat = new QGroupBox(QStringLiteral("Slave - файл"), this);
    gbOtherCat->setGeometry(306, 1, 300, 109);
    gbOtherCat->setFont(tahomaFont());
    Label4 = makeLabel(gbOtherCat, QStringLiteral("Файл"), {9, 20, 26, 13});
    edOtherCatPath = makeEdit(gbOtherCat, QString(), {45, 16, 225, 21});
    btOpenOtherCat = makeButton(gbOtherCat, icons::open(), QStringLiteral("Открыть Slave - файл"), {271, 16, 21, 21});
    Label3 = makeLabel(gbOtherCat, QStringLiteral(" Лист"), {7, 42, 27, 13});
    cbOtherCatLists = new SheetList(gbOtherCat);
    cbOtherCatLists->setGeometry(45, 38, 246, 20);
    cbOtherCatLists->setToolTip(QStringLiteral("Выбрать лист"));
    Label6 = makeLabel(gbOtherCat, QStringLiteral("Artist"), {9, 63, 26, 13});
    edOtherArtCol = makeEdit(gbOtherCat, QStringLiteral("1"), {45, 59, 57, 21});
    btViewOtherArtCol =
        makeButton(gbOtherCat, icons::pickColumn(), QStringLiteral("Выбрать номер колонки"), {103, 59, 21, 21});
    Label8 = makeLabel(gbOtherCat, QStringLiteral("Album"), {9, 85, 29, 13});
    edOtherAlbCol = makeEdit(gbOtherCat, QStringLiteral("2"), {45, 81, 57, 21});
    btViewOtherAlbCol =
        makeButton(gbOtherCat, icons::pickColumn(), QStringLiteral("Выбрать номер колонки"), {103, 81, 21, 21});
    Label10 = makeLabel(gbOtherCat, kRowCountPrefix + QLatin1Char('0'), {129, 85, 99, 13});
    Label10->resize(gbOtherCat->width() - Label10->x() - 3, Label10->height());
}

void TMainForm::buildActionAndCommands()
{
    // The order of the captions fixes their indexes: 0 makes the wish list, 1 searches the Slave
    // for duplicates of the Master, 2 searches the Master alone.
    rgDoWork = new RadioGroup(QStringLiteral(" Действие"),
                              {QStringLiteral("Сделать WishList [То, чего нет в Master - файле]"),
                               QStringLiteral("Искать в Slave - файле дубликаты с Master - файлом."),
                               QStringLiteral("Искать дубликаты в Master - файле.")},
                              this);
    rgDoWork->setGeometry(3, 110, 301, 83);
    // Chosen before the signals are connected, so rgDoWorkChange does not run for it.
    rgDoWork->setItemIndex(0);

    chbCleanSymbols = new QCheckBox(QStringLiteral("Игнорировать незначащие символы"), this);
    chbCleanSymbols->setToolTip(
        QStringLiteral("Игнорировать при сравнении небуквенно-цифровые символы, пробелы и артикль \"THE\""));
    chbCleanSymbols->setChecked(true);
    // The check box sizes itself to its caption; only its place and height are fixed.
    chbCleanSymbols->setGeometry(310, 117, 211, 18);
    chbCleanSymbols->resize(chbCleanSymbols->sizeHint().width(), 18);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(307, 138, 298, 56);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    btFind = makeButton(Panel1, icons::find(), QStringLiteral("Запуск поиска"), {6, 5, 56, 47});
    btSave = makeButton(Panel1, icons::save(), QStringLiteral("Сохранить Report"), {63, 5, 56, 47});
    btInfo = makeButton(Panel1, icons::info(), QStringLiteral("Инфо"), {120, 5, 58, 47});
    btHelp = makeButton(Panel1, icons::help(), QStringLiteral("Помощь"), {179, 5, 56, 47});
    btClose = makeButton(Panel1, icons::exit(), QStringLiteral("Выход"), {236, 5, 56, 47});
}

void TMainForm::connectHandlers()
{
    // Every handler runs guarded, as the toolkit's message loop would run it.
    const auto on = [this](void (TMainForm::*handler)()) {
        // The returned lambda outlives this function, so it copies the window pointer and the
        // handler. The inner one may capture by reference because it is used up within the guarded
        // call.
        return [this, handler] { guarded([&] { (this->*handler)(); }); };
    };
    connect(Timer1, &QTimer::timeout, this, on(&TMainForm::Timer1Timer));
    connect(btClose, &QPushButton::clicked, this, on(&TMainForm::btCloseClick));
    connect(btInfo, &QPushButton::clicked, this, on(&TMainForm::btInfoClick));
    connect(btFind, &QPushButton::clicked, this, on(&TMainForm::btFindClick));
    connect(btSave, &QPushButton::clicked, this, on(&TMainForm::btSaveClick));
    connect(rgDoWork, &RadioGroup::changed, this, on(&TMainForm::rgDoWorkChange));
    connect(btOpenMyCat, &QPushButton::clicked, this, on(&TMainForm::btOpenMyCatClick));
    connect(btOpenOtherCat, &QPushButton::clicked, this, on(&TMainForm::btOpenOtherCatClick));
    // The two list signals serve the user's own choices. When the program changes a list,
    // changeList blocks the signal and calls the same handler directly.
    connect(cbMyCatLists, &SheetList::changed, this, on(&TMainForm::cbMyCatListsChange));
    connect(cbOtherCatLists, &SheetList::changed, this, on(&TMainForm::cbOtherCatListsChange));
    connect(btViewMyArtCol, &QPushButton::clicked, this, on(&TMainForm::btViewMyArtColClick));
    connect(btViewMyAlbCol, &QPushButton::clicked, this, on(&TMainForm::btViewMyAlbColClick));
    connect(btViewOtherArtCol, &QPushButton::clicked, this, on(&TMainForm::btViewOtherArtColClick));
    connect(btViewOtherAlbCol, &QPushButton::clicked, this, on(&TMainForm::btViewOtherAlbColClick));
    // btHelp has no handler: clicking it does nothing.
}

// --- Startup and end -------------------------------------------------------------------------------------

void TMainForm::FormCreate()
{
    Label9->setText(kRowCountPrefix + QLatin1Char('0'));
    Label10->setText(kRowCountPrefix + QLatin1Char('0'));

    // Measured before the host check, so placeTopmostCentered has valid numbers even when no host
    // is installed.
    const QSize screen = platform::primaryScreenSize();
    ScreenWidth = screen.width();
    ScreenHeight = screen.height();

    // Without a registered host ExcelApp stays empty, and the open and pick buttons then return
    // without doing anything.
    if (!MSExcel::IsProgIdRegistered(MSExcel::kProgId)) {
        platform::dialogs().warning(QStringLiteral("Не найден установленный MS Excel!."));
        return;
    }
    MSExcel::RunExcel(true);
    // With alerts off the host does not stop to ask the user while the program drives it.
    MSExcel::ExcelApp->DisplayAlerts(false);
    if (!MSExcel::IsWorkbookOpen(kResultWorkbook))
        MSExcel::CreateWorkbook(kResultWorkbook);
    // A freshly created result workbook is left active by CreateWorkbook, so this names its sheet.
    MSExcel::ExcelApp->ActiveSheet().Name("Out");
    // The host is maximized first and this window placed afterwards, so that it ends up above the
    // host's.
    platform::showMaximized(platform::findWindow(MSExcel::hostWindowCaption(kResultWorkbook)));
    placeTopmostCentered(this);
}

void TMainForm::FormDestroy()
{
    // The host may never have started, or may already have been let go.
    if (!MSExcel::ExcelApp)
        return;
    // Must come before the quit, which would otherwise ask about each unsaved workbook.
    MSExcel::ExcelApp->DisplayAlerts(false);
    MSExcel::StopExcel();
}

void TMainForm::btCloseClick()
{
    // Goes through closeEvent like the title bar's button, so closed is emitted either way.
    close();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Tells listeners only about a close that was accepted. The host is not stopped here but in
    // FormDestroy, when the window is destroyed.
    if (event->isAccepted())
        emit closed();
}

void TMainForm::bringToFrontOnRequest()
{
    // Only a minimized window needs restoring; otherwise its state is left alone.
    if (isMinimized())
        showNormal();
    platform::bringToFront(this);
}

} // namespace app
