#pragma once
// The skinned combo box of the module pages. The popup is opened and closed
// through the virtual showPopup and hidePopup, which subclasses extend. The
// pictures are kept as the box's style: a text background and the arrow
// button's four states (normal, hover, pressed, disabled). A box drawn from
// a text picture rings itself when the keyboard brings the focus: the
// picture replaces the frame on which the style would show it.

#include <QComboBox>
#include <QStringList>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QSkinCombox : public QComboBox {
    Q_OBJECT
public:
    explicit QSkinCombox(QWidget* parent = nullptr);
    ~QSkinCombox() override;

    void showPopup() override;
    void hidePopup() override;

    void SetCmbTextImg(const QString& path);
    void SetCmbBtnImgFromDivPix(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyPictures();

    QString m_strTextImg;
    QStringList m_btnImgs;
};
