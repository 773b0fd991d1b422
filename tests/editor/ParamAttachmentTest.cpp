#include "EditorTestSupport.h"
#include "cmn/editor/ParamAttachment.h"
#include "processor/TestProcessor.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
/** A control of each kind on a parameter, with what it shows as the parameter's real value. */
struct AttachedControl
{
    const char* parameterId;
    float first, second; // real values to set
    std::function<float()> shown;
    std::shared_ptr<void> control, attachment; // the attachment goes first
};

AttachedControl makeSlider (TestProcessor& processor)
{
    auto slider = std::make_shared<juce::Slider>();
    auto attachment = std::make_shared<cmn::SliderParamAttachment> (processor.param ("drive"), *slider);
    return { "drive", 20.0f, 70.0f, [slider] { return (float) slider->getValue(); },
             slider, attachment };
}

AttachedControl makeButton (TestProcessor& processor)
{
    auto button = std::make_shared<juce::ToggleButton>();
    auto attachment = std::make_shared<cmn::ButtonParamAttachment> (processor.param ("bypass"), *button);
    return { "bypass", 1.0f, 0.0f, [button] { return button->getToggleState() ? 1.0f : 0.0f; },
             button, attachment };
}

AttachedControl makePlain (TestProcessor& processor)
{
    auto last = std::make_shared<float> (-1.0f);
    auto attachment = std::make_shared<cmn::ParamAttachment> (processor.param ("in_level"), [last] (float v) { *last = v; });
    attachment->sendInitialUpdate();
    return { "in_level", 0.25f, 0.5f, [last] { return *last; }, last, attachment };
}
} // namespace

TEST (ParamAttachment, ShowsAChangeOnTheMessageThreadAtOnceAndOneFromAnotherThreadByItsPoll)
{
    // Another thread, the host's audio thread for one, never reaches the control: the message
    // thread's poll brings its change there.
    for (auto make : { makeSlider, makeButton, makePlain })
    {
        TestProcessor processor;
        auto control = make (processor);
        SCOPED_TRACE (control.parameterId);

        processor.setReal (control.parameterId, control.first);
        EXPECT_EQ (control.shown(), control.first);

        std::thread ([&] { processor.setReal (control.parameterId, control.second); }).join();
        EXPECT_EQ (control.shown(), control.first);
        EXPECT_TRUE (editortest::pumpUntil ([&] { return control.shown() == control.second; }))
            << control.shown();
    }
}
