// The reference for start-up and memory: a fixed-size Qt Widgets window of the player's size and
// nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Reference"));
    window.setFixedSize(629, 359);
    window.show();
    return app.exec();
}
