#include "Bellwork/KBLineEditEx.h"

#include <QStyle>
#include <QToolButton>

namespace Bellkit {

namespace {

// A page may end its filter with a full stop after the pattern list
// ("Upgrade Files (*.bin)."); the file dialog reads the list only when the
// filter ends with its closing parenthesis, and would show no file otherwise.
QString DialogFilter(QString filter) {
    if (filter.endsWith(QLatin1String(")."))) filter.chop(1);
    return filter;
}

}  // namespace

KBLineEditEx::KBLineEditEx(QWidget* parent) : QLineEdit(parent) { setClearButtonEnabled(true); }

KBLineEditWithDirButton::KBLineEditWithDirButton(QWidget* parent) : QLineEdit(parent) {
    m_pButton = new QToolButton(this);
    m_pButton->setObjectName(QStringLiteral("btnDir"));
    m_pButton->setCursor(Qt::ArrowCursor);
    // Tab goes on from the field to the button, and Space opens the chooser:
    // a page that makes the field read-only leaves the keyboard this way to
    // choose a path. A reader speaks what it does.
    m_pButton->setFocusPolicy(Qt::TabFocus);
    m_pButton->setText(QStringLiteral("..."));
    m_pButton->setToolTip(tr("Browse"));
    m_pButton->setAccessibleName(tr("Browse"));
    setTextMargins(0, 0, 24, 0);
    connect(m_pButton, &QToolButton::clicked, this, &KBLineEditWithDirButton::OnBrowse);
}

void KBLineEditWithDirButton::SetDialogType(int type) { m_nType = type; }

void KBLineEditWithDirButton::SetSelectDirectory(const QString& title, const QString& startDir,
                                                 QFileDialog::Options options) {
    m_nType = SelectDirectory;
    m_strTitle = title;
    m_strStart = startDir;
    m_options = options;
}

void KBLineEditWithDirButton::SetOpenFile(const QString& title, const QString& defaultPath,
                                          const QString& filter) {
    m_nType = OpenFile;
    m_strTitle = title;
    m_strStart = defaultPath;
    m_strFilter = filter;
}

void KBLineEditWithDirButton::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int side = height();
    m_pButton->setGeometry(width() - side, 0, side, side);
}

void KBLineEditWithDirButton::OnBrowse() {
    const QString chosen =
        m_nType == OpenFile
            ? QFileDialog::getOpenFileName(this, m_strTitle, m_strStart, DialogFilter(m_strFilter))
            : QFileDialog::getExistingDirectory(this, m_strTitle, m_strStart, m_options);
    if (chosen.isEmpty()) return;
    setText(chosen);
    emit SignalPathChosen(chosen);
}

}  // namespace Bellkit
