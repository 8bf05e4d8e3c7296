#include "app/Program.h"

#include "app/AfterFirstFrame.h"
#include "app/Module1.h"
#include "app/SettingsFile.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"
#include "skin/SetSkinCommand.h"

#include <QAction>

#include <csignal>

namespace {

QString decoded(const std::optional<QByteArray>& value, const QString& previous)
{
    return value ? LocalFiles::decode(*value) : previous;
}

} // namespace

Program::Program(const SettingsFolders& settings, const VolumeSource& volumes,
                 std::function<void()> endProgram)
    : m_window(std::make_unique<Form1>(volumes))
    , m_settings(settings)
    , m_endProgram(std::move(endProgram))
{
    m_setSkin = std::make_unique<SetSkinCommand>(
        Module1::SkinPath, Module1::SkinFolder, volumes, m_window->windowIcon(),
        [this](const QString& path) { return m_window->setSkin(path); });
    connect(m_window.get(), &Form1::setSkinRequested, m_setSkin.get(), &SetSkinCommand::run);
    connect(m_window.get(), &Form1::exitRequested, this, &Program::exit);
    runStartupSteps();
}

Program::~Program() = default;

void Program::keepRunningWhenWritesFail()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

QString Program::settingsFile(const QString& name) const
{
    return m_settings.own.isEmpty() ? QString() : m_settings.own + QLatin1Char('/') + name;
}

// The user's own file wins; where the user has none, the one beside an installed program.
std::optional<QByteArray> Program::readSettingsFile(const SettingsFolderHandles& folders,
                                                    const QByteArray& name)
{
    if (auto bytes = SettingsFile::readHead(folders.own, name))
        return bytes;
    return SettingsFile::readHead(folders.defaults, name);
}

// Each folder is opened once, and both files are read through that descriptor.
Program::SettingsFolderHandles Program::openSettingsFoldersToRead() const
{
    SettingsFolderHandles folders;
    if (!m_settings.own.isEmpty())
        folders.own = FolderHandle::open(m_settings.own, m_settings.ownTrust);
    if (!m_settings.defaults.isEmpty())
        folders.defaults = FolderHandle::open(m_settings.defaults, FolderHandle::Trust::AsItIs);
    return folders;
}

// Judged again at exit, on the descriptor both files are written through: the folder may have
// become another's (or a link) since start-up. A folder of one's own settings is made only once
// there is something to keep in it.
FolderHandle Program::openSettingsFolderToWrite() const
{
    if (m_settings.own.isEmpty())
        return {};
    if (m_settings.ownTrust == FolderHandle::Trust::AsItIs)
        return FolderHandle::open(m_settings.own, m_settings.ownTrust);
    return FolderHandle::openOrMake(m_settings.own, m_settings.ownTrust);
}

// Every step skips its failures: a value whose step failed keeps what it had.
void Program::runStartupSteps()
{
    Form1& form = *m_window;
    const SettingsFolderHandles folders = openSettingsFoldersToRead();
    form.DirFilePath = settingsFile(QStringLiteral("dir"));
    if (const auto bytes = readSettingsFile(folders, "dir")) {
        SettingsFile::Reader reader(*bytes);
        form.LastFolder = decoded(reader.readValue(), form.LastFolder);
    }
    form.SkinFilePath = settingsFile(QStringLiteral("sk"));
    if (const auto bytes = readSettingsFile(folders, "sk")) {
        SettingsFile::Reader reader(*bytes);
        Module1::SkinPath = decoded(reader.readValue(), Module1::SkinPath);
        Module1::SkinFolder = decoded(reader.readValue(), Module1::SkinFolder);
    }
    // A relative value is taken relative to the working folder; the value itself is kept as read.
    if (!Module1::SkinPath.isEmpty())
        form.setSkin(LocalFiles::absolutePath(Module1::SkinPath));
    if (!form.LastFolder.isEmpty()) {
        const QString folder = LocalFiles::absolutePath(form.LastFolder);
        form.Drive1->setDrive(form.Drive1->driveForPath(folder));
        form.Dir1->setPath(folder);
    }
    form.MediaPlayer1->setVisible(false);
    form.StartFolder = form.Dir1->path();
    form.StartSkinPath = Module1::SkinPath;
    form.ori->setChecked(true);
}

void Program::exit()
{
    if (m_exited)
        return;
    m_exited = true;
    Form1& form = *m_window;
    decideFolderToSave();
    std::optional<FolderHandle> folder; // opened at the first file to save
    const auto save = [&](const QByteArray& name, const QList<QByteArray>& values) {
        if (!folder)
            folder = openSettingsFolderToWrite();
        SettingsFile::write(*folder, name, values);
    };
    if (form.StartFolder != form.Dir1->path())
        save("dir", {LocalFiles::encode(form.LastFolder)});
    if (Module1::SkinPath != form.StartSkinPath)
        save("sk",
             {LocalFiles::encode(Module1::SkinPath), LocalFiles::encode(Module1::SkinFolder)});
    // An open chooser closes with the program, with nothing that is pending in it applied.
    m_setSkin->discard();
    m_endProgram();
}

void Program::warmUpPlayerAfterFirstFrame()
{
    // Not sooner: loading libmpv holds the C library's loader lock for a long while, and the
    // threads that painting the first frame starts would wait for it.
    m_warmUp =
        std::make_unique<AfterFirstFrame>(*m_window, [this] { m_window->MediaPlayer1->warmUp(); });
}

void Program::decideFolderToSave()
{
    Form1& form = *m_window;
    // A folder on the Video CD is not worth remembering: while the optical drive that Play VCD
    // uses is selected, the folder of the start is kept. On a machine whose last drive is a hard
    // disk the folder shown is remembered as usual.
    const int last = form.Drive1->count() - 1;
    const bool onVideoCdDrive =
        form.Drive1->drive() == form.Drive1->driveAt(last) && form.Drive1->isOpticalAt(last);
    form.LastFolder = onVideoCdDrive ? form.StartFolder : form.Dir1->path();
}
