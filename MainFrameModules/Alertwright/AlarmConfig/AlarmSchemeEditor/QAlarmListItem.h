// One alarm type of a category list: a checkable button with the type's
// name and an on-marker; a double click or F2 renames the type. A name wider
// than the list's column goes on two lines or more (the item grows with
// them); the whole name is also the tool tip and what a reader speaks, and
// a reader is told of the on-marker in the item's description.
#pragma once

#include <QPushButton>
#include <QString>

namespace Ui {
class QAlarmListItem;
}

class QAlarmListItem : public QPushButton {
    Q_OBJECT
public:
    explicit QAlarmListItem(QWidget* parent = nullptr);
    ~QAlarmListItem() override;

    // The alarm type; -1 marks the IVS sub-list's header, which cannot be renamed.
    int Data() const { return m_nAlarmType; }
    void SetData(int type) { m_nAlarmType = type; }
    // The committed name (the button shows it except while renaming).
    void SetCurText(const QString& text) { m_strCurText = text; }
    QString Name() const { return m_strCurText; }
    // Commits the name and shows it, with the whole name in the tool tip.
    void SetName(const QString& name);
    void SetOn(bool on);
    bool IsOn() const;
    void SetLeftMargin(int margin);
    // Opens the name for editing in place (the IVS header has none).
    void StartRename();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void OnTextChanged(const QString& text);
    void OnEditFinished();

private:
    void Restore();
    // The name in as many lines as the button's width beside the on-marker
    // asks for.
    void ShowName();

    Ui::QAlarmListItem* m_pUi;
    int m_nAlarmType = -1;
    // Set while a finished rename is handled, so the edit's own focus loss
    // does not handle it twice.
    char m_bEditing = 0;
    QString m_strCurText = QStringLiteral("");
};
