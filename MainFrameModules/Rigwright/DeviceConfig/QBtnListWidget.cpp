/*
 * Shows a row of numbered toggle buttons and, when there are more numbers than fit, turns pages
 * with two arrows. The same buttons serve every page: turning one changes their captions.
 * m_mapStates holds the on/off state of all numbers, keyed by caption minus 1, while a click
 * changes only the button's highlight. The highlights must therefore be stored with
 * GetCurBtnsState before captions change or states are read out. Numbers run from 1 without gaps,
 * or come from a list of zero-based ids.
 */
#include "DeviceConfig/QBtnListWidget.h"

#include <QPixmap>

#include <algorithm>

#include "KBGui/KBFocusRing.h"
#include "Groundwork/PixmapButtonEx.h"

namespace DCM {

namespace {

// Always the "theme1" sprite, whatever the current skin.
const char* const kSprite = "./Skin/theme1/common/addtask.png";
// A 24-pixel number button and a gap of 6.
constexpr int kPitch = 30;
const QSize kArrowSize(9, 12);
const QSize kNumberSize(24, 24);
// The sprite cells, in the order PixmapButtonEx::load takes them.
const QPoint kPreviousCells[5] = {{27, 0}, {9, 0}, {18, 0}, {0, 0}, {36, 0}};
const QPoint kNextCells[5] = {{27, 12}, {9, 12}, {18, 12}, {0, 12}, {36, 12}};
const QPoint kNumberCells[5] = {{114, 0}, {138, 0}, {162, 0}, {186, 0}, {210, 0}};

}  // namespace

QBtnListWidget::QBtnListWidget(QWidget* parent)
    : QWidget(parent),
      m_pBtnLeft(nullptr),
      m_pBtnRight(nullptr),
      m_nMaxShownCount(12),
      m_pSprite(new QPixmap(QString::fromLatin1(kSprite))),
      m_nIdCount(0),
      m_bUseIds(false) {}

// The buttons are children and go with the widget; the sprite has no parent and is deleted here.
QBtnListWidget::~QBtnListWidget() { delete m_pSprite; }

// At least 1, so that a list that is not empty has a button to page from. Set it before
// SetBtnCount: the page steps use this value too and must match the buttons made there.
void QBtnListWidget::SetMaxShownBtnCount(int nCount) { m_nMaxShownCount = std::max(nCount, 1); }

PixmapButtonEx* QBtnListWidget::MakeButton(const QString& caption, const QPoint (&cells)[5], QSize size) {
    auto* button = new PixmapButtonEx(caption, this);
    button->setFixedSize(size);
    // Cuts one cell out of the sprite; all five cells of a button have the button's own size.
    auto cell = [&](int i) { return m_pSprite->copy(QRect(cells[i], size)); };
    button->load(cell(0), cell(1), cell(2), cell(3), cell(4));
    button->m_clrText = Qt::white;
    return button;
}

void QBtnListWidget::SetBtnCount(int nCount, int nIdCount, unsigned int* pIds, bool bUseIds) {
    int count = nCount;
    if (bUseIds) {
        // In id mode nCount is ignored, and a null list counts as empty. The ids are copied, so
        // the caller's array is not needed afterwards.
        count = pIds != nullptr ? std::max(nIdCount, 0) : 0;
        m_vecIds.assign(pIds, pIds + count);
        m_nIdCount = count;
    }
    m_bUseIds = bUseIds;

    qDeleteAll(m_mapBtns);
    m_mapBtns.clear();
    m_mapStates.clear();
    delete m_pBtnLeft;
    delete m_pBtnRight;
    // Null tells the other methods that there are no arrows, which is the case while everything
    // fits on one page.
    m_pBtnLeft = nullptr;
    m_pBtnRight = nullptr;

    int x0 = 0;
    if (count > m_nMaxShownCount) {
        m_pBtnLeft = MakeButton(QString(), kPreviousCells, kArrowSize);
        m_pBtnRight = MakeButton(QString(), kNextCells, kArrowSize);
        // An arrow 12 high stands 6 down to be centred beside numbers 24 high.
        m_pBtnLeft->move(0, 6);
        m_pBtnRight->move(31, 6);
        connect(m_pBtnLeft, &QAbstractButton::clicked, this, &QBtnListWidget::OnBtnLeftClicked);
        connect(m_pBtnRight, &QAbstractButton::clicked, this, &QBtnListWidget::OnBtnRightClicked);
        m_pBtnLeft->show();
        m_pBtnRight->show();
        m_pBtnLeft->setEnabled(false);
        x0 = 15;
    }
    const int shown = std::min(count, m_nMaxShownCount);
    for (int i = 0; i < shown; ++i) {
        // Id 0 is shown as 1; Caption() - 1 turns the caption back into the key of m_mapStates.
        const unsigned number =
            m_bUseIds ? m_vecIds[static_cast<size_t>(i)] + 1 : static_cast<unsigned>(i + 1);
        PixmapButtonEx* button = MakeButton(QString::number(number), kNumberCells, kNumberSize);
        button->move(x0 + kPitch * i, 0);
        // Moves along with each button and ends behind the last: with 12 shown, at 15 + 30 * 12 =
        // 375.
        if (m_pBtnRight != nullptr) m_pBtnRight->move(x0 + kPitch * (i + 1), 6);
        connect(button, &QAbstractButton::clicked, this, &QBtnListWidget::OnBtnClicked);
        button->show();
        m_mapBtns.insert(i, button);
    }
    // Covers the numbers of all pages, not just the shown ones; without ids, the size of this map
    // is the total that paging compares with.
    for (int j = 0; j < count; ++j) {
        m_mapStates.insert(m_bUseIds ? static_cast<int>(m_vecIds[static_cast<size_t>(j)]) : j, false);
    }
    if (m_mapBtns.isEmpty()) return;
    // Made after the page's form, the buttons would come after its last
    // button (Cancel) in the Tab order: they come where the list stands.
    QList<QWidget*> ordered{m_pBtnLeft};
    for (PixmapButtonEx* button : m_mapBtns) ordered << button;
    KBGUI::PlaceInTabOrder(this, ordered << m_pBtnRight);
    const QWidget* last = m_pBtnRight != nullptr ? static_cast<QWidget*>(m_pBtnRight) : m_mapBtns.last();
    resize(last->x() + last->width() - 1 + 6, last->height());
}

void QBtnListWidget::SetSelectedBtnList(unsigned int* pStates, int nCount, int nIdCount, unsigned int* pIds,
                                        bool bUseIds) {
    if (pStates == nullptr) return;
    SetBtnCount(nCount, nIdCount, pIds, bUseIds);
    // pStates is indexed by key, so in id mode by the id itself: with ids 2 and 5, entries 2 and 5
    // are read and the others skipped. An id of nCount or more stays off.
    for (int i = 0; i < nCount; ++i) {
        if (m_mapStates.contains(i)) m_mapStates[i] = pStates[i] != 0;
    }
    SetCurBtnsState(0);
    if (m_pBtnLeft != nullptr) m_pBtnLeft->setEnabled(false);
}

void QBtnListWidget::GetSelectedBtnList(unsigned int* pStates, int nCount) {
    if (pStates == nullptr || m_mapBtns.isEmpty()) return;
    // Brings in the clicks made on the current page, which are not in the map yet. Entries without
    // a number are written as 0; without any buttons the array is left untouched.
    GetCurBtnsState(0);
    for (int i = 0; i < nCount; ++i) pStates[i] = m_mapStates.value(i, false) ? 1 : 0;
}

// A caption that is not a number gives 0, hence the key -1, which the state lookups do not find.
int QBtnListWidget::Caption(const PixmapButtonEx* button) {
    bool ok = false;
    const int number = button->text().toInt(&ok);
    return ok ? number : 0;
}

// The tip names what the next click does, so it has to be set again after each change of the
// highlight.
void QBtnListWidget::SetToolTip(PixmapButtonEx* button) {
    button->setToolTip(button->IsHighLight() ? tr("Click to Disable") : tr("Click to Enable"));
}

// The caption decides which state a highlight belongs to, so this has to run before the captions
// change.
void QBtnListWidget::GetCurBtnsState(int) {
    for (PixmapButtonEx* button : m_mapBtns) {
        const int key = Caption(button) - 1;
        if (m_mapStates.contains(key)) m_mapStates[key] = button->IsHighLight();
    }
}

void QBtnListWidget::SetCurBtnsState(int) {
    for (PixmapButtonEx* button : m_mapBtns) {
        const int key = Caption(button) - 1;
        if (!m_mapStates.contains(key)) continue;
        button->SetHighLight(m_mapStates.value(key));
        SetToolTip(button);
    }
}

// Takes the highlight from the map: a click not stored before this call would be lost.
void QBtnListWidget::ShowNumber(PixmapButtonEx* button, int nNumber) {
    button->setText(QString::number(nNumber));
    button->SetHighLight(m_mapStates.value(nNumber - 1, false));
    SetToolTip(button);
}

void QBtnListWidget::SetLeftRightEnable() {
    if (m_mapBtns.isEmpty()) return;
    if (m_pBtnLeft != nullptr && m_pBtnLeft->isVisible()) {
        m_pBtnLeft->setEnabled(Caption(m_mapBtns.first()) != 1);
    }
    if (m_pBtnRight != nullptr && m_pBtnRight->isVisible()) {
        m_pBtnRight->setEnabled(Caption(m_mapBtns.last()) != m_mapStates.size());
    }
}

// Returns the position in the id list, not the id; the first one if an id is there twice, and -1
// for a caption that belongs to no id.
int QBtnListWidget::FindIndex(int nNumber) {
    for (size_t p = 0; p < m_vecIds.size() && static_cast<int>(p) < m_nIdCount; ++p) {
        if (static_cast<int>(m_vecIds[p]) + 1 == nNumber) return static_cast<int>(p);
    }
    return -1;
}

void QBtnListWidget::OnBtnClicked() {
    auto* button = qobject_cast<PixmapButtonEx*>(sender());
    if (button == nullptr || !m_mapBtns.values().contains(button)) return;
    button->SetHighLight(!button->IsHighLight());
    SetToolTip(button);
}

// The map key is the button's place on the page, counted from 0.
void QBtnListWidget::PageNumbers(int nFirst) {
    for (auto it = m_mapBtns.begin(); it != m_mapBtns.end(); ++it) ShowNumber(it.value(), nFirst + it.key());
}

void QBtnListWidget::OnBtnRightClicked() {
    if (m_mapBtns.isEmpty()) return;
    if (m_pBtnLeft != nullptr && !m_pBtnLeft->isEnabled()) m_pBtnLeft->setEnabled(true);
    const int count = m_mapStates.size();
    const int last = Caption(m_mapBtns.last());
    if (last == count) return;
    if (m_bUseIds) {
        NextIdPage();
        return;
    }
    GetCurBtnsState(0);
    const int first = Caption(m_mapBtns.first());
    // The last step is shortened so that the page stays full: with 30 numbers and 12 shown, the
    // pages start at 1, 13 and 19, the last showing 19 to 30.
    PageNumbers(first + std::min(m_nMaxShownCount, count - last));
    if (Caption(m_mapBtns.last()) == count && m_pBtnRight != nullptr) m_pBtnRight->setEnabled(false);
}

void QBtnListWidget::OnBtnLeftClicked() {
    if (m_mapBtns.isEmpty()) return;
    if (m_pBtnRight != nullptr && !m_pBtnRight->isEnabled()) m_pBtnRight->setEnabled(true);
    const int first = Caption(m_mapBtns.first());
    if (first == 1) return;
    if (m_bUseIds) {
        PreviousIdPage();
        return;
    }
    GetCurBtnsState(0);
    // Shortened likewise at the start: from 19 back to 7, then to 1.
    PageNumbers(first - std::min(m_nMaxShownCount, first - 1));
    if (Caption(m_mapBtns.first()) == 1 && m_pBtnLeft != nullptr) m_pBtnLeft->setEnabled(false);
}

void QBtnListWidget::NextIdPage() {
    const int p = FindIndex(Caption(m_mapBtns.last()));
    if (p < 0) return;
    GetCurBtnsState(0);
    for (auto it = m_mapBtns.begin(); it != m_mapBtns.end(); ++it) {
        // Continues behind the position of the last shown id. Unlike plain numbers, id pages do
        // not overlap: with 30 ids and 12 shown, the third page starts at position 24, fills 6
        // buttons and hides 6.
        const int q = p + 1 + it.key();
        if (q < m_nIdCount) {
            ShowNumber(it.value(), static_cast<int>(m_vecIds[static_cast<size_t>(q)]) + 1);
            it.value()->show();
            continue;
        }
        // The caption -1 gives the key -2, so GetCurBtnsState passes over the hidden button
        // instead of storing its old highlight under a number of the previous page.
        it.value()->setText(QStringLiteral("-1"));
        it.value()->hide();
    }
    // The page that shows the last id is the last page: going further would
    // leave no button.
    if (p + 1 + m_mapBtns.size() >= m_nIdCount && m_pBtnRight != nullptr) m_pBtnRight->setEnabled(false);
}

void QBtnListWidget::PreviousIdPage() {
    const int p = FindIndex(Caption(m_mapBtns.first()));
    if (p < 0) return;
    GetCurBtnsState(0);
    for (auto it = m_mapBtns.begin(); it != m_mapBtns.end(); ++it) {
        // Steps back a whole page, from position 24 to 12 in that example, and shows again the
        // buttons that a short last page had hidden.
        const int q = p - m_nMaxShownCount + it.key();
        if (q < 0 || q >= m_nIdCount) continue;
        ShowNumber(it.value(), static_cast<int>(m_vecIds[static_cast<size_t>(q)]) + 1);
        it.value()->show();
    }
}

}  // namespace DCM
