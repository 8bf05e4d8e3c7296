#pragma once

#include <QWidget>

// A separate top-level window that shows the picture alone: full screen, or half the screen.
// Esc, a double-click or closing it asks to put the picture back into the player's area. Until
// it has come up and taken the keyboard, an Esc typed in the player's own window asks the same:
// it must not reach that window's Exit.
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
    // Any other key typed while this window has the keyboard.
    void keyPressed(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void beginSwitch();
    void endSwitch();
    bool isInPlayersWindow(QObject* object) const;

    QWidget* m_video = nullptr;
    bool m_switching = false;
};
