#include "EditorTestSupport.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/processor/PluginProcessor.h"
#include "XKeyEvents.h"

#include <gtest/gtest.h>
#include <list>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using cmn::FullClientDialog;
using namespace editortest;

struct Probe
{
    bool contentDestroyed = false;
    int callbackRuns = 0;
    int result = -1;
    bool callbackDeleted = false;
    bool contentStillAliveWhenCallbackRan = false;
};

struct Content : juce::Component
{
    Content (Probe& p, int w = 300, int h = 200) : probe (p)
    {
        setSize (w, h);
        button.setBounds (10, 10, 80, 24);
        button.onClick = [this] { cmn::closeParentFullClientDialog (&button); };
        addAndMakeVisible (button);
    }
    ~Content() override { probe.contentDestroyed = true; }

    Probe& probe;
    juce::TextButton button { "Close" };
};

struct ProbeCallback : juce::ModalComponentManager::Callback
{
    explicit ProbeCallback (Probe& p) : probe (p) {}
    ~ProbeCallback() override { probe.callbackDeleted = true; }
    void modalStateFinished (int r) override
    {
        ++probe.callbackRuns;
        probe.result = r;
        probe.contentStillAliveWhenCallbackRan = ! probe.contentDestroyed;
    }
    Probe& probe;
};

/** Stands in for the editor: a window on the desktop. */
struct Owner : juce::Component
{
    Owner (int w = 800, int h = 600)
    {
        setSize (w, h);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
};

/** A real Escape key: the window is given the input focus, then the X server delivers the key to
    it, and JUCE hands it to the focused component and up its parents, as it would a user's. True
    once the key has reached the dialog. */
bool pressEscape (juce::Component& topLevel, FullClientDialog* dialog)
{
    struct Seen : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            escape = escape || key == juce::KeyPress::escapeKey;
            return false;
        }
        bool escape = false;
    } seen;

    auto* peer = topLevel.getPeer();
    if (peer == nullptr || dialog == nullptr)
        return false;
    juce::Component::SafePointer<FullClientDialog> safeDialog (dialog);
    dialog->addKeyListener (&seen);

    // The display is this program's own, so the focus stays where it is put. Bounds are generous:
    // on a loaded machine the X server can take seconds to answer.
    peer->grabFocus();
    if (pumpUntil ([&] { return peer->isFocused(); }, 3000) && xkeys::sendKey (peer->getNativeHandle(), "Escape"))
        pumpUntil ([&] { return seen.escape; }, 3000);
    if (safeDialog != nullptr)
        safeDialog->removeKeyListener (&seen);
    return seen.escape;
}

FullClientDialog* dialogOf (const juce::WeakReference<juce::Component>& ref)
{
    return dynamic_cast<FullClientDialog*> (ref.get());
}

/** Opens an editor for each processor as a window on the desktop. */
std::vector<std::unique_ptr<juce::AudioProcessorEditor>> openEditors (std::initializer_list<cmn::PluginProcessor*> processors)
{
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (auto* processor : processors)
        editors.push_back (editortest::openEditor (*processor));
    return editors;
}

int dialogsIn (juce::Component& editor)
{
    int n = 0;
    for (auto* child : editor.getChildren())
        n += dynamic_cast<FullClientDialog*> (child) != nullptr ? 1 : 0;
    return n;
}

class FullClientDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";
        juce::LookAndFeel::setDefaultLookAndFeel (cmn::PluginLookAndFeel::getInstance());
    }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (50);
    }

    /** Probes outlive the test body: a dialog left open is deleted, with its content, after it. */
    Probe& newProbe() { return probes.emplace_back(); }

private:
    std::list<Probe> probes;
};
} // namespace

TEST_F (FullClientDialogTest, EveryWayOfClosing)
{
    enum class Way { dismissButton, escape, outsideClick, contentButton, ownerDeleted };
    struct Case
    {
        const char* name;
        Way way;
        bool outsideClose;
        bool closes;
    };
    const Case cases[] {
        { "Dismiss, outside-close on", Way::dismissButton, true, true },
        { "Dismiss, outside-close off", Way::dismissButton, false, true },
        { "Escape, on", Way::escape, true, true },
        { "Escape, off", Way::escape, false, false },
        { "outside click, on", Way::outsideClick, true, true },
        { "outside click, off", Way::outsideClick, false, false },
        { "content button, on", Way::contentButton, true, true },
        { "content button, off", Way::contentButton, false, true },
        { "owner deleted, on", Way::ownerDeleted, true, true },
        { "owner deleted, off", Way::ownerDeleted, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& probe = newProbe();
        auto owner = std::make_unique<Owner>();
        auto ref = FullClientDialog::show (owner.get(), "Title", new Content (probe), true, c.outsideClose, 0.25f);
        auto* dialog = dialogOf (ref);
        ASSERT_NE (dialog, nullptr);
        pump();
        EXPECT_TRUE (dialog->isCurrentlyModal());
        if (owner->getPeer()->isFocused())
        {
            EXPECT_TRUE (dialog->isParentOf (juce::Component::getCurrentlyFocusedComponent()) || dialog->hasKeyboardFocus (false));
        }

        switch (c.way)
        {
            case Way::dismissButton: dialog->getDismissButton()->triggerClick(); break;
            case Way::escape: EXPECT_TRUE (pressEscape (*owner, dialog)); break;
            case Way::outsideClick: click (*owner, { 3, 3 }); break;
            case Way::contentButton: static_cast<Content*> (dialog->getContent())->button.triggerClick(); break;
            case Way::ownerDeleted: owner.reset(); break;
        }
        // Closing is always posted: nothing happens before the message loop runs (which a real
        // key needs to arrive at all).
        if (c.way != Way::ownerDeleted && c.way != Way::escape)
        {
            EXPECT_FALSE (probe.contentDestroyed);
        }
        pump();

        EXPECT_EQ (probe.contentDestroyed, c.closes);
        EXPECT_EQ (ref.get() == nullptr, c.closes);
        if (! c.closes)
        {
            EXPECT_TRUE (dialog->isCurrentlyModal());
        }
        if (owner != nullptr)
        {
            EXPECT_EQ (owner->getNumChildComponents(), c.closes ? 0 : 1);
        }
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (30);
    }
}

TEST_F (FullClientDialogTest, NullContentShowsNothing)
{
    Owner owner;
    EXPECT_EQ (FullClientDialog::show (&owner, "t", nullptr, true, true, 0.25f).get(), nullptr);
    EXPECT_EQ (owner.getNumChildComponents(), 0);
}

TEST_F (FullClientDialogTest, MessageBoxButtonsRunTheCallbackOnceWithTheirResult)
{
    struct Case
    {
        std::vector<juce::String> buttons;
        int pressed;
        int result;
    };
    const Case cases[] { { { "OK" }, 0, 7 }, { { "OK", "Cancel" }, 1, 8 }, { { "Save", "Discard changes", "Cancel" }, 1, 8 } };

    for (const auto& c : cases)
    {
        auto& probe = newProbe();
        Owner owner;
        auto* box = new FullClientDialog::MessageBox ("Replace the preset?", juce::MessageBoxIconType::QuestionIcon);
        for (size_t i = 0; i < c.buttons.size(); ++i)
            box->addButton (c.buttons[i], 7 + (int) i);
        box->setCallback (new ProbeCallback (probe));
        juce::Component::SafePointer<FullClientDialog::MessageBox> safeBox (box);
        FullClientDialog::show (&owner, "Fathomrig", box, true, false, 0.25f);
        pump();

        box->getButton (c.pressed)->triggerClick();
        // A second click before the step runs must not run the callback again.
        box->getButton (c.pressed)->triggerClick();
        pump();
        EXPECT_EQ (probe.callbackRuns, 1);
        EXPECT_EQ (probe.result, c.result);
        EXPECT_TRUE (probe.callbackDeleted);
        EXPECT_TRUE (probe.contentStillAliveWhenCallbackRan) << "the callback runs before the dialog is gone";
        EXPECT_EQ (safeBox.getComponent(), nullptr);
    }
}

TEST_F (FullClientDialogTest, MessageBoxClosedWithoutAButtonDeletesItsCallbackUnrun)
{
    auto& probe = newProbe();
    Owner owner;
    auto* box = new FullClientDialog::MessageBox ("Something went wrong.", juce::MessageBoxIconType::WarningIcon);
    box->addButton ("OK", 1);
    box->setCallback (new ProbeCallback (probe));
    auto ref = FullClientDialog::show (&owner, "Fathomrig", box, true, false, 0.25f);
    pump();

    // Escape and outside clicks only bring it to the front.
    EXPECT_TRUE (pressEscape (owner, dialogOf (ref)));
    click (owner, { 3, 3 });
    pump();
    ASSERT_NE (ref.get(), nullptr);

    dialogOf (ref)->getDismissButton()->triggerClick();
    pump();
    EXPECT_EQ (ref.get(), nullptr);
    EXPECT_EQ (probe.callbackRuns, 0);
    EXPECT_TRUE (probe.callbackDeleted);
}

TEST_F (FullClientDialogTest, SecondDialogIsNotDimmed)
{
    Owner owner;
    auto& p1 = newProbe();
    auto& p2 = newProbe();
    auto first = FullClientDialog::show (&owner, "One", new Content (p1), true, true, 0.25f);
    auto second = FullClientDialog::show (&owner, "Two", new Content (p2, 100, 50), true, true, 0.25f);
    pump();
    EXPECT_FLOAT_EQ (dialogOf (first)->getSettings().dimAmount, 0.25f);
    EXPECT_FLOAT_EQ (dialogOf (second)->getSettings().dimAmount, 0.0f);

    // A question asked from a message box's callback also stacks undimmed.
    struct OpenAnother : juce::ModalComponentManager::Callback
    {
        OpenAnother (juce::Component& o, juce::WeakReference<juce::Component>& r) : owner (o), opened (r) {}
        void modalStateFinished (int) override
        {
            opened = FullClientDialog::show (&owner, "Three", new juce::Component(), true, true, 0.25f);
            opened->setSize (10, 10);
        }
        juce::Component& owner;
        juce::WeakReference<juce::Component>& opened;
    };
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();
    ASSERT_EQ (owner.getNumChildComponents(), 0);

    juce::WeakReference<juce::Component> third;
    auto* box = new FullClientDialog::MessageBox ("Continue?", juce::MessageBoxIconType::QuestionIcon);
    box->addButton ("Yes", 1);
    box->setCallback (new OpenAnother (owner, third));
    FullClientDialog::show (&owner, "Q", box, true, false, 0.25f);
    pump();
    box->getButton (0)->triggerClick();
    pump();
    ASSERT_NE (dialogOf (third), nullptr);
    EXPECT_FLOAT_EQ (dialogOf (third)->getSettings().dimAmount, 0.0f);
}

TEST_F (FullClientDialogTest, GeometryAtTheEdges)
{
    Owner owner;
    auto& probe = newProbe();

    // Wider and taller than the editor: made smaller, so that it fits with its title bar, 20 pixels in.
    auto big = dialogOf (FullClientDialog::show (&owner, "", new Content (probe, 1000, 900), true, true, 0.25f));
    EXPECT_EQ (big->getContent()->getBounds(), juce::Rectangle<int> (20, 42, 760, 516));
    EXPECT_EQ (big->getTitleBarHeight(), 22);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();

    // Narrower than the Dismiss button: the button starts at the content's left edge.
    auto narrow = dialogOf (FullClientDialog::show (&owner, "t", new Content (probe, 30, 100), true, true, 0.25f));
    const auto content = narrow->getContent()->getBounds();
    EXPECT_EQ (narrow->getDismissButton()->getBounds(), juce::Rectangle<int> (content.getX(), content.getY() - 22, 40, 22));
    EXPECT_EQ (narrow->getFrameBounds(), juce::Rectangle<int> (content.getX() - 20, content.getY() - 42, 70, 162));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();

    auto* dialog = dialogOf (FullClientDialog::show (&owner, "Drag me", new Content (probe, 300, 200), true, true, 0.25f));
    pump();
    auto c = dialog->getContent()->getBounds();
    EXPECT_EQ (c, juce::Rectangle<int> (250, 200, 300, 200));
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (510, 178, 40, 22));

    // Dragged by its title bar far to the bottom right: it stops 20 pixels from the edges.
    drag (owner, { c.getX() + 100, c.getY() - 10 }, { 5000, 5000 });
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (480, 380, 300, 200));
    // Far to the top left: it stops 20 pixels from the edges, with its title bar inside.
    c = dialog->getContent()->getBounds();
    drag (owner, { c.getX() + 100, c.getY() - 10 }, { -5000, -5000 });
    EXPECT_EQ (dialog->getContent()->getPosition(), juce::Point<int> (20, 42));

    // A resized editor re-centres even a dragged content.
    owner.setSize (1000, 700);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (350, 250, 300, 200));
}

TEST_F (FullClientDialogTest, EveryContentFitsInsideTheEditorAtEverySize)
{
    // The size a content asks for; a content too big for the editor is given less and lays itself
    // out again, and gets its size back when the editor grows again.
    struct Sized : juce::Component
    {
        void resized() override { ++layouts; }
        int layouts = 0;
    };
    Owner owner (973, 406);
    auto* content = new Sized();
    content->setSize (400, 380);
    auto* dialog = dialogOf (FullClientDialog::show (&owner, "About", content, true, true, 0.25f));
    ASSERT_NE (dialog, nullptr);
    pump();

    struct Case
    {
        juce::Point<int> editor, content;
    };
    const Case cases[] {
        { { 973, 406 }, { 400, 322 } }, { { 973, 600 }, { 400, 380 } }, { { 420, 300 }, { 380, 216 } }, { { 973, 480 }, { 400, 380 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editor.toString());
        owner.setSize (c.editor.x, c.editor.y);
        EXPECT_EQ (content->getWidth(), c.content.x);
        EXPECT_EQ (content->getHeight(), c.content.y);
        // Outline and title bar inside the editor.
        const auto frame = content->getBounds().withTop (content->getY() - dialog->getTitleBarHeight()).expanded (5);
        EXPECT_TRUE (owner.getLocalBounds().contains (frame)) << frame.toString();
    }
    EXPECT_GT (content->layouts, 1);

    // A content that asks for another size while shown gets it, as far as the editor allows.
    content->setSize (300, 500);
    EXPECT_EQ (content->getWidth(), 300);
    EXPECT_EQ (content->getHeight(), 480 - 84);
    owner.setSize (973, 700);
    EXPECT_EQ (content->getHeight(), 500);
}

TEST_F (FullClientDialogTest, MessageBoxLayout)
{
    const auto buttonWidths = [] (const FullClientDialog::MessageBox& box)
    {
        std::vector<int> widths;
        for (int i = 0; i < box.getNumButtons(); ++i)
            widths.push_back (box.getButton (i)->getWidth());
        return widths;
    };

    for (const int n : { 1, 2, 3 })
    {
        SCOPED_TRACE (n);
        FullClientDialog::MessageBox box ("Delete the preset \"Deep\"?", juce::MessageBoxIconType::QuestionIcon);
        const juce::String texts[] { "OK", "Cancel", "Keep both files" };
        for (int i = 0; i < n; ++i)
            box.addButton (texts[i], i);

        const auto widths = buttonWidths (box);
        if (n < 3)
            EXPECT_TRUE (std::all_of (widths.begin(), widths.end(), [&] (int w) { return w == widths[0]; }));
        else
            EXPECT_NE (widths[0], widths[2]);

        const auto h = box.getHeight();
        int total = 16 * (n - 1);
        for (auto w : widths)
            total += w;
        EXPECT_EQ (box.getButton (0)->getX(), (box.getWidth() - total) / 2);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (box.getButton (i)->getHeight(), 29);
            EXPECT_EQ (box.getButton (i)->getBottom(), juce::roundToInt (0.95 * h));
            if (i > 0)
            {
                EXPECT_EQ (box.getButton (i)->getX(), box.getButton (i - 1)->getRight() + 16);
            }
        }
        EXPECT_GE (box.getWidth(), 350);
        EXPECT_EQ (box.getTextArea(), juce::Rectangle<int> (10, 10, box.getWidth() - 20, h - 10));
    }

    const auto longText = juce::String::repeatedString ("a", 2049);
    FullClientDialog::MessageBox longBox (longText, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (longBox.getText().length(), 2048);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    EXPECT_LE (longBox.getWidth(), (int) (0.7 * screen.getWidth()));
    EXPECT_LE (longBox.getHeight(), screen.getHeight() - 50);

    FullClientDialog::MessageBox empty ({}, juce::MessageBoxIconType::NoIcon);
    empty.addButton ("OK", 1);
    EXPECT_GT (empty.getHeight(), 29);
    EXPECT_EQ (empty.getWidth(), 350);
}

TEST_F (FullClientDialogTest, MessageBoxKeepsInsideASmallEditor)
{
    // However long the message, the box, its frame and its buttons stay inside the editor, also
    // when the editor is made smaller with the box open.
    Owner owner (420, 260);
    auto* box = new FullClientDialog::MessageBox (juce::String::repeatedString ("A long explanation. ", 100),
                                                  juce::MessageBoxIconType::WarningIcon);
    box->addButton ("Replace", 1);
    box->addButton ("Cancel", 0);
    auto* dialog = dialogOf (FullClientDialog::show (&owner, "Fathomrig", box, true, false, 0.25f));
    ASSERT_NE (dialog, nullptr);
    pump();

    for (const auto size : { juce::Point<int> (420, 260), juce::Point<int> (360, 220) })
    {
        SCOPED_TRACE (size.toString());
        owner.setSize (size.x, size.y);
        const auto inside = owner.getLocalBounds();
        EXPECT_TRUE (inside.contains (dialog->getFrameBounds())) << dialog->getFrameBounds().toString();
        for (int i = 0; i < box->getNumButtons(); ++i)
        {
            const auto button = owner.getLocalArea (box->getButton (i), box->getButton (i)->getLocalBounds());
            EXPECT_TRUE (inside.contains (button)) << button.toString();
        }
    }
}

TEST_F (FullClientDialogTest, StaticBoxesOpenOverTheAskingProcessorsEditor)
{
    auto& noEditor = newProbe();
    // No processor at all: nothing is shown and the callback goes unrun.
    ASSERT_EQ (cmn::getCurrentProcessor(), nullptr);
    FullClientDialog::MessageBox::showOkCancelBox ("Save?", new ProbeCallback (noEditor), "Save");
    EXPECT_TRUE (noEditor.callbackDeleted);
    EXPECT_EQ (noEditor.callbackRuns, 0);

    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter()), second (createPluginFilter());
    auto* a = dynamic_cast<cmn::PluginProcessor*> (first.get());
    auto* b = dynamic_cast<cmn::PluginProcessor*> (second.get());
    ASSERT_EQ (cmn::getCurrentProcessor(), b);

    // The last processor has no editor yet: the fallback shows nothing.
    auto& dropped = newProbe();
    FullClientDialog::MessageBox::showMessageBox ("Note", new ProbeCallback (dropped), "OK");
    EXPECT_TRUE (dropped.callbackDeleted);

    auto editors = openEditors ({ a, b });
    auto& editorA = editors[0];
    auto& editorB = editors[1];

    // The first instance asks: the question opens in its own window, not the last one's.
    auto& asked = newProbe();
    FullClientDialog::MessageBox::showOkCancelBox ("Replace?", new ProbeCallback (asked), "Replace", a);
    EXPECT_EQ (dialogsIn (*editorA), 1);
    EXPECT_EQ (dialogsIn (*editorB), 0);
    // Without a processor named, the last one created is the fallback.
    auto& fallback = newProbe();
    FullClientDialog::MessageBox::showMessageBox ("Note", new ProbeCallback (fallback), "OK");
    EXPECT_EQ (dialogsIn (*editorB), 1);

    for (auto* child : editorA->getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
        {
            EXPECT_EQ (dialog->getName(), a->getAppId());
        }

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();
    editors.clear();
    EXPECT_EQ (asked.callbackRuns + fallback.callbackRuns, 0);
}

TEST_F (FullClientDialogTest, ProcessorServicesOpenOverTheirOwnEditor)
{
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter()), second (createPluginFilter());
    auto* a = dynamic_cast<cmn::PluginProcessor*> (first.get());
    auto* b = dynamic_cast<cmn::PluginProcessor*> (second.get());

    // Without an editor nothing is shown, and the content handed over is not leaked.
    auto& unshown = newProbe();
    EXPECT_FALSE (a->showDialog ("Deals", new Content (unshown), true, false));
    EXPECT_TRUE (unshown.contentDestroyed);

    auto editors = openEditors ({ a, b });
    auto& editorA = editors[0];
    auto& editorB = editors[1];

    auto& shown = newProbe();
    EXPECT_TRUE (a->showDialog ("Deals", new Content (shown), true, false));
    EXPECT_EQ (dialogsIn (*editorA), 1);

    // Posted from another thread, shown on the message thread over the asking instance's editor.
    auto& asked = newProbe();
    auto& told = newProbe();
    std::thread ([&] {
        a->showQuestionAsync ("Replace?", new ProbeCallback (asked), "Replace");
        a->showMessageAsync ("Saved.", new ProbeCallback (told));
        a->showMessageAsync ({}, nullptr);
    }).join();
    pump();
    EXPECT_EQ (dialogsIn (*editorA), 3);
    EXPECT_EQ (dialogsIn (*editorB), 0);

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();
    editors.clear();
}
