// Start-up and exit on the real window: the settings files dir and sk, byte for byte.
#include "TestSupport.h"

#include "app/AfterFirstFrame.h"
#include "app/Module1.h"
#include "app/Program.h"
#include "app/SettingsFile.h"
#include "app/SettingsLocation.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"
#include "skin/SetSkinCommand.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

QByteArray line(const QString& value)
{
    return '"' + QFile::encodeName(value) + "\"\r\n";
}

// Browses as a user does: the drive first, then the folder.
bool browse(Form1& form, const QString& folder)
{
    form.Drive1->setDrive(form.Drive1->driveForPath(folder));
    return form.Dir1->setPath(folder);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// An installed copy of the program (the settings child) in a temporary top folder: its program
// folder top/usr/bin belongs to root and only root may write there, and the user's home is
// top/home. Run as root, the child runs as user nobody (setpriv); run as an ordinary user, as
// that user.
class InstalledCopy {
public:
    static constexpr uid_t ChildUser = 65534; // nobody, when run as root
    static constexpr uid_t OtherUser = 4242;  // someone else, whom only root can make an owner

    InstalledCopy()
        : bin(top.path() + "/usr/bin")
        , home(top.path() + "/home")
        , config(home + "/.config/tembro-player")
        , music(top.path() + "/Music")
    {
        QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther |
                                              QFile::ReadGroup | QFile::ExeGroup);
        QDir().mkpath(bin);
        QDir().mkpath(home);
        QDir().mkpath(music);
        QFile::copy(SETTINGS_CHILD, bin + "/settings_child");
        ::chmod(QFile::encodeName(bin).constData(), asRoot ? 0755 : 0555);
        giveToChild(home);
    }

    bool canRun() const { return !asRoot || !QStandardPaths::findExecutable("setpriv").isEmpty(); }

    // The entry itself (a link, not what it leads to) becomes the user's who runs the child;
    // run as an ordinary user it is that user's already.
    bool giveToChild(const QString& path) const { return !asRoot || setOwner(path, ChildUser); }
    static bool setOwner(const QString& path, uid_t user)
    {
        return ::lchown(QFile::encodeName(path).constData(), user, user) == 0;
    }

    // A copy in a folder of the user's own, who keeps the settings beside it.
    void makeProgramFolderTheUsers() const
    {
        if (asRoot)
            setOwner(bin, ChildUser);
        else
            ::chmod(QFile::encodeName(bin).constData(), 0755);
    }

    // Starts the child, in the top folder, with the user's home and no XDG_CONFIG_HOME.
    void start(QProcess& child, const QStringList& arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.remove("XDG_CONFIG_HOME");
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(top.path());
        if (asRoot)
            child.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                               bin + "/settings_child"} +
                                       arguments);
        else
            child.start(bin + "/settings_child", arguments);
    }

    // What the child printed, or "failed" when it did not end well.
    QByteArray run(const QStringList& arguments) const
    {
        QProcess child;
        start(child, arguments);
        child.waitForFinished(120000);
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                   ? child.readAllStandardOutput()
                   : QByteArray("failed");
    }

    const bool asRoot = ::geteuid() == 0;
    QTemporaryDir top;
    const QString bin, home, config, music;
};

// ALSA's default device for a child, in a folder of its own (ALSA_CONFIG_PATH): the null device,
// or one that writes into a FIFO which this process holds open and never reads, as a sound
// output does that stopped reading (a network sink gone, a hung device): once the FIFO is full,
// the engine's sound thread waits in a write for ever.
class SoundDevice {
public:
    explicit SoundDevice(bool stopsReading)
    {
        const QString fifo = m_folder.path() + "/fifo";
        if (stopsReading && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
            m_reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        makeFile(configPath(), stopsReading ? "pcm.sink { type null }\n"
                                              "pcm.!default {\n"
                                              "    type file\n"
                                              "    slave.pcm \"sink\"\n"
                                              "    file \"" +
                                                  QFile::encodeName(fifo) +
                                                  "\"\n"
                                                  "    format \"raw\"\n"
                                                  "}\n"
                                            : "pcm.!default { type null }\n");
    }
    ~SoundDevice()
    {
        if (m_reader >= 0)
            ::close(m_reader);
    }
    bool isValid() const { return m_folder.isValid(); }
    QString configPath() const { return m_folder.path() + "/asound.conf"; }

private:
    QTemporaryDir m_folder;
    int m_reader = -1;
};

// Whether one of the process's threads waits in a write into a full pipe.
bool waitsWritingIntoAPipe(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks + '/' + task + "/wchan");
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("pipe_write"))
            return true;
    }
    return false;
}

// The exit child, playing `media` through `device`, its settings in `settings`.
void startExitChild(QProcess& child, const SoundDevice& device, const QString& settings,
                    const QString& media, const QStringList& more = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ALSA_CONFIG_PATH", device.configPath());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(EXIT_CHILD, QStringList{settings, media} + more);
}

} // namespace

class TestStartupExit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useFastEngine(); }
    void init();
    void cleanup();
    void startUpLeavesTheWindowReady();
    void runWithoutChangesWritesNothing();
    void browsingIsRememberedAndRestored();
    void browsingAwayAndBackWritesNothing();
    void skinFolderAloneDoesNotRewriteSk();
    void changedSkinWritesBothValues();
    void brokenOrMissingSkinKeepsTheBuiltIn_data();
    void brokenOrMissingSkinKeepsTheBuiltIn();
    void lastFolderThatNoLongerExists();
    void videoCdFolderIsNotRemembered();
    void hardDiskAsLastDriveStillRemembers();
    void everyExitRouteSavesOnceAndEndsOnce_data();
    void everyExitRouteSavesOnceAndEndsOnce();
    void unwritableProgramFolder();
    void badSettingsFilesDoNotStopStartUp_data();
    void badSettingsFilesDoNotStopStartUp();
    void folderNameTheFormatCannotHold();
    void openChooserClosesWithNothingApplied();
    void oddValuesLoadOrFailAsTheirStep_data();
    void oddValuesLoadOrFailAsTheirStep();
    void settingsFilesThatAreNotRegularFilesAreLeftAlone_data();
    void settingsFilesThatAreNotRegularFilesAreLeftAlone();
    void folderNameThatIsNotUtf8SurvivesStartAndExit();
    void settingsFolder_data();
    void settingsFolder();
    void installedForAllUsersKeepsSettingsPerUser();
    void settingsFolderOthersCouldPlantInIsNotUsed_data();
    void settingsFolderOthersCouldPlantInIsNotUsed();
    void sizeLimitOfFilesFailsTheWritesAlone_data();
    void sizeLimitOfFilesFailsTheWritesAlone();
    void settingsFolderIsJudgedWhereItIsWritten_data();
    void settingsFolderIsJudgedWhereItIsWritten();
    void settingsBesideAnInstalledProgramAreTheDefaults_data();
    void settingsBesideAnInstalledProgramAreTheDefaults();
    void installedCopyReadsTheDefaultsBesideItAndNeverWritesThere();
    void exitEndsWithinItsDeadlineWhateverTheSoundOutputDoes_data();
    void exitEndsWithinItsDeadlineWhateverTheSoundOutputDoes();
    void secondSignalEndsAtOnce();
    void warmUpStepRunsOnceAfterTheFirstFrame_data();
    void warmUpStepRunsOnceAfterTheFirstFrame();

private:
    std::unique_ptr<Program> start(const VolumeSource* volumes = nullptr);
    std::unique_ptr<FakeMachine> m_machine;
    QTemporaryDir m_program;
    QString m_dir, m_sk;
    int m_ends = 0;
};

void TestStartupExit::init()
{
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    m_machine = std::make_unique<FakeMachine>();
    // The working folder, where the lists stand before anything is restored: the Video CD.
    QDir::setCurrent(m_machine->videoCd);
    QDir().mkpath(m_machine->disk + "/Music");
    QDir().mkpath(m_machine->disk + "/Video, new");
    m_dir = m_program.path() + "/dir";
    m_sk = m_program.path() + "/sk";
    QFile::remove(m_dir);
    QFile::remove(m_sk);
    m_ends = 0;
}

void TestStartupExit::cleanup()
{
    QDir::setCurrent(QDir::tempPath());
}

std::unique_ptr<Program> TestStartupExit::start(const VolumeSource* volumes)
{
    return std::make_unique<Program>(m_program.path(), volumes ? *volumes : *m_machine->volumes,
                                     [this] { ++m_ends; });
}

void TestStartupExit::startUpLeavesTheWindowReady()
{
    QFile dir(m_dir);
    QVERIFY(dir.open(QIODevice::WriteOnly));
    dir.write(line(m_machine->disk + "/Music"));
    dir.close();
    auto program = start();
    Form1& form = program->window();
    QCOMPARE(form.DirFilePath, m_program.path() + "/dir");
    QCOMPARE(form.SkinFilePath, m_program.path() + "/sk");
    QCOMPARE(form.LastFolder, m_machine->disk + "/Music");
    QCOMPARE(form.Drive1->drive(), m_machine->disk + "/");
    QCOMPARE(form.Dir1->path(), m_machine->disk + "/Music");
    QCOMPARE(form.StartFolder, m_machine->disk + "/Music");
    QVERIFY(form.MediaPlayer1->isHidden());
    QVERIFY(form.ori->isChecked());
    QVERIFY(!form.full->isChecked() && !form.half->isChecked() && !form.halfs->isChecked());
    showActive(form);
    QCOMPARE(QApplication::focusWidget(), form.Drive1); // the first control that can take it
}

void TestStartupExit::runWithoutChangesWritesNothing()
{
    auto program = start();
    QCOMPARE(program->window().Dir1->path(), m_machine->videoCd + "/"); // the working folder
    QTest::mouseClick(program->window().Command7, Qt::LeftButton);
    QCOMPARE(m_ends, 1);
    QVERIFY(!QFile::exists(m_dir));
    QVERIFY(!QFile::exists(m_sk));
}

void TestStartupExit::browsingIsRememberedAndRestored()
{
    const QString video = m_machine->disk + "/Video, new";
    {
        auto program = start();
        QVERIFY(browse(program->window(), video));
        program->exit();
    }
    QCOMPARE(contents(m_dir), line(video));
    QVERIFY(!QFile::exists(m_sk));
    auto next = start();
    QCOMPARE(next->window().Dir1->path(), video);
    QCOMPARE(next->window().StartFolder, video);
}

void TestStartupExit::browsingAwayAndBackWritesNothing()
{
    auto program = start();
    const QString startFolder = program->window().Dir1->path();
    QVERIFY(program->window().Dir1->setPath(m_machine->disk + "/Music"));
    QVERIFY(program->window().Dir1->setPath(startFolder));
    program->exit();
    QVERIFY(!QFile::exists(m_dir));
}

void TestStartupExit::skinFolderAloneDoesNotRewriteSk()
{
    auto program = start();
    Module1::SkinFolder = m_machine->disk; // as Cancel in the chooser does
    program->exit();
    QVERIFY(!QFile::exists(m_sk));
}

void TestStartupExit::changedSkinWritesBothValues()
{
    const QString picture = m_machine->disk + "/sunset.bmp";
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    {
        auto program = start();
        Module1::SkinPath = picture;
        Module1::SkinFolder = m_machine->disk;
        program->exit();
    }
    QCOMPARE(contents(m_sk), line(picture) + line(m_machine->disk));
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    auto next = start();
    QCOMPARE(Module1::SkinPath, picture);
    QCOMPARE(Module1::SkinFolder, m_machine->disk);
    QCOMPARE(next->window().StartSkinPath, picture);
    QCOMPARE(next->window().skin().size(), QSize(40, 30));
    // Back to the built-in skin: an empty first line.
    Module1::SkinPath.clear();
    next->exit();
    QCOMPARE(contents(m_sk), QByteArray("\"\"\r\n") + line(m_machine->disk));
}

void TestStartupExit::brokenOrMissingSkinKeepsTheBuiltIn_data()
{
    QTest::addColumn<QByteArray>("pictureBytes"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("hello, I am text");
    QTest::newRow("damaged jpeg") << QByteArray::fromHex("ffd8ffe000104a46494600") + "garbage";
}

void TestStartupExit::brokenOrMissingSkinKeepsTheBuiltIn()
{
    QFETCH(QByteArray, pictureBytes);
    const QString picture = m_machine->disk + "/skin.jpg";
    if (!pictureBytes.isEmpty())
        makeFile(picture, pictureBytes);
    const QByteArray sk = line(picture) + line(m_machine->disk);
    makeFile(m_sk, sk);
    auto program = start();
    QCOMPARE(Module1::SkinPath, picture);
    QCOMPARE(program->window().skin().size(), QSize(768, 512)); // the built-in skin
    program->exit();
    QCOMPARE(contents(m_sk), sk); // not rewritten
}

void TestStartupExit::lastFolderThatNoLongerExists()
{
    makeFile(m_dir, line(m_machine->disk + "/gone"));
    auto program = start();
    // The drive is selected and moves the lists to its root; the folder step is skipped.
    QCOMPARE(program->window().Drive1->drive(), m_machine->disk + "/");
    QCOMPARE(program->window().Dir1->path(), m_machine->disk + "/");
    QCOMPARE(program->window().StartFolder, m_machine->disk + "/");
}

void TestStartupExit::videoCdFolderIsNotRemembered()
{
    makeFile(m_dir, line(m_machine->disk + "/Music"));
    auto program = start();
    QTest::mouseClick(program->window().Command1, Qt::LeftButton); // Play VCD
    QCOMPARE(program->window().Dir1->path(), m_machine->videoCd + "/MPEGAV");
    program->exit();
    QCOMPARE(contents(m_dir), line(m_machine->disk + "/Music"));
}

void TestStartupExit::hardDiskAsLastDriveStillRemembers()
{
    // On a machine whose last drive is a hard disk, folder changes there are remembered.
    makeFile(m_dir, line(m_machine->disk + "/Music"));
    auto program = start(m_machine->diskLastVolumes.get());
    QCOMPARE(program->window().Drive1->currentIndex(), program->window().Drive1->count() - 1);
    QVERIFY(program->window().Dir1->setPath(m_machine->disk + "/Video, new"));
    program->exit();
    QCOMPARE(contents(m_dir), line(m_machine->disk + "/Video, new"));
}

void TestStartupExit::everyExitRouteSavesOnceAndEndsOnce_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Exit button") << "button";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Alt+E") << "alt";
    QTest::newRow("close box") << "close";
}

void TestStartupExit::everyExitRouteSavesOnceAndEndsOnce()
{
    QFETCH(QString, route);
    auto program = start();
    Form1& form = program->window();
    showActive(form);
    QVERIFY(browse(form, m_machine->disk + "/Music"));
    if (route == "button")
        QTest::mouseClick(form.Command7, Qt::LeftButton);
    else if (route == "esc")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else if (route == "alt")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    else
        form.close();
    QTRY_COMPARE(m_ends, 1);
    QCOMPARE(contents(m_dir), line(m_machine->disk + "/Music"));
    // Whatever comes after, Exit does not run a second time: a later change is not saved.
    QFile::remove(m_dir);
    form.close();
    QTest::mouseClick(form.Command7, Qt::LeftButton);
    QCOMPARE(m_ends, 1);
    QVERIFY(!QFile::exists(m_dir));
    QVERIFY(program->hasExited());
}

void TestStartupExit::unwritableProgramFolder()
{
    QTemporaryDir parent;
    makeFile(parent.path() + "/plain-file");
    // The program folder lies "inside" a plain file: nothing can be written there, even as root.
    Program program(parent.path() + "/plain-file", *m_machine->volumes, [this] { ++m_ends; });
    QVERIFY(program.window().Dir1->setPath(m_machine->disk + "/Music"));
    Module1::SkinPath = QStringLiteral("/some/skin.jpg");
    program.exit();
    QCOMPARE(m_ends, 1);
}

void TestStartupExit::badSettingsFilesDoNotStopStartUp_data()
{
    QTest::addColumn<QByteArray>("dirBytes");
    QTest::addColumn<QByteArray>("skBytes");
    QTest::addColumn<QString>("skinPath");
    QTest::addColumn<QString>("skinFolder");
    QTest::newRow("empty files") << QByteArray() << QByteArray() << ""
                                 << "";
    QTest::newRow("binary garbage")
        << QByteArray("\x00\x01\xfe\xff\x7f", 5) << QByteArray("\xff\xfe\x00", 3)
        << LocalFiles::decode(QByteArray("\xff\xfe\x00", 3)) << "";
    QTest::newRow("no closing quote")
        << QByteArray("\"/nowhere") << QByteArray("\"/a.jpg") << "/a.jpg"
        << "";
    QTest::newRow("sk with one value")
        << QByteArray() << QByteArray("\"/pic.bmp\"\r\n") << "/pic.bmp"
        << "";
}

void TestStartupExit::badSettingsFilesDoNotStopStartUp()
{
    QFETCH(QByteArray, dirBytes);
    QFETCH(QByteArray, skBytes);
    QFETCH(QString, skinPath);
    QFETCH(QString, skinFolder);
    makeFile(m_dir, dirBytes);
    makeFile(m_sk, skBytes);
    auto program = start();
    QCOMPARE(Module1::SkinPath, skinPath);
    QCOMPARE(Module1::SkinFolder, skinFolder);
    QCOMPARE(program->window().Dir1->path(), m_machine->videoCd + "/"); // where it was created
    QCOMPARE(program->window().skin().size(), QSize(768, 512));
}

void TestStartupExit::folderNameTheFormatCannotHold()
{
    const QString quoted = m_machine->disk + "/say \"hi\"";
    QDir().mkpath(quoted);
    makeFile(m_dir, line(m_machine->disk + "/Music"));
    auto program = start();
    QVERIFY(program->window().Dir1->setPath(quoted));
    program->exit();
    QCOMPARE(m_ends, 1);
    QCOMPARE(contents(m_dir), line(m_machine->disk + "/Music")); // kept, not corrupted
}

void TestStartupExit::openChooserClosesWithNothingApplied()
{
    auto program = start();
    QTest::mouseClick(program->window().Command10, Qt::LeftButton);
    QPointer<frmskin> chooser = program->setSkin().chooser();
    QVERIFY(chooser && chooser->isVisible());
    program->exit();
    QVERIFY(chooser.isNull());
    QVERIFY(!QFile::exists(m_sk));
    QCOMPARE(Module1::SkinFolder, QString());
}

void TestStartupExit::oddValuesLoadOrFailAsTheirStep_data()
{
    // "@fifo" stands for a FIFO with no writer in the program folder.
    QTest::addColumn<QByteArray>("dirValue");
    QTest::addColumn<QByteArray>("skValue");
    QTest::addColumn<QString>("folder"); // below the working folder (the Video CD's root)
    QTest::addColumn<QSize>("skinSize");
    const QSize builtIn(768, 512), sky = QImage(fixture("pictures/sky.jpg")).size();
    QTest::newRow("relative folder")
        << QByteArray("MPEGAV") << QByteArray() << "/MPEGAV" << builtIn;
    QTest::newRow("dot") << QByteArray(".") << QByteArray() << "/" << builtIn;
    QTest::newRow("tilde is no home") << QByteArray("~/x") << QByteArray() << "/" << builtIn;
    QTest::newRow("folder is a fifo") << QByteArray("@fifo") << QByteArray() << "/" << builtIn;
    QTest::newRow("folder is a device")
        << QByteArray("/dev/zero") << QByteArray() << "/" << builtIn;
    QTest::newRow("relative picture") << QByteArray() << QByteArray("sky.jpg") << "/" << sky;
    QTest::newRow("picture is a fifo") << QByteArray() << QByteArray("@fifo") << "/" << builtIn;
    QTest::newRow("picture is a device")
        << QByteArray() << QByteArray("/dev/zero") << "/" << builtIn;
    QTest::newRow("picture is a folder") << QByteArray() << QByteArray(".") << "/" << builtIn;
    QTest::newRow("picture missing, another suffix beside it")
        << QByteArray() << QByteArray("sky") << "/" << builtIn;
}

// Every value loads at once or fails as its step: nothing waits, nothing walks without end.
void TestStartupExit::oddValuesLoadOrFailAsTheirStep()
{
    QFETCH(QByteArray, dirValue);
    QFETCH(QByteArray, skValue);
    QFETCH(QString, folder);
    QFETCH(QSize, skinSize);
    const QByteArray fifo = QFile::encodeName(m_program.path() + "/fifo");
    ::unlink(fifo.constData());
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QFile::copy(fixture("pictures/sky.jpg"), m_machine->videoCd + "/sky.jpg");
    const auto value = [&](QByteArray v) { return v == "@fifo" ? fifo : v; };
    if (!dirValue.isEmpty())
        makeFile(m_dir, SettingsFile::encode({value(dirValue)}));
    if (!skValue.isEmpty())
        makeFile(m_sk, SettingsFile::encode({value(skValue), "."}));
    auto program = start();
    QCOMPARE(program->window().Dir1->path(), m_machine->videoCd + folder);
    QCOMPARE(program->window().skin().size(), skinSize);
    QCOMPARE(LocalFiles::encode(Module1::SkinPath), value(skValue));
    program->exit();
    // Nothing changed, so nothing is rewritten: the values stay as they were, relative or not.
    if (!dirValue.isEmpty())
        QCOMPARE(contents(m_dir), SettingsFile::encode({value(dirValue)}));
    QVERIFY(QFile::remove(m_program.path() + "/fifo"));
}

void TestStartupExit::settingsFilesThatAreNotRegularFilesAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("links to a file of the user's") << "link";
    QTest::newRow("links to /dev/null") << "device";
    QTest::newRow("fifos") << "fifo";
    QTest::newRow("folders") << "folder";
}

void TestStartupExit::settingsFilesThatAreNotRegularFilesAreLeftAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir elsewhere;
    const QString letter = elsewhere.path() + "/letter.txt";
    const QByteArray words = line(m_machine->disk + "/Music");
    makeFile(letter, words);
    for (const QString& path : {m_dir, m_sk}) {
        if (kind == "link")
            QVERIFY(QFile::link(letter, path));
        else if (kind == "device")
            QVERIFY(QFile::link("/dev/null", path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(path));
    }
    auto program = start();
    QVERIFY(browse(program->window(), m_machine->disk + "/Video, new"));
    Module1::SkinPath = m_machine->disk + "/new.jpg";
    program->exit();
    QCOMPARE(m_ends, 1);
    for (const QString& path : {m_dir, m_sk}) {
        QCOMPARE(LocalFiles::kindOfEntry(path), kind == "fifo" || kind == "link" || kind == "device"
                                                    ? LocalFiles::Kind::Other
                                                    : LocalFiles::Kind::Folder);
        QCOMPARE(QFile::symLinkTarget(path), kind == "link"     ? letter
                                             : kind == "device" ? QString("/dev/null")
                                                                : QString());
        ::unlink(QFile::encodeName(path).constData());
        ::rmdir(QFile::encodeName(path).constData());
    }
    QCOMPARE(contents(letter), words);
    QCOMPARE(QDir(m_program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
}

void TestStartupExit::folderNameThatIsNotUtf8SurvivesStartAndExit()
{
    // "Café" in Latin-1, as an old music collection names it.
    const QByteArray latin1 = QFile::encodeName(m_machine->disk) + "/Caf\xe9";
    QCOMPARE(::mkdir(latin1.constData(), 0755), 0);
    {
        makeFile(m_dir, line(m_machine->disk + "/Music"));
        auto program = start();
        QVERIFY(browse(program->window(), LocalFiles::decode(latin1)));
        program->exit();
    }
    QCOMPARE(contents(m_dir), '"' + latin1 + "\"\r\n");
    auto next = start();
    QCOMPARE(LocalFiles::encode(next->window().Dir1->path()), latin1);
    next->exit();
    QCOMPARE(contents(m_dir), '"' + latin1 + "\"\r\n");
    ::rmdir(latin1.constData());
}

void TestStartupExit::settingsFolder_data()
{
    QTest::addColumn<QString>("programFolder"); // "@writable", "@unwritable"
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("defaults"); // read where the user has no file, never written
    QTest::newRow("own copy") << "@writable"
                              << "/cfg"
                              << "/home/u"
                              << "@writable"
                              << "";
    QTest::newRow("installed") << "@unwritable"
                               << "/cfg"
                               << "/home/u"
                               << "/cfg/tembro-player"
                               << "@unwritable";
    QTest::newRow("installed, XDG_CONFIG_HOME unset") << "@unwritable"
                                                      << ""
                                                      << "/home/u"
                                                      << "/home/u/.config/tembro-player"
                                                      << "@unwritable";
    QTest::newRow("installed, XDG_CONFIG_HOME relative") << "@unwritable"
                                                         << "cfg"
                                                         << "/home/u"
                                                         << "/home/u/.config/tembro-player"
                                                         << "@unwritable";
    QTest::newRow("installed, no home at all") << "@unwritable"
                                               << ""
                                               << ""
                                               << ""
                                               << "@unwritable";
}

void TestStartupExit::settingsFolder()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QFETCH(QString, defaults);
    // A folder nobody can write into, root included: its path runs through a regular file.
    makeFile(m_program.path() + "/plain-file");
    const auto resolve = [&](QString s) {
        return s.replace("@writable", m_program.path())
            .replace("@unwritable", m_program.path() + "/plain-file/bin");
    };
    const SettingsFolders folders =
        SettingsLocation::settingsFolder(resolve(programFolder), xdgConfigHome, home);
    QCOMPARE(folders.own, resolve(expected));
    QCOMPARE(folders.defaults, resolve(defaults));
    QFile::remove(m_program.path() + "/plain-file");
}

// An installed copy, run by an ordinary user, keeps the settings in the user's configuration.
void TestStartupExit::installedForAllUsersKeepsSettingsPerUser()
{
    const InstalledCopy copy;
    if (!copy.canRun())
        QSKIP("setpriv is needed to run the child as an ordinary user");
    const QString top = copy.top.path(), config = copy.config;
    QCOMPARE(copy.run({copy.music}), ("settings " + config + "\nstart " + top + "\n").toUtf8());
    QCOMPARE(contents(config + "/dir"), line(copy.music));
    QCOMPARE(QDir(copy.bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"settings_child"});
    QCOMPARE(modeOf(config), 0700);
    QCOMPARE(modeOf(config + "/dir"), 0600);
    // The next run reads them back.
    QCOMPARE(copy.run({}), ("settings " + config + "\nstart " + copy.music + "\n").toUtf8());

    // A copy in a folder of one's own keeps them beside it, as always.
    QDir(copy.home + "/.config").removeRecursively();
    copy.makeProgramFolderTheUsers();
    QCOMPARE(copy.run({copy.music}), ("settings " + copy.bin + "\nstart " + top + "\n").toUtf8());
    QCOMPARE(contents(copy.bin + "/dir"), line(copy.music));
    QVERIFY(!QFile::exists(copy.home + "/.config"));
}

void TestStartupExit::settingsFolderOthersCouldPlantInIsNotUsed_data()
{
    QTest::addColumn<QString>("owner"); // of the folder: "user" (who runs the child) or "other"
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("link"); // who owns a link to the folder elsewhere; "" no link
    QTest::addColumn<bool>("used");
    QTest::newRow("own, 0700") << "user" << 0700 << "" << true;
    QTest::newRow("own, others may read (0755)") << "user" << 0755 << "" << true;
    QTest::newRow("own, the group may write (0770)") << "user" << 0770 << "" << false;
    QTest::newRow("own, others may write (0703)") << "user" << 0703 << "" << false;
    QTest::newRow("own, 0777") << "user" << 0777 << "" << false;
    QTest::newRow("another user's, 0777") << "other" << 0777 << "" << false;
    QTest::newRow("another user's, 0755") << "other" << 0755 << "" << false;
    // A link is no folder of one's own, whoever made it: what it leads to can change under the
    // run's feet, and the folder judged would not be the folder written.
    QTest::newRow("link to an own folder, 0700") << "user" << 0700 << "user" << false;
    QTest::newRow("link to an own folder, 0777") << "user" << 0777 << "user" << false;
    QTest::newRow("link to another user's folder, 0777") << "other" << 0777 << "user" << false;
    QTest::newRow("another user's link to an own folder") << "user" << 0700 << "other" << false;
}

// An installed copy's settings folder that another user could have filled or could replace
// files in is neither read nor written: the run starts with the built-in values. One that is the
// user's alone is used, and its files become the user's alone, whatever mode they had.
void TestStartupExit::settingsFolderOthersCouldPlantInIsNotUsed()
{
    QFETCH(QString, owner);
    QFETCH(int, mode);
    QFETCH(QString, link);
    QFETCH(bool, used);
    const InstalledCopy copy;
    if (!copy.canRun())
        QSKIP("setpriv is needed to run the child as an ordinary user");
    if (!copy.asRoot && (owner == "other" || link == "other"))
        QSKIP("only root can give a folder to another user");
    const auto own = [&](const QString& path, const QString& who) {
        return who == "user" ? copy.giveToChild(path)
                             : InstalledCopy::setOwner(path, InstalledCopy::OtherUser);
    };
    const QString top = copy.top.path();
    const QString folder = link.isEmpty() ? copy.config : top + "/elsewhere";
    QVERIFY(QDir().mkpath(copy.home + "/.config"));
    QVERIFY(copy.giveToChild(copy.home + "/.config"));
    QVERIFY(QDir().mkpath(folder));
    // A folder list that would open where someone else wants it to (say, /etc), writable by all.
    const QString planted = top + "/planted";
    QVERIFY(QDir().mkpath(planted));
    makeFile(folder + "/dir", line(planted));
    QCOMPARE(::chmod(QFile::encodeName(folder + "/dir").constData(), 0666), 0);
    QVERIFY(own(folder + "/dir", owner));
    QVERIFY(own(folder, owner));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    if (!link.isEmpty()) {
        QVERIFY(QFile::link(folder, copy.config));
        QVERIFY(own(copy.config, link));
    }

    const QByteArray printed = copy.run({copy.music, "/skin.jpg"});
    if (used) {
        QCOMPARE(printed, ("settings " + copy.config + "\nstart " + planted + "\n").toUtf8());
        QCOMPARE(contents(folder + "/dir"), line(copy.music));
        QCOMPARE(contents(folder + "/sk"), line("/skin.jpg") + line(""));
        QCOMPARE(modeOf(folder + "/dir"), 0600);
        QCOMPARE(modeOf(folder + "/sk"), 0600);
    } else {
        QCOMPARE(printed, ("settings \nstart " + top + "\n").toUtf8());
        QCOMPARE(contents(folder + "/dir"), line(planted));
        QCOMPARE(modeOf(folder + "/dir"), 0666);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList{"dir"});
    }
    QCOMPARE(QDir(copy.bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"settings_child"});
}

void TestStartupExit::sizeLimitOfFilesFailsTheWritesAlone_data()
{
    QTest::addColumn<int>("limit"); // bytes a file may grow to
    QTest::addColumn<bool>("errorsToAFile");
    QTest::addColumn<bool>("skSaved");
    QTest::newRow("no byte, error output to a file") << 0 << true << false;
    QTest::newRow("no byte") << 0 << false << false;
    QTest::newRow("dir too long, sk fits") << 20 << false << true;
}

// Under a size limit of files (`ulimit -f`) a write past it fails with EFBIG: each such write
// fails as a write, and the program goes on to its end. The limit's signal, SIGXFSZ, would
// otherwise end it at the first write, leaving a temporary file behind and sk unsaved.
void TestStartupExit::sizeLimitOfFilesFailsTheWritesAlone()
{
    QFETCH(int, limit);
    QFETCH(bool, errorsToAFile);
    QFETCH(bool, skSaved);
    const InstalledCopy copy;
    if (!copy.canRun())
        QSKIP("setpriv is needed to run the child as an ordinary user");
    copy.makeProgramFolderTheUsers();
    const QString top = copy.top.path(), dir = copy.bin + "/dir", sk = copy.bin + "/sk";
    const QByteArray oldSk = line("/old.jpg") + line("/o"), newSk = line("/s.jpg") + line("/o");
    makeFile(dir, line(top));
    makeFile(sk, oldSk);
    QVERIFY(line(copy.music).size() > limit && (!skSaved || newSk.size() <= limit));

    QProcess child;
    child.setChildProcessModifier([limit] {
        const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::signal(SIGXFSZ, SIG_DFL); // as a shell starts it
    });
    if (errorsToAFile)
        child.setStandardErrorFile(top + "/errors.txt");
    copy.start(child, {copy.music, "/s.jpg"});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit); // not ended by a signal
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(),
             ("settings " + copy.bin + "\nstart " + top + "\n").toUtf8());
    QCOMPARE(contents(dir), line(top)); // the old one, whole
    QCOMPARE(contents(sk), skSaved ? newSk : oldSk);
    // No temporary file is left behind.
    QCOMPARE(QDir(copy.bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"dir", "settings_child", "sk"}));
}

void TestStartupExit::settingsFolderIsJudgedWhereItIsWritten_data()
{
    // What becomes of the per-user folder while the installed copy runs; it was missing at
    // start-up (and so would be made at exit), or the user's own (0700) when "swapped".
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("written");
    QTest::newRow("made by the user, 0700") << "own 0700" << true;
    QTest::newRow("made by the user, the group may write") << "own 0770" << false;
    QTest::newRow("made by another user, 0777") << "other 0777" << false;
    QTest::newRow("made as a link to another user's folder, 0777") << "link other 0777" << false;
    QTest::newRow("the user's own swapped for a link to it") << "swapped" << false;
}

// An installed copy's settings folder is judged on the descriptor it is written through, at
// exit: one that another user made or replaced since start-up is not written into, and nothing
// is left in it, not even a temporary file.
void TestStartupExit::settingsFolderIsJudgedWhereItIsWritten()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, written);
    const InstalledCopy copy;
    if (!copy.canRun())
        QSKIP("setpriv is needed to run the child as an ordinary user");
    if (!copy.asRoot && meanwhile.contains("other"))
        QSKIP("only root can give a folder to another user");
    const QString top = copy.top.path(), config = copy.config;
    QVERIFY(QDir().mkpath(copy.home + "/.config"));
    QVERIFY(copy.giveToChild(copy.home + "/.config"));
    // Where the settings end up, when a link leads elsewhere.
    const QString folder = meanwhile.startsWith("link") ? top + "/elsewhere"
                           : meanwhile == "swapped"     ? config + ".real"
                                                        : config;
    if (meanwhile == "swapped") {
        QVERIFY(QDir().mkpath(config));
        QVERIFY(copy.giveToChild(config));
    }

    QProcess child;
    copy.start(child, {"--wait", copy.music, "/skin.jpg"});
    QByteArray printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += child.readAllStandardOutput()).count('\n') == 2, 60000);
    QCOMPARE(printed, ("settings " + config + "\nstart " + top + "\n").toUtf8());

    const auto own = [&](const QString& path, const QString& who) {
        return who == "other" ? InstalledCopy::setOwner(path, InstalledCopy::OtherUser)
                              : copy.giveToChild(path);
    };
    if (meanwhile == "swapped") {
        QVERIFY(QFile::rename(config, folder));
        QVERIFY(QFile::link(folder, config));
        QVERIFY(copy.giveToChild(config));
    } else {
        const QStringList parts = meanwhile.split(' ');
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(own(folder, parts.at(parts.size() - 2)));
        QCOMPARE(
            ::chmod(QFile::encodeName(folder).constData(), mode_t(parts.last().toInt(nullptr, 8))),
            0);
        if (parts.first() == "link") {
            QVERIFY(QFile::link(folder, config));
            QVERIFY(copy.giveToChild(config));
        }
    }
    child.write("\n");
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot);
    if (written) {
        QCOMPARE(contents(folder + "/dir"), line(copy.music));
        QCOMPARE(left, (QStringList{"dir", "sk"}));
    } else {
        QCOMPARE(left, QStringList());
    }
}

void TestStartupExit::settingsBesideAnInstalledProgramAreTheDefaults_data()
{
    QTest::addColumn<bool>("ownDir"); // the user has a dir of their own
    QTest::addColumn<bool>("ownSk");
    QTest::newRow("the user has none yet") << false << false;
    QTest::newRow("the user's dir wins, the skin is the default") << true << false;
    QTest::newRow("the user's own both") << true << true;
}

// Settings files beside an installed program (a site's defaults, a read-only bind mount) are
// read for the files the user has none of yet, and never written: what changes goes to the
// user's own folder.
void TestStartupExit::settingsBesideAnInstalledProgramAreTheDefaults()
{
    QFETCH(bool, ownDir);
    QFETCH(bool, ownSk);
    QTemporaryDir top;
    const QString bin = top.path() + "/bin", own = top.path() + "/config";
    const QString music = m_machine->disk + "/Music", video = m_machine->disk + "/Video, new";
    const QString sitePicture = m_machine->disk + "/site.bmp",
                  ownPicture = m_machine->disk + "/own.bmp";
    QImage(40, 30, QImage::Format_RGB32).save(sitePicture);
    QImage(20, 10, QImage::Format_RGB32).save(ownPicture);
    QVERIFY(QDir().mkpath(bin));
    const QByteArray siteDir = line(music), siteSk = line(sitePicture) + line(m_machine->disk);
    makeFile(bin + "/dir", siteDir);
    makeFile(bin + "/sk", siteSk);
    if (ownDir || ownSk)
        QCOMPARE(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
    if (ownDir)
        makeFile(own + "/dir", line(video));
    if (ownSk)
        makeFile(own + "/sk", line(ownPicture) + line(m_machine->root.path()));

    SettingsFolders folders;
    folders.own = own;
    folders.ownTrust = FolderHandle::Trust::OwnNobodyElseWrites;
    folders.defaults = bin;
    {
        Program program(folders, *m_machine->volumes, [this] { ++m_ends; });
        QCOMPARE(program.window().Dir1->path(), ownDir ? video : music);
        QCOMPARE(Module1::SkinPath, ownSk ? ownPicture : sitePicture);
        QCOMPARE(Module1::SkinFolder, ownSk ? m_machine->root.path() : m_machine->disk);
        QCOMPARE(program.window().skin().size(), ownSk ? QSize(20, 10) : QSize(40, 30));
        QVERIFY(browse(program.window(), ownDir ? music : video));
        Module1::SkinPath.clear();
        program.exit();
    }
    QCOMPARE(contents(bin + "/dir"), siteDir);
    QCOMPARE(contents(bin + "/sk"), siteSk);
    QCOMPARE(contents(own + "/dir"), line(ownDir ? music : video));
    QCOMPARE(contents(own + "/sk"),
             QByteArray("\"\"\r\n") + line(ownSk ? m_machine->root.path() : m_machine->disk));
    QCOMPARE(modeOf(own), 0700);
}

// The same with a real installed copy, run by an ordinary user: the program's folder holds a
// dir but cannot be written.
void TestStartupExit::installedCopyReadsTheDefaultsBesideItAndNeverWritesThere()
{
    const InstalledCopy copy;
    if (!copy.canRun())
        QSKIP("setpriv is needed to run the child as an ordinary user");
    const QString top = copy.top.path(), config = copy.config;
    const QString other = top + "/Other";
    QVERIFY(QDir().mkpath(other));
    makeFile(copy.bin + "/dir", line(copy.music));
    ::chmod(QFile::encodeName(copy.bin + "/dir").constData(), 0444);
    // Nothing of the user's yet: the default, and nothing written.
    QCOMPARE(copy.run({}), ("settings " + config + "\nstart " + copy.music + "\n").toUtf8());
    QVERIFY(!QFile::exists(config));
    // A change goes to the user's own folder.
    QCOMPARE(copy.run({other}), ("settings " + config + "\nstart " + copy.music + "\n").toUtf8());
    QCOMPARE(contents(config + "/dir"), line(other));
    // From then on the user's own wins.
    QCOMPARE(copy.run({}), ("settings " + config + "\nstart " + other + "\n").toUtf8());
    QCOMPARE(contents(copy.bin + "/dir"), line(copy.music));
    QCOMPARE(QDir(copy.bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"dir", "settings_child"}));
}

void TestStartupExit::exitEndsWithinItsDeadlineWhateverTheSoundOutputDoes_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the Exit button
    QTest::addColumn<bool>("outputStopsReading");
    const QList<QPair<const char*, int>> routes = {
        {"the Exit button", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const bool stops : {false, true}) {
        for (const auto& [route, number] : routes)
            QTest::addRow("%s, a sound output that %s", route, stops ? "stopped reading" : "plays")
                << number << stops;
    }
}

// A logout's signals end the run as Exit does (the settings saved), and every exit ends the
// process within its deadline, even with the engine's sound thread stuck in a write that never
// returns (its teardown would wait for that thread for ever).
void TestStartupExit::exitEndsWithinItsDeadlineWhateverTheSoundOutputDoes()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, outputStopsReading);
    const SoundDevice device(outputStopsReading);
    QVERIFY(device.isValid());
    QTemporaryDir work;
    const QString settings = work.path() + "/settings", media = work.path() + "/Music, old";
    QVERIFY(QDir().mkpath(settings));
    copyFixture("long.mp3", media + "/long.mp3");
    QProcess child;
    startExitChild(child, device, settings, media + "/long.mp3");
    QByteArray printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += child.readAllStandardOutput()).contains("playing\n"),
                             60000);
    if (outputStopsReading)
        QTRY_VERIFY_WITH_TIMEOUT(waitsWritingIntoAPipe(child.processId()), 60000);
    if (signalNumber)
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
    else
        child.write("exit\n");
    QVERIFY2(child.waitForFinished(60000), "the process did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(contents(settings + "/dir"), line(media));
}

// A second signal ends the process at once, even when the window's thread is held up and the
// first one's Exit cannot run: nothing is saved then.
void TestStartupExit::secondSignalEndsAtOnce()
{
    const SoundDevice device(false);
    QTemporaryDir work;
    const QString settings = work.path() + "/settings", media = work.path() + "/Music";
    QVERIFY(QDir().mkpath(settings));
    copyFixture("long.mp3", media + "/long.mp3");
    QProcess child;
    startExitChild(child, device, settings, media + "/long.mp3", {"hold"});
    QByteArray printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += child.readAllStandardOutput()).contains("playing\n"),
                             60000);
    // Two kinds, so that neither is merged into the other while both are pending.
    QCOMPARE(::kill(pid_t(child.processId()), SIGHUP), 0);
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    QVERIFY2(child.waitForFinished(60000), "the process did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The status of whichever of the two was handled second.
    QVERIFY2(child.exitCode() == 128 + SIGTERM || child.exitCode() == 128 + SIGHUP,
             qPrintable(QString::number(child.exitCode())));
    QVERIFY(!QFile::exists(settings + "/dir"));
}

namespace {

// A window that notes its paints, and the step run after its first frame, in the order they come.
class PaintLog final : public QWidget {
public:
    QStringList log;

protected:
    void paintEvent(QPaintEvent*) override { log << QStringLiteral("paint"); }
};

} // namespace

// The engine's warm-up waits for the window's first frame: it must not hold up that frame, nor
// wait for ever for a window that is never painted, nor start twice.
void TestStartupExit::warmUpStepRunsOnceAfterTheFirstFrame_data()
{
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("painted") << true;
    QTest::newRow("never painted") << false;
}

void TestStartupExit::warmUpStepRunsOnceAfterTheFirstFrame()
{
    QFETCH(bool, onScreen);
    PaintLog window;
    window.setUpdatesEnabled(onScreen); // else shown, and never painted
    const AfterFirstFrame afterFirstFrame(window,
                                          [&window] { window.log << QStringLiteral("step"); });
    window.show();
    QTRY_VERIFY(window.log.contains(QStringLiteral("step")));
    // Painted, it runs after that frame, not within its painting.
    QCOMPARE(window.log.first(), QLatin1String(onScreen ? "paint" : "step"));
    // A wait for a frame still under way would have ended by now.
    waitPastCoarseTimer(AfterFirstFrame::WithoutPaintMs);
    QCOMPARE(window.log.count(QStringLiteral("step")), 1);
}

QTEST_MAIN(TestStartupExit)
#include "tst_startup_exit.moc"
