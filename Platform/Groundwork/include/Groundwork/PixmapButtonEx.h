#pragma once
// A push button drawn from pictures, with an optional caption drawn over them
// in the caption colour. Five pictures stand for its looks, in this order:
// normal, hover, pressed, disabled and highlighted. A highlighted button
// (SetHighLight) shows the fifth picture, or the normal one when the fifth is
// empty; a disabled one always shows the fourth. A look whose picture is
// empty falls back to the normal picture.

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT PixmapButtonEx : public QPushButton {
    Q_OBJECT
public:
    enum Look { Normal = 0, Hover, Pressed, Disabled, HighLight, LookCount };

    explicit PixmapButtonEx(QWidget* parent = nullptr);
    explicit PixmapButtonEx(const QString& caption, QWidget* parent = nullptr);
    ~PixmapButtonEx() override;

    void load(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled,
              const QPixmap& highLight);
    // A sprite of states side by side, cut into that many equal cells (the
    // first four looks; no highlighted picture). false when the file cannot
    // be read or states is not 1 to 4.
    bool load(const QString& path, int states);

    void SetHighLight(bool highLight);
    bool IsHighLight() const { return m_bHighLight; }

    // The picture the button shows now.
    QPixmap CurrentPixmap() const;
    QPixmap Picture(Look look) const { return m_pictures[look]; }

    // Colour of the caption.
    QColor m_clrText;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pictures[LookCount];
    bool m_bHighLight = false;
};
