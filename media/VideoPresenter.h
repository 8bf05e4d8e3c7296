#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class MpvEngine;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class QWindow;
class VideoSurface;
class VideoWindow;

// Where and how big the picture is shown: the GL surface mpv draws into (or a plain placeholder
// where there is no GL), inside the player's area at half the picture's size or fitted to the
// area, or in a window of its own (full screen, half the screen). Mouse presses over the picture
// come out as the player's MouseDown values. It only tells what happens, by its signals: the
// player decides what that means.
class VideoPresenter final : public QObject {
    Q_OBJECT
public:
    // Picture sizes, as the player's DisplaySize takes them.
    enum Size { HalfSize = 1, FullScreen = 3, FitToArea = 4, HalfScreen = 7 };

    // The video widget is a child of `host`, the player, whose area (setArea) it is placed in.
    explicit VideoPresenter(QWidget& host);
    ~VideoPresenter() override;

    // Replaces the placeholder by the GL surface mpv draws into, once; later engines draw on
    // the same surface.
    void createSurface(MpvEngine& engine);
    // The engine no longer answers: the surface stops drawing for it.
    void engineGone();
    bool hasSurface() const { return m_surface != nullptr; }
    bool surfaceHasRenderer() const;

    // 1, 3, 4 or 7; other values are refused (false). Full screen waits, in the area, until a
    // file with a picture has played.
    bool setDisplaySize(int size);
    int displaySize() const { return m_displaySize; }
    // Puts the picture back into the player's area from a window of its own (as Esc).
    void returnToArea();

    // The part of the host the picture may take.
    void setArea(const QRect& area);
    // Another file is opened: the surface keeps the last file's picture until the new file's
    // first frame has come, and, where the place of the picture depends on its size (half size),
    // its size is told by pictureSized(). The frame is then drawn, in its place.
    void newPictureComing();
    // mpv set its video output up anew: the frames it hands over from now on are drawn at the
    // new set-up's size (those before are the last file's, or forgotten).
    void videoReconfigured();
    // The size of the frames mpv draws from now on (empty: no video); `begun`: told once the
    // file has begun to play, when its first frame is on its way.
    void pictureSized(const QSize& size, bool begun);
    // Asks for the surface to be drawn anew: black where mpv has no picture to show.
    void repaint();

    // A mouse press on the host outside the picture, reported like one on the picture.
    void reportPress(const QMouseEvent* event);

    QWidget* videoWidget() const;
    QWidget* videoWindow() const;
    QWindow* videoSurface() const;

Q_SIGNALS:
    // The surface made its render context: mpv switched video off while there was none.
    void rendererCreated();
    // A mouse button went down over the player (values as MediaPlayer::MouseDown).
    void mouseDown(short button, short shift, float x, float y);
    // A key other than Esc typed while the picture has a window of its own.
    void keyTypedInOwnWindow(const QKeyEvent& key);

private:
    void useVideoWidget(QWidget* video);
    void pressOnPicture(const QMouseEvent* event);
    void passOwnWindowKey(QKeyEvent* event);
    void ensureWindow();
    void showInOwnWindow();
    void moveVideoIntoArea();
    void place();
    bool placedBySize() const;
    // Where the picture goes in the area at half size; empty: the whole area.
    QRect halfSizePlace() const;
    void moveForNewPicture();
    void notePicture();
    bool inOwnWindow() const { return m_displaySize == FullScreen || m_displaySize == HalfScreen; }

    QWidget& m_host;
    VideoSurface* m_surface = nullptr; // owned by its container
    QPointer<QWidget> m_surfaceContainer;
    QPointer<QWidget> m_placeholder;
    VideoWindow* m_window = nullptr;
    int m_displaySize = FitToArea;
    int m_areaSize = FitToArea; // the size used inside the player's area (4 or 1)
    QRect m_area;
    QSize m_pictureSize;
    bool m_waitingForSize = false; // for the new file's picture: see newPictureComing()
    bool m_sizeKnown = false;      // and its size is known
    bool m_pictureSeen = false;    // a file with a picture has played
};
