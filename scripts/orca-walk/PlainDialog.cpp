// A dialog of plain Qt widgets and nothing else (no style sheet, no event
// filter, no setting of the client's): the reference scripts/orca-walk.sh's
// "tabdelay" walk times a screen reader's answer to Tab against, and (with
// --tree) the one its "eventdelays" walk times the keys of a device tree
// against, and (with --handling) the list and handling dialog its
// "handlingdelay" walk times Enter against. Built by the walk itself (g++
// and Qt 5's pkg-config files).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A titled group of rows, as a settings dialog's section: a note of a few
// words (a label no control is named by), then three line edits named by
// their labels and three check boxes.
QGroupBox* Section(int number) {
    auto* box = new QGroupBox(QStringLiteral("Section %1").arg(number));
    auto* form = new QFormLayout(box);
    form->addRow(new QLabel(QStringLiteral("These settings take effect at once.")));
    for (int row = 1; row <= 3; ++row) {
        form->addRow(QStringLiteral("Value %1.%2").arg(number).arg(row), new QLineEdit(QString::number(row)));
        form->addRow(new QCheckBox(QStringLiteral("Option %1.%2").arg(number).arg(row)));
    }
    return box;
}

// A file field: a line edit and its Browse button in a row of their own.
QWidget* FileField() {
    auto* field = new QWidget;
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLineEdit(QStringLiteral("alarm.wav")));
    row->addWidget(new QPushButton(QStringLiteral("Browse")));
    return field;
}

// A group of file fields of which one shows at a time (the others hidden,
// as a page keeps one field per choice of a list beside it).
QGroupBox* FieldsOneShown(int fields) {
    auto* box = new QGroupBox(QStringLiteral("Sounds"));
    auto* column = new QVBoxLayout(box);
    for (int field = 0; field < fields; ++field) {
        QWidget* shown = FileField();
        column->addWidget(shown);
        shown->setVisible(field == 0);
    }
    return box;
}

// A time zone, the date and the time as fields of their own, and a check
// box, as a device's time settings ask them; the keyboard starts on the
// time zone.
void DateAndTime(QDialog& dialog) {
    dialog.setWindowTitle(QStringLiteral("Plain Qt date and time dialog"));
    auto* form = new QFormLayout(&dialog);
    auto* zone = new QComboBox;
    zone->addItems({QStringLiteral("(GMT+00:00) London"), QStringLiteral("(GMT+01:00) Paris"),
                    QStringLiteral("(GMT+08:00) Singapore")});
    form->addRow(QStringLiteral("Time Zone"), zone);
    const QDateTime now = QDateTime::currentDateTime();
    auto* date = new QDateEdit(now.date());
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("System date"), date);
    auto* time = new QTimeEdit(now.time());
    time->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    form->addRow(QStringLiteral("System time"), time);
    form->addRow(new QCheckBox(QStringLiteral("Daylight saving")));
    zone->setFocus();
}

// The settings form: three line edits, a combo box and three check boxes,
// OK, Cancel and Apply, and below them, with sections, a scroll area of
// that many titled groups (and of file fields, of which one shows).
void Settings(QDialog& dialog, int sections, int fields) {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server address"), new QLineEdit(QStringLiteral("10.0.0.1")));
    form->addRow(QStringLiteral("Port"), new QLineEdit(QStringLiteral("8000")));
    form->addRow(QStringLiteral("User name"), new QLineEdit(QStringLiteral("admin")));
    auto* language = new QComboBox;
    language->addItems({QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Français")});
    form->addRow(QStringLiteral("Language"), language);
    form->addRow(new QCheckBox(QStringLiteral("Start with the system")));
    form->addRow(new QCheckBox(QStringLiteral("Keep the last layout")));
    form->addRow(new QCheckBox(QStringLiteral("Sound on alarm")));
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    if (sections > 0) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (int number = 1; number <= sections; ++number) column->addWidget(Section(number));
        if (fields > 0) column->addWidget(FieldsOneShown(fields));
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        layout->addWidget(scroll);
    }
    layout->addWidget(buttons);
}

// A site's devices as Event Config's device tree shows the simulated site
// (scripts/orca-walk.sh's walks): the group, its devices and their
// channels, a node's depth before its name.
const struct {
    int depth;
    const char* name;
} kSite[] = {
    {0, "Default Group"},  {1, "Recorder-1"},    {2, "Camera 1"},       {2, "Camera 2"},
    {2, "Camera 3"},       {2, "Camera 4"},      {2, "Alarm Input 1"},  {2, "Alarm Input 2"},
    {2, "Alarm Output 1"}, {1, "Access-1"},      {2, "Door 1"},         {2, "Door 2"},
    {2, "Alarm Input 1"},  {2, "Alarm Input 2"}, {2, "Alarm Output 1"}, {1, "DoorStation-1"},
    {2, "Door Camera"},    {2, "Door Lock"},     {1, "AlarmHost-1"},    {2, "Zone 1"},
    {2, "Zone 2"},         {2, "Zone 3"},        {2, "Zone 4"},         {2, "Siren"},
    {2, "Strobe"},         {1, "Camera-6"},      {2, "Camera-6"},
};

// That tree in a QTreeWidget of one column, its header hidden and every
// node open, named "Device" as the client's is; after it, as the page's
// next stop, the categories a source's alarms are sorted in (radio
// buttons, the first chosen). The keyboard starts on the tree's first row.
void DeviceTree(QDialog& dialog) {
    dialog.setWindowTitle(QStringLiteral("Plain Qt tree dialog"));
    auto* tree = new QTreeWidget;
    tree->setAccessibleName(QStringLiteral("Device"));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    QTreeWidgetItem* parents[3] = {};
    for (const auto& node : kSite) {
        auto* item =
            node.depth == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parents[node.depth - 1]);
        item->setText(0, QString::fromUtf8(node.name));
        parents[node.depth] = item;
    }
    // Every node with children open (expandAll would tell a reader that
    // the leaves are open too).
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) (*it)->setExpanded((*it)->childCount() > 0);
    tree->setCurrentItem(tree->topLevelItem(0));
    auto* categories = new QVBoxLayout;
    for (const char* name : {"Channel Event", "Alarm Host Event", "External Alarm", "Device Event"})
        categories->addWidget(new QRadioButton(QString::fromUtf8(name)));
    static_cast<QRadioButton*>(categories->itemAt(0)->widget())->setChecked(true);
    categories->addStretch();
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(tree);
    layout->addLayout(categories);
    dialog.resize(480, 640);
    tree->setFocus();
}

// A handling dialog of the alarm list's kind, of plain Qt widgets: the
// event's picture and two thumbnails on the left; its type, time and detail,
// the result ("Unhandled" chosen), the handler (preset, the keyboard on it)
// and a remark, each named by its label, on the right; Confirm and Cancel.
void HandlingDialog(QWidget* parent, const QString& row) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Handle"));
    auto* left = new QVBoxLayout;
    auto* picture = new QLabel;
    QPixmap dark(540, 362);
    dark.fill(QColor(24, 40, 56));
    picture->setPixmap(dark);
    left->addWidget(picture);
    auto* thumbnails = new QHBoxLayout;
    for (const char* caption : {"Real", "Event Capture"}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString::fromUtf8(caption)));
        auto* thumbnail = new QLabel;
        QPixmap small(140, 100);
        small.fill(QColor(46, 50, 54));
        thumbnail->setPixmap(small);
        column->addWidget(thumbnail);
        thumbnails->addLayout(column);
    }
    left->addLayout(thumbnails);
    auto* grid = new QGridLayout;
    const QStringList parts = row.split(QStringLiteral(", "));
    grid->addWidget(new QLabel(QStringLiteral("Event Type:")), 0, 0);
    grid->addWidget(new QLabel(parts.value(2)), 0, 1);
    grid->addWidget(new QPushButton(QStringLiteral("View Replay")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Time:")), 1, 0);
    grid->addWidget(new QLabel(parts.value(1)), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Event Detail:")), 2, 0);
    grid->addWidget(new QLabel(parts.value(0)), 2, 1);
    auto* result = new QLabel(QStringLiteral("ProcessResult:"));
    auto* handled = new QRadioButton(QStringLiteral("Handled"));
    auto* unhandled = new QRadioButton(QStringLiteral("Unhandled"));
    unhandled->setChecked(true);
    result->setBuddy(handled);
    auto* radios = new QHBoxLayout;
    radios->addWidget(handled);
    radios->addWidget(unhandled);
    grid->addWidget(result, 3, 0);
    grid->addLayout(radios, 3, 1);
    auto* person = new QLineEdit(QStringLiteral("admin"));
    auto* personLabel = new QLabel(QStringLiteral("Handling Person:"));
    personLabel->setBuddy(person);
    grid->addWidget(personLabel, 4, 0);
    grid->addWidget(person, 4, 1);
    auto* remark = new QLineEdit;
    auto* remarkLabel = new QLabel(QStringLiteral("Handling Remark:"));
    remarkLabel->setBuddy(remark);
    grid->addWidget(remarkLabel, 5, 0);
    grid->addWidget(remark, 5, 1);
    grid->setRowStretch(6, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(grid);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Confirm"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(body);
    layout->addWidget(buttons);
    person->setFocus();
    dialog.exec();
}

// A list of alarms, as the alarm centre's real-time list reads them; Enter
// (or a double click) on a row opens its handling dialog.
void AlarmList(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("Plain Qt alarm list"));
    auto* list = new QListWidget;
    list->setAccessibleName(QStringLiteral("RealTime Event"));
    for (int i = 1; i <= 6; ++i)
        list->addItem(QStringLiteral("Camera %1, 2026-01-0%1 10:00:00, Motion Detection").arg(i));
    list->setCurrentRow(0);
    QObject::connect(list, &QListWidget::itemActivated, &window,
                     [&window](QListWidgetItem* item) { HandlingDialog(&window, item->text()); });
    window.setCentralWidget(list);
    window.resize(700, 400);
    list->setFocus();
}

}  // namespace

int main(int argc, char* argv[]) {
    int sections = 0;
    int fields = 0;
    bool datetime = false;
    bool menu = false;
    bool tree = false;
    bool handling = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(
                "Usage: PlainDialog [--sections N [--fields M] | --datetime | --tree | --handling] "
                "[--menu]\n\n"
                "Shows a dialog of plain Qt widgets (three line edits, three check boxes,\n"
                "a combo box, OK, Cancel and Apply) titled \"Plain Qt dialog\", for\n"
                "scripts/orca-walk.sh to time a screen reader's answer to keys against.\n"
                "Ends when the dialog closes.\n\n"
                "  --sections N  below them, a scroll area of N titled groups (a note,\n"
                "                three line edits, three check boxes each), as a big\n"
                "                settings dialog has; the title is then\n"
                "                \"Plain Qt dialog, N sections\"\n"
                "  --fields M    in the scroll area too, a group of M file fields (a\n"
                "                line edit and a button each) of which one shows;\n"
                "                the title then ends \", M fields, one shown\"\n"
                "  --datetime    instead, a dialog of a combo box, a date field, a time\n"
                "                field and a check box, titled \"Plain Qt date and time\n"
                "                dialog\"\n"
                "  --tree        instead, a tree of one column (its header hidden) of a\n"
                "                group, five devices and their channels, all open, as\n"
                "                Event Config's device tree shows the simulated site,\n"
                "                named \"Device\", then four radio buttons, titled\n"
                "                \"Plain Qt tree dialog\"\n"
                "  --menu        instead, a main window titled \"Plain Qt main window\"\n"
                "                (a search field, a menu Settings) whose menu entry\n"
                "                \"Plain settings\" shows that dialog inside the window,\n"
                "                named \"Plain settings\", the keyboard on its first\n"
                "                check box; Escape closes it again\n"
                "  --handling    instead, a main window titled \"Plain Qt alarm list\" of\n"
                "                six alarms whose Enter opens a handling dialog titled\n"
                "                \"Handle\" (a picture, the event, the result, the\n"
                "                handler preset with the keyboard on it, a remark,\n"
                "                Confirm and Cancel) as the alarm centre's");
            return 0;
        }
        if (std::strcmp(argv[i], "--sections") == 0 && i + 1 < argc) {
            sections = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fields") == 0 && i + 1 < argc) {
            fields = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--datetime") == 0) {
            datetime = true;
        } else if (std::strcmp(argv[i], "--tree") == 0) {
            tree = true;
        } else if (std::strcmp(argv[i], "--handling") == 0) {
            handling = true;
        } else if (std::strcmp(argv[i], "--menu") == 0) {
            menu = true;
        } else {
            std::fprintf(stderr, "PlainDialog: unknown argument %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    if (handling) {
        QMainWindow window;
        AlarmList(window);
        window.show();
        return app.exec();
    }
    if (menu) {
        // A dialog a menu entry shows inside its main window, not as a
        // window of its own, with the keyboard on its first check box.
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Plain Qt main window"));
        auto* central = new QWidget;
        auto* column = new QVBoxLayout(central);
        column->addWidget(new QLineEdit(QStringLiteral("Search")));
        auto* dialog = new QDialog;
        dialog->setAccessibleName(QStringLiteral("Plain settings"));
        Settings(*dialog, sections, fields);
        dialog->setParent(central, Qt::Widget);
        column->addWidget(dialog, 1);
        dialog->hide();
        window.setCentralWidget(central);
        QMenu* settings = window.menuBar()->addMenu(QStringLiteral("&Settings"));
        settings->addAction(QStringLiteral("Plain settings"), dialog, [dialog] {
            dialog->show();
            dialog->findChild<QCheckBox*>()->setFocus(Qt::OtherFocusReason);
        });
        window.resize(700, 760);
        window.show();
        return app.exec();
    }
    QDialog dialog;
    if (datetime || tree) {
        if (datetime)
            DateAndTime(dialog);
        else
            DeviceTree(dialog);
        dialog.show();
        return app.exec();
    }
    QString title = QStringLiteral("Plain Qt dialog");
    if (sections > 0) title += QStringLiteral(", %1 sections").arg(sections);
    if (sections > 0 && fields > 0) title += QStringLiteral(", %1 fields, one shown").arg(fields);
    dialog.setWindowTitle(title);
    Settings(dialog, sections, fields);
    if (sections > 0) dialog.resize(640, 700);
    dialog.show();
    return app.exec();
}
