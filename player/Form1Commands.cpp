// Every route to the commands: buttons, access keys, popup-menu items, typed letters, Esc.
#include "player/Form1.h"

#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/ControlBar.h"
#include "media/MediaPlayer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// One row per command: every route that reaches it. A command runs the same steps whichever
// route reached it; the captions (and with them the access keys) belong to the window's design.
struct CommandRoute {
    void (Form1::*run)() = nullptr;
    void (Form1::*runWithValue)(double) = nullptr; // instead of `run`, for a command's argument
    QPushButton* Form1::*button = nullptr;         // clicked, or Alt with its caption's letter
    QAction* Form1::*menuItem = nullptr;           // an item of the popup menu over the player
    char letter = 0;                               // typed while the window is active
    bool onEscape = false;                         // Esc clicks the button
    char pictureKey = 0; // typed while the picture has a window of its own
    QString (Form1::*runWithPath)(const QString&) = nullptr; // instead of `run`, for a path
    ControlBar::Request bar = ControlBar::Request::None; // asked for by the player's control bar
    RemoteCommand remote = RemoteCommand::None; // asked for by a remote control (the desktop)
    // Whether the command would do anything now, as a remote control is told; none: always.
    bool (Form1::*wouldAct)() const = nullptr;
};

// Typed letters are compared in this order: v, p, d, w, r, n, f, a, s.
constexpr CommandRoute commandTable[] = {
    {.run = &Form1::playVcd, .button = &Form1::Command1, .letter = 'v'},
    {.run = &Form1::play,
     .button = &Form1::Command2,
     .letter = 'p',
     .pictureKey = 'p',
     .remote = RemoteCommand::Play,
     .wouldAct = &Form1::holdsOrCanStartAFile},
    {.run = &Form1::forward,
     .button = &Form1::Command8,
     .menuItem = &Form1::for_,
     .letter = 'd',
     .pictureKey = 'd'},
    {.run = &Form1::rewind,
     .button = &Form1::Command9,
     .menuItem = &Form1::rew,
     .letter = 'w',
     .pictureKey = 'w'},
    {.run = &Form1::previous,
     .button = &Form1::Command4,
     .letter = 'r',
     .pictureKey = 'r',
     .remote = RemoteCommand::Previous,
     .wouldAct = &Form1::holdsOrCanStartAFile},
    {.run = &Form1::next,
     .button = &Form1::Command5,
     .menuItem = &Form1::next_,
     .letter = 'n',
     .pictureKey = 'n',
     .remote = RemoteCommand::Next,
     .wouldAct = &Form1::holdsOrCanStartAFile},
    {.run = &Form1::fullScreen,
     .button = &Form1::Command6,
     .menuItem = &Form1::full,
     .letter = 'f'},
    // Over the picture in full screen, f goes back as Esc does.
    {.run = &Form1::fullScreenOrBack, .pictureKey = 'f'},
    {.run = &Form1::about, .button = &Form1::Command3, .menuItem = &Form1::ab, .letter = 'a'},
    {.run = &Form1::setSkinCommand, .button = &Form1::Command10, .letter = 's'},
    {.run = &Form1::originalSize, .menuItem = &Form1::ori},
    {.run = &Form1::halfSize, .menuItem = &Form1::half},
    {.run = &Form1::halfScreen, .menuItem = &Form1::halfs},
    {.run = &Form1::exitCommand,
     .button = &Form1::Command7,
     .onEscape = true,
     .remote = RemoteCommand::Exit},
    // The control bar's commands, also asked for by the desktop and the picture's own window.
    {.run = &Form1::pause, .remote = RemoteCommand::Pause, .wouldAct = &Form1::holdsAFile},
    // With nothing loaded it is Play's turn: the bar's button starts the first entry too.
    {.run = &Form1::playPause,
     .pictureKey = ' ',
     .bar = ControlBar::Request::PlayPause,
     .remote = RemoteCommand::PlayPause,
     .wouldAct = &Form1::holdsOrCanStartAFile},
    {.run = &Form1::stop,
     .bar = ControlBar::Request::Stop,
     .remote = RemoteCommand::Stop,
     .wouldAct = &Form1::holdsAFile},
    {.run = &Form1::toggleMute, .bar = ControlBar::Request::Mute},
    {.runWithValue = &Form1::seekRelative,
     .remote = RemoteCommand::Seek,
     .wouldAct = &Form1::playbackBegun},
    {.runWithValue = &Form1::setPosition,
     .bar = ControlBar::Request::Position,
     .remote = RemoteCommand::SetPosition,
     .wouldAct = &Form1::playbackBegun},
    {.runWithValue = &Form1::setVolume,
     .bar = ControlBar::Request::Volume,
     .remote = RemoteCommand::Volume},
    // A path handed over by the command line, the file manager, a drop or the desktop.
    {.runWithPath = &Form1::openPath, .remote = RemoteCommand::OpenPath},
};

template <typename Key> const CommandRoute* routeFor(Key CommandRoute::*column, Key key)
{
    for (const CommandRoute& route : commandTable) {
        if (route.*column == key)
            return &route;
    }
    return nullptr;
}

// Returns why the command did nothing where it says so (a path that does not play).
QString runRoute(Form1& window, const CommandRoute* route, const RemoteArgument& argument)
{
    if (!route)
        return {};
    // An argument of the wrong kind asks for nothing.
    if (route->runWithPath) {
        if (const auto* path = std::get_if<QString>(&argument))
            return (window.*route->runWithPath)(*path);
    } else if (route->runWithValue) {
        if (const auto* value = std::get_if<double>(&argument))
            (window.*route->runWithValue)(*value);
    } else {
        (window.*route->run)();
    }
    return {};
}

} // namespace

void Form1::connectRoutes()
{
    connect(Drive1, &DriveList::driveChanged, this, &Form1::onDriveChanged);
    connect(Drive1, &DriveList::volumesRead, this, &Form1::tellPlayerTheDiscs);
    connect(Dir1, &DirList::pathChanged, this, &Form1::onFolderChanged);
    connect(File1, &FileList::doubleClicked, this, &Form1::startEntry);
    connect(File1, &FileList::entryChosen, this, &Form1::startEntry);
    connect(Timer1, &QTimer::timeout, this, &Form1::scrollTitle);
    connect(MediaPlayer1, &MediaPlayer::EndOfStream, this, &Form1::onEndOfStream);
    connect(MediaPlayer1, &MediaPlayer::MouseDown, this,
            [this](short button, short, float, float) { onPlayerMouseDown(button); });
    connect(MediaPlayer1, &MediaPlayer::keyTypedInOwnWindow, this, &Form1::runPictureWindowKey);
    connect(&MediaPlayer1->controlBar(), &ControlBar::requested, this, &Form1::runBarRequest);

    for (const CommandRoute& route : commandTable) {
        if (route.button)
            connect(this->*route.button, &QPushButton::clicked, this, route.run);
        if (route.menuItem)
            connect(this->*route.menuItem, &QAction::triggered, this,
                    [this, run = route.run] { (this->*run)(); });
    }
}

QString Form1::runRemoteCommand(RemoteCommand command, const RemoteArgument& argument)
{
    if (command == RemoteCommand::None)
        return {};
    return runRoute(*this, routeFor(&CommandRoute::remote, command), argument);
}

void Form1::runBarRequest(ControlBar::Request request, double value)
{
    if (request != ControlBar::Request::None)
        runRoute(*this, routeFor(&CommandRoute::bar, request), value);
}

bool Form1::wouldAct(RemoteCommand command) const
{
    const CommandRoute* route =
        command == RemoteCommand::None ? nullptr : routeFor(&CommandRoute::remote, command);
    return route && (!route->wouldAct || (this->*route->wouldAct)());
}

// With a file held, Play, Previous and Next play or leave it; else they need an entry to start.
bool Form1::holdsOrCanStartAFile() const
{
    return holdsAFile() || File1->count() > 0;
}

bool Form1::holdsAFile() const
{
    return !MediaPlayer1->FileName().isEmpty();
}

bool Form1::playbackBegun() const
{
    return MediaPlayer1->playbackBegun();
}

QString Form1::aboutText()
{
    const QStringList lines = {
        QStringLiteral("Tembro Player XP"),
        QString(),
        QStringLiteral("Developed By:"),
        QStringLiteral("Tembro Team"),
        QStringLiteral("Independent developers, Linux edition " TEMBRO_VERSION),
        // The team publishes no address of its own.
        QStringLiteral("E-mail: not published"),
        QStringLiteral("Web: not published"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void Form1::about()
{
    Command3->setFocus(Qt::OtherFocusReason);
    QMessageBox box(QMessageBox::Information, QStringLiteral("About Tembro Player"),
                    // The box breaks lines at LF; a CR would show as a stray glyph.
                    QString(aboutText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Form1::setSkinCommand()
{
    Command10->setFocus(Qt::OtherFocusReason);
    Q_EMIT setSkinRequested();
}

void Form1::exitCommand()
{
    Q_EMIT exitRequested();
}

// Every character typed while this window is active comes here before it reaches the focused
// control. It is not consumed: the control then treats it as usual. Esc clicks Exit. A request
// for the player's menu from the keyboard or an assistive tool comes here too.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && watched == MediaPlayer1)
        return showPictureMenuFor(*static_cast<QContextMenuEvent*>(event));
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this || isPropagation(event, widget))
        return false;
    // Only the first delivery: to the focused control, or to the window when none has focus.
    QWidget* focused = QApplication::focusWidget();
    if (widget != focused && (focused || widget != this))
        return false;
    const bool consumed = runKeyCommand(*static_cast<QKeyEvent*>(event));
    // Noted once the command has returned: About's box runs an event loop of its own.
    noteFirstDelivery(event, widget);
    return consumed;
}

// True when the key is used up (Esc clicks Exit); a typed letter goes on to the control.
bool Form1::runKeyCommand(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier)
        return clickEscapeButton();
    // Shift+F10 asks for the focused control's menu, as the Menu key does.
    if (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier &&
        QApplication::focusWidget() == MediaPlayer1) {
        showPictureMenu();
        return true;
    }
    // Alt+letter stays the buttons' access key; Ctrl and Meta combinations are no typed letters.
    if (key.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (key.text().size() == 1)
        handleTypedCharacter(key.text().at(0));
    return false;
}

// A key the focused control ignores travels on to its parents at once, before control returns
// to the event loop. Once it has returned, the event is gone and a new one may sit at the same
// address: the note is then void, so a new key is never taken for the travel of an old one.
void Form1::noteFirstDelivery(const QEvent* event, QWidget* receiver)
{
    const quint64 serial = ++m_keySerial;
    m_seenKey = {event, serial, receiver};
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (m_seenKey.serial == serial)
                m_seenKey = {};
        },
        Qt::QueuedConnection);
}

// A command may have moved the focus meanwhile (About even closes a window), so the key that
// travels on to a parent must not count twice.
bool Form1::isPropagation(const QEvent* event, const QWidget* receiver) const
{
    return event == m_seenKey.event && m_seenKey.receiver && receiver != m_seenKey.receiver &&
           receiver->isAncestorOf(m_seenKey.receiver);
}

bool Form1::handleTypedCharacter(QChar character)
{
    for (const CommandRoute& route : commandTable) {
        if (route.letter && character == QLatin1Char(route.letter)) {
            (this->*route.run)();
            return true;
        }
    }
    return false;
}

// The picture in its own window has no buttons to click: its keys run the commands directly.
void Form1::runPictureWindowKey(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier) ||
        key.text().size() != 1)
        return;
    for (const CommandRoute& route : commandTable) {
        if (route.pictureKey && key.text().at(0) == QLatin1Char(route.pictureKey)) {
            (this->*route.run)();
            return;
        }
    }
}

bool Form1::clickEscapeButton()
{
    for (const CommandRoute& route : commandTable) {
        if (route.onEscape) {
            (this->*route.button)->click();
            return true;
        }
    }
    return false;
}
