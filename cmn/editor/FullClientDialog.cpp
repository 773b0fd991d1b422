/*
 * Shows a component as modal content over an owner component, usually an editor. show() builds a
 * Callback that holds the dialog and hands it to JUCE's modal manager. close() posts the close
 * command, and the manager then deletes the Callback, the dialog and its content together. The
 * dialog covers its owner; the content is shrunk to the room left by the margins and title bar,
 * centred, and kept clear of the edges. Each move or resize rebuilds the frame, outline and
 * dismiss-button bounds that paint() draws. MessageBox is one such content: a clicked button
 * closes the dialog and passes the button's result to the box's callback.
 */
#include "FullClientDialog.h"
#include "PluginLookAndFeel.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

namespace
{
// Gap around the content inside its frame; the content also stays this far from the dialog's edges
// (plus the title bar at the top), so the frame just fits inside.
constexpr int contentMargin = 20;

// A MessageBox uses this to become always-on-top itself when any visible desktop window is, so
// that it is not hidden behind that window.
bool anyAlwaysOnTopWindowShowing()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->isAlwaysOnTop())
            return true;
    return false;
}
} // namespace

//==============================================================================
FullClientDialog::Callback::Callback (juce::Component* owner, const juce::String& title, juce::Component* content,
                                      const Settings& settings)
    : dialog (owner, title, content, settings)
{
}

FullClientDialog::Callback::~Callback() = default;

//==============================================================================
juce::WeakReference<juce::Component> FullClientDialog::show (juce::Component* owner, const juce::String& title,
                                                             juce::Component* content, bool withDismissButton,
                                                             bool closeOnOutsideClick, float dimAmount)
{
    // show() owns the content from the call on, so content that cannot be shown is deleted here
    // rather than leaked.
    if (content == nullptr || owner == nullptr)
    {
        delete content;
        return {};
    }

    // A dialog over a dialog adds no second dimming.
    for (auto* child : owner->getChildren())
        if (dynamic_cast<FullClientDialog*> (child) != nullptr)
            dimAmount = 0.0f;

    // The dialog is built visible over the whole owner; entering the modal state takes the focus,
    // which then goes on to the content.
    auto* callback = new Callback (owner, title, content, { dimAmount, withDismissButton, closeOnOutsideClick });
    // The dialog is a member of the Callback, so it lives exactly as long as the Callback does.
    auto& dialog = callback->dialog;
    // The modal manager takes the Callback; the last argument stops the manager deleting the
    // dialog on its own, because deleting the Callback already takes the dialog with it.
    dialog.enterModalState (true, callback, false);
    content->grabKeyboardFocus();
    // This reference becomes null once the modal manager has deleted the dialog.
    return juce::WeakReference<juce::Component> (&dialog);
}

// Closing is asynchronous: a click handler inside the dialog, such as the dismiss button's,
// returns before the dialog and its content are deleted.
void FullClientDialog::close (juce::Component* dialog)
{
    if (dialog != nullptr)
        dialog->postCommandMessage (closeCommandId);
}

// Lets content close its dialog without holding a pointer to it, for example from one of its own
// buttons.
void closeParentFullClientDialog (juce::Component* component)
{
    if (component == nullptr)
        return;
    if (auto* dialog = component->findParentComponentOfClass<FullClientDialog>())
        FullClientDialog::close (dialog);
}

//==============================================================================
FullClientDialog::FullClientDialog (juce::Component* ownerComponent, const juce::String& title,
                                    juce::Component* contentComponent, const Settings& dialogSettings)
    : owner (ownerComponent),
      content (contentComponent),
      settings (dialogSettings),
      titleBarHeight (juce::roundToInt (1.4f * PluginLookAndFeel::getInstance()->boldFont.getHeight()))
{
    // The name is drawn as the title. The title bar height comes from the initialiser list: 1.4
    // times the bold font height, so a 14 px font gives 19.6, rounded to 20.
    setName (title);
    setOpaque (false);
    // Escape must reach the dialog even when the content takes no keyboard focus.
    setWantsKeyboardFocus (true);
    constrainer.setMinimumOnscreenAmounts (0x10000, 0x10000, 0x10000, 0x10000);
    // Added hidden; it is made visible only after the layout below is complete.
    owner->addChildComponent (this);

    if (settings.withDismissButton)
    {
        dismissButton = std::make_unique<DismissButton>();
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        dismissButton->setMouseClickGrabsKeyboardFocus (false);
        // close() only posts a message, so the button is not deleted while its own onClick is
        // still running.
        dismissButton->onClick = [this] { close (this); };
        addAndMakeVisible (*dismissButton);
    }

    addAndMakeVisible (*content);
    // The content's starting size becomes the size it asks for; fitContent may later give it less.
    wantedContentSize = { content->getWidth(), content->getHeight() };
    // setBounds runs resized() only when the size changes, so the explicit calls below make sure
    // the layout also happens when the owner has zero size. The order matters: room from the
    // dialog's bounds, then size, then position, then frame.
    setBounds (owner->getLocalBounds());
    fitContent();
    centreContent();
    layoutFrame();
    // Keeps the dialog above the owner's other children.
    setAlwaysOnTop (true);
    setVisible (true);
    content->grabKeyboardFocus();
    content->repaint();
}

FullClientDialog::~FullClientDialog()
{
    // Focus is handed away before hiding so that no focus remains on a component that is being
    // deleted.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
    setVisible (false);
    // The owner may already be gone (an editor closed with the dialog open): ask the parent.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    shadowImage = {};
    outline.clear();
    dismissButton.reset();
    content.reset();
}

juce::Rectangle<int> FullClientDialog::getRoomForContent() const
{
    // The result sits at the origin and only its size counts. The title bar is subtracted twice so
    // that a centred content still leaves room above it. Example: a 400x300 dialog with a 20 px
    // title bar gives 360x220.
    return { juce::jmax (0, getWidth() - 2 * contentMargin), juce::jmax (0, getHeight() - 2 * (contentMargin + titleBarHeight)) };
}

//==============================================================================
void FullClientDialog::fitContent()
{
    const auto room = getRoomForContent();
    // Each side is capped separately. Example: a wanted size of 500x200 in a room of 360x220 gives
    // 360x200.
    fittedContentSize = { juce::jmin (wantedContentSize.x, room.getWidth()), juce::jmin (wantedContentSize.y, room.getHeight()) };
    if (content->getWidth() == fittedContentSize.x && content->getHeight() == fittedContentSize.y)
        return;
    // While this flag is set, childBoundsChanged does not take the size set here as a new request
    // from the content.
    const juce::ScopedValueSetter<bool> fitting (fittingContent, true);
    content->setSize (fittedContentSize.x, fittedContentSize.y);
}

void FullClientDialog::centreContent()
{
    // Records the bounds that were laid out, so resized() refits only when the size really
    // changes.
    lastBounds = getLocalBounds();
    content->centreWithSize (content->getWidth(), content->getHeight());
    // Centring can place content larger than the room past the margins, so it is clamped
    // afterwards.
    keepContentClearOfEdges();
}

void FullClientDialog::keepContentClearOfEdges()
{
    // Example: dialog width 400, content width 360, x 30 gives min(30, 400-20-360=20)=20, then
    // max(20, 20)=20. If the content is wider than the room, the max wins, so the left margin is
    // kept and the right side overflows.
    const auto x = juce::jmax (juce::jmin (content->getX(), getWidth() - contentMargin - content->getWidth()), contentMargin);
    const auto y = juce::jmax (juce::jmin (content->getY(), getHeight() - contentMargin - content->getHeight()),
                               contentMargin + titleBarHeight);
    if (x != content->getX() || y != content->getY())
        content->setTopLeftPosition (x, y);
}

void FullClientDialog::updateFrame()
{
    // The frame is the content grown by the margin on every side, with the title bar added above
    // it.
    const auto c = content->getBounds();
    const juce::Rectangle<int> frame (c.getX() - contentMargin, c.getY() - titleBarHeight - contentMargin,
                                      c.getWidth() + 2 * contentMargin, c.getHeight() + titleBarHeight + 2 * contentMargin);
    // The cached shadow depends only on the frame's size, so dragging the content reuses it.
    if (frame.getWidth() != frameBounds.getWidth() || frame.getHeight() != frameBounds.getHeight())
        shadowImage = {};
    frameBounds = frame;
}

void FullClientDialog::updateOutline()
{
    // The old area is repainted before the outline changes.
    repaint();
    const auto c = content->getBounds().toFloat();
    outline.clear();
    // A rounded rectangle 4.5 px outside the content and title bar, with a 9 px corner radius;
    // paint() fills it and strokes it 2 px wide.
    outline.addRoundedRectangle (c.getX() - 4.5f, c.getY() - (float) titleBarHeight - 4.5f,
                                 juce::jmax (0.0f, c.getWidth() + 9.0f),
                                 juce::jmax (0.0f, c.getHeight() + (float) titleBarHeight + 9.0f), 9.0f);
}

void FullClientDialog::placeDismissButton()
{
    if (dismissButton == nullptr)
        return;
    const auto c = content->getBounds();
    // The button is 1.8 title bars wide, 36 px for a 20 px bar. It sits at the right end of the
    // title bar and never starts left of the content's left edge.
    const auto w = juce::roundToInt (1.8f * (float) titleBarHeight);
    const auto contentWidth = juce::jmax (0, c.getWidth());
    dismissButton->setBounds (c.getX() + contentWidth - juce::jmin (contentWidth, w), c.getY() - titleBarHeight, w,
                              juce::jmin (juce::jmax (0, c.getHeight() + titleBarHeight), titleBarHeight));
}

void FullClientDialog::layoutFrame()
{
    // The frame comes first because its size decides whether the shadow is rebuilt; the outline
    // and button only read the content's bounds.
    updateFrame();
    updateOutline();
    placeDismissButton();
}

//==============================================================================
void FullClientDialog::resized()
{
    // Without content there is nothing to lay out.
    if (content == nullptr)
        return;
    // Only a real size change refits and recentres; otherwise the position the user dragged the
    // content to is kept.
    if (getLocalBounds() != lastBounds)
    {
        fitContent();
        centreContent();
    }
    layoutFrame();
}

// Keeps the dialog covering the whole parent; the new bounds then reach resized().
void FullClientDialog::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void FullClientDialog::childBoundsChanged (juce::Component* child)
{
    // Only the content's changes matter; changes to the dismiss button are ignored.
    if (content == nullptr || child != content.get())
        return;
    // A content that changes its own size asks for that size.
    if (! fittingContent && (content->getWidth() != fittedContentSize.x || content->getHeight() != fittedContentSize.y))
    {
        // Example: a content that grows itself from 300x200 to 500x200 in a 360-wide room asks for
        // 500x200 and is fitted to 360x200.
        wantedContentSize = { content->getWidth(), content->getHeight() };
        fitContent();
    }
    // Runs after every move too, so a drag can never push the content or its title bar past the
    // margins.
    keepContentClearOfEdges();
    layoutFrame();
}

void FullClientDialog::paint (juce::Graphics& g)
{
    const auto* lf = PluginLookAndFeel::getInstance();
    // Any positive amount fills the whole dialog with the same translucent grey; show() sets the
    // amount to 0 for a dialog opened over another dialog.
    if (settings.dimAmount > 0.0f)
        g.fillAll (juce::Colours::grey.withAlpha ((juce::uint8) 64));

    if (shadowImage.isNull() && ! frameBounds.isEmpty())
    {
        // The shadow is rendered once into an image the size of the frame and reused until
        // updateFrame drops it.
        shadowImage = juce::Image (juce::Image::ARGB, frameBounds.getWidth(), frameBounds.getHeight(), true);
        juce::Graphics sg (shadowImage);
        juce::Path shape;
        // The shape is inset 10 px, the shadow's radius, so the blur stays inside the image.
        shape.addRoundedRectangle (10.0f, 10.0f, (float) frameBounds.getWidth() - 20.0f,
                                   (float) frameBounds.getHeight() - 20.0f, 12.0f);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 128), 10, { 0, 2 }).drawForPath (sg, shape);
    }
    g.drawImageAt (shadowImage, frameBounds.getX(), frameBounds.getY());

    // Fill, then title, then stroke, so the outline is drawn over everything else.
    g.setColour (lf->panelColour);
    g.fillPath (outline);

    if (titleBarHeight > 0)
    {
        const auto c = content->getBounds();
        juce::Rectangle<int> titleArea (c.getX(), c.getY() - titleBarHeight, juce::jmax (0, c.getWidth()), titleBarHeight);
        // The title stops at the dismiss button so the two do not overlap.
        if (dismissButton != nullptr)
            titleArea.setRight (dismissButton->getX());
        g.setColour (lf->textColour);
        g.setFont (lf->font);
        g.drawFittedText (getName(), titleArea, juce::Justification::centred, 1, 0.0f);
    }

    g.setColour (lf->outlineColour);
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    // A press inside the frame drags the content, not the dialog. A press outside closes the
    // dialog only when outside input may close it; otherwise the modal components are brought back
    // to the front.
    if (frameBounds.contains (e.getPosition()))
    {
        dragger.startDraggingComponent (content.get(), e);
        dragging = true;
    }
    else if (closesOnOutsideInput())
    {
        close (this);
    }
    else
    {
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
    }
}

void FullClientDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragger.dragComponent (content.get(), e, &constrainer);
}

void FullClientDialog::mouseUp (const juce::MouseEvent&) { dragging = false; }
// Leaving the dialog also ends a drag, so a later drag without a new press moves nothing.
void FullClientDialog::mouseExit (const juce::MouseEvent&) { dragging = false; }

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they can go on to other components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    // Escape acts like input outside the dialog: it closes the dialog only when
    // closesOnOutsideInput allows it.
    inputAttemptWhenModal();
    return true;
}

void FullClientDialog::inputAttemptWhenModal()
{
    // Closing needs both a dismiss button and closeOnOutsideClick; message boxes are shown without
    // the second, so they close only through their buttons.
    if (closesOnOutsideInput())
        close (this);
    else
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
}

bool FullClientDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    // When outside input closes the dialog, events for the owner or for any audio processor editor
    // go through. Alert windows and IDraggableComponent instances always receive them. Any other
    // target is blocked, and JUCE calls inputAttemptWhenModal instead.
    if (closesOnOutsideInput() && target != nullptr
        && (target == owner || dynamic_cast<const juce::AudioProcessorEditor*> (target) != nullptr))
        return true;
    return dynamic_cast<const juce::AlertWindow*> (target) != nullptr
        || dynamic_cast<const IDraggableComponent*> (target) != nullptr;
}

void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommandId)
        return;
    // Ending the modal state leads the modal manager to finish and delete the Callback, and with
    // it this dialog and its content.
    exitModalState (0);
    // Hidden at once so the dialog stops drawing and taking input straight away.
    setVisible (false);
}

//==============================================================================
FullClientDialog::MessageBox::MessageBox (const juce::String& message, juce::MessageBoxIconType icon)
    : iconType (icon)
{
    // Matches other always-on-top windows so the box is not hidden behind them.
    setAlwaysOnTop (anyAlwaysOnTopWindowShowing());
    setMessage (message);
    // setMessage lays out only when the text changes, and an empty message matches the empty
    // starting text, so the layout is done here instead.
    if (text.isEmpty())
        updateLayout (false);
}

FullClientDialog::MessageBox::~MessageBox() = default;

void FullClientDialog::MessageBox::setMessage (const juce::String& message)
{
    // Messages longer than maxTextLength (2048) characters are cut off.
    const auto cut = message.substring (0, maxTextLength);
    if (cut == text)
        return;
    text = cut;
    updateLayout (false);
    repaint();
}

void FullClientDialog::MessageBox::setCallback (juce::ModalComponentManager::Callback* newCallback)
{
    // The box owns the callback; any callback held before is deleted.
    callback.reset (newCallback);
}

void FullClientDialog::MessageBox::addButton (const juce::String& buttonText, int result, const juce::KeyPress& shortcut1,
                                              const juce::KeyPress& shortcut2)
{
    auto* button = buttons.add (new juce::TextButton (buttonText));
    button->setWantsKeyboardFocus (true);
    // The same focus order for every button, so the order among them follows their position in the
    // component list.
    button->setExplicitFocusOrder (1);
    button->setMouseClickGrabsKeyboardFocus (false);
    // The result is stored as the button's command ID, which buttonClicked reads back; no command
    // manager is given.
    button->setCommandToTrigger (nullptr, result, false);
    for (const auto& key : { shortcut1, shortcut2 })
        if (key.isValid())
            button->addShortcut (key);
    button->onClick = [this, button] { buttonClicked (button); };

    auto* lf = PluginLookAndFeel::getInstance();
    const auto height = lf->getAlertWindowButtonHeight();
    int widest = 0;
    // Each button is sized to fit its own text. With one or two buttons, all of them take the
    // widest width, so 60 and 80 give 80 each; with three or more, each keeps its own width.
    for (auto* b : buttons)
    {
        b->setSize (lf->getTextButtonWidthToFitText (*b, height), height);
        widest = juce::jmax (widest, b->getWidth());
    }
    if (buttons.size() < 3)
        for (auto* b : buttons)
            b->setSize (widest, height);

    // Inserted at the back; updateLayout then moves every button to the front in row order.
    addAndMakeVisible (button, 0);
    updateLayout (false);
}

void FullClientDialog::MessageBox::buttonClicked (juce::TextButton* button)
{
    juce::Component::SafePointer<juce::TextButton> safeButton (button);
    juce::Component::SafePointer<MessageBox> safeBox (this);
    // Deferred so the click finishes first. The safe pointers skip the work if the box or the
    // button has been deleted in the meantime.
    juce::MessageManager::callAsync ([safeButton, safeBox]
    {
        if (safeButton == nullptr || safeBox == nullptr)
            return;
        auto* dialog = safeButton->findParentComponentOfClass<FullClientDialog>();
        if (dialog == nullptr)
            return;
        // close() only posts a message, so the dialog and this box are still alive when the
        // callback runs below.
        FullClientDialog::close (dialog);
        // Hand the callback over before running it: it runs once, even if it opens another dialog.
        if (auto finished = std::move (safeBox->callback))
            finished->modalStateFinished (safeButton->getCommandID());
    });
}

void FullClientDialog::MessageBox::parentSizeChanged()
{
    // Outside a dialog the box keeps its layout.
    if (dynamic_cast<FullClientDialog*> (getParentComponent()) != nullptr)
        updateLayout (false);
}

void FullClientDialog::MessageBox::updateLayout (bool onlyIncreaseSize)
{
    auto* lf = PluginLookAndFeel::getInstance();
    const auto parentWidth = getParentWidth(), parentHeight = getParentHeight();
    const bool hasIcon = iconType != juce::MessageBoxIconType::NoIcon;
    const auto iconSpace = hasIcon ? 80 : 0;
    const auto messageFont = lf->getAlertWindowMessageFont();
    const auto wid = juce::jmax ((int) std::ceil (messageFont.getStringWidthFloat (getName())),
                                 (int) std::ceil (messageFont.getStringWidthFloat (text)));
    // Target width for the text: 300 plus twice the square root of the text width times the font
    // height, at most 70% of the parent. Example: text 1000 px wide with a 15 px font gives
    // sqrt(15000)=122, so 300+244=544; in an 800 px parent that is under 560, so the target is
    // 544.
    auto w0 = juce::jmin ((int) (0.7 * parentWidth), 300 + 2 * (int) std::sqrt ((double) wid * messageFont.getHeight()));
    auto maxWidth = (int) (0.7 * parentWidth), maxHeight = parentHeight - 50;

    // Inside its dialog, which covers the editor, the box with its frame and title bar keeps
    // clear of the editor's edges, so that its buttons stay in reach however long the text.
    if (auto* dialog = dynamic_cast<FullClientDialog*> (getParentComponent()))
    {
        maxWidth = juce::jmin (maxWidth, dialog->getWidth() - 2 * contentMargin);
        maxHeight = juce::jmin (maxHeight, dialog->getHeight() - 2 * (contentMargin + dialog->getTitleBarHeight()));
        // The target leaves 40 px of padding and the icon's column inside the maximum width.
        w0 = juce::jmin (w0, maxWidth - 40 - iconSpace);
    }

    juce::AttributedString s;
    if (getName().isNotEmpty())
        s.append (getName(), lf->getAlertWindowFont());
    // The name becomes a title line above the message.
    s.append ("\n" + text + "\n", messageFont);
    s.setColour (lf->textColour);
    // With an icon the text is left-aligned beside it; without one it is centred.
    s.setJustification (hasIcon ? juce::Justification::topLeft : juce::Justification::centredTop);
    textLayout.createLayoutWithBalancedLineLengths (s, (float) juce::jmax (1, w0));

    int buttonsWidth = 0;
    for (auto* b : buttons)
        buttonsWidth += b->getWidth() + 16;
    // The width is at least 350, or the text plus padding and icon, capped at maxWidth. It is then
    // widened for the buttons, each counted with a 16 px gap, and capped again, so maxWidth always
    // wins.
    int w = juce::jmax (350, (int) textLayout.getWidth() + 40 + iconSpace);
    w = juce::jmin (w, maxWidth);
    w = juce::jmax (w, 40 + buttonsWidth);
    w = juce::jmin (w, maxWidth);

    // Example: 100 px of text gives 140, a 28 px button row adds 48 for 188, and the 1.2 factor
    // gives 225.6, rounded to 226, capped at maxHeight.
    int h = (int) textLayout.getHeight() + 40;
    if (! buttons.isEmpty())
        h += 20 + buttons.getFirst()->getHeight();
    h = juce::roundToInt (1.2 * h);
    h = juce::jmin (h, maxHeight);

    // With this set, the current size is a lower bound and the box never shrinks.
    if (onlyIncreaseSize)
    {
        w = juce::jmax (w, getWidth());
        h = juce::jmax (h, getHeight());
    }
    // The new size keeps the old centre.
    setBounds (getX() + (getWidth() - w) / 2, getY() + (getHeight() - h) / 2, w, h);
    textArea = { 10, 10, w - 20, h - 10 };

    // The row is centred: the button widths plus 16 px between each pair. Example: two 80 px
    // buttons in a 350 px box give total 176, so the first starts at x 87.
    int total = 16 * (buttons.size() - 1);
    for (auto* b : buttons)
        total += b->getWidth();
    int x = (w - total) / 2;
    for (auto* b : buttons)
    {
        // The bottoms of the buttons sit at 95% of the box height.
        b->setTopLeftPosition (x, juce::roundToInt (0.95 * h) - b->getHeight());
        b->toFront (false);
        x += b->getWidth() + 16;
    }
    // When there are buttons, the keyboard focus goes to them; a box with no children takes it
    // itself.
    setWantsKeyboardFocus (getNumChildComponents() == 0);
}

void FullClientDialog::MessageBox::paint (juce::Graphics& g)
{
    auto* lf = PluginLookAndFeel::getInstance();
    // The look-and-feel draws the panel and returns the inner area that the icon and text are
    // placed in.
    const auto inner = lf->drawAlertPanel (g, getLocalBounds());

    int iconSpace = 0;
    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        // The icon's place depends on whether there are more than two buttons.
        const auto iconRect = PluginLookAndFeel::getAlertIconArea (inner, textArea, buttons.size() > 2);
        juce::Path disc;
        disc.addEllipse (iconRect.toFloat());
        // A warning icon gets "!", as does any other icon type that is neither info nor question.
        const auto character = iconType == juce::MessageBoxIconType::InfoIcon       ? "i"
                             : iconType == juce::MessageBoxIconType::QuestionIcon ? "?"
                                                                                   : "!";
        const juce::Colour colour (iconType == juce::MessageBoxIconType::WarningIcon ? 0x33ff2a00 : 0x3300b0b9);
        PluginLookAndFeel::drawAlertIcon (g, disc, character, colour, iconRect);
        iconSpace = PluginLookAndFeel::alertIconSpace;
    }

    // A text too long for the editor is cut off above the buttons.
    g.reduceClipRegion (inner.withTrimmedBottom (lf->getAlertWindowButtonHeight() + 20));
    lf->drawAlertText (g, textLayout, inner, iconSpace);
}

//==============================================================================
namespace
{
// The box takes the callback first, so that returning early deletes both together. The dialog is
// titled with the processor's app id, has a dismiss button, does not close on outside input, and
// dims the editor.
void showBox (std::unique_ptr<FullClientDialog::MessageBox> box, juce::ModalComponentManager::Callback* callback,
              PluginProcessor* processor)
{
    box->setCallback (callback);
    if (processor == nullptr)
        processor = getCurrentProcessor();
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
    // With nowhere to show it, the box goes with its callback, which does not run.
    if (editor == nullptr)
        return;
    FullClientDialog::show (editor, processor->getAppId(), box.release(), true, false, 0.25f);
}
} // namespace

// The confirming button gives result 1 and Cancel gives 0.
void FullClientDialog::MessageBox::showOkCancelBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                        const juce::String& okText, PluginProcessor* processor)
{
    auto box = std::make_unique<MessageBox> (message, juce::MessageBoxIconType::QuestionIcon);
    box->addButton (okText, 1);
    box->addButton ("Cancel", 0);
    showBox (std::move (box), callback, processor);
}

// The single button gives result 1.
void FullClientDialog::MessageBox::showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                       const juce::String& buttonText, PluginProcessor* processor)
{
    auto box = std::make_unique<MessageBox> (message, juce::MessageBoxIconType::WarningIcon);
    box->addButton (buttonText, 1);
    showBox (std::move (box), callback, processor);
}

} // namespace cmn
