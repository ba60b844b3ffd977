/*
 * Keeps a list of alarms, newest on top, and shows the picture of the selected one. AddAlarm
 * stores the picture's path in the list item and selects it, and the list's row signal then loads
 * and draws the picture. The widgets are built on the first need, and the two derived dialogs
 * differ from the base only in their title.
 */
#include "Groundwork/QIvsAtlasDlg.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

QIvsAtlasDlg::QIvsAtlasDlg(int mode, const QString& title, QWidget* parent) : QDialog(parent), m_nMode(mode) {
    setWindowTitle(title);
    setWindowFlags(windowFlags() | Qt::Window);
    // Closing only hides the dialog, so the alarms listed so far are kept.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QIvsAtlasDlg::~QIvsAtlasDlg() = default;

void QIvsAtlasDlg::InitDialog() {
    // m_pList also tells whether the widgets exist, which makes repeated calls harmless; Count
    // relies on it too.
    if (m_pList) return;
    resize(720, 520);
    m_pPicture = new QLabel(this);
    m_pPicture->setObjectName(QStringLiteral("lblPicture"));
    m_pPicture->setAlignment(Qt::AlignCenter);
    m_pPicture->setMinimumSize(352, 288);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("lstAlarms"));
    m_pList->setMaximumHeight(120);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPicture, 1);
    layout->addWidget(m_pList);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
        QListWidgetItem* item = m_pList->item(row);
        // The row is -1 when the list has no current item, and item() then returns null.
        if (!item) return;
        // The file is read anew at each selection. A missing or unreadable one gives a null
        // pixmap, and the caption takes the picture's place.
        const QPixmap picture(item->data(Qt::UserRole).toString());
        if (picture.isNull())
            m_pPicture->setText(item->text());
        else
            m_pPicture->setPixmap(
                picture.scaled(m_pPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}

void QIvsAtlasDlg::AddAlarm(const char* /*first*/, int alarmType, unsigned long long alarmTime,
                            const char* deviceName, const char* channelName, const char* text,
                            const char* picturePath) {
    InitDialog();
    // Null texts become empty strings, so the caption keeps its order of fields.
    const QString caption =
        QStringLiteral("%1  %2  %3  %4  %5")
            .arg(alarmType)
            .arg(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(alarmTime))
                     .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 QString::fromUtf8(deviceName ? deviceName : ""),
                 QString::fromUtf8(channelName ? channelName : ""), QString::fromUtf8(text ? text : ""));
    // The path is decoded in the local 8-bit encoding, unlike the names and the text, which are
    // UTF-8.
    m_strLastPath = QString::fromLocal8Bit(picturePath ? picturePath : "");
    auto* item = new QListWidgetItem(caption);
    // The path must be set before the row is selected, because the selection handler reads it.
    item->setData(Qt::UserRole, m_strLastPath);
    m_pList->insertItem(0, item);
    m_pList->setCurrentRow(0);
}

int QIvsAtlasDlg::Count() const { return m_pList ? m_pList->count() : 0; }

QIvsAlarmAtlasDlg::QIvsAlarmAtlasDlg(int mode, QWidget* parent)
    : QIvsAtlasDlg(mode, tr("Alarm Picture"), parent) {}

QIvsFaceAtlasDlg::QIvsFaceAtlasDlg(int mode, QWidget* parent)
    : QIvsAtlasDlg(mode, tr("Face Picture"), parent) {}
