/*
 * Uses its own Xlib connection to set, reset and read the X server's screen saver. isOpen reports
 * whether that connection opened.
 */
#include "XScreenSaverProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

XScreenSaverProbe::XScreenSaverProbe()
    : m_display(XOpenDisplay(nullptr))
{
}

XScreenSaverProbe::~XScreenSaverProbe()
{
    if (m_display) {
        // Before closing, the timeout is set to 0, which turns the screen saver off.
        XSetScreenSaver(m_display, 0, 0, DefaultBlanking, DefaultExposures);
        XCloseDisplay(m_display);
    }
}

void XScreenSaverProbe::setTimeout(int seconds)
{
    XSetScreenSaver(m_display, seconds, 0, DontPreferBlanking, AllowExposures);
    XSync(m_display, False);
}

void XScreenSaverProbe::reset()
{
    XForceScreenSaver(m_display, ScreenSaverReset);
    XSync(m_display, False);
}

XScreenSaverProbe::State XScreenSaverProbe::state()
{
    XScreenSaverInfo info{};
    // A failed query reports off with zero idle time.
    if (!XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info))
        return {};
    return {info.state == ScreenSaverOn, info.idle};
}
