// Skinned dialog with a button row under its central widget.
#pragma once

#include <QDialogButtonBox>

#include "KBGui/KBDialog.h"
#include "KBGui_export.h"

class QPushButton;

namespace KBGUI {

// buttons: standard-button bits, 0x400 OK and 0x400000 Cancel. The buttons
// only emit their signals; what they do is the subclass's business. The
// dialog flag is kept for the subclass and changes nothing here.
class KBGUI_EXPORT KBCustomDialog : public KBDialog {
    Q_OBJECT
public:
    explicit KBCustomDialog(QWidget* parent = nullptr,
                            int buttons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel, int flag = 0);
    ~KBCustomDialog() override;

    // The area above the buttons; forms are set up on it.
    QWidget* GetCentralWidget() const { return m_pContent; }
    // Puts a widget into the central area (below what is there).
    void AddCentralWidget(QWidget* widget);

    // button: 0x400 (OK) or 0x400000 (Cancel); null when the dialog has none.
    QPushButton* GetButton(int button) const;
    void SetButtonText(int button, const QString& text);
    void SetButtonEnabled(int button, bool enabled);
    int GetFlag() const { return m_nFlag; }

signals:
    void SignalOkButtonClicked();
    void SignalCancelButtonClicked();

protected:
    bool event(QEvent* event) override;

private:
    // The form is set up after the buttons were made: they follow it in the
    // Tab order, as a person reads the dialog, rather than coming first.
    void PutButtonsLastInTabOrder();

    QWidget* m_pContent = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    int m_nFlag = 0;
};

}  // namespace KBGUI
