#pragma once

#include <QWidget>

// A separate top-level window that shows the picture alone: full screen, or half the screen.
// Esc, a double-click or closing it asks to put the picture back into the player's area.
class VideoWindow final : public QWidget {
    Q_OBJECT
public:
    explicit VideoWindow(QWidget* parent = nullptr);

    void host(QWidget* video);
    void showFullScreenOn(QScreen* screen);
    void showHalfScreenOn(QScreen* screen);

Q_SIGNALS:
    void leaveRequested();
    void mousePressed(QMouseEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_video = nullptr;
};
