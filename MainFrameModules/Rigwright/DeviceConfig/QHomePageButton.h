// A 120 x 110 picture button for a home-page grid: a picture at the top
// centre and a caption below it, drawn in four states (normal, hovered,
// pressed, disabled). Every mouse release emits the button's own clicked().
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace DCM {

class QHomePageButton : public QPushButton {
    Q_OBJECT
public:
    explicit QHomePageButton(QWidget* parent = nullptr);
    ~QHomePageButton() override;

    // Normal, hovered, pressed, disabled and a fifth picture (kept, not drawn).
    void load(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled,
              const QPixmap& fifth);
    // Normal, hovered and pressed; the others stay.
    void load(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed);
    // The caption (not the push button's own text).
    void SetText(const QString& text);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_hoverPixmap;
    QPixmap m_pressedPixmap;
    QPixmap m_normalPixmap;
    QPixmap m_disabledPixmap;
    QPixmap m_fifthPixmap;
    QString m_strText;
    bool m_bHovered = false;
    bool m_bPressed = false;
};

}  // namespace DCM
