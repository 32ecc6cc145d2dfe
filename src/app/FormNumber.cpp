#include "app/FormNumber.h"

#include "app/Appearance.h"
#include "app/Guarded.h"
#include "app/Icons.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "host/Host.h"
#include "platform/Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace app {

TFormNumber* FormNumber = nullptr;

// No parent: a top-level window of its own, so it stays up while the main window is hidden.
TFormNumber::TFormNumber()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                           Qt::MSWindowsFixedSizeDialogHint)
{
    FormNumber = this;
    setWindowTitle(QStringLiteral("Выбор значения"));
    setFont(tahomaFont());
    setFixedSize(206, 40);

    edMyCatHeaderCol = new QLineEdit(QStringLiteral("0"), this);
    edMyCatHeaderCol->setGeometry(6, 10, 57, 21);

    btClose = new QPushButton(this);
    btClose->setGeometry(172, 5, 30, 30);
    btClose->setIcon(icons::apply());
    btClose->setIconSize(QSize(20, 20));
    btClose->setToolTip(QStringLiteral("Применить"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);

    connect(btClose, &QPushButton::clicked, this, [this] { guarded([this] { btCloseClick(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
}

TFormNumber::~TFormNumber()
{
    if (FormNumber == this)
        FormNumber = nullptr;
}

void TFormNumber::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TFormNumber::setVisible(bool visible)
{
    if (visible && !isVisible())
        centreOnMainWindow();
    QWidget::setVisible(visible);
}

// Centred on the main window (hidden by now, but it keeps its place) and kept on that window's monitor.
void TFormNumber::centreOnMainWindow()
{
    QSize outer = platform::outerSize(this);
    QRect around;
    QScreen* screen = nullptr;
    if (MainForm) {
        around = MainForm->frameGeometry();
        screen = QGuiApplication::screenAt(around.center());
        // Before its first showing the picker's frame is not known yet; the main window's has the same kind of
        // title bar and borders.
        if (!testAttribute(Qt::WA_WState_Created) || frameGeometry().size() == size())
            outer += around.size() - MainForm->size();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (around.isEmpty() && screen)
        around = screen->geometry();
    QPoint place(around.x() + (around.width() - outer.width()) / 2,
                 around.y() + (around.height() - outer.height()) / 2);
    if (screen) {
        const QRect area = screen->availableGeometry();
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
        place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    }
    move(place);
}

void TFormNumber::btCloseClick()
{
    if (MainForm) {
        if (PickTarget == QLatin1String("MyArt"))
            MainForm->edMyArtCol->setText(edMyCatHeaderCol->text());
        else if (PickTarget == QLatin1String("MyAlb"))
            MainForm->edMyAlbCol->setText(edMyCatHeaderCol->text());
        else if (PickTarget == QLatin1String("OtherArt"))
            MainForm->edOtherArtCol->setText(edMyCatHeaderCol->text());
        else if (PickTarget == QLatin1String("OtherAlb"))
            MainForm->edOtherAlbCol->setText(edMyCatHeaderCol->text());
    }
    Timer1->stop();
    if (MainForm) {
        MainForm->show();
        platform::bringToFront(MainForm);
    }
    close();
}

// Both sides read the same active cell: the view button has made the side's workbook the active one, and
// whatever workbook the user switches to is followed.
void TFormNumber::Timer1Timer()
{
    if (!MSExcel::ExcelApp)
        return;
    const bool masterSide = PickTarget == QLatin1String("MyArt") || PickTarget == QLatin1String("MyAlb");
    const bool slaveSide = PickTarget == QLatin1String("OtherArt") || PickTarget == QLatin1String("OtherAlb");
    if (!masterSide && !slaveSide)
        return;
    try {
        edMyCatHeaderCol->setText(QString::number(MSExcel::ExcelApp->ActiveCell().Column()));
    } catch (const std::exception&) {
        // No active cell (no workbook open, say): the field keeps its number and the next tick tries again.
    }
}

} // namespace app
