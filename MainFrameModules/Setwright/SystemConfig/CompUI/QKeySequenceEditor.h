// The in-place editor of one hot key: while it has the focus it takes the
// keyboard and turns the next key press into a sequence of at most one
// modifier (Shift, Ctrl or Alt) and one key (a digit, a letter or F1 to F12),
// refusing sequences other entries already use.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>

namespace Ui {
class QKeySequenceEditor;
}

class QKeySequenceEditor : public QWidget {
    Q_OBJECT
public:
    explicit QKeySequenceEditor(QWidget* parent = nullptr);
    ~QKeySequenceEditor() override;

    // A digit, a letter or F1 to F12 (keypad digits included: the keypad is
    // a modifier, not part of the key code).
    static bool IsAccessKey(int key);
    QString LabelText() const;

    // The captured sequence; empty when the last press captured nothing.
    QKeySequence m_keySequence;
    // Sequences other entries use; the delegate fills it before editing.
    QList<QKeySequence> m_existKeys;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowCaptured(const QString& whenEmpty);

    Ui::QKeySequenceEditor* ui;
    QKeySequence m_candidate;
    QString m_strPrompt;
    QString m_strUnassigned;
    QString m_strConflict;
    // Every press starts a new capture.
    bool m_bResetOnPress = true;
};
