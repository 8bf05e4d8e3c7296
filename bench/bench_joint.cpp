// The joint between two tracks of an album, as the ear gets it: the sound is taken as 16-bit
// mono PCM at 44.1 kHz, and the longest stretch of silence between the first sound and the last
// is measured. With BENCH_SOUND=null (no sound device) the player's sound output is a PCM file,
// set through the engine options; with BENCH_SOUND=server it plays to a sound server of the
// benchmark's own, in real time, and that server's sink is recorded (SoundSetup.h).
//
//   bench_joint play <folder of two tone tracks> <pcm file>   plays the folder, then measures
//   bench_joint mpv <track> <track> <pcm file>                 mpv's own playlist, the same way
//   bench_joint measure <pcm file>                             measures a file made elsewhere
//
// Prints "joint_silence <ms>".
#include "SoundSetup.h"

#include "controls/DirList.h"
#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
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

// mpv's options that write its sound to a PCM file instead of a device.
QList<QPair<QByteArray, QByteArray>> pcmFileOutput(const QString& pcmFile)
{
    return {{"ao", "pcm"},
            {"ao-pcm-file", QFile::encodeName(pcmFile)},
            {"ao-pcm-waveheader", "no"},
            {"audio-format", "s16"},
            {"audio-channels", "mono"},
            {"audio-samplerate", QByteArray::number(SampleRate)}};
}

bool playFolder(const QString& folder, const QString& pcmFile, const bench::SoundSetup& sound)
{
    // To the server, the player chooses its output as it always does.
    if (!sound.server())
        MediaPlayer::setExtraEngineOptions(pcmFileOutput(pcmFile));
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

// mpv's own playlist of the two tracks, without a gap between them where it can.
bool playWithMpv(const QStringList& tracks, const QString& pcmFile, const bench::SoundSetup& sound)
{
    QStringList arguments = {"--no-config", "--really-quiet", "--no-video", "--gapless-audio=yes"};
    if (!sound.server()) {
        for (const auto& [name, value] : pcmFileOutput(pcmFile))
            arguments << "--" + QString::fromLatin1(name) + '=' + QFile::decodeName(value);
    }
    return QProcess::execute(QStringLiteral("mpv"), arguments + tracks) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool plays =
        (mode == QLatin1String("play") && argc == 4) || (mode == QLatin1String("mpv") && argc == 5);
    if (!plays && !(mode == QLatin1String("measure") && argc == 3)) {
        std::fprintf(stderr,
                     "usage: %s play <folder> <pcm> | mpv <track> <track> <pcm> | measure <pcm>\n",
                     argv[0]);
        return 2;
    }
    const QString pcmFile = QString::fromLocal8Bit(argv[argc - 1]);
    if (plays) {
        const bench::SoundSetup sound;
        pid_t recorder = -1;
        if (sound.server())
            recorder = sound.startRecording(QFile::encodeName(pcmFile).toStdString(), SampleRate);
        const bool played =
            mode == QLatin1String("play")
                ? playFolder(QString::fromLocal8Bit(argv[2]), pcmFile, sound)
                : playWithMpv({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])},
                              pcmFile, sound);
        if (recorder > 0)
            bench::SoundSetup::stopRecording(recorder);
        if (!played) {
            std::printf("joint_silence - (the tracks did not both play)\n");
            return 1;
        }
    }
    QFile pcm(pcmFile);
    if (!pcm.open(QIODevice::ReadOnly))
        return 1;
    std::printf("joint_silence %.2f\n", longestInnerSilenceMs(pcm.readAll()));
    return 0;
}
