/*
 * Hosts the picture widget in a separate top-level window, shown full screen or as a centred
 * half-size window, and turns Esc, a double-click or a close into leaveRequested. beginSwitch
 * installs an application-wide event filter so that a bare Esc typed in the player's main window
 * asks the same while this window is still coming up. endSwitch removes it once this window
 * becomes active or is hidden.
 */
#include "media/VideoWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

VideoWindow::VideoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("VideoWindow"));
    setWindowTitle(QStringLiteral("Tembro Player XP"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

void VideoWindow::host(QWidget* video)
{
    m_video = video;
    video->setParent(this);
    video->setGeometry(rect());
    video->show();
}

void VideoWindow::showFullScreenOn(QScreen* screen)
{
    beginSwitch();
    setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
}

void VideoWindow::showHalfScreenOn(QScreen* screen)
{
    const QRect available = screen->geometry();
    // A 1920×1080 screen gives a 960×540 rectangle, then moved so its centre is the screen's
    // centre.
    QRect half(0, 0, available.width() / 2, available.height() / 2);
    half.moveCenter(available.center());
    beginSwitch();
    showNormal();
    setGeometry(half);
    raise();
    activateWindow();
}

void VideoWindow::beginSwitch()
{
    // The window appears some time after it is asked for; what is typed meanwhile still goes to
    // the window that had the keyboard.
    if (isActiveWindow() || m_switching)
        return;
    m_switching = true;
    // m_switching guards this line, so the filter is installed at most once per switch.
    qApp->installEventFilter(this);
}

void VideoWindow::endSwitch()
{
    if (!m_switching)
        return;
    m_switching = false;
    qApp->removeEventFilter(this);
}

bool VideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any other key, any modifier, or a key aimed outside the player's window passes on untouched.
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
        !isInPlayersWindow(watched))
        return false;
    Q_EMIT leaveRequested();
    // Returning true consumes the Esc, so the main window never receives it.
    return true;
}

bool VideoWindow::isInPlayersWindow(QObject* object) const
{
    // The player's window is the top level of this window's parent; with no parent, nothing counts
    // as inside it.
    const QWidget* home = parentWidget() ? parentWidget()->window() : nullptr;
    if (!home)
        return false;
    if (object->isWidgetType())
        return static_cast<QWidget*>(object)->window() == home;
    if (object->isWindowType()) {
        // The window itself, or a native child window in it such as the picture's surface.
        const QWindow* window = static_cast<QWindow*>(object);
        while (window->parent())
            window = window->parent();
        return window == home->windowHandle();
    }
    return false;
}

void VideoWindow::changeEvent(QEvent* event)
{
    // Once active, keys arrive here directly and keyPressEvent handles Esc, so the filter is no
    // longer needed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        endSwitch();
    QWidget::changeEvent(event);
}

void VideoWindow::hideEvent(QHideEvent* event)
{
    endSwitch();
    QWidget::hideEvent(event);
}

void VideoWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves this window; it never reaches the main window's Exit.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT leaveRequested();
        return;
    }
    Q_EMIT keyPressed(event);
    QWidget::keyPressEvent(event);
}

void VideoWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    Q_EMIT leaveRequested();
}

void VideoWindow::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT mousePressed(event);
}

void VideoWindow::closeEvent(QCloseEvent* event)
{
    // The window stays open; only the signal is sent.
    event->ignore();
    Q_EMIT leaveRequested();
}

void VideoWindow::resizeEvent(QResizeEvent* event)
{
    // Only while the picture is still a child here; once it has been reparented elsewhere,
    // resizing this window leaves it alone.
    if (m_video && m_video->parentWidget() == this)
        m_video->setGeometry(rect());
    QWidget::resizeEvent(event);
}
