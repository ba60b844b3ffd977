#pragma once
// The main window's notice bar, above its pages: the notices (what the client
// changed of the stored files on its own or could not, KBMessageNotify's
// notices) and what a start told before the window could show it. Unlike the
// status line's notifications, which last seconds, a notice stays on show
// until the user has seen it ("OK"), whatever is opened meanwhile; the
// notices waiting behind it are counted beside it. A screen reader is told
// each as it shows: the notice is a notification, named "Notice", whose text
// is its label; "OK" beside it is named by what it does.

#include <QFrame>
#include <QStringList>

class QLabel;
class QPushButton;

class NoticeBar : public QFrame {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent = nullptr);
    ~NoticeBar() override;

    // Shows the notice, or queues it behind the one on show; a notice
    // waiting already is not added again.
    void Add(const QString& text);
    // The keyboard goes to "OK" (a start's notices, before anything else).
    void FocusSeen();
    // The one on show and the ones waiting behind it.
    const QStringList& Notices() const { return m_notices; }

signals:
    // The user has seen the notice ("OK"), which is gone from the bar.
    void Seen(const QString& text);

private:
    void ShowFirst();
    void ShowCount();
    void OnSeen();

    QWidget* m_pNotice = nullptr;
    QLabel* m_pText = nullptr;
    QLabel* m_pCount = nullptr;
    QPushButton* m_pSeen = nullptr;
    QStringList m_notices;
};
