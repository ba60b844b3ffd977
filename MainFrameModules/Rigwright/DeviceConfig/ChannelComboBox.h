// A compact channel selector: a box showing the current channel number; a
// press opens the channel panel right below it, and a click on a channel
// there makes it current and reports it as a zero-based index.
#pragma once

#include <QFrame>

#include <vector>

namespace DCM {

class ChannelButtonWidget;

class ChannelComboBox : public QFrame {
    Q_OBJECT
public:
    explicit ChannelComboBox(QWidget* parent = nullptr);
    ~ChannelComboBox() override;

    // Shows the number without emitting anything.
    void InitChannelNo(int channel);
    int GetChannelNo() const { return m_nChannelNo; }
    void SetChannelButton(std::vector<int> channels);

signals:
    void SignalSelectChannel(int iChannelNo);

public slots:
    void OnClickButton(int channel);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ChannelButtonWidget* m_pChannelPanel;
    int m_nChannelNo = 1;
};

}  // namespace DCM
