// Frame time of a typical analyser view drawn through the NanoVG graphics context against the same
// view drawn by JUCE's own OpenGL renderer, on the same GL context, each frame finished with glFinish;
// and the product's spectrum view with the curves of a bass line, drawn as the render manager draws it,
// as it was drawn before (NanoVG's stencil fills and strokes over a shaded background) and by JUCE's
// renderer, with how far the earlier picture differs from today's.
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/meters/SpectrumComp.h"
#include "cmn/render/NanoVGBackend.h"
#include "cmn/render/NanoVGOpenGLContext.h"
#include "product/FathomrigProcessor.h"
// Xlib after JUCE: its macros clash with JUCE's names.
#include "benchmarks/DisplayBenchmark.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <time.h>

namespace
{
constexpr int width = 1024, height = 600, curvePoints = 1000;

using StrokeFunction = std::function<void (juce::Graphics&, const juce::Path&, const juce::PathStrokeType&)>;

/** Two filled spectrum curves with strokes, a grid, eight level bars and a few labels. */
void drawScene (juce::Graphics& g, int frame, const StrokeFunction& stroke)
{
    g.fillAll (juce::Colour (0xff15191e));

    g.setColour (juce::Colour (0x40ffffff));
    for (int i = 1; i < 16; ++i)
        g.drawLine ((float) i * width / 16.0f, 0.0f, (float) i * width / 16.0f, (float) height);
    for (int i = 1; i < 10; ++i)
        g.drawLine (0.0f, (float) i * height / 10.0f, (float) width, (float) i * height / 10.0f);

    const juce::Colour curveColours[] = { juce::Colour (0xff3fa9f5), juce::Colour (0xfff5a93f) };

    for (int c = 0; c < 2; ++c)
    {
        juce::Path curve;
        for (int i = 0; i < curvePoints; ++i)
        {
            const auto x = (float) i * (float) (width - 1) / (float) (curvePoints - 1);
            const auto y = (float) height * (0.55f + 0.25f * std::sin ((float) i * 0.013f + (float) frame * 0.05f + (float) c)
                                             + 0.08f * std::sin ((float) i * 0.21f + (float) c * 2.0f));
            if (i == 0)
                curve.startNewSubPath (x, y);
            else
                curve.lineTo (x, y);
        }

        juce::Path area (curve);
        area.lineTo ((float) width - 1.0f, (float) height);
        area.lineTo (0.0f, (float) height);
        area.closeSubPath();

        g.setGradientFill (juce::ColourGradient (curveColours[c].withAlpha (0.5f), 0.0f, 0.0f,
                                                 curveColours[c].withAlpha (0.1f), 0.0f, (float) height, false));
        g.fillPath (area);
        g.setColour (curveColours[c]);
        stroke (g, curve, juce::PathStrokeType (1.5f));
    }

    for (int i = 0; i < 8; ++i)
    {
        const auto level = 0.5f + 0.45f * std::sin ((float) frame * 0.1f + (float) i);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 20.0f, juce::Colours::green, 0.0f, 280.0f, false));
        g.fillRect (juce::Rectangle<float> (20.0f + (float) i * 22.0f, 20.0f + 260.0f * (1.0f - level), 16.0f, 260.0f * level));
    }

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    for (auto* label : { "50 Hz", "100 Hz", "200 Hz", "500 Hz", "1 kHz", "2 kHz", "5 kHz", "10 kHz", "-24 dB", "-48 dB" })
        g.drawText (label, juce::Rectangle<int> (200 + (int) (juce::String (label).hashCode() & 511), 560, 80, 20),
                    juce::Justification::centredLeft);
}

/** A window whose GL context draws nothing by itself: benchmark frames are run as jobs on its thread. */
struct BenchWindow : public juce::OpenGLRenderer
{
    BenchWindow()
    {
        window.setSize (width, height);
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setPixelFormat (juce::OpenGLPixelFormat (8, 8, 16, 8));
        context.setRenderer (this);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        context.attachTo (window);
        window.addToDesktop (0);
        window.setVisible (true);

        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (! ready && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    ~BenchWindow() override { context.detach(); }

    void newOpenGLContextCreated() override { ready = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    /** Runs one frame on the GL thread and returns its time in seconds, glFinish included. */
    double timeFrame (const std::function<void (juce::OpenGLContext&)>& drawFrame)
    {
        double seconds = 0.0;
        context.executeOnGLThread ([&] (juce::OpenGLContext& c)
        {
            const auto start = std::chrono::steady_clock::now();
            juce::gl::glViewport (0, 0, width, height);
            juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
            juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT | juce::gl::GL_STENCIL_BUFFER_BIT);
            drawFrame (c);
            juce::gl::glFinish();
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }, true);
        return seconds;
    }

    juce::Component window;
    juce::NanoVGOpenGLContext context;
    std::atomic<bool> ready { false };
};

/** Every timed frame of every run, per benchmark: the ratio is taken over all of them. */
std::map<std::string, std::pair<double, int>> frameTimes;

void runFrames (benchmark::State& state, const std::string& name, BenchWindow& w,
                const std::function<void (juce::OpenGLContext&, int)>& drawFrame)
{
    int frame = 0;
    double total = 0.0;

    for (auto _ : state)
    {
        const auto seconds = w.timeFrame ([&] (juce::OpenGLContext& c) { drawFrame (c, frame); });
        state.SetIterationTime (seconds);
        total += seconds;
        ++frame;
    }

    frameTimes[name].first += total;
    frameTimes[name].second += frame;
}

void drawWithNanoVG (BenchWindow& w, int frame, bool strokeThroughGraphics)
{
    auto& nanovg = *w.context.getNanoVGContext();
    nanovg.beginFrame (width, height);
    nanovg.clipToRectangle ({ 0, 0, width, height });
    juce::Graphics g (nanovg);
    drawScene (g, frame, [&] (juce::Graphics& graphics, const juce::Path& p, const juce::PathStrokeType& type)
    {
        if (strokeThroughGraphics)
            graphics.strokePath (p, type);
        else
            nanovg.strokePath (p, type, {});
    });
    nanovg.endFrame();
}

//==============================================================================
/** The product's spectrum view on a render manager of its own, showing the curves a bass line left. */
struct SpectrumBench
{
    static constexpr int viewWidth = 973, viewHeight = 480;

    SpectrumBench()
    {
        processor.createAnalysers (false);
        processor.prepareToPlay (sampleRate, blockSize);

        editor.setSize (viewWidth, viewHeight);
        manager = std::make_unique<juce::Render3DManager> (editor);
        manager->openGLContext.setContinuousRepainting (false);
        manager->setPacedRepainting (false);
        // Only the view's own drawing is timed: JUCE's painted components are not part of it.
        manager->openGLContext.setComponentPaintingEnabled (false);

        // The grid is painted by JUCE over the GL drawing, as in the editor: neither side draws it here.
        view = std::make_unique<cmn::SpectrumComp> (processor, *manager);
        view->setSpectrumStyle (true, { juce::Colour (0xff3e82a6), juce::Colour (0xbf3e82a6), 1.0f, 10 });
        view->setSpectrumStyle (false, { juce::Colour (0xffffcc02), juce::Colour (0xbfffcc02), 2.0f, 0 });
        view->setBounds (editor.getLocalBounds());
        editor.addAndMakeVisible (*view);
        editor.addToDesktop (0);
        editor.setVisible (true);

        playBassLine();
        // The host stops: the view keeps the curves it has, and every frame draws the same ones.
        processor.destroyAnalysers();
        frame();

        manager->openGLContext.executeOnGLThread ([this] (juce::OpenGLContext&) { earlier = cmn::nanovg::create (true, true); }, true);
    }

    ~SpectrumBench()
    {
        manager->openGLContext.executeOnGLThread ([this] (juce::OpenGLContext&)
        {
            if (earlier != nullptr)
                cmn::nanovg::destroy (earlier);
        }, true);
    }

    bool hasCurves() const
    {
        return ! view->getSpectrumPath (true).isEmpty() && ! view->getSpectrumPath (false).isEmpty();
    }

    enum Side { now, earlierNanoVG, juceOpenGL };

    struct FrameCost
    {
        double seconds, cpuSeconds; // wall clock, and the CPU of the whole process (llvmpipe's threads too)
    };

    /** One frame drawn by one side, finished; read back when pixels is given. */
    FrameCost timeFrame (Side side, std::vector<juce::uint8>* pixels = nullptr)
    {
        FrameCost cost {};
        manager->openGLContext.executeOnGLThread ([&] (juce::OpenGLContext& c)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto startCpu = processCpuSeconds();
            if (side == now)
                manager->renderOpenGL();
            else if (side == earlierNanoVG)
                drawAsEarlier (c);
            else
                drawWithJuce (c);
            juce::gl::glFinish();
            cost = { std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(),
                     processCpuSeconds() - startCpu };

            if (pixels != nullptr)
            {
                const auto scale = (int) c.getRenderingScale();
                pixels->resize ((size_t) (viewWidth * scale * viewHeight * scale * 4));
                juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 1);
                juce::gl::glReadPixels (0, 0, viewWidth * scale, viewHeight * scale, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE,
                                        pixels->data());
            }
        }, true);
        return cost;
    }

private:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void frame()
    {
        manager->openGLContext.executeOnGLThread ([this] (juce::OpenGLContext&) { manager->renderOpenGL(); }, true);
    }

    /** A few notes of a bass line, each block taken by the analysers before the next one, so that every
        run ends with the same curves; then a frame in which the view fetches them. */
    void playBassLine()
    {
        const double notes[] = { 41.2, 55.0, 61.7, 73.4 };
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int block = 0; block < (int) (1.5 * sampleRate) / blockSize; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = block * blockSize + i;
                phase += juce::MathConstants<double>::twoPi * notes[(n / 18000) % 4] / sampleRate;
                const auto v = (float) (std::exp (-(double) (n % 18000) / sampleRate * 3.0)
                                        * (0.5 * std::sin (phase) + 0.2 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)));
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
            while (processor.analysersBehind())
                std::this_thread::yield();
        }
        // The analysers finish the frame they have; the view then fetches the curves of the last one.
        processor.stopAnalysers();
        frame();
    }

    static double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    static NVGcolor toNVG (juce::Colour c) { return nvgRGBA (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()); }

    /** The frame as the render manager and the view drew it before: the background shaded by NanoVG,
        each fill through the stencil, strokes in three stencil passes (its own NanoVG context, made so). */
    void drawAsEarlier (juce::OpenGLContext& c)
    {
        using namespace juce::gl;
        const auto scale = (float) c.getRenderingScale();
        const auto w = juce::roundToInt ((float) viewWidth * scale), h = juce::roundToInt ((float) viewHeight * scale);
        glViewport (0, 0, w, h);
        glClearColor (0.333f, 0.333f, 0.333f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        auto* vg = earlier;
        nvgBeginFrame (vg, (float) w, (float) h, scale);
        nvgScissor (vg, 0.0f, 0.0f, (float) w, (float) h);
        nvgScale (vg, scale, scale);

        nvgBeginPath (vg);
        nvgRect (vg, 0.0f, 0.0f, (float) viewWidth, (float) viewHeight);
        nvgFillColor (vg, toNVG (cmn::PluginLookAndFeel::getInstance()->windowColour));
        nvgFill (vg);

        const auto area = view->getPlotArea();
        const auto styles = { view->getSpectrumStyle (true), view->getSpectrumStyle (false) };
        auto inset = 0.0f;
        for (const auto& style : styles)
            inset = juce::jmax (inset, style.lineWidth);
        const auto clip = area.toFloat().reduced (inset);
        nvgIntersectScissor (vg, clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight());

        for (const auto input : { true, false })
        {
            const auto style = view->getSpectrumStyle (input);
            const auto shape = cmn::SpectrumComp::appendPath (vg, view->getSpectrumPath (input), area.toFloat(), style.fillFlags);

            if (style.fillFlags != 0)
            {
                const auto x = shape.getCentreX();
                nvgFillPaint (vg, nvgLinearGradient (vg, x, shape.getY(), x, shape.getBottom(), toNVG (style.fillColour),
                                                     toNVG (style.fillColour.withAlpha ((juce::uint8) 0))));
                nvgFill (vg);
            }

            nvgStrokeColor (vg, toNVG (style.lineColour));
            nvgStrokeWidth (vg, style.lineWidth);
            nvgStroke (vg);
        }

        nvgEndFrame (vg);
    }

    /** The view's background and curves as the view draws them, through JUCE's own renderer. */
    void drawWithJuce (juce::OpenGLContext& c)
    {
        const auto scale = (int) c.getRenderingScale();
        const auto w = viewWidth * scale, h = viewHeight * scale;
        juce::gl::glViewport (0, 0, w, h);
        juce::gl::glClearColor (0.333f, 0.333f, 0.333f, 1.0f);
        juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT | juce::gl::GL_DEPTH_BUFFER_BIT | juce::gl::GL_STENCIL_BUFFER_BIT);

        auto context = juce::createOpenGLGraphicsContext (c, w, h);
        juce::Graphics g (*context);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.fillAll (cmn::PluginLookAndFeel::getInstance()->windowColour);

        const auto area = view->getPlotArea();
        g.reduceClipRegion (area.reduced (2));

        for (const auto input : { true, false })
        {
            const auto style = view->getSpectrumStyle (input);
            auto shape = view->getSpectrumPath (input);

            if (style.fillFlags != 0)
            {
                const auto top = shape.getBounds().getY();
                shape.lineTo (shape.getCurrentPosition().x, (float) area.getBottom());
                shape.closeSubPath();
                g.setGradientFill (juce::ColourGradient (style.fillColour, 0.0f, top, style.fillColour.withAlpha (0.0f), 0.0f,
                                                         (float) area.getBottom(), false));
                g.fillPath (shape);
            }

            g.setColour (style.lineColour);
            g.strokePath (shape, juce::PathStrokeType (style.lineWidth));
        }
    }

    /** The product, with a look at its analysers. */
    struct Processor : FathomrigProcessor
    {
        /** True while an analyser holds a whole frame its thread has not taken yet. */
        bool analysersBehind() const
        {
            for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
                if (analyser != nullptr && analyser->getNumSamplesAvailable() >= analyser->getFftSize())
                    return true;
            return false;
        }

        void stopAnalysers()
        {
            for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
                if (analyser != nullptr)
                    analyser->stopThread (1000);
        }
    };

    Processor processor;
    juce::Component editor;
    std::unique_ptr<juce::Render3DManager> manager;
    std::unique_ptr<cmn::SpectrumComp> view;
    NVGcontext* earlier = nullptr;
};

/** Peak signal to noise ratio of two RGBA pictures, in dB over their colour channels. */
double psnr (const std::vector<juce::uint8>& a, const std::vector<juce::uint8>& b)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        if (i % 4 == 3)
            continue;
        const auto d = (double) a[i] - (double) b[i];
        sum += d * d;
        ++n;
    }
    return sum > 0.0 ? 10.0 * std::log10 (255.0 * 255.0 * (double) n / sum) : 99.0;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void drawWithJuce (juce::OpenGLContext& c, int frame)
{
    auto context = juce::createOpenGLGraphicsContext (c, width, height);
    juce::Graphics g (*context);
    drawScene (g, frame, [] (juce::Graphics& graphics, const juce::Path& p, const juce::PathStrokeType& type)
    {
        graphics.strokePath (p, type);
    });
}
} // namespace

int main (int argc, char** argv)
{
    if (! startDisplayBenchmark (argc, argv, "RenderBenchmark"))
        return 0;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    BenchWindow w;

    if (! w.ready || w.context.getNanoVGContext() == nullptr)
    {
        std::fprintf (stderr, "No OpenGL 3.2 context with NanoVG; nothing measured.\n");
        return 1;
    }

    const std::string ours = "Scene1024x600/NanoVG", oursGeneric = "Scene1024x600/NanoVGStrokeViaGraphics",
                      juces = "Scene1024x600/JuceOpenGL", clearOnly = "Scene1024x600/ClearOnly";

    auto add = [&w] (const std::string& name, std::function<void (juce::OpenGLContext&, int)> drawFrame)
    {
        benchmark::RegisterBenchmark (name.c_str(), [&w, name, drawFrame] (benchmark::State& s) { runFrames (s, name, w, drawFrame); })
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond);
    };

    add (ours, [&w] (juce::OpenGLContext&, int f) { drawWithNanoVG (w, f, false); });
    add (oursGeneric, [&w] (juce::OpenGLContext&, int f) { drawWithNanoVG (w, f, true); });
    add (juces, drawWithJuce);
    add (clearOnly, [] (juce::OpenGLContext&, int) {});

    SpectrumBench spectrum;
    if (! spectrum.hasCurves())
    {
        std::fprintf (stderr, "The spectrum view got no curves; nothing measured.\n");
        return 1;
    }

    // The three sides take turns frame by frame, each first as often as last, so that a machine whose load
    // changes slows all alike; each is summed up by its median frame.
    using Side = SpectrumBench::Side;
    constexpr Side sides[] { Side::now, Side::earlierNanoVG, Side::juceOpenGL };
    std::vector<SpectrumBench::FrameCost> spectrumCosts[3];
    benchmark::RegisterBenchmark ("Spectrum973x480/NowEarlierJuceOpenGL", [&spectrum, &spectrumCosts, &sides] (benchmark::State& state)
    {
        int frame = 0;
        for (auto _ : state)
        {
            double total = 0.0;
            for (int i = 0; i < 3; ++i)
            {
                const auto side = sides[(frame + i) % 3];
                const auto cost = spectrum.timeFrame (side);
                spectrumCosts[(int) side].push_back (cost);
                total += cost.seconds;
            }
            ++frame;
            state.SetIterationTime (total);
        }
    })
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond);

    // Shaders, glyphs and textures are made before anything is timed.
    w.timeFrame ([&] (juce::OpenGLContext&) { drawWithNanoVG (w, 0, false); });
    w.timeFrame ([&] (juce::OpenGLContext&) { drawWithNanoVG (w, 0, true); });
    w.timeFrame ([&] (juce::OpenGLContext& c) { drawWithJuce (c, 0); });
    // The same warm-up for every side of the spectrum view; then its pictures.
    std::vector<juce::uint8> pictures[3];
    for (int i = 0; i < 10; ++i)
        for (auto side : sides)
            spectrum.timeFrame (side, &pictures[(int) side]);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto mean = [] (const std::string& name)
    {
        const auto& [total, frames] = frameTimes[name];
        return frames > 0 ? total / frames : 0.0;
    };

    for (const auto& name : { ours, oursGeneric, juces, clearOnly })
        std::printf ("%s: %.2f ms per frame\n", name.c_str(), mean (name) * 1000.0);

    if (! spectrumCosts[0].empty())
    {
        auto medianOf = [&spectrumCosts] (Side side, bool cpu)
        {
            std::vector<double> values;
            for (const auto& cost : spectrumCosts[(int) side])
                values.push_back (cpu ? cost.cpuSeconds : cost.seconds);
            return median (values);
        };
        const auto now = medianOf (Side::now, false), earlier = medianOf (Side::earlierNanoVG, false),
                   juceOpenGL = medianOf (Side::juceOpenGL, false);
        std::printf ("Spectrum973x480, median of %d frames each: now %.2f ms (CPU %.2f ms), earlier NanoVG %.2f ms (CPU %.2f ms), "
                     "JUCE OpenGL %.2f ms (CPU %.2f ms)\n",
                     (int) spectrumCosts[0].size(), now * 1000.0, medianOf (Side::now, true) * 1000.0, earlier * 1000.0,
                     medianOf (Side::earlierNanoVG, true) * 1000.0, juceOpenGL * 1000.0, medianOf (Side::juceOpenGL, true) * 1000.0);
        std::printf ("Spectrum view, earlier / now frame time: %.2f (CPU %.2f); JUCE OpenGL / now: %.2f (CPU %.2f)\n",
                     earlier / now, medianOf (Side::earlierNanoVG, true) / medianOf (Side::now, true), juceOpenGL / now,
                     medianOf (Side::juceOpenGL, true) / medianOf (Side::now, true));
        std::printf ("Spectrum view, picture now against earlier: PSNR %.1f dB\n",
                     psnr (pictures[(int) Side::now], pictures[(int) Side::earlierNanoVG]));
    }

    if (mean (ours) > 0.0 && mean (oursGeneric) > 0.0)
        std::printf ("JUCE OpenGL / NanoVG frame time: %.2f (strokes via Graphics: %.2f)\n",
                     mean (juces) / mean (ours), mean (juces) / mean (oursGeneric));
    return 0;
}
