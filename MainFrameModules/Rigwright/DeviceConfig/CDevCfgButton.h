// The large operation button of the device header: a picture above a caption,
// both drawn by the button itself (about 120 x 112 pixels).
#pragma once

#include <QColor>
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
