// The real video path as a native Wayland client, under a compositor of its own (weston's
// headless backend): the picture drawn through EGL, frames, the sizes of the picture in the
// player's area and in a window of its own, and the keys and clicks around it.
// The headless compositor has no input devices, so it gives no window the keyboard: input comes
// through Qt's window-system path (QTest on the windows), and the test makes the main window
// active itself, as a compositor does with a window it maps. A Wayland client cannot place its
// window, so only sizes are checked, never positions.
// Idle is held off through a stand-in desktop portal on a private session bus.
#include "TestSupport.h"

#include "app/Program.h"
#include "desktop/DesktopIntegration.h"
#include "desktop/ScreenSaverGuard.h"
#include "media/MediaPlayer.h"
#include "media/VideoSurface.h"
#include "player/Form1.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMenu>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QtGui/qopenglcontext_platform.h>

#include <functional>

using namespace TestSupport;

namespace {

QString focusName()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("<none>");
}

const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// One inhibition the portal gave out: closing it ends it.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakeRequest(std::function<void()> closed)
        : m_closed(std::move(closed))
    {
    }

public Q_SLOTS:
    void Close() { m_closed(); }

private:
    std::function<void()> m_closed;
};

// The desktop portal's Inhibit, as small as it gets: each call gets a request of its own, and
// the portal tells which are still open and with which flags they were asked for.
class FakeInhibitPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakeInhibitPortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    QMap<QString, uint> open; // request path -> flags
    int calls = 0;

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString&, uint flags, const QVariantMap&)
    {
        ++calls;
        const QString path = PortalPath + QStringLiteral("/request/%1").arg(calls);
        auto* request = new FakeRequest([this, path] {
            open.remove(path);
            m_bus.unregisterObject(path);
        });
        request->setParent(this);
        m_bus.registerObject(path, request, QDBusConnection::ExportAllSlots);
        open.insert(path, flags);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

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
    void idleHeldOffOnlyWhileAVideoPlaysInSight();
    void idleNotHeldOffForSoundAlone();
    void idleLetGoWhenTheProgramEnds();

private:
    Form1& form() const { return m_program->window(); }
    MediaPlayer& player() const { return *form().MediaPlayer1; }
    VideoSurface* surface() const { return qobject_cast<VideoSurface*>(player().videoSurface()); }
    void playVideo();
    // Whether the surface goes on drawing frames: a few more are swapped from now on.
    bool framesKeepComing();

    // The portal on a connection of its own, as a desktop's would be.
    QDBusConnection m_portalBus{QString()};
    std::unique_ptr<FakeInhibitPortal> m_portal;
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<DesktopIntegration> m_desktop;
    QTemporaryDir m_programFolder;
    int m_ends = 0;
};

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    m_portalBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    m_portal = std::make_unique<FakeInhibitPortal>(m_portalBus);
    QVERIFY(m_portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    QVERIFY(m_portalBus.registerObject(PortalPath, m_portal.get(),
                                       QDBusConnection::ExportAllSlots));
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
    m_program->warmUpPlayerAfterFirstFrame(); // as the program does
    showActive(form());
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
}

void TestWayland::cleanup()
{
    m_desktop.reset();
    m_program.reset();
}

void TestWayland::playVideo()
{
    // The surface's GL is set up before Play. On Wayland the render context comes a round trip
    // with the compositor after the surface first shows, and made while mpv opens the first file
    // (video switched on mid-open) it left the picture stuck on one blank frame about once in
    // 40 first Plays (software GL; more often with softpipe). That fault is open, in the engine's
    // handling of the late render context: this suite tests what comes after it.
    player().setVisible(true);
    QTRY_VERIFY(surface() && surface()->hasRenderer());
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
    QTRY_VERIFY(player().videoWindow());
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
    // d is Forward, which takes the focus to its button; Tab steps from the player into its
    // control bar, the next stop of the tab order; Esc is Exit.
    QTest::newRow("left click, d") << Qt::LeftButton << Qt::Key_D << "Command8" << 0;
    QTest::newRow("left click, Tab") << Qt::LeftButton << Qt::Key_Tab << "positionSlider" << 0;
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

void TestWayland::idleHeldOffOnlyWhileAVideoPlaysInSight()
{
    m_desktop = std::make_unique<DesktopIntegration>(form());
    ScreenSaverGuard& guard = m_desktop->screenSaver();
    const int callsBefore = m_portal->calls;
    playVideo();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(guard.isHolding());
    QTRY_COMPARE(m_portal->open.size(), 1);
    QCOMPARE(m_portal->open.first(), 8u); // idle
    QCOMPARE(m_portal->calls, callsBefore + 1);

    player().togglePause(); // paused
    QTRY_VERIFY(m_portal->open.isEmpty());
    player().togglePause();
    QTRY_COMPARE(m_portal->open.size(), 1);

    player().setVisible(false); // hidden
    QTRY_VERIFY(m_portal->open.isEmpty());
    player().setVisible(true);
    QTRY_COMPARE(m_portal->open.size(), 1);

    player().stop(); // stopped
    QTRY_VERIFY(m_portal->open.isEmpty());
    QVERIFY(!guard.isHolding());
    QTest::mouseClick(form().Command2, Qt::LeftButton);
    QTRY_COMPARE(m_portal->open.size(), 1);

    // A window of its own still shows it, though the main window may be hidden behind it: held
    // while 40 frames (1.6 s, over twice the guard's delay before letting go) are drawn there.
    form().fullScreen();
    QTRY_VERIFY(player().videoWindow() && player().videoWindow()->isVisible());
    QSignalSpy frames(surface(), &VideoSurface::frameShown);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 40, 20000);
    QCOMPARE(m_portal->open.size(), 1);
    form().originalSize();
    QTRY_VERIFY(!player().videoWindow()->isVisible());

    // Out of sight with its window: a Wayland client is never told it is minimised, but the
    // compositor stops showing it, and Qt then counts it as not exposed. Only the compositor
    // brings it back (nothing here can), so this comes last.
    form().showMinimized();
    QTRY_VERIFY(m_portal->open.isEmpty());
    QVERIFY(!guard.isHolding());
}

void TestWayland::idleLetGoWhenTheProgramEnds()
{
    m_desktop = std::make_unique<DesktopIntegration>(form());
    playVideo();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_portal->open.size(), 1);
    m_desktop.reset();
    QTRY_VERIFY(m_portal->open.isEmpty());
}

void TestWayland::idleNotHeldOffForSoundAlone()
{
    m_desktop = std::make_unique<DesktopIntegration>(form());
    copyFixture("long.mp3", m_machine->disk + "/sound/long.mp3");
    const int callsBefore = m_portal->calls;
    player().setVisible(true);
    player().setFileName(m_machine->disk + "/sound/long.mp3");
    QVERIFY(waitForPlayback(player()));
    // Well past the guard's delay before it takes hold.
    QTRY_VERIFY(player().CurrentPosition().value_or(0) > 0.5);
    QVERIFY(!m_desktop->screenSaver().isHolding());
    QCOMPARE(m_portal->calls, callsBefore);
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
