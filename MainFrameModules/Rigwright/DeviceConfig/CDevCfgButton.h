// The large operation button of the device header: a picture above a caption,
// both drawn by the button itself (120 x 120 pixels). The caption wraps into
// the lines below the picture, at the button's width; a longer one is elided and the button's
// tool tip holds it whole. A reader speaks the caption; the keyboard focus
// shows as a ring round the button.
#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>

class QStyleOptionButton;

namespace Rigwright {

class CDevCfgButton : public QPushButton {
    Q_OBJECT

public:
    explicit CDevCfgButton(QWidget* parent = nullptr);
    CDevCfgButton(const QString& text, QWidget* parent = nullptr);
    CDevCfgButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    // The next paint shows the picture of the file and the caption in the colour.
    void SetDevCfgButtonInfo(QString strIconPath, QString strText, QColor color);
    // The caption as drawn with the font: its lines, the last one elided
    // when it needs more than there is room for.
    static QString FitCaption(const QString& caption, const QFont& font);
    QFont CaptionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The button's style option with its icon as one pixmap in the state's
    // mode; nothing calls it.
    void initStyleOption(QStyleOptionButton* option) const;

private:
    QString m_strIconPath;
    QString m_strText;
    QColor m_textColor;
};

}  // namespace Rigwright
