/*
 * Replays a recorded text file in a dialog, one line a second, and begins again after the last
 * line. InitConfig reads the file into m_frames, picks the starting line and starts the timer,
 * whose timeouts then call Step. The constructor only builds the widgets and connects the timer,
 * so nothing plays before InitConfig; a later call replaces the record being played.
 */
#include "Groundwork/QAlarmEventPlayer.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The time of a recorded frame "<sequence> <seconds since 1970> <stream
// type>"; false for another line.
bool FrameTime(const QString& line, qint64& secs) {
    const QStringList parts = line.split(QLatin1Char(' '));
    bool ok = false;
    // With other than three parts, ok stays false and secs becomes 0. Two spaces in a row also
    // fail, as the split keeps the empty part between them.
    secs = parts.size() == 3 ? parts.at(1).toLongLong(&ok) : 0;
    return ok;
}

// A recorded frame as the picture shows it; another line as it is.
QString FrameText(const QString& line) {
    qint64 secs = 0;
    if (!FrameTime(line, secs)) return line;
    const QStringList parts = line.split(QLatin1Char(' '));
    // "7 86400 1" becomes "#7", the local date and time of second 86400, and "stream 1", each on
    // its own line.
    return QStringLiteral("#%1\n%2\nstream %3")
        .arg(parts.at(0), QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
             parts.at(2));
}

}  // namespace

QAlarmEventPlayer::QAlarmEventPlayer(QWidget* parent)
    : QDialog(parent), m_pTitle(new QLabel(this)), m_pPicture(new QLabel(this)), m_pTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("QAlarmEventPlayer"));
    setWindowTitle(tr("Alarm Record"));
    resize(480, 360);
    m_pTitle->setObjectName(QStringLiteral("lblTitle"));
    m_pPicture->setObjectName(QStringLiteral("lblPicture"));
    m_pPicture->setAlignment(Qt::AlignCenter);
    m_pPicture->setMinimumSize(320, 240);
    m_pPicture->setStyleSheet(QStringLiteral("background-color: #101820; color: #d8e2ee;"));
    // Its own colours: an opener's style sheet must not leave the title unreadable.
    setStyleSheet(
        QStringLiteral("QAlarmEventPlayer { background-color: #1b232c; } "
                       "QLabel#lblTitle { color: #d8e2ee; }"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTitle);
    layout->addWidget(m_pPicture, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Only the interval is set here; InitConfig starts the timer once there are frames.
    m_pTimer->setInterval(1000);
    connect(m_pTimer, &QTimer::timeout, this, &QAlarmEventPlayer::Step);
}

QAlarmEventPlayer::~QAlarmEventPlayer() = default;

void QAlarmEventPlayer::InitConfig(const QString& cameraId, const QString& filePath, const QDateTime& time,
                                   const QString& name) {
    m_strCameraId = cameraId;
    m_strFilePath = filePath;
    m_time = time;
    m_strName = name;
    // Both values go in by one arg call, so a name that itself contains "%2" is not filled in
    // again.
    m_pTitle->setText(
        QStringLiteral("%1  %2").arg(name, time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    // Cleared before the file is opened, so that a file that cannot be read does not leave the
    // previous record playing.
    m_frames.clear();
    m_nFrame = 0;
    QFile file(filePath);
    if (!filePath.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.readLine();  // the header
        while (!in.atEnd()) m_frames << in.readLine();
    }
    if (m_frames.isEmpty()) {
        // The timer may still be running from an earlier record. A file with nothing after its
        // header ends here too.
        m_pTimer->stop();
        m_pPicture->setText(tr("No record"));
        return;
    }
    // The replay starts at the first frame of the alarm's time or later.
    for (int i = 0; i < m_frames.size(); ++i) {
        qint64 secs = 0;
        // With frames at seconds 100, 101 and 102 and an alarm at 101, the replay starts at index
        // 1. If no frame is late enough, m_nFrame stays 0 and the whole record plays from its
        // start.
        if (FrameTime(m_frames.at(i), secs) && secs >= time.toSecsSinceEpoch()) {
            m_nFrame = i;
            break;
        }
    }
    // Shows the first frame at once; the timer alone would bring it a second later.
    Step();
    m_pTimer->start();
}

QString QAlarmEventPlayer::ShownText() const { return m_pPicture->text(); }

void QAlarmEventPlayer::Step() {
    // Also keeps the modulo below from dividing by zero.
    if (m_frames.isEmpty()) return;
    m_pPicture->setText(FrameText(m_frames.at(m_nFrame)));
    // m_nFrame is the next line to show, not the one on screen: three frames give 0, 1, 2, then 0
    // again.
    m_nFrame = (m_nFrame + 1) % m_frames.size();
}
