/*
 * Skins a combo box with pictures by turning the stored paths into a style sheet. Both setters
 * only store their paths and call ApplyPictures, which rebuilds the whole sheet, because
 * setStyleSheet replaces the previous one.
 */
#include "Groundwork/QSkinCombox.h"

#include <QPainter>

#include "KBGui/KBFocusRing.h"

namespace {
constexpr qreal kFocusRadius = 2;
}  // namespace

QSkinCombox::QSkinCombox(QWidget* parent) : QComboBox(parent) {}

QSkinCombox::~QSkinCombox() = default;

void QSkinCombox::showPopup() { QComboBox::showPopup(); }

void QSkinCombox::hidePopup() { QComboBox::hidePopup(); }

void QSkinCombox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    // The extra ring is drawn only over a skinned box; without a text picture the style's own
    // painting stands alone.
    if (m_strTextImg.isEmpty() || !KBGUI::ShowsKeyboardFocus(this)) return;
    QPainter painter(this);
    KBGUI::PaintFocusRing(painter, rect(), palette().color(QPalette::Text), kFocusRadius);
}

void QSkinCombox::SetCmbTextImg(const QString& path) {
    m_strTextImg = path;
    ApplyPictures();
}

void QSkinCombox::SetCmbBtnImgFromDivPix(const QString& normal, const QString& hover, const QString& pressed,
                                         const QString& disabled) {
    m_btnImgs = QStringList{normal, hover, pressed, disabled};
    ApplyPictures();
}

void QSkinCombox::ApplyPictures() {
    QString sheet;
    if (!m_strTextImg.isEmpty())
        sheet += QStringLiteral("QComboBox { border-image: url(%1); }").arg(m_strTextImg);
    // Same order as the list built in SetCmbBtnImgFromDivPix: normal, hover, pressed, disabled. An
    // empty path adds no rule for its state.
    static const char* const kStates[] = {"", ":hover", ":pressed", ":disabled"};
    for (int i = 0; i < m_btnImgs.size(); ++i)
        if (!m_btnImgs.at(i).isEmpty())
            sheet += QStringLiteral("QComboBox::down-arrow%1 { image: url(%2); }")
                         .arg(QLatin1String(kStates[i]), m_btnImgs.at(i));
    setStyleSheet(sheet);
}
