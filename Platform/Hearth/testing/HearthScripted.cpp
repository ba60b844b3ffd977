#include "HearthScripted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace Hearth {

int CHearthScripted::Run(std::string label) {
    const QList<QByteArray> codes = qgetenv("WDX_HEARTH_CODES").split(',');
    const int calls = qEnvironmentVariableIntValue("WDX_HEARTH_CALLS");
    int code = 0;
    if (calls < codes.size()) code = codes.at(calls).trimmed().toInt();
    qputenv("WDX_HEARTH_CALLS", QByteArray::number(calls + 1));

    const QString record = qEnvironmentVariable("WDX_HEARTH_RECORD");
    if (!record.isEmpty()) {
        QFile file(record);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            const QByteArray line = QByteArray::number(QCoreApplication::applicationPid()) + '|' +
                                    QByteArray::fromStdString(label) + '|' + QByteArray::number(code) + '|' +
                                    QDir::currentPath().toUtf8() + '|' + qgetenv("LD_LIBRARY_PATH") + '|' +
                                    qgetenv("DYLD_LIBRARY_PATH") + '\n';
            file.write(line);
        }
    }
    if (qEnvironmentVariableIsSet("WDX_HEARTH_WAIT_QUIT")) {
        // Runs like the client until the application quits, then notes it.
        QCoreApplication::exec();
        QFile file(record);
        if (file.open(QIODevice::Append | QIODevice::Text)) file.write("quit\n");
    }
    qInfo("scripted run %d of %s returns %d", calls + 1, label.c_str(), code);
    return code;
}

}  // namespace Hearth
