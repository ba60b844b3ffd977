// The path row of the settings pages: a read-only line edit with a browse
// button. The text changes only when the user picks a folder or file, or a
// page sets it; the browse dialog takes the settings handed to it by the
// last UpdateParas().
#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class QSystemFileEditor;
}
namespace Bellkit {
class KBLineEditWithDirButton;
}

class QSystemFileEditor : public QWidget {
    Q_OBJECT
public:
    // Browses for a folder (1) or for a file (2).
    enum Mode { PathMode = 1, FileMode = 2 };

    explicit QSystemFileEditor(QWidget* parent = nullptr);
    ~QSystemFileEditor() override;

    void ChangeToPathMode();
    void ChangeToFileMode();
    // Sets the text when it differs from the one shown (one textChanged);
    // the same text changes nothing.
    void SetData(QString text);
    void SetDialogTitle(QString title);
    void SetFilter(QString filter);
    void SetDefaultPath(QString path);
    // Hands the dialog settings to the browse button: in folder mode the
    // chooser starts at the text shown now, in file mode at the default path.
    void UpdateParas();
    Bellkit::KBLineEditWithDirButton* GetLineEdit() const;
    // The text as shown, unchanged.
    QString GetFile() const;
    int GetMode() const { return m_nMode; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::QSystemFileEditor* ui;
    int m_nMode = PathMode;
    QString m_strDialogTitle;
    QString m_strFilter;
    QString m_strDefaultPath;
};
