#pragma once
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace app {

// The windows were laid out in pixels for fonts 11 pixels high, so every font is set by its pixel size.
// A family that is not installed gives way to the system's sans font, condensed where a condensed face
// exists, because the common replacements run wider than the design's faces and would clip the captions.
QFont formFont(const QString& family, int pixelSize = 11);
QFont tahomaFont(int pixelSize = 11);
QFont msSansSerifFont(int pixelSize = 11);

// The hint style of the whole program: a flat tip on sky blue in the hint font. Making one applies it to every
// tool tip of the application.
class FlatHint {
public:
    FlatHint();

    QColor background() const;
    QFont font() const;
};

// A label keeps its place and grows to its text when the fallback font needs more room than the design.
void fitToText(QLabel* label);

} // namespace app
