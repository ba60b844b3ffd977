/*
 * Backs the page tests with fakes that record what a page sends and with helpers that bound
 * whatever could block. A test sets the fakes' public fields first, lets the page call them, then
 * reads the recorded vectors.
 */
#include "PageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <ctime>

#include "kbqttest/Dialogs.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"

namespace RigwrightTest {

ScopedTimeZone::ScopedTimeZone(const char* zone)
    : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    // An unset TZ and an empty one both read back as an empty array, so the flag decides between
    // restoring and unsetting.
    if (m_hadPrevious) {
        qputenv("TZ", m_previous);
    } else {
        qunsetenv("TZ");
    }
    // The C library keeps its zone data until told to read TZ again.
    tzset();
}

RecordingDevConfigEx::~RecordingDevConfigEx() { Clear(); }

void RecordingDevConfigEx::Clear() {
    for (auto* sent : {&gets, &sets, &operators}) {
        for (Quelt::DevConfigEx_Base* config : *sent) config->Release();
        sent->clear();
    }
}

int RecordingDevConfigEx::Keep(std::vector<Quelt::DevConfigEx_Base*>& sent, Quelt::DevConfigEx_Base* config) {
    config->AddRef();
    sent.push_back(config);
    // The id is not advanced: with nextId 1, two sends both return 1 unless the test changes it
    // between them. A send refused with a negative id is still recorded.
    return nextId;
}

int ScriptedNetInterface::GetDeviceNetInterface(int64_t, std::string address,
                                                Quelt::tagNetInterfaceInfo& info) {
    ++gets;
    addresses.push_back(address);
    // On a failing result the caller's info stays untouched, though the call is still counted.
    if (getResult == 0) info = reported;
    return getResult;
}

int ScriptedNetInterface::SetDeviceNetInterface(int64_t, std::string address,
                                                const Quelt::tagNetInterfaceInfo& info) {
    addresses.push_back(address);
    written.push_back(info);
    return setResult;
}

void RunModal(QWidget* panel, const std::function<void()>& open, const std::function<void()>& inside) {
    // Turns null if the panel is deleted during the run, which the later checks rely on.
    QPointer<QWidget> guarded(panel);
    // Armed before open(), which blocks until the modal run ends.
    const kbqttest::ArmedWait run = kbqttest::WhenShown(
        QStringLiteral("the panel's modal run"), [] { return QApplication::activeModalWidget(); },
        [guarded, inside](QWidget*) {
            inside();
            if (guarded && guarded->isVisible()) QMetaObject::invokeMethod(guarded, "reject");
        });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [guarded] {
        if (!guarded || !guarded->isVisible()) return;
        ADD_FAILURE() << "the panel was still open after 20 s: closed";
        QMetaObject::invokeMethod(guarded, "reject");
    });
    watchdog.start(20000);
    open();
    run.End();
}

std::string RunPython(const std::string& script, const std::string& input, std::string& error) {
    kbtest::TempDir dir("oracle");
    const std::string in = dir / "input";
    const std::string out = dir / "output";
    if (!kbtest::WriteFile(in, input)) {
        error = "cannot write " + in;
        return std::string();
    }
    kbtest::Child python("python3", {"-c", script, in, out});
    if (python.Wait(30000) != 0) {
        error = python.Log();
        return std::string();
    }
    // error is not cleared on success, so pass it in empty to tell empty output from a failure.
    return kbtest::ReadFile(out);
}

}  // namespace RigwrightTest
