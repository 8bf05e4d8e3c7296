#pragma once

#include <QOpenGLWindow>

#include <memory>

class QOpenGLFramebufferObject;
class MpvEngine;
struct mpv_render_context;

// The GL surface mpv draws the picture into, through its render API: a native child window
// (shown through a window container), so that adding it never recreates the main window and
// moving it into the full-screen window keeps its GL context. The render context lives exactly
// as long as that GL context. It never takes the keyboard: keys go to the window around it.
class VideoSurface final : public QOpenGLWindow {
    Q_OBJECT
public:
    explicit VideoSurface(MpvEngine& engine);
    // Releases the renderer: the picture's buffer goes with its GL context.
    ~VideoSurface() override;

    bool hasRenderer() const { return m_renderer != nullptr; }
    // Clears the update callback, then frees the render context with the GL context current.
    void releaseRenderer();
    // The engine no longer answers: its render context is left to it, never freed (freeing it
    // waits on its core). Nothing is drawn until useEngine().
    void abandonRenderer();
    // Draws for another engine from now on: a render context of its own, made at once when GL is
    // set up already.
    void useEngine(MpvEngine& engine);
    // Sets GL and the render context up now, while the surface may not be seen yet.
    void setUpGl();
    // While held, the screen keeps what it showed: the first new frame (not a redraw) mpv hands
    // over once it has set its output up anew for the next file (framesOfNewSetUp()) is kept
    // until the surface is let go, and newFrameHeld() tells of it. mpv hands over the last
    // file's frames until then.
    void holdFrames(bool hold);
    void framesOfNewSetUp();
    bool holdsNewFrame() const { return m_held && m_newFrameKept; }
    // Where in the surface the picture is drawn from the next frame on (black around it); an
    // empty rectangle: the whole surface. The surface itself keeps its size, so that a frame
    // is never drawn while the window system is still giving it another.
    void showPictureIn(const QRect& place);

Q_SIGNALS:
    // A render context was made: mpv switched video off when there was none.
    void rendererCreated();
    // A frame of mpv's reached the screen (swapped).
    void frameShown();
    // The first new frame came while held.
    void newFrameHeld();
    // mpv handed over a frame of video, drawn or not.
    void videoFrameCame();
    void mousePressed(QMouseEvent* event);
    void doubleClicked();
    void escapePressed();
    void keyPressed(QKeyEvent* event); // any other key

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void onUpdate(void* self);
    void takeUpdate();
    void reportSwap();
    bool canBeSeen() const;
    void drawWhatWaited();
    void renderInPlace();
    void drawFrame();
    void skipFrame();
    void skipPendingIfUnseen();
    void render(bool skip);
    void createRenderer();
    bool nextFrameIsNew() const;

    MpvEngine* m_engine;
    mpv_render_context* m_renderer = nullptr;
    bool m_framePending = false; // mpv handed over a frame that is neither drawn nor skipped
    bool m_held = false;
    bool m_newSetUp = false;       // while held: mpv set its output up for the next file
    bool m_newFrameKept = false;   // and handed over a frame of it
    bool m_repaintWaiting = false; // asked for while held
    QRect m_place;                 // of the picture (empty: the whole surface)
    std::unique_ptr<QOpenGLFramebufferObject> m_placed; // the picture drawn for its place
    const bool m_onWayland;
};
