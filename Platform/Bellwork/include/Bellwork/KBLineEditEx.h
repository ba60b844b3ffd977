// Line edits of the shared UI modules.
#pragma once

#include <QFileDialog>
#include <QLineEdit>

#include "Bellwork_export.h"

class QToolButton;

namespace Bellkit {

// A line edit with a clear button.
class BELLWORK_EXPORT KBLineEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit KBLineEditEx(QWidget* parent = nullptr);
};

// A line edit with a browse button that opens a folder or file chooser and
// puts the chosen path in with setText, so textChanged fires. The button
// ("Browse") comes after the field in the Tab order.
class BELLWORK_EXPORT KBLineEditWithDirButton : public QLineEdit {
    Q_OBJECT
public:
    // The chooser the button opens: a file (0) or a folder (2).
    enum DialogType { OpenFile = 0, SelectDirectory = 2 };

    explicit KBLineEditWithDirButton(QWidget* parent = nullptr);

    void SetDialogType(int type);
    void SetSelectDirectory(const QString& title, const QString& startDir,
                            QFileDialog::Options options = QFileDialog::ShowDirsOnly);
    void SetOpenFile(const QString& title, const QString& defaultPath, const QString& filter);
    QToolButton* GetDirButton() const { return m_pButton; }
    // What the next chooser will be opened with.
    int GetDialogType() const { return m_nType; }
    QString GetDialogTitle() const { return m_strTitle; }
    QString GetStartPath() const { return m_strStart; }
    QString GetFilter() const { return m_strFilter; }
    QFileDialog::Options GetOptions() const { return m_options; }

signals:
    void SignalPathChosen(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnBrowse();

    QToolButton* m_pButton = nullptr;
    int m_nType = SelectDirectory;
    QString m_strTitle;
    QString m_strStart;
    QString m_strFilter;
    QFileDialog::Options m_options = QFileDialog::ShowDirsOnly;
};

}  // namespace Bellkit
