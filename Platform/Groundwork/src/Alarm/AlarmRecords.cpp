#include "Groundwork/AlarmRecords.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

#include "KBGui/KBSkin.h"

namespace {

constexpr int kThumbWidth = 112;
constexpr int kThumbHeight = 82;

// The length of the longest prefix of utf8 that ends on a character boundary
// and is at most limit bytes long.
int Utf8BoundaryAtOrBelow(const QByteArray& utf8, int limit) {
    if (utf8.size() <= limit) return utf8.size();
    int cut = limit;
    // Step back over continuation bytes (10xxxxxx): the cut must fall before
    // the lead byte of the character it would split.
    while (cut > 0 && (static_cast<unsigned char>(utf8.at(cut)) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

bool operator<(const AlarmTypeInfo& a, const AlarmTypeInfo& b) {
    if (a.sourceId < b.sourceId) return true;
    if (b.sourceId < a.sourceId) return false;
    return a.alarmType < b.alarmType;
}

int CopyUtf8Bounded(char* buf, int size, const QByteArray& utf8) {
    if (buf == nullptr || size <= 0) return 0;
    const int n = Utf8BoundaryAtOrBelow(utf8, size - 1);
    std::memcpy(buf, utf8.constData(), static_cast<size_t>(n));
    std::memset(buf + n, 0, static_cast<size_t>(size - n));
    return n;
}

void SetAlarmObjectText(AlarmEvent& event, const QString& text) {
    CopyUtf8Bounded(event.objectText, kAlarmObjectTextSize, text.toUtf8());
}

QString AlarmObjectText(const AlarmEvent& event) {
    return QString::fromUtf8(event.objectText,
                             static_cast<int>(strnlen(event.objectText, kAlarmObjectTextSize)));
}

QPixmap AlarmThumbnail(const QString& path) {
    QPixmap picture(path);
    if (picture.isNull()) return QPixmap();
    return picture.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap AlarmDefaultThumbnail() {
    // Store queries build records by the thousand: the file is read once (per
    // skin and application folder) and every record shares the pixmap.
    static QMutex mutex;
    static QHash<QString, QPixmap> byFile;
    const QString path =
        QFileInfo(QStringLiteral("./Skin/%1/Alertdeck/default_ivsPic.png").arg(KBGUI::GetSkinVersion()))
            .absoluteFilePath();
    QMutexLocker lock(&mutex);
    auto it = byFile.constFind(path);
    if (it != byFile.constEnd()) return it.value();
    const QPixmap thumb = AlarmThumbnail(path);
    byFile.insert(path, thumb);
    return thumb;
}

AlarmEventHandleInfo::AlarmEventHandleInfo() : thumbnail(AlarmDefaultThumbnail()) {}

AlarmInfo::AlarmInfo() {
    for (AlarmDefenceTime_t& day : defenceTime) day.append(qMakePair(0, 86399));
}
