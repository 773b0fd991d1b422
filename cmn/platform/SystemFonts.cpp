#include "SystemFonts.h"

#include <fontconfig/fontconfig.h>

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
            && FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch)
        {
            found.file = juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));
            found.family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
        }
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    return found;
}

} // namespace cmn::platform
