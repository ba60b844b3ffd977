// The "Basic Setting" page: device time check, language, journal retention,
// network ability, skin, minimise behaviour and start-up page.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemBasicSettings;
}

// A language package chosen for import and the 1-based position of its
// language in the store's list.
struct unZipFileStruct {
    QString strPkgPath;
    int nLanIndex = 0;
};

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
    // The language key a package's path carries: the text between its last
    // "_" and its last "." (to the end when the "." comes first).
    static QString LanguagePackageKey(const QString& path);
    // "<current folder>/Languages/".
    static QString LanguagesFolder();
    // Unpacks the archive into the folder, whole or not at all (the folder
    // is replaced whole, Groundwork/StoredFiles.h); the files found there
    // afterwards. ok tells whether the whole archive went in.
    static QStringList UnCompressLanguagePkgFile(const QString& archive, const QString& folder,
                                                 bool* ok = nullptr);
    // Unpacks the package of the language at the position (1-based) into
    // the languages folder and registers the language in the settings when
    // it was not yet: false when the package did not go in.
    static bool ImportPackage(const QString& archive, int position);

public slots:
    void OnCorrentingTime();
    void OnChkStateChanged();
    // The explanation of the user-experience plan (its row is hidden in this
    // product).
    void OnClickUserExperience();
    void OnClickImportPkg();
    // The import job, on a pool thread behind the wait dialog.
    void ImportPkgAndChangeLan(unZipFileStruct& job);
    int getLanguageID();
    std::string getLanguageName(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A language package was imported since the last successful save: the
    // next save switches the language file even when the language is the same.
    bool m_bImportLanguage = false;

private:
    void Init();
    // The import button shows its caption whole: on one line where that is
    // no wider than the page's column of boxes, else on two.
    void ShowImportCaption();
    void SelectCurrentLanguage();
    bool AskToChangeDeviceTime();
    void FillLanguages(bool englishFirst);
    // The import's steps on the GUI thread, once the package is in.
    void TakeImportedLanguage(int position);

    Ui::QSystemBasicSettings* ui;
    QMutex m_mutex;
    int m_nLanguageIndex = -1;
    bool m_bLanguageSwitchPending = false;
    // Written by the import job, read once its wait is over.
    bool m_bImportUnpacked = false;
};
