// What becomes of mpv's sound output, on made-up sequences of mpv's reports and the clock: kept
// at none without a device, dropped for none when it fails with an error, or when it stops
// reading and the playing clock stands still (mpv answers with the same position, or its core
// does not answer at all).
#include "media/SoundOutputFallback.h"

#include <QTest>

namespace {

class Script {
public:
    QStringList done;
    SoundOutputFallback sound;

    // One line: a report, or "ticks FROM-TO HOW": the position asked for every 250 ms and
    // answered 10 ms later, moving ("moves"), standing still ("still"), unknown to mpv ("none")
    // or not at all ("silent").
    void perform(const QString& line)
    {
        const QStringList w = line.split(QLatin1Char(' '));
        const QString& op = w.at(0);
        if (op == "output")
            sound.outputOpened(w.at(1).toUtf8());
        else if (op == "settled")
            record(sound.settled(), -1);
        else if (op == "error")
            record(sound.errorLogged(w.at(1).toUtf8()), -1);
        else if (op == "plays" || op == "pauses")
            sound.clockShouldRun(op == "plays", w.at(1).toLongLong());
        else if (op == "ticks")
            ticks(w.at(1).section('-', 0, 0).toLongLong(), w.at(1).section('-', 1, 1).toLongLong(),
                  w.at(2));
        else
            QFAIL(qPrintable("unknown line " + line));
    }

private:
    void ticks(qint64 from, qint64 to, const QString& how)
    {
        for (qint64 t = from; t <= to; t += 250) {
            record(sound.positionAsked(t), t);
            if (how == "moves")
                sound.positionTold(t / 1000.0, t + 10);
            else if (how == "still")
                sound.positionTold(3.0, t + 10);
            else if (how == "none")
                sound.positionTold(std::nullopt, t + 10);
        }
    }

    void record(SoundOutputFallback::Step step, qint64 at)
    {
        using Step = SoundOutputFallback::Step;
        const QString when = at >= 0 ? QStringLiteral(" at %1").arg(at) : QString();
        if (step == Step::KeepNull)
            done << "keep null" + when;
        else if (step == Step::DropForNull)
            done << "drop for null" + when;
        else if (step == Step::ReplaceEngine)
            done << "new engine" + when;
    }
};

} // namespace

class TestSoundOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequences_data();
    void sequences();
};

void TestSoundOutput::sequences_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("done");

    QTest::newRow("no sound device: none is kept, once")
        << QStringList{"output null", "settled", "settled"} << QStringList{"keep null"};
    QTest::newRow("decided once: a device found later is left alone")
        << QStringList{"output alsa", "settled", "output null", "settled"} << QStringList{};
    QTest::newRow("nothing decided before the output is known")
        << QStringList{"settled", "output null", "settled"} << QStringList{"keep null"};
    QTest::newRow("an error of the output in use drops it, once")
        << QStringList{"output alsa", "error ao/alsa", "error ao/alsa"}
        << QStringList{"drop for null"};
    QTest::newRow("an error of an output mpv only tried")
        << QStringList{"output alsa", "error ao/pulse", "error vo/gpu"} << QStringList{};
    QTest::newRow("the null output is never dropped")
        << QStringList{"output null", "error ao/null", "plays 0", "ticks 0-10000 silent"}
        << QStringList{};
    QTest::newRow("a clock that moves")
        << QStringList{"output alsa", "plays 0", "ticks 0-20000 moves"} << QStringList{};
    // The write that never ends holds mpv's core: nothing answers from then on.
    QTest::newRow("no answer for 4 s: a new engine without sound")
        << QStringList{"output alsa", "plays 0", "ticks 0-1000 moves", "ticks 1250-9000 silent"}
        << QStringList{"new engine at 5250"};
    QTest::newRow("the same position for 4 s: dropped for none")
        << QStringList{"output pulse", "plays 0", "ticks 0-1000 moves", "ticks 1250-9000 still"}
        << QStringList{"drop for null at 5500"};
    QTest::newRow("standing still under 4 s, then moving on")
        << QStringList{"output alsa", "plays 0", "ticks 0-1000 moves", "ticks 1250-4000 still",
                       "ticks 4250-9000 moves"}
        << QStringList{};
    QTest::newRow("paused, the clock stands") << QStringList{"output alsa",           "plays 0",
                                                             "ticks 0-1000 moves",    "pauses 1100",
                                                             "ticks 1250-9000 still", "plays 9100",
                                                             "ticks 9250-12000 moves"}
                                              << QStringList{};
    QTest::newRow("a file whose position mpv cannot tell")
        << QStringList{"output alsa", "plays 0", "ticks 0-10000 none"} << QStringList{};
    // A busy machine held up the window's own thread: it asked once in 5 s.
    QTest::newRow("the window's thread held up for 5 s")
        << QStringList{"output alsa", "plays 0", "ticks 0-1000 moves", "ticks 6000-6000 silent",
                       "ticks 6250-9000 moves"}
        << QStringList{};
    QTest::newRow("a new file that never starts (mpv answers nothing)")
        << QStringList{"output alsa", "plays 0", "ticks 0-5000 silent"}
        << QStringList{"new engine at 4000"};
    QTest::newRow("dropped once: a stall after an error")
        << QStringList{"output alsa", "error ao/alsa", "plays 0", "ticks 0-9000 silent"}
        << QStringList{"drop for null"};
}

void TestSoundOutput::sequences()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, done);
    Script script;
    for (const QString& line : lines)
        script.perform(line);
    QCOMPARE(script.done, done);
}

QTEST_APPLESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
