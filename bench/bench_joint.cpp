// The joint between two tracks of an album, as the ear gets it: the player's sound output goes
// to a PCM file (16-bit mono, 44.1 kHz) through the engine options, and the longest stretch of
// silence between the first sound and the last is measured.
//
//   bench_joint play <folder of two tone tracks> <pcm file>   plays the folder, then measures
//   bench_joint measure <pcm file>                             measures a file made elsewhere
//
// Prints "joint_silence <ms>".
#include "controls/DirList.h"
#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SampleRate = 44100;

// Silence: every sample of the stretch within 1 % of full scale.
double longestInnerSilenceMs(const QByteArray& pcm)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    constexpr int quiet = 327;
    qsizetype first = 0;
    while (first < count && std::abs(samples[first]) <= quiet)
        ++first;
    qsizetype last = count - 1;
    while (last > first && std::abs(samples[last]) <= quiet)
        --last;
    qsizetype longest = 0, run = 0;
    for (qsizetype i = first; i <= last; ++i) {
        run = std::abs(samples[i]) <= quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return 1000.0 * static_cast<double>(longest) / SampleRate;
}

bool playFolder(const QString& folder, const QString& pcmFile)
{
    MediaPlayer::setExtraEngineOptions({{"ao", "pcm"},
                                        {"ao-pcm-file", QFile::encodeName(pcmFile)},
                                        {"ao-pcm-waveheader", "no"},
                                        {"audio-format", "s16"},
                                        {"audio-channels", "mono"},
                                        {"audio-samplerate", QByteArray::number(SampleRate)}});
    FixedVolumeSource volumes({{QStringLiteral("/"), QString(), Volume::Kind::Root}});
    Form1 form(volumes);
    form.show();
    form.Dir1->setPath(folder);
    QSignalSpy ends(form.MediaPlayer1, &MediaPlayer::EndOfStream);
    QTest::mouseClick(form.Command2, Qt::LeftButton); // Play: the first track, then the second
    // Both tracks have ended once the loop is back at the first.
    const bool done = QTest::qWaitFor([&] { return ends.count() >= 2; }, 30000);
    form.MediaPlayer1->setFileName(QString()); // the output file is complete once stopped
    QTest::qWait(200);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString pcmFile;
    if (mode == QLatin1String("play") && argc == 4) {
        pcmFile = QString::fromLocal8Bit(argv[3]);
        if (!playFolder(QString::fromLocal8Bit(argv[2]), pcmFile)) {
            std::printf("joint_silence - (the tracks did not both end)\n");
            return 1;
        }
    } else if (mode == QLatin1String("measure") && argc == 3) {
        pcmFile = QString::fromLocal8Bit(argv[2]);
    } else {
        std::fprintf(stderr, "usage: %s play <folder> <pcm> | measure <pcm>\n", argv[0]);
        return 2;
    }
    QFile pcm(pcmFile);
    if (!pcm.open(QIODevice::ReadOnly))
        return 1;
    std::printf("joint_silence %.2f\n", longestInnerSilenceMs(pcm.readAll()));
    return 0;
}
