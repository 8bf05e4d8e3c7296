// The drive list follows the system's mounts. The mount table is read from a stand-in file, and
// real mounts are made in a private mount namespace (a child process of the test's, as root):
// the watcher sees the kernel's own notice of each change.
#include "TestSupport.h"

#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "controls/MountWatcher.h"
#include "player/Form1.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

using namespace TestSupport;

namespace {

// A shell in a mount namespace of its own: what it mounts, only it (and whoever reads its
// /proc/PID/mountinfo) sees.
class PrivateMounts {
public:
    PrivateMounts()
    {
        m_shell.start(QStringLiteral("unshare"),
                      {"-m", "--propagation", "private", "sh", "-c",
                       "echo ready; while read -r line; do eval \"$line\" 2>&1 && echo ok; done"});
        m_ready = m_shell.waitForStarted() && m_shell.waitForReadyRead(15000) &&
                  m_shell.readLine().trimmed() == "ready";
    }
    ~PrivateMounts()
    {
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(15000);
    }
    bool ready() const { return m_ready; }
    QString mountTable() const { return QStringLiteral("/proc/%1/mountinfo").arg(m_shell.processId()); }
    // Runs `command` in the namespace; true once it has succeeded.
    bool run(const QString& command)
    {
        m_shell.write(command.toUtf8() + '\n');
        QByteArray said;
        while (!said.endsWith("ok\n") && m_shell.waitForReadyRead(15000))
            said += m_shell.readAll();
        return said.endsWith("ok\n");
    }
    bool bind(const QString& from, const QString& to)
    {
        return run(QStringLiteral("mount --bind '%1' '%2'").arg(from, to));
    }
    bool unmount(const QString& at) { return run(QStringLiteral("umount '%1'").arg(at)); }

private:
    QProcess m_shell;
    bool m_ready = false;
};

// The test itself in a mount namespace of its own, its mounts private to it: the window sees
// what it mounts, and nothing outside does.
bool inPrivateMountNamespace()
{
    static const bool entered = ::unshare(CLONE_NEWNS) == 0 &&
                                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

bool bind(const QString& from, const QString& to)
{
    return ::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr,
                   MS_BIND, nullptr) == 0;
}

bool unmount(const QString& at)
{
    return ::umount2(QFile::encodeName(at).constData(), 0) == 0;
}

QStringList mountPoints(const QList<Volume>& volumes)
{
    QStringList points;
    for (const Volume& volume : volumes)
        points << volume.mountPoint;
    return points;
}

} // namespace

class TestMounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useFastEngine(); }
    void mountTableIsRead();
    void watcherSeesARealMount();
    void windowFollowsTheMounts();
};

void TestMounts::mountTableIsRead()
{
    QTemporaryDir dir;
    const QString table = dir.filePath("mountinfo");
    makeFile(table,
             "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
             "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
             "30 28 0:26 / /dev/shm rw - tmpfs tmpfs rw\n"
             "40 28 11:0 / /media/cdrom rw shared:7 - iso9660 /dev/sr0 ro\n"
             "41 28 8:17 / /media/user/My\\040Stick rw shared:8 master:2 - vfat /dev/sdb1 rw\n"
             "42 28 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
             "43 28 0:50 / /run/user/1000 rw - tmpfs tmpfs rw\n"
             "44 28 7:0 / /home/user/disc rw - udf /dev/loop0 ro\n"
             "45 28 8:34 / /data rw - ext4 /dev/sdc2 rw\n" // mounted over the one before
             "broken line\n"
             "46 28 8:49 / /mnt/half rw\n");
    const QList<Volume> volumes = SystemVolumeSource(table).volumes();
    QCOMPARE(mountPoints(volumes), QStringList({"/", "/media/user/My Stick", "/data",
                                                "/media/cdrom", "/home/user/disc"}));
    QCOMPARE(volumes[0].device, QStringLiteral("/dev/vda"));
    QCOMPARE(volumes[0].kind, Volume::Kind::Root);
    QCOMPARE(volumes[1].kind, Volume::Kind::Removable);
    QCOMPARE(volumes[2].device, QStringLiteral("/dev/sdc2"));
    QCOMPARE(volumes[2].mountId, 45);
    QCOMPARE(volumes[3].device, QStringLiteral("/dev/sr0"));
    QCOMPARE(volumes[3].kind, Volume::Kind::Optical);
    QCOMPARE(volumes[4].kind, Volume::Kind::Optical);
    // A table that cannot be read leaves the root alone.
    QCOMPARE(mountPoints(SystemVolumeSource(dir.filePath("none")).volumes()), QStringList("/"));
}

void TestMounts::watcherSeesARealMount()
{
    PrivateMounts mounts;
    if (!mounts.ready())
        QSKIP("no private mount namespace here (unshare -m needs root)");
    QTemporaryDir dir;
    const QString from = dir.filePath("stick"), to = dir.filePath("media");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    SystemVolumeSource source(mounts.mountTable());
    MountWatcher watcher(source.mountTable());
    QVERIFY(watcher.isWatching());
    QSignalSpy changed(&watcher, &MountWatcher::changed);

    QVERIFY(mounts.bind(from, to));
    QVERIFY(changed.wait(15000));
    QVERIFY(mountPoints(source.volumes()).contains(to));
    QVERIFY(mounts.unmount(to));
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(!mountPoints(source.volumes()).contains(to));
    // Each change is told once: a change elsewhere is the next one told.
    QVERIFY(mounts.bind(from, to));
    QTRY_COMPARE(changed.count(), 3);
}

void TestMounts::windowFollowsTheMounts()
{
    if (!inPrivateMountNamespace())
        QSKIP("no private mount namespace here (it needs root)");
    QTemporaryDir dir;
    const QString stick = dir.filePath("stick"), other = dir.filePath("other");
    const QString media = dir.filePath("media"), music = media + "/music";
    copyFixture("tone.mp3", stick + "/music/a.mp3");
    copyFixture("tone.mp3", stick + "/music/b.mp3");
    copyFixture("tone.mp2", other + "/music/c.mp2");
    QVERIFY(QDir().mkpath(media));
    // The folders lie on a disk of their own, not on the first drive of the list.
    QVERIFY(bind(dir.path(), dir.path()));
    SystemVolumeSource volumes; // this process's own mount table
    Form1 form(volumes);
    const int drivesBefore = form.Drive1->count();
    const QString startDrive = form.Drive1->drive();

    // A stick put in while the program runs: listed, and the lists stay where they were.
    QVERIFY(bind(stick, media));
    QTRY_COMPARE(form.Drive1->count(), drivesBefore + 1);
    QCOMPARE(form.Drive1->drive(), startDrive);
    QVERIFY(form.Drive1->setDrive(media + '/'));
    QVERIFY(form.Dir1->setPath(music));
    QCOMPARE(form.File1->count(), 2);

    // Another stick at the same place, over the first: the folder is another folder now.
    QSignalSpy playlistChanged(&form, &Form1::playlistChanged);
    QVERIFY(bind(other, media));
    QTRY_COMPARE(form.File1->entryName(0), QStringLiteral("c.mp2"));
    QCOMPARE(form.File1->count(), 1);
    QCOMPARE(form.Dir1->path(), music);
    QCOMPARE(form.Drive1->drive(), media + '/');

    // Both taken out: the folder has vanished with its drive, and the lists move up to the
    // nearest folder left, on the drive that holds it.
    QVERIFY(unmount(media) && unmount(media));
    QTRY_COMPARE(form.Dir1->path(), media);
    QCOMPARE(form.File1->count(), 0);
    QCOMPARE(form.Drive1->count(), drivesBefore);
    QCOMPARE(form.Drive1->drive(), dir.path() + '/');
    QVERIFY(unmount(dir.path()));
}

QTEST_MAIN(TestMounts)
#include "tst_mounts.moc"
