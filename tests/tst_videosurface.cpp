// The real video path on a real X server (Xvfb, software GL): the picture's GL surface, the
// keyboard around it, full screen and back, a surface that cannot be seen, and teardown.
// Mouse clicks and keys go through the X server (xdotool), so the X keyboard focus counts.
#include "TestSupport.h"

#include "app/Program.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "media/ControlBar.h"
#include "media/MediaPlayer.h"
#include "media/VideoSurface.h"
#include "player/Form1.h"

#include <QAction>
#include <QApplication>
#include <QLoggingCategory>
#include <QHash>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace TestSupport;

namespace {

// Real input through the X server, as a user's. The window keeps handling events meanwhile: a
// popup menu's grab holds the pointer until the program lets it go.
void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForStarted(), "xdotool did not start");
    QVERIFY2(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000),
             "xdotool did not finish");
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

void clickAt(QPoint global, int button)
{
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click",
             QString::number(button)});
}

void typeKeys(const QStringList& keys)
{
    xdotool(QStringList{"key"} + keys);
}

// mpv's verbose messages, collected while the test asks for them.
QStringList mpvMessages;
QtMessageHandler previousHandler = nullptr;

void collectMpvMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (qstrcmp(context.category, "tembro.player.mpv") == 0)
        mpvMessages << text;
    else
        previousHandler(type, context, text);
}

// Whether the screen shows something other than black in the middle of the rectangle: the
// picture has been drawn there.
bool pictureShownAt(const QRect& rectangle)
{
    const QPoint middle = rectangle.center();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, middle.x() - 8, middle.y() - 8, 16, 16)
                            .toImage();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) > 40)
                return true;
        }
    }
    return false;
}

// What one frame on the screen shows: the rectangle the picture takes (in screen coordinates) and
// its colour, one of the solid colours of the fixtures; nothing when all is black.
struct ShownPicture {
    QRect rectangle;
    char colour = 0; // 'r', 'g' or 'b'
};

ShownPicture pictureShownIn(const QRect& stage)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, stage.x(), stage.y(), stage.width(), stage.height())
                            .toImage();
    QRect lit;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) > 100)
                lit |= QRect(x, y, 1, 1);
        }
    }
    if (lit.isEmpty())
        return {};
    const QRgb middle = shot.pixel(lit.center());
    const int strongest = qMax(qRed(middle), qMax(qGreen(middle), qBlue(middle)));
    const char colour = strongest == qRed(middle)     ? 'r'
                        : strongest == qGreen(middle) ? 'g'
                                                      : 'b';
    return {lit.translated(stage.topLeft()), colour};
}

// The control that has the keyboard focus; nothing when the keys go past every control.
QString focusName()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("<none>");
}

} // namespace

class TestVideoSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void clickOnThePictureLeavesTheKeyboardToTheWindow_data();
    void clickOnThePictureLeavesTheKeyboardToTheWindow();
    void menuCommandAfterARightClickMovesTheFocus();
    void separateWindowAndBack_data();
    void separateWindowAndBack();
    void fullScreenChosenBeforeAnythingPlayed();
    void keysOfTheWindowOverThePictureInItsOwnWindow_data();
    void keysOfTheWindowOverThePictureInItsOwnWindow();
    void escapeTypedWithTheSwitchNeverExits_data();
    void escapeTypedWithTheSwitchNeverExits();
    void warmUpSetsUpThePictureWhileThePlayerIsHidden();
    void hiddenPictureDoesNotHoldUpPlayback();
    void changesOfFileDoNotHoldUpThePicture();
    void firstFrameOfEachFileAtItsOwnSize_data();
    void firstFrameOfEachFileAtItsOwnSize();
    void teardownWhilePlaying();
    void nextBeforeThePictureHasASurface();

private:
    Form1& form() const { return m_program->window(); }
    MediaPlayer& player() const { return *form().MediaPlayer1; }
    void playVideo();
    QPoint pictureCentre() const;

    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    QTemporaryDir m_programFolder;
    int m_ends = 0;
};

void TestVideoSurface::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestVideoSurface::init()
{
    // Real time and a picture that keeps moving, so the video plays while the test looks at it.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "inf"}});
    m_machine = std::make_unique<FakeMachine>();
    const QString folder = m_machine->disk + "/videos";
    copyFixture("tone.dat", folder + "/a.dat");
    makeFile(m_programFolder.path() + "/dir", '"' + QFile::encodeName(folder) + "\"\r\n");
    QFile::remove(m_programFolder.path() + "/sk");
    m_ends = 0;
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    m_program->warmUpPlayerAfterFirstFrame(); // as the program does
    showActive(form());
}

void TestVideoSurface::cleanup()
{
    m_program.reset();
}

// Play starts entry 0 and shows the player; the picture comes on the real GL surface.
void TestVideoSurface::playVideo()
{
    QTest::mouseClick(form().Command2, Qt::LeftButton);
    QVERIFY(waitForPlayback(player()));
    QVERIFY(player().isVisible());
    QTRY_VERIFY(player().videoSurface());
    QTRY_VERIFY(player().videoSurface()->isExposed());
    // The player takes note of the picture at its first frame (full screen then has one to
    // show); the pictures move, so a frame that comes from now on is one after it. What the
    // screen shows before then may be the window beneath a surface not drawn yet.
    QSignalSpy frames(qobject_cast<VideoSurface*>(player().videoSurface()),
                      &VideoSurface::videoFrameCame);
    QTRY_VERIFY(!frames.isEmpty());
    QTRY_VERIFY(pictureShownAt(
        QRect(player().videoWidget()->mapToGlobal(QPoint(0, 0)), player().videoWidget()->size())));
}

QPoint TestVideoSurface::pictureCentre() const
{
    const QWidget* video = player().videoWidget();
    return video->mapToGlobal(video->rect().center());
}

void TestVideoSurface::clickOnThePictureLeavesTheKeyboardToTheWindow_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<int>("exits");
    // d is Forward, which takes the focus to its button; Tab steps from the player into its
    // control bar, the next stop of the tab order; Esc is Exit.
    QTest::newRow("left click, d") << 1 << QStringList{"d"} << "Command8" << 0;
    QTest::newRow("left click, Tab") << 1 << QStringList{"Tab"} << "positionSlider" << 0;
    QTest::newRow("left click, Esc") << 1 << QStringList{"Escape"} << "" << 1;
    QTest::newRow("right click, d") << 3 << QStringList{"d"} << "Command8" << 0;
    QTest::newRow("right click, Esc") << 3 << QStringList{"Escape"} << "" << 1;
}

void TestVideoSurface::clickOnThePictureLeavesTheKeyboardToTheWindow()
{
    QFETCH(int, button);
    QFETCH(QStringList, keys);
    QFETCH(QString, focusAfter);
    QFETCH(int, exits);
    playVideo();
    form().Command5->setFocus();
    clickAt(pictureCentre(), button);
    if (button == 3) {
        QTRY_VERIFY(form().right->isVisible());
        typeKeys({"Escape"}); // closes the menu, not the program
        QTRY_VERIFY(!form().right->isVisible());
    }
    QTRY_COMPARE(focusName(), QStringLiteral("MediaPlayer1"));
    QTRY_COMPARE(QGuiApplication::focusWindow(), form().windowHandle());
    typeKeys(keys);
    if (exits) {
        QTRY_COMPARE(m_ends, exits);
        return;
    }
    QTRY_COMPARE(focusName(), focusAfter);
    QCOMPARE(QGuiApplication::focusWindow(), form().windowHandle());
    QCOMPARE(m_ends, 0);
}

void TestVideoSurface::menuCommandAfterARightClickMovesTheFocus()
{
    playVideo();
    form().Command5->setFocus();
    clickAt(pictureCentre(), 3);
    QTRY_VERIFY(form().right->isVisible());
    // "Forward" is the menu's first item.
    typeKeys({"Down", "Return"});
    QTRY_VERIFY(!form().right->isVisible());
    QTRY_COMPARE(focusName(), QStringLiteral("Command8"));
    QCOMPARE(QGuiApplication::focusWindow(), form().windowHandle());
    typeKeys({"Tab"}); // the keyboard still works in the window
    QTRY_COMPARE(focusName(), QStringLiteral("Command9"));
}

void TestVideoSurface::separateWindowAndBack_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("leave");
    for (const char* size : {"full", "halfs"}) {
        for (const char* leave : {"Escape", "double-click"})
            QTest::addRow("%s, %s", size, leave) << size << leave;
    }
}

void TestVideoSurface::separateWindowAndBack()
{
    QFETCH(QString, size);
    QFETCH(QString, leave);
    playVideo();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    form().findChild<QAction*>(size)->trigger();
    QTRY_VERIFY(player().videoWindow());
    QWidget* window = player().videoWindow();
    QTRY_VERIFY(window->isActiveWindow());
    QCOMPARE(player().videoWidget()->window(), window);
    const QRect expected = size == "full" ? screen
                                          : QRect(screen.width() / 4, screen.height() / 4,
                                                  screen.width() / 2, screen.height() / 2);
    QTRY_COMPARE(window->geometry(), expected);
    QTRY_VERIFY(pictureShownAt(expected));
    if (leave == "Escape") {
        typeKeys({"Escape"});
    } else {
        const QPoint at = expected.center();
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                 "2", "--delay", "50", "1"});
    }
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(player().videoWidget()->parentWidget(), &player());
    QTRY_COMPARE(QGuiApplication::focusWindow(), form().windowHandle());
    QTRY_VERIFY(pictureShownAt(
        QRect(player().videoWidget()->mapToGlobal(QPoint(0, 0)), player().videoWidget()->size())));
    QCOMPARE(m_ends, 0);
    typeKeys({"Escape"}); // back in the window, Esc is Exit again
    QTRY_COMPARE(m_ends, 1);
}

void TestVideoSurface::fullScreenChosenBeforeAnythingPlayed()
{
    QTRY_VERIFY(player().videoSurface()); // the engine is ready
    typeKeys({"f"});
    QTRY_VERIFY(form().full->isChecked());
    // Nothing covers the desktop: the window keeps the keyboard, and d still runs Forward.
    typeKeys({"d"});
    QTRY_COMPARE(focusName(), QStringLiteral("Command8"));
    QVERIFY(!player().videoWindow() || !player().videoWindow()->isVisible());
    QCOMPARE(QGuiApplication::focusWindow(), form().windowHandle());
    // The first picture brings full screen; Esc ends it, and Exit is not run.
    QTest::mouseClick(form().Command2, Qt::LeftButton);
    QTRY_VERIFY(player().videoWindow() && player().videoWindow()->isActiveWindow());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE(player().videoWindow()->geometry(), screen);
    QTRY_VERIFY(pictureShownAt(screen));
    typeKeys({"Escape"});
    QTRY_VERIFY(!player().videoWindow()->isVisible());
    QCOMPARE(m_ends, 0);
}

void TestVideoSurface::keysOfTheWindowOverThePictureInItsOwnWindow_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("displaySize");
    QTest::addColumn<int>("afterF"); // 4: back in the player's area
    // f leaves full screen; from half screen it goes to full screen, as in the window.
    QTest::newRow("full screen") << "full" << 3 << 4;
    QTest::newRow("half screen") << "halfs" << 7 << 3;
}

void TestVideoSurface::keysOfTheWindowOverThePictureInItsOwnWindow()
{
    QFETCH(QString, size);
    QFETCH(int, displaySize);
    QFETCH(int, afterF);
    playVideo();
    form().Drive1->setFocus();
    form().findChild<QAction*>(size)->trigger();
    QTRY_VERIFY(player().videoWindow());
    QWidget* window = player().videoWindow();
    QTRY_VERIFY(window->isActiveWindow());

    // Space pauses and resumes.
    typeKeys({"space"});
    QTRY_VERIFY(player().isPaused());
    typeKeys({"space"});
    QTRY_VERIFY(!player().isPaused());
    QCOMPARE(form().focusWidget(), form().Drive1);
    // The letters run their commands, as typed in the window: each gives its button the focus.
    const QList<QPair<QString, QString>> letters{{"p", "Command2"}, {"d", "Command8"},
                                                 {"w", "Command9"}, {"r", "Command4"},
                                                 {"n", "Command5"}, {"p", "Command2"}};
    for (const auto& [letter, button] : letters) {
        typeKeys({letter});
        QTRY_COMPARE(form().focusWidget()->objectName(), button);
        QCOMPARE(player().displaySize(), displaySize);
        QVERIFY(window->isActiveWindow());
    }
    typeKeys({"f"});
    QTRY_COMPARE(player().displaySize(), afterF);
    QTRY_COMPARE(window->isVisible(), afterF != 4);
    // Esc still puts the picture back, and nothing typed there reached Exit.
    if (window->isVisible()) {
        QTRY_VERIFY(window->isActiveWindow());
        typeKeys({"Escape"});
        QTRY_VERIFY(!window->isVisible());
    }
    QCOMPARE(m_ends, 0);
}

void TestVideoSurface::escapeTypedWithTheSwitchNeverExits_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("firstTime");
    QTest::newRow("f Esc, first switch") << QStringList{"f", "Escape"} << true;
    QTest::newRow("f Esc, again") << QStringList{"f", "Escape"} << false;
}

void TestVideoSurface::escapeTypedWithTheSwitchNeverExits()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, firstTime);
    playVideo();
    if (!firstTime) {
        typeKeys({"f"});
        QTRY_VERIFY(player().videoWindow() && player().videoWindow()->isActiveWindow());
        typeKeys({"Escape"});
        QTRY_COMPARE(QGuiApplication::focusWindow(), form().windowHandle());
        form().ori->trigger();
    }
    form().full->setChecked(false);
    // Both keys reach the X server at once: the Esc comes before the new window can show.
    typeKeys(keys);
    QTRY_VERIFY(form().full->isChecked() && player().videoWindow() &&
                !player().videoWindow()->isVisible());
    QTRY_COMPARE(QGuiApplication::focusWindow(), form().windowHandle());
    QCOMPARE(player().videoWidget()->parentWidget(), &player());
    // Whatever else was typed, the program runs on and its window takes keys as before.
    QCOMPARE(m_ends, 0);
    typeKeys({"d"});
    QTRY_COMPARE(focusName(), QStringLiteral("Command8"));
    QCOMPARE(m_ends, 0);
}

void TestVideoSurface::warmUpSetsUpThePictureWhileThePlayerIsHidden()
{
    // The player stays hidden until the first Play; the warm-up sets up the picture's GL and
    // mpv's render context all the same, so that the first file loads with video on.
    QVERIFY(!player().isVisible());
    QTRY_VERIFY(player().videoSurface());
    auto* surface = qobject_cast<VideoSurface*>(player().videoSurface());
    QTRY_VERIFY(surface->hasRenderer());
    QVERIFY(!player().isVisible());
    QVERIFY(!surface->isExposed());
    playVideo();
}

void TestVideoSurface::hiddenPictureDoesNotHoldUpPlayback()
{
    // mpv says so, at its verbose level, whenever a frame it handed over was not taken.
    previousHandler = qInstallMessageHandler(collectMpvMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("tembro.player.mpv.debug=true"));
    m_program.reset();
    // Three seconds of pictures, 75 frames, then the end.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "2"}});
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    m_program->warmUpPlayerAfterFirstFrame(); // as the program does
    showActive(form());
    QSignalSpy ends(&player(), &MediaPlayer::EndOfStream);
    playVideo();
    player().hide();
    QTRY_VERIFY(!player().videoSurface()->isExposed());
    mpvMessages.clear();
    QVERIFY(ends.wait(30000));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);
    QCOMPARE(ends.first().first().toInt(), 0);
    // A surface that holds up its frames stalls every 200 ms, well over a dozen times in these
    // 3 s; a busy machine may hold up the window's thread that long now and then, at worst about
    // once a pass of the file.
    const QStringList stalls = mpvMessages.filter(QStringLiteral("not being called or stuck"));
    QVERIFY2(stalls.size() <= 3, qPrintable(QString::number(stalls.size()) + " stalls"));
}

void TestVideoSurface::changesOfFileDoNotHoldUpThePicture()
{
    // Each change of file reconfigures mpv's video output while the window's thread goes on
    // drawing its frames: a call from that thread which waits on mpv's core there stalls the
    // picture for 200 ms.
    copyFixture("tone.dat", m_machine->disk + "/videos/b.dat");
    previousHandler = qInstallMessageHandler(collectMpvMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("tembro.player.mpv.debug=true"));
    m_program.reset();
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    m_program->warmUpPlayerAfterFirstFrame(); // as the program does
    showActive(form());
    playVideo();
    mpvMessages.clear();
    static_assert(!hasWaitingPropertyCalls<MpvLibrary>); // no call of the player's can wait
    QSignalSpy starts(&player(), &MediaPlayer::playbackStarted);
    constexpr int Changes = 20;
    for (int i = 0; i < Changes; ++i) {
        QTest::keyClick(QApplication::focusWidget(), 'n');
        QVERIFY(starts.wait(10000));
        QTRY_VERIFY(player().queuedFileName().size() > 0); // the next file is queued too
    }
    // And the folder loop's own changes: each file to its end, twice over.
    QSignalSpy ends(&player(), &MediaPlayer::EndOfStream);
    QTRY_VERIFY_WITH_TIMEOUT(ends.size() >= 2, 15000);
    QVERIFY(waitForPlayback(player()));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);
    // Waiting on the core stalled at about every change (23-25 times here), and before that at
    // about every third (7); a plain build stalls none. The sanitizers' slow drawing holds up the
    // window's thread that long a few times (2-4, the suite running alone): that build still
    // tells the fault at every change.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int MaxStalls = Changes / 2;
#else
    constexpr int MaxStalls = 3;
#endif
    const QStringList stalls = mpvMessages.filter(QStringLiteral("not being called or stuck"));
    qInfo("%lld stalls at %d changes of file", qlonglong(stalls.size()), Changes + 2);
    QVERIFY2(stalls.size() <= MaxStalls, qPrintable(QString::number(stalls.size()) + " stalls"));
}

void TestVideoSurface::firstFrameOfEachFileAtItsOwnSize_data()
{
    QTest::addColumn<QString>("size"); // the menu item
    QTest::addColumn<bool>("byNext");  // Next typed at each file's first frame
    QTest::newRow("Original Size") << "ori" << false;
    QTest::newRow("Half Size") << "half" << false;
    QTest::newRow("Half Screen") << "halfs" << false;
    QTest::newRow("Original Size, Next") << "ori" << true;
    QTest::newRow("Half Size, Next") << "half" << true;
}

// A folder of files of three picture sizes, each a colour of its own, loops: every frame drawn
// must show one file's picture alone, at that file's own place and size, the first frame after
// each change of file too. Moved on by Next, the last file's picture stays until the new one's
// first frame is drawn: no black frame in between.
void TestVideoSurface::firstFrameOfEachFileAtItsOwnSize()
{
    QFETCH(QString, size);
    QFETCH(bool, byNext);
    const QString folder = m_machine->disk + "/sizes";
    copyFixture("red320.mpe", folder + "/a.mpe");
    copyFixture("green352.dat", folder + "/b.dat");
    copyFixture("blue640.avi", folder + "/c.avi");
    const QHash<char, QSize> pictureSizes{
        {'r', QSize(320, 240)}, {'g', QSize(352, 288)}, {'b', QSize(640, 480)}};
    makeFile(m_programFolder.path() + "/dir", '"' + QFile::encodeName(folder) + "\"\r\n");
    m_program.reset();
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    showActive(form());
    form().findChild<QAction*>(size)->trigger();
    playVideo();
    if (size == "halfs")
        QTRY_VERIFY(player().videoWindow() && player().videoWindow()->isVisible());

    // Where the picture may lie, and where each file's picture belongs: half its own size
    // (never more than the area), or fitted to the area or to the window of half the screen,
    // keeping its proportions, centred.
    const QRect area(player().mapToGlobal(QPoint(0, 0)),
                     QSize(player().width(), player().height() - ControlBar::Height));
    const QRect stage = size == "halfs" ? player().videoWindow()->geometry() : area;
    const auto expectedFor = [&](char colour) {
        const QSize picture = pictureSizes.value(colour);
        const QSize box = size == "half" ? (picture / 2).boundedTo(stage.size()) : stage.size();
        QRect expected(QPoint(0, 0), picture.scaled(box, Qt::KeepAspectRatio));
        expected.moveCenter(stage.center());
        return expected;
    };
    const auto inPlace = [](const QRect& shown, const QRect& expected) {
        return qAbs(shown.left() - expected.left()) <= 2 &&
               qAbs(shown.top() - expected.top()) <= 2 &&
               qAbs(shown.right() - expected.right()) <= 2 &&
               qAbs(shown.bottom() - expected.bottom()) <= 2;
    };
    // Under load, software GL now and then shows a frame of a new size in part: inside its own
    // place or the last file's, from one of its corners (drawn before the drawable had taken the
    // new size). Tolerated and counted. A picture at another file's size lies elsewhere: centred
    // like every place here, it shares no corner with its own.
    const auto partlyIn = [](const QRect& shown, const QRect& expected) {
        if (!expected.adjusted(-2, -2, 2, 2).contains(shown))
            return false;
        const bool side = qAbs(shown.left() - expected.left()) <= 2 ||
                          qAbs(shown.right() - expected.right()) <= 2;
        const bool end = qAbs(shown.top() - expected.top()) <= 2 ||
                         qAbs(shown.bottom() - expected.bottom()) <= 2;
        return side && end;
    };

    QStringList wrong;
    char lastColour = 0;
    char colourBefore = 0; // the last file's
    int changes = 0;
    int frames = 0;
    int blackFrames = 0;
    int partFrames = 0;
    auto* surface = qobject_cast<VideoSurface*>(player().videoSurface());
    QVERIFY(surface);
    QObject typing;
    const QMetaObject::Connection watch = connect(surface, &VideoSurface::frameShown, this, [&] {
        ++frames;
        const ShownPicture shown = pictureShownIn(stage);
        if (!shown.colour) {
            blackFrames += lastColour ? 1 : 0; // once a picture has been shown
            return;
        }
        const bool change = lastColour && shown.colour != lastColour;
        changes += change ? 1 : 0;
        if (change)
            colourBefore = lastColour;
        // Typed once the drawing is done, as a user would; never once this test is over.
        if (byNext && (change || !lastColour))
            QTimer::singleShot(0, &typing,
                               [] { QTest::keyClick(QApplication::focusWidget(), 'n'); });
        const QRect expected = expectedFor(shown.colour);
        const bool inPart = partlyIn(shown.rectangle, expected) ||
                            (colourBefore && partlyIn(shown.rectangle, expectedFor(colourBefore)));
        if (!inPlace(shown.rectangle, expected) && inPart)
            ++partFrames;
        else if (!inPlace(shown.rectangle, expected) && wrong.size() < 10)
            wrong << QStringLiteral("frame %1%2: colour %3 at %4,%5 %6x%7, expected %8,%9 %10x%11")
                         .arg(frames)
                         .arg(change ? QStringLiteral(" (first of its file)") : QString())
                         .arg(shown.colour)
                         .arg(shown.rectangle.x())
                         .arg(shown.rectangle.y())
                         .arg(shown.rectangle.width())
                         .arg(shown.rectangle.height())
                         .arg(expected.x())
                         .arg(expected.y())
                         .arg(expected.width())
                         .arg(expected.height());
        lastColour = shown.colour;
    });
    // Twice round the folder: six changes of file, each to another size.
    QTRY_VERIFY_WITH_TIMEOUT(changes >= 6, 30000);
    disconnect(watch);
    qInfo("%d frames watched, %d black, %d in part, %d changes of file", frames, blackFrames,
          partFrames, changes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    if (byNext)
        QCOMPARE(blackFrames, 0);
    QCOMPARE(m_ends, 0);
}

void TestVideoSurface::teardownWhilePlaying()
{
    playVideo();
    form().full->trigger();
    QTRY_VERIFY(player().videoWindow() && player().videoWindow()->isActiveWindow());
    QTRY_VERIFY(pictureShownAt(QGuiApplication::primaryScreen()->geometry()));
    // The window goes while mpv draws into the separate window: nothing may outlive its part.
    m_program.reset();
}

// A picture whose window was never shown has no GL context, so video never comes on and the next
// entry is never opened ahead: Next then loads it in place of the file playing.
void TestVideoSurface::nextBeforeThePictureHasASurface()
{
    m_program.reset();
    const QString folder = m_machine->disk + "/unseen";
    copyFixture("long.mp3", folder + "/a long.mp3");
    copyFixture("tone.dat", folder + "/b.dat");
    makeFile(m_programFolder.path() + "/dir", '"' + QFile::encodeName(folder) + "\"\r\n");
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    QVERIFY(!form().isVisible());
    QSignalSpy starts(&player(), &MediaPlayer::playbackStarted);
    form().play();
    QVERIFY(starts.wait(10000));
    QCOMPARE(player().FileName(), folder + "/a long.mp3");
    QVERIFY(!player().videoSurface() || !player().videoSurface()->isExposed());
    form().next();
    QCOMPARE(player().FileName(), folder + "/b.dat");
    QVERIFY(starts.wait(10000));
    QCOMPARE(starts.size(), 2);
    QCOMPARE(player().FileName(), folder + "/b.dat");
}

QTEST_MAIN(TestVideoSurface)
#include "tst_videosurface.moc"
