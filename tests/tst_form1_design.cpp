// The main window's design: every control where it belongs, the tab order, Esc, Enter, skin.
#include "TestSupport.h"

#include "base/Twips.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

// Each test function, and each data row, runs on a fresh window: QTest calls init before it and
// cleanup after, so a skin set, a menu item checked or a control hidden in one test never reaches
// the next.
class TestForm1Design : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    // Destroying the window here also means it never outlives m_machine, which is declared before
    // m_form and so is destroyed after it.
    void cleanup() { m_form.reset(); }
    void controls_data();
    void controls();
    void labelFontsAndColours_data();
    void labelFontsAndColours();
    void windowAndInitialState();
    void popupMenuItems();
    void titleShowsDescendersWhole_data();
    void titleShowsDescendersWhole();
    void onlyMarkedSizeItemsShowAMark();
    void tabOrder();
    void accessibleNamesRolesAndDescriptions_data();
    void accessibleNamesRolesAndDescriptions();
    void escapeAndAltEClickExit_data();
    void escapeAndAltEClickExit();
    void enterClicksOnlyAFocusedButton();
    void skinDrawnAtItsOwnSize();
    void smallerSkinLeavesFaceColourAndLargerIsCut();

private:
    // Supplies the volumes the window is built on in init.
    FakeMachine m_machine;
    std::unique_ptr<Form1> m_form;
};

void TestForm1Design::init()
{
    m_form = std::make_unique<Form1>(*m_machine.volumes);
}

// Each row gives a control's expected class, caption and place in twips; controls() turns the
// twips into pixels with twipsRect before comparing.
void TestForm1Design::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    // Captions are compared only for buttons and labels, so this empty value is never checked for
    // the other kinds.
    const QString none;
    QTest::newRow("MediaPlayer1") << "MediaPlayer1"
                                  << "MediaPlayer" << none << QRect(0, 0, 3585, 3765);
    QTest::newRow("Label3") << "Label3"
                            << "QLabel"
                            << "Welcome to Tembro Player" << QRect(240, 1800, 3855, 735);
    QTest::newRow("Drive1") << "Drive1"
                            << "DriveList" << none << QRect(5760, 360, 2295, 315);
    QTest::newRow("Dir1") << "Dir1"
                          << "DirList" << none << QRect(5760, 720, 2295, 1665);
    QTest::newRow("File1") << "File1"
                           << "FileList" << none << QRect(5760, 2400, 2295, 2430);
    QTest::newRow("Shape1") << "Shape1"
                            << "FrameShape" << none << QRect(5760, 4920, 2775, 435);
    QTest::newRow("Label2") << "Label2"
                            << "QLabel"
                            << "Developed By: Tembro Team" << QRect(5860, 5040, 2655, 375);
    QTest::newRow("Command1") << "Command1"
                              << "QPushButton"
                              << "Play &VCD" << QRect(8280, 360, 1095, 340);
    QTest::newRow("Command2") << "Command2"
                              << "QPushButton"
                              << "&Play" << QRect(8280, 840, 1095, 340);
    QTest::newRow("Command8") << "Command8"
                              << "QPushButton"
                              << "Forwar&d" << QRect(8280, 1266, 1095, 340);
    QTest::newRow("Command9") << "Command9"
                              << "QPushButton"
                              << "Re&wind" << QRect(8280, 1719, 1095, 340);
    QTest::newRow("Command4") << "Command4"
                              << "QPushButton"
                              << "P&revious" << QRect(8280, 2172, 1095, 340);
    QTest::newRow("Command5") << "Command5"
                              << "QPushButton"
                              << "&Next" << QRect(8280, 2625, 1095, 340);
    QTest::newRow("Command6") << "Command6"
                              << "QPushButton"
                              << "&Full Screen" << QRect(8280, 3078, 1095, 340);
    QTest::newRow("Command10") << "Command10"
                               << "QPushButton"
                               << "&Set Skin.." << QRect(8280, 3531, 1095, 340);
    QTest::newRow("Command3") << "Command3"
                              << "QPushButton"
                              << "&About.." << QRect(8280, 3984, 1095, 340);
    QTest::newRow("Command7") << "Command7"
                              << "QPushButton"
                              << "&Exit" << QRect(8280, 4440, 1095, 340);
    // Label1 starts with no text.
    QTest::newRow("Label1") << "Label1"
                            << "QLabel"
                            << "" << QRect(9000, 50, 3375, 255);
}

void TestForm1Design::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    // QVERIFY ends the row at once when the name is not found, so the widget is never used while
    // null.
    auto* widget = m_form->findChild<QWidget*>(name);
    QVERIFY(widget);
    // className is the most derived class, so a subclass of the expected kind fails the row too.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(),
             twipsRect(twips.left(), twips.top(), twips.width(), twips.height()));
    // qobject_cast gives null for any other kind, so only buttons and labels have their captions
    // checked; the & in a caption marks its access key, as Qt uses it.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(button->text(), caption);
        // QApplication::font(widget) is the application's font for that widget's class, so a font
        // set on the button itself would fail this.
        QCOMPARE(button->font(), QApplication::font(button)); // the window's default font
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), caption);
        QVERIFY(!label->autoFillBackground()); // transparent over the skin
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
}

void TestForm1Design::labelFontsAndColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Label1") << "Label1" << 12.0 << QColor(255, 0, 0);
    QTest::newRow("Label2") << "Label2" << 8.25 << QColor(192, 0, 0);
    QTest::newRow("Label3") << "Label3" << 13.5 << QColor(0, 255, 0);
}

void TestForm1Design::labelFontsAndColours()
{
    QFETCH(QString, name);
    QFETCH(qreal, points);
    QFETCH(QColor, colour);
    auto* label = m_form->findChild<QLabel*>(name);
    // Compared exactly: 8.25 and 13.5 are fractional point sizes and must survive as set.
    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->font().weight(), QFont::Bold);
    QVERIFY(!label->font().italic() && !label->font().underline() && !label->font().strikeOut());
    // WindowText is the palette role a QLabel draws its text with.
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
}

void TestForm1Design::windowAndInitialState()
{
    Form1& form = *m_form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Tembro Player XP"));
    // At 15 twips per pixel, 9435 / 15 = 629 and 5385 / 15 = 359.
    QCOMPARE(form.size(), QSize(629, 359)); // 9435 x 5385 twips
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    // value(0) gives an empty QSize when the icon has no sizes, so that case fails the comparison.
    QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(32, 32));
    QCOMPARE(form.File1->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(form.File1->pattern(), QStringLiteral("*.dat ;*.mp3;*.mp2;*.avi;*.mpa;*.mpe;*.wma"));
    QCOMPARE(form.Timer1->interval(), 100);
    QVERIFY(!form.Timer1->isActive());
    // The same 9000 twips as Label1's left edge in the controls table.
    QCOMPARE(form.titleLeft(), 9000);
    QCOMPARE(form.CurrentIndex, qint16(0));
    QVERIFY(!form.MediaPlayer1->isHidden());
    QVERIFY(!form.Label3->isHidden());
    // Stacking: the labels and the frame lie under the lists, the buttons and the player.
    const QObjectList children = form.children();
    const auto at = [&](QObject* o) { return children.indexOf(o); };
    QVERIFY(at(form.Label1) < at(form.Shape1));
    QVERIFY(at(form.Shape1) < at(form.Label2));
    QVERIFY(at(form.Label2) < at(form.Label3));
    QVERIFY(at(form.Label3) < at(form.Drive1));
    QVERIFY(at(form.Command7) < at(form.MediaPlayer1));
}

void TestForm1Design::popupMenuItems()
{
    // actions() keeps the order the items were added in, so the list comparisons below also check
    // the menu's order.
    const QList<QAction*> items = m_form->right->actions();
    QStringList names, captions;
    for (QAction* item : items) {
        names << item->objectName();
        captions << item->text();
        QVERIFY(!item->isChecked());
        QVERIFY(item->shortcut().isEmpty());
        QVERIFY(!item->isSeparator());
    }
    QCOMPARE(names, QStringList({"for", "rew", "next", "ori", "full", "half", "halfs", "ab"}));
    QCOMPARE(captions, QStringList({"Forward", "Rewind", "Next", "Original Size", "Full Screen",
                                    "Half Size", "Half Screen", "About"}));
    QCOMPARE(m_form->right->title(), QStringLiteral("Right"));
}

namespace {

// How many rows of the picture hold ink of about this colour.
int inkRows(const QImage& image, QColor colour)
{
    // Rows are counted, not pixels: the break moves on to the next row after its first matching
    // pixel.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The colour matches when the summed difference of its channels is under 200. For red,
            // (255, 90, 90) differs by 0 + 90 + 90 = 180 and counts; white differs by 0 + 255 +
            // 255 = 510 and does not.
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) +
                    qAbs(pixel.blue() - colour.blue()) <
                200) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

} // namespace

void TestForm1Design::titleShowsDescendersWhole_data()
{
    // The design's font where it is installed, and the taller family machines without it use.
    QTest::addColumn<QString>("family");
    // An empty family keeps the label's own font.
    QTest::newRow("design font") << QString();
    QTest::newRow("DejaVu Sans") << "DejaVu Sans";
}

void TestForm1Design::titleShowsDescendersWhole()
{
    QFETCH(QString, family);
    QLabel* title = m_form->Label1;
    if (!family.isEmpty()) {
        QFont font = title->font();
        font.setFamilies({family});
        title->setFont(font);
        // QFontInfo gives the family actually matched, so the row fails when DejaVu Sans is
        // missing instead of quietly testing another font.
        QCOMPARE(QFontInfo(font).family(), family);
    }
    // T reaches the top of the capitals, and g, j, p, q and y go below the baseline.
    const QString text = QStringLiteral("Tgjpqy");
    const QColor red(255, 0, 0);
    // The text's ink drawn with room all round, then in the title's box.
    QImage free(title->width(), title->height() * 3, QImage::Format_RGB32);
    free.fill(Qt::white);
    QPainter painter(&free);
    painter.setFont(title->font());
    painter.setPen(red);
    // A baseline at twice the label's height leaves a full label height of room above the text and
    // below it.
    painter.drawText(0, title->height() * 2, text);
    painter.end();
    title->setText(text);
    QImage boxed(title->size(), QImage::Format_RGB32);
    boxed.fill(Qt::white);
    title->render(&boxed);
    // Makes sure the text was drawn at all before the two counts are compared.
    QVERIFY(inkRows(free, red) > 10);
    // Equal counts mean the label's box cut off no row of the ascenders or descenders.
    QCOMPARE(inkRows(boxed, red), inkRows(free, red)); // no row of it cut off
}

void TestForm1Design::onlyMarkedSizeItemsShowAMark()
{
    QMenu& menu = *m_form->right;
    // ori and half are checked and full and halfs are not, so both outcomes are tested.
    m_form->ori->setChecked(true);
    m_form->half->setChecked(true);
    // Gives the menu its size without showing it, so that render has something to draw.
    menu.adjustSize();
    QImage shot(menu.size(), QImage::Format_RGB32);
    menu.render(&shot);
    for (QAction* item : {m_form->ori, m_form->full, m_form->half, m_form->halfs}) {
        // The mark sits left of the caption, in a square as high as the item; the item's far
        // right end shows its bare background.
        const QRect row = menu.actionGeometry(item);
        // Sampled 3 pixels in from the row's right end, where nothing but the background is drawn.
        const QColor background = shot.pixelColor(row.right() - 3, row.center().y());
        // A square as high as the row, set in by 2 pixels on each side.
        const QRect markColumn(row.left() + 2, row.top() + 2, row.height() - 4, row.height() - 4);
        int marked = 0;
        for (int y = markColumn.top(); y <= markColumn.bottom(); ++y) {
            for (int x = markColumn.left(); x <= markColumn.right(); ++x)
                marked += shot.pixelColor(x, y) != background;
        }
        // Fails both on a checked item without a mark and on an unchecked item with one.
        QVERIFY2(item->isChecked() == (marked > 0), qPrintable(item->objectName()));
        QVERIFY(item->isCheckable());
    }
}

void TestForm1Design::tabOrder()
{
    // Tab moves focus only within a shown, active window.
    showActive(*m_form);
    m_form->MediaPlayer1->setFocus();
    // The player's control bar takes its turn right after the player, inside the player's place
    // in the window's order.
    const QStringList order = {"positionSlider", "playPauseButton", "stopButton",  "muteButton",
                               "volumeSlider",   "Drive1",          "Dir1",        "File1",
                               "Command1",       "Command2",        "Command8",    "Command9",
                               "Command4",       "Command5",        "Command6",    "Command10",
                               "Command7",       "Command3",        "MediaPlayer1"};
    QStringList visited;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Each key goes to whichever widget holds the focus after the previous one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order);
    // And back.
    QStringList back;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Prepending lays the visits out in forward order. Starting from MediaPlayer1, 19 Backtabs
        // visit Command3 down to positionSlider (18 of them), then MediaPlayer1, which gives the
        // list below.
        back.prepend(QApplication::focusWidget()->objectName());
    }
    // That is order rotated by one: MediaPlayer1 first, then positionSlider through Command3.
    QCOMPARE(back, QStringList(order.mid(order.size() - 1) + order.mid(0, order.size() - 1)));
    // With the player hidden, as after start-up, Tab from the last button reaches Drive1.
    m_form->MediaPlayer1->hide();
    m_form->Command3->setFocus();
    QTest::keyClick(m_form->Command3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->Drive1);
}

void TestForm1Design::escapeAndAltEClickExit_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Five focus targets, each with an Esc row and an Alt+E row: ten rows in all.
    for (const char* name : {"Drive1", "Dir1", "File1", "Command2", "MediaPlayer1"}) {
        QTest::addRow("Esc in %s", name) << name << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::addRow("Alt+E in %s", name) << name << int(Qt::Key_E) << int(Qt::AltModifier);
    }
}

void TestForm1Design::escapeAndAltEClickExit()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    showActive(*m_form);
    auto* target = m_form->findChild<QWidget*>(focus);
    target->setFocus();
    QSignalSpy clicked(m_form->Command7, &QPushButton::clicked);
    QSignalSpy exit(m_form.get(), &Form1::exitRequested);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // An access key animates the click: it lands a moment later.
    QTRY_COMPARE(clicked.count(), 1);
    waitPastAnimatedClicks(); // a second click would have landed by now
    QCOMPARE(clicked.count(), 1);
    // A single exit request for the single click.
    QCOMPARE(exit.count(), 1);
}

void TestForm1Design::enterClicksOnlyAFocusedButton()
{
    showActive(*m_form);
    int clicks = 0;
    for (QPushButton* button : m_form->findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    m_form->Drive1->setFocus();
    // Return with the drive list focused, and below keypad Enter with the file list focused;
    // neither may click any button.
    QTest::keyClick(m_form->Drive1, Qt::Key_Return);
    m_form->File1->setFocus();
    QTest::keyClick(m_form->File1, Qt::Key_Enter);
    QCOMPARE(clicks, 0);
    QSignalSpy nine(m_form->Command9, &QPushButton::clicked);
    m_form->Command9->setFocus();
    QTest::keyClick(m_form->Command9, Qt::Key_Return);
    QCOMPARE(nine.count(), 1);
    // Only the focused button was clicked: its own spy and the shared count both saw exactly one.
    QCOMPARE(clicks, 1);
}

void TestForm1Design::skinDrawnAtItsOwnSize()
{
    // The skin built into the resources, used as the reference picture.
    const QImage builtIn(QStringLiteral(":/tembro/skin.jpg"));
    QCOMPARE(builtIn.size(), QSize(768, 512));
    QCOMPARE(m_form->skin().size(), QSize(768, 512));
    // Hidden so that the grab shows the skin where the player would stand.
    m_form->MediaPlayer1->hide();
    const QImage shown = m_form->grab().toImage();
    // Matching pixels at these spots mean the skin is drawn from the window's corner at its own
    // size, neither scaled nor moved.
    for (const QPoint& p : {QPoint(260, 40), QPoint(300, 300), QPoint(5, 300)})
        QCOMPARE(shown.pixelColor(p), builtIn.pixelColor(p));
}

void TestForm1Design::smallerSkinLeavesFaceColourAndLargerIsCut()
{
    QTemporaryDir dir;
    // 280 x 60 is smaller than the 629 x 359 window, so most of the window lies outside the skin.
    QImage small(280, 60, QImage::Format_RGB32);
    small.fill(QColor(10, 200, 30));
    QVERIFY(small.save(dir.path() + "/small.bmp"));
    QImage large(2000, 1500, QImage::Format_RGB32);
    large.fill(QColor(200, 10, 30));
    // The window is 629 x 359 pixels, so (628, 358) is its bottom-right pixel.
    large.setPixelColor(628, 358, QColor(0, 0, 255)); // the last pixel inside the window
    QVERIFY(large.save(dir.path() + "/large.bmp"));
    m_form->MediaPlayer1->hide();

    QVERIFY(m_form->setSkin(dir.path() + "/small.bmp"));
    QImage shown = m_form->grab().toImage();
    // (260, 40) lies inside the small skin.
    QCOMPARE(shown.pixelColor(260, 40), QColor(10, 200, 30));
    // (300, 300) lies beyond it and shows the window's own face colour.
    QCOMPARE(shown.pixelColor(300, 300), m_form->palette().color(QPalette::Window));

    QVERIFY(m_form->setSkin(dir.path() + "/large.bmp"));
    shown = m_form->grab().toImage();
    QCOMPARE(shown.pixelColor(260, 40), QColor(200, 10, 30));
    QCOMPARE(shown.pixelColor(628, 358), QColor(0, 0, 255)); // unscaled, not stretched

    makeFile(dir.path() + "/broken.jpg", "not a picture");
    // A file that is not a picture is refused.
    QVERIFY(!m_form->setSkin(dir.path() + "/broken.jpg"));
    // After the refusal the large skin set before is still the one in use.
    QCOMPARE(m_form->skin().size(), QSize(2000, 1500));
}

void TestForm1Design::accessibleNamesRolesAndDescriptions_data()
{
    // What a screen reader says of each control: its name, its kind, and whether more is said
    // of it (a description).
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("described");
    // Adds one row named after its object.
    const auto row = [](const char* objectName, QAccessible::Role role, const char* name,
                        bool described) {
        QTest::newRow(objectName) << objectName << int(role) << name << described;
    };
    row("Form1", QAccessible::Window, "Tembro Player XP", false);
    row("MediaPlayer1", QAccessible::Grouping, "Player", true);
    row("videoPlaceholder", QAccessible::Client, "Picture", false);
    row("ControlBar", QAccessible::Client, "Player controls", false);
    row("positionSlider", QAccessible::Slider, "Position", true);
    row("playPauseButton", QAccessible::Button, "Play", true);
    row("stopButton", QAccessible::Button, "Stop", true);
    row("positionTime", QAccessible::StaticText, "Time", true);
    row("muteButton", QAccessible::Button, "Mute", true);
    row("volumeSlider", QAccessible::Slider, "Volume", true);
    // The drive list reads as its current drive, named by its label ("Drive").
    row("driveLabel", QAccessible::StaticText, "Drive", false);
    row("Dir1", QAccessible::List, "Folders", true);
    row("File1", QAccessible::List, "Files", true);
    row("Command1", QAccessible::Button, "Play VCD", true);
    row("Command2", QAccessible::Button, "Play", true);
    row("Command8", QAccessible::Button, "Forward", true);
    row("Command9", QAccessible::Button, "Rewind", true);
    row("Command4", QAccessible::Button, "Previous", true);
    row("Command5", QAccessible::Button, "Next", true);
    row("Command6", QAccessible::Button, "Full Screen", true);
    row("Command10", QAccessible::Button, "Set Skin", true);
    row("Command3", QAccessible::Button, "About", true);
    row("Command7", QAccessible::Button, "Exit", true);
    row("Label1", QAccessible::StaticText, "Title", false);
    row("Label2", QAccessible::StaticText, "Developed By: Tembro Team", false);
    row("Label3", QAccessible::StaticText, "Welcome to Tembro Player", false);
    row("right", QAccessible::PopupMenu, "Picture menu", false);
}

void TestForm1Design::accessibleNamesRolesAndDescriptions()
{
    QFETCH(QString, objectName);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, described);
    // The window is no child of itself, so findChild could not find it.
    QObject* object =
        objectName == "Form1" ? m_form.get() : m_form->findChild<QObject*>(objectName);
    QVERIFY(object);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->role(), QAccessible::Role(role));
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Only checks that there is a description, not its wording.
    QCOMPARE(!iface->text(QAccessible::Description).isEmpty(), described);
    if (objectName == "driveLabel") {
        // The drive label must name exactly one control, the drive list, through the Labelled
        // relation.
        const auto named = iface->relations(QAccessible::Labelled);
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.first().first->object(), m_form->Drive1);
    }
}

QTEST_MAIN(TestForm1Design)
#include "tst_form1_design.moc"
