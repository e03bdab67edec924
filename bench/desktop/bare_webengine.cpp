// The least a Qt WebEngine program does to show a page: one window, one web
// view, one URL. Anything the client costs beyond this is the client's own.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_webengine PAGE_URL\n");
        return 2;
    }
    QApplication application(argc, argv);
    QWebEngineView view;
    view.resize(800, 600);
    view.setUrl(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
