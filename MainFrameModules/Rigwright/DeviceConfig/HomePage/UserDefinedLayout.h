// A flow layout: equally sized items placed left to right in rows, wrapping
// to the next row when the width is used up. With the horizontal spacing
// stretched, the gaps widen so that full rows span the whole width. The
// spacings are used exactly as stored, never replaced by a style's.
#pragma once

#include <QLayout>
#include <QList>

namespace DCM {

class UserDefinedLayout : public QLayout {
    Q_OBJECT
public:
    // Installed on parent; hSpacing and vSpacing: the gaps in pixels between
    // the items of a row and between rows.
    UserDefinedLayout(QWidget* parent, int hSpacing, int vSpacing);
    UserDefinedLayout(int hSpacing, int vSpacing);
    ~UserDefinedLayout() override;

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    int horizontalSpacing() const { return m_nHSpacing; }
    int verticalSpacing() const { return m_nVSpacing; }
    // relayout true: the items are placed again at once.
    void SetHorizontalSpacing(int spacing, bool relayout);
    // Takes effect at the next geometry change.
    void SetHorizontalSpacingEnable(bool enable);
    // Takes every item out (the widgets stay, with their parent).
    void RemoveAllItems();

private:
    // Places the items in rect (or only measures); the height used.
    int DoLayout(const QRect& rect, bool measureOnly) const;

    QList<QLayoutItem*> m_itemList;
    int m_nHSpacing;
    int m_nVSpacing;
    bool m_bHSpacingStretch = false;
};

}  // namespace DCM
