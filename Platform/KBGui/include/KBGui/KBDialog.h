// Skinned dialog base: a title bar with a close button above a central
// widget that the subclass fills.
#pragma once

#include <QDialog>

#include "KBGui_export.h"

class QLabel;
class QPushButton;

namespace KBGUI {

class KBGUI_EXPORT KBDialog : public QDialog {
    Q_OBJECT
public:
    explicit KBDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KBDialog() override;

    QWidget* GetCentralWidget() const { return m_pCentral; }
    void SetTitle(const QString& title);
    void SetTitleHide(bool hide);

public slots:
    // The title bar's close button; rejects unless a subclass decides otherwise.
    virtual void OnCloseBtmClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_pTitleBar = nullptr;
    QLabel* m_pTitle = nullptr;
    QPushButton* m_pClose = nullptr;
    QWidget* m_pCentral = nullptr;
};

}  // namespace KBGUI
