// The themed frame behind an operation page's form: it keeps itself the size
// of its parent (one pixel narrower and lower) and borrows its look from the
// access-control module's skin folder.
#pragma once

#include <QString>
#include <QWidget>

namespace Rigwright {

namespace Ui {
class CDevCfgBackground;
}

class CDevCfgBackground : public QWidget {
    Q_OBJECT

public:
    explicit CDevCfgBackground(QWidget* parent = nullptr);
    ~CDevCfgBackground() override;

    // The style sheet as the frame applies it: every "skin" (any case) names
    // the application folder's skin folder.
    static QString RewriteSkinFolder(QString styleSheet);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::CDevCfgBackground* ui;
};

}  // namespace Rigwright
