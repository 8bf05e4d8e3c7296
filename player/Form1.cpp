#include "player/Form1.h"

#include "base/LocalFiles.h"
#include "base/Twips.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "controls/FolderBrowser.h"
#include "controls/PictureLoader.h"
#include "media/MediaPlayer.h"
#include "player/FrameShape.h"
#include "player/KeepDescendersInside.h"
#include "player/MarkOnlyMenuStyle.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <future>

const QString Form1::PlaylistPattern = QStringLiteral("*.dat ;*.mp3;*.mp2;*.avi;*.mpa;*.mpe;*.wma");

namespace {

// "MS Sans Serif" is not on Linux: the nearest sans-serif family at the design's size, bold.
QFont designFont(qreal pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Bold);
    return font;
}

// Labels are transparent: their text is drawn straight onto the skin.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  qreal pointSize, QColor colour)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(designFont(pointSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true); // a caption wider than its box goes on to a second line
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// The main window reads as a window (a frame) to assistive tools, as a main window does: a plain
// widget that is a window would read as a filler.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object)
{
    if (className == QLatin1String("Form1"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

// The built-in skin and the icon live in this static library: register them before use.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

Form1::Form1(const VolumeSource& volumes, QWidget* parent)
    : QWidget(parent)
{
    registerResources();
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleWindow), true);
    Q_UNUSED(accessibleInstalled);
    // The built-in skin and the icon decode on a worker thread while the controls are made.
    auto builtInPictures = std::async(std::launch::async, [] {
        return std::pair{loadPicture(QStringLiteral(":/tembro/skin.jpg")),
                         loadPicture(QStringLiteral(":/tembro/icon.png"))};
    });
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tembro Player XP"));
    setFixedSize(twipsToPixels(9435), twipsToPixels(5385));
    placeAtDesignPosition();
    // A file or folder dropped anywhere on the window opens (Form1Open.cpp).
    setAcceptDrops(true);

    // Created in stacking order: the labels and the frame on the window's surface first, then
    // the lists, the buttons and the player above them.
    buildLabels();
    buildLists(volumes);
    buildButtons();
    MediaPlayer1 = new MediaPlayer(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setAccessibleName(tr("Player"));
    MediaPlayer1->setAccessibleDescription(
        tr("The picture and its control bar; the Menu key or Shift+F10 opens the picture menu"));
    MediaPlayer1->setGeometry(twipsRect(0, 0, 3585, 3765));
    buildMenu();
    setTabOrderOfDesign();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    // Before anything is restored the lists show the working folder and its volume.
    showFolder({Drive1, Dir1, File1}, LocalFiles::currentFolder());
    connectRoutes();
    tellPlayerTheDiscs();
    qApp->installEventFilter(this);
    const auto [skin, icon] = builtInPictures.get();
    m_skin = QPixmap::fromImage(skin);
    // Made from the decoded picture: an icon given a file name would read it here and now.
    setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

Form1::~Form1()
{
    qApp->removeEventFilter(this);
}

void Form1::placeAtDesignPosition()
{
    // The client area opens 165 twips from the left and 450 from the top of the screen, where
    // the window system lets a program place its window: on X11 the position is asked for as the
    // user's own, which window managers keep; a Wayland compositor places windows itself.
    const QPoint screenOrigin = screen() ? screen()->geometry().topLeft() : QPoint();
    setGeometry(QRect(screenOrigin + QPoint(twipsToPixels(165), twipsToPixels(450)), size()));
}

void Form1::buildLabels()
{
    Label1 = makeLabel(this, "Label1", QString(), twipsRect(TitleStartTwips, 50, 3375, 255), 12,
                       QColor(255, 0, 0));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(false); // the title scrolls as one line
    // Read as "Title" and the name it shows, not as the empty text it starts with.
    Label1->setAccessibleName(tr("Title"));
    new KeepDescendersInside(Label1);
    Shape1 = new FrameShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(twipsRect(5760, 4920, 2775, 435));
    Label2 = makeLabel(this, "Label2", QStringLiteral("Developed By: Tembro Team"),
                       twipsRect(5860, 5040, 2655, 375), 8.25, QColor(192, 0, 0));
    Label3 = makeLabel(this, "Label3", QStringLiteral("Welcome to Tembro Player"),
                       twipsRect(240, 1800, 3855, 735), 13.5, QColor(0, 255, 0));
}

void Form1::buildLists(const VolumeSource& volumes)
{
    const FolderBrowser browser =
        makeFolderBrowser(this, volumes,
                          {twipsRect(5760, 360, 2295, 315), twipsRect(5760, 720, 2295, 1665),
                           twipsRect(5760, 2400, 2295, 2430)},
                          PlaylistPattern);
    Drive1 = browser.drives;
    Dir1 = browser.folders;
    File1 = browser.files;
    File1->setAccessibleDescription(tr("The playlist; double-click or Enter plays the entry"));
    QPalette navy = File1->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    File1->setPalette(navy);
}

void Form1::buildButtons()
{
    struct Design {
        QPushButton*& member;
        const char* name;
        const char* caption;
        int top;
        // What a screen reader says besides the caption, which names the button; "spoken" stands
        // in for a caption whose dots would be read out.
        const char* description;
        const char* spoken = nullptr;
    };
    const Design buttons[] = {
        {Command1, "Command1", "Play &VCD", 360,
         QT_TR_NOOP("Plays the Video CD in the last drive")},
        {Command2, "Command2", "&Play", 840,
         QT_TR_NOOP("Plays the first entry of the list, or goes on with the file loaded")},
        {Command8, "Command8", "Forwar&d", 1266, QT_TR_NOOP("Seeks 15 seconds forward")},
        {Command9, "Command9", "Re&wind", 1719, QT_TR_NOOP("Seeks 15 seconds back")},
        {Command4, "Command4", "P&revious", 2172, QT_TR_NOOP("Plays the previous entry")},
        {Command5, "Command5", "&Next", 2625, QT_TR_NOOP("Plays the next entry")},
        {Command6, "Command6", "&Full Screen", 3078,
         QT_TR_NOOP("Shows the picture on the whole screen; Esc comes back")},
        {Command10, "Command10", "&Set Skin..", 3531,
         QT_TR_NOOP("Opens the skin chooser, to pick the window's background picture"),
         QT_TR_NOOP("Set Skin")},
        {Command3, "Command3", "&About..", 3984, QT_TR_NOOP("Tells who made the player"),
         QT_TR_NOOP("About")},
        {Command7, "Command7", "&Exit", 4440,
         QT_TR_NOOP("Remembers the folder and the skin, and closes the player")},
    };
    for (const Design& design : buttons) {
        design.member = new QPushButton(QString::fromUtf8(design.caption), this);
        design.member->setObjectName(QLatin1String(design.name));
        design.member->setAccessibleDescription(tr(design.description));
        if (design.spoken)
            design.member->setAccessibleName(tr(design.spoken));
        design.member->setGeometry(twipsRect(8280, design.top, 1095, 340));
        // Enter clicks a button only while it has the focus; the window has no default button.
        design.member->setAutoDefault(true);
    }
}

void Form1::buildMenu()
{
    right = new QMenu(QStringLiteral("Right"), this);
    right->setObjectName(QStringLiteral("right"));
    right->setAccessibleName(tr("Picture menu"));
    auto* markOnly = new MarkOnlyMenuStyle;
    markOnly->setParent(right);
    right->setStyle(markOnly);
    struct Item {
        QAction*& member;
        const char* name;
        const char* caption;
        bool sizeItem;
    };
    const Item items[] = {
        {for_, "for", "Forward", false},       {rew, "rew", "Rewind", false},
        {next_, "next", "Next", false},        {ori, "ori", "Original Size", true},
        {full, "full", "Full Screen", true},   {half, "half", "Half Size", true},
        {halfs, "halfs", "Half Screen", true}, {ab, "ab", "About", false},
    };
    for (const Item& item : items) {
        item.member = right->addAction(QString::fromUtf8(item.caption));
        item.member->setObjectName(QLatin1String(item.name));
        item.member->setCheckable(item.sizeItem);
    }
}

void Form1::setTabOrderOfDesign()
{
    // The player's own controls (its control bar) take their turn in its place, right after it,
    // as the controls inside an embedded control do.
    QList<QWidget*> order{MediaPlayer1};
    for (QWidget* inside = MediaPlayer1->nextInFocusChain(); MediaPlayer1->isAncestorOf(inside);
         inside = inside->nextInFocusChain()) {
        if (inside->focusPolicy() & Qt::TabFocus)
            order << inside;
    }
    order << Drive1 << Dir1 << File1 << Command1 << Command2 << Command8 << Command9 << Command4
          << Command5 << Command6 << Command10 << Command7 << Command3;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

bool Form1::setSkin(const QString& path)
{
    const QImage picture = loadPicture(path);
    if (picture.isNull())
        return false;
    m_skin = QPixmap::fromImage(picture);
    update();
    return true;
}

void Form1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // One picture pixel to one pixel, from the top-left corner; what lies beyond is cut off.
    painter.drawPixmap(0, 0, m_skin);
}

void Form1::setTitleLeft(int twips)
{
    m_titleLeft = twips;
    Label1->move(twipsToPixels(twips), Label1->y());
}

QString Form1::fullName(const QString& entryName) const
{
    return File1->path() + QLatin1Char('/') + entryName;
}

void Form1::closeEvent(QCloseEvent* event)
{
    // A close of the main window is never refused: it runs Exit.
    event->accept();
    exitCommand();
}
