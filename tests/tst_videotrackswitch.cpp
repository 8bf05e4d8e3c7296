// When mpv's video track is switched, and what waits for it, on made-up sequences of the
// player's steps and mpv's events: no engine, no clock. Among the rows, the sequences that went
// wrong under load on the real engine: the entry queued ahead while mpv switched the video track
// on at a first Play (its seek went astray, no picture), and a file read to its end before the
// switch (stuck without a frame).
#include "media/VideoTrackSwitch.h"

#include <QTest>

namespace {

class Script {
public:
    QStringList done;
    VideoTrackSwitch videoTrack;

    void perform(const QString& line)
    {
        const QStringList w = line.split(QLatin1Char(' '));
        const QString& op = w.at(0);
        if (op == "surface") // the picture's surface is made with the engine
            videoTrack.surfaceMade();
        else if (op == "load") // a file loads; "load drawing": the surface can draw already
            record(videoTrack.fileLoading(w.value(1) == "drawing"));
        else if (op == "renderer")
            record(videoTrack.rendererCreated());
        else if (op == "queue")
            record(videoTrack.queue({PlaybackSession::Step::Append, w.at(1), 7}));
        else if (op == "next") {
            const VideoTrackSwitch::Actions instead = videoTrack.skipToQueued();
            if (instead.empty())
                done << "skip";
            record(instead);
        } else if (op == "drop")
            videoTrack.dropQueued();
        else if (op == "reply") // "reply N", "reply N stopped"
            record(videoTrack.replied(w.at(1).toULongLong(), w.value(2) != "stopped"));
        else if (op == "restart")
            record(videoTrack.restarted());
        else
            QFAIL(qPrintable("unknown line " + line));
    }

private:
    void record(const VideoTrackSwitch::Actions& actions)
    {
        using Action = VideoTrackSwitch::Action;
        for (const Action& action : actions) {
            switch (action.kind) {
            case Action::SetTrack:
                done << QStringLiteral("vid %1 #%2")
                            .arg(action.on ? "on" : "off")
                            .arg(action.number);
                break;
            case Action::SeekInPlace:
                done << "seek in place";
                break;
            case Action::Append:
                done << "append " + action.step.name;
                break;
            case Action::LoadInstead:
                done << "load " + action.step.name;
                break;
            }
        }
    }
};

} // namespace

class TestVideoTrackSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequences_data();
    void sequences();
};

void TestVideoTrackSwitch::sequences_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<bool>("settling"); // at the end: no other output may be switched

    // A first Play before the surface has drawn: the file loads with video off (mpv turns it off
    // without a render context), and it comes on once the surface has made its context.
    const QStringList firstPlay = {"surface", "load", "queue b", "renderer"};
    const QStringList videoComesOn = {"vid off #1", "vid on #2"};
    QTest::newRow("first Play: the entry is queued only once video is on")
        << firstPlay + QStringList{"reply 1", "restart", "reply 2", "restart"}
        << videoComesOn + QStringList{"seek in place", "append b"} << false;
    QTest::newRow("the file's own restart before the reply ends nothing")
        << QStringList{"surface", "load", "queue b", "restart", "renderer", "restart", "reply 2"}
        << videoComesOn + QStringList{"seek in place"} << true;
    QTest::newRow("the reply to an earlier switch counts for nothing")
        << firstPlay + QStringList{"reply 1", "restart"} << videoComesOn << true;
    QTest::newRow("Next before video came on: the entry loads in place of the file")
        << firstPlay + QStringList{"next", "reply 2", "restart"}
        << videoComesOn + QStringList{"load b", "seek in place"} << false;
    QTest::newRow("Next once video is on: mpv goes on to the entry queued")
        << firstPlay + QStringList{"reply 2", "restart", "next"}
        << videoComesOn + QStringList{"seek in place", "append b", "skip"} << false;
    QTest::newRow("a stop or another load drops the entry waiting")
        << firstPlay + QStringList{"drop", "reply 2", "restart"}
        << videoComesOn + QStringList{"seek in place"} << false;
    QTest::newRow("switched on while nothing is loaded: nothing to read anew")
        << QStringList{"surface", "load", "renderer", "reply 2 stopped", "restart"} << videoComesOn
        << false;
    QTest::newRow("the surface draws already: nothing is switched, nothing waits")
        << QStringList{"surface", "load drawing", "queue b"} << QStringList{"append b"} << false;
    QTest::newRow("another file before the surface drew: video stays off, the entry waits")
        << QStringList{"surface", "load", "reply 1", "restart", "load", "queue c", "restart"}
        << QStringList{"vid off #1"} << true;
    QTest::newRow("no surface (no GL): video is never switched")
        << QStringList{"load", "renderer", "queue b"} << QStringList{"append b"} << false;
}

void TestVideoTrackSwitch::sequences()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, done);
    QFETCH(bool, settling);
    Script script;
    for (const QString& line : lines)
        script.perform(line);
    QCOMPARE(script.done, done);
    QCOMPARE(script.videoTrack.settling(), settling);
}

QTEST_APPLESS_MAIN(TestVideoTrackSwitch)
#include "tst_videotrackswitch.moc"
