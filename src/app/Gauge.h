#pragma once
#include <QProgressBar>

namespace app {

// A per-cent bar that takes any value and clamps it to 0..100 (QProgressBar ignores values outside its range,
// which would leave a stale figure on screen).
class Gauge : public QProgressBar {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    int progress() const { return value(); }
    void setProgress(int percent);
};

} // namespace app
