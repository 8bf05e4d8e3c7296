#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Runs a step once, after a window's first frame: queued behind the paint, so that the frame is
// on its way to the screen before the step begins. A window shown where nothing of it can be seen
// is never painted; the step then runs a while after the window was shown.
class AfterFirstFrame final : public QObject {
public:
    static constexpr int WithoutPaintMs = 1000;

    // Watches `window` from now on; call it before the window is first shown.
    AfterFirstFrame(QWidget& window, std::function<void()> step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QWidget& m_window;
    std::function<void()> m_step;
    QTimer m_withoutPaint;
    bool m_done = false;
};
