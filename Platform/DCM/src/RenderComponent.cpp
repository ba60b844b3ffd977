/*
 * Reports one fixed picture size for every play port and holds the audio enhancement level in
 * memory. The level is atomic, so threads set and read it without a lock.
 */
#include <atomic>

#include "DCM/IRenderComponent.h"
#include "kbl/DPrintLog.h"

namespace DCM {

IRenderComponent::~IRenderComponent() = default;

namespace {

// The simulated cameras send D1 pictures.
constexpr int kPictureWidth = 704;
constexpr int kPictureHeight = 576;

class RenderComponent : public IRenderComponent {
public:
    int GetPictureSize(int /*playPort*/, int& width, int& height) override {
        width = kPictureWidth;
        height = kPictureHeight;
        return 0;
    }
    int SetAudioEnhanceLevel(int level) override {
        // -1 and 4 pass; -2 and 5 are refused before the store, so the old level stays and nothing
        // is logged.
        if (level < -1 || level > 4) return -1;
        m_nLevel.store(level);
        kbl::DPrintLog::instance()->Log("DCM/RenderComponent", __LINE__, "SetAudioEnhanceLevel", "", 4,
                                        "audio enhancement %d", level);
        return 0;
    }
    int GetAudioEnhanceLevel() const override { return m_nLevel.load(); }

private:
    std::atomic<int> m_nLevel{-1};
};

}  // namespace

IRenderComponent* GetRenderComponent() {
    static RenderComponent component;
    return &component;
}

}  // namespace DCM
