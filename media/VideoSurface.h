#pragma once

#include <QOpenGLWidget>

class MpvEngine;
struct mpv_render_context;

// The GL surface mpv draws the picture into, through its render API. The render context lives
// exactly as long as the widget's GL context: when the surface moves to another top-level
// window Qt replaces the GL context, and the render context is freed and made anew.
class VideoSurface final : public QOpenGLWidget {
    Q_OBJECT
public:
    VideoSurface(MpvEngine& engine, QWidget* parent = nullptr);
    ~VideoSurface() override;

    bool hasRenderer() const { return m_renderer != nullptr; }
    // Clears the update callback, then frees the render context with the GL context current.
    void releaseRenderer();

Q_SIGNALS:
    // A render context was made: mpv switched video off when the previous one was freed.
    void rendererCreated();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onUpdate(void* self);
    void takeUpdate();

    MpvEngine& m_engine;
    mpv_render_context* m_renderer = nullptr;
};
