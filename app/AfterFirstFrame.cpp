/*
 * Calls the step once, after the window's first paint or, if no paint comes, a timer interval
 * after its first show; both routes end in run, where m_done drops whichever comes second.
 */
#include "app/AfterFirstFrame.h"

#include <QEvent>
#include <QWidget>

AfterFirstFrame::AfterFirstFrame(QWidget& window, std::function<void()> step)
    : m_window(window)
    , m_step(std::move(step))
{
    m_withoutPaint.setSingleShot(true);
    m_withoutPaint.setInterval(WithoutPaintMs);
    connect(&m_withoutPaint, &QTimer::timeout, this, &AfterFirstFrame::run);
    m_window.installEventFilter(this);
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::Paint) {
        m_window.removeEventFilter(this);
        // Queued rather than called here, so the step runs after this paint has finished and not
        // inside it.
        QMetaObject::invokeMethod(this, &AfterFirstFrame::run, Qt::QueuedConnection);
    } else if (watched == &m_window && event->type() == QEvent::Show &&
               !m_withoutPaint.isActive()) {
        m_withoutPaint.start();
    }
    return QObject::eventFilter(watched, event);
}

void AfterFirstFrame::run()
{
    m_withoutPaint.stop();
    if (m_done)
        return;
    m_done = true;
    m_window.removeEventFilter(this);
    m_step();
}
