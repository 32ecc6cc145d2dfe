#include "app/Gauge.h"

#include <algorithm>

namespace app {

Gauge::Gauge(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setOrientation(Qt::Horizontal);
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    setAlignment(Qt::AlignCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, QColor(0, 0, 128));
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void Gauge::setProgress(int percent)
{
    // QProgressBar paints itself at once on every change of its value. A run moves the gauge up to a hundred
    // times a phase between two message points, and painting each time cost more than the run's own work
    // between them; the new value is painted when the run next lets messages through.
    setUpdatesEnabled(false);
    setValue(std::clamp(percent, 0, 100));
    setUpdatesEnabled(true);
}

} // namespace app
