#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace cmn
{

/** Every address the online services use, and the key that downloaded installers are checked
    against. The built-in values are the maker's; the settings file "Korvane-Fathomrig_online.cfg"
    in the maker's settings folder may replace any of them, so a test or an administrator points
    the services elsewhere without a rebuild. */
struct OnlineConfig
{
    /** Sites the reachability probe tries, in order. */
    juce::StringArray probeSites { "http://www.google.com", "http://www.bing.com", "http://www.amazon.com",
                                   "https://www.ask.com/" };
    /** The update server's root, ending in "/"; the version record's file name follows it. */
    juce::String updateRoot { "https://www.korvane.com/updates/" };
    /** The maker's web site, opened from the about box. */
    juce::String makerSite { "https://www.korvane.com" };
    /** Where the deals reply lies on the maker's server. */
    juce::String dealsPath { "/deals.json" };
    /** The product pages the promo bar's banners open, in banner order. */
    juce::StringArray bannerLinks { "https://www.korvane.com/fathomrig/presets", "https://www.korvane.com/fathomrig/tone",
                                    "https://www.korvane.com/fathomrig/live" };
    /** Base64 of the maker's raw 32-byte Ed25519 public key, which signs the installers. */
    juce::String updatePublicKey { "zR/WbzTua3OUKqB/J93uxDGYOGPX2MjY1Ij17qeDYLA=" };

    /** Whether any of the addresses is plain http to a loopback address, as a test's or an
        administrator's settings file may name: only then do the online services accept plain
        http at all, and only to loopback addresses. The built-in addresses are all public. */
    bool allowsLoopbackHttp() const;

    /** The built-in values, each replaced by the settings file's value when it has one. */
    static OnlineConfig load();
    /** Writes every value into the settings file. */
    bool save() const;

    static juce::PropertiesFile::Options getSettingsOptions();

    // Keys of the settings file; lists are separated by blanks or line ends.
    static constexpr const char* probeSitesKey = "probe_sites";
    static constexpr const char* updateRootKey = "update_root";
    static constexpr const char* makerSiteKey = "maker_site";
    static constexpr const char* dealsPathKey = "deals_path";
    static constexpr const char* bannerLinksKey = "banner_links";
    static constexpr const char* updatePublicKeyKey = "update_public_key";
};

} // namespace cmn
