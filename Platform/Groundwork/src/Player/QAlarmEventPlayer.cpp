#include "Groundwork/QAlarmEventPlayer.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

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
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTitle);
    layout->addWidget(m_pPicture, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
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
    m_pTitle->setText(
        QStringLiteral("%1  %2").arg(name, time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    m_frames.clear();
    m_nFrame = 0;
    QFile file(filePath);
    if (!filePath.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.readLine();  // the header
        while (!in.atEnd()) m_frames << in.readLine();
    }
    if (m_frames.isEmpty()) {
        m_pTimer->stop();
        m_pPicture->setText(tr("No record"));
        return;
    }
    Step();
    m_pTimer->start();
}

QString QAlarmEventPlayer::ShownText() const { return m_pPicture->text(); }

namespace {

// A recorded frame "<sequence> <seconds since 1970> <stream type>" as the
// picture shows it; another line as it is.
QString FrameText(const QString& line) {
    const QStringList parts = line.split(QLatin1Char(' '));
    bool ok = false;
    const qint64 secs = parts.size() == 3 ? parts.at(1).toLongLong(&ok) : 0;
    if (!ok) return line;
    return QStringLiteral("#%1\n%2\nstream %3")
        .arg(parts.at(0), QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
             parts.at(2));
}

}  // namespace

void QAlarmEventPlayer::Step() {
    if (m_frames.isEmpty()) return;
    m_pPicture->setText(FrameText(m_frames.at(m_nFrame)));
    m_nFrame = (m_nFrame + 1) % m_frames.size();
}
