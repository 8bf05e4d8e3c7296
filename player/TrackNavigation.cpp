/*
 * Turns Previous, Next and the end-of-stream advance into an ordered list of steps, using only the
 * current index and a lookup of entry names. planTrackStep sends Previous to planPrevious and the
 * other two commands to planForward. In planForward, Next differs from the end-of-stream advance
 * only in taking focus, showing the player and clearing the file name.
 */
#include "player/TrackNavigation.h"

#include <limits>

bool addChecked(qint16& index, int delta)
{
    // The sum is an int, so it cannot overflow itself: for 32767 + 1 it is 32768, which is out of
    // range, so the function returns false and index stays 32767.
    const int sum = index + delta;
    if (sum < std::numeric_limits<qint16>::min() || sum > std::numeric_limits<qint16>::max())
        return false;
    index = static_cast<qint16>(sum);
    return true;
}

namespace {

std::vector<TrackStep> planPrevious(qint16 index, const EntryNames& name)
{
    std::vector<TrackStep> steps{{TrackStep::FocusButton}};
    if (addChecked(index, -1))
        steps.push_back({TrackStep::SetIndex, index});
    if (name(0).isEmpty()) { // the list is empty
        steps.push_back({TrackStep::HidePlayer});
        steps.push_back({TrackStep::ClearFileName});
        return steps;
    }
    // From entry 0 the lowered index is -1: entry 0 is loaded again, with no showing, selecting or
    // retitling.
    if (index == -1) { // Previous at entry 0 starts it again
        steps.push_back({TrackStep::SetIndex, 0});
        steps.push_back({TrackStep::LoadEntry, 0});
        return steps;
    }
    steps.push_back({TrackStep::LoadEntry, index});
    steps.push_back({TrackStep::ShowPlayer});
    steps.push_back({TrackStep::SelectEntry, index});
    steps.push_back({TrackStep::SetTitle, index});
    return steps;
}

std::vector<TrackStep> planForward(TrackCommand command, qint16 index, const EntryNames& name)
{
    const bool isNext = command == TrackCommand::Next;
    std::vector<TrackStep> steps;
    if (isNext)
        steps.push_back({TrackStep::FocusButton});
    if (addChecked(index, +1))
        steps.push_back({TrackStep::SetIndex, index});
    // An empty name at the new index means either the end of the list or an empty list, and
    // name(0) tells them apart. With three entries at index 2, index 3 has no name, so the plan
    // loads entry 0 and sets the index to 0.
    if (name(index).isEmpty()) {
        if (name(0).isEmpty()) { // the list is empty
            steps.push_back({TrackStep::HidePlayer});
            if (isNext)
                steps.push_back({TrackStep::ClearFileName});
        } else { // past the last entry: wrap to entry 0
            steps.push_back({TrackStep::LoadEntry, 0});
            steps.push_back({TrackStep::SetIndex, 0});
            index = 0;
        }
    } else {
        steps.push_back({TrackStep::LoadEntry, index});
        if (isNext)
            steps.push_back({TrackStep::ShowPlayer});
    }
    steps.push_back({TrackStep::SelectEntry, index});
    steps.push_back({TrackStep::SetTitle, index});
    steps.push_back({TrackStep::StartTimer});
    return steps;
}

} // namespace

std::vector<TrackStep> planTrackStep(TrackCommand command, qint16 index, const EntryNames& name)
{
    if (command == TrackCommand::Previous)
        return planPrevious(index, name);
    return planForward(command, index, name);
}
