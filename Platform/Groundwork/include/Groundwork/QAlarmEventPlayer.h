#pragma once
// The replay dialog of an alarm: plays a recording of the client (a .simrec
// file: a header line, then one line per second of video) from the alarm's
// time (from its start when no frame is that late), one line a second,
// under the camera's name and the alarm's time. Without a
// file, or when the file cannot be read, it says "No record". Modal through
// exec(); it closes only when the user (or a test, through
// QApplication::activeModalWidget()) closes it.

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include "Groundwork_export.h"

class QLabel;
class QTimer;

class GROUNDWORK_EXPORT QAlarmEventPlayer : public QDialog {
    Q_OBJECT
public:
    explicit QAlarmEventPlayer(QWidget* parent = nullptr);
    ~QAlarmEventPlayer() override;

    void InitConfig(const QString& cameraId, const QString& filePath, const QDateTime& time,
                    const QString& name);

    QString CameraId() const { return m_strCameraId; }
    QString FilePath() const { return m_strFilePath; }
    QDateTime AlarmTime() const { return m_time; }
    QString Name() const { return m_strName; }
    // What the picture area shows now.
    QString ShownText() const;

private:
    void Step();

    QLabel* m_pTitle;
    QLabel* m_pPicture;
    QTimer* m_pTimer;
    QString m_strCameraId;
    QString m_strFilePath;
    QDateTime m_time;
    QString m_strName;
    QStringList m_frames;
    int m_nFrame = 0;
};
