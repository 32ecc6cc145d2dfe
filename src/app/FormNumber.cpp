#include "app/FormNumber.h"

#include "app/Appearance.h"
#include "app/Guarded.h"
#include "app/Icons.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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

void TFormNumber::btCloseClick() {}

void TFormNumber::Timer1Timer() {}

} // namespace app
