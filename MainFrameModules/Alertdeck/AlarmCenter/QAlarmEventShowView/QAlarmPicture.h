// The picture captured for an alarm event, over a skin-coloured background,
// with the objects of its IVS side file outlined in red; a magnifier while a
// mouse button is held over it; a double click is reported.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <string>

class QLabel;

namespace Ui {
class QAlarmPicture;
}

namespace Alertdeck {

// One detected object of the side file.
struct IvsObjectInfo {
    // NUL-terminated UTF-8, cut to 63 bytes.
    char subType[64] = {};
    // In the side file's 8192 x 8192 space; null when the object has no box.
    QRect boxRect;
};

class QAlarmPicture : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmPicture(QWidget* parent = nullptr);
    ~QAlarmPicture() override;

    // Both paths UTF-8. An empty picture path shows the skin's default
    // picture and keeps the side file of the picture before.
    void SetPicture(const std::string& picturePath, const std::string& ivsPath);
    // A rectangle of the side file's space in the 540 x 362 picture area.
    QRect TransformRect(const QRect& rect) const;

signals:
    void SignalMouseDBClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Reads the side file into the object slots, which it empties first; the
    // number of objects to draw (at most 16).
    int LoadIvsObjects();

    static constexpr int kMaxObjects = 16;

    Ui::QAlarmPicture* ui;
    QPixmap m_pixPicture;
    QColor m_bgColor;
    bool m_bMouseIn = false;
    bool m_bMousePressed = false;
    QLabel* m_pMagnifier = nullptr;
    std::string m_strIvsPath;
    int m_nObjectCount = 0;
    IvsObjectInfo m_objects[kMaxObjects];
};

}  // namespace Alertdeck
