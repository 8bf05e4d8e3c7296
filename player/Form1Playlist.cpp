// The folder browser, the playlist starts, the scrolling title and track navigation.
#include "player/Form1.h"

#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace {
// The folder the lists show, as it changes (debug level: the end-to-end run waits on it).
Q_LOGGING_CATEGORY(lcWindow, "tembro.window", QtWarningMsg)
} // namespace

void Form1::onDriveChanged()
{
    // A drive that cannot be read leaves the folder list where it was.
    Dir1->setPath(Drive1->drive());
}

void Form1::tellPlayerTheDiscs()
{
    QList<MountedDisc> discs;
    for (const Volume& volume : Drive1->volumes()) {
        if (volume.kind == Volume::Kind::Optical)
            discs.append({volume.mountPoint, volume.device});
    }
    MediaPlayer1->setDiscs(std::move(discs));
}

void Form1::onFolderChanged()
{
    qCDebug(lcWindow) << "folder" << Dir1->path();
    File1->setPath(Dir1->path());
    queueNextEntry();
    Q_EMIT playlistChanged();
}

void Form1::queueNextEntry()
{
    // The name the end-of-stream advance would hand the player, decided now by the same plan:
    // the player opens it ahead of time and goes on to it without a gap.
    const auto steps = planTrackStep(TrackCommand::EndOfStream, CurrentIndex,
                                     [this](int i) { return File1->entryName(i); });
    QString next;
    for (const TrackStep& step : steps) {
        if (step.kind == TrackStep::LoadEntry)
            next = fullName(File1->entryName(step.value));
    }
    MediaPlayer1->setNextFileName(next);
}

void Form1::startEntry()
{
    MediaPlayer1->setVisible(true);
    Label3->hide();
    MediaPlayer1->setFileName(fullName(File1->selectedName()));
    showTitle(File1->selectedName());
    const int selected = File1->selectedIndex();
    if (selected >= std::numeric_limits<qint16>::min() &&
        selected <= std::numeric_limits<qint16>::max())
        CurrentIndex = static_cast<qint16>(selected);
    Timer1->start();
    queueNextEntry();
}

void Form1::play()
{
    Command2->setFocus(Qt::OtherFocusReason);
    if (MediaPlayer1->FileName().isEmpty()) {
        MediaPlayer1->setFileName(fullName(File1->entryName(0)));
        MediaPlayer1->setVisible(true);
        File1->select(0);
        showTitle(File1->entryName(0));
        Timer1->start();
    } else {
        MediaPlayer1->Play();
    }
    queueNextEntry();
}

void Form1::playVcd()
{
    Command1->setFocus(Qt::OtherFocusReason);
    // The last drive of the list is taken to be the CD drive.
    playVideoCd(Drive1->count() - 1);
}

void Form1::playVideoCd(int drive)
{
    Drive1->setCurrentIndex(drive);
    // A Video CD keeps its MPEG streams as .dat files in the MPEGAV folder at its root. Linux
    // lists the names of a plain ISO 9660 disc, as a Video CD is, in lower case.
    if (!Dir1->setPath(Drive1->drive() + QStringLiteral("MPEGAV/")))
        Dir1->setPath(Drive1->drive() + QStringLiteral("mpegav/"));
    MediaPlayer1->setFileName(fullName(File1->entryName(0)));
    MediaPlayer1->setVisible(true);
    File1->select(0);
    CurrentIndex = 0;
    queueNextEntry();
}

void Form1::showTitle(const QString& entryName)
{
    Label1->setText(LocalFiles::displayText(entryName));
    Label1->setAccessibleDescription(Label1->text());
}

void Form1::scrollTitle()
{
    setTitleLeft(m_titleLeft - TitleStepTwips);
    if (m_titleLeft == TitleWrapAtTwips)
        setTitleLeft(TitleRestartTwips);
}

void Form1::previous()
{
    runTrackSteps(TrackCommand::Previous);
}

void Form1::next()
{
    runTrackSteps(TrackCommand::Next);
}

void Form1::onEndOfStream()
{
    runTrackSteps(TrackCommand::EndOfStream);
}

void Form1::runTrackSteps(TrackCommand command)
{
    const auto steps =
        planTrackStep(command, CurrentIndex, [this](int i) { return File1->entryName(i); });
    for (const TrackStep& step : steps) {
        switch (step.kind) {
        case TrackStep::FocusButton:
            (command == TrackCommand::Previous ? Command4 : Command5)
                ->setFocus(Qt::OtherFocusReason);
            break;
        case TrackStep::SetIndex:
            CurrentIndex = static_cast<qint16>(step.value);
            break;
        case TrackStep::LoadEntry:
            MediaPlayer1->setFileName(fullName(File1->entryName(step.value)));
            break;
        case TrackStep::ClearFileName:
            MediaPlayer1->setFileName(QString());
            break;
        case TrackStep::ShowPlayer:
            MediaPlayer1->setVisible(true);
            break;
        case TrackStep::HidePlayer:
            MediaPlayer1->setVisible(false);
            break;
        case TrackStep::SelectEntry:
            File1->select(step.value);
            break;
        case TrackStep::SetTitle:
            showTitle(File1->entryName(step.value));
            break;
        case TrackStep::StartTimer:
            Timer1->start();
            break;
        }
    }
    queueNextEntry();
}
