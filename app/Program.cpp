#include "app/Program.h"

#include "app/Module1.h"
#include "app/SettingsFile.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"
#include "skin/SetSkinCommand.h"

#include <QAction>
#include <QFile>

namespace {

QString decoded(const std::optional<QByteArray>& value, const QString& previous)
{
    return value ? QFile::decodeName(*value) : previous;
}

} // namespace

Program::Program(const QString& programFolder, const VolumeSource& volumes,
                 std::function<void()> endProgram)
    : m_window(std::make_unique<Form1>(volumes))
    , m_endProgram(std::move(endProgram))
{
    m_setSkin = std::make_unique<SetSkinCommand>(
        Module1::SkinPath, Module1::SkinFolder, volumes, m_window->windowIcon(),
        [this](const QString& path) { return m_window->setSkin(path); });
    connect(m_window.get(), &Form1::setSkinRequested, m_setSkin.get(), &SetSkinCommand::run);
    connect(m_window.get(), &Form1::exitRequested, this, &Program::exit);
    runStartupSteps(programFolder);
}

Program::~Program() = default;

// Every step skips its failures: a value whose step failed keeps what it had.
void Program::runStartupSteps(const QString& programFolder)
{
    Form1& form = *m_window;
    form.DirFilePath = programFolder + QLatin1Char('/') + QStringLiteral("dir");
    if (const auto bytes = SettingsFile::readHead(form.DirFilePath)) {
        SettingsFile::Reader reader(*bytes);
        form.LastFolder = decoded(reader.readValue(), form.LastFolder);
    }
    form.SkinFilePath = programFolder + QLatin1Char('/') + QStringLiteral("sk");
    if (const auto bytes = SettingsFile::readHead(form.SkinFilePath)) {
        SettingsFile::Reader reader(*bytes);
        Module1::SkinPath = decoded(reader.readValue(), Module1::SkinPath);
        Module1::SkinFolder = decoded(reader.readValue(), Module1::SkinFolder);
    }
    if (!Module1::SkinPath.isEmpty())
        form.setSkin(Module1::SkinPath);
    if (!form.LastFolder.isEmpty()) {
        form.Drive1->setDrive(form.Drive1->driveForPath(form.LastFolder));
        form.Dir1->setPath(form.LastFolder);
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
    if (form.StartFolder != form.Dir1->path())
        SettingsFile::write(form.DirFilePath, {QFile::encodeName(form.LastFolder)});
    if (Module1::SkinPath != form.StartSkinPath)
        SettingsFile::write(form.SkinFilePath, {QFile::encodeName(Module1::SkinPath),
                                                QFile::encodeName(Module1::SkinFolder)});
    // An open chooser closes with the program, with nothing that is pending in it applied.
    m_setSkin->discard();
    m_endProgram();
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
