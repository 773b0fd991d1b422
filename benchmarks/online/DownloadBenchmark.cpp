// An installer of 1 MB and of 200 MB downloaded from a loopback server by the update downloader
// (request, disk writes and the signature digest, on its own thread) and by the curl program, and
// how far the downloader raises the process's peak resident memory. The downloader's progress
// window needs an X display (Xvfb will do), though it is never shown here.
#include "cmn/online/PluginLatestVersionChecker.h"
#include "cmn/online/PluginLatestVersionDownloader.h"
#include "tests/online/LoopbackHttpServer.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fstream>
#include <map>

namespace
{
constexpr juce::int64 megabyte = 1 << 20;

juce::int64 statusKilobytes (const juce::String& key)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf (key + ":", false, false).trim().getLargeIntValue();
}

/** Lets the peak resident size start again from the current one. */
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

struct Served
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    juce::File package = folder.getChildFile ("Fathomrig.deb");
    std::unique_ptr<LoopbackHttpServer> server;

    explicit Served (juce::int64 size)
    {
        folder.createDirectory();
        juce::MemoryBlock chunk ((size_t) megabyte);
        juce::Random random (size);
        random.fillBitsRandomly (chunk.getData(), chunk.getSize());
        {
            juce::FileOutputStream out (package);
            for (juce::int64 written = 0; written < size; written += megabyte)
                out.write (chunk.getData(), (size_t) juce::jmin (megabyte, size - written));
        }
        server = std::make_unique<LoopbackHttpServer> ([this] (const juce::String&)
                                                       {
                                                           LoopbackHttpServer::Reply reply;
                                                           reply.bodyFile = package;
                                                           return reply;
                                                       });
    }
    ~Served()
    {
        server.reset();
        folder.deleteRecursively();
    }
};

Served& served (juce::int64 size)
{
    static std::map<juce::int64, std::unique_ptr<Served>> files;
    auto& entry = files[size];
    if (entry == nullptr)
        entry = std::make_unique<Served> (size);
    return *entry;
}

std::map<std::string, double> peakGrowthMegabytes, megabytesPerSecond;

void downloader (benchmark::State& state)
{
    const auto size = state.range (0) * megabyte;
    auto& source = served (size);
    // Plain http to this machine needs settings that name it; without a key the package is kept unverified.
    cmn::OnlineConfig config;
    config.updateRoot = source.server->url ("/");
    config.updatePublicKey = {};
    cmn::PluginLatestVersionChecker checker ("unused", config);
    checker.newVersion = { 1, 5, 0 };
    checker.newVersionUrl = source.server->url ("/Fathomrig.deb");
    checker.newVersionSize = size;
    // The first progress window loads its fonts; that is not the transfer's cost.
    cmn::PluginLatestVersionDownloader warmUp (checker);
    double peak = 0;
    for (auto _ : state)
    {
        cmn::PluginLatestVersionDownloader download (checker);
        download.targetFolder = source.folder;
        const auto before = statusKilobytes ("VmRSS");
        resetPeakMemory();
        download.startThread();
        download.waitForThreadToExit (-1);
        peak = juce::jmax (peak, (double) (statusKilobytes ("VmHWM") - before) / 1024.0);
        if (download.outcome != cmn::PluginLatestVersionDownloader::Outcome::unverified)
            state.SkipWithError (download.resultText.toRawUTF8());
        download.savedFile.getParentDirectory().deleteRecursively();
    }
    state.SetBytesProcessed (state.iterations() * size);
    state.counters["peak_rss_growth_MB"] = peak;
    peakGrowthMegabytes[std::to_string (state.range (0))] = peak;
}

void curlProgram (benchmark::State& state)
{
    const auto size = state.range (0) * megabyte;
    auto& source = served (size);
    const auto target = source.folder.getChildFile ("curl-copy.deb");
    for (auto _ : state)
    {
        juce::ChildProcess curl;
        if (! curl.start ({ "curl", "-s", "-o", target.getFullPathName(), source.server->url ("/Fathomrig.deb") }, 0)
            || ! curl.waitForProcessToFinish (-1) || target.getSize() != size)
            state.SkipWithError ("curl failed");
        target.deleteFile();
    }
    state.SetBytesProcessed (state.iterations() * size);
}

/** Prints the runs as usual and keeps their speeds for the comparison. */
class ComparingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.counters.count ("bytes_per_second") != 0)
                speeds[run.run_name.function_name][run.run_name.args] = run.counters.at ("bytes_per_second").value / (double) megabyte;
    }

    void printComparison() const
    {
        if (speeds.count ("downloader") == 0 || speeds.count ("curl") == 0)
            return;
        std::printf ("\n%-8s %16s %16s %8s %20s\n", "MB", "downloader MB/s", "curl MB/s", "ratio", "peak RSS growth MB");
        for (const auto& [size, speed] : speeds.at ("downloader"))
            if (const auto curl = speeds.at ("curl").find (size); curl != speeds.at ("curl").end())
                std::printf ("%-8s %16.1f %16.1f %8.2f %20.1f\n", size.c_str(), speed, curl->second, curl->second / speed,
                             peakGrowthMegabytes.at (size));
        if (peakGrowthMegabytes.count ("1") != 0 && peakGrowthMegabytes.count ("200") != 0)
            std::printf ("peak RSS growth, 200 MB minus 1 MB: %.1f MB\n", peakGrowthMegabytes.at ("200") - peakGrowthMegabytes.at ("1"));
    }

private:
    std::map<std::string, std::map<std::string, double>> speeds;
};
} // namespace

int main (int argc, char** argv)
{
    // A console program that makes windows must make Xlib thread-safe before JUCE starts, and must
    // not die on a stray X error (JUCE sets neither up outside a JUCE application).
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "DownloadBenchmark needs an X display (e.g. Xvfb); nothing measured.\n");
        return 0;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& [name, function] : { std::pair { "downloader", &downloader }, std::pair { "curl", &curlProgram } })
        benchmark::RegisterBenchmark (name, function)->Arg (1)->Arg (200)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

    benchmark::Initialize (&argc, argv);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printComparison();
    benchmark::Shutdown();
    return 0;
}
