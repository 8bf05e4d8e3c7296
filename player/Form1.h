#pragma once

#include "media/ControlBar.h"
#include "player/TrackNavigation.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <variant>

class DirList;
class DriveList;
class FileList;
class MediaPlayer;
class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QMessageBox;
class QMimeData;
class QPushButton;
class QTimer;
class VolumeSource;

// The commands that a remote control of the desktop can ask for. Seek takes an offset and
// SetPosition a position, in seconds; Volume a fraction from 0 to 1; OpenPath a path.
enum class RemoteCommand {
    None,
    Play,
    Previous,
    Next,
    Exit,
    Pause,
    PlayPause,
    Stop,
    Seek,
    SetPosition,
    Volume,
    OpenPath
};

// A remote command's argument: seconds or a fraction, or a path (bytes kept, LocalFiles).
using RemoteArgument = std::variant<double, QString>;

// The main window: the embedded player, the folder browser that is also the playlist, the ten
// command buttons, the scrolling title and the popup menu. Controls carry their design names,
// as members and as object names.
class Form1 final : public QWidget {
    Q_OBJECT
public:
    explicit Form1(const VolumeSource& volumes, QWidget* parent = nullptr);
    ~Form1() override;

    static constexpr int TitleStartTwips = 9000;
    static constexpr int TitleStepTwips = 40;
    static constexpr int TitleWrapAtTwips = 2800;
    static constexpr int TitleRestartTwips = 9360;
    static constexpr double SeekStepSeconds = 15.0;
    static const QString PlaylistPattern;

    // The skin: drawn at its own size from the client area's top-left corner, under all
    // controls. Returns false, keeping the current picture, when the file cannot be loaded.
    bool setSkin(const QString& path);
    const QPixmap& skin() const { return m_skin; }

    // Label1's horizontal position in twips, the state of the title's scrolling.
    int titleLeft() const { return m_titleLeft; }
    void setTitleLeft(int twips);

    // The folder, a separator and the name, joined without looking at either part.
    QString fullName(const QString& entryName) const;

    // The commands, whichever route reaches them.
    void playVcd();
    void play();
    void forward();
    void rewind();
    void previous();
    void next();
    void fullScreen();
    // f over the picture in its own window: full screen goes back, half screen goes full.
    void fullScreenOrBack();
    void originalSize();
    void halfSize();
    void halfScreen();
    void about();
    void setSkinCommand();
    void exitCommand();
    // The control bar's own commands, for the routes that do not pass through the bar.
    void pause();
    void playPause();
    void stop();
    void toggleMute();
    void seekRelative(double seconds);
    void setPosition(double seconds);
    void setVolume(double fraction);
    // Opens a path handed over from outside (the command line, the file manager, a drop, a
    // remote control): a file's folder becomes the current folder as if browsed to, and the
    // file plays; a folder becomes the current folder and its entry 0 plays; a Video CD's root
    // plays as Play VCD does, from that disc. Returns why nothing plays, in the user's words
    // (also shown in a message box over the window); empty when it plays.
    QString openPath(const QString& path);
    // Runs the command a remote control (media keys, the desktop) asks for, as its button or
    // the control bar does; `argument` is the command's argument where it takes one. Returns
    // why the command did nothing where it says so (OpenPath); otherwise empty.
    QString runRemoteCommand(RemoteCommand command, const RemoteArgument& argument = 0.0);
    // Whether the command would do anything now: play, go to or leave a file.
    bool wouldAct(RemoteCommand command) const;
    // What the commands would act on: a file given to the player (playing, paused or stopped);
    // that, or an entry of the list to start; a file that has begun to play.
    bool holdsAFile() const;
    bool holdsOrCanStartAFile() const;
    bool playbackBegun() const;

    static QString aboutText();

    // Design members.
    MediaPlayer* MediaPlayer1;
    QLabel* Label1;
    QWidget* Shape1;
    QLabel* Label2;
    QLabel* Label3;
    DriveList* Drive1;
    DirList* Dir1;
    FileList* File1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QPushButton* Command7;
    QPushButton* Command8;
    QPushButton* Command9;
    QPushButton* Command10;
    QTimer* Timer1;
    QMenu* right;
    QAction* for_;
    QAction* rew;
    QAction* next_;
    QAction* ori;
    QAction* full;
    QAction* half;
    QAction* halfs;
    QAction* ab;

    // The playlist position: the index of the entry last started.
    qint16 CurrentIndex = 0;
    // Values of the start-up and exit steps.
    QString DirFilePath;
    QString LastFolder;
    QString StartFolder;
    QString SkinFilePath;
    QString StartSkinPath;

Q_SIGNALS:
    void setSkinRequested();
    void exitRequested();
    // The file list shows another folder's entries.
    void playlistChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void placeAtDesignPosition();
    void buildLabels();
    void buildLists(const VolumeSource& volumes);
    void buildButtons();
    void buildMenu();
    void setTabOrderOfDesign();
    void connectRoutes();

    void onDriveChanged();
    // The player reads the files on an optical disc from its device.
    void tellPlayerTheDiscs();
    void onFolderChanged();
    void startEntry();
    void playVideoCd(int drive);
    QString openFolder(const QString& folder);
    QString openFile(const QString& file);
    bool goToFolder(const QString& folder);
    int videoCdDriveAt(const QString& folder) const;
    void showOpenRefusal(const QString& reason);
    // The path a drag carries when it is one this window takes: the first of its URIs, when that
    // is a local file: URI. Nothing for text, other schemes or other machines' files.
    static std::optional<QString> droppedPath(const QMimeData& data);
    void scrollTitle();
    // Label1 shows an entry's name as text: bytes that are not UTF-8 as U+FFFD.
    void showTitle(const QString& entryName);
    void onEndOfStream();
    void onPlayerMouseDown(short button);
    bool showPictureMenuFor(const QContextMenuEvent& request);
    void showPictureMenu();
    void runTrackSteps(TrackCommand command);
    void runBarRequest(ControlBar::Request request, double value);
    void queueNextEntry();
    void seekBy(QPushButton* button, double seconds);
    bool runKeyCommand(const QKeyEvent& key);
    void runPictureWindowKey(const QKeyEvent& key);
    bool handleTypedCharacter(QChar character);
    bool clickEscapeButton();
    void noteFirstDelivery(const QEvent* event, QWidget* receiver);
    bool isPropagation(const QEvent* event, const QWidget* receiver) const;

    QPixmap m_skin;
    QPointer<QMessageBox> m_openRefusal; // why the last path handed over did not play
    int m_titleLeft = TitleStartTwips;
    // The key press the window's key handling saw last and where it first arrived, until
    // control returns to the event loop.
    struct SeenKey {
        const QEvent* event = nullptr;
        quint64 serial = 0;
        QPointer<QWidget> receiver;
    };
    SeenKey m_seenKey;
    quint64 m_keySerial = 0;
};
