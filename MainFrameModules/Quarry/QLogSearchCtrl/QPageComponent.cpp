/*
 * Keeps a record count, a page count and a current page, and turns clicks into page requests. The
 * navigation slots check the range and go through MoveTo, which stores the page, refreshes the
 * controls and emits SignalOnPage. The owner answers with SetCount or SetTotalPage and then
 * SetCurPage, which checks its page against the page count and emits nothing, so the answer does
 * not start another query.
 */
#include "QLogSearchCtrl/QPageComponent.h"

#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>

#include "Groundwork/QPageComponent.h"
#include "KBGui/KBMessageNotify.h"
#include "ui_QPageComponent.h"

QPageComponent::QPageComponent(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QPageComponent) {
    m_pUi->setupUi(this);
    Init();
}

// Frees only the struct of pointers; the widgets are children of this one and go with it.
QPageComponent::~QPageComponent() { delete m_pUi; }

// Run by the constructor. A second call would connect the buttons again, and one click on Next
// would then move two pages.
void QPageComponent::Init() {
    // The bar looks as the device pages' bar does: one sheet for both.
    Groundwork::QPageComponent::ApplySkin(this);
    SetNumPerPage({20, 50, 100});
    // Before any connection: the start-up choice reports nothing.
    m_pUi->comboBox->setCurrentIndex(2);
    connect(m_pUi->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QPageComponent::OnPerPageChanged);
    connect(m_pUi->btnPre, &QPushButton::clicked, this, &QPageComponent::OnPrev);
    connect(m_pUi->btnNext, &QPushButton::clicked, this, &QPageComponent::OnNext);
    connect(m_pUi->btnFirst, &QPushButton::clicked, this, &QPageComponent::OnPageFirst);
    connect(m_pUi->btnLast, &QPushButton::clicked, this, &QPageComponent::OnPageEnd);
    connect(m_pUi->edtPageNum, &QLineEdit::returnPressed, this, &QPageComponent::OnGoto);
    connect(m_pUi->btnGoto, &QPushButton::clicked, this, &QPageComponent::OnGoto);
    // The arrows show pictures only: a reader speaks what their tips say.
    const struct {
        QPushButton* button;
        QString text;
    } arrows[] = {{m_pUi->btnFirst, tr("First Page")},
                  {m_pUi->btnPre, tr("Previous Page")},
                  {m_pUi->btnNext, tr("Next Page")},
                  {m_pUi->btnLast, tr("End Page")}};
    for (const auto& arrow : arrows) {
        arrow.button->setToolTip(arrow.text);
        arrow.button->setAccessibleName(arrow.text);
    }
    UpdateBtns();
    // An empty text must match too: QLineEdit emits returnPressed only for acceptable input, and
    // OnGoto answers an empty field with a hint.
    m_pUi->edtPageNum->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]*$"), Qt::CaseSensitive, QRegExp::RegExp), this));
}

void QPageComponent::SetCount(int count) {
    m_nCount = count;
    // No records still counts as one page, so the bar reads 1/1. No page signal is sent here, even
    // if a later page was current.
    if (count <= 0) {
        m_nTotalPage = 1;
        m_nCurPage = 1;
    } else {
        const int perPage = GetNumPerPage();
        // Rounds up: with 50 per page, 100 records give 99 / 50 + 1 = 2 pages and 101 give 3. A
        // box without a selection yields a page size of 0, which is kept out of the division.
        const int total = perPage > 0 ? (count - 1) / perPage + 1 : 1;
        if (total != m_nTotalPage) {
            m_nTotalPage = total;
            if (m_nCurPage > m_nTotalPage) {
                m_nCurPage = m_nTotalPage;
                // The current page has vanished, for example page 5 when only 3 are left, so the
                // owner is asked for the new last page. The fields are already updated, so a slot
                // that calls SetCount with the same count does not trigger this again.
                emit SignalOnPage(m_nCurPage);
            }
        }
    }
    UpdateBtns();
}

void QPageComponent::SetTotalPage(int total) {
    // A known record count takes precedence; the page count is then derived in SetCount.
    if (m_nCount >= 0) return;
    m_nTotalPage = total > 1 ? total : 1;
    // Goes back to the first page, so SetCurPage has to follow this call, not precede it.
    m_nCurPage = 1;
    UpdateBtns();
}

void QPageComponent::SetCurPage(int page) {
    if (page < 1 || page > m_nTotalPage) return;
    m_nCurPage = page;
    UpdateBtns();
}

int QPageComponent::GetNumPerPage() const { return m_pUi->comboBox->currentData(Qt::UserRole).toInt(); }

void QPageComponent::SetNumPerPage(QList<int> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](int v) { return v < 1; }), values.end());
    if (values.isEmpty()) return;
    // Emptying and refilling the box reports no page size; choosing the
    // first choice reports it once.
    {
        const QSignalBlocker quiet(m_pUi->comboBox);
        m_pUi->comboBox->clear();
        for (int v : values) m_pUi->comboBox->addItem(QString::number(v), v);
        // Adding to an empty combo box selects its first entry. Without this reset, the
        // setCurrentIndex(0) below would change nothing and the new page size would go unreported.
        m_pUi->comboBox->setCurrentIndex(-1);
    }
    m_pUi->comboBox->setCurrentIndex(0);
}

void QPageComponent::SetGoToEmpty() { m_pUi->edtPageNum->clear(); }

void QPageComponent::UpdateBtns() {
    m_pUi->btnFirst->setEnabled(m_nCurPage > 1);
    m_pUi->btnPre->setEnabled(m_nCurPage > 1);
    m_pUi->btnLast->setEnabled(m_nCurPage < m_nTotalPage);
    m_pUi->btnNext->setEnabled(m_nCurPage < m_nTotalPage);
    const bool canGo = m_nTotalPage > 1;
    m_pUi->btnGoto->setEnabled(canGo);
    m_pUi->edtPageNum->setEnabled(canGo);
    // A number typed earlier has no use while there is a single page and the field is disabled.
    if (!canGo) m_pUi->edtPageNum->clear();
    m_pUi->lblCurAndTotal->setText(QStringLiteral("%1/%2").arg(m_nCurPage).arg(m_nTotalPage));
    ShowCount();
}

void QPageComponent::ShowCount() {
    m_pUi->lblCount->setVisible(m_nCount >= 0);
    if (m_nCount < 0) return;
    // The number carries colour markup: a count of 12 in the default colour is inserted as <font
    // color = #1259C3>12</font>.
    m_pUi->lblCount->setText(tr("A total of %1 records.")
                                 .arg(QStringLiteral("<font color = %1>%2</font>")
                                          .arg(m_countColor.name().toUpper())
                                          .arg(m_nCount)));
}

void QPageComponent::SetCountColor(const QColor& color) {
    if (!color.isValid() || color == m_countColor) return;
    m_countColor = color;
    ShowCount();
}

void QPageComponent::TellCount() const {
    if (m_nCount <= 0) return;
    // Uses the plain number, without the label's markup, as this text is spoken.
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->Announce(
        tr("A total of %1 records.").arg(m_nCount));
}

void QPageComponent::ShowMessage(QString text) {
    QToolTip::showText(m_pUi->edtPageNum->mapToGlobal(QPoint(0, 0)), text, m_pUi->edtPageNum);
}

void QPageComponent::MoveTo(int page) {
    // Does no range check; the callers do. The page is stored before the signal, so a slot that
    // reads GetCurPage gets the new one.
    m_nCurPage = page;
    UpdateBtns();
    emit SignalOnPage(m_nCurPage);
}

// Sends the size held by the selected entry, not its index. The page count stays as it was until
// the next SetCount.
void QPageComponent::OnPerPageChanged(int /*iIndex*/) { emit SignalOnPerPage(GetNumPerPage()); }

void QPageComponent::OnPrev() {
    // The slots are public and can be called while the button is disabled, so the range is checked
    // here as well.
    if (m_nCurPage >= 2) MoveTo(m_nCurPage - 1);
}

void QPageComponent::OnNext() {
    if (m_nCurPage < m_nTotalPage) MoveTo(m_nCurPage + 1);
}

void QPageComponent::OnPageFirst() {
    if (m_nCurPage >= 2) MoveTo(1);
}

void QPageComponent::OnPageEnd() {
    if (m_nCurPage < m_nTotalPage) MoveTo(m_nTotalPage);
}

void QPageComponent::OnGoto() {
    const QString text = m_pUi->edtPageNum->text().trimmed();
    if (text.isEmpty()) {
        ShowMessage(tr("Please input the page number!"));
        return;
    }
    // A number too large for int converts to 0 and so gets the range message too.
    const int page = text.toInt();
    if (page < 1 || page > m_nTotalPage) {
        ShowMessage(tr("The number is beyond the range!"));
        return;
    }
    if (page != m_nCurPage) MoveTo(page);
}
