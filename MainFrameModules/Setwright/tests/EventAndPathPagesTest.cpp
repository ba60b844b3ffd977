// The event sound page, the path editor and the file path page: the type to
// sound-slot table, the global sound, stored forms of sound files, the
// editor's signal and browse settings, and the checks of a new folder.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSound>
#include <QToolButton>

#include "Bellwork/KBLineEditEx.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "PageTestSupport.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "SystemConfig/QSystemEventCfg.h"
#include "SystemConfig/QSystemFilepathCfg.h"
#include "kbqttest/TestAppFolder.h"

namespace {

using namespace PageTest;

using KBGUI::KBMessageBox;

// Fixture for the tests of all three widgets. It adds one thing to the base fixture: the reported
// free disk space, which the face folder test changes, is set again after each test.
class EventAndPathTest : public PageFixture {
protected:
    void TearDown() override {
        // FaceFoldersWarnBelow1024MBFree ends with a reported free space of 1023 MB. Setting the
        // value here, before the base teardown, keeps that low figure from reaching the next test,
        // where a face folder would raise an extra box.
        Groundwork::Testing::SetDiskFreeSpaceMB(-2);
        PageFixture::TearDown();
    }
};

// The position in this array is the index in comboEventClass and also the outer index of
// EventSoundTable. The loops below rely on all three having the same order, so a new class needs
// its list name at the matching place.
const char* const kTypeLists[] = {"comboEventChannel", "comboExternAlarm",   "comboEventDevice",
                                  "comboAlarmEvent",   "comboAbnormalEvent", "comboNormalEvent"};

// The keys whose sound the field shows (one), with the field on show.
QList<int> ShownEditors(QSystemEventCfg& page) {
    // A hidden editor gives an empty list, so comparing with a list of one key fails both when the
    // field is hidden and when it shows the wrong key. The key is a slot number, or -1 for the
    // global sound.
    if (page.Editor()->isHidden()) return {};
    return {page.ShownSound()};
}

// ---------------------------------------------------------------- Event page

TEST_F(EventAndPathTest, EveryAlarmTypeHasItsOwnSoundSlot) {
    const auto& table = QSystemEventCfg::EventSoundTable();
    // Sets drop duplicates. If two alarm types shared a slot, entries would still be 121 but
    // soundSlots would hold 120, so equal sizes prove that no type and no slot occurs twice.
    QSet<int> types, soundSlots;
    int entries = 0;
    for (const auto& list : table)
        for (const auto& entry : list) {
            types << entry.first;
            soundSlots << entry.second;
            ++entries;
        }
    EXPECT_EQ(entries, 121);
    EXPECT_EQ(types.size(), 121);
    EXPECT_EQ(soundSlots.size(), 121);

    QSystemEventCfg page;
    auto* classes = Child<QComboBox>(&page, "comboEventClass");
    ASSERT_EQ(classes->count(), 6);
    EXPECT_EQ(classes->itemText(1), "External Alarm");
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        classes->setCurrentIndex(c);
        // Only the list of the chosen class is visible, except for class 1, where all six are
        // hidden. With c = 3 and l = 3 the condition is false, so the list must show; with c = 1
        // and l = 1 it is true through its second half.
        for (int l = 0; l < 6; ++l)
            EXPECT_EQ(Child<QComboBox>(&page, kTypeLists[l])->isHidden(), l != c || c == 1) << kTypeLists[l];
        auto* list = Child<QComboBox>(&page, kTypeLists[c]);
        ASSERT_EQ(list->count(), table[c].size());
        for (int i = 0; i < list->count(); ++i) {
            // The item's data holds the sound slot, not the alarm type, while its text comes from
            // the type. Selecting the item must move the sound field to that slot.
            list->setCurrentIndex(i);
            EXPECT_EQ(list->itemData(i).toInt(), table[c][i].second);
            EXPECT_EQ(list->itemText(i), AlarmSchemeCommon::GetAlarmNameByType(table[c][i].first, false, 0));
            // Class 1 is checked after the loop against the fixed slot 15, since its own list
            // stays hidden.
            if (c != 1) {
                EXPECT_EQ(ShownEditors(page), QList<int>{table[c][i].second});
            }
        }
    }
    // "External Alarm" shows no list and the editor of slot 15.
    classes->setCurrentIndex(1);
    EXPECT_EQ(ShownEditors(page), QList<int>{15});
    // Slots without an entry have no sound.
    for (int unused : {9, 13, 24, 26, 32, 37, 41, 50, 73}) EXPECT_FALSE(page.HasSound(unused)) << unused;
    EXPECT_TRUE(page.HasSound(QSystemEventCfg::kGlobalSound));
}

TEST_F(EventAndPathTest, EventPageLoadsSavesStoredFormsAndKeepsUnusedSlots) {
    QSystem* store = QSystem::GetInstance();
    const QString outside = m_folder.File("elsewhere/siren.wav");
    store->m_bAlarmSoundLoop = true;
    store->m_strGlobalAlarmSound = "beep.wav";
    // Slot 0 is the one a new page shows, slot 9 has no entry on the page, and slot 15 holds a
    // full path outside the sound folder. Each must come through the saves below unchanged.
    store->m_strAlarmSound[0] = "alarm.wav";
    store->m_strAlarmSound[9] = "kept.wav";
    store->m_strAlarmSound[15] = outside;
    QSystemEventCfg page;
    page.Load();
    EXPECT_TRUE(Child<QCheckBox>(&page, "chkLoop")->isChecked());
    EXPECT_EQ(page.Sound(0), "alarm.wav");
    EXPECT_EQ(page.Editor()->GetFile(), "alarm.wav");
    EXPECT_EQ(page.Sound(15), outside);
    EXPECT_EQ(page.Sound(-1), "beep.wav");
    EXPECT_FALSE(page.CheckIfModified());

    // Picked inside the sound folder: kept relative to it, and after the save
    // nothing counts as changed although the editor shows the full path.
    page.SetSound(2, QGetSoundDirPath() + "/chime.wav");
    // Backslashes must work as well as slashes: the folder prefix is removed and the rest is
    // stored with slashes, so "\sub\bell.wav" below the sound folder becomes "sub/bell.wav".
    page.SetSound(-1, QGetSoundDirPath() + "\\sub\\bell.wav");
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_strAlarmSound[2], "chime.wav");
    EXPECT_EQ(store->m_strGlobalAlarmSound, "sub/bell.wav");
    EXPECT_EQ(store->m_strAlarmSound[15], outside);
    EXPECT_EQ(store->m_strAlarmSound[9], "kept.wav");
    EXPECT_FALSE(page.CheckIfModified());

    Child<QCheckBox>(&page, "chkLoop")->setChecked(false);
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    // After the reload the checks look at what was written out, not at values left in memory by
    // the save.
    PersistAndReload();
    EXPECT_FALSE(store->m_bAlarmSoundLoop);
    EXPECT_EQ(store->m_strAlarmSound[2], "chime.wav");
    EXPECT_EQ(store->m_strAlarmSound[9], "kept.wav");
    EXPECT_EQ(store->m_strGlobalAlarmSound, "sub/bell.wav");
    page.Load();
    EXPECT_EQ(page.Sound(2), "chime.wav");
    EXPECT_FALSE(page.CheckIfModified());

    // Reset touches the choices, not the files.
    Child<QComboBox>(&page, "comboEventClass")->setCurrentIndex(3);
    // Class 3 gives Reset a choice to undo. The page must return to class 0 with slot 0 in the
    // field, while the sound set for slot 2 stays.
    page.Reset();
    EXPECT_EQ(Child<QComboBox>(&page, "comboEventClass")->currentIndex(), 0);
    EXPECT_EQ(ShownEditors(page), QList<int>{0});
    EXPECT_EQ(page.Sound(2), "chime.wav");
}

TEST_F(EventAndPathTest, GlobalWavHidesTheSelectorAndShowsOneEditor) {
    QSystemEventCfg page;
    auto* global = Child<QCheckBox>(&page, "chkGlobalWav");
    auto* channel = Child<QComboBox>(&page, "comboEventChannel");
    channel->setCurrentIndex(3);
    EXPECT_EQ(ShownEditors(page), QList<int>{3});
    global->setChecked(true);
    EXPECT_TRUE(Child<QWidget>(&page, "comboCotainer")->isHidden());
    EXPECT_EQ(ShownEditors(page), QList<int>{-1});
    // The selectors are hidden now, but changing them from code still sends their signals. These
    // must not move the field away from the global sound.
    channel->setCurrentIndex(5);
    Child<QComboBox>(&page, "comboEventClass")->setCurrentIndex(2);
    EXPECT_EQ(ShownEditors(page), QList<int>{-1});
    global->setChecked(false);
    EXPECT_FALSE(Child<QWidget>(&page, "comboCotainer")->isHidden());
    // The class chosen while the selectors were hidden takes effect now. The list of class 2 was
    // never moved, so its first entry decides the slot.
    EXPECT_EQ(ShownEditors(page), QList<int>{QSystemEventCfg::EventSoundTable()[2][0].second});
}

// One field serves every alarm type: a screen reader that looks through the
// part at each key (Orca does, for the dialog's loose labels) meets one
// field, not one per type with all but one hidden; what is typed for a type
// stays its own as the choice moves, and is saved.
TEST_F(EventAndPathTest, OneSoundFieldKeepsEachAlarmTypesSound) {
    QSystem* store = QSystem::GetInstance();
    store->m_bGlobalAlarmSound = false;
    // Slot 3 starts empty and slot 5 filled, so a later "typed.wav" can only come from the typing,
    // and a switch between the two shows in the text.
    store->m_strAlarmSound[3] = "";
    store->m_strAlarmSound[5] = "stored.wav";
    QSystemEventCfg page;
    page.Load();
    QAccessibleInterface* part = QAccessible::queryAccessibleInterface(Child<QWidget>(&page, "wndWavs"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->childCount(), 1);
    // findChildren searches all levels and includes hidden widgets, so a hidden editor per alarm
    // type would raise this count.
    EXPECT_EQ(page.findChildren<QSystemFileEditor*>().size(), 1);

    auto* channel = Child<QComboBox>(&page, "comboEventChannel");
    auto* typed = page.Editor()->GetLineEdit();
    // The entry is looked up by its slot, which the list keeps as item data, so the test doesn't
    // depend on the row order.
    channel->setCurrentIndex(channel->findData(3));
    typed->setText("typed.wav");
    // The switch replaces the text in the shared field, so the page must have kept "typed.wav"
    // under slot 3 before "stored.wav" is shown.
    channel->setCurrentIndex(channel->findData(5));
    EXPECT_EQ(typed->text(), "stored.wav");
    EXPECT_EQ(page.Sound(3), "typed.wav");
    // Turning the global sound on and off swaps the field's text twice. Neither swap may write the
    // global text into an alarm type's slot or lose the text typed for slot 3.
    Child<QCheckBox>(&page, "chkGlobalWav")->setChecked(true);
    Child<QCheckBox>(&page, "chkGlobalWav")->setChecked(false);
    channel->setCurrentIndex(channel->findData(3));
    EXPECT_EQ(typed->text(), "typed.wav");
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_strAlarmSound[3], "typed.wav");
    EXPECT_EQ(store->m_strAlarmSound[5], "stored.wav");
}

TEST_F(EventAndPathTest, PlayStartsANewPreviewAfterStoppingTheLast) {
    QSystemEventCfg page;
    auto* play = Child<QPushButton>(&page, "btnWav");
    // With no sound set, a click still creates a player, with an empty file name.
    play->click();
    ASSERT_NE(page.Player(), nullptr);
    EXPECT_TRUE(page.Player()->fileName().isEmpty());
    // A QPointer turns null when its object is destroyed. The check after the second click
    // therefore proves that the old player is already deleted by then, not just stopped.
    QPointer<QSound> first = page.Player();
    page.SetSound(0, "alarm.wav");
    play->click();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(page.Player(), nullptr);
    EXPECT_EQ(page.Player()->fileName(), QGetSoundDirPath() + "/alarm.wav");
}

// Sounds are saved relative to the sound folder; the preview must find them
// there, whatever folder the process runs in.
TEST_F(EventAndPathTest, ThePreviewPlaysASavedSoundFromTheSoundFolder) {
    const struct {
        const char* name;
        QString stored;
        // The file name the player must get: a relative form gets the sound folder in front, a
        // full path stays as it is, and an empty one stays empty instead of becoming the folder
        // itself.
        QString played;
    } cases[] = {
        {"saved from the sound folder", "alarm.wav", QGetSoundDirPath() + "/alarm.wav"},
        {"below the sound folder", "bells/door.wav", QGetSoundDirPath() + "/bells/door.wav"},
        {"elsewhere", "/opt/sounds/horn.wav", "/opt/sounds/horn.wav"},
        {"none", "", ""},
    };
    QSystem* store = QSystem::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->m_bGlobalAlarmSound = false;
        store->m_strAlarmSound[0] = c.stored;
        // A new page for each case starts without a player and shows slot 0, the slot filled
        // above, so the click previews exactly this case's sound.
        QSystemEventCfg page;
        page.Load();
        Child<QPushButton>(&page, "btnWav")->click();
        ASSERT_NE(page.Player(), nullptr);
        EXPECT_EQ(page.Player()->fileName(), c.played);
        // Saving keeps the stored form.
        ASSERT_TRUE(page.Save());
        EXPECT_EQ(store->m_strAlarmSound[0], c.stored);
    }
}

// ---------------------------------------------------------------- Path editor

TEST_F(EventAndPathTest, PathEditorSignalsOnlyRealChanges) {
    QSystemFileEditor editor;
    EXPECT_TRUE(editor.GetFile().isEmpty());
    QSignalSpy changed(editor.GetLineEdit(), &QLineEdit::textChanged);
    editor.SetData("/data/a");
    editor.SetData("/data/a");
    EXPECT_EQ(changed.count(), 1);
    // This path differs from the last one in case alone and must still count as a change, so the
    // comparison has to be case-sensitive.
    editor.SetData("/DATA/a");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(editor.GetFile(), "/DATA/a");
    // Read-only stops typing by the user; setText from code still works, and the tests of the file
    // path page depend on that.
    EXPECT_TRUE(editor.GetLineEdit()->isReadOnly());
}

TEST_F(EventAndPathTest, PathEditorHandsItsSettingsOverOnlyInUpdateParas) {
    QSystemFileEditor editor;
    Bellkit::KBLineEditWithDirButton* edit = editor.GetLineEdit();
    EXPECT_EQ(editor.GetMode(), QSystemFileEditor::PathMode);
    EXPECT_EQ(edit->GetDialogType(), Bellkit::KBLineEditWithDirButton::SelectDirectory);
    editor.SetDialogTitle("Open Directory");
    editor.SetData("/first");
    // The title has been given to the editor but not yet to the line edit. Without UpdateParas the
    // browse dialog would open with the old settings.
    EXPECT_TRUE(edit->GetDialogTitle().isEmpty());
    editor.UpdateParas();
    EXPECT_EQ(edit->GetDialogTitle(), "Open Directory");
    EXPECT_EQ(edit->GetStartPath(), "/first");
    EXPECT_EQ(edit->GetOptions(), QFileDialog::ShowDirsOnly);
    // Folder mode starts where the text was at the last UpdateParas.
    editor.SetData("/second");
    EXPECT_EQ(edit->GetStartPath(), "/first");

    editor.ChangeToFileMode();
    // The mode, unlike title, filter and start path, reaches the line edit at once, before any
    // UpdateParas.
    EXPECT_EQ(edit->GetDialogType(), Bellkit::KBLineEditWithDirButton::OpenFile);
    editor.SetFilter("Wav Files (*.wav)");
    editor.SetDefaultPath("/sounds");
    editor.UpdateParas();
    EXPECT_EQ(edit->GetDialogType(), Bellkit::KBLineEditWithDirButton::OpenFile);
    // In file mode the dialog starts at the default path, not at the current text "/second".
    EXPECT_EQ(edit->GetStartPath(), "/sounds");
    EXPECT_EQ(edit->GetFilter(), "Wav Files (*.wav)");

    editor.ChangeToPathMode();
    EXPECT_EQ(editor.GetMode(), QSystemFileEditor::PathMode);
    EXPECT_EQ(edit->GetDialogType(), Bellkit::KBLineEditWithDirButton::SelectDirectory);
    editor.UpdateParas();
    EXPECT_EQ(edit->GetDialogTitle(), "Open Directory");
    // Back in folder mode the current text is the start again and the default path "/sounds" no
    // longer counts. The title has survived both mode changes.
    EXPECT_EQ(edit->GetStartPath(), "/second");
}

TEST_F(EventAndPathTest, PathEditorTakesWhatTheBrowseDialogChose) {
    QSystemFileEditor editor;
    const QString folder = m_folder.File("chosen");
    ASSERT_TRUE(QDir().mkpath(folder));
    editor.SetData(m_folder.Path());
    editor.UpdateParas();
    // The spy is created after SetData, so it counts the change made by the dialog alone.
    QSignalSpy changed(editor.GetLineEdit(), &QLineEdit::textChanged);
    // The answer has to be in place before the click that opens the dialog. An empty QString, as
    // used further down, stands for cancelling.
    AnswerNextFileDialog(folder);
    editor.GetLineEdit()->GetDirButton()->click();
    EXPECT_EQ(editor.GetFile(), folder);
    EXPECT_EQ(changed.count(), 1);
    // Cancelling changes nothing.
    AnswerNextFileDialog(QString());
    editor.GetLineEdit()->GetDirButton()->click();
    EXPECT_EQ(editor.GetFile(), folder);
}

// ------------------------------------------------------------ File path page

struct PathRow {
    const char* editor;
    // Index into QSystem's m_strSetting where the page loads and saves this folder.
    int entry;
    // Default folder name; QGetAbsolutePath turns it into the path shown before Load and after
    // Reset.
    const char* folder;
    // True for the rows that must warn when space is short. These are the same three rows that the
    // page keeps hidden.
    bool warnsOfSpace;
};

const PathRow kPathRows[] = {{"filePic", 12, "Capture", false},
                             {"fileRecord", 14, "Record", false},
                             {"faceDetectPicPath", 15, "FacePictures", true},
                             {"HumanTraitPicPath", 16, "HumanTraitPictures", true},
                             {"FaceGatherPath", 17, "FaceGather", true}};

TEST_F(EventAndPathTest, FilePathPageLoadsSavesAndShowsTwoRows) {
    QSystem* store = QSystem::GetInstance();
    for (const PathRow& row : kPathRows)
        store->m_strSetting[row.entry] = QStringLiteral("C:\\stored\\%1").arg(row.entry);
    QSystemFilepathCfg page;
    // The store is already filled, but a page that hasn't been loaded must show the defaults:
    // "fileRecord" shows the full path of "Record", not "C:\stored\14".
    for (const PathRow& row : kPathRows)
        EXPECT_EQ(Child<QSystemFileEditor>(&page, row.editor)->GetFile(), QGetAbsolutePath(row.folder));
    EXPECT_FALSE(Child<QWidget>(&page, "ctnFilePic")->isHidden());
    EXPECT_FALSE(Child<QWidget>(&page, "ctnFileRecord")->isHidden());
    for (const char* hidden : {"ctnFaceDetectPic", "ctnHumanTraitPic", "ctnFaceGather"})
        EXPECT_TRUE(Child<QWidget>(&page, hidden)->isHidden()) << hidden;

    page.Load();
    // Loaded as stored: no check runs and nothing is converted.
    EXPECT_EQ(Child<QSystemFileEditor>(&page, "fileRecord")->GetFile(), "C:\\stored\\14");
    EXPECT_FALSE(page.CheckIfModified());
    EXPECT_TRUE(BoxTexts().isEmpty());

    // A new folder given with backslashes is taken with slashes.
    Child<QSystemFileEditor>(&page, "filePic")->GetLineEdit()->setText(m_folder.Path() + "\\Video\\Pics");
    // Setting the text runs the page's check at once. The converted path must appear both as the
    // accepted path and in the field, or the two would disagree at the next save.
    EXPECT_EQ(page.AcceptedPicPath(), m_folder.Path() + "/Video/Pics");
    EXPECT_EQ(Child<QSystemFileEditor>(&page, "filePic")->GetFile(), m_folder.Path() + "/Video/Pics");
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    PersistAndReload();
    EXPECT_EQ(store->m_strSetting[12], m_folder.Path() + "/Video/Pics");
    // The hidden rows write back what they showed.
    EXPECT_EQ(store->m_strSetting[15], "C:\\stored\\15");
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());

    // Reset puts the defaults into all five rows, hidden ones included, and the save that follows
    // carries them to the store.
    page.Reset();
    ASSERT_TRUE(page.Save());
    for (const PathRow& row : kPathRows)
        EXPECT_EQ(store->m_strSetting[row.entry], QGetAbsolutePath(row.folder));
}

TEST_F(EventAndPathTest, FilePathPageRefusesQuotesAndAsksBeforeRestrictedFolders) {
    QSystemFilepathCfg page;
    page.Load();
    // The path to which the field must return after each refusal below.
    const QString previous = page.AcceptedPicPath();
    // A file where a folder should be: no user could make the folder.
    WriteFile(m_folder.File("plain-file"), "x");
    const QString restricted = m_folder.File("plain-file/pictures");
    QLineEdit* pic = Child<QSystemFileEditor>(&page, "filePic")->GetLineEdit();

    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    pic->setText(m_folder.File("it's"));
    EXPECT_EQ(BoxTexts(), QStringList{"Path can't include ',please choice again!"});
    // The quote is refused even though the box is answered with yes. The field goes back to the
    // loaded path, so the page doesn't count as modified.
    EXPECT_EQ(pic->text(), previous);
    EXPECT_EQ(page.AcceptedPicPath(), previous);
    EXPECT_FALSE(page.CheckIfModified());

    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    pic->setText(restricted);
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Path \"%1\" may be not valid for non-admin windows users. Are you sure "
                             "to accept it?")
                  .arg(restricted));
    EXPECT_EQ(boxes[0].buttons, 9216);
    EXPECT_EQ(pic->text(), previous);

    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    // The refusal put the old path back, so the same folder is a real change again and the
    // question comes a second time. This time yes lets it through.
    pic->setText(restricted);
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(page.AcceptedPicPath(), restricted);
    EXPECT_EQ(pic->text(), restricted);
}

TEST_F(EventAndPathTest, FaceFoldersWarnBelow1024MBFree) {
    QSystemFilepathCfg page;
    page.Load();
    const QString folder = m_folder.File("faces");
    const QString text = QStringLiteral("Path \"%1\" Not enough free storage space please change the path");
    for (const PathRow& row : kPathRows) {
        SCOPED_TRACE(row.editor);
        QLineEdit* edit = Child<QSystemFileEditor>(&page, row.editor)->GetLineEdit();
        // The limit itself is still enough: 1024 MB gives no box, 1023 MB does. The paths end in
        // "/a" and "/b" because setting an unchanged text would send no signal and run no check.
        Groundwork::Testing::SetDiskFreeSpaceMB(1024);
        edit->setText(folder + "/a");
        EXPECT_TRUE(BoxTexts().isEmpty());
        Groundwork::Testing::SetDiskFreeSpaceMB(1023);
        // An answer is queued only for a row that will open a box; otherwise it would be left over
        // for a later row.
        if (row.warnsOfSpace) KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
        edit->setText(folder + "/b");
        EXPECT_EQ(BoxTexts(), row.warnsOfSpace ? QStringList{text.arg(folder + "/b")} : QStringList{});
        // A warning only: the folder is taken.
        EXPECT_EQ(edit->text(), folder + "/b");
    }
}

TEST_F(EventAndPathTest, FilePathPageTakesAFolderChosenInTheBrowseDialog) {
    QSystemFilepathCfg page;
    page.Load();
    const QString folder = m_folder.File("records");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto* record = Child<QSystemFileEditor>(&page, "fileRecord");
    AnswerNextFileDialog(folder);
    record->GetLineEdit()->GetDirButton()->click();
    EXPECT_EQ(page.AcceptedRecordPath(), folder);
    // In folder mode the start path changes only through UpdateParas, so the page must call it
    // after taking a folder. The next browse then begins at the chosen one.
    EXPECT_EQ(record->GetLineEdit()->GetStartPath(), folder);
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(QSystem::GetInstance()->m_strSetting[14], folder);
}

}  // namespace
