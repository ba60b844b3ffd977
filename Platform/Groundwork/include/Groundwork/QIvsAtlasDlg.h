#pragma once
// The picture viewers of alarms: a non-modal window that lists the alarm
// pictures added to it, the newest on top, each with its caption (alarm type,
// time, device, channel and text). QIvsAlarmAtlasDlg is the one for alarm
// pictures, QIvsFaceAtlasDlg the one for faces; they differ only in title.

#include <QDialog>
#include <QString>

#include "Groundwork_export.h"

class QLabel;
class QListWidget;

class GROUNDWORK_EXPORT QIvsAtlasDlg : public QDialog {
    Q_OBJECT
public:
    // mode: 2 shows pictures of the past (the log search); other values are
    // kept only.
    QIvsAtlasDlg(int mode, const QString& title, QWidget* parent);
    ~QIvsAtlasDlg() override;

    void InitDialog();
    void AddAlarm(const char* first, int alarmType, unsigned long long alarmTime, const char* deviceName,
                  const char* channelName, const char* text, const char* picturePath);

    int Mode() const { return m_nMode; }
    int Count() const;
    QString LastPicturePath() const { return m_strLastPath; }

private:
    int m_nMode;
    QListWidget* m_pList = nullptr;
    QLabel* m_pPicture = nullptr;
    QString m_strLastPath;
};

class GROUNDWORK_EXPORT QIvsAlarmAtlasDlg : public QIvsAtlasDlg {
    Q_OBJECT
public:
    explicit QIvsAlarmAtlasDlg(int mode, QWidget* parent = nullptr);
};

class GROUNDWORK_EXPORT QIvsFaceAtlasDlg : public QIvsAtlasDlg {
    Q_OBJECT
public:
    explicit QIvsFaceAtlasDlg(int mode, QWidget* parent = nullptr);
};
