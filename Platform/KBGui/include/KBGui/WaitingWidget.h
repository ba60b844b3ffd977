// A busy overlay over a widget: it covers its parent, follows its size and
// shows a turning indicator until stopped.
#pragma once

#include <QWidget>

#include "KBGui_export.h"

class QTimer;

class KBGUI_EXPORT WaitingWidget : public QWidget {
    Q_OBJECT
public:
    explicit WaitingWidget(QWidget* parent);
    ~WaitingWidget() override;

    void StartWaiting();
    // Stops the indicator; with bHide the overlay also goes away.
    void StopWaiting(bool bHide);
    bool IsWaiting() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FitParent();

    QTimer* m_pTimer = nullptr;
    int m_nStep = 0;
};
