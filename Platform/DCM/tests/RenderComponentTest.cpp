// The render component keeps the audio enhancement level it is given and
// refuses levels out of range.
#include <gtest/gtest.h>

#include "DCM/IRenderComponent.h"

TEST(RenderComponent, KeepsTheAudioEnhancementLevel) {
    DCM::IRenderComponent* render = DCM::GetRenderComponent();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render, DCM::GetRenderComponent());
    EXPECT_EQ(render->SetAudioEnhanceLevel(4), 0);
    EXPECT_EQ(render->GetAudioEnhanceLevel(), 4);
    EXPECT_EQ(render->SetAudioEnhanceLevel(5), -1);
    EXPECT_EQ(render->SetAudioEnhanceLevel(-2), -1);
    EXPECT_EQ(render->GetAudioEnhanceLevel(), 4);
    EXPECT_EQ(render->SetAudioEnhanceLevel(-1), 0);
    int w = 0, h = 0;
    EXPECT_EQ(render->GetPictureSize(1, w, h), 0);
    EXPECT_EQ(w, 704);
    EXPECT_EQ(h, 576);
}
