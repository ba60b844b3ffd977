// The "File Path" page: the folders of event pictures and records (and of
// three face-related picture kinds, kept hidden). A newly picked folder is
// checked at once; the store takes the accepted folders on Save().
#pragma once

#include <QString>
#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

class QSystemFileEditor;
namespace Ui {
class QSystemFilepathCfg;
}

class QSystemFilepathCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemFilepathCfg(QWidget* parent = nullptr);
    ~QSystemFilepathCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

    // The last accepted folder of each row.
    QString AcceptedPicPath() const { return m_strPicPath; }
    QString AcceptedRecordPath() const { return m_strRecordPath; }
    QString AcceptedFacePath() const { return m_strFacePath; }

public slots:
    void OnPicPathChanged();
    void OnRecPathtChanged();
    void OnFacePathChanged();
    void OnHumanTraitPathChanged();
    void OnFaceGatherPathChanged();

private:
    // One folder row: its editor, store entry, default folder name, last
    // accepted folder, slot, and whether little free space is warned of.
    struct Row {
        QSystemFileEditor* editor;
        int entry;
        const char* defaultName;
        QString* accepted;
        void (QSystemFilepathCfg::*slot)();
        bool warnSpace;
    };

    void Init();
    QVector<Row> Rows();
    void Link(const Row& row, bool on);
    void CheckRow(const Row& row);

    Ui::QSystemFilepathCfg* ui;
    QString m_strPicPath;
    QString m_strRecordPath;
    QString m_strFacePath;
    QString m_strHumanTraitPath;
    QString m_strFaceGatherPath;
};
