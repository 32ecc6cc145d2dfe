/*
 * Shows the four forms with a sample progress text and a gauge at 42, and saves a picture of each
 * as a PNG under /tmp. It then prints the main form's font. The test body itself holds no
 * expectations.
 */
#include "AppTestSupport.h"
#include "app/AboutForm.h"
#include "app/FormNumber.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StatusForm.h"
#include "app/Gauge.h"
#include <QLabel>
#include <QFontInfo>
#include <QPixmap>
#include <QCoreApplication>
class Grab : public apptest::AppTest {};
TEST_F(Grab, All)
{
    app::createForms(nullptr);
    m_dialogs.reset();
    for (QWidget* w : std::initializer_list<QWidget*>{app::MainForm, app::FormNumber, app::StatusForm, app::AboutForm}) {
        w->show();
    }
    app::StatusForm->Label1->setText(QStringLiteral("Сравниваю позиции..."));
    app::StatusForm->Gauge1->setProgress(42);
    // Lets the pending show, layout and paint events run before the pictures are taken.
    QCoreApplication::processEvents();
    app::MainForm->grab().save("/tmp/g-main.png");
    app::FormNumber->grab().save("/tmp/g-number.png");
    app::StatusForm->grab().save("/tmp/g-status.png");
    app::AboutForm->grab().save("/tmp/g-about.png");
    // QFontInfo describes the font actually matched on this machine, which may differ from the one
    // requested.
    QFontInfo info(app::MainForm->font());
    printf("font %s %d stretch %d\n", info.family().toUtf8().constData(), info.pixelSize(), app::MainForm->font().stretch());
    app::destroyForms();
}
