#pragma once

struct _XDisplay;

// The X server's own screen saver, as a test sees it: a connection of its own to the display
// the test runs on. Kept apart from Qt's headers: Xlib's macros clash with Qt's names.
class XScreenSaverProbe {
public:
    XScreenSaverProbe();
    ~XScreenSaverProbe();
    XScreenSaverProbe(const XScreenSaverProbe&) = delete;
    XScreenSaverProbe& operator=(const XScreenSaverProbe&) = delete;

    bool isOpen() const { return m_display; }
    // The screen saver comes on after this many seconds without input.
    void setTimeout(int seconds);
    // As if the user had touched a key: the screen saver goes off and its time starts again.
    void reset();
    bool isOn() { return state().on; }
    struct State {
        bool on = false;
        unsigned long idleMs = 0; // since the last input, or the last reset()
    };
    State state();

private:
    _XDisplay* m_display = nullptr;
};
