#include "HearthScripted.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace Hearth {

namespace {

void AddToRecord(const QByteArray& line) {
    QFile file(qEnvironmentVariable("WDX_HEARTH_RECORD"));
    if (!file.fileName().isEmpty() && file.open(QIODevice::Append | QIODevice::Text)) file.write(line);
}

}  // namespace

CHearthScripted::~CHearthScripted() {
    const QString hold = qEnvironmentVariable("WDX_HEARTH_HOLD_END");
    if (hold.isEmpty()) return;
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(hold) && waited.elapsed() < 60000) QThread::msleep(10);
    AddToRecord("end|" + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

int CHearthScripted::Run(std::string label) {
    const QList<QByteArray> codes = qgetenv("WDX_HEARTH_CODES").split(',');
    const int calls = qEnvironmentVariableIntValue("WDX_HEARTH_CALLS");
    int code = 0;
    if (calls < codes.size()) code = codes.at(calls).trimmed().toInt();
    qputenv("WDX_HEARTH_CALLS", QByteArray::number(calls + 1));

    AddToRecord(QByteArray::number(QCoreApplication::applicationPid()) + '|' +
                QByteArray::fromStdString(label) + '|' + QByteArray::number(code) + '|' +
                QDir::currentPath().toUtf8() + '|' + qgetenv("LD_LIBRARY_PATH") + '|' +
                qgetenv("DYLD_LIBRARY_PATH") + '\n');
    if (qEnvironmentVariableIsSet("WDX_HEARTH_WAIT_QUIT")) {
        // Runs like the client until the application quits, then notes it.
        QCoreApplication::exec();
        AddToRecord("quit\n");
    }
    qInfo("scripted run %d of %s returns %d", calls + 1, label.c_str(), code);
    return code;
}

}  // namespace Hearth
