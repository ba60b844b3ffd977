/*
 * Edits many alarm sounds through a single file field. The chosen class and type, or the global
 * switch, give a key; UpdateCurrentPath finds it and ShowEditor swaps the field's text with
 * m_mapSound. The shown key's current sound is therefore in the field and the others' are in the
 * map, so code that wants a sound goes through Sound and SetSound. Load and Save move the sounds
 * between these and the QSystem store, where Save puts them in relative form. Init must fill the
 * map before any sound can be shown or loaded.
 */
#include "SystemConfig/QSystemEventCfg.h"

#include <QHBoxLayout>
#include <QSound>
#include <QToolButton>

#include "Bellwork/KBLineEditEx.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBWidgets.h"
#include "KBGui/KBReaderEvents.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "ui_QSystemEventCfg.h"

namespace {

// The order is shared: an index here is also the class index of TypeList and of EventSoundTable,
// so a class added or moved must change in all three. The macro only marks the texts for
// translation; Init looks them up with tr.
const char* const kClassNames[QSystemEventCfg::kClassCount] = {
    QT_TRANSLATE_NOOP("QSystemEventCfg", "Channel Event"),
    QT_TRANSLATE_NOOP("QSystemEventCfg", "External Alarm"),
    QT_TRANSLATE_NOOP("QSystemEventCfg", "Device Event"),
    QT_TRANSLATE_NOOP("QSystemEventCfg", "Alarm Event"),
    QT_TRANSLATE_NOOP("QSystemEventCfg", "Abnormal Event"),
    QT_TRANSLATE_NOOP("QSystemEventCfg", "Normal Event")};

}  // namespace

// Each pair is an alarm type and its sound slot. {302, 16} lists the name of type 302 and keeps
// its file in m_strAlarmSound[16]. A slot may appear only once in the whole table, because
// m_mapSound is keyed by slot alone and two types with one slot would share a file. Slots must
// also lie below QSystemData::kAlarmSoundCount to be loaded and saved. Slots without a pair, such
// as 9, get no key and are left alone by Save.
const QVector<QVector<QPair<int, int>>>& QSystemEventCfg::EventSoundTable() {
    static const QVector<QVector<QPair<int, int>>> table = {
        // Channel events.
        {{1, 0},    {6, 1},     {3, 2},    {4, 3},    {5, 4},    {22, 5},   {23, 6},   {11, 7},    {30, 12},
         {31, 11},  {35, 14},   {37, 47},  {38, 48},  {39, 49},  {302, 16}, {303, 17}, {665, 18},  {305, 19},
         {577, 20}, {326, 21},  {307, 33}, {311, 34}, {309, 35}, {578, 36}, {579, 22}, {2001, 23}, {2002, 25},
         {893, 40}, {1160, 75}, {916, 76}, {313, 77}, {902, 78}, {903, 74}},
        // External alarm.
        {{2, 15}},
        // Device events.
        {{13, 42}, {9, 44}, {7, 45}, {8, 43}, {15, 46}, {29, 10}, {32, 8}},
        // Alarm events.
        {{179, 79},  {180, 80},  {181, 81},  {101, 82},  {103, 83},  {119, 84},  {168, 85},  {169, 86},
         {170, 87},  {171, 88},  {172, 89},  {173, 90},  {174, 91},  {175, 92},  {176, 93},  {177, 94},
         {192, 98},  {178, 97},  {183, 95},  {184, 96},  {189, 99},  {25, 100},  {203, 118}, {204, 119},
         {205, 120}, {118, 121}, {206, 122}, {207, 123}, {208, 124}, {209, 125}, {210, 126}, {211, 127}},
        // Abnormal events.
        {{120, 101},
         {164, 102},
         {123, 103},
         {124, 104},
         {131, 105},
         {132, 106},
         {133, 107},
         {128, 108},
         {125, 109},
         {161, 110},
         {162, 111},
         {166, 112},
         {163, 113},
         {167, 114},
         {185, 115},
         {186, 116},
         {187, 117}},
        // Normal events.
        {{105, 128},  {108, 129},  {109, 130},  {116, 131},  {113, 132},  {107, 133},  {110, 134},
         {141, 135},  {142, 136},  {148, 137},  {149, 138},  {150, 139},  {151, 140},  {152, 141},
         {153, 142},  {154, 143},  {155, 144},  {156, 145},  {157, 146},  {158, 147},  {159, 148},
         {160, 149},  {182, 150},  {5001, 151}, {5002, 152}, {5003, 153}, {5004, 154}, {5005, 155},
         {5006, 156}, {5007, 157}, {5008, 158}},
    };
    return table;
}

QSystemEventCfg::QSystemEventCfg(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemEventCfg) {
    ui->setupUi(this);
    Init();
}

QSystemEventCfg::~QSystemEventCfg() {
    // The player is created without a parent, so nothing else would delete it. The editor is a
    // child of the form's widgets and goes with them.
    if (m_pSound) m_pSound->stop();
    delete m_pSound;
    delete ui;
}

// An index outside the classes, such as the -1 of a combo box without a selection, gives null,
// which UpdateCurrentPath and OnWavSelectionChanged test for.
QComboBox* QSystemEventCfg::TypeList(int classIndex) const {
    switch (classIndex) {
        case 0:
            return ui->comboEventChannel;
        case 1:
            return ui->comboExternAlarm;
        case 2:
            return ui->comboEventDevice;
        case 3:
            return ui->comboAlarmEvent;
        case 4:
            return ui->comboAbnormalEvent;
        case 5:
            return ui->comboNormalEvent;
        default:
            return nullptr;
    }
}

// Has to run before the first ShowEditor that finds its key, since that call uses m_pEditor
// without testing it.
void QSystemEventCfg::MakeEditor() {
    m_pEditor = new QSystemFileEditor(ui->wndWavs);
    m_pEditor->setAccessibleName(ui->label->text());
    ui->wndWavs->layout()->addWidget(m_pEditor);
    m_pEditor->SetFilter(tr("Wav Files") + QStringLiteral(" (*.wav)"));
    m_pEditor->SetDialogTitle(tr("Select A Wav File"));
    m_pEditor->SetDefaultPath(QGetSoundDirPath());
    m_pEditor->ChangeToFileMode();
    m_pEditor->UpdateParas();
}

void QSystemEventCfg::Init() {
    for (int c = 0; c < kClassCount; ++c) TypeList(c)->setFixedWidth(380);
    KBGUI::HideForGood(this, {ui->comboTPCEventDevice});

    connect(ui->chkGlobalWav, &QCheckBox::stateChanged, this, &QSystemEventCfg::OnShowEventFilter);
    connect(ui->btnWav, &QPushButton::clicked, this, &QSystemEventCfg::OnPlayWavBtnClicked);
    connect(ui->comboEventClass, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSystemEventCfg::OnWavSelectionChanged);
    for (int c = 0; c < kClassCount; ++c)
        connect(TypeList(c), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &QSystemEventCfg::OnWavSelectionChanged);

    // Filling the lists can emit currentIndexChanged into the slots connected above. ShowEditor
    // ignores these calls because m_mapSound is still empty, and it must, as m_pEditor stays null
    // until MakeEditor. Keep the order: lists, then map, then editor.
    for (const char* name : kClassNames) ui->comboEventClass->addItem(tr(name));
    const auto& table = EventSoundTable();
    for (int c = 0; c < kClassCount; ++c)
        for (const auto& entry : table[c])
            TypeList(c)->addItem(AlarmSchemeCommon::GetAlarmNameByType(entry.first, false, 0), entry.second);

    // A sound under each list entry's sound slot.
    for (int c = 0; c < kClassCount; ++c) {
        QComboBox* list = TypeList(c);
        for (int i = 0; i < list->count(); ++i) m_mapSound.insert(list->itemData(i).toInt(), QString());
    }
    m_mapSound.insert(kGlobalSound, QString());
    MakeEditor();
    // The sound's field and its Browse button, made after the form, come
    // where they read: after the lists, before the button that plays the
    // sound. (Placing an editor moves the editor alone, not the controls
    // inside it.)
    KBGUI::PlaceInTabOrder(ui->comboNormalEvent,
                           {m_pEditor->GetLineEdit(), m_pEditor->GetLineEdit()->GetDirButton(), ui->btnWav});

    // The page's job, an event's sound, starts at the event's type; Loop
    // and "Global Wav" above it are switches of the whole page.
    setProperty(kSectionJobStart, QVariant::fromValue<QObject*>(ui->comboEventClass));

    Reset();
    // The label, the container and the field are set directly here, because Reset emits no signal
    // for a combo box or check box that already has its default value.
    LabelTypeList(TypeList(0));
    ui->comboCotainer->setVisible(!ui->chkGlobalWav->isChecked());
    UpdateCurrentPath();
}

void QSystemEventCfg::UpdateCurrentPath() {
    if (ui->chkGlobalWav->isChecked()) {
        ShowEditor(kGlobalSound);
        return;
    }
    // The key comes from the list's current entry even when the list itself is not shown:
    // "External Alarm" has the single entry {2, 15}, so choosing that class shows slot 15.
    QComboBox* list = TypeList(ui->comboEventClass->currentIndex());
    if (list) ShowEditor(list->currentData().toInt());
}

void QSystemEventCfg::ShowEditor(int key) {
    // Returning for the key already shown protects an edit in progress: the map's copy for that
    // key may be older than the field's text, and setting it again would discard what the user
    // entered.
    if (!m_mapSound.contains(key) || key == m_nShownSound) return;
    // The field's text is put away before the key changes. Going from slot 0 to slot 1 stores the
    // text under 0 and then shows what the map holds for 1. On the first call there is no earlier
    // key to store under.
    if (m_nShownSound != kNoSound) m_mapSound[m_nShownSound] = m_pEditor->GetFile();
    m_nShownSound = key;
    m_pEditor->SetData(m_mapSound.value(key));
}

// The map's copy for the shown key may be out of date, so that sound is read from the field. For
// an unknown key, value returns an empty string without adding the key.
QString QSystemEventCfg::Sound(int key) const {
    return key == m_nShownSound ? m_pEditor->GetFile() : m_mapSound.value(key);
}

void QSystemEventCfg::SetSound(int key, const QString& file) {
    // Without this test the assignment below would add the key to the map, and HasSound would then
    // let Save write a slot that no list offers.
    if (!m_mapSound.contains(key)) return;
    if (key == m_nShownSound)
        m_pEditor->SetData(file);
    else
        m_mapSound[key] = file;
}

void QSystemEventCfg::OnShowEventFilter() {
    ui->comboCotainer->setVisible(!ui->chkGlobalWav->isChecked());
    UpdateCurrentPath();
}

void QSystemEventCfg::OnWavSelectionChanged() {
    // While one file serves every event, the field shows that file, and a change of class or type
    // must not replace it. Switching the global file off calls UpdateCurrentPath, which catches up
    // with the current choice.
    if (ui->chkGlobalWav->isChecked()) return;
    auto* combo = qobject_cast<QComboBox*>(sender());
    // A list that is hidden belongs to another class than the chosen one, so a change of its index
    // says nothing about the sound to show. A direct call has no sender and ends here too.
    if (!combo || combo->currentIndex() < 0 || combo->isHidden() || ui->comboEventClass->isHidden()) return;
    if (combo == ui->comboEventClass) {
        for (int c = 0; c < kClassCount; ++c) TypeList(c)->hide();
        ui->comboTPCEventDevice->hide();
        // "External Alarm" has a single entry and shows no list.
        const int shown = ui->comboEventClass->currentIndex();
        if (shown != 1 && TypeList(shown)) TypeList(shown)->show();
        LabelTypeList(shown != 1 ? TypeList(shown) : nullptr);
    }
    UpdateCurrentPath();
}

// The shown list of types is read by the label beside it, which names the
// class; none shows for a class without a list.
void QSystemEventCfg::LabelTypeList(QComboBox* list) {
    ui->lblEventList->setVisible(list != nullptr);
    if (list == nullptr) return;
    ui->lblEventList->setBuddy(list);
    ui->lblEventList->setText(ui->comboEventClass->currentText());
}

void QSystemEventCfg::OnPlayWavBtnClicked() {
    // The previous player is stopped and deleted first, so at most one preview plays. What plays
    // is the field's current file, saved or not.
    if (m_pSound) {
        m_pSound->stop();
        delete m_pSound;
        m_pSound = nullptr;
    }
    // Saved sounds are kept relative to the sound folder, not to the
    // application folder the process runs in.
    m_pSound = new QSound(QSystem::GetInstance()->SoundFilePath(m_pEditor->GetFile()));
    m_pSound->play();
}

void QSystemEventCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->chkLoop->setCheckState(store->m_bAlarmSoundLoop ? Qt::Checked : Qt::Unchecked);
    ui->chkGlobalWav->setCheckState(store->m_bGlobalAlarmSound ? Qt::Checked : Qt::Unchecked);
    // Setting the check boxes above may already have switched the key shown. SetSound copes with
    // either case, writing to the field for the shown key and to the map for the others.
    SetSound(kGlobalSound, store->m_strGlobalAlarmSound);
    for (int slot = 0; slot < QSystemData::kAlarmSoundCount; ++slot)
        SetSound(slot, store->m_strAlarmSound[slot]);
    UpdateCurrentPath();
}

bool QSystemEventCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    store->m_bAlarmSoundLoop = ui->chkLoop->isChecked();
    store->m_bGlobalAlarmSound = ui->chkGlobalWav->isChecked();
    store->m_strGlobalAlarmSound = store->MakeRelativeSoundPath(Sound(kGlobalSound));
    // Sound picks up an edit still in the field, so the shown sound needs no special step before
    // saving. Slots without a list entry keep their stored file.
    for (int slot = 0; slot < QSystemData::kAlarmSoundCount; ++slot)
        if (HasSound(slot)) store->m_strAlarmSound[slot] = store->MakeRelativeSoundPath(Sound(slot));
    return true;
}

// Resets the two switches and the selections; the sound files in the field and the map are not
// cleared.
void QSystemEventCfg::Reset() {
    ui->chkLoop->setChecked(false);
    // The global switch goes off first, because OnWavSelectionChanged ignores the combo boxes
    // while it is on.
    ui->chkGlobalWav->setChecked(false);
    for (QComboBox* combo :
         {ui->comboEventClass, ui->comboExternAlarm, ui->comboEventChannel, ui->comboEventDevice,
          ui->comboAlarmEvent, ui->comboAbnormalEvent, ui->comboNormalEvent})
        combo->setCurrentIndex(0);
}

bool QSystemEventCfg::CheckIfModified() {
    // Compared in the stored form: a picked file inside the sound folder is
    // kept relative, and is no change once saved.
    const QSystem* store = QSystem::GetInstance();
    if (ui->chkLoop->isChecked() != store->m_bAlarmSoundLoop) return true;
    if (ui->chkGlobalWav->isChecked() != store->m_bGlobalAlarmSound) return true;
    if (store->MakeRelativeSoundPath(Sound(kGlobalSound)) != store->m_strGlobalAlarmSound) return true;
    for (int slot = 0; slot < QSystemData::kAlarmSoundCount; ++slot) {
        // Sound gives an empty string for a slot without an entry, which would differ from any
        // file stored there, so such slots are left out.
        if (HasSound(slot) && store->MakeRelativeSoundPath(Sound(slot)) != store->m_strAlarmSound[slot])
            return true;
    }
    return false;
}

// Nothing on this page is refused; a type may be left without a file.
bool QSystemEventCfg::Check() { return true; }
