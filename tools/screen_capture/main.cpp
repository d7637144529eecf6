// tarvo_screen_capture OUTPUT.png: grabs the primary screen of the display it is started on.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

// A wrong argument count exits with 2, kept apart from the 1 of a failed grab or save, and is
// checked before QGuiApplication is created.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    // Window id 0 grabs the whole screen; a null pixmap is reported the same way as a failed save,
    // with exit code 1.
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
