#include "SystemFonts.h"
#include "Environment.h"
#include "Utf8.h"

#include <fontconfig/fontconfig.h>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace cmn::platform
{

SystemFont findFontForCharacter (const juce::String& family, juce::juce_wchar character)
{
    SystemFont found;
    auto* pattern = FcPatternCreate();
    auto* wanted = FcCharSetCreate();
    if (pattern == nullptr || wanted == nullptr || ! FcCharSetAddChar (wanted, (FcChar32) character))
    {
        if (wanted != nullptr)
            FcCharSetDestroy (wanted);
        if (pattern != nullptr)
            FcPatternDestroy (pattern);
        return found;
    }

    // Coverage of the character outranks the family in fontconfig's matching.
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcCharSetDestroy (wanted);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    if (auto* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar (has, (FcChar32) character)
            && FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch
            && FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch
            // The user's own font folders come from HOME and XDG_DATA_HOME as bytes, which JUCE's
            // conversion would copy past its buffer when they are not UTF-8.
            && isWellFormedUtf8 (reinterpret_cast<const char*> (file)) && isWellFormedUtf8 (reinterpret_cast<const char*> (name)))
        {
            found.file = juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));
            found.family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
        }
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    return found;
}

namespace
{
/** Whether JUCE takes the folder from HOME: "~" alone or followed by '/'. */
bool expandsHome (std::string_view folder)
{
    return ! folder.empty() && folder[0] == '~' && (folder.size() == 1 || folder[1] == '/');
}

bool isBlank (std::string_view text) { return text.find_first_not_of (" \t\n\v\f\r") == std::string_view::npos; }
} // namespace

std::optional<std::string> getFontPathWithoutUnreadableFolders (const juce::XmlElement* fontsConf)
{
    const auto home = getEnvironmentBytes ("HOME");
    const auto homeReadable = ! home.has_value() || isWellFormedUtf8 (*home);

    std::vector<std::string> folders;
    bool leftOut = false;
    const auto add = [&] (const std::string& folder)
    {
        if (isBlank (folder))
            return;
        if (! isWellFormedUtf8 (folder) || (expandsHome (folder) && ! homeReadable))
            leftOut = true;
        else if (folder.find_first_of (";,") == std::string::npos) // the list cannot carry these
            folders.push_back (folder);
    };

    if (const auto fontPath = getEnvironmentBytes ("JUCE_FONT_PATH"))
    {
        for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1)
        {
            end = fontPath->find_first_of (";,", start);
            add (fontPath->substr (start, end == std::string::npos ? std::string::npos : end - start));
        }
    }

    // With no folder in JUCE_FONT_PATH, JUCE turns to fonts.conf.
    if (folders.empty() && fontsConf != nullptr)
    {
        const auto dataHome = getEnvironmentBytes ("XDG_DATA_HOME");
        const auto base = dataHome.has_value() && ! isBlank (*dataHome) ? *dataHome : std::string ("~/.local/share");
        for (auto* dir : fontsConf->getChildWithTagNameIterator ("dir"))
        {
            const auto path = dir->getAllSubText().trim().toStdString();
            if (path.empty())
                continue;
            if (dir->getStringAttribute ("prefix") != "xdg")
                add (path);
            else if (! isWellFormedUtf8 (base))
                leftOut = true;
            else
                add (path[0] == '/' || path[0] == '~' ? path : base + "/" + path);
        }
    }

    if (! leftOut)
        return std::nullopt;
    if (folders.empty())
        folders.push_back ("/usr/X11R6/lib/X11/fonts"); // JUCE's own last resort
    std::string value;
    for (const auto& folder : folders)
        value += (value.empty() ? "" : ";") + folder;
    return value;
}

void keepFontListFromUnreadableEnvironment()
{
    // JUCE makes its font list once per process, with the first typeface.
    static bool done = false;
    if (std::exchange (done, true))
        return;

    // The files JUCE reads, in its order.
    std::unique_ptr<juce::XmlElement> fontsConf;
    for (const auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf", "/usr/local/etc/fonts/fonts.conf",
                              "/usr/share/defaults/fonts/fonts.conf" })
        if ((fontsConf = juce::parseXML (juce::File (path))) != nullptr)
            break;

    // The plug-in's only write to the host's environment: made only where JUCE's own reading would
    // write past its buffer, once, on the message thread. JUCE_FONT_PATH is read by nothing but
    // JUCE's font list, and the value serves any other JUCE plug-in in the process alike.
    if (const auto value = getFontPathWithoutUnreadableFolders (fontsConf.get()))
        setenv ("JUCE_FONT_PATH", value->c_str(), 1);
}

} // namespace cmn::platform
