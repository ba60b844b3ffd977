#pragma once
// The launcher's application object and its Qt message routing.

#include <QApplication>
#include <QString>
#include <QtGlobal>

// The client's one application: made where the process starts, it sets up
// what holds for every window of the process (the skins' focus rules show
// only after keyboard use, KBGui/KBFocusRing.h; a screen reader is sent no
// event of a window not yet made, KBGui/KBReaderEvents.h).
class CWDXApplication : public QApplication {
    Q_OBJECT
public:
    CWDXApplication(int& argc, char** argv);
    ~CWDXApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Routes every Qt message with a source position into the client log, then to
// the handler installed before it (see SetPreviousMessageHandler).
void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
void SetPreviousMessageHandler(QtMessageHandler previous);
