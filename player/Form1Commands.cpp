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

void Form1::connectRoutes()
{
    connect(Drive1, &DriveList::driveChanged, this, &Form1::onDriveChanged);
    connect(Dir1, &DirList::pathChanged, this, &Form1::onFolderChanged);
    connect(File1, &FileList::doubleClicked, this, &Form1::startEntry);
    connect(Timer1, &QTimer::timeout, this, &Form1::scrollTitle);
    connect(MediaPlayer1, &MediaPlayer::EndOfStream, this, &Form1::onEndOfStream);
    connect(MediaPlayer1, &MediaPlayer::MouseDown, this,
            [this](short button, short, float, float) { onPlayerMouseDown(button); });

    connect(Command1, &QPushButton::clicked, this, &Form1::playVcd);
    connect(Command2, &QPushButton::clicked, this, &Form1::play);
    connect(Command3, &QPushButton::clicked, this, &Form1::about);
    connect(Command4, &QPushButton::clicked, this, &Form1::previous);
    connect(Command5, &QPushButton::clicked, this, &Form1::next);
    connect(Command6, &QPushButton::clicked, this, &Form1::fullScreen);
    connect(Command7, &QPushButton::clicked, this, &Form1::exitCommand);
    connect(Command8, &QPushButton::clicked, this, &Form1::forward);
    connect(Command9, &QPushButton::clicked, this, &Form1::rewind);
    connect(Command10, &QPushButton::clicked, this, &Form1::setSkinCommand);

    connect(for_, &QAction::triggered, this, &Form1::forward);
    connect(rew, &QAction::triggered, this, &Form1::rewind);
    connect(next_, &QAction::triggered, this, &Form1::next);
    connect(ori, &QAction::triggered, this, &Form1::originalSize);
    connect(full, &QAction::triggered, this, &Form1::fullScreen);
    connect(half, &QAction::triggered, this, &Form1::halfSize);
    connect(halfs, &QAction::triggered, this, &Form1::halfScreen);
    connect(ab, &QAction::triggered, this, &Form1::about);
}

QString Form1::aboutText()
{
    const QStringList lines = {
        QStringLiteral("Tembro Player XP"),
        QString(),
        QStringLiteral("Developed By:"),
        QStringLiteral("Tembro Team"),
        QStringLiteral("the Tembro Player XP project, version " TEMBRO_VERSION),
        QStringLiteral("E-mail: none; the project's README tells how to reach the team"),
        QStringLiteral("Web: the README that comes with Tembro Player XP"),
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
    m_lastKey = event;
    m_lastKeyReceiver = widget;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        Command7->click();
        return true;
    }
    // Alt+letter stays the buttons' access key; Ctrl and Meta combinations are no typed letters.
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (key->text().size() == 1)
        handleTypedCharacter(key->text().at(0));
    return false;
}

// A key the focused control ignores travels on to its parents. A command may have moved the
// focus meanwhile (About even closes a window), so the same key must not count twice.
bool Form1::isPropagation(const QEvent* event, const QWidget* receiver) const
{
    return event == m_lastKey && m_lastKeyReceiver && receiver != m_lastKeyReceiver &&
           receiver->isAncestorOf(m_lastKeyReceiver);
}

bool Form1::handleTypedCharacter(QChar character)
{
    struct Route {
        char letter;
        void (Form1::*command)();
    };
    static const Route routes[] = {
        {'v', &Form1::playVcd},    {'p', &Form1::play},     {'d', &Form1::forward},
        {'w', &Form1::rewind},     {'r', &Form1::previous}, {'n', &Form1::next},
        {'f', &Form1::fullScreen}, {'a', &Form1::about},    {'s', &Form1::setSkinCommand},
    };
    for (const Route& route : routes) {
        if (character == QLatin1Char(route.letter)) {
            (this->*route.command)();
            return true;
        }
    }
    return false;
}
