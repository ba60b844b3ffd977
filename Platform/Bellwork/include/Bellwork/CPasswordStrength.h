// The strength bar under a new-password field: three segments, none lit for
// strength 0, one (weak, red), two (medium, orange) or three (strong, green).
#pragma once

#include <QWidget>

#include "Bellwork_export.h"

namespace Bellkit {

class BELLWORK_EXPORT CPasswordStrength : public QWidget {
    Q_OBJECT
public:
    explicit CPasswordStrength(QWidget* parent = nullptr);

    // nStrength 0 to 3; other values are taken as the nearest of them.
    void SetStrength(int nStrength);
    int GetStrength() const { return m_nStrength; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nStrength = 0;
};

}  // namespace Bellkit
