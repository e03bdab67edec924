// Prints the X clipboard's text, for the end-to-end tests to read what a page
// shows: they select all of the page and copy it, as a user would. Text the
// page hides is not copied, so this is the text on screen.
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Let the event loop start, so the clipboard owner can be asked.
    QTimer::singleShot(0, &app, [] {
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
