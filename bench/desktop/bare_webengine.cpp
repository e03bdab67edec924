// The least a Qt WebEngine program does to show a page: one window, one web
// view, one URL. Anything the client costs beyond this is the client's own.
//
// With --doh TEMPLATE it also resolves names only through that DNS-over-HTTPS
// resolver, as the client must: in the benches' private network the resolver
// cannot be reached, and the engine keeps probing it, which is a cost of the
// setting, not of the client.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
#include <QWebEngineGlobalSettings>
#endif
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--doh") == 0)) {
        std::fprintf(stderr, "usage: bare_webengine PAGE_URL [--doh TEMPLATE]\n");
        return 2;
    }
    if (argc == 4) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        QWebEngineGlobalSettings::DnsMode mode;
        mode.secureMode = QWebEngineGlobalSettings::SecureDnsMode::SecureOnly;
        mode.serverTemplates = {QString::fromLocal8Bit(argv[3])};
        QWebEngineGlobalSettings::setDnsMode(mode);
#else
        std::fprintf(stderr, "bare_webengine: --doh needs Qt 6.6 or newer\n");
        return 2;
#endif
    }
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QWebEngineView view;
    view.resize(800, 600);
    view.setUrl(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
