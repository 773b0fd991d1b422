// The settings files live in the user's configuration folder, where anything may have changed them.
// Whatever they hold, opening them, reading every key the program reads and saving them again must
// neither crash nor hang.
#include "FuzzSupport.h"
#include "cmn/processor/PluginSettings.h"
#include "cmn/standalone/StndlPluginHolder.h"

namespace
{
const char* const nameSuffix = "_app";
const char* const fileSuffix = ".cfg";

juce::File settingsFile()
{
    return cmn::getSettingsFile (cmn::makeSettingsOptions (nameSuffix, fileSuffix));
}

/** Opens the file as the processor and the standalone program do, reads what they read, and
    changes a value and saves, as the editor does. */
void readSettings()
{
    cmn::SettingsStorage properties;
    cmn::setSettingsStorage (properties, nameSuffix, fileSuffix);
    auto* settings = properties.getUserSettings();
    fuzz::require (settings != nullptr, "no settings");

    for (const auto* key : { "pb", "lsdid" })
        settings->getValue (key);
    settings->getIntValue ("posX", -100);
    settings->getIntValue ("posY", -100);
    settings->getBoolValue ("shouldMuteInput", true);
    settings->getXmlValue ("audioSetup");
    cmn::StndlPluginHolder::decodeState (settings->getValue ("filterState"));

    settings->setValue ("pb", settings->getIntValue ("pb") + 1);
    fuzz::require (properties.saveIfNeeded(), "the settings cannot be saved");
}
} // namespace

void fuzz::writeSeeds (const juce::File& folder)
{
    const auto file = settingsFile();
    auto seedFromFile = [&] (const char* name)
    {
        const auto text = file.loadFileAsString();
        require (text.isNotEmpty(), "no settings written");
        writeSeed (folder, name, text);
    };

    {
        // The keys every part of the program keeps, as JUCE writes them.
        cmn::SettingsStorage properties;
        cmn::setSettingsStorage (properties, nameSuffix, fileSuffix);
        auto* settings = properties.getUserSettings();
        settings->setValue ("pb", (juce::int64) 1700000000000);
        settings->setValue ("lsdid", "deals-17");
        settings->setValue ("posX", 120);
        settings->setValue ("posY", -40);
        settings->setValue ("shouldMuteInput", false);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        settings->setValue ("audioSetup", &setup);
        juce::MemoryBlock state;
        state.append ("VC2!\x10\0\0\0<state/>", 17);
        settings->setValue ("filterState", state.toBase64Encoding());
        require (properties.saveIfNeeded(), "cannot write the settings");
    }
    seedFromFile ("written");

    const auto written = file.loadFileAsString();
    writeSeed (folder, "truncated", written.substring (0, written.length() / 2));
    writeSeed (folder, "doctype", "<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY a \"&b;&b;&b;\"><!ENTITY b \"xy\">]>"
                                  "<PROPERTIES><VALUE name=\"pb\" val=\"&a;\"/></PROPERTIES>");
    writeSeed (folder, "escaped-doctype", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;!DOCTYPE d [&lt;!ENTITY a "
                                          "&quot;&amp;a;&quot;&gt;]&gt;&lt;DEVICESETUP x=&quot;&amp;a;&quot;/&gt;\"/>"
                                          "<VALUE name=\"filterState\" val=\"99999999.AAAA\"/></PROPERTIES>");
    writeSeed (folder, "other-root", "<properties><VALUE name=\"posX\" val=\"1e99\"/><VALUE val=\"x\"/></properties>");

    // JUCE also reads its two binary forms: a count, then pairs of texts; or the same compressed.
    juce::MemoryOutputStream binary;
    binary.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
    binary.writeInt (3);
    for (const auto* text : { "posX", "12", "lsdid", "abc", "pb" })
        binary.writeString (text);
    writeSeed (folder, "binary", binary.getData(), binary.getDataSize());

    juce::MemoryOutputStream compressed;
    compressed.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        juce::GZIPCompressorOutputStream zipped (compressed, 9);
        zipped.writeInt (1000000);
        zipped.writeString ("posY");
        zipped.writeString (juce::String::repeatedString ("7", 5000));
    }
    writeSeed (folder, "compressed", compressed.getData(), compressed.getDataSize());
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Files set aside before go, so that they do not pile up over a run.
    const auto file = settingsFile();
    file.getParentDirectory().deleteRecursively();
    fuzz::require (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (data, size),
                   "cannot write the input");
    readSettings();
    return 0;
}
