/*
 * Suspends the X server's screen saver through libXss, which is opened by hand at the first hold,
 * so nothing is loaded when no video plays. hold and release act only on a change of m_suspended.
 * The destructor releases, so a suspension does not outlast the object.
 */
#include "desktop/X11ScreenSaverSuspender.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/extensions/scrnsaver.h>

#include <dlfcn.h>

Q_DECLARE_LOGGING_CATEGORY(lcScreenSaver)

namespace {

_XDisplay* qtDisplay()
{
#if QT_CONFIG(xcb)
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->display();
#endif
    return nullptr;
}

} // namespace

X11ScreenSaverSuspender::X11ScreenSaverSuspender() = default;

X11ScreenSaverSuspender::~X11ScreenSaverSuspender()
{
    release();
}

void X11ScreenSaverSuspender::hold()
{
    if (!m_suspended && ready())
        suspend(true);
}

void X11ScreenSaverSuspender::release()
{
    if (m_suspended)
        suspend(false);
}

// libXss is opened on the first hold, never before: most runs play no video.
bool X11ScreenSaverSuspender::ready()
{
    // The setup runs once. After a failure m_suspend stays null and the answer stays false, so a
    // missing display or library is not looked for again on every hold.
    if (m_tried)
        return m_suspend;
    m_tried = true;
    m_display = qtDisplay();
    if (!m_display)
        return false;
    void* library = dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCDebug(lcScreenSaver) << "no libXss:" << dlerror();
        return false;
    }
    using QueryFunction = Bool (*)(Display*, int*, int*);
    const auto query =
        reinterpret_cast<QueryFunction>(dlsym(library, "XScreenSaverQueryExtension"));
    const auto suspendFn = reinterpret_cast<SuspendFunction>(dlsym(library, "XScreenSaverSuspend"));
    // dlsym on this handle also searches the libraries that libXss depends on, which is how XFlush
    // can be found here.
    const auto flush = reinterpret_cast<FlushFunction>(dlsym(library, "XFlush"));
    int events = 0;
    int errors = 0;
    if (!query || !suspendFn || !flush || !query(m_display, &events, &errors)) {
        qCDebug(lcScreenSaver) << "the X server has no screen saver extension";
        return false; // the library stays open: it is small, and asked only once
    }
    m_suspend = suspendFn;
    m_flush = flush;
    return true;
}

void X11ScreenSaverSuspender::suspend(bool on)
{
    m_suspend(m_display, on ? True : False);
    // Xlib buffers requests, so flushing sends the suspend to the server now rather than with the
    // next unrelated request.
    m_flush(m_display);
    m_suspended = on;
}
