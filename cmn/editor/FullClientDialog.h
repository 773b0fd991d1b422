#pragma once

#include "DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginProcessor;

/** Marks a component that keeps receiving input while an in-editor dialog is modal. */
class IDraggableComponent
{
public:
    virtual ~IDraggableComponent() = default;
};

/** A dialog laid over the whole editor: it dims the editor, frames its content with a title bar
    and a drop shadow, lets the user drag the content around and holds input modally until it is
    closed. Closing always goes through the close command; JUCE's modal manager then deletes the
    dialog with its content. */
class FullClientDialog : public juce::Component
{
public:
    struct Settings
    {
        float dimAmount = 0.0f;
        bool withDismissButton = true;
        bool closeOnOutsideClick = true;
    };

    static constexpr int closeCommandId = 1049886283;

    class Callback;

    /** A notice or question with a row of buttons; a button closes the dialog and hands its
        result to the box's callback. */
    class MessageBox : public juce::Component
    {
    public:
        static constexpr int maxTextLength = 2048;

        MessageBox (const juce::String& message, juce::MessageBoxIconType iconType);
        ~MessageBox() override;

        /** A question with a confirming and a "Cancel" button over the processor's editor (by
            default the last processor created). Without an editor the box and the callback are
            deleted, the callback not run. */
        static void showOkCancelBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                     const juce::String& okText, PluginProcessor* processor = nullptr);
        /** A warning with one button, shown the same way. */
        static void showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                    const juce::String& buttonText, PluginProcessor* processor = nullptr);

        void addButton (const juce::String& text, int result, const juce::KeyPress& shortcut1 = {},
                        const juce::KeyPress& shortcut2 = {});
        /** Takes the callback, deleting any held before. */
        void setCallback (juce::ModalComponentManager::Callback* newCallback);
        void paint (juce::Graphics& g) override;
        /** Lays the box out again to fit the editor its dialog covers. */
        void parentSizeChanged() override;

        const juce::String& getText() const noexcept { return text; }
        juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }
        int getNumButtons() const noexcept { return buttons.size(); }
        juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    private:
        void setMessage (const juce::String& message);
        void updateLayout (bool onlyIncreaseSize);
        void buttonClicked (juce::TextButton* button);

        juce::String text;
        juce::TextLayout textLayout;
        juce::Rectangle<int> textArea;
        juce::OwnedArray<juce::TextButton> buttons;
        juce::MessageBoxIconType iconType;
        std::unique_ptr<juce::ModalComponentManager::Callback> callback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageBox)
    };

    /** Shows content over the owner; the dialog takes the content. Null when nothing was shown. */
    static juce::WeakReference<juce::Component> show (juce::Component* owner, const juce::String& title,
                                                      juce::Component* content, bool withDismissButton,
                                                      bool closeOnOutsideClick, float dimAmount);
    /** Posts the close command to a dialog; a dialog gone by then receives nothing. */
    static void close (juce::Component* dialog);

    FullClientDialog (juce::Component* owner, const juce::String& title, juce::Component* content,
                      const Settings& settings);
    ~FullClientDialog() override;

    juce::Component* getContent() const noexcept { return content.get(); }
    DismissButton* getDismissButton() const noexcept { return dismissButton.get(); }
    juce::Rectangle<int> getFrameBounds() const noexcept { return frameBounds; }
    const Settings& getSettings() const noexcept { return settings; }
    int getTitleBarHeight() const noexcept { return titleBarHeight; }
    /** The largest content whose frame and title bar stay inside the dialog, clear of its edges. */
    juce::Rectangle<int> getRoomForContent() const;

    //==============================================================================
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void parentSizeChanged() override;
    void handleCommandMessage (int commandId) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;

private:
    bool closesOnOutsideInput() const noexcept { return settings.withDismissButton && settings.closeOnOutsideClick; }
    /** Gives the content the size it wants, or less where the dialog has no room for it. */
    void fitContent();
    void centreContent();
    void keepContentClearOfEdges();
    void updateFrame();
    void updateOutline();
    void placeDismissButton();
    void layoutFrame();

    juce::Component* owner;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> frameBounds, lastBounds;
    // The size the content asked for, and the size it was given.
    juce::Point<int> wantedContentSize, fittedContentSize;
    bool fittingContent = false;
    std::unique_ptr<DismissButton> dismissButton;
    Settings settings;
    int titleBarHeight;
    juce::Path outline;
    juce::Image shadowImage;
    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullClientDialog)
};

/** Owns the dialog: the modal manager deletes it, and with it the dialog, once the dialog has
    left the modal state. */
class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    Callback (juce::Component* owner, const juce::String& title, juce::Component* content, const Settings& settings);
    ~Callback() override;
    void modalStateFinished (int) override {}

    FullClientDialog dialog;
};

/** Closes the nearest in-editor dialog above the component, if any. */
void closeParentFullClientDialog (juce::Component* component);

} // namespace cmn
