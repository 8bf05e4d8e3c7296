// The skin chooser: its design, browsing, preview, OK, Cancel, and the road through exit.
#include "TestSupport.h"

#include "app/Module1.h"
#include "app/Program.h"
#include "base/Twips.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "player/Form1.h"
#include "skin/SetSkinCommand.h"
#include "skin/frmskin.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace TestSupport;

class TestSkin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void design_data();
    void design();
    void opensWithItsDesignAndFocus();
    void okWithAFileAppliesItAtOnce();
    void tickedBoxWinsOverASelectedFile();
    void okWithNothingSelectedOnlyKeepsTheFolder();
    void pictureInARootFolderKeepsTwoSeparators();
    void cancelAfterBrowsing();
    void previewIsStretchedAndKeptAcrossFolders();
    void setSkinWhileOpenBringsTheSameChooser();
    void reopeningStartsAfresh();
    void picturesThatCannotBeLoaded_data();
    void picturesThatCannotBeLoaded();
    void keysEnterEscAndClosingByTheFrame();
    void chosenSkinSurvivesExitAndNextStart();

private:
    frmskin* open();
    void select(frmskin* chooser, const QString& name);
    std::unique_ptr<FakeMachine> m_machine;
    // The program under test, built in init on the fake machine's volumes, with m_programFolder as
    // its own folder.
    std::unique_ptr<Program> m_program;
    // One folder serves the whole run; init removes its sk and dir files so that no test sees
    // another's saved settings.
    QTemporaryDir m_programFolder;
    QString m_pictures;
    // Counts calls to the end callback handed to Program.
    int m_ends = 0;
};

void TestSkin::init()
{
    // SkinPath and SkinFolder are statics that outlive each Program, so they are cleared before a
    // new one is built.
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    QFile::remove(m_programFolder.path() + "/sk");
    QFile::remove(m_programFolder.path() + "/dir");
    m_machine = std::make_unique<FakeMachine>();
    m_pictures = m_machine->disk + "/Pictures";
    // Six names that File1's picture pattern matches, among them three that cannot be shown
    // properly.
    for (const char* name :
         {"sky.jpg", "leaf.gif", "wall.bmp", "damaged.jpg", "text.jpg", "huge.bmp"})
        copyFixture(QStringLiteral("pictures/") + name, m_pictures + '/' + name);
    // A non-picture file and a subfolder test the filter and browsing.
    makeFile(m_pictures + "/readme.txt", "not a picture name");
    QDir().mkpath(m_pictures + "/More");
    copyFixture("pictures/leaf.gif", m_pictures + "/More/other.gif");
    // The current folder is moved into the fake disk before the program is built; cleanup moves it
    // back out.
    QDir::setCurrent(m_machine->disk);
    m_ends = 0;
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    showActive(m_program->window());
}

void TestSkin::cleanup()
{
    m_program.reset();
    // The current folder leaves the fake disk, so the next init starts from the temp folder.
    QDir::setCurrent(QDir::tempPath());
}

frmskin* TestSkin::open()
{
    // Command10 opens the chooser. The pointer is then fetched from setSkin(), which gives the
    // open chooser or null.
    QTest::mouseClick(m_program->window().Command10, Qt::LeftButton);
    frmskin* chooser = m_program->setSkin().chooser();
    // A null chooser is returned as it is, and a window that is not shown only causes a warning,
    // so the caller's own checks report the failure.
    if (chooser && !QTest::qWaitForWindowExposed(chooser))
        qWarning("the chooser was not shown");
    return chooser;
}

void TestSkin::select(frmskin* chooser, const QString& name)
{
    // Entries are matched by their exact name, then clicked at their row's centre in viewport
    // coordinates.
    for (int i = 0; i < chooser->File1->count(); ++i) {
        if (chooser->File1->entryName(i) == name) {
            const QRect rect = chooser->File1->visualRect(chooser->File1->model()->index(i, 0));
            QTest::mouseClick(chooser->File1->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
    }
    // QFAIL records the failure and returns from this helper only; the calling test keeps running.
    QFAIL(qPrintable("no entry " + name));
}

void TestSkin::design_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    // Each row gives a control's place and size in twips; twipsRect turns them into pixels for the
    // comparison.
    QTest::newRow("Drive1") << "Drive1"
                            << "" << QRect(0, 0, 1815, 315);
    QTest::newRow("Dir1") << "Dir1"
                          << "" << QRect(0, 360, 1815, 1665);
    QTest::newRow("File1") << "File1"
                           << "" << QRect(0, 2040, 1815, 1980);
    QTest::newRow("Image1") << "Image1"
                            << "" << QRect(1920, 0, 3015, 2415);
    QTest::newRow("Check1") << "Check1"
                            << "&Default Skin on opening next time" << QRect(1920, 2640, 2775, 375);
    QTest::newRow("Command1") << "Command1"
                              << "&Ok" << QRect(2040, 3360, 1095, 375);
    QTest::newRow("Command2") << "Command2"
                              << "&Cancel" << QRect(3600, 3360, 1095, 375);
}

void TestSkin::design()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    frmskin* chooser = open();
    auto* widget = chooser->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(),
             twipsRect(twips.left(), twips.top(), twips.width(), twips.height()));
    // Only the buttons and the check box carry captions; other widgets are checked for geometry
    // only.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), caption);
        // The whole caption shows within the design's size, nothing cut off: a check box's text
        // beside its box, a button's text within it.
        const int needed =
            qobject_cast<QCheckBox*>(button)
                ? button->sizeHint().width()
                : button->fontMetrics().horizontalAdvance(QString(caption).remove('&'));
        QVERIFY2(needed <= button->width(), qPrintable(QString::number(needed)));
    }
}

void TestSkin::opensWithItsDesignAndFocus()
{
    frmskin* chooser = open();
    QVERIFY(chooser->isVisible());
    // The chooser is non-modal and has no parent, so the main window stays usable while it is
    // open.
    QVERIFY(!chooser->isModal());
    QVERIFY(!chooser->parentWidget()); // no owner window
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Select a picture for skin"));
    // At 15 twips a pixel, 4980 / 15 = 332 and 4035 / 15 = 269.
    QCOMPARE(chooser->size(), QSize(332, 269)); // 4980 x 4035 twips
    QCOMPARE(chooser->palette().color(QPalette::Window), QColor(192, 255, 255));
    // Equal cache keys show that the chooser carries the main window's own icon.
    QCOMPARE(chooser->windowIcon().cacheKey(), m_program->window().windowIcon().cacheKey());
    QCOMPARE(chooser->File1->pattern(), QStringLiteral("*.jpg; *.gif; *.bmp"));
    QVERIFY(chooser->Image1->hasScaledContents());
    QVERIFY(chooser->Command1->isDefault());
    QCOMPARE(QApplication::focusWidget(), chooser->Drive1);
    // Six Tab presses visit every control once and wrap back to Drive1.
    QStringList order;
    for (int i = 0; i < 6; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"Drive1", "File1", "Dir1", "Command1", "Command2", "Check1"}));
    QCOMPARE(QApplication::focusWidget(), chooser->Drive1); // and round again
    // The main window stays usable meanwhile.
    QTest::mouseClick(m_program->window().Command9, Qt::LeftButton);
    QCOMPARE(m_program->window().focusWidget(), m_program->window().Command9);
    QVERIFY(chooser->isVisible());
}

void TestSkin::okWithAFileAppliesItAtOnce()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    // Six pictures match the pattern; readme.txt and the More folder are not listed.
    QCOMPARE(chooser->File1->count(), 6);
    select(chooser, "wall.bmp");
    // OK with a file applies it at once. SkinPath gets the full path, SkinFolder gets the folder,
    // and the main window's skin takes that picture's size, 700 x 420.
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    QCOMPARE(Module1::SkinPath, m_pictures + "/wall.bmp");
    QCOMPARE(Module1::SkinFolder, m_pictures);
    Form1& form = m_program->window();
    QCOMPARE(form.skin().size(), QSize(700, 420)); // drawn at its own size, cut at the edges
    const QImage shown = form.grab().toImage();
    QCOMPARE(shown.pixelColor(3, 3), QColor(255, 255, 255)); // the corner block at (0, 0)
    QCOMPARE(shown.pixelColor(300, 300), QColor(0xaa, 0x22, 0x66));
    // The chooser is closed and released after OK, possibly after this call returns, hence the
    // wait.
    QTRY_VERIFY(!m_program->setSkin().chooser()); // closed and unloaded
}

void TestSkin::tickedBoxWinsOverASelectedFile()
{
    Module1::SkinPath = QStringLiteral("/before.jpg");
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "sky.jpg");
    // Alt+D is the access key in Check1's caption "&Default Skin...", and it ticks the box.
    QTest::keyClick(chooser->Check1, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(chooser->Check1->isChecked());
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    // With the box ticked, OK clears SkinPath even though sky.jpg is selected. It keeps the folder
    // and leaves the window's skin as it was.
    QCOMPARE(Module1::SkinPath, QString());
    QCOMPARE(Module1::SkinFolder, m_pictures);
    QCOMPARE(m_program->window().skin().size(), QSize(768, 512)); // unchanged now
}

void TestSkin::okWithNothingSelectedOnlyKeepsTheFolder()
{
    Module1::SkinPath = QStringLiteral("/before.jpg");
    frmskin* chooser = open();
    // Nothing in the More folder is selected.
    QVERIFY(chooser->Dir1->setPath(m_pictures + "/More"));
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    QCOMPARE(Module1::SkinPath, QStringLiteral("/before.jpg"));
    // With no selection, OK keeps the old SkinPath but still records the folder.
    QCOMPARE(Module1::SkinFolder, m_pictures + "/More");
}

void TestSkin::pictureInARootFolderKeepsTwoSeparators()
{
    copyFixture("pictures/leaf.gif", m_machine->videoCd + "/root.gif");
    frmskin* chooser = open();
    // Changing the drive moves Dir1 to the drive's root, which already ends in a separator.
    QVERIFY(chooser->Drive1->setDrive(m_machine->videoCd + "/"));
    QCOMPARE(chooser->Dir1->path(), m_machine->videoCd + "/");
    select(chooser, "root.gif");
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    // Root path, separator and name join with two separators in a row, and the picture still loads
    // at 64 x 48.
    QCOMPARE(Module1::SkinPath, m_machine->videoCd + "//root.gif");
    QCOMPARE(m_program->window().skin().size(), QSize(64, 48));
}

void TestSkin::cancelAfterBrowsing()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures + "/More"));
    select(chooser, "other.gif");
    // Cancel applies no picture, so the skin stays 768 x 512, yet the browsed folder is still kept
    // in SkinFolder.
    QTest::mouseClick(chooser->Command2, Qt::LeftButton);
    QCOMPARE(Module1::SkinPath, QString());
    QCOMPARE(Module1::SkinFolder, m_pictures + "/More");
    QCOMPARE(m_program->window().skin().size(), QSize(768, 512));
    QTRY_VERIFY(!m_program->setSkin().chooser());
    frmskin* again = open();
    // The next chooser starts in that folder, and its drive follows.
    QCOMPARE(again->Dir1->path(), m_pictures + "/More");
    QCOMPARE(again->Drive1->drive(), m_machine->disk + "/");
}

void TestSkin::previewIsStretchedAndKeptAcrossFolders()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "sky.jpg");
    // Selecting a file previews it at once; sky.jpg is 120 x 80.
    QCOMPARE(chooser->Image1->pixmap().size(), QSize(120, 80));
    // Drawn stretched over the whole box, proportions not kept.
    const QImage box = chooser->Image1->grab().toImage();
    QCOMPARE(box.size(), chooser->Image1->size());
    // Samples near the top and bottom edges of the box show that the picture fills it.
    QVERIFY(box.pixelColor(2, 2).red() > 200);                    // orange top edge
    QVERIFY(box.pixelColor(2, box.height() - 3).blue() > 200);    // blue bottom edge
    QCOMPARE(m_program->window().skin().size(), QSize(768, 512)); // only the preview changed
    QVERIFY(chooser->Dir1->setPath(m_pictures + "/More"));
    // Changing folders clears the selection, but the preview remains.
    QCOMPARE(chooser->File1->selectedIndex(), -1);
    QCOMPARE(chooser->Image1->pixmap().size(), QSize(120, 80));
    QTest::mouseClick(chooser->Command1, Qt::LeftButton); // no selection: no skin change
    QCOMPARE(Module1::SkinPath, QString());
}

void TestSkin::setSkinWhileOpenBringsTheSameChooser()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "leaf.gif");
    chooser->Check1->setChecked(true);
    QTest::mouseClick(m_program->window().Command10, Qt::LeftButton);
    // Both the mouse and Alt+S on Command10 are tried while the chooser is open.
    QTest::keyClick(m_program->window().Command10, Qt::Key_S, Qt::AltModifier);
    waitPastAnimatedClicks();
    // Neither press builds a second chooser. The same one comes back, it is the only frmskin among
    // the top-level windows, and its selection, tick and preview are kept.
    QCOMPARE(m_program->setSkin().chooser(), chooser);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget* w) { return qobject_cast<frmskin*>(w) != nullptr; }),
             1);
    QCOMPARE(chooser->File1->selectedName(), QStringLiteral("leaf.gif"));
    QVERIFY(chooser->Check1->isChecked());
    QCOMPARE(chooser->Image1->pixmap().size(), QSize(64, 48));
}

void TestSkin::reopeningStartsAfresh()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "leaf.gif");
    chooser->Check1->setChecked(true);
    QTest::mouseClick(chooser->Command2, Qt::LeftButton);
    QTRY_VERIFY(!m_program->setSkin().chooser());
    frmskin* again = open();
    // After Cancel, a new chooser has no tick, no selection and no preview; only the folder
    // carries over through SkinFolder.
    QVERIFY(!again->Check1->isChecked());
    QCOMPARE(again->File1->selectedIndex(), -1);
    QVERIFY(again->Image1->pixmap().isNull());
    QCOMPARE(again->Dir1->path(), m_pictures);
}

void TestSkin::picturesThatCannotBeLoaded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("turnsIntoAFifo"); // after the list was read, before it is picked
    QTest::newRow("damaged jpeg") << "damaged.jpg" << false;
    QTest::newRow("text named jpg") << "text.jpg" << false;
    QTest::newRow("header claims 30000 x 30000") << "huge.bmp" << false;
    QTest::newRow("picture that became a fifo") << "sky.jpg" << true;
}

void TestSkin::picturesThatCannotBeLoaded()
{
    QFETCH(QString, name);
    QFETCH(bool, turnsIntoAFifo);
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    // leaf.gif is previewed first, so its pixmap cacheKey shows whether a failed load replaced the
    // preview.
    select(chooser, "leaf.gif");
    const qint64 previewBefore = chooser->Image1->pixmap().cacheKey();
    if (turnsIntoAFifo) {
        // With no writer, a FIFO opened the ordinary way would hold the chooser for ever.
        QVERIFY(QFile::remove(m_pictures + '/' + name));
        QCOMPARE(::mkfifo(QFile::encodeName(m_pictures + '/' + name).constData(), 0600), 0);
    }
    select(chooser, name);
    if (name != "damaged.jpg") // a damaged file may still decode to a picture of garbage
        QCOMPARE(chooser->Image1->pixmap().cacheKey(), previewBefore);
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    QCOMPARE(Module1::SkinPath, m_pictures + '/' + name); // the path is taken all the same
    // A picture that cannot be loaded leaves the main window's skin as it was, and the chooser
    // still closes after OK.
    if (name != "damaged.jpg")
        QCOMPARE(m_program->window().skin().size(), QSize(768, 512));
    QTRY_VERIFY(!m_program->setSkin().chooser());
}

void TestSkin::keysEnterEscAndClosingByTheFrame()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "sky.jpg");
    QTest::keyClick(chooser->File1, Qt::Key_Return); // Enter clicks OK
    QCOMPARE(Module1::SkinPath, m_pictures + "/sky.jpg");
    QTRY_VERIFY(!m_program->setSkin().chooser());

    chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures + "/More"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // Esc clicks Cancel
    QCOMPARE(Module1::SkinFolder, m_pictures + "/More");
    QCOMPARE(m_ends, 0); // it never reaches the main window's Exit
    QTRY_VERIFY(!m_program->setSkin().chooser());

    chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "leaf.gif");
    chooser->close(); // by the frame: nothing is applied
    // The values from the first round persist, since closing by the frame changed neither.
    QCOMPARE(Module1::SkinPath, m_pictures + "/sky.jpg");
    QCOMPARE(Module1::SkinFolder, m_pictures + "/More");
    QTRY_VERIFY(!m_program->setSkin().chooser());
    // A chooser opened after closing by the frame also starts unticked.
    QVERIFY(!open()->Check1->isChecked());
}

void TestSkin::chosenSkinSurvivesExitAndNextStart()
{
    frmskin* chooser = open();
    QVERIFY(chooser->Dir1->setPath(m_pictures));
    select(chooser, "sky.jpg");
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    // Command7 ends the program exactly once; the sk file it leaves in the program folder is
    // checked below.
    QTest::mouseClick(m_program->window().Command7, Qt::LeftButton);
    QCOMPARE(m_ends, 1);
    QFile sk(m_programFolder.path() + "/sk");
    QVERIFY(sk.open(QIODevice::ReadOnly));
    const QByteArray path = QFile::encodeName(m_pictures);
    // sk holds two quoted lines, each ending in CR LF: the picture path, then its folder.
    QCOMPARE(sk.readAll(), '"' + path + "/sky.jpg\"\r\n\"" + path + "\"\r\n");
    m_program.reset();
    // The statics are cleared, so the next Program can only learn them from the files.
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    Program next(m_programFolder.path(), *m_machine->volumes, [] {});
    // The new program reads sk when it starts: it shows sky.jpg's 120 x 80 as its skin and
    // restores the folder.
    QCOMPARE(next.window().skin().size(), QSize(120, 80));
    QCOMPARE(Module1::SkinFolder, m_pictures);
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
