// Previous, Next and the end-of-stream advance: the difference table and the endless loop.
#include "TestSupport.h"

#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"
#include "player/TrackNavigation.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QDir>

#include <sys/stat.h>

using namespace TestSupport;

// Each test gets a fresh machine, folders and window from init; cleanup drops the window, and the
// fields below are replaced before the next test.
class TestNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // cleanup calls useFastEngine again after every test, including those that call
    // makeLongFolder.
    void initTestCase() { useFastEngine(); }
    void init();
    void cleanup();
    void differenceTable_data();
    void differenceTable();
    void folderPlaysInAnEndlessLoop();
    void singleEntryRepeats();
    void nextRightAfterStartUpWithOneEntry();
    void folderChangedToEmptyWhileAFilePlays();
    void folderWithFewerEntriesThanTheIndex();
    void indexBelowMinusOneThenEntries();
    void indexNeverWrapsAround();
    void queuedEntryFollowsTheFolder_data();
    void queuedEntryFollowsTheFolder();
    void nextWhileAnEntryIsQueued();
    void forwardIntoTheLastSeconds();
    void queuedEntryThatCannotBePlayed_data();
    void queuedEntryThatCannotBePlayed();
    void queuedFileReplacedSinceItWasQueued_data();
    void queuedFileReplacedSinceItWasQueued();
    void withdrawnQueuedFilesAreClosed();

private:
    void open(const QString& folder);
    QString makeLongFolder();
    void startFirstEntryPaused();
    void resumeNearTheEnd();
    // The fake machine whose disk holds every folder the tests build; init replaces it before each
    // test.
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Form1> m_form;
    // Holds a.mp3, b.mp2 and c.wma, which the list shows in that order; every index in the
    // expected values assumes that order.
    QString m_abc;
    // An existing folder with no entries, for the empty-list cases.
    QString m_empty;
};

void TestNavigation::init()
{
    // A new machine for each test, so folders and files from one test never reach the next.
    m_machine = std::make_unique<FakeMachine>();
    m_abc = m_machine->disk + "/abc";
    copyFixture("tone.mp3", m_abc + "/a.mp3");
    copyFixture("tone.mp2", m_abc + "/b.mp2");
    copyFixture("tone.wma", m_abc + "/c.wma");
    m_empty = m_machine->disk + "/empty";
    QDir().mkpath(m_empty);
    // The window is built over the machine's volumes and shown active, so focus checks and mouse
    // clicks reach its controls.
    m_form = std::make_unique<Form1>(*m_machine->volumes);
    showActive(*m_form);
}

void TestNavigation::cleanup()
{
    // The window goes first, while the machine whose volumes it was built on still exists.
    m_form.reset();
    useFastEngine();
}

void TestNavigation::open(const QString& folder)
{
    // QVERIFY returns only from this helper, so when a path is refused the calling test goes on.
    QVERIFY(m_form->Dir1->setPath(folder));
}

// Each row sets a command, whether the list is empty, a starting index and the player's
// visibility; the remaining columns are the state expected afterwards.
void TestNavigation::differenceTable_data()
{
    // Stored as int and cast back to TrackCommand in the switch of differenceTable.
    QTest::addColumn<int>("command"); // TrackCommand
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("visibleBefore");
    // Expected afterwards:
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("fileName"); // "<prior>" for unchanged
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("title"); // "T0" for unchanged
    QTest::addColumn<bool>("timer");

    // Plain ints so they can be streamed into the int column.
    const int prev = int(TrackCommand::Previous), next = int(TrackCommand::Next),
              eos = int(TrackCommand::EndOfStream);
    // The list is a.mp3, b.mp2, c.wma with c selected; the title reads "T0"; the timer is off.
    QTest::newRow("Previous, normal step") << prev << false << 2 << false << "Command4" << 1 << true
                                           << "b.mp2" << 1 << "b.mp2" << false;
    // At index 0 Previous stays at 0 and loads a.mp3, but the player stays hidden, the selection
    // stays on c (2) and the title keeps "T0".
    QTest::newRow("Previous at entry 0")
        << prev << false << 0 << false << "Command4" << 0 << false << "a.mp3" << 2 << "T0" << false;
    // On an empty list Previous still steps, from 0 to -1; the file name is cleared and the
    // selection reads -1.
    QTest::newRow("Previous, empty list")
        << prev << true << 0 << true << "Command4" << -1 << false << "" << -1 << "T0" << false;
    QTest::newRow("Next, normal step") << next << false << 0 << false << "Command5" << 1 << true
                                       << "b.mp2" << 1 << "b.mp2" << true;
    // Index 2 plus one runs past the three entries, so the index wraps to 0 and a.mp3 loads and is
    // selected.
    QTest::newRow("Next past the last") << next << false << 2 << false << "Command5" << 0 << false
                                        << "a.mp3" << 0 << "a.mp3" << true;
    // Next on an empty list still moves the index from 0 to 1, clears the title and leaves the
    // timer running.
    QTest::newRow("Next, empty list")
        << next << true << 0 << true << "Command5" << 1 << false << "" << -1 << "" << true;
    // The end-of-stream rows leave focus on Drive1, where the test put it, while Previous and Next
    // move it to the button clicked.
    QTest::newRow("end, normal step")
        << eos << false << 0 << false << "Drive1" << 1 << false << "b.mp2" << 1 << "b.mp2" << true;
    QTest::newRow("end past the last")
        << eos << false << 2 << true << "Drive1" << 0 << true << "a.mp3" << 0 << "a.mp3" << true;
    // On an empty list the end of stream keeps the prior name in the player, unlike Next, which
    // clears it.
    QTest::newRow("end, empty list")
        << eos << true << 0 << true << "Drive1" << 1 << false << "<prior>" << -1 << "" << true;
}

void TestNavigation::differenceTable()
{
    QFETCH(int, command);
    QFETCH(bool, emptyList);
    QFETCH(int, index);
    QFETCH(bool, visibleBefore);
    QFETCH(QString, focus);
    QFETCH(int, newIndex);
    QFETCH(bool, visible);
    QFETCH(QString, fileName);
    QFETCH(int, selected);
    QFETCH(QString, title);
    QFETCH(bool, timer);

    // The fixed starting state below is what each row's expected values differ from.
    Form1& form = *m_form;
    open(emptyList ? m_empty : m_abc);
    const QString prior = m_machine->disk + "/"; // a folder name: the player stays idle
    form.MediaPlayer1->setFileName(prior);
    form.MediaPlayer1->setVisible(visibleBefore);
    // c.wma is selected beforehand, so a selection that stays at 2 shows that the command did not
    // change it.
    form.File1->select(2);
    form.Label1->setText(QStringLiteral("T0"));
    // CurrentIndex is a qint16; the int from the row is narrowed to that type.
    form.CurrentIndex = qint16(index);
    // Drive1 holds focus first, so a different focus afterwards comes from the command.
    form.Drive1->setFocus();

    switch (TrackCommand(command)) {
    case TrackCommand::Previous:
        QTest::mouseClick(form.Command4, Qt::LeftButton);
        break;
    case TrackCommand::Next:
        QTest::mouseClick(form.Command5, Qt::LeftButton);
        break;
    case TrackCommand::EndOfStream:
        // 0 is the argument an ordinary end carries here; queuedEntryThatCannotBePlayed expects 1
        // for an entry that could not play.
        Q_EMIT form.MediaPlayer1->EndOfStream(0);
        break;
    }

    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(int(form.CurrentIndex), newIndex);
    QCOMPARE(form.MediaPlayer1->isVisible(), visible);
    // Maps the row's file name to the full path: "<prior>" to the folder set above, "" to a null
    // string, and any other name to that file in m_abc.
    const QString expectedName = fileName == "<prior>" ? prior
                                 : fileName.isEmpty()  ? QString()
                                                       : m_abc + '/' + fileName;
    QCOMPARE(form.MediaPlayer1->FileName(), expectedName);
    QCOMPARE(form.File1->selectedIndex(), selected);
    QCOMPARE(form.Label1->text(), title);
    QCOMPARE(form.Timer1->isActive(), timer);
}

void TestNavigation::folderPlaysInAnEndlessLoop()
{
    Form1& form = *m_form;
    open(m_abc);
    QStringList played;
    // Records the bare name of each file as its playback starts.
    connect(form.MediaPlayer1, &MediaPlayer::playbackStarted, this,
            [&] { played << QFileInfo(form.MediaPlayer1->FileName()).fileName(); });
    form.File1->select(0);
    const QRect first = form.File1->visualRect(form.File1->model()->index(0, 0));
    // A double-click on entry 0 starts playback the way a user starts it.
    QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {}, first.center());
    // No user action from here on: every advance comes from a real end of file.
    QTRY_VERIFY_WITH_TIMEOUT(played.size() >= 7, 30000);
    QCOMPARE(played.mid(0, 7),
             QStringList({"a.mp3", "b.mp2", "c.wma", "a.mp3", "b.mp2", "c.wma", "a.mp3"}));
    // After the advances the title still names the file that is playing.
    QCOMPARE(form.Label1->text(), QFileInfo(form.MediaPlayer1->FileName()).fileName());
}

void TestNavigation::singleEntryRepeats()
{
    Form1& form = *m_form;
    const QString one = m_machine->disk + "/one";
    // With a folder holding one .dat entry, each end wraps to entry 0, which is the same file.
    copyFixture("tone.dat", one + "/only.dat");
    open(one);
    QSignalSpy started(form.MediaPlayer1, &MediaPlayer::playbackStarted);
    // Command2 is Play; three starts show that the one entry repeats.
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 3, 30000);
    QCOMPARE(form.MediaPlayer1->FileName(), one + "/only.dat");
    QCOMPARE(form.CurrentIndex, qint16(0));
}

void TestNavigation::nextRightAfterStartUpWithOneEntry()
{
    Form1& form = *m_form;
    const QString one = m_machine->disk + "/one";
    copyFixture("tone.mp3", one + "/only.mp3");
    open(one);
    // Next is expected to load and play the file while the player stays hidden.
    form.MediaPlayer1->hide(); // as start-up leaves it
    QTest::mouseClick(form.Command5, Qt::LeftButton);
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.MediaPlayer1->FileName(), one + "/only.mp3");
    QVERIFY(form.MediaPlayer1->isHidden());
    QCOMPARE(form.Label1->text(), QStringLiteral("only.mp3"));
    // The timer runs, as it does for any Next in the difference table.
    QVERIFY(form.Timer1->isActive());
    QVERIFY(waitForPlayback(*form.MediaPlayer1));
}

void TestNavigation::folderChangedToEmptyWhileAFilePlays()
{
    Form1& form = *m_form;
    open(m_abc);
    form.File1->select(1);
    const QRect b = form.File1->visualRect(form.File1->model()->index(1, 0));
    // Starts b (entry 1), so the index is 1 before the folder changes.
    QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {}, b.center());
    // The folder changes while b is still the file being played.
    open(m_empty); // while b plays
    QVERIFY(waitForEnds(*form.MediaPlayer1, 1));
    QVERIFY(form.MediaPlayer1->isHidden());
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/b.mp2");
    QCOMPARE(form.Label1->text(), QString());
    // At b's end the index still advances from 1 to 2, while the empty list hides the player and
    // clears the title.
    QCOMPARE(form.CurrentIndex, qint16(2));
    // Play then plays that file again, with the player still hidden.
    QSignalSpy started(form.MediaPlayer1, &MediaPlayer::playbackStarted);
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    QVERIFY(started.wait(10000));
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/b.mp2");
    QVERIFY(form.MediaPlayer1->isHidden());
}

void TestNavigation::folderWithFewerEntriesThanTheIndex()
{
    Form1& form = *m_form;
    open(m_abc);
    // Entry 5 plus one is entry 6, beyond the three entries, so Next wraps to 0.
    form.CurrentIndex = 5;
    QTest::mouseClick(form.Command5, Qt::LeftButton); // wraps to entry 0
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/a.mp3");

    form.CurrentIndex = 5;
    form.File1->clearSelection();
    form.MediaPlayer1->hide();
    // 5 minus one is 4, still beyond the list: the player is given the folder name with a trailing
    // slash and stays idle, though it is shown.
    QTest::mouseClick(form.Command4, Qt::LeftButton);
    QCOMPARE(form.CurrentIndex, qint16(4));
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/");
    QVERIFY(form.MediaPlayer1->isVisible());
    QCOMPARE(form.File1->selectedIndex(), -1);
    QCOMPARE(form.Label1->text(), QString());
    // Two more steps, 4 to 3 and 3 to 2, bring the index back inside the list, and c.wma loads and
    // is selected.
    QTest::mouseClick(form.Command4, Qt::LeftButton);
    QTest::mouseClick(form.Command4, Qt::LeftButton);
    QCOMPARE(form.CurrentIndex, qint16(2)); // inside the list again
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/c.wma");
    QCOMPARE(form.File1->selectedIndex(), 2);
}

void TestNavigation::indexBelowMinusOneThenEntries()
{
    Form1& form = *m_form;
    open(m_empty);
    // On an empty list each Previous still steps down: 0, -1, -2, -3.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(form.Command4, Qt::LeftButton);
    QCOMPARE(form.CurrentIndex, qint16(-3));
    open(m_abc);
    // With entries present, an end of stream from -3 goes to entry 0 and not to -2.
    Q_EMIT form.MediaPlayer1->EndOfStream(0);
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/a.mp3");
    form.CurrentIndex = -3;
    // Next from -3 lands on 0 as well and selects entry 0.
    QTest::mouseClick(form.Command5, Qt::LeftButton);
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.File1->selectedIndex(), 0);
}

void TestNavigation::indexNeverWrapsAround()
{
    Form1& form = *m_form;
    open(m_abc);
    form.CurrentIndex = 32767;
    QTest::mouseClick(form.Command5, Qt::LeftButton); // 32768 does not fit: the step fails
    QCOMPARE(form.CurrentIndex, qint16(0));           // ... and entry 32767 is missing: wrap
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/a.mp3");

    // -32768 minus one does not fit in a qint16, so the step fails.
    form.CurrentIndex = -32768;
    QTest::mouseClick(form.Command4, Qt::LeftButton);
    QCOMPARE(form.CurrentIndex, qint16(-32768)); // kept, not wrapped to 32767
    // The player is given the folder name with a trailing slash, as for an index with no entry.
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/");

    qint16 index = 100;
    // addChecked is expected to return true and store the sum when it fits: 100 + -1 = 99.
    QVERIFY(addChecked(index, -1));
    QCOMPARE(index, qint16(99));
}

// A folder whose first entry plays for 30 s in real time, so that the test can change things
// while the entry after it is queued.
QString TestNavigation::makeLongFolder()
{
    // Three entries under their own folder: a 30 s file first, then the two short tones.
    const QString folder = m_machine->disk + "/queue";
    copyFixture("long.mp3", folder + "/a.mp3");
    copyFixture("tone.mp2", folder + "/b.mp2");
    copyFixture("tone.wma", folder + "/c.wma");
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // real time, no sound device
    return folder;
}

// Starts entry 0 with a double-click, waits until it plays, then pauses and waits until the pause
// holds, so the queue can be checked and changed while a.mp3 stands still.
void TestNavigation::startFirstEntryPaused()
{
    Form1& form = *m_form;
    form.File1->select(0);
    const QRect first = form.File1->visualRect(form.File1->model()->index(0, 0));
    QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(waitForPlayback(*form.MediaPlayer1));
    form.MediaPlayer1->togglePause();
    QTRY_VERIFY(form.MediaPlayer1->isPaused());
}

// Seeks to 29.7 s of the 30 s file and resumes, so its end comes about 0.3 s later.
void TestNavigation::resumeNearTheEnd()
{
    MediaPlayer& player = *m_form->MediaPlayer1;
    // setCurrentPosition returns false when the seek is refused; the test then stops here.
    QVERIFY(player.setCurrentPosition(29.7));
    player.togglePause();
}

void TestNavigation::queuedEntryFollowsTheFolder_data()
{
    // Entry 0 plays when the folder changes, so the expected queue holds entry 1 of the new
    // folder, which in abc is b.mp2.
    QTest::addColumn<QString>("newFolder"); // under the disk
    QTest::addColumn<QString>("queued");    // expected in the player's queue; "" for none
    QTest::addColumn<QString>("playsNext"); // "" for nothing
    QTest::newRow("another folder") << "abc"
                                    << "abc/b.mp2"
                                    << "abc/b.mp2";
    // An empty folder has no entry 1, so nothing is queued and nothing follows the end.
    QTest::newRow("an empty folder") << "empty"
                                     << ""
                                     << "";
}

void TestNavigation::queuedEntryFollowsTheFolder()
{
    QFETCH(QString, newFolder);
    QFETCH(QString, queued);
    QFETCH(QString, playsNext);
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    const QString folder = makeLongFolder();
    open(folder);
    startFirstEntryPaused();
    // Waits until the player has queued the entry after the one paused.
    QTRY_COMPARE(player.queuedFileName(), folder + "/b.mp2");

    open(m_machine->disk + '/' + newFolder);
    const QString disk = m_machine->disk + '/';
    // Not a QTRY: the queue must match the new folder as soon as open returns.
    QCOMPARE(player.queuedFileName(), queued.isEmpty() ? QString() : disk + queued);
    QStringList played;
    connect(&player, &MediaPlayer::playbackStarted, this, [&] { played << player.FileName(); });
    resumeNearTheEnd();
    QVERIFY(waitForEnds(player, 1));
    if (playsNext.isEmpty()) {
        // Waits half a second and expects no start at all.
        QVERIFY(!QTest::qWaitFor([&] { return !played.isEmpty(); }, 500));
        QVERIFY(!player.CurrentPosition()); // nothing plays on
    } else {
        QTRY_VERIFY(!played.isEmpty());
        QCOMPARE(played.first(), disk + playsNext);
    }
    QVERIFY(!played.contains(folder + "/b.mp2")); // the withdrawn entry never plays
}

void TestNavigation::nextWhileAnEntryIsQueued()
{
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    const QString folder = makeLongFolder();
    open(folder);
    startFirstEntryPaused();
    QTRY_COMPARE(player.queuedFileName(), folder + "/b.mp2");
    QStringList played;
    connect(&player, &MediaPlayer::playbackStarted, this,
            [&] { played << QFileInfo(player.FileName()).fileName(); });
    // Next replaces the paused a.mp3 with the queued b at once; the ends of b and c then carry the
    // loop back to a.
    QTest::mouseClick(form.Command5, Qt::LeftButton);
    QCOMPARE(player.FileName(), folder + "/b.mp2");
    QTRY_VERIFY_WITH_TIMEOUT(played.size() >= 3, 15000);
    QCOMPARE(played.mid(0, 3), QStringList({"b.mp2", "c.wma", "a.mp3"}));
    // The loop has wrapped, so the index is back at 0.
    QCOMPARE(form.CurrentIndex, qint16(0));
}

void TestNavigation::forwardIntoTheLastSeconds()
{
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    const QString folder = makeLongFolder();
    open(folder);
    startFirstEntryPaused();
    QTRY_COMPARE(player.queuedFileName(), folder + "/b.mp2");
    // Seeks to 14.5 s while paused; the +15 s below lands at 29.5 s of the 30 s file.
    QVERIFY(player.setCurrentPosition(14.5));
    QStringList played;
    connect(&player, &MediaPlayer::playbackStarted, this,
            [&] { played << QFileInfo(player.FileName()).fileName(); });
    player.togglePause();
    QTest::mouseClick(form.Command8, Qt::LeftButton); // +15 s: half a second before the end
    QTRY_VERIFY_WITH_TIMEOUT(played.size() >= 2, 15000);
    // The queued b plays after the shortened end, and c after it.
    QCOMPARE(played.mid(0, 2), QStringList({"b.mp2", "c.wma"}));
    // The title follows the file playing after these advances.
    QCOMPARE(form.Label1->text(), QFileInfo(player.FileName()).fileName());
}

void TestNavigation::queuedEntryThatCannotBePlayed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("damaged") << "damaged";
    QTest::newRow("a FIFO since listed") << "fifo";
    QTest::newRow("a link to /dev/zero since listed") << "device";
}

void TestNavigation::queuedEntryThatCannotBePlayed()
{
    QFETCH(QString, kind);
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    const QString folder = makeLongFolder();
    const QString b = folder + "/b.mp2";
    // b's contents are damaged; the other rows replace b after the list was read.
    copyFixture("damaged/text.mp3", b);
    open(folder);
    if (kind != "damaged") { // the list was read while b was a file
        QFile::remove(b);
        // mkfifo returns 0 when the pipe is made.
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(b).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/zero", b));
    }
    startFirstEntryPaused();
    QStringList played;
    connect(&player, &MediaPlayer::playbackStarted, this,
            [&] { played << QFileInfo(player.FileName()).fileName(); });
    // Counts every end-of-stream signal; the first is a's own end.
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    resumeNearTheEnd();
    QTRY_VERIFY_WITH_TIMEOUT(!played.isEmpty(), 15000);
    QCOMPARE(played.first(), QStringLiteral("c.wma"));
    // The second signal is b's, and its argument must be 1; reading it only when two signals exist
    // gives a plain mismatch, not an out-of-range access.
    QCOMPARE(ends.size() >= 2 ? ends.at(1).at(0).toInt() : -1, 1); // b counted as broken
    // b was skipped, so the index rests on c's entry.
    QCOMPARE(form.CurrentIndex, qint16(2));
}

void TestNavigation::queuedFileReplacedSinceItWasQueued_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to /dev/zero") << "device";
}

void TestNavigation::queuedFileReplacedSinceItWasQueued()
{
    // The file queued was opened when it was queued: the name's new kind cannot hold the loop,
    // and what was queued plays.
    QFETCH(QString, kind);
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    const QString folder = makeLongFolder();
    const QString b = folder + "/b.mp2";
    open(folder);
    startFirstEntryPaused();
    // b is replaced only after the player has queued it.
    QTRY_COMPARE(player.queuedFileName(), b);
    QVERIFY(QFile::remove(b));
    if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(b).constData(), 0600), 0);
    else
        QVERIFY(QFile::link("/dev/zero", b));
    QStringList played;
    connect(&player, &MediaPlayer::playbackStarted, this,
            [&] { played << QFileInfo(player.FileName()).fileName(); });
    resumeNearTheEnd();
    QTRY_VERIFY_WITH_TIMEOUT(played.size() >= 2, 15000);
    // b still plays, from what was opened when it was queued, and c follows.
    QCOMPARE(played.mid(0, 2), QStringList({"b.mp2", "c.wma"}));
    QCOMPARE(form.CurrentIndex, qint16(2));
}

namespace {

// This process's open descriptors of files in `folder`: the player's own and mpv's.
int descriptorsInto(const QString& folder)
{
    // Each entry in /proc/self/fd is a link to what that descriptor has open.
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // The trailing slash keeps a sibling folder whose name merely begins with this one's from
        // counting.
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(folder + '/'))
            ++count;
    }
    return count;
}

} // namespace

void TestNavigation::withdrawnQueuedFilesAreClosed()
{
    // Each Previous withdraws the entry queued behind the one playing, which was opened when it
    // was queued: none of them may stay open.
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    const QString folder = m_machine->disk + "/long";
    // Three 30 s copies, so no entry ends during the clicks.
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        copyFixture("long.mp3", folder + '/' + name);
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // real time: no file ends meanwhile
    open(folder);
    startFirstEntryPaused();
    // Waiting for a queued entry before each click makes every Previous withdraw one opened file;
    // at entry 0 Previous reloads a.mp3, as the difference table shows.
    for (int i = 0; i < 12; ++i) {
        QTRY_VERIFY(!player.queuedFileName().isEmpty());
        QTest::mouseClick(form.Command4, Qt::LeftButton);
        QVERIFY(waitForPlayback(player));
    }
    QTRY_VERIFY(!player.queuedFileName().isEmpty());
    // The file playing, the one queued and what mpv reads ahead of it.
    QVERIFY2(descriptorsInto(folder) <= 3, qPrintable(QString::number(descriptorsInto(folder))));
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
