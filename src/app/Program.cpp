/*
 * Runs the program from start to exit status. A failed instance check ends it before the host is
 * registered or a window exists; otherwise the windows live from before the message loop until
 * after it, reached through globals.
 */
#include "app/Program.h"

#include "app/AboutForm.h"
#include "app/EmbeddedHost.h"
#include "app/FormNumber.h"
#include "app/Icons.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "app/StatusForm.h"
#include "host/Host.h"
#include "platform/SingleInstance.h"

#include <QApplication>

namespace app {

void createForms(platform::SingleInstance* oneInstance)
{
    // The pointer is not kept here; destroyForms() deletes through the globals, one of which the
    // TStatusForm constructor sets itself.
    new TMainForm(oneInstance);
    new TFormNumber();
    new TStatusForm();
    new TAboutForm();
}

void destroyForms()
{
    delete AboutForm;
    delete StatusForm;
    delete FormNumber;
    delete MainForm;
    MSExcel::ExcelApp.reset();
}

int runProgram(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("Murrelix"));
    QApplication::setApplicationDisplayName(kProgramTitle);
    // The host's window may still be open when the main window closes; the program ends all the same.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(icons::find());

    auto* oneInstance = new platform::SingleInstance();
    if (!oneInstance->tryToRun()) {
        delete oneInstance;
        return 0;
    }

    registerEmbeddedHost();
    createForms(oneInstance);
    // With quitting on the last closed window switched off, this connection ends the loop; being
    // queued, it acts only after the code emitting closed() has returned to the loop.
    QObject::connect(MainForm, &TMainForm::closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    MainForm->show();
    const int status = QApplication::exec();
    destroyForms();
    return status;
}

} // namespace app
