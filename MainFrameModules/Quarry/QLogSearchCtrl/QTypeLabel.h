// One row of a filter popup: a check box and its text, reporting clicks with
// the row number (rows made with a number) or without (rows made with -1).
// Also the read-only edit of the filter boxes, which reports a left-button
// release so that its box can open or close the popup.
#pragma once

#include <QLineEdit>
#include <QRect>
#include <QVariant>
#include <QWidget>

class QLabel;
class QListWidget;

namespace KBGUI {
class KBCheckBox;
}

class QTypeLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    // The text's width is the box's less this.
    static constexpr int kTextInset = 32;
    // Where the check box sits in the row.
    static QRect CheckBoxGeometry() { return QRect(0, 2, 18, 16); }

    // The text is shown cut at the right to the width of parent less 32
    // pixels; the whole text is the tool tip.
    QTypeLabel(const QString& text, QWidget* parent, int itemNum);
    ~QTypeLabel() override;

    void SetChecked(bool checked);
    bool IsChecked() const;
    // The check box drawn as held down by the mouse.
    void SetDown(bool down);
    // The text as shown (maybe cut).
    QString GetLabelName() const;
    int ItemNum() const { return m_nItemNum; }
    // Shows text cut at the right to width; the whole text is the tool tip.
    void SetText(const QString& text, int width);
    // The text as the label shows it at that width.
    QString ShownText(const QString& text, int width) const;

signals:
    void clicked(bool bChecked);
    void clicked(int nItemNum, bool bChecked);

public slots:
    void OnCheckboxClicked(bool bChecked);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Report(bool checked);

    KBGUI::KBCheckBox* m_pCheckBox;
    QLabel* m_pLabel;
    int m_nItemNum;
};

// Appends a row to a filter popup: a QTypeLabel (parent box, so its text is
// cut to the box's width) as the widget of an item that is enabled only,
// box-wide and 20 pixels high, with value under Qt::UserRole (unless
// invalid) and the text as tool tip when withToolTip.
QTypeLabel* AddTypeRow(QListWidget* view, QWidget* box, const QString& text, int itemNum, bool checked,
                       const QVariant& value, bool withToolTip);
// The label of a popup row; null for a row without one.
QTypeLabel* TypeRowLabel(QListWidget* view, int row);

class QComBoxLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit QComBoxLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    void sgnMousePress();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
