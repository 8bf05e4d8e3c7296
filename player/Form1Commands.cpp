// Every route to the commands: buttons, access keys, popup-menu items, typed letters, Esc.
#include "player/Form1.h"

#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// One row per command: every route that reaches it. A command runs the same steps whichever
// route reached it; the captions (and with them the access keys) belong to the window's design.
struct CommandRoute {
    void (Form1::*run)();
    QPushButton* Form1::*button; // clicked, or Alt with its caption's letter
    QAction* Form1::*menuItem;   // an item of the popup menu over the player
    char letter;                 // typed while the window is active
    bool onEscape;               // Esc clicks the button
    RemoteCommand remote;        // asked for by a remote control (media keys, the desktop)
    void (Form1::*runWithValue)(double) = nullptr; // instead of `run`, for a command's argument
    char pictureKey = 0; // typed while the picture has a window of its own
    QString (Form1::*runWithPath)(const QString&) = nullptr; // instead of `run`, for a path
};

// Typed letters are compared in this order: v, p, d, w, r, n, f, a, s.
constexpr CommandRoute commandTable[] = {
    {&Form1::playVcd, &Form1::Command1, nullptr, 'v', false, RemoteCommand::None},
    {&Form1::play, &Form1::Command2, nullptr, 'p', false, RemoteCommand::Play, nullptr, 'p'},
    {&Form1::forward, &Form1::Command8, &Form1::for_, 'd', false, RemoteCommand::None, nullptr,
     'd'},
    {&Form1::rewind, &Form1::Command9, &Form1::rew, 'w', false, RemoteCommand::None, nullptr, 'w'},
    {&Form1::previous, &Form1::Command4, nullptr, 'r', false, RemoteCommand::Previous, nullptr,
     'r'},
    {&Form1::next, &Form1::Command5, &Form1::next_, 'n', false, RemoteCommand::Next, nullptr, 'n'},
    {&Form1::fullScreen, &Form1::Command6, &Form1::full, 'f', false, RemoteCommand::None},
    // Over the picture in full screen, f goes back as Esc does.
    {&Form1::fullScreenOrBack, nullptr, nullptr, 0, false, RemoteCommand::None, nullptr, 'f'},
    {&Form1::about, &Form1::Command3, &Form1::ab, 'a', false, RemoteCommand::None},
    {&Form1::setSkinCommand, &Form1::Command10, nullptr, 's', false, RemoteCommand::None},
    {&Form1::originalSize, nullptr, &Form1::ori, 0, false, RemoteCommand::None},
    {&Form1::halfSize, nullptr, &Form1::half, 0, false, RemoteCommand::None},
    {&Form1::halfScreen, nullptr, &Form1::halfs, 0, false, RemoteCommand::None},
    {&Form1::exitCommand, &Form1::Command7, nullptr, 0, true, RemoteCommand::Exit},
    // The control bar's commands, also asked for by the desktop.
    {&Form1::pause, nullptr, nullptr, 0, false, RemoteCommand::Pause},
    {&Form1::playPause, nullptr, nullptr, 0, false, RemoteCommand::PlayPause, nullptr, ' '},
    {&Form1::stop, nullptr, nullptr, 0, false, RemoteCommand::Stop},
    {nullptr, nullptr, nullptr, 0, false, RemoteCommand::Seek, &Form1::seekRelative},
    {nullptr, nullptr, nullptr, 0, false, RemoteCommand::SetPosition, &Form1::setPosition},
    {nullptr, nullptr, nullptr, 0, false, RemoteCommand::Volume, &Form1::setVolume},
    // A path handed over by the command line, the file manager, a drop or the desktop.
    {nullptr, nullptr, nullptr, 0, false, RemoteCommand::OpenPath, nullptr, 0, &Form1::openPath},
};

} // namespace

void Form1::connectRoutes()
{
    connect(Drive1, &DriveList::driveChanged, this, &Form1::onDriveChanged);
    connect(Drive1, &DriveList::volumesRead, this, &Form1::tellPlayerTheDiscs);
    connect(Dir1, &DirList::pathChanged, this, &Form1::onFolderChanged);
    connect(File1, &FileList::doubleClicked, this, &Form1::startEntry);
    connect(Timer1, &QTimer::timeout, this, &Form1::scrollTitle);
    connect(MediaPlayer1, &MediaPlayer::EndOfStream, this, &Form1::onEndOfStream);
    connect(MediaPlayer1, &MediaPlayer::MouseDown, this,
            [this](short button, short, float, float) { onPlayerMouseDown(button); });
    connect(MediaPlayer1, &MediaPlayer::keyTypedInOwnWindow, this, &Form1::runPictureWindowKey);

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
    for (const CommandRoute& route : commandTable) {
        if (route.remote != command)
            continue;
        // An argument of the wrong kind asks for nothing.
        if (route.runWithPath) {
            if (const auto* path = std::get_if<QString>(&argument))
                return (this->*route.runWithPath)(*path);
        } else if (route.runWithValue) {
            if (const auto* value = std::get_if<double>(&argument))
                (this->*route.runWithValue)(*value);
        } else {
            (this->*route.run)();
        }
        return {};
    }
    return {};
}

bool Form1::wouldAct(RemoteCommand command) const
{
    switch (command) {
    case RemoteCommand::Play:
    case RemoteCommand::Previous:
    case RemoteCommand::Next:
        // With a file held they play or leave it; else they need an entry to start.
        return !MediaPlayer1->FileName().isEmpty() || File1->count() > 0;
    case RemoteCommand::Exit:
    case RemoteCommand::Volume:
    case RemoteCommand::OpenPath:
        return true;
    case RemoteCommand::PlayPause:
        return wouldAct(RemoteCommand::Play);
    case RemoteCommand::Pause:
    case RemoteCommand::Stop:
        return !MediaPlayer1->FileName().isEmpty();
    case RemoteCommand::Seek:
    case RemoteCommand::SetPosition:
        return MediaPlayer1->playbackBegun();
    case RemoteCommand::None:
        break;
    }
    return false;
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
// control. It is not consumed: the control then treats it as usual. Esc clicks Exit.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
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
