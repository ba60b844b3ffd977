#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItem.h"

#include <QKeyEvent>
#include <QLayout>
#include <QRegExpValidator>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

#include "Groundwork/QCommon.h"
#include "KBGui/KBMessageBox.h"
#include "ui_QAlarmListItem.h"

namespace {

// An item of one line; a wrapped name keeps this much above and below it.
constexpr int kItemHeight = 24;
constexpr int kLinePadding = 8;

// The name broken at blanks into lines no wider than width; a word wider
// than that is elided on its own line.
QStringList WrapName(const QFontMetrics& metrics, const QString& name, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    lines << line;
    // (elidedText measures a little differently: a line that fits is kept.)
    for (QString& shown : lines)
        if (metrics.horizontalAdvance(shown) > width)
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
    return lines;
}

// A name in UTF-8 takes at most this many bytes.
constexpr int kMaxNameBytes = 60;
constexpr int kButtonOk = 1024;

// ASCII letters and digits, a few signs, the blank, and U+0370 to U+9FA5.
QRegExp NamePattern() {
    const QString pattern = QStringLiteral("^[a-zA-Z0-9._!@()\\[\\]{};',=+&^%~`\\- ") + QChar(0x0370) +
                            QLatin1Char('-') + QChar(0x9FA5) + QStringLiteral("]*$");
    return QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp);
}

}  // namespace

// The form starts value-initialised: style changes while it is being built
// find its parts still missing.
QAlarmListItem::QAlarmListItem(QWidget* parent) : QPushButton(parent), m_pUi(new Ui::QAlarmListItem()) {
    m_pUi->setupUi(this);
    m_pUi->edtAlarmName->setValidator(new QRegExpValidator(NamePattern(), m_pUi->edtAlarmName));
    connect(m_pUi->edtAlarmName, &QLineEdit::textChanged, this, &QAlarmListItem::OnTextChanged);
    connect(m_pUi->edtAlarmName, &QLineEdit::editingFinished, this, &QAlarmListItem::OnEditFinished);
    // The edit and the marker are hidden most of the time: kept disabled
    // while hidden, they are not among the widgets a reader is told of one
    // by one as the page around the item is enabled or disabled.
    m_pUi->edtAlarmName->setEnabled(false);
    m_pUi->lblPix->setEnabled(false);
}

QAlarmListItem::~QAlarmListItem() { delete m_pUi; }

void QAlarmListItem::SetOn(bool on) {
    if (on == IsOn()) return;
    if (on) m_pUi->lblPix->setEnabled(true);
    m_pUi->lblPix->setVisible(on);
    if (!on) m_pUi->lblPix->setEnabled(false);
    setAccessibleDescription(on ? tr("Enabled") : QString());
    ShowName();
}

void QAlarmListItem::SetName(const QString& name) {
    m_strCurText = name;
    setToolTip(name);
    // The button shows the name broken into lines: a reader speaks it whole.
    setAccessibleName(name);
    ShowName();
}

void QAlarmListItem::ShowName() {
    if (m_pUi->lblPix == nullptr || layout() == nullptr) return;
    // While renaming the edit stands in for the name.
    if (!m_pUi->edtAlarmName->isHidden()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    int right = contents.right();
    if (IsOn()) {
        const int marker = layout()->contentsMargins().right() + m_pUi->lblPix->width() + layout()->spacing();
        right = std::min(right, width() - 1 - marker);
    }
    // A checked item may be drawn in bold: the name fits either way. A name
    // wider than the column goes on as many lines as it needs, the item as
    // high as they are.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QStringList lines = WrapName(metrics, m_strCurText, std::max(1, right - contents.left() + 1));
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != text()) setText(shown);
    setFixedHeight(lines.size() == 1
                       ? kItemHeight
                       : std::max(kItemHeight, lines.size() * metrics.lineSpacing() + kLinePadding));
}

void QAlarmListItem::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    ShowName();
}

void QAlarmListItem::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ShowName();
}

bool QAlarmListItem::IsOn() const { return !m_pUi->lblPix->isHidden(); }

void QAlarmListItem::SetLeftMargin(int margin) {
    setStyleSheet(QStringLiteral("QAlarmListItem{padding-left:%1px;}").arg(margin));
}

void QAlarmListItem::mouseDoubleClickEvent(QMouseEvent* /*event*/) { StartRename(); }

void QAlarmListItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && m_nAlarmType != -1) {
        StartRename();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void QAlarmListItem::StartRename() {
    if (m_nAlarmType == -1) return;
    setText(QString());
    m_pUi->edtAlarmName->setEnabled(true);
    m_pUi->edtAlarmName->show();
    m_pUi->edtAlarmName->setText(m_strCurText);
    m_pUi->edtAlarmName->setFocus(Qt::OtherFocusReason);
}

void QAlarmListItem::OnTextChanged(const QString& text) {
    if (text.toUtf8().size() > kMaxNameBytes) {
        // Setting the shorter text comes back here until it fits.
        m_pUi->edtAlarmName->setText(text.left(text.size() - 1));
        return;
    }
    m_bEditing = 0;
}

void QAlarmListItem::OnEditFinished() {
    if (m_bEditing != 0) return;
    m_bEditing = 1;
    const QString name = m_pUi->edtAlarmName->text().trimmed();
    if (name.isEmpty()) {
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("Alarm name cannot be empty."),
                                             kButtonOk);
        Restore();
        return;
    }
    switch (QCommon::ModifyAlarmName(m_nAlarmType, name)) {
        case 0:
        case -2:
            m_strCurText = name;
            break;
        case -1:
            KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"),
                                                 tr("Alarm name already exists."), kButtonOk);
            break;
        case 1:
            KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("Modify Failed!"),
                                                 kButtonOk);
            break;
        default:
            // The edit stays open; the next short-enough change clears the guard.
            return;
    }
    Restore();
}

void QAlarmListItem::Restore() {
    // The keyboard goes back to the item it renamed.
    if (m_pUi->edtAlarmName->hasFocus()) setFocus(Qt::OtherFocusReason);
    m_pUi->edtAlarmName->hide();
    m_pUi->edtAlarmName->setEnabled(false);
    SetName(m_strCurText);
    m_bEditing = 0;
    click();
}
