// The product editor opened as a host opens it, with audio running: the time from createEditor to the
// render manager's first frame, and the time of a frame of everything the editor draws: the render
// manager's pass over its GL-drawn views (through NanoVG), plus the editor's painted components
// drawn once through the NanoVG graphics context and once through JUCE's own OpenGL renderer.
#include "cmn/editor/PluginEditor.h"
#include "tests/AudioThread.h"
#include "tests/editor/EditorTestSupport.h"

#include "benchmarks/DisplayBenchmark.h"
#include <atomic>
#include <chrono>
#include <map>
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

/** One frame on the editor's GL thread: the render manager's pass, then the painted component (the
    editor with all it holds, or a part of it) through the given renderer, finished with glFinish.
    Seconds. */
double timeFrame (cmn::PluginEditor& editor, Painter painter, juce::Component& painted)
{
    auto& manager = editor.getRenderManager();
    double seconds = 0.0;
    manager.openGLContext.executeOnGLThread ([&] (juce::OpenGLContext& context)
    {
        using namespace juce::gl;
        const auto start = Clock::now();
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        manager.renderOpenGL();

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

std::map<std::string, std::pair<double, int>> frameTimes;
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
    auto* drive = processor->getParameters()[3];

    struct Variant
    {
        std::string name;
        Painter painter;
        juce::Component* painted;
    };
    auto* panel = editor.getControlPanel();
    const Variant variants[] {
        { "Editor/RenderManagerPass", Painter::none, &editor },
        { "Editor/PassAndComponentsThroughNanoVG", Painter::nanoVG, &editor },
        { "Editor/PassAndComponentsThroughJuceOpenGL", Painter::juceOpenGL, &editor },
        { "Editor/PassAndControlPanelThroughNanoVG", Painter::nanoVG, panel },
        { "Editor/PassAndControlPanelThroughJuceOpenGL", Painter::juceOpenGL, panel },
    };
    for (const auto& variant : variants)
    {
        timeFrame (editor, variant.painter, *variant.painted); // textures, glyphs and shaders are made before anything is timed
        benchmark::RegisterBenchmark (variant.name.c_str(), [&, variant] (benchmark::State& state)
        {
            int frame = 0;
            double total = 0.0;
            for (auto _ : state)
            {
                // A knob moves every frame, as while the user plays with it.
                drive->setValueNotifyingHost ((float) (frame % 100) / 100.0f);
                const auto seconds = timeFrame (editor, variant.painter, *variant.painted);
                state.SetIterationTime (seconds);
                total += seconds;
                ++frame;
            }
            frameTimes[variant.name].first += total;
            frameTimes[variant.name].second += frame;
        })->UseManualTime()->Unit (benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto mean = [] (const std::string& name)
    {
        const auto& [total, frames] = frameTimes[name];
        return frames > 0 ? total / frames : 0.0;
    };
    const auto pass = mean ("Editor/RenderManagerPass");
    std::printf ("Editor %d x %d\n", editor.getWidth(), editor.getHeight());
    std::printf ("createEditor to first frame: first %.1f ms, then mean %.1f ms over %d openings\n",
                 openings.front() * 1000.0,
                 std::accumulate (openings.begin() + 1, openings.end(), 0.0) * 1000.0 / (double) (openings.size() - 1),
                 (int) openings.size() - 1);
    std::printf ("render manager pass (GL-drawn views through NanoVG): %.3f ms per frame\n", pass * 1000.0);
    for (const auto* part : { "Components", "ControlPanel" })
    {
        const auto ours = mean (std::string ("Editor/PassAnd") + part + "ThroughNanoVG");
        const auto juces = mean (std::string ("Editor/PassAnd") + part + "ThroughJuceOpenGL");
        std::printf ("%s: pass and painting through NanoVG %.3f ms, through JUCE's OpenGL renderer %.3f ms per frame",
                     part, ours * 1000.0, juces * 1000.0);
        if (ours > pass)
            std::printf ("; JUCE / NanoVG %.2f for the whole frame, %.2f for the painting alone", juces / ours,
                         (juces - pass) / (ours - pass));
        std::printf ("\n");
    }
    return 0;
}
