// The drive, folder and file lists, name patterns and the playlist order.
#include "TestSupport.h"

#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "controls/FolderBrowser.h"
#include "controls/NamePattern.h"
#include "controls/NaturalSort.h"
#include "controls/PictureLoader.h"

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

// Qt Test runs each private slot as a test case, and a slot named X_data supplies the rows that X
// reads with QFETCH, one run per row.
class TestControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patternMatching_data();
    void patternMatching();
    void naturalOrder();
    void fileListEntries();
    void fileListSkipsFoldersHiddenAndOddNames();
    void fileListUnreadableFolderListsNothing();
    void dirListShowsChainAndSubfolders();
    void dirListRefusesMissingFolderAndSurvivesVanishing();
    void dirListEnterOpensFolder();
    void dirListOpeningAVanishedFolderKeepsTheLists_data();
    void dirListOpeningAVanishedFolderKeepsTheLists();
    void driveListDesignationsAndPrefix();
    void namesThatAreNotUtf8AreListedAndOpened();
    void relativeFolders_data();
    void relativeFolders();
    void clickOnTheBlankAreaKeepsTheSelection();
    void listsAsAScreenReaderReadsThem();
    void assistiveToolsClickAndDoubleClickEntries_data();
    void assistiveToolsClickAndDoubleClickEntries();
    void fileListEnterChoosesTheSelectedEntry();
    void picturesLoadOnlyTheRegularFileNamed_data();
    void picturesLoadOnlyTheRegularFileNamed();
};

// The playlist pattern has a blank after "*.dat" and the picture pattern has blanks after its
// semicolons, so the rows expect blanks around an entry to be ignored. A blank at the end of the
// name itself still counts. The rows also expect case to be ignored and the ending to be the last
// part of the name.
void TestControls::patternMatching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // This is the same playlist pattern that fileListEntries sets on a FileList, so both cases
    // rely on the same entries.
    const QString playlist = QStringLiteral("*.dat ;*.mp3;*.mp2;*.avi;*.mpa;*.mpe;*.wma");
    const QString pictures = QStringLiteral("*.jpg; *.gif; *.bmp");
    QTest::newRow("dat with its blank") << playlist << "AVSEQ01.DAT" << true;
    QTest::newRow("lower case") << playlist << "song.mp3" << true;
    QTest::newRow("mixed case") << playlist << "Song.Mp3" << true;
    QTest::newRow("each entry: wma") << playlist << "x.wma" << true;
    QTest::newRow("each entry: mpe") << playlist << "x.mpe" << true;
    // A name that is nothing but the ending still matches, so the star may match zero characters.
    QTest::newRow("name is only the ending") << playlist << ".mp3" << true;
    QTest::newRow("commas and quotes") << playlist << "a, \"b\".avi" << true;
    QTest::newRow("UTF-8") << playlist << "Çalışma ünü.mpa" << true;
    QTest::newRow("ending must be last") << playlist << "song.mp3.txt" << false;
    QTest::newRow("no dot") << playlist << "mp3" << false;
    QTest::newRow("longer ending") << playlist << "song.mp3x" << false;
    QTest::newRow("other type") << playlist << "song.ogg" << false;
    // The pattern's blank is no part of the ".dat" entry, so a name that itself ends in a blank no
    // longer ends in ".dat" and is refused.
    QTest::newRow("blank is no part of the ending") << playlist << "x.dat " << false;
    QTest::newRow("pictures after blanks") << pictures << "sky.GIF" << true;
    QTest::newRow("pictures first") << pictures << "sky.jpg" << true;
    // The star takes everything before the dot, but the literal ending must match whole: "jpeg" is
    // not "jpg".
    QTest::newRow("pictures: jpeg is not jpg") << pictures << "sky.jpeg" << false;
    // A star may stand anywhere in an entry: here "XXX" fills the star between "a" and "b.mp3".
    QTest::newRow("star in the middle") << "a*b.mp3"
                                        << "aXXXb.mp3" << true;
    // An empty pattern is expected to match nothing, not everything.
    QTest::newRow("empty pattern") << ""
                                   << "a.mp3" << false;
}

void TestControls::patternMatching()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    // A new NamePattern is built from each row's pattern, so no state carries over from one row to
    // the next.
    QCOMPARE(NamePattern(pattern).matches(name), matches);
}

void TestControls::naturalOrder()
{
    // The input is deliberately shuffled, with mixed case, a zero-padded number and an accented
    // first letter.
    const QStringList sorted =
        sortNaturally({"Track 10.mp3", "track 2.mp3", "Track 1.mp3", "b.mp3", "A.mp3",
                       "Track 02b.mp3", "track 9.mp3", "Éclair.mp3", "10.mp3", "9.mp3"});
    // Runs of digits compare by value, so "9" comes before "10" and "Track 1" before "track 2"
    // before "Track 10". With equal numbers, what follows decides, so "2.mp3" comes before
    // "02b.mp3" because '.' sorts before 'b'. Case is ignored ("A" before "b") and "Éclair" is
    // expected after every plain letter.
    QCOMPARE(sorted, QStringList({"9.mp3", "10.mp3", "A.mp3", "b.mp3", "Track 1.mp3", "track 2.mp3",
                                  "Track 02b.mp3", "track 9.mp3", "Track 10.mp3", "Éclair.mp3"}));
}

// Of four files, c.txt fails the pattern, which leaves three entries in name order with case
// ignored: 0 "a.MP3", 1 "b.mp3", 2 "d.wma". Indexes outside 0..count-1 give an empty name, and no
// entry is selected until select() is called.
void TestControls::fileListEntries()
{
    QTemporaryDir dir;
    for (const char* name : {"b.mp3", "a.MP3", "c.txt", "d.wma"})
        makeFile(dir.path() + '/' + name);
    FileList list;
    list.setPattern(QStringLiteral("*.dat ;*.mp3;*.mp2;*.avi;*.mpa;*.mpe;*.wma"));
    list.setPath(dir.path());
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.entryName(0), QStringLiteral("a.MP3"));
    QCOMPARE(list.entryName(2), QStringLiteral("d.wma"));
    // Index 3 equals count(), one past the last entry, so it gives an empty name as index -1 does.
    QCOMPARE(list.entryName(3), QString());
    QCOMPARE(list.entryName(-1), QString());
    QCOMPARE(list.selectedIndex(), -1);
    QCOMPARE(list.selectedName(), QString());
    list.select(1);
    QCOMPARE(list.selectedName(), QStringLiteral("b.mp3"));
    list.select(7); // no entry 7: nothing changes
    // -1 is ignored like 7: it does not clear the selection, which stays on entry 1.
    list.select(-1);
    QCOMPARE(list.selectedIndex(), 1);
}

// Only plain files are listed: a folder whose name matches the pattern and a dot-file are skipped.
// A name with a leading dash is kept, and so is a symbolic link to a regular file.
void TestControls::fileListSkipsFoldersHiddenAndOddNames()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder.mp3"));
    makeFile(dir.path() + "/.hidden.mp3");
    makeFile(dir.path() + "/-leading dash.mp3");
    makeFile(dir.path() + "/plain.mp3");
    // The link points at a regular file, so it is listed beside its target under its own name.
    QFile::link(dir.path() + "/plain.mp3", dir.path() + "/link.mp3");
    FileList list;
    list.setPattern(QStringLiteral("*.mp3"));
    list.setPath(dir.path());
    QCOMPARE(list.count(), 3);
    // The '-' sorts before the letters, so the dashed name comes first.
    QCOMPARE(list.entryName(0), QStringLiteral("-leading dash.mp3"));
    QCOMPARE(list.entryName(1), QStringLiteral("link.mp3"));
    QCOMPARE(list.entryName(2), QStringLiteral("plain.mp3"));
}

// The first listing proves the pattern and folder work. Pointing the list at a path that does not
// exist must drop the old entries rather than keep them.
void TestControls::fileListUnreadableFolderListsNothing()
{
    QTemporaryDir dir;
    makeFile(dir.path() + "/a.mp3");
    FileList list;
    list.setPattern(QStringLiteral("*.mp3"));
    list.setPath(dir.path());
    QCOMPARE(list.count(), 1);
    list.setPath(dir.path() + "/gone");
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.entryName(0), QString());
}

// Rows are "/", then each folder down to the one shown, then its subfolders in natural order. The
// hidden folder and the file are left out. A trailing slash is accepted and dropped from path().
void TestControls::dirListShowsChainAndSubfolders()
{
    QTemporaryDir dir;
    for (const char* sub : {"Album 10", "Album 2", ".hidden"})
        QDir(dir.path()).mkdir(QLatin1String(sub));
    makeFile(dir.path() + "/file.mp3");
    FixedVolumeSource volumes({});
    DirList list(volumes);
    QSignalSpy changed(&list, &DirList::pathChanged);
    QVERIFY(list.setPath(dir.path() + '/'));
    QCOMPARE(list.path(), dir.path());
    QCOMPARE(changed.count(), 1);
    // For a folder at "/tmp/abc" the path holds 2 slashes, giving 3 rows: "/", "tmp" and "abc".
    // The two subfolders then sit at rows 3 and 4, five rows in all.
    const int depth = dir.path().count('/') + 1; // "/" and each level down to the folder
    QCOMPARE(list.count(), depth + 2);
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    // trimmed() strips the indent that draws the tree. "Album 2" comes before "Album 10" by
    // natural order.
    QCOMPARE(list.item(depth)->text().trimmed(), QStringLiteral("Album 2"));
    QCOMPARE(list.item(depth + 1)->text().trimmed(), QStringLiteral("Album 10"));

    QVERIFY(list.setPath(dir.path())); // the same folder: no change notification
    QCOMPARE(changed.count(), 1);
}

// A missing folder or an empty path returns false, keeps the path and emits nothing. When the
// shown folder and its parent vanish, refresh() climbs to the nearest folder left and tells the
// change once.
void TestControls::dirListRefusesMissingFolderAndSurvivesVanishing()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("a/b"));
    FixedVolumeSource volumes({});
    DirList list(volumes);
    QVERIFY(list.setPath(dir.path() + "/a/b"));
    // The spy starts only after the first setPath, so any later emission counts as a change.
    QSignalSpy changed(&list, &DirList::pathChanged);
    QVERIFY(!list.setPath(dir.path() + "/missing"));
    QVERIFY(!list.setPath(QString()));
    QCOMPARE(list.path(), dir.path() + "/a/b");
    QCOMPARE(changed.count(), 0);

    // This removes "a" and, with it, the shown folder "a/b", leaving dir.path() as the nearest
    // folder that still exists.
    QDir(dir.path() + "/a").removeRecursively();
    list.refresh();
    QCOMPARE(list.path(), dir.path());
    QCOMPARE(changed.count(), 1);
}

void TestControls::dirListEnterOpensFolder()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    FixedVolumeSource volumes({});
    DirList list(volumes);
    list.setPath(dir.path());
    showActive(list);
    // The only subfolder, "sub", is the last row.
    list.setCurrentRow(list.count() - 1);
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(list.path(), dir.path() + "/sub");
    // Opening a parent level goes back up.
    list.setCurrentRow(list.count() - 2);
    // Inside "sub" there are no subfolders, so the last row is the current folder and the one
    // before it is its parent. Keypad Enter is expected to open a folder as Return does.
    QTest::keyClick(&list, Qt::Key_Enter);
    QCOMPARE(list.path(), dir.path());
}

void TestControls::dirListOpeningAVanishedFolderKeepsTheLists_data()
{
    // "." removes the shown folder itself along with both of its subfolders.
    QTest::addColumn<QString>("removed"); // relative to the folder shown
    QTest::newRow("the subfolder") << "sub";
    QTest::newRow("the folder shown, with it") << ".";
}

// A double-click on a folder that vanished after it was listed must not change the path or emit
// pathChanged, and the highlight returns to the shown folder's row. If only "sub" went, the list
// is reread without it. If the shown folder itself went, its entries stay as they were.
void TestControls::dirListOpeningAVanishedFolderKeepsTheLists()
{
    QFETCH(QString, removed);
    QTemporaryDir dir;
    const QString shown = dir.path() + "/shown";
    QDir(shown).mkpath(QStringLiteral("sub"));
    QDir(shown).mkpath(QStringLiteral("stays"));
    FixedVolumeSource volumes({});
    DirList list(volumes);
    QVERIFY(list.setPath(shown));
    showActive(list);
    const int shownRow = list.currentRow();
    // MatchEndsWith is used because the entries carry the tree indent before the name. value(0)
    // gives null when nothing is found, which the check below catches.
    QListWidgetItem* sub = list.findItems(QStringLiteral("sub"), Qt::MatchEndsWith).value(0);
    QVERIFY(sub);
    // The entry's box is taken before the removal, while the entry is certain to be listed.
    const QRect box = list.visualItemRect(sub);
    // With "." the path ends in "/.", so removeRecursively() removes the shown folder itself.
    QVERIFY(QDir(shown + '/' + removed).removeRecursively());
    QSignalSpy changed(&list, &DirList::pathChanged);

    // A double-click as the mouse makes it: the first press already highlights the entry.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(list.path(), shown);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list.currentRow(), shownRow); // the highlight is back on the folder shown
    // When only "sub" was removed, the shown folder remains and "sub" must be gone from the list.
    // When "." was removed, "sub" is still listed.
    const bool shownRemains = removed != ".";
    QCOMPARE(list.findItems(QStringLiteral("sub"), Qt::MatchEndsWith).isEmpty(), shownRemains);
    QCOMPARE(list.findItems(QStringLiteral("stays"), Qt::MatchEndsWith).size(), 1);
}

// Two drives are expected, the second being the optical one at machine.videoCd. Designations end
// in '/'. A path inside a drive, or equal to its root, maps to that drive; any other path maps to
// an empty string. setDrive() refuses an unknown designation and keeps the current drive.
void TestControls::driveListDesignationsAndPrefix()
{
    FakeMachine machine;
    DriveList drives(*machine.volumes);
    QCOMPARE(drives.count(), 2);
    QCOMPARE(drives.driveAt(1), machine.videoCd + '/');
    QVERIFY(drives.isOpticalAt(1));
    QVERIFY(!drives.isOpticalAt(0));
    QCOMPARE(drives.driveForPath(machine.videoCd + "/MPEGAV"), machine.videoCd + '/');
    QCOMPARE(drives.driveForPath(machine.videoCd), machine.videoCd + '/');
    QCOMPARE(drives.driveForPath(QStringLiteral("/elsewhere")), QString());
    QSignalSpy changed(&drives, &DriveList::driveChanged);
    // A known designation is accepted and driveChanged is emitted exactly once.
    QVERIFY(drives.setDrive(machine.videoCd + '/'));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!drives.setDrive(QStringLiteral("/nowhere/")));
    QCOMPARE(drives.drive(), machine.videoCd + '/');

    // The system's own list starts with the root file system.
    SystemVolumeSource system;
    // value(0) yields a default-constructed volume on an empty list instead of indexing past its
    // end.
    QCOMPARE(system.volumes().value(0).designation(), QStringLiteral("/"));
}

// Files are created through raw POSIX calls because a QString path would be re-encoded and could
// not carry the byte 0xe9. The lists show the byte as U+FFFD, yet opening goes back to the exact
// bytes on disk.
void TestControls::namesThatAreNotUtf8AreListedAndOpened()
{
    QTemporaryDir dir;
    // Latin-1 names, as old music collections have them: "Café" and "Chéri.mp3".
    const QByteArray folderBytes = QFile::encodeName(dir.path()) + "/Caf\xe9";
    const QByteArray fileBytes = folderBytes + "/Ch\xe9ri.mp3";
    // mkdir returns 0 on success. Mode 0755 lets the listing read the folder.
    QCOMPARE(::mkdir(folderBytes.constData(), 0755), 0);
    QFile file;
    // QFile adopts the FILE* from fopen and closes it itself because of AutoCloseHandle. A failed
    // fopen gives a null handle, and open() then fails the check.
    QVERIFY(file.open(::fopen(fileBytes.constData(), "w"), QIODevice::WriteOnly,
                      QFileDevice::AutoCloseHandle));
    file.close();

    FixedVolumeSource volumes({});
    DirList folders(volumes);
    QVERIFY(folders.setPath(dir.path()));
    showActive(folders);
    // The new folder is the only subfolder, so it is the last row.
    QListWidgetItem* item = folders.item(folders.count() - 1);
    QCOMPARE(item->text().trimmed(), QString("Caf") + QChar(QChar::ReplacementCharacter));
    const QRect box = folders.visualItemRect(item);
    QTest::mouseDClick(folders.viewport(), Qt::LeftButton, {}, box.center());
    // The path reached by double-clicking must encode back to the very bytes the folder was made
    // with, not to a name with U+FFFD in it.
    QCOMPARE(LocalFiles::encode(folders.path()), folderBytes);

    FileList files;
    files.setPattern(QStringLiteral("*.mp3"));
    files.setPath(folders.path());
    QCOMPARE(files.count(), 1);
    // The model's display text shows the replacement character, while entryName() keeps a name
    // that still leads to the file on disk.
    QCOMPARE(files.model()->index(0, 0).data().toString(),
             QString("Ch") + QChar(QChar::ReplacementCharacter) + "ri.mp3");
    const QString fullName = files.path() + '/' + files.entryName(0);
    QCOMPARE(LocalFiles::encode(fullName), fileBytes);
    QVERIFY(LocalFiles::isRegularFile(fullName));
    // QTemporaryDir cannot remove what its own encoding cannot name.
    ::unlink(fileBytes.constData());
    ::rmdir(folderBytes.constData());
}

// "below" is what path() adds to the working folder. "~" is not expanded, "." and ".." are
// resolved, and a trailing slash is dropped; for example "x/../x/./" gives "/x".
void TestControls::relativeFolders_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("below"); // where it lands below the working folder
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("a name") << "x"
                            << "/x";
    QTest::newRow("tilde is a plain name") << "~/x"
                                           << "/~/x";
    QTest::newRow("dot dot") << "x/../x/./"
                             << "/x";
}

// The working folder is switched only around setPath() and restored before any check, since a
// failing QVERIFY returns at once and would leave the process in the temporary folder.
void TestControls::relativeFolders()
{
    QFETCH(QString, value);
    QFETCH(QString, below);
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/x");
    QDir().mkpath(dir.path() + "/~/x");
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    FixedVolumeSource volumes({});
    DirList list(volumes);
    const bool moved = list.setPath(value);
    QDir::setCurrent(working);
    QVERIFY(moved);
    QCOMPARE(list.path(), dir.path() + below);
    // The first row is "/", which shows that the relative value was made absolute.
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    // When the folder vanishes, the way up ends at the nearest folder left.
    QDir(dir.path() + below).removeRecursively();
    list.refresh();
    QVERIFY(LocalFiles::isFolder(list.path()));
    // The new path must be a proper ancestor of the removed folder. For the "dot" row the removed
    // folder is the temporary folder itself, so the list climbs above it.
    QVERIFY((dir.path() + below).startsWith(list.path()));
    QVERIFY(list.path() != dir.path() + below);
}

// A click or double-click below the last entry keeps the selection on entry 1, while the
// double-click is still reported once through doubleClicked.
void TestControls::clickOnTheBlankAreaKeepsTheSelection()
{
    QTemporaryDir dir;
    for (const char* name : {"a.mp3", "b.mp3"})
        makeFile(dir.path() + '/' + name);
    FileList list;
    // At 300 pixels high, two entries leave blank space below them for the clicks.
    list.resize(200, 300);
    list.setPattern(QStringLiteral("*.mp3"));
    list.setPath(dir.path());
    showActive(list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.model()->index(1, 0)).center());
    QCOMPARE(list.selectedIndex(), 1);
    QSignalSpy doubleClicks(&list, &FileList::doubleClicked);
    const QRect last = list.visualRect(list.model()->index(1, 0));
    // The blank point is three row heights below the last row's bottom edge. The next line
    // confirms that no entry lies there.
    const QPoint blank(last.center().x(), last.bottom() + 3 * last.height());
    QVERIFY(!list.indexAt(blank).isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(list.selectedIndex(), 1);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(list.selectedIndex(), 1);
    QCOMPARE(doubleClicks.count(), 1);
}

// Only a regular file, named exactly, is loaded, and its content decides the format whatever its
// ending. "sky" is not completed to "sky.jpg". FIFOs, links to them and folders are refused, as is
// a header past the allocation limit.
void TestControls::picturesLoadOnlyTheRegularFileNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loads");
    QTest::newRow("a picture") << "sky.jpg" << true;
    QTest::newRow("a JPEG named .bmp: the content decides") << "sky.bmp" << true;
    QTest::newRow("missing, though sky.jpg is beside it") << "sky" << false;
    QTest::newRow("fifo with no writer") << "fifo.jpg" << false;
    QTest::newRow("link to a fifo") << "fifo-link.gif" << false;
    QTest::newRow("folder") << "folder.jpg" << false;
    QTest::newRow("header past the allocation limit") << "huge.bmp" << false;
}

void TestControls::picturesLoadOnlyTheRegularFileNamed()
{
    QFETCH(QString, name);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile::copy(fixture("pictures/sky.jpg"), d + "/sky.jpg");
    QFile::copy(fixture("pictures/sky.jpg"), d + "/sky.bmp");
    QFile::copy(fixture("pictures/huge.bmp"), d + "/huge.bmp");
    // mkfifo returns 0 on success. The FIFO is given no writer.
    QVERIFY(::mkfifo(QFile::encodeName(d + "/fifo.jpg").constData(), 0600) == 0);
    QFile::link(d + "/fifo.jpg", d + "/fifo-link.gif");
    QDir().mkpath(d + "/folder.jpg");
    // A FIFO opened the ordinary way would wait here for a writer for ever.
    QCOMPARE(!loadPicture(d + '/' + name).isNull(), loads);
}

namespace {

// The interface is returned only when it exists and is valid, so callers need to test just one
// pointer.
QAccessibleInterface* accessibleOf(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface && iface->isValid() ? iface : nullptr;
}

// The chosen text of each child is collected in child order, which matches the row order.
QStringList entryTexts(QAccessibleInterface& list, QAccessible::Text which)
{
    QStringList texts;
    for (int i = 0; i < list.childCount(); ++i)
        texts << list.child(i)->text(which);
    return texts;
}

} // namespace

void TestControls::listsAsAScreenReaderReadsThem()
{
    FakeMachine machine;
    const QString folder = machine.disk + "/Music";
    QDir(folder).mkpath(QStringLiteral("Live"));
    copyFixture("tone.mp3", folder + "/a.mp3");
    copyFixture("tone.mp3", folder + "/b, \"two\".mp3");
    QWidget window;
    const FolderBrowser browser = makeFolderBrowser(
        &window, *machine.volumes, {{0, 0, 150, 20}, {0, 25, 150, 300}, {0, 330, 150, 100}},
        QStringLiteral("*.mp3"));
    showFolder(browser, folder);
    // Entry 1 is "b, \"two\".mp3": "a.mp3" sorts first.
    browser.files->select(1);
    showActive(window);
    // With the focus on the file list, its selected entry also reports itself as focused.
    browser.files->setFocus();

    QAccessibleInterface* drives = accessibleOf(browser.drives);
    QAccessibleInterface* folders = accessibleOf(browser.folders);
    QAccessibleInterface* files = accessibleOf(browser.files);
    QVERIFY(drives && folders && files);
    // A drop-down box reads as its current entry, named by the label that names it.
    QCOMPARE(drives->role(), QAccessible::ComboBox);
    const auto labels = drives->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    // Each relation is a pair of the related interface and the relation kind. first is the label's
    // interface.
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Drive"));
    QCOMPARE(folders->role(), QAccessible::List);
    QCOMPARE(folders->text(QAccessible::Name), QStringLiteral("Folders"));
    QCOMPARE(files->role(), QAccessible::List);
    QCOMPARE(files->text(QAccessible::Name), QStringLiteral("Files"));

    // The folders without the indent that draws the tree, and what each one is.
    const QStringList chain = LocalFiles::absolutePath(folder).split('/', Qt::SkipEmptyParts);
    QCOMPARE(entryTexts(*folders, QAccessible::Name),
             QStringList{"/"} + chain + QStringList{"Live"});
    // Each folder of the chain is a parent except the last, which is the current folder. "/" is
    // prepended as a parent, and "Live" is a subfolder.
    QStringList kinds(chain.size(), QStringLiteral("Parent folder"));
    kinds.last() = QStringLiteral("Current folder");
    QCOMPARE(entryTexts(*folders, QAccessible::Description),
             QStringList{"Parent folder"} + kinds + QStringList{"Subfolder"});
    QCOMPARE(folders->child(0)->role(), QAccessible::ListItem);

    // The files, and which one is selected and has the focus.
    QCOMPARE(entryTexts(*files, QAccessible::Name), (QStringList{"a.mp3", "b, \"two\".mp3"}));
    QAccessibleInterface* second = files->child(1);
    QVERIFY(second->state().selected && second->state().focused);
    QVERIFY(!files->child(0)->state().selected && !files->child(0)->state().focused);
    QCOMPARE(files->focusChild(), second);
    QCOMPARE(files->indexOfChild(second), 1);
    QCOMPARE(second->parent(), files);
    QVERIFY(files->rect().contains(second->rect()));
    // Hit-testing at the entry's centre must return the same interface object, so its geometry and
    // lookup agree.
    QCOMPARE(files->childAt(second->rect().center().x(), second->rect().center().y()), second);

    // Another folder's entries are read anew.
    browser.files->setPath(folder + "/Live");
    // "Live" holds no mp3, so the file list has no children. Going back rereads the names.
    QCOMPARE(files->childCount(), 0);
    browser.files->setPath(folder);
    QCOMPARE(entryTexts(*files, QAccessible::Name), (QStringList{"a.mp3", "b, \"two\".mp3"}));
}

void TestControls::assistiveToolsClickAndDoubleClickEntries_data()
{
    // "SetFocus" plays the part of a click and "Press" of a double-click. A negative entry counts
    // back from the end of the list.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("entry");
    // A click highlights an entry; a double-click opens a folder, chooses a file to play, or
    // picks a drive in the drop-down list.
    QTest::newRow("file, click") << "files"
                                 << "SetFocus" << 1;
    QTest::newRow("file, double-click") << "files"
                                        << "Press" << 1;
    QTest::newRow("folder, click") << "folders"
                                   << "SetFocus" << -1;
    QTest::newRow("folder, double-click") << "folders"
                                          << "Press" << -1;
    // Entry 1 of the drop-down is the second drive, the optical one.
    QTest::newRow("drive, double-click") << "drives"
                                         << "Press" << 1;
}

void TestControls::assistiveToolsClickAndDoubleClickEntries()
{
    QFETCH(QString, list);
    QFETCH(QString, action);
    QFETCH(int, entry);
    FakeMachine machine;
    const QString folder = machine.disk + "/Music";
    QDir(folder).mkpath(QStringLiteral("Live"));
    copyFixture("tone.mp3", folder + "/a.mp3");
    copyFixture("tone.mp3", folder + "/b.mp3");
    QWidget window;
    const FolderBrowser browser = makeFolderBrowser(
        &window, *machine.volumes, {{0, 0, 150, 20}, {0, 25, 150, 300}, {0, 330, 150, 100}},
        QStringLiteral("*.mp3"));
    showFolder(browser, folder);
    showActive(window);
    QSignalSpy chosen(browser.files, &FileList::entryChosen);
    QSignalSpy folderChanged(browser.folders, &DirList::pathChanged);
    QSignalSpy driveChanged(browser.drives, &DriveList::driveChanged);

    QAccessibleInterface* target = nullptr;
    if (list == "files")
        target = accessibleOf(browser.files);
    else if (list == "folders")
        target = accessibleOf(browser.folders);
    else
        target = accessibleOf(browser.drives->view()); // the drop-down list
    QVERIFY(target);
    // For example, with 5 children, -1 becomes 4.
    if (entry < 0)
        entry += target->childCount(); // the last: the subfolder
    QAccessibleInterface* picked = target->child(entry);
    QVERIFY(picked && picked->actionInterface());
    // The action must be offered by the entry before it is run.
    QVERIFY(picked->actionInterface()->actionNames().contains(action));
    picked->actionInterface()->doAction(action);

    const bool opens = action == "Press";
    if (list == "files") {
        // Either action selects the entry and focuses the list. Only Press chooses it, and the
        // choice may arrive later, hence QTRY.
        QCOMPARE(browser.files->selectedIndex(), entry);
        QVERIFY(browser.files->hasFocus());
        if (opens)
            QTRY_COMPARE(chosen.count(), 1);
    } else if (list == "folders") {
        QCOMPARE(browser.folders->currentRow(), entry);
        if (opens)
            QTRY_COMPARE(browser.folders->path(), folder + "/Live");
    } else {
        // Picking a drive sets the drop-down's index, emits driveChanged once and switches to the
        // optical drive.
        QTRY_COMPARE(browser.drives->currentIndex(), entry);
        QCOMPARE(driveChanged.count(), 1);
        QCOMPARE(browser.drives->drive(), machine.videoCd + '/');
    }
    if (!opens) {
        // Only a highlight: proven once the double-click's own step would have come.
        waitPastAnimatedClicks();
        // A highlight alone must neither choose a file nor open a folder.
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(folderChanged.count(), 0);
    }
}

// Return or keypad Enter chooses the selected file only when one is selected, and it does not
// consume the key: the dialog's default button is clicked every time. Ctrl+Return does not choose
// anything.
void TestControls::fileListEnterChoosesTheSelectedEntry()
{
    QTemporaryDir dir;
    makeFile(dir.path() + "/a.mp3");
    makeFile(dir.path() + "/b.mp3");
    // In a window with a default button, Enter also goes on to click it, as before.
    QDialog window;
    // The list and button are parented to the dialog, which owns and deletes them.
    auto* list = new FileList(&window);
    list->setPattern(QStringLiteral("*.mp3"));
    list->setPath(dir.path());
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    // A QDialog clicks its default button when Return or Enter reaches it.
    ok->setDefault(true);
    QSignalSpy chosen(list, &FileList::entryChosen);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    showActive(window);
    list->setFocus();

    QTest::keyClick(list, Qt::Key_Return); // nothing selected: nothing chosen
    QCOMPARE(chosen.count(), 0);
    // The key went on to the default button even though nothing was chosen.
    QCOMPARE(clicked.count(), 1);
    list->select(1);
    // Keypad Enter chooses as Return does, and the selection stays where it was.
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(list->selectedIndex(), 1);
    QCOMPARE(clicked.count(), 2);
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier); // not a plain Enter
    QCOMPARE(chosen.count(), 1);
}

// QTEST_MAIN provides main(), creates the application object and runs every test slot. The moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
