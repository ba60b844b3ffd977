#pragma once
// The host's render component: how pictures are drawn and sound is played
// in the video windows. Safe from any thread.

#include "DCM_export.h"

namespace DCM {

class DCM_EXPORT IRenderComponent {
public:
    // The size of the pictures a play port draws; 0.
    virtual int GetPictureSize(int playPort, int& width, int& height) = 0;
    // The audio enhancement of every window: -1 off, 0 to 4 the levels 1 to
    // 5. 0, or -1 for a value out of that range (nothing changes then).
    virtual int SetAudioEnhanceLevel(int level) = 0;
    virtual int GetAudioEnhanceLevel() const = 0;

protected:
    virtual ~IRenderComponent();
};

// The process's one render component.
DCM_EXPORT IRenderComponent* GetRenderComponent();

}  // namespace DCM
