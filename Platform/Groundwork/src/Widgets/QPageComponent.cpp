/*
 * Runs a paging bar: buttons and the page box all lead to GoTo, which checks the page, updates the
 * bar and then signals the owner. The owner supplies the page count through SetTotalPage and loads
 * the data itself. The on_..._clicked slots are connected by name in setupUi, so renaming a slot
 * or its widget breaks the link.
 */
#include "Groundwork/QPageComponent.h"

#include <QFile>
#include <QIntValidator>

#include <utility>

#include "KBGui/KBSkin.h"
#include "ui_QPageComponent.h"

namespace Groundwork {

QPageComponent::QPageComponent(QWidget* parent) : QWidget(parent), ui(new Ui::QPageComponent) {
    ui->setupUi(this);
    ui->editGoTo->setValidator(new QIntValidator(1, 999999, ui->editGoTo));
    // The arrows show the skin's pictures: their tips and a reader name them.
    const std::pair<QPushButton*, QString> arrows[] = {{ui->btnFirst, tr("First Page")},
                                                       {ui->btnPre, tr("Previous Page")},
                                                       {ui->btnNext, tr("Next Page")},
                                                       {ui->btnLast, tr("End Page")}};
    for (const auto& arrow : arrows) {
        arrow.first->setToolTip(arrow.second);
        arrow.first->setAccessibleName(arrow.second);
    }
    ApplySkin(this);
    ShowState();
}

QPageComponent::~QPageComponent() { delete ui; }

bool QPageComponent::ApplySkin(QWidget* bar) {
    // The path is relative to the working directory. If the file can't be opened, the bar keeps
    // its present style.
    QFile file(QStringLiteral("./Skin/%1/Groundwork/QPageComponent.qss").arg(KBGUI::GetSkinVersion()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    bar->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

int QPageComponent::GetCurPage() const { return m_nCurPage; }

int QPageComponent::GetNumPerPage() const { return ui->cmbPerPage->currentText().toInt(); }

void QPageComponent::SetTotalPage(int pages) {
    m_nTotalPage = pages > 0 ? pages : 0;
    // Returns to page one without emitting SignalOnPage, so the caller has to load that page
    // itself.
    m_nCurPage = 1;
    ShowState();
}

void QPageComponent::SetGoToEmpty() { ui->editGoTo->clear(); }

void QPageComponent::on_btnFirst_clicked() { GoTo(1); }

void QPageComponent::on_btnPre_clicked() { GoTo(m_nCurPage - 1); }

void QPageComponent::on_btnNext_clicked() { GoTo(m_nCurPage + 1); }

void QPageComponent::on_btnLast_clicked() { GoTo(m_nTotalPage); }

// An empty box converts to 0, which GoTo ignores.
void QPageComponent::on_btnGoTo_clicked() { GoTo(ui->editGoTo->text().toInt()); }

// The current page and total stay as they are until the owner calls SetTotalPage.
void QPageComponent::on_cmbPerPage_currentIndexChanged(int) { emit SignalOnPerPage(GetNumPerPage()); }

void QPageComponent::GoTo(int page) {
    if (page < 1 || page > m_nTotalPage || page == m_nCurPage) return;
    m_nCurPage = page;
    // State and buttons are updated before the signal, so a slot may call GetCurPage or
    // SetTotalPage.
    ShowState();
    emit SignalOnPage(m_nCurPage);
}

void QPageComponent::ShowState() {
    // Without pages this shows "0/0", although m_nCurPage is still 1.
    ui->labPage->setText(QStringLiteral("%1/%2").arg(m_nTotalPage > 0 ? m_nCurPage : 0).arg(m_nTotalPage));
    ui->btnFirst->setEnabled(m_nCurPage > 1);
    ui->btnPre->setEnabled(m_nCurPage > 1);
    ui->btnNext->setEnabled(m_nCurPage < m_nTotalPage);
    ui->btnLast->setEnabled(m_nCurPage < m_nTotalPage);
    ui->btnGoTo->setEnabled(m_nTotalPage > 1);
}

}  // namespace Groundwork
