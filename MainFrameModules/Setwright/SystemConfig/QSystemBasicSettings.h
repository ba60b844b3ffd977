// The "Basic Setting" page: device time check, language, journal retention,
// network ability, skin, minimise behaviour and start-up page.
#pragma once

#include <QMutex>
#include <QWidget>

#include <string>

#include "SystemConfig/ISystemConfigIO.h"

class Ui_QSystemBasicSettings;

class QSystemBasicSettings : public QWidget, public ISystemConfigIO, public ISystemConfigCommit {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO ISystemConfigCommit)
public:
    explicit QSystemBasicSettings(QWidget* parent = nullptr);
    ~QSystemBasicSettings() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;
    void CommitSave() override;
    void AbandonSave() override;

    // 0 "White", any other index "DustyBlue"; and back: exactly "DustyBlue"
    // is 1, anything else 0.
    static QString TransSkinIndexToStr(int index);
    static int TransSkinStrToIndex(const QString& name);
    // The language file of a language id, and the file the client reads.
    static QString LanguageFileSource(int languageId);
    static QString LanguageFileTarget();

public slots:
    void OnCorrentingTime();
    void OnChkStateChanged();
    int getLanguageID();
    std::string getLanguageName(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A language package was imported since the last successful save: the
    // next save switches the language file even when the language is the same.
    bool m_bImportLanguage = false;

private:
    void Init();
    void SelectCurrentLanguage();
    bool AskToChangeDeviceTime();
    void SwitchLanguageFile();

    Ui_QSystemBasicSettings* ui;
    QMutex m_mutex;
    int m_nLanguageIndex = -1;
    bool m_bLanguageSwitchPending = false;
};
