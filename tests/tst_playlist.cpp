// The folder browser and playlist: starting entries, Play, Play VCD and the scrolling title.
#include "TestSupport.h"

#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

namespace {

// Double-clicks the centre of the given row. visualRect is in viewport coordinates, so the click
// goes to the viewport rather than to the list widget.
void doubleClickEntry(FileList* list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Fires Timer1's timeout signal at once, in this thread, so each call moves the title by exactly
// one step without waiting for the timer's interval.
void tick(Form1& form)
{
    QMetaObject::invokeMethod(form.Timer1, "timeout", Qt::DirectConnection);
}

} // namespace

class TestPlaylist : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useFastEngine(); }
    void init();
    // Only the form is dropped here. The fake machine is replaced at the start of the next init,
    // while no form built on its volumes is left.
    void cleanup() { m_form.reset(); }
    void doubleClickStartsTheEntry_data();
    void doubleClickStartsTheEntry();
    void doubleClickWithNothingSelected();
    void playWithNothingLoaded();
    void playWithAFileLoadedOnlyResumes();
    void playOnAnEmptyList();
    void playVcdStartsTheFirstStream();
    void playVcdTwiceInARow();
    void playVcdWithoutMpegavFolderAndRootDoubleSeparator();
    void folderChangeRelistsAndKeepsTheIndex();
    void titleScrollsAndJumps();
    void unreadableOrVanishedFolderKeepsListsSane();

private:
    // Fake volumes and disk that the form browses; init rebuilds them for each test function.
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Form1> m_form;
    // Path of the music folder. Its name holds a comma and a space, so every path built from it
    // carries both.
    QString m_music;
};

void TestPlaylist::init()
{
    m_machine = std::make_unique<FakeMachine>();
    m_music = m_machine->disk + "/Music, old";
    // Three playable fixtures and one text file. The tests expect File1 to list only the three, so
    // rows 0, 1 and 2 are a.mp3, b.mp2 and c.wma.
    copyFixture("tone.mp3", m_music + "/a.mp3");
    copyFixture("tone.mp2", m_music + "/b.mp2");
    copyFixture("tone.wma", m_music + "/c.wma");
    makeFile(m_music + "/notes.txt", "not in the playlist");
    m_form = std::make_unique<Form1>(*m_machine->volumes);
    // Dir1 is set to the music folder before the form is shown, so File1 already lists it when
    // each test starts.
    QVERIFY(m_form->Dir1->setPath(m_music));
    showActive(*m_form);
}

void TestPlaylist::doubleClickStartsTheEntry_data()
{
    // The keyboard's way and an assistive tool's way to the same start.
    QTest::addColumn<QString>("how");
    QTest::newRow("double-click") << "double-click";
    QTest::newRow("Enter on the entry highlighted") << "Enter";
    QTest::newRow("an assistive tool's Press on the entry") << "Press";
}

void TestPlaylist::doubleClickStartsTheEntry()
{
    QFETCH(QString, how);
    Form1& form = *m_form;
    QCOMPARE(form.File1->count(), 3);
    QSignalSpy started(form.MediaPlayer1, &MediaPlayer::playbackStarted);
    if (how == "double-click") {
        doubleClickEntry(form.File1, 1);
    } else if (how == "Enter") {
        form.File1->setFocus();
        // Home then Down highlights row 1 by keyboard alone, whichever row held the cursor before.
        QTest::keyClick(form.File1, Qt::Key_Home);
        QTest::keyClick(form.File1, Qt::Key_Down);
        QCOMPARE(form.File1->selectedIndex(), 1);
        QTest::keyClick(form.File1, Qt::Key_Return);
    } else {
        // Child 1 of the list's accessible interface is its second entry, b.mp2.
        QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(form.File1)->child(1);
        QVERIFY(entry && entry->actionInterface());
        QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("b.mp2"));
        entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The assistive press may be handled later; QTRY_VERIFY waits until the player has a file
        // name before the shared checks below run.
        QTRY_VERIFY(!form.MediaPlayer1->FileName().isEmpty());
    }
    // All three ways of starting end in the same state: player shown, Label3 hidden, full path in
    // the player, bare entry name as title, CurrentIndex set to the row and the title timer
    // running.
    QVERIFY(form.MediaPlayer1->isVisible());
    QVERIFY(form.Label3->isHidden());
    QCOMPARE(form.MediaPlayer1->FileName(), m_music + "/b.mp2");
    QCOMPARE(form.Label1->text(), QStringLiteral("b.mp2"));
    QCOMPARE(form.CurrentIndex, qint16(1));
    QVERIFY(form.Timer1->isActive());
    QVERIFY(started.wait(10000)); // the player really plays that file
}

void TestPlaylist::doubleClickWithNothingSelected()
{
    Form1& form = *m_form;
    // A point 40 pixels below the last row's bottom edge lies under every entry, so the
    // double-click lands on empty space.
    const QRect last = form.File1->visualRect(form.File1->model()->index(2, 0));
    QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {},
                       QPoint(last.center().x(), last.bottom() + 40));
    QCOMPARE(form.File1->selectedIndex(), -1);
    // With nothing selected the entry name is empty. The player gets the folder path plus a lone
    // separator, CurrentIndex goes to -1, and the timer still starts.
    QCOMPARE(form.MediaPlayer1->FileName(), m_music + "/");
    QCOMPARE(form.Label1->text(), QString());
    QCOMPARE(form.CurrentIndex, qint16(-1));
    QVERIFY(form.Label3->isHidden());
    QVERIFY(form.Timer1->isActive());
}

void TestPlaylist::playWithNothingLoaded()
{
    Form1& form = *m_form;
    // 5 is outside the three-entry list; the check at the end shows that Play leaves CurrentIndex
    // as it was.
    form.CurrentIndex = 5;
    // The player is hidden first, so the check below shows that Play makes it visible.
    form.MediaPlayer1->hide();
    form.Drive1->setFocus();
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    // The click also moves focus from Drive1 to the Play button.
    QCOMPARE(QApplication::focusWidget(), form.Command2);
    // With nothing loaded, Play selects entry 0 and loads it. Unlike a double-click, it leaves
    // Label3 shown.
    QCOMPARE(form.MediaPlayer1->FileName(), m_music + "/a.mp3");
    QVERIFY(form.MediaPlayer1->isVisible());
    QCOMPARE(form.File1->selectedIndex(), 0);
    QCOMPARE(form.Label1->text(), QStringLiteral("a.mp3"));
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.CurrentIndex, qint16(5));
    QVERIFY(!form.Label3->isHidden());
}

void TestPlaylist::playWithAFileLoadedOnlyResumes()
{
    Form1& form = *m_form;
    // Loads c.wma as entry 2. The selection and title are then changed by hand, so the checks can
    // tell whether Play touches them.
    doubleClickEntry(form.File1, 2);
    form.File1->select(0);
    form.Label1->setText(QStringLiteral("kept"));
    QSignalSpy started(form.MediaPlayer1, &MediaPlayer::playbackStarted);
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    // Play with a file loaded keeps that file, the hand-set title, the moved selection and
    // CurrentIndex 2.
    QCOMPARE(form.MediaPlayer1->FileName(), m_music + "/c.wma");
    QCOMPARE(form.Label1->text(), QStringLiteral("kept"));
    QCOMPARE(form.File1->selectedIndex(), 0);
    QCOMPARE(form.CurrentIndex, qint16(2));
}

void TestPlaylist::playOnAnEmptyList()
{
    Form1& form = *m_form;
    const QString empty = m_machine->disk + "/empty";
    QDir().mkpath(empty);
    // The empty folder leaves File1 with no entries.
    QVERIFY(form.Dir1->setPath(empty));
    QSignalSpy ends(form.MediaPlayer1, &MediaPlayer::EndOfStream);
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    // With no entry to pick, the player gets the folder path plus a separator. The title stays
    // empty while the timer still starts.
    QCOMPARE(form.MediaPlayer1->FileName(), empty + "/");
    QCOMPARE(form.File1->selectedIndex(), -1);
    QCOMPARE(form.Label1->text(), QString());
    QVERIFY(form.Timer1->isActive());
    // A folder name leaves the player idle: an end for it would come before the next file's start.
    QCOMPARE(endsAtNextStart(*form.MediaPlayer1, ends,
                             [&] { form.MediaPlayer1->setFileName(fixture("tone.mp3")); }),
             0);
}

void TestPlaylist::playVcdStartsTheFirstStream()
{
    Form1& form = *m_form;
    form.Label1->setText(QStringLiteral("before"));
    QSignalSpy started(form.MediaPlayer1, &MediaPlayer::playbackStarted);
    // Play VCD switches Drive1 to the video CD, the last volume, opens its MPEGAV folder and loads
    // the first entry.
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.Command1);
    QCOMPARE(form.Drive1->drive(), m_machine->videoCd + "/");
    QCOMPARE(form.Dir1->path(), m_machine->videoCd + "/MPEGAV");
    QCOMPARE(form.MediaPlayer1->FileName(), m_machine->videoCd + "/MPEGAV/AVSEQ01.DAT");
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.File1->selectedIndex(), 0);
    QVERIFY(form.MediaPlayer1->isVisible());
    QCOMPARE(form.Label1->text(), QStringLiteral("before")); // title and timer untouched
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(!form.Label3->isHidden());
    QVERIFY(started.wait(10000));
}

void TestPlaylist::playVcdTwiceInARow()
{
    Form1& form = *m_form;
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // A stray index shows that the second click resets CurrentIndex to 0 even when nothing else
    // moves.
    form.CurrentIndex = 7;
    QSignalSpy drive(form.Drive1, &DriveList::driveChanged);
    QSignalSpy folder(form.Dir1, &DirList::pathChanged);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // Drive and folder already match, so neither driveChanged nor pathChanged is emitted; the
    // second click only reloads the first stream.
    QCOMPARE(drive.count(), 0);
    QCOMPARE(folder.count(), 0);
    QCOMPARE(form.MediaPlayer1->FileName(), m_machine->videoCd + "/MPEGAV/AVSEQ01.DAT");
    QCOMPARE(form.CurrentIndex, qint16(0));
}

void TestPlaylist::playVcdWithoutMpegavFolderAndRootDoubleSeparator()
{
    // Here the last drive is a hard disk: it has no MPEGAV folder.
    Form1 form(*m_machine->diskLastVolumes);
    // A playable file at the disk's root; it becomes File1's first entry once the lists move
    // there.
    copyFixture("tone.mpa", m_machine->disk + "/root.mpa");
    QVERIFY(form.Dir1->setPath(m_music));
    // Index 3 must be reset to 0 by the click.
    form.CurrentIndex = 3;
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(form.Drive1->drive(), m_machine->disk + "/");
    // The drive change moved the lists to the drive's root; the MPEGAV step found nothing.
    QCOMPARE(form.Dir1->path(), m_machine->disk + "/");
    QCOMPARE(form.File1->entryName(0), QStringLiteral("root.mpa"));
    // The root folder already ends in a separator: the full name holds two in a row.
    QCOMPARE(form.MediaPlayer1->FileName(), m_machine->disk + "//root.mpa");
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.File1->selectedIndex(), 0);
    QVERIFY(waitForPlayback(*form.MediaPlayer1)); // and that name plays as it stands
}

void TestPlaylist::folderChangeRelistsAndKeepsTheIndex()
{
    Form1& form = *m_form;
    // Entry 2 is started first, so CurrentIndex is 2 before the folder changes.
    doubleClickEntry(form.File1, 2);
    QDir().mkpath(m_music + "/sub");
    copyFixture("tone.dat", m_music + "/sub/x.dat");
    // refresh makes Dir1 list the subfolder created after it was filled.
    form.Dir1->refresh();
    // Open the subfolder as a user does: double-click in Dir1.
    const auto items = form.Dir1->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
    QCOMPARE(items.size(), 1);
    // Scrolled into view so that visualItemRect gives a point on screen.
    form.Dir1->scrollToItem(items.first());
    const QRect rect = form.Dir1->visualItemRect(items.first());
    QTest::mouseDClick(form.Dir1->viewport(), Qt::LeftButton, {}, rect.center());
    // Dir1 and File1 both follow the new folder, with File1 listing x.dat alone. Yet CurrentIndex
    // stays at 2, though the new list has only one entry.
    QCOMPARE(form.Dir1->path(), m_music + "/sub");
    QCOMPARE(form.File1->path(), m_music + "/sub");
    QCOMPARE(form.File1->count(), 1);
    QCOMPARE(form.CurrentIndex, qint16(2));
}

void TestPlaylist::titleScrollsAndJumps()
{
    Form1& form = *m_form;
    QList<int> positions;
    // 157 ticks cover one full sweep from the first position and a little past the first jump
    // back.
    for (int i = 0; i < 157; ++i) {
        tick(form);
        positions << form.titleLeft();
    }
    // Each tick moves the title 40 twips left from 8960, so position i is 8960 - 40 i: index 153
    // is 2840 and index 154 would be 2800.
    QCOMPARE(positions.first(), 8960);
    QCOMPARE(positions.at(1), 8920);
    QCOMPARE(positions.at(153), 2840);
    QCOMPARE(positions.at(154), 9360); // the tick that reaches 2800 jumps in the same tick
    QCOMPARE(positions.at(155), 9320);
    QVERIFY(!positions.contains(2800));
    QCOMPARE(positions.last(), 9280);
    QCOMPARE(form.Label1->x(), 619); // 9280 twips at 15 twips a pixel
    // From then on it jumps back every 164 ticks.
    for (int i = 0; i < 162; ++i)
        tick(form);
    // The sweep from 9360 down to 2840 takes 163 ticks, and the jump makes 164. The last recorded
    // tick was index 156, and 162 more reach index 318 = 154 + 164, which lands on 9360 again.
    QCOMPARE(form.titleLeft(), 9360);
}

void TestPlaylist::unreadableOrVanishedFolderKeepsListsSane()
{
    Form1& form = *m_form;
    // The folder the lists show is removed, so refresh has to fall back to another one.
    QDir(m_music).removeRecursively();
    form.Dir1->refresh();
    QCOMPARE(form.Dir1->path(), m_machine->disk + "/"); // the volume's root
    QCOMPARE(form.File1->path(), m_machine->disk + "/");
    // Starting from a list whose files vanished hands the player a missing name: it ends.
    QVERIFY(form.Dir1->setPath(m_machine->disk));
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    // The list is empty, so the name is the root, which ends in a separator, plus one more
    // separator and an empty entry name.
    QCOMPARE(form.MediaPlayer1->FileName(), m_machine->disk + "//");
}

QTEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
