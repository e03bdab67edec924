// A Qt menu with exactly the labels named on the command line, popped up at
// the given point: what a menu saying those words looks like on this desktop,
// for the end-to-end tests to compare the client's tray menu with.
//   e2e_menu_reference X Y LABEL...
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QString>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) return 2;
    QMenu menu;
    for (int i = 3; i < argc; ++i) menu.addAction(QString::fromUtf8(argv[i]));
    menu.popup(QPoint(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt()));
    return application.exec();
}
