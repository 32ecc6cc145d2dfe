/*
 * Builds the fixed-size About dialog and answers its two links and its close button. The
 * constructor creates the child widgets at pixel positions, lets the labels grow to their text,
 * then connects the clicks. Each click runs through guarded(), so an exception from a handler ends
 * in an error box instead of reaching Qt's event loop. Link clicks pass through the replaceable
 * urlOpener.
 */
#include "app/AboutForm.h"

#include "app/About.h"
#include "app/Appearance.h"
#include "app/Guarded.h"
#include "app/Icons.h"
#include "app/LinkLabel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

namespace app {

TAboutForm* AboutForm = nullptr;

namespace {

QLabel* makeLabel(QWidget* parent, const QString& text, QRect place, const QFont& font)
{
    // The parent owns the label and deletes it. The font must be set before fitToText(), whose
    // size hint depends on it.
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setGeometry(place);
    fitToText(label);
    return label;
}

} // namespace

TAboutForm::TAboutForm()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    AboutForm = this;
    urlOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setWindowTitle(QStringLiteral("Info"));
    setFont(tahomaFont());
    setFixedSize(361, 151);

    btClose = new QPushButton(this);
    btClose->setGeometry(326, 115, 30, 30);
    btClose->setIcon(icons::close());
    btClose->setIconSize(QSize(20, 20));
    btClose->setToolTip(QStringLiteral("Закрыть"));
    // QDialog makes its push buttons auto-default, so without this Enter would press the button.
    btClose->setAutoDefault(false);

    QFont title = tahomaFont(19);
    title.setItalic(true);
    Label1 = makeLabel(this, QStringLiteral("Murrelix v.1.0.0 "), {6, 16, 345, 23}, title);
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label1->setPalette(navy);

    Label2 = new LinkLabel(QStringLiteral("Сайт"), this);
    Label2->setGeometry(183, 126, 25, 13);
    // Only the size grows: from x 183 and 25 wide, the text has 27 pixels to spare before Label3
    // at 235.
    fitToText(Label2);
    Label3 = new LinkLabel(QStringLiteral("E-Mail"), this);
    Label3->setGeometry(235, 126, 28, 13);
    fitToText(Label3);

    Label4 = makeLabel(this, QStringLiteral("Программа для сравнения музыкальных каталогов"), {30, 62, 300, 16},
                       tahomaFont(13));
    Label5 = makeLabel(this, QStringLiteral("в XLS - формате и поиска дубликатов и различий."), {31, 78, 298, 16},
                       tahomaFont(13));
    Label6 = makeLabel(this, kCreditLine, {11, 127, 140, 13}, font());

    connect(btClose, &QPushButton::clicked, this, [this] { guarded([this] { btCloseClick(); }); });
    connect(Label2, &LinkLabel::clicked, this, [this] { guarded([this] { Label2Click(); }); });
    connect(Label3, &LinkLabel::clicked, this, [this] { guarded([this] { Label3Click(); }); });
}

TAboutForm::~TAboutForm()
{
    // If a newer form has taken over the global pointer, destroying this one must leave it alone.
    if (AboutForm == this)
        AboutForm = nullptr;
}

void TAboutForm::btCloseClick()
{
    close();
}

void TAboutForm::Label2Click()
{
    // An empty std::function would throw when called, so a cleared opener makes the click do
    // nothing.
    if (urlOpener)
        urlOpener(QUrl(kSiteAddress));
}

void TAboutForm::Label3Click()
{
    if (urlOpener)
        urlOpener(QUrl(QStringLiteral("mailto:") + kMailAddress + QStringLiteral("?Subject=") + kMailSubject));
}

} // namespace app
