// Seeking by 15 s, the picture sizes with their check marks, and the right-click menu.
#include "TestSupport.h"

#include "controls/DirList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

// Where a seek lands as the player reports it: the null sound output keeps 0.2 s buffered.
constexpr double Landing = 0.35;

// The paused player's position once it has stopped moving after a seek.
double settledPosition(MediaPlayer& player)
{
    // Starts at the same value used below for a missing position, so a player that reports no
    // position returns -1000 after the first 60 ms wait.
    double last = -1000;
    // Polls at most 50 times, 60 ms apart, so it waits about 3 s at most. Two equal readings in a
    // row count as settled; if none match, the last reading is returned.
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(60);
        const double now = player.CurrentPosition().value_or(-1000);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Qt Test runs each private slot as a test case, calling init before it and cleanup after it. The
// form is built afresh for every case, so no seek, check mark or open window carries over from one
// case to the next.
class TestPicture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void forwardAndRewindHandOverExactly15Seconds();
    void seekingPastEitherEndCarriesOn();
    void seekWithNothingLoadedChangesNothing();
    void checkMarks_data();
    void checkMarks();
    void displaySizesPlaceThePicture();
    void fullScreenLeavesByEscOrDoubleClick_data();
    void fullScreenLeavesByEscOrDoubleClick();
    void rightPressOpensTheMenuAtThePointer();
    void otherButtonsOpenNothing_data();
    void otherButtonsOpenNothing();

private:
    // Loads a fixture, waits until it plays, pauses it, then seeks to the given time. It returns
    // once the reported position is within Landing of that time.
    void playPaused(const QString& fixtureName, double at);
    std::unique_ptr<FakeMachine> m_machine;
    // Built from the volumes of m_machine and declared after it, so it is destroyed first. Cleanup
    // also resets it before the next init replaces the machine.
    std::unique_ptr<Form1> m_form;
};

void TestPicture::init()
{
    // Real time, so that files stay loaded while the test looks at them.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    m_machine = std::make_unique<FakeMachine>();
    m_form = std::make_unique<Form1>(*m_machine->volumes);
    showActive(*m_form);
}

void TestPicture::cleanup()
{
    m_form.reset();
}

void TestPicture::playPaused(const QString& fixtureName, double at)
{
    MediaPlayer& player = *m_form->MediaPlayer1;
    player.setFileName(fixture(fixtureName));
    QVERIFY(waitForPlayback(player));
    player.togglePause();
    QTRY_VERIFY(player.isPaused());
    QVERIFY(player.setCurrentPosition(at));
    // A missing position reads -100, far from any target, so QTRY keeps polling instead of
    // passing.
    QTRY_VERIFY(qAbs(player.CurrentPosition().value_or(-100) - at) < Landing);
}

void TestPicture::forwardAndRewindHandOverExactly15Seconds()
{
    Form1& form = *m_form;
    playPaused("long.mp3", 12.5);
    // The seek from playPaused lands only near 12.5. The exact settled value is needed because
    // Command8 adds 15 to it: a settle at 12.48 must request exactly 27.48.
    const double before = settledPosition(*form.MediaPlayer1);
    QTest::mouseClick(form.Command8, Qt::LeftButton);
    // The click also moves keyboard focus onto the button that was clicked.
    QCOMPARE(QApplication::focusWidget(), form.Command8);
    QCOMPARE(*form.MediaPlayer1->lastRequestedPosition(), before + 15.0);
    QTRY_VERIFY(qAbs(*form.MediaPlayer1->CurrentPosition() - (before + 15.0)) < Landing);

    // Settles again near before + 15, so Command9 is measured from where the forward seek actually
    // stopped.
    const double middle = settledPosition(*form.MediaPlayer1);
    QTest::mouseClick(form.Command9, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.Command9);
    QCOMPARE(*form.MediaPlayer1->lastRequestedPosition(), middle - 15.0);
    QTRY_VERIFY(qAbs(*form.MediaPlayer1->CurrentPosition() - (middle - 15.0)) < Landing);
}

void TestPicture::seekingPastEitherEndCarriesOn()
{
    Form1& form = *m_form;
    playPaused("long.mp3", 5.0);
    const double early = settledPosition(*form.MediaPlayer1);
    form.rewind();
    // From about 5 s, Rewind asks for about -10 s and passes it on as it is.
    QCOMPARE(*form.MediaPlayer1->lastRequestedPosition(), early - 15.0); // negative, unbounded
    // A missing position reads -1, below -Landing, so this passes only once the player reports a
    // position at or near 0.
    QTRY_VERIFY(form.MediaPlayer1->CurrentPosition().value_or(-1) > -Landing); // clamped to 0

    QVERIFY(form.MediaPlayer1->setCurrentPosition(27.0));
    QTRY_VERIFY(qAbs(form.MediaPlayer1->CurrentPosition().value_or(0) - 27.0) < Landing);
    // From about 27 s, Forward asks for about 42 s, beyond the end that the check below allows
    // for.
    const double late = settledPosition(*form.MediaPlayer1);
    QSignalSpy ends(form.MediaPlayer1, &MediaPlayer::EndOfStream);
    form.forward();
    QCOMPARE(*form.MediaPlayer1->lastRequestedPosition(), late + 15.0); // past the end
    // The player ends the file or stops on its end; the window carries on either way.
    QTRY_VERIFY(ends.count() > 0 || form.MediaPlayer1->CurrentPosition().value_or(0) > 29.0);
    // A click after the end has been reached must still leave the window open.
    QTest::mouseClick(form.Command9, Qt::LeftButton);
    QVERIFY(form.isVisible());
}

void TestPicture::seekWithNothingLoadedChangesNothing()
{
    Form1& form = *m_form;
    QTest::mouseClick(form.Command8, Qt::LeftButton);
    QTest::mouseClick(form.Command9, Qt::LeftButton);
    // With nothing loaded, neither button asks the player to seek.
    QVERIFY(!form.MediaPlayer1->lastRequestedPosition());
    QVERIFY(!form.MediaPlayer1->CurrentPosition());
    QCOMPARE(QApplication::focusWidget(), form.Command9); // the focus step still ran
}

void TestPicture::checkMarks_data()
{
    QTest::addColumn<QStringList>("commands");
    // Each mark is written as QString::number of a bool, in the order ori, full, half, halfs:
    // "0100" means only full is checked.
    QTest::addColumn<QString>("marks"); // ori full half halfs, as 0/1
    QTest::newRow("Full Screen") << QStringList{"full"} << "0100";
    QTest::newRow("then ori") << QStringList{"full", "ori"} << "1100";
    QTest::newRow("then halfs") << QStringList{"full", "ori", "halfs"} << "0001";
    QTest::newRow("then Full Screen") << QStringList{"full", "ori", "halfs", "full"} << "0101";
    QTest::newRow("half") << QStringList{"full", "half"} << "0010";
    // This row runs ori alone from the start-up marks, so ori stays the only mark.
    QTest::newRow("ori while marked") << QStringList{"ori"} << "1000";
    QTest::newRow("half then ori") << QStringList{"half", "ori"} << "1000";
}

void TestPicture::checkMarks()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, marks);
    Form1& form = *m_form;
    form.ori->setChecked(true); // as start-up leaves it
    for (const QString& command : commands) {
        // "full" goes through the Command6 button. Any other word is the object name of a QAction
        // looked up on the form.
        if (command == "full")
            QTest::mouseClick(form.Command6, Qt::LeftButton); // the button
        else
            form.findChild<QAction*>(command)->trigger(); // the menu item
    }
    const QString shown =
        QString::number(form.ori->isChecked()) + QString::number(form.full->isChecked()) +
        QString::number(form.half->isChecked()) + QString::number(form.halfs->isChecked());
    QCOMPARE(shown, marks);
    // The display size follows only the last command: full gives 3, ori 4, half 1 and halfs 7. The
    // "then halfs" row ends on halfs, so it expects 7.
    const int expectedSize = commands.last() == "full"   ? 3
                             : commands.last() == "ori"  ? 4
                             : commands.last() == "half" ? 1
                                                         : 7;
    QCOMPARE(form.MediaPlayer1->displaySize(), expectedSize);
}

void TestPicture::displaySizesPlaceThePicture()
{
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    playPaused("tone.dat", 0.5); // 352 x 288
    // The picture area is the whole player except a 40-pixel strip along its bottom.
    const QRect area(0, 0, player.width(), player.height() - 40);
    QWidget* video = player.videoWidget();
    QCOMPARE(video->geometry(), area);

    form.halfSize();
    // The fixture is 352 x 288, so half its size is 176 x 144. QTRY waits for the resize to apply.
    QTRY_COMPARE(video->size(), QSize(176, 144));                           // half its own size...
    // A tolerance of one pixel allows for integer rounding of the two centres.
    QVERIFY(qAbs(video->geometry().center().x() - area.center().x()) <= 1); // ...centred
    QVERIFY(qAbs(video->geometry().center().y() - area.center().y()) <= 1);

    const QRect screen = form.screen()->geometry();
    form.halfScreen();
    QWidget* window = player.videoWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(video->parentWidget(), window);
    // The separate window takes half the screen's width and height and sits at its centre.
    QCOMPARE(window->size(), QSize(screen.width() / 2, screen.height() / 2));
    QCOMPARE(window->geometry().center(), screen.center());
    QCOMPARE(video->geometry(), window->rect());

    form.fullScreen();
    QVERIFY(window->isFullScreen());
    // The full-screen geometry is polled because it is applied after isFullScreen already reports
    // true.
    QTRY_COMPARE(window->geometry(), screen);
    QCOMPARE(video->geometry(), window->rect());

    form.originalSize();
    // Original size moves the picture back into the player and hides the separate window.
    QCOMPARE(video->parentWidget(), &player);
    QVERIFY(!window->isVisible());
    QCOMPARE(video->geometry(), area);
    QVERIFY(player.isPaused()); // the file stayed loaded through every change
    QVERIFY(player.CurrentPosition());
}

void TestPicture::fullScreenLeavesByEscOrDoubleClick_data()
{
    QTest::addColumn<bool>("byEsc");
    // When false, Full Screen is chosen before any file is loaded, and the file is set afterwards.
    QTest::addColumn<bool>("playingFirst"); // or chosen with nothing loaded, then played
    QTest::newRow("Esc") << true << true;
    QTest::newRow("double-click") << false << true;
    QTest::newRow("nothing loaded, then played, Esc") << true << false;
}

void TestPicture::fullScreenLeavesByEscOrDoubleClick()
{
    QFETCH(bool, byEsc);
    QFETCH(bool, playingFirst);
    Form1& form = *m_form;
    MediaPlayer& player = *form.MediaPlayer1;
    // The spy shows whether Esc in the video window reaches the form's exit signal.
    QSignalSpy exit(&form, &Form1::exitRequested);
    if (playingFirst) {
        player.setFileName(fixture("tone.dat"));
        QVERIFY(waitForPlayback(player));
    }
    QTest::mouseClick(form.Command6, Qt::LeftButton);
    QVERIFY(form.full->isChecked() && !form.ori->isChecked());
    // The button sets the same display size as the full-screen rows in checkMarks.
    QCOMPARE(player.displaySize(), 3);
    if (!playingFirst) {
        // Nothing to show: no window covers the desktop, even once the player has settled.
        player.setVolume(50); // a round trip through the engine
        // Waiting for the volume to come back gives any window the engine would open time to
        // appear before the check.
        QTRY_COMPARE(player.volume(), 50);
        // Every top-level widget other than the form must be hidden. A failure prints the widget's
        // object name.
        for (QWidget* shown : QApplication::topLevelWidgets())
            QVERIFY2(shown == &form || !shown->isVisible(), qPrintable(shown->objectName()));
        QCOMPARE(player.videoWidget()->parentWidget(), &player);
        player.setFileName(fixture("tone.dat"));
    }
    // Only once a file is loaded does the full-screen window open and take the picture.
    QTRY_VERIFY(player.videoWindow() && player.videoWindow()->isVisible());
    QWidget* window = player.videoWindow();
    QVERIFY(window->isFullScreen());
    QCOMPARE(player.videoWidget()->parentWidget(), window);
    if (byEsc)
        QTest::keyClick(window, Qt::Key_Escape);
    else
        QTest::mouseDClick(form.MediaPlayer1->videoWidget(), Qt::LeftButton);
    // Either way of leaving hides the window and hands the picture back to the player.
    QVERIFY(!window->isVisible());
    QCOMPARE(form.MediaPlayer1->videoWidget()->parentWidget(), form.MediaPlayer1);
    QCOMPARE(exit.count(), 0);       // Esc there never reaches the main window's Exit
    QVERIFY(form.full->isChecked()); // the marks do not follow the player
}

void TestPicture::rightPressOpensTheMenuAtThePointer()
{
    Form1& form = *m_form;
    form.half->setChecked(true);
    // The cursor is moved to this point because the menu's position is compared with the cursor,
    // not with the press.
    const QPoint pointer = form.mapToGlobal(QPoint(100, 120));
    QCursor::setPos(pointer);
    QTest::mousePress(form.MediaPlayer1->videoWidget(), Qt::RightButton, {}, QPoint(100, 120));
    QTRY_VERIFY(form.right->isVisible());
    QCOMPARE(form.right->pos(), pointer);
    QVERIFY(form.half->isChecked());
    // The menu is hidden so it does not stay open into the next test.
    form.right->hide();
}

void TestPicture::otherButtonsOpenNothing_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestPicture::otherButtonsOpenNothing()
{
    QFETCH(Qt::MouseButton, button);
    QSignalSpy down(m_form->MediaPlayer1, &MediaPlayer::MouseDown);
    QTest::mousePress(m_form->MediaPlayer1->videoWidget(), button, {}, QPoint(50, 50));
    // Left and middle presses still raise MouseDown exactly once; only the menu is held back.
    QCOMPARE(down.count(), 1);
    // Whatever the press queued has run once a call queued after it has.
    bool later = false;
    QMetaObject::invokeMethod(
        m_form.get(), [&later] { later = true; }, Qt::QueuedConnection);
    // later becomes true only when the event loop reaches the queued call.
    QTRY_VERIFY(later);
    QVERIFY(!m_form->right->isVisible());
}

// QTEST_MAIN creates a QApplication, which the widgets and QCursor calls need.
QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
