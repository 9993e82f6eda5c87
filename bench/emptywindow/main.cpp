// The yardstick of the start-up benchmark: an empty frameless Qt window of the
// main window's size, started the same way. Like the program it keeps Qt from
// loading a GL driver for its window; `--gl` leaves Qt's default, which loads
// one (with Mesa's software driver, LLVM too).
#include <QApplication>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--gl") != 0)
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    window.resize(1200, 788);
    window.show();
    return app.exec();
}
