/*
 * Decides which dialogs the program uses and converts its filter strings to Qt's form. dialogs()
 * returns the object given to setDialogs(), or else a shared Qt implementation built on first
 * need.
 */
#include "platform/Dialogs.h"

#include "platform/QtDialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

namespace platform {

namespace {

// Returns a reference to the static pointer, so setDialogs() can assign through it.
Dialogs*& current()
{
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

Dialogs& dialogs()
{
    if (Dialogs* swapped = current())
        return *swapped;
    static QtDialogs qtDialogs;
    return qtDialogs;
}

// The pointer is kept without ownership, so the object must outlive its use here; null brings the
// Qt dialogs back.
void setDialogs(Dialogs* dialogs)
{
    current() = dialogs;
}

QString toQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken as label and masks: "Excel|*.xls;*.xlt" becomes "Excel (*.xls *.xlt)". A
    // trailing label without masks is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString label = parts[i].trimmed();
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& mask : masks)
            mask = mask.trimmed();
        masks.removeAll(QString());
        if (masks.isEmpty())
            continue;
        const QString joined = masks.join(QLatin1Char(' '));
        // The program's labels sometimes already carry the mask ("Excel (*.xls)"); Qt would show it twice.
        if (label.isEmpty())
            filters << joined;
        else if (label.endsWith(QStringLiteral("(") + joined + QStringLiteral(")")))
            filters << label;
        else
            filters << label + QStringLiteral(" (") + joined + QStringLiteral(")");
    }
    return filters.join(QStringLiteral(";;"));
}

QString applicationTitle()
{
    const QString display = QGuiApplication::applicationDisplayName();
    return display.isEmpty() ? QCoreApplication::applicationName() : display;
}

} // namespace platform
