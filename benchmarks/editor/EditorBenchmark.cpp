// The product editor opened as a host opens it, with audio running: the time from createEditor to the
// render manager's first frame, the render manager's pass over its GL-drawn views (through NanoVG),
// and the editor's painted components drawn after that pass once through the NanoVG graphics context
// and once through JUCE's own OpenGL renderer, the painting alone timed on each side.
#include "cmn/editor/PluginEditor.h"
#include "tests/AudioThread.h"
#include "tests/editor/EditorTestSupport.h"

#include "benchmarks/DisplayBenchmark.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Clock = std::chrono::steady_clock;

/** A GL-drawn view of a few pixels that notes when the render manager first draws it. */
class FirstFrameProbe : public juce::Component,
                        public juce::Renderer3D
{
public:
    explicit FirstFrameProbe (juce::Render3DManager& manager) : Renderer3D (manager) { manager.addRenderer (this); }
    ~FirstFrameProbe() override { renderManager.removeRenderer (this); }

    void contextCreated() override {}
    void contextClosing() override {}
    void render3D() override
    {
        if (! drawn.exchange (true))
            firstFrame = Clock::now();
    }

    std::atomic<bool> drawn { false };
    Clock::time_point firstFrame;
};

/** An editor on the desktop with a probe in it; the seconds from createEditor to its first frame. */
struct OpenEditor
{
    explicit OpenEditor (juce::AudioProcessor& processor)
    {
        const auto start = Clock::now();
        editor.reset (processor.createEditorIfNeeded());
        shell = dynamic_cast<cmn::PluginEditor*> (editor.get());
        if (shell == nullptr)
            return;
        probe = std::make_unique<FirstFrameProbe> (shell->getRenderManager());
        probe->setBounds (0, 0, 2, 2);
        editor->addAndMakeVisible (*probe);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        if (editortest::pumpUntil ([this] { return probe->drawn.load(); }, 2000))
            secondsToFirstFrame = std::chrono::duration<double> (probe->firstFrame - start).count();
    }

    ~OpenEditor()
    {
        probe.reset();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    cmn::PluginEditor* shell = nullptr;
    std::unique_ptr<FirstFrameProbe> probe;
    double secondsToFirstFrame = -1.0;
};

enum class Painter { none, nanoVG, juceOpenGL };

/** Paints the component where it lies in the editor. */
void paintInEditor (juce::Graphics& g, cmn::PluginEditor& editor, juce::Component& component, float scale)
{
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setOrigin (editor.getLocalPoint (&component, juce::Point<int>()));
    component.paintEntireComponent (g, false);
}

/** One frame on the editor's GL thread: the render manager's pass, finished, then the painted component
    (the editor with all it holds, or a part of it) through the given renderer, finished. Both renderers
    paint after the same pass onto the same pixels. Seconds of the pass without a painter, else of the
    painting alone. */
double timeFrame (cmn::PluginEditor& editor, Painter painter, juce::Component& painted)
{
    auto& manager = editor.getRenderManager();
    double seconds = 0.0;
    manager.openGLContext.executeOnGLThread ([&] (juce::OpenGLContext& context)
    {
        using namespace juce::gl;
        auto start = Clock::now();
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        manager.renderOpenGL();

        if (painter != Painter::none)
        {
            glFinish();
            start = Clock::now();
        }

        const auto viewport = manager.openGLContext.getViewportArea();
        const auto scale = (float) viewport.getWidth() / (float) juce::jmax (1, editor.getWidth());
        if (painter == Painter::nanoVG)
        {
            if (auto* nanoVG = manager.getNanoVGContext())
            {
                nanoVG->beginFrame (viewport.getWidth(), viewport.getHeight());
                nanoVG->clipToRectangle (viewport.withZeroOrigin());
                juce::Graphics g (*nanoVG);
                paintInEditor (g, editor, painted, scale);
                nanoVG->endFrame();
            }
        }
        else if (painter == Painter::juceOpenGL)
        {
            // JUCE's renderer needs a vertex array bound, as JUCE binds its own after the render
            // manager's pass; and it draws onto the window, as NanoVG does, not into JUCE's cache.
            static GLuint vertexArray = 0;
            if (vertexArray == 0)
                glGenVertexArrays (1, &vertexArray);
            glBindVertexArray (vertexArray);
            auto juceContext = juce::createOpenGLGraphicsContext (context, 0, viewport.getWidth(), viewport.getHeight());
            juce::Graphics g (*juceContext);
            paintInEditor (g, editor, painted, scale);
        }
        glFinish();
        seconds = std::chrono::duration<double> (Clock::now() - start).count();
    }, true);
    return seconds;
}

} // namespace

int main (int argc, char** argv)
{
    if (! startDisplayBenchmark (argc, argv, "EditorBenchmark"))
        return 0;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    AudioThread audio (*processor);

    // Opening: the first of these pays for the GL driver's start, which a host has paid for already.
    std::vector<double> openings;
    for (int i = 0; i < 6; ++i)
    {
        OpenEditor open (*processor);
        if (open.secondsToFirstFrame < 0.0)
        {
            std::fprintf (stderr, "The editor drew no frame; nothing measured.\n");
            return 1;
        }
        openings.push_back (open.secondsToFirstFrame);
    }

    OpenEditor open (*processor);
    auto& editor = *open.shell;
    editor.getRenderManager().openGLContext.setContinuousRepainting (false);
    editor.getRenderManager().setPacedRepainting (false);
    auto* drive = processor->getParameters()[3];

    // The frame times of each part per painter; the two painters alternate frame by frame, so that a
    // machine whose load changes slows both alike, and each is summed up by its median frame.
    struct Part
    {
        std::string name;
        juce::Component* painted;
        std::vector<double> times[3];
    };
    Part parts[] { { "Components", &editor, {} }, { "ControlPanel", editor.getControlPanel(), {} } };
    std::vector<double> passTimes;

    // Textures, glyphs and shaders are made before anything is timed, with the same frames on both sides.
    for (int i = 0; i < 10; ++i)
        for (auto& part : parts)
            for (auto painter : { Painter::nanoVG, Painter::juceOpenGL })
                timeFrame (editor, painter, *part.painted);

    benchmark::RegisterBenchmark ("Editor/RenderManagerPass", [&] (benchmark::State& state)
    {
        int frame = 0;
        for (auto _ : state)
        {
            // A knob moves every frame, as while the user plays with it.
            drive->setValueNotifyingHost ((float) (frame++ % 100) / 100.0f);
            const auto seconds = timeFrame (editor, Painter::none, editor);
            state.SetIterationTime (seconds);
            passTimes.push_back (seconds);
        }
    })->UseManualTime()->Unit (benchmark::kMillisecond);

    for (auto& part : parts)
    {
        benchmark::RegisterBenchmark (("Editor/Painting" + part.name + "/NanoVGThenJuceOpenGL").c_str(), [&] (benchmark::State& state)
        {
            int frame = 0;
            for (auto _ : state)
            {
                const auto nanoVGFirst = (frame % 2) == 0;
                double total = 0.0;
                // Both painters draw the same state of the knob.
                drive->setValueNotifyingHost ((float) (frame++ % 100) / 100.0f);
                for (auto painter : { nanoVGFirst ? Painter::nanoVG : Painter::juceOpenGL,
                                      nanoVGFirst ? Painter::juceOpenGL : Painter::nanoVG })
                {
                    const auto seconds = timeFrame (editor, painter, *part.painted);
                    part.times[(int) painter].push_back (seconds);
                    total += seconds;
                }
                state.SetIterationTime (total);
            }
        })->UseManualTime()->Unit (benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    const auto pass = median (passTimes);
    std::printf ("Editor %d x %d\n", editor.getWidth(), editor.getHeight());
    std::printf ("createEditor to first frame: first %.1f ms, then mean %.1f ms over %d openings\n",
                 openings.front() * 1000.0,
                 std::accumulate (openings.begin() + 1, openings.end(), 0.0) * 1000.0 / (double) (openings.size() - 1),
                 (int) openings.size() - 1);
    std::printf ("render manager pass (GL-drawn views through NanoVG): median %.3f ms per frame\n", pass * 1000.0);
    for (const auto& part : parts)
    {
        const auto ours = median (part.times[(int) Painter::nanoVG]);
        const auto juces = median (part.times[(int) Painter::juceOpenGL]);
        std::printf ("%s, median of %d frames each: painting through NanoVG %.3f ms, through JUCE's OpenGL renderer %.3f ms; "
                     "JUCE / NanoVG %.2f\n",
                     part.name.c_str(), (int) part.times[(int) Painter::nanoVG].size(), ours * 1000.0, juces * 1000.0,
                     ours > 0.0 ? juces / ours : 0.0);
    }
    return 0;
}
