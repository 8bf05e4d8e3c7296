// The playback session on made-up sequences of mpv's events, with no engine and no clock: the
// window's commands before, during and after each step of a change of file, the queued entry
// started, replaced, withdrawn and failing.
#include "media/PlaybackSession.h"

#include <QSet>
#include <QTest>

#include <deque>

namespace {

// The session between a stand-in for the window and a record of what it asks of the engine.
// The window loops over a folder as Form1 does: at an end it sets the entry after the one it
// shows and tells the one after that as the next; Next does the same.
class Script {
public:
    QStringList folder = {"a", "b", "c"};
    QSet<QString> notRegular;
    QStringList done; // what the session asked for, as words
    int index = -1;   // the entry the window shows

    // One line of a row: a command of the window's or one of mpv's events.
    void perform(const QString& line)
    {
        deliverLaterEnds();
        const QStringList w = line.split(QLatin1Char(' '));
        const QString& op = w.at(0);
        using Event = PlaybackSession::Event;
        if (op == "play") // double-click on an entry
            windowGoesTo(int(folder.indexOf(w.at(1))));
        else if (op == "next")
            windowGoesTo(index + 1);
        else if (op == "set") // the name alone, as another route would set it
            run(session.setFileName(w.at(1)));
        else if (op == "queue")
            run(session.setNextFileName(w.value(1) == "-" ? QString() : w.value(1)));
        else if (op == "stop")
            run(session.stop());
        else if (op == "resume")
            run(session.play());
        else if (op == "seek")
            session.seekAsked();
        else if (op == "fifo")
            notRegular.insert(w.at(1));
        else if (op == "reply")
            run(session.handle(Event::replied(
                w.at(1).toULongLong(),
                w.at(2) == "fail" ? std::nullopt : std::optional<qint64>(w.at(2).toLongLong()))));
        else if (op == "start")
            run(session.handle(Event::started(w.at(1).toLongLong())));
        else if (op == "restart")
            run(session.handle(Event::restarted()));
        else if (op == "idle")
            run(session.handle(Event::idle()));
        else if (op == "end")
            run(session.handle(Event::ended(w.at(1).toLongLong(), reason(w.at(2)))));
        else
            QFAIL(qPrintable("unknown line " + line));
    }

    void deliverLaterEnds()
    {
        while (!m_laterEnds.empty()) {
            const int result = m_laterEnds.front();
            m_laterEnds.pop_front();
            done << QStringLiteral("end %1").arg(result);
            windowGoesTo(index + 1);
        }
    }

    QString shown() const { return index >= 0 ? folder.at(index) : QString(); }

private:
    static PlaybackSession::Event::EndReason reason(const QString& word)
    {
        using Event = PlaybackSession::Event;
        if (word == "eof")
            return Event::Eof;
        if (word == "stop")
            return Event::Stop;
        if (word == "error")
            return Event::Error;
        if (word == "redirect")
            return Event::Redirect;
        return Event::Other;
    }

    void windowGoesTo(int i)
    {
        index = (i + int(folder.size())) % int(folder.size());
        run(session.setFileName(folder.at(index)));
        run(session.setNextFileName(folder.at((index + 1) % folder.size())));
    }

    void run(const PlaybackSession::Steps& steps)
    {
        using Step = PlaybackSession::Step;
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Load:
                done << "load " + step.name;
                break;
            case Step::Append:
                done << "append " + step.name;
                break;
            case Step::SkipToQueued:
                done << "skip";
                break;
            case Step::RemoveQueued:
                done << "remove";
                break;
            case Step::Stop:
                done << "stop";
                break;
            case Step::RaiseEnd:
                done << QStringLiteral("end %1").arg(step.result);
                windowGoesTo(index + 1);
                run(session.afterEndRaised());
                break;
            case Step::RaiseEndLater:
                m_laterEnds.push_back(step.result);
                break;
            case Step::Began:
                done << "began " + session.fileName();
                break;
            case Step::SeekLanded:
                done << "landed";
                break;
            case Step::Resume:
            case Step::ClearPlaylist:
                break; // asked at every load and queueing: not what a row is about
            }
        }
    }

public:
    PlaybackSession session{[this](const QString& name) {
        return notRegular.contains(name) ? LocalFiles::Kind::Other : LocalFiles::Kind::RegularFile;
    }};

private:
    std::deque<int> m_laterEnds;
};

// a plays (loadfile 1, entry 1) and b is queued behind it (loadfile 2, entry 2).
const QStringList aPlaysBQueued = {"play a", "reply 1 1", "start 1", "restart", "reply 2 2"};

} // namespace

class TestPlaybackSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeOfFile_data();
    void changeOfFile();
    void failures_data();
    void failures();
    void folderOfBrokenFilesGivesUp_data();
    void folderOfBrokenFilesGivesUp();
    void seekLandings_data();
    void seekLandings();
};

void TestPlaybackSession::changeOfFile_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("done"); // what came of the last lines, from the first "|"
    QTest::addColumn<QString>("shown");    // the entry the window shows at the end
    QTest::addColumn<QString>("playing");  // the name the session plays at the end
    QTest::addColumn<bool>("loaded");

    const QStringList startOfA = {"load a", "append b", "began a"};
    QTest::newRow("a ends, mpv plays on to b")
        << aPlaysBQueued + QStringList{"end 1 eof", "start 2", "restart"}
        << startOfA + QStringList{"end 0", "append c", "began b"} << "b"
        << "b" << true;
    QTest::newRow("Next while a plays: on to b without a load")
        << aPlaysBQueued + QStringList{"next", "end 1 stop", "start 2", "restart"}
        << startOfA + QStringList{"skip", "append c", "began b"} << "b"
        << "b" << true;
    // mpv has gone on to b by itself, but its end of a is still on its way to the window,
    // which still shows a: Next names b, and meant the entry after it.
    QTest::newRow("Next just after b started by itself")
        << aPlaysBQueued + QStringList{"next",      "end 1 eof", "start 2", "end 2 stop",
                                       "reply 3 3", "start 3",   "restart"}
        << startOfA + QStringList{"skip", "end 0", "load c", "append a", "began c"} << "c"
        << "c" << true;
    QTest::newRow("Next after the window heard of b's start")
        << aPlaysBQueued + QStringList{"end 1 eof",  "start 2", "reply 3 3", "next",
                                       "end 2 stop", "start 3", "restart"}
        << startOfA + QStringList{"end 0", "append c", "skip", "append a", "began c"} << "c"
        << "c" << true;
    QTest::newRow("Next before b's id came")
        << QStringList{"play a",    "reply 1 1",  "start 1", "restart", "next",
                       "reply 2 2", "end 1 stop", "start 2", "restart"}
        << startOfA + QStringList{"skip", "append c", "began b"} << "b"
        << "b" << true;
    QTest::newRow("Next twice at the change of file")
        << aPlaysBQueued + QStringList{"end 1 eof",  "next",      "next",
                                       "reply 3 3",  "reply 4 4", "start 2",
                                       "end 2 stop", "start 4",   "restart"}
        << startOfA + QStringList{"end 0", "load c", "load a", "append b", "began a"} << "a"
        << "a" << true;
    QTest::newRow("another name while b opens: b's start counts for nothing")
        << aPlaysBQueued + QStringList{"end 1 eof", "set c",      "start 2", "restart",
                                       "reply 3 3", "end 2 stop", "start 3", "restart"}
        << startOfA + QStringList{"end 0", "load c", "began c"} << "b"
        << "c" << true;
    QTest::newRow("b withdrawn: a's end loads the next name")
        << aPlaysBQueued + QStringList{"queue -", "end 1 eof", "reply 3 3", "start 3", "restart"}
        << startOfA + QStringList{"remove", "end 0", "load b", "append c", "began b"} << "b"
        << "b" << true;
    QTest::newRow("b queued only after a ended: mpv stops, b loads")
        << QStringList{"play a",    "reply 1 1", "start 1",   "restart", "end 1 eof", "idle",
                       "reply 2 2", "idle",      "reply 3 3", "start 3", "restart"}
        << startOfA + QStringList{"end 0", "load b", "append c", "began b"} << "b"
        << "b" << true;
    QTest::newRow("Stop while b opens: b never counts as begun")
        << aPlaysBQueued + QStringList{"end 1 eof", "stop", "start 2", "restart"}
        << startOfA + QStringList{"end 0", "stop"} << "b"
        << "b" << false;
    QTest::newRow("Play after Stop loads the name again")
        << aPlaysBQueued +
               QStringList{"stop", "end 1 stop", "resume", "reply 3 3", "start 3", "restart"}
        << startOfA + QStringList{"stop", "load a", "append b", "began a"} << "a"
        << "a" << true;
    QTest::newRow("the end of a name replaced since is not raised")
        << aPlaysBQueued + QStringList{"set c", "end 1 stop", "reply 3 3", "start 3", "restart"}
        << startOfA + QStringList{"load c", "began c"} << "a"
        << "c" << true;
}

// Only the landing of a seek asked for is told (as MPRIS's Seeked): mpv restarts playback for
// reasons of its own too, such as the video track switched on once the picture has somewhere to
// go, and the seek that follows it.
void TestPlaybackSession::seekLandings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("done");

    const QStringList startOfA = {"load a", "append b", "began a"};
    QTest::newRow("a restart of mpv's own is no landing")
        << aPlaysBQueued + QStringList{"restart", "restart"} << startOfA;
    QTest::newRow("a seek lands once")
        << aPlaysBQueued + QStringList{"seek", "restart", "restart"}
        << startOfA + QStringList{"landed"};
    QTest::newRow("seeks in a row land as one")
        << aPlaysBQueued + QStringList{"seek", "seek", "restart", "restart"}
        << startOfA + QStringList{"landed"};
    QTest::newRow("each seek after the last landing lands")
        << aPlaysBQueued + QStringList{"seek", "restart", "seek", "restart"}
        << startOfA + QStringList{"landed", "landed"};
    QTest::newRow("a seek just before a's end does not land in b")
        << aPlaysBQueued + QStringList{"seek", "end 1 eof", "start 2", "restart", "restart"}
        << startOfA + QStringList{"end 0", "append c", "began b"};
    QTest::newRow("a seek just before Next does not land in b")
        << aPlaysBQueued + QStringList{"seek", "next", "end 1 stop", "start 2", "restart", "restart"}
        << startOfA + QStringList{"skip", "append c", "began b"};
    QTest::newRow("a seek before Stop does not land after Play")
        << aPlaysBQueued + QStringList{"seek", "stop", "end 1 stop", "resume", "reply 3 3",
                                       "start 3", "restart", "restart"}
        << startOfA + QStringList{"stop", "load a", "append b", "began a"};
    QTest::newRow("a seek before the file began is none")
        << QStringList{"play a", "reply 1 1", "start 1", "seek", "restart", "restart"}
        << QStringList{"load a", "append b", "began a"};
}

void TestPlaybackSession::seekLandings()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, done);
    Script script;
    for (const QString& line : lines)
        script.perform(line);
    QCOMPARE(script.done, done);
}

void TestPlaybackSession::changeOfFile()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, done);
    QFETCH(QString, shown);
    QFETCH(QString, playing);
    QFETCH(bool, loaded);
    Script script;
    for (const QString& line : lines)
        script.perform(line);
    script.deliverLaterEnds();
    // What the user sees first, then what the engine was asked to do.
    QCOMPARE(script.shown(), shown);
    QCOMPARE(script.session.fileName(), playing);
    QCOMPARE(script.session.loaded(), loaded);
    QCOMPARE(script.done, done);
}

void TestPlaybackSession::failures_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<QString>("shown");

    const QStringList startOfA = {"load a", "append b", "began a"};
    QTest::newRow("a broken file ends with a failure, the loop goes on")
        << QStringList{"play a", "reply 1 fail", "reply 2 2", "start 2", "restart"}
        << QStringList{"load a", "stop", "end 1", "load b", "append c", "began b"} << "b";
    QTest::newRow("a file that ends without ever playing counts as broken")
        << QStringList{"play a",    "reply 1 1", "start 1", "end 1 eof",
                       "reply 2 2", "start 2",   "restart"}
        << QStringList{"load a", "append b", "end 1", "append c", "began b"} << "b";
    QTest::newRow("the queued entry cannot be opened: its name loads when its turn comes")
        << QStringList{"play a",    "reply 1 1", "start 1", "restart", "reply 2 fail",
                       "end 1 eof", "reply 3 3", "start 3", "restart"}
        << startOfA + QStringList{"end 0", "load b", "append c", "began b"} << "b";
    QTest::newRow("the queued entry mpv went on to fails: the window moves past it")
        << aPlaysBQueued +
               QStringList{"end 1 eof", "start 2", "reply 3 3", "end 2 error", "start 3", "restart"}
        << startOfA + QStringList{"end 0", "append c", "end 1", "append a", "began c"} << "c";
    QTest::newRow("a reference inside a file is never followed")
        << aPlaysBQueued + QStringList{"end 1 redirect"}
        << startOfA + QStringList{"stop", "end 1", "load b"} << "b";
    QTest::newRow("a name that turned into a FIFO is not queued, and fails when its turn comes")
        << QStringList{"fifo b", "play a", "reply 1 1", "start 1", "restart", "end 1 eof"}
        << QStringList{"load a", "began a", "end 0", "stop", "end 1", "load c"} << "c";
}

void TestPlaybackSession::failures()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, done);
    QFETCH(QString, shown);
    Script script;
    for (const QString& line : lines)
        script.perform(line);
    script.deliverLaterEnds();
    QCOMPARE(script.shown(), shown);
    QCOMPARE(script.done, done);
}

void TestPlaybackSession::folderOfBrokenFilesGivesUp_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("failuresTold"); // ends raised with result 1
    QTest::addColumn<int>("inRow");        // failures counted since a file last played
    QTest::addColumn<bool>("loaded");      // the loop still goes on

    constexpr int Max = PlaybackSession::MaxFailuresInRow;
    // Each broken name is answered by a failed load; the window sets the next one.
    const auto failing = [](int firstRequest, int count) {
        QStringList lines;
        for (int request = firstRequest; request < firstRequest + count; ++request)
            lines << QStringLiteral("reply %1 fail").arg(request);
        return lines;
    };
    QTest::newRow("a folder of broken files")
        << QStringList{"play a"} + failing(1, Max + 10) << Max << Max << false;
    // One short of giving up, a file plays (it is loaded as request Max, the next one queued
    // behind it as Max + 1); then another name is set, and its run of failures counts from 0.
    const int played = Max;
    QTest::newRow("a file that plays starts the count anew")
        << QStringList{"play a"} + failing(1, Max - 1) +
               QStringList{QStringLiteral("reply %1 %1").arg(played),
                           QStringLiteral("start %1").arg(played), "restart", "set a"} +
               failing(played + 2, 10)
        << Max - 1 + 10 << 10 << true;
}

void TestPlaybackSession::folderOfBrokenFilesGivesUp()
{
    QFETCH(QStringList, lines);
    QFETCH(int, failuresTold);
    QFETCH(int, inRow);
    QFETCH(bool, loaded);
    Script script;
    for (const QString& line : lines)
        script.perform(line);
    script.deliverLaterEnds();
    QCOMPARE(script.done.count("end 1"), failuresTold);
    QCOMPARE(script.session.failuresInRow(), inRow);
    QCOMPARE(script.session.loaded(), loaded);
}

QTEST_APPLESS_MAIN(TestPlaybackSession)
#include "tst_playbacksession.moc"
