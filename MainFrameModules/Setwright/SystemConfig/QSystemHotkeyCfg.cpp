/*
 * Shows the client functions and their shortcuts as a two-column table and moves the shortcut
 * texts between the key column and QSystem's m_strSetting entries. Construction builds the table
 * and fills in the defaults, so the cells hold stored shortcuts only after Load(). Load(), Save()
 * and CheckIfModified() go from a row to its store entry through m_vecSettingIndex, which Init()
 * fills with 0 to 10. Reset() changes the cells alone; the store takes them on Save().
 */
#include "SystemConfig/QSystemHotkeyCfg.h"

#include <QCoreApplication>
#include <QHeaderView>

#include "Bellwork/CommonFun.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBWidgets.h"
#include "SystemConfig/CompUI/QSystemHotkeyDelegate.h"
#include "ui_QSystemHotkeyCfg.h"

namespace {

constexpr int kRowHeight = 30;
constexpr int kKeyColumn = QSystemHotkeyDelegate::kKeyColumn;

// The position here is the table row, so it also picks the default key and, through
// m_vecSettingIndex, the store entry: reordering the names would put saved shortcuts against other
// functions.
const char* const kFunctions[QSystemHotkeyCfg::kRowCount] = {
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Real Play In Full Screen"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Show Record Replay"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Show Events"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Show System Config"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Show Monitor Plan"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Open/Close Monitor Task Plan"),
    QT_TRANSLATE_NOOP("QObject", "Capture"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Lock Screen"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Switch User"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Open/Close Alarm Sound"),
    QT_TRANSLATE_NOOP("QSystemHotkeyCfg", "Open/Close Local Record"),
};
// The row of "Capture", whose text is marked in the QObject context. It must move with that entry,
// or translate() looks in the wrong context and the cell shows the English text.
constexpr int kCaptureRow = 6;

QTableWidgetItem* CentredItem() {
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

QSystemHotkeyCfg::QSystemHotkeyCfg(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemHotkeyCfg) {
    ui->setupUi(this);
    Init();
    Bellkit::CommonFun::SetStyleSheetEx(this, QStringLiteral("QSystemHotkeyCfg.css"),
                                        QStringLiteral("theme1/SystemConfig"));
}

QSystemHotkeyCfg::~QSystemHotkeyCfg() { delete ui; }

// Row 0 gives F2 and row 9 gives F11; the last row alone gets Ctrl+R. With a twelfth row, row 10
// would become F12 and Ctrl+R would move to row 11.
QString QSystemHotkeyCfg::DefaultHotKey(int row) {
    return row < kRowCount - 1 ? QStringLiteral("F%1").arg(row + 2) : QStringLiteral("Ctrl+R");
}

void QSystemHotkeyCfg::Init() {
    for (int row = 0; row < kRowCount; ++row) m_vecSettingIndex.append(row);
    connect(ui->btnReset, &QPushButton::clicked, this, &QSystemHotkeyCfg::OnResetHotKeys);
    connect(ui->btnApply, &QPushButton::clicked, this, &QSystemHotkeyCfg::OnApplyHotKeys);
    // The cells must exist first: Reset() skips a row that has no item, so the other order would
    // leave the key column empty.
    InitKeyTable();
    Reset();
}

void QSystemHotkeyCfg::InitKeyTable() {
    QTableWidget* table = ui->tableHotkeys;
    table->setColumnCount(2);
    table->setRowCount(kRowCount);
    table->setHorizontalHeaderLabels({tr("Function"), tr("Hot Key")});
    QHeaderView* header = table->horizontalHeader();
    header->setDefaultSectionSize(200);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setFixedHeight(kRowHeight);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Room for the header and all rows without scrolling: 11 * 30 + 30 + 2 = 362 pixels.
    table->setFixedHeight(kRowCount * kRowHeight + kRowHeight + 2);
    for (int row = 0; row < kRowCount; ++row) {
        QTableWidgetItem* function = CentredItem();
        function->setText(QCoreApplication::translate(row == kCaptureRow ? "QObject" : "QSystemHotkeyCfg",
                                                      kFunctions[row]));
        table->setItem(row, 0, function);
        table->setItem(row, kKeyColumn, CentredItem());
    }
    // The view does not take ownership of a delegate; the page is its parent and deletes it.
    table->setItemDelegate(new QSystemHotkeyDelegate(this));
}

QString QSystemHotkeyCfg::KeyText(int row) const {
    const QTableWidgetItem* item = ui->tableHotkeys->item(row, kKeyColumn);
    return item ? item->data(Qt::EditRole).toString() : QString();
}

bool QSystemHotkeyCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    for (int row = 0; row < m_vecSettingIndex.size(); ++row)
        store->m_strSetting[m_vecSettingIndex[row]] = KeyText(row);
    return true;
}

void QSystemHotkeyCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    for (int row = 0; row < m_vecSettingIndex.size(); ++row)
        if (QTableWidgetItem* item = ui->tableHotkeys->item(row, kKeyColumn))
            item->setData(Qt::EditRole, store->m_strSetting[m_vecSettingIndex[row]]);
}

void QSystemHotkeyCfg::Reset() {
    for (int row = 0; row < kRowCount; ++row)
        if (QTableWidgetItem* item = ui->tableHotkeys->item(row, kKeyColumn))
            item->setData(Qt::EditRole, DefaultHotKey(row));
}

bool QSystemHotkeyCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    for (int row = 0; row < m_vecSettingIndex.size(); ++row)
        if (KeyText(row) != store->m_strSetting[m_vecSettingIndex[row]]) return true;
    return false;
}

void QSystemHotkeyCfg::OnResetHotKeys() { Reset(); }

void QSystemHotkeyCfg::OnApplyHotKeys() {}
