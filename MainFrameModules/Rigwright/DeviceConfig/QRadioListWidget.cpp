/*
 * Shows the numbers from 1 up as a row of reused buttons, where a button's label is the only
 * record of the number it stands for. SetEnableBtnList stores the flags, rebuilds the row and
 * applies the flags to it; the arrows then only relabel the existing buttons. The checked number
 * is kept as a zero-based index apart from the buttons, so it survives page turns and is
 * highlighted again when its page returns. Each change of page or check ends in SetCurBtnsState,
 * which brings the buttons into line with that state.
 */
#include "DeviceConfig/QRadioListWidget.h"

#include <QPixmap>

#include <algorithm>

#include "Groundwork/PixmapButtonEx.h"

namespace DCM {

namespace {

const char kSprite[] = "./Skin/theme1/common/addtask.png";
constexpr int kButtonSize = 24;
constexpr int kButtonStep = 30;
constexpr int kArrowWidth = 9;
constexpr int kArrowHeight = 12;
// Centres the 12-pixel arrow on the 24-pixel buttons: (24 - 12) / 2.
constexpr int kArrowY = 6;
// The 9-pixel left arrow plus a 6-pixel gap, the same gap that a step of 30 leaves between
// 24-pixel buttons.
constexpr int kFirstWithArrows = 15;

int Number(const PixmapButtonEx* button) { return button->text().toInt(); }

}  // namespace

QRadioListWidget::QRadioListWidget(QWidget* parent)
    : QWidget(parent), m_pSprite(new QPixmap(QString::fromLatin1(kSprite))) {}

QRadioListWidget::~QRadioListWidget() { delete m_pSprite; }

void QRadioListWidget::SetMaxShownBtnCount(int count) { m_nMaxShown = count; }

// y selects the sprite's row: the previous arrow's, the next arrow's, or the
// number buttons' (which start at x 114).
PixmapButtonEx* QRadioListWidget::NewButton(int width, int height, int x, int y) {
    auto* button = new PixmapButtonEx(this);
    button->setFixedSize(width, height);
    QPixmap cells[5];
    for (int i = 0; i < 5; ++i) {
        // The five state pictures lie side by side, one button width apart: for the number buttons
        // at x 114, 138, 162, 186 and 210.
        cells[i] = m_pSprite->copy(x + i * width, y, width, height);
    }
    button->load(cells[0], cells[1], cells[2], cells[3], cells[4]);
    button->m_clrText = Qt::white;
    return button;
}

void QRadioListWidget::SetBtnCount(int count) {
    // Deleting a button also takes it out of this widget's children, so the old row is gone before
    // the new one is built.
    for (PixmapButtonEx* button : m_vecBtns) delete button;
    m_vecBtns.clear();
    delete m_pBtnLeft;
    delete m_pBtnRight;
    m_pBtnLeft = nullptr;
    m_pBtnRight = nullptr;
    int x0 = 0;
    if (count > m_nMaxShown) {
        m_pBtnLeft = NewButton(kArrowWidth, kArrowHeight, 0, 0);
        m_pBtnRight = NewButton(kArrowWidth, kArrowHeight, 0, kArrowHeight);
        m_pBtnLeft->show();
        m_pBtnRight->show();
        m_pBtnLeft->move(0, kArrowY);
        m_pBtnRight->move(31, kArrowY);
        connect(m_pBtnLeft, &QPushButton::clicked, this, &QRadioListWidget::OnBtnLeftClicked);
        connect(m_pBtnRight, &QPushButton::clicked, this, &QRadioListWidget::OnBtnRightClicked);
        m_pBtnLeft->setEnabled(false);
        x0 = kFirstWithArrows;
    }
    for (int n = 1; n <= std::min(count, m_nMaxShown); ++n) {
        PixmapButtonEx* button = NewButton(kButtonSize, kButtonSize, 114, 0);
        button->setText(QString::number(n));
        button->move(x0 + kButtonStep * (n - 1), 0);
        if (m_pBtnRight != nullptr) {
            // Moved along with each button, the right arrow ends up one step after the last: with
            // 8 per page at 15 + 30 * 8 = 255.
            m_pBtnRight->move(x0 + kButtonStep * n, kArrowY);
        }
        connect(button, &QPushButton::clicked, this, &QRadioListWidget::OnBtnClicked);
        button->show();
        m_vecBtns.push_back(button);
    }
    if (m_vecBtns.empty()) {
        return;
    }
    const QWidget* last = m_pBtnRight != nullptr ? static_cast<QWidget*>(m_pBtnRight) : m_vecBtns.back();
    resize(last->x() + last->width() - 1 + 6, last->height());
}

void QRadioListWidget::SetEnableBtnList(unsigned int* flags, int count) {
    if (flags == nullptr) {
        return;
    }
    // Filled before the rebuild because SetCurBtnsState reads the flags; a negative count leaves
    // the list empty.
    m_vecEnable.assign(static_cast<size_t>(std::max(0, count)), false);
    for (int i = 0; i < count; ++i) {
        m_vecEnable[static_cast<size_t>(i)] = flags[i] != 0;
    }
    SetBtnCount(count);
    SetCurBtnsState();
    if (m_pBtnLeft != nullptr) {
        m_pBtnLeft->setEnabled(false);
    }
}

void QRadioListWidget::SetCurBtnsState() {
    const int numbers = static_cast<int>(m_vecEnable.size());
    for (PixmapButtonEx* button : m_vecBtns) {
        button->SetHighLight(false);
        const int n = Number(button);
        // A button whose number has no flag only loses its highlight and keeps its enabled state.
        if (n < 1 || n > numbers) {
            continue;
        }
        button->SetHighLight(n - 1 == m_nChecked);
        button->setEnabled(m_vecEnable[static_cast<size_t>(n - 1)]);
    }
}

void QRadioListWidget::SetChecked(int index) {
    // Going from none to none must not overwrite the remembered last index.
    if (index < 0 && m_nChecked < 0) {
        return;
    }
    // The page is not turned here: an index on another page shows no highlight until the user gets
    // there.
    m_nLastChecked = m_nChecked;
    m_nChecked = index;
    SetCurBtnsState();
}

void QRadioListWidget::OnBtnClicked() {
    auto* button = qobject_cast<PixmapButtonEx*>(sender());
    if (button != nullptr && std::find(m_vecBtns.begin(), m_vecBtns.end(), button) != m_vecBtns.end()) {
        m_nLastChecked = m_nChecked;
        m_nChecked = Number(button) - 1;
    }
    SetCurBtnsState();
    // Emitted last, so that a handler already reads the new index from GetChecked and the previous
    // one from GetLastChecked.
    emit SignalClicked();
}

// Sets labels and enabled states but not the highlight, which still belongs to the old numbers
// until the caller runs SetCurBtnsState.
void QRadioListWidget::ShowPageFrom(int first) {
    const int numbers = static_cast<int>(m_vecEnable.size());
    for (size_t i = 0; i < m_vecBtns.size(); ++i) {
        const int n = first + static_cast<int>(i);
        m_vecBtns[i]->setText(QString::number(n));
        if (n >= 1 && n <= numbers) {
            m_vecBtns[i]->setEnabled(m_vecEnable[static_cast<size_t>(n - 1)]);
        }
    }
}

// The first page starts at 1 and the last ends at the last number, so the
// pages may overlap.
void QRadioListWidget::OnBtnLeftClicked() {
    if (m_pBtnRight != nullptr && !m_pBtnRight->isEnabled()) {
        m_pBtnRight->setEnabled(true);
    }
    if (m_vecBtns.empty() || Number(m_vecBtns.front()) == 1) {
        return;
    }
    const int first = Number(m_vecBtns.front());
    // Shortened so that the page never starts below 1: with 8 per page, a page from 13 goes back 8
    // to 5, then only 4 to 1.
    const int shift = std::min(m_nMaxShown, first - 1);
    ShowPageFrom(first - shift);
    if (first - shift == 1 && m_pBtnLeft != nullptr) {
        m_pBtnLeft->setEnabled(false);
    }
    SetCurBtnsState();
}

void QRadioListWidget::OnBtnRightClicked() {
    if (m_pBtnLeft != nullptr && !m_pBtnLeft->isEnabled()) {
        m_pBtnLeft->setEnabled(true);
    }
    if (m_vecBtns.empty()) {
        return;
    }
    const int numbers = static_cast<int>(m_vecEnable.size());
    const int first = Number(m_vecBtns.front());
    // Shortened so that the page ends on the last number: with 20 numbers and 8 per page, 1-8
    // moves by 8 to 9-16, then by 4 to 13-20.
    const int shift = std::min(m_nMaxShown, numbers - Number(m_vecBtns.back()));
    ShowPageFrom(first + shift);
    // Reads the label just written by ShowPageFrom, so the arrow goes off as soon as the last
    // number is on the page.
    if (Number(m_vecBtns.back()) == numbers && m_pBtnRight != nullptr) {
        m_pBtnRight->setEnabled(false);
    }
    SetCurBtnsState();
}

}  // namespace DCM
