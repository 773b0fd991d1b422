// The product editor opened as a host opens it, with audio running: the time from createEditor to the
// render manager's first frame, and the time of a frame of everything the editor draws: the render
// manager's pass over its GL-drawn views (through NanoVG), plus the editor's painted components
// drawn once through the NanoVG graphics context and once through JUCE's own OpenGL renderer.
#include "cmn/editor/PluginEditor.h"
#include "tests/AudioThread.h"
#include "tests/editor/EditorTestSupport.h"

#include <benchmark/benchmark.h>
#include <X11/Xlib.h>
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

/** One frame on the editor's GL thread: the render manager's pass, then the painted components
    through the given renderer, finished with glFinish. Seconds. */
double timeFrame (cmn::PluginEditor& editor, Painter painter)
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
                g.addTransform (juce::AffineTransform::scale (scale));
                editor.paintEntireComponent (g, false);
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
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, false);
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
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    benchmark::Initialize (&argc, argv);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "EditorBenchmark needs an X display with OpenGL (e.g. Xvfb); nothing measured.\n");
        return 0;
    }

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

    const std::pair<std::string, Painter> variants[] {
        { "Editor/RenderManagerPass", Painter::none },
        { "Editor/PassAndComponentsThroughNanoVG", Painter::nanoVG },
        { "Editor/PassAndComponentsThroughJuceOpenGL", Painter::juceOpenGL },
    };
    for (const auto& [name, painter] : variants)
    {
        timeFrame (editor, painter); // textures, glyphs and shaders are made before anything is timed
        benchmark::RegisterBenchmark (name.c_str(), [&, name = name, painter = painter] (benchmark::State& state)
        {
            int frame = 0;
            double total = 0.0;
            for (auto _ : state)
            {
                // A knob moves every frame, as while the user plays with it.
                drive->setValueNotifyingHost ((float) (frame % 100) / 100.0f);
                const auto seconds = timeFrame (editor, painter);
                state.SetIterationTime (seconds);
                total += seconds;
                ++frame;
            }
            frameTimes[name].first += total;
            frameTimes[name].second += frame;
        })->UseManualTime()->Unit (benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto mean = [] (const std::string& name)
    {
        const auto& [total, frames] = frameTimes[name];
        return frames > 0 ? total / frames : 0.0;
    };
    const auto pass = mean ("Editor/RenderManagerPass"), ours = mean ("Editor/PassAndComponentsThroughNanoVG"),
               juces = mean ("Editor/PassAndComponentsThroughJuceOpenGL");

    std::printf ("Editor %d x %d\n", editor.getWidth(), editor.getHeight());
    std::printf ("createEditor to first frame: first %.1f ms, then mean %.1f ms over %d openings\n",
                 openings.front() * 1000.0,
                 std::accumulate (openings.begin() + 1, openings.end(), 0.0) * 1000.0 / (double) (openings.size() - 1),
                 (int) openings.size() - 1);
    std::printf ("render manager pass (GL-drawn views through NanoVG): %.3f ms per frame\n", pass * 1000.0);
    std::printf ("whole frame, components through NanoVG: %.3f ms; through JUCE's OpenGL renderer: %.3f ms\n",
                 ours * 1000.0, juces * 1000.0);
    if (ours > 0.0 && ours > pass)
        std::printf ("JUCE OpenGL / NanoVG: %.2f for the whole frame, %.2f for the painted components alone\n",
                     juces / ours, (juces - pass) / (ours - pass));
    return 0;
}
