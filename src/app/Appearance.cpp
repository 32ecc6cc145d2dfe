/*
 * Supplies the fonts, tool tip style and label sizing that forms share. Both named font helpers go
 * through formFont(), so they get the same fallback, and FlatHint takes its font from there too.
 */
#include "app/Appearance.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>
#include <QToolTip>

#include <algorithm>

namespace app {

QFont formFont(const QString& family, int pixelSize)
{
    QFont font;
    if (QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
        // For a system font "X" this looks for "X Condensed"; failing that, a stretch asks for
        // narrower glyphs.
        const QString condensed = font.family() + QStringLiteral(" Condensed");
        if (QFontDatabase::hasFamily(condensed))
            font.setFamily(condensed);
        else
            font.setStretch(QFont::SemiCondensed);
    }
    // Set last, since the fallback replaces the whole font, size included.
    font.setPixelSize(pixelSize);
    return font;
}

QFont tahomaFont(int pixelSize)
{
    return formFont(QStringLiteral("Tahoma"), pixelSize);
}

QFont msSansSerifFont(int pixelSize)
{
    return formFont(QStringLiteral("MS Sans Serif"), pixelSize);
}

FlatHint::FlatHint()
{
    // QToolTip's palette and font are static, so the style outlasts this object.
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, background());
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
    QToolTip::setFont(font());
}

QColor FlatHint::background() const
{
    return {166, 202, 240}; // the toolkit's "sky blue"
}

QFont FlatHint::font() const
{
    return msSansSerifFont();
}

void fitToText(QLabel* label)
{
    const QSize hint = label->sizeHint();
    // Each dimension grows separately: 300x16 with a hint of 320x15 becomes 320x16.
    label->resize(std::max(label->width(), hint.width()), std::max(label->height(), hint.height()));
}

} // namespace app
