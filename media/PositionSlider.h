#pragma once

#include <QSlider>

// The control bar's position slider, in tenths of a second. A drag seeks; a key, the wheel and an
// assistive tool move it as a drag would (pressed, moved, released), so every way to move it seeks
// through the same route.
class PositionSlider final : public QSlider {
    Q_OBJECT
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    static constexpr int TenthsPerSecond = 10;
    // The arrow keys step 5 seconds, Page Up and Page Down 15, as Forward and Rewind do.
    static constexpr int StepTenths = 5 * TenthsPerSecond;
    static constexpr int PageTenths = 15 * TenthsPerSecond;

    // Moves the handle to `tenths` as a drag that ends there does.
    void dragTo(int tenths);

protected:
    void keyPressEvent(QKeyEvent* event) override;
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* event) override;
#endif
};
