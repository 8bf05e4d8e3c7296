#include "media/VideoWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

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
    setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
}

void VideoWindow::showHalfScreenOn(QScreen* screen)
{
    const QRect available = screen->geometry();
    QRect half(0, 0, available.width() / 2, available.height() / 2);
    half.moveCenter(available.center());
    showNormal();
    setGeometry(half);
    raise();
    activateWindow();
}

void VideoWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves this window; it never reaches the main window's Exit.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT leaveRequested();
        return;
    }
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
    event->ignore();
    Q_EMIT leaveRequested();
}

void VideoWindow::resizeEvent(QResizeEvent* event)
{
    if (m_video && m_video->parentWidget() == this)
        m_video->setGeometry(rect());
    QWidget::resizeEvent(event);
}
