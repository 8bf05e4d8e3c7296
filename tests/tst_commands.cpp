// Every route to the main window's commands: buttons, access keys, menu items, typed letters.
#include "TestSupport.h"

#include "app/Module1.h"
#include "app/Program.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/ControlBar.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"
#include "skin/SetSkinCommand.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace TestSupport;

namespace {

// Counts the key presses a widget receives.
class KeyCounter : public QObject {
public:
    // Text of every key press the watched widget receives, appended in order; keys with no text,
    // such as arrows, add nothing.
    QString typed;
    // Always returns false, so the event still goes on to the widget: the counter only watches,
    // and the drive list handles its key as it would without it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            typed += static_cast<QKeyEvent*>(event)->text();
        return false;
    }
};

// The control of the main window that has (or, while another window is active, will get back)
// the keyboard focus.
QString focusName(const QWidget& window)
{
    // The window's focus widget is the child it remembers, which stays set while a message box or
    // another window is active, so the check still names the control that gets the focus back.
    QWidget* focused = window.focusWidget();
    return focused ? focused->objectName() : QStringLiteral("<none>");
}

// Drags a slider's handle with the mouse to `x`, as a user does.
void dragHandle(QSlider& slider, int x)
{
    // The option carries the slider's own range and current position, so the handle rectangle the
    // style returns is where the handle is drawn now, not where it would be at the minimum.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    const QPoint grip =
        slider.style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
            .center();
    // Pressing on the handle's centre grabs it; moving and releasing at `x` in the same row makes
    // the value follow the pointer as in a drag. A press on the groove instead would only
    // page-step.
    QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&slider, QPoint(x, grip.y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(x, grip.y()));
}

} // namespace

// Each test function gets a fresh Program from init() on a fake machine and loses it in cleanup();
// the exit callback only counts its calls in m_ends, and the tests expect 0 or exactly 1.
class TestCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void routes_data();
    void routes();
    void controlBarAsksTheWindow_data();
    void controlBarAsksTheWindow();
    void otherCharactersRunNothing_data();
    void otherCharactersRunNothing();
    void typedLetterAlsoReachesTheFocusedControl();
    void lettersInOtherWindowsRunNothing();
    void setSkinTwiceLeavesOneChooser();
    void letterRunsItsCommandOnceEvenWhenTheFocusIsGone();
    void aboutTextByteForByte();
    void aboutFromTheMenuMovesTheFocus();
    void pictureMenuFromTheKeyboardAndAssistiveTools_data();
    void pictureMenuFromTheKeyboardAndAssistiveTools();
    void positionSliderSeeksAsADragWhateverMovesIt_data();
    void positionSliderSeeksAsADragWhateverMovesIt();
    void volumeSliderReadsAndSetsPercent();
    void escapeFromEveryControlRunsExitOnce_data();
    void escapeFromEveryControlRunsExitOnce();
    void remoteExitRunsTheExitStepsOnce();
    void newKeyAtTheAddressOfAnOldOneStillCounts();

private:
    QToolButton* barButton(const char* name) const;
    void closeBoxesLater();
    void runRoute(const QString& route, QPushButton* button, const char* menuItem, char letter);
    void prepareSeek();
    // Fake disks and volumes; the Program is built on its volumes. Declared before m_program, so
    // on destruction the program goes first.
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    // One temporary folder serves every test of this object; init() rewrites its "dir" file and
    // removes "sk", so each Program starts from the same settings.
    QTemporaryDir m_programFolder;
    // Folder holding the three entries the play, previous and next checks load: "a.mp3", "b.mp2",
    // "c long.mp3".
    QString m_abc;
    // Calls of the exit callback since init() set it to zero.
    int m_ends = 0;
    QStringList m_boxes; // title and text of each message box shown
};

void TestCommands::init()
{
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // real time: files stay loaded
    // These are static and would carry a skin chosen by one test into the next one.
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    m_machine = std::make_unique<FakeMachine>();
    m_abc = m_machine->disk + "/abc";
    makeThreeEntryFolder(m_abc);
    // The "dir" file names the abc folder, quoted and ending in CR LF, so the lists start there:
    // the play check expects "a.mp3" from it.
    makeFile(m_programFolder.path() + "/dir", '"' + QFile::encodeName(m_abc) + "\"\r\n");
    // Without an "sk" file no skin from an earlier run is applied at start-up.
    QFile::remove(m_programFolder.path() + "/sk");
    m_ends = 0;
    m_boxes.clear();
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    // Active and focused on the drive list: the expected focus of commands that leave it where it
    // is, such as full screen, is Drive1.
    showActive(m_program->window());
    m_program->window().Drive1->setFocus();
}

void TestCommands::cleanup()
{
    // The program goes before the next init() builds another, and with it every timer parented to
    // it.
    m_program.reset();
}

// Message boxes are modal: close each one as soon as it shows, noting what it said.
void TestCommands::closeBoxesLater()
{
    // Parented to the program, so the poller is deleted in cleanup() and never reaches the next
    // test's boxes.
    auto* poll = new QTimer(m_program.get());
    connect(poll, &QTimer::timeout, this, [this] {
        // A modal box runs its own event loop and blocks the test until it is closed; the timer
        // still fires inside that loop every 20 ms.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Noted as "title|text", the form the about check tests with startsWith.
            m_boxes << box->windowTitle() + '|' + box->text();
            box->accept();
        }
    });
    poll->start(20);
}

void TestCommands::runRoute(const QString& route, QPushButton* button, const char* menuItem,
                            char letter)
{
    Form1& form = *&m_program->window();
    // Keys go to whatever has the focus, as a user's typing does; tests set it to Drive1
    // beforehand.
    QWidget* focused = QApplication::focusWidget();
    if (route == "button") {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (route == "alt") {
        // Qt::Key_A to Key_Z are consecutive, so the offset of the upper-case letter from 'A'
        // picks the key: 'd' becomes 'D', Key_A + 3, that is Key_D.
        const int key = Qt::Key_A + (QChar(letter).toUpper().unicode() - 'A');
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(focused, Qt::Key(key), Qt::AltModifier);
        QTRY_COMPARE(clicked.count(), 1); // an access key animates its click: it lands later
    } else if (route == "menu") {
        // Shown so the video widget has a place on the screen to press.
        form.MediaPlayer1->show();
        // A right press in the picture opens the picture menu, form.right; the menu appears
        // asynchronously, hence the wait.
        QTest::mousePress(form.MediaPlayer1->videoWidget(), Qt::RightButton, {}, QPoint(30, 30));
        QTRY_VERIFY(form.right->isVisible());
        // The item is found among the window's children by its object name, such as "for" or "ab".
        auto* item = form.findChild<QAction*>(QLatin1String(menuItem));
        QTest::mouseClick(form.right, Qt::LeftButton, {},
                          form.right->actionGeometry(item).center());
    } else {
        // A plain letter with no modifier; the window is expected to run the command even though
        // another control has the focus.
        QTest::keyClick(focused, letter);
    }
}

void TestCommands::prepareSeek()
{
    // Loads the 30-second file and pauses it at 10 s, so Forward asks for about 25 and Rewind for
    // about -5: the checks compare the requested target, before ± 15, not a clamped position.
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    player.setFileName(m_abc + "/c long.mp3");
    QVERIFY(waitForPlayback(player));
    player.togglePause();
    QTRY_VERIFY(player.isPaused());
    QSignalSpy told(&player, &MediaPlayer::positionChanged);
    // Seeking while paused, so the position read afterwards stays where the seek put it.
    player.setCurrentPosition(10);
    // The seek's target is told at once, then the position mpv landed on.
    QTRY_VERIFY(told.count() >= 2);
    // Until the paused position has stopped moving after the seek.
    double last = -1;
    // At most 50 rounds of 60 ms; it stops when two readings agree. The start value -1 differs
    // from every reading, including "none" read as -2, so at least one wait happens.
    for (int i = 0; i < 50 && player.CurrentPosition().value_or(-2) != last; ++i) {
        last = player.CurrentPosition().value_or(-2);
        QTest::qWait(60);
    }
}

void TestCommands::routes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("focus"); // where the focus ends
    // For each command: its button, its picture-menu item or null, where the focus ends, whether a
    // remote command runs it, and whether the bar's play/pause does.
    struct Command {
        const char* name;
        const char* button;
        const char* menu;
        const char* focus;
        bool remote;
        bool bar = false; // the control bar's play/pause, with nothing loaded
    };
    // "full" expects Drive1: going full screen leaves the focus on the control that had it.
    const Command commands[] = {
        {"vcd", "Command1", nullptr, "Command1", false},
        {"play", "Command2", nullptr, "Command2", true, true},
        {"forward", "Command8", "for", "Command8", false},
        {"rewind", "Command9", "rew", "Command9", false},
        {"previous", "Command4", nullptr, "Command4", true},
        {"next", "Command5", "next", "Command5", true},
        {"full", "Command6", "full", "Drive1", false},
        {"about", "Command3", "ab", "Command3", false},
        {"skin", "Command10", nullptr, "Command10", false},
    };
    // Each command is crossed with every route it has: "vcd" gives three rows (button, alt,
    // letter), "next" five (button, alt, menu, letter, remote); 36 rows in all.
    for (const Command& c : commands) {
        for (const char* route : {"button", "alt", "menu", "letter", "remote", "bar"}) {
            if (QByteArray(route) == "menu" && !c.menu)
                continue;
            if (QByteArray(route) == "remote" && !c.remote)
                continue;
            if (QByteArray(route) == "bar" && !c.bar)
                continue;
            // Row names read as "next by menu".
            QTest::addRow("%s by %s", c.name, route) << c.name << route << c.focus;
        }
    }
}

void TestCommands::routes()
{
    QFETCH(QString, command);
    QFETCH(QString, route);
    QFETCH(QString, focus);
    Form1& form = m_program->window();
    // Built here rather than in the data function because the widgets exist only once init() has
    // made the window.
    struct Wiring {
        QPushButton* button;
        const char* menu;
        char letter;
        RemoteCommand remote;
    };
    // The letters are not all initials: Forward is 'd', Rewind 'w', Previous 'r'.
    const QMap<QString, Wiring> wiring = {
        {"vcd", {form.Command1, nullptr, 'v', RemoteCommand::None}},
        {"play", {form.Command2, nullptr, 'p', RemoteCommand::Play}},
        {"forward", {form.Command8, "for", 'd', RemoteCommand::None}},
        {"rewind", {form.Command9, "rew", 'w', RemoteCommand::None}},
        {"previous", {form.Command4, nullptr, 'r', RemoteCommand::Previous}},
        {"next", {form.Command5, "next", 'n', RemoteCommand::Next}},
        {"full", {form.Command6, "full", 'f', RemoteCommand::None}},
        {"about", {form.Command3, "ab", 'a', RemoteCommand::None}},
        {"skin", {form.Command10, nullptr, 's', RemoteCommand::None}},
    };
    const Wiring w = wiring.value(command);
    double before = 0;
    // The position is read after prepareSeek has let it settle, so before + 15 is exactly the
    // target Forward must ask for.
    if (command == "forward" || command == "rewind") {
        prepareSeek();
        before = *form.MediaPlayer1->CurrentPosition();
    }
    // From index 2 Previous steps to 1, "b.mp2", the same file Next reaches from 0, so both checks
    // compare with one path.
    if (command == "previous")
        form.CurrentIndex = 2;
    if (command == "full") {
        // Full screen shows a picture: with nothing to show, nothing covers the desktop.
        form.MediaPlayer1->setFileName(fixture("tone.dat"));
        QVERIFY(waitForPlayback(*form.MediaPlayer1));
        form.MediaPlayer1->togglePause(); // it stays loaded while the command runs
        QTRY_VERIFY(form.MediaPlayer1->isPaused());
    }
    // About opens a modal box that would block the route below; the poller has to be running
    // first.
    if (command == "about")
        closeBoxesLater();
    // Set again after the setup above, which may have moved the focus, so every route starts from
    // the drive list.
    form.Drive1->setFocus();

    if (route == "remote") {
        // The remote route touches no widget, so the focus stays where it was set.
        form.runRemoteCommand(w.remote);
    } else if (route == "bar") {
        form.MediaPlayer1->show();
        // Nothing is loaded, so the bar's play/pause must start playback through the window's
        // Play, as Command2 does.
        QTest::mouseClick(barButton("playPauseButton"), Qt::LeftButton);
    } else {
        runRoute(route, w.button, w.menu, w.letter);
    }

    // A mouse click on a button focuses it, and the right press that opens the menu focuses the
    // player, whatever the command does then.
    QString expected = focus;
    if (route == "button")
        expected = w.button->objectName();
    else if (route == "menu" && focus == "Drive1")
        expected = QStringLiteral("MediaPlayer1");
    // Waited for: a focus change can come after an animated click.
    QTRY_COMPARE(focusName(form), expected);
    if (command == "vcd") {
        // The VCD command loads the first track of the fake video CD and resets the index to 0.
        QCOMPARE(form.MediaPlayer1->FileName(), m_machine->videoCd + "/MPEGAV/AVSEQ01.DAT");
        QCOMPARE(form.CurrentIndex, qint16(0));
    } else if (command == "play") {
        QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/a.mp3");
        QVERIFY(form.Timer1->isActive());
    } else if (command == "forward" || command == "rewind") {
        const double step = command == "forward" ? 15.0 : -15.0;
        QCOMPARE(*form.MediaPlayer1->lastRequestedPosition(), before + step);
    } else if (command == "previous") {
        QCOMPARE(form.CurrentIndex, qint16(1)); // once: one step down
        QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/b.mp2");
    } else if (command == "next") {
        QCOMPARE(form.CurrentIndex, qint16(1)); // once: one step up
        QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/b.mp2");
    } else if (command == "full") {
        QVERIFY(form.full->isChecked());
        QVERIFY(!form.ori->isChecked());
        // The video window may not exist yet when the command returns, hence the check for null
        // inside the wait.
        QTRY_VERIFY(form.MediaPlayer1->videoWindow() &&
                    form.MediaPlayer1->videoWindow()->isFullScreen());
    } else if (command == "about") {
        QTRY_COMPARE(m_boxes.size(), 1);
        QVERIFY(m_boxes.first().startsWith("About Tembro Player|Tembro Player XP\n\n"));
        waitPastAnimatedClicks(); // a second box would be open by now, and noted
        QCOMPARE(m_boxes.size(), 1);
    } else if (command == "skin") {
        // Skin opens the skin chooser and shows it.
        QVERIFY(m_program->setSkin().chooser());
        QVERIFY(m_program->setSkin().chooser()->isVisible());
    }
    // None of these commands may run the exit steps.
    QCOMPARE(m_ends, 0);
}

QToolButton* TestCommands::barButton(const char* name) const
{
    // The bar's buttons are children of the player, found by object name.
    return m_program->window().MediaPlayer1->findChild<QToolButton*>(QLatin1String(name));
}

// The bar's controls ask the window, which runs its own commands: the same as the desktop's.
void TestCommands::controlBarAsksTheWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("play/pause") << "playPauseButton";
    QTest::newRow("stop") << "stopButton";
    QTest::newRow("mute") << "muteButton";
    QTest::newRow("volume") << "volumeSlider";
    QTest::newRow("position") << "positionSlider";
}

// After every bar control the same file stays loaded and the exit steps never run.
void TestCommands::controlBarAsksTheWindow()
{
    QFETCH(QString, control);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    const QString file = m_abc + "/c long.mp3";
    player.setFileName(file);
    player.show();
    QVERIFY(waitForPlayback(player));
    QSignalSpy volume(&player, &MediaPlayer::volumeChanged);
    if (control == "playPauseButton") {
        QTest::mouseClick(barButton("playPauseButton"), Qt::LeftButton);
        QTRY_VERIFY(player.isPaused());
        QTest::mouseClick(barButton("playPauseButton"), Qt::LeftButton);
        QTRY_VERIFY(player.isPlaying());
    } else if (control == "stopButton") {
        QTest::mouseClick(barButton("stopButton"), Qt::LeftButton);
        QTRY_VERIFY(!player.isPlaying());
        QTRY_VERIFY(!player.playbackBegun());
    } else if (control == "muteButton") {
        QTest::mouseClick(barButton("muteButton"), Qt::LeftButton);
        // As the checks read it, volumeChanged carries the volume first and the mute state second.
        QTRY_VERIFY(!volume.isEmpty() && volume.last().at(1).toBool());
    } else {
        auto* slider = player.findChild<QSlider*>(control);
        QVERIFY(slider && slider->isVisible());
        if (control == "volumeSlider") {
            // Dragged to the left end: value 0, and the player is asked for volume 0.
            dragHandle(*slider, 0);
            QCOMPARE(slider->value(), 0);
            QTRY_VERIFY(!volume.isEmpty() && volume.last().at(0).toInt() == 0);
        } else {
            // Until the file's length is known the slider's maximum is 0 and a drag would map to
            // nothing.
            QTRY_VERIFY(slider->maximum() > 0); // the file's length is known
            dragHandle(*slider, slider->width() / 2);
            const double middle = player.duration() / 2;
            // Within 3 s of the middle: a pixel position maps to the value only approximately, and
            // the handle width shifts it.
            QVERIFY(std::abs(player.lastRequestedPosition().value_or(-1) - middle) < 3);
        }
    }
    QCOMPARE(player.FileName(), file);
    QCOMPARE(m_ends, 0);
}

// Upper-case forms of command letters, letters with no command, a digit and a space: only the
// exact lower-case letters run commands.
void TestCommands::otherCharactersRunNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("P") << int(Qt::Key_P) << "P";
    QTest::newRow("V") << int(Qt::Key_V) << "V";
    QTest::newRow("N") << int(Qt::Key_N) << "N";
    QTest::newRow("E") << int(Qt::Key_E) << "E";
    QTest::newRow("e") << int(Qt::Key_E) << "e";
    QTest::newRow("1") << int(Qt::Key_1) << "1";
    QTest::newRow("space") << int(Qt::Key_Space) << " ";
    QTest::newRow("x") << int(Qt::Key_X) << "x";
}

void TestCommands::otherCharactersRunNothing()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    Form1& form = m_program->window();
    closeBoxesLater();
    form.Dir1->setFocus();
    // The text is given explicitly, so Key_E can be sent as "E" or as "e" and the window sees
    // exactly the row's character.
    QTest::sendKeyEvent(QTest::Press, form.Dir1, Qt::Key(key), text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, form.Dir1, Qt::Key(key), text, Qt::NoModifier);
    // A command run by an animated click would have landed by now and been seen by the checks
    // below.
    waitPastAnimatedClicks();
    QCOMPARE(QApplication::focusWidget(), form.Dir1);
    QCOMPARE(form.MediaPlayer1->FileName(), QString());
    QCOMPARE(form.CurrentIndex, qint16(0));
    QVERIFY(!form.Timer1->isActive());
    // No skin chooser was opened.
    QVERIFY(!m_program->setSkin().chooser());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(form.ori->isChecked() && !form.full->isChecked());
    QCOMPARE(m_ends, 0);
}

void TestCommands::typedLetterAlsoReachesTheFocusedControl()
{
    Form1& form = m_program->window();
    prepareSeek();
    const double before = *form.MediaPlayer1->CurrentPosition();
    KeyCounter counter;
    form.Drive1->installEventFilter(&counter);
    form.Drive1->setFocus();
    // 'd' is Forward.
    QTest::keyClick(form.Drive1, 'd');
    QCOMPARE(*form.MediaPlayer1->lastRequestedPosition(), before + 15.0); // Forward ran...
    QCOMPARE(counter.typed, QStringLiteral("d")); // ...and the drive list still got its d
    // Running Forward by its letter moves the focus to its button, Command8.
    QCOMPARE(QApplication::focusWidget(), form.Command8);
}

void TestCommands::lettersInOtherWindowsRunNothing()
{
    Form1& form = m_program->window();
    // Clicking the Skin button opens the chooser.
    QTest::mouseClick(form.Command10, Qt::LeftButton);
    frmskin* chooser = m_program->setSkin().chooser();
    // With the chooser active, the letters go to its focused control, not to the main window.
    showActive(*chooser);
    for (char letter : {'n', 'p', 'v', 'f'})
        QTest::keyClick(QApplication::focusWidget(), letter);
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCOMPARE(form.MediaPlayer1->FileName(), QString());
    QVERIFY(!form.full->isChecked());
}

void TestCommands::setSkinTwiceLeavesOneChooser()
{
    Form1& form = m_program->window();
    QTest::keyClick(form.Drive1, 's');
    QPointer<frmskin> first = m_program->setSkin().chooser();
    QVERIFY(first);
    showActive(form);
    form.Drive1->setFocus();
    QTest::keyClick(form.Drive1, 's');
    // A second s while the chooser is open gives back the same one: no second chooser.
    QCOMPARE(m_program->setSkin().chooser(), first);
    // Closed, s opens it afresh with its load steps.
    QTest::mouseClick(first->Command2, Qt::LeftButton);
    QTRY_VERIFY(!m_program->setSkin().chooser());
    showActive(form);
    QTest::keyClick(QApplication::focusWidget(), 's');
    // QPointer turns null once the object it points to is deleted.
    QVERIFY(first.isNull());                 // the first one is gone...
    QVERIFY(m_program->setSkin().chooser()); // ...and a fresh one is open
}

void TestCommands::letterRunsItsCommandOnceEvenWhenTheFocusIsGone()
{
    // Closing the box can leave no window active; the a then travels on to the main window,
    // where it must not open About a second time.
    Form1& form = m_program->window();
    int boxes = 0;
    auto* poll = new QTimer(m_program.get());
    connect(poll, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
            // Clearing the active window reproduces the state the comment above describes.
            QApplication::setActiveWindow(nullptr);
        }
    });
    poll->start(20);
    form.Command9->setFocus();
    // 'a' is About; the poller closes the box as soon as it opens.
    QTest::keyClick(form.Command9, 'a');
    // Were the key passed on to the main window, it would come through the event queue first.
    waitPastAnimatedClicks();
    QCOMPARE(boxes, 1);
}

void TestCommands::aboutTextByteForByte()
{
    const QByteArray expected = "Tembro Player XP\r\n"
                                "\r\n"
                                "Developed By:\r\n"
                                "Tembro Team\r\n"
                                "Independent developers, Linux edition 1.00\r\n"
                                "E-mail: not published\r\n"
                                "Web: not published";
    // The exact bytes, with CR LF between lines and no line end after the last.
    QCOMPARE(Form1::aboutText().toUtf8(), expected);
}

void TestCommands::aboutFromTheMenuMovesTheFocus()
{
    Form1& form = m_program->window();
    QString title, text;
    // Defaults a box never read would leave, so the checks fail if it did not open.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Read and closed once it is open.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        box->accept();
    });
    poll.start(20);
    // trigger() runs the menu action at once; the box's loop returns after the poller accepted it,
    // so the values below are filled in by then.
    form.ab->trigger();
    // The focus goes to the About button, Command3, even when About came from the menu.
    QCOMPARE(form.focusWidget(), form.Command3);
    QCOMPARE(title, QStringLiteral("About Tembro Player"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, 1);
    // Shown as lines, with no stray glyph for the CR.
    QCOMPARE(text, QString(Form1::aboutText()).remove('\r'));
}

void TestCommands::escapeFromEveryControlRunsExitOnce_data()
{
    QTest::addColumn<QString>("control");
    // Fourteen controls, every one of which must take Escape as the exit command.
    for (const char* name :
         {"MediaPlayer1", "Drive1", "Dir1", "File1", "Command1", "Command2", "Command8", "Command9",
          "Command4", "Command5", "Command6", "Command10", "Command7", "Command3"})
        QTest::newRow(name) << name;
}

void TestCommands::escapeFromEveryControlRunsExitOnce()
{
    QFETCH(QString, control);
    Form1& form = m_program->window();
    form.MediaPlayer1->show();
    // Looked up by object name; the player is shown first so it can take the focus.
    auto* widget = form.findChild<QWidget*>(control);
    widget->setFocus();
    QCOMPARE(QApplication::focusWidget(), widget);
    QTest::keyClick(widget, Qt::Key_Escape);
    QCOMPARE(m_ends, 1);
    // A second Escape after exit must not run the exit steps again.
    QTest::keyClick(widget, Qt::Key_Escape);
    QCOMPARE(m_ends, 1);
}

void TestCommands::remoteExitRunsTheExitStepsOnce()
{
    Form1& form = m_program->window();
    form.runRemoteCommand(RemoteCommand::Exit);
    QCOMPARE(m_ends, 1);
    QVERIFY(m_program->hasExited());
    // Neither a second remote exit nor an Escape runs the exit steps again.
    form.runRemoteCommand(RemoteCommand::Exit);
    QTest::keyClick(form.Drive1, Qt::Key_Escape);
    QCOMPARE(m_ends, 1);
}

void TestCommands::newKeyAtTheAddressOfAnOldOneStillCounts()
{
    // Key events often live on the stack, so a new key may sit where an old one lay. Here a
    // letter that runs nothing arrives at Command9; once it is gone, an n at the very same address
    // comes to the window itself, which has no focused control: Next must run.
    Form1& form = m_program->window();
    // One buffer holds both events in turn, so the second key is built at the same address as the
    // first.
    alignas(QKeyEvent) unsigned char storage[sizeof(QKeyEvent)];
    const auto sendKey = [&](QWidget* receiver, Qt::Key key, const QString& text) {
        // Built in place with placement new and destroyed by hand after sendEvent; there is no
        // delete, as the memory is the stack array.
        auto* event = new (storage) QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(receiver, event);
        event->~QKeyEvent();
    };
    form.Command9->setFocus();
    sendKey(form.Command9, Qt::Key_X, QStringLiteral("x"));
    QCOMPARE(form.CurrentIndex, qint16(0));
    QCoreApplication::processEvents(); // back in the event loop: the x is gone
    form.Command9->clearFocus();
    // No control has the focus, so the n below is sent to the window itself.
    QCOMPARE(QApplication::focusWidget(), nullptr);
    sendKey(&form, Qt::Key_N, QStringLiteral("n"));
    // Next steps the index from 0 to 1 and loads "b.mp2".
    QCOMPARE(form.CurrentIndex, qint16(1));
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/b.mp2");
}

void TestCommands::pictureMenuFromTheKeyboardAndAssistiveTools_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("opens");
    // The Menu key comes as the platform's keyboard request for a context menu.
    QTest::newRow("Shift+F10 on the player") << "Shift+F10"
                                             << "MediaPlayer1" << true;
    QTest::newRow("the Menu key on the player") << "Menu"
                                                << "MediaPlayer1" << true;
    QTest::newRow("the Menu key on its control bar") << "Menu"
                                                     << "volumeSlider" << true;
    QTest::newRow("an assistive tool's ShowMenu") << "ShowMenu"
                                                  << "Command5" << true;
    // On a button Shift+F10 opens nothing: only the player and its control bar answer with the
    // picture menu.
    QTest::newRow("Shift+F10 on a button") << "Shift+F10"
                                           << "Command5" << false;
}

void TestCommands::pictureMenuFromTheKeyboardAndAssistiveTools()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);
    QFETCH(bool, opens);
    Form1& form = m_program->window();
    // Play shows the player, which the menu is opened over.
    form.play();
    QVERIFY(form.MediaPlayer1->isVisible());
    // The player is taken directly; other names, such as the bar's volume slider, are found among
    // the window's children by object name.
    auto* focused = focus == "MediaPlayer1" ? form.MediaPlayer1 : form.findChild<QWidget*>(focus);
    QVERIFY(focused);
    focused->setFocus();
    QCOMPARE(QApplication::focusWidget(), focused);
    if (how == "Shift+F10") {
        QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == "Menu") {
        // A keyboard-reason context-menu event, as the platform sends for the Menu key, at a point
        // near the control's corner.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                  focused->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(focused, &request);
    } else {
        // The request comes as the player's accessible ShowMenu action, whatever widget has the
        // focus.
        QAccessibleInterface* player = QAccessible::queryAccessibleInterface(form.MediaPlayer1);
        QVERIFY(player && player->actionInterface());
        player->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    }
    if (!opens) {
        QVERIFY(!form.right->isVisible()); // the keys are handled at once
        return;
    }
    QTRY_VERIFY(form.right->isVisible());
    // Over the middle of the picture, wherever the mouse is.
    const QPoint middle = form.MediaPlayer1->mapToGlobal(form.MediaPlayer1->rect().center());
    // Widened by one pixel to the right and bottom so that a centre falling just on the menu's far
    // edge still counts.
    QVERIFY(form.right->geometry().adjusted(0, 0, 1, 1).contains(middle));
    // Its items are chosen from the keyboard: "Half Size" is the sixth.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(form.right, Qt::Key_Down);
    QTest::keyClick(form.right, Qt::Key_Return);
    QTRY_VERIFY(!form.right->isVisible());
    // The chosen item is Half Size, so its check mark is set.
    QVERIFY(form.half->isChecked());
}

void TestCommands::positionSliderSeeksAsADragWhateverMovesIt_data()
{
    QTest::addColumn<QString>("how"); // an assistive tool's action, or a key
    QTest::addColumn<int>("key");
    // From 20 s: Right and Left step 5 s to 25 and 15, Page Down 15 s to 5, Home goes to 0, and a
    // set value is used as given.
    QTest::addColumn<double>("target"); // from 20 s
    QTest::newRow("an assistive tool sets the value") << "value 12.5" << 0 << 12.5;
    QTest::newRow("an assistive tool's Increase") << "Increase" << 0 << 25.0;
    QTest::newRow("an assistive tool's Decrease") << "Decrease" << 0 << 15.0;
    QTest::newRow("the Right key") << "key" << int(Qt::Key_Right) << 25.0;
    QTest::newRow("the Left key") << "key" << int(Qt::Key_Left) << 15.0;
    QTest::newRow("the Page Down key") << "key" << int(Qt::Key_PageDown) << 5.0;
    QTest::newRow("the Home key") << "key" << int(Qt::Key_Home) << 0.0;
}

void TestCommands::positionSliderSeeksAsADragWhateverMovesIt()
{
    QFETCH(QString, how);
    QFETCH(int, key);
    QFETCH(double, target);
    Form1& form = m_program->window();
    MediaPlayer& player = *form.MediaPlayer1;
    form.File1->openEntry(2); // "c long.mp3", 30 s
    QVERIFY(waitForPlayback(player));
    // Paused, so the position read below is the one sought.
    player.togglePause(); // held still, so that the position read is the one sought
    QTRY_VERIFY(player.isPaused());
    auto* slider = player.findChild<QSlider*>("positionSlider");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(slider && iface && iface->valueInterface() && iface->actionInterface());
    QCOMPARE(iface->role(), QAccessible::Slider);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Position"));
    // Start from 20 s and wait until the accessible value shows it.
    form.setPosition(20.0);
    QTRY_COMPARE(iface->valueInterface()->currentValue().toDouble(), 20.0);
    // In seconds, with the file's length as the maximum.
    QCOMPARE(iface->valueInterface()->maximumValue().toDouble(), 30.0);
    QCOMPARE(iface->valueInterface()->minimumValue().toDouble(), 0.0);

    // Whatever moves the handle asks the window for the position, as a drag does.
    QSignalSpy asked(&player.controlBar(), &ControlBar::requested);
    if (how.startsWith("value ")) {
        // mid(6) drops "value ", leaving "12.5".
        iface->valueInterface()->setCurrentValue(how.mid(6).toDouble());
    } else if (how == "Increase" || how == "Decrease") {
        // The row's text, "Increase" or "Decrease", is passed as the action name.
        iface->actionInterface()->doAction(how);
    } else {
        slider->setFocus();
        QVERIFY(slider->hasFocus());
        QTest::keyClick(slider, Qt::Key(key));
    }
    // Exactly one request, a Position request with the target as its value, whatever moved the
    // handle.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).value<ControlBar::Request>(), ControlBar::Request::Position);
    QCOMPARE(asked.first().at(1).toDouble(), target);
    // Up to 5 s for the player to reach the target; the accessible value then follows the player.
    QTRY_COMPARE_WITH_TIMEOUT(player.CurrentPosition().value_or(-1), target, 5000);
    QCOMPARE(iface->valueInterface()->currentValue().toDouble(), target);
}

void TestCommands::volumeSliderReadsAndSetsPercent()
{
    Form1& form = m_program->window();
    MediaPlayer& player = *form.MediaPlayer1;
    QAccessibleInterface* iface =
        QAccessible::queryAccessibleInterface(player.findChild<QSlider*>("volumeSlider"));
    QVERIFY(iface && iface->valueInterface());
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Volume"));
    // Before any file is loaded the volume reads 100 of a maximum of 100.
    QCOMPARE(iface->valueInterface()->currentValue().toInt(), 100);
    QCOMPARE(iface->valueInterface()->maximumValue().toInt(), 100);
    form.File1->openEntry(2);
    QVERIFY(waitForPlayback(player));
    QSignalSpy asked(&player.controlBar(), &ControlBar::requested);
    iface->valueInterface()->setCurrentValue(40);
    // Setting the accessible value gives exactly one Volume request; the slider then shows 40 once
    // the player reports it.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).value<ControlBar::Request>(), ControlBar::Request::Volume);
    QTRY_COMPARE(player.volume(), 40); // as mpv tells it back
    QCOMPARE(iface->valueInterface()->currentValue().toInt(), 40);
}

// QTEST_MAIN makes the application and runs every private slot in turn, with init() before and
// cleanup() after each one.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
