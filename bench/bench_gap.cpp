// The gap in the endless loop: from one file's end to the next file playing, through the real
// window and player (real timing), against mpv's own playlist on the same files.
#include "Stats.h"

#include "controls/DirList.h"
#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "media/MpvLibrary.h"
#include "player/Form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

namespace {

// Each name is copied from the fixtures into the temporary folder, and mpv's playlist gets them in
// this same order.
const char* const files[] = {"tone.dat", "tone.mp3", "tone.mpe", "tone.avi"};

// Builds the real window on the folder, presses Command2 to start the loop, and times each
// EndOfStream to the next playbackStarted. If fewer than advances gaps arrive in time, it returns
// the ones it has.
std::vector<double> ourGaps(const QString& folder, int advances)
{
    FixedVolumeSource volumes({{folder, QString(), Volume::Kind::Root}});
    Form1 form(volumes);
    form.Dir1->setPath(folder);
    QElapsedTimer clock;
    clock.start();
    // -1 means no file end is waiting for a start. The first file's start comes with no end before
    // it, so it adds no gap.
    qint64 endedAt = -1;
    std::vector<double> gaps;
    QObject::connect(form.MediaPlayer1, &MediaPlayer::EndOfStream,
                     [&] { endedAt = clock.nsecsElapsed(); });
    QObject::connect(form.MediaPlayer1, &MediaPlayer::playbackStarted, [&] {
        if (endedAt >= 0)
            gaps.push_back((clock.nsecsElapsed() - endedAt) / 1e6);
        // Cleared after each start, so that a second start without a new end is not counted twice.
        endedAt = -1;
    });
    form.Command2->click();
    // The wait allows 3 s per advance: 32 advances give 96 s.
    if (!QTest::qWaitFor([&] { return int(gaps.size()) >= advances; }, advances * 3000))
        std::printf("  (timed out after %zu advances)\n", gaps.size());
    return gaps;
}

// Gives mpv the same files as one looping playlist and pairs each end-of-file with the next
// playback restart, the same way ourGaps pairs the player's signals.
std::vector<double> mpvPlaylistGaps(const QString& folder, int advances)
{
    const MpvLibrary* api = MpvLibrary::get();
    // libmpv expects the C numeric locale before a handle is created.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = api->create();
    for (auto [k, v] : {std::pair{"config", "no"},
                        {"vo", "null"},
                        {"ao", "null"},
                        {"loop-playlist", "inf"},
                        {"idle", "yes"}})
        api->setOptionString(mpv, k, v);
    api->initialize(mpv);
    for (const char* name : files) {
        const QByteArray path = QFile::encodeName(folder + '/' + name);
        const char* cmd[] = {"loadfile", path.constData(), "append-play", nullptr};
        api->commandAsync(mpv, 0, cmd); // run in order, before the events below
    }
    QElapsedTimer clock;
    clock.start();
    qint64 endedAt = -1;
    std::vector<double> gaps;
    // waitEvent returns after at most 1 s even with no event, so the time limit is checked at
    // least once a second.
    while (int(gaps.size()) < advances && clock.elapsed() < advances * 3000) {
        mpv_event* event = api->waitEvent(mpv, 1.0);
        // Only ends by reaching end of file start a gap; files stopped any other way do not.
        if (event->event_id == MPV_EVENT_END_FILE &&
            static_cast<mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_EOF)
            endedAt = clock.nsecsElapsed();
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && endedAt >= 0) {
            gaps.push_back((clock.nsecsElapsed() - endedAt) / 1e6);
            endedAt = -1;
        }
    }
    api->terminateDestroy(mpv);
    return gaps;
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform needs no X display; the window is built and run but never shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int advances = argc > 1 ? std::atoi(argv[1]) : 32;
    // The folder and its copies are removed when dir goes out of scope at the end of main.
    QTemporaryDir dir;
    for (const char* name : files)
        QFile::copy(QStringLiteral(TEMBRO_FIXTURES "/") + name, dir.path() + '/' + name);
    // No sound device here: both play to the null sound output, in real time.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    std::printf("next-file gap over %d advances (files of 1 s: .dat, .mp3, .mpe, .avi)\n",
                advances);
    // The player is measured first and mpv after it, so the two never share the machine.
    const Stats ours = Stats::of(ourGaps(dir.path(), advances));
    ours.print("  Tembro Player: end of file to next playing", "ms");
    const Stats mpv = Stats::of(mpvPlaylistGaps(dir.path(), advances));
    mpv.print("  mpv's own playlist, same files", "ms");
    std::printf("  (the player's events only: a file's end comes while its sound still plays; the\n"
                "  screen and the sound output show the real gap)\n");
    return 0;
}
