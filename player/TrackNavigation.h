#pragma once

#include <QString>

#include <functional>
#include <vector>

// What Previous, Next and the end-of-stream advance do, decided without a window: given the
// playlist position and the list's entry names, the steps to run, in their order.
enum class TrackCommand { Previous, Next, EndOfStream };

struct TrackStep {
    enum Kind {
        FocusButton,   // give the command's own button the keyboard focus
        SetIndex,      // CurrentIndex = value
        LoadEntry,     // player's FileName = full name of entry `value`
        ClearFileName, // player's FileName = ""
        ShowPlayer,
        HidePlayer,
        SelectEntry, // select entry `value` in the file list
        SetTitle,    // Label1's caption = name of entry `value`
        StartTimer,
    };
    Kind kind;
    int value = 0;

    bool operator==(const TrackStep&) const = default;
};

// The name of entry i: empty text when there is no entry i (also below 0).
using EntryNames = std::function<QString(int)>;

std::vector<TrackStep> planTrackStep(TrackCommand command, qint16 index, const EntryNames& name);

// CurrentIndex is a signed 16-bit value: a change that would overflow fails and leaves it as it
// was, instead of wrapping around.
bool addChecked(qint16& index, int delta);
