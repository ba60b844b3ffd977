/*
 * Filters the events and the log messages of the client. An event passes through notify, which may
 * swallow it, answer a tool-tip request with the widget's own text, or hand it to Qt inside a
 * catch-all. Messages take another path: the handler drops those without a source position or from
 * noisy sources, logs the rest and then calls the previous handler, if one was stored.
 */
#include "WDXApplication.h"

#include <QLineEdit>
#include <QToolTip>
#include <QVariant>
#include <QWidget>
#include <QHelpEvent>
#include <atomic>
#include <cstring>

#include "Groundwork/QCommon.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBReaderEvents.h"
#include "kbl/DPrintLog.h"

namespace {

// Atomic because Qt may call the handler from any thread. While it is null, messages go to the
// client log only.
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

// Messages from these Qt sources are noise in the client log.
const char* const kDroppedSources[] = {
    "qobject.cpp", "qstylesheetstyle.cpp", "qwidget.cpp",    "qwindowswindow.cpp",
    "qlayout.cpp", "qpnghandler.cpp",      "qcssparser.cpp",
};

int LevelOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return 2;
        case QtWarningMsg:
            return 5;
        case QtCriticalMsg:
            return 6;
        case QtFatalMsg:
            return 6;
        case QtInfoMsg:
            return 4;
    }
    return -1;
}

// The text a tool-tip event would show in full, when the receiver has no
// tool tip of its own. false: let Qt handle the event.
bool ToolTipText(QObject* receiver, QString& text, bool& suppress) {
    suppress = false;
    if (!receiver->property("toolTip").isNull()) return false;
    if (receiver->qt_metacast("QLineEdit")) {
        auto* edit = static_cast<QLineEdit*>(receiver);
        // A tip would show the hidden password, so the caller drops the event.
        if (edit->echoMode() == QLineEdit::Password) {
            suppress = true;
            return true;
        }
        text = edit->text();
        return true;
    }
    // A property the receiver lacks reads as an invalid, hence null, variant, and the search goes
    // on to currentText.
    const QVariant textProp = receiver->property("text");
    if (!textProp.isNull()) {
        text = textProp.toString();
        return true;
    }
    const QVariant current = receiver->property("currentText");
    if (!current.isNull()) {
        text = current.toString();
        return true;
    }
    return false;
}

}  // namespace

CWDXApplication::CWDXApplication(int& argc, char** argv) : QApplication(argc, argv) {
    KBGUI::MarkKeyboardFocus(this);
    KBGUI::SkipUnreachableReaderEvents();
}

CWDXApplication::~CWDXApplication() = default;

bool CWDXApplication::notify(QObject* receiver, QEvent* event) {
    if (!receiver || !event) return false;
    if (event->type() == QEvent::ApplicationFontChange) return true;

    if (event->type() == QEvent::ToolTip && receiver->isWidgetType()) {
        QString text;
        bool suppress = false;
        if (ToolTipText(receiver, text, suppress)) {
            if (suppress) return false;
            auto* widget = static_cast<QWidget*>(receiver);
            QString shown;
            QCommon::GetSuitableText(QFontMetrics(widget->font()), widget->width(), text, shown);
            // The tip appears only when the fitted text differs from the full one. Either way Qt
            // does not get the event, so no parent is asked for a tip.
            if (shown.compare(text, Qt::CaseSensitive) != 0)
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, nullptr);
            return true;
        }
    }

    // An exception stops here instead of unwinding through Qt's event loop; the event then counts
    // as unhandled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        kbl::DPrintLog::instance()->Log("WDXApplication.cpp", 100, "notify", "", 6,
                                        "[catch exception] eventType:%d", static_cast<int>(event->type()));
    }
    return false;
}

void SetPreviousMessageHandler(QtMessageHandler previous) { g_previousHandler.store(previous); }

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray utf8 = message.toUtf8();
    if (!context.file || !context.function) return;
    // In lower case, src/QObject.cpp matches "qobject.cpp"; a match keeps the message from the
    // previous handler too.
    const QByteArray file = QByteArray(context.file).toLower();
    for (const char* dropped : kDroppedSources)
        if (file.contains(dropped)) return;

    const int level = LevelOf(type);
    if (level >= 0) {
        // Passed as an argument, so that a percent sign in the message is not read as a format.
        kbl::DPrintLog::instance()->Log(context.file, context.line, context.function, "", level, "%s",
                                        utf8.constData());
    }
    if (QtMessageHandler previous = g_previousHandler.load()) previous(type, context, message);
}
