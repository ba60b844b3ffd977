// A section of the settings dialog: a header line above one page.
#pragma once

#include <QWidget>

namespace Ui {
class QSystemConfigPiece;
}

class QSystemConfigPiece : public QWidget {
    Q_OBJECT
public:
    explicit QSystemConfigPiece(QWidget* parent = nullptr);
    ~QSystemConfigPiece() override;

    void SetHeader(const QString& header);
    QString GetHeader() const;
    // Takes the first non-null page only and becomes its parent.
    void SetSubWidget(QWidget* page);
    QWidget* GetSubWidget() const { return m_pSubWidget; }

private:
    Ui::QSystemConfigPiece* ui;
    QWidget* m_pSubWidget = nullptr;
};
