#pragma once

#include <juce_core/juce_core.h>

namespace cmn::platform
{

/** The user's home folder: $HOME when it is an absolute path, else the home folder of the user
    database entry. An empty File when neither is known. */
juce::File getUserHomeFolder();

/** The user's documents folder, found as `xdg-user-dir DOCUMENTS` finds it: the XDG_DOCUMENTS_DIR
    entry of user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config), given as "$HOME/..." or as an
    absolute path; without a usable entry, ~/Documents. The folder may not exist yet. An empty File
    when it cannot be determined, so that callers never fall back to the root or the working folder. */
juce::File getUserDocumentsFolder();

} // namespace cmn::platform
