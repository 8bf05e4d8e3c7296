#pragma once

#include <chrono>
#include <functional>

class QWidget;

// The end of a run whose exit steps have saved the settings. What must not outlive the run is let
// go first (the desktop's cover file, its screen saver hold and bus name), the window leaves the
// screen, and then the rest is torn down within a deadline, after which the process ends anyway.
// The engine's teardown can otherwise wait for ever: a sound output that stopped reading holds
// one of its threads in a write, and the engine waits for that thread. What a cut-short teardown
// leaves undone is only what the process's end does by itself: freeing memory, closing the
// engine's files, its sound output and its connection to the display.
class ExitDeadline {
public:
    // From the window leaving the screen to the process's end, at the most. An ordinary
    // teardown takes a few tens of milliseconds.
    static constexpr std::chrono::milliseconds Teardown{500};

    // Call once the event loop has ended. `letGo` frees what must not be left behind; from then
    // on the process ends with `exitCode` within `teardown`, whatever is still running.
    static void begin(QWidget& window, const std::function<void()>& letGo, int exitCode,
                      std::chrono::milliseconds teardown = Teardown);
};
