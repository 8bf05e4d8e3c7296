// The real video path as a native Wayland client, under a compositor of its own (weston's
// headless backend): the picture drawn through EGL, frames, the sizes of the picture in the
// player's area and in a window of its own, and the keys and clicks around it.
// The headless compositor has no input devices, so it gives no window the keyboard: input comes
// through Qt's window-system path (QTest on the windows), and the test makes the main window
// active itself, as a compositor does with a window it maps. A Wayland client cannot place its
// window, so only sizes are checked, never positions.
#include "TestSupport.h"

#include "app/Program.h"
#include "media/MediaPlayer.h"
#include "media/VideoSurface.h"
#include "player/Form1.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QtGui/qopenglcontext_platform.h>

using namespace TestSupport;

namespace {

QString focusName()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("<none>");
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pictureIsDrawnThroughEgl();
    void separateWindowAndBack_data();
    void separateWindowAndBack();
    void keysAfterAClickOnThePicture_data();
    void keysAfterAClickOnThePicture();

private:
    Form1& form() const { return m_program->window(); }
    MediaPlayer& player() const { return *form().MediaPlayer1; }
    VideoSurface* surface() const { return qobject_cast<VideoSurface*>(player().videoSurface()); }
    void playVideo();
    // Whether the surface goes on drawing frames: a few more are swapped from now on.
    bool framesKeepComing();

    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    QTemporaryDir m_programFolder;
    int m_ends = 0;
};

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void TestWayland::init()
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
    showActive(form());
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
}

void TestWayland::cleanup()
{
    m_program.reset();
}

void TestWayland::playVideo()
{
    QTest::mouseClick(form().Command2, Qt::LeftButton);
    QVERIFY(waitForPlayback(player()));
    QVERIFY(surface());
    QTRY_VERIFY(surface()->isExposed());
    QVERIFY(framesKeepComing());
}

bool TestWayland::framesKeepComing()
{
    QSignalSpy swaps(surface(), &VideoSurface::frameShown);
    // 25 frames a second: ten of them in well under the wait's 10 s.
    return QTest::qWaitFor([&] { return swaps.size() >= 10; }, 10000);
}

void TestWayland::pictureIsDrawnThroughEgl()
{
    playVideo();
    if (QTest::currentTestFailed())
        return;
    QOpenGLContext* context = surface()->context();
    QVERIFY(context);
    QVERIFY2(context->nativeInterface<QNativeInterface::QEGLContext>(), "not an EGL context");
    // The surface covers the player's area above the control bar.
    const QWidget* video = player().videoWidget();
    QCOMPARE(video->parentWidget(), &player());
    QCOMPARE(surface()->size(), video->size());
    QVERIFY(video->width() > 0 && video->height() > 0);
    QCOMPARE(video->width(), player().width());
    QVERIFY(video->height() < player().height());
}

void TestWayland::separateWindowAndBack_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("leave");
    for (const char* size : {"full", "halfs"}) {
        for (const char* leave : {"Escape", "double-click"})
            QTest::addRow("%s, %s", size, leave) << size << leave;
    }
}

void TestWayland::separateWindowAndBack()
{
    QFETCH(QString, size);
    QFETCH(QString, leave);
    playVideo();
    if (QTest::currentTestFailed())
        return;
    const QSize area = player().videoWidget()->size();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(screen, QSize(1280, 800)); // the compositor's output
    form().findChild<QAction*>(size)->trigger();
    QWidget* window = player().videoWindow();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(player().videoWidget()->window(), window);
    const QSize expected = size == "full" ? screen : screen / 2;
    // Full screen is the compositor's to grant: the size comes with its answer.
    QTRY_COMPARE(window->size(), expected);
    QTRY_COMPARE(surface()->size(), expected);
    QVERIFY(framesKeepComing());
    if (leave == "Escape") {
        // No compositor handed the new window the keyboard: Esc typed in the main window leaves.
        QTest::keyClick(form().windowHandle(), Qt::Key_Escape);
    } else {
        const QPoint middle = QRect(QPoint(0, 0), surface()->size()).center();
        QTest::mouseDClick(surface(), Qt::LeftButton, {}, middle);
    }
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(player().videoWidget()->parentWidget(), &player());
    QTRY_COMPARE(surface()->size(), area);
    QVERIFY(framesKeepComing());
    QCOMPARE(m_ends, 0);
    QTest::keyClick(form().windowHandle(), Qt::Key_Escape); // back in the window, Esc is Exit
    QTRY_COMPARE(m_ends, 1);
}

void TestWayland::keysAfterAClickOnThePicture_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<int>("exits");
    // d is Forward, which takes the focus to its button; Tab steps from the player to the next
    // control of the tab order; Esc is Exit.
    QTest::newRow("left click, d") << Qt::LeftButton << Qt::Key_D << "Command8" << 0;
    QTest::newRow("left click, Tab") << Qt::LeftButton << Qt::Key_Tab << "Drive1" << 0;
    QTest::newRow("left click, Esc") << Qt::LeftButton << Qt::Key_Escape << "" << 1;
    QTest::newRow("right click, d") << Qt::RightButton << Qt::Key_D << "Command8" << 0;
    QTest::newRow("right click, Esc") << Qt::RightButton << Qt::Key_Escape << "" << 1;
}

void TestWayland::keysAfterAClickOnThePicture()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::Key, key);
    QFETCH(QString, focusAfter);
    QFETCH(int, exits);
    playVideo();
    if (QTest::currentTestFailed())
        return;
    form().Command5->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("Command5"));
    const QPoint middle = QRect(QPoint(0, 0), surface()->size()).center();
    QTest::mouseClick(surface(), button, {}, middle);
    if (button == Qt::RightButton) {
        // The popup menu opens at the mouse, over the picture, and Esc closes it alone.
        QTRY_VERIFY(form().right->isVisible());
        QTRY_VERIFY(form().right->windowHandle() && form().right->windowHandle()->isExposed());
        QTest::keyClick(form().right->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!form().right->isVisible());
        QCOMPARE(m_ends, 0);
    }
    QTRY_COMPARE(focusName(), QStringLiteral("MediaPlayer1"));
    QTest::keyClick(form().windowHandle(), key);
    if (exits) {
        QTRY_COMPARE(m_ends, exits);
        return;
    }
    QTRY_COMPARE(focusName(), focusAfter);
    QCOMPARE(m_ends, 0);
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
