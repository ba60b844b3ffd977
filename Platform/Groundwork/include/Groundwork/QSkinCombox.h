#pragma once
// The skinned combo box of the module pages. The popup is opened and closed
// through the virtual showPopup and hidePopup, which subclasses extend. The
// pictures are kept as the box's style: a text background and the arrow
// button's four states (normal, hover, pressed, disabled).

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

private:
    void ApplyPictures();

    QString m_strTextImg;
    QStringList m_btnImgs;
};
