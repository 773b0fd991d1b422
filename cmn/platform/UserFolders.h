#pragma once

#include <juce_core/juce_core.h>

namespace cmn::platform
{

/** The user's home folder: $HOME when it is an absolute path, else the home folder of the user
    database entry. An empty File when neither is known, or when $HOME is not UTF-8 text. */
juce::File getUserHomeFolder();

/** The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    An empty File when the home folder is needed and not known, or when $XDG_CONFIG_HOME is not
    UTF-8 text. */
juce::File getUserConfigFolder();

/** Why getUserConfigFolder is empty, in words to follow a colon ("HOME is not UTF-8 text");
    empty when it is not. */
juce::String whyUserConfigFolderIsUnknown();

/** The folder for temporary files: $TMPDIR when it is an absolute path in UTF-8, else /tmp. */
juce::File getTemporaryFolder();

/** The user's documents folder, found as `xdg-user-dir DOCUMENTS` finds it: the XDG_DOCUMENTS_DIR
    entry of user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config), given as "$HOME/..." or as an
    absolute path; without a usable entry, ~/Documents. The folder may not exist yet. An empty File
    when it cannot be determined (the entry or a folder it depends on is not UTF-8 text, say), so
    that callers never fall back to the root, the working folder or a look-alike. */
juce::File getUserDocumentsFolder();

} // namespace cmn::platform
