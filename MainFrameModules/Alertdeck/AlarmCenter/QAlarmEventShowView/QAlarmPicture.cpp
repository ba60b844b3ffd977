/*
 * Paints the picture stretched over the widget with red boxes on top, and shows an enlarged detail
 * beside the pointer while a button is held. SetPicture only loads the pixmap, notes the side
 * file's path and asks for a repaint. The side file is parsed on each paint, when paintEvent calls
 * LoadIvsObjects and then draws from the slots it filled. Two flags, one kept by press and release
 * and one by enter and leave, decide in mouseMoveEvent whether the magnifier shows.
 */
#include "AlarmCenter/QAlarmEventShowView/QAlarmPicture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

#include "AlarmCenter/AlarmSkin.h"
#include "Groundwork/AlarmRecords.h"
#include "kbl/Xml.h"
#include "ui_QAlarmPicture.h"

namespace Alertdeck {

namespace {

// The side file's coordinates span the whole picture in 8192 x 8192; boxes
// are drawn in the 540 x 362 picture page whatever the widget's size.
constexpr double kIvsSpace = 8192.0;
// Map scales to these spans: 4096 gives 4096 * 540 / 8192 + 0.5 = 270.5, cut to 270.
constexpr int kAreaWidth = 540;
constexpr int kAreaHeight = 362;

// Half up, truncated toward zero.
int Map(int value, int span) { return static_cast<int>(value * span / kIvsSpace + 0.5); }

}  // namespace

QAlarmPicture::QAlarmPicture(QWidget* parent) : QWidget(parent), ui(new Ui::QAlarmPicture) {
    ui->setupUi(this);
    m_bgColor = IsLightSkin(Qt::CaseInsensitive) ? QColor(246, 246, 246) : QColor(25, 28, 32);
    // A child of this widget, so it is deleted with it and is moved in the same coordinates as the
    // mouse position.
    m_pMagnifier = new QLabel(this);
    // Moves arrive without a button held too; mouseMoveEvent drops those by the pressed flag.
    setMouseTracking(true);
}

QAlarmPicture::~QAlarmPicture() { delete ui; }

void QAlarmPicture::SetPicture(const std::string& picturePath, const std::string& ivsPath) {
    if (!picturePath.empty()) {
        m_pixPicture = QPixmap(QString::fromStdString(picturePath));
        m_strIvsPath = ivsPath;
    } else {
        m_pixPicture = QPixmap(AlarmSkinFile(QStringLiteral("default_ivsPic.png")));
    }
    setUpdatesEnabled(true);
    update();
}

// Maps the two corners separately, each rounded by itself: (4096, 2048) becomes (270, 91), the 91
// coming from 90.5.
QRect QAlarmPicture::TransformRect(const QRect& rect) const {
    return QRect(QPoint(Map(rect.left(), kAreaWidth), Map(rect.top(), kAreaHeight)),
                 QPoint(Map(rect.right(), kAreaWidth), Map(rect.bottom(), kAreaHeight)));
}

int QAlarmPicture::LoadIvsObjects() {
    // Every load starts from empty slots, so that nothing of an earlier file
    // is drawn again.
    for (IvsObjectInfo& object : m_objects) object = IvsObjectInfo();
    m_nObjectCount = 0;
    kbl::pugi::xml_document doc;
    // With no path or an unreadable file the slots stay empty and 0 is returned, so the picture is
    // drawn without boxes.
    if (m_strIvsPath.empty() || !doc.load_file(m_strIvsPath.c_str())) return 0;
    const kbl::pugi::xml_node objects = doc.child("IvsRule").child("Objects");
    m_nObjectCount = objects.attribute("count").as_int(0);
    int taken = 0;
    kbl::pugi::xml_node element = objects.first_child();
    // Three limits apply: the declared count, the 16 slots and the elements really there. A count
    // of 20 over 18 elements takes 16; a count of 5 over 3 elements takes 3.
    for (; taken < m_nObjectCount && taken < kMaxObjects && element;
         ++taken, element = element.next_sibling()) {
        IvsObjectInfo& slot = m_objects[taken];
        if (const kbl::pugi::xml_node subType = element.child("SubType"))
            CopyUtf8Bounded(slot.subType, sizeof(slot.subType),
                            QByteArray(subType.attribute("type").as_string("")));
        if (const kbl::pugi::xml_node box = element.child("Rect"))
            slot.boxRect = QRect(QPoint(box.attribute("left").as_int(0), box.attribute("top").as_int(0)),
                                 QPoint(box.attribute("right").as_int(0), box.attribute("bottom").as_int(0)));
    }
    return taken;
}

void QAlarmPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(QPen(QBrush(m_bgColor), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QBrush(m_bgColor));
    // One less each way, because the one-pixel outline adds the last column and row.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (!m_pixPicture.isNull()) {
        const QPixmap scaled = m_pixPicture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The null source rectangle means the whole scaled pixmap, and the target is the whole
        // widget.
        painter.drawPixmap(QRect(0, 0, width(), height()), scaled, QRect());
    }

    const int objects = LoadIvsObjects();
    painter.setPen(QPen(QBrush(QColor(255, 0, 0)), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < objects; ++i) {
        const QRect& box = m_objects[i].boxRect;
        // An object without a Rect element keeps the null box of its emptied slot.
        if (box.isNull()) continue;
        const int x1 = Map(box.left(), kAreaWidth);
        const int y1 = Map(box.top(), kAreaHeight);
        // QRect's right and bottom are inclusive, so the closing edges go one further: left 1024
        // and right 2048 give x1 = 68 and x2 = 136.
        const int x2 = Map(box.right(), kAreaWidth) + 1;
        const int y2 = Map(box.bottom(), kAreaHeight) + 1;
        if (x2 < x1 || y2 < y1) continue;
        painter.drawLine(x1, y1, x2, y1);
        painter.drawLine(x2, y1, x2, y2);
        painter.drawLine(x2, y2, x1, y2);
        painter.drawLine(x1, y1, x1, y2);
    }
}

void QAlarmPicture::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!m_bMousePressed) return;
    if (!m_bMouseIn) {
        m_pMagnifier->hide();
        return;
    }
    const int x = event->pos().x();
    const int y = event->pos().y();
    const int w = width();
    const int h = height();
    // Near the right and bottom edges the magnifier jumps to the other side.
    m_pMagnifier->move(x + (w < x + 120 ? -135 : 15), y + (h < y + 120 ? -135 : 15));
    // Scaled to the widget's size, so that the pointer's position can be used directly as a
    // position in the picture.
    const QPixmap whole = m_pixPicture.scaled(w - 1, h - 1, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A 40 x 40 piece around the pointer, enlarged three times to 120 x 120. At x = 100 it spans
    // 80 to 119; at x = 10 it is held at 0 to 39.
    const int left = x < 21 ? 0 : x - 20;
    const int top = y < 21 ? 0 : y - 20;
    const QPixmap piece = whole.copy(QRect(QPoint(left, top), QPoint(left + 39, top + 39)));
    m_pMagnifier->resize(120, 120);
    m_pMagnifier->setPixmap(
        piece.scaled(m_pMagnifier->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_pMagnifier->show();
}

void QAlarmPicture::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    m_bMousePressed = true;
}

void QAlarmPicture::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    m_bMousePressed = false;
    m_pMagnifier->hide();
}

void QAlarmPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    emit SignalMouseDBClicked();
}

void QAlarmPicture::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    m_bMouseIn = true;
}

void QAlarmPicture::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The pressed flag stays set, so the magnifier returns on a move after the pointer comes back
    // with the button still held.
    m_bMouseIn = false;
    m_pMagnifier->hide();
}

}  // namespace Alertdeck
