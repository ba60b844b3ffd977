#include "HearthScripted.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace Hearth {

namespace {

void AddToRecord(const QByteArray& line) {
    QFile file(qEnvironmentVariable("WDX_HEARTH_RECORD"));
    if (!file.fileName().isEmpty() && file.open(QIODevice::Append | QIODevice::Text)) file.write(line);
}

// The process's last step: it waits for the test's word, the folder still
// held, then notes its end.
void HoldTheEnd() {
    const QString hold = qEnvironmentVariable("WDX_HEARTH_HOLD_END");
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(hold) && waited.elapsed() < 60000) QThread::msleep(10);
    AddToRecord("end|" + QByteArray::number(::getpid()) + '\n');
}

// Once: the library stays loaded to the process's end, where HoldTheEnd runs.
void HoldTheEndWhenAsked() {
    static bool asked = false;
    if (asked || qEnvironmentVariableIsEmpty("WDX_HEARTH_HOLD_END")) return;
    asked = true;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&HoldTheEnd), &self) != 0 && self.dli_fname != nullptr)
        dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    std::atexit(&HoldTheEnd);
}

// What a program the client starts (a viewer of an alarm's picture, say)
// finds in the hand-over variable.
QByteArray HandOverSeenByAProgram() {
    QProcess program;
    // The client's environment, without a probe a test preloads into the
    // client alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral("printenv"), {QStringLiteral("WDX_PREVIOUS_CLIENT")});
    if (!program.waitForFinished(30000)) return "no end";
    return program.readAllStandardOutput().trimmed();
}

}  // namespace

int CHearthScripted::Run(std::string label) {
    const QList<QByteArray> codes = qgetenv("WDX_HEARTH_CODES").split(',');
    const int calls = qEnvironmentVariableIntValue("WDX_HEARTH_CALLS");
    int code = 0;
    if (calls < codes.size()) code = codes.at(calls).trimmed().toInt();
    qputenv("WDX_HEARTH_CALLS", QByteArray::number(calls + 1));
    HoldTheEndWhenAsked();

    AddToRecord(QByteArray::number(QCoreApplication::applicationPid()) + '|' +
                QByteArray::fromStdString(label) + '|' + QByteArray::number(code) + '|' +
                QDir::currentPath().toUtf8() + '|' + qgetenv("LD_LIBRARY_PATH") + '|' +
                qgetenv("DYLD_LIBRARY_PATH") + '|' + HandOverSeenByAProgram() + '\n');
    if (qEnvironmentVariableIsSet("WDX_HEARTH_WAIT_QUIT")) {
        // Runs like the client until the application quits, then notes it.
        QCoreApplication::exec();
        AddToRecord("quit\n");
    }
    qInfo("scripted run %d of %s returns %d", calls + 1, label.c_str(), code);
    return code;
}

}  // namespace Hearth
