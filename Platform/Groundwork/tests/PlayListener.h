// A player's listener for tests: every notification taken and answered 0;
// a test overrides the one it watches.
#pragma once

#include "Groundwork/QRealPlayCtrl.h"

class QuietPlayListener : public IPlayCtrlListener {
public:
    int OnClick(int, void*) override { return 0; }
    int OnDBClick(int, void*) override { return 0; }
    int OnRClick(int, void*) override { return 0; }
    int OnMouseSelected(int, int, int, int, int, void*) override { return 0; }
    int OnBtnClick(int, int, void*) override { return 0; }
    int OnRealStreamResult(int, int, void*) override { return 0; }
    int OnAcceptDropEvent(const QByteArray&, int) override { return 0; }
    int OnWndSwitched(int, int, void*) override { return 0; }
    int OnMouseMove(int, int, int, int, int, void*) override { return 0; }
    int OnMousePressed(int, int, int, void*) override { return 0; }
    int OnMouseReleased(int, int, int, void*) override { return 0; }
    int OnMouseJustMove(int, int, int, void*) override { return 0; }
};
