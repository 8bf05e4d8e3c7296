#pragma once

// What the benchmarks that watch a window share: finding it by its title, reading the colour
// that covers it through shared memory (XShm), and typing letters into it with XTest.
#include "BenchSupport.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void sleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

enum class Colour { Other, Green, Magenta };

// Reads a window's area of the screen through shared memory.
class ScreenReader {
public:
    ScreenReader(Display* display, Window window)
        : m_display(display)
        , m_window(window)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        m_width = attributes.width;
        m_height = attributes.height;
        m_image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                  DefaultDepth(display, DefaultScreen(display)), ZPixmap, nullptr,
                                  &m_shm, m_width, m_height);
        m_shm.shmid =
            shmget(IPC_PRIVATE, m_image->bytes_per_line * m_image->height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(display, &m_shm);
        shmctl(m_shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    }
    ~ScreenReader()
    {
        XShmDetach(m_display, &m_shm);
        XDestroyImage(m_image);
        shmdt(m_shm.shmaddr);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The colour that covers a good part of the window: a video picture, not a button.
    Colour read()
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        if (!XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, x, y, AllPlanes))
            return Colour::Other;
        long green = 0, magenta = 0;
        for (int row = 0; row < m_height; row += 2) {
            for (int column = 0; column < m_width; column += 2) {
                const unsigned long pixel = XGetPixel(m_image, column, row);
                const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
                if (g > 160 && r < 90 && b < 90)
                    ++green;
                else if (r > 160 && b > 160 && g < 90)
                    ++magenta;
            }
        }
        const long enough = 2000; // sampled pixels, a quarter of the picture at the least
        if (green > enough && green > magenta)
            return Colour::Green;
        if (magenta > enough)
            return Colour::Magenta;
        return Colour::Other;
    }

private:
    Display* m_display;
    Window m_window;
    int m_width = 0;
    int m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
};

inline Window findWindow(Display* display, Window under, const char* title)
{
    XWindowAttributes attributes;
    if (titleOf(display, under) == title && XGetWindowAttributes(display, under, &attributes) &&
        attributes.map_state == IsViewable)
        return under;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findWindow(display, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

inline Window waitForWindow(Display* display, const char* title)
{
    const auto start = Clock::now();
    while (msSince(start) < 20000) {
        if (Window window = findWindow(display, DefaultRootWindow(display), title))
            return window;
        sleepMs(5);
    }
    std::fprintf(stderr, "no window \"%s\"\n", title);
    std::exit(1);
}

// Types one letter into the focused window; returns the moment its key went down.
inline Clock::time_point typeKey(Display* display, KeySym key)
{
    const KeyCode code = XKeysymToKeycode(display, key);
    const auto pressed = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return pressed;
}

} // namespace bench
