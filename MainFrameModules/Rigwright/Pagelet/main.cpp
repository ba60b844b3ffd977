// Pagelet: shows a device's web page for the device-configuration page,
// which embeds this program's window. The URL arrives in the environment
// (PageletLink::kUrlVariable); the program logs to Log/Pagelet_<date>.log in
// its working folder, the application folder, and never logs the URL's
// login.
#include <QApplication>
#include <QDate>
#include <QDir>

#include "PageletEngine.h"
#include "PageletWindow.h"
#include "kbl/DPrintLog.h"

namespace {

// The console messages of the device's page ("js") are left out: they are
// the device's, and may quote the page's address with its login.
void RouteQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && qstrcmp(context.category, "js") == 0) return;
    const int level = type == QtDebugMsg || type == QtInfoMsg ? 2 : type == QtWarningMsg ? 5 : 6;
    kbl::DPrintLog::instance()->Log("Pagelet/main", 0, "Qt", "", level, "%s", text.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
    // Taken out at once, so that nothing this program starts inherits it.
    const QString url = QString::fromLocal8Bit(qgetenv(PageletLink::kUrlVariable));
    qunsetenv(PageletLink::kUrlVariable);
    QDir().mkpath(QStringLiteral("Log"));
    kbl::DPrintLog::instance()->SetLogFile(QStringLiteral("Log/Pagelet_%1.log")
                                               .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                                               .toStdString());
    qInstallMessageHandler(RouteQtMessages);
    Pagelet::PrepareEngine();
    QApplication app(argc, argv);
    if (url.isEmpty()) {
        kbl::DPrintLog::instance()->Log("Pagelet/main", 0, "main", "", 6, "no URL given");
        return 2;
    }
    Pagelet::PageletWindow window;
    if (!window.OpenSegments()) return 1;
    window.Start(url);
    return app.exec();
}
